/*
 * Runs a modal search over the procedure table and hands back the index of the procedure picked.
 * The constructor restores the state of the previous use from the options, Search fills the list
 * from the text, and ShowIt turns the selected row into the result and accepts the dialog.
 * has_list_ tells whether the list belongs to the present text, and Options() passes it on to the
 * next use. RunFindProc joins these steps for the callers.
 */
#include "ui/find_proc.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/look.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {
constexpr Rgb kBackground{32, 64, 32};
}

FindProcDialog::FindProcDialog(QWidget* parent, const Analysis& a, const FindProcOptions& options)
    : QDialog(parent), a_(a), dull_gray_(options.DullGray) {
  InitDialog(this, "Find", "Find Procedure", 5685, 3030, 0, true);
  QLabel* l_search = DialogLabel(this, "lSearch", "S&earch for:", 120, 165, 1005, 255);
  text_ = new QLineEdit(this);
  PlaceControl(text_, "Text", 1185, 120, 2895, 315);
  l_search->setBuddy(text_);
  QLabel* l_wildcards =
      DialogLabel(this, "lWildcards", "(wildcards allowed)", 1185, 465, 2895, 255);
  find_ = DialogButton(this, "bFind", "&Find", 4290, 105, 1155, 345);
  QLabel* l_found = DialogLabel(this, "lFound", "F&ound:", 120, 780, 1005, 255);
  list_ = new QListWidget(this);
  PlaceControl(list_, "List", 120, 1050, 3960, 1455);
  // The view does not take ownership of its delegate, so the list is made its parent and deletes
  // it.
  list_->setItemDelegate(new DialogTabStops({96}, list_));
  list_->setUniformItemSizes(true);
  l_found->setBuddy(list_);
  show_ = DialogButton(this, "ShowIt", "&Show", 4290, 1050, 1155, 345);
  close_ = DialogButton(this, "Close", "&Close", 4290, 1500, 1155, 345);
  find_->setDefault(true);

  // Labels in white on the dark green; black when the dialog turns gray.
  for (QLabel* l : {l_search, l_wildcards, l_found}) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, dull_gray_ ? Qt::black : Qt::white);
    l->setPalette(p);
  }

  connect(find_, &QPushButton::clicked, this, &FindProcDialog::Search);
  connect(show_, &QPushButton::clicked, this, &FindProcDialog::ShowIt);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemDoubleClicked, this, [this] { ShowIt(); });
  // textEdited comes from the user's typing only, not from setText, so restoring the text below
  // does not clear has_list_. An edit empties the list because its rows no longer answer the text.
  connect(text_, &QLineEdit::textEdited, this, [this] {
    list_->clear();
    has_list_ = false;
  });
  text_->installEventFilter(this);
  list_->installEventFilter(this);

  text_->setText(ScreenText(options.Text));
  if (options.HasList) {
    // The last list, searched again so that it stands for this analysis.
    const std::vector<DialogListRow> rows = FindProcRows(a_, options.Text);
    FillDialogList(list_, rows);
    has_list_ = true;
    if (!rows.empty()) list_->setCurrentRow(0);
  }
  text_->setFocus();
  text_->selectAll();
  ApplyDialogColours(this, kBackground, dull_gray_);
  // Larger, the text and the list take the room, the buttons keep right.
  AllowGrowing(this, this,
               {{"Text", 0, 0, 1, 0},
                {"bFind", 1, 0, 0, 0},
                {"List", 0, 0, 1, 1},
                {"ShowIt", 1, 0, 0, 0},
                {"Close", 1, 0, 0, 0}});
  FitWidthToLists(this, {list_}, true);
}

// A search without a match still counts as a list, so has_list_ is set before the empty test. With
// a match the focus moves to the list, which makes "&Show" the default button: a second Return
// then opens the first match.
void FindProcDialog::Search() {
  const std::vector<DialogListRow> rows = FindProcRows(a_, TableText(text_->text()));
  FillDialogList(list_, rows);
  has_list_ = true;
  FitWidthToLists(this, {list_}, true);
  if (rows.empty()) {
    QApplication::beep();
    return;
  }
  list_->setCurrentRow(0);
  list_->setFocus();
}

// An item value of 0 or less is no procedure; the dialog then stays open and chosen_ keeps its
// value.
void FindProcDialog::ShowIt() {
  const int32_t proc = SelectedItemData(list_);
  if (proc <= 0) return;
  chosen_ = proc;
  accept();
}

FindProcOptions FindProcDialog::Options() const {
  FindProcOptions o;
  o.Text = TableText(text_->text());
  o.HasList = has_list_;
  o.DullGray = dull_gray_;
  return o;
}

bool FindProcDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // The default button follows the focus: "&Find" for the text, "&Show"
    // for the list.
    if (watched == text_) {
      show_->setDefault(false);
      find_->setDefault(true);
    } else if (watched == list_) {
      find_->setDefault(false);
      show_->setDefault(true);
    }
  } else if (event->type() == QEvent::KeyPress) {
    // Return is consumed here. Passed on, it could reach QDialog after Search has moved the focus,
    // and the new default button "&Show" would accept the first match at once.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == text_) {
        Search();
        return true;
      }
      if (watched == list_) {
        ShowIt();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// The options are written back on cancel too, so the search text survives a closed dialog, while
// the result is then 0.
int32_t RunFindProc(QWidget* parent, const Analysis& a, FindProcOptions& options) {
  FindProcDialog dialog(parent, a, options);
  PlaceDialog(&dialog);
  const int result = ExecDialog(&dialog);
  options = dialog.Options();
  return result == QDialog::Accepted ? dialog.Chosen() : 0;
}

}  // namespace korvalin
