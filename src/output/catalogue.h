// The catalogue of the reports a user can ask for by name: the Report menu
// of the desktop program and `korvalin-cli report NAME`. One row per report
// gives its command-line name, its title, the item it needs (a file or a
// procedure), its options and the function that writes it; the CLI builds
// its help, its options and its dispatch from the rows, and the window runs
// its menu commands through them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "output/reports.h"

namespace korvalin {

enum class ReportId {
  Summary,
  Problems,
  NeedlessGlobals,
  DLLs,
  FileTree,
  ProcTree,
  FileDetails,
  ProcDetails,
  FileList,
  ProcList,
  Variables,
  Locals,
};

// Everything a report may be run with; each report reads the fields it
// needs. The window fills them from its selection and dialogs, the CLI from
// its arguments.
struct ReportRequest {
  // The file (FileDetails, a ProcTree of one file) or procedure
  // (ProcDetails, a ProcTree of one procedure); 0 for none.
  int32_t item = 0;
  ProcTreeScope tree_scope = ProcTreeScope::AllProcedures;
  FileListChoice files;
  ProcListChoice procs;
  // The call trees: each subtree once ("Show each subtree once").
  bool expand_once = false;
  int list_type = 0;  // Variables: 0 global by name, 1 global and module-level by file
  // The options kept between reports (procedure details and list); nullptr
  // runs with the defaults.
  ReportOptions* options = nullptr;
  ReportContext ctx;
};

// What a report's item, or an option's value, names.
enum class ReportItem { None, File, Procedure };

// One option of a report. A flag changes the request; an option with a value
// names an item and sets the scope it gives.
struct ReportOption {
  const char* flag;  // "--by-type"
  ReportItem item;   // what the value names (None: a flag without a value)
  const char* help;  // one line for the option list
  void (*apply)(ReportRequest&);
};

struct ReportEntry {
  ReportId id;
  const char* name;   // the command-line name, "proc-tree"
  const char* title;  // "Procedure call tree"
  ReportItem item;    // the item named before the project ("file-details NAME")
  // The help's description when the title does not say it all: lines ended
  // by "\n", continuation lines start with two blanks; "" for the title.
  const char* help;
  std::span<const ReportOption> options;
  void (*run)(Channel&, OutputHost&, Analysis&, const ReportRequest&);
};

// Every report, in the order the CLI's help lists them.
std::span<const ReportEntry> ReportCatalogue();
// The row of a report; nullptr for a name that is none.
const ReportEntry* FindReport(const std::string& name);
const ReportEntry& ReportOf(ReportId id);

// Writes the report through the channel.
void RunReport(ReportId id, Channel& ch, OutputHost& host, Analysis& a,
               const ReportRequest& request);

}  // namespace korvalin
