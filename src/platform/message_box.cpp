/*
 * Puts a question to the user and reduces the outcome to a MsgResult, or to true or false for
 * AskToWrite. Both kinds of box ask the installed answerer first; when there is one, no widget is
 * created and its reply is returned as it stands. Otherwise a QMessageBox runs modally, with an
 * arrow pushed over a busy pointer for that time. The pointer functions at the end use the same
 * stack of override cursors in QApplication, so pushes and pops must pair up.
 */
#include "platform/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "platform/text.h"

namespace korvalin {

namespace {

// The one answerer of the process, created on first use and handed out by reference so that
// SetMessageAnswerer can assign to it. While it is an empty function it tests false and real boxes
// appear.
MessageAnswerer& Answerer() {
  static MessageAnswerer answerer;
  return answerer;
}

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Stop:
      return QMessageBox::Critical;
    case MsgIcon::Exclamation:
      return QMessageBox::Warning;
    case MsgIcon::Question:
      return QMessageBox::Question;
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void SetMessageAnswerer(MessageAnswerer answerer) {
  Answerer() = std::move(answerer);
}

MsgResult DefaultAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::AbortRetryIgnore:
      return MsgResult::Ignore;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
      return MsgResult::Yes;
    case MsgButtons::RetryCancel:
      return MsgResult::Retry;
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
      break;
  }
  return MsgResult::OK;
}

// Decodes both byte strings with FromAnsi, so text that is not valid UTF-8 is read in the current
// screen code page.
MsgResult ShowMessage(QWidget* parent, const std::string& text, const std::string& title,
                      MsgIcon icon, MsgButtons buttons) {
  return ShowMessage(parent, FromAnsi(text), FromAnsi(title), icon, buttons);
}

MsgResult ShowMessage(QWidget* parent, const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons) {
  const QString caption = title.isEmpty() ? QStringLiteral("Korvalin") : title;
  // The answerer gets the caption after the default was filled in, so it sees "Korvalin" where the
  // caller passed an empty title.
  if (Answerer()) return Answerer()(MessageRequest{text, caption, icon, buttons});

  QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, parent);
  struct Choice {
    QMessageBox::StandardButton button;
    MsgResult result;
  };
  // Pairs each Qt button with the result it stands for. The first entry of a set becomes the
  // default button, so the order here decides what Enter does.
  std::vector<Choice> choices;
  switch (buttons) {
    case MsgButtons::OK:
      choices = {{QMessageBox::Ok, MsgResult::OK}};
      break;
    case MsgButtons::OKCancel:
      choices = {{QMessageBox::Ok, MsgResult::OK}, {QMessageBox::Cancel, MsgResult::Cancel}};
      break;
    case MsgButtons::YesNo:
      choices = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}};
      break;
    case MsgButtons::YesNoCancel:
      choices = {{QMessageBox::Yes, MsgResult::Yes},
                 {QMessageBox::No, MsgResult::No},
                 {QMessageBox::Cancel, MsgResult::Cancel}};
      break;
    case MsgButtons::AbortRetryIgnore:
      choices = {{QMessageBox::Abort, MsgResult::Abort},
                 {QMessageBox::Retry, MsgResult::Retry},
                 {QMessageBox::Ignore, MsgResult::Ignore}};
      break;
    case MsgButtons::RetryCancel:
      choices = {{QMessageBox::Retry, MsgResult::Retry}, {QMessageBox::Cancel, MsgResult::Cancel}};
      break;
  }
  for (const Choice& c : choices) box.addButton(c.button);
  box.setDefaultButton(choices.front().button);
  // A box shown while the hourglass is up must still take clicks.
  const bool busy = QApplication::overrideCursor() != nullptr;
  // Override cursors form a stack: the arrow goes on top of the hourglass, and the pop after
  // exec() brings the hourglass back.
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy) QApplication::restoreOverrideCursor();
  const auto clicked = box.standardButton(box.clickedButton());
  for (const Choice& c : choices)
    if (c.button == clicked) return c.result;
  // Closed with Escape or the title bar: the cancelling button.
  if (buttons == MsgButtons::YesNoCancel || buttons == MsgButtons::OKCancel ||
      buttons == MsgButtons::RetryCancel)
    return MsgResult::Cancel;
  if (buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Abort;
  if (buttons == MsgButtons::YesNo) return MsgResult::No;
  return MsgResult::OK;
}

bool AskToWrite(QWidget* parent, const QString& text, const QString& accept_caption, MsgIcon icon) {
  const QString caption = QStringLiteral("Korvalin");
  if (Answerer())
    return Answerer()(MessageRequest{text, caption, icon, MsgButtons::OKCancel, accept_caption}) ==
           MsgResult::OK;
  QMessageBox box(ToQtIcon(icon), caption, text, QMessageBox::NoButton, parent);
  QPushButton* accept = box.addButton(accept_caption, QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Writing over a file is never what Enter does by accident.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  const bool busy = QApplication::overrideCursor() != nullptr;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  if (busy) QApplication::restoreOverrideCursor();
  // The accepting button has a caption of its own and no standard button value, so it is
  // recognised by its pointer.
  return box.clickedButton() == accept;
}

BusyCursor::BusyCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
BusyCursor::~BusyCursor() {
  QApplication::restoreOverrideCursor();
}

// Each call with true pushes one hourglass and each call with false pops one, so two calls with
// true need two with false. With nothing on the stack, switching off does nothing.
void SetBusyCursor(bool on) {
  if (on)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else if (QApplication::overrideCursor())
    QApplication::restoreOverrideCursor();
}

}  // namespace korvalin
