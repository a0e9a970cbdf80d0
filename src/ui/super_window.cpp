/*
 * Puts a window around the super project model: menu and button handlers call the model's
 * functions with m_ and host_, then redraw from what the model returns. Refresh rebuilds the name
 * label and the project list and ends in RefreshList, which rebuilds the module or procedure list
 * from one view of the model. Commands that replace the member list first go through AskToSave and
 * stop when it returns false. Positions are kept in twips and turned into pixels by
 * LayoutControls; SetTabStops reads those positions, so it has to run afterwards.
 */
#include "ui/super_window.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <algorithm>
#include <memory>

#include "engine/code_page.h"
#include "output/output_paths.h"
#include "persistence/open_project.h"
#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "superproject/super_data.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {

constexpr const char* kSuperFilter = "Super Project (*.sup)|*.sup|All files|*.*";
constexpr const char* kDataFilter = "Project Data (*.sud)|*.sud|All files|*.*";

// Column stops of the Super list, in twips from the window's left edge: the
// left edges of the headings SuperListTab (1) and (2).
constexpr int kListLeft = 120;
constexpr int kTab1Left = 3120;
constexpr int kTab2Left = 5160;
constexpr int kListTop = 2535;
// The window's client area as designed, in twips.
constexpr int kDesignedWidth = 9000;
constexpr int kDesignedHeight = 6600;

// The file chosen in a file dialog, or "" when it is cancelled. The dialog
// opens in the folder of the file chosen last in any dialog of the program.
std::string ChooseFile(QWidget* parent, FileDialogKind kind, const char* title, const char* filter,
                       int flags) {
  FileDialogRequest req;
  req.kind = kind;
  req.title = title;
  req.filter = filter;
  req.flags = flags;
  return RunFileDialog(parent, req).path;
}

}  // namespace

class SuperWindow::Host : public MessageBoxHost {
 public:
  using MessageBoxHost::MessageBoxHost;
};

// Keeps references to the analysis, the channel and the output host, which must therefore outlive
// the window, but its own copy of the settings, or a default Settings when none are given.
SuperWindow::SuperWindow(QWidget* owner, const Analysis& a, Channel& channel, OutputHost& out,
                         const Settings* settings)
    : QMainWindow(owner, Qt::Window),
      a_(a),
      channel_(channel),
      out_(out),
      settings_(settings ? *settings : Settings{}) {
  // ShowSuperWindow finds the existing window by this name.
  setObjectName("Super");
  m_.ChooseCodePage = [this](const std::string& project_file, std::string_view) {
    return ChooseCodePageOfProject(project_file, a_.Env, settings_);
  };
  setWindowTitle("Super Korvalin");
  setFont(WindowFont(true));
  host_ = new Host(this);
  // The controls must exist before LayoutControls and Refresh, which use their pointers without a
  // test.
  BuildControls();
  BuildMenus();
  setMinimumSize(Twips(8400), Twips(5400));
  resize(Twips(9000), Twips(6600) + menuBar()->sizeHint().height());
  LayoutControls();
  Refresh();
}

SuperWindow::~SuperWindow() {
  delete host_;
}

