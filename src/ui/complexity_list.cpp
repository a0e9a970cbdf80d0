/*
 * Lets the user pick one procedure from those that reach a threshold. The constructor takes the
 * captions and the starting threshold from the mode, builds the controls and fills the list; after
 * that, Enter in the threshold field fills it again. View stores the choice in `chosen_` before it
 * accepts, and RunProcList reads it only from an accepted dialog, so a result of 0 means that
 * nothing was chosen. The two entry points differ only in the mode they pass.
 */
#include "ui/complexity_list.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/look.h"
#include "ui/dialog_common.h"

namespace korvalin {

ProcListDialog::ProcListDialog(QWidget* parent, const Analysis& a, ProcListMode mode)
    : QDialog(parent), a_(a), mode_(mode) {
  const ProcListCaptions captions = ProcListModeCaptions(mode);
  InitDialog(this, "ProcListDialog", "Cyclomatic Complexity", 7695, 5160, captions.HelpContext,
             true);
  setWindowTitle(QString::fromStdString(captions.Caption));
  min_label1_ = DialogLabel(this, "MinLabel1", "", 120, 165, 3015, 255);
  min_label1_->setText(QString::fromStdString(captions.MinLabel1));
  min_label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  min_ = new QLineEdit(QString::fromStdString(captions.MinText), this);
  PlaceControl(min_, "Min", 3210, 120, 615, 315);
  // As the label's buddy, the field gets the focus when a mnemonic in the label's caption is
  // pressed.
  min_label1_->setBuddy(min_);
  min_label2_ = DialogLabel(this, "MinLabel2", "", 3915, 165, 2400, 255);
  min_label2_->setText(QString::fromStdString(captions.MinLabel2));

  list_ = new QListWidget(this);
  PlaceControl(list_, "ComplexList", 120, 525, 7335, 3585);
  list_->setFont(ReportFont("Courier New", 9));
  list_->setItemDelegate(new DialogTabStops({20}, list_));
  // All rows share one font, so Qt can measure one of them and reuse its size, which keeps a long
  // list quick to lay out.
  list_->setUniformItemSizes(true);
  nr_ = DialogLabel(this, "Nr", "", 120, 4275, 3600, 255);
  view_ = DialogButton(this, "View", "&View", 4965, 4200, 1155, 375);
  close_ = DialogButton(this, "Close", "&Close", 6300, 4200, 1155, 375);
  view_->setDefault(true);
  // Larger, the list takes the room; the count and the buttons keep below it.
  AllowGrowing(this, this,
               {{"ComplexList", 0, 0, 1, 1},
                {"Nr", 0, 1, 0, 0},
                {"View", 1, 1, 0, 0},
                {"Close", 1, 1, 0, 0}});

  connect(view_, &QPushButton::clicked, this, &ProcListDialog::View);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { View(); });
  min_->installEventFilter(this);
  list_->installEventFilter(this);
  FillList();
  list_->setFocus();
}

void ProcListDialog::FillList() {
  const int32_t threshold = ProcListThreshold(TableText(min_->text()));
  // Written back before the rows are made, so the field shows the number the list really uses,
  // whatever was typed.
  min_->setText(QString::number(threshold));
  const std::vector<DialogListRow> rows = ProcListRows(a_, mode_, threshold);
  FillDialogList(list_, rows);
  nr_->setText(QString::fromStdString(ProcListCountText(rows.size())));
}

void ProcListDialog::View() {
  const int32_t proc = SelectedItemData(list_);
  // A value of 0 or less names no procedure; the dialog then stays open with `chosen_` unchanged.
  if (proc <= 0) return;
  chosen_ = proc;
  accept();
}

// Sees the events of the threshold field and the list before they do. Returning true consumes the
// Enter key; otherwise it could travel on to the dialog and press the default button as well.
bool ProcListDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == min_ && event->type() == QEvent::FocusIn) {
    // Enter in the threshold refills the list instead of viewing.
    view_->setDefault(false);
  } else if (watched == min_ && event->type() == QEvent::FocusOut) {
    // Also reached from the Enter branch below: its setFocus call takes the focus from the field,
    // and View is the default button again.
    view_->setDefault(true);
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == min_) {
        FillList();
        list_->setFocus();
        return true;
      }
      if (watched == list_) {
        View();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

namespace {

int32_t RunProcList(QWidget* parent, const Analysis& a, ProcListMode mode) {
  // A new dialog every time: closing unloads it, so each list starts from
  // its own captions and threshold.
  ProcListDialog dialog(parent, a, mode);
  PlaceDialog(&dialog);
  // The dialog lives on the stack, so the choice is copied out before it is destroyed.
  if (ExecDialog(&dialog) != QDialog::Accepted) return 0;
  return dialog.Chosen();
}

}  // namespace

int32_t ShowComplexList(QWidget* parent, const Analysis& a) {
  return RunProcList(parent, a, ProcListMode::Complexity);
}

int32_t ShowLoopList(QWidget* parent, const Analysis& a) {
  return RunProcList(parent, a, ProcListMode::Loops);
}

}  // namespace korvalin
