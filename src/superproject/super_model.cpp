/*
 * Keeps the list of member projects and turns the Super tables filled from their data files into
 * display rows. New and Open start from emptied tables, while a save writes back just the members'
 * data file paths. Modified links the commands: adding and removing set it, New, Open and a
 * successful save clear it, and AskToSave reads it. Usage has to be current before the procedure
 * list is built, because that list judges shared modules by it. Both the window's lists and the
 * report take their rows from BuildSuperList, so filters, order and text agree.
 */
#include "superproject/super_model.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// One to four digits (a date part; longer runs are no date).
bool IsDigits(const std::string& s) {
  // FormatSavedDate relies on both limits: std::stoi throws on an empty string, and four digits
  // can't overflow an int.
  return !s.empty() && s.size() <= 4 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string TwoDigits(int v) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02d", v);
  return buffer;
}

// Text of a member's page `from` as text of page `to`: as it is when the
// pages agree; else each character in `to` where that page has it, the
// others as foreign characters.
std::string InPage(const std::string& text, int from, int to) {
  if (from == to) return text;
  return ReportPathText(CodePageToUtf8(text, from), to);
}

// CompareNoCase is given no page, so the rows' page is put in force for the duration of the sort.
// The whole row text is compared, its first column leading, and rows that compare equal keep their
// table order.
void SortRows(std::vector<SuperRow>& rows, int code_page) {
  const ScopedTextCodePage text_page(code_page);
  std::stable_sort(rows.begin(), rows.end(), [](const SuperRow& x, const SuperRow& y) {
    return CompareNoCase(x.Text, y.Text) < 0;
  });
}

}  // namespace

bool AskToSave(SuperModel& m, EngineHost& host,
               const std::function<std::string()>& choose_save_path) {
  if (!m.Modified) return true;
  MsgResult answer = host.Message(kSaveQuestion, "", MsgIcon::None, MsgButtons::YesNoCancel);
  if (answer == MsgResult::Cancel) return false;
  // Cancel has already left, so any answer but Yes counts as No and the changes are given up.
  if (answer != MsgResult::Yes) return true;
  if (!m.SuperFileName.empty()) return SaveSuperProject(m, host);
  std::string path = choose_save_path ? choose_save_path() : std::string();
  // Without a path nothing was saved, so the command must stop just as for Cancel; going on would
  // lose the member list.
  if (path.empty()) return false;
  return SaveSuperProjectAs(m, host, path);
}

void NewSuperProject(SuperModel& m) {
  ClearSuperTables(m.Tables);
  m.SuperFileName.clear();
  m.GroupFile.clear();
  m.Modified = false;
}

bool OpenSuperProject(SuperModel& m, EngineHost& host, const std::string& path) {
  ClearSuperTables(m.Tables);
  m.SuperFileName = path;
  m.GroupFile.clear();
  bool ok = true;
  std::ifstream in(path, std::ios::binary);
  std::error_code ec;
  // Opening a directory as a stream can succeed on some systems, so it is tested for separately.
  if (!in || std::filesystem::is_directory(path, ec)) {
    // With errno at 0, strerror would describe a success; ENOENT stands in for it.
    host.Message(std::strerror(errno ? errno : ENOENT), "", MsgIcon::Exclamation, MsgButtons::OK);
    ok = false;
  } else {
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      // The folder and name matched without regard to case, as the file was
      // written on a system that ignored it.
      std::string data_file = ResolveExistingPath(line);
      if (!std::filesystem::is_regular_file(data_file, ec)) continue;
      // Calls the reader directly instead of AddProject: opening must not set Modified, and one
      // recompute after the loop serves all members.
      ReadSuperProjectData(m.Tables, host, data_file, m.ChooseCodePage);
    }
    // The normal end of the file sets only the eof and fail bits; bad means that reading itself
    // broke off.
    if (in.bad()) {
      host.Message(std::strerror(EIO), "", MsgIcon::Exclamation, MsgButtons::OK);
      ok = false;
    }
  }
  RecomputeUsage(m.Tables);
  m.Modified = false;
  return ok;
}

