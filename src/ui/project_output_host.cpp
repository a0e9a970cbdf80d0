// The main window as the output channel's host: the "Report to" choice, the
// three plain and three enhanced display windows, the printer, the report
// file dialogs and the hand-over to an editor or word processor.
#include <QApplication>
#include <QRadioButton>
#include <QScreen>

#include "output/output_paths.h"
#include "persistence/open_project.h"
#include "platform/file_dialogs.h"
#include "platform/launcher.h"
#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "ui/msg_form.h"
#include "ui/output_format.h"
#include "ui/project_window.h"
#include "ui/xmessage_form.h"

namespace korvalin {

// ---- Destinations -----------------------------------------------------------------

void ProjectWindow::ClickOutputType(int index) {
  // Five destinations, 0 to 4; other values are ignored.
  if (index < 0 || index > 4) return;
  // The format and folder are worked on as local copies. They reach the settings only after a
  // confirmed choice, so a cancelled dialog leaves the stored values alone. A missing format reads
  // as 0, text.
  int file_type = ReadSettingEnum(settings_, "Output", "File type", 0, 0, 2);
  std::string dir = ProjectDirectory(settings_);
  const bool ok = ChooseDestination(channel_, *this, index, file_type, dir);
  // A confirmed file choice saves the format and the folder the dialog ended in.
  if (ok && (index == kDestFile || index == kDestEditor)) {
    WriteSetting(settings_, "Output", "File type", file_type);
    WriteSetting(settings_, "General", "ProjectDirectory", dir);
  }
  // Runs after a cancelled choice too: the click may already have moved the switch, and this sets
  // it to the destination the channel really holds.
  DestinationChanged(channel_.Destination);
}

// The channel's code is first turned into a switch position. Both sets of controls are then
// brought into line, so exactly the switch at that position is checked.
void ProjectWindow::DestinationChanged(int code) {
  const int index = OutputSwitchIndex(code);
  output_type_[static_cast<size_t>(index)]->setChecked(true);
  for (int i = 0; i < 5; ++i) output_switch_[static_cast<size_t>(i)]->setChecked(i == index);
}

// Displays are numbered from 1, so element 0 is not looked at. With none checked, display 1 is
// used.
int ProjectWindow::SelectedDisplayNumber() {
  for (int n = 1; n <= 3; ++n)
    if (display_nr_[static_cast<size_t>(n)]->isChecked()) return n;
  return 1;
}

void ProjectWindow::SetBusy(bool busy) {
  SetBusyCursor(busy);
}

// Makes the display window if its slot is empty, clears it, and sets title and background, but
// does not show it; ShowDisplay and ShowEnhancedDisplay do that. A number outside 1 to 3 falls
// back to display 1.
void ProjectWindow::PrepareDisplay(int n, bool enhanced, const std::string& caption,
                                   Rgb background) {
  if (n < 1 || n > 3) n = 1;
  const QColor bg(background.R, background.G, background.B);
  QWidget* w = nullptr;
  if (enhanced) {
    // A reference to the array element, so that the new form is kept there and found again by the
    // later calls.
    auto& slot = xmessage_forms_[static_cast<size_t>(n)];
    if (!slot) {
      slot = new XMessageForm(n, this);
      PlaceNewDisplay(slot, n);
      opened_windows_.emplace_back(slot.data());
    }
    slot->Clear();
    w = slot;
  } else {
    auto& slot = msg_forms_[static_cast<size_t>(n)];
    if (!slot) {
      slot = new MsgForm(this);
      PlaceNewDisplay(slot, n);
      opened_windows_.emplace_back(slot.data());
    }
    slot->SetText(QString());
    w = slot;
  }
  w->setWindowTitle(FromAnsi(caption));
  SetBackground(w, bg);
}

// Creates the window as well, for a call without PrepareDisplay before it; title and background
// are then left as the form has them.
void ProjectWindow::ShowDisplay(int n, const std::string& text) {
  if (n < 1 || n > 3) n = 1;
  auto& slot = msg_forms_[static_cast<size_t>(n)];
  if (!slot) {
    slot = new MsgForm(this);
    PlaceNewDisplay(slot, n);
    opened_windows_.emplace_back(slot.data());
  }
  slot->SetText(FromAnsi(text));
  slot->show();
  slot->raise();
  slot->activateWindow();
}

void ProjectWindow::ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines,
                                        int32_t count) {
  if (n < 1 || n > 3) n = 1;
  auto& slot = xmessage_forms_[static_cast<size_t>(n)];
  if (!slot) {
    slot = new XMessageForm(n, this);
    PlaceNewDisplay(slot, n);
    opened_windows_.emplace_back(slot.data());
  }
  slot->ShowLines(lines, count);
  slot->show();
  slot->raise();
  slot->activateWindow();
  // Gives the form the keyboard focus, a step the plain display does without.
  slot->setFocus();
}

