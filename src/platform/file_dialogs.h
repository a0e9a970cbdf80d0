// The standard file dialogs: open one file, open several files, save a file.
//
// Callers describe a dialog as the old common dialog did: a title, an initial
// file name, a default extension, a filter of description|pattern pairs all
// separated by vertical bars ("Project files|*.vbp;*.mak|All files|*.*"),
// and option flags with their standard values. The dialog starts in
// `initial_dir`; the folder of the chosen file comes back in the result so
// that the caller can remember it. The program does not change its current
// folder, but it keeps the folder of the file chosen last in any dialog: a
// dialog whose caller names no folder opens there, so that a user who just
// picked a file somewhere finds the next dialog in the same place.
//
// A test (or the screenshot run) can answer every dialog without a user by
// installing an answerer.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace korvalin {

constexpr int kFileOverwritePrompt = 0x2;
constexpr int kFileHideReadOnly = 0x4;
constexpr int kFileAllowMultiSelect = 0x200;
constexpr int kFilePathMustExist = 0x800;
constexpr int kFileMustExist = 0x1000;

enum class FileDialogKind { Open, OpenMany, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string file_name;    // initial name, usually empty
  std::string default_ext;  // without the dot
  std::string filter;       // "Text file (*.txt)|*.txt"
  int flags = 0;
  std::string initial_dir;  // empty: the folder chosen last (else the current one)
  // Save: what the chosen file is to the open project ("the project file",
  // "a file of the project"), or ""; unset: nothing is.
  std::function<std::string(const std::string& path)> project_role;
  // Save: the output is added to the end of an existing file instead of
  // replacing it.
  bool appends = false;
};

struct FileDialogResult {
  // What the user picked; empty when the dialog was cancelled. Open and Save
  // give one full path. OpenMany packs several picks into this one string,
  // as callers written for the old dialog expect: the folder first, then
  // each chosen name, blank-separated (one pick comes back as its full
  // path). Folder gives the folder itself.
  std::string path;
  std::string folder;  // folder of the chosen file(s)
  bool cancelled() const { return path.empty(); }
};

// A Save dialog's choice of an existing file is confirmed with a question
// box (AskToWrite), not by the dialog itself: "Replace" when the request
// has kFileOverwritePrompt and the file is replaced; "Add" or "Replace"
// (whatever the flags) when the file is the project file or a file of the
// project, since writing there damages the project. Cancel shows the dialog
// again, at the same file.
FileDialogResult RunFileDialog(QWidget* parent, const FileDialogRequest& request);
// Whether the chosen file may be written, asking as RunFileDialog does.
bool ConfirmWriting(QWidget* parent, const FileDialogRequest& request, const std::string& path);
// The folder of the file chosen last in a dialog of this run; empty before.
std::string LastChosenFolder();

// "Text file (*.txt)|*.txt|All files|*.*" as Qt name filters:
// "Text file (*.txt) (*.txt *.TXT)", "All files (*)". The patterns of a pair
// are also offered in upper case, since the analysed projects come from a
// system that ignored case.
QStringList ConvertFilter(const std::string& filter);
// Appends ".ext" when the chosen name has no extension.
std::string ApplyDefaultExtension(const std::string& path, const std::string& ext);

using FileDialogAnswerer = std::function<FileDialogResult(const FileDialogRequest&)>;
void SetFileDialogAnswerer(FileDialogAnswerer answerer);

}  // namespace korvalin
