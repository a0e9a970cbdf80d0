// The main window as the analysis' host: opening a project and running its
// analysis, the file list, the counters, the phase, the gauge, the project's
// title and icon, and the yields to the event loop.
#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "engine/analysis.h"
#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "superproject/project_group.h"
#include "ui/analysis_worker.h"
#include "ui/dialog_common.h"
#include "ui/hypertext_form.h"
#include "ui/project_window.h"
#include "ui/project_window_controls.h"
#include "ui/super_window.h"

namespace korvalin {

namespace {

// A file row's text as the engine gave it, to be shown again by the
// project's code page.
constexpr int kFileRowBytes = Qt::UserRole + 1;

}  // namespace

// ---- Opening and analysing ------------------------------------------------------

void ProjectWindow::OpenProject(const std::string& file_name) {
  if (analysing_) {
    // Another project while one is analysed: the running analysis stops and
    // the new project opens once it has returned (below, in the first call).
    if (!file_name.empty()) {
      pending_open_ = file_name;
      worker_->RequestStop();
    }
    return;
  }
  std::string chosen = file_name;
  if (chosen.empty()) {
    const OpenProjectDialog d;
    FileDialogRequest req;
    req.kind = FileDialogKind::Open;
    req.title = d.Title;
    req.default_ext = d.DefaultExtension;
    req.filter = d.Filter;
    req.flags = d.Flags;
    req.initial_dir = ProjectDirectory(settings_);
    const FileDialogResult r = RunFileDialog(this, req);
    if (r.cancelled()) return;
    chosen = r.path;
    SaveProjectDirectory(settings_, chosen);
  }
  for (;;) {
    if (IsProjectGroupFile(chosen))
      OpenGroup(chosen);
    else
      AnalyseProject(chosen);
    if (pending_open_.empty() || close_pending_) break;
    chosen = std::move(pending_open_);
    pending_open_.clear();
  }
  pending_open_.clear();
  if (close_pending_) {
    close_pending_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

// The project read and both phases run on the worker's thread while this
// waits in an event loop of its own: the window stays responsive and the
// callers (the Open command, the command line, the tests) find the
// analysis finished when OpenProject returns.
void ProjectWindow::AnalyseProject(const std::string& chosen) {
  // The window shows the analysis as under way before the project file is
  // read: reading it fills the file list.
  StartAnalysisDisplay(ChooseProjectFile(chosen).ProjectFile);
  QEventLoop wait;
  const Settings settings = settings_;
  Analysis* a = &a_;
  worker_->Start(
      a_,
      [a, settings, chosen](EngineHost& host) {
        PreparedProject prepared = PrepareProject(*a, host, nullptr, settings, false, chosen);
        // The analysis's messages show the project's text in its code page.
        SetScreenCodePage(a->ProjectInfo.CodePage);
        if (prepared.ProjectRead && !a->UserBreak) RunAnalysis(*a, host, prepared.Saved);
      },
      [&wait] { wait.quit(); });
  if (worker_->Running()) wait.exec();
  // The loop also ends when the application quits: the job then stops here.
  if (worker_->Running()) worker_->StopAndJoin();
  // Every window and report shows the project's text in its code page; the
  // file rows and the title came before it was known.
  channel_.CodePage = a_.ProjectInfo.CodePage;
  text_page_.reset();
  text_page_.emplace(a_.ProjectInfo.CodePage);
  if (a_.ProjectInfo.CodePage != kDefaultCodePage) {
    for (QListWidgetItem* item : std::as_const(file_items_))
      item->setText(FromAnsi(item->data(kFileRowBytes).toByteArray().toStdString()));
    ShowProjectTitle(a_.ProjectInfo.Title);
  }
  EndAnalysisDisplay();
}

void ProjectWindow::OpenGroup(const std::string& path) {
  ProjectGroup g;
  std::string err;
  if (!ReadProjectGroup(path, a_.Env, g, &err)) {
    ShowMessage(this, PathOnDisk(path) + ": " + err, "Open project group", MsgIcon::Exclamation,
                MsgButtons::OK);
    return;
  }
  SuperWindow* super = ShowSuperWindow(this, a_, channel_, *this, &settings_);
  opened_windows_.emplace_back(super);
  super->OpenGroupCommand(g, [this](const std::string& project) -> const Analysis* {
    // Another project asked for, or the window closing, ends the group.
    if (close_pending_ || !pending_open_.empty()) return nullptr;
    group_member_ = QFileInfo(QString::fromStdString(project)).fileName();
    AnalyseProject(project);
    group_member_.clear();
    return &a_;
  });
}

void ProjectWindow::StartAnalysisDisplay(const std::string& project_path) {
  // The windows of the last project show its tables: they close, and the
  // others keep their hands off the tables until the analysis has ended.
  CloseTableWindows();
  analysing_ = true;
  procedures_shown_ = false;
  a_.AnalysisPhase = 0;
  a_.UserBreak = false;
  file_list_->clear();
  file_items_.clear();
  grid_->clear();
  for (QLabel* v : counter_values_) v->setText("0");
  for (QLabel* l : {counter_values_[CounterSlot(Counter::BinaryFiles)], binary_files_label_}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
  }
  project_title_->clear();
  project_title_->setToolTip(QString());
  ShowStatus(QString(), QString(), false);
  ShowProjectIcon({});
  gauge_max_ = 0;
  gauge_value_ = 0;
  gauge_->Clear("");
  gauge_->SetColour(QColor(255, 128, 0));
  phase_nr_->setText("0/2");
  time_label_->setText("00:00");
  analysis_clock_.start();
  interrupt_->start(1000);
  Action("mFileOpen")->setEnabled(false);
  Action("mProjectListProcedures")->setEnabled(false);
  for (QPushButton* b : {show_file_det_, show_proc_det_, show_ident_det_, show_hypertext_})
    b->setEnabled(false);
  m_view_->menuAction()->setEnabled(false);
  m_report_->menuAction()->setEnabled(false);
  Action("mOptionsHypertext")->setEnabled(false);
  stop_button_->show();
  setWindowTitle(FromAnsi(WindowCaption(project_path)));
  QCoreApplication::processEvents();
}

void ProjectWindow::EndAnalysisDisplay() {
  analysing_ = false;
  Action("mFileOpen")->setEnabled(true);
  stop_button_->hide();
  interrupt_->stop();
  TimerTick();
  Action("mProjectListProcedures")->setEnabled(true);
  gauge_->SetColour(Qt::black);
  // The file lines are complete now: size their columns for them, and make
  // the window wider when the lists' lines would be cut (never narrower: a
  // size the user chose stays).
  if (DialogTabStops* tabs = TabStopsOf(file_list_)) tabs->Fit(file_list_);
  if (!isMaximized() && !isFullScreen()) FitWidthToLists(this, {file_list_, grid_}, false);
  gauge_->Clear(a_.UserBreak ? "User Break" : "Ready!");
  // Files the analysis could not read were analysed as empty: say so, here
  // and in the problem report.
  unreadable_files_.clear();
  if (!a_.UserBreak && a_.AnalysisPhase >= 1) {
    const std::vector<UnreadableSource> unreadable = UnreadableSources(a_);
    for (const UnreadableSource& f : unreadable)
      unreadable_files_.push_back(f.Name + ": " + f.Reason);
    if (!unreadable.empty())
      ShowStatus(QString::fromStdString(UnreadableSourcesSummary(unreadable)),
                 FromAnsi(UnreadableSourcesDetails(unreadable)), true);
    // In a group the next member's analysis clears the status line: a box
    // that names the member says it.
    if (!unreadable.empty() && !group_member_.isEmpty())
      Message(UnreadableSourcesSummary(unreadable) + "; analysed as empty:\n" +
                  UnreadableSourcesDetails(unreadable),
              "", MsgIcon::Exclamation, MsgButtons::OK);
  }
  vb_version_ = a_.ProjectInfo.VBVersion;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<SuperWindow*>(w)) w->setEnabled(true);
  if (procedures_shown_) {
    for (QPushButton* b : {show_file_det_, show_proc_det_, show_ident_det_, show_hypertext_})
      b->setEnabled(true);
  }
  if (a_.AnalysisPhase >= 1) {
    m_view_->menuAction()->setEnabled(true);
    m_report_->menuAction()->setEnabled(true);
    Action("mOptionsHypertext")->setEnabled(true);
  } else {
    // A project whose files could not be read still has its Report menu for
    // the problem report and the file list.
    m_report_->menuAction()->setEnabled(a_.FileCount > 0);
  }
  emit analysisFinished();
}

// The status line: the hint when `text` is empty, else a warning in red
// with the details as its tooltip.
void ProjectWindow::ShowStatus(const QString& text, const QString& details, bool warning) {
  status_line_->setText(text.isEmpty() ? QString::fromLatin1(kStatusHint) : text);
  status_line_->setToolTip(details);
  QPalette p = status_line_->palette();
  p.setColor(QPalette::WindowText, warning ? QColor(255, 0, 0) : Qt::black);
  status_line_->setPalette(p);
}

void ProjectWindow::TimerTick() {
  if (!analysis_clock_.isValid()) return;
  time_label_->setText(QString::fromStdString(FormatElapsed(analysis_clock_.elapsed() / 1000)));
}

void ProjectWindow::Stop() {
  stop_button_->hide();
  if (analysing_) worker_->RequestStop();
}

// ---- EngineHost -------------------------------------------------------------------

MsgResult ProjectWindow::Message(const std::string& text, const std::string& title, MsgIcon icon,
                                 MsgButtons buttons) {
  if (group_member_.isEmpty()) return ShowMessage(this, text, title, icon, buttons);
  return ShowMessage(this, group_member_ + ": " + FromAnsi(text), FromAnsi(title), icon, buttons);
}

void ProjectWindow::FileListAdd(const std::string& row, int32_t file) {
  auto* item = new FileListItem(FromAnsi(row));
  item->setData(Qt::UserRole, file);
  item->setData(kFileRowBytes, QByteArray::fromStdString(row));
  file_list_->addItem(item);
  file_items_.insert(file, item);
}

void ProjectWindow::FileListAppend(int32_t file, const std::string& text) {
  QListWidgetItem* item = file_items_.value(file);
  if (!item) return;
  item->setText(item->text() + FromAnsi(text));
  item->setData(kFileRowBytes,
                item->data(kFileRowBytes).toByteArray() + QByteArray::fromStdString(text));
}

void ProjectWindow::SetCounter(Counter which, int64_t value) {
  counter_values_[static_cast<size_t>(CounterSlot(which))]->setText(QString::number(value));
}

void ProjectWindow::MarkBinaryFilesFound() {
  for (QLabel* l : {counter_values_[CounterSlot(Counter::BinaryFiles)], binary_files_label_}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    l->setPalette(p);
  }
}

void ProjectWindow::ShowProjectTitle(const std::string& title) {
  // Centred under the icon when it fits there, else in the whole line, else
  // cut with an ellipsis and shown whole in the tooltip.
  const QString text = FromAnsi(title);
  const QFontMetrics fm(project_title_->font());
  const int line = project_title_->width();
  const int centre = project_icon_->geometry().center().x() - project_title_->x();
  const int half = std::clamp(std::min(centre, line - centre), 0, line / 2);
  if (fm.horizontalAdvance(text) <= 2 * half)
    project_title_->setContentsMargins(centre - half, 0, line - centre - half, 0);
  else
    project_title_->setContentsMargins(0, 0, 0, 0);
  const QString shown = fm.elidedText(text, Qt::ElideRight, line);
  project_title_->setText(shown);
  project_title_->setToolTip(shown == text ? QString() : text);
}

void ProjectWindow::ShowPhase(const std::string& text) {
  phase_nr_->setText(QString::fromStdString(text));
}

void ProjectWindow::ShowStep(const std::string& step) {
  gauge_->setToolTip(QString::fromStdString(step));
}

void ProjectWindow::GaugeStart(int64_t maximum) {
  gauge_max_ = maximum;
  gauge_value_ = 0;
  gauge_->Clear("");
}

void ProjectWindow::GaugeAdd(int64_t value) {
  gauge_value_ += value;
  gauge_->SetFill(gauge_value_, gauge_max_);
}

void ProjectWindow::ShowProjectIcon(const std::vector<uint8_t>& picture) {
  QPixmap pm;
  if (!picture.empty()) pm.loadFromData(picture.data(), static_cast<uint>(picture.size()));
  default_icon_ = pm.isNull();
  if (pm.isNull()) {
    QIcon icon = windowIcon();
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    pm = icon.pixmap(Twips(480), Twips(480));
  }
  project_icon_->setPixmap(pm.scaled(Twips(480), Twips(480), Qt::KeepAspectRatio));
}

void ProjectWindow::ShowProcedures() {
  grid_->setUpdatesEnabled(false);
  grid_->clear();
  for (const GridRow& row : ProcListRows(a_)) {
    auto* item = new QListWidgetItem(FromAnsi(row.Text));
    item->setData(Qt::UserRole, row.Proc);
    grid_->addItem(item);
  }
  if (DialogTabStops* tabs = TabStopsOf(grid_)) tabs->Fit(grid_);
  grid_->setUpdatesEnabled(true);
  // The buttons open windows on the tables: on when the analysis has ended.
  procedures_shown_ = true;
}

// The engine's thread yields through its own host (AnalysisWorker); the
// window's event loop runs meanwhile.
void ProjectWindow::ProcessEvents() {}

}  // namespace korvalin
