// The dialog `Archive` ("Archive Project Files"): the project's files with a
// selection, extra files added by the user, and the archiver command lines;
// packs the selected files with ARJ or PKZIP through a list file, or keeps
// the list file alone. Opened modally by "&Archive project files...".
//
// The rows, the list file and the archiver start belong to the model
// (utilities/archive.h); the dialog shows the rows and runs the file dialogs.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "utilities/archive.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace korvalin {

struct ArchiveDialogOptions {
  bool NoUser32 = false;  // the /NOUSER32 start-up switch
  // The archiver runs in a terminal window of its own when one is installed
  // (arj asks its questions there); off for tests, which read what it did.
  bool InTerminal = true;
  std::string InitialDir;  // where the file dialogs start (empty: current folder)
};

// Modal. True when the dialog closed after a pack or "List files only".
bool RunArchiveDialog(QWidget* parent, const Analysis& a, const ArchiveDialogOptions& options = {});

// The names an "A&dd files..." dialog returned: a single full path, or the
// folder followed by the chosen names, separated by blanks. A name holding
// blanks is told apart by looking for it in the folder.
std::vector<std::string> SplitChosenFiles(const std::string& result, const std::string& folder);

class ArchiveDialog : public QDialog {
  Q_OBJECT

 public:
  ArchiveDialog(QWidget* parent, const Analysis& a, const ArchiveDialogOptions& options);
  ~ArchiveDialog() override;

  void AddFiles();
  void SelectList();
  void ListFilesOnly();
  void Pack(Archiver kind);

  ArchiveModel& model() { return m_; }
  // What the last pack did (empty list file: nothing was started).
  const PackResult& LastPack() const { return last_pack_; }

  QListWidget* FileList() const { return file_list_; }
  QLineEdit* ARJCommand() const { return arj_command_; }
  QLineEdit* ZIPCommand() const { return zip_command_; }
  QLabel* ListFile() const { return list_file_; }
  QPushButton* ListFilesOnlyButton() const { return list_files_only_; }

 private:
  class Host;
  void FillList();
  void TakeControls();  // the widgets' selection and commands into the model

  const Analysis& a_;
  ArchiveModel m_;
  Host* host_ = nullptr;
  std::string initial_dir_;
  PackResult last_pack_;

  QListWidget* file_list_ = nullptr;
  QLineEdit* arj_command_ = nullptr;
  QLineEdit* zip_command_ = nullptr;
  QLabel* list_file_ = nullptr;
  QPushButton* list_files_only_ = nullptr;
};

}  // namespace korvalin
