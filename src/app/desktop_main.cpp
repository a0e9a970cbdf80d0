// korvalin: the desktop program.
//
//   korvalin [--ini FILE] [--threads N] [switches] [PROJECT]
//   korvalin --screenshot DIR [PROJECT]
//   korvalin --version | -V
//   korvalin --help | -h
//
// The second form writes a picture of every window on the project (or the
// bundled sample) into DIR and exits (app/desktop_screenshots.h).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "app/desktop_screenshots.h"
#include "engine/tables.h"
#include "persistence/command_line.h"
#include "persistence/settings.h"
#include "platform/text.h"
#include "ui/project_window.h"

namespace {

constexpr const char* kUsage =
    "Usage: korvalin [--ini FILE] [--code-page N] [--threads N] [/SWITCH...] [PROJECT]\n"
    "       korvalin --screenshot DIR [PROJECT]\n"
    "       korvalin --version | -V\n"
    "       korvalin --help | -h\n"
    "\n"
    "Opens PROJECT (a .vbp, .mak, .vbg or .anl file) in the desktop program.\n"
    "  --ini FILE        settings file to use instead of KORVALIN.INI\n"
    "  --code-page N     Windows code page of the project's text (1250, 1252, 932, ...)\n"
    "  --threads N       threads the analysis uses (1 or more)\n"
    "  --screenshot DIR  writes a picture of every window into DIR, then exits\n"
    "  /DEBUGWIN, /USEDEBUGWIN, /NOUSER32, /NOSHELL32, /NOTMP32, /CTL3D, /NOCTL3D\n"
    "The CLI, korvalin-cli, writes the same reports without a window. See korvalin(1).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace korvalin;
  // Answered before Qt starts, so that they need no display.
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "--version" || w == "-V") {
      std::printf("korvalin %s\n", KORVALIN_VERSION);
      return 0;
    }
    if (w == "--help" || w == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (w == "--ini" || w == "--screenshot" || w == "--threads" || w == "--code-page")
      ++i;  // the next word is a value
  }
  // Qt takes its own options (-platform, -style, ...) out of the words.
  QApplication app(argc, argv);
  QApplication::setApplicationName("korvalin");
  QApplication::setQuitOnLastWindowClosed(true);

  std::vector<std::string> words;
  QString screenshot_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string w = argv[i];
    if (w == "--screenshot" && i + 1 < argc) {
      screenshot_dir = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    words.push_back(w);
  }
  const CommandLine cmd = ParseCommandLine(words, ToUtf8(QDir::currentPath()));
  if (!cmd.Error.empty()) {
    std::fprintf(stderr, "korvalin: %s\n", cmd.Error.c_str());
    return 2;
  }
  const Settings settings = OpenSettings(cmd.IniFile);

  Analysis analysis;
  FillEnvironment(settings, analysis.Env);
  analysis.Env.CodePage = cmd.CodePage;
  analysis.Threads = AnalysisThreads(settings, cmd.Threads);
  ProjectWindow window(analysis, settings);
  window.Startup(cmd);

  if (!screenshot_dir.isEmpty()) {
    std::string project = cmd.ProjectFile;
    if (project.empty()) {
      // The bundled sample, when started from the source folder.
      const QString sample = QDir::current().absoluteFilePath("examples/vb4/INVENTRY.VBP");
      if (QFileInfo::exists(sample)) project = ToUtf8(sample);
    }
    return RunScreenshots(window, screenshot_dir, project);
  }

  window.show();
  if (!cmd.ProjectFile.empty()) {
    const std::string project = cmd.ProjectFile;
    QTimer::singleShot(0, &window, [&window, project] { window.OpenProject(project); });
  }
  return app.exec();
}
