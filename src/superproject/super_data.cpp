/*
 * Writes the Super Project data of one analysed project and merges such files into tables that
 * compare several projects. On the way out, SuperProjectDataLines lists each source or DLL file
 * with its procedures, and the text is written atomically. On the way in, ReadSuperProjectData
 * adds a member and matches modules and procedures to existing records through folded UTF-8 keys,
 * storing per-member values in columns indexed by member number. Those numbers start at 1 and
 * shift when RemoveSuperMember rebuilds the tables. Usage counts are separate: RecomputeUsage must
 * run after the reads.
 */
#include "superproject/super_data.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/atomic_file.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// Cuts at the last dot only: My.App.vbp gives My.App, and a name without a dot is returned whole.
std::string BaseNameOnly(const std::string& path) {
  std::string name = FileNameOf(path, NameCut::AtSlashOrColon);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Gives a data file one spelling, so that reading it again by a relative path finds the member
// already there. Symbolic links are not followed by this step; on an error the path is returned as
// given.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  return p.lexically_normal().string();
}

// The suffix becomes part of the procedure's name in the data file, which keeps the Get, Let and
// Set of one property as separate records.
const char* PropertySuffix(uint8_t kind) {
  switch (kind) {
    case kPropertyGet:
      return " [Property Get]";
    case kPropertyLet:
      return " [Property Let]";
    case kPropertySet:
      return " [Property Set]";
    default:
      return "";
  }
}

// A name as the lookup indexes hold it: folded in its member's page (a
// Shift-JIS trail byte keeps its case), then in UTF-8, so that the same name
// from members of different pages is one key. For Windows-1252 the keys
// match exactly when the folded bytes do.
std::string NameKey(const std::string& name, int code_page) {
  const ScopedTextCodePage text_page(code_page);
  return CodePageToUtf8(LowerCase(name), code_page);
}

// The separator keeps the number and the name apart: without it, module 1 with "2x" and module 12
// with "x" would both give "12x".
std::string ProcKey(int32_t module, const std::string& name, int code_page) {
  return std::to_string(module) + '\x01' + NameKey(name, code_page);
}

// Columns grow only as far as the highest member stored, and the slots passed over are zero.
// Setting member 3 in an empty column makes four slots, 0 to 3, of which slot 0 belongs to no
// member.
template <typename T>
void SetSlot(std::vector<T>& column, int32_t member, T value) {
  if (member < 0) return;
  if (column.size() <= static_cast<size_t>(member)) column.resize(member + 1);
  column[member] = value;
}

// The member's name: the base name of its project file in lower case, in
// UTF-8. The path is the host's (UTF-8) when this system wrote the file, else
// in the project's page.
std::string MemberName(const std::string& project_file, int code_page) {
  const std::string base = BaseNameOnly(project_file);
  if (IsValidUtf8(base)) return LowerCaseHostName(base, code_page);
  const ScopedTextCodePage text_page(code_page);
  return CodePageToUtf8(LowerCase(base), code_page);
}

// Reads a data file's text the way Basic's Line Input and Input # read it.
class DataReader {
 public:
  // Keeps a reference, so the text must outlive the reader.
  explicit DataReader(const std::string& text) : text_(text) {}

  bool AtEnd() const { return pos_ >= text_.size(); }

  // One whole line without its line end; false at the end of the file.
  bool ReadLine(std::string& line) {
    if (AtEnd()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string::npos) end = text_.size();
    line.assign(text_, pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos_ = end < text_.size() ? end + 1 : end;
    return true;
  }

  // One comma-delimited field; false at the end of the file.
  bool ReadField(std::string& field) {
    // Reads the next field and consumes one delimiter, a comma or a line end. The line "Main,-1 ,
    // 2 " gives "Main", "-1" and "2" in three calls, and the fourth starts on the next line. A
    // line with too few fields therefore makes the caller's next read continue into the following
    // line.
    field.clear();
    if (AtEnd()) return false;
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '"') {
      size_t close = text_.find('"', pos_ + 1);
      size_t line_end = LineEnd(pos_);
      // An opening quote without a partner on the same line takes the rest of that line, never
      // text from the next.
      if (close == std::string::npos || close > line_end) close = line_end;
      field.assign(text_, pos_ + 1, close - pos_ - 1);
      pos_ = close < line_end ? close + 1 : close;
      // Whatever follows the closing quote up to the delimiter is dropped.
      size_t delim = text_.find_first_of(",\n", pos_);
      pos_ = delim == std::string::npos ? text_.size() : delim;
      SkipDelimiter();
      return true;
    }
    size_t delim = text_.find_first_of(",\n", pos_);
    if (delim == std::string::npos) delim = text_.size();
    field.assign(text_, pos_, delim - pos_);
    while (!field.empty() && (field.back() == '\r' || field.back() == ' ' || field.back() == '\t'))
      field.pop_back();
    pos_ = delim;
    SkipDelimiter();
    return true;
  }

