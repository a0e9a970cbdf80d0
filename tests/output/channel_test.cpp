/*
 * Sends small reports through a Channel to the display, files, printer, editor and enhanced
 * display, and compares what arrives. A report runs from BeginReport through the write calls to
 * EndReport, which adds the footer and finishes the destination. RecordingOutputHost stands in for
 * the user interface: it logs calls in order, keeps the display text and supplies prepared dialog
 * answers. The channel keeps its destination, format and file name between reports, so several
 * tests run a second report on the same channel. The date is fixed through SOURCE_DATE_EPOCH,
 * because it is part of the footer.
 */
#include "output/channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "output/write_writer.h"
#include "support/recording_output_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

using test::CrLf;
using test::ReadAll;

// 1000000000 seconds after the epoch is Sunday, September 9, 2001 (UTC).
constexpr const char* kEpoch = "1000000000";
constexpr const char* kFooter3 = "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001";

// Matches may overlap, since the search goes on one character after each hit: "}}}" holds "}}"
// twice.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "\n";
  return out;
}

// Gives bold, italic, size and font, then the text after a bar. Size 0 with an empty font name
// means that the line sets no font of its own and goes on with the one before it.
std::string Describe(const EnhancedLine& l) {
  return std::to_string(l.Bold) + " " + std::to_string(l.Italic) + " " +
         std::to_string(l.FontSize) + " " + l.FontName + "|" + l.Text;
}

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The footer contains the current date, so without a fixed time the expected texts would be
    // wrong from the next day on.
    setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    // With no temporary folder the file tests would write elsewhere, so the test stops here.
    ASSERT_FALSE(tmp_.Path().empty());
    a3_.ProjectInfo.ProjectPath = "/projects/demo/DEMO.MAK";
    // Version 3 gives the short footer; the version 4 project below adds its title and version to
    // it.
    a3_.ProjectInfo.VBVersion = 3;
    a4_.ProjectInfo.ProjectPath = "/projects/demo/Demo.VBP";
    a4_.ProjectInfo.VBVersion = 4;
    a4_.ProjectInfo.Title = "Demo";
    a4_.ProjectInfo.VersionText = "1.2";
  }
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow.
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
  std::string PathOf(const std::string& name) const { return tmp_.File(name); }

  // A fixed report that uses every operation once.
  void RunScript(Channel& ch, RecordingOutputHost& host) {
    BeginReport(ch, host);
    // With an empty second part the text destinations still write the tab between the two: a rule
    // of 60 dashes, "Files" with a tab, then an empty line.
    WriteHeading(ch, host, "Files", "");
    WriteLine(ch, host, "a\\b");
    WriteColumns(ch, host, "Files:", "12");
    WriteBoldLine(ch, host, "Bold");
    // The mode holds for the lines that follow until it is set back to normal.
    SetTextMode(ch, host, kTextFixedItalic);
    WriteLine(ch, host, "code");
    SetTextMode(ch, host, kTextNormal);
    // A page break leaves nothing in plain text, is NewPage on the printer and "\page" in RTF.
    PageBreak(ch, host);
    // Writes two empty lines and the footer before the destination is finished.
    EndReport(ch, host, a3_);
  }

  test::TempDir tmp_{"korvalin_channel"};
  Analysis a3_;
  Analysis a4_;
};

// What the script leaves in a text destination (display buffer, text file,
// Write file text).
const std::string kScriptText = CrLf(
    {std::string(60, '-'), "Files\t", "", "a\\b", "Files:\t12", "Bold", "code", "", "", kFooter3});

// The first brace opens the document group and stays open until the ending. The tab stop at 5680
// is where the right part of a column pair starts, because WriteColumns puts a "\tab" between the
// two.
const std::string kRtfProlog = CrLf({
    "{\\rtf1\\ansi\\deff1\\deftab720",
    "{\\fonttbl",
    "  {\\f1\\froman Times New Roman;}",
    "  {\\f2\\fdecor Courier New;}",
    "  {\\f3\\froman Times New Roman;}",
    "}",
    "\\pard\\tx5680",
});

// Present only when UseWord is set. The numbers s2, s3 and s4 come back in the text for headings,
// bold lines and fixed text. Without the sheet the same formatting is written out in place, and a
// bold line is a plain "{\b " group.
const std::string kStyleSheet = CrLf({
    "{\\stylesheet",
    "{\\widctlpar \\f1\\fs24 \\fi-284\\li284 \\snext0 Normal;}",
    "{\\s1\\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 \\fi-284\\li284 "
    "\\sbasedon0\\snext0 heading 1;}",
    "{\\s2\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284 "
    "\\sbasedon0\\snext0 heading 2;}",
    "{\\s3\\keepn \\b\\f1\\fs24 \\fi-284\\li284 \\sbasedon0\\snext0 heading 3;}",
    "{\\s4\\f2\\fs24 \\fi-284\\li284 \\sbasedon0\\snext0 Fixed;}",
    "}",
});

