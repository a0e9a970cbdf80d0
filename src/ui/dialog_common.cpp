#include "ui/dialog_common.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include "engine/text_routines.h"
#include "platform/look.h"
#include "platform/message_box.h"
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
  return QString::fromStdString(DisplayUtf8(table_text));
}

std::string TableText(const QString& screen_text) {
  std::string out;
  const QList<uint> points = screen_text.toUcs4();
  for (uint cp : points) {
    std::string one;
    if (Utf8ToWindows1252(
            QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1).toStdString(), one))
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
  dialog->move(area.left() + std::max(0, (area.width() - size.width()) / 2),
               area.top() + std::max(0, (area.height() - size.height()) / 2));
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
}

int32_t SelectedItemData(const QListWidget* list) {
  const QListWidgetItem* item = list->currentItem();
  if (!item || !item->isSelected()) return 0;
  return item->data(Qt::UserRole).toInt();
}

DialogTabStops::DialogTabStops(std::vector<int> stops_dlu, QObject* parent)
    : QStyledItemDelegate(parent), stops_(std::move(stops_dlu)) {
  // Columns are cut to fit: the list never scrolls sideways.
  if (auto* view = qobject_cast<QAbstractItemView*>(parent))
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  const double dlu = fm.averageCharWidth() / 4.0;
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.state & QStyle::State_Selected ? opt.palette.color(QPalette::HighlightedText)
                                                     : opt.palette.color(QPalette::Text));
  const QRect r = opt.rect.adjusted(2, 0, -2, 0);
  const QStringList parts = text.split('\t');
  // Column i starts at stop i - 1 and is cut (with an ellipsis) short of
  // stop i, so that a long name never pushes the next columns out of line;
  // the last column runs to the right edge.
  const int gap = fm.horizontalAdvance(' ');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (k > stops_.size()) break;
    const int x = k == 0 ? r.left() : r.left() + static_cast<int>(stops_[k - 1] * dlu);
    const int end =
        k < stops_.size() ? r.left() + static_cast<int>(stops_[k] * dlu) - gap : r.right();
    if (end <= x) continue;
    const QString shown = fm.elidedText(parts[i], Qt::ElideRight, end - x);
    painter->drawText(QRect(x, r.top(), end - x, r.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  }
  painter->restore();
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