  // Drops the rest of the current line.
  void SkipLine() {
    size_t end = text_.find('\n', pos_);
    pos_ = end == std::string::npos ? text_.size() : end + 1;
  }

  // True when the reader stands at the start of a line holding only blanks.
  bool AtBlankLine() const {
    // Also true at the end of the text, where SkipLine can no longer advance, so loops that skip
    // blank lines must test AtEnd first.
    size_t end = LineEnd(pos_);
    for (size_t i = pos_; i < end; ++i)
      if (text_[i] != ' ' && text_[i] != '\t' && text_[i] != '\r') return false;
    return true;
  }

 private:
  size_t LineEnd(size_t from) const {
    size_t end = text_.find('\n', from);
    return end == std::string::npos ? text_.size() : end;
  }
  void SkipDelimiter() {
    if (pos_ < text_.size() && (text_[pos_] == ',' || text_[pos_] == '\n')) ++pos_;
  }

  const std::string& text_;
  size_t pos_ = 0;
};

// Basic's Input # into an integer: blanks around the digits, an empty field is
// 0; anything else is a type mismatch.
bool ParseNumberField(const std::string& field, int32_t& value) {
  std::string t = Trim(field);
  if (t.empty()) {
    value = 0;
    return true;
  }
  // std::from_chars accepts a minus sign but no plus sign, so the plus is removed first.
  if (t[0] == '+') t.erase(0, 1);
  const char* first = t.data();
  const char* last = t.data() + t.size();
  auto result = std::from_chars(first, last, value);
  // The whole field must be used up: "12x" stops before the x and fails, as does a number too
  // large for 32 bits.
  return result.ec == std::errc() && result.ptr == last;
}

bool ReadFileText(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  // Opening a folder as a stream can succeed on some systems, so the kind of file is checked as
  // well.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return true;
}

// Builds the file without line ends: three header lines, a start line, then a block for each file.
// A block is the file name and module name, one line per procedure with its live flag and caller
// count, and "#END FILE". ReadSuperProjectData depends on this order.
std::vector<std::string> SuperProjectDataLines(const Analysis& a, const std::string& saved_at) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);  // the lower-case file names
  std::vector<std::string> lines;
  lines.push_back(kSuperDataSignature);
  lines.push_back(a.ProjectInfo.ProjectPath);
  lines.push_back(saved_at);
  lines.push_back("#START FILES");

  // Counts the entries in other procedures' Calls that name each procedure. A procedure calling
  // itself adds nothing, and indexes outside the table are ignored.
  std::vector<int32_t> callers(a.Procs.size(), 0);
  std::vector<std::vector<int32_t>> by_file(a.Files.size());
  for (int32_t p = 1; p < static_cast<int32_t>(a.Procs.size()); ++p) {
    const ProcRecord& proc = a.Procs[p];
    for (int32_t callee : proc.Calls)
      if (callee != p && callee > 0 && callee < static_cast<int32_t>(callers.size()))
        callers[callee]++;
    if (proc.FileIdx > 0 && proc.FileIdx < static_cast<int32_t>(by_file.size()))
      by_file[proc.FileIdx].push_back(p);
  }
  for (int32_t f = 1; f < static_cast<int32_t>(a.Files.size()); ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsSource && !file.IsDLL) continue;
    std::string name = FileNameOf(file.Path, NameCut::AtSlashOrColon);
    std::string module = Trim(file.ModuleName);
    if (module.empty()) module = LowerCase(name);
    lines.push_back(name + ", " + module);
    for (int32_t p : by_file[f]) {
      const ProcRecord& proc = a.Procs[p];
      // Live is written as -1, Basic's True. A live procedure Init with two callers gives "Init,-1
      // , 2 ".
      lines.push_back(Trim(proc.Name) + PropertySuffix(proc.PropertyKind) + "," +
                      PrintNumber(proc.IsLive ? -1 : 0) + "," + PrintNumber(callers[p]));
    }
    lines.push_back("#END FILE");
  }
  return lines;
}

}  // namespace