TEST_F(ChannelTest, EveryDestinationRendersTheScriptItsOwnWay) {
  struct Case {
    const char* name;
    OutputDestination destination;
    OutputFormat format;
    bool word;
    std::string expected;  // file bytes, display buffer, printer calls or enhanced lines
  };
  const std::string normal = "{\\widctlpar \\f1\\fs24 \\fi-284\\li284";
  const std::string fixed_unstyled = "{\\f2\\fs24 \\fi-284\\li284";
  // The closing "}}" ends two groups at once, the Normal group that is open at that point and the
  // document itself.
  const std::string footer_rtf =
      CrLf({"\\par", "\\par", "{\\i ", std::string(kFooter3) + "\\par", "}", "\\par", "}}"});
  // The three text destinations share one expectation. The printer receives a column pair as the
  // left text, a move to 4800 and the right text. The enhanced display has no tab and pads with
  // blanks instead: "Files:" has 6 characters and gets 54 more, so the right part starts at column
  // 60.
  const Case cases[] = {
      {"display", kDestDisplay, kFormatText, false, kScriptText},
      {"text file", kDestFile, kFormatText, false, kScriptText},
      {"write file", kDestFile, kFormatWrite, false, kScriptText},
      {"debug", kDestDebug, kFormatText, false, "SetFont Courier New 10\n"},
      {"printer", kDestPrinter, kFormatText, false,
       Join({"SetFont Courier New 10",
             "Bold on",
             "Print [] ;",
             "CurrentX 0",
             "SetFontSize 14",
             "Print [Files]",
             "CurrentX 4800",
             "Print [] ;",
             "SetFontSize 10",
             "Print [] ;",
             "Bold off",
             "Print [a\\b] ;",
             "Print [Files:]",
             "CurrentX 4800",
             "Print [12] ;",
             "Bold on",
             "Print [Bold] ;",
             "Bold off",
             "Italic on",
             "Print [code] ;",
             "Italic off",
             "NewPage",
             "Print [] ;",
             "Print [] ;",
             "Italic on",
             std::string("Print [") + kFooter3 + "] ;",
             "Italic off",
             "EndDoc"})},
      {"rtf unstyled", kDestFile, kFormatRtf, false,
       kRtfProlog +
           CrLf({"{",
                 "}",
                 normal,
                 "}",
                 "{\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284",
                 "Files\\par",
                 "}",
                 normal,
                 "a\\\\b\\par",
                 "Files:\\tab 12\\par",
                 "{\\b ",
                 "Bold\\par",
                 "}",
                 "}",
                 fixed_unstyled,
                 "{\\i ",
                 "code\\par",
                 "}",
                 "}",
                 normal,
                 "\\page "}) +
           footer_rtf},
      {"rtf styled", kDestFile, kFormatRtf, true,
       kRtfProlog + kStyleSheet +
           CrLf({"{",
                 "}",
                 normal,
                 "}",
                 "{\\s2\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284",
                 "Files\\par",
                 "}",
                 normal,
                 "a\\\\b\\par",
                 "Files:\\tab 12\\par",
                 "}",
                 "{\\s3\\keepn \\b\\f1\\fs24 \\fi-284\\li284",
                 "Bold\\par",
                 "}",
                 normal,
                 "}",
                 "{\\s4\\f2\\fs24 \\fi-284\\li284",
                 "{\\i ",
                 "code\\par",
                 "}",
                 "}",
                 normal,
                 "\\page "}) +
           footer_rtf},
      {"enhanced", kDestEnhanced, kFormatText, false,
       Join({"1 0 16 Times New Roman|Files", "0 0 10 Courier New|a\\b",
             "0 0 0 |Files:" + std::string(54, ' ') + "12", "1 0 0 |Bold", "0 1 0 |code", "0 0 0 |",
             "0 0 0 |", std::string("0 1 0 |") + kFooter3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel ch;
    RecordingOutputHost host;
    ch.Destination = c.destination;
    ch.FileFormat = c.format;
    ch.UseWord = c.word;
    // The index of the case makes the file name unique. Text and RTF reports are added to an
    // existing file, so a shared name would mix the output of several cases.
    const std::string path = PathOf(std::string("script_") + std::to_string(&c - cases));
    ch.OutputFileName = path;
    RunScript(ch, host);
    std::string got;
    switch (c.destination) {
      case kDestDisplay:
        got = host.display_text[1];
        break;
      case kDestFile:
        got = ReadAll(path);
        // The text of a Write file starts after a header of 128 bytes. Blanks and formatting data
        // follow it, so just the length of the script is taken.
        if (c.format == kFormatWrite) got = got.substr(128, kScriptText.size());
        break;
      case kDestPrinter:
      case kDestDebug:
        // The debug case is read from the printer log as well; it holds the font setting and no
        // printed line.
        got = Join(host.printer.calls);
        break;
      case kDestEnhanced:
        // Index 0 of the enhanced lines is not part of the report; its lines start at 1.
        for (size_t i = 1; i < host.enhanced_lines[1].size(); ++i) {
          got += Describe(host.enhanced_lines[1][i]) + "\n";
        }
        break;
      case kDestEditor:  // the editor hand-over has tests of its own
        break;
    }
    EXPECT_EQ(c.expected, got);
    EXPECT_TRUE(host.messages.empty());
    // A channel that had been redirected would show another destination here, so this also proves
    // that the file could be opened.
    EXPECT_EQ(c.destination, ch.Destination);
    // The busy state has to enclose the whole report, including the work done at its end.
    EXPECT_EQ("Busy", host.calls.front());
    EXPECT_EQ("NotBusy", host.calls.back());
  }
}

TEST_F(ChannelTest, RtfReportFileOfOneReport) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatRtf;
  ch.OutputFileName = PathOf("one.rtf");
  BeginReport(ch, host);
  // Writes two headings, the project's file name and then the title. The first goes into the
  // Normal group that is already open, and the second starts a group of its own with a "\par".
  ReportTitle(ch, host, a4_, "Project summary");
  // Backslashes and braces are control characters in RTF and must come out escaped, or "{x}" would
  // open a group and vanish from the text.
  WriteLine(ch, host, "Path C:\\VB\\A.BAS {x}");
  EndReport(ch, host, a4_);
  EXPECT_EQ(kRtfProlog + CrLf({
                             "{",
                             "}",
                             "{\\widctlpar \\f1\\fs24 \\fi-284\\li284",
                             "\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284",
                             "Project: Demo.VBP\\par",
                             "}",
                             "{\\par \\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 "
                             "\\fi-284\\li284",
                             "Project summary\\par",
                             "}",
                             "{\\widctlpar \\f1\\fs24 \\fi-284\\li284",
                             "Path C:\\\\VB\\\\A.BAS \\{x\\}\\par",
                             "\\par",
                             "\\par",
                             "{\\i ",
                             "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001 - Demo "
                             "v1.2\\par",
                             "}",
                             "\\par",
                             "}}",
                         }),
            ReadAll(ch.OutputFileName));
}

// The second report has to continue the closed document. A second prolog or a closing "}}" left in
// the middle would make readers stop after the first report.
TEST_F(ChannelTest, SecondRtfReportContinuesTheDocumentOnANewPage) {
  for (bool styled : {false, true}) {
    SCOPED_TRACE(styled ? "styled" : "unstyled");
    Channel ch;
    RecordingOutputHost host;
    ch.Destination = kDestFile;
    ch.FileFormat = kFormatRtf;
    ch.UseWord = styled;
    ch.OutputFileName = PathOf(styled ? "two_styled.rtf" : "two.rtf");
    // The channel and the file name stay the same, so the second BeginReport finds the file that
    // the first one finished.
    for (const char* line : {"first report", "second report"}) {
      BeginReport(ch, host);
      WriteLine(ch, host, line);
      EndReport(ch, host, a3_);
    }
    // The first report ends in "\par", CR LF, "}}", CR LF. Writing resumes 5 bytes before that
    // end, at the line feed, so a single CR stays in front of "\page".
    const std::string file = ReadAll(ch.OutputFileName);
    EXPECT_EQ(1u, Count(file, "{\\rtf1"));
    EXPECT_EQ(1u, Count(file, "}}"));
    EXPECT_EQ(1u, Count(file, "\\fonttbl"));
    EXPECT_EQ(styled ? 1u : 0u, Count(file, "\\stylesheet"));
    // The line feed before the first "}}" line was overwritten by the page
    // break; the first report's Normal group is closed by the ending.
    const std::string joint =
        std::string(kFooter3) + "\\par\r\n}\r\n\\par\r\\page \r\n" + "second report\\par\r\n";
    EXPECT_NE(std::string::npos, file.find(joint)) << file;
    // These 10 bytes are "\par" (4), CR LF, "}}" and CR LF.
    EXPECT_EQ("\\par\r\n}}\r\n", file.substr(file.size() - 10));
    // Braces balance: every group is closed.
    int depth = 0;
    for (size_t i = 0; i < file.size(); ++i) {
      // The character after a backslash is skipped, so an escaped brace does not count as a group.
      if (file[i] == '\\') {
        ++i;
      } else if (file[i] == '{') {
        ++depth;
      } else if (file[i] == '}') {
        --depth;
        // A negative depth would mean that a group is closed before it is opened, which the final
        // sum of zero could hide.
        EXPECT_GE(depth, 0) << i;
      }
    }
    EXPECT_EQ(0, depth);
  }
}

TEST_F(ChannelTest, ExistingRtfFileThatIsNotAReportIsNotOverwritten) {
  const std::string path = PathOf("other.rtf");
  // The file starts like RTF but does not end with the "}}" line of a finished report, so there is
  // no place where a new report could be joined on.
  std::ofstream(path, std::ios::binary) << "{\\rtf1 hello}\r\nsome trailing text\r\n";
  const std::string before = ReadAll(path);
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatRtf;
  ch.OutputFileName = path;
  BeginReport(ch, host);
  WriteLine(ch, host, "line");
  EndReport(ch, host, a3_);
  EXPECT_EQ(before, ReadAll(path));
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_NE(std::string::npos,
            host.messages[0].find("|Error opening output file. Redirecting to display."));
  // The redirect happens while the report begins, so its first line is already on the display and
  // nothing is lost.
  EXPECT_EQ(CrLf({"line", "", "", kFooter3}), host.display_text[1]);
}

TEST_F(ChannelTest, EmptyExistingRtfFileGetsTheProlog) {
  const std::string path = PathOf("empty.rtf");
  // Opening the stream creates the file and nothing is written, which leaves it with zero bytes.
  // Such a file has no ending to continue from and is treated like a new one.
  std::ofstream(path, std::ios::binary).flush();
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatRtf;
  ch.OutputFileName = path;
  BeginReport(ch, host);
  EndReport(ch, host, a3_);
  const std::string file = ReadAll(path);
  EXPECT_EQ(0u, file.find("{\\rtf1"));
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ChannelTest, TextFileReceivesEachReportAfterTheLast) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatText;
  ch.OutputFileName = PathOf("two.txt");
  // In a text file the byte E9 stays as it is; the conversion to UTF-8 belongs to standard output.
  for (const char* line : {"first", "second \xE9"}) {
    BeginReport(ch, host);
    WriteLine(ch, host, line);
    EndReport(ch, host, a3_);
  }
  EXPECT_EQ(CrLf({"first", "", "", kFooter3, "second \xE9", "", "", kFooter3}),
            ReadAll(ch.OutputFileName));
}

TEST_F(ChannelTest, TextWithoutAFileNameGoesToStandardOutputAsUtf8) {
  const std::string capture = PathOf("stdout.txt");
  // Output that is still buffered must leave before the stream is switched, or it would end up in
  // the captured file.
  std::fflush(stdout);
  // Keeps the real standard output under a second descriptor, because freopen is about to replace
  // the first. The dup2 below puts it back.
  const int saved = dup(STDOUT_FILENO);
  ASSERT_NE(nullptr, std::freopen(capture.c_str(), "wb", stdout));
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  // OutputFileName is left empty, and that is what selects standard output.
  ch.FileFormat = kFormatText;
  BeginReport(ch, host);
  WriteColumns(ch, host, "caf\xE9", "\x80 5");
  EndReport(ch, host, a3_);
  // Flushing comes before the descriptor is restored; otherwise the rest of the report would go to
  // the real output and be missing from the file.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // Standard output has the platform's LF line ends.
  EXPECT_EQ(std::string("caf\xC3\xA9\t\xE2\x82\xAC 5\n\n\n") + kFooter3 + "\n", ReadAll(capture));
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(kDestFile, ch.Destination);
}

// Standard output receives each line as the channel converts it: CR LF
// becomes LF (a CR alone stays), the page's bytes become UTF-8, ASCII is
// copied as it is. A message shown meanwhile (here the byte bound's) finds
// every line written before it already handed to the stream, so that a
// terminal or a pipe shared with the messages keeps their order.
TEST_F(ChannelTest, StandardOutputHasEveryLineBeforeAMessage) {
  // Records what the captured file holds at the moment a message is shown, and then lets the
  // recording host log the message as usual.
  class FlushingHost : public RecordingOutputHost {
   public:
    std::string capture;
    std::string seen_at_message;
    MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                      MsgButtons buttons) override {
      // Pushes what the stream has received into the file. Lines that the channel still held back
      // itself would be missing from the snapshot and fail the comparison.
      std::fflush(stdout);
      seen_at_message = ReadAll(capture);
      return RecordingOutputHost::Message(text, title, icon, buttons);
    }
  };
  FlushingHost host;
  host.capture = PathOf("stdout-order.txt");
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_NE(nullptr, std::freopen(host.capture.c_str(), "wb", stdout));
  Channel ch;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatText;
  ch.MaxReportBytes = 100000;
  BeginReport(ch, host);
  // The inner CR LF becomes LF and the CR after "a" stays. The line ends in a CR of its own,
  // followed by the CR LF of the line end; just that last pair is converted, which leaves "c", CR,
  // LF.
  WriteLine(ch, host, "a\rb\r\nc\r");
  WriteColumns(ch, host, "left\r", "\xE9\r");
  WriteLine(ch, host, "");
  const std::string filler(1000, 'x');
  for (int i = 0; i < 200; ++i) WriteLine(ch, host, filler);
  EndReport(ch, host, a3_);
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string expected = "a\rb\nc\r\nleft\r\t\xC3\xA9\r\n\n";
  // Counted with CR LF a filler line takes 1002 bytes. With 99 of them that is 99198, and the
  // hundredth would bring it to 100200, past the bound of 100000; the remaining lines of the 200
  // are dropped.
  for (int i = 0; i < 99; ++i) expected += filler + "\n";
  expected += "<truncated>\n";
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ(expected, host.seen_at_message);
  // The footer is still written after the marker, although the bound was reached.
  EXPECT_EQ(expected + "\n\n" + kFooter3 + "\n", ReadAll(host.capture));
}

