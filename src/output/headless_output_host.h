// The output host of a program, or a part of one, that has no windows: the
// CLI's commands and the web site export, which captures reports as text.
// Display 1 is always the selected one, there is no busy pointer and no
// window to prepare, the printer prints nothing, no editor is started and
// every dialog is cancelled; an enhanced display is shown as its plain text.
// What is left to say is how a display report and a message are shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/output_host.h"

namespace korvalin {

// A printer that prints nothing (its page is 9600 twips wide).
class NullPrinter : public Printer {
 public:
  void SetFont(const std::string&, double, bool, bool) override {}
  void SetFontSize(double) override {}
  void SetBold(bool) override {}
  void SetItalic(bool) override {}
  void Print(const std::string&, bool) override {}
  double CurrentX() override { return 0; }
  void SetCurrentX(double) override {}
  double PrintableWidth() override { return 9600; }
  void NewPage() override {}
  void EndDoc() override {}
};

class HeadlessOutputHost : public OutputHost {
 public:
  // `line_end` ends each line of an enhanced display shown as text.
  explicit HeadlessOutputHost(const char* line_end = "\r\n") : line_end_(line_end) {}

  int SelectedDisplayNumber() override { return 1; }
  void SetBusy(bool) override {}
  void PrepareDisplay(int, bool, const std::string&, Rgb) override {}
  // Lines 1..count, each with the line end, handed to ShowDisplay.
  void ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines, int32_t count) override;
  Printer& GetPrinter() override { return printer_; }
  void DestinationChanged(int) override {}
  EditorStart OpenWithAssociatedProgram(const std::string&, std::string*) override {
    return EditorStart::NoAssociation;
  }
  bool OpenInWordProcessor(const std::string&) override { return false; }
  bool AskOutputFormat(int&) override { return false; }
  bool AskSaveFileName(const std::string&, const std::string&, const std::string&, bool,
                       std::string&, std::string&) override {
    return false;
  }

 private:
  const char* line_end_;
  NullPrinter printer_;
};

}  // namespace korvalin
