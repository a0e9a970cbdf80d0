/*
 * Paints one display's lines on a canvas and scrolls by repainting: both scroll bars only hold
 * numbers, the first line and the first column shown, and each change makes the canvas redraw
 * itself from them. The form holds a pointer to the caller's lines, not a copy, so Clear has to be
 * called before that vector changes or goes. Slot 0 of the vector is not a line, and painting,
 * copying and the vertical scroll range all count from 1.
 */
#include "ui/xmessage_form.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/clipboard.h"
#include "platform/look.h"
#include "platform/text.h"

namespace korvalin {

class XMessageCanvas : public QWidget {
 public:
  explicit XMessageCanvas(XMessageForm* form) : QWidget(form), form_(form) {
    setObjectName("Canvas");
    setAutoFillBackground(true);
    SetBackground(this, Qt::white);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // Every report starts in the normal font; a line's size and font name
    // stay in force for the lines after it until another line changes them.
    QString family = QStringLiteral("Courier New");
    double size = 10;
    int y = 2;
    const int column = form_->h_scroll_->value();
    // Stops at count_, at the end of the vector or below the canvas edge, whichever comes first,
    // so only visible lines are drawn.
    for (int32_t i = std::max(1, form_->v_scroll_->value());
         i <= form_->count_ && i < static_cast<int32_t>(form_->Lines().size()) && y < height();
         ++i) {
      const EnhancedLine& line = form_->Lines()[static_cast<size_t>(i)];
      if (line.FontSize > 0) size = line.FontSize;
      // A blank name, or one starting with a NUL, leaves the current font name in force.
      const std::string name = TrimRight(line.FontName);
      if (!name.empty() && name[0] != '\0') family = FromAnsi(name);
      const QFont font = ReportFont(family, size, line.Bold != 0, line.Italic != 0);
      p.setFont(font);
      const QFontMetrics fm(font);
      if (line.Separator != 0) {
        const int mid = y + fm.height() / 2;
        p.drawLine(2, mid, width() - 2, mid);
      } else {
        // Cut to 100 characters first, then the scrolled columns are dropped: at column 30 at most
        // 70 characters are drawn.
        QString text = FromAnsi(line.Text).left(XMessageForm::kLineWidth);
        p.drawText(2, y + fm.ascent(), text.mid(column));
      }
      y += fm.height();
    }
  }

