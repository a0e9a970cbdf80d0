#include "ui/dialog_common.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <cmath>
#include <optional>

#include "engine/code_page.h"
#include "engine/text_routines.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/help_window.h"

namespace korvalin {

namespace {

DialogDriver& Driver() {
  static DialogDriver driver;
  return driver;
}

QColor ToQColor(Rgb c) {
  return QColor(c.R, c.G, c.B);
}

}  // namespace

QString ScreenText(const std::string& table_text) {
  return QString::fromStdString(MixedTextToUtf8(table_text, ScreenCodePage()));
}

std::string TableText(const QString& screen_text) {
  std::string out;
  const QList<uint> points = screen_text.toUcs4();
  for (uint cp : points) {
    std::string one;
    if (Utf8ToCodePage(QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toStdString(),
                       ScreenCodePage(), one))
      out += one;
    else
      out += '\x7f';
  }
  return out;
}

void InitDialog(QDialog* dialog, const char* name, const char* caption, int width_twips,
                int height_twips, int help_context, bool control_box) {
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setWindowTitle(QString::fromLatin1(caption));
  dialog->setFont(WindowFont(true));
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
  if (control_box) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  dialog->setWindowFlags(flags);
  SetDialogSize(dialog, width_twips, height_twips);
  if (help_context > 0) dialog->setProperty("helpContext", help_context);
  // Modal to its window only, so that the help window stays usable.
  if (dialog->parentWidget()) dialog->setWindowModality(Qt::WindowModal);
  InstallHelpKey(dialog);
}

void InstallHelpKey(QWidget* window) {
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), window);
  QObject::connect(help, &QShortcut::activated, window, [window] {
    QWidget* focus = window->focusWidget();
    ShowHelpContext(HelpContextOf(focus ? focus : window));
  });
}

void PlaceControl(QWidget* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(TwipsRect(left, top, width, height));
}

QPushButton* DialogButton(QWidget* parent, const char* name, const char* caption, int left, int top,
                          int width, int height) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  PlaceControl(b, name, left, top, width, height);
  b->setAutoDefault(false);
  return b;
}

QLabel* DialogLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                    int width, int height) {
  auto* l = new QLabel(QString::fromLatin1(caption), parent);
  PlaceControl(l, name, left, top, width, height);
  return l;
}

void SetDialogSize(QDialog* dialog, int width_twips, int height_twips) {
  // A fixed dialog frame takes about 120 twips of the width and 405 of the
  // height (caption and borders).
  dialog->setFixedSize(Twips(width_twips - 120), Twips(height_twips - 405));
}

void PlaceDialog(QDialog* dialog) {
  QScreen* screen = nullptr;
  if (QWidget* p = dialog->parentWidget()) screen = p->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = dialog->frameGeometry().size().expandedTo(dialog->size());
  // Over the middle of the window that opened it, else of the screen; kept
  // on the screen.
  QRect over = area;
  if (QWidget* p = dialog->parentWidget()) over = p->window()->frameGeometry();
  QPoint at(over.left() + (over.width() - size.width()) / 2,
            over.top() + (over.height() - size.height()) / 2);
  at.setX(std::max(area.left(), std::min(at.x(), area.right() - size.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - size.height())));
  dialog->move(at);
}

QPoint CascadedPlace(const QWidget* window, int step) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return window->pos();
  const QRect area = screen->availableGeometry();
  QPoint at(area.left() + std::max(0, (area.width() - window->width()) / 2),
            area.top() + std::max(0, (area.height() - window->height()) / 2));
  if (const QWidget* owner = window->parentWidget())
    at = owner->window()->frameGeometry().topLeft() + QPoint(step * Twips(450), step * Twips(450));
  at.setX(std::max(area.left(), std::min(at.x(), area.right() - window->width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - window->height())));
  return at;
}

void ApplyDialogColours(QDialog* dialog, Rgb design, bool dull_gray) {
  SetBackground(dialog, ToQColor(DialogBackground(design, dull_gray)));
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    if (w->property("tag").toInt() == 95)
      SetBackground(w, ToQColor(DialogPanelBackground(dull_gray)));
  }
}

