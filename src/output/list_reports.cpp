// The list and detail reports: file and procedure details, the file and
// procedure lists, the global variables lists, the variables window's report
// and the local definitions.
#include <algorithm>

#include "engine/caller_index.h"
#include "engine/path_routines.h"
#include "output/report_internal.h"
#include "output/reports.h"

namespace korvalin {

using report_detail::DLLEntriesOfProcs;

namespace {

// A code line, for the source excerpt: not blank, not a comment, not an
// attribute line.
bool IsCodeLine(std::string_view line) {
  // Leading blanks and tabs are skipped first, so that an indented comment or attribute line is
  // still recognised.
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // A line of nothing but blanks ends here, which also keeps line[i] below within the line.
  if (i == line.size()) return false;
  if (line[i] == '\'') return false;
  static constexpr const char kAttribute[] = "attribute ";
  // sizeof counts the closing zero byte, so n is 10. The blank at the end of the word matters: a
  // line starting with "AttributeCount" stays a code line.
  constexpr size_t n = sizeof kAttribute - 1;
  return !(line.size() - i >= n && EqualsNoCase(line.substr(i, n), kAttribute));
}

// The short declaration of the global variables list.
std::string ShortDeclaration(const IdentRec& ident) {
  // NameSuffix plays two parts: for a constant it is printed after the equals sign, for a variable
  // it is joined directly to the name. Name "Items", suffix "()" and type "Long" give "Items() As
  // Long".
  if (ident.IsConst) return Trim(ident.Name) + " = " + Trim(ident.NameSuffix);
  std::string s = Trim(ident.Name) + Trim(ident.NameSuffix);
  const std::string type = Trim(ident.TypeName);
  if (!type.empty()) s += " As " + type;
  return s;
}

// The first control record of the file's range is the form itself and supplies the heading; the
// records after it are the list. A file whose FirstControl is 0 or beyond the table writes
// nothing.
void WriteControls(Channel& ch, OutputHost& host, const Analysis& a, const FileRecord& file) {
  const int32_t first = file.FirstControl;
  if (first <= 0 || first > a.ControlCount) return;
  const ControlRecord& form = a.Controls[first];
  WriteBoldLine(ch, host, "Controls on " + Trim(form.TypeName) + " " + Trim(form.Name));
  for (int32_t c = first + 1; c <= file.LastControl && c <= a.ControlCount; ++c) {
    const ControlRecord& control = a.Controls[c];
    std::string line;
    // Level 1 stands at the margin and each further level adds two blanks, so level 3 gets four.
    // The test also keeps a level below 1 from turning into a huge unsigned length.
    if (control.Level > 1) line.assign(static_cast<size_t>(control.Level - 1) * 2, ' ');
    WriteLine(ch, host, line + "- " + Trim(control.TypeName) + " " + Trim(control.Name));
  }
  WriteLine(ch, host, "");
}

// An empty list writes nothing at all, not even its heading; otherwise a blank line closes the
// block.
void WriteFileUsers(Channel& ch, OutputHost& host, const Analysis& a, const char* heading,
                    const std::vector<int32_t>& files) {
  if (files.empty()) return;
  WriteBoldLine(ch, host, heading);
  for (int32_t f : files) WriteLine(ch, host, "- " + LowerCase(FileNameOfFile(a, f)));
  WriteLine(ch, host, "");
}

// The file name of a file (FileNameOfFile), each taken from its path once
// for a report that names files many times.
std::string_view CachedFileName(const Analysis& a, ReportScratch& scratch, int32_t file) {
  // The view returned points into scratch.FileNames, so it must not outlive the scratch. An
  // invalid file number gives an empty view.
  if (!ValidFile(a, file)) return {};
  std::vector<std::string>& names = scratch.FileNames;
  std::vector<char>& known = scratch.FileNameKnown;
  const auto f = static_cast<size_t>(file);
  // Both tables get room for the whole file table at once, with slot 0 unused. Growing them file
  // by file would move the strings and spoil views handed out earlier.
  if (known.size() <= f) {
    known.resize(static_cast<size_t>(a.FileCount) + 1, 0);
    names.resize(known.size());
  }
  // A separate flag marks a name as taken, because an empty string in names cannot tell "not
  // looked up" from "looked up and empty".
  if (!known[f]) {
    names[f] = FileNameOfFile(a, file);
    known[f] = 1;
  }
  return names[f];
}

// Every procedure's name (trimmed) and file, made in one pass for a report
// that lists the callers and callees of every procedure: the lists name
// procedures all over the table, and a small table of their names is read
// much faster than the records.
void MakeProcEntries(const Analysis& a, ReportScratch& scratch) {
  // The smaller of the counter and the records really present (without slot 0) is the limit, so
  // the pass stays inside the vector.
  const int32_t n = std::min<int32_t>(a.ProcCount, static_cast<int32_t>(a.Procs.size()) - 1);
  if (n < 1) return;
  // The names are stored end to end in EntryText, and name p covers EntryAt[p] up to EntryAt[p +
  // 1]. "Main" and "Load" as procedures 1 and 2 give the text "MainLoad" and the offsets 0, 4 and
  // 8. Hence n + 2 slots: the unused slot 0, the n names and one end mark.
  scratch.EntryAt.assign(static_cast<size_t>(n) + 2, 0);
  scratch.EntryFile.assign(static_cast<size_t>(n) + 1, 0);
  scratch.EntryText.clear();
  for (int32_t p = 1; p <= n; ++p) {
    const ProcRecord& proc = a.Procs[static_cast<size_t>(p)];
    scratch.EntryAt[static_cast<size_t>(p)] = scratch.EntryText.size();
    scratch.EntryFile[static_cast<size_t>(p)] = proc.FileIdx;
    scratch.EntryText.append(TrimView(proc.Name));
  }
  // The end mark lets the last name be measured by the same subtraction as the others.
  scratch.EntryAt[static_cast<size_t>(n) + 1] = scratch.EntryText.size();
}

// One entry of a procedure's caller or callee list: "- " and the name padded
// to 64 characters, then (for another file's procedure) a column with the
// file's name.
void WriteProcEntry(Channel& ch, OutputHost& host, const Analysis& a, int32_t of, int32_t entry,
                    ReportScratch& scratch) {
  std::string_view name;
  int32_t entry_file = 0;
  int32_t of_file = 0;
  const auto e = static_cast<size_t>(entry);
  const auto o = static_cast<size_t>(of);
  // The tables serve only when both procedures are inside them. They are empty when
  // MakeProcEntries has not run, as in ProcDetailsReport, and the records are then read directly.
  if (e < scratch.EntryFile.size() && o < scratch.EntryFile.size()) {
    name = std::string_view(scratch.EntryText)
               .substr(scratch.EntryAt[e], scratch.EntryAt[e + 1] - scratch.EntryAt[e]);
    entry_file = scratch.EntryFile[e];
    of_file = scratch.EntryFile[o];
  } else {
    name = TrimView(a.Procs[e].Name);
    entry_file = a.Procs[e].FileIdx;
    of_file = a.Procs[o].FileIdx;
  }
  // The line is built in the scratch string, so that its memory is reused from entry to entry.
  std::string& left = scratch.Line;
  left.assign("- ");
  left.append(name);
  // "Main" gets 60 blanks, so the left part is 66 characters with its "- ". A name of 64 or more
  // gets none; without the test the unsigned subtraction would wrap around.
  if (name.size() < 64) left.append(64 - name.size(), ' ');
  if (entry_file == of_file) {
    WriteLine(ch, host, left);
  } else {
    WriteColumns(ch, host, left, CachedFileName(a, scratch, entry_file));
  }
}

}  // namespace

// Returns whether anything was written, which WriteProcDetails uses to decide on its closing blank
// line. A DLL procedure shows its declaration text; other records show an excerpt of the source
// from FilePos on, with comment, blank and attribute lines in italics and code in bold.
bool WriteDeclarationsAndComments(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                                  ReportScratch* scratch) {
  if (!ValidProc(a, proc)) return false;
  const ProcRecord& p = a.Procs[proc];
  if (p.IsDLL) {
    // Entry 0 means that no DLL record belongs to the procedure; an empty bold line then stands in
    // place of the declaration.
    const int32_t d = DLLEntriesOfProcs(a)[static_cast<size_t>(proc)];
    SetTextMode(ch, host, kTextFixed);
    WriteBoldLine(ch, host, d ? Trim(a.DLLProcs[d].DeclText) : "");
    WriteLine(ch, host, "");
    SetTextMode(ch, host, kTextNormal);
    return true;
  }
  if (!ValidFile(a, p.FileIdx)) return false;
  SetTextMode(ch, host, kTextFixedItalic);
  bool wrote = false;
  // A report that writes many procedures keeps the last file it read (the
  // procedures of a file follow each other).
  ReportScratch own;
  // Without a scratch from the caller the cache lasts for this call only, and the file is read
  // again next time.
  ReportScratch& cache = scratch ? *scratch : own;
  const std::string& path = a.Files[p.FileIdx].Path;
  // SourceKnown is set even when the read fails, and SourceRead keeps the outcome, so an
  // unreadable file is not tried again for each of its procedures.
  if (!cache.SourceKnown || cache.SourcePath != path) {
    cache.SourcePath = path;
    cache.SourceRead = a.Fs->ReadWholeFile(path, cache.Source);
    cache.SourceKnown = true;
  }
  // A file that cannot be read shows nothing.
  if (cache.SourceRead) {
    const std::string_view bytes = cache.Source;
    // A procedure shows one code line, its first, and the comments around it. A declarations
    // section stops at its first code line and shows only what stands above it.
    const int limit = p.IsDeclarations ? 0 : 1;
    int code_lines = 0;
    // FilePos counts bytes from 1, so 101 becomes offset 100; 0 and 1 both mean the start of the
    // file.
    size_t pos = p.FilePos > 1 ? static_cast<size_t>(p.FilePos - 1) : 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find('\n', pos);
      // A last line without a line feed runs to the end of the bytes, and next then ends the loop.
      const size_t next = end == std::string::npos ? bytes.size() : end + 1;
      if (end == std::string::npos) end = bytes.size();
      std::string_view line = bytes.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // The position moves on before the line is judged, since the continue below would otherwise
      // read the same line forever.
      pos = next;
      if (!IsCodeLine(line)) {
        WriteLine(ch, host, line);
        wrote = true;
        continue;
      }
      // For a procedure, the header is printed and raises code_lines to 1; comments right below it
      // still follow, and the next code line ends the excerpt here.
      if (code_lines >= limit) break;
      ++code_lines;
      SetTextMode(ch, host, kTextFixed);
      WriteBoldLine(ch, host, line);
      // Italics are restored at once, because the branch for comment lines above relies on the
      // mode being set already.
      SetTextMode(ch, host, kTextFixedItalic);
      wrote = true;
    }
  }
  SetTextMode(ch, host, kTextNormal);
  return wrote;
}