 private:
  XMessageForm* form_;
};

XMessageForm::XMessageForm(int display_number, QWidget* parent)
    : QWidget(parent, Qt::Window), number_(display_number) {
  setObjectName("XMessageForm");
  setWindowTitle(QStringLiteral("Display #%1").arg(display_number));
  setFocusPolicy(Qt::StrongFocus);
  auto* bar = new QMenuBar(this);
  QAction* copy = bar->addAction("&Copy");
  copy->setObjectName("mCopy");
  QAction* close_item = bar->addAction("C&lose");
  close_item->setObjectName("mClose");
  connect(copy, &QAction::triggered, this, [this] { Copy(); });
  connect(close_item, &QAction::triggered, this, &QWidget::close);
  canvas_ = new XMessageCanvas(this);
  v_scroll_ = new QScrollBar(Qt::Vertical, this);
  v_scroll_->setObjectName("vScroll");
  h_scroll_ = new QScrollBar(Qt::Horizontal, this);
  h_scroll_->setObjectName("hScroll");
  v_scroll_->setRange(1, 10);
  h_scroll_->setRange(0, kLineWidth);
  h_scroll_->setPageStep(10);
  // Without focus the bars cannot take the arrow and page keys, which the form handles in
  // keyPressEvent.
  v_scroll_->setFocusPolicy(Qt::NoFocus);
  h_scroll_->setFocusPolicy(Qt::NoFocus);
  connect(v_scroll_, &QScrollBar::valueChanged, canvas_, qOverload<>(&QWidget::update));
  connect(h_scroll_, &QScrollBar::valueChanged, canvas_, qOverload<>(&QWidget::update));
  // Wide enough for a whole line of 100 characters, where the screen allows.
  const QFontMetrics fm(ReportFont("Courier New", 10));
  int width = fm.horizontalAdvance(QString(kLineWidth, 'W')) + v_scroll_->sizeHint().width() + 16;
  if (QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  // The lower limit is applied last, so it wins over the screen limit of nine tenths.
  resize(std::max(width, Twips(9600)), Twips(6600));
}

void XMessageForm::Clear() {
  lines_ = nullptr;
  count_ = 0;
  canvas_->update();
}

void XMessageForm::ShowLines(const std::vector<EnhancedLine>& lines, int32_t count) {
  lines_ = &lines;
  count_ = std::min<int32_t>(count, static_cast<int32_t>(lines.size()) - 1);
  if (count_ < 0) count_ = 0;
  v_scroll_->setRange(1, count_ > 10 ? count_ - 10 : 10);
  v_scroll_->setValue(1);
  h_scroll_->setValue(0);
  canvas_->update();
}

// Gives a shared empty vector when there is none, so callers can read the size without testing
// lines_.
const std::vector<EnhancedLine>& XMessageForm::Lines() const {
  static const std::vector<EnhancedLine> kNone;
  return lines_ ? *lines_ : kNone;
}

QString XMessageForm::CopyText() const {
  QString out;
  const std::vector<EnhancedLine>& lines = Lines();
  for (int32_t i = 1; i <= count_ && i < static_cast<int32_t>(lines.size()); ++i) {
    if (i > 1) out += QStringLiteral("\r\n");
    out += FromAnsi(TrimRight(lines[static_cast<size_t>(i)].Text));
  }
  return out;
}

void XMessageForm::Copy() {
  SetClipboardText(CopyText());
}

// Runs at each resize. A page is the rows that fit less 3, so some lines stay in view: a canvas of
// 400 pixels with rows of 16 fits 25 and pages by 22.
void XMessageForm::Layout() {
  if (isMinimized()) return;
  const int left = 4;
  QMenuBar* bar = findChild<QMenuBar*>();
  const int bar_height = bar ? bar->sizeHint().height() : 0;
  if (bar) bar->setGeometry(0, 0, width(), bar_height);
  const int canvas_top = bar_height + 4;
  const int sw = v_scroll_->sizeHint().width();
  const int sh = h_scroll_->sizeHint().height();
  const int cw = std::max(10, width() - 2 * left - sw);
  const int ch = std::max(10, height() - canvas_top - sh - 4);
  canvas_->setGeometry(left, canvas_top, cw, ch);
  v_scroll_->setGeometry(left + cw, canvas_top, sw, ch);
  h_scroll_->setGeometry(left, canvas_top + ch, cw, sh);
  const QFontMetrics fm(ReportFont("Courier New", 10));
  v_scroll_->setPageStep(std::max(1, ch / std::max(1, fm.height()) - 3));
}

void XMessageForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void XMessageForm::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  QScrollBar* v = v_scroll_;
  QScrollBar* h = h_scroll_;
  auto page_back = [](QScrollBar* s) {
    const int lo = std::max(1, s->minimum());
    s->setValue(s->value() - s->pageStep() >= lo ? s->value() - s->pageStep() : s->minimum());
  };
  auto page_forward = [](QScrollBar* s) {
    s->setValue(std::min(s->value() + s->pageStep(), s->maximum()));
  };
  switch (event->key()) {
    case Qt::Key_C:
    case Qt::Key_Insert:
      if (ctrl) Copy();
      break;
    case Qt::Key_Escape:
      close();
      break;
    case Qt::Key_Left:
      if (h->value() > h->minimum()) h->setValue(h->value() - 1);
      break;
    case Qt::Key_Right:
      if (h->value() < h->maximum()) h->setValue(h->value() + 1);
      break;
    case Qt::Key_Up:
      if (v->value() > 1) v->setValue(v->value() - 1);
      break;
    case Qt::Key_Down:
      if (v->value() < v->maximum()) v->setValue(v->value() + 1);
      break;
    case Qt::Key_Home:
      v->setValue(v->minimum());
      h->setValue(h->minimum());
      break;
    case Qt::Key_End:
      v->setValue(v->maximum());
      break;
    case Qt::Key_PageUp:
      page_back(ctrl ? h : v);
      break;
    case Qt::Key_PageDown:
      page_forward(ctrl ? h : v);
      break;
    // Returns before accept(), leaving the decision on other keys to the base class.
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace korvalin
