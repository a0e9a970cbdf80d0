/*
 * Prints lines of text through one QPrinter and lets the user pick the font for them. Print and
 * NewPage open a job on demand through StartJob, and EndDoc closes it and resets the position and
 * the failure flag. The position is kept in device units, while callers give and receive twips.
 * The font setters store their values and pass them to ApplyFont, which has an effect only while a
 * painter is active, so they may be called before a job exists. The dialog in the second half
 * edits a PrinterFontSetting and shows a live sample.
 */
#include "platform/printer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/file_dialogs.h"
#include "platform/look.h"
#include "platform/text.h"

namespace korvalin {

QtPrinter::QtPrinter(QWidget* dialog_parent)
    : parent_(dialog_parent), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  // Only the format is set here. The file name stays empty, which is what makes StartJob ask for
  // one.
  if (QPrinterInfo::availablePrinters().isEmpty()) printer_->setOutputFormat(QPrinter::PdfFormat);
}

// An open job is finished here, while the printer that the painter draws on still exists.
QtPrinter::~QtPrinter() {
  if (painter_ && painter_->isActive()) painter_->end();
}

// With a name already set, StartJob does not ask, and since asked_for_file_ stays false EndDoc
// keeps the name for later jobs.
void QtPrinter::SetPdfFile(const QString& path) {
  printer_->setOutputFormat(QPrinter::PdfFormat);
  printer_->setOutputFileName(path);
}

bool QtPrinter::Setup() {
  QPrintDialog dialog(printer_.get(), parent_);
  dialog.setWindowTitle(QStringLiteral("Printer setup"));
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  return dialog.exec() == QDialog::Accepted;
}

// A twip is 1/1440 inch and resolution() is in dots per inch: at 1200 dpi, 600 device units are
// 600 * 1440 / 1200 = 720 twips.
double QtPrinter::DeviceToTwips(double v) const {
  return v * 1440.0 / printer_->resolution();
}
double QtPrinter::TwipsToDevice(double v) const {
  return v * printer_->resolution() / 1440.0;
}

// Makes sure a painter is active and returns false when the job cannot run. It is called for each
// printed line, so a running job returns at once.
bool QtPrinter::StartJob() {
  if (painter_ && painter_->isActive()) return true;
  // After a cancelled file dialog or a failed begin(), the remaining lines are dropped without
  // asking again. EndDoc clears the flag.
  if (job_failed_) return false;
  if (printer_->outputFormat() == QPrinter::PdfFormat && printer_->outputFileName().isEmpty()) {
    FileDialogRequest req;
    req.kind = FileDialogKind::Save;
    req.title = "Print to PDF file";
    req.default_ext = "pdf";
    req.filter = "PDF file (*.pdf)|*.pdf";
    req.flags = kFileOverwritePrompt | kFileHideReadOnly;
    const FileDialogResult r = RunFileDialog(parent_, req);
    if (r.cancelled()) {
      job_failed_ = true;
      return false;
    }
    printer_->setOutputFileName(QString::fromStdString(r.path));
    asked_for_file_ = true;
  }
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(printer_.get())) {
    painter_.reset();
    job_failed_ = true;
    return false;
  }
  x_ = 0;
  y_ = 0;
  // Fonts chosen before the painter existed were only stored, so they are applied now.
  ApplyFont();
  return true;
}

void QtPrinter::ApplyFont() {
  if (!painter_ || !painter_->isActive()) return;
  painter_->setFont(ReportFont(FromAnsi(font_name_), font_size_, bold_, italic_));
}

// An empty name or a size of zero or less keeps the earlier value; bold and italic are always
// taken over.
void QtPrinter::SetFont(const std::string& name, double size, bool bold, bool italic) {
  if (!name.empty()) font_name_ = name;
  if (size > 0) font_size_ = size;
  bold_ = bold;
  italic_ = italic;
  ApplyFont();
}

void QtPrinter::SetFontSize(double size) {
  if (size > 0) font_size_ = size;
  ApplyFont();
}

void QtPrinter::SetBold(bool on) {
  bold_ = on;
  ApplyFont();
}

void QtPrinter::SetItalic(bool on) {
  italic_ = on;
  ApplyFont();
}

void QtPrinter::Print(const std::string& text, bool end_line) {
  if (!StartJob()) return;
  // Measuring against the printer gives the metrics in its device units, the same units as x_ and
  // y_.
  const QFontMetricsF fm(painter_->font(), printer_.get());
  const QRectF page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  if (y_ + fm.height() > page.height() && y_ > 0) NewPage();
  const QString t = FromAnsi(text);
  // drawText places the baseline, while y_ is the top of the line, hence the added ascent.
  painter_->drawText(QPointF(x_, y_ + fm.ascent()), t);
  x_ += fm.horizontalAdvance(t);
  if (end_line) {
    x_ = 0;
    y_ += fm.lineSpacing();
    if (y_ + fm.height() > page.height()) NewPage();
  }
}

