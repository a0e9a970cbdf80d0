/*
 * Builds and fills the window that describes one procedure of an analysis. The constructor lays
 * out the controls and ties buttons, menu entries and lists to a few handlers; each way of
 * choosing a procedure ends in Fill, which turns its number into a view and copies that to the
 * controls. proc_ holds the number on show, 0 for none, and the handlers test it before they index
 * the tables. history_ and history_list_ must stay in step, because a row of the list serves as an
 * index into the vector.
 */
#include "ui/proc_data.h"

#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>

#include "platform/look.h"
#include "platform/message_box.h"
#include "ui/detail_window_common.h"
#include "ui/dialog_common.h"
#include "ui/file_data.h"
#include "ui/graph_viewer.h"

namespace korvalin {

// The analysis is held by reference and must outlive the window. The owner's top-level window
// becomes the parent, while Qt::Window keeps this a window of its own; parentWidget() later serves
// as the owner of the file and graph windows opened from here.
ProcDataWindow::ProcDataWindow(QWidget* owner, const Analysis& a, const Settings& s)
    : QMainWindow(owner ? owner->window() : nullptr, Qt::Window), a_(a), settings_(s) {
  // Wider than designed (6870 twips): the stand-in font needs the room for
  // the three columns of the call lists.
  QWidget* c =
      SetUpDetailWindow(this, "ProcData", "Procedure details", 220, 7800 - 120, 6105 - 405 - 285);
  // The window's text colour.
  QPalette pal = c->palette();
  pal.setColor(QPalette::WindowText, QColor(128, 0, 0));
  c->setPalette(pal);

  DialogLabel(c, "FileNameLabel", "Procedure:", 120, 120, 1200, 255);
  proc_name_ = DialogLabel(c, "ProcName", "", 1380, 120, 6180, 255);
  DialogLabel(c, "Label10", "File:", 120, 435, 1200, 255);
  filename_ = DialogButton(c, "Filename", "", 1380, 390, 2400, 330);
  declaration_label_ = DialogLabel(c, "DeclarationLabel", "Declaration:", 120, 810, 1200, 255);
  declaration_ = DialogLabel(c, "Declaration", "", 1380, 810, 6180, 480);
  declaration_->setFont(WindowFont(false));
  declaration_->setWordWrap(true);
  declaration_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Source text can look like markup, and QLabel's default is to guess the format. Plain text
  // keeps the declaration as written.
  declaration_->setTextFormat(Qt::PlainText);
  DialogLabel(c, "Label7", "Code lines:", 120, 1350, 1200, 255);
  code_lines_ = DialogLabel(c, "CodeLines", "", 1380, 1350, 900, 255);
  DialogLabel(c, "Label2", "Cyclomatic complexity:", 2340, 1350, 1950, 255);
  complexity_ = DialogLabel(c, "Complexity", "", 4320, 1350, 1000, 255);
  DialogLabel(c, "Label6", "Dead:", 5370, 1350, 600, 255);
  dead_ = DialogLabel(c, "Dead", "", 5970, 1350, 660, 255);

  DialogLabel(c, "Label1", "Called by procedures:", 120, 1710, 3660, 255);
  // Two positions are enough for three columns, since the first starts at the list's edge; the
  // history list has one for its two.
  called_by_list_ = DetailListWidget(c, "CalledByList", 120, 1965, 3660, 1500, {60, 100},
                                     {"Name", "Type", "File"});
  DialogLabel(c, "Label12", "Calls procedures:", 3900, 1710, 3660, 255);
  calls_list_ =
      DetailListWidget(c, "CallsList", 3900, 1965, 3660, 1500, {60, 100}, {"Name", "Type", "File"});
  QLabel* l13 = DialogLabel(c, "Label13", "&History list:", 120, 3555, 3000, 255);
  history_list_ =
      DetailListWidget(c, "HistoryList", 120, 3810, 5880, 1080, {100}, {"Name", "File"});
  // The buddy gives the label's mnemonic a target: Alt+H moves the focus to the history list.
  l13->setBuddy(history_list_);
  QPushButton* back = DialogButton(c, "Back", "&Back", 6195, 3810, 1365, 345);

  QPushButton* hyper = DialogButton(c, "ShowHypertext", "&Hypertext", 120, 4995, 1215, 345);
  QPushButton* report = DialogButton(c, "Report", "&Report", 1455, 4995, 1215, 345);
  QPushButton* close = DialogButton(c, "Cancel", "&Close", 2790, 4995, 1215, 345);

  // Shared by the button and the menu entry, which each get a copy. It captures only `this`, so
  // proc_ is read at the time of the click. When CheckHypertextFile refuses the file, neither the
  // signal nor the hook is reached.
  auto show_hypertext = [this] {
    if (proc_ <= 0) return;
    const int32_t file = a_.Procs[proc_].FileIdx;
    if (!CheckHypertextFile(this, a_, file)) return;
    emit hypertextRequested(file, proc_, QString());
    if (const auto& hook = GetDetailHooks(this).ShowHypertext) hook(file, proc_, "");
  };
  // The signal goes out first, then the hook if one is set; a receiver listening on both would be
  // told twice.
  auto report_proc = [this] {
    if (proc_ <= 0) return;
    emit reportRequested(proc_);
    if (const auto& hook = GetDetailHooks(this).ProcReport) hook(proc_);
  };
  connect(filename_, &QPushButton::clicked, this, [this] {
    // A file index of 0 counts as no file, and the click then does nothing.
    if (proc_ > 0 && a_.Procs[proc_].FileIdx > 0)
      ShowFileData(parentWidget(), a_, settings_, a_.Procs[proc_].FileIdx);
  });
  connect(back, &QPushButton::clicked, this, &ProcDataWindow::Back);
  connect(hyper, &QPushButton::clicked, this, show_hypertext);
  connect(report, &QPushButton::clicked, this, report_proc);
  // Closing by button or menu only hides the window, so its history and last search are still
  // there when it is shown again.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mView");
  auto add = [&](const char* name, const char* caption, const QKeySequence& key = {}) {
    return AddMenuItem(view, name, caption, key);
  };
  connect(add("mFindProcedure", "&Find procedure...", QKeySequence(Qt::CTRL | Qt::Key_F)),
          &QAction::triggered, this, &ProcDataWindow::FindProcedure);
  view->addSeparator();
  connect(add("mViewHypertext", "&Hypertext"), &QAction::triggered, this, show_hypertext);
  connect(add("mViewReport", "&Report"), &QAction::triggered, this, report_proc);
  connect(add("mViewCallGraph", "Call &graph"), &QAction::triggered, this, [this] {
    if (proc_ <= 0) return;
    // The graph starts from the procedure on show at the moment of the click, with dead procedures
    // switched on.
    GraphOptions options;
    options.Procedures = true;
    options.From = proc_;
    options.Dead = true;
    ShowGraphViewer(parentWidget(), a_, settings_, options);
  });
  view->addSeparator();
  connect(add("mViewRefresh", "R&efresh", QKeySequence(Qt::CTRL | Qt::Key_R)), &QAction::triggered,
          this, &ProcDataWindow::Refresh);
  view->addSeparator();
  connect(add("mClose", "&Close"), &QAction::triggered, this, &QWidget::hide);

  // Double click and Enter both lead to ListActivated, Enter by way of eventFilter. The list
  // pointer is captured by value because `l` changes with each pass.
  for (QListWidget* l : {called_by_list_, calls_list_, history_list_}) {
    connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { ListActivated(l); });
    l->installEventFilter(this);
  }
  InstallHelpKey(this);
  // Larger than designed: the two call lists share the width and three
  // fifths of the height, the history the rest.
  AllowGrowing(this, c,
               {{"Declaration", 0, 0, 1, 0},
                {"CalledByList", 0, 0, 0.5, 0.6},
                {"Label12", 0.5, 0, 0, 0},
                {"CallsList", 0.5, 0, 0.5, 0.6},
                {"Label13", 0, 0.6, 0, 0},
                {"HistoryList", 0, 0.6, 1, 0.4},
                {"Back", 1, 0.6, 0, 0},
                {"ShowHypertext", 0, 1, 0, 0},
                {"Report", 0, 1, 0, 0},
                {"Cancel", 0, 1, 0, 0}});
  // The size is settled before the stored position is restored; the other way round, adjustSize
  // could undo a restored size.
  adjustSize();
  RestoreDetailWindowPosition(this, settings_);
}

