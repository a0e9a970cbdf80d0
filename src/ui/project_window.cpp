/*
 * Builds the main window of the analysis program and routes its buttons, menus, list clicks and
 * keys to detail windows, reports, dialogs and hypertext. The constructor makes controls and menus
 * first; Startup then applies stored options and the window's place. Files and procedures are
 * named by table indexes kept in the list items, with 0 meaning no selection. The analysis writes
 * the shared tables on its own thread, so commands that read them test analysing_ first. Reports
 * go through one channel object, whose destination is shown back in the option buttons and menu
 * checks.
 */
#include "ui/project_window.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "engine/analysis.h"
#include "engine/text_routines.h"
#include "output/catalogue.h"
#include "output/reports.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "platform/file_dialogs.h"
#include "platform/launcher.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "ui/about_box.h"
#include "ui/analysis_worker.h"
#include "ui/archive_window.h"
#include "ui/ask_list_files.h"
#include "ui/complexity_list.h"
#include "ui/constants_window.h"
#include "ui/detail_window_common.h"
#include "ui/dialog_common.h"
#include "ui/file_data.h"
#include "ui/find_proc.h"
#include "ui/frx_form.h"
#include "ui/graph_viewer.h"
#include "ui/help_window.h"
#include "ui/hypertext_form.h"
#include "ui/ident_data.h"
#include "ui/list_idents.h"
#include "ui/list_procs.h"
#include "ui/msg_form.h"
#include "ui/ol_tree.h"
#include "ui/output_format.h"
#include "ui/proc_data.h"
#include "ui/project_window_controls.h"
#include "ui/site_export.h"
#include "ui/super_window.h"
#include "ui/xmessage_form.h"

namespace korvalin {

namespace {

// A place on the screen in twips, as the settings keep window places.
WindowGeometry ToTwips(const QRect& r) {
  // Twips(1440) is the number of pixels in 1440 twips. At 96 pixels the factor is 1440 / 96 = 15,
  // so x = 100 becomes 1500 twips. The lower bound of 1 keeps the division away from zero.
  const double twips_per_pixel = 1440.0 / std::max(1, Twips(1440));
  auto t = [&](int v) { return static_cast<int32_t>(v * twips_per_pixel + 0.5); };
  return {t(r.x()), t(r.y()), t(r.width()), t(r.height())};
}

QString LabelText(const char* caption) {
  // A label without a shortcut shows "&&" as one "&".
  return QString::fromLatin1(caption).replace("&&", "&");
}

// The rectangle is already in pixels, so callers pass it through TwipsRect. The object name
// matters beyond labelling: the growing rules at the end of BuildControls refer to controls by it.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect r) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(name);
  b->setGeometry(r);
  b->setFont(WindowFont());
  return b;
}

// The mouse pointer over the counters, which explain themselves when clicked.
QCursor CounterCursor() {
  return QCursor(Qt::WhatsThisCursor);
}

}  // namespace

// ---- Construction -------------------------------------------------------------

ProjectWindow::ProjectWindow(Analysis& analysis, Settings settings, QWidget* parent)
    : QMainWindow(parent), a_(analysis), settings_(std::move(settings)) {
  setObjectName("Project");
  setProperty("helpContext", 0);
  // With CustomizeWindowHint the title bar gets just the parts listed here. There is no maximise
  // button because its hint is not in the list.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(WindowFont(true));
  // Every menu of the program, the submenus and the other windows' menus
  // among them, in the menu bar's font.
  QApplication::setFont(WindowFont(), "QMenu");
  QApplication::setFont(WindowFont(), "QMenuBar");
  // An icon that was set on the application earlier is kept; ProgramIcon fills in when there is
  // none. The window then takes whichever one the application ended up with.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
  setWindowIcon(QApplication::windowIcon());
  printer_ = std::make_unique<QtPrinter>(this);
  BuildControls();
  BuildMenus();
  // The timer is only created and connected here, not started. As a child of the window it is
  // deleted with it.
  interrupt_ = new QTimer(this);
  interrupt_->setObjectName("Interrupt");
  connect(interrupt_, &QTimer::timeout, this, &ProjectWindow::TimerTick);
  setWindowTitle(QString::fromStdString(WindowCaption("")));
  worker_ = std::make_unique<AnalysisWorker>(this, *this);

  // What the detail windows ask of the main window.
  DetailHooks hooks;
  // The hooks capture this window and are called from detail windows that can stay open across
  // commands, so each one tests analysing_ at the moment of the call and does nothing while the
  // tables are being written.
  hooks.ShowHypertext = [this](int32_t file, int32_t proc, const std::string& word) {
    if (analysing_) return;
    ShowHyperText(this, a_, settings_, file, proc, word);
  };
  hooks.FileReport = [this](int32_t file) {
    if (analysing_) return;
    ReportContext ctx = CurrentReportContext();
    FileDetailsReport(channel_, *this, a_, file, ctx);
    // The destination is read back from the channel after the report instead of being assumed, so
    // the buttons and menu checks show whatever the channel holds once the report has returned.
    // The other report hooks and RunReport end the same way.
    DestinationChanged(channel_.Destination);
  };
  hooks.ProcReport = [this](int32_t proc) {
    if (analysing_) return;
    ReportContext ctx = CurrentReportContext();
    ProcDetailsReport(channel_, *this, a_, proc, report_options_, ctx);
    DestinationChanged(channel_.Destination);
  };
  hooks.VarsReport = [this](const VarWindowState& state, const std::vector<VarWindowEntry>& entries,
                            const std::string& count_label) {
    if (analysing_) return;
    VarWindowReport(channel_, *this, a_, state, entries, count_label);
    DestinationChanged(channel_.Destination);
  };
  SetDetailHooks(this, std::move(hooks));
  InstallDialogHelpKey();
}

// Built afresh for every report, so the running flag, the default icon and the unreadable files
// are those of the moment the report starts.
ReportContext ProjectWindow::CurrentReportContext() const {
  ReportContext ctx;
  ctx.AnalysisRunning = analysing_;
  ctx.DefaultProjectIcon = default_icon_;
  ctx.UnreadableFiles = unreadable_files_;
  return ctx;
}

// The kind arrives as the number of a CallTreeKind. Trees of the whole project leave selected at
// 0; the two selection trees pass the current file or procedure, which is also 0 when nothing is
// selected. There is no test of analysing_ here because the mView entries that call this are
// already held back by the guard in BuildMenus.
void ProjectWindow::ShowTree(int kind) {
  const auto k = static_cast<CallTreeKind>(kind);
  int32_t selected = 0;
  if (k == CallTreeKind::SelectedFile) selected = SelectedFile();
  if (k == CallTreeKind::SelectedProcedure) selected = SelectedProc();
  if (QWidget* w = ShowCallTree(this, a_, channel_, *this, settings_, k, selected))
    opened_windows_.emplace_back(w);
}

// An analysis still running (the window deleted from inside its wait) stops
// before the window's parts go.
ProjectWindow::~ProjectWindow() {
  worker_.reset();
}

// Closes the windows that show table contents, starting with the hypertext. topLevelWidgets
// returns its list by value, so closing windows inside the loop does not disturb the iteration. A
// new kind of window that reads the tables has to be added to the casts below.
void ProjectWindow::CloseTableWindows() {
  ClearHyperText();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<FileDataWindow*>(w) || qobject_cast<ProcDataWindow*>(w) ||
        qobject_cast<IdentDataWindow*>(w) || qobject_cast<FrxForm*>(w) ||
        qobject_cast<OLTree*>(w) || qobject_cast<GraphViewer*>(w))
      w->close();
    // The Super Project window keeps its own data; only its report reads
    // the tables.
    if (qobject_cast<SuperWindow*>(w)) w->setEnabled(false);
  }
}