double QtPrinter::CurrentX() {
  return DeviceToTwips(x_);
}
void QtPrinter::SetCurrentX(double x) {
  x_ = TwipsToDevice(x);
}

double QtPrinter::PrintableWidth() {
  const QRectF page = printer_->pageLayout().paintRectPixels(printer_->resolution());
  return DeviceToTwips(page.width());
}

void QtPrinter::NewPage() {
  if (!StartJob()) return;
  printer_->newPage();
  x_ = 0;
  y_ = 0;
}

void QtPrinter::EndDoc() {
  if (painter_ && painter_->isActive()) painter_->end();
  painter_.reset();
  // A file asked for at the start of this job is not taken for the next one.
  if (asked_for_file_) printer_->setOutputFileName(QString());
  asked_for_file_ = false;
  // Lets the next job try again, and ask for a file again, after this one failed.
  job_failed_ = false;
  x_ = y_ = 0;
}

QStringList FixedPitchFamilies() {
  QStringList fixed;
  for (const QString& f : QFontDatabase::families(QFontDatabase::Latin))
    if (QFontDatabase::isFixedPitch(f) && !QFontDatabase::isPrivateFamily(f)) fixed << f;
  return fixed;
}

PrinterFontDialog::PrinterFontDialog(QWidget* parent, const PrinterFontSetting& font)
    : QDialog(parent) {
  setObjectName("PrinterFont");
  setWindowTitle(QStringLiteral("Printer font"));
  setProperty("helpContext", 300);
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  family_ = new QComboBox(this);
  family_->setObjectName("FontName");
  QStringList fixed = FixedPitchFamilies();
  // The configured name may be one of the old names that printing maps to
  // an installed twin ("Courier New"); it is offered as it is stored.
  const QString current = FromAnsi(font.Name);
  // Without this entry, opening the dialog and pressing OK would replace a configured name that is
  // not installed.
  if (!current.isEmpty() && !fixed.contains(current, Qt::CaseInsensitive)) fixed.prepend(current);
  family_->addItems(fixed);
  family_->setCurrentIndex(std::max<qsizetype>(0, fixed.indexOf(current)));
  size_ = new QSpinBox(this);
  size_->setObjectName("FontSize");
  size_->setRange(6, 24);
  size_->setSuffix(QStringLiteral(" pt"));
  // The spin box holds whole points: 8.25 becomes 8, 9.5 becomes 10, and values outside 6 to 24
  // move to the nearer end.
  size_->setValue(std::clamp(static_cast<int>(font.Size + 0.5), 6, 24));
  bold_ = new QCheckBox(QStringLiteral("&Bold"), this);
  bold_->setChecked(font.Bold);
  italic_ = new QCheckBox(QStringLiteral("&Italic"), this);
  italic_->setChecked(font.Italic);
  form->addRow(QStringLiteral("&Font:"), family_);
  form->addRow(QStringLiteral("&Size:"), size_);
  form->addRow(QString(), bold_);
  form->addRow(QString(), italic_);
  layout->addLayout(form);
  auto* sample = new QLabel(QStringLiteral("AaBbYyZz 0123456789"), this);
  sample->setObjectName("Sample");
  sample->setMinimumHeight(48);
  auto update_sample = [this, sample] {
    sample->setFont(ReportFont(family_->currentText(), size_->value(), bold_->isChecked(),
                               italic_->isChecked()));
  };
  // The sample label is the context object of these connections, so they end when it is destroyed.
  connect(family_, &QComboBox::currentTextChanged, sample, update_sample);
  connect(size_, &QSpinBox::valueChanged, sample, update_sample);
  connect(bold_, &QCheckBox::toggled, sample, update_sample);
  connect(italic_, &QCheckBox::toggled, sample, update_sample);
  update_sample();
  layout->addWidget(sample);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("OK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("Cancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

PrinterFontSetting PrinterFontDialog::Font() const {
  PrinterFontSetting font;
  // Stored as UTF-8, which FromAnsi recognises when the setting is next shown or printed.
  font.Name = ToUtf8(family_->currentText());
  font.Size = size_->value();
  font.Bold = bold_->isChecked();
  font.Italic = italic_->isChecked();
  return font;
}

bool AskPrinterFont(QWidget* parent, PrinterFontSetting& font) {
  PrinterFontDialog dialog(parent, font);
  if (dialog.exec() != QDialog::Accepted) return false;
  font = dialog.Font();
  return true;
}

}  // namespace korvalin
