/*
 * Shows a model's file rows and archiver commands in a dialog, and hands the user's choices back
 * to the model's functions. FillList copies the model into the list widget and TakeControls copies
 * selection and command texts the other way, so TakeControls has to run before an action that
 * reads the model or refills the list. Packing or writing the list file accepts the dialog, which
 * RunArchiveDialog reports as true. The start folder is shared by the file dialogs and moves when
 * files are added from another folder.
 */
#include "ui/archive_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "engine/code_page.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/output_paths.h"
#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {

bool IsListFileName(const std::string& name) {
  const std::string ext = QFileInfo(QString::fromStdString(name)).suffix().toUpper().toStdString();
  return ext == "LST";
}

bool IsFile(const std::string& path) {
  return QFileInfo(QString::fromStdString(path)).isFile();
}

// Adds a slash unless the folder already ends in a separator or a drive colon: "/src" and "a.bas"
// give "/src/a.bas", while "C:" and "a.bas" give "C:a.bas".
std::string JoinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  const char last = folder.back();
  if (last == '/' || last == ':' || last == '\\') return folder + name;
  return folder + "/" + name;
}

}  // namespace

class ArchiveDialog::Host : public MessageBoxHost {
 public:
  using MessageBoxHost::MessageBoxHost;
};

// With folder "/p" and result "/p my file.bas b.bas" the words are "my", "file.bas" and "b.bas".
// If "/p/my" is no file, the run grows to "my file.bas", which is found and stored, and "b.bas"
// starts a new run.
std::vector<std::string> SplitChosenFiles(const std::string& result, const std::string& folder) {
  if (result.empty()) return {};
  // One file: its full path.
  if (IsFile(result) || folder.empty() || result.rfind(folder + " ", 0) != 0) return {result};
  // Several: the folder, then the names, separated by blanks. The folder is
  // known; a name that holds blanks is the shortest run of words that names
  // a file there.
  std::vector<std::string> words;
  std::string rest = result.substr(folder.size() + 1);
  size_t start = 0;
  // Two blanks in a row yield an empty word between them. Joining the words again with single
  // blanks then restores both blanks inside a name such as "a  b".
  while (start <= rest.size()) {
    size_t blank = rest.find(' ', start);
    if (blank == std::string::npos) blank = rest.size();
    words.push_back(rest.substr(start, blank - start));
    start = blank + 1;
  }
  std::vector<std::string> names;
  std::string pending;
  for (size_t i = 0; i < words.size(); ++i) {
    pending = pending.empty() ? words[i] : pending + " " + words[i];
    if (pending.empty()) continue;
    // The last word closes the run even if no such file exists, so an unmatched name is still
    // returned instead of being lost.
    if (IsFile(JoinFolder(folder, pending)) || i + 1 == words.size()) {
      names.push_back(JoinFolder(folder, pending));
      pending.clear();
    }
  }
  return names;
}