ProcDataWindow::~ProcDataWindow() {
  SaveDetailWindowPosition(this, settings_);
}

// Passing false makes Fill record the procedure in the history. A number outside 1 to ProcCount
// leaves the window as it was.
void ProcDataWindow::ShowProc(int32_t proc) {
  Fill(proc, false);
}

void ProcDataWindow::Refresh() {
  // Like any refresh not started by "&Back", it puts the procedure on top of
  // the history (nothing changes when it is there already).
  if (proc_ > 0) Fill(proc_, false);
}

// With C, B, A in the history and C on show, the first call goes to B and the second to A. That
// works because Fill gets true and leaves the history alone: were B put on top with row 0
// selected, the next call would return to C.
void ProcDataWindow::Back() {
  const int row = BackRow(history_list_->currentRow(), history_list_->count());
  if (row < 0) return;
  if (!HistoryStillValid(row)) return;
  // The row must be selected first, since the procedure number is read from the list's selection.
  history_list_->setCurrentRow(row);
  const int32_t proc = SelectedItemData(history_list_);
  if (proc > 0) Fill(proc, true);
}

// The one place that changes proc_. The range test comes before anything is touched, so a bad
// number keeps the old contents together with the old proc_.
void ProcDataWindow::Fill(int32_t proc, bool from_back) {
  if (proc <= 0 || proc > a_.ProcCount) return;
  proc_ = proc;
  const ProcDataView v = MakeProcDataView(a_, proc);
  setWindowTitle(ScreenText(v.Caption));
  proc_name_->setText(ScreenText(v.ProcName));
  filename_->setText(ScreenText(v.FileButton));
  declaration_label_->setVisible(v.HasDeclaration);
  declaration_->setText(ScreenText(v.Declaration));
  code_lines_->setText(QString::fromStdString(v.CodeLines));
  complexity_->setText(QString::fromStdString(v.Complexity));
  dead_->setText(QString::fromStdString(v.Dead));
  FillDetailList(called_by_list_, v.CalledByList);
  FillDetailList(calls_list_, v.CallsList);
  if (!from_back) {
    // The list is refilled from the vector after the push, and row 0 is selected so that the next
    // Back counts from the newest entry.
    PushHistory(history_, HistoryRow(a_, proc));
    FillDialogList(history_list_, history_);
    history_list_->setCurrentRow(0);
  }
  // Wider when the lines would be cut (never narrower).
  FitWidthToLists(this, {called_by_list_, calls_list_, history_list_}, false);
  // The message comes last, when the window already holds the new procedure.
  if (!v.ReadError.empty())
    ShowMessage(this, ScreenText(v.ReadError), QString::fromStdString(v.ReadErrorTitle),
                MsgIcon::Exclamation);
}

