// The project-wide reports (project summary, problem report, needless
// globals, DLL report) and the names every report shares.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "engine/code_page.h"
#include "engine/metrics.h"
#include "engine/path_routines.h"
#include "output/problem_items.h"
#include "output/report_internal.h"
#include "output/reports.h"

namespace korvalin {

using report_detail::BoldColumns;
using report_detail::DLLEntriesOfProcs;
using report_detail::ItalicLine;
using report_detail::RightAligned;

// ---------------------------------------------------------------------------
// Shared names.

std::string FileDisplayName(const Analysis& a, int32_t file) {
  // An index that ValidFile refuses gives an empty name instead of a read outside a.Files, so
  // callers may pass the index of a file that does not exist.
  if (!ValidFile(a, file)) return "";
  const FileRecord& f = a.Files[file];
  // Only trailing blanks are cut, and a name of nothing but blanks counts as absent. Without a
  // module name the file name stands in, lower-cased: "MAIN.BAS" is shown as "main.bas".
  const std::string module = TrimRight(f.ModuleName);
  if (!module.empty()) return module;
  return LowerCase(FileNameOf(f.Path));
}

std::string FileNameOfFile(const Analysis& a, int32_t file) {
  // Unlike FileDisplayName this ignores the module name and keeps the file name's own case.
  if (!ValidFile(a, file)) return "";
  return FileNameOf(a.Files[file].Path);
}

// Appends to the caller's text instead of returning a string; ProcedureDisplayName is the wrapper
// for callers that want one. The suffix tells apart the Get, Let and Set procedures of one
// property, which share a name.
void AppendProcedureDisplayName(std::string& out, const ProcRecord& p) {
  const std::string_view name = p.Name;
  const size_t e = name.find_last_not_of(' ');
  // A name that is empty or all blanks has no last non-blank, and appends nothing. For "Load  "
  // the last non-blank is at 3, so four characters are kept.
  out.append(name.substr(0, e == std::string_view::npos ? 0 : e + 1));
  switch (p.PropertyKind) {
    case kPropertyGet:
      out += " [Property Get]";
      break;
    case kPropertyLet:
      out += " [Property Let]";
      break;
    case kPropertySet:
      out += " [Property Set]";
      break;
    default:
      break;
  }
}

std::string ProcedureDisplayName(const ProcRecord& p) {
  std::string name;
  AppendProcedureDisplayName(name, p);
  return name;
}

// Builds one tab-separated row: file name, date, size and, when given, the format column.
// FileListOrder sorts by this text, so a change to the row's layout also changes the order of the
// list. A file of 1536 bytes shows as "2 kB", since (1536 + 512) / 1024 is 2.
std::string FileListRowText(const Analysis& a, int32_t file, const std::string& format_column) {
  if (!ValidFile(a, file)) return "";
  const FileRecord& f = a.Files[file];
  std::string row = FileNameOf(f.Path) + "\t";
  int64_t size = 0;
  int64_t mtime = 0;
  // Size and time are asked of the file system when the row is built, not taken from the tables,
  // so a file removed since the analysis shows as missing.
  if (FileSizeAndTime(*a.Fs, f.Path, size, mtime)) {
    const std::time_t t = static_cast<std::time_t>(mtime);
    std::tm tm{};
    // The date is in the local time zone, so one file can show neighbouring days on two machines.
    // SOURCE_DATE_EPOCH has no influence here.
    localtime_r(&t, &tm);
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    row += date;
    row += "\t";
    // "0 kB": whole kilobytes, halves rounded up.
    row += std::to_string((size + 512) / 1024) + " kB";
  } else {
    // "Not found" takes the date column and the tab after it leaves the size column empty, so the
    // row keeps its number of columns. A path of KERNEL, in whatever case, leaves both columns
    // blank.
    if (UpperCase(Trim(f.Path)) != "KERNEL") row += "Not found";
    row += "\t";
  }
  // The tab is written only together with a format, so a row without one does not end in an extra
  // empty column.
  if (!format_column.empty()) row += "\t" + format_column;
  return row;
}

// Returns file indexes, not rows. The row texts are built once before the sort, so the file system
// is asked once for each file and not again at every comparison.
std::vector<int32_t> FileListOrder(const Analysis& a) {
  std::vector<std::pair<std::string, int32_t>> rows;
  rows.reserve(static_cast<size_t>(a.FileCount));
  for (int32_t f = 1; f <= a.FileCount; ++f) rows.emplace_back(FileListRowText(a, f), f);
  // The whole row is the key: files with the same name are ordered by date and then by the size
  // text. Rows that are equal without regard to case stay in table order because the sort is
  // stable.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) {
    return CompareNoCase(x.first, y.first) < 0;
  });
  std::vector<int32_t> order;
  order.reserve(rows.size());
  for (const auto& r : rows) order.push_back(r.second);
  return order;
}

