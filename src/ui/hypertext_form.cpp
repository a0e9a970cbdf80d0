/*
 * Draws one procedure's text on a grid of fixed-size cells and maps mouse positions back to links
 * through that same grid. The entry points put the requested place and highlight into a state
 * object that outlives the window, create the form if none is open, and call UpdateIt. Links, the
 * two lists, Back, the finder and the callers list also set the current place there and end in
 * ShowCurrentProcedure, which records history, builds the page and resets scrolling. The text
 * widget keeps no text of its own: it paints from the form's page and scroll bar values, so the
 * page must be replaced before the ranges are computed and a repaint is requested.
 */
#include "ui/hypertext_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

#include "engine/code_page.h"
#include "engine/text_routines.h"
#include "output/reports.h"
#include "platform/clipboard.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/dialog_common.h"
#include "ui/find_proc.h"
#include "ui/help_window.h"
#include "ui/hypertext_options.h"
#include "ui/list_select.h"
#include "ui/proc_data.h"

namespace korvalin {

namespace {

// Serves as the object name and as the key for the window position, so the constructor and
// closeEvent must go on using the same one.
constexpr const char* kFormName = "HyperTextForm";
constexpr int kHelpContext = 120;

// The viewer's state for the program run: it outlives the window.
struct ViewerState {
  HypertextColors Colors = DefaultHypertextColors();
  bool ColorsLoaded = false;
  HypertextHistory History;
  int32_t File = 0, Proc = 0;                    // the current place
  // Kept apart from the current place: a request becomes current only when UpdateIt copies it.
  int32_t RequestedFile = 0, RequestedProc = 0;  // set by ShowHyperText
  Highlight Mark;
  ViewerIndexes Indexes;
  FindProcOptions FindOptions;
  std::function<void(int32_t)> Details;
  // Turns null by itself when the form is deleted, so testing it tells whether a window exists.
  QPointer<HyperTextForm> Form;
};

ViewerState& State() {
  static ViewerState state;
  return state;
}

// Bytes of the project's code page to screen characters, one character per
// byte, so that a column on screen is a byte of the line: a double-byte
// character is shown on its lead byte and its trail byte becomes a
// zero-width space.
const std::array<QChar, 256>& ScreenChars(int code_page) {
  static std::mutex lock;
  static std::map<int, std::array<QChar, 256>> tables;
  // Held over both lookup and insertion. The returned reference stays good after the lock is
  // released, because a std::map does not move its entries and none is erased here.
  std::lock_guard<std::mutex> hold(lock);
  auto it = tables.find(code_page);
  if (it != tables.end()) return it->second;
  std::array<QChar, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const QString s = QString::fromStdString(CodePageToUtf8(one, code_page));
    // A byte that does not convert to exactly one UTF-16 unit still needs a character to fill its
    // column: a blank below 32, otherwise a question mark.
    t[static_cast<size_t>(b)] = s.size() == 1 ? s[0] : QChar(b < 32 ? ' ' : '?');
  }
  // NUL and tab become blanks. A tab therefore takes one column like any other byte, which keeps
  // link columns aligned with the text.
  t[0] = QChar(' ');
  t[static_cast<size_t>('\t')] = QChar(' ');
  return tables.emplace(code_page, t).first->second;
}

// Converts the 0-based bytes [from, to) of a line. The end is clipped to the line, an empty range
// gives an empty string, and otherwise the result has exactly one QChar per byte.
QString ScreenRun(const std::string& line, size_t from, size_t to) {
  const int page = ScreenCodePage();
  const auto& chars = ScreenChars(page);
  to = std::min(to, line.size());
  QString out;
  if (from >= to) return out;
  out.resize(static_cast<qsizetype>(to - from));
  for (size_t i = from; i < to; ++i) {
    const unsigned char b = static_cast<unsigned char>(line[i]);
    // Both bytes of a pair must lie inside the range. A lead byte cut off at the end, or a pair
    // that does not become a single UTF-16 unit, falls through to the one-byte table.
    if (i + 1 < to && IsLeadByte(page, b)) {
      const QString two = QString::fromStdString(CodePageToUtf8(line.substr(i, 2), page));
      if (two.size() == 1) {
        out[static_cast<qsizetype>(i - from)] = two[0];
        out[static_cast<qsizetype>(i + 1 - from)] = QChar(0x200B);
        // Steps over the trail byte, which would otherwise be converted again and overwrite the
        // zero-width space.
        ++i;
        continue;
      }
    }
    out[static_cast<qsizetype>(i - from)] = chars[b];
  }
  return out;
}

void EnsureColorsLoaded(const Settings& settings) {
  ViewerState& s = State();
  // Once the flag is set the colours in the state are left alone, so opening the viewer again does
  // not replace them with those of the settings.
  if (s.ColorsLoaded) return;
  s.Colors = LoadHypertextColors(settings);
  s.ColorsLoaded = true;
}

}  // namespace

