// The enhanced display window `XMessageForm`: the lines of one enhanced
// display (with bold, italic, font size and font name) painted on a canvas
// with a vertical and a horizontal scroll bar, a Copy and a Close menu, and
// the keys of a reading window (arrows, Home, End, Page Up/Down, Escape,
// Ctrl+C / Ctrl+Insert). The channel has three, numbered 1 to 3.
#pragma once

#include <QWidget>
#include <vector>

#include "output/channel.h"

class QScrollBar;

namespace korvalin {

class XMessageCanvas;

class XMessageForm : public QWidget {
  Q_OBJECT

 public:
  explicit XMessageForm(int display_number, QWidget* parent = nullptr);

  // Clears the lines (a new report to this display starts).
  void Clear();
  // Shows these lines (1..count; slot 0 unused), which the window keeps a
  // reference to: the vertical scroll bar goes to the first line, the
  // horizontal one to the first column.
  void ShowLines(const std::vector<EnhancedLine>& lines, int32_t count);

  // The text Copy puts on the clipboard: every line with its trailing
  // blanks removed, lines separated by CR LF.
  QString CopyText() const;
  void Copy();

  int DisplayNumber() const { return number_; }
  int32_t LineCount() const { return count_; }
  const std::vector<EnhancedLine>& Lines() const;
  QScrollBar* VScroll() const { return v_scroll_; }
  QScrollBar* HScroll() const { return h_scroll_; }

  // The widest text a line shows, in characters.
  static constexpr int kLineWidth = 100;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class XMessageCanvas;
  void Layout();

  int number_;
  // The channel's store of this display: it stays valid until the next
  // report to this display, which first clears the window (Clear).
  const std::vector<EnhancedLine>* lines_ = nullptr;
  int32_t count_ = 0;
  XMessageCanvas* canvas_;
  QScrollBar* v_scroll_;
  QScrollBar* h_scroll_;
};

}  // namespace korvalin
