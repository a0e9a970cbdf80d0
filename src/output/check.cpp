// Findings of `korvalin-cli check`, their outputs and the gate.
#include "output/check.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/problem_items.h"
#include "output/report_internal.h"
#include "output/reports.h"

#ifndef KORVALIN_VERSION
// Fallback for builds that do not define the version. The value is written as the tool version in
// both the JSON document and the SARIF log.
#define KORVALIN_VERSION "0"
#endif

namespace korvalin {

namespace {

// These ids are hashed into fingerprints and matched by --fail-on, so renaming one makes its
// findings new against an existing baseline and breaks gates that name it.
constexpr const char* kBinaryFile = "binary-file";
constexpr const char* kMissingFile = "missing-file";
constexpr const char* kOptionExplicit = "option-explicit";
constexpr const char* kDeadProcedure = "dead-procedure";
constexpr const char* kDeadIdentifier = "dead-identifier";
constexpr const char* kAssignedOnly = "assigned-only";
constexpr const char* kNeedlessGlobal = "needless-global";
constexpr const char* kComplexity = "complexity";
constexpr const char* kLoopDepth = "loop-depth";
constexpr const char* kDuplicateDeclare = "duplicate-declare";
constexpr const char* kLibraryNotFound = "library-not-found";

// The order here decides each rule's ruleIndex in the SARIF log and the order of ids in the
// --fail-on error text. FindCheckRule hands out pointers into this vector, which is const, so they
// stay valid while the program runs.
const std::vector<CheckRule> kRules = {
    {kBinaryFile, "FileSavedAsBinary", "Basic file saved as binary",
     "The source file was saved in binary format, so it cannot be analysed. Save it as text.",
     CheckLevel::Error},
    {kMissingFile, "FileNotFound", "File named by the project not found",
     "The project file names a file that does not exist.", CheckLevel::Error},
    {kOptionExplicit, "NoOptionExplicit", "File without Option Explicit",
     "The source file has no Option Explicit statement, so undeclared variables become implicit "
     "variants.",
     CheckLevel::Warning},
    {kDeadProcedure, "DeadProcedure", "Dead procedure",
     "The procedure is never called from live code and is not an event procedure.",
     CheckLevel::Warning},
    {kDeadIdentifier, "DeadVariable", "Dead variable or constant",
     "The variable, constant or parameter is never used (event parameters excluded).",
     CheckLevel::Warning},
    {kAssignedOnly, "UsedOnlyInAssignment", "Variable used only in assignment",
     "The variable or parameter is assigned but its value is never read.", CheckLevel::Warning},
    {kNeedlessGlobal, "NeedlessGlobal", "Needless global",
     "The procedure, constant or variable is declared global, but used only module-level "
     "(private).",
     CheckLevel::Note},
    {kComplexity, "CyclomaticComplexity", "Procedure over the complexity threshold",
     "The procedure's cyclomatic complexity is above the threshold (--max-complexity; by default "
     "10 and more, as the problem report lists).",
     CheckLevel::Warning},
    {kLoopDepth, "LoopNesting", "Loops nested over the threshold",
     "The procedure nests Do, For and While loops deeper than the threshold (--max-loop-depth).",
     CheckLevel::Warning},
    {kDuplicateDeclare, "DLLProcedureDeclaredTwice", "DLL procedure declared more than once",
     "The same DLL procedure is declared by more than one Declare statement.", CheckLevel::Warning},
    {kLibraryNotFound, "LibraryNotFound", "Library not found",
     "The library named by a Declare statement was not found in the project folder, the "
     "Windows folder or the system folder.",
     CheckLevel::Note},
};

// An id missing from the table falls back to Warning instead of dereferencing a null pointer.
CheckLevel LevelOf(const char* rule) {
  const CheckRule* r = FindCheckRule(rule);
  return r ? r->DefaultLevel : CheckLevel::Warning;
}

// A source file's bytes and the positions where its lines start.
struct SourceText {
  bool Read = false;
  std::string Bytes;
  std::vector<size_t> LineStarts;  // LineStarts[k] is where line k + 1 starts