// ---- The text area ------------------------------------------------------------

class HyperTextView : public QWidget {
 public:
  HyperTextView(HyperTextForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("HyperText");
    setMouseTracking(true);
    setAutoFillBackground(true);
    SetBackground(this, Qt::white);
    setFont(FixedFont(9.0));
    // The index is a pair of bits: 1 underlines, 2 strikes out, so fonts_[3] does both. paintEvent
    // picks a font with the same bits.
    for (int k = 0; k < 4; ++k) {
      fonts_[k] = FixedFont(9.0);
      fonts_[k].setWeight(QFont::Normal);
      fonts_[k].setUnderline(k & 1);
      fonts_[k].setStrikeOut(k & 2);
    }
    setFont(fonts_[0]);
    // The cell of the fixed-pitch font, in fractions of a pixel: runs are
    // placed by column, so the cell must match the font's own advance.
    const QFontMetricsF fm(fonts_[0]);
    cell_width_ = std::max(1.0, fm.horizontalAdvance(QLatin1Char('W')));
    // Rounded up so that rows start on whole pixels; the lower limit of 1 keeps the divisions by
    // cell size away from zero.
    cell_height_ = std::max(1.0, std::ceil(fm.height()));
    ascent_ = fm.ascent();
  }
  double CellWidth() const { return cell_width_; }
  double CellHeight() const { return cell_height_; }
  // Counts whole rows only, and at least one: a height of 100 with cells of 16 gives 6. The scroll
  // ranges and page steps are derived from this.
  int VisibleRows() const { return std::max(1, static_cast<int>(height() / cell_height_)); }
  int VisibleColumns() const { return std::max(1, static_cast<int>(width() / cell_width_)); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override { form_->MouseAt(e->position().toPoint()); }
  // No further mouse move arrives once the pointer has left, so the description of the last link
  // has to be removed here.
  void leaveEvent(QEvent*) override {
    form_->link_descr_->clear();
    form_->link_file_->clear();
  }
  void mousePressEvent(QMouseEvent* e) override;
  // The vertical bar handles the wheel itself; its valueChanged signal then repaints the text.
  void wheelEvent(QWheelEvent* e) override { QApplication::sendEvent(form_->vscroll_, e); }

 private:
  HyperTextForm* form_;
  QFont fonts_[4];
  double cell_width_ = 8, cell_height_ = 16, ascent_ = 12;
};

// Walks the links of each visible line from left to right, drawing the gaps between them as normal
// code and each link in its type's style. A link at column 5 of length 3 gives a gap of columns 1
// to 4, the link on 5 to 7, and goes on at column 8.
void HyperTextView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const HyperPage& page = form_->page_;
  const HypertextColors& colors = State().Colors;
  const int first_line = form_->vscroll_->value();
  const int first_col = form_->hscroll_->value();  // columns before the first shown
  // One column more than fits, so that a partly visible one is drawn too: with 10 columns scrolled
  // away and 80 visible the limit is 91, which allows bytes 10 to 90.
  const size_t last_col = static_cast<size_t>(first_col + VisibleColumns() + 1);
  const int rows = static_cast<int>(height() / cell_height_) + 1;

  // Draws the characters of columns [from, to) (1-based) in a type's style.
  auto run = [&](const std::string& line, double y, int32_t from, int32_t to, int type, bool dead) {
    // Turns 1-based columns into 0-based bytes and cuts off what is scrolled away. Columns [5, 8)
    // become bytes 4 to 6; with 5 columns scrolled away the run starts at byte 5, drawn at x = 0.
    size_t a = static_cast<size_t>(std::max(from, first_col + 1) - 1);
    size_t b = std::min(static_cast<size_t>(std::max(to - 1, 0)), last_col);
    if (a >= b || a >= line.size()) return;
    const bool underline = colors.Underline[type];
    const bool strike = dead && colors.StrikeOutDead;
    p.setFont(fonts_[(underline ? 1 : 0) | (strike ? 2 : 0)]);
    p.setPen(TextTypeColor(colors, type));
    p.drawText(QPointF((static_cast<double>(a) - first_col) * cell_width_, y),
               ScreenRun(line, a, b));
  };

