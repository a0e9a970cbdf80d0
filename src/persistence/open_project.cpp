#include "persistence/open_project.h"

#include <filesystem>

#include "engine/analysis.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMessageTitle = "Korvalin";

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

// The first line of a file, without its line end; false when it has none.
bool FirstLine(const std::string& path, std::string& line, std::string& why) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, &why)) return false;
  size_t nl = bytes.find('\n');
  if (bytes.empty()) {
    line.clear();
    return true;
  }
  line = bytes.substr(0, nl);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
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
  p.ProjectRead = ReadProjectFile(a, host);
  if (!p.ProjectRead || !p.Choice.UseSaved) return p;

  std::string line, why;
  if (!FirstLine(p.Choice.AnalysisFile, line, why)) {
    host.Message("Cannot read the analysis file " + p.Choice.AnalysisFile +
                     (why.empty() ? "." : ": " + why) + " Reanalyzing the project from scratch.",
                 kMessageTitle, MsgIcon::Exclamation, MsgButtons::OK);
    return p;
  }
  switch (CheckAnalysisHeader(line)) {
    case AnalysisHeader::Corrupt:
      host.Message(kAnalysisCorruptMessage, kMessageTitle, MsgIcon::Exclamation, MsgButtons::OK);
      return p;
    case AnalysisHeader::OldVersion:
      host.Message(kAnalysisOldVersionMessage, kMessageTitle, MsgIcon::Exclamation, MsgButtons::OK);
      return p;
    case AnalysisHeader::Valid:
      break;
  }
  if (!LoadSavedAnalysis(p.Choice.AnalysisFile, p.Saved, &why)) {
    // Changed between the two reads: analyse from the sources.
    p.Saved = SavedAnalysisSession{};
  }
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
