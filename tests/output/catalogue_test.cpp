/*
 * Checks the table that ties report names and ids to their functions and command flags. The first
 * test walks the rows and looks each one up again by name and by id; the second applies single
 * options to a fresh ReportRequest and compares the fields that changed. Names, ids and flags have
 * to be unique, since a duplicate would make one of the entries unreachable or ambiguous.
 */
#include "output/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvalin {
namespace {

TEST(ReportCatalogue, OneRowPerReportWithNamesAndFlagsOnce) {
  std::set<std::string> names, flags;
  std::set<ReportId> ids;
  for (const ReportEntry& e : ReportCatalogue()) {
    SCOPED_TRACE(e.name);
    // The second member of the insert result is false for a value already in the set, which
    // exposes a duplicate.
    EXPECT_TRUE(names.insert(e.name).second);
    EXPECT_TRUE(ids.insert(e.id).second);
    // Addresses are compared, so both lookups must return this very row and not an equal copy.
    EXPECT_EQ(&e, FindReport(e.name));
    EXPECT_EQ(&e, &ReportOf(e.id));
    EXPECT_NE(nullptr, e.run);
    for (const ReportOption& o : e.options) {
      EXPECT_TRUE(flags.insert(o.flag).second) << o.flag;
      EXPECT_NE(nullptr, o.apply);
    }
  }
  EXPECT_EQ(12u, ids.size());
  EXPECT_EQ(nullptr, FindReport("nosuch"));
}

TEST(ReportCatalogue, OptionsSetTheRequest) {
  struct Case {
    const char* report;
    const char* flag;
    const char* request;  // the fields the option changes
  } cases[] = {
      {"proc-tree", "--file", "scope=1"},          {"proc-tree", "--proc", "scope=2"},
      {"file-list", "--by-type", "by_type"},       {"file-list", "--details", "details"},
      {"proc-list", "--no-comments", "-comments"}, {"proc-list", "--no-callers", "-callers"},
      {"proc-list", "--no-callees", "-callees"},   {"proc-list", "--no-used", "-used"},
      {"proc-list", "--no-unused", "-unused"},     {"vars", "--by-file", "list_type=1"},
  };
  // Writes down just the fields that differ from the defaults, so an option that also changed
  // another of these fields would give a longer text than expected. The procedure filters start as
  // true and are noted when switched off.
  auto describe = [](const ReportRequest& r) {
    std::string s;
    if (r.tree_scope != ProcTreeScope::AllProcedures)
      s += "scope=" + std::to_string(static_cast<int>(r.tree_scope));
    if (r.files.ByType) s += "by_type";
    if (r.files.Details) s += "details";
    if (!r.procs.Comments) s += "-comments";
    if (!r.procs.CallingProcs) s += "-callers";
    if (!r.procs.CalledProcs) s += "-callees";
    if (!r.procs.Alive) s += "-used";
    if (!r.procs.Dead) s += "-unused";
    if (r.list_type != 0) s += "list_type=" + std::to_string(r.list_type);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    const ReportEntry* e = FindReport(c.report);
    ASSERT_NE(nullptr, e);
    const ReportOption* option = nullptr;
    for (const ReportOption& o : e->options) {
      // Converted to a string because comparing two char pointers would compare addresses.
      if (std::string(o.flag) == c.flag) option = &o;
    }
    ASSERT_NE(nullptr, option);
    ReportRequest r;
    option->apply(r);
    EXPECT_EQ(c.request, describe(r));
  }
}

}  // namespace
}  // namespace korvalin