  for (int r = 0; r < rows; ++r) {
    const size_t li = static_cast<size_t>(first_line + r);
    if (li >= page.Lines.size()) break;
    const std::string& line = page.Lines[li];
    // QPainter places text by its baseline, so the font's ascent is added to the top of the row.
    const double y = r * cell_height_ + ascent_;
    // LinksOfLine takes a 1-based line number, while Lines is indexed from 0. The result is a
    // half-open range of indexes into Links.
    const auto [from, to] = page.LinksOfLine(static_cast<int32_t>(li + 1));
    int32_t col = 1;
    for (size_t i = from; i < to; ++i) {
      const HyperLink& l = page.Links[i];
      if (l.Column > col) run(line, y, col, l.Column, kNormalCode, false);
      run(line, y, l.Column, l.Column + l.Length, l.Type, l.Dead);
      // The maximum keeps the position from moving backwards if a link ends before the point
      // already drawn.
      col = std::max(col, l.Column + l.Length);
    }
    run(line, y, col, static_cast<int32_t>(line.size()) + 1, kNormalCode, false);
  }
}

void HyperTextView::mousePressEvent(QMouseEvent* e) {
  // The keyboard is handled through the vertical bar's event filter, so a click in the text must
  // give that bar the focus.
  form_->vscroll_->setFocus();
  int32_t column = 0, line = 0;
  CellAt(e->position().x(), e->position().y(), cell_width_, cell_height_, form_->hscroll_->value(),
         form_->vscroll_->value(), column, line);
  const int link = FindLinkAt(form_->page_, line, column);
  if (link < 0) return;
  if (e->button() == Qt::LeftButton) {
    form_->ClickLink(link);
  } else if (e->button() == Qt::RightButton) {
    // A null menu means that this link offers no popup, and the click does nothing.
    if (QMenu* menu = form_->PrepareLinkPopup(link)) menu->exec(e->globalPosition().toPoint());
  }
}

// ---- Entry points -----------------------------------------------------------------

void ShowHyperTextHighlighting(QWidget* parent, Analysis& a, const Settings& settings, int32_t file,
                               int32_t proc, const Highlight& highlight) {
  // Checked before the state is touched, so a refused file leaves the current place, the highlight
  // and an open window as they were.
  if (!CanShowHypertext(a, file)) {
    ShowMessage(parent, std::string(kNotViewableMessage), "", MsgIcon::Exclamation);
    return;
  }
  EnsureColorsLoaded(settings);
  ViewerState& s = State();
  // ValidProc has to come first, as it guards the index into Procs. A procedure of another file is
  // replaced by the first one of the requested file.
  if (!ValidProc(a, proc) || a.Procs[proc].FileIdx != file) proc = a.Files[file].FirstProc;
  s.RequestedFile = file;
  s.RequestedProc = proc;
  s.Mark = highlight;
  s.Mark.Word = LowerCase(Trim(highlight.Word));
  // A blank word resets the whole highlight, so that no identifier number passed along with it
  // stays in force.
  if (s.Mark.Word.empty()) s.Mark = Highlight{};
  // An open form is reused, and then the parent, analysis and settings passed here are not applied
  // to it. The form holds a reference to the analysis, which must therefore live as long as the
  // form.
  if (!s.Form) s.Form = new HyperTextForm(parent, a, settings);
  // The constructor builds no page, so this comes before show() and the window appears with its
  // text.
  s.Form->UpdateIt();
  s.Form->show();
  s.Form->raise();
  s.Form->activateWindow();
}

void ShowHyperText(QWidget* parent, Analysis& a, const Settings& settings, int32_t file,
                   int32_t proc, const std::string& highlight) {
  Highlight h;
  h.Word = highlight;
  ShowHyperTextHighlighting(parent, a, settings, file, proc, h);
}

void ClearHyperText() {
  ViewerState& s = State();
  s.History.Clear();
  // The indexes are derived from an analysis, so they must not be carried over to another project.
  s.Indexes.Reset();
  s.FindOptions.HasList = false;
  if (s.Form) s.Form->close();
}

void LoadHypertextOptions(const Settings& settings) {
  State().Colors = LoadHypertextColors(settings);
  // Setting the flag keeps a later first use from loading the colours a second time. Unlike
  // EnsureColorsLoaded, this function reads the settings on each call.
  State().ColorsLoaded = true;
}

const HypertextColors& CurrentHypertextColors() {
  return State().Colors;
}

bool ShowHypertextOptions(QWidget* parent, const Settings& settings) {
  // Without this the dialog could start from the default colours, if no viewer has been opened and
  // nothing was loaded at start-up.
  EnsureColorsLoaded(settings);
  const bool ok = RunHypertextOptions(parent, State().Colors, settings);
  if (ok && State().Form) State().Form->ShowCurrentProcedure();
  return ok;
}

void SetProcDetailsHandler(std::function<void(int32_t proc)> handler) {
  State().Details = std::move(handler);
}

HyperTextForm* CurrentHyperTextForm() {
  return State().Form.data();
}

