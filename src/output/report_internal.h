// Small helpers the report modules share (not for other callers).
#pragma once

#include <string>
#include <vector>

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

// The DLL table entry behind each DLL procedure record, indexed by
// procedure (0 for other records). The procedure table holds the DLL
// entries library by library, each library's entries in DLL-table order, so
// the k-th DLL procedure of a library is the k-th entry naming it.
inline std::vector<int32_t> DLLEntriesOfProcs(const Analysis& a) {
  std::vector<int32_t> entry(static_cast<size_t>(a.ProcCount) + 1, 0);
  std::vector<int32_t> cursor(static_cast<size_t>(a.FileCount) + 1, 0);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    if (!proc.IsDLL || !ValidFile(a, proc.FileIdx)) continue;
    int32_t& d = cursor[static_cast<size_t>(proc.FileIdx)];
    do {
      ++d;
    } while (d <= a.DLLProcCount && a.DLLProcs[d].Proc.FileIdx != proc.FileIdx);
    if (d <= a.DLLProcCount) entry[static_cast<size_t>(p)] = d;
  }
  return entry;
}

}  // namespace korvalin::report_detail