void ProjectWindow::PlaceNewDisplay(QWidget* w, int n) {
  // Displays 1 to 3 open cascaded to the right of the main window's top,
  // kept on the screen.
  QRect area(0, 0, 1024, 768);
  if (QScreen* s = screen()) area = s->availableGeometry();
  const QRect main = frameGeometry();
  // Display 2 opens 1200 + 2 * 450 = 2100 twips to the right of the main window's left edge and
  // 900 below its top.
  QPoint at(main.left() + Twips(1200) + n * Twips(450), main.top() + n * Twips(450));
  // The lower bound is applied last, so the left and top edges win when the window is larger than
  // the screen. With an area from 0 to 1023 and a width of 1100, the inner limit is -77 and the
  // result is 0.
  at.setX(std::max(area.left(), std::min(at.x(), area.right() - w->width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - w->height())));
  w->move(at);
}

// Unlike the Show calls, a number out of range gives null here instead of display 1, as does a
// display not yet made.
MsgForm* ProjectWindow::PlainDisplay(int n) const {
  return n >= 1 && n <= 3 ? msg_forms_[static_cast<size_t>(n)].data() : nullptr;
}

XMessageForm* ProjectWindow::EnhancedDisplay(int n) const {
  return n >= 1 && n <= 3 ? xmessage_forms_[static_cast<size_t>(n)].data() : nullptr;
}

Printer& ProjectWindow::GetPrinter() {
  return *printer_;
}

EditorStart ProjectWindow::OpenWithAssociatedProgram(const std::string& path,
                                                     std::string* error_text) {
  // The namespace is needed: the bare name would find this member and call itself without end.
  return korvalin::OpenWithAssociatedProgram(path, error_text);
}

bool ProjectWindow::OpenInWordProcessor(const std::string& path) {
  const std::string command =
      ReadSettingText(settings_, "Output", "WordProcessor", "libreoffice --writer");
  std::string err;
  // The path is handed over as an argument of its own, apart from the command text. The error text
  // stays here; the caller learns only whether the start succeeded.
  return StartCommand(command, {QString::fromStdString(path)}, &err);
}

// `format` is both the starting choice and the result, unchanged on cancel. Nothing is stored
// here; ClickOutputType saves the format once the whole choice is confirmed.
bool ProjectWindow::AskOutputFormat(int& format) {
  OutputFormatOptions opts;
  opts.FileType = format;
  if (!RunOutputFormat(this, opts)) return false;
  format = opts.FileType;
  return true;
}

// `directory` goes in as the starting folder and comes back as the one the dialog ended in. On
// cancel neither it nor `file_name` is changed.
bool ProjectWindow::AskSaveFileName(const std::string& title, const std::string& filter,
                                    const std::string& default_extension, bool ask_overwrite,
                                    std::string& directory, std::string& file_name) {
  FileDialogRequest req;
  req.kind = FileDialogKind::Save;
  req.title = title;
  req.filter = filter;
  req.default_ext = default_extension;
  req.flags = kFileHideReadOnly | (ask_overwrite ? kFileOverwritePrompt : 0);
  // A text or RTF report is added to an existing file; a Write file replaces
  // it. Either is asked about when the file belongs to the project.
  req.appends = !ask_overwrite;
  req.project_role = [this](const std::string& path) { return ProjectFileRole(a_, path); };
  req.initial_dir = directory;
  const FileDialogResult r = RunFileDialog(this, req);
  if (r.cancelled()) return false;
  file_name = r.path;
  directory = r.folder;
  return true;
}

}  // namespace korvalin