void SuperWindow::BuildControls() {
  central_ = new QWidget(this);
  setCentralWidget(central_);
  QWidget* c = central_;

  name_caption_ = new QLabel("Super Project name:", c);
  name_caption_->setObjectName("lSuperProjectName");
  super_project_name_ = new QLabel(c);
  super_project_name_->setObjectName("SuperProjectName");
  super_project_name_->setFont(WindowFont(false));

  project_list_caption_ = new QLabel("VB &projects in Super Project:", c);
  project_list_caption_->setObjectName("lProjectList");
  project_list_ = new QListWidget(c);
  project_list_->setObjectName("ProjectList");
  // A fixed tab stop is enough here; the lower list gets its stops from SetTabStops, since they
  // depend on where its headings lie.
  project_list_->setItemDelegate(new DialogTabStops({100}, project_list_));
  project_list_->setUniformItemSizes(true);
  project_list_caption_->setBuddy(project_list_);

  // The ids 0 and 1 are stored as m_.ListOption and match the indexes of list_option_, so the
  // three have to change together.
  auto* group = new QButtonGroup(this);
  list_option_[0] = new QRadioButton("&Modules", c);
  list_option_[0]->setObjectName("ListOption(0)");
  list_option_[1] = new QRadioButton("Procedures", c);
  list_option_[1]->setObjectName("ListOption(1)");
  group->addButton(list_option_[0], 0);
  group->addButton(list_option_[1], 1);
  list_option_[0]->setChecked(true);

  only_shared_ = new QCheckBox("&Shared only", c);
  only_shared_->setObjectName("OnlySharedModules");
  dead_only_ = new QCheckBox("&Dead only", c);
  dead_only_->setObjectName("DeadOnly");
  dead_only_->setVisible(false);

  report_ = new QPushButton("Report", c);
  report_->setObjectName("Report");
  report_->setAutoDefault(false);

  l_module_list_ = new QLabel("&Modules in Super Project:", c);
  l_module_list_->setObjectName("lModuleList");
  super_list_tab_[0] = new QLabel("Usage", c);
  super_list_tab_[0]->setObjectName("SuperListTab(1)");
  super_list_tab_[1] = new QLabel("Used in projects", c);
  super_list_tab_[1]->setObjectName("SuperListTab(2)");
  super_list_ = new QListWidget(c);
  super_list_->setObjectName("SuperList");
  super_list_->setUniformItemSizes(true);
  l_module_list_->setBuddy(super_list_);

  module_count_ = new QLabel(c);
  module_count_->setObjectName("ModuleCount");
  module_reuse_ = new QLabel(c);
  module_reuse_->setObjectName("ModuleReuse");

  // These handlers hang on clicks, not on state changes: calling setChecked from code moves the
  // button but leaves the model and the list as they were.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    m_.ListOption = id;
    dead_only_->setVisible(DeadOnlyVisible(m_));
    RefreshList();
  });
  connect(only_shared_, &QCheckBox::clicked, this, [this](bool on) {
    m_.OnlySharedModules = on;
    RefreshList();
  });
  connect(dead_only_, &QCheckBox::clicked, this, [this](bool on) {
    m_.DeadOnly = on;
    RefreshList();
  });
  connect(report_, &QPushButton::clicked, this, &SuperWindow::ReportCommand);
}

void SuperWindow::BuildMenus() {
  auto item = [this](QMenu* menu, const char* name, const char* caption,
                     const QKeySequence& key = QKeySequence()) {
    QAction* act = menu->addAction(QString::fromLatin1(caption));
    act->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) act->setShortcut(key);
    return act;
  };
  QMenu* file = menuBar()->addMenu("&File");
  file->setObjectName("mFile");
  connect(item(file, "mFileNew", "&New Super Project"), &QAction::triggered, this,
          &SuperWindow::NewCommand);
  connect(item(file, "mFileOpen", "&Open Super Project...", QKeySequence(Qt::CTRL | Qt::Key_O)),
          &QAction::triggered, this, &SuperWindow::OpenCommand);
  connect(item(file, "mSave", "&Save Super Project", QKeySequence(Qt::CTRL | Qt::Key_S)),
          &QAction::triggered, this, [this] { SaveCommand(); });
  connect(
      item(file, "mFileSaveAs", "&Save Super Project As...", QKeySequence(Qt::CTRL | Qt::Key_A)),
      &QAction::triggered, this, [this] { SaveAsCommand(); });
  file->addSeparator();
  connect(item(file, "mClose", "&Close"), &QAction::triggered, this, &QWidget::close);

  QMenu* project = menuBar()->addMenu("&Project");
  project->setObjectName("mProject");
  connect(item(project, "mProjectAdd", "&Add project...", QKeySequence(Qt::CTRL | Qt::Key_D)),
          &QAction::triggered, this, &SuperWindow::AddCommand);
  connect(item(project, "mProjectRemove", "&Remove project", QKeySequence(Qt::CTRL | Qt::Key_R)),
          &QAction::triggered, this, &SuperWindow::RemoveCommand);

  QMenu* report = menuBar()->addMenu("&Report");
  report->setObjectName("mReport");
  item(report, "mReportDeadProcs", "&Dead procedures...");  // no action of its own
}

