// korvalin: the desktop program.
//
//   korvalin [--ini FILE] [switches] [PROJECT]
//   korvalin --screenshot DIR [PROJECT]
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
#include "platform/launcher.h"
#include "platform/text.h"
#include "ui/project_window.h"

namespace korvalin {
namespace {

void FillEnvironment(const Settings& settings, EnvironmentPaths& env) {
  FillEnvironmentPaths(settings, env);
  env.DataDirectory = ToUtf8(DataDirectory());
  QString state = qEnvironmentVariable("XDG_STATE_HOME");
  if (state.isEmpty()) state = QDir::homePath() + "/.local/state";
  state += "/korvalin";
  QDir().mkpath(state);
  env.StateDirectory = ToUtf8(state);
  std::string path = qEnvironmentVariable("PATH").toStdString();
  for (char& c : path)
    if (c == ':') c = ';';
  env.LibraryPath = path;
}

}  // namespace
}  // namespace korvalin

int main(int argc, char** argv) {
  using namespace korvalin;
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
  ProjectWindow window(analysis, settings);
  window.Startup(cmd);

  if (!screenshot_dir.isEmpty()) {
    std::string project = cmd.ProjectFile;
    if (project.empty()) {
      const QString sample = QCoreApplication::applicationDirPath() + "/examples/vb4/INVENTRY.VBP";
      if (QFileInfo::exists(sample)) project = ToUtf8(sample);
#ifdef KORVALIN_SOURCE_DATA_DIR
      const QString source_sample =
          QStringLiteral(KORVALIN_SOURCE_DATA_DIR) + "/../examples/vb4/INVENTRY.VBP";
      if (project.empty() && QFileInfo::exists(source_sample))
        project = ToUtf8(QFileInfo(source_sample).absoluteFilePath());
#endif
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
