/*
 * Lets the user pick one row in a modal dialog and hands back that row's item data. The
 * constructor sorts and shows the rows, and RunListSelect reads the selection through Chosen after
 * the dialog is accepted. Cancelling gives 0, so a row whose item data is 0 could not be told from
 * a cancel.
 */
#include "ui/list_select.h"

#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "engine/tables.h"
#include "ui/dialog_common.h"

namespace korvalin {

ListSelectDialog::ListSelectDialog(QWidget* parent, const ListSelectOptions& options)
    : QDialog(parent) {
  InitDialog(this, "ListSelect", "Select", 6150, 1920, 0, true);
  setWindowTitle(ScreenText(options.Caption));
  list_ = new QListWidget(this);
  PlaceControl(list_, "List", 120, 120, 4620, 1275);
  QPushButton* ok = DialogButton(this, "OK", "OK", 4890, 120, 1020, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 4890, 555, 1020, 345);
  ok->setDefault(true);
  // Larger, the list takes the room and the buttons keep right.
  AllowGrowing(this, this, {{"List", 0, 0, 1, 1}, {"OK", 1, 0, 0, 0}, {"Cancel", 1, 0, 0, 0}});
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click ends the dialog just as OK does.
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

  // A sorted list: by text, ignoring case.
  std::vector<DialogListRow> rows = options.Rows;
  // Sorts a copy, so the caller's rows keep their order. Item data moves with its text, and rows
  // with equal text stay in the order given.
  std::stable_sort(rows.begin(), rows.end(), [](const DialogListRow& x, const DialogListRow& y) {
    return CompareNoCase(x.Text, y.Text) < 0;
  });
  FillDialogList(list_, rows);
  ApplyDialogColours(this, Rgb{192, 192, 192}, false);
}

int32_t ListSelectDialog::Chosen() const {
  return SelectedItemData(list_);
}

int32_t RunListSelect(QWidget* parent, const ListSelectOptions& options) {
  ListSelectDialog dialog(parent, options);
  PlaceDialog(&dialog);
  if (ExecDialog(&dialog) != QDialog::Accepted) return 0;
  return dialog.Chosen();
}

}  // namespace korvalin
