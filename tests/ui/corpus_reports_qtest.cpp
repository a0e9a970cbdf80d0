// Two real projects of the corpus opened as a user opens them, and every
// report of the Report menu sent to every destination: both displays, a text
// file, an RTF file (read back by LibreOffice when it is installed) and the
// printer as a PDF file. Skips when the corpus is not there.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>

#include "persistence/command_line.h"
#include "persistence/settings.h"
#include "platform/file_dialogs.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "ui/dialog_common.h"
#include "ui/msg_form.h"
#include "ui/project_window.h"
#include "ui/xmessage_form.h"

using namespace korvalin;

namespace {

class CorpusWindow : public ProjectWindow {
 public:
  using ProjectWindow::ProjectWindow;
  int next_format = 0;
  QStringList opened;
  bool AskOutputFormat(int& format) override {
    format = next_format;
    return true;
  }
  EditorStart OpenWithAssociatedProgram(const std::string& path, std::string*) override {
    opened << QString::fromStdString(path);
    return EditorStart::Started;
  }
};

const char* const kReportItems[] = {
    "mReportFile",         "mReportProcedure",    "mReportFileTree",   "mProjectTreeType(0)",
    "mProjectTreeType(1)", "mProjectTreeType(2)", "mProjectListFiles", "mProjectListProcedures",
    "mProjectListVars",    "mNeedlessGlobals",    "mReportDLLs",       "mProjectProblems",
    "mReportProject"};

}  // namespace

class CorpusReportsTest : public QObject {
  Q_OBJECT

 private:
  QStringList messages_;
  std::string next_file_;

 private slots:
  void initTestCase() {
    SetMessageAnswerer([this](const MessageRequest& r) {
      messages_ << r.text;
      return DefaultAnswer(r.buttons);
    });
    SetFileDialogAnswerer([this](const FileDialogRequest&) {
      FileDialogResult r;
      r.path = next_file_;
      r.folder = QFileInfo(QString::fromStdString(next_file_)).absolutePath().toStdString();
      return r;
    });
    SetDialogDriver([](QDialog* d) {
      if (auto* ok = d->findChild<QPushButton*>("OK"))
        ok->click();
      else
        d->accept();
    });
  }

  void everyReportToEveryDestination_data() {
    QTest::addColumn<QString>("project");
    QTest::newRow("vb3 spgnews") << "vb3/spgnews/SPGNEWS.MAK";
    QTest::newRow("vb4 deepskies") << "vb4/deepskies/DSWIN.MAK";
  }

