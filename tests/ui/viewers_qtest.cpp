// The call tree window, the hypertext viewer and its options dialog on the
// offscreen platform: what the user sees and what each control does. Also
// writes screenshots of the three windows on the bundled VB4 sample into
// the test's temporary folder (screens/), for a person to look at.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "output/channel.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "support/recording_output_host.h"
#include "ui/analysis_fixture.h"
#include "ui/dialog_common.h"
#include "ui/hypertext_form.h"
#include "ui/hypertext_options.h"
#include "ui/ol_tree.h"
#include "ui/proc_data.h"
#include "ui/viewer_fixture.h"

using namespace korvalin;

namespace {

QString TempDir() {
  const char* t = std::getenv("KORVALIN_TEST_TMP");
  return t ? QString::fromLocal8Bit(t) : QDir::tempPath();
}

bool AnalyseExample(Analysis& a, const std::string& relative) {
  NullHost host;
  ResetAnalysis(a);
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = std::string(KORVALIN_EXAMPLES_DIR) + "/" + relative;
  if (!ReadProjectFile(a, host)) return false;
  RunAnalysis(a, host);
  return a.AnalysisPhase == 2;
}

using viewer_test::FileOfModule;
using viewer_test::ProcNamed;

// Rows of the outline the user can see, as "indent text".
QStringList VisibleRows(QTreeWidget* tree) {
  QStringList rows;
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    bool shown = true;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
      if (!p->isExpanded()) shown = false;
    if (!shown) continue;
    int depth = 0;
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    rows << QString::number(depth) + " " + (*it)->text(0);
  }
  return rows;
}

void SaveShot(QWidget* w, const QString& name) {
  QDir().mkpath(TempDir() + "/screens");
  w->grab().save(TempDir() + "/screens/" + name);
}

}  // namespace

class ViewersTest : public QObject {
  Q_OBJECT

 private:
  Analysis a_;
  Settings settings_;
  Channel channel_;
  RecordingOutputHost out_;
  QStringList messages_;

