// The platform layer: filters of the file dialogs, default extensions, text
// conversion, starting a command without a shell, the printer font choice
// and printing through the channel's printer to a PDF file.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/file_dialogs.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/text.h"

using namespace korvalin;

// Qt Test runs each private slot as a test of its own. The slots share no members; each builds the
// folders, dialogs and printer it needs.
class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
  // The filter text alternates description and patterns, separated by bars. Each pattern is given
  // in lower and upper case, for file systems that tell them apart, and *.* becomes * so that
  // names without a dot match too. A pattern already in the description is kept, so it shows
  // twice. An empty filter falls back to all files.
  void filtersInTheBarForm() {
    struct Case {
      const char* filter;
      QStringList expected;
    };
    const Case cases[] = {
        {"Project files|*.vbp;*.mak|All files|*.*",
         {"Project files (*.vbp *.VBP *.mak *.MAK)", "All files (*)"}},
        {"Text file (*.txt)|*.txt", {"Text file (*.txt) (*.txt *.TXT)"}},
        {"", {"All files (*)"}},
    };
    for (const Case& c : cases) QCOMPARE(ConvertFilter(c.filter), c.expected);
  }

  // A Save dialog's choice of an existing file is asked about once with
  // Replace (or Add) and Cancel: always when the file belongs to the project,
  // else only when it is replaced. Cancel brings the dialog back at the same
  // file; a new file is never asked about.
  void writingOverAFileIsAskedFirst() {
    QTemporaryDir dir;
    const std::string there = dir.filePath("there.txt").toStdString();
    const std::string module = dir.filePath("MODULE1.BAS").toStdString();
    const std::string fresh = dir.filePath("new.txt").toStdString();
    // Only these two files are created. The third path stays free and stands for a new file.
    for (const std::string& f : {there, module}) {
      QFile file(QString::fromStdString(f));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("old");
    }
    struct Case {
      const char* what;
      std::string chosen;
      int flags;
      bool appends;
      const char* question;  // "" none
      const char* accept;
    };
    const QString folder = dir.path();
    // The %1 is filled with the folder when the texts are compared. For the project's module the
    // project question takes the place of the one about an existing file.
    const Case cases[] = {
        {"new file", fresh, kFileOverwritePrompt, false, "", ""},
        {"replaced", there, kFileOverwritePrompt, false,
         "A file named \"there.txt\" already exists in %1. Do you want to replace it?", "Replace"},
        {"added to", there, 0, true, "", ""},
        {"no prompt asked for", there, 0, false, "", ""},
        {"the project's, replaced", module, kFileOverwritePrompt, false,
         "MODULE1.BAS is a file of the project. Do you want to replace it?", "Replace"},
        {"the project's, added to", module, 0, true,
         "MODULE1.BAS is a file of the project. Do you want to add the report to its end?", "Add"},
    };
    for (const Case& c : cases) {
      // Both answers are tried even where no question is expected; there the answer must make no
      // difference.
      for (MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        std::vector<MessageRequest> asked;
        SetMessageAnswerer([&](const MessageRequest& r) {
          asked.push_back(r);
          return answer;
        });
        // The first dialog returns the chosen file and a second one returns an empty result. That
        // ends the exchange after a Cancel, which would otherwise bring the same file back again
        // and again.
        std::vector<FileDialogRequest> dialogs;
        SetFileDialogAnswerer([&](const FileDialogRequest& r) {
          dialogs.push_back(r);
          // The second time the user gives up.
          if (dialogs.size() > 1) return FileDialogResult{};
          return FileDialogResult{c.chosen, folder.toStdString()};
        });
        FileDialogRequest req;
        req.kind = FileDialogKind::Save;
        req.flags = c.flags;
        req.appends = c.appends;
        // The returned words go into the question after the file name; an empty string means the
        // file does not belong to the project.
        req.project_role = [&](const std::string& path) {
          return path == module ? std::string("a file of the project") : std::string();
        };
        const FileDialogResult r = RunFileDialog(nullptr, req);
        // Both answerers hold references to locals of this loop, so they are removed before the
        // checks, any of which can leave the function on failure.
        SetMessageAnswerer({});
        SetFileDialogAnswerer({});
        const bool asks = *c.question != 0;
        QVERIFY2(asked.size() == (asks ? 1u : 0u), c.what);
        if (asks) {
          QCOMPARE(asked[0].text, QString(c.question).arg(folder));
          QCOMPARE(asked[0].accept_caption, QString(c.accept));
          QCOMPARE(asked[0].buttons, MsgButtons::OKCancel);
        }
        // The file is taken when nothing was asked or the question was accepted. Otherwise the
        // path comes back empty and there were two dialogs.
        const bool written = !asks || answer == MsgResult::OK;
        QCOMPARE(r.path, written ? c.chosen : std::string());
        QCOMPARE(dialogs.size(), written ? size_t{1} : size_t{2});
        if (!written)
          QCOMPARE(dialogs[1].file_name,
                   QFileInfo(QString::fromStdString(c.chosen)).fileName().toStdString());
      }
    }
  }

  // Only a dot in the last part of the path counts as an extension, so v1.0/report still gets one.
  // An empty path stays empty.
  void defaultExtensionOnlyWithoutOne() {
    QCOMPARE(ApplyDefaultExtension("/t/report", "txt"), std::string("/t/report.txt"));
    QCOMPARE(ApplyDefaultExtension("/t/report.rtf", "txt"), std::string("/t/report.rtf"));
    QCOMPARE(ApplyDefaultExtension("/t/v1.0/report", "wri"), std::string("/t/v1.0/report.wri"));
    QCOMPARE(ApplyDefaultExtension("", "txt"), std::string());
  }

  // Bytes that form valid UTF-8 are read as such, so C3 B3 becomes one letter, while a lone F1 or
  // 80 is read as Windows-1252. The literals are split where the next letter is a hex digit and
  // would join the escape.
  void textFromTheTables() {
    // Windows-1252 bytes of a source file and UTF-8 names of files on disk.
    QCOMPARE(FromAnsi("Cmd_A\xf1"
                      "adir"),
             QString::fromUtf8("Cmd_Añadir"));
    QCOMPARE(FromAnsi("\x80 5"), QString::fromUtf8("€ 5"));
    QCOMPARE(FromAnsi("M\xc3\xb3"
                      "dulo1.bas"),
             QString::fromUtf8("Módulo1.bas"));
    QCOMPARE(FromAnsi("plain"), QString("plain"));
  }

  void commandsStartWithoutAShell() {
    QTemporaryDir dir;
    // A shell would split this name at the blank and the semicolon and run a second touch. Passed
    // as one argument, it must become a single file with exactly this name.
    const QString odd = dir.filePath("a b; touch pwned");
    std::string err;
    QVERIFY(StartCommand("touch", {odd}, &err));
    // The command runs on its own, so the file may appear only after StartCommand has returned.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(odd), 10000);
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
    QVERIFY(!QFileInfo::exists("pwned"));
    // Quotes keep a blank inside one argument and are themselves dropped.
    QCOMPARE(SplitCommandLine("arj a \"my list.lst\" x"),
             (QStringList{"arj", "a", "my list.lst", "x"}));
    QVERIFY(!StartCommand("", {}, &err));
  }

  void printerFontDialogOffersFixedPitchFontsOf6To24Points() {
    PrinterFontSetting font;
    font.Name = "Courier New";
    // This lies above the dialog's limit on purpose: the spin box must hold it at 24, and Font()
    // must return the limited value.
    font.Size = 40;
    font.Bold = true;
    PrinterFontDialog dialog(nullptr, font);
    auto* size = dialog.findChild<QSpinBox*>("FontSize");
    QCOMPARE(size->minimum(), 6);
    QCOMPARE(size->maximum(), 24);
    QCOMPARE(size->value(), 24);
    auto* names = dialog.findChild<QComboBox*>("FontName");
    QCOMPARE(names->currentText(), QString("Courier New"));
    for (int i = 1; i < names->count(); ++i)
      QVERIFY2(QFontDatabase::isFixedPitch(names->itemText(i)), qPrintable(names->itemText(i)));
    // The loop above starts at the second entry, so with fewer than two it would have checked
    // nothing.
    QVERIFY(names->count() > 1);
    const PrinterFontSetting chosen = dialog.Font();
    QCOMPARE(chosen.Size, 24.0);
    QVERIFY(chosen.Bold);
    QVERIFY(!chosen.Italic);
  }

  void printingTwoColumnsAndPagesToPdf() {
    // The printed text is read back with this external tool, so the test is skipped where it is
    // not installed.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty()) QSKIP("pdftotext is not installed");
    QTemporaryDir dir;
    const QString pdf = dir.filePath("job.pdf");
    QtPrinter printer(nullptr);
    printer.SetPdfFile(pdf);
    printer.SetFont("Courier New", 10, false, false);
    const double half = printer.PrintableWidth() / 2;
    QVERIFY(half > 1440);  // more than an inch on either side
    // A two-column line as the channel prints it: the right column at half
    // the printable width.
    printer.Print("Left", false);
    QVERIFY(printer.CurrentX() > 0 && printer.CurrentX() < half);
    printer.SetCurrentX(half);
    printer.Print("Right", true);
    QCOMPARE(printer.CurrentX(), 0.0);
    // At ten points a line, 120 lines need about 1200 points, more than the 842 of an A4 page, so
    // the printer has to break the page by itself. With the explicit new page that makes at least
    // three.
    for (int i = 0; i < 120; ++i) printer.Print("line " + std::to_string(i), true);
    printer.NewPage();
    printer.Print("last page", true);
    // The job has to be finished before the PDF is read by another process.
    printer.EndDoc();
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // pdftotext ends each page with a form feed; the empty piece after the last one must not count
    // as a page.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QVERIFY2(QRegularExpression("Left +Right").match(text).hasMatch(), qPrintable(text.left(300)));
    QVERIFY(text.contains("line 119"));
    QVERIFY(pages.last().contains("last page"));
  }
};

// The macro supplies main with the application object that the dialog and fonts need. The moc
// output is included after it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(PlatformTest)
#include "platform_qtest.moc"
