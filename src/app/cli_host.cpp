#include "app/cli_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/cli_commands.h"
#include "engine/analysis.h"
#include "engine/data_files.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "persistence/open_project.h"
#include "persistence/settings.h"

namespace korvalin::cli {

namespace fs = std::filesystem;

void PrintMessageLine(MsgIcon icon, const std::string& text, const std::string& title) {
  const char* kind = icon == MsgIcon::Stop          ? "error: "
                     : icon == MsgIcon::Exclamation ? "warning: "
                                                    : "info: ";
  std::string line = kind + text;
  if (!title.empty()) line += " (" + title + ")";
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
}

MsgResult CliHost::Message(const std::string& text, const std::string& title, MsgIcon icon,
                           MsgButtons buttons) {
  PrintMessageLine(icon, DisplayUtf8(text));
  return NullHost::Message(text, title, icon, buttons);
}

int UsageError(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  return 2;
}

bool RefuseToOverwriteProject(const Analysis& a, const std::string& output, bool force) {
  if (force || output.empty()) return false;
  std::error_code ec;
  const fs::path target = ResolveExistingPath(output);
  if (!fs::exists(target, ec)) return false;
  auto same = [&](const std::string& path) {
    std::error_code e;
    return !path.empty() && fs::equivalent(target, ResolveExistingPath(path), e);
  };
  std::string named;
  if (same(a.ProjectInfo.ProjectPath)) {
    named = "the project file";
  } else {
    for (int32_t f = 1; f <= a.FileCount && named.empty(); ++f) {
      if (same(a.Files[f].Path)) named = "a file of the project";
    }
  }
  if (named.empty()) return false;
  PrintMessageLine(MsgIcon::Stop, output + " is " + named +
                                      "; it is not written over (give --force to "
                                      "replace it).");
  return true;
}

void CliOutputHost::ShowDisplay(int, const std::string& text) {
  const std::string out = Cp1252ToUtf8(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

void CliOutputHost::ShowEnhancedDisplay(int, const std::vector<EnhancedLine>& lines,
                                        int32_t count) {
  std::string text;
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(lines.size()); ++i) {
    text += lines[static_cast<size_t>(i)].Text + "\r\n";
  }
  ShowDisplay(1, text);
}

namespace {

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string();
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

}  // namespace

void FillEnvironmentDefaults(EnvironmentPaths& env) {
  env = EnvironmentPaths{};
  fs::path prefix;
  if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine && IsFolder(wine)) {
    prefix = wine;
  } else if (std::string home = HomeFolder(); !home.empty() && IsFolder(fs::path(home) / ".wine")) {
    prefix = fs::path(home) / ".wine";
  }
  if (!prefix.empty()) {
    env.WinePrefix = prefix.string();
    fs::path windows = prefix / "drive_c" / "windows";
    if (IsFolder(windows)) env.WindowsDirectory = windows.string();
    if (IsFolder(windows / "system")) env.SystemDirectory = (windows / "system").string();
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      std::error_code ec;
      fs::path target = fs::canonical(prefix / "dosdevices" / (std::string(1, letter) + ":"), ec);
      if (!ec && IsFolder(target))
        env.Drives.emplace_back(static_cast<char>(letter - 'a' + 'A'), target.string());
    }
  }
  env.DataDirectory = ProgramDataDirectory();
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
    env.StateDirectory = (fs::path(state) / "korvalin").string();
  else if (std::string home = HomeFolder(); !home.empty())
    env.StateDirectory = (fs::path(home) / ".local" / "state" / "korvalin").string();
}

bool LoadProjectForCli(const std::string& project_path, Analysis& a, CliHost& host) {
  FillEnvironmentDefaults(a.Env);
  // [Paths] and [Drives] of the settings file come before the Wine prefix.
  Settings settings = OpenSettings(Globals().ini_file);
  FillEnvironmentPaths(settings, a.Env);
  std::error_code ec;
  fs::path absolute = fs::absolute(project_path, ec);
  if (ec) absolute = project_path;
  // PROJECT.anl (or a name without extension) is opened as the Open Project
  // dialog opens it: the project beside it, with its saved analysis.
  return OpenProject(a, host, nullptr, settings, false, absolute.lexically_normal().string());
}

}  // namespace korvalin::cli
