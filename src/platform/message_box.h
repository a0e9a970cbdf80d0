// Message boxes with the icons and buttons the program uses, and the
// hourglass pointer.
//
// A test (or the screenshot run) can answer every box without a user by
// installing an answerer: it sees each box and returns the button pressed.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "engine/engine_host.h"

class QWidget;

namespace korvalin {

// Shows a modal message box. An empty title shows the program's name.
MsgResult ShowMessage(QWidget* parent, const std::string& text, const std::string& title,
                      MsgIcon icon, MsgButtons buttons = MsgButtons::OK);
MsgResult ShowMessage(QWidget* parent, const QString& text, const QString& title, MsgIcon icon,
                      MsgButtons buttons = MsgButtons::OK);

struct MessageRequest {
  QString text;
  QString title;
  MsgIcon icon;
  MsgButtons buttons;
  // The caption of the accepting button of AskToWrite ("Replace"); empty
  // for the standard boxes.
  QString accept_caption = {};
};
using MessageAnswerer = std::function<MsgResult(const MessageRequest&)>;
// Installs an answerer (an empty function removes it).
void SetMessageAnswerer(MessageAnswerer answerer);

// The question before a file is written over: the accepting button named
// `accept_caption` ("Replace") and Cancel, which is the default and Escape's.
// An answerer sees OKCancel with the caption and answers OK to accept.
// True when accepted.
bool AskToWrite(QWidget* parent, const QString& text, const QString& accept_caption, MsgIcon icon);

// The default answer of a box nobody looks at: OK, Yes, or Ignore.
MsgResult DefaultAnswer(MsgButtons buttons);

// The hourglass pointer for the lifetime of the object.
class BusyCursor {
 public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};
void SetBusyCursor(bool on);

}  // namespace korvalin