  // Counts the line starts at or before pos, which is the 1-based line number. With starts {0, 10,
  // 25}, pos 9 gives 1 and pos 10 gives 2; a position past the end gives the last line. Zero means
  // the line is not known.
  int32_t LineOfPos(int64_t pos) const {
    if (!Read || pos < 0) return 0;
    auto it = std::upper_bound(LineStarts.begin(), LineStarts.end(), static_cast<size_t>(pos));
    return static_cast<int32_t>(it - LineStarts.begin());
  }
  // Returns a view into Bytes without the line ending, LF or CRLF, so it must not outlive this
  // object. Line numbers out of range give an empty view.
  std::string_view Line(int32_t line) const {
    if (line < 1 || static_cast<size_t>(line) > LineStarts.size()) return {};
    const size_t start = LineStarts[static_cast<size_t>(line) - 1];
    size_t end = Bytes.find('\n', start);
    if (end == std::string::npos) end = Bytes.size();
    if (end > start && Bytes[end - 1] == '\r') --end;
    return std::string_view(Bytes).substr(start, end - start);
  }
};

// The column (1-based) where `name` stands as a whole identifier in the line,
// ignoring case; 0 when it does not.
int32_t WordColumn(std::string_view line, std::string_view name) {
  if (name.empty()) return 0;
  const std::string folded_name = LowerCase(name);
  const std::string folded = LowerCase(std::string(line));
  size_t pos = 0;
  while ((pos = folded.find(folded_name, pos)) != std::string::npos) {
    const bool starts = pos == 0 || !IsIdentifierContinuation(folded[pos - 1]);
    const size_t after = pos + folded_name.size();
    const bool ends = after >= folded.size() || !IsIdentifierContinuation(folded[after]);
    if (starts && ends) return static_cast<int32_t>(pos) + 1;
    pos = after;
  }
  return 0;
}

// Looks only at the first word after the indentation. "Public" and "Private" also start procedure
// headers, so true does not prove that the line declares a variable.
bool IsDeclarationLine(std::string_view line) {
  size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  size_t end = start;
  while (end < line.size() && IsIdentifierContinuation(line[end])) ++end;
  const std::string first = LowerCase(std::string(line.substr(start, end - start)));
  return first == "dim" || first == "global" || first == "public" || first == "private" ||
         first == "const" || first == "static" || first == "redim";
}

// Collects the findings of one run and turns table entries into paths, lines and columns. It keeps
// references to the analysis and the project lines, so both must outlive it.
class Gatherer {
 public:
  Gatherer(const Analysis& a, const std::vector<std::string>& project_lines)
      : a_(a), project_lines_(project_lines) {
    // Normalized once here because RelativePath compares paths as text, part by part.
    project_dir_ = std::filesystem::path(ProjectDirectory(a)).lexically_normal();
  }

  // RunChecks corrects the entry it has just added through back(), so nothing may be added between
  // an Add and its correction.
  std::vector<CheckFinding> findings;

  // Works on the path text alone, without asking the file system. With the project in /work/app,
  // /work/app/src/a.bas becomes src/a.bas and /work/lib/b.bas becomes ../lib/b.bas. When no
  // relative form exists, for example with another root, the path stays absolute.
  std::string RelativePath(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute() && !project_dir_.empty()) {
      std::filesystem::path rel = p.lexically_normal().lexically_relative(project_dir_);
      if (!rel.empty()) return rel.generic_string();
    }
    return p.generic_string();
  }
  // A file's path as it stands on disk (a project names files in
  // its code page and in any case), in UTF-8, relative to the project folder.
  std::string FilePath(int32_t file) const {
    // File indices start at 1. Zero stands for "no file" and gives an empty path, which RunChecks
    // relies on for findings without a source file.
    if (file < 1 || file > a_.FileCount) return "";
    return MixedTextToUtf8(RelativePath(a_.Fs->Resolve(a_.Files[file].Path)),
                           a_.ProjectInfo.CodePage);
  }
  // The file name alone is enough, since paths in findings are relative to the folder that holds
  // the project file.
  std::string ProjectFilePath() const {
    return DisplayUtf8(
        std::filesystem::path(a_.ProjectInfo.ProjectPath).filename().generic_string());
  }

