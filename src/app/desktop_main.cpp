// korvalin: the desktop program.
//
//   korvalin [--ini FILE] [switches] [PROJECT]
//   korvalin --screenshot DIR [PROJECT]
//
// The second form opens each window of the main program on the project (or
// the bundled sample), waits for the analysis, writes a PNG picture of every
// window into DIR and exits; it answers every message box and dialog itself,
// so it runs unattended (under QT_QPA_PLATFORM=offscreen or a virtual X
// server).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "persistence/command_line.h"
#include "persistence/settings.h"
#include "platform/file_dialogs.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "ui/about_box.h"
#include "ui/help_window.h"
#include "ui/main_window_logic.h"
#include "ui/msg_form.h"
#include "ui/project_window.h"
#include "ui/xmessage_form.h"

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

bool Save(QWidget* w, const QString& dir, const QString& name) {
  QApplication::processEvents();
  const QPixmap pm = w->grab();
  const QString path = dir + "/" + name + ".png";
  const bool ok = pm.save(path);
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
  return ok;
}

// A picture of the window with one of its menus pulled down beside it.
void SaveWithMenu(ProjectWindow& w, QMenu* menu, const QString& dir, const QString& name) {
  w.RefreshMenu(menu);
  const QPixmap window = w.grab();
  menu->adjustSize();
  const QPixmap drop = menu->grab();
  QPixmap both(window.width() + drop.width() + 8, std::max(window.height(), drop.height()));
  both.fill(Qt::darkGray);
  QPainter p(&both);
  p.drawPixmap(0, 0, window);
  p.drawPixmap(window.width() + 8, 0, drop);
  p.end();
  const QString path = dir + "/" + name + ".png";
  std::fprintf(stderr, "%s %s\n", both.save(path) ? "wrote" : "could not write", qPrintable(path));
}

int RunScreenshots(ProjectWindow& w, const QString& dir, const std::string& project) {
  QDir().mkpath(dir);
  // Nobody is there to answer: every box gets its default button, and the
  // report file dialogs pick files inside DIR.
  SetMessageAnswerer([](const MessageRequest& r) {
    std::fprintf(stderr, "message: %s\n", qPrintable(r.text));
    return DefaultAnswer(r.buttons);
  });
  SetFileDialogAnswerer([dir](const FileDialogRequest& r) {
    FileDialogResult res;
    const std::string ext = r.default_ext.empty() ? "txt" : r.default_ext;
    res.path = ToUtf8(dir) + "/report." + ext;
    res.folder = ToUtf8(dir);
    return res;
  });
  w.show();
  Save(&w, dir, "01-project-empty");
  if (!project.empty()) {
    w.OpenProject(project);
    Save(&w, dir, "02-project-analysed");
    if (auto* list = w.findChild<QListWidget*>("FileList"); list && list->count() > 0) {
      list->setCurrentRow(0);
      emit list->itemClicked(list->item(0));
    }
    Save(&w, dir, "03-project-selection");
  }
  for (QMenu* m : w.menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
    if (!m->objectName().isEmpty()) SaveWithMenu(w, m, dir, "04-menu-" + m->objectName());

  // The summary on the plain display, then on the enhanced display.
  w.ClickOutputType(0);
  w.Action("mEnhancedDisplay")->setChecked(false);
  w.RunReport(ReportCommand::Summary);
  if (MsgForm* f = w.PlainDisplay(1)) Save(f, dir, "05-msgform-summary");
  w.Action("mEnhancedDisplay")->setChecked(true);
  w.RunReport(ReportCommand::Summary);
  if (XMessageForm* f = w.EnhancedDisplay(1)) Save(f, dir, "06-xmessageform-summary");
  w.RunReport(ReportCommand::Problems);
  if (XMessageForm* f = w.EnhancedDisplay(1)) Save(f, dir, "07-xmessageform-problems");

  PrinterFontDialog font(&w, w.channel().PrinterFont);
  font.show();
  Save(&font, dir, "11-printer-font");
  font.close();
  {
    QMessageBox box(QMessageBox::Information, "Korvalin",
                    QString::fromStdString(CounterExplanation(Counter::Refs, 4.0f)),
                    QMessageBox::Ok, &w);
    box.show();
    Save(&box, dir, "12-counter-message");
  }

  AboutBox about(&w);
  about.show();
  Save(&about, dir, "08-about");
  about.close();
  HelpWindow* help = ShowHelpContext(0, &w);
  Save(help, dir, "09-help-contents");
  help->ShowContext(80);
  Save(help, dir, "10-help-report-to");
  help->close();
  return 0;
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
