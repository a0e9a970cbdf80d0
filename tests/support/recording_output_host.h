// An output host for tests: keeps every call of the channel as a line of
// text (calls), the printer's calls apart (printer), the messages as
// "title|text", the last text shown in each display, and answers the dialogs
// and the editor start from fields the test sets.
//
// The printer pretends a fixed-pitch font of 120 twips per character and a
// printable width of 9600 twips (80 characters), so a test can follow the
// print position.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "output/channel.h"
#include "output/output_host.h"

namespace korvalin {

class RecordingPrinter : public Printer {
 public:
  std::vector<std::string> calls;
  double x = 0;
  double width = 9600;
  static constexpr double kCharWidth = 120;

  void SetFont(const std::string& name, double size, bool bold, bool italic) override;
  void SetFontSize(double size) override;
  void SetBold(bool on) override;
  void SetItalic(bool on) override;
  void Print(const std::string& text, bool end_line) override;
  double CurrentX() override { return x; }
  void SetCurrentX(double new_x) override;
  double PrintableWidth() override { return width; }
  void NewPage() override;
  void EndDoc() override;
};

class RecordingOutputHost : public OutputHost {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> messages;  // "title|text"
  RecordingPrinter printer;

  // What the host answers.
  int display_number = 1;
  EditorStart editor_result = EditorStart::Started;
  std::string editor_error;
  bool word_result = true;
  bool format_ok = true;
  int format_answer = -1;  // -1: keep the preset format
  bool save_ok = true;
  std::string save_name;       // the file name the save dialog returns
  std::string save_directory;  // the folder it ends in ("" keeps the given one)

  // What the displays received.
  std::string display_text[4];
  std::vector<EnhancedLine> enhanced_lines[4];

  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override;
  int SelectedDisplayNumber() override { return display_number; }
  void SetBusy(bool busy) override;
  void PrepareDisplay(int n, bool enhanced, const std::string& caption, Rgb background) override;
  void ShowDisplay(int n, const std::string& text) override;
  void ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines, int32_t count) override;
  Printer& GetPrinter() override { return printer; }
  void DestinationChanged(int code) override;
  EditorStart OpenWithAssociatedProgram(const std::string& path, std::string* error_text) override;
  bool OpenInWordProcessor(const std::string& path) override;
  bool AskOutputFormat(int& format) override;
  bool AskSaveFileName(const std::string& title, const std::string& filter,
                       const std::string& default_extension, bool ask_overwrite,
                       std::string& directory, std::string& file_name) override;
};

}  // namespace korvalin