void FillDialogList(QListWidget* list, const std::vector<DialogListRow>& rows) {
  list->clear();
  for (const DialogListRow& row : rows) {
    auto* item = new QListWidgetItem(ScreenText(row.Text), list);
    item->setData(Qt::UserRole, row.ItemData);
  }
  if (DialogTabStops* stops = TabStopsOf(list)) stops->Fit(list);
}

int32_t SelectedItemData(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  if (!item || !item->isSelected()) return 0;
  return item->data(Qt::UserRole).toInt();
}

DialogTabStops::DialogTabStops(std::vector<int> stops_dlu, QObject* parent)
    : QStyledItemDelegate(parent), stops_(std::move(stops_dlu)) {
  // Columns are cut to fit: the list never scrolls sideways.
  if (auto* view = qobject_cast<QAbstractItemView*>(parent)) {
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->installEventFilter(this);
  }
}

DialogTabStops* TabStopsOf(const QListWidget* list) {
  return list ? dynamic_cast<DialogTabStops*>(list->itemDelegate()) : nullptr;
}

std::vector<int> DialogTabStops::DesignedStarts(const QFontMetrics& fm) const {
  const double dlu = fm.averageCharWidth() / 4.0;
  std::vector<int> starts;
  for (int stop : stops_) starts.push_back(static_cast<int>(stop * dlu));
  return starts;
}

bool DialogTabStops::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize)
    if (auto* list = qobject_cast<QListWidget*>(watched)) Fit(list);
  return QStyledItemDelegate::eventFilter(watched, event);
}

namespace {

// A text's width in whole pixels, rounded up: the eliding that paints the
// cells measures in fractions of a pixel, and a cell given its rounded-down
// width would lose its last letter to an ellipsis.
int TextWidth(const QFontMetricsF& fm, const QString& text) {
  return static_cast<int>(std::ceil(fm.horizontalAdvance(text)));
}

}  // namespace

std::vector<std::vector<int>> DialogTabStops::CellWidths(const QListWidget* list) const {
  const QFontMetricsF fm(list->font());
  std::vector<std::vector<int>> widths;
  widths.reserve(static_cast<size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) {
    std::vector<int> row;
    for (const QString& cell : list->item(i)->text().split('\t'))
      row.push_back(TextWidth(fm, cell));
    widths.push_back(std::move(row));
  }
  return widths;
}

std::vector<int> DialogTabStops::HeadingWidths() const {
  std::vector<int> heading_widths;
  for (QLabel* h : headings_)
    heading_widths.push_back(TextWidth(QFontMetricsF(h->font()), h->text()));
  return heading_widths;
}

namespace {

// The list's width less the room its text has.
int ListChrome(const QListWidget* list) {
  return list->width() - list->contentsRect().width() +
         list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) +
         2 * kListTextMargin;
}

}  // namespace

int DialogTabStops::NeededListWidth(const QListWidget* list) const {
  const QFontMetrics fm(list->font());
  const int gap = fm.horizontalAdvance(QStringLiteral("  "));
  return NeededTextWidth(CellWidths(list), HeadingWidths(), gap) + ListChrome(list);
}

void DialogTabStops::Fit(QListWidget* list) {
  const QFontMetrics fm(list->font());
  const int gap = fm.horizontalAdvance(QStringLiteral("  "));
  // The viewport's width is not final before the list is shown: take the
  // list's inside less a vertical scroll bar.
  const int text_width = list->width() - ListChrome(list);
  const std::vector<std::vector<int>> widths = CellWidths(list);
  // Long names are cut rather than a column lost, never below eight
  // characters; the lines that are cut show whole in their tooltips.
  starts_ = FitColumnsToWidth(widths, HeadingWidths(), DesignedStarts(fm), gap, text_width,
                              fm.averageCharWidth() * 8);
  for (int i = 0; i < list->count(); ++i) {
    QListWidgetItem* item = list->item(i);
    const bool cut = LineIsCut(widths[static_cast<size_t>(i)], starts_, gap, text_width);
    item->setToolTip(cut ? QString(item->text()).replace('\t', QStringLiteral("   ")) : QString());
  }
  // The headings sit over their columns, in the list's parent.
  const int left = list->x() + list->frameWidth() + kListTextMargin;
  for (size_t c = 0; c < headings_.size(); ++c) {
    QLabel* h = headings_[c];
    const int x = c < starts_.size() ? starts_[c] : 0;
    const int end = c + 1 < starts_.size() ? starts_[c + 1] : text_width;
    h->setGeometry(left + x, list->y() - h->height(), std::max(0, end - x), h->height());
    h->setVisible(x < text_width);
  }
  list->viewport()->update();
}

