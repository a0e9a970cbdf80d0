/*
 * Turns a Visual Basic group file into a Super Project. ReadProjectGroup loads the text within a
 * size bound and hands it to ParseProjectGroup, which fills a ProjectGroup with distinct paths and
 * the start-up index. OpenProjectGroup then makes two passes over that list: the first analyses
 * projects through the caller's callback and writes their data files, the second reads the written
 * files into the model's tables. Results of the first pass are stored by group position, so the
 * analysis order may differ from the member order. A project passed over in the first pass leaves
 * an empty slot that the second skips.
 */
#include "superproject/project_group.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/atomic_file.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"
#include "superproject/super_data.h"

namespace korvalin {

namespace {

// The group's name in messages: its file name, as on disk.
std::string GroupName(const ProjectGroup& g) {
  return FileNameOf(PathOnDisk(g.GroupFile));
}

// True when `path` is the project file or one of the files it lists, which
// the data file must never replace.
bool IsFileOfProject(const Analysis& a, const std::string& path) {
  // Both sides are resolved to paths on disk and compared without regard to case, so another
  // spelling of the same file is still recognised.
  const std::string target = ResolveExistingPath(path);
  if (EqualsNoCase(ResolveExistingPath(a.ProjectInfo.ProjectPath), target)) return true;
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (EqualsNoCase(a.Fs->Resolve(a.Files[f].Path), target)) return true;
  return false;
}

}  // namespace

bool IsProjectGroupFile(const std::string& path) {
  PathParts parts;
  return SplitPath(path, parts) && EqualsNoCase(parts.Extension, "vbg");
}

bool ParseProjectGroup(std::string_view bytes, const EnvironmentPaths& env, const std::string& dir,
                       ProjectGroup& g, std::string* err) {
  // The group is reset field by field except GroupFile, which ReadProjectGroup sets before it
  // calls this.
  g.Named.clear();
  g.Projects.clear();
  g.Startup = 0;
  g.Dropped = 0;
  size_t pos = 0;
  std::string_view line;
  std::string first;
  while (NextLine(bytes, pos, line)) {
    first = Trim(std::string(line));
    if (!first.empty()) break;
  }
  // The word must stand alone: "vbgroup 5.0" and a bare "VBGROUP" pass, "VBGROUPS" does not. A
  // text of blank lines leaves first empty and fails here too.
  if (!EqualsNoCase(first.substr(0, 7), "VBGROUP") ||
      (first.size() > 7 && first[7] != ' ' && first[7] != '\t')) {
    if (err) *err = "not a project group (its first line is not VBGROUP)";
    return false;
  }
  while (NextLine(bytes, pos, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = LowerCase(Trim(std::string(line.substr(0, eq))));
    const bool startup = key == "startupproject";
    if (!startup && key != "project") continue;
    // The second trim removes blanks that stood inside the quotes, which the first could not
    // reach.
    const std::string named = TrimRight(StripQuotes(Trim(std::string(line.substr(eq + 1)))));
    if (named.empty()) continue;
    const std::string path = CombinePath(env, dir, named);
    int32_t index = 0;
    // Finds a path that is already listed, so each project is kept once. With
    // StartupProject=App.vbp, Project=Lib.vbp and Project=app.vbp, the list is App, Lib; the third
    // line finds index 1 and adds nothing, and Startup stays 1.
    for (size_t i = 0; i < g.Projects.size() && index == 0; ++i)
      if (EqualsNoCase(g.Projects[i], path)) index = static_cast<int32_t>(i) + 1;
    if (index == 0) {
      // Only a path not yet listed can be dropped. A start-up project dropped here never reaches
      // the assignment below, so it does not set Startup.
      if (static_cast<int32_t>(g.Projects.size()) >= kMaxGroupProjects) {
        ++g.Dropped;
        continue;
      }
      g.Named.push_back(named);
      g.Projects.push_back(path);
      index = static_cast<int32_t>(g.Projects.size());
    }
    if (startup && g.Startup == 0) g.Startup = index;
  }
  return true;
}

bool ReadProjectGroup(const std::string& path, const EnvironmentPaths& env, ProjectGroup& g,
                      std::string* err) {
  g.GroupFile = path;
  const std::string found = ResolveExistingPath(path);
  std::error_code ec;
  // A folder, a pipe or a device is no group file (and a pipe would never end).
  if (std::filesystem::exists(found, ec) && !std::filesystem::is_regular_file(found, ec)) {
    if (err) *err = std::filesystem::is_directory(found, ec) ? std::strerror(EISDIR) : "not a file";
    return false;
  }
  std::ifstream in(found, std::ios::binary);
  if (!in) {
    if (err) *err = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  // Read in pieces up to one byte beyond the bound, which tells a file that
  // is too large.
  std::string bytes;
  char piece[16384];
  // The byte count is tested rather than the stream, because a short last read sets the fail state
  // although it delivered bytes. The read after it delivers none and ends the loop.
  while (static_cast<int64_t>(bytes.size()) <= kMaxGroupFileBytes &&
         in.read(piece, sizeof piece).gcount() > 0)
    bytes.append(piece, static_cast<size_t>(in.gcount()));
  if (in.bad()) {
    if (err) *err = std::strerror(EIO);
    return false;
  }
  // Exactly 1 MiB (64 full pieces) passes, since the loop then asks for more and gets nothing; one
  // byte more is refused.
  if (static_cast<int64_t>(bytes.size()) > kMaxGroupFileBytes) {
    if (err) *err = "larger than a project group can be (1 MiB)";
    return false;
  }
  PathParts parts;
  SplitPath(path, parts);
  return ParseProjectGroup(bytes, env, parts.Directory, g, err);
}

std::string GroupDataFile(const std::string& project, const std::string& data_dir,
                          const std::vector<std::string>& taken) {
  if (data_dir.empty()) return ChangeExtension(project, "sud");
  PathParts parts;
  SplitPath(project, parts);
  const std::string base = parts.BaseName.empty() ? std::string("project") : parts.BaseName;
  std::string folder = data_dir;
  if (folder.back() != '/') folder += '/';
  // Ends because taken is finite. If taken holds out/Project1.sud, the first round finds that name
  // used and the second returns out/Project1-2.sud.
  for (int n = 1;; ++n) {
    const std::string name = folder + base + (n == 1 ? "" : "-" + std::to_string(n)) + ".sud";
    bool used = false;
    for (const std::string& t : taken) used = used || EqualsNoCase(t, name);
    if (!used) return name;
  }
}

int32_t OpenProjectGroup(SuperModel& m, EngineHost& host, const ProjectGroup& g,
                         const std::string& data_dir, const AnalyseGroupMember& analyse) {
  NewSuperProject(m);
  m.GroupFile = g.GroupFile;
  const char* const title = "Open project group";
  if (g.Projects.empty())
    host.Message("The group " + GroupName(g) + " names no project.", title, MsgIcon::Exclamation,
                 MsgButtons::OK);
  if (g.Dropped > 0)
    host.Message("The group " + GroupName(g) + " names more than " +
                     std::to_string(kMaxGroupProjects) + " projects; the first " +
                     std::to_string(kMaxGroupProjects) + " are read.",
                 title, MsgIcon::Exclamation, MsgButtons::OK);
  // The start-up project last; the members keep the group's order.
  std::vector<size_t> order;
  // With three projects and Startup 2, the order becomes 0, 2, 1 as positions in g.Projects.
  for (size_t i = 0; i < g.Projects.size(); ++i)
    if (static_cast<int32_t>(i) + 1 != g.Startup) order.push_back(i);
  if (g.Startup > 0 && g.Startup <= static_cast<int32_t>(g.Projects.size()))
    order.push_back(static_cast<size_t>(g.Startup - 1));
  std::vector<std::string> data_files(g.Projects.size());
  std::vector<int> pages(g.Projects.size(), 0);  // each project's, as its analysis read it
  std::vector<std::string> written;
  for (size_t i : order) {
    const std::string project = ResolveExistingPath(g.Projects[i]);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(project, ec)) {
      host.Message("The project " + g.Named[i] + " of the group " + GroupName(g) +
                       " was not found; the other projects are read.",
                   title, MsgIcon::Exclamation, MsgButtons::OK);
      continue;
    }
    const Analysis* a = analyse(project);
    if (a == nullptr) continue;
    // Leaves only this pass: data files written before the break are still read as members below.
    if (a->UserBreak) break;
    if (a->AnalysisPhase < 2) {
      host.Message("The analysis of " + g.Named[i] +
                       " did not end; the project is not read into the Super Project.",
                   title, MsgIcon::Exclamation, MsgButtons::OK);
      continue;
    }
    const std::string data_file = GroupDataFile(project, data_dir, written);
    // Beside the project, a link planted in its folder must not aim the
    // write elsewhere (a folder of the user's choice is the user's word).
    std::string target;
    if (data_dir.empty() && LinkLeadsOutsideItsFolder(data_file, &target)) {
      host.Message(data_file + " is a symbolic link to " + target + ", outside the folder of " +
                       g.Named[i] + "; its Super Project data is not written through it.",
                   title, MsgIcon::Exclamation, MsgButtons::OK);
      continue;
    }
    if (IsFileOfProject(*a, data_file)) {
      host.Message(data_file + " is a file of the project " + g.Named[i] +
                       "; its Super Project data is not written there.",
                   title, MsgIcon::Exclamation, MsgButtons::OK);
      continue;
    }
    // Written whole or not at all, and a failure names the file: the group
    // writes several.
    WriteFailure failure;
    if (!WriteFileAtomically(data_file, SuperProjectDataText(*a, NowDateTimeText()), &failure)) {
      host.Message(failure.Text(), title, MsgIcon::Exclamation, MsgButtons::OK);
      continue;
    }
    // Recorded only after a successful write, so a name whose write failed stays free for a later
    // project.
    written.push_back(data_file);
    data_files[i] = data_file;
    // Copied now, because the analysis may be read only until the next callback.
    pages[i] = a->ProjectInfo.CodePage;
  }
  // Member numbers are handed out as files are read, so going by group position gives the members
  // the group's order, whatever order they were analysed in.
  for (size_t i = 0; i < data_files.size(); ++i) {
    if (data_files[i].empty()) continue;
    ReadSuperProjectData(m.Tables, host, data_files[i],
                         [page = pages[i]](const std::string&, std::string_view) { return page; });
  }
  // Reading a data file marks the modules it uses but does not count them, so the counts are made
  // once, after the last member.
  RecomputeUsage(m.Tables);
  m.Modified = false;
  return m.Tables.SuperProjectCount;
}

}  // namespace korvalin
