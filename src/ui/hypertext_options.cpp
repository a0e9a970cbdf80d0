/*
 * Lets the user edit a private copy of the hypertext colours and see the result at once. Each
 * control leads to a method that changes working_ and then refreshes the display, mostly through
 * ShowSelected, which brings the check box, label, colour cells and sample into line with the
 * selected type. The flag filling_ is set while code changes a check box, so that its toggled
 * signal isn't taken for a user's choice. Only Ok writes to the caller's colours and the settings.
 */
#include "ui/hypertext_options.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <functional>

#include "platform/look.h"
#include "ui/dialog_common.h"

namespace korvalin {

namespace {

constexpr int kHelpContext = 120;

// The 16 colours as 8 columns by 2 rows of cells; a press chooses one.
class ColorCells : public QWidget {
 public:
  // The cells keep no selection of their own: a press goes out through `chosen`, and painting asks
  // `current` which cell to frame. A result outside 0 to 15, such as -1, frames none.
  ColorCells(QWidget* parent, std::function<void(int)> chosen, std::function<int()> current)
      : QWidget(parent), chosen_(std::move(chosen)), current_(std::move(current)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Whole-number division can leave a strip at the right and bottom that belongs to no cell.
    // mousePressEvent must divide in the same way, or presses would miss the painted cells.
    const int cw = width() / 8, ch = height() / 2;
    for (int n = 0; n < 16; ++n) {
      const QRect cell((n % 8) * cw, (n / 8) * ch, cw, ch);
      const Rgb c = PaletteColor(n);
      p.fillRect(cell, QColor(c.R, c.G, c.B));
      p.setPen(Qt::black);
      // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
      // shrunk by one to stay inside the cell.
      p.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    const int sel = current_();
    if (sel >= 0 && sel < 16) {
      const QRect cell((sel % 8) * cw, (sel / 8) * ch, cw, ch);
      QPen pen(sel == 15 || sel == 14 || sel == 11 || sel == 10 || sel == 7 ? Qt::black
                                                                            : Qt::white);
      pen.setWidth(2);
      p.setPen(pen);
      p.drawRect(cell.adjusted(3, 3, -4, -4));
    }
  }
  void mousePressEvent(QMouseEvent* e) override {
    const int cw = width() / 8, ch = height() / 2;
    // A widget under 8 pixels wide or 2 high has cells of size 0, which would mean dividing by
    // zero below.
    if (cw <= 0 || ch <= 0) return;
    const int col = static_cast<int>(e->position().x()) / cw;
    const int row = static_cast<int>(e->position().y()) / ch;
    // With a width of 325 a cell is 40 wide; a press at x 322 gives column 8 and is ignored. Row
    // 1, column 2 is colour 10.
    if (col >= 0 && col < 8 && row >= 0 && row < 2) chosen_(row * 8 + col);
  }

 private:
  std::function<void(int)> chosen_;
  std::function<int()> current_;
};

// The sample text drawn in the working colours.
class SamplePicture final : public QWidget {
 public:
  // Keeps a reference to the colours, not a copy, so a call to update() is enough to show a
  // change.
  SamplePicture(QWidget* parent, const HypertextColors& colors) : QWidget(parent), colors_(colors) {
    setAutoFillBackground(true);
    SetBackground(this, Qt::white);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QFont base = FixedFont(9.0);
    base.setWeight(QFont::Normal);
    const QFontMetricsF fm(base);
    // drawText takes the baseline, so the first line starts one ascent below the margin of 4.
    double y = 4 + fm.ascent();
    for (const auto& line : korvalin::SampleText()) {
      double x = 4;
      for (const SampleRun& run : line) {
        // Each run starts from a fresh copy of the base font, so underline and strike-out don't
        // carry over to the next run.
        QFont f = base;
        f.setUnderline(colors_.Underline[run.Type]);
        f.setStrikeOut(run.Dead && colors_.StrikeOutDead);
        p.setFont(f);
        p.setPen(TextTypeColor(colors_, run.Type));
        const QString text = QString::fromLatin1(run.Text.c_str());
        p.drawText(QPointF(x, y), text);
        x += fm.horizontalAdvance(text);
      }
      y += fm.height();
    }
  }

