// The dialog `ProcListDialog`: the procedures whose cyclomatic complexity
// ("&Cyclomatic complexities...") or deepest loop nesting ("&Nested
// loops...") reaches a threshold. "&View" closes it and hands the chosen
// procedure back, for the hypertext viewer to open at.
#pragma once

#include <QDialog>

#include "engine/tables.h"
#include "ui/list_dialogs_logic.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvalin {

// The complexity list, modal, with the design captions and threshold 10.
// Returns the procedure chosen with "&View", a double click or Enter in the
// list, or 0 when closed.
int32_t ShowComplexList(QWidget* parent, const Analysis& a);
// The nested loops list ("Nested loops", threshold 2); as above.
int32_t ShowLoopList(QWidget* parent, const Analysis& a);

class ProcListDialog : public QDialog {
  Q_OBJECT
 public:
  ProcListDialog(QWidget* parent, const Analysis& a, ProcListMode mode);

  // Reads the threshold (writing the limited value back) and fills the list.
  void FillList();
  // "&View": with a line selected, the chosen procedure and accept().
  void View();
  int32_t Chosen() const { return chosen_; }

  QLineEdit* Min() const { return min_; }
  QLabel* MinLabel1() const { return min_label1_; }
  QLabel* MinLabel2() const { return min_label2_; }
  QListWidget* ComplexList() const { return list_; }
  QLabel* Nr() const { return nr_; }
  QPushButton* ViewButton() const { return view_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const Analysis& a_;
  ProcListMode mode_;
  QLineEdit* min_ = nullptr;
  QLabel* min_label1_ = nullptr;
  QLabel* min_label2_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* nr_ = nullptr;
  QPushButton* view_ = nullptr;
  QPushButton* close_ = nullptr;
  int32_t chosen_ = 0;
};

}  // namespace korvalin
