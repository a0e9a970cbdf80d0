#include "engine/caller_index.h"

#include <algorithm>

namespace korvalin {

namespace {

// Procedures the index covers: the counted ones that the table holds.
int32_t IndexedProcs(const Analysis& a) {
  const int32_t held = static_cast<int32_t>(a.Procs.size()) - 1;
  return std::max(0, std::min(a.ProcCount, held));
}

}  // namespace

CallerIndex::CallerIndex(const Analysis& a) {
  const int32_t n = IndexedProcs(a);
  start_.assign(static_cast<size_t>(n) + 2, 0);
  // `last[c]` is the latest caller counted for c, so that a callee listed
  // twice in one `Calls` (a loaded table may hold that) counts that caller once.
  std::vector<int32_t> last(static_cast<size_t>(n) + 1, 0);
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t c : a.Procs[p].Calls)
      if (c >= 1 && c <= n && last[static_cast<size_t>(c)] != p) {
        last[static_cast<size_t>(c)] = p;
        ++start_[static_cast<size_t>(c) + 1];
      }
  for (size_t i = 1; i < start_.size(); ++i) start_[i] += start_[i - 1];
  callers_.resize(static_cast<size_t>(start_.back()));
  std::vector<int32_t> next(start_.begin(), start_.end() - 1);
  std::fill(last.begin(), last.end(), 0);
  for (int32_t p = 1; p <= n; ++p)
    for (int32_t c : a.Procs[p].Calls)
      if (c >= 1 && c <= n && last[static_cast<size_t>(c)] != p) {
        last[static_cast<size_t>(c)] = p;
        callers_[static_cast<size_t>(next[static_cast<size_t>(c)]++)] = p;
      }
}

std::span<const int32_t> CallerIndex::Of(int32_t proc) const {
  if (proc < 1 || static_cast<size_t>(proc) + 1 >= start_.size()) return {};
  const auto begin = static_cast<size_t>(start_[static_cast<size_t>(proc)]);
  const auto end = static_cast<size_t>(start_[static_cast<size_t>(proc) + 1]);
  return std::span<const int32_t>(callers_).subspan(begin, end - begin);
}

std::vector<int32_t> CallersOf(const Analysis& a, int32_t proc) {
  std::vector<int32_t> out;
  const int32_t n = IndexedProcs(a);
  if (proc < 1 || proc > n) return out;
  for (int32_t q = 1; q <= n; ++q) {
    const std::vector<int32_t>& calls = a.Procs[q].Calls;
    if (std::find(calls.begin(), calls.end(), proc) != calls.end()) out.push_back(q);
  }
  return out;
}

}  // namespace korvalin