TEST_F(ChannelTest, FileThatCannotBeOpenedRedirectsToTheDisplay) {
  struct Case {
    OutputFormat format;
    bool enhanced_option;
    OutputDestination display_code;
  };
  const Case cases[] = {
      {kFormatText, false, kDestDisplay},
      {kFormatRtf, false, kDestDisplay},
      {kFormatText, true, kDestEnhanced},
  };
  for (const Case& c : cases) {
    // Format and option combined into one number name the failing case.
    SCOPED_TRACE(c.format * 10 + c.enhanced_option);
    Channel ch;
    RecordingOutputHost host;
    host.display_number = 2;
    ch.Destination = kDestFile;
    ch.FileFormat = c.format;
    ch.EnhancedDisplayOption = c.enhanced_option;
    // The folder does not exist, so opening fails with the system's text "No such file or
    // directory", which comes before the bar in the message.
    ch.OutputFileName = PathOf("no/such/folder/out.txt");
    BeginReport(ch, host);
    WriteLine(ch, host, "kept");
    EndReport(ch, host, a3_);
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_EQ("No such file or directory|Error opening output file. Redirecting to display.",
              host.messages[0]);
    // The channel itself is changed, so a later report would go to the display as well. The
    // enhanced option decides which of the two displays it is.
    EXPECT_EQ(c.display_code, ch.Destination);
    const std::string kind = c.enhanced_option ? "enhanced" : "plain";
    // The order matters: the user reads the message first, the host then learns of the new
    // destination, and after that the display is prepared. The 4 is the number of lines: "kept",
    // two empty ones and the footer.
    EXPECT_EQ(Join({"Busy",
                    "Message exclamation No such file or directory|Error opening output file. "
                    "Redirecting to display.",
                    "DestinationChanged " + std::to_string(c.display_code),
                    "PrepareDisplay 2 " + kind + " Display #2 255,128,255",
                    c.enhanced_option ? "ShowEnhancedDisplay 2 4" : "ShowDisplay 2", "NotBusy"}),
              Join(host.calls));
    if (!c.enhanced_option) {
      EXPECT_EQ(CrLf({"kept", "", "", kFooter3}), host.display_text[2]);
    }
  }
}