// Lays out the window by hand in twips, converted to pixels by Twips and TwipsRect. Object names
// set here are part of the working code, since the growing rules find controls by name, and a
// renamed control needs its rule renamed too.
void ProjectWindow::BuildControls() {
  central_ = new QWidget(this);
  central_->setObjectName("ProjectClient");
  central_->setFixedSize(Twips(7470), Twips(6495));
  setCentralWidget(central_);
  QWidget* c = central_;

  show_file_det_ = MakeButton(c, "ShowFileDet", "File Details", TwipsRect(105, 90, 1065, 285));
  show_proc_det_ =
      MakeButton(c, "ShowProcDet", "Procedure Details", TwipsRect(1260, 90, 1485, 285));
  show_ident_det_ =
      MakeButton(c, "ShowIdentDet", "Vars && &consts", TwipsRect(2835, 90, 1170, 285));
  show_hypertext_ = MakeButton(c, "ShowHypertext", "&Hypertext", TwipsRect(4095, 90, 1065, 285));
  for (QPushButton* b : {show_file_det_, show_proc_det_, show_ident_det_, show_hypertext_})
    b->setEnabled(false);
  // The clicked signal carries a bool, which would arrive as the mode if the method were connected
  // directly. The lambda drops it and passes -1, the mode the menu entries also use, while a
  // double click passes 0.
  connect(show_file_det_, &QPushButton::clicked, this, [this] { ShowFileInformation(-1); });
  connect(show_proc_det_, &QPushButton::clicked, this, [this] { ShowProcInformation(-1); });
  connect(show_ident_det_, &QPushButton::clicked, this, &ProjectWindow::ShowVariables);
  connect(show_hypertext_, &QPushButton::clicked, this, [this] { ShowHypertext(); });

  auto* label1 = new QLabel("Fil&es:", c);
  label1->setObjectName("Label1");
  label1->setGeometry(TwipsRect(120, 405, 960, 225));
  file_list_ = new QListWidget(c);
  file_list_->setObjectName("FileList");
  file_list_->setGeometry(TwipsRect(105, 675, 4710, 2205));
  file_list_->setFont(WindowFont());
  // Sorting decides the row an item lands on, so a row number says nothing about which file it
  // shows. Code that needs the file reads its index from the item's Qt::UserRole.
  file_list_->setSortingEnabled(true);
  file_list_->setUniformItemSizes(true);
  // setItemDelegate does not take ownership, so the list is given as the delegate's parent to have
  // it deleted along with the list.
  file_list_->setItemDelegate(new DialogTabStops({110, 160, 190}, file_list_));
  // Both objects need the filter: key presses arrive at the list itself, mouse events at its
  // viewport.
  file_list_->installEventFilter(this);
  file_list_->viewport()->installEventFilter(this);
  // The buddy makes the label's shortcut, Alt+E, move the focus to the list. Label2 does the same
  // for the procedures.
  label1->setBuddy(file_list_);

  project_icon_ = new QLabel(c);
  project_icon_->setObjectName("ProjectIcon");
  project_icon_->setGeometry(TwipsRect(6405, 45, 480, 480));
  project_icon_->setAlignment(Qt::AlignCenter);
  // One line: the "Report to" panel covers a second. It takes the room
  // between the buttons and the right edge, the title centred under the
  // icon where it fits (ShowProjectTitle).
  project_title_ = new QLabel(c);
  project_title_->setObjectName("ProjectTitle");
  project_title_->setGeometry(TwipsRect(5235, 540, 2235, 270));
  project_title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  w95_picture_ = new QWidget(c);
  w95_picture_->setObjectName("W95Picture");
  // Wider than designed (into the room the file list's fitted columns leave)
  // so that the display numbers beside "Display:" stand clear of each other.
  w95_picture_->setGeometry(TwipsRect(4890, 810, 2475, 2040));
  SetBackground(w95_picture_, QColor(192, 192, 192));
  auto* frame = new QGroupBox("Report to:", w95_picture_);
  frame->setObjectName("Frame1");
  frame->setGeometry(Twips(15), Twips(15), w95_picture_->width() - Twips(30), Twips(2010));
  frame->setFont(WindowFont(true));
  frame->setProperty("helpContext", 80);
  output_group_ = new QButtonGroup(this);
  display_group_ = new QButtonGroup(this);
  const char* captions[5] = {"&Display:", "Printer", "F&ile...", "Editor...", "De&bug window"};
  // The disabled colour is set for three roles, so the grey does not depend on which of them a
  // style uses to paint the button's text.
  QPalette option_palette = frame->palette();
  option_palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
  option_palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(128, 128, 128));
  option_palette.setColor(QPalette::Disabled, QPalette::Text, QColor(128, 128, 128));
  const int row_height = Twips(300);
  const int first_row = Twips(255);
  for (int i = 0; i < 5; ++i) {
    auto* r = new QRadioButton(captions[i], frame);
    r->setObjectName(QStringLiteral("OutputType(%1)").arg(i));
    r->setFont(WindowFont());
    r->setPalette(option_palette);
    r->adjustSize();
    // Each row is 300 twips high with 45 between rows. With 15 twips to a pixel, the third button
    // (i = 2) sits at 17 + 2 * (20 + 3) = 63 pixels.
    r->move(Twips(45), first_row + i * (row_height + Twips(45)));
    // The id in the group, the index in output_type_ and the number given to ClickOutputType are
    // the same i, and the menu's mOutputSwitch items use these numbers as well. Keep the captions
    // and the menu rows in one order.
    output_group_->addButton(r, i);
    output_type_[static_cast<size_t>(i)] = r;
    // Connected to clicked and not to toggled, so setChecked, as used below and in Startup, shows
    // a choice without running the command behind it.
    connect(r, &QRadioButton::clicked, this, [this, i] { ClickOutputType(i); });
  }
  output_type_[4]->setEnabled(false);
  // The display number buttons sit beside "&Display:" in a group of their own.
  auto* numbers = new QWidget(frame);
  numbers->setObjectName("DisplayNrBox");
  // QRect::right() is left + width - 1, so 1 is added to get the first free pixel after the
  // "Display:" button. The same correction applies to the frame's right edge in the width below.
  const int numbers_left = output_type_[0]->geometry().right() + 1;
  numbers->setGeometry(numbers_left, first_row, frame->contentsRect().right() + 1 - numbers_left,
                       row_height);
  // The three share the room evenly: the same gap after "Display:", between
  // each digit and the next button, and before the frame's edge.
  int used = 0;
  // The count starts at 1 so that id, array index and display number agree; entry 0 of display_nr_
  // is not filled here. This first pass only measures, because the gap depends on the width of all
  // three buttons.
  for (int n = 1; n <= 3; ++n) {
    auto* r = new QRadioButton(QStringLiteral("&%1").arg(n), numbers);
    r->setObjectName(QStringLiteral("DisplayNr(%1)").arg(n));
    r->setFont(WindowFont());
    r->setStyleSheet("QRadioButton { spacing: 2px; }");
    r->adjustSize();
    used += r->width();
    display_group_->addButton(r, n);
    display_nr_[static_cast<size_t>(n)] = r;
  }
  // Three buttons leave four gaps. With 100 pixels of room and 70 used, each gap is 30 / 4 = 7 and
  // the 2 pixels left over fall at the right edge. If the buttons need more than the room, the gap
  // is 0 and not negative.
  const int gap = std::max(0, numbers->width() - used) / 4;
  int x = gap;
  for (int n = 1; n <= 3; ++n) {
    QRadioButton* r = display_nr_[static_cast<size_t>(n)];
    r->move(x, (row_height - r->height()) / 2);
    x += r->width() + gap;
  }
  display_nr_[1]->setChecked(true);
  output_type_[0]->setChecked(true);

  auto* label2 = new QLabel("&Procedures:", c);
  label2->setObjectName("Label2");
  label2->setGeometry(TwipsRect(120, 2940, 1695, 225));
  grid_ = new QListWidget(c);
  grid_->setObjectName("Grid");
  grid_->setGeometry(TwipsRect(105, 3180, 7260, 2010));
  grid_->setFont(WindowFont());
  grid_->setUniformItemSizes(true);
  // As with the file list, the parent owns the delegate, and the list and its viewport both get
  // the event filter.
  grid_->setItemDelegate(new DialogTabStops({100}, grid_));
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  label2->setBuddy(grid_);

  // These handlers serve plain clicks. A left click on an item with Ctrl or Alt is consumed in
  // eventFilter before the list sees the release, and the filter calls the same two handlers
  // itself.
  connect(file_list_, &QListWidget::itemClicked, this, &ProjectWindow::FileListClicked);
  connect(grid_, &QListWidget::itemClicked, this, &ProjectWindow::GridClicked);
  // Mode 0 stands for a double click here, and ShowFileInformation passes it on together with the
  // double-click option. The procedure list below does the same.
  connect(file_list_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { ShowFileInformation(0); });
  connect(grid_, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem*) { ShowProcInformation(0); });

  // The counter block: four groups of caption and value, three rows.
  struct CounterSpec {
    const char* caption_name;
    const char* caption;
    const char* value_name;
    Counter counter;
    int column;
    int row;
  };
  const CounterSpec specs[] = {
      {"lAllFiles", "Files:", "AllFiles", Counter::AllFiles, 0, 0},
      {"lblSource", "Source lines:", "SourceLines", Counter::SourceLines, 1, 0},
      {"lVarsAndConsts", "Non-local vars && consts:", "VarsAndConsts", Counter::VarsAndConsts, 2,
       0},
      {"BinaryFilesLabel", "Binary files:", "BinaryFiles", Counter::BinaryFiles, 0, 1},
      {"lSourceSize", "Source size:", "SourceSize", Counter::SourceSize, 1, 1},
      {"lLocalVarsAndConsts", "Local vars && consts:", "LocalVarsAndConsts",
       Counter::LocalVarsAndConsts, 2, 1},
      {"lSourceFiles", "Source files:", "SourceFiles", Counter::SourceFiles, 0, 2},
      {"lProcedures", "Procedures:", "Procedures", Counter::Procedures, 1, 2},
      {"lIFDeps", "Var && const references:", "iRefs", Counter::Refs, 2, 2},
  };
  // Left edge and width (twips) of each group's caption and value: room for
  // six digits, and the values end well clear of the next group's caption.
  const int caption_left[] = {105, 1800, 3780};
  const int caption_width[] = {960, 1020, 1800};
  const int value_width[] = {600, 600, 600};
  const int rows[] = {5280, 5490, 5700};
  for (const CounterSpec& s : specs) {
    // LabelText turns the doubled ampersand in the caption into a single one, since this label has
    // no buddy and no shortcut.
    auto* cap = new QLabel(LabelText(s.caption), c);
    cap->setObjectName(s.caption_name);
    cap->setFont(WindowFont());
    cap->setGeometry(TwipsRect(caption_left[s.column], rows[s.row], caption_width[s.column], 210));
    cap->setCursor(CounterCursor());
    // eventFilter recognises a counter by this property and casts it back to the enum. Caption and
    // value both carry it, so a click on either opens the explanation.
    cap->setProperty("counter", static_cast<int>(s.counter));
    cap->installEventFilter(this);
    auto* val = new QLabel("0", c);
    val->setObjectName(s.value_name);
    val->setFont(WindowFont());
    val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value begins where its caption ends. In column 1 that is 1800 + 1020 = 2820 twips, and
    // with a width of 600 it ends at 3420.
    val->setGeometry(TwipsRect(caption_left[s.column] + caption_width[s.column], rows[s.row],
                               value_width[s.column], 210));
    val->setCursor(CounterCursor());
    val->setProperty("counter", static_cast<int>(s.counter));
    val->installEventFilter(this);
    counter_values_[static_cast<size_t>(CounterSlot(s.counter))] = val;
    if (s.counter == Counter::BinaryFiles) binary_files_label_ = cap;
    // Source size alone has a unit after its value. It starts at 3420 + 60 = 3480 twips and is 240
    // wide, so it ends at 3720, just before the next caption at 3780. Widening column 1 would make
    // them overlap.
    if (s.counter == Counter::SourceSize) {
      auto* kb = new QLabel("kB", c);
      kb->setObjectName("kbSourceSize");
      kb->setFont(WindowFont());
      kb->setGeometry(
          TwipsRect(caption_left[1] + caption_width[1] + value_width[1] + 60, rows[1], 240, 210));
      kb->setCursor(CounterCursor());
      kb->setProperty("counter", static_cast<int>(Counter::SourceSize));
      kb->installEventFilter(this);
    }
  }
  auto* l11 = new QLabel("Time:", c);
  l11->setObjectName("Label11");
  l11->setFont(WindowFont());
  // Time and phase end where the procedure list ends, clear of the border.
  l11->setGeometry(TwipsRect(6240, 5490, 540, 210));
  time_label_ = new QLabel("00:00", c);
  time_label_->setObjectName("TimeLabel");
  time_label_->setFont(WindowFont());
  time_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  time_label_->setGeometry(TwipsRect(6780, 5490, 585, 210));
  auto* l12 = new QLabel("Phase:", c);
  l12->setObjectName("Label12");
  l12->setFont(WindowFont());
  l12->setGeometry(TwipsRect(6240, 5700, 540, 210));
  phase_nr_ = new QLabel("0/2", c);
  phase_nr_->setObjectName("PhaseNr");
  phase_nr_->setFont(WindowFont());
  phase_nr_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  phase_nr_->setGeometry(TwipsRect(6780, 5700, 585, 210));

  gauge_ = new GaugeWidget(c);
  gauge_->setGeometry(TwipsRect(105, 5955, 6210, 255));
  gauge_->setFont(WindowFont(true));
  stop_button_ = MakeButton(c, "StopButton", "&Stop", TwipsRect(6405, 5940, 960, 285));
  // Hidden from the start, as there is nothing to stop until an analysis runs.
  stop_button_->hide();
  connect(stop_button_, &QPushButton::clicked, this, &ProjectWindow::Stop);

  // The status line: the hint, or after an analysis the warning that files
  // of the project could not be read (they were analysed as empty). It
  // takes the row below the gauge, right-aligned as the hint was designed.
  auto* label4 = new QLabel(kStatusHint, c);
  label4->setObjectName("Label4");
  label4->setFont(WindowFont());
  label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label4->setGeometry(TwipsRect(105, 6255, 7260, 210));
  // Kept as a member because the text of this label is replaced later, while the other fixed
  // labels need no pointer.
  status_line_ = label4;

  // Larger than designed, both lists take the room; the "Report to" panel
  // and the project's icon keep to the right, the counters to the bottom.
  std::vector<GrowRule> rules = {
      {"FileList", 0, 0, 1, 0.5}, {"ProjectIcon", 1, 0, 0, 0}, {"ProjectTitle", 1, 0, 0, 0},
      {"W95Picture", 1, 0, 0, 0}, {"Label2", 0, 0.5, 0, 0},    {"Grid", 0, 0.5, 1, 0.5},
      {"Gauge", 0, 1, 1, 0},      {"StopButton", 1, 1, 0, 0},  {"Label4", 1, 1, 0, 0},
      {"Label11", 1, 1, 0, 0},    {"TimeLabel", 1, 1, 0, 0},   {"Label12", 1, 1, 0, 0},
      {"PhaseNr", 1, 1, 0, 0},    {"kbSourceSize", 0, 1, 0, 0}};
  // The counters come from the same table that created them, so a counter added to specs also gets
  // its growing rule. They move down by the full extra height and keep their size.
  for (const CounterSpec& s : specs) {
    rules.push_back({s.caption_name, 0, 1, 0, 0});
    rules.push_back({s.value_name, 0, 1, 0, 0});
  }
  // The four numbers of a rule are shares of the extra room: move right, move down, widen,
  // heighten. If the window is 100 pixels wider and 60 higher, FileList gains 100 in width and 30
  // in height, while Grid moves down 30 and gains the same 100 and 30. Shares of controls stacked
  // on each other must add up to 1, or they overlap or leave a hole.
  AllowGrowing(this, c, rules);
}