const HypertextHistory& HyperTextHistory() {
  return State().History;
}

// ---- The window -------------------------------------------------------------------

HyperTextForm::HyperTextForm(QWidget* parent, Analysis& a, Settings settings)
    : QMainWindow(parent, Qt::Window), a_(a), settings_(std::move(settings)) {
  setObjectName(kFormName);
  // Closing destroys the form, which empties the pointer in the state; the next request then
  // builds a new window.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle("HyperText");
  setProperty("helpContext", kHelpContext);
  setFont(WindowFont(true));
  auto* central = new QWidget(this);
  setCentralWidget(central);
  SetBackground(central, QColor(192, 192, 192));

  // The controls must exist before the window is sized further down, because a resize event runs
  // LayoutControls, which uses nearly all of them.
  file_list_ = new QComboBox(central);
  file_list_->setObjectName("FileList");
  proc_list_ = new QComboBox(central);
  proc_list_->setObjectName("ProcList");
  proc_list_->setMaxVisibleItems(20);
  back_ = new QPushButton("&Back", central);
  back_->setObjectName("Back");
  called_by_ = new QPushButton("&Called by...", central);
  called_by_->setObjectName("CalledByButton");
  text_ = new HyperTextView(this, central);
  vscroll_ = new QScrollBar(Qt::Vertical, central);
  vscroll_->setObjectName("VScroll");
  vscroll_->setFocusPolicy(Qt::StrongFocus);
  hscroll_ = new QScrollBar(Qt::Horizontal, central);
  hscroll_->setObjectName("HScroll");
  hscroll_->setFocusPolicy(Qt::NoFocus);
  link_descr_ = new QLabel(central);
  link_descr_->setObjectName("LinkDescr");
  link_file_ = new QLabel(central);
  link_file_->setObjectName("LinkFile");
  hint_ = new QLabel("Right click a reference ", central);
  hint_->setObjectName("Hint");
  hint_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {link_descr_, link_file_}) {
    l->setTextFormat(Qt::PlainText);
    // A buddy makes the label read "&&" as one visible "&".
    l->setBuddy(vscroll_);
  }
  // The vertical bar stands in for the text as the keyboard target. The filter sees its keys
  // first, so HandleScrollKey can take some before the bar reacts to them.
  text_->setFocusProxy(vscroll_);
  vscroll_->installEventFilter(this);

  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
  // updating the boxes in code does not navigate.
  connect(file_list_, &QComboBox::activated, this,
          [this](int i) { ChooseFile(file_list_->itemData(i).toInt()); });
  connect(proc_list_, &QComboBox::activated, this,
          [this](int i) { ChooseProc(proc_list_->itemData(i).toInt()); });
  // Long names: the drop-down lists open wide enough, a cut entry shows whole
  // as the box's tooltip.
  for (QComboBox* box : {file_list_, proc_list_})
    connect(box, &QComboBox::currentIndexChanged, box, [box] { ShowComboEntriesWhole(box); });
  connect(back_, &QPushButton::clicked, this, &HyperTextForm::GoBack);
  connect(called_by_, &QPushButton::clicked, this, [this] { ShowCalledBy(CurrentProc()); });
  // Scrolling moves no pixels: paintEvent reads the bar values, so a change of value needs just a
  // repaint.
  connect(vscroll_, &QScrollBar::valueChanged, text_, [this] { text_->update(); });
  connect(hscroll_, &QScrollBar::valueChanged, text_, [this] { text_->update(); });

  ident_popup_ = new QMenu(this);
  ident_popup_->setObjectName("mIdentPopup");
  proc_popup_ = new QMenu(this);
  proc_popup_->setObjectName("mProcPopup");
  BuildMenus();
  FillFileList();

  resize(Twips(9600), Twips(6600));
  // Without a saved place: cascaded over the window that opened it.
  move(CascadedPlace(this, 4));
  WindowGeometry area{0, 0, 0, 0};
  if (QScreen* s = QGuiApplication::primaryScreen()) area = GeometryInTwips(s->availableGeometry());
  const WindowGeometry now = GeometryInTwips(QRect(x(), y(), width(), height()));
  const WindowGeometry g = RestoreWindowPosition(settings_, kFormName, now, true, area);
  // The saved geometry is in twips and k is the number of twips per pixel: with k = 15 a width of
  // 9600 becomes 640 pixels.
  const double k = PxToTwips();
  setGeometry(static_cast<int>(g.Left / k), static_cast<int>(g.Top / k),
              static_cast<int>(g.Width / k), static_cast<int>(g.Height / k));
  // A hidden window gets its resize event only when it is shown, so the controls are placed here
  // explicitly.
  LayoutControls();
}

HyperTextForm::~HyperTextForm() = default;

