// The detail windows on the offscreen platform, on the bundled samples: one
// instance each, what their controls show, the walks between them, the
// history and the variables window's filters.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <fstream>

#include "output/reports.h"
#include "platform/message_box.h"
#include "ui/analysis_fixture.h"
#include "ui/detail_window_common.h"
#include "ui/dialog_common.h"
#include "ui/file_data.h"
#include "ui/ident_data.h"
#include "ui/list_select.h"
#include "ui/proc_data.h"

using namespace korvalin;

namespace {

QString TestFolder(const char* sub) {
  const QByteArray tmp = qgetenv("KORVALIN_TEST_TMP");
  const QString dir = (tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp)) + "/" + sub;
  QDir().mkpath(dir);
  return dir;
}

int RowStartingWith(QListWidget* list, const QString& prefix) {
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith(prefix)) return i;
  return -1;
}

}  // namespace

class DetailWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void fileWindowIsReusedAndShowsTheFile();
  void fileWindowWalksToProcedureAndFiles();
  void controlWithoutEventsSaysSo();
  void procedureWindowHistoryAndBack();
  void hypertextOnlyForTextSources();
  void variablesWindowFiltersAndReferences();
  void anotherProjectLeavesNoStaleIndexes();
  void unloadingSavesPlaceAndFilters();
  void headingsStandOverTheirColumns();
  void longestCorpusNamesFitTheirColumns();
  void largerWindowsGrowTheirLists();
  void windowsGrowForTheirLines();
  void aSmallScreensWidthIsUsedWhole();

 private:
  Analysis vb3_;
  Analysis vb4_;
  bool ok_ = false;
  Settings settings_;
  std::unique_ptr<QMainWindow> owner_;
  std::vector<MessageRequest> messages_;
};

void DetailWindowsTest::initTestCase() {
  ok_ = AnalyseExample("vb3/PHONEBK.MAK", vb3_) && AnalyseExample("vb4/INVENTRY.VBP", vb4_);
  if (!ok_) QSKIP("the samples could not be analysed");
  const QString dir = TestFolder("detail_settings");
  QFile::remove(dir + "/KORVALIN.INI");
  settings_.Path = (dir + "/KORVALIN.INI").toStdString();
  SetMessageAnswerer([this](const MessageRequest& r) {
    messages_.push_back(r);
    return DefaultAnswer(r.buttons);
  });
}

void DetailWindowsTest::cleanupTestCase() {
  owner_.reset();
  SetMessageAnswerer({});
}

void DetailWindowsTest::fileWindowIsReusedAndShowsTheFile() {
  owner_ = std::make_unique<QMainWindow>();
  FileDataWindow* w = ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "PHONEBK.FRM"));
  QVERIFY(w->isVisible());
  QCOMPARE(w->windowTitle(), QString("Form: frmMain"));
  QCOMPARE(w->FileNameLabel()->text(), QString("Form:"));
  QCOMPARE(w->Version()->text(), QString("2.0"));
  QVERIFY(!w->FileIcon()->pixmap().isNull());
  QCOMPARE(w->FileIcon()->pixmap().width(), 32);  // the form's own icon from PHONEBK.FRX
  QVERIFY(w->CtrlList()->isEnabled());
  QVERIFY(RowStartingWith(w->CtrlList(), "txtField(3)\t") >= 0);
  FileDataWindow* again =
      ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "PHONEBK.BAS"));
  QCOMPARE(again, w);
  QCOMPARE(w->windowTitle(), QString("Module: PHONEBK.BAS"));
  // Not a form: the controls list is greyed and empty.
  QVERIFY(!w->CtrlList()->isEnabled());
  QCOMPARE(w->CtrlList()->count(), 0);
  QCOMPARE(w->CtrlList()->palette().color(QPalette::Base), QColor(224, 224, 224));
  QVERIFY(w->ProcList()->isEnabled());
  QVERIFY(w->ProcList()->item(0)->text().startsWith("(declarations)"));
}