TEST_F(ChannelTest, DisplayColoursAndCaptions) {
  struct Case {
    int n;
    bool gray;
    const char* call;
  };
  const Case cases[] = {
      {1, false, "PrepareDisplay 1 plain Display #1 67,182,99"},
      {2, false, "PrepareDisplay 2 plain Display #2 255,128,255"},
      {3, false, "PrepareDisplay 3 plain Display #3 128,128,255"},
      {2, true, "PrepareDisplay 2 plain Display #2 192,192,192"},
  };
  for (const Case& c : cases) {
    Channel ch;
    RecordingOutputHost host;
    host.display_number = c.n;
    ch.DullGray = c.gray;
    BeginReport(ch, host);
    EndReport(ch, host, a3_);
    // Call 0 is Busy, so the preparation is call 1 and showing the display is call 2. The gray
    // option replaces the display's own colour; display 2 is the one tested both ways.
    EXPECT_EQ(c.call, host.calls[1]);
    EXPECT_EQ("ShowDisplay " + std::to_string(c.n), host.calls[2]);
  }
}

TEST_F(ChannelTest, PlainDisplayTakesAWholeLargeReport) {
  Channel ch;
  RecordingOutputHost host;
  BeginReport(ch, host);
  const std::string line(98, 'x');
  for (int i = 0; i < 1000; ++i) WriteLine(ch, host, line);
  EndReport(ch, host, a3_);
  EXPECT_TRUE(host.messages.empty());
  // A line takes 98 characters and CR LF, 100 in all. The two empty lines before the footer add 4,
  // and the footer's own line end adds 2.
  EXPECT_EQ(1000 * 100 + 4 + std::string(kFooter3).size() + 2, host.display_text[1].size());
}

