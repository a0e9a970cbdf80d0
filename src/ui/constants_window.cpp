/*
 * Asks for a source file, the treatment of its unused constants and an output path, then has the
 * generator write the module. The constructor fills the combo box with the candidates, each
 * carrying its file index as item data, and SelectedFile reads that index back. Generate leaves
 * the dialog open when no file is chosen, the file dialog is cancelled or the generator fails, so
 * the user can try again. Only success stores the path and accepts.
 */
#include "ui/constants_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "output/output_paths.h"
#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/dialog_common.h"
#include "utilities/constants_module.h"

namespace korvalin {

// Adds nothing to its base class. As a nested class it can be declared by name alone in the
// header, which then does not need the message box header.
class ConstantsModuleDialog::Host : public MessageBoxHost {
 public:
  using MessageBoxHost::MessageBoxHost;
};

ConstantsModuleDialog::ConstantsModuleDialog(QWidget* parent, const Analysis& a,
                                             const std::string& initial_dir)
    : QDialog(parent), a_(a), initial_dir_(initial_dir) {
  InitDialog(this, "ConstantsModule", "Generate constants module", 6120, 3600, 350, true);
  host_ = new Host(this);
  // A directory given by the caller wins. Otherwise the project's own directory is used:
  // C:/APP/MAIN.MAK gives C:/APP. With neither, the string stays empty.
  if (initial_dir_.empty() && !a.ProjectInfo.ProjectPath.empty())
    initial_dir_ = ToUtf8(QFileInfo(FromAnsi(a.ProjectInfo.ProjectPath)).absolutePath());

  QLabel* label2 = DialogLabel(
      this, "Label2",
      "This feature is designed to create Global Const declarations used by your application. "
      "Use this to generate a module and replace the VB 3.0 CONSTANT.TXT or DATACONST.TXT file.",
      120, 120, 5760, 855);
  label2->setWordWrap(true);
  label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label2->setFont(WindowFont(false));

  QLabel* label1 =
      DialogLabel(this, "Label1", "Generate constants for file:", 120, 1125, 2535, 255);
  filelist_ = new QComboBox(this);
  PlaceControl(filelist_, "Filelist", 2700, 1080, 3180, 330);
  filelist_->setFont(WindowFont(false));
  label1->setBuddy(filelist_);

  action_[0] = new QRadioButton("Remove unused constants", this);
  PlaceControl(action_[0], "Action(0)", 120, 1575, 3900, 285);
  action_[1] = new QRadioButton("Comment out unused constants", this);
  PlaceControl(action_[1], "Action(1)", 120, 1905, 3900, 285);
  // Radio buttons with the same parent exclude each other, so exactly one stays checked and
  // Generate needs to ask only the second.
  action_[0]->setChecked(true);

  generate_ = DialogButton(this, "Generate", "&Generate...", 4440, 1575, 1440, 375);
  generate_->setDefault(true);

  QLabel* label3 =
      DialogLabel(this, "Label3",
                  "This feature should not be used for any other modules than constant modules.",
                  120, 2430, 5760, 495);
  label3->setWordWrap(true);
  label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette red = label3->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  label3->setPalette(red);
  // Larger, the texts and the file choice widen; the button keeps right.
  AllowGrowing(this, this,
               {{"Label2", 0, 0, 1, 0},
                {"Filelist", 0, 0, 1, 0},
                {"Generate", 1, 0, 0, 0},
                {"Label3", 0, 0, 1, 0}});

  // The list keeps itself sorted; the candidates come sorted already.
  const std::vector<ConstantsCandidate> candidates = ConstantsCandidates(a_);
  // The file index travels as item data because a row's position in the box is not an index into
  // the file table.
  for (const ConstantsCandidate& c : candidates)
    filelist_->addItem(FromAnsi(c.Name), static_cast<int>(c.File));
  // findData gives -1 for a file that is not in the box; the box then shows no selection and
  // SelectedFile returns 0.
  filelist_->setCurrentIndex(filelist_->findData(PreselectedConstantsFile(candidates)));

  connect(generate_, &QPushButton::clicked, this, &ConstantsModuleDialog::Generate);
}

ConstantsModuleDialog::~ConstantsModuleDialog() {
  // This runs before the QDialog base is destroyed, so the host goes while the dialog it was given
  // still exists. The delete needs the complete class, so the destructor must be defined here and
  // not in the header.
  delete host_;
}

int32_t ConstantsModuleDialog::SelectedFile() const {
  if (filelist_->currentIndex() < 0) return 0;
  return filelist_->currentData().toInt();
}

void ConstantsModuleDialog::Generate() {
  const int32_t file = SelectedFile();
  if (!ConstantsFileChosen(*host_, file)) {  // "Pick up a source file first!"
    filelist_->setFocus();
    return;
  }
  FileDialogRequest req;
  // Asked as a save, so that choosing an existing module is confirmed
  // before it is replaced.
  req.kind = FileDialogKind::Save;
  req.title = "Save Constants Module";
  req.file_name = "*.bas";
  req.filter = "Basic modules|*.bas|All files|*.*";
  req.flags = kFileOverwritePrompt | kFileHideReadOnly;
  // The lambda captures the dialog, which outlives this local request.
  req.project_role = [this](const std::string& path) { return ProjectFileRole(a_, path); };
  req.initial_dir = initial_dir_;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) return;
  bool ok = false;
  {
    // The inner scope limits the busy cursor to the generator's run; `ok` is declared outside
    // because it is tested afterwards.
    BusyCursor busy;
    ok = GenerateConstantsModule(a_, *host_, file, action_[1]->isChecked(), r.path);
  }
  if (!ok) return;  // the error was shown; the dialog stays open
  // Set only after a successful run, so WrittenPath stays empty after a cancelled or failed
  // attempt.
  written_ = r.path;
  accept();
}

bool RunConstantsModuleDialog(QWidget* parent, const Analysis& a, const std::string& initial_dir) {
  ConstantsModuleDialog dialog(parent, a, initial_dir);
  PlaceDialog(&dialog);
  return ExecDialog(&dialog) == QDialog::Accepted;
}

}  // namespace korvalin