// Lists the variables first and then the constants, each group by name. The identifiers of a file
// stand next to each other in the global table: first 10 and count 3 mean entries 10 to 12.
void WriteModuleDeclarations(Channel& ch, OutputHost& host, const Analysis& a, int32_t file) {
  if (!ValidFile(a, file)) return;
  const FileRecord& f = a.Files[file];
  if (f.ModuleIdentCount <= 0 || f.FirstModuleIdent <= 0) return;
  std::vector<int32_t> idents;
  for (int32_t i = f.FirstModuleIdent;
       i < f.FirstModuleIdent + f.ModuleIdentCount && i <= a.GlobalIdentCount; ++i) {
    idents.push_back(i);
  }
  // Only the numbers are sorted, the table keeps its order. The sort is stable, so names that
  // differ only in case stay in table order.
  std::stable_sort(idents.begin(), idents.end(), [&](int32_t x, int32_t y) {
    return CompareNoCase(a.GlobalIdents[x].Name, a.GlobalIdents[y].Name) < 0;
  });
  for (bool constants : {false, true}) {
    for (int32_t i : idents) {
      if (a.GlobalIdents[i].IsConst == constants) {
        WriteLine(ch, host, DeclarationText(a, a.GlobalIdents[i]));
      }
    }
  }
}

