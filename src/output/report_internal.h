// Small helpers the report modules share (not for other callers).
#pragma once

#include <string>

#include "output/channel.h"

namespace korvalin::report_detail {

// SetItalic on, the line, SetItalic off.
inline void ItalicLine(Channel& ch, OutputHost& host, const std::string& text) {
  SetItalic(ch, host, true);
  WriteLine(ch, host, text);
  SetItalic(ch, host, false);
}

// Two columns in bold.
inline void BoldColumns(Channel& ch, OutputHost& host, const std::string& left,
                        const std::string& right) {
  SetBold(ch, host, true);
  WriteColumns(ch, host, left, right);
  SetBold(ch, host, false);
}

// A number right-aligned in `width` characters (wider numbers are kept whole).
inline std::string RightAligned(long long value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

inline bool ValidFile(const Analysis& a, int32_t f) {
  return f >= 1 && f <= a.FileCount;
}
inline bool ValidProc(const Analysis& a, int32_t p) {
  return p >= 1 && p <= a.ProcCount;
}

// The DLL table entry behind a DLL procedure record: the entry of the same
// library and name (0 when none).
inline int32_t DLLEntryOf(const Analysis& a, int32_t proc) {
  if (!ValidProc(a, proc)) return 0;
  const ProcRecord& p = a.Procs[proc];
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) {
    const ProcRecord& e = a.DLLProcs[d].Proc;
    if (e.FileIdx == p.FileIdx && EqualsNoCase(e.Name, p.Name)) return d;
  }
  return 0;
}

}  // namespace korvalin::report_detail
