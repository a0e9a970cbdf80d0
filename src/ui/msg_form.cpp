#include "ui/msg_form.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "platform/look.h"
#include "ui/main_window_logic.h"

namespace korvalin {

MsgForm::MsgForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("MsgForm");
  setWindowTitle("Display");
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("Text");
  text_->setFont(FixedFont(9));
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setTabStopDistance(8 * QFontMetricsF(text_->font()).horizontalAdvance(' '));
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text box keeps its offset from the left and top edges and the same
  // margin on the right and at the bottom whatever the window's size.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(text_);
  resize(Twips(9600), Twips(6600));
}

void MsgForm::SetText(const QString& text) {
  QString t = text;
  t.replace("\r\n", "\n");
  // Report columns line up: the tab stop follows the widest cell.
  const int stop = PlainDisplayTabStop(t.toStdString());
  text_->setTabStopDistance(stop * QFontMetricsF(text_->font()).horizontalAdvance(' '));
  text_->setPlainText(t);
  text_->moveCursor(QTextCursor::Start);
}

QString MsgForm::Text() const {
  return text_->toPlainText();
}

}  // namespace korvalin
