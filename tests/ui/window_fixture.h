// What the window tests share beside the analyses of analysis_fixture.h:
// answerers for the message boxes and file dialogs that record what was
// asked, a driver for modal dialogs, temporary files, list texts, pictures.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "platform/file_dialogs.h"
#include "platform/message_box.h"
#include "ui/analysis_fixture.h"
#include "ui/dialog_common.h"

class QListWidget;

namespace korvalin {

// Records every message box as "title|text" and answers from a queue (the
// default answer once the queue is empty). Removed when it goes.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  std::vector<std::string> shown;
  std::vector<MessageRequest> requests;
  std::deque<MsgResult> answers;
};

// Records every file dialog and answers from a queue of paths ("" cancels;
// an empty queue cancels). The folder of the answer is filled in.
class FileDialogRecorder {
 public:
  FileDialogRecorder();
  ~FileDialogRecorder();
  std::vector<FileDialogRequest> asked;
  std::deque<std::string> answers;
  // Answers given whole, taken before `answers` (a several-files choice).
  std::deque<FileDialogResult> results;
};

// Runs `driver` on the next modal dialog once it is shown; a dialog the
// driver left open is closed then, so that a failed check cannot hang.
class DialogDriven {
 public:
  explicit DialogDriven(DialogDriver driver);
  ~DialogDriven();
};

// A folder for the test's files, removed afterwards.
std::string MakeTempFolder();
// Writes bytes to a file; false when it cannot.
bool WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
// The lines of a text file (CR LF or LF ends).
std::vector<std::string> ReadLines(const std::string& path);

// The text of every line of the list, in order.
QStringList ListTexts(QListWidget* list);

// Saves a picture of the widget to $KORVALIN_TEST_TMP/tools/<name>.png.
bool Screenshot(QWidget* w, const QString& name);

// Polls `done` while the event loop runs, up to `seconds`.
bool Eventually(const std::function<bool()>& done, int seconds = 20);

}  // namespace korvalin