// Works on whole tenths, so rounding carries into the whole part: 1.96 gives 20 tenths and "2.0".
// Halves round away from zero: 2.25 gives 22.5, then 23, and "2.3". The decimal sign is a point in
// every locale.
std::string FormatOneDecimal(double value) {
  const long long tenths = std::llround(value * 10.0);
  const long long whole = std::llabs(tenths) / 10;
  const long long fraction = std::llabs(tenths) % 10;
  // The sign comes from the rounded tenths, not from the value, so -0.04 is written "0.0" and not
  // "-0.0". For -1.26 the tenths are -13, and the absolute values below give "-1.3".
  std::string s = tenths < 0 ? "-" : "";
  return s + std::to_string(whole) + "." + std::to_string(fraction);
}

// ---------------------------------------------------------------------------
// Project summary.

namespace {

// "Add 0.5 and drop the fraction".
long long RoundedKilobytes(double count) {
  // 1536 bytes give 1.5 + 0.5 and so 2 kB; 1535 bytes stay just below 2 and give 1 kB.
  return static_cast<long long>(std::floor(count / 1024.0 + 0.5));
}

// Classes are five wide: bucket 0 is " 0 -  4" and bucket 2 is "10 - 14". The last one has no
// upper end and is padded to the same seven characters, which keeps the table's second column in
// line.
std::string ComplexityRange(int bucket) {
  if (bucket >= 10) return "50 -   ";
  return RightAligned(bucket * 5, 2) + " - " + RightAligned(bucket * 5 + 4, 2);
}

}  // namespace

