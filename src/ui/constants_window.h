// The dialog `ConstantsModule` ("Generate constants module"): picks one
// source file of the analysed project and writes a new Basic module with
// only those of its declarations that the project uses. Opened modally by
// "&Generate constants module..." once the analysis has completed.
//
// The candidates and the module's text belong to the generator
// (utilities/constants_module.h); the dialog shows them and asks for the
// output file.
#pragma once

#include <QDialog>
#include <string>

#include "engine/tables.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace korvalin {

// Modal. True when a module was written (the dialog then closed).
// Requires: the analysis has completed phase 2.
bool RunConstantsModuleDialog(QWidget* parent, const Analysis& a,
                              const std::string& initial_dir = "");

class ConstantsModuleDialog : public QDialog {
  Q_OBJECT

 public:
  ConstantsModuleDialog(QWidget* parent, const Analysis& a, const std::string& initial_dir);
  ~ConstantsModuleDialog() override;

  // "&Generate...".
  void Generate();
  // The file index of the selected file, 0 when none.
  int32_t SelectedFile() const;
  const std::string& WrittenPath() const { return written_; }

  QComboBox* Filelist() const { return filelist_; }
  QRadioButton* Action(int index) const { return action_[index]; }
  QPushButton* GenerateButton() const { return generate_; }

 private:
  class Host;
  const Analysis& a_;
  Host* host_ = nullptr;
  std::string initial_dir_;
  std::string written_;
  QComboBox* filelist_ = nullptr;
  QRadioButton* action_[2] = {nullptr, nullptr};
  QPushButton* generate_ = nullptr;
};

}  // namespace korvalin
