// The dialog `ListSelect` ("Select"): one sorted list filled by the caller,
// from which the user picks a line. The variables window uses it for "View
// r&eferences".
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "ui/list_dialogs_logic.h"

class QListWidget;

namespace korvalin {

struct ListSelectOptions {
  std::vector<DialogListRow> Rows;  // shown sorted by text
  std::string Caption = "Select";
};

// Modal. Returns the item data of the line chosen with OK or a double
// click; 0 when cancelled or when no line was selected.
int32_t RunListSelect(QWidget* parent, const ListSelectOptions& options);

class ListSelectDialog : public QDialog {
  Q_OBJECT
 public:
  ListSelectDialog(QWidget* parent, const ListSelectOptions& options);
  int32_t Chosen() const;
  QListWidget* List() const { return list_; }

 private:
  QListWidget* list_ = nullptr;
};

}  // namespace korvalin
