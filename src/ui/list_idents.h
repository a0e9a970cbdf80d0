// The dialog `ListIdents` ("List Global Variables and Constants"): global
// declarations only, sorted by name, or global and module-level ones by
// file. Opened by the main window's "List &variables and constants...".
#pragma once

#include <QDialog>

class QRadioButton;

namespace korvalin {

struct ListIdentsOptions {
  int ListType = 0;  // 0 global only, by name; 1 global and module level, by file
  bool DullGray = false;
};

// Modal; true on OK with the chosen ListType in `options`.
bool RunListIdents(QWidget* parent, ListIdentsOptions& options);

class ListIdentsDialog : public QDialog {
  Q_OBJECT
 public:
  ListIdentsDialog(QWidget* parent, const ListIdentsOptions& options);
  int ListType() const;
  QRadioButton* ListTypeButton(int index) const { return list_type_[index]; }

 private:
  QRadioButton* list_type_[2] = {};
};

}  // namespace korvalin