  // Reads a file on first use and keeps the result, failures included, so an unreadable file is
  // not tried again. The text is held by pointer, so a returned reference stays valid when other
  // files are loaded later.
  const SourceText& Source(int32_t file) {
    std::unique_ptr<SourceText>& slot = sources_[file];
    if (!slot) {
      slot = std::make_unique<SourceText>();
      if (file >= 1 && file <= a_.FileCount && a_.Files[file].IsSource &&
          a_.Fs->ReadWholeFile(a_.Files[file].Path, slot->Bytes)) {
        slot->Read = true;
        slot->LineStarts.push_back(0);
        for (size_t i = 0; i < slot->Bytes.size(); ++i) {
          // A line feed that ends the file starts no further line: "ab\ncd\n" has the starts 0 and
          // 3, so two lines.
          if (slot->Bytes[i] == '\n' && i + 1 < slot->Bytes.size())
            slot->LineStarts.push_back(i + 1);
        }
      }
    }
    return *slot;
  }

  // The line on disk of a procedure's header (or Declare statement).
  int32_t ProcLine(const ProcRecord& proc, int32_t file) {
    // FilePos is a byte position in the file, so the line comes from the file's own text.
    // StartLine serves only when that gives nothing, and the result is at least 1.
    const int32_t line = Source(file).LineOfPos(proc.FilePos);
    return line > 0 ? line : std::max<int32_t>(proc.StartLine, 1);
  }

  // Where an identifier is declared: the first declaration line (or, for a
  // parameter, the procedure's header) of its procedure or of the file's
  // declarations section that names it. Falls back to the procedure's line.
  void PlaceIdentifier(const ListedIdentifier& item, CheckFinding& f) {
    // The finding must already exist; only its Line and, on a match, its Column are set. The
    // search runs from the owner's first line to the line before the next procedure of the same
    // file, or to the end of the file.
    const IdentRec& ident = item.Record(a_);
    const SourceText& src = Source(item.File);
    int32_t first = 1;
    int32_t last = static_cast<int32_t>(src.LineStarts.size());
    int32_t proc = item.Proc;
    // Proc 0 means the declarations section, whose range is found through the file's first
    // procedure record.
    if (proc == 0) proc = a_.Files[item.File].FirstProc;
    if (proc >= 1 && proc <= a_.ProcCount) {
      const ProcRecord& p = a_.Procs[proc];
      if (!p.IsDeclarations) first = ProcLine(p, item.File);
      // Up to the next procedure of the file.
      if (proc + 1 <= a_.ProcCount && a_.Procs[proc + 1].FileIdx == item.File) {
        const int32_t next = src.LineOfPos(a_.Procs[proc + 1].FilePos);
        // An unknown next line (0) must not shorten the range, or the search would end before it
        // began.
        if (next > 0) last = next - 1;
      }
    }
    // Set before the search, so an unreadable file or a name that is not found still leaves a
    // usable line, with the column unknown.
    f.Line = first;
    if (!src.Read) return;
    for (int32_t line = first; line <= last; ++line) {
      const std::string_view text = src.Line(line);
      // Parameters are declared in the header, which may start with a word such as Sub that
      // IsDeclarationLine rejects. The exemption holds for local identifiers only.
      const bool header = item.IsLocal && line == first;
      if (!header && !IsDeclarationLine(text)) continue;
      // The comment is stripped first, so that a name mentioned only in a remark on a declaration
      // line does not count as its declaration.
      const int32_t column = WordColumn(StripComment(std::string(text)), ident.Name);
      if (column > 0) {
        f.Line = line;
        f.Column = column;
        return;
      }
    }
  }