bool SaveSuperProject(SuperModel& m, EngineHost& host) {
  if (m.SuperFileName.empty()) return false;
  std::string text;
  for (int32_t k = 1; k <= m.Tables.SuperProjectCount; ++k)
    text += m.Tables.SuperProjects[k].DataFile + "\r\n";
  // The box shows the system's reason alone; a missing folder is not made.
  WriteFailure failure;
  // The text is complete before the file is touched, and Modified is cleared only after the write
  // succeeded, so a failed save is asked about again.
  if (!WriteFileAtomically(m.SuperFileName, text, &failure)) {
    host.Message(failure.reason, "", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  m.Modified = false;
  return true;
}

bool SaveSuperProjectAs(SuperModel& m, EngineHost& host, const std::string& path) {
  if (path.empty()) return false;
  m.SuperFileName = path;
  return SaveSuperProject(m, host);
}

int32_t AddProject(SuperModel& m, EngineHost& host, const std::string& data_file) {
  int32_t member = ReadSuperProjectData(m.Tables, host, data_file, m.ChooseCodePage);
  // The reader leaves Usage to its caller, and a new member can turn a module used once into a
  // shared one.
  RecomputeUsage(m.Tables);
  m.Modified = true;
  return member;
}

bool RemoveProject(SuperModel& m, EngineHost& host, int32_t member) {
  if (member < 1 || member > m.Tables.SuperProjectCount) {
    host.Message("Select a project first!", "", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  // Usage needs no recompute here, since RemoveSuperMember does that itself.
  RemoveSuperMember(m.Tables, host, member);
  m.Modified = true;
  return true;
}

std::string SuperProjectNameText(const SuperModel& m) {
  if (!m.SuperFileName.empty()) return FileNameOf(m.SuperFileName, NameCut::AtSlashOrColon);
  if (!m.GroupFile.empty()) return FileNameOf(PathOnDisk(m.GroupFile));
  return "<New Super Project>";
}

std::string FormatSavedDate(const std::string& saved_at) {
  // Drops the time after the first blank; with no blank, find gives npos and the whole text is
  // kept.
  std::string date = saved_at.substr(0, saved_at.find(' '));
  // An empty part between two separators is kept and later refused by IsDigits, but a separator at
  // the very end adds no part: "1/2/" gives two.
  auto split = [&](char sep) {
    std::vector<std::string> parts;
    std::stringstream in(date);
    std::string part;
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
  };
  auto year_of = [](const std::string& y) {
    int v = std::stoi(y);
    // One- or two-digit years fall in 1930 to 2029: "29" becomes 2029 and "30" becomes 1930.
    // Longer years are taken as written.
    if (y.size() <= 2) v += v < 30 ? 2000 : 1900;
    return v;
  };
  int year = 0, month = 0, day = 0;
  std::vector<std::string> parts;
  // Each test splits the date afresh, and the separator decides the order of the fields: "3/7/98"
  // gives 1998-03-07, "3.7.98" gives 1998-07-03. With "-" the four-digit year must come first;
  // "03-07-98" matches no form and is returned unchanged.
  if ((parts = split('-')).size() == 3 && parts[0].size() == 4) {
    if (!IsDigits(parts[0]) || !IsDigits(parts[1]) || !IsDigits(parts[2])) return saved_at;
    year = std::stoi(parts[0]);
    month = std::stoi(parts[1]);
    day = std::stoi(parts[2]);
  } else if ((parts = split('/')).size() == 3) {  // m/d/y, the US short date
    if (!IsDigits(parts[0]) || !IsDigits(parts[1]) || !IsDigits(parts[2]) || parts[2].size() > 4)
      return saved_at;
    month = std::stoi(parts[0]);
    day = std::stoi(parts[1]);
    year = year_of(parts[2]);
  } else if ((parts = split('.')).size() == 3) {  // d.m.y
    if (!IsDigits(parts[0]) || !IsDigits(parts[1]) || !IsDigits(parts[2]) || parts[2].size() > 4)
      return saved_at;
    day = std::stoi(parts[0]);
    month = std::stoi(parts[1]);
    year = year_of(parts[2]);
  } else {
    return saved_at;
  }
  // Fields in an unexpected order are caught here where they can be: "13/5/2001" would need month
  // 13, so the saved text is shown as it is.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 100 || year > 9999) return saved_at;
  return std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::vector<SuperRow> ProjectListRows(const SuperModel& m) {
  std::vector<SuperRow> rows;
  for (int32_t k = 1; k <= m.Tables.SuperProjectCount; ++k) {
    const SuperProjectRecord& p = m.Tables.SuperProjects[k];
    // The name is UTF-8 already, but FormatSavedDate may hand back the raw line of the data file,
    // so that part is converted from the member's page.
    rows.push_back({p.Name + "\t" + MixedTextToUtf8(FormatSavedDate(p.SavedAt), p.CodePage), k});
  }
  return rows;
}

std::string WholePercent(int64_t part, int64_t whole) {
  // Nothing to take a share of gives an empty text and avoids dividing by zero.
  if (whole == 0) return "";
  // Rounded half away from zero in integers: (200 * part + whole) / (2 * whole).
  int64_t value = (200 * part + whole) / (2 * whole);
  return std::to_string(value) + "%";
}

int SuperCodePage(const SuperTables& t) {
  int page = 0;
  for (int32_t k = 1; k <= t.SuperProjectCount; ++k) {
    const int member = t.SuperProjects[k].CodePage;
    // 0 means no member seen yet, so the first member sets the page and the first one that differs
    // settles on the default.
    if (page != 0 && member != page) return kDefaultCodePage;
    page = member;
  }
  return page != 0 ? page : kDefaultCodePage;
}

SuperListView BuildSuperList(const SuperModel& m) {
  const SuperTables& t = m.Tables;
  SuperListView view;
  const int page = view.CodePage = SuperCodePage(t);
  // The members' names in the view's page, once.
  std::vector<std::string> names_of(static_cast<size_t>(t.SuperProjectCount) + 1);
  for (int32_t k = 1; k <= t.SuperProjectCount; ++k)
    names_of[k] = ReportPathText(t.SuperProjects[k].Name, page);
  view.Heading2 = "Used in projects";
  if (m.ListOption == 0) {
    view.Heading1 = "Usage";
    int64_t shared = 0;
    for (int32_t i = 1; i <= t.SuperModuleCount; ++i) {
      const SuperModuleRecord& module = t.SuperModules[i];
      int32_t users = 0;
      std::string names;
      for (int32_t k = 1; k <= t.SuperProjectCount; ++k) {
        if (!IsUsedIn(module, k)) continue;
        users++;
        if (!names.empty()) names += ", ";
        names += names_of[k];
      }
      bool is_shared = users >= 2;
      // Counted before the filter, so the percentage covers all modules while ModuleCount covers
      // the rows shown: with 2 of 4 modules shared and OnlySharedModules set, the view says "2
      // modules" and 50%.
      if (is_shared) shared++;
      if (!m.OnlySharedModules || is_shared)
        view.Rows.push_back({InPage(module.FileName, module.CodePage, page) + "\t" +
                                 std::to_string(users) + "\t" + names,
                             i});
    }
    SortRows(view.Rows, page);
    view.ModuleCount = std::to_string(view.Rows.size()) + " modules";
    view.ModuleReuse = t.SuperModuleCount == 0
                           ? "Module reuse:"
                           : "Module reuse: " + WholePercent(shared, t.SuperModuleCount);
    return view;
  }

  view.Heading1 = "Module";
  int64_t in_shared = 0;
  for (int32_t i = 1; i <= t.SuperProcCount; ++i) {
    const SuperProcRecord& proc = t.SuperProcs[i];
    // An index outside the module table gives no module: the procedure then counts as not shared
    // and its module column stays blank.
    const SuperModuleRecord* module = proc.Module >= 1 && proc.Module <= t.SuperModuleCount
                                          ? &t.SuperModules[proc.Module]
                                          : nullptr;
    // Reads the stored Usage, unlike the module list, which counts the UsedIn flags afresh.
    bool is_shared = module && module->Usage >= 2;
    if (is_shared) in_shared++;
    std::string names;
    for (int32_t k = 1; k <= t.SuperProjectCount; ++k) {
      if (LiveInOf(proc, k) == 0) continue;
      if (!names.empty()) names += ", ";
      names += names_of[k];
    }
    // Dead here means live in no member at all; a procedure live in just one of them shows that
    // member's name.
    bool dead = names.empty();
    // Both filters must let the row through: with both set, only dead procedures of shared modules
    // remain.
    if ((!m.OnlySharedModules || is_shared) && (!m.DeadOnly || dead))
      view.Rows.push_back(
          {InPage(proc.ProcName, proc.CodePage, page) + "\t" +
               (module ? InPage(module->ModuleName, module->CodePage, page) : std::string()) +
               "\t" + (dead ? std::string("*** DEAD ***") : names),
           i});
  }
  SortRows(view.Rows, page);
  view.ModuleCount = std::to_string(view.Rows.size()) + " procedures";
  view.ModuleReuse = "Procedure reuse: " + WholePercent(in_shared, t.SuperProcCount);
  return view;
}

void SuperProjectReport(const SuperModel& m, const Analysis& a, Channel& ch, OutputHost& host) {
  SuperListView view = BuildSuperList(m);
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Super Project Report");
  // Rows go out unchanged when view and channel share a page; otherwise they pass through UTF-8 to
  // reach the channel's page.
  for (const SuperRow& row : view.Rows)
    WriteLine(ch, host,
              view.CodePage == ch.CodePage
                  ? row.Text
                  : ReportPathText(ReportTextToUtf8(row.Text, view.CodePage), ch.CodePage));
  EndReport(ch, host, a);
}

}  // namespace korvalin
