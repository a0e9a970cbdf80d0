// The dialog `Find` ("Find Procedure"): searches the procedure table by
// name with Basic's Like patterns and returns the procedure to show. Opened
// by "&Find procedure..." of the main window and of the procedure window.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "ui/list_dialogs_logic.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvalin {

// What the dialog keeps between uses: the last search text, and whether its
// list was filled by "&Find" (the list is searched again on the next use, so
// it always stands for the current analysis).
struct FindProcOptions {
  std::string Text;  // Windows-1252
  bool HasList = false;
  bool DullGray = false;
};

// Modal. Returns the index of the procedure the user chose with "&Show" or a
// double click, or 0 when the dialog was closed.
int32_t RunFindProc(QWidget* parent, const Analysis& a, FindProcOptions& options);

class FindProcDialog : public QDialog {
  Q_OBJECT
 public:
  FindProcDialog(QWidget* parent, const Analysis& a, const FindProcOptions& options);

  // "&Find": fills the list; beeps when nothing matched.
  void Search();
  // "&Show": with a line selected, the chosen procedure and accept().
  void ShowIt();
  int32_t Chosen() const { return chosen_; }
  FindProcOptions Options() const;

  QLineEdit* Text() const { return text_; }
  QListWidget* List() const { return list_; }
  QPushButton* FindButton() const { return find_; }
  QPushButton* ShowButton() const { return show_; }
  QPushButton* CloseButton() const { return close_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Analysis& a_;
  QLineEdit* text_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* find_ = nullptr;
  QPushButton* show_ = nullptr;
  QPushButton* close_ = nullptr;
  bool has_list_ = false;
  bool dull_gray_ = false;
  int32_t chosen_ = 0;
};

}  // namespace korvalin