void DetailWindowsTest::fileWindowWalksToProcedureAndFiles() {
  FileDataWindow* w = ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "PHONEBK.BAS"));
  // Enter on a file of "Needed by files:" shows that file.
  w->CalledByList()->setCurrentRow(1);  // FIND.FRM
  QTest::keyClick(w->CalledByList(), Qt::Key_Return);
  QCOMPARE(w->windowTitle(), QString("Form: frmFind"));
  QCOMPARE(w->File(), FileNamed(vb3_, "FIND.FRM"));
  // A procedure line opens the procedure window.
  const int row = RowStartingWith(w->ProcList(), "cmdFindNext_Click\t");
  QVERIFY(row >= 0);
  w->ProcList()->setCurrentRow(row);
  w->findChild<QPushButton*>("ProcDetails")->click();
  auto* p = FindDetailWindow<ProcDataWindow>(owner_.get(), "ProcData");
  QVERIFY(p);
  QVERIFY(p->isVisible());
  QCOMPARE(p->windowTitle(), QString("Event: cmdFindNext_Click"));
  QCOMPARE(p->Filename()->text(), QString("FIND.FRM"));
  QCOMPARE(p->Declaration()->text(), QString("Sub cmdFindNext_Click ()"));
  // Its file button shows the file again.
  ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "PHONEBK.BAS"));
  p->Filename()->click();
  QCOMPARE(w->File(), FileNamed(vb3_, "FIND.FRM"));
}

void DetailWindowsTest::controlWithoutEventsSaysSo() {
  FileDataWindow* w = ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "PHONEBK.FRM"));
  messages_.clear();
  const int row = RowStartingWith(w->CtrlList(), "dlgFile\t");
  QVERIFY(row >= 0);
  w->CtrlList()->setCurrentRow(row);
  QTest::keyClick(w->CtrlList(), Qt::Key_Return);
  QCOMPARE(messages_.size(), size_t(1));
  QCOMPARE(messages_[0].text, QString("dlgFile doesn't have any events"));
  QCOMPARE(messages_[0].title, QString("Cannot show events"));
  // A control with events opens the hypertext at its first one.
  QSignalSpy spy(w, &FileDataWindow::hypertextRequested);
  w->CtrlList()->setCurrentRow(RowStartingWith(w->CtrlList(), "txtField(3)\t"));
  QTest::keyClick(w->CtrlList(), Qt::Key_Return);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy[0][1].toInt(), ProcNamed(vb3_, "txtField_Change"));
}

void DetailWindowsTest::procedureWindowHistoryAndBack() {
  ProcDataWindow* p = ShowProcData(owner_.get(), vb3_, settings_, ProcNamed(vb3_, "SortEntries"));
  const int before = p->HistoryList()->count();
  ShowProcData(owner_.get(), vb3_, settings_, ProcNamed(vb3_, "SortEntries"));  // twice in a row
  QCOMPARE(p->HistoryList()->count(), before);
  QCOMPARE(p->HistoryList()->item(0)->text(), QString("SortEntries\tPHONEBK.BAS"));
  QCOMPARE(p->Complexity()->text(), QString("4"));
  QCOMPARE(p->Dead()->text(), QString("No"));
  // A callee, shown from the calls list, goes on top.
  p->CallsList()->setCurrentRow(0);
  QTest::keyClick(p->CallsList(), Qt::Key_Return);
  QCOMPARE(p->windowTitle(), QString("Function: CompareEntries"));
  QCOMPARE(p->HistoryList()->item(0)->text(), QString("CompareEntries\tPHONEBK.BAS"));
  const int count = p->HistoryList()->count();
  // Back walks towards older entries without adding any, and stays at the
  // oldest.
  p->Back();
  QCOMPARE(p->windowTitle(), QString("Sub: SortEntries"));
  QCOMPARE(p->HistoryList()->count(), count);
  for (int i = 0; i < count + 2; ++i) p->Back();
  QCOMPARE(p->HistoryList()->currentRow(), count - 1);
  // A DLL procedure.
  p->ShowProc(ProcNamed(vb3_, "GetTickCount"));
  QCOMPARE(p->windowTitle(), QString("DLL Function: GetTickCount"));
  QVERIFY(!p->CallsList()->isEnabled());
  QCOMPARE(p->CallsList()->item(0)->text(), QString("DLL procedures cannot be analyzed"));
}

