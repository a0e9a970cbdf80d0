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
#include "ui/archive_window.h"
#include "ui/ask_list_files.h"
#include "ui/complexity_list.h"
#include "ui/constants_window.h"
#include "ui/detail_window_common.h"
#include "ui/file_data.h"
#include "ui/find_proc.h"
#include "ui/frx_form.h"
#include "ui/help_window.h"
#include "ui/hypertext_form.h"
#include "ui/site_export.h"
#include "ui/ident_data.h"
#include "ui/list_idents.h"
#include "ui/list_procs.h"
#include "ui/msg_form.h"
#include "ui/ol_tree.h"
#include "ui/output_format.h"
#include "ui/proc_data.h"
#include "ui/super_window.h"
#include "ui/xmessage_form.h"

namespace korvalin {

// ---- Helpers of the window's controls ----------------------------------------

// The progress bar: a sunken box filled from the left, with a word at its left
// edge when idle.
class GaugeWidget : public QWidget {
 public:
  explicit GaugeWidget(QWidget* parent) : QWidget(parent) { setObjectName("Gauge"); }

  void SetFill(int64_t value, int64_t maximum) {
    const int inner = width() - 4;
    const int w = GaugeFillWidth(value, maximum, inner);
    if (w != fill_) {
      fill_ = w;
      update();
    }
  }
  void Clear(const QString& word) {
    fill_ = 0;
    text_ = word;
    update();
  }
  void SetColour(const QColor& c) {
    colour_ = c;
    update();
  }
  QString Text() const { return text_; }
  int Fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(QColor(223, 223, 223));
    p.drawLine(1, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 1, width() - 1, height() - 1);
    if (fill_ > 0) p.fillRect(QRect(2, 2, fill_, height() - 4), colour_);
    if (!text_.isEmpty()) {
      p.setPen(Qt::black);
      p.setFont(font());
      p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
  }

 private:
  int fill_ = 0;
  QString text_;
  QColor colour_ = Qt::black;
};

namespace {

// A list line whose text holds tabs: each tab moves to the next tab stop in
// dialog units. A dialog unit is a quarter of the average character width of
// the 8 pt window font the lists were designed with (5 pixels at 96 dpi), so
// the columns keep their designed places whatever font stands in for it.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  TabStopDelegate(std::vector<int> stops_dlu, QObject* parent)
      : QStyledItemDelegate(parent), stops_(std::move(stops_dlu)) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* w = opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
    const QFontMetrics fm(opt.font);
    const double dlu = 1.25 * Twips(1440) / 96.0;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.state & QStyle::State_Selected
                        ? opt.palette.color(QPalette::HighlightedText)
                        : opt.palette.color(QPalette::Text));
    const QRect r = opt.rect.adjusted(2, 0, 0, 0);
    const QStringList parts = text.split('\t');
    int x = r.left();
    size_t stop = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        int next = x + fm.horizontalAdvance(' ');
        while (stop < stops_.size()) {
          const int sx = r.left() + static_cast<int>(stops_[stop] * dlu);
          ++stop;
          if (sx > x) {
            next = sx;
            break;
          }
        }
        x = next;
      }
      painter->drawText(QRect(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter, parts[i]);
      x += fm.horizontalAdvance(parts[i]);
    }
    painter->restore();
  }

 private:
  std::vector<int> stops_;
};

// A line of the sorted file list: sorted without regard to case.
class FileListItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override {
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

// The slot of a counter's value label.
size_t CounterSlot(Counter c) {
  return static_cast<size_t>(c);
}

// A place on the screen in twips, as the settings keep window places.
WindowGeometry ToTwips(const QRect& r) {
  const double twips_per_pixel = 1440.0 / std::max(1, Twips(1440));
  auto t = [&](int v) { return static_cast<int32_t>(v * twips_per_pixel + 0.5); };
  return {t(r.x()), t(r.y()), t(r.width()), t(r.height())};
}

QString LabelText(const char* caption) {
  // A label without a shortcut shows "&&" as one "&".
  return QString::fromLatin1(caption).replace("&&", "&");
}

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
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(WindowFont(true));
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(ProgramIcon());
  setWindowIcon(QApplication::windowIcon());
  printer_ = std::make_unique<QtPrinter>(this);
  BuildControls();
  BuildMenus();
  interrupt_ = new QTimer(this);
  interrupt_->setObjectName("Interrupt");
  connect(interrupt_, &QTimer::timeout, this, &ProjectWindow::TimerTick);
  setWindowTitle(QString::fromStdString(WindowCaption("")));
  yield_clock_.start();

  // What the detail windows ask of the main window.
  DetailHooks hooks;
  hooks.ShowHypertext = [this](int32_t file, int32_t proc, const std::string& word) {
    ShowHyperText(this, a_, settings_, file, proc, word);
  };
  hooks.FileReport = [this](int32_t file) {
    ReportContext ctx = CurrentReportContext();
    FileDetailsReport(channel_, *this, a_, file, ctx);
    DestinationChanged(channel_.Destination);
  };
  hooks.ProcReport = [this](int32_t proc) {
    ReportContext ctx = CurrentReportContext();
    ProcDetailsReport(channel_, *this, a_, proc, report_options_, ctx);
    DestinationChanged(channel_.Destination);
  };
  hooks.VarsReport = [this](const VarWindowState& state, const std::vector<VarWindowEntry>& entries,
                            const std::string& count_label) {
    VarWindowReport(channel_, *this, a_, state, entries, count_label);
    DestinationChanged(channel_.Destination);
  };
  SetDetailHooks(this, std::move(hooks));
  InstallDialogHelpKey();
}