// The name is how Action finds the item later. A negative help context leaves the property unset,
// which the help code tells apart from 0: unset falls back to the menu's own context, while 0 is a
// context in its own right.
QAction* ProjectWindow::AddItem(QMenu* menu, const QString& name, const QString& caption,
                                int help_context, const QKeySequence& shortcut) {
  QAction* act = menu->addAction(caption);
  act->setObjectName(name);
  if (!shortcut.isEmpty()) act->setShortcut(shortcut);
  if (help_context >= 0) act->setProperty("helpContext", help_context);
  return act;
}

// Fills the menu bar from one table, then sets the starting state of the items that need one. The
// same loop decides which items are blocked during an analysis, from the top-level menu they
// belong to.
void ProjectWindow::BuildMenus() {
  using W = ProjectWindow;
  enum Kind { Top, Item, Check, Separator, Submenu };
  // One row per entry, in menu order. `menu` is the menu the entry goes in:
  // a top-level menu's name, or a submenu's name followed by "Menu". A
  // checkable item runs `toggled` when its check changes, another item runs
  // `triggered` when chosen.
  struct Entry {
    Kind kind;
    const char* menu;
    const char* name;
    const char* caption;
    int help;
    QKeySequence key;
    // Both handlers are plain function pointers, so the lambdas in the table cannot capture
    // anything and receive the window as a parameter. An entry with neither is created but does
    // nothing when chosen.
    void (*triggered)(W&);
    void (*toggled)(W&, bool);
  };
  const QKeySequence none;
  // A menu or submenu row must stand above the rows that go into it. The loop below looks the
  // parent up by name among the menus already made and uses the pointer at once.
  const Entry entries[] = {
      {Top, "", "mFile", "&File", -1, none, nullptr, nullptr},
      {Item, "mFile", "mFileOpen", "&Open project...", 70, none,
       [](W& w) { w.OpenProject(""); }, nullptr},
      {Item, "mFile", "mFileSaveAnalysis", "&Save analysis", 140, none,
       [](W& w) { w.SaveAnalysisCommand(); }, nullptr},
      {Separator, "mFile", "mFileSep1", "", -1, none, nullptr, nullptr},
      {Item, "mFile", "mFileConstants", "&Generate constants module...", 350, none,
       [](W& w) { w.GenerateConstantsModule(); }, nullptr},
      {Item, "mFile", "mProjectARJ", "&Archive project files...", 50, none,
       [](W& w) { w.ArchiveProjectFiles(); }, nullptr},
      {Item, "mFile", "mFileExportSite", "Export as &web site...", -1, none,
       [](W& w) { ExportWebSite(&w, w.a_, w.CurrentReportContext()); }, nullptr},
      {Separator, "mFile", "mFileSep2", "", -1, none, nullptr, nullptr},
      {Item, "mFile", "mFileExit", "E&xit", -1, none, [](W& w) { w.ExitProgram(); }, nullptr},

      {Top, "", "mView", "&View", -1, none, nullptr, nullptr},
      {Item, "mView", "mProjectFind", "&Find procedure...", -1, QKeySequence(Qt::CTRL | Qt::Key_F),
       [](W& w) { w.FindProcedure(); }, nullptr},
      {Separator, "mView", "mProjectSep1", "", -1, none, nullptr, nullptr},
      {Item, "mView", "mViewFile", "File &details", -1, none,
       [](W& w) { w.ShowFileInformation(-1); }, nullptr},
      {Item, "mView", "mViewProcedure", "&Procedure details", -1, none,
       [](W& w) { w.ShowProcInformation(-1); }, nullptr},
      {Item, "mView", "mViewIdents", "&Variable and constant list", -1, none,
       [](W& w) { w.ShowVariables(); }, nullptr},
      {Separator, "mView", "mViewSep2", "", -1, none, nullptr, nullptr},
      {Item, "mView", "mViewComplexity", "&Cyclomatic complexities...", 260, none,
       [](W& w) { w.ShowProcList(false); }, nullptr},
      {Item, "mView", "mViewLoops", "&Nested loops...", 390, none,
       [](W& w) { w.ShowProcList(true); }, nullptr},
      {Separator, "mView", "mViewSep4", "", -1, none, nullptr, nullptr},
      {Item, "mView", "mViewFileTree", "File c&all tree", 170, none,
       [](W& w) { w.ShowTree(static_cast<int>(CallTreeKind::FileTree)); }, nullptr},
      {Submenu, "mView", "mViewCallTree", "Procedure &call tree", 170, none, nullptr, nullptr},
      {Item, "mViewCallTreeMenu", "mViewProcTree(0)", "&All procedures", 170, none,
       [](W& w) { w.ShowTree(static_cast<int>(CallTreeKind::AllProcedures)); }, nullptr},
      {Item, "mViewCallTreeMenu", "mViewProcTree(1)", "Selected &file only", 170, none,
       [](W& w) { w.ShowTree(static_cast<int>(CallTreeKind::SelectedFile)); }, nullptr},
      {Item, "mViewCallTreeMenu", "mViewProcTree(2)", "Selected &procedure only", 170, none,
       [](W& w) { w.ShowTree(static_cast<int>(CallTreeKind::SelectedProcedure)); }, nullptr},
      {Separator, "mView", "mViewSep3", "", -1, none, nullptr, nullptr},
      {Item, "mView", "mProjectHypertext", "&Hypertext", 120, none,
       [](W& w) { w.ShowHypertext(); }, nullptr},

      {Top, "", "mReport", "&Report", -1, none, nullptr, nullptr},
      {Item, "mReport", "mReportFile", "&File details", -1, none,
       [](W& w) { w.RunReport(ReportCommand::FileDetails); }, nullptr},
      {Item, "mReport", "mReportProcedure", "&Procedure details", -1, none,
       [](W& w) { w.RunReport(ReportCommand::ProcDetails); }, nullptr},
      {Separator, "mReport", "mProjectSep3", "", -1, none, nullptr, nullptr},
      {Item, "mReport", "mReportFileTree", "File &call tree", 170, none,
       [](W& w) { w.RunReport(ReportCommand::FileTree); }, nullptr},
      {Submenu, "mReport", "mReportProcTree", "Procedure call &tree", 170, none, nullptr, nullptr},
      {Item, "mReportProcTreeMenu", "mProjectTreeType(0)", "&All procedures", 170, none,
       [](W& w) { w.RunReport(ReportCommand::ProcTreeAll); }, nullptr},
      {Item, "mReportProcTreeMenu", "mProjectTreeType(1)", "Selected &file only", 170, none,
       [](W& w) { w.RunReport(ReportCommand::ProcTreeFile); }, nullptr},
      {Item, "mReportProcTreeMenu", "mProjectTreeType(2)", "Selected &procedure only", 170, none,
       [](W& w) { w.RunReport(ReportCommand::ProcTreeProc); }, nullptr},
      {Separator, "mReport", "mReportSep2", "", -1, none, nullptr, nullptr},
      {Item, "mReport", "mProjectListFiles", "List fil&es...", 20, none,
       [](W& w) { w.RunReport(ReportCommand::ListFiles); }, nullptr},
      {Item, "mReport", "mProjectListProcedures", "List pro&cedures...", 40, none,
       [](W& w) { w.RunReport(ReportCommand::ListProcedures); }, nullptr},
      {Item, "mReport", "mProjectListVars", "List &variables and constants...", 130, none,
       [](W& w) { w.RunReport(ReportCommand::ListVariables); }, nullptr},
      {Item, "mReport", "mReportLocalDef", "List &local definitions", -1, none, nullptr, nullptr},
      {Item, "mReport", "mNeedlessGlobals", "&Needless globals report", -1, none,
       [](W& w) { w.RunReport(ReportCommand::NeedlessGlobals); }, nullptr},
      {Item, "mReport", "mReportDLLs", "&DLL report", -1, none,
       [](W& w) { w.RunReport(ReportCommand::DLLs); }, nullptr},
      {Separator, "mReport", "mReportSep3", "", -1, none, nullptr, nullptr},
      {Item, "mReport", "mProjectProblems", "Problem &report", -1, none,
       [](W& w) { w.RunReport(ReportCommand::Problems); }, nullptr},
      {Item, "mReport", "mReportProject", "Project &summary", -1, none,
       [](W& w) { w.RunReport(ReportCommand::Summary); }, nullptr},

      {Top, "", "mOptions", "&Options", 300, none, nullptr, nullptr},
      {Check, "mOptions", "mOptionsDblClick(0)", "Show &report on double click", 300, none,
       nullptr,
       [](W& w, bool on) {
         // Changing the choice toggles both items, one off and one on. Only the one switched on
         // writes, so the setting ends up with the new number whichever signal comes first.
         if (on) WriteSetting(w.settings_, "Options", "DblClick", static_cast<int32_t>(0));
       }},
      {Check, "mOptions", "mOptionsDblClick(1)", "Show detail &window on double click", 300, none,
       nullptr,
       [](W& w, bool on) {
         if (on) WriteSetting(w.settings_, "Options", "DblClick", static_cast<int32_t>(1));
       }},
      {Separator, "mOptions", "mOptionsSep0", "", -1, none, nullptr, nullptr},
      {Submenu, "mOptions", "mOutput", "Report &to", 80, none, nullptr, nullptr},
      // The checks follow the destination, not the click (a cancelled dialog
      // leaves them where they were): these are plain items checked by
      // DestinationChanged.
      {Item, "mOutputMenu", "mOutputSwitch(0)", "&Display", 80, none,
       [](W& w) { w.ClickOutputType(0); }, nullptr},
      {Item, "mOutputMenu", "mOutputSwitch(1)", "&Printer", 80, none,
       [](W& w) { w.ClickOutputType(1); }, nullptr},
      {Item, "mOutputMenu", "mOutputSwitch(2)", "&File...", 80, none,
       [](W& w) { w.ClickOutputType(2); }, nullptr},
      {Item, "mOutputMenu", "mOutputSwitch(3)", "&Editor...", 80, none,
       [](W& w) { w.ClickOutputType(3); }, nullptr},
      {Item, "mOutputMenu", "mOutputSwitch(4)", "De&bug window", 80, none,
       [](W& w) { w.ClickOutputType(4); }, nullptr},
      {Item, "mOptions", "mPrinterSetup", "&Printer setup...", 300, none,
       [](W& w) { w.printer_->Setup(); }, nullptr},
      {Item, "mOptions", "mOptionsPrinterFont", "Printer &font...", 300, none,
       [](W& w) { w.ChoosePrinterFont(); }, nullptr},
      {Separator, "mOptions", "mOptionsSep1", "", -1, none, nullptr, nullptr},
      {Check, "mOptions", "mEnhancedDisplay", "&Enhanced display output", 300, none, nullptr,
       [](W& w, bool on) {
         // A change of the option moves the channel between plain and enhanced display only if it
         // already points at one of them. With the printer or a file as destination, the option is
         // remembered and the destination stays.
         w.channel_.EnhancedDisplayOption = on;
         if (w.channel_.Destination == kDestDisplay || w.channel_.Destination == kDestEnhanced)
           w.channel_.Destination = on ? kDestEnhanced : kDestDisplay;
         // exiting_ also serves as a mark that settings must not be written; Startup raises it for
         // a moment while it shows the stored options.
         if (!w.exiting_) WriteSetting(w.settings_, "Options", "EnhancedDisplay", on);
       }},
      {Check, "mOptions", "mGray", "&Dull gray windows", 300, none, nullptr,
       [](W& w, bool on) {
         w.channel_.DullGray = on;
         WriteSetting(w.settings_, "Output", "Gray", on);
         w.ApplyColours();
         // An identifier window that is already open is told about the new colour directly. When
         // none is open the lookup gives null and there is nothing to update.
         if (auto* idents = FindDetailWindow<IdentDataWindow>(&w, "IdentData"))
           idents->SetDullGray(on);
       }},
      {Check, "mOptions", "mOutputUseWord", "RTF editor is MS Word", 300, none, nullptr,
       [](W& w, bool on) {
         w.channel_.UseWord = on;
         WriteSetting(w.settings_, "Output", "WinWord", on);
       }},
      // Call tree reports: a subtree written before is one line "(see above)".
      {Check, "mOptions", "mExpandOnce", "Show each &subtree once", 170, none, nullptr,
       [](W& w, bool on) {
         // No field of the channel is set here: RunReport reads the check of this item each time
         // it starts a report.
         if (!w.exiting_) WriteSetting(w.settings_, "Options", "ExpandOnce", on);
       }},
      {Separator, "mOptions", "mOptionsSep2", "", -1, none, nullptr, nullptr},
      {Item, "mOptions", "mOptionsHypertext", "&Hypertext options...", 120, none,
       [](W& w) { ShowHypertextOptions(&w, w.settings_); }, nullptr},

      {Top, "", "mTools", "&Tools", -1, none, nullptr, nullptr},
      {Item, "mTools", "mSaveSuperProject", "&Save Super Project data...", -1, none,
       [](W& w) { SaveSuperProjectDataCommand(&w, w.a_, w.settings_); }, nullptr},
      {Item, "mTools", "mSuperKorvalin", "Super &Korvalin", -1, QKeySequence(Qt::Key_F5),
       [](W& w) {
         // The returned window is remembered so that closeEvent can close it in its turn. A null
         // result adds nothing to the list.
         if (QWidget* s = ShowSuperWindow(&w, w.a_, w.channel_, w, &w.settings_))
           w.opened_windows_.emplace_back(s);
       },
       nullptr},

      {Top, "", "mHelp", "He&lp", -1, none, nullptr, nullptr},
      {Item, "mHelp", "mHelpContents", "&Contents", 0, QKeySequence(Qt::Key_F1),
       [](W& w) { w.HelpKey(); }, nullptr},
      {Separator, "mHelp", "mHelpSep1", "", -1, none, nullptr, nullptr},
      {Item, "mHelp", "mHelpAbout", "&About Korvalin...", -1, none,
       [](W& w) {
         AboutBox box(&w);
         box.exec();
       },
       nullptr},
  };

  QMenuBar* bar = menuBar();
  bar->setFont(WindowFont());
  // Submenus are entered under their name with "Menu" added, so the menu and the action that opens
  // it have different names. The rows for submenu items have to use the longer form.
  QHash<QString, QMenu*> menus;
  QHash<QString, QString> top_menu;  // of each menu and submenu
  for (const Entry& e : entries) {
    const QString name = QString::fromLatin1(e.name);
    if (e.kind == Top) top_menu.insert(name, name);
    // A submenu takes over the top menu of its parent. "mViewCallTreeMenu" maps to "mView", so its
    // tree items are blocked during an analysis like the rest of that menu, while "mOutputMenu"
    // maps to "mOptions" and stays usable.
    if (e.kind == Submenu) top_menu.insert(name + "Menu", top_menu.value(e.menu));
    if (e.kind == Top) {
      QMenu* m = bar->addMenu(QString::fromLatin1(e.caption));
      m->setObjectName(name);
      // The action in the menu bar gets the name as well as the menu, so Action can find it and
      // RefreshMenu can ask the menu for it.
      m->menuAction()->setObjectName(name);
      m->setFont(WindowFont());
      if (e.help >= 0) m->setProperty("helpContext", e.help);
      m->installEventFilter(this);
      // Item states are brought up to date as a top-level menu opens, not whenever something
      // changes. Submenus are not connected, so their items must be settled when the top menu
      // above them opens.
      connect(m, &QMenu::aboutToShow, this, [this, m] { RefreshMenu(m); });
      menus.insert(name, m);
      continue;
    }
    QMenu* parent = menus.value(QString::fromLatin1(e.menu));
    if (e.kind == Separator) {
      parent->addSeparator()->setObjectName(name);
      continue;
    }
    if (e.kind == Submenu) {
      QMenu* sub = parent->addMenu(QString::fromLatin1(e.caption));
      sub->setObjectName(name + "Menu");
      sub->setFont(WindowFont());
      sub->menuAction()->setObjectName(name);
      // For a submenu the help context belongs to the action that opens it, because that action is
      // the highlighted item of the parent menu when help is asked for.
      if (e.help >= 0) sub->menuAction()->setProperty("helpContext", e.help);
      sub->installEventFilter(this);
      menus.insert(name + "Menu", sub);
      continue;
    }
    QAction* act = AddItem(parent, name, QString::fromLatin1(e.caption), e.help, e.key);
    if (e.kind == Check) act->setCheckable(true);
    // The items of these menus read the tables: while an analysis runs
    // (which writes them on its own thread) they do nothing, even from a
    // shortcut. Open and Exit look after themselves.
    const QString top = top_menu.value(QString::fromLatin1(e.menu));
    const bool reads_tables =
        (top == "mFile" || top == "mView" || top == "mReport" || top == "mTools") &&
        name != "mFileOpen" && name != "mFileExit";
    // The function pointer is copied into the lambda, since the table is a local array and is gone
    // when BuildMenus returns. analysing_ is read at each trigger, as it changes long after the
    // menus are built.
    if (auto run = e.triggered)
      connect(act, &QAction::triggered, this, [this, run, reads_tables] {
        if (reads_tables && analysing_) return;
        run(*this);
      });
    if (auto change = e.toggled)
      connect(act, &QAction::toggled, this, [this, change](bool on) { change(*this, on); });
  }
  m_file_ = menus.value("mFile");
  m_view_ = menus.value("mView");
  m_report_ = menus.value("mReport");
  m_options_ = menus.value("mOptions");
  m_tools_ = menus.value("mTools");
  m_help_ = menus.value("mHelp");

  // The two double-click choices exclude each other; the second is the default.
  auto* dbl = new QActionGroup(this);
  dbl->addAction(Action("mOptionsDblClick(0)"));
  dbl->addAction(Action("mOptionsDblClick(1)"));
  Action("mOptionsDblClick(1)")->setChecked(true);
  for (int i = 0; i < 5; ++i) {
    QAction* act = Action(QStringLiteral("mOutputSwitch(%1)").arg(i));
    // These five have no toggled handler, so setting their checks starts no command. They are in
    // no action group either: choosing one flips its own check, and RefreshMenu sets all five from
    // the destination when the menu opens again.
    act->setCheckable(true);
    output_switch_[static_cast<size_t>(i)] = act;
  }
  output_switch_[0]->setChecked(true);
  // The debug window is offered only after Startup has seen one of its command line switches.
  output_switch_[4]->setEnabled(false);
  Action("mFileSaveAnalysis")->setEnabled(false);
  Action("mReportLocalDef")->setEnabled(false);
  // F1 opens the page of the window or control that has the focus, from
  // any window of the program.
  Action("mHelpContents")->setShortcutContext(Qt::ApplicationShortcut);

  // Until an analysis reaches the phases the items need.
  m_view_->menuAction()->setEnabled(false);
  m_report_->menuAction()->setEnabled(false);
  Action("mOptionsHypertext")->setEnabled(false);
}