void DetailWindowsTest::hypertextOnlyForTextSources() {
  int hooked_file = -1;
  DetailHooks hooks;
  hooks.ShowHypertext = [&](int32_t file, int32_t, const std::string&) { hooked_file = file; };
  SetDetailHooks(owner_.get(), hooks);
  FileDataWindow* w = ShowFileData(owner_.get(), vb3_, settings_, FileNamed(vb3_, "KERNEL"));
  messages_.clear();
  w->findChild<QPushButton*>("HyperTextButton")->click();
  QCOMPARE(messages_.size(), size_t(1));
  QCOMPARE(messages_[0].text, QString("Only Basic files saved as text can be viewed as hypertext"));
  QCOMPARE(hooked_file, -1);
  w->ShowFile(FileNamed(vb3_, "PHONEBK.BAS"));
  w->findChild<QPushButton*>("HyperTextButton")->click();
  QCOMPARE(hooked_file, FileNamed(vb3_, "PHONEBK.BAS"));
  SetDetailHooks(owner_.get(), {});
}

void DetailWindowsTest::variablesWindowFiltersAndReferences() {
  QMainWindow owner4;
  IdentDataWindow* v = ShowIdentData(&owner4, vb4_, settings_);
  QCOMPARE(v->windowTitle(), QString("Global & module-level variables and constants"));
  QVERIFY(v->SortBy(0)->isChecked());
  const int all = v->IdentList()->count();
  QCOMPARE(v->ListCount()->text(), QString("%1 listed").arg(all));
  // Unchecking both kinds leaves the other one checked.
  v->ShowConstants()->click();
  QVERIFY(!v->ShowConstants()->isChecked());
  v->ShowVariables()->click();
  QVERIFY(v->ShowConstants()->isChecked());
  QVERIFY(!v->ShowVariables()->isChecked());
  v->ShowModuleLevel()->click();  // public constants only
  QCOMPARE(v->IdentList()->count(), 2);
  QVERIFY(v->IdentList()->item(0)->text().startsWith("APP_TITLE\tPublic Const "));
  QCOMPARE(v->ListCount()->text(), QString("2 listed"));
  // The live and dead boxes are stored at once.
  v->ShowDead()->click();
  QCOMPARE(ReadSettingBool(settings_, "Variables", "ShowDead", true), false);
  v->ShowDead()->click();
  // Back to everything, sorted by file: the references of mLastError.
  v->ShowVariables()->click();
  v->ShowModuleLevel()->click();
  v->SortBy(1)->click();
  QCOMPARE(v->IdentList()->count(), all);
  const int row = RowStartingWith(v->IdentList(), "mLastError\t");
  QVERIFY(row >= 0);
  v->IdentList()->setCurrentRow(row);
  QVERIFY(v->ShowCalledBy()->isEnabled());
  QStringList seen;
  SetDialogDriver([&seen](QDialog* d) {
    auto* list = d->findChild<QListWidget*>("List");
    for (int i = 0; i < list->count(); ++i) seen << list->item(i)->text();
    list->setCurrentRow(0);
    d->findChild<QPushButton*>("OK")->click();
  });
  QSignalSpy spy(v, &IdentDataWindow::hypertextRequested);
  v->ViewReferences();
  SetDialogDriver({});
  QCOMPARE(seen, QStringList{"LoadItems [modInventory] (Assignment)"});
  QCOMPARE(spy.count(), 1);
  QCOMPARE(spy[0][1].toInt(), ProcNamed(vb4_, "LoadItems"));
  QCOMPARE(spy[0][2].toString(), QString("mLastError"));
  // The report gets the list as shown.
  const std::vector<VarWindowEntry> entries = v->Entries();
  QCOMPARE(int(entries.size()), all);
  QVERIFY(!v->State().SortedByName);
}

void DetailWindowsTest::anotherProjectLeavesNoStaleIndexes() {
  // The windows keep the lines of their last refresh while another project
  // is opened into the same tables.
  Analysis a = vb3_;
  QMainWindow owner;
  FileDataWindow* f = ShowFileData(&owner, a, settings_, FileNamed(a, "PHONEBK.BAS"));
  ProcDataWindow* p = ShowProcData(&owner, a, settings_, ProcNamed(a, "SortEntries"));
  p->ShowProc(ProcNamed(a, "CompareEntries"));
  QCOMPARE(p->HistoryList()->count(), 2);
  a = HandBuiltAnalysis();
  QSignalSpy spy(f, &FileDataWindow::hypertextRequested);
  f->IdentList()->setCurrentRow(f->IdentList()->count() - 1);
  QTest::keyClick(f->IdentList(), Qt::Key_Return);
  QCOMPARE(spy.count(), 0);
  // The history no longer names these procedures: Back starts it anew.
  p->Back();
  QCOMPARE(p->HistoryList()->count(), 0);
  p->Refresh();
  f->Refresh();
}

