// The output channel: every report writes its text through these few
// operations, and the channel routes each call to the destination the user
// chose under "Report to:".
//
// A report calls, in this order: BeginReport, usually ReportTitle, any number
// of WriteLine / WriteColumns / WriteHeading / WriteBoldLine / SetBold /
// SetItalic / SetTextMode / PageBreak, then EndReport. Nothing else writes to
// the channel meanwhile.
//
// Destinations (Channel::Destination):
//   0 display   the display buffer, shown at EndReport in plain display window n
//   1 printer   the host's printer, line by line
//   2 file      the output file, in Channel::FileFormat
//   3 editor    as 2, then the file is handed to an editor; the destination is
//               Display again afterwards
//   4 debug     nothing is written
//   5 enhanced  the enhanced display store (lines with bold, italic, font size
//               and font name), shown at EndReport in enhanced window n
// File formats (Channel::FileFormat):
//   0 text      appended; lines end with CR LF; the bytes are kept as given
//               (Windows-1252)
//   1 Write     collected in the display buffer, written whole at EndReport
//               (output/write_writer.h), replacing the file
//   2 RTF       a new file gets the prolog; an existing report file is
//               continued on a new page over its closing "}}" line
//               (output/rtf_writer.h)
//
// Standard output: destination 2 with text format and an empty
// OutputFileName writes the report to standard output as a text file would
// receive it (CR LF line ends), converted to UTF-8. Write and RTF need a file
// name; without one the report is redirected to the display as for a file
// that cannot be opened.
//
// Texts given to the channel are bytes in the project's code page
// (Channel::CodePage, engine/code_page.h). The display buffer and the
// enhanced store keep those bytes; windows convert them by that page. An RTF
// file names the page in its header (\ansicpg, \fcharset) unless it is
// Windows-1252; text and Write files hold the bytes as they are.
//
// The channel owns its state (Channel): the destination and file settings,
// the display buffer, the enhanced display store and the open output file.
// The desktop program keeps one Channel for its lifetime; the CLI and tests
// make their own.
//
// The code is in four files: the routing (channel.cpp), the report files
// (report_files.cpp), what the enhanced display windows draw and copy
// (enhanced_view.cpp) and the dates of the footer (report_dates.cpp).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/tables.h"
#include "output/output_host.h"

namespace korvalin {

// Where a report goes. The numbers are those of the window's "Report to"
// choices and of the settings, so a destination converts to and from them.
enum OutputDestination : int {
  kDestDisplay = 0,
  kDestPrinter = 1,
  kDestFile = 2,
  kDestEditor = 3,
  kDestDebug = 4,
  kDestEnhanced = 5,  // the display while "&Enhanced display output" is on
};

// The format of a report file; the numbers are the [Output] "File type"
// setting's.
enum OutputFormat : int {
  kFormatText = 0,
  kFormatWrite = 1,
  kFormatRtf = 2,
};

// The modes of SetTextMode.
enum TextMode : int {
  kTextNormal = 0,
  kTextFixedItalic = 1,  // fixed-width italic
  kTextFixed = 2,        // fixed-width
  kTextFixedTable = 3,   // fixed-width, as kTextFixed (the summary's complexity table)
};

// The most bytes of text one report writes, whatever its destination (a
// call tree of a deep or dense call graph can otherwise fill a disk); the
// setting [Output] MaxReportBytes and the CLI's --max-bytes change it.
constexpr int64_t kDefaultMaxReportBytes = int64_t{64} << 20;

// The program's name and version, as the report footer writes it.
inline constexpr const char* kProgramNameVersion = "Korvalin 3.0.05 (16-bit)";

// The printer font of section [Printer] of the settings.
struct PrinterFontSetting {
  std::string Name = "Courier New";
  double Size = 10;
  bool Bold = false;
  bool Italic = false;
};

// One line of an enhanced display. Text is the whole line (no cut);
// FontSize 0 and an empty FontName keep the font of the line before.
struct EnhancedLine {
  std::string Text;
  int16_t Bold = 0;
  int16_t Italic = 0;
  int16_t FontSize = 0;
  std::string FontName;
  int16_t Separator = 0;  // drawn as a horizontal rule; no report makes one
};

// The store behind the three enhanced display windows.
struct EnhancedDisplayStore {
  // Lines[n] for display n = 1..3; slot 0 of each display unused, lines
  // 1..LineCount[n].
  std::vector<EnhancedLine> Lines[4];
  int32_t LineCount[4] = {0, 0, 0, 0};
  int CurrentDisplay = 1;
  // Attributes given to the next line added.
  bool PendingBold = false;
  bool PendingItalic = false;
  int16_t PendingFontSize = 0;
  std::string PendingFontName;
};

// Closes the output file (not standard output) when the channel lets go of it.
struct OutputFileCloser {
  void operator()(std::FILE* f) const;
};

struct Channel {
  // Settings the window (or the CLI) sets before a report.
  OutputDestination Destination = kDestDisplay;
  OutputFormat FileFormat = kFormatText;  // set when the output file is chosen
  std::string OutputFileName;          // full path; kept between reports
  bool UseWord = false;                // "RTF editor is MS Word": styled RTF, word processor
  bool EnhancedDisplayOption = false;  // "&Enhanced display output"
  bool DullGray = false;               // "&Dull gray windows"
  bool NoShell32 = false;              // the /NOSHELL32 start-up switch
  PrinterFontSetting PrinterFont;
  int CodePage = 1252;  // the project's (ProjectRecord::CodePage)