ReportContext ProjectWindow::CurrentReportContext() const {
  ReportContext ctx;
  ctx.AnalysisRunning = analysing_;
  ctx.DefaultProjectIcon = default_icon_;
  return ctx;
}

void ProjectWindow::ShowTree(int kind) {
  const auto k = static_cast<CallTreeKind>(kind);
  int32_t selected = 0;
  if (k == CallTreeKind::SelectedFile) selected = SelectedFile();
  if (k == CallTreeKind::SelectedProcedure) selected = SelectedProc();
  if (QWidget* w = ShowCallTree(this, a_, channel_, *this, settings_, k, selected))
    opened_windows_.emplace_back(w);
}

ProjectWindow::~ProjectWindow() = default;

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
  connect(show_file_det_, &QPushButton::clicked, this, [this] { ShowFileInformation(-1); });
  connect(show_proc_det_, &QPushButton::clicked, this, [this] { ShowProcInformation(-1); });
  connect(show_ident_det_, &QPushButton::clicked, this, &ProjectWindow::ShowVariables);
  connect(show_hypertext_, &QPushButton::clicked, this, [this] { ShowHypertext(); });

  auto* label1 = new QLabel("Fil&es:", c);
  label1->setObjectName("Label1");
  label1->setGeometry(TwipsRect(120, 405, 960, 225));
  file_list_ = new QListWidget(c);
  file_list_->setObjectName("FileList");
  file_list_->setGeometry(TwipsRect(105, 675, 4980, 2205));
  file_list_->setFont(WindowFont());
  file_list_->setSortingEnabled(true);
  file_list_->setUniformItemSizes(true);
  file_list_->setItemDelegate(new TabStopDelegate({110, 160, 190}, file_list_));
  file_list_->installEventFilter(this);
  file_list_->viewport()->installEventFilter(this);
  label1->setBuddy(file_list_);

  project_icon_ = new QLabel(c);
  project_icon_->setObjectName("ProjectIcon");
  project_icon_->setGeometry(TwipsRect(6405, 45, 480, 480));
  project_icon_->setAlignment(Qt::AlignCenter);
  project_title_ = new QLabel(c);
  project_title_->setObjectName("ProjectTitle");
  project_title_->setGeometry(TwipsRect(5760, 540, 1695, 420));
  project_title_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  project_title_->setWordWrap(true);

  w95_picture_ = new QWidget(c);
  w95_picture_->setObjectName("W95Picture");
  w95_picture_->setGeometry(TwipsRect(5160, 810, 2190, 2040));
  SetBackground(w95_picture_, QColor(192, 192, 192));
  auto* frame = new QGroupBox("Report to:", w95_picture_);
  frame->setObjectName("Frame1");
  frame->setGeometry(Twips(15), Twips(15), Twips(2160), Twips(2010));
  frame->setFont(WindowFont(true));
  frame->setProperty("helpContext", 80);
  output_group_ = new QButtonGroup(this);
  display_group_ = new QButtonGroup(this);
  const char* captions[5] = {"&Display:", "Printer", "F&ile...", "Editor...", "De&bug window"};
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
    r->move(Twips(45), first_row + i * (row_height + Twips(45)));
    output_group_->addButton(r, i);
    output_type_[static_cast<size_t>(i)] = r;
    connect(r, &QRadioButton::clicked, this, [this, i] { ClickOutputType(i); });
  }
  output_type_[4]->setEnabled(false);
  // The display number buttons sit beside "&Display:" in a group of their own.
  auto* numbers = new QWidget(frame);
  numbers->setObjectName("DisplayNrBox");
  const int numbers_left = output_type_[0]->geometry().right() + 2;
  numbers->setGeometry(numbers_left, first_row, frame->width() - numbers_left - 2, row_height);
  int x = 0;
  for (int n = 1; n <= 3; ++n) {
    auto* r = new QRadioButton(QStringLiteral("&%1").arg(n), numbers);
    r->setObjectName(QStringLiteral("DisplayNr(%1)").arg(n));
    r->setFont(WindowFont());
    r->setStyleSheet("QRadioButton { spacing: 1px; }");
    r->adjustSize();
    r->move(x, (row_height - r->height()) / 2);
    x += r->width() + 1;
    display_group_->addButton(r, n);
    display_nr_[static_cast<size_t>(n)] = r;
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
  grid_->setItemDelegate(new TabStopDelegate({100}, grid_));
  grid_->installEventFilter(this);
  grid_->viewport()->installEventFilter(this);
  label2->setBuddy(grid_);

  connect(file_list_, &QListWidget::itemClicked, this, &ProjectWindow::FileListClicked);
  connect(grid_, &QListWidget::itemClicked, this, &ProjectWindow::GridClicked);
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
  // Left edge and width (twips) of each group's caption and value.
  const int caption_left[] = {105, 1800, 3720};
  const int caption_width[] = {1050, 1020, 1800};
  const int value_width[] = {600, 540, 660};
  const int rows[] = {5280, 5490, 5700};
  for (const CounterSpec& s : specs) {
    auto* cap = new QLabel(LabelText(s.caption), c);
    cap->setObjectName(s.caption_name);
    cap->setFont(WindowFont());
    cap->setGeometry(TwipsRect(caption_left[s.column], rows[s.row], caption_width[s.column], 210));
    cap->setCursor(CounterCursor());
    cap->setProperty("counter", static_cast<int>(s.counter));
    cap->installEventFilter(this);
    auto* val = new QLabel("0", c);
    val->setObjectName(s.value_name);
    val->setFont(WindowFont());
    val->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    val->setGeometry(TwipsRect(caption_left[s.column] + caption_width[s.column], rows[s.row],
                               value_width[s.column], 210));
    val->setCursor(CounterCursor());
    val->setProperty("counter", static_cast<int>(s.counter));
    val->installEventFilter(this);
    counter_values_[static_cast<size_t>(CounterSlot(s.counter))] = val;
    if (s.counter == Counter::BinaryFiles) binary_files_label_ = cap;
    if (s.counter == Counter::SourceSize) {
      auto* kb = new QLabel("kB", c);
      kb->setObjectName("kbSourceSize");
      kb->setFont(WindowFont());
      kb->setGeometry(
          TwipsRect(caption_left[1] + caption_width[1] + value_width[1] + 30, rows[1], 240, 210));
      kb->setCursor(CounterCursor());
      kb->setProperty("counter", static_cast<int>(Counter::SourceSize));
      kb->installEventFilter(this);
    }
  }
  auto* l11 = new QLabel("Time:", c);
  l11->setObjectName("Label11");
  l11->setFont(WindowFont());
  l11->setGeometry(TwipsRect(6300, 5490, 600, 210));
  time_label_ = new QLabel("00:00", c);
  time_label_->setObjectName("TimeLabel");
  time_label_->setFont(WindowFont());
  time_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  time_label_->setGeometry(TwipsRect(6900, 5490, 555, 210));
  auto* l12 = new QLabel("Phase:", c);
  l12->setObjectName("Label12");
  l12->setFont(WindowFont());
  l12->setGeometry(TwipsRect(6300, 5700, 600, 210));
  phase_nr_ = new QLabel("0/2", c);
  phase_nr_->setObjectName("PhaseNr");
  phase_nr_->setFont(WindowFont());
  phase_nr_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  phase_nr_->setGeometry(TwipsRect(6900, 5700, 555, 210));

  gauge_ = new GaugeWidget(c);
  gauge_->setGeometry(TwipsRect(105, 5955, 6210, 255));
  gauge_->setFont(WindowFont(true));
  stop_button_ = MakeButton(c, "StopButton", "&Stop", TwipsRect(6405, 5940, 960, 285));
  stop_button_->hide();
  connect(stop_button_, &QPushButton::clicked, this, &ProjectWindow::Stop);

  auto* label4 = new QLabel("Press F1 for more information", c);
  label4->setObjectName("Label4");
  label4->setFont(WindowFont());
  label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label4->setGeometry(TwipsRect(4845, 6255, 2520, 210));
}

