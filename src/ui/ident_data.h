// The variables window `IdentData` ("Global & module-level variables and
// constants"): the module-level and global identifiers of the project,
// filtered by kind, scope and state and sorted by name or file. Its sort
// option and filters live in the settings. Modeless, one instance.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/reports.h"
#include "persistence/settings.h"
#include "ui/detail_windows_logic.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korvalin {

class IdentDataWindow;

// Shows the variables window (made on first use as a window belonging to
// `owner`'s window) and refreshes its list.
IdentDataWindow* ShowIdentData(QWidget* owner, const Analysis& a, const Settings& s,
                               bool dull_gray = false);

class IdentDataWindow : public QMainWindow {
  Q_OBJECT
 public:
  IdentDataWindow(QWidget* owner, const Analysis& a, const Settings& s);
  ~IdentDataWindow() override;

  void Refresh();
  // Recolours for "Dull gray windows".
  void SetDullGray(bool dull_gray);

  // What "&Report" reports: the filters, the listed identifiers in their
  // order and the count label.
  VarWindowState State() const;
  std::vector<VarWindowEntry> Entries() const;
  std::string CountText() const;

  // "View r&eferences": the references of the selected identifier in the
  // Select dialog; on OK the hypertext of the chosen procedure.
  void ViewReferences();
  // "Vie&w declaration": the hypertext at the selected identifier.
  void ViewDeclaration();

  QListWidget* IdentList() const { return ident_list_; }
  QLabel* ListCount() const { return list_count_; }
  QRadioButton* SortBy(int i) const { return sort_by_[i]; }
  QCheckBox* ShowConstants() const { return show_consts_; }
  QCheckBox* ShowVariables() const { return show_vars_; }
  QCheckBox* ShowGlobal() const { return show_global_; }
  QCheckBox* ShowModuleLevel() const { return show_module_; }
  QCheckBox* ShowLive() const { return show_live_; }
  QCheckBox* ShowDead() const { return show_dead_; }
  QPushButton* ShowCalledBy() const { return show_called_by_; }

 signals:
  void reportRequested();
  void hypertextRequested(int file, int proc, const QString& word);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void PairClicked(QCheckBox* first, QCheckBox* second, bool changed_first);
  int32_t SelectedIdent() const;

  const Analysis& a_;
  const Settings settings_;  // a copy: the owner may be gone when the window is destroyed
  std::vector<DialogListRow> rows_;
  QListWidget* ident_list_ = nullptr;
  QLabel* list_count_ = nullptr;
  QRadioButton* sort_by_[2] = {};
  QCheckBox* show_consts_ = nullptr;
  QCheckBox* show_vars_ = nullptr;
  QCheckBox* show_global_ = nullptr;
  QCheckBox* show_module_ = nullptr;
  QCheckBox* show_live_ = nullptr;
  QCheckBox* show_dead_ = nullptr;
  QPushButton* show_decl_ = nullptr;
  QPushButton* show_called_by_ = nullptr;
  bool dull_gray_ = false;
};

}  // namespace korvalin
