// The Super Project window `Super` ("Super Korvalin"): gathers member
// projects from their Super Project data files, lists the modules they share
// and the procedures they use, and keeps the member list in a Super Project
// file. Also the main window's "&Save Super Project data..." command, which
// writes such a data file for the open analysis.
//
// The member list, the tables and the two list views belong to the model
// (superproject/super_model.h); the window runs the file dialogs and shows
// the model's rows. One window per main window: closing it only hides it, so
// that an unsaved member list is still there when the window is opened again.
#pragma once

#include <QMainWindow>
#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "persistence/settings.h"
#include "superproject/project_group.h"
#include "superproject/super_model.h"

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace korvalin {

class SuperWindow;

// Shows the Super Project window of `owner` (made on first use), not modal.
// `a` is the analysis open in the main window (the report's title block and
// footer); the report goes through `channel` to `out`. Each member's code
// page is chosen as opening its project would choose it: `a`'s command-line
// page (a.Env), the `settings`' [CodePages] (none without them), the bytes.
SuperWindow* ShowSuperWindow(QWidget* owner, const Analysis& a, Channel& channel, OutputHost& out,
                             const Settings* settings = nullptr);

// "&Save Super Project data...": with the analysis complete, the save dialog
// "Save Super Project Data" (starting in [General] ProjectDirectory, which
// then becomes the chosen folder) and the data file written; otherwise
// "Analysis not ended yet.". True when a file was written.
bool SaveSuperProjectDataCommand(QWidget* parent, const Analysis& a, const Settings& settings);

class SuperWindow : public QMainWindow {
  Q_OBJECT

 public:
  SuperWindow(QWidget* owner, const Analysis& a, Channel& channel, OutputHost& out,
              const Settings* settings = nullptr);
  ~SuperWindow() override;

  // The menu commands.
  void NewCommand();
  void OpenCommand();
  bool SaveCommand();
  bool SaveAsCommand();
  void AddCommand();
  void RemoveCommand();
  void ReportCommand();
  // Opens a project group as a new Super Project, after the save question:
  // each project analysed by `analyse`, its data file written beside it.
  // False when the question was cancelled.
  bool OpenGroupCommand(const ProjectGroup& g, const AnalyseGroupMember& analyse);

  // Rebuilds the labels and both lists from the model.
  void Refresh();
  // Rebuilds the module or procedure list.
  void RefreshList();

  SuperModel& model() { return m_; }
  QAction* Action(const QString& name) const;
  QListWidget* ProjectList() const { return project_list_; }
  QListWidget* SuperList() const { return super_list_; }
  QRadioButton* ListOption(int index) const { return list_option_[index]; }
  QCheckBox* OnlySharedModules() const { return only_shared_; }
  QCheckBox* DeadOnly() const { return dead_only_; }
  QLabel* SuperProjectName() const { return super_project_name_; }
  QLabel* ModuleCount() const { return module_count_; }
  QLabel* ModuleReuse() const { return module_reuse_; }
  QLabel* SuperListTab(int index) const { return super_list_tab_[index - 1]; }
  QPushButton* ReportButton() const { return report_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Host;
  void BuildControls();
  void BuildMenus();
  void LayoutControls();
  void SetTabStops();
  std::string ChooseSavePath();

  const Analysis& a_;
  Channel& channel_;
  OutputHost& out_;
  Settings settings_;
  SuperModel m_;
  Host* host_ = nullptr;

  QWidget* central_ = nullptr;
  QLabel* name_caption_ = nullptr;
  QLabel* super_project_name_ = nullptr;
  QLabel* project_list_caption_ = nullptr;
  QListWidget* project_list_ = nullptr;
  QRadioButton* list_option_[2] = {nullptr, nullptr};
  QCheckBox* only_shared_ = nullptr;
  QCheckBox* dead_only_ = nullptr;
  QLabel* l_module_list_ = nullptr;
  QLabel* super_list_tab_[2] = {nullptr, nullptr};
  QListWidget* super_list_ = nullptr;
  QLabel* module_count_ = nullptr;
  QLabel* module_reuse_ = nullptr;
  QPushButton* report_ = nullptr;
};

}  // namespace korvalin
