/*
 * Lists the pictures of one FRX file and shows the selected one below the list. ShowFrxForm finds
 * or makes the window, ShowPictures fills listing_ and the list from it, and each change of the
 * current row leads to ShowPicture, which loads that row's temporary file. List rows and
 * listing_.Rows have the same order, and that is what ties a row to its file.
 */
#include "ui/frx_form.h"

#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <algorithm>

#include "platform/look.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "ui/dialog_common.h"

namespace korvalin {

class FrxForm::Host : public MessageBoxHost {
 public:
  using MessageBoxHost::MessageBoxHost;
};

FrxForm::FrxForm(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setObjectName("FRXForm");
  setFont(WindowFont(true));
  host_ = new Host(this);
  auto* c = new QWidget(this);
  setCentralWidget(c);

  picture_list_ = new QListWidget(c);
  picture_list_->setObjectName("PictureList");
  picture_list_->setFont(WindowFont(false));
  picture_list_->setUniformItemSizes(true);
  // Columns: "<n>. <control>.<property>", the kind, the size.
  picture_list_->setItemDelegate(new DialogTabStops({136, 192}, picture_list_));

  pict_area_ = new QScrollArea(c);
  pict_area_->setObjectName("PictArea");
  pict_area_->setFrameShape(QFrame::NoFrame);
  pict_area_->setWidgetResizable(false);
  pict_ = new QLabel;
  pict_->setObjectName("Pict");
  // The scroll area does not resize the label, so its fixed size decides when scroll bars appear;
  // 0 by 0 means no picture.
  pict_->setFixedSize(0, 0);
  pict_area_->setWidget(pict_);

  cancel_ = new QPushButton("&Close", c);
  cancel_->setObjectName("Cancel");
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  connect(picture_list_, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row -1 means no current row and is ignored. Rows count from 0 and pictures from 1, so row 0
    // shows picture 1.
    if (row >= 0) ShowPicture(row + 1);
  });
  resize(Twips(7200), Twips(4800));
  LayoutControls();
}

FrxForm::~FrxForm() {
  DeletePictureFiles(files_);
  delete host_;
}

// Places the controls by hand, as there is no layout manager. For an area of 7200 by 4800 twips
// the picture area starts at 120 + 1800 + 120 = 2040 and gets 7200 - 360 - 1215 = 5625 by 4800 -
// 2040 - 120 = 2640. The max calls keep sizes from going negative in a tiny window.
void FrxForm::LayoutControls() {
  QWidget* c = centralWidget();
  const int w = c->width();
  const int h = c->height();
  const int margin = Twips(120);
  picture_list_->setGeometry(margin, margin, std::max(0, w - 2 * margin), Twips(1800));
  const int button_w = Twips(1215), button_h = Twips(375);
  cancel_->setGeometry(w - margin - button_w, h - margin - button_h, button_w, button_h);
  const int top = margin + Twips(1800) + margin;
  pict_area_->setGeometry(margin, top, std::max(0, w - 3 * margin - button_w),
                          std::max(0, h - top - margin));
}

void FrxForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  LayoutControls();
}

void FrxForm::ShowPictures(const Analysis& a, int32_t file) {
  picture_list_->clear();
  pict_->clear();
  pict_->setFixedSize(0, 0);
  {
    // ListPictures deletes the previous listing's files first and gives
    // the "Cannot read file" box itself.
    BusyCursor busy;
    listing_ = ListPictures(a, *host_, file, files_);
  }
  setWindowTitle(FromAnsi(listing_.Caption));
  for (const PictureRow& row : listing_.Rows) {
    auto* item = new QListWidgetItem(FromAnsi(row.Text), picture_list_);
    item->setData(Qt::UserRole, row.Number);
  }
  // Selecting the row calls ShowPicture(1) through the signal, so listing_ must be filled before
  // this.
  if (picture_list_->count() > 0) picture_list_->setCurrentRow(0);
}

void FrxForm::ShowPicture(int number) {
  if (number < 1 || number > static_cast<int>(listing_.Rows.size())) return;
  QImageReader reader(QString::fromStdString(listing_.Rows[number - 1].TempFile));
  const QImage image = reader.read();
  if (image.isNull()) return;  // not a picture Qt can show: Pict stays as it was
  const QPixmap pixmap = QPixmap::fromImage(image);
  pict_->setPixmap(pixmap);
  pict_->setFixedSize(pixmap.size());
}

// A closed window is only hidden, so it is found again by its object name and refilled. Without an
// owner there is nothing to search, and each call makes a new window.
FrxForm* ShowFrxForm(QWidget* owner, const Analysis& a, int32_t file) {
  QWidget* top = owner ? owner->window() : nullptr;
  FrxForm* w = top ? top->findChild<FrxForm*>("FRXForm", Qt::FindDirectChildrenOnly) : nullptr;
  if (!w) w = new FrxForm(top);
  w->ShowPictures(a, file);
  w->show();
  w->raise();
  return w;
}

}  // namespace korvalin
