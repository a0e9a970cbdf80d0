// The main window's own controls that its three source files share: the
// progress bar, the lines of the sorted file list, the counters' slots. Only
// ui/project_window*.cpp include it.
#pragma once

#include <QColor>
#include <QListWidgetItem>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <cstddef>

#include "engine/engine_host.h"
#include "ui/main_window_logic.h"

namespace korvalin {

// The status line's text when it has nothing to warn of.
constexpr const char* kStatusHint = "Press F1 for more information";

// The progress bar: a sunken box filled from the left, with a word at its left
// edge when idle.
class GaugeWidget : public QWidget {
 public:
  explicit GaugeWidget(QWidget* parent) : QWidget(parent) { setObjectName("Gauge"); }

  void SetFill(int64_t value, int64_t maximum) {
    const int inner = width() - 4;
    const int w = GaugeFillWidth(value, maximum, inner);
    if (w != fill_) {
      fill_ = w;
      update();
    }
  }
  void Clear(const QString& word) {
    fill_ = 0;
    text_ = word;
    update();
  }
  void SetColour(const QColor& c) {
    colour_ = c;
    update();
  }
  QString Text() const { return text_; }
  int Fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(QColor(223, 223, 223));
    p.drawLine(1, height() - 1, width() - 1, height() - 1);
    p.drawLine(width() - 1, 1, width() - 1, height() - 1);
    if (fill_ > 0) p.fillRect(QRect(2, 2, fill_, height() - 4), colour_);
    if (!text_.isEmpty()) {
      p.setPen(Qt::black);
      p.setFont(font());
      p.drawText(rect().adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
  }

 private:
  int fill_ = 0;
  QString text_;
  QColor colour_ = Qt::black;
};

// A line of the sorted file list: sorted without regard to case.
class FileListItem : public QListWidgetItem {
 public:
  using QListWidgetItem::QListWidgetItem;
  bool operator<(const QListWidgetItem& other) const override {
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
  }
};

// The slot of a counter's value label.
inline size_t CounterSlot(Counter c) {
  return static_cast<size_t>(c);
}

}  // namespace korvalin
