/*
 * Builds a small fixed-size dialog whose constructor does all the work: a name and version label,
 * a picture and an OK button stacked in one column. The widgets belong to the dialog through Qt's
 * parent links, so nothing is deleted here.
 */
#include "ui/about_box.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "output/channel.h"
#include "platform/look.h"

namespace korvalin {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("About");
  setWindowTitle("Korvalin");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  SetBackground(this, QColor(192, 255, 192));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(kProgramNameVersion, this);
  name->setObjectName("ProgramName");
  name->setAlignment(Qt::AlignCenter);
  name->setFont(ReportFont("Arial", 18, true));
  layout->addWidget(name);
  auto* picture = new QLabel(this);
  picture->setObjectName("Picture");
  picture->setAlignment(Qt::AlignCenter);
  QIcon icon = QApplication::windowIcon();
  // Without an application icon the style's computer icon stands in, so the label still has a
  // picture to show.
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  picture->setPixmap(icon.pixmap(64, 64));
  layout->addWidget(picture);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OK");
  ok->setDefault(true);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addStretch();
  layout->addLayout(row);
  // The layout holds the dialog at its size hint, so it cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace korvalin
