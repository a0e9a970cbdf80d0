// The About box: the program's name and version on light green.
#pragma once

#include <QDialog>

namespace korvalin {

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent = nullptr);
};

}  // namespace korvalin
