// Real-reader round trips: the RTF and Write files the channel writes are
// converted to plain text by LibreOffice, and the text must be the report's
// lines. All files are converted in one soffice run (it is slow to start),
// with a private profile so that concurrent test runs do not meet. Skipped
// when soffice is not on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "output/channel.h"
#include "support/recording_output_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::OnPath;
using test::ReadAll;

const char* const kFooter = "Korvalin 3.0.05 (16-bit) - Sunday, September 9, 2001 - Demo v1.2";

// The lines of a converted text (UTF-8, a byte-order mark dropped), without
// trailing blanks and without empty lines: paragraph spacing is the reader's.
std::vector<std::string> TextLines(std::string text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && std::strchr(" \t\r\f", line.back())) line.pop_back();
    while (!line.empty() && line.front() == '\f') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "\n";
  return out;
}

Analysis DemoAnalysis() {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/projects/demo/Demo.VBP";
  a.ProjectInfo.VBVersion = 4;
  a.ProjectInfo.Title = "Demo";
  a.ProjectInfo.VersionText = "1.2";
  return a;
}

// A report that uses every operation; `tag` makes each report's lines its own.
void SampleReport(Channel& ch, OutputHost& host, const Analysis& a, const std::string& tag) {
  BeginReport(ch, host);
  ReportTitle(ch, host, a, "Project summary " + tag);
  WriteHeading(ch, host, "Files", "");
  WriteColumns(ch, host, "Forms:", "3");
  WriteLine(ch, host, "Path C:\\VB\\DEMO {braces} " + tag);
  WriteBoldLine(ch, host, "Dead procedures");
  SetTextMode(ch, host, kTextFixedItalic);
  WriteLine(ch, host, "Sub Main()");
  SetTextMode(ch, host, kTextNormal);
  SetItalic(ch, host, true);
  WriteLine(ch, host, "caf\xE9 \x93quoted\x94");
  SetItalic(ch, host, false);
  PageBreak(ch, host);
  WriteLine(ch, host, "after the break " + tag);
  EndReport(ch, host, a);
}

// The report's lines as a reader shows the RTF: the title block and headings
// are paragraphs of their own.
std::vector<std::string> RtfLines(const std::string& tag) {
  return {"Project: Demo.VBP",
          "Project summary " + tag,
          "Files",
          "Forms:\t3",
          "Path C:\\VB\\DEMO {braces} " + tag,
          "Dead procedures",
          "Sub Main()",
          "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D",
          "after the break " + tag,
          kFooter};
}

// The same report as the text destinations write it (a Write file's text).
std::vector<std::string> PlainLines(const std::string& tag) {
  return {std::string(60, '-'),
          "Project: Demo.VBP\tProject summary " + tag,
          std::string(60, '-'),
          "Files",
          "Forms:\t3",
          "Path C:\\VB\\DEMO {braces} " + tag,
          "Dead procedures",
          "Sub Main()",
          "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D",
          "after the break " + tag,
          kFooter};
}

class LibreOfficeRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!OnPath("soffice")) return;
    setenv("SOURCE_DATE_EPOCH", "1000000000", 1);
    std::string pattern = (fs::temp_directory_path() / "korvalin_lo_XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir_ = new fs::path(pattern);
    const Analysis a = DemoAnalysis();
    RecordingOutputHost host;
    struct File {
      const char* name;
      OutputFormat format;
      bool styled;
      int reports;
    };
    const File files[] = {
        {"one_unstyled.rtf", kFormatRtf, false, 1}, {"one_styled.rtf", kFormatRtf, true, 1},
        {"two_unstyled.rtf", kFormatRtf, false, 2}, {"two_styled.rtf", kFormatRtf, true, 2},
        {"report.wri", kFormatWrite, false, 1},
    };
    std::string command = "cd '" + dir_->string() + "' && soffice '-env:UserInstallation=file://" +
                          (*dir_ / "profile").string() +
                          "' --headless --convert-to txt:Text --outdir out";
    for (const File& f : files) {
      Channel ch;
      ch.Destination = kDestFile;
      ch.FileFormat = f.format;
      ch.UseWord = f.styled;
      ch.OutputFileName = (*dir_ / f.name).string();
      for (int r = 1; r <= f.reports; ++r) SampleReport(ch, host, a, "#" + std::to_string(r));
      command += std::string(" ") + f.name;
    }
    // A Write file of many text pages.
    Channel big;
    big.Destination = kDestFile;
    big.FileFormat = kFormatWrite;
    big.OutputFileName = (*dir_ / "long.wri").string();
    BeginReport(big, host);
    for (int i = 1; i <= 400; ++i) WriteColumns(big, host, "Line " + std::to_string(i), "value");
    EndReport(big, host, a);
    command += " long.wri >/dev/null 2>&1";
    // The styled RTF and the Write file also as flat XML, to see the
    // paragraph styles and the tab stops the reader took from them.
    command += " && soffice '-env:UserInstallation=file://" + (*dir_ / "profile").string() +
               "' --headless --convert-to fodt --outdir flat one_styled.rtf report.wri"
               " >/dev/null 2>&1";
    unsetenv("SOURCE_DATE_EPOCH");
    converted_ = std::system(command.c_str()) == 0;
  }

  static void TearDownTestSuite() {
    if (dir_) fs::remove_all(*dir_);
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    if (!OnPath("soffice")) GTEST_SKIP() << "soffice is not on PATH";
    ASSERT_NE(nullptr, dir_);
    ASSERT_TRUE(converted_) << "soffice failed";
  }

  static std::vector<std::string> Converted(const std::string& name) {
    const fs::path out = *dir_ / "out" / (fs::path(name).stem().string() + ".txt");
    EXPECT_TRUE(fs::exists(out)) << "LibreOffice did not convert " << name;
    return TextLines(ReadAll(out));
  }

  static std::string Flat(const std::string& name) {
    const fs::path out = *dir_ / "flat" / (fs::path(name).stem().string() + ".fodt");
    EXPECT_TRUE(fs::exists(out)) << "LibreOffice did not convert " << name;
    return ReadAll(out);
  }

  static fs::path* dir_;
  static bool converted_;
};