// The dialog works on a copy, so a cancelled dialog leaves the channel's font as it was. The keys
// written here are the ones Startup reads, and the two lists have to stay the same.
void ProjectWindow::ChoosePrinterFont() {
  PrinterFontSetting font = channel_.PrinterFont;
  if (!AskPrinterFont(this, font)) return;
  channel_.PrinterFont = font;
  WriteSetting(settings_, "Printer", "FontName", font.Name);
  WriteSetting(settings_, "Printer", "FontSize", NumberSettingText(font.Size));
  WriteSetting(settings_, "Printer", "FontBold", font.Bold);
  WriteSetting(settings_, "Printer", "FontItalic", font.Italic);
}

// "&Contents" and F1: over an open menu, the page of the highlighted item
// (the Contents item itself opens the contents); elsewhere the page of the
// control that has the focus.
void ProjectWindow::HelpKey() {
  if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
    // The context is settled before the popups are closed, while the menu still knows its
    // highlighted item. The item's own context goes before the menu's: on "Cyclomatic
    // complexities" it is 260, and on an Options item without one it would be the menu's 300. With
    // neither it is 0.
    QAction* act = menu->activeAction();
    int context = menu->property("helpContext").toInt();
    if (act && act->property("helpContext").isValid())
      context = act->property("helpContext").toInt();
    if (act == Action("mHelpContents")) context = 0;
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    ShowHelp(context);
    return;
  }
  QWidget* focus = QApplication::focusWidget();
  // Without a focused widget, for instance when no window of the program is active, the help opens
  // with context 0.
  ShowHelp(focus ? HelpContextOf(focus) : 0);
}