// An owner whose settings go before its child windows, as the main
// window's members do.
class OwnerWithSettings : public QMainWindow {
 public:
  Settings settings;
};

void DetailWindowsTest::unloadingSavesPlaceAndFilters() {
  const QString dir = TestFolder("detail_unload");
  QFile::remove(dir + "/KORVALIN.INI");
  auto* owner = new OwnerWithSettings;
  owner->settings.Path = (dir + "/KORVALIN.INI").toStdString();
  Settings kept = owner->settings;
  IdentDataWindow* v = ShowIdentData(owner, vb4_, owner->settings);
  v->SortBy(1)->click();
  v->ShowConstants()->click();
  ShowFileData(owner, vb4_, owner->settings, FileNamed(vb4_, "MAIN.FRM"));
  delete owner;  // unloads the windows
  QCOMPARE(ReadSettingInt(kept, "Variables", "SortBy", 0), 1);
  QCOMPARE(ReadSettingBool(kept, "Variables", "ShowConsts", true), false);
  QVERIFY(ReadSettingText(kept, "WindowPosition", "IdentData.Left", "") != "");
  QVERIFY(ReadSettingText(kept, "WindowPosition", "FileData.Top", "") != "");
}

namespace {

// The headings of a list, in order, and whether each stands over its column:
// its left edge where the column's text begins.
QStringList HeadingsOver(QListWidget* list) {
  QStringList out;
  const DialogTabStops* tabs = TabStopsOf(list);
  if (!tabs) return {"no tab stops"};
  QWidget* parent = list->parentWidget();
  const int text_left = list->x() + list->frameWidth() + kListTextMargin;
  for (size_t i = 0;; ++i) {
    auto* h = parent->findChild<QLabel*>(
        QStringLiteral("%1Heading(%2)").arg(list->objectName()).arg(i + 1));
    if (!h) break;
    const bool over = i < tabs->Starts().size() && h->x() == text_left + tabs->Starts()[i] &&
                      h->geometry().bottom() < list->y() && h->isVisibleTo(parent) &&
                      (i + 1 >= tabs->Starts().size() ||
                       h->x() + QFontMetrics(h->font()).horizontalAdvance(h->text()) <=
                           text_left + tabs->Starts()[i + 1]);
    out << h->text() + (over ? "" : " (misplaced)");
  }
  return out;
}

QStringList CutLines(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i)
    if (!list->item(i)->toolTip().isEmpty()) out << list->item(i)->text();
  return out;
}

}  // namespace

void DetailWindowsTest::headingsStandOverTheirColumns() {
  QMainWindow owner;
  FileDataWindow* f = ShowFileData(&owner, vb4_, settings_, FileNamed(vb4_, "MAIN.FRM"));
  QApplication::processEvents();
  QCOMPARE(HeadingsOver(f->ProcList()),
           (QStringList{"Name", "Type", "Lines", "Complexity", "Dead"}));
  QCOMPARE(HeadingsOver(f->IdentList()), (QStringList{"Name", "Declaration", "Dead"}));
  QCOMPARE(HeadingsOver(f->CtrlList()), (QStringList{"Name", "Class", "Events"}));
  // The columns of a line begin under their headings: "Form_Load" under
  // Name, "Private Sub" under Type.
  const DialogTabStops* tabs = TabStopsOf(f->ProcList());
  QVERIFY(tabs->Starts().size() >= 5);
  QVERIFY(tabs->Starts()[1] > QFontMetrics(f->ProcList()->font()).horizontalAdvance("Form_Load"));
  ProcDataWindow* p = ShowProcData(&owner, vb4_, settings_, ProcNamed(vb4_, "RefreshList"));
  QApplication::processEvents();
  QCOMPARE(HeadingsOver(p->CalledByList()), (QStringList{"Name", "Type", "File"}));
  QCOMPARE(HeadingsOver(p->CallsList()), (QStringList{"Name", "Type", "File"}));
  QCOMPARE(HeadingsOver(p->HistoryList()), (QStringList{"Name", "File"}));
  IdentDataWindow* v = ShowIdentData(&owner, vb4_, settings_);
  QApplication::processEvents();
  QCOMPARE(HeadingsOver(v->IdentList()), (QStringList{"Name", "Type", "Data", "File"}));
}

