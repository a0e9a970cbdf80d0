#include "ui/list_idents.h"

#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "platform/look.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {
constexpr Rgb kBackground{128, 64, 64};
}

ListIdentsDialog::ListIdentsDialog(QWidget* parent, const ListIdentsOptions& options)
    : QDialog(parent) {
  InitDialog(this, "ListIdents", "List Global Variables and Constants", 5265, 1545, 130, false);
  list_type_[0] = new QRadioButton("List only global declarations, sorted by name", this);
  PlaceControl(list_type_[0], "ListType(0)", 120, 120, 3735, 300);
  // "&&" is an ampersand of its own, not a mnemonic.
  list_type_[1] = new QRadioButton("List global && module level declarations sorted by file", this);
  PlaceControl(list_type_[1], "ListType(1)", 120, 510, 3735, 300);
  // Option buttons keep their own face, so their text stays readable on the
  // dark dialog.
  for (QRadioButton* r : list_type_) SetBackground(r, QColor(192, 192, 192));

  QPushButton* ok = DialogButton(this, "OK", "OK", 3990, 120, 1020, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 3990, 555, 1020, 345);
  // The stand-in for the old bold window font is wider: when the long
  // captions do not fit, the option buttons, and the dialog with them, widen
  // so that they can be read whole.
  int needed = 0;
  for (QRadioButton* r : list_type_) needed = std::max(needed, r->sizeHint().width());
  const int extra = needed - list_type_[0]->width();
  if (extra > 0) {
    for (QRadioButton* r : list_type_) r->resize(needed, r->height());
    for (QPushButton* b : {ok, cancel}) b->move(b->x() + extra, b->y());
    setFixedSize(width() + extra, height());
  }
  // Larger, the choices widen and the buttons keep right.
  AllowGrowing(this, this,
               {{"ListType(0)", 0, 0, 1, 0},
                {"ListType(1)", 0, 0, 1, 0},
                {"OK", 1, 0, 0, 0},
                {"Cancel", 1, 0, 0, 0}});
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  list_type_[std::clamp(options.ListType, 0, 1)]->setChecked(true);
  ApplyDialogColours(this, kBackground, options.DullGray);
}

int ListIdentsDialog::ListType() const {
  return list_type_[1]->isChecked() ? 1 : 0;
}

bool RunListIdents(QWidget* parent, ListIdentsOptions& options) {
  ListIdentsDialog dialog(parent, options);
  PlaceDialog(&dialog);
  if (ExecDialog(&dialog) != QDialog::Accepted) return false;
  options.ListType = dialog.ListType();
  return true;
}

}  // namespace korvalin
