// The Archive dialog on the offscreen platform: the rows and their
// selection for an analysed sample, adding files and list files, the list
// file written by "List files only", and packing with Debian's arj (through
// the terminal the dialog starts it in) and 7z (typed as the PKZIP command).
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "ui/archive_window.h"
#include "ui/window_fixture.h"

using namespace korvalin;

namespace {

// Walks the rows by index, so the texts come out in list order, whatever order the rows were
// selected in; the tests compare them with ordered lists. With nothing selected the result is
// empty.
QStringList SelectedTexts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) out << list->item(i)->text();
  return out;
}

// Looks the button up by object name, at any depth below the dialog, not by its caption. It gives
// null when no button has that name; rowsAndControls checks for this, while the other tests use
// the result directly.
QPushButton* Button(QDialog* d, const char* name) {
  return d->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; callers pass string
  // literals. The value need only live through the call, as setenv copies it.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    // Tells a variable that was not set from one set to an empty string, since both leave old_
    // empty. The old text is copied before setenv, which may invalidate the pointer that getenv
    // gave.
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Puts the old state back even when a failed check returns early from the test. A variable that
  // did not exist before is removed rather than left empty.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Blocks until the program ends or 20 seconds have passed. Error output follows the normal output,
// so an archiver's complaint shows up in the failure message of the test that prints the listing.
QString Listing(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(20000);
  return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

}  // namespace

// The analysis is made once and shared by the tests, each of which builds its own dialogs; a
// selection or an added row therefore does not carry over from one test to the next.
class ArchiveDialogTest : public QObject {
  Q_OBJECT

  Analysis phonebook_;
  std::string vb3_;

 private slots:
  // Qt Test runs this before the other slots, and a failure here keeps them from running, so they
  // can rely on phonebook_ and vb3_ being filled.
  void initTestCase() {
    QVERIFY(AnalyseExample("vb3/PHONEBK.MAK", phonebook_));
    // Expected rows are compared as plain strings, so the folder must be spelled as in the
    // analysed paths: absolute, with links and dot parts resolved.
    vb3_ = std::filesystem::canonical(std::string(KORVALIN_EXAMPLES_DIR) + "/vb3").string();
  }

  // The phone book, analysed: its files in the main window's order, the
  // project file last; every source and picture file selected, the control
  // and the libraries not.
  void rowsAndControls() {
    ArchiveDialog d(nullptr, phonebook_, {});
    QCOMPARE(d.windowTitle(), QString("Archive Project Files"));
    QCOMPARE(d.objectName(), QString("Archive"));
    const QString dir = QString::fromStdString(vb3_);
    // listFilesOnly picks rows from this list by number: counting from 0, FIND.FRM is row 4 and
    // PHONEBK.MAK row 10. A change of the order here must be carried over there.
    QCOMPARE(
        ListTexts(d.FileList()),
        QStringList({dir + "/ABOUT.FRM", dir + "/ABOUT.FRX", "/WINDOWS/SYSTEM/CMDIALOG.VBX",
                     dir + "/CONSTANT.TXT", dir + "/FIND.FRM", "KERNEL", dir + "/PHONEBK.BAS",
                     dir + "/PHONEBK.FRM", dir + "/PHONEBK.FRX", "USER", dir + "/PHONEBK.MAK"}));
    QCOMPARE(SelectedTexts(d.FileList()),
             QStringList({dir + "/ABOUT.FRM", dir + "/ABOUT.FRX", dir + "/CONSTANT.TXT",
                          dir + "/FIND.FRM", dir + "/PHONEBK.BAS", dir + "/PHONEBK.FRM",
                          dir + "/PHONEBK.FRX", dir + "/PHONEBK.MAK"}));
    QCOMPARE(d.FileList()->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(d.ARJCommand()->text(), QString("ARJ a -jm -q"));
    QCOMPARE(d.ZIPCommand()->text(), QString("PKZIP -ex -P "));
    QCOMPARE(d.ListFile()->text(), QString("(temporary)"));
    // The dialog has not been shown yet, so isVisible would be false for every child. isVisibleTo
    // asks whether the button would appear once the dialog does.
    QVERIFY(!d.ListFilesOnlyButton()->isVisibleTo(&d));
    struct Caption {
      const char* name;
      const char* text;
    };
    for (const Caption& c :
         {Caption{"Add", "A&dd files..."}, Caption{"DOIT(0)", "Pack &ARJ..."},
          Caption{"DOIT(1)", "Pack &PKZIP..."}, Caption{"SelectListFile", "&Select..."},
          Caption{"ListFilesOnly", "List files onl&y"}, Caption{"Cancel", "Cancel"}}) {
      QPushButton* b = Button(&d, c.name);
      // Stops with the name of the missing button before the next line uses the pointer.
      QVERIFY2(b, c.name);
      QCOMPARE(b->text(), QString(c.text));
    }
    QVERIFY(Button(&d, "DOIT(0)")->isDefault());
    for (const char* label : {"A&RJ Command:", "PK&ZIP Command:", "&List file:"}) {
      bool found = false;
      for (QLabel* l : d.findChildren<QLabel*>()) found = found || l->text() == label;
      QVERIFY2(found, label);
    }
    // A click toggles a row.
    QListWidget* list = d.FileList();
    // Rows have dependable positions only once the dialog is shown and its pending events are
    // handled; the click below needs those positions.
    d.show();
    QApplication::processEvents();
    // The rectangle is in the viewport's coordinates, which is why the clicks go to the viewport
    // and not to the list widget itself.
    const QRect about = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, about.center());
    QVERIFY(!list->item(0)->isSelected());
    // The neighbour must stay selected: a list in the ordinary extended mode would drop the other
    // rows on a plain click.
    QVERIFY(list->item(1)->isSelected());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, about.center());
    QVERIFY(list->item(0)->isSelected());
    QVERIFY(Screenshot(&d, "archive"));
  }

  void addingFilesAndListFiles() {
    const std::string dir = MakeTempFolder();
    for (const char* name : {"a.bas", "b c.frm", "d.txt", "one.bas"})
      QVERIFY(WriteBytes(dir + "/" + name, "x"));
    std::filesystem::create_directory(dir + "/sub");
    QVERIFY(WriteBytes(dir + "/sub/two.frm", "x"));
    // Covers DOS line ends, a backslash in a path and an empty last line. Two rows must come of
    // it, the second as sub/two.frm below the list file's folder.
    QVERIFY(WriteBytes(dir + "/extra.lst", "one.bas\r\nsub\\two.frm\r\n\r\n"));

    ArchiveDialog d(nullptr, phonebook_, {});
    // The rows of the phone book come first, so mid(before) gives just the added ones.
    const int before = d.FileList()->count();
    FileDialogRecorder dialogs;
    // Three names chosen at once: the folder, then the names; one holds a
    // blank.
    FileDialogResult three;
    // Cutting this at every blank would give four names, "b" and "c.frm" among them, where three
    // files were chosen.
    three.path = dir + " a.bas b c.frm d.txt";
    three.folder = dir;
    FileDialogResult again;
    again.path = dir + "/a.bas";
    again.folder = dir;
    FileDialogResult other_case;
    // No file with this spelling was created, so it can only count as listed already if names are
    // compared without regard to case.
    other_case.path = dir + "/A.BAS";
    other_case.folder = dir;
    // One entry is used for each click on Add: the three results serve the first three clicks and
    // the answer serves the fourth.
    dialogs.results = {three, again, other_case};
    dialogs.answers = {dir + "/extra.lst"};
    QTest::mouseClick(Button(&d, "Add"), Qt::LeftButton);
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].title, std::string("Add files to packing list"));
    QCOMPARE(dialogs.asked[0].kind, FileDialogKind::OpenMany);
    QCOMPARE(dialogs.asked[0].filter,
             std::string("Basic files|*.bas; *.frm; *.glb|VB files|*.bas; *.frm; *.glb; *.txt; "
                         "*.mak; *.vbx; *.dll|List files|*.lst|All files|*.*"));
    QCOMPARE(dialogs.asked[0].flags,
             kFileMustExist | kFilePathMustExist | kFileHideReadOnly | kFileAllowMultiSelect);
    QCOMPARE(dialogs.asked[0].default_ext, std::string());
    const QString q = QString::fromStdString(dir);
    QCOMPARE(ListTexts(d.FileList()).mid(before),
             QStringList({q + "/a.bas", q + "/b c.frm", q + "/d.txt"}));
    // Added rows stand at the end of the list, so if they are selected they are the last three of
    // the selected texts.
    QCOMPARE(SelectedTexts(d.FileList()).mid(SelectedTexts(d.FileList()).size() - 3),
             QStringList({q + "/a.bas", q + "/b c.frm", q + "/d.txt"}));

    // A file already listed adds nothing, named in another case neither.
    QTest::mouseClick(Button(&d, "Add"), Qt::LeftButton);
    QCOMPARE(d.FileList()->count(), before + 3);
    QTest::mouseClick(Button(&d, "Add"), Qt::LeftButton);
    QCOMPARE(d.FileList()->count(), before + 3);

    // A list file adds its lines, joined to its own folder.
    QTest::mouseClick(Button(&d, "Add"), Qt::LeftButton);
    QCOMPARE(ListTexts(d.FileList()).mid(before + 3),
             QStringList({q + "/one.bas", q + "/sub/two.frm"}));
    QVERIFY(d.FileList()->item(d.FileList()->count() - 1)->isSelected());
  }

  // A file added in a project of another code page: the row holds the name
  // in that page where it can (Polish ł in Windows-1250), as it is where it
  // cannot (ñ, which 1250 lacks; read as 1252 its byte would be 1250's ń),
  // and the list file names each file as it is on disk.
  void addingFilesInTheProjectsCodePage() {
    const std::string dir = MakeTempFolder();
    // The literal is split after \xB1 because a hex escape takes in every hex digit that follows,
    // and the "a" of "a.txt" is one.
    const std::string spain = dir + "/Espa\xC3\xB1" "a.txt", poland = dir + "/\xC5\x81" "odz.txt";
    QVERIFY(WriteBytes(spain, "x"));
    QVERIFY(WriteBytes(poland, "x"));
    struct Case {
      int page;
      std::string poland_row;  // the row's bytes for Łodz
    };
    // Ł is byte A3 in page 1250, so only that row changes. Pages 932 and 1252 have no Ł, and the
    // row keeps the UTF-8 name, bytes C5 81.
    const Case cases[] = {{1250, dir + "/\xA3odz.txt"}, {932, poland}, {1252, poland}};
    for (const Case& c : cases) {
      Analysis a;
      // An analysis with nothing but a code page gives a dialog without rows, so the two added
      // files are rows 0 and 1.
      a.ProjectInfo.CodePage = c.page;
      ArchiveDialog d(nullptr, a, {});
      FileDialogRecorder dialogs;
      FileDialogResult two;
      two.path = dir + " Espa\xC3\xB1" "a.txt \xC5\x81" "odz.txt";
      two.folder = dir;
      dialogs.results = {two};
      QTest::mouseClick(Button(&d, "Add"), Qt::LeftButton);
      QCOMPARE(d.model().FileList.size(), size_t(2));
      // Page 1252 is the one of the three that has ñ, as the single byte F1; with 1250 and 932 the
      // row keeps the two UTF-8 bytes.
      const std::string spain_row = c.page == 1252 ? dir + "/Espa\xF1" "a.txt" : spain;
      QCOMPARE(d.model().FileList[0].Path, spain_row);
      QCOMPARE(d.model().FileList[1].Path, c.poland_row);
      SelectListFile(d.model(), dir + "/files.lst");
      NullHost host;
      QVERIFY(!WriteListFile(d.model(), host).empty());
      // Rows and list file differ on purpose: with page 1250 the row reads \xA3odz.txt, but the
      // file must hold the UTF-8 name, as an archiver could not open the other.
      QCOMPARE(ReadBytes(dir + "/files.lst"), spain + "\n" + poland + "\n");
    }
  }

  void listFilesOnly() {
    const std::string dir = MakeTempFolder();
    const std::string lst = dir + "/files.lst";
    ArchiveDialog d(nullptr, phonebook_, {});
    FileDialogRecorder dialogs;
    dialogs.answers = {lst};
    QTest::mouseClick(Button(&d, "SelectListFile"), Qt::LeftButton);
    QCOMPARE(dialogs.asked[0].title, std::string("Save file list to"));
    QCOMPARE(dialogs.asked[0].filter, std::string("List file|*.lst|All files|*.*"));
    QCOMPARE(dialogs.asked[0].default_ext, std::string("lst"));
    QCOMPARE(dialogs.asked[0].flags, kFileOverwritePrompt | kFileHideReadOnly);
    QCOMPARE(d.ListFile()->text(), QString::fromStdString(lst));
    // The button was hidden while the list file was "(temporary)"; choosing a real file brings it
    // out.
    QVERIFY(d.ListFilesOnlyButton()->isVisibleTo(&d));

    // Nothing selected: no list comes back and the dialog stays.
    d.FileList()->clearSelection();
    // Shown first so that the visibility check after the click can tell a dialog that stayed open
    // from one that closed.
    d.show();
    QTest::mouseClick(d.ListFilesOnlyButton(), Qt::LeftButton);
    QVERIFY(d.isVisible());
    // Rejected is also the value a dialog starts with, so this says only that it was not accepted;
    // the visibility check shows that it was not closed either.
    QCOMPARE(d.result(), int(QDialog::Rejected));

    // Two rows: the file holds their paths, one a line, in list order.
    d.FileList()->item(4)->setSelected(true);   // FIND.FRM
    d.FileList()->item(10)->setSelected(true);  // the project
    QTest::mouseClick(d.ListFilesOnlyButton(), Qt::LeftButton);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    // The whole file is compared, so the last path needs its newline too, and none of the rows
    // selected at the start may remain.
    QCOMPARE(ReadBytes(lst), vb3_ + "/FIND.FRM\n" + vb3_ + "/PHONEBK.MAK\n");
  }

  // Pack &ARJ... with the typed ARJ command, started in a terminal window of
  // its own: here a stand-in terminal that answers the archiver's questions.
  void packsWithArjInATerminal() {
    if (QStandardPaths::findExecutable("arj").isEmpty()) QSKIP("arj is not installed");
    const std::string dir = MakeTempFolder();
    const std::string terminal = dir + "/x-terminal-emulator";
    // The script drops a leading -e, then records its arguments in a file beside itself before
    // running them, so that record exists even if the archiver fails. The endless "y" keeps the
    // archiver from waiting for a key.
    QVERIFY(WriteBytes(terminal,
                       "#!/bin/sh\n[ \"$1\" = -e ] && shift\necho \"$@\" > \"$0.args\"\n"
                       "yes y | \"$@\"\n"));
    // Without the execute bit the search through PATH would pass over the script.
    std::filesystem::permissions(terminal, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    ScopedEnv env_path("PATH", dir + ":" + (path ? path : "/usr/bin:/bin"));
    // Makes the temporary list file land in this folder, which the check for a path starting with
    // "/ARC" below it relies on.
    ScopedEnv env_tmp("TMPDIR", dir);
    ScopedEnv env_display("DISPLAY", ":7");  // a terminal opens only on a display

    const std::string archive = dir + "/PHONEBK.ARJ";
    ArchiveDialog d(nullptr, phonebook_, {});
    FileDialogRecorder dialogs;
    dialogs.answers = {archive};
    {
      // ExecDialog returns only when the dialog has ended, so the click must be arranged
      // beforehand and is made while the dialog runs.
      DialogDriven drive(
          [](QDialog* dialog) { QTest::mouseClick(Button(dialog, "DOIT(0)"), Qt::LeftButton); });
      QCOMPARE(ExecDialog(&d), int(QDialog::Accepted));
    }
    QCOMPARE(dialogs.asked[0].title, std::string("Archive to file"));
    QCOMPARE(dialogs.asked[0].filter, std::string("ARJ files|*.arj|All files|*.*"));
    QCOMPARE(dialogs.asked[0].default_ext, std::string("arj"));
    QCOMPARE(dialogs.asked[0].flags, kFileOverwritePrompt | kFileHideReadOnly);
    const PackResult& r = d.LastPack();
    // Started tells only that the terminal was launched. The archiver works on after the dialog
    // has closed, hence the waiting below.
    QVERIFY2(r.Started, r.Error.c_str());
    QVERIFY(QString::fromStdString(r.ListFile).startsWith(QString::fromStdString(dir) + "/ARC"));
    QCOMPARE(r.Arguments.front(), std::string("x-terminal-emulator"));
    QVERIFY(Eventually([&] { return std::filesystem::exists(terminal + ".args"); }));

    const QStringList wanted = {"PHONEBK.FRM", "PHONEBK.FRX", "FIND.FRM",     "ABOUT.FRM",
                                "ABOUT.FRX",   "PHONEBK.BAS", "CONSTANT.TXT", "PHONEBK.MAK"};
    QString listing;
    // The archive may exist before it is complete, so each try lists it again and succeeds only
    // when all eight names are there.
    const bool complete = Eventually([&] {
      if (!std::filesystem::exists(archive)) return false;
      listing = Listing("arj", {"l", QString::fromStdString(archive)});
      for (const QString& w : wanted)
        if (!listing.contains(w)) return false;
      return true;
    });
    QVERIFY2(complete, qPrintable(listing + "\nterminal got: " +
                                  QString::fromStdString(ReadBytes(terminal + ".args"))));
    // Checked only after the listing is complete; an empty or partial listing would pass without
    // proving that the unselected control was left out.
    QVERIFY(!listing.contains("CMDIALOG"));
  }

  // Pack &PKZIP... with 7z typed as the command: 7z reads "@list" the same
  // way.
  void packsWith7zAsThePkzipCommand() {
    if (QStandardPaths::findExecutable("7z").isEmpty()) QSKIP("7z is not installed");
    const std::string dir = MakeTempFolder();
    ScopedEnv env_tmp("TMPDIR", dir);
    const std::string archive = dir + "/PHONEBK.ZIP";
    ArchiveDialogOptions options;
    options.InTerminal = false;
    ArchiveDialog d(nullptr, phonebook_, options);
    d.ZIPCommand()->setText("7z a");
    FileDialogRecorder dialogs;
    dialogs.answers = {archive};
    QTest::mouseClick(Button(&d, "DOIT(1)"), Qt::LeftButton);
    QCOMPARE(dialogs.asked[0].filter, std::string("ZIP files|*.zip|All files|*.*"));
    QCOMPARE(dialogs.asked[0].default_ext, std::string("zip"));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY2(d.LastPack().Started, d.LastPack().Error.c_str());
    // The typed text is cut at its blank, "7z a" giving two arguments; the archive and the list
    // file marked with "@" follow as one argument each.
    QCOMPARE(d.LastPack().Arguments,
             std::vector<std::string>({"7z", "a", archive, "@" + d.LastPack().ListFile}));
    QString listing;
    const bool complete = Eventually([&] {
      if (!std::filesystem::exists(archive)) return false;
      listing = Listing("7z", {"l", QString::fromStdString(archive)});
      return listing.contains("PHONEBK.MAK") && listing.contains("ABOUT.FRX") &&
             listing.contains("CONSTANT.TXT");
    });
    QVERIFY2(complete, qPrintable(listing));
  }

  // Nothing selected: no program starts, and the dialog still closes; a
  // cancelled archive dialog closes it too.
  void packingNothingStartsNothing() {
    ArchiveDialogOptions options;
    options.InTerminal = false;
    {
      ArchiveDialog d(nullptr, phonebook_, options);
      d.FileList()->clearSelection();
      d.show();
      FileDialogRecorder dialogs;
      // An archive name is supplied, so the empty selection is the only thing that can keep the
      // program from starting.
      dialogs.answers = {MakeTempFolder() + "/none.arj"};
      QTest::mouseClick(Button(&d, "DOIT(0)"), Qt::LeftButton);
      QVERIFY(!d.isVisible());
      QVERIFY(d.LastPack().ListFile.empty());
      QVERIFY(!d.LastPack().Started);
      QVERIFY(d.LastPack().Arguments.empty());
    }
    {
      ArchiveDialog d(nullptr, phonebook_, options);
      d.show();
      // With no answers queued, the request for an archive name counts as cancelled, although rows
      // are selected.
      FileDialogRecorder dialogs;  // cancels
      QTest::mouseClick(Button(&d, "DOIT(1)"), Qt::LeftButton);
      QVERIFY(!d.isVisible());
      QCOMPARE(d.result(), int(QDialog::Rejected));
      QVERIFY(d.LastPack().ListFile.empty());
    }
  }

  void splitsSeveralChosenFiles() {
    const std::string dir = MakeTempFolder();
    for (const char* name : {"x.bas", "my form.frm", "y.txt"})
      QVERIFY(WriteBytes(dir + "/" + name, ""));
    struct Case {
      std::string result;
      std::vector<std::string> names;
    };
    // A single file comes as a full path and may itself contain a blank; several come as the
    // folder followed by bare names. The last case shows that the chosen order is kept and not
    // sorted.
    const Case cases[] = {
        {dir + "/x.bas", {dir + "/x.bas"}},
        {dir + "/my form.frm", {dir + "/my form.frm"}},
        {dir + " x.bas my form.frm y.txt", {dir + "/x.bas", dir + "/my form.frm", dir + "/y.txt"}},
        {dir + " y.txt x.bas", {dir + "/y.txt", dir + "/x.bas"}},
    };
    for (const Case& c : cases) QCOMPARE(SplitChosenFiles(c.result, dir), c.names);
  }
};

// Supplies main with a QApplication, which widgets need. The moc output is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ArchiveDialogTest)
#include "archive_window_qtest.moc"