  // The display buffer: the text of a plain display report or of a Write
  // file, lines separated by CR LF. Unlimited for the display; for a Write
  // file it stops at WriteTextLimit (the most a Write file can hold) with
  // "<truncated>" as its last line.
  std::string DisplayBuffer;
  size_t WriteTextLimit = 0;  // 0: the Write format's own limit (kMaxWriteText)
  bool Truncated = false;     // cleared by BeginReport
  // The byte bound of every report: the text of its lines (each counted
  // with its CR LF) stops at MaxReportBytes with a "<truncated>" line and a
  // message; 0 or less is no bound. ReportBytes is this report's count so far.
  int64_t MaxReportBytes = kDefaultMaxReportBytes;
  int64_t ReportBytes = 0;
  bool ByteBoundReached = false;  // this report stopped at MaxReportBytes
  bool Italic = false;            // the last value given to SetItalic
  int DisplayNumber = 1;          // 1..3, read from the host at BeginReport and EndReport

  EnhancedDisplayStore Enhanced;

  // The open output file during a report (text and RTF); standard output
  // when ToStdout.
  std::unique_ptr<std::FILE, OutputFileCloser> File;
  // A named output file (text and RTF): written beside the file and put in
  // place by EndReport (engine/atomic_file.h).
  std::unique_ptr<AtomicFileWriter> Atomic;
  bool ToStdout = false;
  // Standard output's converted bytes not yet handed to the stream (it gets
  // them in large pieces, and before every message).
  std::string PendingStdout;
  // The Rich Text of the line being written, kept so that a line costs no
  // allocation.
  std::string RtfLine;
  bool WriteFailed = false;  // a write to the output file failed during this report
  int WriteError = 0;        // its errno, when known
  // The last report did not reach the file it was meant for: it could not be
  // opened or written (the message has been shown). Cleared by BeginReport.
  bool DeliveryFailed = false;
  // A named text or RTF file is replaced by the report, not continued
  // (the command line's --output without --append).
  bool ReplaceFile = false;
  std::string DeliveryError;  // then: "Error writing output file NAME. (REASON)" or the like
};

void BeginReport(Channel& ch, OutputHost& host);
// True when a line of `bytes` bytes (without its line end) still fits into
// the report's byte bound. Otherwise the report ends here: the "<truncated>"
// line is written, the message says why and how to get a smaller report, and
// every further line is ignored. Reports that build long lines ask first, so
// that a refused line is never built.
bool ReportHasRoom(Channel& ch, OutputHost& host, size_t bytes);
// The title block: "Project: " and the project file's name, then the title.
void ReportTitle(Channel& ch, OutputHost& host, const Analysis& a, const std::string& title);
void WriteLine(Channel& ch, OutputHost& host, std::string_view text);
// One line with two columns (a tab between them in text output).
void WriteColumns(Channel& ch, OutputHost& host, std::string_view left, std::string_view right);
// A heading block of one or two lines; second may be empty.
void WriteHeading(Channel& ch, OutputHost& host, const std::string& first,
                  const std::string& second = "");
void WriteBoldLine(Channel& ch, OutputHost& host, std::string_view text);
void SetBold(Channel& ch, OutputHost& host, bool on);
void SetItalic(Channel& ch, OutputHost& host, bool on);
// kTextFixed and kTextFixedTable look alike.
void SetTextMode(Channel& ch, OutputHost& host, TextMode mode);
// A new page (printer and RTF only).
void PageBreak(Channel& ch, OutputHost& host);
// Writes the footer ("Korvalin 3.0.05 (16-bit) - <long date>[ - <title> v<version>]")
// and delivers the report.
void EndReport(Channel& ch, OutputHost& host, const Analysis& a);

// Choosing the destination from the window's option buttons or menu (code
// 0..4; 0 means Display, which is 5 while the enhanced option is on). For
// File and Editor the format and save dialogs are shown; file_type_setting
// is the [Output] "File type" setting (read and, on OK, written back by the
// caller; updated when the format dialog is confirmed, even if the save
// dialog is then cancelled) and project_directory the [General] ProjectDirectory setting (the
// folder the save dialog starts in; on OK the folder it ended in). Returns
// false when a dialog was cancelled: the destination stays as it was.
bool ChooseDestination(Channel& ch, OutputHost& host, int code, int& file_type_setting,
                       std::string& project_directory);

// The display code for the Display option: 5 while "&Enhanced display
// output" is on, else 0.
OutputDestination DisplayDestination(const Channel& ch);

// What an enhanced display window draws and copies (its widgets only put
// these on screen).
//
// One line as drawn: the font in force for it and its text from the
// window's character column on.
struct EnhancedDrawLine {
  int32_t Line = 0;  // index in the display
  std::string Text;
  std::string FontName;
  int FontSize = 10;
  bool Bold = false;
  bool Italic = false;
  bool Separator = false;
};
// The lines to draw from first_line (the vertical scroll value) on, at most
// max_lines of them, for the horizontal scroll value `column`. Each paint
// starts in Courier New 10, not bold, not italic; a line's FontSize above 0
// and a FontName that is not blank (nor begins with a zero byte) change the
// font for it and the lines after it.
std::vector<EnhancedDrawLine> EnhancedDrawLines(const EnhancedDisplayStore& store, int n,
                                                int32_t first_line, int column, int32_t max_lines);
// The vertical scroll bar's maximum for a display of `count` lines.
int32_t EnhancedScrollMaximum(int32_t count);
// The Copy command's text: every line of display n without trailing blanks,
// separated by CR LF (no size limit on this platform).
std::string EnhancedCopyText(const EnhancedDisplayStore& store, int n);

// "Today", in seconds since the epoch: SOURCE_DATE_EPOCH when that
// environment variable is set to a number, else the current time.
int64_t Today();

// A date in the long date format, "Monday, December 21, 2026". Local time,
// except for a SOURCE_DATE_EPOCH time, which is taken as UTC.
std::string LongDate(int64_t seconds);

// The footer line of EndReport (without the italic switches).
std::string FooterText(const Analysis& a, int64_t today);

// Text for standard output: every CR LF becomes LF, the platform's line end
// (a lone CR stays). Files keep their formats' CR LF.
std::string CrLfToLf(const std::string& text);

}  // namespace korvalin
