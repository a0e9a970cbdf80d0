// The procedure details window `ProcData`: one procedure with its
// declaration, measures, callers, callees and the history of procedures
// shown. Modeless, one instance, refilled whenever it is asked to show a
// procedure.
#pragma once

#include <QMainWindow>
#include <QString>
#include <vector>

#include "engine/tables.h"
#include "persistence/settings.h"
#include "ui/detail_windows_logic.h"
#include "ui/find_proc.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace korvalin {

class ProcDataWindow;

// Shows procedure `proc` in the procedure details window (made on first use
// as a window belonging to `owner`'s window).
ProcDataWindow* ShowProcData(QWidget* owner, const Analysis& a, const Settings& s, int32_t proc);

class ProcDataWindow : public QMainWindow {
  Q_OBJECT
 public:
  ProcDataWindow(QWidget* owner, const Analysis& a, const Settings& s);
  ~ProcDataWindow() override;

  // Shows a procedure and puts it on top of the history.
  void ShowProc(int32_t proc);
  // "R&efresh": the current procedure again.
  void Refresh();
  // "&Back": the next older procedure of the history.
  void Back();
  int32_t Proc() const { return proc_; }
  // The search the "&Find procedure..." dialog keeps.
  FindProcOptions& FindOptions() { return find_options_; }

  QLabel* ProcName() const { return proc_name_; }
  QPushButton* Filename() const { return filename_; }
  QLabel* Declaration() const { return declaration_; }
  QLabel* CodeLines() const { return code_lines_; }
  QLabel* Complexity() const { return complexity_; }
  QLabel* Dead() const { return dead_; }
  QListWidget* CalledByList() const { return called_by_list_; }
  QListWidget* CallsList() const { return calls_list_; }
  QListWidget* HistoryList() const { return history_list_; }

 signals:
  void reportRequested(int proc);
  void hypertextRequested(int file, int proc, const QString& word);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill(int32_t proc, bool from_back);
  void ListActivated(QListWidget* list);
  void FindProcedure();
  bool HistoryStillValid(int row);

  const Analysis& a_;
  const Settings settings_;  // a copy: the owner may be gone when the window is destroyed
  int32_t proc_ = 0;
  std::vector<DialogListRow> history_;
  FindProcOptions find_options_;
  QLabel* proc_name_ = nullptr;
  QPushButton* filename_ = nullptr;
  QLabel* declaration_label_ = nullptr;
  QLabel* declaration_ = nullptr;
  QLabel* code_lines_ = nullptr;
  QLabel* complexity_ = nullptr;
  QLabel* dead_ = nullptr;
  QListWidget* called_by_list_ = nullptr;
  QListWidget* calls_list_ = nullptr;
  QListWidget* history_list_ = nullptr;
};

}  // namespace korvalin