QAction* ProjectWindow::AddItem(QMenu* menu, const QString& name, const QString& caption,
                                int help_context, const QKeySequence& shortcut) {
  QAction* act = menu->addAction(caption);
  act->setObjectName(name);
  if (!shortcut.isEmpty()) act->setShortcut(shortcut);
  if (help_context >= 0) act->setProperty("helpContext", help_context);
  return act;
}

void ProjectWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setFont(WindowFont());
  auto top = [&](const char* name, const char* caption) {
    QMenu* m = bar->addMenu(caption);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    m->setFont(WindowFont());
    m->installEventFilter(this);
    connect(m, &QMenu::aboutToShow, this, [this, m] { RefreshMenu(m); });
    return m;
  };
  auto sep = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(name); };

  m_file_ = top("mFile", "&File");
  connect(AddItem(m_file_, "mFileOpen", "&Open project...", 70), &QAction::triggered, this,
          [this] { OpenProject(""); });
  QAction* save = AddItem(m_file_, "mFileSaveAnalysis", "&Save analysis", 140);
  save->setEnabled(false);
  connect(save, &QAction::triggered, this, [this] { SaveAnalysisCommand(); });
  sep(m_file_, "mFileSep1");
  connect(AddItem(m_file_, "mFileConstants", "&Generate constants module...", 350),
          &QAction::triggered, this, [this] { GenerateConstantsModule(); });
  connect(AddItem(m_file_, "mProjectARJ", "&Archive project files...", 50), &QAction::triggered,
          this, [this] { ArchiveProjectFiles(); });
  connect(AddItem(m_file_, "mFileExportSite", "Export as &web site..."), &QAction::triggered, this,
          [this] { ExportWebSite(this, a_, CurrentReportContext()); });
  sep(m_file_, "mFileSep2");
  connect(AddItem(m_file_, "mFileExit", "E&xit"), &QAction::triggered, this,
          &ProjectWindow::ExitProgram);

  m_view_ = top("mView", "&View");
  QAction* find = AddItem(m_view_, "mProjectFind", "&Find procedure...", -1,
                          QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(find, &QAction::triggered, this, &ProjectWindow::FindProcedure);
  sep(m_view_, "mProjectSep1");
  connect(AddItem(m_view_, "mViewFile", "File &details"), &QAction::triggered, this,
          [this] { ShowFileInformation(-1); });
  connect(AddItem(m_view_, "mViewProcedure", "&Procedure details"), &QAction::triggered, this,
          [this] { ShowProcInformation(-1); });
  connect(AddItem(m_view_, "mViewIdents", "&Variable and constant list"), &QAction::triggered, this,
          &ProjectWindow::ShowVariables);
  sep(m_view_, "mViewSep2");
  connect(AddItem(m_view_, "mViewComplexity", "&Cyclomatic complexities...", 260),
          &QAction::triggered, this, [this] { ShowProcList(false); });
  connect(AddItem(m_view_, "mViewLoops", "&Nested loops...", 390), &QAction::triggered, this,
          [this] { ShowProcList(true); });
  sep(m_view_, "mViewSep4");
  connect(AddItem(m_view_, "mViewFileTree", "File c&all tree", 170), &QAction::triggered, this,
          [this] { ShowTree(static_cast<int>(CallTreeKind::FileTree)); });
  QMenu* view_tree = m_view_->addMenu("Procedure &call tree");
  view_tree->setObjectName("mViewCallTreeMenu");
  view_tree->menuAction()->setObjectName("mViewCallTree");
  view_tree->menuAction()->setProperty("helpContext", 170);
  view_tree->installEventFilter(this);
  const char* tree_captions[3] = {"&All procedures", "Selected &file only",
                                  "Selected &procedure only"};
  const CallTreeKind view_kinds[3] = {CallTreeKind::AllProcedures, CallTreeKind::SelectedFile,
                                      CallTreeKind::SelectedProcedure};
  for (int i = 0; i < 3; ++i) {
    const int kind = static_cast<int>(view_kinds[i]);
    connect(AddItem(view_tree, QStringLiteral("mViewProcTree(%1)").arg(i), tree_captions[i], 170),
            &QAction::triggered, this, [this, kind] { ShowTree(kind); });
  }
  sep(m_view_, "mViewSep3");
  connect(AddItem(m_view_, "mProjectHypertext", "&Hypertext", 120), &QAction::triggered, this,
          [this] { ShowHypertext(); });

  m_report_ = top("mReport", "&Report");
  auto report = [&](QMenu* m, const char* name, const char* caption, ReportCommand cmd,
                    int help = -1) {
    QAction* act = AddItem(m, name, caption, help);
    connect(act, &QAction::triggered, this, [this, cmd] { RunReport(cmd); });
    return act;
  };
  report(m_report_, "mReportFile", "&File details", ReportCommand::FileDetails);
  report(m_report_, "mReportProcedure", "&Procedure details", ReportCommand::ProcDetails);
  sep(m_report_, "mProjectSep3");
  report(m_report_, "mReportFileTree", "File &call tree", ReportCommand::FileTree, 170);
  QMenu* report_tree = m_report_->addMenu("Procedure call &tree");
  report_tree->setObjectName("mReportProcTreeMenu");
  report_tree->menuAction()->setObjectName("mReportProcTree");
  report_tree->menuAction()->setProperty("helpContext", 170);
  report_tree->installEventFilter(this);
  const ReportCommand tree_cmds[3] = {ReportCommand::ProcTreeAll, ReportCommand::ProcTreeFile,
                                      ReportCommand::ProcTreeProc};
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("mProjectTreeType(%1)").arg(i);
    report(report_tree, name.toLatin1().constData(), tree_captions[i], tree_cmds[i], 170);
  }
  sep(m_report_, "mReportSep2");
  report(m_report_, "mProjectListFiles", "List fil&es...", ReportCommand::ListFiles, 20);
  report(m_report_, "mProjectListProcedures", "List pro&cedures...", ReportCommand::ListProcedures,
         40);
  report(m_report_, "mProjectListVars", "List &variables and constants...",
         ReportCommand::ListVariables, 130);
  AddItem(m_report_, "mReportLocalDef", "List &local definitions")->setEnabled(false);
  report(m_report_, "mNeedlessGlobals", "&Needless globals report", ReportCommand::NeedlessGlobals);
  report(m_report_, "mReportDLLs", "&DLL report", ReportCommand::DLLs);
  sep(m_report_, "mReportSep3");
  report(m_report_, "mProjectProblems", "Problem &report", ReportCommand::Problems);
  report(m_report_, "mReportProject", "Project &summary", ReportCommand::Summary);

  m_options_ = top("mOptions", "&Options");
  m_options_->setProperty("helpContext", 300);
  auto* dbl = new QActionGroup(this);
  QAction* dbl0 = AddItem(m_options_, "mOptionsDblClick(0)", "Show &report on double click", 300);
  QAction* dbl1 =
      AddItem(m_options_, "mOptionsDblClick(1)", "Show detail &window on double click", 300);
  for (int i = 0; i < 2; ++i) {
    QAction* act = i == 0 ? dbl0 : dbl1;
    act->setCheckable(true);
    dbl->addAction(act);
    connect(act, &QAction::triggered, this,
            [this, i] { WriteSetting(settings_, "Options", "DblClick", static_cast<int32_t>(i)); });
  }
  dbl1->setChecked(true);
  sep(m_options_, "mOptionsSep0");
  QMenu* output = m_options_->addMenu("Report &to");
  output->setObjectName("mOutputMenu");
  output->menuAction()->setObjectName("mOutput");
  output->menuAction()->setProperty("helpContext", 80);
  output->installEventFilter(this);
  const char* switch_captions[5] = {"&Display", "&Printer", "&File...", "&Editor...",
                                    "De&bug window"};
  for (int i = 0; i < 5; ++i) {
    QAction* act =
        AddItem(output, QStringLiteral("mOutputSwitch(%1)").arg(i), switch_captions[i], 80);
    act->setCheckable(true);
    output_switch_[static_cast<size_t>(i)] = act;
    connect(act, &QAction::triggered, this, [this, i] {
      // The check follows the destination, not the click (a cancelled dialog
      // leaves it where it was).
      ClickOutputType(i);
    });
  }
  output_switch_[0]->setChecked(true);
  output_switch_[4]->setEnabled(false);
  connect(AddItem(m_options_, "mPrinterSetup", "&Printer setup...", 300), &QAction::triggered, this,
          [this] { printer_->Setup(); });
  connect(AddItem(m_options_, "mOptionsPrinterFont", "Printer &font...", 300), &QAction::triggered,
          this, [this] {
            PrinterFontSetting font = channel_.PrinterFont;
            if (!AskPrinterFont(this, font)) return;
            channel_.PrinterFont = font;
            WriteSetting(settings_, "Printer", "FontName", font.Name);
            WriteSetting(settings_, "Printer", "FontSize", NumberSettingText(font.Size));
            WriteSetting(settings_, "Printer", "FontBold", font.Bold);
            WriteSetting(settings_, "Printer", "FontItalic", font.Italic);
          });
  sep(m_options_, "mOptionsSep1");
  QAction* enhanced = AddItem(m_options_, "mEnhancedDisplay", "&Enhanced display output", 300);
  enhanced->setCheckable(true);
  connect(enhanced, &QAction::toggled, this, [this](bool on) {
    channel_.EnhancedDisplayOption = on;
    if (channel_.Destination == kDestDisplay || channel_.Destination == kDestEnhanced)
      channel_.Destination = on ? kDestEnhanced : kDestDisplay;
    if (!exiting_) WriteSetting(settings_, "Options", "EnhancedDisplay", on);
  });
  QAction* gray = AddItem(m_options_, "mGray", "&Dull gray windows", 300);
  gray->setCheckable(true);
  connect(gray, &QAction::toggled, this, [this](bool on) {
    channel_.DullGray = on;
    WriteSetting(settings_, "Output", "Gray", on);
    ApplyColours();
    if (auto* idents = FindDetailWindow<IdentDataWindow>(this, "IdentData"))
      idents->SetDullGray(on);
  });
  QAction* word = AddItem(m_options_, "mOutputUseWord", "RTF editor is MS Word", 300);
  word->setCheckable(true);
  connect(word, &QAction::toggled, this, [this](bool on) {
    channel_.UseWord = on;
    WriteSetting(settings_, "Output", "WinWord", on);
  });
  // Call tree reports: a subtree written before is one line "(see above)".
  QAction* once = AddItem(m_options_, "mExpandOnce", "Show each &subtree once", 170);
  once->setCheckable(true);
  connect(once, &QAction::toggled, this, [this](bool on) {
    if (!exiting_) WriteSetting(settings_, "Options", "ExpandOnce", on);
  });
  sep(m_options_, "mOptionsSep2");
  connect(AddItem(m_options_, "mOptionsHypertext", "&Hypertext options...", 120),
          &QAction::triggered, this, [this] { ShowHypertextOptions(this, settings_); });

  m_tools_ = top("mTools", "&Tools");
  connect(AddItem(m_tools_, "mSaveSuperProject", "&Save Super Project data..."),
          &QAction::triggered, this, [this] { SaveSuperProjectDataCommand(this, a_, settings_); });
  connect(AddItem(m_tools_, "mSuperKorvalin", "Super &Korvalin", -1, QKeySequence(Qt::Key_F5)),
          &QAction::triggered, this, [this] {
            if (QWidget* w = ShowSuperWindow(this, a_, channel_, *this))
              opened_windows_.emplace_back(w);
          });

  m_help_ = top("mHelp", "He&lp");
  QAction* contents = AddItem(m_help_, "mHelpContents", "&Contents", 0, QKeySequence(Qt::Key_F1));
  // F1 opens the page of the window or control that has the focus; the
  // Contents item itself opens the contents.
  contents->setShortcutContext(Qt::ApplicationShortcut);
  connect(contents, &QAction::triggered, this, [this, contents] {
    // F1 over an open menu: the page of the highlighted item.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      QAction* act = menu->activeAction();
      int context = menu->property("helpContext").toInt();
      if (act && act->property("helpContext").isValid())
        context = act->property("helpContext").toInt();
      if (act == contents) context = 0;
      while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      ShowHelp(context);
      return;
    }
    QWidget* focus = QApplication::focusWidget();
    ShowHelp(focus ? HelpContextOf(focus) : 0);
  });
  sep(m_help_, "mHelpSep1");
  connect(AddItem(m_help_, "mHelpAbout", "&About Korvalin..."), &QAction::triggered, this, [this] {
    AboutBox box(this);
    box.exec();
  });

  // Until an analysis reaches the phases the items need.
  m_view_->menuAction()->setEnabled(false);
  m_report_->menuAction()->setEnabled(false);
  Action("mOptionsHypertext")->setEnabled(false);
}