void DetailWindowsTest::longestCorpusNamesFitTheirColumns() {
  const std::string project = KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP";
  if (!QFileInfo::exists(QString::fromStdString(project))) QSKIP("the corpus is not here");
  Analysis war;
  QVERIFY(AnalyseProject(project, war));
  QMainWindow owner;
  // FRMHAUPT.FRM holds the project's longest event procedure names
  // ("ckbStandartenträger_Click") and control names ("picAnzahl_minus_zehn").
  FileDataWindow* f = ShowFileData(&owner, war, settings_, FileNamed(war, "FRMHAUPT.FRM"));
  QApplication::processEvents();
  QVERIFY(f->ProcList()->count() > 20);
  // Every name of up to 32 characters (event procedure names such as
  // "labMagische_Standarte_MouseDown" among them) fits with all five columns;
  // a longer one may be cut, and then its tooltip shows the whole line.
  for (int i = 0; i < f->ProcList()->count(); ++i) {
    QListWidgetItem* item = f->ProcList()->item(i);
    if (item->text().section('\t', 0, 0).size() <= 32)
      QVERIFY2(item->toolTip().isEmpty(), qPrintable(item->text()));
  }
  QVERIFY(CutLines(f->ProcList()).size() <= 1);
  for (int i = 0; i < f->CtrlList()->count(); ++i) {
    QListWidgetItem* item = f->CtrlList()->item(i);
    if (item->text().section('\t', 0, 0).size() <= 20)
      QVERIFY2(item->toolTip().isEmpty(), qPrintable(item->text()));
  }
  QCOMPARE(CutLines(f->CalledByList()), QStringList());
  QCOMPARE(CutLines(f->CallsList()), QStringList());
  QCOMPARE(HeadingsOver(f->ProcList()),
           (QStringList{"Name", "Type", "Lines", "Complexity", "Dead"}));
  // A line that is cut shows itself whole as its tooltip.
  f->ProcList()->resize(f->ProcList()->width() / 2, f->ProcList()->height());
  QApplication::processEvents();
  const QStringList narrow = CutLines(f->ProcList());
  QVERIFY(narrow.size() > 5);
  for (int i = 0; i < f->ProcList()->count(); ++i) {
    QListWidgetItem* item = f->ProcList()->item(i);
    if (!item->toolTip().isEmpty())
      QCOMPARE(item->toolTip(), QString(item->text()).replace('\t', "   "));
  }
}

// The lines whose cells are not shown whole, as "list: line".
QStringList NotWhole(const std::vector<QListWidget*>& lists) {
  QStringList out;
  for (QListWidget* list : lists) {
    const DialogTabStops* tabs = TabStopsOf(list);
    for (int row = 0; row < list->count(); ++row) {
      const QStringList cells = list->item(row)->text().split('\t');
      for (int col = 0; col < cells.size(); ++col)
        if (tabs->ShownText(list, row, col) != cells[col]) {
          out << list->objectName() + ": " + list->item(row)->text();
          break;
        }
    }
  }
  return out;
}

// The detail windows grow for their lines: on WARHAMER every line of every
// file's window, of the variables window and of the procedure window on the
// longest name shows whole, the windows wider than designed where the names
// need it, within nine tenths of the screen (or the screen's width, for a
// window designed wider than that); a window that grew stays so for shorter
// lines.
void DetailWindowsTest::windowsGrowForTheirLines() {
  const std::string project = KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP";
  if (!QFileInfo::exists(QString::fromStdString(project))) QSKIP("the corpus is not here");
  Analysis war;
  QVERIFY(AnalyseProject(project, war));
  QMainWindow owner;
  IdentDataWindow* v = ShowIdentData(&owner, war, settings_);
  QApplication::processEvents();
  const int most = v->screen()->availableGeometry().width() * 9 / 10;
  QCOMPARE(NotWhole({v->IdentList()}), QStringList());
  QVERIFY(v->width() > v->minimumSizeHint().width());
  QVERIFY(v->width() <= most);
  FileDataWindow* f = nullptr;
  for (int32_t file = 1; file <= war.FileCount; ++file) {
    f = ShowFileData(&owner, war, settings_, file);
    QApplication::processEvents();
    // A window designed wider than nine tenths may take the rest of the
    // screen's width.
    const int limit = f->minimumSizeHint().width() > most
                          ? f->screen()->availableGeometry().width() -
                                (f->frameGeometry().width() - f->width())
                          : most;
    QVERIFY(f->width() <= limit);
    // A window at the screen's limit may still cut a line (this screen is
    // 800 pixels wide); the tooltip then shows it whole.
    const std::vector<QListWidget*> lists = {f->ProcList(), f->IdentList(), f->CtrlList(),
                                             f->CalledByList(), f->CallsList()};
    const QStringList cut = NotWhole(lists);
    QVERIFY2(cut.isEmpty() || f->width() == limit, qPrintable(cut.join('\n')));
    QStringList tips;
    for (QListWidget* list : lists)
      for (const QString& line : CutLines(list)) tips << list->objectName() + ": " + line;
    for (const QString& line : cut) QVERIFY2(tips.contains(line), qPrintable(line));
  }
  int32_t longest = 0;
  for (int32_t p = 1; p <= war.ProcCount; ++p)
    if (!longest || war.Procs[p].Name.size() > war.Procs[longest].Name.size()) longest = p;
  QCOMPARE(war.Procs[longest].Name.size(),
           size_t{46});  // lstVerschiedene_Magische_Gegenstände_MouseDown
  ProcDataWindow* p = ShowProcData(&owner, war, settings_, longest);
  QApplication::processEvents();
  QCOMPARE(NotWhole({p->CalledByList(), p->CallsList(), p->HistoryList()}), QStringList());
  const int grown = f->width();
  f = ShowFileData(&owner, war, settings_, FileNamed(war, "WARHAMER.BAS"));
  QApplication::processEvents();
  QCOMPARE(f->width(), grown);
}

