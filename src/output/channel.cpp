/*
 * Turns the line-level calls of a report into output for the current destination. BeginReport
 * resets the per-report state and prepares a window, file or printer; EndReport adds the footer
 * and shows, prints or saves the result. Between them, lines and columns pass the byte bound in
 * ReportHasRoom and are then routed by destination and format: to the file, the printer, the
 * display buffer or the enhanced store. Write files share the display buffer, so they behave like
 * a display until EndReport. If a file can't be opened, the report carries on in a display window.
 */
#include "output/channel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "engine/code_page.h"
#include "engine/path_names.h"
#include "engine/text_routines.h"
#include "output/report_files.h"
#include "output/rtf_writer.h"
#include "output/write_writer.h"

namespace korvalin {

namespace {

constexpr const char* kCrLf = "\r\n";
// RtfParagraphEnd() and RtfTab(), spelled out for the lines' hot path.
constexpr const char* kRtfParagraphEnd = "\\par\r\n";
constexpr const char* kRtfTab = "\\tab ";
// 13 bytes with its line end. Both limits reserve this length, and ReportHasRoom writes the same
// words without the CR LF, which the line routing adds; change the two together.
constexpr const char* kTruncatedLine = "<truncated>\r\n";
constexpr const char* kOutOfStringSpace =
    "Sorry, out of string space! Output truncated. Use the 'Text file' option for large reports!";
constexpr const char* kRedirecting = "Error opening output file. Redirecting to display.";
constexpr size_t kEnhancedLeftColumn = 60;

// "64 MiB", or the exact count when the bound is not a whole number of MiB.
std::string ByteCountText(int64_t bytes) {
  // 67108864 gives "64 MiB"; 1572864 is one and a half MiB and gives "1572864 bytes", so the
  // message doesn't round the user's setting.
  constexpr int64_t kMiB = int64_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReportTooLargeText(int64_t bound) {
  return "The report was cut off at " + ByteCountText(bound) +
         ", the most one report may write (setting [Output] MaxReportBytes; korvalin-cli "
         "--max-bytes N). For a smaller call tree, report the procedures of one file or one "
         "procedure (korvalin-cli --file NAME, --proc NAME), or turn on \"Show each subtree "
         "once\" in the Options menu (korvalin-cli --expand-once).";
}

bool IsFileDestination(int d) {
  return d == kDestFile || d == kDestEditor;
}

// The destination a line goes to: a Write file is collected like the display.
OutputDestination LineDestination(const Channel& ch) {
  // Line output must test this rather than Destination: a Write file has no open stream to put
  // lines in, only the display buffer that EndReport saves.
  if (IsFileDestination(ch.Destination) && ch.FileFormat == kFormatWrite) return kDestDisplay;
  return ch.Destination;
}

// The destination is tested as well as the format because FileFormat keeps its last value when the
// user goes back to a display or the printer.
bool IsRtfOutput(const Channel& ch) {
  return IsFileDestination(ch.Destination) && ch.FileFormat == kFormatRtf;
}

bool IsWriteOutput(const Channel& ch) {
  return IsFileDestination(ch.Destination) && ch.FileFormat == kFormatWrite;
}

// The folder part is removed first so that a dot in a folder name isn't taken for the extension.
// Only the last dot counts: "a.b.txt" gives "txt", and a name without a dot gives an empty string.
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Puts raw Rich Text into the file, so callers check IsRtfOutput first. Such control words go
// round WriteLine and don't count towards ReportBytes.
void StyleSwitch(Channel& ch, int style) {
  PutOutput(ch, RtfStyleSwitch(style, ch.UseWord));
}

// A message box of the channel's: what standard output holds goes first.
void ChannelMessage(Channel& ch, OutputHost& host, const std::string& text,
                    const std::string& title, MsgIcon icon, MsgButtons buttons) {
  FlushPendingOutput(ch);
  host.Message(text, title, icon, buttons);
}

// Appends a piece (the parts joined) to the display buffer. A buffer meant
// for a Write file stops short of the most the format holds, leaving room for
// the "<truncated>" line.
void AppendToBuffer(Channel& ch, OutputHost& host, std::initializer_list<std::string_view> parts) {
  // The marker's 13 bytes are part of the test, so the marker still fits when a piece is refused.
  // With a limit of 100 and 80 bytes collected, a piece of 7 fits exactly; one of 8 is refused
  // whole and the marker brings the buffer to 93.
  if (IsWriteOutput(ch)) {
    size_t size = 0;
    for (std::string_view part : parts) size += part.size();
    const size_t limit = ch.WriteTextLimit ? ch.WriteTextLimit : kMaxWriteText;
    const size_t marker = std::strlen(kTruncatedLine);
    if (ch.DisplayBuffer.size() + size + marker > limit) {
      ChannelMessage(ch, host, kOutOfStringSpace, "", MsgIcon::Stop, MsgButtons::OK);
      ch.DisplayBuffer += kTruncatedLine;
      // Makes WriteLine and WriteColumns ignore what follows. EndReport lifts the flag only for
      // the byte bound, so a report cut here gets no footer: the file has no room for more.
      ch.Truncated = true;
      return;
    }
  }
  for (std::string_view part : parts) ch.DisplayBuffer.append(part);
}

void AddEnhancedLine(Channel& ch, std::string_view text) {
  EnhancedDisplayStore& s = ch.Enhanced;
  const int n = s.CurrentDisplay;
  EnhancedLine line;
  line.Text = text;
  line.Bold = s.PendingBold ? 1 : 0;
  line.Italic = s.PendingItalic ? 1 : 0;
  line.FontSize = s.PendingFontSize;
  line.FontName = s.PendingFontName;
  // The count goes up before the line is stored because slot 0 is unused. For the first line the
  // count becomes 1, the resize keeps slot 0 alone, and the push puts the line at index 1. The
  // vector's size thus stays LineCount + 1.
  ++s.LineCount[n];
  s.Lines[n].resize(s.LineCount[n]);
  s.Lines[n].push_back(std::move(line));
  // The switch back to the normal font is recorded once; later lines inherit it.
  if (s.PendingFontName == "Courier New") s.PendingFontName.clear();
  if (s.PendingFontSize == 10) s.PendingFontSize = 0;
}

void HeadingFontOn(Channel& ch) {
  EnhancedDisplayStore& s = ch.Enhanced;
  s.PendingFontName = "Times New Roman";
  s.PendingFontSize = 16;
  s.PendingBold = true;
  // A blank line in the heading font sets the heading apart from the text above it; a heading at
  // the top of the display gets none.
  if (s.LineCount[s.CurrentDisplay] >= 1) AddEnhancedLine(ch, "");
}

// Changes only the pending attributes. The next line added records the switch to Courier New 10,
// after which AddEnhancedLine clears name and size so that later lines inherit them.
void HeadingFontOff(Channel& ch) {
  EnhancedDisplayStore& s = ch.Enhanced;
  s.PendingFontName = "Courier New";
  s.PendingFontSize = 10;
  s.PendingBold = false;
}

void StartEnhancedDisplay(Channel& ch, int n) {
  EnhancedDisplayStore& s = ch.Enhanced;
  s.CurrentDisplay = n;
  // Slot 0 is a placeholder that keeps line numbers starting at 1, so an empty display has one
  // element and a count of 0.
  s.Lines[n].assign(1, EnhancedLine{});
  s.LineCount[n] = 0;
  HeadingFontOff(ch);
  s.PendingFontSize = 10;
}

Rgb DisplayColour(const Channel& ch, int n) {
  // The gray option overrides the three display colours; display 1 takes the default case.
  if (ch.DullGray) return {192, 192, 192};
  switch (n) {
    case 2:
      return {255, 128, 255};
    case 3:
      return {128, 128, 255};
    default:
      return {67, 182, 99};
  }
}

void PrepareDisplayWindow(Channel& ch, OutputHost& host, int n) {
  const std::string caption = "Display #" + std::to_string(n);
  if (ch.Destination == kDestEnhanced) {
    StartEnhancedDisplay(ch, n);
    host.PrepareDisplay(n, true, caption, DisplayColour(ch, n));
  } else {
    ch.DisplayBuffer.clear();
    host.PrepareDisplay(n, false, caption, DisplayColour(ch, n));
  }
}

int ReadDisplayNumber(OutputHost& host) {
  const int n = host.SelectedDisplayNumber();
  // The number indexes the enhanced store, whose displays are 1 to 3, so a selection outside that
  // range, such as 0 or 4, becomes display 1.
  return n < 1 || n > 3 ? 1 : n;
}

void OpenWithEditor(Channel& ch, OutputHost& host, const std::string& path) {
  if (ch.NoShell32) {
    host.Message("/NOSHELL32 option specified; quitting function ShellExt", "",
                 MsgIcon::Exclamation, MsgButtons::OK);
    return;
  }
  std::string error_text;
  switch (host.OpenWithAssociatedProgram(path, &error_text)) {
    case EditorStart::Started:
      return;
    case EditorStart::NoAssociation:
      host.Message("No editor specified for file type ." + ExtensionOf(path) +
                       ". Please assign an editor to this file extension in the Windows File "
                       "Manager.",
                   "", MsgIcon::Exclamation, MsgButtons::OK);
      return;
    case EditorStart::Failed:
      host.Message("Couldn't start editor for file " + path, error_text, MsgIcon::Exclamation,
                   MsgButtons::OK);
      return;
  }
}

void SelectDisplay(Channel& ch, OutputHost& host) {
  // The host is told of the change so that its idea of the destination follows the channel's. The
  // result is the enhanced display while that option is on.
  ch.Destination = DisplayDestination(ch);
  host.DestinationChanged(ch.Destination);
}

}  // namespace

OutputDestination DisplayDestination(const Channel& ch) {
  return ch.EnhancedDisplayOption ? kDestEnhanced : kDestDisplay;
}

void BeginReport(Channel& ch, OutputHost& host) {
  const int n = ReadDisplayNumber(host);
  ch.DisplayNumber = n;
  ch.Truncated = false;
  ch.ReportBytes = 0;
  ch.ByteBoundReached = false;
  ch.DeliveryFailed = false;
  ch.DeliveryError.clear();
  // Paired with the SetBusy(false) at the end of EndReport, so each BeginReport needs its
  // EndReport, even after a failed open.
  host.SetBusy(true);
  switch (ch.Destination) {
    case kDestDisplay:
    case kDestEnhanced:
      PrepareDisplayWindow(ch, host, n);
      break;
    case kDestFile:
    case kDestEditor: {
      std::string err;
      if (!OpenOutputFile(ch, &err)) {
        // The failure is remembered although the report goes on in a display, so a caller can
        // still tell that the file was not delivered.
        ch.DeliveryFailed = true;
        ch.DeliveryError = "Error opening output file " + ch.OutputFileName + ". (" + err + ")";
        ChannelMessage(ch, host, kRedirecting, err, MsgIcon::Exclamation, MsgButtons::OK);
        // Must come before the window is prepared: PrepareDisplayWindow picks the plain or
        // enhanced kind from Destination, which still names the file here.
        SelectDisplay(ch, host);
        PrepareDisplayWindow(ch, host, n);
      }
      break;
    }
    case kDestPrinter:
    case kDestDebug:
      host.GetPrinter().SetFont(ch.PrinterFont.Name, ch.PrinterFont.Size, ch.PrinterFont.Bold,
                                ch.PrinterFont.Italic);
      break;
    default:
      break;
  }
}

namespace {

// A line past the byte bound's check: WriteLine's routing.
void WriteLineUnbounded(Channel& ch, OutputHost& host, std::string_view text) {
  switch (LineDestination(ch)) {
    case kDestFile:
    case kDestEditor:
      if (ch.FileFormat == kFormatRtf) {
        // Clearing and refilling the one string reuses its storage from line to line. The text is
        // escaped by AppendRtfText, while the paragraph end is appended raw because it is markup.
        ch.RtfLine.clear();
        AppendRtfText(ch.RtfLine, text, ch.CodePage);
        ch.RtfLine += kRtfParagraphEnd;
        PutOutput(ch, ch.RtfLine);
      } else {
        PutOutput(ch, {text, kCrLf});
      }
      break;
    case kDestDisplay:
      AppendToBuffer(ch, host, {text, kCrLf});
      break;
    case kDestEnhanced:
      AddEnhancedLine(ch, text);
      break;
    case kDestPrinter:
      host.GetPrinter().Print(std::string(text), true);
      break;
    default:
      break;
  }
}

}  // namespace

void WriteLine(Channel& ch, OutputHost& host, std::string_view text) {
  if (ch.Truncated) return;
  if (!ReportHasRoom(ch, host, text.size())) return;
  // Counts the text as given plus 2 for CR LF, whatever the destination. Rich Text escapes and
  // markup don't count, so an RTF file can be larger than ReportBytes.
  ch.ReportBytes += static_cast<int64_t>(text.size()) + 2;
  WriteLineUnbounded(ch, host, text);
}

bool ReportHasRoom(Channel& ch, OutputHost& host, size_t bytes) {
  if (ch.Truncated) return false;
  if (ch.MaxReportBytes <= 0) return true;
  // The bytes still free, keeping room for the "<truncated>" line.
  const int64_t marker = static_cast<int64_t>(std::strlen(kTruncatedLine));
  // With a bound of 100 and 60 bytes written, 100 - 60 - 13 leaves 27. A line of 25 bytes needs 27
  // with its line end and fits; one of 26 ends the report.
  const int64_t free_bytes = ch.MaxReportBytes - ch.ReportBytes - marker;
  // A huge size is capped before the conversion to a signed number, so that neither the cast nor
  // adding 2 can overflow.
  if (static_cast<int64_t>(std::min<size_t>(bytes, INT64_MAX - 2)) + 2 <= free_bytes) return true;
  // Goes straight to the routing. WriteLine would ask ReportHasRoom again and, with too little
  // room left, would call back here without end.
  WriteLineUnbounded(ch, host, "<truncated>");
  ch.ReportBytes += marker;
  ch.Truncated = true;
  // Tells this cut from one at the Write format's limit; EndReport uses it to decide whether the
  // footer may still be written.
  ch.ByteBoundReached = true;
  ChannelMessage(ch, host, ReportTooLargeText(ch.MaxReportBytes), "", MsgIcon::Exclamation,
                 MsgButtons::OK);
  return false;
}

void WriteColumns(Channel& ch, OutputHost& host, std::string_view left, std::string_view right) {
  if (ch.Truncated) return;
  if (!ReportHasRoom(ch, host, left.size() + 1 + right.size())) return;
  // The 3 extra bytes are the tab and the CR LF. They are counted for each destination, also where
  // blanks or a printer position take the tab's place.
  ch.ReportBytes += static_cast<int64_t>(left.size() + right.size()) + 3;
  switch (LineDestination(ch)) {
    case kDestFile:
    case kDestEditor:
      if (ch.FileFormat == kFormatRtf) {
        ch.RtfLine.clear();
        AppendRtfText(ch.RtfLine, left, ch.CodePage);
        ch.RtfLine += kRtfTab;
        AppendRtfText(ch.RtfLine, right, ch.CodePage);
        ch.RtfLine += kRtfParagraphEnd;
        PutOutput(ch, ch.RtfLine);
      } else {
        PutOutput(ch, {left, "\t", right, kCrLf});
      }
      break;
    case kDestDisplay:
      AppendToBuffer(ch, host, {left, "\t", right, kCrLf});
      break;
    case kDestEnhanced: {
      // The enhanced store has no tabs, so the left column is made exactly 60 characters: a text
      // of 5 gets 55 blanks, and one of 70 loses its last 10. The right column then lines up in a
      // fixed-width font.
      std::string line(left.substr(0, kEnhancedLeftColumn));
      line.resize(kEnhancedLeftColumn, ' ');
      line += right;
      AddEnhancedLine(ch, line);
      break;
    }
    case kDestPrinter: {
      Printer& p = host.GetPrinter();
      p.Print(std::string(left), false);
      const double half = p.PrintableWidth() / 2;
      // The left text was printed without ending the line, so CurrentX is where it stopped. The
      // right column starts at mid-page, or after three blanks when the left text already reaches
      // that far.
      if (p.CurrentX() < half) {
        p.SetCurrentX(half);
      } else {
        p.Print("   ", false);
      }
      p.Print(std::string(right), true);
      break;
    }
    default:
      break;
  }
}

void WriteHeading(Channel& ch, OutputHost& host, const std::string& first,
                  const std::string& second) {
  if (IsRtfOutput(ch)) {
    // The style stays in force until the next switch, so it has to go back to normal after the
    // heading or the body text would keep it.
    StyleSwitch(ch, kStyleHeading2);
    WriteLine(ch, host, TrimRight(first));
    const std::string rest = TrimRight(second);
    if (!rest.empty()) WriteLine(ch, host, rest);
    StyleSwitch(ch, kStyleNormal);
    return;
  }
  switch (LineDestination(ch)) {
    case kDestPrinter: {
      Printer& p = host.GetPrinter();
      SetBold(ch, host, true);
      WriteLine(ch, host, "");
      p.SetCurrentX(0);
      // The heading is 4 points above the configured size, 14 for the default 10. The size is
      // restored before the closing blank line.
      p.SetFontSize(ch.PrinterFont.Size + 4);
      WriteColumns(ch, host, first, second);
      p.SetFontSize(ch.PrinterFont.Size);
      WriteLine(ch, host, "");
      SetBold(ch, host, false);
      break;
    }
    case kDestEnhanced:
      HeadingFontOn(ch);
      AddEnhancedLine(ch, first);
      if (!second.empty()) AddEnhancedLine(ch, second);
      HeadingFontOff(ch);
      break;
    default:
      WriteLine(ch, host, std::string(60, '-'));
      WriteColumns(ch, host, first, second);
      WriteLine(ch, host, "");
      break;
  }
}

void ReportTitle(Channel& ch, OutputHost& host, const Analysis& a, const std::string& title) {
  const std::string project_line =
      "Project: " + ReportPathText(FileNameOf(a.ProjectInfo.ProjectPath), ch.CodePage);
  if (IsRtfOutput(ch)) {
    PutOutput(ch, RtfHeading2Format());
    WriteLine(ch, host, project_line);
    StyleSwitch(ch, kStyleHeading1);
    WriteLine(ch, host, title);
    StyleSwitch(ch, kStyleNormal);
    return;
  }
  WriteHeading(ch, host, project_line, title);
}

void WriteBoldLine(Channel& ch, OutputHost& host, std::string_view text) {
  if (IsRtfOutput(ch)) {
    // For Word the line becomes a level 3 heading style; other RTF readers get plain bold switched
    // on and off around the line.
    if (ch.UseWord) {
      StyleSwitch(ch, kStyleHeading3);
      WriteLine(ch, host, text);
      StyleSwitch(ch, kStyleNormal);
    } else {
      PutOutput(ch, RtfBold(true));
      WriteLine(ch, host, text);
      PutOutput(ch, RtfBold(false));
    }
    return;
  }
  SetBold(ch, host, true);
  WriteLine(ch, host, text);
  SetBold(ch, host, false);
}

// Text, Write, debug and plain display output have no bold, so the call does nothing there. For
// the enhanced display it applies to lines added later, not to the last one.
void SetBold(Channel& ch, OutputHost& host, bool on) {
  if (IsRtfOutput(ch)) {
    PutOutput(ch, RtfBold(on));
  } else if (ch.Destination == kDestPrinter) {
    host.GetPrinter().SetBold(on);
  } else if (ch.Destination == kDestEnhanced) {
    ch.Enhanced.PendingBold = on;
  }
}

void SetItalic(Channel& ch, OutputHost& host, bool on) {
  // Kept for each destination, but it matters for RTF: SetTextMode reads it to learn whether an
  // italic group is still open.
  ch.Italic = on;
  if (IsRtfOutput(ch)) {
    PutOutput(ch, RtfItalic(on));
  } else if (ch.Destination == kDestPrinter) {
    host.GetPrinter().SetItalic(on);
  } else if (ch.Destination == kDestEnhanced) {
    ch.Enhanced.PendingItalic = on;
  }
}

void SetTextMode(Channel& ch, OutputHost& host, TextMode mode) {
  if (IsRtfOutput(ch)) {
    // Italic is a group inside the style group: close it before the switch.
    if (ch.Italic) SetItalic(ch, host, false);
    // Normal and the three fixed-width modes switch the style; another value only closes an open
    // italic group.
    if (mode == kTextNormal) {
      StyleSwitch(ch, kStyleNormal);
    } else if (mode >= kTextFixedItalic && mode <= kTextFixedTable) {
      StyleSwitch(ch, kStyleFixed);
      if (mode == kTextFixedItalic) SetItalic(ch, host, true);
    }
    return;
  }
  // Outside RTF there is no fixed-width switch, so a mode only decides italic: on for
  // kTextFixedItalic, off for the others.
  SetItalic(ch, host, mode == kTextFixedItalic);
}

void PageBreak(Channel& ch, OutputHost& host) {
  if (IsRtfOutput(ch)) {
    PutOutput(ch, RtfPageBreak());
  } else if (ch.Destination == kDestPrinter) {
    host.GetPrinter().NewPage();
  }
}

void EndReport(Channel& ch, OutputHost& host, const Analysis& a) {
  // A report cut at its byte bound still ends with its footer, as one cut at
  // a line limit does.
  const int64_t bound = ch.MaxReportBytes;
  if (ch.ByteBoundReached) {
    // Both settings must give way for the footer: WriteLine returns at once while Truncated is
    // set, and ReportHasRoom would refuse the line again with the old bound. The bound is put back
    // after the footer so that the next report has it.
    ch.Truncated = false;
    ch.MaxReportBytes = 0;
  }
  WriteLine(ch, host, "");
  WriteLine(ch, host, "");
  SetItalic(ch, host, true);
  WriteLine(ch, host, FooterText(a, Today()));
  SetItalic(ch, host, false);
  ch.MaxReportBytes = bound;

  const int n = ReadDisplayNumber(host);
  ch.DisplayNumber = n;
  switch (ch.Destination) {
    case kDestDisplay:
      host.ShowDisplay(n, ch.DisplayBuffer);
      break;
    case kDestEnhanced:
      host.ShowEnhancedDisplay(n, ch.Enhanced.Lines[n], ch.Enhanced.LineCount[n]);
      break;
    case kDestPrinter:
      host.GetPrinter().EndDoc();
      break;
    case kDestFile:
    case kDestEditor: {
      std::string err;
      bool written;
      if (ch.FileFormat == kFormatWrite) {
        written = WriteWriteFile(ch.OutputFileName, ch.DisplayBuffer, &err);
      } else {
        // The closing Rich Text has to be put out before the file is closed.
        if (ch.FileFormat == kFormatRtf) PutOutput(ch, RtfEnding());
        written = CloseOutputFile(ch, &err);
      }
      const bool editor = ch.Destination == kDestEditor;
      if (!written) {
        const std::string file = ch.OutputFileName.empty() ? "standard output" : ch.OutputFileName;
        ch.DeliveryFailed = true;
        ch.DeliveryError = WriteErrorText(file, err);
        // The report is not lost: what was collected or written so far is shown.
        if (ch.FileFormat == kFormatWrite) {
          ChannelMessage(ch, host,
                         "Error writing output file " + file + ". Redirecting to display.", err,
                         MsgIcon::Exclamation, MsgButtons::OK);
          SelectDisplay(ch, host);
          // Prepared as a plain window even when SelectDisplay chose the enhanced one, because a
          // Write report was collected as plain text in DisplayBuffer.
          host.PrepareDisplay(n, false, "Display #" + std::to_string(n), DisplayColour(ch, n));
          host.ShowDisplay(n, ch.DisplayBuffer);
        } else {
          ChannelMessage(ch, host, "Error writing output file " + file + ".", err,
                         MsgIcon::Exclamation, MsgButtons::OK);
          // An editor report returns to the display on failure as on success; a plain file
          // destination stays selected.
          if (editor) SelectDisplay(ch, host);
        }
        break;
      }
      if (editor) {
        // The word processor is tried first when the option is on; if it doesn't take the file,
        // the program associated with the extension is used.
        if (!(ch.UseWord && host.OpenInWordProcessor(ch.OutputFileName))) {
          OpenWithEditor(ch, host, ch.OutputFileName);
        }
        SelectDisplay(ch, host);
      }
      break;
    }
    default:
      break;
  }
  // Reached on success and failure alike, so no open file or standard output mode carries over
  // into the next report.
  ch.File.reset();
  ch.Atomic.reset();
  ch.ToStdout = false;
  host.SetBusy(false);
}

bool ChooseDestination(Channel& ch, OutputHost& host, int code, int& file_type_setting,
                       std::string& project_directory) {
  if (code == kDestDisplay || code == kDestEnhanced) {
    // Codes 0 and 5 are treated alike: the enhanced option, not the code passed in, decides which
    // display is used.
    ch.Destination = DisplayDestination(ch);
    return true;
  }
  if (code == kDestPrinter || code == kDestDebug) {
    ch.Destination = static_cast<OutputDestination>(code);
    return true;
  }
  if (!IsFileDestination(code)) return false;
  int format = file_type_setting < 0 || file_type_setting > 2 ? kFormatText : file_type_setting;
  if (!host.AskOutputFormat(format)) return false;
  // Checked again because the dialog may have changed it; the value indexes the three-element
  // tables below.
  if (format < 0 || format > 2) format = kFormatText;
  file_type_setting = format;
  static constexpr const char* kFilters[3] = {"Text file (*.txt)|*.txt", "Write file (*.wri)|*.wri",
                                              "Rich text file (*.rtf)|*.rtf"};
  static constexpr const char* kExtensions[3] = {"txt", "wri", "rtf"};
  const char* title = code == kDestFile ? "Save Report" : "Save Report and Launch Editor";
  // The dialog works on copies, so cancelling it or returning an empty name leaves the caller's
  // directory and the channel's file settings untouched.
  std::string directory = project_directory;
  std::string name;
  if (!host.AskSaveFileName(title, kFilters[format], kExtensions[format], format == kFormatWrite,
                            directory, name) ||
      name.empty()) {
    return false;
  }
  ch.OutputFileName = name;
  ch.FileFormat = static_cast<OutputFormat>(format);
  ch.Destination = static_cast<OutputDestination>(code);
  project_directory = directory;
  return true;
}

std::string CrLfToLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is dropped, and the LF is copied on the next turn. "a\r\nb"
    // becomes "a\nb", while "\r\r\n" keeps its first CR. The length test keeps a CR at the very
    // end of the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace korvalin