void HyperTextForm::BuildMenus() {
  // The object name given to each item is what Action() searches for, so renaming one breaks
  // lookups by name.
  auto item = [&](QMenu* m, const char* name, const char* caption,
                  const QKeySequence& key = QKeySequence()) {
    QAction* act = m->addAction(QString::fromLatin1(caption));
    act->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) act->setShortcut(key);
    return act;
  };
  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mView");
  connect(item(view, "mViewFind", "&Find...", QKeySequence(Qt::CTRL | Qt::Key_F)),
          &QAction::triggered, this, &HyperTextForm::FindProcedure);
  connect(item(view, "mViewOptions", "&Options..."), &QAction::triggered, this,
          &HyperTextForm::ShowOptions);
  view->addSeparator();
  connect(item(view, "mViewBack", "Go &back"), &QAction::triggered, this, &HyperTextForm::GoBack);
  connect(item(view, "mViewcalledBy", "&Called by procedures List"), &QAction::triggered, this,
          [this] { ShowCalledBy(CurrentProc()); });
  view->addSeparator();
  QAction* details = item(view, "mViewDetails", "&Procedure details");
  connect(details, &QAction::triggered, this, &HyperTextForm::ShowDetails);
  view->addSeparator();
  connect(item(view, "mClose", "&Close"), &QAction::triggered, this, &QWidget::close);
  QMenu* edit = menuBar()->addMenu("&Edit");
  edit->setObjectName("mEdit");
  connect(item(edit, "mEditCopyAll", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C)),
          &QAction::triggered, this, &HyperTextForm::CopyAll);
  auto* copy_insert = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert), this);
  connect(copy_insert, &QShortcut::activated, this, &HyperTextForm::CopyAll);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this, [this] { ShowHelpContext(kHelpContext, this); });
}

// The search goes through the whole object tree, so it also finds popup items once
// PrepareLinkPopup has created them. Null if there is no such name.
QAction* HyperTextForm::Action(const QString& name) const {
  return findChild<QAction*>(name);
}

QWidget* HyperTextForm::HyperText() const {
  return text_;
}

int32_t HyperTextForm::CurrentFile() const {
  return State().File;
}

int32_t HyperTextForm::CurrentProc() const {
  return State().Proc;
}

void HyperTextForm::LayoutControls() {
  QWidget* c = centralWidget();
  const int w = c->width(), h = c->height();
  const int m = Twips(60);
  const int row = Twips(330);
  const int button_w = Twips(1200);
  // The lists share what two buttons and five margins leave. With a width of 640, margins of 4 and
  // buttons of 80 that is 460: 184 for files, 276 for procedures, and the last button ends at 636.
  // Below the minimum the lists stop shrinking.
  const int lists_w = std::max(Twips(1500), w - 2 * button_w - 5 * m);
  const int file_w = lists_w * 2 / 5;
  file_list_->setGeometry(m, m, file_w, row);
  proc_list_->setGeometry(2 * m + file_w, m, lists_w - file_w, row);
  ShowComboEntriesWhole(file_list_);
  ShowComboEntriesWhole(proc_list_);
  back_->setGeometry(3 * m + lists_w, m, button_w, row);
  called_by_->setGeometry(4 * m + lists_w + button_w, m, button_w, row);

  const int label_h = QFontMetrics(link_descr_->font()).height() + 2;
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int text_top = 2 * m + row;
  const int bottom = h - m - 2 * label_h;
  const int text_h = std::max(bar, bottom - text_top - bar);
  const int text_w = std::max(bar, w - 2 * m - bar);
  text_->setGeometry(m, text_top, text_w, text_h);
  vscroll_->setGeometry(m + text_w, text_top, bar, text_h);
  hscroll_->setGeometry(m, text_top + text_h, text_w, bar);
  link_descr_->setGeometry(m, bottom + m / 2, w - 2 * m, label_h);
  const int hint_w = QFontMetrics(hint_->font()).horizontalAdvance(hint_->text()) + m;
  link_file_->setGeometry(m, bottom + m / 2 + label_h, w - 3 * m - hint_w, label_h);
  hint_->setGeometry(w - m - hint_w, bottom + m / 2 + label_h, hint_w, label_h);
  // Must follow the new size of the text area, because the number of visible rows and columns is
  // read from it.
  UpdateScrollRanges();
}

void HyperTextForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutControls();
}

