// The list and search dialogs on the offscreen platform: their controls and
// captions, what OK and Cancel hand back, the rules that tie controls
// together.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "persistence/settings.h"
#include "ui/analysis_fixture.h"
#include "ui/archive_window.h"
#include "ui/ask_list_files.h"
#include "ui/complexity_list.h"
#include "ui/constants_window.h"
#include "ui/dialog_common.h"
#include "ui/find_proc.h"
#include "ui/hypertext_model.h"
#include "ui/hypertext_options.h"
#include "ui/list_idents.h"
#include "ui/list_procs.h"
#include "ui/list_select.h"
#include "ui/output_format.h"

using namespace korvalin;

namespace {

QPushButton* Button(QDialog* d, const char* name) {
  return d->findChild<QPushButton*>(QString::fromLatin1(name));
}

QColor Background(QWidget* w) {
  return w->palette().color(w->backgroundRole());
}

QStringList ListTexts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

// Installs a driver for the next modal dialog and removes it afterwards.
class Driven {
 public:
  // A driver whose check failed leaves the dialog open: it is closed then,
  // so that the failure is reported instead of a hang.
  explicit Driven(DialogDriver d) {
    SetDialogDriver([d](QDialog* dialog) {
      d(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
  }
  ~Driven() { SetDialogDriver({}); }
};

// Offscreen windows get focus events only once they are active.
bool Activate(QWidget* w) {
  w->show();
  QApplication::setActiveWindow(w);
  return QTest::qWaitForWindowActive(w);
}

QString TestFolder() {
  const QByteArray tmp = qgetenv("KORVALIN_TEST_TMP");
  const QString dir = (tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp)) + "/dialogs";
  QDir().mkpath(dir);
  return dir;
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void askListFilesStartsByNameAndHandsBackChoices();
  void askListFilesCancelKeepsChoices();
  void listPrcsPairRuleKeepsOneListChecked();
  void listIdentsColoursFollowDullGray();
  void outputFormatStartsFromAndStoresTheSetting();
  void findListsMatchesAndShowsTheChosenOne();
  void findTypingEmptiesListAndDefaultFollowsFocus();
  void findKeepsTextAndSearchesAgain();
  void findEmptyResultStaysOpen();
  void procListThresholdAndCaptions();
  void procListViewHandsBackProcedure();
  void listSelectSortsAndDoubleClickChooses();
  void everyDialogGrowsFromItsDesignedSize();
  void findWidensForTheLongestNamesOfTheCorpus();
  void findFollowsItsLinesBothWays();
};

void DialogsTest::askListFilesStartsByNameAndHandsBackChoices() {
  AskListFilesOptions options;
  {
    AskListFilesDialog d(nullptr, options);
    QCOMPARE(d.windowTitle(), QString("List files"));
    QVERIFY(d.SortBy(0)->isChecked());
    QVERIFY(!d.SortBy(1)->isChecked());
    QVERIFY(!d.Details()->isChecked());
    QCOMPARE(d.SortBy(1)->text(), QString("By &type"));
    QVERIFY(!(d.windowFlags() & Qt::WindowCloseButtonHint));  // no control box
    QCOMPARE(Background(&d), QColor(0, 128, 128));
    QCOMPARE(d.property("helpContext").toInt(), 20);
    QVERIFY(Button(&d, "OK")->isDefault());
  }
  Driven driver([](QDialog* d) {
    auto* dialog = static_cast<AskListFilesDialog*>(d);
    dialog->SortBy(1)->click();
    dialog->Details()->click();
    Button(d, "OK")->click();
  });
  QVERIFY(RunAskListFiles(nullptr, options));
  QVERIFY(options.Choice.ByType);
  QVERIFY(options.Choice.Details);
  // The next use starts from these choices.
  AskListFilesDialog again(nullptr, options);
  QVERIFY(again.SortBy(1)->isChecked());
  QVERIFY(again.Details()->isChecked());
}

void DialogsTest::askListFilesCancelKeepsChoices() {
  AskListFilesOptions options;
  Driven driver([](QDialog* d) {
    static_cast<AskListFilesDialog*>(d)->SortBy(1)->click();
    Button(d, "Cancel")->click();
  });
  QVERIFY(!RunAskListFiles(nullptr, options));
  QVERIFY(!options.Choice.ByType);
}

void DialogsTest::listPrcsPairRuleKeepsOneListChecked() {
  ListPrcsOptions options;
  ListPrcsDialog d(nullptr, options);
  QCOMPARE(d.windowTitle(), QString("List procedures"));
  for (QCheckBox* c : {d.Comments(), d.CallingProcs(), d.CalledProcs(), d.Alive(), d.Dead()})
    QVERIFY(c->isChecked());
  d.Alive()->click();
  QVERIFY(!d.Alive()->isChecked());
  QVERIFY(d.Dead()->isChecked());
  d.Dead()->click();  // both would be off: the used list comes back
  QVERIFY(d.Alive()->isChecked());
  QVERIFY(!d.Dead()->isChecked());
  d.CallingProcs()->click();
  const ProcListChoice c = d.Choice();
  QVERIFY(c.Comments && !c.CallingProcs && c.CalledProcs && c.Alive && !c.Dead);
  QCOMPARE(Background(&d), QColor(255, 224, 192));
}

void DialogsTest::listIdentsColoursFollowDullGray() {
  ListIdentsOptions options;
  options.ListType = 1;
  ListIdentsDialog d(nullptr, options);
  QCOMPARE(d.windowTitle(), QString("List Global Variables and Constants"));
  QVERIFY(d.ListTypeButton(1)->isChecked());
  QCOMPARE(d.ListTypeButton(1)->text(),
           QString("List global && module level declarations sorted by file"));
  QCOMPARE(Background(&d), QColor(128, 64, 64));
  options.DullGray = true;
  ListIdentsDialog gray(nullptr, options);
  QCOMPARE(Background(&gray), QColor(192, 192, 192));
  Driven driver([](QDialog* dlg) {
    static_cast<ListIdentsDialog*>(dlg)->ListTypeButton(0)->click();
    Button(dlg, "OK")->click();
  });
  QVERIFY(RunListIdents(nullptr, options));
  QCOMPARE(options.ListType, 0);
}

void DialogsTest::outputFormatStartsFromAndStoresTheSetting() {
  const QString dir = TestFolder() + "/settings";
  QDir().mkpath(dir);
  Settings s;
  s.Path = (dir + "/KORVALIN.INI").toStdString();
  std::ofstream(s.Path, std::ios::binary) << "[Output]\r\nFile type=1\r\n";
  int seen = -1;
  {
    Driven driver([&seen](QDialog* d) {
      auto* dialog = static_cast<OutputFormatDialog*>(d);
      seen = dialog->FileType();
      dialog->FileTypeButton(2)->click();
      Button(d, "OK")->click();
    });
    int file_type = -1;
    QVERIFY(RunOutputFormat(nullptr, s, file_type));
    QCOMPARE(seen, 1);
    QCOMPARE(file_type, 2);
  }
  QCOMPARE(ReadOutputFileType(s), 2);
  {
    Driven driver([](QDialog* d) {
      static_cast<OutputFormatDialog*>(d)->FileTypeButton(0)->click();
      Button(d, "Cancel")->click();
    });
    int file_type = 2;
    QVERIFY(!RunOutputFormat(nullptr, s, file_type));
    QCOMPARE(file_type, 2);
  }
  QCOMPARE(ReadOutputFileType(s), 2);
  OutputFormatDialog d(nullptr, {});
  QCOMPARE(d.windowTitle(), QString("Save as"));
  QCOMPARE(d.FileTypeButton(2)->text(), QString("&Rich text format file (RTF)"));
}

void DialogsTest::findListsMatchesAndShowsTheChosenOne() {
  const Analysis a = HandBuiltAnalysis();
  FindProcOptions options;
  Driven driver([](QDialog* d) {
    auto* dialog = static_cast<FindProcDialog*>(d);
    QVERIFY(Activate(dialog));
    QTest::keyClicks(dialog->Text(), "PAR");
    QTest::keyClick(dialog->Text(), Qt::Key_Return);  // "&Find" is the default
    QCOMPARE(dialog->List()->count(), 2);
    QCOMPARE(dialog->List()->currentRow(), 0);
    QVERIFY(dialog->List()->hasFocus());
    dialog->List()->setCurrentRow(1);
    dialog->ShowButton()->click();
  });
  QCOMPARE(RunFindProc(nullptr, a, options), 7);
  QCOMPARE(QString::fromStdString(options.Text), QString("PAR"));
  QVERIFY(options.HasList);
}

void DialogsTest::findTypingEmptiesListAndDefaultFollowsFocus() {
  const Analysis a = HandBuiltAnalysis();
  FindProcDialog d(nullptr, a, {});
  QCOMPARE(d.windowTitle(), QString("Find Procedure"));
  QVERIFY(Activate(&d));
  d.Search();  // empty text: every procedure
  QCOMPARE(d.List()->count(), 13);
  QCOMPARE(d.List()->item(0)->text(), QString("(declarations of form Form1)\tFORM1.FRM"));
  QVERIFY(d.ShowButton()->isDefault());
  d.Text()->setFocus();
  QApplication::processEvents();
  QVERIFY(d.FindButton()->isDefault());
  QVERIFY(!d.ShowButton()->isDefault());
  QTest::keyClicks(d.Text(), "x");
  QCOMPARE(d.List()->count(), 0);
  // A line with no selection shows nothing.
  d.ShowIt();
  QCOMPARE(d.Chosen(), 0);
  QVERIFY(d.isVisible());
  // Latin-1 letters typed on this keyboard find the Windows-1252 names.
  d.Text()->setText(QString::fromUtf8("\xC3\xA4"));
  d.Search();
  QCOMPARE(ListTexts(d.List()), QStringList{QString::fromUtf8("\xC3\x84ndereWert\tUTIL.BAS")});
  // A character this character set cannot hold finds nothing (it is no
  // wildcard).
  d.Text()->setText(QString::fromUtf8("\xE2\x82\xAC"));  // the euro sign is in it
  d.Search();
  QCOMPARE(d.List()->count(), 0);
  d.Text()->setText(QString::fromUtf8("\xE4\xB8\x80"));  // a CJK character is not
  d.Search();
  QCOMPARE(d.List()->count(), 0);
  QCOMPARE(TableText(QString::fromUtf8("a\xE4\xB8\x80")), std::string("a\x7f"));
}

void DialogsTest::findKeepsTextAndSearchesAgain() {
  Analysis a = HandBuiltAnalysis();
  FindProcOptions options;
  options.Text = "val";
  options.HasList = true;
  FindProcDialog d(nullptr, a, options);
  QCOMPARE(d.Text()->text(), QString("val"));
  QCOMPARE(ListTexts(d.List()),
           (QStringList{"Value [Property Get]\tUTIL.BAS", "Value [Property Let]\tUTIL.BAS"}));
  // Another project: the kept list is searched in the new tables.
  a.Procs[8].Name = "Other";
  FindProcDialog next(nullptr, a, options);
  QCOMPARE(next.List()->count(), 1);
  QCOMPARE(next.List()->item(0)->data(Qt::UserRole).toInt(), 9);
}

void DialogsTest::findEmptyResultStaysOpen() {
  const Analysis a = HandBuiltAnalysis();
  FindProcOptions options;
  bool still_open = false;
  Driven driver([&still_open](QDialog* d) {
    auto* dialog = static_cast<FindProcDialog*>(d);
    dialog->Text()->setText("zz");
    dialog->FindButton()->click();
    still_open = dialog->isVisible() && dialog->List()->count() == 0;
    dialog->CloseButton()->click();
  });
  QCOMPARE(RunFindProc(nullptr, a, options), 0);
  QVERIFY(still_open);
}

void DialogsTest::procListThresholdAndCaptions() {
  const Analysis a = HandBuiltAnalysis();
  {
    ProcListDialog loops(nullptr, a, ProcListMode::Loops);
    QCOMPARE(loops.windowTitle(), QString("Nested loops"));
    QCOMPARE(loops.MinLabel1()->text(), QString("&Procedures with at least"));
    QCOMPARE(loops.MinLabel2()->text(), QString("nested loops:"));
    QCOMPARE(loops.Min()->text(), QString("2"));
    QCOMPARE(loops.property("helpContext").toInt(), 390);
    QCOMPARE(ListTexts(loops.ComplexList()),
             (QStringList{"  2\tCommand1_Click (Form1)", "  3\tFillGrid (Form1)"}));
    QCOMPARE(loops.Nr()->text(), QString("2 procedures"));
  }
  // After the loop list, the complexity list has its own captions again.
  ProcListDialog d(nullptr, a, ProcListMode::Complexity);
  QCOMPARE(d.windowTitle(), QString("Cyclomatic Complexity"));
  QCOMPARE(d.MinLabel1()->text(), QString("&Procedures with complexity >="));
  QCOMPARE(d.MinLabel2()->text(), QString(""));
  QCOMPARE(d.Min()->text(), QString("10"));
  QCOMPARE(d.property("helpContext").toInt(), 260);
  QCOMPARE(d.ComplexList()->count(), 4);
  QVERIFY(Activate(&d));
  // Enter in the threshold refills the list and moves to it; not a number
  // counts as 1.
  d.Min()->setFocus();
  QApplication::processEvents();
  QVERIFY(!d.ViewButton()->isDefault());
  d.Min()->setText("none");
  QTest::keyClick(d.Min(), Qt::Key_Return);
  QCOMPARE(d.Min()->text(), QString("1"));
  QCOMPARE(d.ComplexList()->count(), 10);
  QCOMPARE(d.Nr()->text(), QString("10 procedures"));
  QVERIFY(d.ComplexList()->hasFocus());
  QVERIFY(d.ViewButton()->isDefault());
  QVERIFY(d.isVisible());
  d.Min()->setText("0");
  d.FillList();
  QCOMPARE(d.Min()->text(), QString("1"));
}

void DialogsTest::procListViewHandsBackProcedure() {
  const Analysis a = HandBuiltAnalysis();
  {
    Driven driver([](QDialog* d) {
      auto* dialog = static_cast<ProcListDialog*>(d);
      QVERIFY(Activate(dialog));
      dialog->ViewButton()->click();  // nothing selected: stays open
      QVERIFY(dialog->isVisible());
      dialog->ComplexList()->setCurrentRow(3);  // " 25\tParseLine (Util)"
      QTest::keyClick(dialog->ComplexList(), Qt::Key_Return);
    });
    QCOMPARE(ShowComplexList(nullptr, a), 6);
  }
  {
    Driven driver([](QDialog* d) { Button(d, "Close")->click(); });
    QCOMPARE(ShowLoopList(nullptr, a), 0);
  }
}

void DialogsTest::listSelectSortsAndDoubleClickChooses() {
  ListSelectOptions options;
  options.Rows = {{"zeta", 3}, {"Alpha", 1}, {"beta", 2}};
  ListSelectDialog d(nullptr, options);
  QCOMPARE(d.windowTitle(), QString("Select"));
  QCOMPARE(ListTexts(d.List()), (QStringList{"Alpha", "beta", "zeta"}));
  Driven driver([](QDialog* dlg) {
    auto* dialog = static_cast<ListSelectDialog*>(dlg);
    QListWidgetItem* item = dialog->List()->item(2);
    dialog->List()->setCurrentItem(item);
    emit dialog->List()->itemDoubleClicked(item);
  });
  QCOMPARE(RunListSelect(nullptr, options), 3);
}

// Each dialog can be made larger than designed (never smaller): the control
// that holds its content grows with the window, and the control at its
// right or bottom edge moves with that edge.
void DialogsTest::everyDialogGrowsFromItsDesignedSize() {
  Analysis a;
  QVERIFY(AnalyseExample("vb4/INVENTRY.VBP", a));
  HypertextColors colors = DefaultHypertextColors();
  const Settings settings{(TestFolder() + "/grow.ini").toStdString()};
  struct Case {
    const char* dialog;
    std::function<QDialog*()> make;
    const char* grows;  // its share of the growth: grow_x, grow_y
    double grow_x, grow_y;
    const char* follows;  // moves by these shares
    double move_x, move_y;
  };
  const Case cases[] = {
      {"Find", [&] { return new FindProcDialog(nullptr, a, {}); }, "List", 1, 1, "ShowIt", 1, 0},
      {"ProcListDialog", [&] { return new ProcListDialog(nullptr, a, ProcListMode::Complexity); },
       "ComplexList", 1, 1, "Close", 1, 1},
      {"ListSelect", [&] { return new ListSelectDialog(nullptr, {}); }, "List", 1, 1, "Cancel", 1,
       0},
      {"AskListFiles", [&] { return new AskListFilesDialog(nullptr, {}); }, "Panel1", 1, 1,
       "Cancel", 1, 1},
      {"ListPrcs", [&] { return new ListPrcsDialog(nullptr, {}); }, "Details", 1, 0, "OK", 0.5, 1},
      {"ListIdents", [&] { return new ListIdentsDialog(nullptr, {}); }, "ListType(1)", 1, 0, "OK",
       1, 0},
      {"OutputFormat", [&] { return new OutputFormatDialog(nullptr, {}); }, "FileType(2)", 1, 0,
       "Cancel", 1, 1},
      {"Archive", [&] { return new ArchiveDialog(nullptr, a, {}); }, "FileList", 1, 1,
       "SelectListFile", 1, 1},
      {"ConstantsModule", [&] { return new ConstantsModuleDialog(nullptr, a, ""); }, "Filelist", 1,
       0, "Generate", 1, 0},
      {"HypertextOptions", [&] { return new HypertextOptions(nullptr, colors, settings); },
       "SamplePic", 1, 1, "Cancel", 1, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QDialog> d(c.make());
    d->show();
    QApplication::processEvents();
    QCOMPARE(d->objectName(), QString(c.dialog));
    const QSize designed = d->size();
    QVERIFY2(d->minimumSize() == designed, c.dialog);
    QVERIFY2(d->maximumWidth() > designed.width() && d->maximumHeight() > designed.height(),
             c.dialog);
    auto* grows = d->findChild<QWidget*>(c.grows);
    auto* follows = d->findChild<QWidget*>(c.follows);
    QVERIFY2(grows && follows, c.dialog);
    const QRect g = grows->geometry();
    const QRect f = follows->geometry();
    d->resize(designed + QSize(200, 100));
    QApplication::processEvents();
    QCOMPARE(grows->width(), g.width() + static_cast<int>(200 * c.grow_x));
    QCOMPARE(grows->height(), g.height() + static_cast<int>(100 * c.grow_y));
    QCOMPARE(follows->pos(), f.topLeft() + QPoint(static_cast<int>(200 * c.move_x),
                                                  static_cast<int>(100 * c.move_y)));
    QCOMPARE(follows->size(), f.size());
    // Smaller than designed it does not go.
    d->resize(designed - QSize(50, 50));
    QApplication::processEvents();
    QCOMPARE(d->size(), designed);
  }
}

// The Find dialog opens wide enough for every line of the corpus project
// with the longest names (46 characters): no line is cut, none needs its
// tooltip; a project of short names keeps the designed width.
void DialogsTest::findWidensForTheLongestNamesOfTheCorpus() {
  Analysis small = HandBuiltAnalysis();
  FindProcOptions all;
  all.Text = "*";
  all.HasList = true;
  int designed = 0;
  {
    FindProcDialog d(nullptr, small, {});
    designed = d.width();
  }
  {
    FindProcDialog d(nullptr, small, all);
    d.show();
    QApplication::processEvents();
    QCOMPARE(d.width(), designed);
  }
  const std::string project = KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP";
  if (!std::filesystem::exists(project)) QSKIP("the corpus is not there");
  Analysis a;
  QVERIFY(AnalyseProject(project, a));
  FindProcDialog d(nullptr, a, all);
  d.show();
  QApplication::processEvents();
  QVERIFY(d.width() > designed);
  QListWidget* list = d.List();
  QCOMPARE(list->count(), a.ProcCount);
  int longest = 0;
  for (int i = 0; i < list->count(); ++i) {
    longest = std::max<int>(longest, list->item(i)->text().indexOf('\t'));
    QVERIFY2(list->item(i)->toolTip().isEmpty(), qPrintable(list->item(i)->text()));
  }
  QCOMPARE(longest, 46);
  // The same after a search from the dialog.
  d.Text()->setText("lst*");
  d.Search();
  QApplication::processEvents();
  for (int i = 0; i < list->count(); ++i)
    QVERIFY2(list->item(i)->toolTip().isEmpty(), qPrintable(list->item(i)->text()));
}

// The Find dialog follows its lines both ways: wider for long names, back
// to the designed width when a search finds only short ones, wider again,
// and never past nine tenths of the screen, however long the names.
void DialogsTest::findFollowsItsLinesBothWays() {
  const std::string project = KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP";
  if (!std::filesystem::exists(project)) QSKIP("the corpus is not there");
  Analysis a;
  QVERIFY(AnalyseProject(project, a));
  int designed = 0;
  {
    FindProcDialog d(nullptr, a, {});
    designed = d.width();
  }
  FindProcDialog d(nullptr, a, {});
  d.show();
  QApplication::processEvents();
  auto search = [&](const char* text) {
    d.Text()->setText(text);
    d.Search();
    QApplication::processEvents();
  };
  search("*");
  const int wide = d.width();
  QVERIFY(wide > designed);
  search("form_l");  // Form_Load and Form_Load and ...: short names only
  QVERIFY(d.List()->count() > 0);
  QCOMPARE(d.width(), designed);
  search("*");
  QCOMPARE(d.width(), wide);
  // Names longer than the screen is wide: the dialog stops at 9/10 of it,
  // and the lines that are still cut show whole in their tooltips.
  Analysis huge = HandBuiltAnalysis();
  const std::string long_name(600, 'x');
  for (int32_t p = 1; p <= huge.ProcCount; ++p) huge.Procs[p].Name = long_name;
  FindProcOptions all;
  all.Text = "*";
  all.HasList = true;
  FindProcDialog h(nullptr, huge, all);
  h.show();
  QApplication::processEvents();
  const int most = h.screen()->availableGeometry().width() * 9 / 10;
  QCOMPARE(h.width(), most);
  QVERIFY(!h.List()->item(0)->toolTip().isEmpty());
}

QTEST_MAIN(DialogsTest)
#include "dialogs_qtest.moc"
