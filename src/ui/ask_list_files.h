// The dialog `AskListFiles` ("List files"): the sort order and details of
// the file list report, asked for by the main window's "List fil&es...".
#pragma once

#include <QDialog>

#include "output/reports.h"

class QCheckBox;
class QRadioButton;

namespace korvalin {

// The dialog's choices; the caller keeps them from one use to the next.
struct AskListFilesOptions {
  FileListChoice Choice;  // SortBy(1) (by type) and Details; by name, no details at start
  bool DullGray = false;  // "&Dull gray windows"
};

// Shows the dialog modally with the options' choices. True when the user
// pressed OK; the options then hold the new choices (Cancel leaves them).
bool RunAskListFiles(QWidget* parent, AskListFilesOptions& options);

class AskListFilesDialog : public QDialog {
  Q_OBJECT
 public:
  AskListFilesDialog(QWidget* parent, const AskListFilesOptions& options);
  FileListChoice Choice() const;

  QRadioButton* SortBy(int index) const { return sort_by_[index]; }
  QCheckBox* Details() const { return details_; }

 private:
  QRadioButton* sort_by_[2] = {};
  QCheckBox* details_ = nullptr;
};

}  // namespace korvalin