// The parent style of the automatic paragraph style of the paragraph whose
// text begins with `text` (perhaps in a span), in a flat OpenDocument file.
std::string ParagraphStyle(const std::string& fodt, const std::string& text) {
  std::smatch m;
  const std::regex para("<text:p text:style-name=\"([^\"]+)\">(?:<text:span[^>]*>)?" + text);
  if (!std::regex_search(fodt, m, para)) return "(no paragraph)";
  const std::string name = m[1];
  const std::regex style("<style:style style:name=\"" + name +
                         "\" style:family=\"paragraph\" style:parent-style-name=\"([^\"]+)\"");
  if (!std::regex_search(fodt, m, style)) return name;
  return m[1];
}

fs::path* LibreOfficeRoundTrip::dir_ = nullptr;
bool LibreOfficeRoundTrip::converted_ = false;

TEST_F(LibreOfficeRoundTrip, OneRtfReportReadsAsTheReportLines) {
  EXPECT_EQ(Join(RtfLines("#1")), Join(Converted("one_unstyled.rtf")));
  EXPECT_EQ(Join(RtfLines("#1")), Join(Converted("one_styled.rtf")));
}

TEST_F(LibreOfficeRoundTrip, TwoRtfReportsReadAsOneDocument) {
  std::vector<std::string> expected = RtfLines("#1");
  for (const auto& line : RtfLines("#2")) expected.push_back(line);
  EXPECT_EQ(Join(expected), Join(Converted("two_unstyled.rtf")));
  EXPECT_EQ(Join(expected), Join(Converted("two_styled.rtf")));
}

TEST_F(LibreOfficeRoundTrip, StyledRtfParagraphsCarryTheirStyles) {
  const std::string fodt = Flat("one_styled.rtf");
  EXPECT_EQ("Heading_20_1", ParagraphStyle(fodt, "Project summary #1"));
  EXPECT_EQ("Heading_20_2", ParagraphStyle(fodt, "Files"));
  EXPECT_EQ("Heading_20_3", ParagraphStyle(fodt, "Dead procedures"));
  EXPECT_EQ("Fixed", ParagraphStyle(fodt, "Sub Main"));
  EXPECT_EQ("Standard", ParagraphStyle(fodt, "after the break"));
}

TEST_F(LibreOfficeRoundTrip, WriteFileHasTheTwoTabStopsAndArial) {
  const std::string fodt = Flat("report.wri");
  // 4535 and 9638 twips: 80 mm and 170 mm.
  EXPECT_NE(std::string::npos, fodt.find("<style:tab-stop style:position=\"3.1492in\"/>"));
  EXPECT_NE(std::string::npos, fodt.find("<style:tab-stop style:position=\"6.6929in\"/>"));
  EXPECT_NE(std::string::npos, fodt.find("style:font-name=\"Arial\""));
}

TEST_F(LibreOfficeRoundTrip, WriteFileReadsAsTheReportText) {
  EXPECT_EQ(Join(PlainLines("#1")), Join(Converted("report.wri")));
  std::vector<std::string> expected;
  for (int i = 1; i <= 400; ++i) expected.push_back("Line " + std::to_string(i) + "\tvalue");
  expected.push_back(kFooter);
  EXPECT_EQ(Join(expected), Join(Converted("long.wri")));
}

}  // namespace
}  // namespace korvalin