// The dialog keeps a reference to the analysis, which must therefore outlive it, and works on a
// model of its own built from that analysis.
ArchiveDialog::ArchiveDialog(QWidget* parent, const Analysis& a,
                             const ArchiveDialogOptions& options)
    : QDialog(parent), a_(a), m_(NewArchiveModel(a)), initial_dir_(options.InitialDir) {
  InitDialog(this, "Archive", "Archive Project Files", 7320, 5400, 50, true);
  host_ = new Host(this);
  m_.NoUser32 = options.NoUser32;
  m_.InTerminal = options.InTerminal;
  // A start folder given by the caller wins; otherwise the project's folder is used. With neither,
  // the string stays empty.
  if (initial_dir_.empty() && !a.ProjectInfo.ProjectPath.empty())
    initial_dir_ = ToUtf8(QFileInfo(FromAnsi(a.ProjectInfo.ProjectPath)).absolutePath());

  file_list_ = new QListWidget(this);
  PlaceControl(file_list_, "FileList", 120, 120, 4860, 3330);
  // A click toggles a row.
  file_list_->setSelectionMode(QAbstractItemView::MultiSelection);
  file_list_->setFont(WindowFont(false));
  file_list_->setTextElideMode(Qt::ElideMiddle);

  QPushButton* add = DialogButton(this, "Add", "A&dd files...", 5160, 120, 1935, 375);
  QPushButton* arj = DialogButton(this, "DOIT(0)", "Pack &ARJ...", 5160, 660, 1935, 375);
  QPushButton* zip = DialogButton(this, "DOIT(1)", "Pack &PKZIP...", 5160, 1140, 1935, 375);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 5160, 1680, 1935, 375);
  arj->setDefault(true);

  QLabel* l_arj = DialogLabel(this, "lARJCommand", "A&RJ Command:", 120, 3615, 1695, 255);
  arj_command_ = new QLineEdit(FromAnsi(m_.ARJCommand), this);
  PlaceControl(arj_command_, "ARJCommand", 1860, 3570, 3120, 330);
  l_arj->setBuddy(arj_command_);
  QLabel* l_zip = DialogLabel(this, "lZIPCommand", "PK&ZIP Command:", 120, 4035, 1695, 255);
  zip_command_ = new QLineEdit(FromAnsi(m_.ZIPCommand), this);
  PlaceControl(zip_command_, "ZIPCommand", 1860, 3990, 3120, 330);
  l_zip->setBuddy(zip_command_);

  QLabel* l_list = DialogLabel(this, "lListFile", "&List file:", 120, 4485, 1695, 255);
  list_file_ = DialogLabel(this, "ListFile", kTemporaryListFile, 1860, 4485, 3120, 255);
  list_file_->setFont(WindowFont(false));
  QPushButton* select = DialogButton(this, "SelectListFile", "&Select...", 5160, 4425, 1935, 375);
  // The list file's name is a plain label that takes no input, so the shortcut leads to the button
  // that changes it.
  l_list->setBuddy(select);
  list_files_only_ = DialogButton(this, "ListFilesOnly", "List files onl&y", 5160, 3945, 1935, 375);
  list_files_only_->setVisible(m_.ListFilesOnlyVisible);
  // Larger, the file list takes the room; the commands keep below it and
  // widen, the buttons keep right.
  AllowGrowing(this, this,
               {{"FileList", 0, 0, 1, 1},
                {"Add", 1, 0, 0, 0},
                {"DOIT(0)", 1, 0, 0, 0},
                {"DOIT(1)", 1, 0, 0, 0},
                {"Cancel", 1, 0, 0, 0},
                {"lARJCommand", 0, 1, 0, 0},
                {"ARJCommand", 0, 1, 1, 0},
                {"lZIPCommand", 0, 1, 0, 0},
                {"ZIPCommand", 0, 1, 1, 0},
                {"lListFile", 0, 1, 0, 0},
                {"ListFile", 0, 1, 1, 0},
                {"SelectListFile", 1, 1, 0, 0},
                {"ListFilesOnly", 1, 1, 0, 0}});

  connect(add, &QPushButton::clicked, this, &ArchiveDialog::AddFiles);
  connect(arj, &QPushButton::clicked, this, [this] { Pack(Archiver::ARJ); });
  connect(zip, &QPushButton::clicked, this, [this] { Pack(Archiver::PKZIP); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(select, &QPushButton::clicked, this, &ArchiveDialog::SelectList);
  connect(list_files_only_, &QPushButton::clicked, this, &ArchiveDialog::ListFilesOnly);

  FillList();
  file_list_->setFocus();
}

// Host is a complete type only in this source file, so the destructor that deletes it has to be
// defined here.
ArchiveDialog::~ArchiveDialog() {
  delete host_;
}

// Rebuilds the widget from the model, row i showing FileList[i]. TakeControls relies on that same
// order. Whatever was selected in the widget but not yet taken into the model is lost.
void ArchiveDialog::FillList() {
  file_list_->clear();
  for (size_t i = 0; i < m_.FileList.size(); ++i) {
    // Passing the list as parent inserts the item at once, which setSelected further down needs:
    // an item outside a list has no selection to change.
    auto* item = new QListWidgetItem(ScreenText(m_.FileList[i].Path), file_list_);
    item->setToolTip(item->text());
    item->setData(Qt::UserRole, static_cast<int>(i));
    item->setSelected(m_.FileList[i].Selected);
  }
}

void ArchiveDialog::TakeControls() {
  // Rows and model entries are paired by position, and the loop stops at the shorter of the two.
  for (int i = 0; i < file_list_->count() && i < static_cast<int>(m_.FileList.size()); ++i)
    m_.FileList[static_cast<size_t>(i)].Selected = file_list_->item(i)->isSelected();
  m_.ARJCommand = ToUtf8(arj_command_->text());
  m_.ZIPCommand = ToUtf8(zip_command_->text());
}

void ArchiveDialog::AddFiles() {
  FileDialogRequest req;
  req.kind = FileDialogKind::OpenMany;
  req.title = "Add files to packing list";
  req.filter =
      "Basic files|*.bas; *.frm; *.glb|VB files|*.bas; *.frm; *.glb; *.txt; *.mak; *.vbx; "
      "*.dll|List files|*.lst|All files|*.*";
  req.flags = kFileMustExist | kFilePathMustExist | kFileHideReadOnly | kFileAllowMultiSelect;
  req.initial_dir = initial_dir_;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) return;
  if (!r.folder.empty()) initial_dir_ = r.folder;
  // The current selection and commands must reach the model first, because FillList at the end
  // clears the widget and selects from the model alone.
  TakeControls();
  // Rows hold paths in the project's code page where it can hold them. The
  // names keep their case: on this system a name in other letters is
  // another file, which the archiver would not find.
  std::vector<std::string> names;
  for (const std::string& chosen : SplitChosenFiles(r.path, r.folder)) {
    std::string ansi;
    if (!IsListFileName(chosen) && Utf8ToCodePage(chosen, m_.CodePage, ansi))
      names.push_back(ansi);
    else
      names.push_back(chosen);  // a list file is opened by its name on disk
  }
  AddArchiveFiles(m_, a_.Env, names);
  FillList();
}