// The number is read before the history is checked, because a failed check empties the list. A
// history line chosen here goes through ShowProc and moves to the top, unlike one reached by Back.
void ProcDataWindow::ListActivated(QListWidget* list) {
  const int32_t proc = SelectedItemData(list);
  if (proc <= 0) return;
  if (list == history_list_ && !HistoryStillValid(history_list_->currentRow())) return;
  ShowProc(proc);
}

bool ProcDataWindow::HistoryStillValid(int row) {
  // The history names procedures of the tables it was made from; once
  // another project has been opened its lines no longer match and it starts
  // anew.
  if (row < 0 || row >= static_cast<int>(history_.size())) return false;
  // The row is made again from the present tables and compared as text. If number 12 was stored as
  // one name and now gives another, the numbers belong to other tables, and the whole history
  // goes, not just that line.
  if (HistoryRow(a_, history_[row].ItemData).Text == history_[row].Text) return true;
  history_.clear();
  history_list_->clear();
  return false;
}

// A result of 0 or less leaves the current procedure on show.
void ProcDataWindow::FindProcedure() {
  const int32_t proc = RunFindProc(this, a_, find_options_);
  if (proc > 0) ShowProc(proc);
}

// Returning true uses up the Enter key, so the list does not handle it as well; other events take
// the normal path.
bool ProcDataWindow::eventFilter(QObject* watched, QEvent* event) {
  if (QListWidget* list = ListTakingEnter(watched, event)) {
    ListActivated(list);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// The lambda holds `proc` by reference, so it has to run before this function returns.
ProcDataWindow* ShowProcData(QWidget* owner, const Analysis& a, const Settings& s, int32_t proc) {
  return ShowDetailWindow<ProcDataWindow>(owner, a, s, "ProcData",
                                          [&](ProcDataWindow& w) { w.ShowProc(proc); });
}

}  // namespace korvalin