  void everyReportToEveryDestination() {
    QFETCH(QString, project);
    const QString path = QStringLiteral(KORVALIN_CORPUS_DIR "/") + project;
    if (!QFileInfo::exists(path)) QSKIP("the corpus is not here");
    QTemporaryDir dir;
    Analysis a;
    CorpusWindow w(a, Settings{dir.filePath("KORVALIN.INI").toStdString()});
    w.Startup(CommandLine{});
    w.show();
    messages_.clear();
    w.OpenProject(path.toStdString());
    QCOMPARE(w.GaugeText(), QString("Ready!"));
    QCOMPARE(a.AnalysisPhase, 2);
    auto* files = w.findChild<QListWidget*>("FileList");
    auto* grid = w.findChild<QListWidget*>("Grid");
    QVERIFY(files->count() > 5 && grid->count() > 5);
    // Select a source file and one of its procedures for the reports that
    // need a selection.
    for (int i = 0; i < files->count(); ++i) {
      const int32_t f = files->item(i)->data(Qt::UserRole).toInt();
      if (a.Files[f].IsSource && !a.Files[f].SavedAsBinary && a.Files[f].FirstProc > 0) {
        files->setCurrentRow(i);
        emit files->itemClicked(files->item(i));
        break;
      }
    }
    QVERIFY(grid->currentItem());

    auto run_all = [&](const QString& where, bool trees) {
      for (const char* item : kReportItems) {
        // The call trees of a whole project can run to a million lines;
        // LibreOffice takes minutes over them.
        if (!trees &&
            (QByteArray(item) == "mReportFileTree" || QByteArray(item) == "mProjectTreeType(0)"))
          continue;
        w.RefreshMenu(w.findChild<QMenu*>("mReport"));
        QVERIFY2(w.Action(item)->isEnabled(), item);
        w.Action(item)->trigger();
        // A whole project's call tree may pass the byte bound of a report
        // (spgnews's file tree is 99 MB): that message, and only that one,
        // is expected of the two whole-project trees.
        if (QByteArray(item) == "mReportFileTree" || QByteArray(item) == "mProjectTreeType(0)")
          messages_.removeIf(
              [](const QString& m) { return m.startsWith("The report was cut off at 64 MiB"); });
      }
      QVERIFY2(messages_.isEmpty(), qPrintable(where + ": " + messages_.join(" | ")));
    };

    // Plain display: each report replaces the text of display 1.
    w.Action("mEnhancedDisplay")->setChecked(false);
    for (const char* item : kReportItems) {
      w.Action(item)->trigger();
      QVERIFY2(w.PlainDisplay(1)->Text().contains("Korvalin 3.0.05 (16-bit)"), item);
    }
    // Enhanced display.
    w.Action("mEnhancedDisplay")->setChecked(true);
    for (const char* item : kReportItems) {
      w.Action(item)->trigger();
      QVERIFY2(w.EnhancedDisplay(1)->LineCount() > 2, item);
      QVERIFY2(w.EnhancedDisplay(1)->CopyText().contains("Korvalin 3.0.05 (16-bit)"), item);
    }
    // A text file collects every report.
    const QString txt = dir.filePath("all.txt");
    w.next_format = 0;
    next_file_ = txt.toStdString();
    w.ClickOutputType(2);
    QCOMPARE(w.channel().Destination, kDestFile);
    run_all("text", true);
    QFile text_file(txt);
    QVERIFY(text_file.open(QIODevice::ReadOnly));
    QCOMPARE(text_file.readAll().count("Korvalin 3.0.05 (16-bit)"), qsizetype(13));

    // An RTF file: one document holding every report.
    const QString rtf = dir.filePath("all.rtf");
    w.next_format = 2;
    next_file_ = rtf.toStdString();
    w.ClickOutputType(2);
    run_all("rtf", false);
    QFile rtf_file(rtf);
    QVERIFY(rtf_file.open(QIODevice::ReadOnly));
    const QByteArray rtf_bytes = rtf_file.readAll();
    QVERIFY(rtf_bytes.startsWith("{\\rtf"));
    QVERIFY(rtf_bytes.trimmed().endsWith("}}"));
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (!soffice.isEmpty()) {
      QProcess p;
      p.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("lo"), "--headless",
                        "--convert-to", "txt:Text", "--outdir", dir.filePath("converted"), rtf});
      QVERIFY(p.waitForFinished(180000));
      QFile converted(dir.filePath("converted/all.txt"));
      QVERIFY(converted.open(QIODevice::ReadOnly));
      const QString back = QString::fromUtf8(converted.readAll());
      QCOMPARE(back.count("Korvalin 3.0.05 (16-bit)"), qsizetype(11));
    }

    // The printer, as a PDF file.
    if (!QStandardPaths::findExecutable("pdftotext").isEmpty()) {
      const QString pdf = dir.filePath("summary.pdf");
      w.printer().SetPdfFile(pdf);
      w.ClickOutputType(1);
      w.Action("mReportProject")->trigger();
      w.Action("mProjectProblems")->trigger();  // the second job replaces the file
      QProcess p;
      p.start("pdftotext", {pdf, "-"});
      QVERIFY(p.waitForFinished(30000));
      const QString printed = QString::fromUtf8(p.readAllStandardOutput());
      QVERIFY(printed.contains("Problem report"));
      QVERIFY(printed.contains("Korvalin 3.0.05 (16-bit)"));
    }
  }
};

QTEST_MAIN(CorpusReportsTest)
#include "corpus_reports_qtest.moc"
