#include "persistence/open_project.h"

#include <filesystem>

#include "engine/analysis.h"
#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// Splits at the extension's dot (a dot in a folder name does not count).
void SplitExtension(const std::string& path, std::string& base, std::string& ext) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    base = path.substr(0, dot);
    ext = path.substr(dot + 1);
  } else {
    base = path;
    ext.clear();
  }
}

}  // namespace

std::string ProjectDirectory(const Settings& s) {
  std::error_code ec;
  std::string current = fs::current_path(ec).string();
  std::string stored = ReadSettingText(s, "General", "ProjectDirectory", current);
  // A folder that is gone (or was never one) leaves the dialog where the
  // program was started.
  if (stored.empty() || !fs::is_directory(stored, ec)) return current;
  return stored;
}

void SaveProjectDirectory(const Settings& s, const std::string& chosen_file) {
  fs::path folder = fs::path(chosen_file).parent_path();
  if (folder.empty()) return;
  WriteSetting(s, "General", "ProjectDirectory", folder.string());
}

ProjectChoice ChooseProjectFile(const std::string& chosen, bool use_saved) {
  ProjectChoice c;
  c.UseSaved = use_saved;
  std::string base, ext;
  SplitExtension(chosen, base, ext);
  std::string lower = LowerCase(ext);
  if (lower == "anl" || ext.empty()) {
    std::string vbp = base + ".vbp";
    c.ProjectFile = FileExists(vbp) ? ResolveExistingPath(vbp) : ResolveExistingPath(base + ".mak");
    if (lower == "anl") {
      c.AnalysisFile = chosen;
      c.UseSaved = true;
    }
  } else {
    c.ProjectFile = chosen;
  }
  return c;
}

namespace {

// The code page the command line or the settings give the project; 0 when
// neither does.
int GivenCodePage(const Analysis& a, const Settings& s) {
  if (IsKnownCodePage(a.Env.CodePage)) return a.Env.CodePage;
  const int stored = ReadSettingInt(s, "CodePages", a.ProjectInfo.ProjectPath, 0);
  return IsKnownCodePage(stored) ? stored : 0;
}

// Whether the project file holds a byte beyond ASCII (a name in it may then
// depend on the code page to be found on disk).
bool ProjectFileBeyondAscii(const Analysis& a) {
  std::string bytes;
  if (!a.Fs->ReadWholeFile(a.ProjectInfo.ProjectPath, bytes)) return false;
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

int ChooseCodePage(const Analysis& a, const Settings& s) {
  if (const int given = GivenCodePage(a, s)) return given;
  const int detected = DetectProjectCodePage(a);
  return IsKnownCodePage(detected) ? detected : kDefaultCodePage;
}

bool ReadProjectInItsCodePage(Analysis& a, EngineHost& host, const Settings& s) {
  // The names in the project file are found on disk by the project's code
  // page. When nothing names the page and the names go beyond ASCII, a quiet
  // first reading gives the detection the files it can find.
  int page = GivenCodePage(a, s);
  a.Fs->SetNameCodePage(page != 0 ? page : kDefaultCodePage);
  if (page == 0 && ProjectFileBeyondAscii(a)) {
    NullHost quiet;
    if (ReadProjectFile(a, quiet)) {
      page = ChooseCodePage(a, s);
      a.Fs->SetNameCodePage(page);
    }
  }
  if (!ReadProjectFile(a, host)) return false;
  if (page == 0) page = ChooseCodePage(a, s);
  a.ProjectInfo.CodePage = page;
  a.Fs->SetNameCodePage(page);
  return true;
}

int ChooseCodePageOfProject(const std::string& project_file, const EnvironmentPaths& env,
                            const Settings& s) {
  Analysis a;
  a.Env = env;
  a.ProjectInfo.ProjectPath = project_file;
  if (const int given = GivenCodePage(a, s)) return given;
  NullHost quiet;
  a.ProjectInfo.ProjectPath = ResolveExistingPath(project_file);
  if (!FileExists(a.ProjectInfo.ProjectPath)) return 0;
  return ReadProjectInItsCodePage(a, quiet, s) ? a.ProjectInfo.CodePage : 0;
}

PreparedProject PrepareProject(Analysis& a, EngineHost& host, OpenProjectHost* dialogs,
                               const Settings& s, bool use_saved, const std::string& file_name) {
  PreparedProject p;
  std::string chosen = file_name;
  if (chosen.empty()) {
    if (dialogs == nullptr) {
      p.Cancelled = true;
      return p;
    }
    OpenProjectDialog dialog;
    dialog.InitialDirectory = ProjectDirectory(s);
    chosen = dialogs->ShowOpenProjectDialog(dialog);
    if (chosen.empty()) {
      p.Cancelled = true;
      return p;
    }
    SaveProjectDirectory(s, chosen);
  }
  p.Choice = ChooseProjectFile(chosen, use_saved);

  EnvironmentPaths env = a.Env;
  ResetAnalysis(a);
  a.Env = std::move(env);
  a.ProjectInfo.ProjectPath = p.Choice.ProjectFile;
  p.ProjectRead = ReadProjectInItsCodePage(a, host, s);
  if (!p.ProjectRead || !p.Choice.UseSaved) return p;

  OpenSavedAnalysis(p.Choice.AnalysisFile, p.Saved, host);
  return p;
}

bool OpenProject(Analysis& a, EngineHost& host, OpenProjectHost* dialogs, const Settings& s,
                 bool use_saved, const std::string& file_name, PreparedProject* prepared) {
  PreparedProject local;
  PreparedProject& p = prepared != nullptr ? *prepared : local;
  p = PrepareProject(a, host, dialogs, s, use_saved, file_name);
  if (p.Cancelled || !p.ProjectRead) return false;
  RunAnalysis(a, host, p.Saved);
  return true;
}

}  // namespace korvalin
