// The Super Project window on the offscreen platform: members added from
// data files, the module and procedure lists with their filters and counts,
// the save question, the Super Project file, removal, the report, and the
// data files written for analysed samples.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <map>
#include <set>

#include "output/channel.h"
#include "persistence/settings.h"
#include "support/recording_output_host.h"
#include "ui/super_window.h"
#include "ui/window_fixture.h"

using namespace korvalin;

namespace {

QList<int> ItemData(QListWidget* list) {
  QList<int> out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->data(Qt::UserRole).toInt();
  return out;
}

std::string Section(const std::string& header, const std::vector<std::string>& procs) {
  std::string s = header + "\r\n";
  for (const std::string& p : procs) s += p + "\r\n";
  return s + "#END FILE\r\n";
}

std::string DataFile(const std::string& project, const std::string& saved_at,
                     const std::string& sections) {
  return std::string("Super Project v1.0\r\n") + project + "\r\n" + saved_at +
         "\r\n#START FILES\r\n" + sections;
}

}  // namespace

class SuperWindowTest : public QObject {
  Q_OBJECT

  std::string dir_;
  std::string alpha_, beta_, gamma_;

  // Adds the three members through "&Add project...".
  void AddThree(SuperWindow& w) {
    FileDialogRecorder dialogs;
    dialogs.answers = {alpha_, beta_, gamma_};
    for (int i = 0; i < 3; ++i) w.Action("mProjectAdd")->trigger();
  }

 private slots:
  void initTestCase() {
    dir_ = MakeTempFolder();
    // alpha and beta share UTILS.BAS; Unused is dead in both, Helper is
    // live only in alpha.
    alpha_ = dir_ + "/alpha.sud";
    beta_ = dir_ + "/beta.sud";
    gamma_ = dir_ + "/gamma.sud";
    QVERIFY(WriteBytes(
        alpha_, DataFile("/projects/alpha/ALPHA.VBP", "2026-12-01 10:00:00",
                         Section("FORM1.FRM, frmAlpha", {"Form_Load,-1 , 0 "}) +
                             Section("UTILS.BAS, utils", {"(declarations),0 , 0 ", "Helper,-1 , 2 ",
                                                          "Unused,0 , 0 "}))));
    QVERIFY(WriteBytes(
        beta_, DataFile("/projects/beta/BETA.MAK", "2026-12-02 09:30:00",
                        Section("MAIN.FRM, frmBeta", {"Form_Load,-1 , 0 "}) +
                            Section("UTILS.BAS, utils", {"Helper,0 , 0 ", "Unused,0 , 0 "}))));
    QVERIFY(WriteBytes(gamma_, DataFile("/projects/gamma/GAMMA.VBP", "2026-11-30 08:15:00",
                                        Section("OTHER.BAS, other", {"Main,-1 , 0 "}))));
  }