// On a screen where the file window is designed wider than nine tenths of
// the screen (800 pixels here) it may still grow up to the screen's width:
// MAIN.FRM's control class "MSComDlg.CommonDialog" then shows whole, and the
// window stays on the screen.
void DetailWindowsTest::aSmallScreensWidthIsUsedWhole() {
  QMainWindow owner;
  FileDataWindow* f = ShowFileData(&owner, vb4_, settings_, FileNamed(vb4_, "MAIN.FRM"));
  QApplication::processEvents();
  const QRect area = f->screen()->availableGeometry();
  if (f->minimumSizeHint().width() <= area.width() * 9 / 10)
    QSKIP("the screen is wide enough for the designed window");
  QVERIFY(RowStartingWith(f->CtrlList(), "dlgOpen\tMSComDlg.CommonDialog\t") >= 0);
  QCOMPARE(NotWhole({f->CtrlList()}), QStringList());
  QVERIFY(f->width() > f->minimumSizeHint().width());
  QVERIFY(area.contains(f->frameGeometry()));
}

void DetailWindowsTest::largerWindowsGrowTheirLists() {
  QMainWindow owner;
  FileDataWindow* f = ShowFileData(&owner, vb4_, settings_, FileNamed(vb4_, "MAIN.FRM"));
  QApplication::processEvents();
  const QRect procs = f->ProcList()->geometry();
  const QRect ctrls = f->CtrlList()->geometry();
  const QSize designed = f->size();
  f->resize(designed + QSize(200, 100));
  QApplication::processEvents();
  QCOMPARE(f->ProcList()->width(), procs.width() + 120);
  QCOMPARE(f->ProcList()->height(), procs.height() + 50);
  QCOMPARE(f->CtrlList()->x(), ctrls.x() + 120);
  QCOMPARE(f->CtrlList()->width(), ctrls.width() + 80);
  QCOMPARE(HeadingsOver(f->ProcList()),
           (QStringList{"Name", "Type", "Lines", "Complexity", "Dead"}));
  // Never smaller than designed (its least size: on a small screen the
  // window opens wider).
  const QSize least = f->minimumSizeHint();
  QVERIFY(designed.width() >= least.width());
  f->resize(least - QSize(100, 100));
  QApplication::processEvents();
  QCOMPARE(f->size(), least);
  for (QWidget* w : std::initializer_list<QWidget*>{
           ShowProcData(&owner, vb4_, settings_, ProcNamed(vb4_, "RefreshList")),
           ShowIdentData(&owner, vb4_, settings_)}) {
    QListWidget* list = w->findChildren<QListWidget*>().front();
    const QSize before = list->size();
    w->resize(w->size() + QSize(100, 100));
    QApplication::processEvents();
    QVERIFY2(list->width() > before.width() && list->height() > before.height(),
             qPrintable(w->objectName()));
  }
}

QTEST_MAIN(DetailWindowsTest)
#include "detail_windows_qtest.moc"
