// Reports that cannot run away: the channel's byte bound on every
// destination, the call trees that ask before building a long line, the
// "Show each subtree once" form, and korvalin-cli on a generated chain of
// 400 procedures (each calling the next) whose full procedure tree would be
// about a gigabyte.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "output/report_test_support.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

using testing_reports::Append;
using testing_reports::Heading;
using testing_reports::Join;
using testing_reports::RunReport;
using testing_reports::SmallProject;

std::string Numbered(int i) {
  return std::string("line ") + (i < 10 ? "0" : "") + std::to_string(i);
}

// Twenty lines of "line NN" (9 bytes with CR LF) fit into 200 bytes with the
// 13 bytes of "<truncated>" CR LF kept free; the 21st does not.
TEST(ReportBytes, EveryDestinationStopsAtTheBoundAndKeepsItsFooter) {
  struct Case {
    const char* name;
    OutputDestination destination;
  };
  const Case cases[] = {
      {"display", kDestDisplay}, {"enhanced", kDestEnhanced}, {"file", kDestFile}};
  test::TempDir dir("korvalin_bounds");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis a;
    a.ProjectInfo.ProjectPath = "/p/X.MAK";
    Channel ch;
    ch.Destination = c.destination;
    ch.FileFormat = kFormatText;
    ch.OutputFileName = dir.File(std::string(c.name) + ".txt");
    ch.MaxReportBytes = 200;
    RecordingOutputHost host;
    BeginReport(ch, host);
    for (int i = 1; i <= 50; ++i) WriteLine(ch, host, Numbered(i));
    EXPECT_TRUE(ch.Truncated);
    EndReport(ch, host, a);

    std::vector<std::string> lines;
    if (c.destination == kDestEnhanced) {
      for (size_t i = 1; i < host.enhanced_lines[1].size(); ++i)
        lines.push_back(host.enhanced_lines[1][i].Text);
    } else {
      const std::string text =
          c.destination == kDestFile ? test::ReadAll(ch.OutputFileName) : host.display_text[1];
      for (size_t pos = 0; pos < text.size();) {
        const size_t end = text.find("\r\n", pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 2;
      }
    }
    ASSERT_EQ(24u, lines.size());
    EXPECT_EQ("line 01", lines[0]);
    EXPECT_EQ("line 20", lines[19]);
    EXPECT_EQ("<truncated>", lines[20]);
    EXPECT_EQ("", lines[21]);
    EXPECT_EQ(0u, lines[23].rfind("Korvalin 3.0.05 (16-bit) - ", 0));
    ASSERT_EQ(1u, host.messages.size());
    EXPECT_NE(std::string::npos, host.messages[0].find("cut off at 200 bytes"));
    EXPECT_NE(std::string::npos, host.messages[0].find("MaxReportBytes"));
    EXPECT_NE(std::string::npos, host.messages[0].find("--expand-once"));

    // The next report starts with the whole bound again.
    RecordingOutputHost again;
    ch.Destination = kDestDisplay;
    BeginReport(ch, again);
    WriteLine(ch, again, "short");
    EXPECT_FALSE(ch.Truncated);
    EndReport(ch, again, a);
  }
}

// A chain of `n` procedures in one module, P1 calling P2 calling ... Pn.
Analysis Chain(int n) {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/CHAIN.MAK";
  a.AnalysisPhase = 2;
  FileRecord f;
  f.Path = "/p/CHAIN.BAS";
  f.IsSource = true;
  f.ModuleName = "CHAIN";
  f.FirstProc = 1;
  a.Files = {FileRecord{}, f};
  a.FileCount = 1;
  a.Procs.resize(1);
  for (int i = 1; i <= n; ++i) {
    ProcRecord p;
    p.Name = "P" + std::to_string(i);
    p.FileIdx = 1;
    if (i < n) p.Calls = {i + 1};
    a.Procs.push_back(p);
  }
  a.ProcCount = n;
  return a;
}

TEST(ReportBytes, ADeepTreeStopsBeforeItsLongLinesAreBuilt) {
  // Bytes with CR LF: the title block 62 + 30 + 2, "Procedure: P1" 15, then
  // depth d indented d(d+1)/2 blanks: "- P1 (CHAIN)" 14, P2 8, P3 11, P4 15
  // (157 in all); P5 (10 blanks, 5 dashes, a blank, "P5") would end at 177,
  // past 180 less the 13 bytes kept for "<truncated>".
  Analysis a = Chain(400);
  RecordingOutputHost host;
  std::vector<std::string> e = Heading("Project: CHAIN.MAK", "Call tree");
  Append(e,
         {"Procedure: P1", "- P1 (CHAIN)", " -- P2", "   --- P3", "      ---- P4", "<truncated>"});
  EXPECT_EQ(Join(e), RunReport(
                         [&](Channel& ch, OutputHost& h) {
                           ch.MaxReportBytes = 180;
                           ProcCallTreeReport(ch, h, a, ProcTreeScope::SelectedProcedure, 1);
                         },
                         &host));
  EXPECT_EQ(1u, host.messages.size());
  for (int32_t p = 1; p <= a.ProcCount; ++p) EXPECT_EQ(0, a.Procs[p].OnCallPath);
}