// Writes one file's block without BeginReport or EndReport, so that both the single report and the
// file list can use it; the caller must have begun the report.
void WriteFileDetails(Channel& ch, OutputHost& host, const Analysis& a, int32_t file,
                      const ReportContext& ctx) {
  if (!ValidFile(a, file)) return;
  const FileRecord& f = a.Files[file];
  WriteHeading(ch, host, FileDisplayName(a, file));
  WriteBoldLine(ch, host,
                ReportPathText(f.Path, ch.CodePage) + (f.SavedAsBinary ? " (Binary)" : ""));
  if (f.IsSource || f.IsDLL) {
    if (f.FirstProc > 0) WriteDeclarationsAndComments(ch, host, a, f.FirstProc);
    if (a.AnalysisPhase >= 1) WriteModuleDeclarations(ch, host, a, file);
    WriteLine(ch, host, "");
    // The caller and callee files are left out while the analysis is running.
    if (!ctx.AnalysisRunning) {
      WriteFileUsers(ch, host, a, "Called by:", f.UsedBy);
      WriteFileUsers(ch, host, a, "Calls:", f.Uses);
    }
  }
  // This stands outside the source test above, so the control list depends only on the phase and
  // on the file's control range.
  if (a.AnalysisPhase != 0) WriteControls(ch, host, a, f);
}