  // Expects message and symbol in the project's code page and converts both to UTF-8. The level
  // comes from the rule table, so callers cannot give one rule differing levels.
  void Add(const char* rule, std::string message, int32_t file, int32_t line, std::string symbol,
           int32_t column = 0) {
    CheckFinding f;
    f.RuleId = rule;
    f.Level = LevelOf(rule);
    f.Message = ReportTextToUtf8(message, a_.ProjectInfo.CodePage);
    f.Path = FilePath(file);
    f.Line = line;
    f.Column = column;
    f.Symbol = ReportTextToUtf8(symbol, a_.ProjectInfo.CodePage);
    findings.push_back(std::move(f));
  }

  // The line of the project file naming a file (its last path part equal
  // to the name, ignoring case), else the first line holding the name, else 1.
  int32_t ProjectLineNaming(const std::string& file_name) const {
    // An exact match on any line wins over an earlier line that merely contains the name, so the
    // first such line is only remembered while the search goes on.
    const std::string wanted = LowerCase(file_name);
    int32_t holding = 0;
    for (size_t i = 0; i < project_lines_.size(); ++i) {
      const std::string line = LowerCase(Trim(project_lines_[i]));
      // A line without "=" is taken whole, so a project line that holds nothing but a file name is
      // matched too.
      std::string value = line.substr(line.find('=') == std::string::npos ? 0 : line.find('=') + 1);
      value = Trim(value);
      const size_t semicolon = value.find(';');
      // Only the part before the semicolon is compared. For "Module=Util; UTIL.BAS" that is
      // "util", which differs from "util.bas", but the whole line contains the name and so becomes
      // the fallback.
      if (semicolon != std::string::npos) value = Trim(value.substr(0, semicolon));
      if (!value.empty() && value.front() == '"') value = StripQuotes(value);
      if (FileNameOf(value) == wanted) return static_cast<int32_t>(i) + 1;
      if (holding == 0 && line.find(wanted) != std::string::npos)
        holding = static_cast<int32_t>(i) + 1;
    }
    return holding > 0 ? holding : 1;
  }

  // The symbol goes into the fingerprint, so it names the owning procedure: two procedures with a
  // dead variable of the same name get different identities.
  std::string IdentSymbol(const ListedIdentifier& item) const {
    const std::string owner =
        item.Proc == 0 ? std::string("(declarations)") : ProcedureDisplayName(a_.Procs[item.Proc]);
    return owner + "." + item.Record(a_).Name;
  }

  const Analysis& a_;
  const std::vector<std::string>& project_lines_;
  std::filesystem::path project_dir_;
  // Keyed by file index and filled by Source as files are needed.
  std::map<int32_t, std::unique_ptr<SourceText>> sources_;
};

// The size and time are needed only for the call; its success is the answer.
bool FileMissing(const std::string& path) {
  int64_t size = 0, mtime = 0;
  return !FileSizeAndTime(path, size, mtime);
}

}  // namespace

const char* CheckLevelName(CheckLevel level) {
  switch (level) {
    case CheckLevel::Note:
      return "note";
    case CheckLevel::Error:
      return "error";
    // Covers Warning and also any value outside the enumeration, so the function returns a name in
    // each case.
    default:
      return "warning";
  }
}

const std::vector<CheckRule>& CheckRules() {
  return kRules;
}

const CheckRule* FindCheckRule(const std::string& id) {
  for (const CheckRule& r : kRules) {
    if (id == r.Id) return &r;
  }
  return nullptr;
}

