/*
 * Lists the global and module-level identifiers that pass the filter boxes, and leads from a row
 * to its declaration or references. Refresh is the centre: it reads the controls through State,
 * rebuilds rows_ and refills the list, and the count and report are taken from those rows. The
 * constructor restores the controls but leaves the list empty, so Refresh must follow, as it does
 * in ShowIdentData. Requests to show text go out twice, as a Qt signal and through an optional
 * hook. Filters are read from the settings at the start and written back on destruction, with the
 * live and dead boxes also kept in step while the window is open.
 */
#include "ui/ident_data.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include "platform/look.h"
#include "ui/detail_window_common.h"
#include "ui/dialog_common.h"
#include "ui/list_select.h"

namespace korvalin {

namespace {

QCheckBox* Check(QWidget* parent, const char* name, const char* caption, int left, int top) {
  auto* c = new QCheckBox(QString::fromLatin1(caption), parent);
  PlaceControl(c, name, left, top, 2790, 255);
  return c;
}

}  // namespace

IdentDataWindow::IdentDataWindow(QWidget* owner, const Analysis& a, const Settings& s)
    : QMainWindow(owner ? owner->window() : nullptr, Qt::Window), a_(a), settings_(s) {
  // Wider than designed (8280 twips): the stand-in font needs the room for
  // the four columns of the list.
  QWidget* c = SetUpDetailWindow(this, "IdentData", "Global & module-level variables and constants",
                                 230, 8880 - 120, 4620 - 405 - 285);

  // The three positions separate the four columns named below.
  ident_list_ = DetailListWidget(c, "IdentList", 120, 120, 5610, 3240, {66, 116, 172},
                                 {"Name", "Type", "Data", "File"});
  list_count_ = DialogLabel(c, "ListCount", "", 120, 3420, 5610, 255);
  list_count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  show_decl_ = DialogButton(c, "ShowDecl", "Vie&w declaration", 5850, 120, 2790, 345);
  show_called_by_ = DialogButton(c, "ShowCalledBy", "View r&eferences", 5850, 510, 2790, 345);
  auto* frame = new QGroupBox("Sort by:", c);
  PlaceControl(frame, "Frame1", 5850, 930, 2790, 540);
  sort_by_[0] = new QRadioButton("&Name", frame);
  PlaceControl(sort_by_[0], "SortBy(0)", 120, 240, 1200, 255);
  sort_by_[1] = new QRadioButton("&File", frame);
  PlaceControl(sort_by_[1], "SortBy(1)", 1380, 240, 1200, 255);
  show_consts_ = Check(c, "ShowConstants", "&Constants", 5850, 1545);
  show_vars_ = Check(c, "ShowVariables", "&Variables", 5850, 1800);
  show_global_ = Check(c, "ShowGlobal", "&Global definitions", 5850, 2100);
  show_module_ = Check(c, "ShowModuleLevel", "&Module-level definitions", 5850, 2355);
  show_live_ = Check(c, "ShowLive", "&Live definitions", 5850, 2655);
  show_dead_ = Check(c, "ShowDead", "&Dead definitions", 5850, 2910);
  QPushButton* report = DialogButton(c, "Report", "&Report", 5850, 3285, 1335, 345);
  QPushButton* close = DialogButton(c, "Cancel", "Close", 7305, 3285, 1335, 345);

  // The stored state is applied before any signal is connected, so restoring it doesn't set off a
  // Refresh for each control.
  const VarWindowState st = ReadVarWindowSettings(settings_);
  sort_by_[st.SortedByName ? 0 : 1]->setChecked(true);
  show_consts_->setChecked(st.Constants);
  show_vars_->setChecked(st.Variables);
  show_global_->setChecked(st.Global);
  show_module_->setChecked(st.Module);
  show_live_->setChecked(st.Live);
  show_dead_->setChecked(st.Dead);

  // Uses clicked, not toggled: PairClicked sets both boxes itself, and setChecked sends toggled
  // but not clicked, so the handler can't call itself. The inner lambdas copy the two pointers
  // because the parameters are gone once `pair` returns.
  auto pair = [this](QCheckBox* first, QCheckBox* second) {
    connect(first, &QCheckBox::clicked, this, [=, this] { PairClicked(first, second, true); });
    connect(second, &QCheckBox::clicked, this, [=, this] { PairClicked(first, second, false); });
  };
  pair(show_consts_, show_vars_);
  pair(show_global_, show_module_);
  pair(show_live_, show_dead_);
  // A change of order toggles both buttons, one off and one on; acting only on the one switched on
  // refreshes the list once.
  for (QRadioButton* r : sort_by_)
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) Refresh();
    });

  // Shared by the button and the menu item, so both report the rows as last refreshed together
  // with the current filters.
  auto report_vars = [this] {
    emit reportRequested();
    if (const auto& hook = GetDetailHooks(this).VarsReport) hook(State(), Entries(), CountText());
  };
  connect(show_decl_, &QPushButton::clicked, this, &IdentDataWindow::ViewDeclaration);
  connect(show_called_by_, &QPushButton::clicked, this, &IdentDataWindow::ViewReferences);
  connect(report, &QPushButton::clicked, this, report_vars);
  // Closing only hides the window, so its filters and list stay as they are.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  connect(ident_list_, &QListWidget::itemDoubleClicked, this, &IdentDataWindow::ViewDeclaration);

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mView");
  auto add = [&](const char* name, const char* caption) {
    return AddMenuItem(view, name, caption);
  };
  connect(add("mViewDecl", "&Declaration"), &QAction::triggered, this,
          &IdentDataWindow::ViewDeclaration);
  connect(add("mViewReferences", "R&eferences"), &QAction::triggered, this,
          &IdentDataWindow::ViewReferences);
  connect(add("mReport", "&Report"), &QAction::triggered, this, report_vars);
  view->addSeparator();
  connect(add("mClose", "&Close"), &QAction::triggered, this, &QWidget::hide);

  SetDullGray(false);
  InstallHelpKey(this);
  // Larger than designed: the list takes the room, the controls keep to its
  // right.
  AllowGrowing(this, c,
               {{"IdentList", 0, 0, 1, 1},
                {"ListCount", 0, 1, 1, 0},
                {"ShowDecl", 1, 0, 0, 0},
                {"ShowCalledBy", 1, 0, 0, 0},
                {"Frame1", 1, 0, 0, 0},
                {"ShowConstants", 1, 0, 0, 0},
                {"ShowVariables", 1, 0, 0, 0},
                {"ShowGlobal", 1, 0, 0, 0},
                {"ShowModuleLevel", 1, 0, 0, 0},
                {"ShowLive", 1, 0, 0, 0},
                {"ShowDead", 1, 0, 0, 0},
                {"Report", 1, 1, 0, 0},
                {"Cancel", 1, 1, 0, 0}});
  adjustSize();
  // Comes after adjustSize, which would otherwise resize the window after its saved position was
  // applied.
  RestoreDetailWindowPosition(this, settings_);
}