// Looks through the window's child actions at any depth first, then through the action lists of
// its menus. The first match wins, so names must be unique. An unknown name gives null, and
// callers with a fixed name use the result directly, so a name changed in the menu table must be
// changed at each such call.
QAction* ProjectWindow::Action(const QString& name) const {
  for (QAction* act : findChildren<QAction*>())
    if (act->objectName() == name) return act;
  for (QMenu* m : findChildren<QMenu*>())
    for (QAction* act : m->actions())
      if (act->objectName() == name) return act;
  return nullptr;
}

// Runs just before a top-level menu is shown. The Options menu only needs its destination checks
// set; for the other menus the rules for the menu's name decide which items are enabled.
void ProjectWindow::RefreshMenu(QMenu* menu) {
  if (menu == m_options_) {
    const int checked = OutputSwitchIndex(channel_.Destination);
    // OutputSwitchIndex turns the destination into one of the five positions, and each item is set
    // or cleared against it, so a check flipped by a click is put right here.
    for (int i = 0; i < 5; ++i) output_switch_[static_cast<size_t>(i)]->setChecked(i == checked);
    return;
  }
  MenuContext ctx;
  // While an analysis runs its phase is not the window's to read: every
  // item that needs one is off.
  ctx.Phase = analysing_ ? 0 : a_.AnalysisPhase;
  ctx.GridLines = grid_->count();
  ctx.HypertextButton = show_hypertext_->isEnabled();
  // Names in the rules that match no action are passed over.
  for (const auto& [name, enabled] : MenuEnabledRules(menu->objectName().toStdString(), ctx))
    if (QAction* act = Action(QString::fromStdString(name))) act->setEnabled(enabled);
  // These lines come after the rules so that a running analysis has the last word on the items
  // they name.
  if (analysing_ && menu == m_file_) Action("mFileOpen")->setEnabled(false);
  if (analysing_ && menu == m_report_) Action("mProjectListProcedures")->setEnabled(false);
  if (menu == m_tools_) Action("mSuperKorvalin")->setEnabled(!analysing_);
}

