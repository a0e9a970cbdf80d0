// What the enhanced display windows draw and copy: the lines of a display
// in their fonts, the scroll range and the copied text, computed from the
// channel's enhanced store so that the windows only paint them.
#include <algorithm>

#include "engine/tables.h"
#include "output/channel.h"

namespace korvalin {

std::vector<EnhancedDrawLine> EnhancedDrawLines(const EnhancedDisplayStore& store, int n,
                                                int32_t first_line, int column, int32_t max_lines) {
  std::vector<EnhancedDrawLine> out;
  if (n < 1 || n > 3) return out;
  const std::vector<EnhancedLine>& lines = store.Lines[n];
  const int32_t count =
      std::min<int32_t>(store.LineCount[n], static_cast<int32_t>(lines.size()) - 1);
  std::string font = "Courier New";
  int size = 10;
  if (first_line < 1) first_line = 1;
  if (column < 0) column = 0;
  for (int32_t i = first_line; i <= count && static_cast<int32_t>(out.size()) < max_lines; ++i) {
    const EnhancedLine& l = lines[i];
    if (l.FontSize > 0) size = l.FontSize;
    const std::string name = TrimRight(l.FontName);
    if (!name.empty() && name[0] != '\0') font = name;
    EnhancedDrawLine d;
    d.Line = i;
    d.Text = static_cast<size_t>(column) < l.Text.size() ? l.Text.substr(column) : std::string();
    d.FontName = font;
    d.FontSize = size;
    d.Bold = l.Bold != 0;
    d.Italic = l.Italic != 0;
    d.Separator = l.Separator != 0;
    out.push_back(std::move(d));
  }
  return out;
}

int32_t EnhancedScrollMaximum(int32_t count) {
  return count > 10 ? count - 10 : 10;
}

std::string EnhancedCopyText(const EnhancedDisplayStore& store, int n) {
  std::string out;
  if (n < 1 || n > 3) return out;
  const std::vector<EnhancedLine>& lines = store.Lines[n];
  const int32_t count =
      std::min<int32_t>(store.LineCount[n], static_cast<int32_t>(lines.size()) - 1);
  for (int32_t i = 1; i <= count; ++i) {
    if (i > 1) out += "\r\n";
    out += TrimRight(lines[i].Text);
  }
  return out;
}

}  // namespace korvalin