TEST_F(ChannelTest, WriteFilePastItsCapacityEndsWithTruncated) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestFile;
  ch.FileFormat = kFormatWrite;
  ch.OutputFileName = PathOf("big.wri");
  ch.WriteTextLimit = 200;  // stands in for kMaxWriteText
  BeginReport(ch, host);
  const std::string line(50, 'w');
  // 52 bytes a line: three lines (156) and the 13-byte marker fit in 200, a
  // fourth line does not.
  for (int i = 0; i < 6; ++i) WriteLine(ch, host, line);
  EndReport(ch, host, a3_);
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_EQ(
      "|Sorry, out of string space! Output truncated. Use the 'Text file' option for large "
      "reports!",
      host.messages[0]);
  EXPECT_EQ(
      "Message stop |Sorry, out of string space! Output truncated. Use the 'Text file' "
      "option for large reports!",
      host.calls[1]);
  const std::string file = ReadAll(ch.OutputFileName);
  // The text is 3 times 52 plus 13, that is 169 bytes. No footer follows the marker here, unlike
  // on standard output.
  const std::string text = CrLf({line, line, line, "<truncated>"});
  ASSERT_EQ(768u, file.size());  // fcMac 297: two text pages
  EXPECT_EQ(text, file.substr(128, text.size()));
  // Text fills pages of 128 bytes, so 169 bytes take two pages and the other 87 are blanks.
  EXPECT_EQ(std::string(256 - text.size(), ' '), file.substr(128 + text.size(), 256 - text.size()));
  // The next report starts afresh.
  BeginReport(ch, host);
  WriteLine(ch, host, "short");
  EndReport(ch, host, a3_);
  // Still one message: the second report fits, so the earlier overflow must not have left anything
  // behind in the channel.
  EXPECT_EQ(1u, host.messages.size());
  // A Write file is replaced and not continued, so "short" is its first text. The 65 bytes are 7
  // for that line, 4 for the empty lines and 54 for the footer with its line end.
  EXPECT_EQ(CrLf({"short", "", "", kFooter3}), ReadAll(ch.OutputFileName).substr(128, 65));
}