 private slots:
  void initTestCase() {
    settings_.Path = (TempDir() + "/viewers_test.ini").toStdString();
    std::filesystem::remove(settings_.Path);
    QVERIFY(viewer_test::AnalyseTestProject(a_, "qtest"));
    SetMessageAnswerer([this](const MessageRequest& r) {
      messages_ << r.text;
      return DefaultAnswer(r.buttons);
    });
  }
  void init() { messages_.clear(); }
  void cleanupTestCase() {
    std::error_code ec;
    std::filesystem::remove_all(viewer_test::TempProjectDir("qtest"), ec);
  }
  void cleanup() {
    ClearHyperText();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "OLTree") w->close();
    QApplication::processEvents();
  }

  void callTreeWindowShowsTheTreeAndReportsWhatIsVisible() {
    OLTree* w = ShowCallTree(nullptr, a_, channel_, out_, settings_,
                             CallTreeKind::SelectedProcedure, ProcNamed(a_, "Alpha"));
    QVERIFY(w);
    QCOMPARE(w->windowTitle(), QString("Procedure Call Tree: Alpha"));
    QCOMPARE(w->palette().color(QPalette::Window), QColor(0, 128, 128));
    QCOMPARE(VisibleRows(w->Outline()), (QStringList{"0 Module1", "1 Alpha"}));

    w->ExpandButton()->click();
    QCOMPARE(VisibleRows(w->Outline()).size(), 8);
    QVERIFY(w->Items()[2].Expanded);
    QCOMPARE(w->Items()[2].Picture, uint8_t(kPictureOpenFolder));

    w->CollapseButton()->click();
    QCOMPARE(VisibleRows(w->Outline()), (QStringList{"0 Module1", "1 Alpha"}));
    w->ReportButton()->click();
    QCOMPARE(QString::fromStdString(out_.display_text[1]).contains("  + Alpha"), true);
    QCOMPARE(QString::fromStdString(out_.display_text[1]).contains("Beta"), false);

    // A double click on Alpha opens it; the items follow the widget.
    w->Outline()->expandItem(w->WidgetItem(1));
    QVERIFY(w->Items()[1].Expanded);
    QCOMPARE(w->Items()[1].Picture, uint8_t(kPictureOpenFolder));

    // "*" on Beta opens its whole subtree.
    w->Outline()->setCurrentItem(w->WidgetItem(2));
    QTest::keyClick(w->Outline(), '*');
    QVERIFY(w->Items()[2].Expanded);
    QVERIFY(w->Items()[4].Expanded);
    QVERIFY(w->WidgetItem(4)->isExpanded());
    QVERIFY(!w->Items()[6].Expanded);

    // Larger than designed, the outline takes the room.
    const QSize outline = w->Outline()->size();
    w->resize(w->size() + QSize(120, 80));
    QApplication::processEvents();
    QCOMPARE(w->Outline()->size(), outline + QSize(120, 80));

    QPointer<OLTree> guard(w);
    QTest::keyClick(w->Outline(), Qt::Key_Escape);
    QApplication::processEvents();
    QVERIFY(!guard || !guard->isVisible());
  }

  void callTreeChecksOpenNoWindow() {
    QVERIFY(!ShowCallTree(nullptr, a_, channel_, out_, settings_, CallTreeKind::SelectedProcedure,
                          a_.Files[1].FirstProc));
    QCOMPARE(messages_, QStringList{"Cannot show a call tree for a declarations section"});
    OLTree* files = ShowCallTree(nullptr, a_, channel_, out_, settings_, CallTreeKind::FileTree, 0);
    QVERIFY(files);
    QCOMPARE(files->windowTitle(), QString("File Call Tree"));
    QCOMPARE(files->palette().color(QPalette::Window), QColor(128, 0, 128));
    // Every command opens a window of its own.
    OLTree* second =
        ShowCallTree(nullptr, a_, channel_, out_, settings_, CallTreeKind::FileTree, 0);
    QVERIFY(second && second != files);
  }

  void hypertextShowsAProcedureWithItsLinks() {
    const int32_t alpha = ProcNamed(a_, "Alpha");
    ShowHyperText(nullptr, a_, settings_, FileOfModule(a_, "Module1"), alpha);
    HyperTextForm* f = CurrentHyperTextForm();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QString("Module1.bas - Alpha"));
    QCOMPARE(f->FileList()->currentText(), QString("Module1.bas"));
    QCOMPARE(f->ProcList()->currentText(), QString("Alpha"));
    QCOMPARE(f->ProcList()->count(), 5);
    QCOMPARE(f->Page().Lines.size(), size_t(9));

    // The mouse over "Helper" (line 7, column 5) describes the call.
    QWidget* text = f->HyperText();
    const QFontMetricsF fm(text->font());
    const double cw = fm.horizontalAdvance(QLatin1Char('W')), ch = std::ceil(fm.height());
    // The middle of the cell at a column and line (both from 1).
    auto cell = [&](int column, int line) {
      return QPoint(int((column - 0.5) * cw), int((line - 0.5) * ch));
    };
    f->MouseAt(cell(5, 7));
    QCOMPARE(f->LinkDescr()->text(), QString("Sub Helper"));
    QCOMPARE(f->LinkFile()->text(), QString("File: Module2.bas"));
    f->MouseAt(cell(4, 7));
    QCOMPARE(f->LinkDescr()->text(), QString());
    // "AMP" (line 8, column 17): its "&" doubled, shown once through the buddy.
    f->MouseAt(cell(17, 8));
    QCOMPARE(f->LinkDescr()->text(), QString("Private Const AMP = \"A&&B\""));
    QVERIFY(f->LinkDescr()->buddy());

    // A click on Helper goes there; Back returns.
    int helper_link = -1;
    for (size_t i = 0; i < f->Page().Links.size(); ++i)
      if (LinkWord(f->Page(), f->Page().Links[i]) == "Helper") helper_link = int(i);
    QVERIFY(helper_link >= 0);
    f->ClickLink(helper_link);
    QCOMPARE(f->CurrentProc(), ProcNamed(a_, "Helper"));
    QCOMPARE(f->windowTitle(), QString("Module2.bas - Helper"));
    QCOMPARE(f->FileList()->currentText(), QString("Module2.bas"));
    f->GoBack();
    QCOMPARE(f->CurrentProc(), alpha);
    f->GoBack();  // before Alpha there is nothing
    QCOMPARE(f->CurrentProc(), alpha);

    // Alt+Down on the scroll bar shows the next entry of the list (Beta).
    f->VScroll()->setFocus();
    QTest::keyClick(f->VScroll(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(f->CurrentProc(), ProcNamed(a_, "Beta"));
    QTest::keyClick(f->VScroll(), Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(f->CurrentProc(), alpha);

    // A click on FileList shows the first entry of the file's procedures:
    // its declarations section, whose name sorts first.
    f->ChooseFile(FileOfModule(a_, "Module2"));
    QCOMPARE(f->CurrentProc(), a_.Files[FileOfModule(a_, "Module2")].FirstProc);
    QCOMPARE(f->ProcList()->currentText(), QString("(declarations)"));
    QCOMPARE(f->windowTitle(), QString("Module2.bas - (declarations)"));
    f->GoBack();
    QCOMPARE(f->CurrentProc(), alpha);

    // "&Procedure details" opens the details window on the shown procedure.
    f->Action("mViewDetails")->trigger();
    ProcDataWindow* details = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<ProcDataWindow*>(w)) details = d;
    QVERIFY(details);
    QCOMPARE(details->Proc(), alpha);
    details->close();

    // Copy puts the procedure's lines on the clipboard.
    f->CopyAll();
    QVERIFY(ClipboardText().startsWith("Sub Alpha()\n    Dim n As Integer"));
  }

  void hypertextPopupsAndTheCallersList() {
    ShowHyperText(nullptr, a_, settings_, FileOfModule(a_, "Module1"), ProcNamed(a_, "Alpha"));
    HyperTextForm* f = CurrentHyperTextForm();
    QVERIFY(f);
    int gcount = -1, helper = -1;
    for (size_t i = 0; i < f->Page().Links.size(); ++i) {
      const std::string w = LinkWord(f->Page(), f->Page().Links[i]);
      if (w == "gCount") gcount = int(i);
      if (w == "Helper") helper = int(i);
    }
    QMenu* ident = f->PrepareLinkPopup(gcount);
    QVERIFY(ident);
    QStringList texts;
    for (QAction* act : ident->actions())
      if (!act->isSeparator()) texts << act->text();
    QCOMPARE(texts, (QStringList{"&Declaration", "&Highlight",
                                 "Assignment: Alpha\t[declared in Module1.bas] ",
                                 "Assignment: Helper\t[declared in Module1.bas] "}));
    // "&Highlight": the same procedure, gCount drawn as highlighted.
    ident->findChild<QAction*>("mIdentHighlight")->trigger();
    QCOMPARE(f->CurrentProc(), ProcNamed(a_, "Alpha"));
    bool highlighted = false;
    for (const HyperLink& l : f->Page().Links)
      if (l.Type == kHighlightedIdent) highlighted = true;
    QVERIFY(highlighted);
    // A reference item shows the procedure that holds it.
    f->PrepareLinkPopup(gcount);
    ident->findChild<QAction*>("mIdentRef(1)")->trigger();
    QCOMPARE(f->CurrentProc(), ProcNamed(a_, "Helper"));

    f->GoBack();
    QMenu* proc = f->PrepareLinkPopup(helper);
    QVERIFY(proc);
    QCOMPARE(proc->actions()[0]->text(), QString("&Declaration of Helper"));
    QCOMPARE(proc->actions()[1]->text(), QString("&References to Helper..."));
    // The callers list opens with its "&Show" button; choosing Beta shows it.
    SetDialogDriver([](QDialog* d) {
      auto* list = d->findChild<QListWidget*>();
      QCOMPARE(d->windowTitle(), QString("Procedures that call Helper"));
      QCOMPARE(d->findChild<QPushButton*>("OK")->text(), QString("&Show"));
      QCOMPARE(list->count(), 2);
      list->setCurrentRow(1);  // sorted: Alpha, Beta
      SaveShot(d, "called_by.png");
      d->accept();
    });
    proc->actions()[1]->trigger();
    SetDialogDriver(nullptr);
    QCOMPARE(f->CurrentProc(), ProcNamed(a_, "Beta"));
  }

  void hypertextRefusesWhatItCannotShowAndClearEmptiesTheHistory() {
    int32_t library = 0;
    for (int32_t i = 1; i <= a_.FileCount; ++i)
      if (a_.Files[i].IsDLL) library = i;
    ShowHyperText(nullptr, a_, settings_, library, 0);
    QCOMPARE(messages_, QStringList{"Only Basic files saved as text can be viewed as hypertext"});
    QVERIFY(!CurrentHyperTextForm());

    // A file without a procedure given opens on its declarations section.
    ShowHyperText(nullptr, a_, settings_, FileOfModule(a_, "CThing"), 0);
    QVERIFY(CurrentHyperTextForm());
    QCOMPARE(CurrentHyperTextForm()->windowTitle(), QString("Thing.cls - (declarations)"));
    QVERIFY(HyperTextHistory().Entries[HyperTextHistory().Position] != 0);
    CurrentHyperTextForm()->move(40, 30);
    ClearHyperText();
    QApplication::processEvents();
    QVERIFY(!CurrentHyperTextForm());
    // Its place was saved as it closed, with its size (the viewer is sizable).
    QVERIFY(ReadSettingInt(settings_, "WindowPosition", "HyperTextForm.Width", 0) > 0);
    QVERIFY(ReadSettingInt(settings_, "WindowPosition", "HyperTextForm.Left", -1) >= 0);
    QCOMPARE(HyperTextHistory().Position, 1);
    for (int32_t e : HyperTextHistory().Entries) QCOMPARE(e, 0);
  }

  void optionsDialogWorksOnACopy() {
    HypertextColors colors = DefaultHypertextColors();
    HypertextOptions d(nullptr, colors, settings_);
    QCOMPARE(d.windowTitle(), QString("Hypertext options"));
    QCOMPARE(d.TypeList()->count(), 9);
    QCOMPARE(d.SelectedType(), 0);
    QVERIFY(!d.Underlined()->isEnabled());  // "Normal code" is never underlined
    d.SelectType(6);
    QVERIFY(!d.Underlined()->isEnabled());
    d.SelectType(2);
    QVERIFY(d.Underlined()->isEnabled());
    QVERIFY(d.Underlined()->isChecked());
    d.ChooseColor(9);
    QCOMPARE(d.SampleLabel()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    d.Normalize();
    QCOMPARE(d.Working().Color[2], 0);
    QVERIFY(!d.Working().Underline[2]);
    QVERIFY(!d.Underlined()->isChecked());
    QCOMPARE(colors, DefaultHypertextColors());  // nothing copied back yet
    d.ToDefault();
    QCOMPARE(d.Working().Color[2], 5);
    d.ChooseColor(13);
    d.Ok();
    QCOMPARE(d.Tag(), QString("OK"));
    QCOMPARE(colors.Color[2], 13);
    QCOMPARE(LoadHypertextColors(settings_).Color[2], 13);
  }

  // The procedure box of the viewer on a name longer than the box is wide:
  // the box's tooltip shows it whole and its list opens wide enough for it;
  // a short name needs no tooltip.
  void hypertextBoxesShowLongNamesWhole() {
    const std::string project = KORVALIN_CORPUS_DIR "/vb4/warhamer/WARHAMER.VBP";
    if (!std::filesystem::exists(project)) QSKIP("the corpus is not there");
    Analysis war;
    QVERIFY(AnalyseProject(project, war));
    const int32_t proc = ProcNamed(war, "lstVerschiedene_Magische_Gegenst\xE4nde_MouseDown");
    QVERIFY(proc > 0);
    ShowHyperText(nullptr, war, settings_, war.Procs[proc].FileIdx, proc, "");
    HyperTextForm* f = CurrentHyperTextForm();
    QVERIFY(f);
    f->show();
    QApplication::processEvents();
    auto* box = f->findChild<QComboBox*>("ProcList");
    const QString name = QString::fromUtf8("lstVerschiedene_Magische_Gegenst\u00e4nde_MouseDown");
    QCOMPARE(box->currentText(), name);
    const int name_width = QFontMetrics(box->font()).horizontalAdvance(name);
    QVERIFY(name_width > box->width() - 30);  // the box alone would cut it
    QCOMPARE(box->toolTip(), name);
    QVERIFY(box->view()->minimumWidth() > name_width);
    const int32_t short_proc = ProcNamed(war, "Form_Load");
    QVERIFY(short_proc > 0);
    ShowHyperText(nullptr, war, settings_, war.Procs[short_proc].FileIdx, short_proc, "");
    QApplication::processEvents();
    QCOMPARE(box->currentText(), QString("Form_Load"));
    QCOMPARE(box->toolTip(), QString());
    ClearHyperText();
  }

  void screenshotsOfTheSample() {
    Analysis inv;
    QVERIFY(AnalyseExample(inv, "vb4/INVENTRY.VBP"));
    OLTree* tree = ShowCallTree(nullptr, inv, channel_, out_, settings_, CallTreeKind::SelectedFile,
                                FileOfModule(inv, "frmMain"));
    QVERIFY(tree);
    tree->ExpandButton()->click();
    QApplication::processEvents();
    SaveShot(tree, "ol_tree.png");
    OLTree* files =
        ShowCallTree(nullptr, inv, channel_, out_, settings_, CallTreeKind::FileTree, 0);
    QVERIFY(files);
    SaveShot(files, "ol_tree_files.png");

    ShowHyperText(nullptr, inv, settings_, FileOfModule(inv, "frmMain"),
                  ProcNamed(inv, "RefreshList"), "");
    HyperTextForm* f = CurrentHyperTextForm();
    QVERIFY(f);
    QVERIFY(f->Page().Links.size() > 5);
    QApplication::processEvents();
    SaveShot(f, "hypertext.png");
    // The long status line reaches past the window: Right and Ctrl+PgDn
    // scroll sideways, within the range.
    QScrollBar* h = f->HScroll();
    QVERIFY(h->maximum() > 0);
    QTest::keyClick(f->VScroll(), Qt::Key_Right);
    QCOMPARE(h->value(), 1);
    QTest::keyClick(f->VScroll(), Qt::Key_Left);
    QTest::keyClick(f->VScroll(), Qt::Key_Left);
    QCOMPARE(h->value(), 0);
    QTest::keyClick(f->VScroll(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(h->value(), std::min(h->maximum(), h->pageStep()));
    QTest::keyClick(f->VScroll(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(h->value(), 0);
    ShowHyperText(nullptr, inv, settings_, FileOfModule(inv, "modInventory"),
                  ProcNamed(inv, "LoadItems"), "sLine");
    QApplication::processEvents();
    SaveShot(f, "hypertext_highlight.png");

    HypertextColors colors = DefaultHypertextColors();
    HypertextOptions d(nullptr, colors, settings_);
    d.SelectType(1);
    d.show();
    QApplication::processEvents();
    SaveShot(&d, "hypertext_options.png");
    // "Normal code" cannot be underlined: the disabled caption stays
    // readable, mid grey or darker.
    d.SelectType(0);
    auto* underlined = d.findChild<QCheckBox*>("Underlined");
    QVERIFY(!underlined->isEnabled());
    QVERIFY(underlined->palette().color(QPalette::Disabled, QPalette::WindowText).value() <= 128);
    ClearHyperText();
  }
};

QTEST_MAIN(ViewersTest)
#include "viewers_qtest.moc"