// The file number is checked before BeginReport, so an invalid one neither clears a display nor
// leaves a report open.
void FileDetailsReport(Channel& ch, OutputHost& host, const Analysis& a, int32_t file,
                       const ReportContext& ctx) {
  if (!ValidFile(a, file)) return;
  BeginReport(ch, host);
  WriteFileDetails(ch, host, a, file, ctx);
  EndReport(ch, host, a);
}

void FileListReport(Channel& ch, OutputHost& host, const Analysis& a, const FileListChoice& choice,
                    const ReportContext& ctx) {
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "File list");
  WriteLine(ch, host, "");
  auto write_file = [&](int32_t f) {
    if (choice.Details) {
      WriteFileDetails(ch, host, a, f, ctx);
    } else {
      WriteLine(ch, host, ReportPathText(a.Files[f].Path, ch.CodePage));
    }
  };
  if (!choice.ByType) {
    for (int32_t f : FileListOrder(a)) write_file(f);
  } else {
    // The extension is in upper case, so "a.frm" and "B.FRM" fall into one group, "FRM". A name
    // without a dot gives an empty extension, which sorts before the others.
    auto extension = [&](int32_t f) {
      const std::string name = FileNameOf(a.Files[f].Path);
      const size_t dot = name.rfind('.');
      return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
    };
    std::vector<std::string> extensions;
    for (int32_t f = 1; f <= a.FileCount; ++f) extensions.push_back(extension(f));
    std::sort(extensions.begin(), extensions.end());
    // unique removes only neighbouring duplicates, so it needs the sort before it.
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    for (const std::string& ext : extensions) {
      // Within a group the files come in table order; FileListOrder applies only to the list that
      // is not grouped.
      for (int32_t f = 1; f <= a.FileCount; ++f) {
        if (extension(f) == ext) write_file(f);
      }
      WriteLine(ch, host, "");
    }
  }
  EndReport(ch, host, a);
}

// Writes one procedure's block inside a report already begun. With comments on, the source excerpt
// serves as the title; otherwise a plain "Function" or "Sub" line does.
void WriteProcDetails(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                      const ReportOptions& options, const ReportContext& ctx,
                      const CallerIndex& callers, ReportScratch* scratch) {
  if (!ValidProc(a, proc)) return;
  ReportScratch own;
  ReportScratch& s = scratch ? *scratch : own;
  const ProcRecord& p = a.Procs[proc];
  bool wrote = false;
  if (options.ShowComments) {
    wrote = WriteDeclarationsAndComments(ch, host, a, proc, &s);
  } else {
    WriteBoldLine(ch, host, (p.IsFunction ? "Function " : "Sub ") + Trim(p.Name));
    wrote = true;
  }
  // A declarations section gets no call lists, and nobody gets them while the analysis is running.
  if (!p.IsDeclarations && !ctx.AnalysisRunning) {
    if (options.ShowCallers) {
      bool heading = false;
      for (int32_t q : callers.Of(proc)) {
        // The heading waits for the first caller, so a procedure without callers shows none.
        if (!heading) {
          WriteBoldLine(ch, host, "Called by:");
          heading = true;
        }
        WriteProcEntry(ch, host, a, proc, q, s);
        wrote = true;
      }
    }
    if (options.ShowCallees && p.CallCount() > 0) {
      WriteBoldLine(ch, host, "Calls:");
      for (int32_t callee : p.Calls) {
        if (ValidProc(a, callee)) WriteProcEntry(ch, host, a, proc, callee, s);
      }
      wrote = true;
    }
  }
  // The separating blank line depends on output, so a record that showed nothing leaves no gap in
  // the list.
  if (wrote) WriteLine(ch, host, "");
}