// Searches the whole tree of children, so items inside menus are found; null when no action has
// this name.
QAction* SuperWindow::Action(const QString& name) const {
  return findChild<QAction*>(name);
}

// Places each control by hand from designed twips, with no Qt layout. In a client area 10200 twips
// wide the extra 1200 makes dx 600 twips: the project list grows by it and the choices beside it
// move right by it. At or below the designed size dx and dy are 0, and the widths that depend on w
// stop at 0 instead of going negative.
void SuperWindow::LayoutControls() {
  const int w = central_->width();
  const int h = central_->height();
  const int right = Twips(120);
  // Larger than designed, the project list takes half of the extra width
  // (the choices and Report move right with it) and a quarter of the extra
  // height; the module list takes the rest.
  const int dx = std::max(0, w - Twips(kDesignedWidth)) / 2;
  // With 7800 twips of height, 1200 more than designed, dy is 300 twips and the module list grows
  // by the other 900.
  const int dy = std::max(0, h - Twips(kDesignedHeight)) / 4;
  // Converts the designed rectangle first and shifts it afterwards, because x and y are pixels
  // already.
  auto at = [](int left, int top, int width, int height, int x, int y) {
    return TwipsRect(left, top, width, height).translated(x, y);
  };
  name_caption_->setGeometry(TwipsRect(120, 120, 1800, 255));
  super_project_name_->setGeometry(Twips(1980), Twips(120), std::max(0, w - Twips(1980) - right),
                                   Twips(255));
  project_list_caption_->setGeometry(TwipsRect(120, 480, 4200, 255));
  project_list_->setGeometry(TwipsRect(120, 735, 4440, 1380).adjusted(0, 0, dx, dy));
  list_option_[0]->setGeometry(at(4800, 735, 1500, 285, dx, 0));
  list_option_[1]->setGeometry(at(4800, 1050, 1500, 285, dx, 0));
  only_shared_->setGeometry(at(6420, 735, 1800, 285, dx, 0));
  dead_only_->setGeometry(at(6420, 1050, 1800, 285, dx, 0));
  report_->setGeometry(at(4800, 1665, 1215, 375, dx, 0));
  l_module_list_->setGeometry(at(kListLeft, 2280, kTab1Left - kListLeft - 60, 255, 0, dy));
  super_list_tab_[0]->setGeometry(at(kTab1Left, 2280, kTab2Left - kTab1Left - 60, 255, 0, dy));
  super_list_tab_[1]->setGeometry(Twips(kTab2Left), Twips(2280) + dy,
                                  std::max(0, w - Twips(kTab2Left) - right), Twips(255));
  const int list_top = Twips(kListTop) + dy;
  // The 480 twips kept free below the list hold the two count labels: a gap of 90, their height of
  // 255 and 135 to spare. The minimum of 600 twips wins in a very low window, and the labels
  // follow the list's real bottom.
  const int list_height = std::max(Twips(600), h - list_top - Twips(480));
  super_list_->setGeometry(Twips(kListLeft), list_top, std::max(0, w - Twips(240)), list_height);
  const int bottom = list_top + list_height + Twips(90);
  module_count_->setGeometry(Twips(kListLeft), bottom, Twips(kTab1Left - kListLeft - 60),
                             Twips(255));
  module_reuse_->setGeometry(Twips(kTab1Left), bottom, std::max(0, w - Twips(kTab1Left) - right),
                             Twips(255));
}