std::vector<CheckFinding> RunChecks(const Analysis& a, const CheckOptions& options,
                                    const std::vector<std::string>& project_lines) {
  Gatherer g(a, project_lines);
  // Dead code, needless globals, complexity and loop depth are reported only after the second
  // phase. The file and DLL checks below run in any phase.
  const bool complete = a.AnalysisPhase == 2;
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);

  for (int32_t f : BinarySourceFiles(a)) {
    g.Add(kBinaryFile, "Basic file saved as binary: " + FileNameOfFile(a, f), f, 1,
          FileNameOfFile(a, f));
  }

  // Files the project names (DLL files come from Declare statements).
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    // Libraries are left to the last loop, which reports them under a rule of their own.
    if (file.IsDLL || !FileMissing(file.Path)) continue;
    const std::string name = FileNameOfFile(a, f);
    // All these findings share the project file as their path, so the missing file's own path
    // serves as the symbol. Without it, two missing files would have the same fingerprint.
    g.Add(kMissingFile, "File named by the project not found: " + name, 0,
          g.ProjectLineNaming(name), g.FilePath(f));
    // Add was given file 0 and left the path empty, because the project file is not addressed by
    // an index into Files here.
    g.findings.back().Path = g.ProjectFilePath();
  }

  if (a.AnalysisPhase >= 1) {
    for (int32_t f : FilesWithoutOptionExplicit(a)) {
      g.Add(kOptionExplicit, "File without Option Explicit: " + FileNameOfFile(a, f), f, 1,
            FileNameOfFile(a, f));
    }
  }

  // The DLL table entry of each DLL procedure record (its Declare).
  const std::vector<int32_t> dll_entries = report_detail::DLLEntriesOfProcs(a);

  if (complete) {
    for (int32_t p : DeadProcedures(a)) {
      const ProcRecord& proc = a.Procs[p];
      if (proc.IsDLL) {
        const int32_t d = dll_entries[static_cast<size_t>(p)];
        const int32_t decl_file = d ? a.DLLProcs[d].DeclFile : 0;
        const int32_t line = d ? g.ProcLine(a.DLLProcs[d].Proc, decl_file) : 1;
        g.Add(kDeadProcedure,
              "Dead procedure: " + Trim(proc.Name) + " (DLL " + FileDisplayName(a, proc.FileIdx) +
                  ")",
              decl_file, line, Trim(proc.Name));
      } else {
        g.Add(kDeadProcedure, "Dead procedure: " + ProcedureDisplayName(proc), proc.FileIdx,
              g.ProcLine(proc, proc.FileIdx), ProcedureDisplayName(proc));
      }
    }

    for (const ListedIdentifier& item : DeadIdentifiers(a)) {
      const IdentRec& ident = item.Record(a);
      // One list feeds two rules: an identifier with at least one assignment is reported as used
      // only in assignment, the others as dead. Findings of the two rules therefore alternate in
      // list order.
      const bool assigned = ident.AssignCount > 0;
      std::string message =
          (assigned ? "Used only in assignment: " : "Dead variable or constant: ") +
          DeclarationText(a, ident);
      if (item.Proc != 0) message += " (in " + ProcedureDisplayName(a.Procs[item.Proc]) + ")";
      g.Add(assigned ? kAssignedOnly : kDeadIdentifier, message, item.File, 0, g.IdentSymbol(item));
      g.PlaceIdentifier(item, g.findings.back());
    }

    for (int32_t p : NeedlessGlobalProcedures(a)) {
      const ProcRecord& proc = a.Procs[p];
      g.Add(kNeedlessGlobal,
            "Needless global: " + ProcedureDisplayName(proc) +
                " is declared global, but used only module-level (private)",
            proc.FileIdx, g.ProcLine(proc, proc.FileIdx), ProcedureDisplayName(proc));
    }
    for (int32_t i : NeedlessGlobalIdentifiers(a)) {
      const IdentRec& ident = a.GlobalIdents[i];
      g.Add(kNeedlessGlobal,
            "Needless global: " + DeclarationText(a, ident) +
                " is declared global, but used only module-level (private)",
            ident.FileIdx, 0, "(declarations)." + ident.Name);
      // A global identifier has no owning procedure, so the item is built with procedure 0 and as
      // not local, which sends the search to the declarations section.
      g.PlaceIdentifier({ident.FileIdx, 0, false, i}, g.findings.back());
    }

    // The function takes the lowest value to list, while the option holds the highest one allowed,
    // hence the + 1. With the default of 9, a procedure of complexity 10 is listed and one of 9 is
    // not.
    for (int32_t p : ComplexProcedures(a, options.MaxComplexity + 1)) {
      const ProcRecord& proc = a.Procs[p];
      g.Add(kComplexity,
            "Procedure " + ProcedureDisplayName(proc) + " has cyclomatic complexity " +
                std::to_string(proc.Complexity) + " (maximum " +
                std::to_string(options.MaxComplexity) + ")",
            proc.FileIdx, g.ProcLine(proc, proc.FileIdx), ProcedureDisplayName(proc));
    }
    // The same step from maximum to minimum: with the default of 3, loops nested four deep are the
    // first to be reported.
    for (int32_t p : DeeplyNestedProcedures(a, options.MaxLoopDepth + 1)) {
      const ProcRecord& proc = a.Procs[p];
      g.Add(kLoopDepth,
            "Procedure " + ProcedureDisplayName(proc) + " nests loops " +
                std::to_string(proc.MaxLoopDepth) + " deep (maximum " +
                std::to_string(options.MaxLoopDepth) + ")",
            proc.FileIdx, g.ProcLine(proc, proc.FileIdx), ProcedureDisplayName(proc));
    }
  }

  // A name the DLL table holds more than once: the DLL report lists every
  // such entry under the procedure. Each later entry is a finding at its
  // Declare statement.
  {
    std::map<std::string, int32_t> first_entry;
    for (int32_t d = 1; d <= a.DLLProcCount; ++d) {
      const DLLProcRecord& entry = a.DLLProcs[d];
      const std::string name = Trim(entry.Proc.Name);
      // Names are compared without regard to case, and emplace keeps the first entry. Three
      // declarations of one name thus give two findings, both pointing to the first.
      auto [it, fresh] = first_entry.emplace(LowerCase(name), d);
      if (fresh) continue;
      const DLLProcRecord& earlier = a.DLLProcs[it->second];
      // The symbol adds the declaring file to the name. Repeats within one file still share a
      // fingerprint, which the counts in Baseline allow for.
      g.Add(kDuplicateDeclare,
            "DLL procedure " + name + " declared more than once (also in " +
                FileNameOfFile(a, earlier.DeclFile) + ")",
            entry.DeclFile, g.ProcLine(entry.Proc, entry.DeclFile),
            name + "@" + FileNameOfFile(a, entry.DeclFile));
    }
  }

  // Libraries the file list shows as "Not found" (the system kernel,
  // entered under the bare name KERNEL, is not shown so).
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsDLL || UpperCase(Trim(file.Path)) == "KERNEL" || !FileMissing(file.Path)) continue;
    int32_t decl = 0;
    // Stops at the first Declare that names the library, so a missing library gives one finding
    // however many of its procedures are declared.
    for (int32_t d = 1; d <= a.DLLProcCount && decl == 0; ++d) {
      if (a.DLLProcs[d].Proc.FileIdx == f) decl = d;
    }
    const int32_t decl_file = decl ? a.DLLProcs[decl].DeclFile : 0;
    const int32_t line = decl ? g.ProcLine(a.DLLProcs[decl].Proc, decl_file) : 1;
    g.Add(kLibraryNotFound, "Library not found: " + FileNameOfFile(a, f), decl_file, line,
          FileNameOfFile(a, f));
  }

  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // list would be copied.
  return std::move(g.findings);
}