QAction* ProjectWindow::Action(const QString& name) const {
  for (QAction* act : findChildren<QAction*>())
    if (act->objectName() == name) return act;
  for (QMenu* m : findChildren<QMenu*>())
    for (QAction* act : m->actions())
      if (act->objectName() == name) return act;
  return nullptr;
}

void ProjectWindow::RefreshMenu(QMenu* menu) {
  if (menu == m_options_) {
    const int checked = OutputSwitchIndex(channel_.Destination);
    for (int i = 0; i < 5; ++i) output_switch_[static_cast<size_t>(i)]->setChecked(i == checked);
    return;
  }
  MenuContext ctx;
  ctx.Phase = a_.AnalysisPhase;
  ctx.GridLines = grid_->count();
  ctx.HypertextButton = show_hypertext_->isEnabled();
  for (const auto& [name, enabled] : MenuEnabledRules(menu->objectName().toStdString(), ctx))
    if (QAction* act = Action(QString::fromStdString(name))) act->setEnabled(enabled);
  if (analysing_ && menu == m_file_) Action("mFileOpen")->setEnabled(false);
  if (analysing_ && menu == m_report_) Action("mProjectListProcedures")->setEnabled(false);
}

// ---- Start-up and exit ---------------------------------------------------------

void ProjectWindow::Startup(const CommandLine& options) {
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
    exiting_ = true;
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
  channel_.Destination = enhanced ? kDestEnhanced : kDestDisplay;
  channel_.NoShell32 = options.NoShell32;
  // The switches enable the menu entry of the debug destination; its option
  // button stays disabled and shows the choice.
  if (options.DebugWin || options.UseDebugWin) output_switch_[4]->setEnabled(true);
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
  move(Twips(g.Left), Twips(g.Top));
  setWindowTitle(QString::fromStdString(WindowCaption("")));
}

