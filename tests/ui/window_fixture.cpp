/*
 * Puts scripted answers behind the program's message boxes, file dialogs and modal dialogs, and
 * supplies file, picture and waiting helpers for window tests. Each recorder installs a callback
 * on construction and clears it on destruction, so it must be alive while the window under test
 * asks. Tests queue answers first, trigger the window, then read what was recorded.
 */
#include "ui/window_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <memory>
#include <sstream>

namespace korvalin {

MessageRecorder::MessageRecorder() {
  SetMessageAnswerer([this](const MessageRequest& r) {
    requests.push_back(r);
    shown.push_back((r.title + "|" + r.text).toStdString());
    if (answers.empty()) return DefaultAnswer(r.buttons);
    const MsgResult answer = answers.front();
    answers.pop_front();
    return answer;
  });
}

// The installed callback holds this object's address, so it must be cleared before the queues are
// destroyed.
MessageRecorder::~MessageRecorder() {
  SetMessageAnswerer({});
}

FileDialogRecorder::FileDialogRecorder() {
  SetFileDialogAnswerer([this](const FileDialogRequest& r) {
    asked.push_back(r);
    FileDialogResult result;
    if (!results.empty()) {
      result = results.front();
      results.pop_front();
      return result;
    }
    if (answers.empty()) return result;
    result.path = answers.front();
    answers.pop_front();
    // An existing directory is its own folder; otherwise the parent is used, so "/tmp/a.txt" gives
    // "/tmp" even before that file exists.
    if (!result.path.empty()) {
      const QFileInfo info(QString::fromStdString(result.path));
      result.folder =
          info.isDir() ? info.absoluteFilePath().toStdString() : info.absolutePath().toStdString();
    }
    return result;
  });
}

FileDialogRecorder::~FileDialogRecorder() {
  SetFileDialogAnswerer({});
}

DialogDriven::DialogDriven(DialogDriver driver) {
  // The driver is captured by value because the callback outlives the constructor's parameter.
  SetDialogDriver([driver](QDialog* dialog) {
    driver(dialog);
    if (dialog->isVisible()) dialog->reject();
  });
}

DialogDriven::~DialogDriven() {
  SetDialogDriver({});
}

std::string MakeTempFolder() {
  // Kept for the run; QTemporaryDir removes each folder when the program ends.
  static std::vector<std::unique_ptr<QTemporaryDir>> folders;
  // Held by pointer in a static list, so each folder outlives this call and the returned path
  // stays usable.
  folders.push_back(std::make_unique<QTemporaryDir>());
  return folders.back()->path().toStdString();
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::stringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    // Binary reading keeps the CR, so "a\r\n\r\nb" gives "a", "" and "b".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool Screenshot(QWidget* w, const QString& name) {
  const QByteArray tmp = qgetenv("KORVALIN_TEST_TMP");
  const QString dir = (tmp.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(tmp)) + "/tools";
  QDir().mkpath(dir);
  w->show();
  QApplication::processEvents();
  return w->grab().save(dir + "/" + name + ".png");
}

bool Eventually(const std::function<bool()>& done, int seconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < seconds * 1000) {
    if (done()) return true;
    QTest::qWait(50);
  }
  // One last check catches a condition met during the final wait; with zero seconds it is the only
  // check.
  return done();
}

QStringList ListTexts(QListWidget* list) {
  QStringList out;
  for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
  return out;
}

}  // namespace korvalin