// Level, message and line are left out, so a finding keeps its identity when a complexity figure
// in its message changes. The constants, the order of the parts and the case folding all belong to
// the stored form: changing any of them makes existing baselines stop matching.
std::string FindingFingerprint(const CheckFinding& f) {
  // FNV-1a, 64 bits, over the three parts with a separator between them.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::string& s) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    // Closes each part, so that "ab" followed by "c" does not feed the same bytes as "a" followed
    // by "bc".
    h ^= 0x1f;
    h *= 1099511628211ull;
  };
  mix(f.RuleId);
  mix(LowerCase(f.Path));
  mix(LowerCase(f.Symbol));
  // Sixteen digits and the terminating null; the format pads with zeros, so each fingerprint has
  // the same length.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::string FindingsText(const std::vector<CheckFinding>& findings) {
  std::string out;
  for (const CheckFinding& f : findings) {
    out += f.Path;
    // A column is written only after a line, since a lone number would be read as the line:
    // "src/a.bas:12:5: warning: ...".
    if (f.Line > 0) {
      out += ":" + std::to_string(f.Line);
      if (f.Column > 0) out += ":" + std::to_string(f.Column);
    }
    out += ": ";
    out += CheckLevelName(f.Level);
    out += ": " + f.Message + " [" + f.RuleId + "]\n";
  }
  return out;
}