void ProjectWindow::ApplyColours() {
  const QColor bg = WindowBackground(channel_.DullGray);
  SetBackground(central_, bg);
  SetBackground(this, bg);
  for (QLabel* l : central_->findChildren<QLabel*>()) l->setAutoFillBackground(false);
}

void ProjectWindow::closeEvent(QCloseEvent* event) {
  if (analysing_) {
    // The analysis is inside this call stack: stop it and close when it has
    // returned.
    a_.UserBreak = true;
    close_pending_ = true;
    event->ignore();
    return;
  }
  exiting_ = true;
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
  close();
}

void ProjectWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    hidden_by_minimise_.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == this || !w->isVisible() || w->isMinimized()) continue;
      if (qobject_cast<QMenu*>(w)) continue;
      hidden_by_minimise_.emplace_back(w);
      w->hide();
    }
  } else {
    for (const QPointer<QWidget>& w : hidden_by_minimise_)
      if (w) w->show();
    hidden_by_minimise_.clear();
  }
}

// ---- Opening and analysing ------------------------------------------------------

void ProjectWindow::OpenProject(const std::string& file_name) {
  if (analysing_) return;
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
  // The window shows the analysis as under way before the project file is
  // read: reading it fills the file list.
  StartAnalysisDisplay(ChooseProjectFile(chosen).ProjectFile);
  PreparedProject prepared = PrepareProject(a_, *this, nullptr, settings_, false, chosen);
  if (prepared.ProjectRead && !a_.UserBreak) RunAnalysis(a_, *this, prepared.Saved);
  EndAnalysisDisplay();
}