void HyperTextForm::UpdateScrollRanges() {
  const int rows = text_->VisibleRows(), cols = text_->VisibleColumns();
  // The bar's value is the index of the top line, so its maximum puts the last line at the bottom:
  // 100 lines with 30 visible rows give 70. Shorter texts give 0. Narrowing the range also pulls
  // the current value back into it.
  vscroll_->setRange(0, std::max(0, static_cast<int>(page_.Lines.size()) - rows));
  vscroll_->setPageStep(rows);
  vscroll_->setSingleStep(1);
  hscroll_->setRange(0, std::max(0, page_.MaxColumns - cols));
  hscroll_->setPageStep(cols);
  hscroll_->setSingleStep(1);
}

void HyperTextForm::FillFileList() {
  // While busy_ is set, ChooseFile and ChooseProc return at once, so filling a list cannot start
  // navigation.
  busy_ = true;
  file_list_->clear();
  for (const ListEntry& e : FileListEntries(a_))
    file_list_->addItem(ScreenText(e.Text), static_cast<int>(e.Data));
  busy_ = false;
}

void HyperTextForm::FillProcList(int32_t file) {
  // The list is refilled only when the file changes; the initial -1 matches no file index, so the
  // first call fills it.
  if (proc_list_file_ == file) return;
  // ShowCurrentProcedure calls this with busy_ already set. Restoring the earlier value, not
  // false, keeps that caller's guard up.
  const bool was = busy_;
  busy_ = true;
  proc_list_->clear();
  for (const ListEntry& e : ProcListEntries(a_, file))
    proc_list_->addItem(ScreenText(e.Text), static_cast<int>(e.Data));
  proc_list_file_ = file;
  busy_ = was;
}

void HyperTextForm::UpdateIt() {
  ViewerState& s = State();
  s.File = s.RequestedFile;
  s.Proc = s.RequestedProc;
  ShowCurrentProcedure();
}

// Shows the place held in the state, which the caller must have set. It also serves to redraw the
// same place with another highlight or other colours, and then too the text returns to its top.
void HyperTextForm::ShowCurrentProcedure() {
  ViewerState& s = State();
  BusyCursor hourglass;
  busy_ = true;
  // GoBack ends here as well, so Push also receives the place that Back has just returned.
  s.History.Push(s.Proc);
  file_list_->setCurrentIndex(file_list_->findData(static_cast<int>(s.File)));
  // The list must belong to the right file before the procedure is looked up in it; findData gives
  // -1 for a missing entry, which leaves the box without a selection.
  FillProcList(s.File);
  proc_list_->setCurrentIndex(proc_list_->findData(static_cast<int>(s.Proc)));
  setWindowTitle(ScreenText(HypertextCaption(a_, s.File, s.Proc)));
  page_ = BuildHyperPage(a_, s.Indexes.Get(a_), s.Proc, s.Mark);
  vscroll_->setValue(0);
  hscroll_->setValue(0);
  UpdateScrollRanges();
  link_descr_->clear();
  link_file_->clear();
  busy_ = false;
  // If both bars were already at 0 they send no valueChanged, so the new page needs its own
  // repaint request.
  text_->update();
}

// Moves to a place and optionally changes the highlight. Null keeps the present highlight, so it
// stays while links are followed; the state changes only after the file has passed the check.
void HyperTextForm::ShowPlace(int32_t file, int32_t proc, const Highlight* highlight) {
  if (!CanShowHypertext(a_, file)) {
    ShowMessage(this, std::string(kNotViewableMessage), "", MsgIcon::Exclamation);
    return;
  }
  ViewerState& s = State();
  s.File = file;
  s.Proc = proc > 0 ? proc : a_.Files[file].FirstProc;
  if (highlight) {
    s.Mark = *highlight;
    s.Mark.Word = LowerCase(Trim(highlight->Word));
  }
  ShowCurrentProcedure();
}

void HyperTextForm::ChooseFile(int32_t file) {
  if (busy_ || file <= 0) return;
  State().File = file;
  FillProcList(file);
  if (proc_list_->count() > 0) {
    busy_ = true;
    proc_list_->setCurrentIndex(0);
    // Must be cleared before ChooseProc is called, which would otherwise return without showing
    // anything.
    busy_ = false;
    ChooseProc(proc_list_->itemData(0).toInt());
  } else {
    ShowCurrentProcedure();
  }
}

void HyperTextForm::ChooseProc(int32_t proc) {
  // Procedure indexes run from 1 to ProcCount inclusive.
  if (busy_ || proc <= 0 || proc > a_.ProcCount) return;
  State().Proc = proc;
  // The file is taken from the procedure, so that the two parts of the current place agree.
  State().File = a_.Procs[proc].FileIdx;
  ShowCurrentProcedure();
}

void HyperTextForm::GoBack() {
  ViewerState& s = State();
  const int32_t proc = s.History.Back();
  // An index out of range leaves the current place as it is.
  if (proc <= 0 || proc > a_.ProcCount) return;
  s.Proc = proc;
  s.File = a_.Procs[proc].FileIdx;
  ShowCurrentProcedure();
}