void ProjectSummaryReport(Channel& ch, OutputHost& host, const Analysis& a,
                          const ReportContext& ctx) {
  // All figures are counted here in one go; the rest of the function formats them and chooses
  // lines by the VB version and the analysis phase.
  const ProjectSummaryCounts c = CountProjectSummary(a);
  const float version = a.ProjectInfo.VBVersion;
  // Generic, so that counters of different integer widths go through the same call.
  auto count = [](auto n) { return std::to_string(n); };

  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Project summary");

  ItalicLine(ch, host, "Project created in Visual Basic " + FormatOneDecimal(version));
  // Only a project that is not in Windows-1252 says so.
  if (a.ProjectInfo.CodePage != kDefaultCodePage)
    ItalicLine(ch, host,
               "Code page " + std::to_string(a.ProjectInfo.CodePage) + " (" +
                   CodePageDescription(a.ProjectInfo.CodePage) + ")");

  WriteHeading(ch, host, "Files");
  WriteBoldLine(ch, host, "Files: " + count(c.Files));
  WriteLine(ch, host, "DLL files: " + count(c.DLLFiles));
  WriteLine(ch, host, "VBX and OCX files: " + count(c.VBXAndOCXFiles));
  WriteLine(ch, host, "Source files: " + count(c.SourceFiles) + " (max approx. 400)");
  // Version 4 is the dividing line twice in this report: here for the file counts, and further
  // down for whether the name table or the global symbol table is shown with its limit.
  if (version >= 4) {
    WriteLine(ch, host, "Class modules: " + count(c.ClassModules));
    WriteLine(ch, host,
              "Files opened on project load: " + count(c.FilesOpenedOnLoad) + " (max 384)");
  } else {
    WriteLine(ch, host, "Files saved as binary: " + count(c.BinaryFiles));
  }

  WriteHeading(ch, host, "Forms and controls");
  WriteLine(ch, host, "Forms: " + count(c.Forms) + " (max 230)");
  WriteLine(ch, host, "Controls: " + count(c.Controls));

  WriteHeading(ch, host, "Procedures");
  WriteBoldLine(ch, host, "Procedures: " + count(c.Procedures));
  // Before phase 2 has ended the line is left out altogether, since a number would look final. The
  // dead variables below follow the same rule.
  if (a.AnalysisPhase == 2) {
    WriteLine(ch, host, "Dead procedures: " + count(c.DeadProcedures));
  }
  WriteLine(ch, host, "");
  WriteLine(ch, host, "Procedures, Basic: " + count(c.BasicProcedures));
  WriteLine(ch, host, "Procedures, DLL:   " + count(c.DLLProcedures));
  WriteLine(ch, host, "");
  WriteLine(ch, host, "Procedures, Global:  " + count(c.GlobalProcedures));
  WriteLine(ch, host, "Procedures, Private: " + count(c.PrivateProcedures));
  WriteLine(ch, host, "");
  WriteLine(ch, host, "Subs: " + count(c.Subs));
  WriteLine(ch, host, "Functions: " + count(c.Functions));
  WriteLine(ch, host, "");
  WriteLine(ch, host,
            "Procedures + modules + forms: " + count(c.ProceduresModulesForms) + " (max 5200)");

  WriteHeading(ch, host, "Variables and constants");
  WriteBoldLine(ch, host, "Total variables and constants: " + count(c.TotalIdents));
  if (a.AnalysisPhase == 2) {
    WriteLine(ch, host, "- Dead variables and constants: " + count(c.DeadIdents));
  }
  WriteLine(ch, host, "");
  WriteBoldLine(ch, host,
                "Global and module-level variables and constants: " + count(c.GlobalTableIdents));
  WriteLine(ch, host, "- Global variables: " + count(c.GlobalVariables));
  WriteLine(ch, host, "- Global constants: " + count(c.GlobalConstants));
  WriteLine(ch, host, "- Module-level variables: " + count(c.ModuleVariables));
  WriteLine(ch, host, "- Module-level constants: " + count(c.ModuleConstants));
  WriteLine(ch, host, "");
  WriteBoldLine(ch, host, "Procedure-level variables and constants: " + count(c.ProcLevelIdents));
  WriteLine(ch, host, "- Procedure-level constants: " + count(c.ProcLevelConstants));
  WriteLine(ch, host, "- Procedure-level variables: " + count(c.ProcLevelVariables));
  WriteLine(ch, host, "- Procedure parameters: " + count(c.Parameters));

  if (version >= 4) {
    WriteHeading(ch, host, "Number of identifiers");
    WriteLine(ch, host,
              "Total number of identifiers: " + count(c.TotalIdentifiers) + " (max 32000)");
    WriteHeading(ch, host, "Project name table");
    WriteLine(ch, host,
              "Project name table size (approx): " +
                  count(RoundedKilobytes(static_cast<double>(c.ProjectNameTableSize))) +
                  " kB (max 32 kB)");
  } else {
    WriteHeading(ch, host, "Global symbol table");
    WriteLine(ch, host,
              "Global symbol table size (approx): " +
                  count(RoundedKilobytes(static_cast<double>(c.GlobalSymbolTableSize))) +
                  " kB (max 64 kB)");
  }

  WriteHeading(ch, host, "Code size");
  WriteLine(ch, host, "Lines of code: " + count(c.LinesOfCode));
  WriteLine(ch, host, "Bytes of code: " + count(c.BytesOfCode / 1024) + " kB");
  WriteLine(ch, host, "");

  // A project without modules or Basic procedures shows averages of 0; the
  // line averages drop their fraction.
  WriteBoldLine(ch, host, "Averages");
  WriteLine(ch, host, "Lines of code per module: " + count(static_cast<int64_t>(c.LinesPerModule)));
  WriteLine(ch, host,
            "Bytes of code per module: " + FormatOneDecimal(c.KilobytesPerModule) + " kB");
  WriteLine(ch, host, "");
  WriteLine(ch, host,
            "Lines of code per procedure: " + count(static_cast<int64_t>(c.LinesPerProcedure)));
  WriteLine(ch, host,
            "Bytes of code per procedure: " + FormatOneDecimal(c.KilobytesPerProcedure) + " kB");

  // Without a measured procedure the whole section is missing, heading included, so no table of
  // zeros and no average appear.
  if (c.MeasuredProcedures > 0) {
    WriteHeading(ch, host, "Procedural cyclomatic complexity");
    // Complexities get their base only when phase 2 has covered every file:
    // while it runs, or after it was stopped, they are not final.
    if (ctx.AnalysisRunning || a.AnalysisPhase < 2) {
      WriteLine(ch, host, "Analysis not complete yet");
    } else {
      // The columns are lined up with spaces and need the fixed-width mode. It has to be switched
      // back before the average, or the rest of the report would be set as a table.
      SetTextMode(ch, host, kTextFixedTable);
      WriteLine(ch, host, "Complexity  Procedures");
      // Eleven classes: 0 to 9 cover complexities 0 to 49, and 10 takes everything from 50 up. The
      // limit must agree with ComplexityRange and with the size of ComplexityClasses.
      for (int b = 0; b <= 10; ++b) {
        WriteLine(ch, host,
                  " " + ComplexityRange(b) + "     " + RightAligned(c.ComplexityClasses[b], 3));
      }
      SetTextMode(ch, host, kTextNormal);
      WriteLine(ch, host, "");
      WriteLine(ch, host, "Average complexity: " + FormatOneDecimal(c.AverageComplexity));
      WriteLine(ch, host, "");
      ItalicLine(ch, host, "Recommended procedural cyclomatic complexity is under 10");
    }
  }

  EndReport(ch, host, a);
}

