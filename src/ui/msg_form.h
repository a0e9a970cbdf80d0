// The plain display window `MsgForm`: one multi-line text box with both
// scroll bars in the fixed-pitch font, showing a whole display report.
// The channel has three, numbered 1 to 3, each created on first use.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace korvalin {

class MsgForm : public QWidget {
  Q_OBJECT

 public:
  explicit MsgForm(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString Text() const;
  QPlainTextEdit* TextBox() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace korvalin