TEST_F(ChannelTest, EditorReportIsHandedOverAndTheDisplayComesBack) {
  struct Case {
    const char* name;
    bool use_word;
    bool word_result;
    EditorStart start;
    bool no_shell;
    std::vector<std::string> tail;  // host calls after the file is written
  };
  const std::string path = PathOf("edit.txt");
  const Case cases[] = {
      {"associated",
       false,
       true,
       EditorStart::Started,
       false,
       {"OpenWithAssociatedProgram " + path}},
      {"word", true, true, EditorStart::Started, false, {"OpenInWordProcessor " + path}},
      {"word fails",
       true,
       false,
       EditorStart::Started,
       false,
       {"OpenInWordProcessor " + path, "OpenWithAssociatedProgram " + path}},
      {"no association",
       false,
       true,
       EditorStart::NoAssociation,
       false,
       {"OpenWithAssociatedProgram " + path,
        "Message exclamation |No editor specified for file type .txt. Please assign an editor "
        "to this file extension in the Windows File Manager."}},
      {"start failed",
       false,
       true,
       EditorStart::Failed,
       false,
       {"OpenWithAssociatedProgram " + path,
        "Message exclamation Permission denied|Couldn't start editor for file " + path}},
      {"no shell",
       false,
       true,
       EditorStart::Started,
       true,
       {"Message exclamation |/NOSHELL32 option specified; quitting function ShellExt"}},
  };
  // The word processor is tried first when UseWord is set, and the associated program takes over
  // if that fails. With NoShell32 neither is called and a message says so, whatever result the
  // host has prepared.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel ch;
    RecordingOutputHost host;
    ch.Destination = kDestEditor;
    ch.FileFormat = kFormatText;
    ch.OutputFileName = path;
    ch.UseWord = c.use_word;
    ch.NoShell32 = c.no_shell;
    host.word_result = c.word_result;
    host.editor_result = c.start;
    // Set for all cases, but it shows up just where the start failed; a missing association has a
    // message of its own.
    host.editor_error = "Permission denied";
    BeginReport(ch, host);
    WriteLine(ch, host, "x");
    EndReport(ch, host, a3_);
    std::vector<std::string> expected = {"Busy"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    // The channel returns to the display whether or not an editor came up, so the next report does
    // not start one again.
    expected.push_back("DestinationChanged 0");
    expected.push_back("NotBusy");
    EXPECT_EQ(Join(expected), Join(host.calls));
    EXPECT_EQ(kDestDisplay, ch.Destination);
  }
  // The file holds every report written to it.
  EXPECT_EQ(6u, Count(ReadAll(path), kFooter3));
}

TEST_F(ChannelTest, EditorWithEnhancedOptionReturnsToEnhancedDisplay) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestEditor;
  ch.FileFormat = kFormatWrite;
  ch.EnhancedDisplayOption = true;
  ch.OutputFileName = PathOf("edit.wri");
  BeginReport(ch, host);
  EndReport(ch, host, a3_);
  EXPECT_EQ(kDestEnhanced, ch.Destination);
  // The text is just two empty lines and the footer, 58 bytes, and takes one page of 128. That is
  // one page less than the file of 768 bytes with two text pages.
  EXPECT_EQ(640u, std::filesystem::file_size(ch.OutputFileName));
}

TEST_F(ChannelTest, FooterNamesTheProjectFromVersion4On) {
  struct Case {
    float version;
    const char* title;
    const char* version_text;
    const char* expected;
  };
  const Case cases[] = {
      {3, "Demo", "1.2", "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001"},
      {4, "Demo", "1.2", "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001 - Demo v1.2"},
      {4, "Demo", "", "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001 - Demo "},
      {4, "", "2.0", "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001 - d\xE9mo.vbp v2.0"},
  };
  // An empty version text leaves the blank after the title. An empty title is replaced by the
  // project's file name in lower case, and the lowering covers accented letters too: byte C9
  // becomes E9.
  for (const Case& c : cases) {
    Analysis a;
    a.ProjectInfo.ProjectPath = "/work/D\xC9MO.VBP";
    a.ProjectInfo.VBVersion = c.version;
    a.ProjectInfo.Title = c.title;
    a.ProjectInfo.VersionText = c.version_text;
    EXPECT_EQ(c.expected, FooterText(a, Today()));
  }
}

TEST_F(ChannelTest, TodayFollowsSourceDateEpoch) {
  // The full number of seconds is returned, not cut to the start of the day.
  EXPECT_EQ(1000000000, Today());
  EXPECT_EQ("Thursday, January 1, 1970", LongDate(0));
  // The first number is midnight of that day; twelve hours more must not change the date.
  EXPECT_EQ("Monday, December 21, 2026", LongDate(1797811200 + 12 * 3600));
  // The year 2000 is divisible by 400 and therefore has a February 29.
  EXPECT_EQ("Tuesday, February 29, 2000", LongDate(951782400));
  // Without the variable the clock is read, so a lower bound is all that can be checked.
  unsetenv("SOURCE_DATE_EPOCH");
  const int64_t now = Today();
  EXPECT_GT(now, 1000000000);
}

