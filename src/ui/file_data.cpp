/*
 * Shows one file of an analysed project in a window of labels and lists and leads on from there to
 * procedures, hypertext and other files. ShowFile stores the file number in file_ and calls
 * Refresh, which asks MakeFileDataView for the ready texts and rows and puts them into the
 * widgets. The rows carry table numbers as item data, and ListActivated turns these into the next
 * step according to the list they came from. Report and hypertext requests leave the window twice,
 * as a signal and through an optional hook.
 */
#include "ui/file_data.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include "platform/look.h"
#include "platform/message_box.h"
#include "ui/detail_window_common.h"
#include "ui/dialog_common.h"
#include "ui/proc_data.h"

namespace korvalin {

namespace {

// The default height of 255 twips is 17 pixels at 15 twips per pixel (96 dpi), one line of text.
QLabel* Label(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
              int height = 255) {
  return DialogLabel(parent, name, caption, left, top, width, height);
}

// Takes the picture from the application's style at 32 by 32 pixels, the size of the 480 twip icon
// label at 96 dpi. None gives a null pixmap, which leaves the label empty.
QPixmap KindIcon(FileIconKind kind) {
  QStyle* s = QApplication::style();
  QStyle::StandardPixmap sp = QStyle::SP_FileIcon;
  switch (kind) {
    case FileIconKind::MDIParent:
      sp = QStyle::SP_DesktopIcon;
      break;
    case FileIconKind::MDIChild:
      sp = QStyle::SP_TitleBarNormalButton;
      break;
    case FileIconKind::Form:
    case FileIconKind::FormOwnIcon:
      sp = QStyle::SP_FileDialogDetailedView;
      break;
    case FileIconKind::Class:
      sp = QStyle::SP_FileDialogInfoView;
      break;
    case FileIconKind::Module:
      sp = QStyle::SP_FileIcon;
      break;
    case FileIconKind::None:
      return QPixmap();
  }
  return s->standardIcon(sp).pixmap(32, 32);
}

}  // namespace

FileDataWindow::FileDataWindow(QWidget* owner, const Analysis& a, const Settings& s)
    : QMainWindow(owner ? owner->window() : nullptr, Qt::Window), a_(a), settings_(s) {
  // Wider than designed (8895 twips): the stand-in font and the column
  // headings need the room for the five columns of the procedure list.
  QWidget* c =
      SetUpDetailWindow(this, "FileData", "File details", 200, 11100 - 120, 6315 - 405 - 285);

  file_icon_ = new QLabel(c);
  PlaceControl(file_icon_, "FileIcon", 120, 120, 480, 480);
  file_icon_->setAlignment(Qt::AlignCenter);
  file_name_label_ = Label(c, "FileNameLabel", "File:", 720, 120, 1095);
  form_name_ = Label(c, "FormName", "", 1860, 120, 2895);
  Label(c, "FormNameLabel", "File name:", 720, 405, 1095);
  filename_ = Label(c, "Filename", "", 1860, 405, 9000);
  filename_->setFont(WindowFont(false));
  Label(c, "Label7", "Code lines:", 4860, 120, 1095);
  code_lines_ = Label(c, "CodeLines", "", 5955, 120, 2700);
  Label(c, "Label8", "Size:", 720, 690, 1095);
  size_ = Label(c, "Size", "", 1860, 690, 1200);
  Label(c, "Label10", "File version:", 4860, 690, 1095);
  version_ = Label(c, "Version", "", 5955, 690, 1200);

  // The letter after & in a label works as a shortcut only through the buddy: Alt+S moves the
  // focus to the list set below. Each list caption here is paired this way.
  QLabel* l1 = Label(c, "Label1", "&Subs and functions:", 120, 1020, 3000);
  // Four stops give five columns: Name begins at the left edge and every further column at the
  // stop before it, so Type starts at 88 and Lines at 154.
  proc_list_ = DetailListWidget(c, "ProcList", 120, 1275, 6600, 2010, {88, 154, 172, 192},
                                {"Name", "Type", "Lines", "Complexity", "Dead"});
  l1->setBuddy(proc_list_);
  QLabel* l_ctrl = Label(c, "CtrlLabel", "C&ontrols:", 6855, 1020, 3000);
  ctrl_list_ = DetailListWidget(c, "CtrlList", 6855, 1275, 4005, 2010, {52, 113},
                                {"Name", "Class", "Events"});
  l_ctrl->setBuddy(ctrl_list_);
  QLabel* l2 = Label(c, "Label2", "&Variables, constants:", 120, 3360, 3000);
  ident_list_ = DetailListWidget(c, "IdentList", 120, 3615, 6600, 1500, {66, 180},
                                 {"Name", "Declaration", "Dead"});
  l2->setBuddy(ident_list_);
  QLabel* l18 = Label(c, "Label18", "Needed &by files:", 6855, 3360, 1950);
  called_by_list_ = DetailListWidget(c, "CalledByList", 6855, 3615, 1950, 1500, {});
  l18->setBuddy(called_by_list_);
  QLabel* l19 = Label(c, "Label19", "&Needs files:", 8910, 3360, 1950);
  calls_list_ = DetailListWidget(c, "CallsList", 8910, 3615, 1950, 1500, {});
  l19->setBuddy(calls_list_);

  QPushButton* report = DialogButton(c, "Report", "&Report", 120, 5220, 1215, 345);
  QPushButton* close = DialogButton(c, "Cancel", "&Close", 1455, 5220, 1215, 345);
  QPushButton* proc = DialogButton(c, "ProcDetails", "&Procedure", 2790, 5220, 1215, 345);
  QPushButton* hyper = DialogButton(c, "HyperTextButton", "&Hypertext", 4125, 5220, 1215, 345);
  // Until a file has been shown there is nothing to report on. The hook is looked up at each
  // click, so one installed after the window was built still counts, and an unset one is skipped.
  connect(report, &QPushButton::clicked, this, [this] {
    if (file_ <= 0) return;
    emit reportRequested(file_);
    if (const auto& hook = GetDetailHooks(this).FileReport) hook(file_);
  });
  // Closing by the button only hides the window; its widgets and file_ stay as they are.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  connect(proc, &QPushButton::clicked, this, &FileDataWindow::ShowSelectedProcedure);
  connect(hyper, &QPushButton::clicked, this, &FileDataWindow::ShowHypertext);

  QMenu* view = menuBar()->addMenu("&View");
  view->setObjectName("mView");
  auto add = [&](const char* name, const char* caption, const QKeySequence& key = {}) {
    return AddMenuItem(view, name, caption, key);
  };
  // The menu entry presses the button instead of repeating its code, so the check of file_ holds
  // for both ways.
  connect(add("mViewReport", "&Report"), &QAction::triggered, report, &QPushButton::click);
  connect(add("mViewHypertext", "&Hypertext", QKeySequence(Qt::CTRL | Qt::Key_H)),
          &QAction::triggered, this, &FileDataWindow::ShowHypertext);
  view->addSeparator();
  connect(add("mViewRefresh", "R&efresh", QKeySequence(Qt::CTRL | Qt::Key_R)), &QAction::triggered,
          this, &FileDataWindow::Refresh);
  view->addSeparator();
  connect(add("mClose", "&Close"), &QAction::triggered, this, &QWidget::hide);

  // Double clicks arrive by signal and the Enter key through eventFilter; both end in
  // ListActivated. The lambda copies l, because the loop variable is gone by the time a click
  // comes.
  for (QListWidget* l : {proc_list_, ident_list_, ctrl_list_, called_by_list_, calls_list_}) {
    connect(l, &QListWidget::itemDoubleClicked, this, [this, l] { ListActivated(l); });
    l->installEventFilter(this);
  }
  InstallHelpKey(this);
  // Larger than designed, the lists share the room: the procedure and
  // variable lists take three fifths of the width, both rows half the height.
  AllowGrowing(this, c,
               {{"Filename", 0, 0, 1, 0},
                {"ProcList", 0, 0, 0.6, 0.5},
                {"CtrlLabel", 0.6, 0, 0, 0},
                {"CtrlList", 0.6, 0, 0.4, 0.5},
                {"Label2", 0, 0.5, 0, 0},
                {"IdentList", 0, 0.5, 0.6, 0.5},
                {"Label18", 0.6, 0.5, 0, 0},
                {"CalledByList", 0.6, 0.5, 0.2, 0.5},
                {"Label19", 0.8, 0.5, 0, 0},
                {"CallsList", 0.8, 0.5, 0.2, 0.5},
                {"Report", 0, 1, 0, 0},
                {"Cancel", 0, 1, 0, 0},
                {"ProcDetails", 0, 1, 0, 0},
                {"HyperTextButton", 0, 1, 0, 0}});
  // AllowGrowing takes the present client size as the least one, so it has to run before anything
  // resizes the window. By its rules, 100 pixels more width make ProcList 60 wider, while CtrlList
  // moves 60 right and grows by 40.
  adjustSize();
  RestoreDetailWindowPosition(this, settings_);
}

// The position is read here while the window still exists as a widget; the base class destructors
// run after this body.
FileDataWindow::~FileDataWindow() {
  SaveDetailWindowPosition(this, settings_);
}

void FileDataWindow::ShowFile(int32_t file) {
  file_ = file;
  Refresh();
}

void FileDataWindow::Refresh() {
  // File numbers run from 1 to FileCount: with 12 files, 0 and 13 return here and the window keeps
  // what it shows.
  if (file_ <= 0 || file_ > a_.FileCount) return;
  const FileDataView v = MakeFileDataView(a_, file_);
  // Names from the tables are in the project's code page and need ScreenText; the texts set with
  // fromStdString are read as UTF-8.
  setWindowTitle(ScreenText(v.Caption));
  file_name_label_->setText(QString::fromStdString(v.FileNameLabel));
  form_name_->setText(ScreenText(v.FormName));
  filename_->setText(ScreenText(v.Filename));
  code_lines_->setText(QString::fromStdString(v.CodeLines));
  version_->setText(QString::fromStdString(v.Version));
  if (v.HasSize) size_->setText(QString::fromStdString(v.Size));
  QPixmap icon;
  if (v.Icon == FileIconKind::FormOwnIcon) {
    std::vector<uint8_t> picture;
    if (FormIconPicture(a_, file_, picture))
      icon.loadFromData(picture.data(), static_cast<uint>(picture.size()));
  }
  // A picture that is missing or cannot be loaded leaves the pixmap null, and the form then gets
  // the general form icon. Kinds without a picture of their own always come this way.
  if (icon.isNull())
    icon = KindIcon(v.Icon == FileIconKind::FormOwnIcon ? FileIconKind::Form : v.Icon);
  file_icon_->setPixmap(icon);
  FillDetailList(proc_list_, v.ProcList);
  FillDetailList(ident_list_, v.IdentList);
  FillDetailList(ctrl_list_, v.CtrlList);
  FillDetailList(called_by_list_, v.CalledByList);
  FillDetailList(calls_list_, v.CallsList);
  // Wider when the lines would be cut (never narrower: a size the user chose
  // stays).
  FitWidthToLists(this, {proc_list_, ident_list_, ctrl_list_, called_by_list_, calls_list_}, false);
}

void FileDataWindow::ShowSelectedProcedure() {
  const int32_t proc = SelectedItemData(proc_list_);
  if (proc <= 0) return;
  // The owner passed on is this window's parent, not this window, so both detail windows are asked
  // for under the same owner.
  ShowProcData(parentWidget(), a_, settings_, proc);
}

void FileDataWindow::ShowHypertext() {
  if (file_ <= 0 || !CheckHypertextFile(this, a_, file_)) return;
  // With no procedure selected the item data is 0, and the request names the file alone.
  RequestHypertext(file_, SelectedItemData(proc_list_), "");
}

// The item data means something different in each list: a procedure, an index into GlobalIdents or
// Controls, or a file number. Zero means that no row is selected.
void FileDataWindow::ListActivated(QListWidget* list) {
  const int32_t item = SelectedItemData(list);
  if (item <= 0) return;
  if (list == proc_list_) {
    ShowSelectedProcedure();
  } else if (list == ident_list_) {
    // The lines show the tables of their last refresh; a project opened
    // since may have fewer records.
    if (item > a_.GlobalIdentCount || !CheckHypertextFile(this, a_, file_)) return;
    // A variable has no procedure to go to, so the request passes 0 and the trimmed name as the
    // word.
    RequestHypertext(file_, 0, Trim(a_.GlobalIdents[item].Name));
  } else if (list == ctrl_list_) {
    if (item > a_.ControlCount) return;
    const std::string name = Trim(a_.Controls[item].Name);
    const int32_t proc = FirstEventProcedure(a_, file_, name);
    if (proc == 0) {
      ShowMessage(this, ScreenText(name) + " doesn't have any events",
                  QString("Cannot show events"), MsgIcon::Information);
      return;
    }
    if (CheckHypertextFile(this, a_, file_)) RequestHypertext(file_, proc, "");
  } else {
    // Only the two file lists are left here. The window changes over to the chosen file and
    // refills all its lists, including the one just activated.
    ShowFile(item);
  }
}

// Signal receivers get the word converted for the screen, while the hook gets it unchanged in the
// project's code page.
void FileDataWindow::RequestHypertext(int32_t file, int32_t proc, const std::string& word) {
  emit hypertextRequested(file, proc, ScreenText(word));
  if (const auto& hook = GetDetailHooks(this).ShowHypertext) hook(file, proc, word);
}

bool FileDataWindow::eventFilter(QObject* watched, QEvent* event) {
  if (QListWidget* list = ListTakingEnter(watched, event)) {
    ListActivated(list);
    // Returning true ends the event here, so the list does not handle the same key press as well.
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// The lambda holds the file number by reference, so it has to be run before this function returns.
FileDataWindow* ShowFileData(QWidget* owner, const Analysis& a, const Settings& s, int32_t file) {
  return ShowDetailWindow<FileDataWindow>(owner, a, s, "FileData",
                                          [&](FileDataWindow& w) { w.ShowFile(file); });
}

}  // namespace korvalin
