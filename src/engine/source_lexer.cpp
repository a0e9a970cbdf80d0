#include "engine/source_lexer.h"

namespace korvalin {

bool NextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
  const size_t n = bytes.size();
  if (pos >= n) return false;
  size_t i = pos;
  while (i < n && bytes[i] != '\n' && bytes[i] != '\r') ++i;
  line = bytes.substr(pos, i - pos);
  if (i < n) {
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')
      i += 2;
    else
      ++i;
  }
  pos = i;
  return true;
}

// Filled in by the line reader (in progress).
void ReadSourceLines(Analysis&, EngineHost&, int32_t) {}
size_t CodeStartOffset(const FileRecord&, std::string_view) {
  return 0;
}

}  // namespace korvalin
