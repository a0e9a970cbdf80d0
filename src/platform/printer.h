// Printing through Qt: the printer of the report channel, the print-setup
// dialog and the printer font dialog.
//
// One QtPrinter lives for the program's run and keeps the printer the user
// chose in the setup dialog. A job starts with the first line printed and
// ends at EndDoc. When no printer is installed (or the user chose to print
// to a file) the job is written as a PDF file; the file name comes from the
// setup dialog (kept for later jobs), or a save dialog asks for it when a
// job starts.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

#include "output/channel.h"
#include "output/output_host.h"

class QCheckBox;
class QComboBox;
class QPainter;
class QSpinBox;
class QPrinter;
class QWidget;

namespace korvalin {

class QtPrinter : public Printer {
 public:
  explicit QtPrinter(QWidget* dialog_parent);
  ~QtPrinter() override;

  void SetFont(const std::string& name, double size, bool bold, bool italic) override;
  void SetFontSize(double size) override;
  void SetBold(bool on) override;
  void SetItalic(bool on) override;
  void Print(const std::string& text, bool end_line) override;
  double CurrentX() override;
  void SetCurrentX(double x) override;
  double PrintableWidth() override;
  void NewPage() override;
  void EndDoc() override;

  // The print-setup dialog on this printer; false when cancelled.
  bool Setup();
  // Sends the next jobs to this PDF file (tests, and users without a printer
  // who named the file already).
  void SetPdfFile(const QString& path);
  QPrinter& qprinter() { return *printer_; }

 private:
  bool StartJob();
  void ApplyFont();
  double DeviceToTwips(double v) const;
  double TwipsToDevice(double v) const;

  QWidget* parent_;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  bool job_failed_ = false;
  bool asked_for_file_ = false;  // the PDF file was asked for when this job started  // the job
                                 // could not start: its lines are dropped
  std::string font_name_ = "Courier New";
  double font_size_ = 9;
  bool bold_ = false;
  bool italic_ = false;
  double x_ = 0;  // device units within the printable area
  double y_ = 0;  // top of the current line
};

// The printer font dialog: fixed-pitch fonts that exist, 6 to 24 points,
// bold and italic, preset with `font`.
class PrinterFontDialog : public QDialog {
 public:
  PrinterFontDialog(QWidget* parent, const PrinterFontSetting& font);
  PrinterFontSetting Font() const;

 private:
  QComboBox* family_;
  QSpinBox* size_;
  QCheckBox* bold_;
  QCheckBox* italic_;
};

// Runs the printer font dialog; false when cancelled (the font is then
// unchanged).
bool AskPrinterFont(QWidget* parent, PrinterFontSetting& font);

// The installed fixed-pitch font families the dialog offers.
QStringList FixedPitchFamilies();

}  // namespace korvalin