TEST_F(ChannelTest, EnhancedDisplayPendingAttributesAndHeadings) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestEnhanced;
  host.display_number = 3;
  const std::string long_line(150, 'L');
  BeginReport(ch, host);
  ReportTitle(ch, host, a3_, "Title");
  WriteLine(ch, host, long_line);
  // A heading that is not at the start of the report gets an empty line before it. That line
  // already carries the heading font, so its height matches.
  WriteHeading(ch, host, "Second", "Part two");
  // The left part is cut to 60 characters so that the right part keeps its column; a plain line of
  // 150 characters stays whole.
  WriteColumns(ch, host, std::string(70, 'c'), "right");
  EndReport(ch, host, a3_);
  std::string got;
  for (size_t i = 1; i < host.enhanced_lines[3].size(); ++i) {
    got += Describe(host.enhanced_lines[3][i]) + "\n";
  }
  EXPECT_EQ(Join({
                "1 0 16 Times New Roman|Project: DEMO.MAK",
                "1 0 16 Times New Roman|Title",
                "0 0 10 Courier New|" + long_line,  // kept whole
                "1 0 16 Times New Roman|",          // the empty line before a later heading
                "1 0 16 Times New Roman|Second",
                "1 0 16 Times New Roman|Part two",
                "0 0 10 Courier New|" + std::string(60, 'c') + "right",
                "0 0 0 |",
                "0 0 0 |",
                std::string("0 1 0 |") + kFooter3,
            }),
            got);
  EXPECT_EQ("PrepareDisplay 3 enhanced Display #3 128,128,255", host.calls[1]);
  // The last number is the count of lines stored, the ten listed above.
  EXPECT_EQ("ShowEnhancedDisplay 3 10", host.calls[2]);

  // A new report to display 3 starts it afresh; display 1 is untouched.
  BeginReport(ch, host);
  EndReport(ch, host, a3_);
  // Two empty lines and the footer are left. The ten lines of the report before would add to them
  // if the store were not reset.
  EXPECT_EQ(3, ch.Enhanced.LineCount[3]);
  // The first line names the font in full, because there is no earlier line to take it from.
  EXPECT_EQ("0 0 10 Courier New|", Describe(ch.Enhanced.Lines[3][1]));
  EXPECT_EQ(0, ch.Enhanced.LineCount[1]);
}

TEST_F(ChannelTest, EnhancedWindowDrawsAndCopiesTheStore) {
  Channel ch;
  RecordingOutputHost host;
  ch.Destination = kDestEnhanced;
  BeginReport(ch, host);
  WriteHeading(ch, host, "Head", "");
  WriteColumns(ch, host, "Left", "right");
  WriteLine(ch, host, "plain   ");
  WriteHeading(ch, host, "Next", "");
  WriteLine(ch, host, "tail");
  EndReport(ch, host, a3_);
  // Lines: 1 Head, 2 columns, 3 plain, 4 empty, 5 Next, 6 tail, 7 and 8
  // empty, 9 footer.
  auto describe = [](const std::vector<EnhancedDrawLine>& lines) {
    std::string out;
    for (const auto& l : lines) {
      out += std::to_string(l.Line) + " " + l.FontName + " " + std::to_string(l.FontSize) +
             (l.Bold ? " b" : "") + (l.Italic ? " i" : "") + "|" + l.Text + "\n";
    }
    return out;
  };
  EXPECT_EQ(
      Join({"1 Times New Roman 16 b|Head", "2 Courier New 10|Left" + std::string(56, ' ') + "right",
            "3 Courier New 10|plain   "}),
      describe(EnhancedDrawLines(ch.Enhanced, 1, 1, 0, 3)));
  // Each paint starts in Courier New 10: line 6 inherits nothing from the
  // heading above the first line drawn. Column 2 drops two characters.
  EXPECT_EQ(Join({"6 Courier New 10|il", "7 Courier New 10|", "8 Courier New 10|",
                  std::string("9 Courier New 10 i|") + std::string(kFooter3).substr(2)}),
            describe(EnhancedDrawLines(ch.Enhanced, 1, 6, 2, 100)));
  // The heading brings its own font, so it is drawn correctly even as the first line of a paint.
  EXPECT_EQ("5 Times New Roman 16 b|Next\n", describe(EnhancedDrawLines(ch.Enhanced, 1, 5, 0, 1)));
  // Copying drops the blanks at the end of "plain   " and puts CR LF between the lines, with none
  // after the last.
  EXPECT_EQ("Head\r\nLeft" + std::string(56, ' ') +
                "right\r\nplain\r\n\r\nNext\r\ntail\r\n\r\n\r\n" + kFooter3,
            EnhancedCopyText(ch.Enhanced, 1));
  EXPECT_EQ("", EnhancedCopyText(ch.Enhanced, 2));

  struct Case {
    int32_t count;
    int32_t maximum;
  };
  // Up to ten lines the maximum is 10; above that it is the count less 10, so 11 lines give 1 and
  // 25 give 15.
  for (const Case& c : {Case{0, 10}, Case{10, 10}, Case{11, 1}, Case{25, 15}}) {
    EXPECT_EQ(c.maximum, EnhancedScrollMaximum(c.count)) << c.count;
  }
}