 private:
  const HypertextColors& colors_;
};

}  // namespace

QColor TextTypeColor(const HypertextColors& c, int type) {
  // A type out of range falls back to palette colour 0 instead of reading past the array.
  const Rgb rgb = PaletteColor(type >= 0 && type < kTextTypeCount ? c.Color[type] : 0);
  return QColor(rgb.R, rgb.G, rgb.B);
}

HypertextOptions::HypertextOptions(QWidget* parent, HypertextColors& colors, Settings settings)
    : QDialog(parent), colors_(colors), working_(colors), settings_(std::move(settings)) {
  InitDialog(this, "HypertextOptions", "Hypertext options", 7470, 5700, kHelpContext, true);

  type_list_ = new QListWidget(this);
  PlaceControl(type_list_, "TypeList", 120, 120, 3000, 2340);
  // Rows are added in type order, so the row number is the type; SelectedType depends on this.
  for (int t = 0; t < kListedTextTypes; ++t) type_list_->addItem(TextTypeName(t));

  fore_color_list_ = new ColorCells(
      this, [this](int n) { ChooseColor(n); },
      [this] { return SelectedType() >= 0 ? working_.Color[SelectedType()] : -1; });
  PlaceControl(fore_color_list_, "ForeColorList", 3300, 120, 3960, 780);

  sample_label_ = new QLabel("Sample", this);
  PlaceControl(sample_label_, "SampleLabel", 3300, 1020, 3960, 330);
  sample_label_->setAlignment(Qt::AlignCenter);
  sample_label_->setAutoFillBackground(true);
  SetBackground(sample_label_, Qt::white);

  underlined_ = new QCheckBox("&Underlined", this);
  PlaceControl(underlined_, "Underlined", 3300, 1440, 3960, 285);
  {
    // Disabled, the caption stays readable: mid grey, not the faint default.
    QPalette p = underlined_->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
      p.setColor(QPalette::Disabled, role, QColor(96, 96, 96));
    underlined_->setPalette(p);
  }
  strike_out_ = new QCheckBox("&Strike out dead variables and constants", this);
  PlaceControl(strike_out_, "StrikeOut", 3300, 1760, 3960, 285);
  QPushButton* to_default = DialogButton(this, "ToDefault", "&Default", 3300, 2115, 1900, 345);
  QPushButton* normalize = DialogButton(this, "Normalize", "&Normalize", 5360, 2115, 1900, 345);

  sample_pic_ = new SamplePicture(this, working_);
  PlaceControl(sample_pic_, "SamplePic", 120, 2580, 7140, 1920);

  QPushButton* ok = DialogButton(this, "OK", "OK", 4620, 4620, 1215, 345);
  QPushButton* cancel = DialogButton(this, "Cancel", "Cancel", 6045, 4620, 1215, 345);
  ok->setDefault(true);
  // Larger, the sample takes the room; the buttons keep to the bottom right.
  AllowGrowing(this, this, {{"SamplePic", 0, 0, 1, 1}, {"OK", 1, 1, 0, 0}, {"Cancel", 1, 1, 0, 0}});

  connect(type_list_, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
  connect(underlined_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) SetUnderlined(on);
  });
  connect(strike_out_, &QCheckBox::toggled, this, [this](bool on) {
    if (!filling_) SetStrikeOut(on);
  });
  connect(to_default, &QPushButton::clicked, this, &HypertextOptions::ToDefault);
  connect(normalize, &QPushButton::clicked, this, &HypertextOptions::Normalize);
  connect(ok, &QPushButton::clicked, this, &HypertextOptions::Ok);
  connect(cancel, &QPushButton::clicked, this, [this] {
    hide();
    reject();
  });

  ApplyDialogColours(this, Rgb{192, 192, 192}, false);
  // The toggled handlers are already connected, so the first fill has to be marked as not coming
  // from the user.
  filling_ = true;
  strike_out_->setChecked(working_.StrikeOutDead);
  filling_ = false;
  SelectType(0);
}

int HypertextOptions::SelectedType() const {
  return type_list_->currentRow();
}

void HypertextOptions::SelectType(int type) {
  type_list_->setCurrentRow(type);
  // Called directly because setCurrentRow sends no signal when the row is already current.
  ShowSelected();
}

void HypertextOptions::ShowSelected() {
  const int t = SelectedType();
  // With no row selected the index is -1, which must not reach the arrays below.
  if (t < 0) return;
  // Without the flag, setChecked would run SetUnderlined, which would call this method again
  // halfway through.
  filling_ = true;
  underlined_->setEnabled(UnderlineAllowed(t));
  underlined_->setChecked(working_.Underline[t]);
  filling_ = false;
  QFont f = FixedFont(9.0);
  f.setWeight(QFont::Normal);
  f.setUnderline(working_.Underline[t]);
  sample_label_->setFont(f);
  QPalette pal = sample_label_->palette();
  pal.setColor(QPalette::WindowText, TextTypeColor(working_, t));
  sample_label_->setPalette(pal);
  fore_color_list_->update();
  sample_pic_->update();
}

void HypertextOptions::ChooseColor(int n) {
  const int t = SelectedType();
  if (t < 0 || n < 0 || n > 15) return;
  working_.Color[t] = n;
  ShowSelected();
}

void HypertextOptions::SetUnderlined(bool on) {
  const int t = SelectedType();
  // The check box is disabled for such types, but this method can also be called directly, so the
  // rule is tested again.
  if (t < 0 || !UnderlineAllowed(t)) return;
  working_.Underline[t] = on;
  ShowSelected();
}

void HypertextOptions::SetStrikeOut(bool on) {
  working_.StrikeOutDead = on;
  // After a click the box already matches; only a call from code has to bring it into line.
  if (strike_out_->isChecked() != on) {
    filling_ = true;
    strike_out_->setChecked(on);
    filling_ = false;
  }
  sample_pic_->update();
}

void HypertextOptions::ToDefault() {
  // With no selection the type is -1, which ResetTypeToDefault ignores, as NormalizeType does for
  // the method below.
  ResetTypeToDefault(working_, SelectedType());
  ShowSelected();
}

void HypertextOptions::Normalize() {
  NormalizeType(working_, SelectedType());
  ShowSelected();
}

void HypertextOptions::Ok() {
  // The caller's colours are replaced first, since they are what gets saved.
  colors_ = working_;
  SaveHypertextColors(settings_, colors_);
  tag_ = "OK";
  hide();
  accept();
}

bool RunHypertextOptions(QWidget* parent, HypertextColors& colors, const Settings& settings) {
  HypertextOptions dialog(parent, colors, settings);
  PlaceDialog(&dialog);
  ExecDialog(&dialog);
  // The outcome is read from the tag, which only Ok sets; after Cancel it is empty and `colors` is
  // unchanged.
  return dialog.Tag() == "OK";
}

}  // namespace korvalin
