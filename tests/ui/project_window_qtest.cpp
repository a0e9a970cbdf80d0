// The main window on the offscreen platform: opening the bundled sample
// through the Open command, the lists and counters it shows, the menu rules
// in each phase, Stop, the report destinations and the display windows.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <cmath>
#include <deque>

#include "output/reports.h"
#include "persistence/command_line.h"
#include "persistence/settings.h"
#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "ui/dialog_common.h"
#include "ui/help_window.h"
#include "ui/hypertext_form.h"
#include "ui/msg_form.h"
#include "ui/project_window.h"
#include "ui/super_window.h"
#include "ui/xmessage_form.h"

using namespace korvalin;

namespace {

const QString kSample = QStringLiteral(KORVALIN_EXAMPLES_DIR "/vb4/INVENTRY.VBP");

// The main window with the dialogs a test has to answer replaced, and a probe
// that acts when the analysis announces a phase.
class ProbeWindow : public ProjectWindow {
 public:
  using ProjectWindow::ProjectWindow;

  std::deque<int> format_answers;  // -1: cancel
  QString stop_at_phase;           // click Stop when this phase starts
  std::function<void()> at_phase;  // runs when stop_at_phase starts

  QStringList opened;  // files handed to an editor
  EditorStart OpenWithAssociatedProgram(const std::string& path, std::string*) override {
    opened << "associated:" + QString::fromStdString(path);
    return EditorStart::Started;
  }
  bool OpenInWordProcessor(const std::string& path) override {
    opened << "word:" + QString::fromStdString(path);
    return true;
  }

  bool AskOutputFormat(int& format) override {
    if (format_answers.empty()) return false;
    const int answer = format_answers.front();
    format_answers.pop_front();
    if (answer < 0) return false;
    format = answer;
    return true;
  }
  void ShowPhase(const std::string& text) override {
    ProjectWindow::ShowPhase(text);
    if (!stop_at_phase.isEmpty() && QString::fromStdString(text) == stop_at_phase) {
      if (at_phase) at_phase();
      QTest::mouseClick(findChild<QPushButton*>("StopButton"), Qt::LeftButton);
    }
  }
};

}  // namespace

class ProjectWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Analysis> analysis_;
  std::unique_ptr<ProbeWindow> w_;
  QStringList messages_;
  std::deque<FileDialogResult> file_answers_;

  QListWidget* FileList() { return w_->findChild<QListWidget*>("FileList"); }
  QListWidget* Grid() { return w_->findChild<QListWidget*>("Grid"); }
  QString LabelText(const char* name) { return w_->findChild<QLabel*>(name)->text(); }
  bool Enabled(const char* item) { return w_->Action(item)->isEnabled(); }
  void OpenSampleThroughMenu() {
    file_answers_.push_back({ToStd(kSample), ToStd(QFileInfo(kSample).absolutePath())});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
  }
  static std::string ToStd(const QString& s) { return s.toStdString(); }
  int RowOfFile(const QString& name) {
    for (int i = 0; i < FileList()->count(); ++i)
      if (FileList()->item(i)->text().startsWith(name + "\t")) return i;
    return -1;
  }
  int RowOfProc(int32_t proc) {
    for (int i = 0; i < Grid()->count(); ++i)
      if (Grid()->item(i)->data(Qt::UserRole).toInt() == proc) return i;
    return -1;
  }
  void ClickRow(QListWidget* list, int row) {
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    analysis_ = std::make_unique<Analysis>();
    Settings settings{ToStd(dir_->filePath("KORVALIN.INI"))};
    w_ = std::make_unique<ProbeWindow>(*analysis_, settings);
    messages_.clear();
    file_answers_.clear();
    SetMessageAnswerer([this](const MessageRequest& r) {
      messages_ << r.text;
      return DefaultAnswer(r.buttons);
    });
    SetFileDialogAnswerer([this](const FileDialogRequest&) {
      if (file_answers_.empty()) return FileDialogResult{};
      FileDialogResult r = file_answers_.front();
      file_answers_.pop_front();
      return r;
    });
    w_->Startup(CommandLine{});
    w_->show();
  }

  void cleanup() {
    w_.reset();
    SetMessageAnswerer({});
    SetFileDialogAnswerer({});
  }
  // Every menu in the menu bar's font, the submenus and the detail windows'
  // menus too; the texts of the counter block end clear of the window's
  // right border; a larger window grows both lists; a detail window without
  // a saved place opens over the main window, not at the screen's corner.
  void menusTextsSizesAndPlaces() {
    OpenSampleThroughMenu();
    const QFont bar = w_->menuBar()->font();
    ClickRow(FileList(), RowOfFile("MAIN.FRM"));
    w_->findChild<QPushButton*>("ShowFileDet")->click();
    QApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
      for (QMenu* m : top->findChildren<QMenu*>())
        QVERIFY2(m->font() == bar, qPrintable(m->objectName()));
    QWidget* client = w_->centralWidget();
    for (const char* name : {"TimeLabel", "PhaseNr"}) {
      auto* l = w_->findChild<QLabel*>(name);
      QVERIFY2(l->geometry().right() + 4 < client->width(), name);
    }
    const int panel = w_->findChild<QWidget*>("W95Picture")->x();
    const QSize files = FileList()->size();
    const QSize grid = Grid()->size();
    w_->resize(w_->size() + QSize(160, 120));
    QApplication::processEvents();
    QCOMPARE(FileList()->width(), files.width() + 160);
    QCOMPARE(FileList()->height(), files.height() + 60);
    QCOMPARE(Grid()->width(), grid.width() + 160);
    QCOMPARE(w_->findChild<QWidget*>("W95Picture")->x(), panel + 160);
    QWidget* detail = w_->findChild<QWidget*>("FileData");
    QVERIFY(detail);
    QVERIFY(detail->pos() != QPoint(0, 0));
    const QRect main = w_->frameGeometry();
    QVERIFY(main.intersects(detail->frameGeometry()));
  }

  // The counter block and "Report to" have room at the default size: with
  // six-digit values every caption and value shows whole, and in each row
  // the texts stand at least 4 pixels apart; the display numbers stand
  // clear of each other, of "Display:" and of the frame's edge.
  void countersAndReportToHaveRoom() {
    for (int c = static_cast<int>(Counter::AllFiles); c <= static_cast<int>(Counter::Refs); ++c)
      w_->SetCounter(static_cast<Counter>(c), 888888);
    w_->findChild<QLabel*>("TimeLabel")->setText("88:88");
    QApplication::processEvents();
    constexpr int kGap = 4;
    // Where a label's text is drawn, left to right.
    auto text_span = [](const QWidget* w) {
      int width = 0, x = w->x();
      if (auto* l = qobject_cast<const QLabel*>(w)) {
        width = static_cast<int>(std::ceil(QFontMetricsF(l->font()).horizontalAdvance(l->text())));
        if (l->alignment() & Qt::AlignRight) x = w->geometry().right() + 1 - width;
      } else {
        width = w->sizeHint().width();
      }
      return std::make_pair(x, x + width);
    };
    QMap<int, QList<QLabel*>> rows;
    for (QLabel* l : w_->centralWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
      if (l->property("counter").isValid() ||
          QStringList{"Label11", "TimeLabel", "Label12", "PhaseNr"}.contains(l->objectName()))
        rows[l->y()] << l;
    QCOMPARE(rows.size(), 3);
    const int client_width = w_->centralWidget()->width();
    for (QList<QLabel*>& row : rows) {
      std::sort(row.begin(), row.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
      for (qsizetype i = 0; i < row.size(); ++i) {
        const auto [left, right] = text_span(row[i]);
        const QString what = QStringLiteral("%1 \"%2\" %3..%4")
                                 .arg(row[i]->objectName(), row[i]->text())
                                 .arg(left)
                                 .arg(right);
        QVERIFY2(left >= row[i]->x() && right <= row[i]->geometry().right() + 1, qPrintable(what));
        if (i + 1 < row.size())
          QVERIFY2(right + kGap <= text_span(row[i + 1]).first, qPrintable(what));
        else
          QVERIFY2(right + kGap <= client_width, qPrintable(what));
      }
    }
    auto* display = w_->findChild<QRadioButton*>("OutputType(0)");
    auto* frame = display->parentWidget();
    int x = display->geometry().right() + 1;
    for (int n = 1; n <= 3; ++n) {
      auto* b = w_->findChild<QRadioButton*>(QStringLiteral("DisplayNr(%1)").arg(n));
      const QRect r(b->mapTo(frame, QPoint(0, 0)), b->sizeHint());
      QVERIFY2(r.left() >= x + kGap,
               qPrintable(
                   QStringLiteral("%1 at %2 after %3").arg(b->objectName()).arg(r.left()).arg(x)));
      x = r.right() + 1;
    }
    QVERIFY(x + kGap <= frame->contentsRect().right() + 1);
  }

  // At the default size the lists show every cell whole on the corpus
  // projects with the longest values: RP11's "Binary" and "244 kB" beside
  // 8.3 names in the designed window; WARHAMER's German names; and the
  // longest file names (39 characters) and procedure names, for which the
  // window grows as wide as its lines need, within the screen.
  void corpusLinesShowWholeAtTheDefaultSize() {
    struct Case {
      const char* project;
      bool designed_width;  // the lines fit the designed window
    };
    const Case cases[] = {
        {"vb3/rplite/RP11.MAK", true},
        {"vb4/warhamer/WARHAMER.VBP", true},
        {"vb6/simplyvbunit/Source/SimplyVBUnit.Fakes.vbp", false},
        {"vb6/winace/WinACE.vbp", false},
    };
    const int designed = w_->width();
    for (const Case& c : cases) {
      const QString project = QStringLiteral(KORVALIN_CORPUS_DIR "/") + c.project;
      if (!QFileInfo::exists(project)) QSKIP("the corpus is not there");
      w_->resize(designed, w_->height());
      file_answers_.push_back({ToStd(project), ToStd(QFileInfo(project).absolutePath())});
      w_->Action("mFileOpen")->trigger();
      QVERIFY(!w_->IsAnalysing());
      QApplication::processEvents();
      QVERIFY2(FileList()->count() > 10, c.project);
      if (c.designed_width) QCOMPARE(w_->width(), designed);
      QScreen* screen = w_->screen();
      QVERIFY(w_->frameGeometry().width() <= screen->availableGeometry().width());
      for (QListWidget* list : {FileList(), Grid()}) {
        const DialogTabStops* tabs = TabStopsOf(list);
        QVERIFY(tabs);
        for (int row = 0; row < list->count(); ++row) {
          const QStringList cells = list->item(row)->text().split('\t');
          for (int col = 0; col < cells.size(); ++col)
            QVERIFY2(tabs->ShownText(list, row, col) == cells[col],
                     qPrintable(QStringLiteral("%1 %2: %3")
                                    .arg(c.project, list->objectName(), list->item(row)->text())));
          QVERIFY(list->item(row)->toolTip().isEmpty());
        }
      }
    }
  }

  // Windows without a saved place open cascaded over the main window (moved
  // off the screen's corner first), each kind a step further down, none at
  // the screen's corner; the display windows beside its top. Every menu of
  // every window is in the menu bar's font.
  void windowsOpenCascadedOverTheMainWindow() {
    w_->move(40, 30);
    QApplication::processEvents();
    OpenSampleThroughMenu();
    ClickRow(FileList(), RowOfFile("MAIN.FRM"));
    QStringList order;
    auto top = [](const char* name) -> QWidget* {
      for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name && t->isVisible()) return t;
      return nullptr;
    };
    w_->findChild<QPushButton*>("ShowFileDet")->click();
    w_->findChild<QPushButton*>("ShowProcDet")->click();
    w_->findChild<QPushButton*>("ShowIdentDet")->click();
    w_->findChild<QPushButton*>("ShowHypertext")->click();
    w_->Action("mViewFileTree")->trigger();
    QApplication::processEvents();
    const QRect main = w_->frameGeometry();
    int last_y = main.top();
    for (const char* name : {"FileData", "ProcData", "IdentData", "HyperTextForm", "OLTree"}) {
      QWidget* t = top(name);
      QVERIFY2(t, name);
      const QRect r = t->frameGeometry();
      QVERIFY2(r.topLeft() != QPoint(0, 0), name);
      QVERIFY2(main.intersects(r), name);
      QVERIFY2(r.top() > last_y, name);
      last_y = r.top();
    }
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->RunReport(ReportCommand::Summary);
    QWidget* display = w_->PlainDisplay(1);
    QVERIFY(display && display->isVisible());
    QVERIFY(main.intersects(display->frameGeometry()));
    QVERIFY(display->frameGeometry().left() > main.left());
    w_->Action("mEnhancedDisplay")->setChecked(true);
    w_->RunReport(ReportCommand::Summary);
    QVERIFY(w_->EnhancedDisplay(1) && w_->EnhancedDisplay(1)->isVisible());
    const QFont bar = w_->menuBar()->font();
    int menus = 0;
    for (QWidget* t : QApplication::topLevelWidgets())
      for (QMenu* m : t->findChildren<QMenu*>()) {
        QVERIFY2(m->font() == bar, qPrintable(t->objectName() + ": " + m->objectName()));
        ++menus;
      }
    QVERIFY(menus > 10);
  }

  // The display windows can be made larger, their text growing with them.
  void displayWindowsGrowWithTheirText() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->RunReport(ReportCommand::Summary);
    w_->Action("mEnhancedDisplay")->setChecked(true);
    w_->RunReport(ReportCommand::Summary);
    struct Case {
      QWidget* window;
      const char* grows;
    };
    const Case cases[] = {{w_->PlainDisplay(1), "Text"}, {w_->EnhancedDisplay(1), "Canvas"}};
    for (const Case& c : cases) {
      QVERIFY(c.window && c.window->isVisible());
      QApplication::processEvents();
      auto* inner = c.window->findChild<QWidget*>(c.grows);
      QVERIFY2(inner, c.grows);
      const QSize before = inner->size();
      c.window->resize(c.window->size() + QSize(100, 80));
      QApplication::processEvents();
      QCOMPARE(inner->size(), before + QSize(100, 80));
    }
  }

  // Qt's high-DPI scaling: at scale 2 the program draws its windows with
  // twice the pixels.
  void screenScaleDoublesThePixels() {
    QImage sizes[2];
    for (int scale = 1; scale <= 2; ++scale) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("QT_QPA_PLATFORM", "offscreen");
      env.insert("QT_SCALE_FACTOR", QString::number(scale));
      p.setProcessEnvironment(env);
      const QString shots = dir_->filePath(QStringLiteral("scale%1").arg(scale));
      p.start(KORVALIN_DESKTOP_PATH,
              {"--ini", dir_->filePath("scale.ini"), "--screenshot", shots, kSample});
      QVERIFY(p.waitForFinished(120000));
      QCOMPARE(p.exitCode(), 0);
      sizes[scale - 1] = QImage(shots + "/02-project-analysed.png");
      QVERIFY(!sizes[scale - 1].isNull());
    }
    QCOMPARE(sizes[1].width(), 2 * sizes[0].width());
    QCOMPARE(sizes[1].height(), 2 * sizes[0].height());
  }

  // --help (and -h) print the usage and need no display; an option the
  // program does not know is an error, not a project to open.
  void helpNeedsNoDisplayAndUnknownOptionsAreErrors() {
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(name);
    for (const char* flag : {"--help", "-h"}) {
      QProcess p;
      p.setProcessEnvironment(bare);
      p.start(KORVALIN_DESKTOP_PATH, {flag});
      QVERIFY(p.waitForFinished(60000));
      QCOMPARE(p.exitStatus(), QProcess::NormalExit);
      QCOMPARE(p.exitCode(), 0);
      const QString out = QString::fromUtf8(p.readAllStandardOutput());
      QVERIFY2(out.startsWith("Usage: korvalin "), qPrintable(out));
      for (const char* word :
           {"--ini", "--code-page", "--threads", "--screenshot", "--version", "/NOUSER32"})
        QVERIFY2(out.contains(word), word);
      QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(KORVALIN_DESKTOP_PATH, {"--ini", dir_->filePath("k.ini"), "--bogus", kSample});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 2);
    QVERIFY(QString::fromUtf8(p.readAllStandardError())
                .contains("korvalin: unknown option --bogus (korvalin --help lists the options)."));
  }

  void startsWithNoProject() {
    QCOMPARE(w_->windowTitle(), QString("Korvalin 3.0"));
    QCOMPARE(LabelText("PhaseNr"), QString("0/2"));
    QVERIFY(!w_->findChild<QPushButton*>("ShowFileDet")->isEnabled());
    QVERIFY(!w_->findChild<QMenu*>("mView")->menuAction()->isEnabled());
    QVERIFY(!w_->findChild<QMenu*>("mReport")->menuAction()->isEnabled());
    QVERIFY(!Enabled("mFileSaveAnalysis"));
    QVERIFY(w_->findChild<QPushButton*>("StopButton")->isHidden());
    // No settings file: the enhanced display, double click shows the window.
    QCOMPARE(w_->channel().Destination, kDestEnhanced);
    QVERIFY(w_->Action("mOptionsDblClick(1)")->isChecked());
    QCOMPARE(w_->channel().PrinterFont.Name, std::string("Courier New"));
    QCOMPARE(w_->channel().PrinterFont.Size, 9.0);
  }

  // "&Save analysis" writes PROJECT.anl beside a copy of the sample, and
  // opening that file gives the same tables as the fresh analysis.
  void saveAnalysisWritesTheAnalysisFile() {
    const QDir src(QFileInfo(kSample).absolutePath());
    const QString copy = dir_->filePath("vb4");
    QVERIFY(QDir().mkpath(copy));
    for (const QString& name : src.entryList(QDir::Files))
      QVERIFY(QFile::copy(src.filePath(name), copy + "/" + name));
    const QString project = copy + "/INVENTRY.VBP";
    file_answers_.push_back({ToStd(project), ToStd(copy)});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
    const int32_t procs = analysis_->ProcCount;
    const int32_t refs = analysis_->RefCount;

    w_->RefreshMenu(w_->findChild<QMenu*>("mFile"));
    QVERIFY(Enabled("mFileSaveAnalysis"));
    w_->Action("mFileSaveAnalysis")->trigger();
    const QString anl = copy + "/INVENTRY.anl";
    QVERIFY(QFileInfo::exists(anl));
    QCOMPARE(messages_.size(), 1);
    QVERIFY(messages_.back().contains("INVENTRY.anl"));

    file_answers_.push_back({ToStd(anl), ToStd(copy)});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(analysis_->AnalysisPhase, 2);
    QCOMPARE(analysis_->ProcCount, procs);
    QCOMPARE(analysis_->RefCount, refs);
  }

  void openSampleShowsListsAndCounters() {
    OpenSampleThroughMenu();
    QCOMPARE(w_->windowTitle(), QString("Korvalin 3.0 - INVENTRY.VBP"));
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(LabelText("PhaseNr"), QString("2/2"));
    // Six files of the project and the two libraries its Declare lines name.
    QCOMPARE(LabelText("AllFiles"), QString("8"));
    QCOMPARE(LabelText("SourceFiles"), QString("4"));
    QCOMPARE(LabelText("BinaryFiles"), QString("0"));
    QVERIFY(w_->findChild<QPushButton*>("StopButton")->isHidden());
    QVERIFY(Enabled("mFileOpen"));

    // The file list: sorted without regard to case, each line's item data
    // naming the file the line shows; source files end in "Text".
    const QStringList expected_order = {"COMDLG16.OCX", "DETAIL.FRM", "INVENTRY.BAS", "ITEM.CLS",
                                        "KERNEL",       "MAIN.FRM",   "MAIN.frx",     "USER"};
    QCOMPARE(FileList()->count(), expected_order.size());
    const Analysis& a = w_->analysis();
    for (int i = 0; i < FileList()->count(); ++i) {
      const QString text = FileList()->item(i)->text();
      QVERIFY2(text == expected_order[i] || text.startsWith(expected_order[i] + "\t"),
               qPrintable(text));
      const int32_t file = FileList()->item(i)->data(Qt::UserRole).toInt();
      QCOMPARE(QString::fromStdString(FileNameOfFile(a, file)), expected_order[i]);
      if (a.Files[file].IsSource) QVERIFY2(text.endsWith("\tText"), qPrintable(text));
    }
    QVERIFY(FileList()->item(0)->text().contains("Not found"));

    // The procedure list: one line per procedure record in table order.
    QCOMPARE(Grid()->count(), a.ProcCount);
    QCOMPARE(LabelText("Procedures"), QString::number(a.ProcCount));
    QVERIFY(a.ProcCount > 40);
    int32_t last_file = 0;
    for (int i = 0; i < Grid()->count(); ++i) {
      const int32_t proc = Grid()->item(i)->data(Qt::UserRole).toInt();
      QCOMPARE(proc, i + 1);
      const QString text = Grid()->item(i)->text();
      const QString name = QString::fromStdString(ProcedureDisplayName(a.Procs[proc]));
      const int32_t file = a.Procs[proc].FileIdx;
      const QString prefix =
          file != last_file ? QString::fromStdString(FileNameOfFile(a, file)) : QString();
      QCOMPARE(text, prefix + "\t" + name);
      last_file = file;
    }
    for (const char* b : {"ShowFileDet", "ShowProcDet", "ShowIdentDet", "ShowHypertext"})
      QVERIFY2(w_->findChild<QPushButton*>(b)->isEnabled(), b);
  }

  void choosingAnAnalysisFileOpensTheProjectBesideIt() {
    const QDir from(QFileInfo(kSample).absolutePath());
    for (const QString& f : from.entryList(QDir::Files))
      QVERIFY(QFile::copy(from.filePath(f), dir_->filePath(f)));
    QFile anl(dir_->filePath("INVENTRY.ANL"));
    QVERIFY(anl.open(QIODevice::WriteOnly));
    anl.write("Project 3.0\r\n");
    anl.close();
    file_answers_.push_back({ToStd(anl.fileName()), ToStd(dir_->path())});
    w_->Action("mFileOpen")->trigger();
    QCOMPARE(w_->windowTitle(), QString("Korvalin 3.0 - INVENTRY.VBP"));
    QCOMPARE(messages_,
             QStringList{"The analysis file is corrupt. Reanalyzing the project from scratch."});
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(w_->analysis().AnalysisPhase, 2);
  }

  // File > Open on a project group: each project analysed, the start-up
  // project last (it stays in the window), a missing one named in a box, and
  // the group's projects the members of the Super Project window.
  void openingAGroupShowsItInTheSuperWindow() {
    const QDir from(QStringLiteral(KORVALIN_EXAMPLES_DIR "/vb6"));
    for (const QString& f : from.entryList(QDir::Files))
      QVERIFY(QFile::copy(from.filePath(f), dir_->filePath(f)));
    const QString group = dir_->filePath("G.vbg");
    QFile g(group);
    QVERIFY(g.open(QIODevice::WriteOnly));
    g.write(
        "VBGROUP 5.0\r\nStartupProject=Shapes.vbp\r\nProject=Gone.vbp\r\n"
        "Project=shapelib.VBP\r\n");
    g.close();
    file_answers_.push_back({ToStd(group), ToStd(dir_->path())});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(messages_, QStringList{"The project Gone.vbp of the group G.vbg was not found; the "
                                    "other projects are read."});
    QCOMPARE(QString::fromStdString(w_->analysis().ProjectInfo.ProjectPath),
             dir_->filePath("Shapes.vbp"));
    QCOMPARE(w_->analysis().AnalysisPhase, 2);
    auto* super = w_->findChild<SuperWindow*>("Super");
    QVERIFY(super != nullptr);
    QVERIFY(super->isVisible());
    QVERIFY(super->isEnabled());
    QCOMPARE(super->SuperProjectName()->text(), QString("G.vbg"));
    QStringList members;
    for (int i = 0; i < super->ProjectList()->count(); ++i)
      members << super->ProjectList()->item(i)->text().section('\t', 0, 0);
    QCOMPARE(members, (QStringList{"shapes", "shapelib"}));
    QCOMPARE(super->ModuleCount()->text(), QString("9 modules"));
    QVERIFY(QFile::exists(dir_->filePath("Shapes.sud")));
    QVERIFY(QFile::exists(dir_->filePath("ShapeLib.sud")));
    // Not a group: the reason, and the window keeps its project.
    const QString bad = dir_->filePath("bad.vbg");
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("Type=Exe\r\n");
    b.close();
    messages_.clear();
    w_->OpenProject(ToStd(bad));
    QCOMPARE(messages_, QStringList{bad + ": not a project group (its first line is not VBGROUP)"});
    QCOMPARE(w_->analysis().AnalysisPhase, 2);
  }

  // The messages of a group member's analysis start with the member's file
  // name, as the command line's do; the files it could not read are named in
  // a box as well (the next member's analysis clears the status line).
  void messagesOfAGroupMemberNameIt() {
    const QDir from(QStringLiteral(KORVALIN_EXAMPLES_DIR "/vb6"));
    for (const QString& f : from.entryList(QDir::Files))
      if (f != "modLib.bas") QVERIFY(QFile::copy(from.filePath(f), dir_->filePath(f)));
    // A table too small for either project: its message comes in each
    // member's analysis.
    analysis_->LocalIdentLimit = 1;
    file_answers_.push_back({ToStd(dir_->filePath("Shapes.vbg")), ToStd(dir_->path())});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(messages_,
             (QStringList{"ShapeLib.vbp: Local identifier table exhausted (>1 identifiers). "
                          "Analysis will be incomplete.",
                          "ShapeLib.vbp: 1 file of the project could not be read; analysed as "
                          "empty:\nmodLib.bas: not found",
                          "Shapes.vbp: Local identifier table exhausted (>1 identifiers). "
                          "Analysis will be incomplete."}));
    // A project opened by itself afterwards: its messages name no member,
    // its unreadable files are in the status line alone.
    messages_.clear();
    w_->OpenProject(ToStd(dir_->filePath("ShapeLib.vbp")));
    QCOMPARE(messages_, QStringList{"Local identifier table exhausted (>1 identifiers). Analysis "
                                    "will be incomplete."});
    QCOMPARE(LabelText("Label4"), QString("1 file of the project could not be read"));
  }

  void menuRulesAfterTheAnalysis() {
    OpenSampleThroughMenu();
    QVERIFY(w_->findChild<QMenu*>("mView")->menuAction()->isEnabled());
    QVERIFY(w_->findChild<QMenu*>("mReport")->menuAction()->isEnabled());
    for (const char* m : {"mFile", "mView", "mReport", "mTools"})
      w_->RefreshMenu(w_->findChild<QMenu*>(m));
    for (const char* item :
         {"mFileSaveAnalysis", "mFileConstants", "mFileExportSite", "mViewFile", "mViewComplexity",
          "mViewCallTree", "mProjectFind", "mProjectHypertext", "mReportFileTree",
          "mNeedlessGlobals", "mSaveSuperProject", "mProjectListProcedures"})
      QVERIFY2(Enabled(item), item);
    QVERIFY(!Enabled("mReportLocalDef"));
  }

  // File > "Export as web site..." writes the site into the chosen folder and
  // says where; a folder holding other files is refused and left alone.
  void exportAsWebSiteWritesTheSite() {
    OpenSampleThroughMenu();
    const QString site = dir_->filePath("site");
    file_answers_.push_back({ToStd(site), ToStd(site)});
    messages_.clear();
    w_->Action("mFileExportSite")->trigger();
    QVERIFY(QFileInfo::exists(site + "/index.html"));
    QVERIFY(QFileInfo::exists(site + "/proc-tree.html"));
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_.back().contains("web site was written to"), qPrintable(messages_.back()));

    const QString other = dir_->filePath("other");
    QVERIFY(QDir().mkpath(other));
    QFile mine(other + "/mine.txt");
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();
    file_answers_.push_back({ToStd(other), ToStd(other)});
    messages_.clear();
    w_->Action("mFileExportSite")->trigger();
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_.back().contains("not an exported web site"), qPrintable(messages_.back()));
    QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }

  void stopDuringEachPhase_data() {
    QTest::addColumn<QString>("phase");
    QTest::newRow("phase 1") << "1/2";
    QTest::newRow("phase 2") << "2/2";
  }
  void stopDuringEachPhase() {
    QFETCH(QString, phase);
    bool probed = false;
    w_->stop_at_phase = phase;
    w_->at_phase = [&] {
      probed = true;
      // While the analysis runs: Stop shown, Open and List procedures off,
      // the four buttons off.
      QVERIFY(w_->IsAnalysing());
      QVERIFY(w_->findChild<QPushButton*>("StopButton")->isVisible());
      w_->RefreshMenu(w_->findChild<QMenu*>("mFile"));
      QVERIFY(!Enabled("mFileOpen"));
      QVERIFY(!Enabled("mProjectListProcedures"));
      QVERIFY(!w_->findChild<QPushButton*>("ShowFileDet")->isEnabled() || phase == "2/2");
    };
    OpenSampleThroughMenu();
    QVERIFY(probed);
    QCOMPARE(w_->GaugeText(), QString("User Break"));
    QVERIFY(Enabled("mFileOpen"));
    QVERIFY(Enabled("mProjectListProcedures"));
    QVERIFY(w_->findChild<QPushButton*>("StopButton")->isHidden());
    QVERIFY(w_->analysis().AnalysisPhase < 2);

    // The project can be opened again and analysed to the end.
    w_->stop_at_phase.clear();
    OpenSampleThroughMenu();
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(w_->analysis().AnalysisPhase, 2);
  }

  void listsFollowEachOther() {
    OpenSampleThroughMenu();
    const Analysis& a = w_->analysis();
    const int main_row = RowOfFile("MAIN.FRM");
    const int32_t main_file = FileList()->item(main_row)->data(Qt::UserRole).toInt();
    ClickRow(FileList(), main_row);
    QCOMPARE(Grid()->currentItem()->data(Qt::UserRole).toInt(), a.Files[main_file].FirstProc);

    // A procedure of another file selects that file's line.
    const int item_row = RowOfFile("ITEM.CLS");
    const int32_t item_file = FileList()->item(item_row)->data(Qt::UserRole).toInt();
    const int32_t item_proc = a.Files[item_file].FirstProc + 1;
    ClickRow(Grid(), RowOfProc(item_proc));
    QCOMPARE(FileList()->currentRow(), item_row);

    // Clicking the file of the selected procedure leaves the procedure.
    ClickRow(FileList(), item_row);
    QCOMPARE(Grid()->currentItem()->data(Qt::UserRole).toInt(), item_proc);
  }

  void counterLabelsExplainThemselves() {
    OpenSampleThroughMenu();
    QTest::mouseClick(w_->findChild<QLabel*>("AllFiles"), Qt::LeftButton);
    QTest::mouseClick(w_->findChild<QLabel*>("lAllFiles"), Qt::LeftButton);
    QTest::mouseClick(w_->findChild<QLabel*>("Procedures"), Qt::LeftButton);
    const QString files =
        "Files: The number of all files in your project, including VBX, OCX, FRX and DLL files.";
    QCOMPARE(messages_.size(), 3);
    QCOMPARE(messages_[0], files);
    QCOMPARE(messages_[1], files);
    QVERIFY(messages_[2].contains("including property subs and functions"));
    QCOMPARE(w_->findChild<QLabel*>("iRefs")->cursor().shape(), Qt::WhatsThisCursor);
  }

  void plainDisplayShowsTheReport() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    QCOMPARE(w_->channel().Destination, kDestDisplay);
    w_->RunReport(ReportCommand::Summary);
    MsgForm* f = w_->PlainDisplay(1);
    QVERIFY(f && f->isVisible());
    QCOMPARE(f->windowTitle(), QString("Display #1"));
    QCOMPARE(f->palette().color(QPalette::Window), QColor(67, 182, 99));
    const QStringList lines = f->Text().trimmed().split('\n');
    QVERIFY(lines.size() > 10);
    QCOMPARE(lines[1], QString("Project: INVENTRY.VBP\tProject summary"));
    QVERIFY(lines.last().startsWith("Korvalin 3.0.05 (16-bit) - "));

    // Display 2 is pink.
    w_->findChild<QRadioButton*>("DisplayNr(2)")->click();
    w_->RunReport(ReportCommand::DLLs);
    QVERIFY(w_->PlainDisplay(2));
    QCOMPARE(w_->PlainDisplay(2)->palette().color(QPalette::Window), QColor(255, 128, 255));
    QVERIFY(w_->PlainDisplay(2)->Text().contains("DLL"));
    QVERIFY2(f->Text().contains("Project summary"), "display 1 keeps its report");
  }

  // What keeps a report small and the printer's size come from the
  // settings: [Output] MaxReportBytes, [Options] ExpandOnce (the Options
  // menu's "Show each subtree once", which writes it back) and a FontSize
  // with a fraction. The sample's file tree is 797 bytes in full and 419
  // with each subtree once, so a bound of 600 cuts only the full form.
  void reportBoundsAndFontSizeComeFromTheSettings() {
    const QString ini = dir_->filePath("BOUNDS.INI");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "[Output]\r\nMaxReportBytes=600\r\n[Options]\r\nExpandOnce=1\r\n"
        "[Printer]\r\nFontSize=8.5\r\n");
    file.close();
    w_.reset();
    Settings settings{ToStd(ini)};
    w_ = std::make_unique<ProbeWindow>(*analysis_, settings);
    w_->Startup(CommandLine{});
    w_->show();
    QCOMPARE(w_->channel().PrinterFont.Size, 8.5);
    QCOMPARE(w_->channel().MaxReportBytes, int64_t{600});
    QVERIFY(w_->Action("mExpandOnce")->isChecked());

    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->RunReport(ReportCommand::FileTree);
    QString text = w_->PlainDisplay(1)->Text();
    QVERIFY2(text.contains("\nfrmMain (see above)"), qPrintable(text));
    QVERIFY(!text.contains("<truncated>"));
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));

    w_->Action("mExpandOnce")->trigger();
    QVERIFY(!w_->Action("mExpandOnce")->isChecked());
    QVERIFY(!ReadSettingBool(settings, "Options", "ExpandOnce", true));
    w_->RunReport(ReportCommand::FileTree);
    text = w_->PlainDisplay(1)->Text();
    QVERIFY(!text.contains("(see above)"));
    QVERIFY2(text.contains("\n<truncated>\n"), qPrintable(text));
    QCOMPARE(messages_.size(), 1);
    QVERIFY2(messages_[0].startsWith("The report was cut off at 600 bytes"),
             qPrintable(messages_[0]));
  }

  void enhancedDisplayLinesKeysAndCopy() {
    OpenSampleThroughMenu();
    QCOMPARE(w_->channel().Destination, kDestEnhanced);
    w_->RunReport(ReportCommand::Summary);
    XMessageForm* f = w_->EnhancedDisplay(1);
    QVERIFY(f && f->isVisible());
    QVERIFY(f->LineCount() > 20);
    const EnhancedLine& first = f->Lines()[1];
    QCOMPARE(QString::fromStdString(TrimRight(first.Text)), QString("Project: INVENTRY.VBP"));
    QVERIFY(first.Bold != 0);
    QCOMPARE(first.FontSize, int16_t(16));
    QCOMPARE(QString::fromStdString(TrimRight(f->Lines()[2].Text)), QString("Project summary"));

    // Scrolling keys.
    QCOMPARE(f->VScroll()->value(), 1);
    QTest::keyClick(f, Qt::Key_Down);
    QCOMPARE(f->VScroll()->value(), 2);
    QTest::keyClick(f, Qt::Key_End);
    QCOMPARE(f->VScroll()->value(), f->LineCount() - 10);
    QTest::keyClick(f, Qt::Key_Right);
    QCOMPARE(f->HScroll()->value(), 1);
    QTest::keyClick(f, Qt::Key_Home);
    QCOMPARE(f->VScroll()->value(), 1);
    QCOMPARE(f->HScroll()->value(), 0);
    QTest::keyClick(f, Qt::Key_Up);
    QCOMPARE(f->VScroll()->value(), 1);  // "no line above the first"

    // Copy: every line without trailing blanks, CR LF between lines.
    QApplication::clipboard()->clear();
    QTest::keyClick(f, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    QVERIFY2(copied.startsWith("Project: INVENTRY.VBP\r\nProject summary\r\n"),
             qPrintable(copied.left(80)));
    QCOMPARE(copied.count("\r\n"), f->LineCount() - 1);
    QVERIFY(!copied.contains(" \r\n"));

    QTest::keyClick(f, Qt::Key_Escape);
    QVERIFY(!f->isVisible());
  }

  void cancelledDialogsKeepTheDestination() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    // File: the format dialog is cancelled.
    w_->format_answers = {-1};
    w_->findChild<QRadioButton*>("OutputType(2)")->click();
    QCOMPARE(w_->channel().Destination, kDestDisplay);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(0)")->isChecked());
    // Editor: the format is chosen, the save dialog is cancelled.
    w_->format_answers = {2};
    file_answers_.clear();
    w_->findChild<QRadioButton*>("OutputType(3)")->click();
    QCOMPARE(w_->channel().Destination, kDestDisplay);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(0)")->isChecked());
    w_->RefreshMenu(w_->findChild<QMenu*>("mOptions"));
    QVERIFY(w_->Action("mOutputSwitch(0)")->isChecked());
    QVERIFY(!w_->Action("mOutputSwitch(3)")->isChecked());

    // File, text format, a name chosen: reports are appended to the file.
    const QString out = dir_->filePath("report.txt");
    w_->format_answers = {0};
    file_answers_.push_back({ToStd(out), ToStd(dir_->path())});
    w_->Action("mOutputSwitch(2)")->trigger();
    QCOMPARE(w_->channel().Destination, kDestFile);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(2)")->isChecked());
    w_->RunReport(ReportCommand::Summary);
    w_->RunReport(ReportCommand::Problems);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("Project: INVENTRY.VBP\tProject summary\r\n"));
    QVERIFY(text.indexOf("Project summary") < text.indexOf("Problem report"));
    // The chosen format and folder are remembered.
    QCOMPARE(ReadSettingInt(w_->settings(), "Output", "File type", -1), 0);
    QCOMPARE(
        QString::fromStdString(ReadSettingText(w_->settings(), "General", "ProjectDirectory", "")),
        dir_->path());

    // Cancelling the next choice leaves File selected.
    w_->format_answers = {-1};
    w_->findChild<QRadioButton*>("OutputType(3)")->click();
    QCOMPARE(w_->channel().Destination, kDestFile);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(2)")->isChecked());
  }

  // A report file that is a file of the project is asked about before the
  // report goes into it, and a Write file before it replaces another; the
  // question's Cancel brings the dialog back, and its answers count.
  void reportFileOverAnExistingFileIsAskedFirst() {
    const QDir src(QFileInfo(kSample).absolutePath());
    const QString copy = dir_->filePath("vb4");
    QVERIFY(QDir().mkpath(copy));
    for (const QString& name : src.entryList(QDir::Files))
      QVERIFY(QFile::copy(src.filePath(name), copy + "/" + name));
    file_answers_.push_back({ToStd(copy + "/INVENTRY.VBP"), ToStd(copy)});
    w_->Action("mFileOpen")->trigger();
    QVERIFY(!w_->IsAnalysing());
    const QString module = copy + "/INVENTRY.BAS";
    QFile m(module);
    QVERIFY(m.open(QIODevice::ReadOnly));
    const QByteArray before = m.readAll();
    m.close();

    std::vector<MessageRequest> asked;
    std::deque<MsgResult> answers;
    SetMessageAnswerer([&](const MessageRequest& r) {
      asked.push_back(r);
      if (answers.empty()) return DefaultAnswer(r.buttons);
      const MsgResult a = answers.front();
      answers.pop_front();
      return a;
    });
    // Text into the project's module: Cancel, then the dialog is cancelled.
    answers = {MsgResult::Cancel};
    w_->format_answers = {0};
    file_answers_.push_back({ToStd(module), ToStd(copy)});
    w_->findChild<QRadioButton*>("OutputType(2)")->click();
    QCOMPARE(asked.size(), size_t{1});
    QCOMPARE(asked[0].text,
             QString("INVENTRY.BAS is a file of the project. Do you want to add the report to its "
                     "end?"));
    QCOMPARE(asked[0].accept_caption, QString("Add"));
    QCOMPARE(w_->channel().Destination, kDestEnhanced);
    QVERIFY(m.open(QIODevice::ReadOnly));
    QCOMPARE(m.readAll(), before);
    m.close();

    // A Write file over an older report: Replace.
    const QString old = dir_->filePath("old.wri");
    QFile o(old);
    QVERIFY(o.open(QIODevice::WriteOnly));
    o.write("old");
    o.close();
    asked.clear();
    answers = {MsgResult::OK};
    w_->format_answers = {1};
    file_answers_.push_back({ToStd(old), ToStd(dir_->path())});
    w_->findChild<QRadioButton*>("OutputType(2)")->click();
    QCOMPARE(asked.size(), size_t{1});
    QCOMPARE(asked[0].accept_caption, QString("Replace"));
    QVERIFY2(asked[0].text.startsWith("A file named \"old.wri\" already exists"),
             qPrintable(asked[0].text));
    QCOMPARE(w_->channel().Destination, kDestFile);
    w_->RunReport(ReportCommand::Summary);
    QVERIFY(o.open(QIODevice::ReadOnly));
    QVERIFY(o.readAll() != "old");
    SetMessageAnswerer({});
  }

  // The project's title is one line above the "Report to" panel (which
  // would hide a second): centred under the icon when it fits there, in the
  // room beside the buttons when it is longer, else cut with an ellipsis and
  // whole in its tooltip.
  void theTitleShowsWholeAboveTheReportToPanel() {
    const QDir src(QFileInfo(kSample).absolutePath());
    for (const QString& name : src.entryList(QDir::Files))
      QVERIFY(QFile::copy(src.filePath(name), dir_->filePath(name)));
    auto* title = w_->findChild<QLabel*>("ProjectTitle");
    auto* icon = w_->findChild<QLabel*>("ProjectIcon");
    struct Case {
      const char* title;
      bool under_icon, whole;
    } cases[] = {{"Inventory", true, true},
                 {"SPG-NEWS for Windows", false, true},
                 {"An inventory of everything the shop has ever sold", false, false}};
    for (const Case& c : cases) {
      QFile vbp(dir_->filePath("INVENTRY.VBP"));
      QVERIFY(vbp.open(QIODevice::ReadOnly));
      QByteArray text = vbp.readAll();
      vbp.close();
      text.replace(QByteArray("Title=\"Inventory\""), QByteArray("Title=\"") + c.title + "\"");
      QFile out(dir_->filePath("T.VBP"));
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(text);
      out.close();
      w_->OpenProject(ToStd(dir_->filePath("T.VBP")));
      const QRect panel = w_->findChild<QWidget*>("W95Picture")->geometry();
      const QFontMetrics fm(title->font());
      const QRect shown = title->contentsRect();
      QVERIFY2(fm.horizontalAdvance(title->text()) <= shown.width(), c.title);
      QVERIFY2(title->height() >= fm.height(), c.title);
      QVERIFY2(!title->geometry().intersects(panel), c.title);
      QVERIFY2(
          !title->geometry().intersects(w_->findChild<QPushButton*>("ShowHypertext")->geometry()),
          c.title);
      QCOMPARE(title->text() == c.title, c.whole);
      QCOMPARE(title->toolTip(), c.whole ? QString() : QString(c.title));
      if (c.under_icon)
        QVERIFY2(std::abs(shown.center().x() + title->x() - icon->geometry().center().x()) <= 1,
                 c.title);
    }
  }

  // Files of the project that cannot be read were analysed as empty: the
  // status line says how many, in red, its tooltip which and why; a project
  // whose files all read keeps the hint there.
  void unreadableFilesAreNamedInTheStatusLine() {
    OpenSampleThroughMenu();
    auto* status = w_->findChild<QLabel*>("Label4");
    QCOMPARE(status->text(), QString("Press F1 for more information"));
    QVERIFY(status->toolTip().isEmpty());

    const QDir src(QFileInfo(kSample).absolutePath());
    const QString copy = dir_->filePath("vb4");
    QVERIFY(QDir().mkpath(copy));
    for (const QString& name : src.entryList(QDir::Files))
      if (name != "DETAIL.FRM" && name != "ITEM.CLS")
        QVERIFY(QFile::copy(src.filePath(name), copy + "/" + name));
    // DETAIL.FRM is missing; ITEM.CLS opens but does not read (the start
    // of a process' memory is never mapped: reading it fails, for root too).
    QVERIFY(QFile::link("/proc/self/mem", copy + "/ITEM.CLS"));
    w_->OpenProject(ToStd(copy + "/INVENTRY.VBP"));
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(status->text(), QString("2 files of the project could not be read"));
    QStringList details = status->toolTip().split('\n');
    details.sort();
    QCOMPARE(details, (QStringList{"DETAIL.FRM: not found", "ITEM.CLS: Input/output error"}));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    // The problem report lists them first.
    w_->ClickOutputType(0);
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->RunReport(ReportCommand::Problems);
    const QString report = w_->PlainDisplay(1)->Text();
    const int heading = report.indexOf("Files That Could Not Be Read (Analysed As Empty)");
    QVERIFY2(heading >= 0, qPrintable(report));
    QVERIFY(report.indexOf("DETAIL.FRM: not found", heading) > heading);
    QVERIFY(report.indexOf("ITEM.CLS: Input/output error", heading) > heading);
    QVERIFY(heading < report.indexOf("Basic Files Saved As Binary"));

    // The next project starts from the hint again.
    OpenSampleThroughMenu();
    QCOMPARE(status->text(), QString("Press F1 for more information"));
    QVERIFY(status->toolTip().isEmpty());
  }

  void printedReportIsAPdf() {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext is not installed");
    OpenSampleThroughMenu();
    const QString pdf = dir_->filePath("summary.pdf");
    w_->printer().SetPdfFile(pdf);
    w_->findChild<QRadioButton*>("OutputType(1)")->click();
    QCOMPARE(w_->channel().Destination, kDestPrinter);
    w_->RunReport(ReportCommand::Summary);
    QVERIFY(QFileInfo::exists(pdf));
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains("Project: INVENTRY.VBP"), qPrintable(text.left(200)));
    QVERIFY(text.contains("Project summary"));
    QVERIFY(text.contains("Korvalin 3.0.05 (16-bit)"));
  }

  void doubleClickFollowsTheOption() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->Action("mOptionsDblClick(0)")->trigger();
    QCOMPARE(ReadSettingInt(w_->settings(), "Options", "DblClick", -1), 0);
    const int row = RowOfProc(2);
    QListWidgetItem* item = Grid()->item(row);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {},
                      Grid()->visualItemRect(item).center());
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {},
                       Grid()->visualItemRect(item).center());
    QVERIFY(w_->PlainDisplay(1) && w_->PlainDisplay(1)->isVisible());
    const std::string name = ProcedureDisplayName(w_->analysis().Procs[2]);
    QVERIFY(w_->PlainDisplay(1)->Text().contains(QString::fromStdString(name)));

    // The other option: the procedure details window.
    w_->Action("mOptionsDblClick(1)")->trigger();
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {},
                       Grid()->visualItemRect(item).center());
    QWidget* details = w_->findChild<QWidget*>("ProcData");
    QVERIFY(details && details->isVisible());
    // The other windows of the main window open from their buttons and menus.
    w_->findChild<QPushButton*>("ShowIdentDet")->click();
    QVERIFY(w_->findChild<QWidget*>("IdentData") &&
            w_->findChild<QWidget*>("IdentData")->isVisible());
    w_->findChild<QPushButton*>("ShowHypertext")->click();
    QVERIFY(CurrentHyperTextForm() && CurrentHyperTextForm()->isVisible());
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));
  }

  void minimisingHidesTheOtherWindows() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    w_->RunReport(ReportCommand::Summary);
    w_->findChild<QRadioButton*>("DisplayNr(3)")->click();
    w_->RunReport(ReportCommand::DLLs);
    MsgForm* one = w_->PlainDisplay(1);
    MsgForm* three = w_->PlainDisplay(3);
    QVERIFY(one->isVisible() && three->isVisible());
    QVERIFY(!w_->PlainDisplay(2));
    w_->setWindowState(Qt::WindowMinimized);
    QVERIFY(!one->isVisible() && !three->isVisible());
    w_->setWindowState(Qt::WindowNoState);
    QVERIFY(one->isVisible() && three->isVisible());
  }

  void projectNamedOnTheCommandLine() {
    const CommandLine cmd =
        ParseCommandLine({"/usedebugwin", ToStd(kSample)}, ToStd(QDir::currentPath()));
    w_->Startup(cmd);
    w_->OpenProject(cmd.ProjectFile);
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(w_->channel().Destination, kDestDebug);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(4)")->isChecked());

    w_->RefreshMenu(w_->findChild<QMenu*>("mOptions"));
    QVERIFY(w_->Action("mOutputSwitch(4)")->isChecked());
    QVERIFY(w_->Action("mOutputSwitch(4)")->isEnabled());

    // The program itself, started with the project: its pictures show the
    // analysed project.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(KORVALIN_DESKTOP_PATH,
            {"--ini", dir_->filePath("cli.ini"), "--screenshot", dir_->filePath("shots"), kSample});
    QVERIFY(p.waitForFinished(120000));
    QCOMPARE(p.exitCode(), 0);
    for (const char* shot : {"02-project-analysed", "20-filedata-form", "24-procdata",
                             "25-identdata", "35-find", "42-hypertext", "50-super"})
      QVERIFY2(QFileInfo::exists(dir_->filePath(QStringLiteral("shots/%1.png").arg(shot))), shot);
  }

  void everyReportMenuItemWritesAReport() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    // The option dialogs are confirmed as they stand.
    int dialogs = 0;
    SetDialogDriver([&dialogs](QDialog* d) {
      ++dialogs;
      if (auto* ok = d->findChild<QPushButton*>("OK"))
        ok->click();
      else
        d->accept();
    });
    ClickRow(FileList(), RowOfFile("MAIN.FRM"));
    ClickRow(
        Grid(),
        RowOfProc(
            w_->analysis().Files[FileList()->currentItem()->data(Qt::UserRole).toInt()].FirstProc +
            1));
    const char* items[] = {
        "mReportFile",         "mReportProcedure",    "mReportFileTree",   "mProjectTreeType(0)",
        "mProjectTreeType(1)", "mProjectTreeType(2)", "mProjectListFiles", "mProjectListProcedures",
        "mProjectListVars",    "mNeedlessGlobals",    "mReportDLLs",       "mProjectProblems",
        "mReportProject"};
    for (const char* item : items) {
      if (w_->PlainDisplay(1)) w_->PlainDisplay(1)->SetText(QString());
      QVERIFY2(w_->Action(item), item);
      w_->RefreshMenu(w_->findChild<QMenu*>("mReport"));
      QVERIFY2(w_->Action(item)->isEnabled(), item);
      w_->Action(item)->trigger();
      QVERIFY2(w_->PlainDisplay(1), item);
      const QString text = w_->PlainDisplay(1)->Text();
      QVERIFY2(text.contains("Korvalin 3.0.05 (16-bit)"), item);
      QVERIFY2(text.split('\n').size() > 4, item);
    }
    QCOMPARE(dialogs, 3);  // List files, List procedures, List variables
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(" | ")));

    // Alt+click on a procedure: its call tree.
    w_->PlainDisplay(1)->SetText(QString());
    const int row = RowOfProc(2);
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::AltModifier,
                      Grid()->visualItemRect(Grid()->item(row)).center());
    QVERIFY(w_->PlainDisplay(1)->Text().contains(
        QString::fromStdString(ProcedureDisplayName(w_->analysis().Procs[2]))));
    SetDialogDriver({});
  }

  void editorReportIsHandedOverAndDisplayReturns() {
    OpenSampleThroughMenu();
    const QString rtf = dir_->filePath("summary.rtf");
    w_->format_answers = {2};
    file_answers_.push_back({ToStd(rtf), ToStd(dir_->path())});
    w_->findChild<QRadioButton*>("OutputType(3)")->click();
    QCOMPARE(w_->channel().Destination, kDestEditor);
    w_->RunReport(ReportCommand::Summary);
    QCOMPARE(w_->opened, QStringList{"associated:" + rtf});
    QFile f(rtf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("{\\rtf"));
    QVERIFY(bytes.contains("Project summary"));
    // The next report goes to the display again (enhanced, as at start).
    QCOMPARE(w_->channel().Destination, kDestEnhanced);
    QVERIFY(w_->findChild<QRadioButton*>("OutputType(0)")->isChecked());

    // With "RTF editor is MS Word" the word processor gets the file.
    w_->Action("mOutputUseWord")->trigger();
    QVERIFY(ReadSettingBool(w_->settings(), "Output", "WinWord", false));
    w_->format_answers = {2};
    file_answers_.push_back({ToStd(rtf), ToStd(dir_->path())});
    w_->findChild<QRadioButton*>("OutputType(3)")->click();
    w_->RunReport(ReportCommand::DLLs);
    QCOMPARE(w_->opened.last(), "word:" + rtf);
  }

  void dullGrayRecolours() {
    QCOMPARE(w_->centralWidget()->palette().color(QPalette::Window), QColor(255, 255, 224));
    w_->Action("mGray")->trigger();
    QCOMPARE(w_->centralWidget()->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY(ReadSettingBool(w_->settings(), "Output", "Gray", false));
    OpenSampleThroughMenu();
    w_->RunReport(ReportCommand::Summary);
    QCOMPARE(w_->EnhancedDisplay(1)->palette().color(QPalette::Window), QColor(192, 192, 192));
  }

  void keysOnTheLists() {
    OpenSampleThroughMenu();
    w_->Action("mEnhancedDisplay")->setChecked(false);
    // Enter on a file with the report option: the file report.
    w_->Action("mOptionsDblClick(0)")->trigger();
    ClickRow(FileList(), RowOfFile("INVENTRY.BAS"));
    FileList()->setFocus();
    QTest::keyClick(FileList(), Qt::Key_Return);
    QVERIFY(w_->PlainDisplay(1) && w_->PlainDisplay(1)->Text().contains("INVENTRY.BAS"));
    // Enter on a picture file: the message for a file without information.
    messages_.clear();
    ClickRow(FileList(), RowOfFile("COMDLG16.OCX"));
    QTest::keyClick(FileList(), Qt::Key_Return);
    QCOMPARE(messages_, QStringList{"Sorry, no information available on VBX or OCX files!"});
    // Ctrl+H on a source file selects its first procedure.
    const int row = RowOfFile("ITEM.CLS");
    const int32_t file = FileList()->item(row)->data(Qt::UserRole).toInt();
    FileList()->setCurrentRow(row);
    messages_.clear();
    QTest::keyClick(FileList(), Qt::Key_H, Qt::ControlModifier);
    QCOMPARE(Grid()->currentItem()->data(Qt::UserRole).toInt(),
             w_->analysis().Files[file].FirstProc);
  }

  void f1OpensThePageOfTheFocus() {
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    auto* printer = w_->findChild<QRadioButton*>("OutputType(1)");
    printer->setFocus();
    QTest::keyClick(printer, Qt::Key_F1);
    HelpWindow* help = w_->findChild<HelpWindow*>("HelpWindow");
    QVERIFY(help && help->isVisible());
    QVERIFY2(help->CurrentPage().endsWith("/help/80.html"), qPrintable(help->CurrentPage()));
    FileList()->setFocus();
    QTest::keyClick(FileList(), Qt::Key_F1);
    QVERIFY2(help->CurrentPage().endsWith("/help/index.html"), qPrintable(help->CurrentPage()));
    QVERIFY(help->Browser()->toPlainText().contains("The main window"));
  }

  void f1OnAMenuItemOpensItsPage() {
    QMenu* file = w_->findChild<QMenu*>("mFile");
    file->popup(w_->mapToGlobal(QPoint(0, 0)));
    file->setActiveAction(w_->Action("mFileOpen"));
    QTest::keyClick(file, Qt::Key_F1);
    HelpWindow* help = w_->findChild<HelpWindow*>("HelpWindow");
    QVERIFY(help);
    QVERIFY2(help->CurrentPage().endsWith("/help/70.html"), qPrintable(help->CurrentPage()));
    QVERIFY(!file->isVisible());
  }

  void f1InAModalDialogOpensItsPage() {
    OpenSampleThroughMenu();
    QString page;
    SetDialogDriver([&page](QDialog* d) {
      QTest::keyClick(d, Qt::Key_F1);
      if (auto* help = d->findChild<HelpWindow*>()) page = help->CurrentPage();
      d->reject();
    });
    w_->Action("mProjectListFiles")->trigger();
    SetDialogDriver({});
    QVERIFY2(page.endsWith("/help/20.html"), qPrintable(page));
  }

  void positionIsSavedAtExitAndRestored() {
    w_->move(40, 50);
    const QPoint saved = w_->frameGeometry().topLeft();
    w_->close();
    const Settings& s = w_->settings();
    // 96 dpi: 15 twips a pixel.
    QCOMPARE(ReadSettingInt(s, "WindowPosition", "Project.Left", -1), saved.x() * 15);
    QCOMPARE(ReadSettingInt(s, "WindowPosition", "Project.Top", -1), saved.y() * 15);
    // A fixed window keeps its size.
    QCOMPARE(ReadSettingInt(s, "WindowPosition", "Project.Width", -1), -1);

    Analysis again;
    ProjectWindow next(again, s);
    next.Startup(CommandLine{});
    QCOMPARE(next.frameGeometry().topLeft(), saved);
  }
};

QTEST_MAIN(ProjectWindowTest)
#include "project_window_qtest.moc"