TEST(ExpandOnce, ASubtreeWrittenBeforeIsOneLineSeeAbove) {
  Analysis a = SmallProject();
  std::vector<std::string> procs = Heading("Project: DEMO.MAK", "Call tree");
  Append(procs, {"", "Form1", "- Form_Load", " -- DoWork (module1.bas)", "   --- Helper",
                 "      ---- DoWork <recursive call>", "- Command1_Click",
                 " -- DoWork (see above) (module1.bas)", "", "module1.bas", "- DoWork (see above)",
                 "- Helper (see above)", "- Unused", "", "user.exe", "- GetTickCount"});
  EXPECT_EQ(Join(procs), RunReport([&](Channel& ch, OutputHost& h) {
              ProcCallTreeReport(ch, h, a, ProcTreeScope::AllProcedures, 0, kCallTreeLineLimit,
                                 true);
            }));

  std::vector<std::string> files = Heading("Project: DEMO.MAK", "File call tree");
  Append(files, {"", "Form1", "- module1.bas", "  -- user.exe", "", "module1.bas (see above)"});
  EXPECT_EQ(Join(files), RunReport([&](Channel& ch, OutputHost& h) {
              FileCallTreeReport(ch, h, a, kCallTreeLineLimit, true);
            }));

  // The full form stays the default.
  const std::string full = RunReport([&](Channel& ch, OutputHost& h) {
    ProcCallTreeReport(ch, h, a, ProcTreeScope::AllProcedures);
  });
  EXPECT_EQ(std::string::npos, full.find("(see above)"));
}

// ---- korvalin-cli on a generated chain ------------------------------------

class ChainCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bas;
    for (int i = 1; i <= 400; ++i) {
      bas += "Sub P" + std::to_string(i) + " ()\r\n";
      if (i < 400) bas += "  P" + std::to_string(i + 1) + "\r\n";
      bas += "End Sub\r\n";
    }
    dir_.Write("CHAIN.BAS", bas);
    dir_.Write("CHAIN.MAK", "CHAIN.BAS\r\n");
    dir_.Write("empty.ini", "");
  }

  // Runs a report into OUT under a file size limit of `blocks` 512-byte
  // blocks; the exit status, or -1 when the program was killed (a file past
  // the limit ends it with SIGXFSZ).
  int Run(const std::string& options, long blocks) {
    const std::string cmd = "cd " + test::ShellQuote(dir_.Path()) + " && ulimit -f " +
                            std::to_string(blocks) + " && HOME=. " +
                            test::ShellQuote(KORVALIN_CLI_PATH) + " --ini empty.ini report " +
                            options + " CHAIN.MAK >OUT 2>ERR";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) < 128 ? WEXITSTATUS(status) : -1;
  }
  std::string Out() const { return test::ReadAll(dir_.File("OUT")); }
  std::string Err() const { return test::ReadAll(dir_.File("ERR")); }

  test::TempDir dir_{"korvalin_chain"};
};

TEST_F(ChainCli, TheProcedureTreeStopsAtTheDefaultBound) {
  // 64 MiB and a little: the full tree (about 1.08 GB) is far past it.
  ASSERT_EQ(0, Run("proc-tree", 140000));
  const std::string out = Out();
  EXPECT_LE(out.size(), (size_t{64} << 20) + 200);
  EXPECT_GE(out.size(), (size_t{64} << 20) - 100000);
  const size_t cut = out.rfind("\n<truncated>\n\n\nKorvalin 3.0.05 (16-bit) - ");
  EXPECT_NE(std::string::npos, cut);
  EXPECT_GT(cut, out.size() - 200);
  EXPECT_NE(std::string::npos, Err().find("warning: The report was cut off at 64 MiB"));
}

TEST_F(ChainCli, MaxBytesAndExpandOnce) {
  ASSERT_EQ(0, Run("proc-tree --max-bytes 100000", 1000));
  EXPECT_LE(Out().size(), 100200u);
  EXPECT_NE(std::string::npos, Out().find("\n<truncated>\n"));

  // Each subtree once: the chain from P1 (depth d indented d(d+1)/2, about
  // 10.7 MB in all), then P2..P399 as roots that point above, and P400.
  ASSERT_EQ(0, Run("proc-tree --expand-once", 40000));
  const std::string out = Out();
  EXPECT_EQ(std::string::npos, out.find("<truncated>"));
  size_t see_above = 0;
  for (size_t at = 0; (at = out.find("\n- P", at)) != std::string::npos; ++at) {
    const size_t end = out.find("\n", at + 1);
    if (out.compare(end - 12, 12, " (see above)") == 0) ++see_above;
  }
  EXPECT_EQ(398u, see_above);
  EXPECT_NE(std::string::npos, out.find("\n- P400\n"));
  EXPECT_EQ(std::string::npos, Err().find("warning"));

  EXPECT_EQ(2, Run("proc-tree --max-bytes 0", 1000));
}

// Only the line being written is held: a walk down 1200 procedures (a 288 MB
// tree, whose lines all stayed alive before) stays small.
TEST_F(ChainCli, TreeMemoryDoesNotGrowWithTheTree) {
  std::string bas;
  for (int i = 1; i <= 1200; ++i) {
    bas += "Sub Q" + std::to_string(i) + " ()\r\n";
    if (i < 1200) bas += "  Q" + std::to_string(i + 1) + "\r\n";
    bas += "End Sub\r\n";
  }
  dir_.Write("LONG.BAS", bas);
  dir_.Write("LONG.MAK", "LONG.BAS\r\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir_.Path().c_str()) != 0 || !freopen("/dev/null", "w", stdout)) _exit(120);
    // A sanitizer build keeps freed memory for a while; keep that small.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=8";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    execl(KORVALIN_CLI_PATH, KORVALIN_CLI_PATH, "--ini", "empty.ini", "report", "proc-tree",
          "--proc", "Q1", "--max-bytes", "1000000000", "LONG.MAK", static_cast<char*>(nullptr));
    _exit(121);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(pid, wait4(pid, &status, 0, &usage));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_LT(usage.ru_maxrss, 150 * 1024) << "kB";
}

}  // namespace
}  // namespace korvalin
