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
#include "platform/printer.h"
#include "platform/text.h"

using namespace korvalin;

class PlatformTest : public QObject {
  Q_OBJECT

 private slots:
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

  void defaultExtensionOnlyWithoutOne() {
    QCOMPARE(ApplyDefaultExtension("/t/report", "txt"), std::string("/t/report.txt"));
    QCOMPARE(ApplyDefaultExtension("/t/report.rtf", "txt"), std::string("/t/report.rtf"));
    QCOMPARE(ApplyDefaultExtension("/t/v1.0/report", "wri"), std::string("/t/v1.0/report.wri"));
    QCOMPARE(ApplyDefaultExtension("", "txt"), std::string());
  }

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
    const QString odd = dir.filePath("a b; touch pwned");
    std::string err;
    QVERIFY(StartCommand("touch", {odd}, &err));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(odd), 10000);
    QVERIFY(!QFileInfo::exists(dir.filePath("pwned")));
    QVERIFY(!QFileInfo::exists("pwned"));
    QCOMPARE(SplitCommandLine("arj a \"my list.lst\" x"),
             (QStringList{"arj", "a", "my list.lst", "x"}));
    QVERIFY(!StartCommand("", {}, &err));
  }

  void printerFontDialogOffersFixedPitchFontsOf6To24Points() {
    PrinterFontSetting font;
    font.Name = "Courier New";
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
    QVERIFY(names->count() > 1);
    const PrinterFontSetting chosen = dialog.Font();
    QCOMPARE(chosen.Size, 24.0);
    QVERIFY(chosen.Bold);
    QVERIFY(!chosen.Italic);
  }

  void printingTwoColumnsAndPagesToPdf() {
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
    for (int i = 0; i < 120; ++i) printer.Print("line " + std::to_string(i), true);
    printer.NewPage();
    printer.Print("last page", true);
    printer.EndDoc();
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    QVERIFY2(QRegularExpression("Left +Right").match(text).hasMatch(), qPrintable(text.left(300)));
    QVERIFY(text.contains("line 119"));
    QVERIFY(pages.last().contains("last page"));
  }
};

QTEST_MAIN(PlatformTest)
#include "platform_qtest.moc"