void ProjectWindow::StartAnalysisDisplay(const std::string& project_path) {
  ClearHyperText();
  analysing_ = true;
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
  gauge_->Clear(a_.UserBreak ? "User Break" : "Ready!");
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
  if (close_pending_) {
    close_pending_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
  }
}

void ProjectWindow::TimerTick() {
  if (!analysis_clock_.isValid()) return;
  time_label_->setText(QString::fromStdString(FormatElapsed(analysis_clock_.elapsed() / 1000)));
}

void ProjectWindow::Stop() {
  stop_button_->hide();
  a_.UserBreak = true;
}

// ---- EngineHost -------------------------------------------------------------------

MsgResult ProjectWindow::Message(const std::string& text, const std::string& title, MsgIcon icon,
                                 MsgButtons buttons) {
  return ShowMessage(this, text, title, icon, buttons);
}

void ProjectWindow::FileListAdd(const std::string& row, int32_t file) {
  auto* item = new FileListItem(FromAnsi(row));
  item->setData(Qt::UserRole, file);
  file_list_->addItem(item);
  file_items_.insert(file, item);
}

void ProjectWindow::FileListAppend(int32_t file, const std::string& text) {
  if (QListWidgetItem* item = file_items_.value(file)) item->setText(item->text() + FromAnsi(text));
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
  project_title_->setText(FromAnsi(title));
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
  ProcessEvents();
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
  grid_->setUpdatesEnabled(true);
  for (QPushButton* b : {show_file_det_, show_proc_det_, show_ident_det_, show_hypertext_})
    b->setEnabled(true);
}

void ProjectWindow::ProcessEvents() {
  if (yield_clock_.elapsed() < 20) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 15);
  yield_clock_.restart();
}

// ---- Lists ------------------------------------------------------------------------

int32_t ProjectWindow::SelectedFile() const {
  QListWidgetItem* item = file_list_->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

int32_t ProjectWindow::SelectedProc() const {
  QListWidgetItem* item = grid_->currentItem();
  return item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
}

void ProjectWindow::SelectFileOfProc(int32_t proc) {
  if (proc <= 0 || proc >= static_cast<int32_t>(a_.Procs.size())) return;
  const int32_t file = a_.Procs[proc].FileIdx;
  for (int i = 0; i < file_list_->count(); ++i) {
    if (file_list_->item(i)->data(Qt::UserRole).toInt() == file) {
      file_list_->setCurrentRow(i);
      return;
    }
  }
}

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
  if (!item || a_.AnalysisPhase < 1) return;
  const int32_t proc = GridProcForFile(a_, item->data(Qt::UserRole).toInt(), SelectedProc());
  if (proc <= 0) return;
  for (int i = 0; i < grid_->count(); ++i) {
    if (grid_->item(i)->data(Qt::UserRole).toInt() == proc) {
      grid_->setCurrentRow(i);
      grid_->scrollToItem(grid_->item(i), QAbstractItemView::PositionAtTop);
      return;
    }
  }
}