// Needs the headings in their final places, so LayoutControls comes first. With an average
// character width of 8 pixels a unit is 2 pixels, and a heading 200 pixels right of the text
// origin gives 200 / 2 + 0.5, cut to a stop of 100.
void SuperWindow::SetTabStops() {
  // The list's columns start under the left edges of their headings: window
  // units converted to the list's dialog units (a quarter of the average
  // character width of its font).
  const QFontMetrics fm(super_list_->font());
  const double dlu = std::max(1, fm.averageCharWidth()) / 4.0;
  // Item text starts at the viewport's left edge plus the delegate's margin.
  const int origin = super_list_->x() + super_list_->viewport()->x() + 2;
  std::vector<int> stops;
  for (QLabel* heading : super_list_tab_)
    stops.push_back(static_cast<int>((heading->x() - origin) / dlu + 0.5));
  // setItemDelegate does not delete the delegate it replaces, and this runs at each show: without
  // the deletion old ones would pile up as children of the list.
  QAbstractItemDelegate* old = super_list_->itemDelegate();
  super_list_->setItemDelegate(new DialogTabStops(stops, super_list_));
  if (old && old->parent() == super_list_) old->deleteLater();
}

// The tab stops are left alone here, as the headings' left edges do not depend on the window's
// size.
void SuperWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutControls();
}

// Also runs when a hidden window is opened again. The layout comes first because the tab stops are
// measured from it.
void SuperWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  LayoutControls();
  SetTabStops();
}

std::string SuperWindow::ChooseSavePath() {
  return ChooseFile(this, FileDialogKind::Save, "Save Super Project", kSuperFilter,
                    kFileOverwritePrompt | kFileHideReadOnly);
}

void SuperWindow::NewCommand() {
  if (!AskToSave(m_, *host_, [this] { return ChooseSavePath(); })) return;
  BusyCursor busy;
  NewSuperProject(m_);
  Refresh();
}

// The save question comes before the file dialog, so a false answer returns before a file is asked
// for. Refresh also runs when no file was chosen or the opening failed, so the window shows
// whatever state the model is in.
void SuperWindow::OpenCommand() {
  if (!AskToSave(m_, *host_, [this] { return ChooseSavePath(); })) return;
  const std::string path =
      ChooseFile(this, FileDialogKind::Open, "Open Super Project", kSuperFilter,
                 kFileMustExist | kFilePathMustExist | kFileHideReadOnly);
  BusyCursor busy;
  if (!path.empty()) OpenSuperProject(m_, *host_, path);
  Refresh();
}

bool SuperWindow::SaveCommand() {
  if (m_.SuperFileName.empty()) return SaveAsCommand();
  BusyCursor busy;
  return SaveSuperProject(m_, *host_);
}

bool SuperWindow::SaveAsCommand() {
  const std::string path = ChooseSavePath();
  if (path.empty()) return false;
  BusyCursor busy;
  const bool ok = SaveSuperProjectAs(m_, *host_, path);
  // The name label shows the full path until the next refresh.
  super_project_name_->setText(FromAnsi(m_.SuperFileName));
  return ok;
}

bool SuperWindow::OpenGroupCommand(const ProjectGroup& g, const AnalyseGroupMember& analyse) {
  if (!AskToSave(m_, *host_, [this] { return ChooseSavePath(); })) return false;
  OpenProjectGroup(m_, *host_, g, "", analyse);
  Refresh();
  return true;
}

void SuperWindow::AddCommand() {
  const std::string path = ChooseFile(this, FileDialogKind::Open, "Add Project", kDataFilter,
                                      kFileMustExist | kFilePathMustExist | kFileHideReadOnly);
  BusyCursor busy;
  if (!path.empty()) AddProject(m_, *host_, path);
  Refresh();
}