std::optional<DialogTabStops::Cell> DialogTabStops::ShownCell(const QFontMetrics& fm,
                                                              const QString& text, size_t column,
                                                              int left, int right) const {
  // Column i starts at its start and is cut (with an ellipsis) short of the
  // next one, so that a long name never pushes the next columns out of line;
  // the last column runs to the right edge. Before Fit the designed stops
  // hold: column i from stop i - 1, the columns past the last stop dropped.
  std::vector<int> starts = starts_;
  if (starts.empty()) {
    starts = DesignedStarts(fm);
    starts.insert(starts.begin(), 0);
  }
  if (column >= starts.size()) return std::nullopt;
  const int gap = fm.horizontalAdvance(' ');
  const int x = left + starts[column];
  const int end = column + 1 < starts.size() ? left + starts[column + 1] - gap : right;
  if (end <= x) return std::nullopt;
  return Cell{x, end - x, fm.elidedText(text, Qt::ElideRight, end - x)};
}

QString DialogTabStops::ShownText(const QListWidget* list, int row, int column) const {
  const QStringList parts = list->item(row)->text().split('\t');
  if (column < 0 || column >= parts.size()) return {};
  const std::optional<Cell> cell =
      ShownCell(QFontMetrics(list->font()), parts[column], static_cast<size_t>(column),
                kListTextMargin, list->viewport()->width() - kListTextMargin);
  return cell ? cell->Text : QString();
}

void DialogTabStops::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  opt.text.clear();
  const QWidget* w = opt.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
  const QFontMetrics fm(opt.font);
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                     : opt.palette.color(QPalette::Text));
  const QRect r = opt.rect.adjusted(kListTextMargin, 0, -kListTextMargin, 0);
  const QStringList parts = text.split('\t');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    // QRect::right() is the last pixel inside; the text may end just past it.
    const std::optional<Cell> cell =
        ShownCell(fm, parts[i], static_cast<size_t>(i), r.left(), r.left() + r.width());
    if (!cell) continue;
    painter->drawText(QRect(cell->Left, r.top(), cell->Width, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cell->Text);
  }
  painter->restore();
}

namespace {

// Applies the grow rules on every resize of the client area.
class GrowFilter : public QObject {
 public:
  GrowFilter(QWidget* client, const std::vector<GrowRule>& rules)
      : QObject(client), designed_(client->size()) {
    for (const GrowRule& r : rules)
      if (auto* w = client->findChild<QWidget*>(QString::fromLatin1(r.name)))
        entries_.push_back({w, w->geometry(), r});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) {
      const QSize now = static_cast<QWidget*>(watched)->size();
      const int dx = std::max(0, now.width() - designed_.width());
      const int dy = std::max(0, now.height() - designed_.height());
      for (const Entry& e : entries_) {
        if (!e.widget) continue;
        const GrowRule& r = e.rule;
        e.widget->setGeometry(e.designed.x() + static_cast<int>(r.move_x * dx),
                              e.designed.y() + static_cast<int>(r.move_y * dy),
                              e.designed.width() + static_cast<int>(r.grow_x * dx),
                              e.designed.height() + static_cast<int>(r.grow_y * dy));
      }
    }
    return false;
  }

 private:
  struct Entry {
    QPointer<QWidget> widget;
    QRect designed;
    GrowRule rule;
  };
  QSize designed_;
  std::vector<Entry> entries_;

 public:
  // The share of the window's growth in width that `w` takes, or nothing
  // when no rule names it.
  std::optional<double> ShareX(const QWidget* w) const {
    for (const Entry& e : entries_)
      if (e.widget == w) return e.rule.grow_x;
    return std::nullopt;
  }
};