// Cancelling leaves the model and the label as they were. After a choice the label and the
// visibility of the "List files only" button are read back from the model, since choosing a list
// file can change both.
void ArchiveDialog::SelectList() {
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = "Save file list to";
  req.filter = "List file|*.lst|All files|*.*";
  req.default_ext = "lst";
  req.flags = kFileOverwritePrompt | kFileHideReadOnly;
  req.project_role = [this](const std::string& path) { return ProjectFileRole(a_, path); };
  req.initial_dir = initial_dir_;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) return;
  SelectListFile(m_, r.path);
  list_file_->setText(FromAnsi(m_.ListFile));
  list_file_->setToolTip(list_file_->text());
  list_files_only_->setVisible(m_.ListFilesOnlyVisible);
}

void ArchiveDialog::ListFilesOnly() {
  TakeControls();
  BusyCursor busy;
  // An empty result keeps the dialog open, so the user can try again or do something else.
  if (!WriteListFile(m_, *host_).empty()) accept();
}

// Cancelling the save dialog closes this dialog too, as a rejection, whereas cancelling in
// AddFiles or SelectList returns to it. Once a target is chosen the dialog is accepted whatever
// PackArchive returned; the outcome is kept in last_pack_ for LastPack.
void ArchiveDialog::Pack(Archiver kind) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = "Archive to file";
  if (kind == Archiver::ARJ) {
    req.filter = "ARJ files|*.arj|All files|*.*";
    req.default_ext = "arj";
  } else {
    req.filter = "ZIP files|*.zip|All files|*.*";
    req.default_ext = "zip";
  }
  req.flags = kFileOverwritePrompt | kFileHideReadOnly;
  req.project_role = [this](const std::string& path) { return ProjectFileRole(a_, path); };
  req.initial_dir = initial_dir_;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) {
    reject();
    return;
  }
  TakeControls();
  {
    // The inner block ends the cursor object's life before accept closes the dialog.
    BusyCursor busy;
    // In a terminal window the archiver is not waited for; without one it
    // runs to its end and a failure is shown (PackArchive).
    last_pack_ = PackArchive(m_, *host_, kind, r.path);
  }
  accept();
}

bool RunArchiveDialog(QWidget* parent, const Analysis& a, const ArchiveDialogOptions& options) {
  ArchiveDialog dialog(parent, a, options);
  PlaceDialog(&dialog);
  return ExecDialog(&dialog) == QDialog::Accepted;
}

}  // namespace korvalin