void ProjectWindow::GridClicked(QListWidgetItem* item) {
  if (item) SelectFileOfProc(item->data(Qt::UserRole).toInt());
}

bool ProjectWindow::eventFilter(QObject* watched, QEvent* event) {
  // F1 over an open menu opens the page of the item under the pointer.
  if (auto* menu = qobject_cast<QMenu*>(watched)) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1) {
      int context =
          menu->property("helpContext").isValid() ? menu->property("helpContext").toInt() : 0;
      if (QAction* act = menu->activeAction())
        if (act->property("helpContext").isValid()) context = act->property("helpContext").toInt();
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
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (on_files && SelectedFile() > 0) ShowFileInformation(0);
      if (on_grid && SelectedProc() > 0) ShowProcInformation(-1);
      return true;
    }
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
      if (QListWidgetItem* item = list->itemAt(mouse->position().toPoint())) {
        list->setCurrentItem(item);
        if (on_files)
          FileListClicked(item);
        else
          GridClicked(item);
        if (mouse->modifiers() & Qt::ControlModifier)
          ShowHypertext();
        else
          RunReport(on_files ? ReportCommand::ProcTreeFile : ReportCommand::ProcTreeProc);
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
  Message(CounterExplanation(which, a_.ProjectInfo.VBVersion), "", MsgIcon::Information,
          MsgButtons::OK);
}

void ProjectWindow::ShowFileInformation(int mode) {
  const int32_t file = SelectedFile();
  if (file <= 0) return;
  const bool report_on_dblclick = Action("mOptionsDblClick(0)")->isChecked();
  const FileInfoAction act = DecideFileInfo(a_, file, mode, report_on_dblclick);
  switch (act.Kind) {
    case FileInfoKind::None:
      break;
    case FileInfoKind::Report:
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
  SetBusyCursor(true);
  const bool ok = SaveAnalysisOf(a_, path, &err);
  SetBusyCursor(false);
  if (ok) {
    ShowMessage(
        this, QStringLiteral("The analysis was saved in %1.").arg(QString::fromUtf8(path.c_str())),
        QString(), MsgIcon::Information, MsgButtons::OK);
  } else {
    ShowMessage(this, QString::fromUtf8(DisplayUtf8(err).c_str()), QString(), MsgIcon::Exclamation,
                MsgButtons::OK);
  }
}

void ProjectWindow::ShowProcInformation(int mode) {
  if (SelectedProc() <= 0) return;
  const bool report_on_dblclick = Action("mOptionsDblClick(0)")->isChecked();
  if (ProcInfoShowsReport(mode, report_on_dblclick))
    RunReport(ReportCommand::ProcDetails);
  else
    ShowProcData(this, a_, settings_, SelectedProc());
}

void ProjectWindow::ShowHypertext() {
  const HypertextTarget t = DecideHypertext(a_, SelectedProc(), SelectedFile());
  if (t.File == 0) {
    Message(t.Message, "", MsgIcon::Information, MsgButtons::OK);
    return;
  }
  ShowHyperText(this, a_, settings_, t.File, t.Proc);
}

void ProjectWindow::GenerateConstantsModule() {
  if (a_.AnalysisPhase < 2) return;
  RunConstantsModuleDialog(this, a_, ProjectDirectory(settings_));
}

void ProjectWindow::ArchiveProjectFiles() {
  ArchiveDialogOptions opts;
  opts.NoUser32 = options_.NoUser32;
  opts.InitialDir = ProjectDirectory(settings_);
  RunArchiveDialog(this, a_, opts);
}

void ProjectWindow::ShowVariables() {
  ShowIdentData(this, a_, settings_, channel_.DullGray);
}

void ProjectWindow::RunReport(ReportCommand command) {
  ReportRequest request;
  request.ctx = CurrentReportContext();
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
      if (request.item <= 0)
        QApplication::beep();
      else
        report = ReportId::ProcTree;
      break;
    }
    case ReportCommand::ListFiles:
      if (AskListFilesChoice(file_list_choice_)) report = ReportId::FileList;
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
  if (report) korvalin::RunReport(*report, channel_, *this, a_, request);
  DestinationChanged(channel_.Destination);
}

// The option dialogs of the list reports keep their choices between uses.
bool ProjectWindow::AskListFilesChoice(FileListChoice& choice) {
  AskListFilesOptions opts;
  opts.Choice = choice;
  opts.DullGray = channel_.DullGray;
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
  find_options_.DullGray = channel_.DullGray;
  const int32_t proc = RunFindProc(this, a_, find_options_);
  if (proc <= 0) return;
  SetSelectedProc(proc);
  grid_->setFocus();
}

void ProjectWindow::ShowProcList(bool loops) {
  const int32_t proc = loops ? ShowLoopList(this, a_) : ShowComplexList(this, a_);
  if (proc <= 0) return;
  SetSelectedProc(proc);
  ShowHypertext();
}

// ---- Destinations -----------------------------------------------------------------