// ---- Start-up and exit ---------------------------------------------------------

void ProjectWindow::Startup(const CommandLine& options) {
  // Expects a fully constructed window, since it looks up menu actions and option buttons by name.
  // Stored values are read first, then shown in the menus and copied to the channel, then the
  // command line switches are applied, and the window is placed last.
  options_ = options;
  const bool gray = ReadSettingBool(settings_, "Output", "Gray", false);
  const bool word = ReadSettingBool(settings_, "Output", "WinWord", false);
  const int dbl = ReadSettingEnum(settings_, "Options", "DblClick", 1, 0, 1);
  const bool enhanced = ReadSettingBool(settings_, "Options", "EnhancedDisplay", true);
  channel_.PrinterFont.Name = ReadSettingText(settings_, "Printer", "FontName", "Courier New");
  channel_.PrinterFont.Size = ReadSettingNumber(settings_, "Printer", "FontSize", 9);
  channel_.PrinterFont.Bold = ReadSettingBool(settings_, "Printer", "FontBold", false);
  channel_.PrinterFont.Italic = ReadSettingBool(settings_, "Printer", "FontItalic", false);
  channel_.MaxReportBytes =
      ReadSettingCount(settings_, "Output", "MaxReportBytes", kDefaultMaxReportBytes);
  {
    // Showing the stored options must not write them back.
    const bool was = exiting_;
    // setChecked on mExpandOnce below does run its handler, which tests exiting_ and therefore
    // writes nothing. The former value is put back at the end of the block.
    exiting_ = true;
    // The blocker lasts to the end of the block, so the mGray handler does not run. What it would
    // have done is done by hand: DullGray is set below and ApplyColours is called after the block.
    const QSignalBlocker block_gray(Action("mGray"));
    Action("mGray")->setChecked(gray);
    channel_.DullGray = gray;
    Action("mOutputUseWord")->blockSignals(true);
    Action("mOutputUseWord")->setChecked(word);
    Action("mOutputUseWord")->blockSignals(false);
    channel_.UseWord = word;
    Action(QStringLiteral("mOptionsDblClick(%1)").arg(dbl))->setChecked(true);
    Action("mEnhancedDisplay")->blockSignals(true);
    Action("mEnhancedDisplay")->setChecked(enhanced);
    Action("mEnhancedDisplay")->blockSignals(false);
    channel_.EnhancedDisplayOption = enhanced;
    Action("mExpandOnce")->setChecked(ReadSettingBool(settings_, "Options", "ExpandOnce", false));
    exiting_ = was;
  }
  ApplyColours();
  LoadHypertextOptions(settings_);
  // Reports start out on the display, plain or enhanced according to the stored option. The debug
  // switch further down can still replace this, so it has to come later.
  channel_.Destination = enhanced ? kDestEnhanced : kDestDisplay;
  channel_.NoShell32 = options.NoShell32;
  // The switches enable the menu entry of the debug destination; its option
  // button stays disabled and shows the choice.
  if (options.DebugWin || options.UseDebugWin) output_switch_[4]->setEnabled(true);
  // UseDebugWin both offers the debug window and selects it at once, whereas DebugWin on its own
  // only enables the menu entry and leaves the destination on the display.
  if (options.UseDebugWin) {
    channel_.Destination = kDestDebug;
    output_type_[4]->setChecked(true);
  }

  // The window's place, in twips as the settings keep it (its size is fixed).
  QRect area = QRect(0, 0, 1024, 768);
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    area = s->availableGeometry();
  const WindowGeometry g =
      RestoreWindowPosition(settings_, "Project", ToTwips(frameGeometry()), false, ToTwips(area));
  // Only the position is taken from the restored geometry, converted back from twips to pixels.
  // Keeping it in twips makes the stored place independent of the pixel density.
  move(Twips(g.Left), Twips(g.Top));
  setWindowTitle(QString::fromStdString(WindowCaption("")));
}

// Called at start-up and whenever the gray option changes. Labels are told not to paint a
// background of their own, so the colour of the area behind them shows through.
void ProjectWindow::ApplyColours() {
  const QColor bg = WindowBackground(channel_.DullGray);
  SetBackground(central_, bg);
  SetBackground(this, bg);
  for (QLabel* l : central_->findChildren<QLabel*>()) l->setAutoFillBackground(false);
}

