// The analysis on its own thread: the window ends with the tables the engine
// gives on the caller's thread, the host calls reach the window on the
// user-interface thread, and Stop, a failure's question, closing the window
// and opening another project while the engine is in the middle of a file
// behave as they did when it ran on the user-interface thread.
//
// The engine is held in the middle of phase 2 by the analysis' test hook: it
// waits there until the test, running in the window's event loop, has done
// what it checks, so nothing depends on timing.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/analysis.h"
#include "persistence/command_line.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "persistence/settings.h"
#include "platform/file_dialogs.h"
#include "platform/message_box.h"
#include "support/recording_host.h"
#include "ui/analysis_worker.h"
#include "ui/file_data.h"
#include "ui/project_window.h"

using namespace korvalin;

namespace {

const QString kSample = QStringLiteral(KORVALIN_EXAMPLES_DIR "/vb4/INVENTRY.VBP");
const QString kOther = QStringLiteral(KORVALIN_EXAMPLES_DIR "/vb3/PHONEBK.MAK");
const QString kCorpusProject = QStringLiteral(KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP");

// Holds the engine at the first line of phase 2 until released; notes the
// thread each step ran on.
class EngineGate {
 public:
  EngineGate() {
    SetAnalysisFaultHook([this](const char* step) {
      std::unique_lock<std::mutex> lock(m_);
      if (std::string(step) == "ReadSourceLines") engine_thread_ = std::this_thread::get_id();
      if (!hold_ || std::string(step) != "AnalyzeFilePhase2") return;
      hold_ = false;
      reached_ = true;
      cv_.wait(lock, [this] { return released_; });
    });
  }
  ~EngineGate() {
    Release();
    SetAnalysisFaultHook({});
  }
  bool Reached() {
    std::lock_guard<std::mutex> lock(m_);
    return reached_;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }
  std::thread::id EngineThread() {
    std::lock_guard<std::mutex> lock(m_);
    return engine_thread_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool hold_ = true;
  bool reached_ = false;
  bool released_ = false;
  std::thread::id engine_thread_;
};

// Runs `act` in the window's event loop once the engine is held, then lets
// the engine go on. The timer lives as long as the test function.
class WhenHeld {
 public:
  WhenHeld(EngineGate& gate, std::function<void()> act) {
    QObject::connect(&timer_, &QTimer::timeout, [this, &gate, act] {
      if (done_ || !gate.Reached()) return;
      done_ = true;
      act();
      gate.Release();
    });
    timer_.start(2);
  }
  bool Done() const { return done_; }

 private:
  QTimer timer_;
  bool done_ = false;
};

// Notes the thread every host call of the window ran on.
class ThreadCheckingWindow : public ProjectWindow {
 public:
  using ProjectWindow::ProjectWindow;
  int calls_off_ui_thread = 0;
  int calls = 0;
  void Note() {
    ++calls;
    if (QThread::currentThread() != qApp->thread()) ++calls_off_ui_thread;
  }
  void FileListAdd(const std::string& row, int32_t file) override {
    Note();
    ProjectWindow::FileListAdd(row, file);
  }
  void SetCounter(Counter which, int64_t value) override {
    Note();
    ProjectWindow::SetCounter(which, value);
  }
  void GaugeAdd(int64_t value) override {
    Note();
    ProjectWindow::GaugeAdd(value);
  }
  void ShowPhase(const std::string& text) override {
    Note();
    ProjectWindow::ShowPhase(text);
  }
  void ShowProcedures() override {
    Note();
    ProjectWindow::ShowProcedures();
  }
};

std::string ToStd(const QString& s) {
  return s.toStdString();
}

QString Label(QWidget* w, const char* name) {
  return w->findChild<QLabel*>(name)->text();
}

}  // namespace

class AnalysisThreadTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<Analysis> analysis_;
  std::unique_ptr<ThreadCheckingWindow> w_;
  QStringList messages_;
  std::deque<MsgResult> answers_;
  int boxes_off_ui_thread_ = 0;

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    analysis_ = std::make_unique<Analysis>();
    w_ = std::make_unique<ThreadCheckingWindow>(*analysis_,
                                                Settings{ToStd(dir_->filePath("KORVALIN.INI"))});
    messages_.clear();
    answers_.clear();
    boxes_off_ui_thread_ = 0;
    SetMessageAnswerer([this](const MessageRequest& r) {
      if (QThread::currentThread() != qApp->thread()) ++boxes_off_ui_thread_;
      messages_ << r.text;
      if (answers_.empty()) return DefaultAnswer(r.buttons);
      const MsgResult a = answers_.front();
      answers_.pop_front();
      return a;
    });
    w_->Startup(CommandLine{});
    w_->show();
  }
  void cleanup() {
    w_.reset();
    SetMessageAnswerer({});
    SetFileDialogAnswerer({});
    SetAnalysisFaultHook({});
  }