void HyperTextForm::ShowCalledBy(int32_t proc) {
  // The callers are listed only from analysis phase 2 on; before that the user gets a message in
  // place of a list.
  if (a_.AnalysisPhase < 2) {
    ShowMessage(this, std::string(kCallersNotAvailable), "", MsgIcon::Information);
    return;
  }
  if (proc <= 0 || proc > a_.ProcCount) return;
  ListSelectOptions options;
  options.Caption = "Procedures that call " + a_.Procs[proc].Name;
  for (const MenuEntry& e : CallerRows(a_, proc)) options.Rows.push_back({e.Text, e.Proc});
  ListSelectDialog dialog(this, options);
  if (auto* ok = dialog.findChild<QPushButton*>("OK")) ok->setText("&Show");
  // Owned by the dialog, so it is destroyed together with it at the end of this function.
  dialog.List()->setItemDelegate(new DialogTabStops({90}, &dialog));
  PlaceDialog(&dialog);
  if (ExecDialog(&dialog) != QDialog::Accepted) return;
  const int32_t chosen = dialog.Chosen();
  if (chosen > 0 && chosen <= a_.ProcCount) ShowPlace(a_.Procs[chosen].FileIdx, chosen, nullptr);
}

void HyperTextForm::FindProcedure() {
  // The finder's options are kept in the state, so they outlast this window.
  const int32_t proc = RunFindProc(this, a_, State().FindOptions);
  if (proc > 0 && proc <= a_.ProcCount) ShowPlace(a_.Procs[proc].FileIdx, proc, nullptr);
}

void HyperTextForm::ShowDetails() {
  const int32_t proc = CurrentProc();
  if (proc <= 0 || proc > a_.ProcCount) return;
  if (State().Details) {
    State().Details(proc);
    return;
  }
  // Qt deletes children with their parent and this form is deleted on closing, so the form's own
  // parent is preferred.
  ShowProcData(parentWidget() ? parentWidget() : this, a_, settings_, proc);
}

void HyperTextForm::CopyAll() {
  std::string text;
  // When CopyText returns false the clipboard keeps its contents.
  if (CopyText(a_, CurrentProc(), text)) SetClipboardText(ScreenText(text));
}

void HyperTextForm::ShowOptions() {
  ShowHypertextOptions(this, settings_);
}

// The index refers to the page now shown and loses its meaning when page_ is replaced. A link
// without a valid destination does nothing.
void HyperTextForm::ClickLink(int link_index) {
  if (link_index < 0 || static_cast<size_t>(link_index) >= page_.Links.size()) return;
  const int32_t dest = LinkDestination(a_, page_.Links[static_cast<size_t>(link_index)]);
  if (dest <= 0 || dest > a_.ProcCount) return;
  ShowPlace(a_.Procs[dest].FileIdx, dest, nullptr);
}

QMenu* HyperTextForm::PrepareLinkPopup(int link_index) {
  if (link_index < 0 || static_cast<size_t>(link_index) >= page_.Links.size()) return nullptr;
  const HyperLink link = page_.Links[static_cast<size_t>(link_index)];
  if (link.Kind == LinkTarget::Procedure) {
    if (link.Target <= 0 || link.Target > a_.ProcCount) return nullptr;
    const std::string name = a_.Procs[link.Target].Name;
    // The menu object is reused, so the items of the previous link are removed first.
    proc_popup_->clear();
    QAction* decl = proc_popup_->addAction(ScreenText("&Declaration of " + name));
    decl->setObjectName("mProcDecl");
    connect(decl, &QAction::triggered, this, [this, link_index] { ClickLink(link_index); });
    QAction* refs = proc_popup_->addAction(ScreenText("&References to " + name + "..."));
    refs->setObjectName("mProcRef");
    const int32_t target = link.Target;
    connect(refs, &QAction::triggered, this, [this, target] { ShowCalledBy(target); });
    return proc_popup_;
  }
  if (link.Kind != LinkTarget::GlobalIdent && link.Kind != LinkTarget::LocalIdent) return nullptr;
  const bool is_local = link.Kind == LinkTarget::LocalIdent;
  // Local and global identifiers live in separate tables, each with its own count, so the index
  // must be checked against the right one.
  const int32_t count = is_local ? a_.LocalIdentCount : a_.GlobalIdentCount;
  if (link.Target <= 0 || link.Target > count) return nullptr;
  const IdentRec& ident = is_local ? a_.LocalIdents[link.Target] : a_.GlobalIdents[link.Target];
  Highlight mark;
  mark.Word = ident.Name;
  mark.IsLocal = is_local;
  mark.Ident = link.Target;

  ident_popup_->clear();
  QAction* decl = ident_popup_->addAction("&Declaration");
  decl->setObjectName("mIdentDecl");
  const int32_t dest = LinkDestination(a_, link);
  // The actions run after this function has returned, so the destination and the highlight are
  // captured by value. ShowPlace copies the highlight into the state.
  connect(decl, &QAction::triggered, this, [this, dest, mark] {
    if (dest > 0 && dest <= a_.ProcCount) ShowPlace(a_.Procs[dest].FileIdx, dest, &mark);
  });
  QAction* hl = ident_popup_->addAction("&Highlight");
  hl->setObjectName("mIdentHighlight");
  connect(hl, &QAction::triggered, this,
          [this, mark] { ShowPlace(CurrentFile(), CurrentProc(), &mark); });
  ident_popup_->addSeparator();
  const std::vector<MenuEntry> refs = ReferenceMenu(a_, is_local, link.Target);
  for (size_t i = 0; i < refs.size(); ++i) {
    QAction* act = ident_popup_->addAction(ScreenText(refs[i].Text));
    act->setObjectName(QStringLiteral("mIdentRef(%1)").arg(i));
    const int32_t holder = refs[i].Proc;
    // Such a row stays visible in the menu but is connected to nothing.
    if (holder <= 0 || holder > a_.ProcCount) continue;  // "<Further references not in menu>"
    connect(act, &QAction::triggered, this,
            [this, holder, mark] { ShowPlace(a_.Procs[holder].FileIdx, holder, &mark); });
  }
  if (refs.empty()) {
    // The list always has its first item; with no reference it does nothing.
    QAction* act = ident_popup_->addAction("&Reference");
    act->setObjectName("mIdentRef(0)");
    act->setEnabled(false);
  }
  return ident_popup_;
}

