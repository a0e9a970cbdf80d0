#include "engine/caller_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

using Procs = std::vector<int32_t>;

// Five procedures whose Calls are given directly, as a loaded table may hold
// them: a callee twice in one list, a self-call, indices outside the table.
Analysis FiveProcs() {
  Analysis a;
  a.Files.emplace_back();
  ++a.FileCount;
  for (int i = 1; i <= 5; ++i) {
    ProcRecord p;
    p.Name = "P" + std::to_string(i);
    p.FileIdx = 1;
    AppendProc(a, p);
  }
  a.Procs[1].Calls = {3, 2};
  a.Procs[2].Calls = {3, 3, 0};
  a.Procs[3].Calls = {};
  a.Procs[4].Calls = {4, 9, -1, 2};
  a.Procs[5].Calls = {3, 1};
  return a;
}

TEST(CallerIndex, CallersAscendingOnceEachAndOutOfRangeIgnored) {
  const Analysis a = FiveProcs();
  const CallerIndex index(a);
  struct Case {
    int32_t proc;
    Procs callers;
  } cases[] = {
      {1, {5}},        {2, {1, 4}}, {3, {1, 2, 5}}, {4, {4}}, {5, {}},
      {0, {}},         {6, {}},     {9, {}},        {-1, {}},
  };
  for (const Case& c : cases) {
    const auto got = index.Of(c.proc);
    EXPECT_EQ(c.callers, Procs(got.begin(), got.end())) << "proc " << c.proc;
    EXPECT_EQ(c.callers, CallersOf(a, c.proc)) << "proc " << c.proc;
  }
}

TEST(CallerIndex, EmptyTablesAndDefaultIndex) {
  const Analysis a;
  EXPECT_TRUE(CallerIndex(a).Of(1).empty());
  EXPECT_TRUE(CallerIndex().Of(1).empty());
  EXPECT_TRUE(CallersOf(a, 1).empty());
}

}  // namespace
}  // namespace korvalin
