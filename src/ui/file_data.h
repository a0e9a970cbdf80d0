// The file details window `FileData`: one file of the analysis with its
// procedures, module-level variables and constants, controls and the files
// it needs and is needed by. Modeless, one instance, refilled whenever it is
// asked to show a file.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>

#include "engine/tables.h"
#include "persistence/settings.h"
#include "ui/detail_windows_logic.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace korvalin {

class FileDataWindow;

// Shows file `file` in the file details window, made on first use as a
// window of its own belonging to `owner`'s window. The analysis must outlive
// the window (its owner's lifetime); the settings are copied.
FileDataWindow* ShowFileData(QWidget* owner, const Analysis& a, const Settings& s, int32_t file);

class FileDataWindow : public QMainWindow {
  Q_OBJECT
 public:
  FileDataWindow(QWidget* owner, const Analysis& a, const Settings& s);
  ~FileDataWindow() override;

  // Shows a file ("UpdateIt"); "R&efresh" shows the current one again.
  void ShowFile(int32_t file);
  void Refresh();
  int32_t File() const { return file_; }

  QLabel* FileNameLabel() const { return file_name_label_; }
  QLabel* FormName() const { return form_name_; }
  QLabel* Filename() const { return filename_; }
  QLabel* FileIcon() const { return file_icon_; }
  QLabel* CodeLines() const { return code_lines_; }
  QLabel* Size() const { return size_; }
  QLabel* Version() const { return version_; }
  QListWidget* ProcList() const { return proc_list_; }
  QListWidget* IdentList() const { return ident_list_; }
  QListWidget* CtrlList() const { return ctrl_list_; }
  QListWidget* CalledByList() const { return called_by_list_; }
  QListWidget* CallsList() const { return calls_list_; }

 signals:
  // "&Report": the file's report.
  void reportRequested(int file);
  // The hypertext viewer on a file, at a procedure (0: none), with a word
  // highlighted (empty: none). Only sent for Basic files saved as text.
  void hypertextRequested(int file, int proc, const QString& word);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ListActivated(QListWidget* list);
  void ShowSelectedProcedure();
  void ShowHypertext();
  void RequestHypertext(int32_t file, int32_t proc, const std::string& word);

  const Analysis& a_;
  const Settings settings_;  // a copy: the owner may be gone when the window is destroyed
  int32_t file_ = 0;
  QLabel* file_name_label_ = nullptr;
  QLabel* form_name_ = nullptr;
  QLabel* filename_ = nullptr;
  QLabel* file_icon_ = nullptr;
  QLabel* code_lines_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* version_ = nullptr;
  QListWidget* proc_list_ = nullptr;
  QListWidget* ident_list_ = nullptr;
  QListWidget* ctrl_list_ = nullptr;
  QListWidget* called_by_list_ = nullptr;
  QListWidget* calls_list_ = nullptr;
};

}  // namespace korvalin