void HyperTextForm::MouseAt(const QPoint& pos) {
  int32_t column = 0, line = 0;
  // The same conversion and scroll values as in mousePressEvent, so the link described is the one
  // a click would take.
  CellAt(pos.x(), pos.y(), text_->CellWidth(), text_->CellHeight(), hscroll_->value(),
         vscroll_->value(), column, line);
  const int i = FindLinkAt(page_, line, column);
  if (i < 0) {
    text_->unsetCursor();
    link_descr_->clear();
    link_file_->clear();
    return;
  }
  text_->setCursor(Qt::PointingHandCursor);
  const HyperLink& link = page_.Links[static_cast<size_t>(i)];
  const LinkTexts t = DescribeLink(a_, link, LinkWord(page_, link), CurrentFile());
  link_descr_->setText(ScreenText(t.Descr));
  link_file_->setText(ScreenText(t.File));
}

bool HyperTextForm::HandleScrollKey(QKeyEvent* key) {
  // Arrow and page keys of the numeric keypad carry an extra modifier, which would make the
  // comparisons below fail.
  const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::AltModifier && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
    // Alt+Down goes to the next procedure in the list and Alt+Up to the previous one. At either
    // end nothing moves, but the key still counts as handled.
    const int i = proc_list_->currentIndex() + (key->key() == Qt::Key_Down ? 1 : -1);
    if (i >= 0 && i < proc_list_->count()) {
      busy_ = true;
      proc_list_->setCurrentIndex(i);
      busy_ = false;
      ChooseProc(proc_list_->itemData(i).toInt());
    }
    return true;
  }
  // A QScrollBar also steps on Left and Right whatever its orientation, so without this the
  // vertical bar would scroll the text by lines.
  if (mods == Qt::NoModifier && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
    hscroll_->setValue(hscroll_->value() + (key->key() == Qt::Key_Right ? 1 : -1));
    return true;
  }
  if (mods == Qt::ControlModifier &&
      (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
    const int step = hscroll_->pageStep();
    hscroll_->setValue(hscroll_->value() + (key->key() == Qt::Key_PageDown ? step : -step));
    return true;
  }
  // Keys not taken here, such as Up, Down and plain PageDown, go on to the vertical bar itself.
  return false;
}

bool HyperTextForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == vscroll_ && event->type() == QEvent::KeyPress) {
    if (HandleScrollKey(static_cast<QKeyEvent*>(event))) return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void HyperTextForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

void HyperTextForm::closeEvent(QCloseEvent* event) {
  // Minimized is tested first because Qt can report a window as minimized and maximized at once.
  const WindowState state = isMinimized()   ? WindowState::Minimized
                            : isMaximized() ? WindowState::Maximized
                                            : WindowState::Normal;
  SaveWindowPosition(settings_, kFormName, GeometryInTwips(geometry()), state, true);
  QMainWindow::closeEvent(event);
}

}  // namespace korvalin
