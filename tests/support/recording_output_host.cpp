/*
 * Writes the output channel's calls as text and answers from preset fields. The printer keeps its
 * own list and moves x as text is printed, so print positions can be checked without a device. The
 * display calls also store their content by display number, and the dialog calls record what they
 * were given before they change their reference arguments.
 */
#include "support/recording_output_host.h"

#include <cstdio>

namespace korvalin {

namespace {

// %g keeps six significant digits and drops trailing zeros, so 8.25 gives "8.25" and 120.0 gives
// "120"; 1234567 would become "1.23457e+06".
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

const char* IconName(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Stop:
      return "stop";
    case MsgIcon::Exclamation:
      return "exclamation";
    case MsgIcon::Question:
      return "question";
    case MsgIcon::Information:
      return "information";
    default:
      return "none";
  }
}

}  // namespace

void RecordingPrinter::SetFont(const std::string& name, double size, bool bold, bool italic) {
  calls.push_back("SetFont " + name + " " + Number(size) + (bold ? " bold" : "") +
                  (italic ? " italic" : ""));
}
void RecordingPrinter::SetFontSize(double size) {
  calls.push_back("SetFontSize " + Number(size));
}
void RecordingPrinter::SetBold(bool on) {
  calls.push_back(on ? "Bold on" : "Bold off");
}
void RecordingPrinter::SetItalic(bool on) {
  calls.push_back(on ? "Italic on" : "Italic off");
}
void RecordingPrinter::Print(const std::string& text, bool end_line) {
  // The brackets make spaces at either end of the text visible, and " ;" marks a call that ended
  // its line.
  calls.push_back("Print [" + text + "]" + (end_line ? " ;" : ""));
  // From x = 240, "abc" without a line end moves to 240 + 3 * 120 = 600; with a line end x returns
  // to 0. The size counts bytes, and nothing wraps at width.
  x = end_line ? 0 : x + kCharWidth * static_cast<double>(text.size());
}
void RecordingPrinter::SetCurrentX(double new_x) {
  calls.push_back("CurrentX " + Number(new_x));
  x = new_x;
}
void RecordingPrinter::NewPage() {
  calls.push_back("NewPage");
}
void RecordingPrinter::EndDoc() {
  calls.push_back("EndDoc");
}

MsgResult RecordingOutputHost::Message(const std::string& text, const std::string& title,
                                       MsgIcon icon, MsgButtons) {
  messages.push_back(title + "|" + text);
  calls.push_back(std::string("Message ") + IconName(icon) + " " + title + "|" + text);
  // The answer is OK whatever the buttons are; there is no queue of answers here.
  return MsgResult::OK;
}

void RecordingOutputHost::SetBusy(bool busy) {
  calls.push_back(busy ? "Busy" : "NotBusy");
}

void RecordingOutputHost::PrepareDisplay(int n, bool enhanced, const std::string& caption, Rgb c) {
  calls.push_back(std::string("PrepareDisplay ") + std::to_string(n) +
                  (enhanced ? " enhanced " : " plain ") + caption + " " + std::to_string(c.R) +
                  "," + std::to_string(c.G) + "," + std::to_string(c.B));
}

void RecordingOutputHost::ShowDisplay(int n, const std::string& text) {
  calls.push_back("ShowDisplay " + std::to_string(n));
  // Keeps only the latest text of each display. The array has four elements, so n must be 0 to 3.
  display_text[n] = text;
}

void RecordingOutputHost::ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines,
                                              int32_t count) {
  calls.push_back("ShowEnhancedDisplay " + std::to_string(n) + " " + std::to_string(count));
  // count is the last index to copy, not the number of lines: 2 copies elements 0, 1 and 2, and -1
  // leaves the list empty. lines must hold at least count + 1 elements.
  enhanced_lines[n].assign(lines.begin(), lines.begin() + count + 1);
}

void RecordingOutputHost::DestinationChanged(int code) {
  calls.push_back("DestinationChanged " + std::to_string(code));
}

EditorStart RecordingOutputHost::OpenWithAssociatedProgram(const std::string& path,
                                                           std::string* error_text) {
  calls.push_back("OpenWithAssociatedProgram " + path);
  // The text is handed over whatever editor_result is, and a caller that does not want it may pass
  // null.
  if (error_text) *error_text = editor_error;
  return editor_result;
}

bool RecordingOutputHost::OpenInWordProcessor(const std::string& path) {
  calls.push_back("OpenInWordProcessor " + path);
  return word_result;
}

bool RecordingOutputHost::AskOutputFormat(int& format) {
  calls.push_back("AskOutputFormat " + std::to_string(format));
  // format changes only when the dialog is accepted and an answer of 0 or more is set; otherwise
  // the caller's preset stays.
  if (format_ok && format_answer >= 0) format = format_answer;
  return format_ok;
}

bool RecordingOutputHost::AskSaveFileName(const std::string& title, const std::string& filter,
                                          const std::string& default_extension, bool ask_overwrite,
                                          std::string& directory, std::string& file_name) {
  // Recorded before directory is overwritten, so the line shows the folder the caller proposed.
  calls.push_back("AskSaveFileName " + title + "|" + filter + "|" + default_extension + "|" +
                  (ask_overwrite ? "overwrite?" : "append") + "|" + directory);
  // A cancelled dialog leaves directory and file_name as the caller passed them.
  if (!save_ok) return false;
  file_name = save_name;
  if (!save_directory.empty()) directory = save_directory;
  return true;
}

}  // namespace korvalin
