// The main window `Project`: opens the project, shows the progress of the
// analysis and its counters, lists the project's files and procedures, and
// starts every report, window and dialog.
//
// The window is the analysis' host (EngineHost: lists, counters, gauge, the
// event loop and the Stop button) and the output channel's host (OutputHost:
// the display windows, the printer, the report file dialogs and the editor
// hand-over). The analysis runs on a thread of its own (AnalysisWorker),
// whose host calls the window shows on the user-interface thread; OpenProject
// waits for it in an event loop, so the window stays responsive. While it
// runs, nothing of the window reads the tables: the windows of the last
// project are closed, the commands that read the tables do nothing and their
// menus are off. Stop ends the analysis at the engine's next host call;
// closing the window stops it and closes when it has returned; opening
// another project stops it and then opens that one.
//
// The class is written in three files: project_window.cpp (the controls, the
// menus, built from one table of entries, the lists and the commands),
// project_engine_host.cpp (opening a project and the EngineHost side) and
// project_output_host.cpp (the OutputHost side: destinations and displays).
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/output_host.h"
#include "output/reports.h"
#include "persistence/command_line.h"
#include "persistence/settings.h"
#include "ui/find_proc.h"
#include "ui/main_window_logic.h"

class QAction;
class QButtonGroup;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace korvalin {

class AnalysisWorker;
class GaugeWidget;
class MsgForm;
class XMessageForm;
class QtPrinter;

// The report commands of the Report menu (and of the list keys).
enum class ReportCommand {
  FileDetails,
  ProcDetails,
  FileTree,
  ProcTreeAll,
  ProcTreeFile,
  ProcTreeProc,
  ListFiles,
  ListProcedures,
  ListVariables,
  NeedlessGlobals,
  DLLs,
  Problems,
  Summary,
};

class ProjectWindow : public QMainWindow, public EngineHost, public OutputHost {
  Q_OBJECT

 public:
  ProjectWindow(Analysis& analysis, Settings settings, QWidget* parent = nullptr);
  ~ProjectWindow() override;

  // Start-up: options read and shown, switches applied, position restored.
  // The project of the command line is opened by OpenProject afterwards.
  void Startup(const CommandLine& options);
  // "&Open project...": with an empty name the Open Project dialog asks.
  void OpenProject(const std::string& file_name);

  // Runs a report command as its menu item does.
  void RunReport(ReportCommand command);
  // Clicks the option button of a destination (0..4), as the user does.
  void ClickOutputType(int index);
  // Recomputes a top-level menu's items, as opening it does.
  void RefreshMenu(QMenu* menu);

  Analysis& analysis() { return a_; }
  Channel& channel() { return channel_; }
  const Settings& settings() const { return settings_; }
  bool IsAnalysing() const { return analysing_; }
  QString GaugeText() const;
  QAction* Action(const QString& name) const;
  MsgForm* PlainDisplay(int n) const;
  XMessageForm* EnhancedDisplay(int n) const;
  QtPrinter& printer() { return *printer_; }
  void SetSelectedProc(int32_t proc);  // "select procedure"

  // EngineHost and OutputHost (Message serves both).
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override;
  void FileListAdd(const std::string& row, int32_t file) override;
  void FileListAppend(int32_t file, const std::string& text) override;
  void SetCounter(Counter which, int64_t value) override;
  void MarkBinaryFilesFound() override;
  void ShowProjectTitle(const std::string& title) override;
  void ShowPhase(const std::string& text) override;
  void ShowStep(const std::string& step) override;
  void GaugeStart(int64_t maximum) override;
  void GaugeAdd(int64_t value) override;
  void ShowProjectIcon(const std::vector<uint8_t>& picture) override;
  void ShowProcedures() override;
  void ProcessEvents() override;

  int SelectedDisplayNumber() override;
  void SetBusy(bool busy) override;
  void PrepareDisplay(int n, bool enhanced, const std::string& caption, Rgb background) override;
  void ShowDisplay(int n, const std::string& text) override;
  void ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines, int32_t count) override;
  Printer& GetPrinter() override;
  void DestinationChanged(int code) override;
  EditorStart OpenWithAssociatedProgram(const std::string& path, std::string* error_text) override;
  bool OpenInWordProcessor(const std::string& path) override;
  bool AskOutputFormat(int& format) override;
  bool AskSaveFileName(const std::string& title, const std::string& filter,
                       const std::string& default_extension, bool ask_overwrite,
                       std::string& directory, std::string& file_name) override;