  void startsEmpty() {
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, a, ch, out);
    QCOMPARE(w.windowTitle(), QString("Super Korvalin"));
    QCOMPARE(w.SuperProjectName()->text(), QString("<New Super Project>"));
    QCOMPARE(w.SuperList()->count(), 0);
    QCOMPARE(w.ModuleCount()->text(), QString("0 modules"));
    QCOMPARE(w.ModuleReuse()->text(), QString("Module reuse:"));
    QVERIFY(w.ListOption(0)->isChecked());
    QCOMPARE(w.ListOption(0)->text(), QString("&Modules"));
    QCOMPARE(w.ListOption(1)->text(), QString("Procedures"));
    QCOMPARE(w.OnlySharedModules()->text(), QString("&Shared only"));
    QCOMPARE(w.DeadOnly()->text(), QString("&Dead only"));
    QCOMPARE(w.SuperListTab(1)->text(), QString("Usage"));
    QCOMPARE(w.SuperListTab(2)->text(), QString("Used in projects"));
    QCOMPARE(w.ReportButton()->text(), QString("Report"));
    struct Item {
      const char* name;
      const char* caption;
      QKeySequence key;
    };
    const Item items[] = {
        {"mFileNew", "&New Super Project", QKeySequence()},
        {"mFileOpen", "&Open Super Project...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"mSave", "&Save Super Project", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mFileSaveAs", "&Save Super Project As...", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"mClose", "&Close", QKeySequence()},
        {"mProjectAdd", "&Add project...", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"mProjectRemove", "&Remove project", QKeySequence(Qt::CTRL | Qt::Key_R)},
        {"mReportDeadProcs", "&Dead procedures...", QKeySequence()},
    };
    for (const Item& i : items) {
      QAction* act = w.Action(i.name);
      QVERIFY2(act, i.name);
      QCOMPARE(act->text(), QString(i.caption));
      QCOMPARE(act->shortcut(), i.key);
    }
    w.show();
    QApplication::processEvents();
    QVERIFY(!w.DeadOnly()->isVisible());
  }

  // Larger than designed, the project list takes half of the extra width
  // and a quarter of the extra height, the choices and Report move right
  // with it, and the module list takes the rest below.
  void largerWindowGrowsBothLists() {
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, a, ch, out);
    w.show();
    QApplication::processEvents();
    const QRect projects = w.ProjectList()->geometry();
    const QRect modules = w.SuperList()->geometry();
    const QRect report = w.ReportButton()->geometry();
    w.resize(w.size() + QSize(400, 200));
    QApplication::processEvents();
    QCOMPARE(w.ProjectList()->width(), projects.width() + 200);
    QCOMPARE(w.ProjectList()->height(), projects.height() + 50);
    QCOMPARE(w.ReportButton()->pos(), report.topLeft() + QPoint(200, 0));
    QCOMPARE(w.SuperList()->width(), modules.width() + 400);
    QCOMPARE(w.SuperList()->y(), modules.y() + 50);
    QCOMPARE(w.SuperList()->height(), modules.height() + 150);
  }

  void listsAndFiltersOverThreeMembers() {
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, a, ch, out);
    w.show();
    FileDialogRecorder dialogs;
    dialogs.answers = {alpha_, beta_, gamma_};
    for (int i = 0; i < 3; ++i) w.Action("mProjectAdd")->trigger();
    QCOMPARE(dialogs.asked.size(), size_t(3));
    QCOMPARE(dialogs.asked[0].title, std::string("Add Project"));
    QCOMPARE(dialogs.asked[0].filter, std::string("Project Data (*.sud)|*.sud|All files|*.*"));
    QCOMPARE(dialogs.asked[0].flags, kFileMustExist | kFilePathMustExist | kFileHideReadOnly);

    QCOMPARE(ListTexts(w.ProjectList()),
             QStringList({"alpha\t2026-12-01", "beta\t2026-12-02", "gamma\t2026-11-30"}));
    QCOMPARE(ItemData(w.ProjectList()), QList<int>({1, 2, 3}));
    QVERIFY(w.model().Modified);

    QCOMPARE(ListTexts(w.SuperList()),
             QStringList({"FORM1.FRM\t1\talpha", "MAIN.FRM\t1\tbeta", "OTHER.BAS\t1\tgamma",
                          "UTILS.BAS\t2\talpha, beta"}));
    QCOMPARE(w.ModuleCount()->text(), QString("4 modules"));
    QCOMPARE(w.ModuleReuse()->text(), QString("Module reuse: 25%"));

    w.OnlySharedModules()->click();
    QCOMPARE(ListTexts(w.SuperList()), QStringList({"UTILS.BAS\t2\talpha, beta"}));
    QCOMPARE(w.ModuleCount()->text(), QString("1 modules"));
    w.OnlySharedModules()->click();

    // Procedures: the declarations sections are not procedures.
    w.ListOption(1)->click();
    QVERIFY(w.DeadOnly()->isVisible());
    QCOMPARE(w.SuperListTab(1)->text(), QString("Module"));
    QCOMPARE(w.SuperListTab(2)->text(), QString("Used in projects"));
    QCOMPARE(
        ListTexts(w.SuperList()),
        QStringList({"Form_Load\tfrmAlpha\talpha", "Form_Load\tfrmBeta\tbeta",
                     "Helper\tutils\talpha", "Main\tother\tgamma", "Unused\tutils\t*** DEAD ***"}));
    QCOMPARE(w.ModuleCount()->text(), QString("5 procedures"));
    QCOMPARE(w.ModuleReuse()->text(), QString("Procedure reuse: 40%"));

    w.DeadOnly()->click();
    QCOMPARE(ListTexts(w.SuperList()), QStringList({"Unused\tutils\t*** DEAD ***"}));
    QCOMPARE(w.ModuleCount()->text(), QString("1 procedures"));

    // Back to modules: "Dead only" hides but keeps its check, which applies
    // again with the procedures.
    w.ListOption(0)->click();
    QVERIFY(!w.DeadOnly()->isVisible());
    QVERIFY(w.DeadOnly()->isChecked());
    QCOMPARE(w.SuperList()->count(), 4);
    QCOMPARE(w.SuperListTab(1)->text(), QString("Usage"));
    w.ListOption(1)->click();
    QCOMPARE(ListTexts(w.SuperList()), QStringList({"Unused\tutils\t*** DEAD ***"}));

    w.OnlySharedModules()->click();
    w.DeadOnly()->click();
    QCOMPARE(ListTexts(w.SuperList()),
             QStringList({"Helper\tutils\talpha", "Unused\tutils\t*** DEAD ***"}));

    // The report: one line per row shown, in the list's order.
    ch.Destination = kDestDisplay;
    w.ReportButton()->click();
    const std::string& shown = out.display_text[1];
    const size_t title = shown.find("Super Project Report");
    QVERIFY2(title != std::string::npos, shown.c_str());
    const size_t first = shown.find("Helper\tutils\talpha", title);
    QVERIFY2(first != std::string::npos, shown.c_str());
    QVERIFY2(shown.find("Unused\tutils\t*** DEAD ***", first) != std::string::npos, shown.c_str());
    QVERIFY(shown.find("Main\tother") == std::string::npos);

    // Same window drawn with modules and with procedures.
    QVERIFY(Screenshot(&w, "super_procedures"));
    w.ListOption(0)->click();
    w.OnlySharedModules()->click();
    QVERIFY(Screenshot(&w, "super_modules"));
  }

  void saveQuestionFileAndRemoval() {
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, a, ch, out);
    MessageRecorder boxes;
    AddThree(w);

    // Cancel keeps everything; No discards the members.
    boxes.answers = {MsgResult::Cancel};
    w.Action("mFileNew")->trigger();
    QCOMPARE(boxes.shown,
             std::vector<std::string>({"Korvalin|Super Project not saved. Save it now?"}));
    QCOMPARE(boxes.requests[0].buttons, MsgButtons::YesNoCancel);
    QCOMPARE(boxes.requests[0].icon, MsgIcon::None);
    QCOMPARE(w.ProjectList()->count(), 3);
    boxes.answers = {MsgResult::No};
    w.Action("mFileNew")->trigger();
    QCOMPARE(w.ProjectList()->count(), 0);
    QVERIFY(!w.model().Modified);

    // Yes on an unnamed Super Project asks for its name and writes it.
    AddThree(w);
    const std::string sup = dir_ + "/tools.sup";
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {sup};
      boxes.answers = {MsgResult::Yes};
      w.Action("mFileNew")->trigger();
      QCOMPARE(dialogs.asked.size(), size_t(1));
      QCOMPARE(dialogs.asked[0].title, std::string("Save Super Project"));
      QCOMPARE(dialogs.asked[0].kind, FileDialogKind::Save);
      QCOMPARE(dialogs.asked[0].filter, std::string("Super Project (*.sup)|*.sup|All files|*.*"));
      QCOMPARE(dialogs.asked[0].flags, kFileOverwritePrompt | kFileHideReadOnly);
    }
    QCOMPARE(ReadLines(sup), std::vector<std::string>({alpha_, beta_, gamma_}));
    QCOMPARE(w.ProjectList()->count(), 0);
    const size_t asked = boxes.shown.size();
    w.Action("mFileNew")->trigger();  // nothing to save: no question
    QCOMPARE(boxes.shown.size(), asked);

    // Open reads the members back, in order, unmodified.
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {sup};
      w.Action("mFileOpen")->trigger();
      QCOMPARE(dialogs.asked[0].title, std::string("Open Super Project"));
      QCOMPARE(dialogs.asked[0].flags, kFileMustExist | kFilePathMustExist | kFileHideReadOnly);
    }
    QCOMPARE(ListTexts(w.ProjectList()),
             QStringList({"alpha\t2026-12-01", "beta\t2026-12-02", "gamma\t2026-11-30"}));
    QCOMPARE(w.SuperProjectName()->text(), QString("tools.sup"));
    QVERIFY(!w.model().Modified);

    // Remove: without a selection the box; with beta selected, beta goes
    // and UTILS.BAS is no longer shared.
    w.ProjectList()->setCurrentRow(-1);
    w.Action("mProjectRemove")->trigger();
    QCOMPARE(boxes.shown.back(), std::string("Korvalin|Select a project first!"));
    QCOMPARE(boxes.requests.back().icon, MsgIcon::Exclamation);
    QCOMPARE(w.ProjectList()->count(), 3);
    w.ProjectList()->setCurrentRow(1);
    w.Action("mProjectRemove")->trigger();
    QCOMPARE(ListTexts(w.ProjectList()), QStringList({"alpha\t2026-12-01", "gamma\t2026-11-30"}));
    QCOMPARE(ItemData(w.ProjectList()), QList<int>({1, 2}));
    QCOMPARE(ListTexts(w.SuperList()),
             QStringList({"FORM1.FRM\t1\talpha", "OTHER.BAS\t1\tgamma", "UTILS.BAS\t1\talpha"}));
    QCOMPARE(w.ModuleReuse()->text(), QString("Module reuse: 0%"));
    QVERIFY(w.model().Modified);

    // Save writes the named file at once; Save As shows the whole path.
    w.Action("mSave")->trigger();
    QCOMPARE(ReadLines(sup), std::vector<std::string>({alpha_, gamma_}));
    QVERIFY(!w.model().Modified);
    const std::string other = dir_ + "/other.sup";
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {other};
      w.Action("mFileSaveAs")->trigger();
    }
    QCOMPARE(w.SuperProjectName()->text(), QString::fromStdString(other));
    QCOMPARE(ReadLines(other), std::vector<std::string>({alpha_, gamma_}));

    // A member whose data file is gone is skipped without a word.
    const std::string stale = dir_ + "/stale.sup";
    QVERIFY(WriteBytes(stale, dir_ + "/gone.sud\r\n" + beta_ + "\r\n"));
    const size_t before = boxes.shown.size();
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {stale};
      w.Action("mFileOpen")->trigger();
    }
    QCOMPARE(boxes.shown.size(), before);
    QCOMPARE(ListTexts(w.ProjectList()), QStringList({"beta\t2026-12-02"}));
    QVERIFY(!w.model().Modified);

    // A file that cannot be written: the system's reason, still modified.
    AddThree(w);
    w.model().SuperFileName = dir_ + "/no such folder/x.sup";
    w.Action("mSave")->trigger();
    QCOMPARE(boxes.requests.back().icon, MsgIcon::Exclamation);
    QVERIFY(w.model().Modified);
  }

  // The bundled samples, analysed, written as data files from the main
  // window's command and gathered in the window.
  void dataFilesOfTheSamples() {
    Analysis inventory, phonebook;
    QVERIFY(AnalyseExample("vb4/INVENTRY.VBP", inventory));
    QVERIFY(AnalyseExample("vb3/PHONEBK.MAK", phonebook));
    Settings s{dir_ + "/KORVALIN.INI"};
    const std::string inv_sud = dir_ + "/inventry.sud";
    const std::string pb_sud = dir_ + "/phonebk.sud";
    MessageRecorder boxes;
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {inv_sud, pb_sud};
      QVERIFY(SaveSuperProjectDataCommand(nullptr, inventory, s));
      QCOMPARE(dialogs.asked[0].title, std::string("Save Super Project Data"));
      QCOMPARE(dialogs.asked[0].default_ext, std::string("sud"));
      QCOMPARE(dialogs.asked[0].filter,
               std::string("Super Project data files|*.sud|All files|*.*"));
      QCOMPARE(dialogs.asked[0].flags, kFileOverwritePrompt | kFileHideReadOnly);
      QCOMPARE(ReadSettingText(s, "General", "ProjectDirectory", ""), dir_);
      // The second dialog starts where the first ended.
      QVERIFY(SaveSuperProjectDataCommand(nullptr, phonebook, s));
      QCOMPARE(dialogs.asked[1].initial_dir, dir_);
    }
    QVERIFY(boxes.shown.empty());

    // Before the analysis has ended: the message, and no dialog.
    {
      Analysis unfinished;
      FileDialogRecorder dialogs;
      QVERIFY(!SaveSuperProjectDataCommand(nullptr, unfinished, s));
      QVERIFY(dialogs.asked.empty());
      QCOMPARE(boxes.shown, std::vector<std::string>({"Korvalin|Analysis not ended yet."}));
    }

    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, inventory, ch, out);
    {
      FileDialogRecorder dialogs;
      dialogs.answers = {inv_sud, pb_sud};
      w.Action("mProjectAdd")->trigger();
      w.Action("mProjectAdd")->trigger();
    }
    QCOMPARE(w.ProjectList()->item(0)->text().section('\t', 0, 0), QString("inventry"));
    QCOMPARE(w.ProjectList()->item(1)->text().section('\t', 0, 0), QString("phonebk"));

    // Every source or library file of either project is one module row; a
    // name in both (ignoring case) is shared and names both members.
    std::map<QString, std::set<QString>> expected;
    auto collect = [&](const Analysis& a, const QString& member) {
      for (int32_t f = 1; f <= a.FileCount; ++f) {
        if (!a.Files[f].IsSource && !a.Files[f].IsDLL) continue;
        QString name = QString::fromStdString(a.Files[f].Path).section('/', -1);
        expected[name.toUpper()].insert(member);
      }
    };
    collect(inventory, "inventry");
    collect(phonebook, "phonebk");
    QCOMPARE(w.SuperList()->count(), static_cast<int>(expected.size()));
    for (const QString& row : ListTexts(w.SuperList())) {
      const QStringList cols = row.split('\t');
      QCOMPARE(cols.size(), 3);
      auto it = expected.find(cols[0].toUpper());
      QVERIFY2(it != expected.end(), qPrintable(row));
      QCOMPARE(cols[1].toInt(), static_cast<int>(it->second.size()));
      QStringList members(it->second.begin(), it->second.end());
      QCOMPARE(cols[2], members.join(", "));
    }
    w.ListOption(1)->click();
    QVERIFY(w.SuperList()->count() > 0);
    QVERIFY(Screenshot(&w, "super_samples"));
  }

  // One window per owner; closing it keeps the member list.
  // The Add Project dialog opens where the user chose a file last, in any
  // dialog of the program, not in the folder the program started in.
  void addProjectOpensInTheFolderChosenLast() {
    const std::string elsewhere = MakeTempFolder();
    QVERIFY(WriteBytes(elsewhere + "/OTHER.VBP", "Module=M; M.BAS\r\n"));
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    SuperWindow w(nullptr, a, ch, out);
    FileDialogRecorder dialogs;
    dialogs.answers = {elsewhere + "/OTHER.VBP", alpha_};
    FileDialogRequest open;
    open.title = "Open Project";
    open.initial_dir = dir_;
    QCOMPARE(RunFileDialog(nullptr, open).path, elsewhere + "/OTHER.VBP");
    QCOMPARE(LastChosenFolder(), elsewhere);
    w.Action("mProjectAdd")->trigger();
    QCOMPARE(dialogs.asked.size(), size_t(2));
    QCOMPARE(dialogs.asked[1].title, std::string("Add Project"));
    QCOMPARE(dialogs.asked[1].initial_dir, elsewhere);
    // A cancelled dialog leaves the folder as it was.
    w.Action("mProjectAdd")->trigger();
    QCOMPARE(LastChosenFolder(), dir_);
  }

  void reopenedWindowKeepsItsMembers() {
    Analysis a;
    Channel ch;
    RecordingOutputHost out;
    QWidget owner;
    SuperWindow* w = ShowSuperWindow(&owner, a, ch, out);
    AddThree(*w);
    w->close();
    SuperWindow* again = ShowSuperWindow(&owner, a, ch, out);
    QCOMPARE(again, w);
    QCOMPARE(again->ProjectList()->count(), 3);
    QVERIFY(again->isVisible());
  }
};

QTEST_MAIN(SuperWindowTest)
#include "super_window_qtest.moc"