// Row data above 0 is the member's number. Anything else means no usable selection and is passed
// on as 0, for which the model shows its message. The lists are rebuilt only after a removal, so
// otherwise the selection stays.
void SuperWindow::RemoveCommand() {
  const int32_t member = SelectedItemData(project_list_);
  if (member > 0) {
    BusyCursor busy;
    if (RemoveProject(m_, *host_, member)) Refresh();
  } else {
    RemoveProject(m_, *host_, 0);  // "Select a project first!"
  }
  project_list_->setFocus();
}

void SuperWindow::ReportCommand() {
  SuperProjectReport(m_, a_, channel_, out_);
}

// An item made with the list as its parent is added to it and owned by it, so clear() also deletes
// the old rows. The text is taken as UTF-8 here, while RefreshList converts from the view's code
// page.
void SuperWindow::Refresh() {
  super_project_name_->setText(FromAnsi(SuperProjectNameText(m_)));
  project_list_->clear();
  for (const SuperRow& row : ProjectListRows(m_)) {
    auto* item = new QListWidgetItem(QString::fromStdString(row.Text), project_list_);
    item->setData(Qt::UserRole, row.ItemData);
  }
  RefreshList();
}

void SuperWindow::RefreshList() {
  // The procedure list can be long: the hourglass while it is built.
  std::unique_ptr<BusyCursor> busy;
  // Held by pointer so that it exists only for procedures yet lasts to the end of the function.
  if (m_.ListOption == 1) busy = std::make_unique<BusyCursor>();
  const SuperListView view = BuildSuperList(m_);
  super_list_->setUpdatesEnabled(false);
  super_list_->clear();
  for (const SuperRow& row : view.Rows) {
    // Each member's names in its own page, whatever page the main window's
    // project has.
    auto* item = new QListWidgetItem(
        QString::fromStdString(ReportTextToUtf8(row.Text, view.CodePage)), super_list_);
    item->setData(Qt::UserRole, row.ItemData);
  }
  super_list_->setUpdatesEnabled(true);
  module_count_->setText(QString::fromStdString(view.ModuleCount));
  module_reuse_->setText(QString::fromStdString(view.ModuleReuse));
  super_list_tab_[0]->setText(QString::fromStdString(view.Heading1));
  super_list_tab_[1]->setText(QString::fromStdString(view.Heading2));
}

// A window found again keeps the analysis, channel, output host and settings it was built with;
// the arguments of this call count only when a new one is made. With no owner there is nothing to
// search, and each call makes a window.
SuperWindow* ShowSuperWindow(QWidget* owner, const Analysis& a, Channel& channel, OutputHost& out,
                             const Settings* settings) {
  SuperWindow* w = nullptr;
  // Looks among the direct children of the top-level window, where the constructor call below puts
  // it; a hidden window is found as well.
  if (owner) w = owner->window()->findChild<SuperWindow*>("Super", Qt::FindDirectChildrenOnly);
  if (!w) w = new SuperWindow(owner ? owner->window() : nullptr, a, channel, out, settings);
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

// A cancelled dialog changes no setting here. The chosen folder is stored before the file is
// written, so it is remembered even when the writing fails.
bool SaveSuperProjectDataCommand(QWidget* parent, const Analysis& a, const Settings& settings) {
  MessageBoxHost host(parent);
  if (a.AnalysisPhase < 2) return SaveSuperProjectData(a, host, "");  // "Analysis not ended yet."
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = "Save Super Project Data";
  req.default_ext = "sud";
  req.filter = "Super Project data files|*.sud|All files|*.*";
  req.flags = kFileOverwritePrompt | kFileHideReadOnly;
  req.project_role = [&a](const std::string& path) { return ProjectFileRole(a, path); };
  req.initial_dir = ReadSettingText(settings, "General", "ProjectDirectory", "");
  const FileDialogResult r = RunFileDialog(parent, req);
  if (r.cancelled()) return false;
  WriteSetting(settings, "General", "ProjectDirectory", r.folder);
  BusyCursor busy;
  return SaveSuperProjectData(a, host, r.path);
}

}  // namespace korvalin