nlohmann::ordered_json FindingsJson(const std::vector<CheckFinding>& findings,
                                    const std::string& project_name) {
  nlohmann::ordered_json doc;
  doc["tool"] = {{"name", "Korvalin"}, {"version", KORVALIN_VERSION}};
  doc["project"] = project_name;
  // Created as an array so that a run without findings writes [] and not null, which ParseBaseline
  // would not accept as a findings list.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CheckFinding& f : findings) {
    nlohmann::ordered_json j;
    j["rule"] = f.RuleId;
    j["level"] = CheckLevelName(f.Level);
    j["message"] = f.Message;
    j["path"] = f.Path;
    // Unknown lines and columns are written as 0 here, while the SARIF log replaces or omits them.
    j["line"] = f.Line;
    j["column"] = f.Column;
    j["symbol"] = f.Symbol;
    j["fingerprint"] = FindingFingerprint(f);
    list.push_back(std::move(j));
  }
  doc["findings"] = std::move(list);
  return doc;
}

// Works byte by byte, so a UTF-8 character becomes several escapes: "My Form.frm" gives
// "My%20Form.frm" and "é" gives "%C3%A9". Backslashes become "/" and are not escaped.
std::string RelativeUri(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      out += '/';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

nlohmann::ordered_json FindingsSarif(const std::vector<CheckFinding>& findings,
                                     const std::string& source_root) {
  nlohmann::ordered_json rules = nlohmann::ordered_json::array();
  std::map<std::string, int> rule_index;
  for (const CheckRule& r : kRules) {
    // Taken before the push, so it is the position this rule will have in the array; ruleIndex in
    // the results refers to it.
    rule_index[r.Id] = static_cast<int>(rules.size());
    nlohmann::ordered_json j;
    j["id"] = r.Id;
    j["name"] = r.Name;
    j["shortDescription"] = {{"text", r.ShortDescription}};
    j["fullDescription"] = {{"text", r.FullDescription}};
    j["defaultConfiguration"] = {{"level", CheckLevelName(r.DefaultLevel)}};
    rules.push_back(std::move(j));
  }
  nlohmann::ordered_json results = nlohmann::ordered_json::array();
  for (const CheckFinding& f : findings) {
    nlohmann::ordered_json j;
    j["ruleId"] = f.RuleId;
    auto it = rule_index.find(f.RuleId);
    // A rule id that is not in the table still gives a result, only without an index.
    if (it != rule_index.end()) j["ruleIndex"] = it->second;
    j["level"] = CheckLevelName(f.Level);
    j["message"] = {{"text", f.Message}};
    nlohmann::ordered_json physical;
    physical["artifactLocation"] = {{"uri", RelativeUri(f.Path)}, {"uriBaseId", "%SRCROOT%"}};
    nlohmann::ordered_json region;
    region["startLine"] = f.Line > 0 ? f.Line : 1;
    if (f.Column > 0) region["startColumn"] = f.Column;
    physical["region"] = std::move(region);
    // The explicit array call keeps the single location from being taken for an object by the JSON
    // library's brace rules.
    j["locations"] = nlohmann::ordered_json::array({{{"physicalLocation", std::move(physical)}}});
    // ParseBaseline looks up the same key, which is what lets an earlier SARIF log serve as a
    // baseline.
    j["partialFingerprints"] = {{kFingerprintKey, FindingFingerprint(f)}};
    results.push_back(std::move(j));
  }
  nlohmann::ordered_json driver;
  driver["name"] = "Korvalin";
  driver["version"] = KORVALIN_VERSION;
  driver["rules"] = std::move(rules);
  nlohmann::ordered_json run;
  run["tool"] = {{"driver", std::move(driver)}};
  nlohmann::ordered_json base;
  if (!source_root.empty()) {
    std::string root = RelativeUri(source_root);
    if (root.empty() || root.back() != '/') root += '/';
    base["uri"] = "file://" + root;
  }
  base["description"] = {{"text", "The folder of the analysed project file."}};
  run["originalUriBaseIds"] = {{"%SRCROOT%", std::move(base)}};
  run["results"] = std::move(results);
  nlohmann::ordered_json log;
  log["version"] = "2.1.0";
  log["runs"] = nlohmann::ordered_json::array({std::move(run)});
  return log;
}

// With Any unset and no rules listed, nothing is covered, so no finding fails the run.
bool FailOn::Covers(const std::string& rule) const {
  return Any || std::find(Rules.begin(), Rules.end(), rule) != Rules.end();
}

// Earlier contents of out are discarded. On failure it keeps the words accepted before the unknown
// one, so callers should use it only after true.
bool ParseFailOn(const std::string& text, FailOn& out, std::string* err) {
  out = FailOn{};
  size_t start = 0;
  // The last word ends at the text's end, which moves start one past the size and ends the loop.
  // Empty words, as in "a,,b" or an empty text, are skipped without an error.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string word = Trim(text.substr(start, comma - start));
    start = comma + 1;
    if (word.empty()) continue;
    // Words are compared exactly, so "Any" is reported as an unknown rule.
    if (word == "any") {
      out.Any = true;
    } else if (FindCheckRule(word)) {
      out.Rules.push_back(word);
    } else {
      if (err)
        *err = "unknown rule \"" + word + "\" (rules: any" + [] {
          std::string names;
          for (const CheckRule& r : kRules) names += std::string(", ") + r.Id;
          return names;
        }() + ").";
      return false;
    }
  }
  return true;
}