// ---------------------------------------------------------------------------
// Problem report.

namespace {

// Written in place of a list that cannot be known yet, so that the reader does not take it for
// "None".
constexpr const char* kPhase1NotEnded = "Analysis phase 1 not ended yet";
constexpr const char* kPhase2NotEnded = "Analysis phase 2 not ended yet";

// Writes the identifiers of the dead-identifier and untyped-variable
// sections with their group headings: before the first listed identifier of
// a file an empty line and its display name, before its first module-level
// one "(declarations)", before the first one of a procedure its display name.
template <typename Write>
void WriteIdentifiersByFile(Channel& ch, OutputHost& host, const Analysis& a,
                            const std::vector<ListedIdentifier>& listed, Write write) {
  // The list must already be grouped by file and then by procedure, because only a change from the
  // item before starts a heading; ungrouped items would repeat headings. The procedure starts at
  // -1 since 0 stands for module level and has a heading of its own.
  int32_t file = 0;
  int32_t proc = -1;
  for (const ListedIdentifier& item : listed) {
    if (item.File != file) {
      WriteLine(ch, host, "");
      WriteBoldLine(ch, host, FileDisplayName(a, item.File));
      file = item.File;
      // Without this reset, a file whose first item is module-level would lose its
      // "(declarations)" heading when the file before it ended on module-level items too.
      proc = -1;
    }
    if (item.Proc != proc) {
      WriteBoldLine(ch, host,
                    item.Proc == 0 ? std::string("(declarations)")
                                   : ProcedureDisplayName(a.Procs[item.Proc]));
      proc = item.Proc;
    }
    // The record is looked up here, in the local or the global table, so the callback sees an
    // IdentRec either way and decides only how its row looks.
    write(item.Record(a));
  }
}

// Ends a section whose rows are already written: an empty one gets "None" and no total.
void WriteTotal(Channel& ch, OutputHost& host, int32_t count) {
  if (count == 0) {
    WriteLine(ch, host, "None");
    return;
  }
  WriteLine(ch, host, "");
  ItalicLine(ch, host, "Total: " + std::to_string(count));
}

// The form record of a form file: its first control when that is a "form"
// or "mdiform" block, else 0.
int32_t FormRecordOf(const Analysis& a, const FileRecord& file) {
  // Controls are counted from 1, and the range is tested before the table is indexed. Returning 0
  // therefore covers a file without controls as well as one whose first control is of another
  // type.
  const int32_t c = file.FirstControl;
  if (c <= 0 || c > a.ControlCount) return 0;
  const std::string type = LowerCase(Trim(a.Controls[c].TypeName));
  return type == "form" || type == "mdiform" ? c : 0;
}

}  // namespace

