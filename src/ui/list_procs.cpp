/*
 * Asks for the parts of a procedure report with five check boxes in a modal dialog. RunListPrcs
 * builds the dialog from the caller's options and copies the boxes back through Choice only after
 * OK, so a cancelled dialog leaves the options as they were. While it is open, PairRule answers
 * each change of the two dead code boxes and keeps at least one of them on.
 */
#include "ui/list_procs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "ui/dialog_common.h"
#include "ui/list_dialogs_logic.h"

namespace korvalin {

namespace {
constexpr Rgb kBackground{255, 224, 192};
}

ListPrcsDialog::ListPrcsDialog(QWidget* parent, const ListPrcsOptions& options) : QDialog(parent) {
  InitDialog(this, "ListPrcs", "List procedures", 3465, 2940, 40, false);
  auto* details = new QGroupBox("Show details on:", this);
  PlaceControl(details, "Details", 120, 60, 3105, 1125);
  // The check boxes are children of their frame, so their positions count from the frame's corner,
  // not the dialog's.
  comments_ = new QCheckBox("&Declarations and comments", details);
  PlaceControl(comments_, "Comments", 150, 255, 2850, 255);
  calling_ = new QCheckBox("&Calling procedures", details);
  PlaceControl(calling_, "CallingProcs", 150, 525, 2850, 255);
  called_ = new QCheckBox("C&alled procedures", details);
  PlaceControl(called_, "CalledProcs", 150, 795, 2850, 255);

  auto* dead_code = new QGroupBox("Dead code:", this);
  PlaceControl(dead_code, "Frame2", 120, 1245, 3105, 855);
  alive_ = new QCheckBox("List &used procedures", dead_code);
  PlaceControl(alive_, "Alive", 150, 255, 2850, 255);
  dead_ = new QCheckBox("List u&nused procedures", dead_code);
  PlaceControl(dead_, "Dead", 150, 525, 2850, 255);

  QPushButton* ok = DialogButton(this, "OK", "OK", 480, 2160, 1095, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 1770, 2160, 1095, 345);
  ok->setDefault(true);
  // Larger, the frames widen and the buttons stay centred below them.
  AllowGrowing(this, this,
               {{"Details", 0, 0, 1, 0},
                {"Frame2", 0, 0, 1, 0},
                {"OK", 0.5, 1, 0, 0},
                {"Cancel", 0.5, 1, 0, 0}});
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  const ProcListChoice& c = options.Choice;
  comments_->setChecked(c.Comments);
  calling_->setChecked(c.CallingProcs);
  called_->setChecked(c.CalledProcs);
  // Options with both flags off would start the dialog with neither box on, and PairRule is not
  // connected yet to correct that, so the used procedures are switched on.
  alive_->setChecked(c.Alive || !c.Dead);
  dead_->setChecked(c.Dead);
  // Connected after the starting states are set, so only later changes reach PairRule; the
  // argument tells it which box changed.
  connect(alive_, &QCheckBox::toggled, this, [this] { PairRule(true); });
  connect(dead_, &QCheckBox::toggled, this, [this] { PairRule(false); });
  ApplyDialogColours(this, kBackground, options.DullGray);
}

void ListPrcsDialog::PairRule(bool changed_alive) {
  bool alive = alive_->isChecked();
  bool dead = dead_->isChecked();
  ApplyAliveDeadPairRule(alive, dead, changed_alive);
  // setChecked emits toggled and so calls PairRule again from within. That inner call finds one
  // box on and changes nothing, which ends the recursion. Clearing the used box while the unused
  // one is off, for example, turns the unused one on.
  if (alive != alive_->isChecked()) alive_->setChecked(alive);
  if (dead != dead_->isChecked()) dead_->setChecked(dead);
}

ProcListChoice ListPrcsDialog::Choice() const {
  ProcListChoice c;
  c.Comments = comments_->isChecked();
  c.CallingProcs = calling_->isChecked();
  c.CalledProcs = called_->isChecked();
  c.Alive = alive_->isChecked();
  c.Dead = dead_->isChecked();
  return c;
}

bool RunListPrcs(QWidget* parent, ListPrcsOptions& options) {
  ListPrcsDialog dialog(parent, options);
  PlaceDialog(&dialog);
  if (ExecDialog(&dialog) != QDialog::Accepted) return false;
  options.Choice = dialog.Choice();
  return true;
}

}  // namespace korvalin