// The share of its window's growth in width that a control takes: 1 for a
// control that is the window's client itself, else its grow rule's (0 when
// none names it).
double GrowShareX(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    for (const QObject* o : p->children())
      if (auto* f = dynamic_cast<const GrowFilter*>(o))
        if (std::optional<double> share = f->ShareX(w)) return *share;
  return 0;
}

}  // namespace

void FitWidthToLists(QWidget* window, const std::vector<QListWidget*>& lists, bool shrink) {
  // A hidden window's controls take their places only when it is shown:
  // fit it then, from the places they have.
  if (!window->isVisible()) {
    QTimer::singleShot(0, window, [window, lists, shrink] {
      if (window->isVisible()) FitWidthToLists(window, lists, shrink);
    });
    return;
  }
  // How much wider the window must be for each list: what the list misses,
  // over its share of the window's growth.
  std::optional<int> missing;
  for (const QListWidget* list : lists)
    if (const DialogTabStops* tabs = TabStopsOf(list)) {
      const double share = GrowShareX(list);
      if (share <= 0) continue;
      const int m = tabs->NeededListWidth(list) - list->width();
      // (+1: the grow rules round each control's share down)
      const int grow = static_cast<int>(std::ceil(m / share)) + (share < 1 ? 1 : 0);
      missing = missing ? std::max(*missing, grow) : grow;
    }
  if (!missing || *missing == 0 || (*missing < 0 && !shrink)) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  const int least = std::max(window->minimumWidth(), window->minimumSizeHint().width());
  int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
  // A window whose least width is more than that (a small screen) may take
  // the rest of the screen's width, its frame on the screen too.
  if (screen && least > most)
    most = screen->availableGeometry().width() - (window->frameGeometry().width() - window->width());
  int width = window->width() + *missing;
  // Wider only up to the screen's limit (a window already wider stays so),
  // narrower only down to its least width.
  if (*missing > 0) width = std::min(width, std::max(most, window->width()));
  width = std::max(width, least);
  if (width == window->width()) return;
  window->resize(width, window->height());
  // The client (and with it the lists) follows now, not at the next layout
  // pass, so that a second fit before that sees the lists' new widths.
  if (QLayout* layout = window->layout()) layout->activate();
  // A window grown past the screen's right edge moves back onto it.
  if (screen && *missing > 0) {
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    if (frame.right() > area.right())
      window->move(std::max(area.left(), window->x() - (frame.right() - area.right())),
                   window->y());
  }
}

void AllowGrowing(QWidget* window, QWidget* client, const std::vector<GrowRule>& rules) {
  const QSize designed = client->size();
  client->setMinimumSize(designed);
  client->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  client->installEventFilter(new GrowFilter(client, rules));
  window->setWindowFlags((window->windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint) |
                         Qt::WindowMaximizeButtonHint);
}

void ShowComboEntriesWhole(QComboBox* box) {
  QAbstractItemView* view = box->view();
  const QFontMetricsF fm(view->font());
  int widest = 0;
  for (int i = 0; i < box->count(); ++i) widest = std::max(widest, TextWidth(fm, box->itemText(i)));
  QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
  const int most = screen ? screen->availableGeometry().width() * 9 / 10 : 1200;
  const int chrome = 2 * view->frameWidth() +
                     view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view) +
                     view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) * 2 +
                     fm.averageCharWidth() * 2;
  view->setMinimumWidth(std::min(most, widest + static_cast<int>(chrome)));
  // The room the box gives its current entry.
  QStyleOptionComboBox opt;
  opt.initFrom(box);
  opt.editable = box->isEditable();
  opt.frame = box->hasFrame();
  const QRect field =
      box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
  const QString current = box->currentText();
  box->setToolTip(TextWidth(QFontMetricsF(box->font()), current) > field.width() ? current
                                                                                 : QString());
}

void SetDialogDriver(DialogDriver driver) {
  Driver() = std::move(driver);
}

int ExecDialog(QDialog* dialog) {
  if (Driver()) {
    DialogDriver driver = Driver();
    QTimer::singleShot(0, dialog, [dialog, driver] { driver(dialog); });
  }
  return dialog->exec();
}

MsgResult MessageBoxHost::Message(const std::string& text, const std::string& title, MsgIcon icon,
                                  MsgButtons buttons) {
  return ShowMessage(parent_, text, title, icon, buttons);
}

}  // namespace korvalin