void ProjectWindow::ClickOutputType(int index) {
  if (index < 0 || index > 4) return;
  int file_type = ReadSettingEnum(settings_, "Output", "File type", 0, 0, 2);
  std::string dir = ProjectDirectory(settings_);
  const bool ok = ChooseDestination(channel_, *this, index, file_type, dir);
  // A confirmed file choice saves the format and the folder the dialog ended in.
  if (ok && (index == kDestFile || index == kDestEditor)) {
    WriteSetting(settings_, "Output", "File type", file_type);
    WriteSetting(settings_, "General", "ProjectDirectory", dir);
  }
  DestinationChanged(channel_.Destination);
}

void ProjectWindow::DestinationChanged(int code) {
  const int index = OutputSwitchIndex(code);
  output_type_[static_cast<size_t>(index)]->setChecked(true);
  for (int i = 0; i < 5; ++i) output_switch_[static_cast<size_t>(i)]->setChecked(i == index);
}

int ProjectWindow::SelectedDisplayNumber() {
  for (int n = 1; n <= 3; ++n)
    if (display_nr_[static_cast<size_t>(n)]->isChecked()) return n;
  return 1;
}

void ProjectWindow::SetBusy(bool busy) {
  SetBusyCursor(busy);
}

void ProjectWindow::PrepareDisplay(int n, bool enhanced, const std::string& caption,
                                   Rgb background) {
  if (n < 1 || n > 3) n = 1;
  const QColor bg(background.R, background.G, background.B);
  QWidget* w = nullptr;
  if (enhanced) {
    auto& slot = xmessage_forms_[static_cast<size_t>(n)];
    if (!slot) {
      slot = new XMessageForm(n, this);
      PlaceNewDisplay(slot, n);
      opened_windows_.emplace_back(slot.data());
    }
    slot->Clear();
    w = slot;
  } else {
    auto& slot = msg_forms_[static_cast<size_t>(n)];
    if (!slot) {
      slot = new MsgForm(this);
      PlaceNewDisplay(slot, n);
      opened_windows_.emplace_back(slot.data());
    }
    slot->SetText(QString());
    w = slot;
  }
  w->setWindowTitle(FromAnsi(caption));
  SetBackground(w, bg);
}

void ProjectWindow::ShowDisplay(int n, const std::string& text) {
  if (n < 1 || n > 3) n = 1;
  auto& slot = msg_forms_[static_cast<size_t>(n)];
  if (!slot) {
    slot = new MsgForm(this);
    PlaceNewDisplay(slot, n);
    opened_windows_.emplace_back(slot.data());
  }
  slot->SetText(FromAnsi(text));
  slot->show();
  slot->raise();
  slot->activateWindow();
}

void ProjectWindow::ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines,
                                        int32_t count) {
  if (n < 1 || n > 3) n = 1;
  auto& slot = xmessage_forms_[static_cast<size_t>(n)];
  if (!slot) {
    slot = new XMessageForm(n, this);
    PlaceNewDisplay(slot, n);
    opened_windows_.emplace_back(slot.data());
  }
  slot->ShowLines(lines, count);
  slot->show();
  slot->raise();
  slot->activateWindow();
  slot->setFocus();
}

void ProjectWindow::PlaceNewDisplay(QWidget* w, int n) {
  // Displays 1 to 3 open cascaded to the right of the main window's top,
  // kept on the screen.
  QRect area(0, 0, 1024, 768);
  if (QScreen* s = screen()) area = s->availableGeometry();
  const QRect main = frameGeometry();
  QPoint at(main.left() + Twips(1200) + n * Twips(450), main.top() + n * Twips(450));
  at.setX(std::max(area.left(), std::min(at.x(), area.right() - w->width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - w->height())));
  w->move(at);
}

MsgForm* ProjectWindow::PlainDisplay(int n) const {
  return n >= 1 && n <= 3 ? msg_forms_[static_cast<size_t>(n)].data() : nullptr;
}

XMessageForm* ProjectWindow::EnhancedDisplay(int n) const {
  return n >= 1 && n <= 3 ? xmessage_forms_[static_cast<size_t>(n)].data() : nullptr;
}

Printer& ProjectWindow::GetPrinter() {
  return *printer_;
}

EditorStart ProjectWindow::OpenWithAssociatedProgram(const std::string& path,
                                                     std::string* error_text) {
  return korvalin::OpenWithAssociatedProgram(path, error_text);
}

bool ProjectWindow::OpenInWordProcessor(const std::string& path) {
  const std::string command =
      ReadSettingText(settings_, "Output", "WordProcessor", "libreoffice --writer");
  std::string err;
  return StartCommand(command, {QString::fromStdString(path)}, &err);
}

bool ProjectWindow::AskOutputFormat(int& format) {
  OutputFormatOptions opts;
  opts.FileType = format;
  if (!RunOutputFormat(this, opts)) return false;
  format = opts.FileType;
  return true;
}

bool ProjectWindow::AskSaveFileName(const std::string& title, const std::string& filter,
                                    const std::string& default_extension, bool ask_overwrite,
                                    std::string& directory, std::string& file_name) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = title;
  req.filter = filter;
  req.default_ext = default_extension;
  req.flags = kFileHideReadOnly | (ask_overwrite ? kFileOverwritePrompt : 0);
  req.initial_dir = directory;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) return false;
  file_name = r.path;
  directory = r.folder;
  return true;
}

QString ProjectWindow::GaugeText() const {
  return gauge_->Text();
}

}  // namespace korvalin
