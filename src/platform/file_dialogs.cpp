/*
 * Shows a file dialog from a plain request and returns the choice as paths, with a question before
 * an existing file is written. RunFileDialog fills in a starting folder, gets an answer from the
 * installed answerer or from a Qt dialog, remembers the folder and, for Save, loops until
 * ConfirmWriting agrees or the dialog is cancelled. The answerer and the remembered folder are
 * shared by all callers without a lock, so calls belong on the GUI thread.
 */
#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "engine/path_routines.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace korvalin {

namespace {

// Empty until SetFileDialogAnswerer installs one; RunFileDialog tests it for that to decide
// whether a Qt dialog is needed.
FileDialogAnswerer& Answerer() {
  static FileDialogAnswerer answerer;
  return answerer;
}

}  // namespace

// Passing an empty function brings the Qt dialogs back.
void SetFileDialogAnswerer(FileDialogAnswerer answerer) {
  Answerer() = std::move(answerer);
}

// Takes the parts two at a time, so a description with no pattern part after it is dropped.
// "Project files|*.vbp;*.mak" becomes "Project files (*.vbp *.VBP *.mak *.MAK)".
QStringList ConvertFilter(const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& raw : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString p = raw.trimmed();
      if (p == "*.*" || p == "*") {
        // A catch-all covers the pair's other patterns, so those gathered so far are replaced and
        // the rest skipped.
        patterns = QStringList{"*"};
        break;
      }
      patterns << p;
      if (p.toUpper() != p) patterns << p.toUpper();
    }
    if (patterns.isEmpty()) patterns << "*";
    out << description + " (" + patterns.join(' ') + ")";
  }
  if (out.isEmpty()) out << "All files (*)";
  return out;
}

// With "txt", "/tmp/report" becomes "/tmp/report.txt", while "/tmp/report.v2" stays, since any
// suffix counts as an extension.
std::string ApplyDefaultExtension(const std::string& path, const std::string& ext) {
  if (path.empty() || ext.empty()) return path;
  const QFileInfo info(QString::fromStdString(path));
  if (!info.suffix().isEmpty()) return path;
  return path + "." + ext;
}

namespace {

std::string& LastFolder() {
  static std::string folder;
  return folder;
}

FileDialogResult RunQtFileDialog(QWidget* parent, const FileDialogRequest& request);

}  // namespace

std::string LastChosenFolder() {
  return LastFolder();
}

FileDialogResult RunFileDialog(QWidget* parent, const FileDialogRequest& given) {
  // A copy, because a refused Save changes the folder and name for the next round.
  FileDialogRequest request = given;
  if (request.initial_dir.empty()) request.initial_dir = LastFolder();
  for (;;) {
    const FileDialogResult r = Answerer() ? Answerer()(request) : RunQtFileDialog(parent, request);
    // Recorded before the confirmation, so even a refused Save choice moves the remembered folder.
    if (!r.cancelled() && !r.folder.empty()) LastFolder() = r.folder;
    if (r.cancelled() || request.kind != FileDialogKind::Save) return r;
    if (ConfirmWriting(parent, request, r.path)) return r;
    // Not that file: the dialog again, where the user was.
    request.initial_dir = r.folder;
    request.file_name = ToUtf8(QFileInfo(QString::fromStdString(r.path)).fileName());
  }
}

bool ConfirmWriting(QWidget* parent, const FileDialogRequest& request, const std::string& path) {
  if (!FileExists(path)) return true;
  const std::string role = request.project_role ? request.project_role(path) : "";
  const QFileInfo info(QString::fromStdString(path));
  const QString name = info.fileName();
  if (!role.empty()) {
    const QString what = QString::fromStdString(role);
    if (request.appends) {
      return AskToWrite(
          parent,
          QStringLiteral("%1 is %2. Do you want to add the report to its end?").arg(name, what),
          QStringLiteral("Add"), MsgIcon::Exclamation);
    }
    return AskToWrite(parent,
                      QStringLiteral("%1 is %2. Do you want to replace it?").arg(name, what),
                      QStringLiteral("Replace"), MsgIcon::Exclamation);
  }
  // Only files outside the project get here; appending keeps their old content, so it needs no
  // question.
  if (!(request.flags & kFileOverwritePrompt) || request.appends) return true;
  return AskToWrite(parent,
                    QStringLiteral("A file named \"%1\" already exists in %2. Do you want to "
                                   "replace it?")
                        .arg(name, info.absolutePath()),
                    QStringLiteral("Replace"), MsgIcon::Exclamation);
}

namespace {

FileDialogResult RunQtFileDialog(QWidget* parent, const FileDialogRequest& request) {
  QFileDialog dialog(parent, FromAnsi(request.title));
  QString dir = QString::fromStdString(request.initial_dir);
  // A remembered folder may have been deleted since; the dialog then opens in the current one.
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) dir = QDir::currentPath();
  dialog.setDirectory(dir);
  dialog.setNameFilters(ConvertFilter(request.filter));
  if (!request.default_ext.empty())
    dialog.setDefaultSuffix(QString::fromStdString(request.default_ext));
  if (!request.file_name.empty()) dialog.selectFile(QString::fromStdString(request.file_name));
  switch (request.kind) {
    case FileDialogKind::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode((request.flags & kFileMustExist) ? QFileDialog::ExistingFile
                                                          : QFileDialog::AnyFile);
      break;
    case FileDialogKind::OpenMany:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileDialogKind::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly, true);
      break;
    case FileDialogKind::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      // RunFileDialog asks itself, with the project in mind.
      dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
  }
  FileDialogResult result;
  // These early returns leave the path empty, which is what cancelled() tests.
  if (dialog.exec() != QDialog::Accepted) return result;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return result;
  if (request.kind == FileDialogKind::Folder) {
    result.path = ToUtf8(QFileInfo(files.front()).absoluteFilePath());
    result.folder = result.path;
    return result;
  }
  result.folder = ToUtf8(QFileInfo(files.front()).absolutePath());
  // A single pick takes the other branch and keeps its full path; two picks a.bas and b.bas in
  // /src give "/src a.bas b.bas".
  if (request.kind == FileDialogKind::OpenMany && files.size() > 1) {
    std::string joined = result.folder;
    for (const QString& f : files) joined += " " + ToUtf8(QFileInfo(f).fileName());
    result.path = joined;
  } else {
    // The extension is added here, before RunFileDialog calls ConfirmWriting, so the existence
    // check and the question concern the final name.
    result.path = ApplyDefaultExtension(ToUtf8(QFileInfo(files.front()).absoluteFilePath()),
                                        request.default_ext);
  }
  return result;
}

}  // namespace
}  // namespace korvalin