  // The window's tables are the ones the engine gives when it runs on the
  // caller's thread, its counters the last values the engine showed, and
  // every host call ran on the user-interface thread while the engine ran
  // on another.
  void sameTablesAsOnTheCallersThread_data() {
    QTest::addColumn<QString>("project");
    QTest::newRow("sample") << kSample;
    QTest::newRow("corpus") << kCorpusProject;
  }
  void sameTablesAsOnTheCallersThread() {
    QFETCH(QString, project);
    if (!QFileInfo::exists(project)) QSKIP("the corpus is not there");
    Analysis direct;
    RecordingHost host;
    QVERIFY(OpenProject(direct, host, nullptr, Settings{ToStd(dir_->filePath("direct.ini"))}, false,
                        ToStd(project)));
    QCOMPARE(direct.AnalysisPhase, 2);

    EngineGate gate;
    gate.Release();
    w_->OpenProject(ToStd(project));
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(analysis_->AnalysisPhase, 2);
    QCOMPARE(TablesFingerprint(*analysis_), TablesFingerprint(direct));
    QVERIFY(gate.EngineThread() != std::thread::id());
    QVERIFY(gate.EngineThread() != std::this_thread::get_id());
    QVERIFY(w_->calls > 10);
    QCOMPARE(w_->calls_off_ui_thread, 0);

    // The counters show the engine's last values; the lists its rows.
    const std::pair<const char*, const char*> counters[] = {
        {"SetCounter 3", "SourceLines"},  // by the counters' order in engine_host.h
        {"SetCounter 5", "Procedures"},
        {"SetCounter 8", "iRefs"},
        {"SetCounter 0", "AllFiles"}};
    for (const auto& [prefix, label] : counters) {
      const std::vector<std::string> shown = host.CallsStartingWith(std::string(prefix) + " ");
      QVERIFY2(!shown.empty(), prefix);
      const std::string last = shown.back().substr(std::string(prefix).size() + 1);
      QCOMPARE(Label(w_.get(), label), QString::fromStdString(last));
    }
    QCOMPARE(w_->findChild<QListWidget*>("FileList")->count(),
             static_cast<int>(host.CallsStartingWith("FileListAdd ").size()));
    QCOMPARE(w_->findChild<QListWidget*>("Grid")->count(), direct.ProcCount);
  }

  // Stop clicked while the engine is in the middle of phase 2 ends the
  // analysis there; the window ran its event loop meanwhile (the click came
  // from a timer), and the project can be analysed again to the end.
  void stopInTheMiddleOfAFile() {
    EngineGate gate;
    WhenHeld held(gate, [this] {
      QVERIFY(w_->IsAnalysing());
      auto* stop = w_->findChild<QPushButton*>("StopButton");
      QVERIFY(stop->isVisible());
      QTest::mouseClick(stop, Qt::LeftButton);
    });
    w_->OpenProject(ToStd(kSample));
    QVERIFY(held.Done());
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(w_->GaugeText(), QString("User Break"));
    QVERIFY(analysis_->AnalysisPhase < 2);
    QVERIFY(w_->findChild<QPushButton*>("StopButton")->isHidden());

    w_->OpenProject(ToStd(kSample));
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(analysis_->AnalysisPhase, 2);
  }