// The child controls still exist while this body runs, since Qt deletes them later in the base
// destructor, so State can still read them. Without a settings path the filters aren't written.
IdentDataWindow::~IdentDataWindow() {
  SaveDetailWindowPosition(this, settings_);
  if (!settings_.Path.empty()) WriteVarWindowSettings(settings_, State());
}

void IdentDataWindow::SetDullGray(bool dull_gray) {
  dull_gray_ = dull_gray;
  const Rgb bg = dull_gray ? Rgb{192, 192, 192} : Rgb{255, 255, 224};
  SetBackground(centralWidget(), QColor(bg.R, bg.G, bg.B));
}

VarWindowState IdentDataWindow::State() const {
  VarWindowState st;
  // Name order is the fallback: it holds unless the File button is checked.
  st.SortedByName = !sort_by_[1]->isChecked();
  st.Constants = show_consts_->isChecked();
  st.Variables = show_vars_->isChecked();
  st.Global = show_global_->isChecked();
  st.Module = show_module_->isChecked();
  st.Live = show_live_->isChecked();
  st.Dead = show_dead_->isChecked();
  return st;
}

// Converts the rows of the last Refresh and doesn't query the analysis again, so it agrees with
// what the list shows.
std::vector<VarWindowEntry> IdentDataWindow::Entries() const {
  return VarWindowEntries(rows_);
}

std::string IdentDataWindow::CountText() const {
  return VarWindowCountText(rows_.size());
}

void IdentDataWindow::Refresh() {
  // The rows must be replaced first, because CountText below takes its number from them.
  rows_ = VarWindowRows(a_, State());
  FillDialogList(ident_list_, rows_);
  // Wider when the lines would be cut (never narrower).
  FitWidthToLists(this, {ident_list_}, false);
  list_count_->setText(QString::fromStdString(CountText()));
  show_called_by_->setEnabled(a_.AnalysisPhase >= 2);
}