// The caller index is built for this one call and lives until WriteProcDetails returns. No scratch
// is passed, so names come straight from the records.
void ProcDetailsReport(Channel& ch, OutputHost& host, const Analysis& a, int32_t proc,
                       const ReportOptions& options, const ReportContext& ctx) {
  if (!ValidProc(a, proc)) return;
  BeginReport(ch, host);
  WriteProcDetails(ch, host, a, proc, options, ctx, CallerIndex(a));
  EndReport(ch, host, a);
}

// The caller's options are overwritten with the choice made and set back to their defaults at the
// end, so earlier settings do not survive this call.
void ProcListReport(Channel& ch, OutputHost& host, const Analysis& a, const ProcListChoice& choice,
                    ReportOptions& options, const ReportContext& ctx) {
  options.ShowComments = choice.Comments;
  options.ShowCallers = choice.CallingProcs;
  options.ShowCallees = choice.CalledProcs;
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Procedure list");
  WriteLine(ch, host, "");
  bool first_file = true;
  // The index covers the whole procedure table and is built once, only when callers are wanted;
  // the empty one is never asked, as ShowCallers is then off.
  const CallerIndex callers = options.ShowCallers ? CallerIndex(a) : CallerIndex();
  ReportScratch scratch;
  if (options.ShowCallers || options.ShowCallees) MakeProcEntries(a, scratch);
  for (int32_t p = 1; p <= a.ProcCount; ++p) {
    const ProcRecord& proc = a.Procs[p];
    // A declarations record opens the part of its file: it writes the file heading, after a page
    // break except for the first file, and is not listed itself.
    if (proc.IsDeclarations) {
      WriteLine(ch, host, "");
      if (!first_file) PageBreak(ch, host);
      first_file = false;
      WriteHeading(ch, host, FileDisplayName(a, proc.FileIdx));
      continue;
    }
    // Both choices together list every procedure; neither leaves only the file headings.
    if ((choice.Alive && proc.IsLive) || (choice.Dead && !proc.IsLive)) {
      WriteProcDetails(ch, host, a, p, options, ctx, callers, &scratch);
    }
  }
  EndReport(ch, host, a);
  options = ReportOptions{};
}

// Type 0 lists the global identifiers of the whole project by name, each with its file. Any other
// type goes file by file and includes the module-level ones.
void GlobalVariablesReport(Channel& ch, OutputHost& host, const Analysis& a, int list_type) {
  BeginReport(ch, host);
  if (list_type == 0) {
    ReportTitle(ch, host, a, "Global variables and constants");
    std::vector<int32_t> sorted;
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) sorted.push_back(i);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int32_t x, int32_t y) {
      return CompareNoCase(a.GlobalIdents[x].Name, a.GlobalIdents[y].Name) < 0;
    });
    for (bool constants : {false, true}) {
      if (constants) WriteLine(ch, host, "");
      WriteHeading(ch, host, constants ? "Global constants:" : "Global variables:");
      for (int32_t i : sorted) {
        const IdentRec& ident = a.GlobalIdents[i];
        if (!ident.IsGlobal || ident.IsConst != constants) continue;
        WriteColumns(ch, host, ShortDeclaration(ident), FileNameOfFile(a, ident.FileIdx));
      }
    }
  } else {
    ReportTitle(ch, host, a, "Variables and constants");
    int32_t previous_file = -1;
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) {
      const int32_t f = a.GlobalIdents[i].FileIdx;
      // WriteModuleDeclarations writes all identifiers of a file at once, so the rest of that
      // file's run in the table is skipped. The start value -1 makes the first identifier open a
      // file.
      if (f == previous_file) continue;
      previous_file = f;
      WriteLine(ch, host, "");
      WriteHeading(ch, host, "FILE: " + FileNameOfFile(a, f));
      WriteModuleDeclarations(ch, host, a, f);
    }
  }
  EndReport(ch, host, a);
}

