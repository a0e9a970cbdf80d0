/*
 * Holds the table of reports that can be asked for and runs one of them by its id. Each entry ties
 * an id and a command name to its texts, its options and a lambda that calls the report function.
 * An option's lambda writes into a ReportRequest and the entry's run lambda reads the same fields
 * later, so options have to be applied before RunReport is called. Lookup goes by name through
 * FindReport or by id through ReportOf.
 */
#include "output/catalogue.h"

#include "engine/text_routines.h"

namespace korvalin {

namespace {

// These set only the scope. The number of the file or procedure travels separately in `r.item`,
// which the tree report reads as one or the other according to that scope, so both have to be set
// together.
constexpr ReportOption kProcTreeOptions[] = {
    {"--file", ReportItem::File, "the procedures of this file only",
     [](ReportRequest& r) { r.tree_scope = ProcTreeScope::SelectedFile; }},
    {"--proc", ReportItem::Procedure, "this procedure only",
     [](ReportRequest& r) { r.tree_scope = ProcTreeScope::SelectedProcedure; }},
};

constexpr ReportOption kFileListOptions[] = {
    {"--by-type", ReportItem::None, "sorted by type",
     [](ReportRequest& r) { r.files.ByType = true; }},
    {"--details", ReportItem::None, "with each file's details",
     [](ReportRequest& r) { r.files.Details = true; }},
};

// Each option clears one flag of its own, so they combine in any order and repeating one changes
// nothing. "--no-used" clears Alive and "--no-unused" clears Dead.
constexpr ReportOption kProcListOptions[] = {
    {"--no-comments", ReportItem::None, "without declarations and comments",
     [](ReportRequest& r) { r.procs.Comments = false; }},
    {"--no-callers", ReportItem::None, "without calling procedures",
     [](ReportRequest& r) { r.procs.CallingProcs = false; }},
    {"--no-callees", ReportItem::None, "without called procedures",
     [](ReportRequest& r) { r.procs.CalledProcs = false; }},
    {"--no-used", ReportItem::None, "without used procedures",
     [](ReportRequest& r) { r.procs.Alive = false; }},
    {"--no-unused", ReportItem::None, "without unused procedures",
     [](ReportRequest& r) { r.procs.Dead = false; }},
};

constexpr ReportOption kVariablesOptions[] = {
    {"--by-file", ReportItem::None, "global and module-level declarations sorted by file",
     [](ReportRequest& r) { r.list_type = 1; }},
};

// The options of a request, or a fresh set for a run without them.
struct OptionsOf {
  // `options` refers either to the caller's set or to `own` inside this object. Changes made
  // through it therefore reach the caller's set when there is one, and an OptionsOf has to outlive
  // the report call that uses it.
  explicit OptionsOf(const ReportRequest& r) : options(r.options ? *r.options : own) {}
  ReportOptions own;
  ReportOptions& options;
};

// The first entry doubles as the fallback of ReportOf, so the summary should stay at the top. The
// lambdas capture nothing: what a report needs has to come in through the request or the analysis.
const ReportEntry kCatalogue[] = {
    {ReportId::Summary,
     "summary",
     "Project summary",
     ReportItem::None,
     "",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       ProjectSummaryReport(ch, host, a, r.ctx);
     }},
    {ReportId::Problems,
     "problems",
     "Problem report",
     ReportItem::None,
     "",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       ProblemReport(ch, host, a, r.ctx);
     }},
    {ReportId::NeedlessGlobals,
     "needless-globals",
     "Needless globals report",
     ReportItem::None,
     "",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest&) {
       NeedlessGlobalsReport(ch, host, a);
     }},
    {ReportId::DLLs,
     "dll",
     "DLL report",
     ReportItem::None,
     "",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest&) {
       DLLReport(ch, host, a);
     }},
    {ReportId::FileTree,
     "file-tree",
     "File call tree",
     ReportItem::None,
     "File call tree; --expand-once writes each\n"
     "  subtree once, later as one line (see above)",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       // The line limit is fixed here rather than taken from the request; a tree that reaches it
       // is cut off with a "<truncated>" line.
       FileCallTreeReport(ch, host, a, kCallTreeLineLimit, r.expand_once);
     }},
    {ReportId::ProcTree, "proc-tree", "Procedure call tree", ReportItem::None,
     "Procedure call tree of all procedures;\n"
     "  --file NAME  only the procedures of the file NAME\n"
     "  --proc NAME  only the procedure NAME\n"
     "  --expand-once  each subtree once, as above",
     kProcTreeOptions,
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       // The result is not passed on: when the report refuses a selected file or procedure, for
       // instance because its number is not valid, nothing is written to the channel and the
       // caller of `run` is not told.
       ProcCallTreeReport(ch, host, a, r.tree_scope, r.item, kCallTreeLineLimit, r.expand_once);
     }},
    {ReportId::FileDetails,
     "file-details",
     "File details",
     ReportItem::File,
     "Details of the file NAME",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       FileDetailsReport(ch, host, a, r.item, r.ctx);
     }},
    {ReportId::ProcDetails,
     "proc-details",
     "Procedure details",
     ReportItem::Procedure,
     "Details of the procedure NAME",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       OptionsOf o(r);
       // `r.item` is a procedure number here, while the file details entry reads the same field as
       // a file number.
       ProcDetailsReport(ch, host, a, r.item, o.options, r.ctx);
     }},
    {ReportId::FileList, "file-list", "File list", ReportItem::None,
     "File list, by name; --by-type sorts by type,\n"
     "  --details writes each file's details",
     kFileListOptions,
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       FileListReport(ch, host, a, r.files, r.ctx);
     }},
    {ReportId::ProcList, "proc-list", "Procedure list", ReportItem::None,
     "Procedure list; --no-comments, --no-callers,\n"
     "  --no-callees, --no-used, --no-unused leave out\n"
     "  declarations and comments, calling procedures,\n"
     "  called procedures, used or unused procedures",
     kProcListOptions,
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       OptionsOf o(r);
       ProcListReport(ch, host, a, r.procs, o.options, r.ctx);
     }},
    {ReportId::Variables, "vars", "Global variables and constants", ReportItem::None,
     "Global variables and constants, by name;\n"
     "  --by-file lists global and module-level\n"
     "  declarations by file",
     kVariablesOptions,
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest& r) {
       GlobalVariablesReport(ch, host, a, r.list_type);
     }},
    {ReportId::Locals,
     "locals",
     "Local definitions",
     ReportItem::None,
     "",
     {},
     [](Channel& ch, OutputHost& host, Analysis& a, const ReportRequest&) {
       LocalDefinitionsReport(ch, host, a);
     }},
};

}  // namespace

// The span points at the static table itself, so it stays valid for the whole run of the program
// and nothing is copied.
std::span<const ReportEntry> ReportCatalogue() {
  return kCatalogue;
}

const ReportEntry* FindReport(const std::string& name) {
  for (const ReportEntry& e : kCatalogue) {
    // The match is exact, case included: "dll" is found, "DLL" is not and gives nullptr.
    if (name == e.name) return &e;
  }
  return nullptr;
}

const ReportEntry& ReportOf(ReportId id) {
  for (const ReportEntry& e : kCatalogue) {
    if (e.id == id) return e;
  }
  // An id without an entry gets the summary, so the returned reference is valid for whatever id
  // comes in.
  return kCatalogue[0];
}

void RunReport(ReportId id, Channel& ch, OutputHost& host, Analysis& a,
               const ReportRequest& request) {
  // Names are folded and scanned in the project's page (a Shift-JIS file
  // name lower-cased keeps its trail bytes).
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  // `text_page` is a named local, so the page stays set until the report has returned; a temporary
  // would end before this line ran.
  ReportOf(id).run(ch, host, a, request);
}

}  // namespace korvalin