// `first` and `second` are the two boxes of one pair, and changed_first tells which of them was
// clicked. The pair rule works on the copies a and b and may alter either, so both are written
// back before the list is rebuilt.
void IdentDataWindow::PairClicked(QCheckBox* first, QCheckBox* second, bool changed_first) {
  bool a = first->isChecked(), b = second->isChecked();
  ApplyFilterPairRule(a, b, changed_first);
  first->setChecked(a);
  second->setChecked(b);
  // The live and dead boxes are stored at each click.
  if (!settings_.Path.empty() && (first == show_live_ || first == show_dead_)) {
    // changeEvent reads these two settings back whenever the window becomes active, so an unsaved
    // click would be undone there. The other filters wait for the destructor.
    WriteSetting(settings_, "Variables", "ShowLive", show_live_->isChecked());
    WriteSetting(settings_, "Variables", "ShowDead", show_dead_->isChecked());
  }
  Refresh();
}

int32_t IdentDataWindow::SelectedIdent() const {
  return SelectedItemData(ident_list_);
}

void IdentDataWindow::ViewDeclaration() {
  const int32_t ident = SelectedIdent();
  // The row data is an index into GlobalIdents, where 0 or less means no usable selection. The
  // upper limit keeps a row from reaching past the table.
  if (ident <= 0 || ident > a_.GlobalIdentCount) return;
  const IdentRec& id = a_.GlobalIdents[ident];
  if (!CheckHypertextFile(this, a_, id.FileIdx)) return;
  // Procedure 0 asks for the file without naming a procedure. The signal carries the name
  // converted for the screen, while the hook gets the trimmed name unconverted.
  emit hypertextRequested(id.FileIdx, 0, ScreenText(Trim(id.Name)));
  if (const auto& hook = GetDetailHooks(this).ShowHypertext) hook(id.FileIdx, 0, Trim(id.Name));
}

void IdentDataWindow::ViewReferences() {
  const int32_t ident = SelectedIdent();
  // The phase is tested here too, because Refresh disables only the button and the menu item can
  // still be chosen.
  if (ident <= 0 || ident > a_.GlobalIdentCount || a_.AnalysisPhase < 2) return;
  ListSelectOptions options;
  options.Rows = ReferenceRows(a_, ident);
  const int32_t proc = RunListSelect(this, options);
  // The list returns the procedure of the chosen reference; 0 or less means that there is nothing
  // to open.
  if (proc <= 0 || proc > a_.ProcCount) return;
  // This is the file of the procedure holding the reference, which can differ from the file that
  // declares the identifier.
  const int32_t file = a_.Procs[proc].FileIdx;
  if (!CheckHypertextFile(this, a_, file)) return;
  const std::string name = Trim(a_.GlobalIdents[ident].Name);
  emit hypertextRequested(file, proc, ScreenText(name));
  if (const auto& hook = GetDetailHooks(this).ShowHypertext) hook(file, proc, name);
}

void IdentDataWindow::changeEvent(QEvent* event) {
  // "View r&eferences" needs a finished analysis; checked each time the
  // window is activated.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // ActivationChange also arrives when the window loses activation; the isActiveWindow test
    // limits this work to gaining it. The analysis may have moved on since the last Refresh.
    show_called_by_->setEnabled(a_.AnalysisPhase >= 2);
    // The live and dead boxes follow the settings each time.
    if (!settings_.Path.empty()) {
      // A setting that isn't stored counts as on.
      const bool live = ReadSettingBool(settings_, "Variables", "ShowLive", true);
      const bool dead = ReadSettingBool(settings_, "Variables", "ShowDead", true);
      // A stored pair with both off is ignored, since it would leave the list empty. If live is
      // stored as on and dead as off while both boxes are checked, the dead box is cleared and the
      // list rebuilt; if nothing differs, the list and its selection are left alone.
      if ((live || dead) && (live != show_live_->isChecked() || dead != show_dead_->isChecked())) {
        show_live_->setChecked(live);
        show_dead_->setChecked(dead);
        // Needed because setChecked doesn't send clicked, so PairClicked doesn't run for these
        // changes.
        Refresh();
      }
    }
  }
  QMainWindow::changeEvent(event);
}

IdentDataWindow* ShowIdentData(QWidget* owner, const Analysis& a, const Settings& s,
                               bool dull_gray) {
  // The background is set and the list filled here, since the constructor does neither for the
  // caller's choice of colour and rows.
  return ShowDetailWindow<IdentDataWindow>(owner, a, s, "IdentData", [&](IdentDataWindow& w) {
    w.SetDullGray(dull_gray);
    w.Refresh();
  });
}

}  // namespace korvalin