// A close during an analysis is refused and only noted. Otherwise the place is saved, the other
// windows are closed, the help goes last, and the event is accepted.
void ProjectWindow::closeEvent(QCloseEvent* event) {
  if (analysing_) {
    // OpenProject waits for the analysis further up this call stack: stop
    // it and close when it has returned.
    worker_->RequestStop();
    close_pending_ = true;
    event->ignore();
    return;
  }
  // Raised before any other window is closed, so that handlers testing it write no settings during
  // the shutdown.
  exiting_ = true;
  // A minimised window's frame does not describe the place to come back to, so the position is
  // saved only in the normal state and an earlier stored place is kept otherwise.
  if (windowState() == Qt::WindowNoState) {
    SaveWindowPosition(settings_, "Project", ToTwips(frameGeometry()), WindowState::Normal, false);
  }
  // Every other window, last opened first.
  for (auto it = opened_windows_.rbegin(); it != opened_windows_.rend(); ++it)
    if (*it) (*it)->close();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) w->close();
  CloseHelp();
  // The run's temporary files (pictures, archive lists) go with their
  // folder when the program ends (utilities/frx.h).
  event->accept();
}

void ProjectWindow::ExitProgram() {
  // Goes through closeEvent like the title bar's button, so choosing Exit during an analysis
  // requests a stop and puts the close off. That is why this menu item needs no guard of its own.
  close();
}

// Minimising the main window hides the program's other windows, and leaving the minimised state
// shows them again.
void ProjectWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    hidden_by_minimise_.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      // Windows already hidden or minimised are left out of the list, so restoring the main window
      // does not bring up something the user had put away.
      if (w == this || !w->isVisible() || w->isMinimized()) continue;
      if (qobject_cast<QMenu*>(w)) continue;
      hidden_by_minimise_.emplace_back(w);
      w->hide();
    }
  } else {
    // A window deleted while it was hidden has a null pointer here. For other state changes the
    // list is empty and the loop does nothing.
    for (const QPointer<QWidget>& w : hidden_by_minimise_)
      if (w) w->show();
    hidden_by_minimise_.clear();
  }
}

// ---- Lists ------------------------------------------------------------------------