// The entries are written in the order given and are not filtered here; the state only words the
// title and the italic lines, so it must match the entries.
void VarWindowReport(Channel& ch, OutputHost& host, const Analysis& a, const VarWindowState& state,
                     const std::vector<VarWindowEntry>& entries, const std::string& count_label) {
  // The last text covers every case in which the first flag is off, whatever the second one is.
  auto choose = [](bool first, bool second, const char* both, const char* first_only,
                   const char* otherwise) {
    return first && second ? both : first ? first_only : otherwise;
  };
  const char* title = state.Constants && state.Variables ? "Variables and constants"
                      : state.Constants                  ? "Constants"
                                                         : "Variables";
  BeginReport(ch, host);
  ReportTitle(ch, host, a, title);
  report_detail::ItalicLine(
      ch, host,
      choose(state.Global, state.Module, "Global and module-level definitions",
             "Global definitions only", "Module-level definitions only"));
  report_detail::ItalicLine(ch, host,
                            choose(state.Live, state.Dead, "Live and dead definitions",
                                   "Live definitions only", "Dead definitions only"));
  report_detail::ItalicLine(ch, host, state.SortedByName ? "Sorted by name" : "Sorted by file");
  WriteLine(ch, host, "");
  for (const VarWindowEntry& e : entries) {
    // An entry's number counts in the local or the global table depending on IsLocal, so table and
    // limit are chosen together; a number outside 1..count is skipped.
    const std::vector<IdentRec>& table = e.IsLocal ? a.LocalIdents : a.GlobalIdents;
    const int32_t count = e.IsLocal ? a.LocalIdentCount : a.GlobalIdentCount;
    if (e.Ident < 1 || e.Ident > count) continue;
    const IdentRec& ident = table[static_cast<size_t>(e.Ident)];
    WriteColumns(ch, host, DeclarationText(a, ident), FileDisplayName(a, ident.FileIdx));
  }
  WriteLine(ch, host, "");
  WriteBoldLine(ch, host, count_label);
  EndReport(ch, host, a);
}

// Walks the local table once and writes a heading whenever the file or the procedure changes. This
// relies on the locals of a procedure standing together; scattered ones would repeat the headings.
void LocalDefinitionsReport(Channel& ch, OutputHost& host, const Analysis& a) {
  BeginReport(ch, host);
  int32_t previous_file = -1;
  int32_t previous_proc = -1;
  for (int32_t i = 1; i <= a.LocalIdentCount; ++i) {
    const IdentRec& ident = a.LocalIdents[i];
    const int32_t proc = ident.ProcIdx;
    // A local without a valid procedure counts as file 0 and gets no procedure heading, but its
    // own line is still written.
    const int32_t file = ValidProc(a, proc) ? a.Procs[proc].FileIdx : 0;
    if (file != previous_file) {
      previous_file = file;
      WriteLine(ch, host, "-");
      WriteBoldLine(ch, host, FileNameOfFile(a, file));
    }
    if (proc != previous_proc) {
      previous_proc = proc;
      if (ValidProc(a, proc)) {
        const ProcRecord& p = a.Procs[proc];
        // Friend is tested first, so a procedure carrying both flags is shown as Friend.
        std::string line = p.IsFriend ? "Friend" : p.IsGlobal ? "Public" : "Private";
        switch (p.PropertyKind) {
          case kPropertyGet:
            line += " Property Get";
            break;
          case kPropertyLet:
            line += " Property Let";
            break;
          case kPropertySet:
            line += " Property Set";
            break;
          default:
            line += p.IsFunction ? " Function" : " Sub";
            break;
        }
        WriteBoldLine(ch, host, line + " " + Trim(p.Name));
      }
    }
    // Only reads count: a variable that is assigned but never read is marked "Dead" as well.
    WriteColumns(ch, host, DeclarationText(a, ident), ident.ReadCount == 0 ? "Dead" : "");
  }
  EndReport(ch, host, a);
}

}  // namespace korvalin
