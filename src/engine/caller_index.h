// The caller index: for every procedure, the procedures that call it.
//
// The tables keep calls in one direction only (each procedure's `Calls`).
// The reports and windows that list "called by" used to scan every
// procedure's `Calls` for the one procedure they describe, which made the
// procedure list quadratic in the number of procedures. The index inverts
// `Calls` in one pass over the table and lists each procedure's callers in
// the order that scan gave: by ascending caller index, each caller once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/tables.h"

namespace korvalin {

class CallerIndex {
 public:
  CallerIndex() = default;
  explicit CallerIndex(const Analysis& a);

  // The callers of `proc`, ascending; empty for 0 or an index outside the
  // table the index was built from.
  std::span<const int32_t> Of(int32_t proc) const;

 private:
  // Callers of procedure p are callers_[start_[p] .. start_[p + 1]).
  std::vector<int32_t> start_;
  std::vector<int32_t> callers_;
};

// The callers of one procedure, as CallerIndex(a).Of(proc) gives them, in
// one pass without building the whole index (for a window that shows one
// procedure).
std::vector<int32_t> CallersOf(const Analysis& a, int32_t proc);

}  // namespace korvalin