int32_t ProjectWindow::SelectedFile() const {
  // A list can have a current item that is not selected, so both are required. The result 0 means
  // no selection, and callers therefore test for a value above 0 before using it as an index.
  QListWidgetItem* item = file_list_->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

int32_t ProjectWindow::SelectedProc() const {
  QListWidgetItem* item = grid_->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

// Moves the file list to the file that holds the procedure. The index is checked against the table
// first, and the rows are searched because sorting has fixed their order. A file that is not in
// the list leaves the selection alone. setCurrentRow does not emit itemClicked, so this cannot set
// off FileListClicked and bounce back to the procedure list.
void ProjectWindow::SelectFileOfProc(int32_t proc) {
  if (analysing_ || proc <= 0 || proc >= static_cast<int32_t>(a_.Procs.size())) return;
  const int32_t file = a_.Procs[proc].FileIdx;
  for (int i = 0; i < file_list_->count(); ++i) {
    if (file_list_->item(i)->data(Qt::UserRole).toInt() == file) {
      file_list_->setCurrentRow(i);
      return;
    }
  }
}

// Selects the procedure in the grid and then its file, keeping the two lists in step. If the
// procedure has no row in the grid, neither list changes.
void ProjectWindow::SetSelectedProc(int32_t proc) {
  for (int i = 0; i < grid_->count(); ++i) {
    if (grid_->item(i)->data(Qt::UserRole).toInt() == proc) {
      grid_->setCurrentRow(i);
      grid_->scrollToItem(grid_->item(i));
      SelectFileOfProc(proc);
      return;
    }
  }
}

void ProjectWindow::FileListClicked(QListWidgetItem* item) {
  if (!item || analysing_ || a_.AnalysisPhase < 1) return;
  // The choice takes the file clicked and the procedure now selected into account. A result of 0
  // or less means there is no row to go to, and the grid stays as it is.
  const int32_t proc = GridProcForFile(a_, item->data(Qt::UserRole).toInt(), SelectedProc());
  if (proc <= 0) return;
  for (int i = 0; i < grid_->count(); ++i) {
    if (grid_->item(i)->data(Qt::UserRole).toInt() == proc) {
      grid_->setCurrentRow(i);
      // The row is brought to the top of the grid, so the rows that follow it come into view as
      // well.
      grid_->scrollToItem(grid_->item(i), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void ProjectWindow::GridClicked(QListWidgetItem* item) {
  if (item) SelectFileOfProc(item->data(Qt::UserRole).toInt());
}

// Serves three kinds of objects in turn: menus, counter labels and the two lists with their
// viewports. Returning true consumes the event, so the widget does not see it; anything not
// handled goes on as usual.
bool ProjectWindow::eventFilter(QObject* watched, QEvent* event) {
  // F1 over an open menu opens the page of the item under the pointer.
  if (auto* menu = qobject_cast<QMenu*>(watched)) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      int context =
          menu->property("helpContext").isValid() ? menu->property("helpContext").toInt() : 0;
      // The same order of choice as in HelpKey: the highlighted item's context if it has one,
      // otherwise the menu's, otherwise 0.
      if (QAction* act = menu->activeAction())
        if (act->property("helpContext").isValid()) context = act->property("helpContext").toInt();
      // Closing a submenu leaves its parent as the active popup, so the question is asked again
      // until no popup is left. The help window would otherwise open behind a menu that still
      // holds the input.
      for (QWidget* p = QApplication::activePopupWidget(); p; p = QApplication::activePopupWidget())
        p->close();
      ShowHelp(context);
      return true;
    }
    return false;
  }
  // The counters explain themselves when clicked.
  if (auto* label = qobject_cast<QLabel*>(watched)) {
    if (event->type() == QEvent::MouseButtonRelease && label->property("counter").isValid()) {
      ShowCounterExplanation(static_cast<Counter>(label->property("counter").toInt()));
      return true;
    }
    return false;
  }
  const bool on_files = watched == file_list_ || watched == file_list_->viewport();
  const bool on_grid = watched == grid_ || watched == grid_->viewport();
  if (!on_files && !on_grid) return QMainWindow::eventFilter(watched, event);
  // The lists' commands read the tables: not while an analysis writes them.
  if (analysing_) return QMainWindow::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter on a file acts like a double click (mode 0) and follows the double-click option,
      // while Enter on a procedure acts like the details button (mode -1). The key is consumed
      // even if nothing is selected.
      if (on_files && SelectedFile() > 0) ShowFileInformation(0);
      if (on_grid && SelectedProc() > 0) ShowProcInformation(-1);
      return true;
    }
    // Ctrl+H on a source file opens its hypertext. The file's first procedure is selected
    // beforehand because ShowHypertext works from the selections in both lists. A file without
    // procedures (FirstProc 0) leaves the grid's selection alone, and a file that is not source
    // does nothing.
    if (on_files && key->key() == Qt::Key_H && (key->modifiers() & Qt::ControlModifier)) {
      const int32_t file = SelectedFile();
      if (file > 0 && file < static_cast<int32_t>(a_.Files.size()) && a_.Files[file].IsSource) {
        const int32_t first = a_.Files[file].FirstProc;
        if (first > 0) SetSelectedProc(first);
        ShowHypertext();
      }
      return true;
    }
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        (mouse->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      QListWidget* list = on_files ? file_list_ : grid_;
      // itemAt expects viewport coordinates, which is what a mouse event delivered to the viewport
      // carries. A click below the last row finds no item and falls through to normal handling.
      if (QListWidgetItem* item = list->itemAt(mouse->position().toPoint())) {
        // A Ctrl click on a selected row can deselect it, and SelectedFile and SelectedProc count
        // only a selected item. Setting the current item selects it again before the command below
        // reads it.
        list->setCurrentItem(item);
        if (on_files)
          FileListClicked(item);
        else
          GridClicked(item);
        // Ctrl opens the hypertext and Alt runs the call tree report; with both held down, Ctrl
        // wins. The list decides whether the tree is that of a file or of a procedure.
        if (mouse->modifiers() & Qt::ControlModifier)
          ShowHypertext();
        else
          RunReport(on_files ? ReportCommand::ProcTreeFile : ReportCommand::ProcTreeProc);
        // Consuming the release keeps the list from emitting itemClicked, so the click handler
        // called above does not run twice.
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Commands ---------------------------------------------------------------------

void ProjectWindow::ShowHelp(int context) {
  ShowHelpContext(context, this);
}

void ProjectWindow::ShowCounterExplanation(Counter which) {
  // ProjectInfo belongs to the tables the analysis is writing, so during a run the version comes
  // from the window's own member instead.
  const float version = analysing_ ? vb_version_ : a_.ProjectInfo.VBVersion;
  Message(CounterExplanation(which, version), "", MsgIcon::Information, MsgButtons::OK);
}

// Shared by the button, the menu, double clicks and Enter. DecideFileInfo picks the outcome from
// the file, the mode and the double-click option; this method just carries it out.
void ProjectWindow::ShowFileInformation(int mode) {
  const int32_t file = SelectedFile();
  if (file <= 0 || analysing_) return;
  const bool report_on_dblclick = Action("mOptionsDblClick(0)")->isChecked();
  const FileInfoAction act = DecideFileInfo(a_, file, mode, report_on_dblclick);
  switch (act.Kind) {
    case FileInfoKind::None:
      break;
    case FileInfoKind::Report:
      // RunReport takes no file from here but reads the selection again, so the selection must not
      // change between the decision and this call.
      RunReport(ReportCommand::FileDetails);
      break;
    case FileInfoKind::Window:
      ShowFileData(this, a_, settings_, file);
      break;
    case FileInfoKind::PictureList:
      ShowFrxForm(this, a_, file);
      break;
    case FileInfoKind::Message:
      Message(act.Text, "", MsgIcon::Information, MsgButtons::OK);
      break;
  }
}

// "&Save analysis": writes PROJECT.anl beside the project file, so that the
// next opening of it parses only the files changed since.
void ProjectWindow::SaveAnalysisCommand() {
  std::string path;
  std::string err;
  // The busy pointer covers the writing alone and is reset before either message appears, so the
  // message box is not shown under it.
  SetBusyCursor(true);
  const bool ok = SaveAnalysisOf(a_, path, &err);
  SetBusyCursor(false);
  if (ok) {
    ShowMessage(
        this, QStringLiteral("The analysis was saved in %1.").arg(QString::fromUtf8(path.c_str())),
        QString(), MsgIcon::Information, MsgButtons::OK);
  } else {
    // On failure the message is the text returned in err, converted for display; on success the
    // path filled in by the save is shown.
    ShowMessage(this, QString::fromUtf8(DisplayUtf8(err).c_str()), QString(), MsgIcon::Exclamation,
                MsgButtons::OK);
  }
}

void ProjectWindow::ShowProcInformation(int mode) {
  if (SelectedProc() <= 0 || analysing_) return;
  const bool report_on_dblclick = Action("mOptionsDblClick(0)")->isChecked();
  // Procedures have two outcomes, a report or a window, so a yes or no is enough here where files
  // need a kind.
  if (ProcInfoShowsReport(mode, report_on_dblclick))
    RunReport(ReportCommand::ProcDetails);
  else
    ShowProcData(this, a_, settings_, SelectedProc());
}

void ProjectWindow::ShowHypertext() {
  if (analysing_) return;
  const HypertextTarget t = DecideHypertext(a_, SelectedProc(), SelectedFile());
  // File 0 means the selections lead to no source text, and the target then carries the message to
  // show in its place.
  if (t.File == 0) {
    Message(t.Message, "", MsgIcon::Information, MsgButtons::OK);
    return;
  }
  ShowHyperText(this, a_, settings_, t.File, t.Proc);
}

void ProjectWindow::GenerateConstantsModule() {
  // Needs an analysis that has reached phase 2; before that the command returns without a message.
  if (a_.AnalysisPhase < 2) return;
  RunConstantsModuleDialog(this, a_, ProjectDirectory(settings_));
}

void ProjectWindow::ArchiveProjectFiles() {
  ArchiveDialogOptions opts;
  // The command line option is handed on here, as the dialog gets its options from this structure.
  opts.NoUser32 = options_.NoUser32;
  opts.InitialDir = ProjectDirectory(settings_);
  RunArchiveDialog(this, a_, opts);
}

void ProjectWindow::ShowVariables() {
  if (analysing_) return;
  ShowIdentData(this, a_, settings_, channel_.DullGray);
}

// Turns a command into a report request. The switch fills in what the command needs and sets a
// report only if the selection or dialog allows it; a single call after the switch then runs it.
void ProjectWindow::RunReport(ReportCommand command) {
  if (analysing_) return;
  ReportRequest request;
  request.ctx = CurrentReportContext();
  // The request points at the window's own options and does not hold its own set, so they have to
  // outlive the call, which they do as a member.
  request.options = &report_options_;
  request.expand_once = Action("mExpandOnce")->isChecked();
  // The report a command runs, once its selection and dialog allow it.
  std::optional<ReportId> report;
  switch (command) {
    case ReportCommand::FileDetails:
      request.item = SelectedFile();
      if (request.item > 0) report = ReportId::FileDetails;
      break;
    case ReportCommand::ProcDetails:
      request.item = SelectedProc();
      if (request.item > 0) report = ReportId::ProcDetails;
      break;
    case ReportCommand::FileTree:
      report = ReportId::FileTree;
      break;
    case ReportCommand::ProcTreeAll:
      report = ReportId::ProcTree;
      break;
    case ReportCommand::ProcTreeFile:
    case ReportCommand::ProcTreeProc: {
      const bool of_file = command == ReportCommand::ProcTreeFile;
      request.item = of_file ? SelectedFile() : SelectedProc();
      request.tree_scope = of_file ? ProcTreeScope::SelectedFile : ProcTreeScope::SelectedProcedure;
      // The tree commands beep when nothing is selected, whereas the two detail commands above
      // just do nothing.
      if (request.item <= 0)
        QApplication::beep();
      else
        report = ReportId::ProcTree;
      break;
    }
    case ReportCommand::ListFiles:
      if (AskListFilesChoice(file_list_choice_)) report = ReportId::FileList;
      // Filled in after the dialog, since the dialog may have changed the remembered choice. After
      // a cancel no report is set and the value goes unused. The two cases below follow the same
      // order.
      request.files = file_list_choice_;
      break;
    case ReportCommand::ListProcedures:
      if (AskProcListChoice(proc_list_choice_)) report = ReportId::ProcList;
      request.procs = proc_list_choice_;
      break;
    case ReportCommand::ListVariables:
      if (AskListIdentsChoice(list_idents_type_)) report = ReportId::Variables;
      request.list_type = list_idents_type_;
      break;
    case ReportCommand::NeedlessGlobals:
      report = ReportId::NeedlessGlobals;
      break;
    case ReportCommand::DLLs:
      report = ReportId::DLLs;
      break;
    case ReportCommand::Problems:
      report = ReportId::Problems;
      break;
    case ReportCommand::Summary:
      report = ReportId::Summary;
      break;
  }
  // The namespace has to be spelled out: inside the class the plain name RunReport means this
  // member function.
  if (report) korvalin::RunReport(*report, channel_, *this, a_, request);
  DestinationChanged(channel_.Destination);
}

// The option dialogs of the list reports keep their choices between uses.
bool ProjectWindow::AskListFilesChoice(FileListChoice& choice) {
  AskListFilesOptions opts;
  opts.Choice = choice;
  opts.DullGray = channel_.DullGray;
  // The dialog edits its own options structure, and the choice is copied back only if it was
  // confirmed. A cancelled dialog therefore leaves the choice of the previous use in place, as in
  // the two methods below.
  if (!RunAskListFiles(this, opts)) return false;
  choice = opts.Choice;
  return true;
}

bool ProjectWindow::AskProcListChoice(ProcListChoice& choice) {
  ListPrcsOptions opts;
  opts.Choice = choice;
  opts.DullGray = channel_.DullGray;
  if (!RunListPrcs(this, opts)) return false;
  choice = opts.Choice;
  return true;
}

bool ProjectWindow::AskListIdentsChoice(int& list_type) {
  ListIdentsOptions opts;
  opts.ListType = list_type;
  opts.DullGray = channel_.DullGray;
  if (!RunListIdents(this, opts)) return false;
  list_type = opts.ListType;
  return true;
}

void ProjectWindow::FindProcedure() {
  // Only the colour option is refreshed. The rest of find_options_ stays as the last search left
  // it, because the member is passed to the dialog again each time.
  find_options_.DullGray = channel_.DullGray;
  const int32_t proc = RunFindProc(this, a_, find_options_);
  if (proc <= 0) return;
  SetSelectedProc(proc);
  // With the focus on the grid, Enter goes straight to the details of the procedure found, through
  // eventFilter.
  grid_->setFocus();
}

void ProjectWindow::ShowProcList(bool loops) {
  // Both lists return the procedure chosen in them, and 0 or less means none was.
  const int32_t proc = loops ? ShowLoopList(this, a_) : ShowComplexList(this, a_);
  if (proc <= 0) return;
  // The selection must come first, because ShowHypertext takes its procedure from the grid and not
  // from a parameter.
  SetSelectedProc(proc);
  ShowHypertext();
}

QString ProjectWindow::GaugeText() const {
  return gauge_->Text();
}

}  // namespace korvalin