void ProblemReport(Channel& ch, OutputHost& host, const Analysis& a, const ReportContext& ctx) {
  // Each section below makes its own phase test, because the functions that supply the lists make
  // none. The report can thus be written at any time, with the finished sections filled in and the
  // others marked.
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Problem report");

  // Files analysed as empty, when the front end names any.
  if (!ctx.UnreadableFiles.empty()) {
    WriteHeading(ch, host, "Files That Could Not Be Read (Analysed As Empty)");
    for (const std::string& line : ctx.UnreadableFiles) WriteLine(ch, host, line);
  }

  // 1. Binary files.
  WriteHeading(ch, host, "Basic Files Saved As Binary");
  {
    const std::vector<int32_t> files = BinarySourceFiles(a);
    for (int32_t f : files) WriteLine(ch, host, FileNameOfFile(a, f));
    if (files.empty()) WriteLine(ch, host, "None");
  }

  // 2. Option Explicit.
  WriteHeading(ch, host, "Files Without Option Explicit");
  if (a.AnalysisPhase >= 1) {
    const std::vector<int32_t> files = FilesWithoutOptionExplicit(a);
    for (int32_t f : files) WriteLine(ch, host, FileNameOfFile(a, f));
    if (files.empty()) WriteLine(ch, host, "None");
  } else {
    WriteLine(ch, host, kPhase1NotEnded);
  }

  // 3. Dead procedures.
  WriteHeading(ch, host, "Dead Procedures");
  if (a.AnalysisPhase == 2) {
    int32_t count = 0;
    // Built once before the loop and indexed by procedure; 0 means that no DLL table entry belongs
    // to the procedure.
    const std::vector<int32_t> dll_entries = DLLEntriesOfProcs(a);
    for (int32_t p : DeadProcedures(a)) {
      const ProcRecord& proc = a.Procs[p];
      if (proc.IsDLL) {
        const int32_t d = dll_entries[static_cast<size_t>(p)];
        // A dead DLL procedure is placed by the file that declares it, with the library in
        // parentheses, as in "Main (tools.dll)". Its own FileIdx names only the library.
        const int32_t decl_file = d ? a.DLLProcs[d].DeclFile : 0;
        WriteColumns(ch, host, Trim(proc.Name),
                     FileDisplayName(a, decl_file) + " (" + FileDisplayName(a, proc.FileIdx) + ")");
      } else {
        WriteColumns(ch, host, Trim(proc.Name), FileDisplayName(a, proc.FileIdx));
      }
      ++count;
    }
    WriteTotal(ch, host, count);
  } else {
    WriteLine(ch, host, kPhase2NotEnded);
  }

  // VB5/6: events that no RaiseEvent of their file raises.
  if (IsVB5OrLater(a) && a.AnalysisPhase >= 1) {
    // Before VB5, or before phase 1 has ended, the section is absent, heading included, unlike its
    // neighbours, which write a "not ended yet" line.
    WriteHeading(ch, host, "Events Never Raised");
    int32_t count = 0;
    for (int32_t e = 1; e <= a.EventCount; ++e) {
      const EventRecord& ev = a.Events[e];
      if (ev.RaiseCount > 0) continue;
      WriteColumns(ch, host, "Event " + Trim(ev.Name), FileDisplayName(a, ev.FileIdx));
      ++count;
    }
    WriteTotal(ch, host, count);
  }

  // 4. Dead variables and constants.
  WriteHeading(ch, host, "Dead Variables and Constants");
  ItalicLine(ch, host, "Excluding event parameters");
  if (a.AnalysisPhase == 2) {
    const std::vector<ListedIdentifier> listed = DeadIdentifiers(a);
    // Within this list of dead identifiers an assignment count above 0 marks a variable that is
    // given values but still counts as dead; the second column says so and is otherwise empty.
    WriteIdentifiersByFile(ch, host, a, listed, [&](const IdentRec& i) {
      WriteColumns(ch, host, DeclarationText(a, i),
                   i.AssignCount > 0 ? "Used only in assignment" : "");
    });
    WriteTotal(ch, host, static_cast<int32_t>(listed.size()));
  } else {
    WriteLine(ch, host, kPhase2NotEnded);
  }

  // 5. Implicit variants.
  WriteHeading(ch, host, "Variables with no type");
  ItalicLine(ch, host, "(Implicit variants)");
  if (a.AnalysisPhase >= 1) {
    const std::vector<ListedIdentifier> listed = UntypedVariables(a);
    WriteIdentifiersByFile(ch, host, a, listed,
                           [&](const IdentRec& i) { WriteLine(ch, host, DeclarationText(a, i)); });
    WriteTotal(ch, host, static_cast<int32_t>(listed.size()));
  } else {
    WriteLine(ch, host, kPhase1NotEnded);
  }

  // 6. Complex procedures.
  WriteHeading(ch, host, "Procedures with Cyclomatic Complexity >= 10");
  if (a.AnalysisPhase == 2) {
    // The heading above spells out the 10, so a change to kReportedComplexity needs a change to
    // that text as well.
    const std::vector<int32_t> procs = ComplexProcedures(a, kReportedComplexity);
    for (int32_t p : procs) {
      const ProcRecord& proc = a.Procs[p];
      WriteColumns(ch, host, Trim(proc.Name) + " (" + std::to_string(proc.Complexity) + ")",
                   FileDisplayName(a, proc.FileIdx));
    }
    if (procs.empty()) WriteLine(ch, host, "None");
  } else {
    WriteLine(ch, host, kPhase2NotEnded);
  }

  // 7. Icons.
  WriteHeading(ch, host, "Minimizable Forms Without Specified Icon");
  if (a.AnalysisPhase >= 1) {
    bool any = false;
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      const FileRecord& file = a.Files[f];
      // Forms without a minimize button are passed over.
      if (!file.IsForm || !file.HasMinButton) continue;
      const int32_t form = FormRecordOf(a, file);
      // A form file without a form record has no picture to look at, so it falls through and is
      // listed as lacking an icon.
      if (form != 0) {
        const std::string picture = Trim(a.Controls[form].PictureFile);
        // Both an empty picture file and the text "0" count as no icon.
        if (!picture.empty() && picture != "0") continue;
      }
      WriteLine(ch, host, Trim(file.FormName));
      any = true;
    }
    if (!any) WriteLine(ch, host, "None");
    // This finding is a heading with no lines under it, as is the one on the title below. The flag
    // comes from the caller's context, not from the tables.
    if (ctx.DefaultProjectIcon) WriteHeading(ch, host, "EXE file icon not specified");
  } else {
    WriteLine(ch, host, kPhase1NotEnded);
  }

  // 8. Title.
  if (!a.ProjectInfo.HasTitle) WriteHeading(ch, host, "EXE file title not specified");

  EndReport(ch, host, a);
}