void ClearSuperTables(SuperTables& t) {
  t = SuperTables{};
}

// A column may be shorter than the member count, because it ends at the last member that set it; a
// missing slot means not used.
bool IsUsedIn(const SuperModuleRecord& m, int32_t member) {
  return member >= 0 && static_cast<size_t>(member) < m.UsedIn.size() && m.UsedIn[member] != 0;
}

// 0 stands both for a procedure that is not live in the member and for a member that has no value
// for it.
int32_t LiveInOf(const SuperProcRecord& p, int32_t member) {
  return member >= 0 && static_cast<size_t>(member) < p.LiveIn.size() ? p.LiveIn[member] : 0;
}

int32_t CallerCountOf(const SuperProcRecord& p, int32_t member) {
  return member >= 0 && static_cast<size_t>(member) < p.CallerCount.size() ? p.CallerCount[member]
                                                                           : 0;
}

// Counts from zero each time, so it may be repeated. A module used in members 1 and 3 of three
// gets Usage 2.
void RecomputeUsage(SuperTables& t) {
  for (int32_t m = 1; m <= t.SuperModuleCount; ++m) {
    SuperModuleRecord& module = t.SuperModules[m];
    module.Usage = 0;
    for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
      if (IsUsedIn(module, k)) module.Usage++;
  }
}

// Follows Basic's Print: a blank in the sign's place for zero and above, and one blank after the
// digits, so 5 gives " 5 " and -1 gives "-1 ".
std::string PrintNumber(int64_t value) {
  return (value >= 0 ? " " : "") + std::to_string(value) + " ";
}

std::string SuperProjectDataText(const Analysis& a, const std::string& saved_at) {
  std::string text;
  for (const std::string& line : SuperProjectDataLines(a, saved_at)) text += line + "\r\n";
  return text;
}

// Now as local time, or SOURCE_DATE_EPOCH (whole seconds) as UTC when set,
// so that a data file can be made again byte for byte.
std::string NowDateTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  const long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : 0;
  // The variable counts only if all of it is a number; with trailing characters, or when unset or
  // empty, the local time is used.
  if (epoch && *epoch && end && *end == '\0') {
    const std::time_t t = static_cast<std::time_t>(fixed);
    gmtime_r(&t, &local);
  } else {
    localtime_r(&now, &local);
  }
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