bool ParseBaseline(const std::string& text, Baseline& out, std::string* err) {
  out.clear();
  // With exceptions off, malformed text gives a discarded value that the next test catches, so bad
  // input ends in false and not in a throw.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    if (err) *err = "it is not a JSON document.";
    return false;
  }
  // The document is const, and reading an absent key from a const object is undefined in this
  // library, so contains must come before each lookup. An empty findings array is valid and gives
  // an empty baseline.
  if (doc.contains("findings") && doc["findings"].is_array()) {
    for (const auto& f : doc["findings"]) {
      if (f.is_object() && f.contains("fingerprint") && f["fingerprint"].is_string()) {
        // Counts instead of merely recording, because several findings can share one fingerprint.
        // Entries without a fingerprint string are passed over.
        ++out[f["fingerprint"].get<std::string>()];
      }
    }
    return true;
  }
  if (doc.contains("runs") && doc["runs"].is_array()) {
    for (const auto& run : doc["runs"]) {
      // A run of another shape is skipped, and the counts of all remaining runs are added
      // together.
      if (!run.is_object() || !run.contains("results") || !run["results"].is_array()) continue;
      for (const auto& r : run["results"]) {
        if (!r.is_object() || !r.contains("partialFingerprints")) continue;
        const auto& fp = r["partialFingerprints"];
        if (fp.is_object() && fp.contains(kFingerprintKey) && fp[kFingerprintKey].is_string()) {
          ++out[fp[kFingerprintKey].get<std::string>()];
        }
      }
    }
    return true;
  }
  if (err) *err = "it is neither a check result nor a SARIF log.";
  return false;
}

// Returns positions in findings, in ascending order. A null baseline means that each covered
// finding fails.
std::vector<size_t> FailingFindings(const std::vector<CheckFinding>& findings,
                                    const FailOn& fail_on, const Baseline* baseline) {
  std::map<std::string, int32_t> seen;
  std::vector<size_t> failing;
  for (size_t i = 0; i < findings.size(); ++i) {
    const CheckFinding& f = findings[i];
    if (baseline) {
      const std::string fp = FindingFingerprint(f);
      // Counts the occurrences in this run, the present one included. If the baseline holds a
      // fingerprint twice and the run three times, the first two are skipped and the third can
      // fail.
      const int32_t n = ++seen[fp];
      auto it = baseline->find(fp);
      if (it != baseline->end() && n <= it->second) continue;
    }
    if (fail_on.Covers(f.RuleId)) failing.push_back(i);
  }
  return failing;
}

}  // namespace korvalin