 signals:
  void analysisFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void ChoosePrinterFont();
  void HelpKey();
  QAction* AddItem(QMenu* menu, const QString& name, const QString& caption, int help_context = -1,
                   const QKeySequence& shortcut = QKeySequence());
  void ApplyColours();
  void AnalyseProject(const std::string& chosen);
  // A project group (.vbg): each project analysed in this window, the
  // start-up project last, and the group shown in the Super Project window.
  void OpenGroup(const std::string& path);
  void StartAnalysisDisplay(const std::string& project_path);
  void CloseTableWindows();
  void EndAnalysisDisplay();
  void ShowStatus(const QString& text, const QString& details, bool warning);
  void TimerTick();
  void Stop();
  void ShowFileInformation(int mode);
  void ShowProcInformation(int mode);
  void SaveAnalysisCommand();
  void ShowHypertext();
  void ShowCounterExplanation(Counter which);
  void FileListClicked(QListWidgetItem* item);
  void GridClicked(QListWidgetItem* item);
  void SelectFileOfProc(int32_t proc);
  void ExitProgram();
  void WriteOption(const char* section, const char* key, bool value);
  int32_t SelectedFile() const;
  int32_t SelectedProc() const;
  void ShowHelp(int context);
  bool AskListFilesChoice(FileListChoice& choice);
  bool AskProcListChoice(ProcListChoice& choice);
  bool AskListIdentsChoice(int& list_type);
  void FindProcedure();
  void ShowVariables();
  void PlaceNewDisplay(QWidget* w, int n);
  void GenerateConstantsModule();
  void ArchiveProjectFiles();
  void ShowTree(int kind);  // a CallTreeKind
  ReportContext CurrentReportContext() const;
  void ShowProcList(bool loops);

  Analysis& a_;
  Settings settings_;
  Channel channel_;
  // The open project's code page for the names this thread folds and scans
  // (the windows' lists, the reports of their buttons).
  std::optional<ScopedTextCodePage> text_page_;
  CommandLine options_;
  std::unique_ptr<QtPrinter> printer_;

  ReportOptions report_options_;
  FileListChoice file_list_choice_;
  ProcListChoice proc_list_choice_;
  int list_idents_type_ = 0;
  FindProcOptions find_options_;
  bool default_icon_ = true;
  bool analysing_ = false;
  bool close_pending_ = false;
  bool exiting_ = false;
  QElapsedTimer analysis_clock_;
  std::unique_ptr<AnalysisWorker> worker_;
  std::string pending_open_;                   // a project asked for while another was analysed
  bool procedures_shown_ = false;              // the analysis reached "showing procedures"
  float vb_version_ = 0;                       // the last project's, for the counters' texts
  std::vector<std::string> unreadable_files_;  // "NAME: reason", for the problem report
  // While a project group's member is analysed: its file name, which starts
  // every message of its analysis ("ShapeLib.vbp: ..."), as the CLI's do.
  QString group_member_;
  int64_t gauge_max_ = 0;
  int64_t gauge_value_ = 0;
  std::vector<QPointer<QWidget>> hidden_by_minimise_;
  std::array<QPointer<MsgForm>, 4> msg_forms_{};
  std::array<QPointer<XMessageForm>, 4> xmessage_forms_{};
  std::vector<QPointer<QWidget>> opened_windows_;  // in the order first shown

  // Controls.
  QPushButton* show_file_det_ = nullptr;
  QPushButton* show_proc_det_ = nullptr;
  QPushButton* show_ident_det_ = nullptr;
  QPushButton* show_hypertext_ = nullptr;
  QListWidget* file_list_ = nullptr;
  QHash<int32_t, QListWidgetItem*> file_items_;  // FileList's line of each file
  QListWidget* grid_ = nullptr;
  QLabel* project_icon_ = nullptr;
  QLabel* project_title_ = nullptr;
  QWidget* w95_picture_ = nullptr;
  std::array<QRadioButton*, 5> output_type_{};
  std::array<QRadioButton*, 4> display_nr_{};
  QButtonGroup* output_group_ = nullptr;
  QButtonGroup* display_group_ = nullptr;
  GaugeWidget* gauge_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QTimer* interrupt_ = nullptr;
  std::array<QLabel*, 9> counter_values_{};
  QLabel* binary_files_label_ = nullptr;
  QLabel* time_label_ = nullptr;
  QLabel* phase_nr_ = nullptr;
  QLabel* status_line_ = nullptr;
  QWidget* central_ = nullptr;

  // Menus.
  QMenu* m_file_ = nullptr;
  QMenu* m_view_ = nullptr;
  QMenu* m_report_ = nullptr;
  QMenu* m_options_ = nullptr;
  QMenu* m_tools_ = nullptr;
  QMenu* m_help_ = nullptr;
  std::array<QAction*, 5> output_switch_{};
};

}  // namespace korvalin
