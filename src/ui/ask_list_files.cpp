/*
 * Asks for the sort order and the details setting of a file list. RunAskListFiles builds the
 * dialog from the caller's options, runs it modally and writes the choice back after OK, so the
 * same options object carries the choice into the next use.
 */
#include "ui/ask_list_files.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "ui/dialog_common.h"

namespace korvalin {

namespace {
constexpr Rgb kBackground{0, 128, 128};
}

AskListFilesDialog::AskListFilesDialog(QWidget* parent, const AskListFilesOptions& options)
    : QDialog(parent) {
  InitDialog(this, "AskListFiles", "List files", 2640, 2310, 20, false);
  // The choices sit on a panel that follows "Dull gray windows" too.
  auto* panel = new QWidget(this);
  PlaceControl(panel, "Panel1", 120, 120, 2280, 1230);
  panel->setProperty("tag", 95);
  auto* frame = new QGroupBox("Sort order:", panel);
  PlaceControl(frame, "Frame1", 90, 45, 2100, 795);
  // Both radio buttons have the frame as parent, which makes them exclusive in Qt: checking one
  // clears the other.
  sort_by_[0] = new QRadioButton("By &name", frame);
  PlaceControl(sort_by_[0], "SortBy(0)", 150, 255, 1800, 255);
  sort_by_[1] = new QRadioButton("By &type", frame);
  PlaceControl(sort_by_[1], "SortBy(1)", 150, 510, 1800, 255);
  details_ = new QCheckBox("&Details", panel);
  PlaceControl(details_, "Details", 180, 900, 1800, 255);

  QPushButton* ok = DialogButton(this, "OK", "OK", 120, 1470, 1095, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 1305, 1470, 1095, 345);
  ok->setDefault(true);
  // Larger, the panel takes the room, the buttons keep to its corners.
  AllowGrowing(
      this, this,
      {{"Panel1", 0, 0, 1, 1}, {"Frame1", 0, 0, 1, 0}, {"OK", 0, 1, 0, 0}, {"Cancel", 1, 1, 0, 0}});
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Index 0 is by name and index 1 by type, the same order Choice relies on.
  sort_by_[options.Choice.ByType ? 1 : 0]->setChecked(true);
  details_->setChecked(options.Choice.Details);
  ApplyDialogColours(this, kBackground, options.DullGray);
}

FileListChoice AskListFilesDialog::Choice() const {
  FileListChoice c;
  // One button of the exclusive pair tells the whole sort order: if "By type" is not checked, the
  // order is by name.
  c.ByType = sort_by_[1]->isChecked();
  c.Details = details_->isChecked();
  return c;
}

bool RunAskListFiles(QWidget* parent, AskListFilesOptions& options) {
  AskListFilesDialog dialog(parent, options);
  PlaceDialog(&dialog);
  // Leaving before the assignment keeps the caller's earlier choice intact after Cancel.
  if (ExecDialog(&dialog) != QDialog::Accepted) return false;
  options.Choice = dialog.Choice();
  return true;
}

}  // namespace korvalin
