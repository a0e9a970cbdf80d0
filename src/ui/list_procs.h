// The dialog `ListPrcs` ("List procedures"): which parts the procedure list
// report shows and whether it lists used procedures, unused ones or both.
// Opened by the main window's "List pro&cedures...".
#pragma once

#include <QDialog>

#include "output/reports.h"

class QCheckBox;

namespace korvalin {

struct ListPrcsOptions {
  ProcListChoice Choice;  // everything checked at start
  bool DullGray = false;
};

// Modal; true on OK with the new choices in `options`.
bool RunListPrcs(QWidget* parent, ListPrcsOptions& options);

class ListPrcsDialog : public QDialog {
  Q_OBJECT
 public:
  ListPrcsDialog(QWidget* parent, const ListPrcsOptions& options);
  ProcListChoice Choice() const;

  QCheckBox* Comments() const { return comments_; }
  QCheckBox* CallingProcs() const { return calling_; }
  QCheckBox* CalledProcs() const { return called_; }
  QCheckBox* Alive() const { return alive_; }
  QCheckBox* Dead() const { return dead_; }

 private:
  void PairRule(bool changed_alive);

  QCheckBox* comments_ = nullptr;
  QCheckBox* calling_ = nullptr;
  QCheckBox* called_ = nullptr;
  QCheckBox* alive_ = nullptr;
  QCheckBox* dead_ = nullptr;
};

}  // namespace korvalin
