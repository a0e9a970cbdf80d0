/*
 * Opens files through the desktop, starts command lines as detached processes and finds help
 * pages. OpenWithAssociatedProgram checks that the file exists, then asks xdg-mime for a handler,
 * and only then passes a file URL to Qt, so a missing file and a missing association give
 * different results.
 */
#include "platform/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "engine/data_files.h"
#include "platform/text.h"

namespace korvalin {

namespace {

// Asks the desktop database for the program that opens this kind of file.
// Returns true when one is registered, or when the desktop cannot tell.
bool HasAssociation(const QString& path) {
  const QString xdg_mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
  if (xdg_mime.isEmpty()) return true;
  const QString mime = QMimeDatabase().mimeTypeForFile(path).name();
  QProcess p;
  p.start(xdg_mime, {QStringLiteral("query"), QStringLiteral("default"), mime});
  // Bounds the wait to about three seconds, so a hung xdg-mime cannot block the caller for good;
  // after the kill, the second wait lets the process end before the QProcess is destroyed.
  if (!p.waitForFinished(3000)) {
    p.kill();
    p.waitForFinished(1000);
    return true;
  }
  if (p.exitStatus() != QProcess::NormalExit) return true;
  // xdg-mime prints the handler's desktop file name, or nothing when none is set.
  return !QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().isEmpty();
}

}  // namespace

EditorStart OpenWithAssociatedProgram(const std::string& path, std::string* error_text) {
  const QString file = QString::fromStdString(path);
  if (!QFileInfo::exists(file)) {
    if (error_text) *error_text = "File not found";
    return EditorStart::Failed;
  }
  if (!HasAssociation(file)) return EditorStart::NoAssociation;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()))) {
    if (error_text) error_text->clear();
    return EditorStart::Failed;
  }
  return EditorStart::Started;
}

QStringList SplitCommandLine(const std::string& command_line) {
  return QProcess::splitCommand(QString::fromStdString(command_line));
}

bool StartCommand(const std::string& command_line, const QStringList& extra_args,
                  std::string* error_text) {
  QStringList words = SplitCommandLine(command_line);
  if (words.isEmpty()) {
    if (error_text) *error_text = "No program named";
    return false;
  }
  const QString program = words.takeFirst();
  // Added after the split, so an extra argument "my file.txt" stays one word.
  words << extra_args;
  if (!QProcess::startDetached(program, words)) {
    if (error_text) *error_text = "Cannot start " + ToUtf8(program);
    return false;
  }
  return true;
}

QString DataDirectory() {
  return QString::fromStdString(ProgramDataDirectory());
}

QString HelpPagePath(int context) {
  const QString dir = DataDirectory() + "/help/";
  // Context 12 gives help/12.html if that page exists; zero, a negative number or a page not found
  // gives index.html.
  const QString page = context > 0 ? dir + QString::number(context) + ".html" : QString();
  if (!page.isEmpty() && QFileInfo::exists(page)) return page;
  return dir + "index.html";
}

}  // namespace korvalin