// ---------------------------------------------------------------------------
// Needless globals.

void NeedlessGlobalsReport(Channel& ch, OutputHost& host, const Analysis& a) {
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Needless globals");
  // Italic stays on for the whole introduction and must be off again before the first bold
  // heading.
  SetItalic(ch, host, true);
  WriteLine(ch, host, "This report lists procedures, constants and variables");
  WriteLine(ch, host, "declared global, but used only module-level (private),");
  WriteLine(ch, host, "excluding any dead ones.");
  WriteLine(ch, host, "");
  SetItalic(ch, host, false);

  WriteBoldLine(ch, host, "Procedures");
  // No phase is tested here or in the functions called, and the lists depend on the results of
  // phase 2, so the caller has to see that it has ended.
  const std::vector<int32_t> procs = NeedlessGlobalProcedures(a);
  for (int32_t p : procs) {
    // The display name is used because the Get, Let and Set procedures of a property are judged
    // one by one and could not be told apart by name alone.
    WriteColumns(ch, host, ProcedureDisplayName(a.Procs[p]),
                 FileDisplayName(a, a.Procs[p].FileIdx));
  }
  if (procs.empty()) WriteLine(ch, host, "None");

  WriteBoldLine(ch, host, "Variables and Constants");
  const std::vector<int32_t> idents = NeedlessGlobalIdentifiers(a);
  for (int32_t i : idents) {
    const IdentRec& ident = a.GlobalIdents[i];
    WriteColumns(ch, host, DeclarationText(a, ident), FileDisplayName(a, ident.FileIdx));
  }
  if (idents.empty()) WriteLine(ch, host, "None");

  EndReport(ch, host, a);
}