  // A failing step asks once, on the user-interface thread, with the text
  // it always had; Ignore goes on to the end, Abort ends the analysis.
  void aFailureAsksOnce_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("complete");
    QTest::newRow("ignore") << static_cast<int>(MsgResult::Ignore) << true;
    QTest::newRow("abort") << static_cast<int>(MsgResult::Abort) << false;
  }
  void aFailureAsksOnce() {
    QFETCH(int, answer);
    QFETCH(bool, complete);
    std::atomic<bool> failed{false};
    SetAnalysisFaultHook([&failed](const char* step) {
      if (std::string(step) != "ReadSourceLines" || failed.exchange(true)) return;
      failed = true;
      throw std::runtime_error("disk on fire");
    });
    answers_.push_back(static_cast<MsgResult>(answer));
    w_->OpenProject(ToStd(kSample));
    QCOMPARE(messages_, QStringList{"An error occurred during analysis phase 1."});
    QCOMPARE(boxes_off_ui_thread_, 0);
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(analysis_->AnalysisPhase == 2, complete);
  }

  // While the engine runs, nothing of the window reads the tables: the
  // commands do nothing, the buttons and menus that would are off, and a
  // detail window of the last project was closed when the analysis began.
  void theTablesAreLeftAloneWhileTheEngineRuns() {
    w_->OpenProject(ToStd(kSample));
    auto* files = w_->findChild<QListWidget*>("FileList");
    files->setCurrentRow(0);
    w_->Action("mOptionsDblClick(1)")->setChecked(true);
    for (int i = 0; i < files->count() && !w_->findChild<FileDataWindow*>("FileData"); ++i) {
      files->setCurrentRow(i);
      w_->findChild<QPushButton*>("ShowFileDet")->click();
    }
    QWidget* details = w_->findChild<FileDataWindow*>("FileData");
    QVERIFY(details && details->isVisible());

    EngineGate gate;
    WhenHeld held(gate, [&] {
      QVERIFY(!details->isVisible());
      for (const char* b : {"ShowFileDet", "ShowProcDet", "ShowIdentDet", "ShowHypertext"})
        QVERIFY2(!w_->findChild<QPushButton*>(b)->isEnabled(), b);
      QVERIFY(!w_->findChild<QMenu*>("mView")->menuAction()->isEnabled());
      QVERIFY(!w_->findChild<QMenu*>("mReport")->menuAction()->isEnabled());
      w_->RefreshMenu(w_->findChild<QMenu*>("mFile"));
      QVERIFY(!w_->Action("mFileSaveAnalysis")->isEnabled());
      // A shortcut still reaches an item: it does nothing.
      w_->Action("mReportProject")->trigger();
      w_->RunReport(ReportCommand::Summary);
      QVERIFY(!w_->EnhancedDisplay(1) && !w_->PlainDisplay(1));
    });
    w_->OpenProject(ToStd(kSample));
    QVERIFY(held.Done());
    QCOMPARE(analysis_->AnalysisPhase, 2);
    QVERIFY(w_->findChild<QPushButton*>("ShowFileDet")->isEnabled());
    w_->RunReport(ReportCommand::Summary);
    QVERIFY(w_->EnhancedDisplay(1));
  }

  // Closing the window in the middle of the analysis stops it and closes the
  // window once the engine has returned.
  void closingTheWindowStopsTheAnalysis() {
    EngineGate gate;
    WhenHeld held(gate, [this] { QVERIFY(!w_->close()); });
    w_->OpenProject(ToStd(kSample));
    QVERIFY(held.Done());
    QVERIFY(!w_->IsAnalysing());
    QVERIFY(analysis_->UserBreak);
    QTRY_VERIFY(!w_->isVisible());
  }

  // Opening another project in the middle of an analysis stops it, then
  // analyses the other project to the end.
  void openingAnotherProjectStopsTheFirst() {
    EngineGate gate;
    WhenHeld held(gate, [this] { w_->OpenProject(ToStd(kOther)); });
    w_->OpenProject(ToStd(kSample));
    QVERIFY(held.Done());
    QVERIFY(!w_->IsAnalysing());
    QCOMPARE(w_->windowTitle(), QString("Korvalin 3.0 - PHONEBK.MAK"));
    QCOMPARE(w_->GaugeText(), QString("Ready!"));
    QCOMPARE(analysis_->AnalysisPhase, 2);
    Analysis direct;
    RecordingHost host;
    QVERIFY(OpenProject(direct, host, nullptr, Settings{ToStd(dir_->filePath("direct.ini"))}, false,
                        ToStd(kOther)));
    QCOMPARE(TablesFingerprint(*analysis_), TablesFingerprint(direct));
  }

  // A worker that goes while its job waits for an answer: the job gets the
  // cancelling button, the thread is joined, and nothing the job posted
  // reaches the host afterwards.
  void workerGoingWhileItsJobAsks() {
    RecordingHost ui;
    Analysis a;
    std::atomic<int> answer{-1};
    QObject context;
    {
      AnalysisWorker worker(&context, ui);
      worker.Start(
          a,
          [&answer](EngineHost& host) {
            host.FileListAdd("A.BAS", 1);
            answer = static_cast<int>(
                host.Message("Failed", "", MsgIcon::Exclamation, MsgButtons::AbortRetryIgnore));
            host.FileListAdd("B.BAS", 2);
          },
          [] { QFAIL("the job of a worker that went has no end to report"); });
      QVERIFY(worker.Running());
      // No event runs: the question stays unanswered until the worker goes.
    }
    QCOMPARE(answer.load(), static_cast<int>(MsgResult::Abort));
    QVERIFY(a.UserBreak);
    QCoreApplication::processEvents();
    QVERIFY(ui.calls.empty());
  }

  void cancellingAnswers() {
    const std::pair<MsgButtons, MsgResult> cases[] = {
        {MsgButtons::OK, MsgResult::OK},
        {MsgButtons::OKCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore, MsgResult::Abort},
        {MsgButtons::RetryCancel, MsgResult::Cancel},
    };
    for (const auto& [buttons, answer] : cases) QCOMPARE(CancellingAnswer(buttons), answer);
  }
};

QTEST_MAIN(AnalysisThreadTest)
#include "analysis_thread_qtest.moc"