bool SaveSuperProjectData(const Analysis& a, EngineHost& host, const std::string& path) {
  // Liveness and callers are read from the analysis, so nothing is written before phase 2 is
  // reached.
  if (a.AnalysisPhase < 2) {
    host.Message("Analysis not ended yet.", "", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  WriteFailure failure;
  if (!WriteFileAtomically(path, SuperProjectDataText(a, NowDateTimeText()), &failure)) {
    host.Message(failure.Text(), "", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  return true;
}

int DataFileCodePage(std::string_view data_text) {
  // The names start after line 3.
  size_t start = 0;
  // Skips the signature, the project path and the time. The path may be in UTF-8 while the names
  // are in the project's page, and would then mislead the detection.
  for (int line = 0; line < 3 && start != std::string_view::npos; ++line) {
    start = data_text.find('\n', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos) return kDefaultCodePage;
  CodePageEvidence e;
  GatherCodePageEvidence(data_text.substr(start), e);
  const int page = DetectCodePage(e);
  return IsKnownCodePage(page) ? page : kDefaultCodePage;
}

// Adds the data file as a new member and returns its number, or 0 when the file cannot be read or
// lacks the signature. The caller runs RecomputeUsage afterwards.
int32_t ReadSuperProjectData(SuperTables& t, EngineHost& host, const std::string& path,
                             const MemberCodePage& choose) {
  const std::string data_file = AbsolutePath(ResolveExistingPath(path));
  for (int32_t k = 1; k <= t.SuperProjectCount; ++k) {
    if (t.SuperProjects[k].DataFile == data_file) {
      // A file read again replaces its member and takes the last number: with A, B and C loaded,
      // reading A gives B, C, A. The removal calls this function for the files it keeps, but on
      // emptied tables. It also renumbers the members, so the loop must stop here.
      RemoveSuperMember(t, host, k);
      break;
    }
  }

  std::string text;
  if (!ReadFileText(data_file, text)) return 0;
  DataReader reader(text);
  std::string line;
  reader.ReadLine(line);
  if (line != kSuperDataSignature) {
    host.Message("Not a Super Project data file.", "", MsgIcon::None, MsgButtons::OK);
    return 0;
  }

  // Counts and vectors grow together, and the count is the index of the new record. This needs
  // each vector to hold one more element than its count, with element 0 unused.
  const int32_t k = ++t.SuperProjectCount;
  t.SuperProjects.emplace_back();
  SuperProjectRecord& member = t.SuperProjects[k];
  member.DataFile = data_file;
  if (reader.ReadLine(line)) member.ProjectFile = line;
  if (reader.ReadLine(line)) member.SavedAt = line;
  reader.ReadLine(line);  // "#START FILES"
  const int given = choose ? choose(member.ProjectFile, text) : 0;
  // The caller's choice wins if it is a known page; without a callback, or with an unknown page,
  // the page is detected from the text. It must be settled before the first key is made, since the
  // keys depend on it.
  member.CodePage = IsKnownCodePage(given) ? given : DataFileCodePage(text);
  const int page = member.CodePage;
  member.Name = MemberName(member.ProjectFile, page);

  std::string field;
  while (!reader.AtEnd()) {
    while (!reader.AtEnd() && reader.AtBlankLine()) reader.SkipLine();
    if (!reader.ReadField(field)) break;
    // Modules are matched by file name alone, so the same file name in two members shares one
    // record, which keeps the spelling, module name and page of the member that came first.
    std::string key = NameKey(field, page);
    int32_t module = 0;
    bool module_is_new = false;
    auto found = t.ModuleIndex.find(key);
    std::string module_name;
    reader.ReadField(module_name);
    if (found == t.ModuleIndex.end()) {
      module = ++t.SuperModuleCount;
      t.SuperModules.emplace_back();
      t.SuperModules[module].FileName = field;
      t.SuperModules[module].ModuleName = module_name;
      t.SuperModules[module].CodePage = page;
      t.ModuleIndex.emplace(key, module);
      module_is_new = true;
    } else {
      module = found->second;
    }
    SetSlot<uint8_t>(t.SuperModules[module].UsedIn, k, 1);

    bool ended = false;
    while (!reader.AtEnd()) {
      if (reader.AtBlankLine()) {
        reader.SkipLine();
        continue;
      }
      if (!reader.ReadField(field)) break;
      if (field == "#END FILE") {
        ended = true;
        break;
      }
      if (!field.empty() && field[0] == '(') {
        reader.SkipLine();
        continue;
      }
      std::string proc_key = ProcKey(module, field, page);
      int32_t proc = 0;
      // Only a module that was there before is searched for the procedure. In a new module each
      // line gets its own record, even when a name repeats.
      if (!module_is_new) {
        auto it = t.ProcIndex.find(proc_key);
        if (it != t.ProcIndex.end()) proc = it->second;
      }
      if (proc == 0) {
        proc = ++t.SuperProcCount;
        t.SuperProcs.emplace_back();
        t.SuperProcs[proc].ProcName = field;
        t.SuperProcs[proc].Module = module;
        t.SuperProcs[proc].CodePage = page;
        t.ProcIndex.emplace(proc_key, proc);  // the first record of a name is the one found
      }
      std::string live_field, callers_field;
      int32_t live = 0, callers = 0;
      // A missing or malformed number ends the read. The result is still k, because the member is
      // already in the tables and keeps what was read up to this point.
      if (!reader.ReadField(live_field) || !ParseNumberField(live_field, live)) return k;
      SetSlot(t.SuperProcs[proc].LiveIn, k, live);
      if (!reader.ReadField(callers_field) || !ParseNumberField(callers_field, callers)) return k;
      SetSlot(t.SuperProcs[proc].CallerCount, k, callers);
    }
    if (!ended) break;
  }
  return k;
}

void RemoveSuperMember(SuperTables& t, EngineHost& host, int32_t member) {
  // Files and pages are copied before the tables are cleared, since the rebuild has nothing else
  // to work from.
  std::vector<std::pair<std::string, int>> kept;
  for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
    if (k != member) kept.emplace_back(t.SuperProjects[k].DataFile, t.SuperProjects[k].CodePage);
  ClearSuperTables(t);
  // Rebuilds from the files on disk, in the old order, so later members move down: removing 2 of 3
  // makes member 3 the new 2. Passing the stored page keeps a member from being detected anew in
  // another page.
  for (const auto& [file, page] : kept)
    ReadSuperProjectData(t, host, file,
                         [page = page](const std::string&, std::string_view) { return page; });
  RecomputeUsage(t);
}

}  // namespace korvalin