// ---------------------------------------------------------------------------
// DLL report.

void DLLReport(Channel& ch, OutputHost& host, const Analysis& a) {
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "DLL report");
  // The early return closes the report itself, since each BeginReport needs its EndReport.
  if (a.DLLProcCount == 0) {
    WriteLine(ch, host, "");
    ItalicLine(ch, host, "No DLL procedures declared in this project");
    EndReport(ch, host, a);
    return;
  }
  // An unfinished analysis still lists the libraries, their procedures and aliases; only the
  // callers and the "Dead" lines wait for phase 2.
  const bool complete = a.AnalysisPhase == 2;
  if (!complete) {
    ItalicLine(ch, host, "Analysis not complete yet, dependencies and 'dead state' not reported");
  }
  WriteLine(ch, host, "");

  // Computed once for all libraries, as the lists are indexed by procedure and not by file.
  const std::vector<std::vector<int32_t>> entries_by_name = DLLEntriesByName(a);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsDLL) continue;
    WriteHeading(ch, host, FileNameOfFile(a, f));
    if (complete) {
      if (file.UsedByCount() > 0) {
        WriteBoldLine(ch, host, "Called by the following files:");
        for (int32_t user : file.UsedBy) WriteLine(ch, host, FileNameOfFile(a, user));
      } else {
        ItalicLine(ch, host, "Dead");
      }
    }
    WriteLine(ch, host, "");
    BoldColumns(ch, host, "Procedures in this DLL", "Declared in file");
    // The whole procedure table is walked for each library and filtered by file, which lists the
    // procedures in table order.
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      const ProcRecord& proc = a.Procs[p];
      if (proc.FileIdx != f) continue;
      const std::string name = Trim(proc.Name);
      // A procedure declared in three files gets three rows, each with its own alias; one without
      // an entry gets none.
      for (int32_t d : entries_by_name[static_cast<size_t>(p)]) {
        const DLLProcRecord& entry = a.DLLProcs[d];
        WriteColumns(ch, host, name, FileNameOfFile(a, entry.DeclFile));
        const std::string export_name = Trim(entry.ExportName);
        // Export names are the library's own spelling: any difference shows.
        if (export_name != name) WriteLine(ch, host, "  Alias " + export_name);
        // Liveness belongs to the procedure, not to the single declaration, so the line repeats
        // under each of its rows.
        if (complete && !proc.IsLive) ItalicLine(ch, host, "  Dead");
      }
    }
  }

  EndReport(ch, host, a);
}

}  // namespace korvalin