TEST_F(ChannelTest, ChoosingTheDestination) {
  struct Case {
    const char* name;
    int code;
    bool format_ok;
    int format_answer;
    bool save_ok;
    bool result;
    OutputDestination destination;
    OutputFormat format_after;
    int setting_after;
    const char* save_call;  // "" when the save dialog is not shown
  };
  const Case cases[] = {
      {"display", 0, true, -1, true, true, kDestDisplay, kFormatText, 1, ""},
      {"printer", 1, true, -1, true, true, kDestPrinter, kFormatText, 1, ""},
      {"debug", 4, true, -1, true, true, kDestDebug, kFormatText, 1, ""},
      {"file write", 2, true, -1, true, true, kDestFile, kFormatWrite, 1,
       "AskSaveFileName Save Report|Write file (*.wri)|*.wri|wri|overwrite?|/start"},
      {"editor rtf", 3, true, 2, true, true, kDestEditor, kFormatRtf, 2,
       "AskSaveFileName Save Report and Launch Editor|Rich text file (*.rtf)|*.rtf|rtf|append|"
       "/start"},
      {"file text", 2, true, 0, true, true, kDestFile, kFormatText, 0,
       "AskSaveFileName Save Report|Text file (*.txt)|*.txt|txt|append|/start"},
      {"format cancelled", 3, false, 2, true, false, kDestPrinter, kFormatText, 1, ""},
      {"save cancelled", 2, true, 2, false, false, kDestPrinter, kFormatText, 2,
       "AskSaveFileName Save Report|Rich text file (*.rtf)|*.rtf|rtf|append|/start"},
  };
  // The code picks the destination: 0 display, 1 printer, 2 file, 3 editor and 4 debug. Codes 2
  // and 3 ask for a format and then for a name. An answer of -1 keeps the setting of 1, the Write
  // format, which is the one that asks before overwriting; the other two append.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Channel ch;
    RecordingOutputHost host;
    // Starting from the printer shows that a cancelled dialog leaves the destination as it was.
    ch.Destination = kDestPrinter;
    host.format_ok = c.format_ok;
    host.format_answer = c.format_answer;
    host.save_ok = c.save_ok;
    host.save_name = "/reports/out.x";
    host.save_directory = "/reports";
    int setting = 1;
    std::string directory = "/start";
    EXPECT_EQ(c.result, ChooseDestination(ch, host, c.code, setting, directory));
    EXPECT_EQ(c.destination, ch.Destination);
    EXPECT_EQ(c.format_after, ch.FileFormat);
    // The format setting is stored as soon as its dialog is confirmed, so it keeps the new value 2
    // even when the save dialog is then cancelled. The channel's own format does not change in
    // that case.
    EXPECT_EQ(c.setting_after, setting);
    const bool saved = c.result && (c.code == 2 || c.code == 3);
    // The folder and the file name are taken over only after both dialogs have been confirmed.
    EXPECT_EQ(saved ? "/reports" : "/start", directory);
    EXPECT_EQ(saved ? "/reports/out.x" : "", ch.OutputFileName);
    bool found = *c.save_call == '\0';
    for (const auto& call : host.calls) found = found || call == c.save_call;
    EXPECT_TRUE(found) << Join(host.calls);
  }
  // Display is the enhanced display while that option is on.
  Channel ch;
  RecordingOutputHost host;
  ch.EnhancedDisplayOption = true;
  int setting = 0;
  std::string directory;
  EXPECT_TRUE(ChooseDestination(ch, host, 0, setting, directory));
  EXPECT_EQ(kDestEnhanced, ch.Destination);
}

TEST(ReportTextToUtf8, ConvertsEveryByteRangeOfWindows1252) {
  EXPECT_EQ("abc", ReportTextToUtf8("abc", 1252));
  // From A0 hex up the byte is also the Unicode number, so E9 becomes U+00E9 in two bytes of
  // UTF-8.
  EXPECT_EQ("\xC3\xA9\xC3\xBF\xC2\xA0", ReportTextToUtf8("\xE9\xFF\xA0", 1252));
  EXPECT_EQ(
      "\xE2\x80\x9C"
      "x"
      "\xE2\x80\x9D",
      ReportTextToUtf8("\x93x\x94", 1252));
  // Bytes 80 to 9F do not follow that rule and need a table: 8A is U+0160 and 99 is U+2122.
  EXPECT_EQ("\xC5\xA0\xE2\x84\xA2", ReportTextToUtf8("\x8A\x99", 1252));
  // Windows-1252 assigns no character to byte 81, so the replacement character U+FFFD takes its
  // place.
  EXPECT_EQ("\xEF\xBF\xBD", ReportTextToUtf8("\x81", 1252));
}

}  // namespace
}  // namespace korvalin
