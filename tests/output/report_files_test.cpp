// korvalin-cli report into files that cannot take it: a full device, full
// standard output, a file size limit, and a kill in the middle of continuing
// a large Rich Text report. A failed write exits 1 and names the file and the
// system's reason; the old file is never left damaged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using korvalin::test::ReadAll;
using korvalin::test::ShellQuote;

class ReportFiles : public ::testing::Test {
 protected:
  void SetUp() override { dir_.Write("empty.ini", ""); }

  // Runs a shell command line with CLI standing for korvalin-cli; the exit
  // status (-1 when killed by a signal).
  int Run(const std::string& line) {
    std::string cmd = line;
    for (size_t at; (at = cmd.find("CLI")) != std::string::npos;) {
      cmd.replace(at, 3, ShellQuote(KORVALIN_CLI_PATH) + " --ini empty.ini");
    }
    cmd = "cd " + ShellQuote(dir_.Path()) + " && SOURCE_DATE_EPOCH=0 HOME=. " + cmd;
    const int status = std::system(("sh -c " + ShellQuote(cmd)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return ReadAll(dir_.File("ERR")); }
  static std::string PhoneBook() { return std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK"; }

  // Files of the folder whose names hold ".tmp" (left-over new files).
  int TemporaryFiles() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      if (e.path().filename().string().find(".tmp") != std::string::npos) ++n;
    return n;
  }

  korvalin::test::TempDir dir_{"korvalin_report_files"};
};

TEST_F(ReportFiles, AFailedWriteExitsOneAndNamesTheFileAndTheReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* options;
    const char* named;
  } cases[] = {
      {"--output /dev/full", "/dev/full"},
      {"--format rtf --output /dev/full", "/dev/full"},
      {"--format write --output /dev/full", "/dev/full"},
      {"--styled-rtf --format rtf --output /dev/full", "/dev/full"},
      {">/dev/full", "standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(1, Run("CLI report summary " + std::string(c.options) + " " +
                     ShellQuote(PhoneBook()) + " 2>ERR"));
    EXPECT_NE(std::string::npos, Err().find("error: Error writing output file " +
                                            std::string(c.named) + ". (No space left on device)"))
        << Err();
  }
}

TEST_F(ReportFiles, AFileSizeLimitLeavesTheOldFileAsItWas) {
  const std::string book = ShellQuote(PhoneBook());
  struct Case {
    const char* format;
    const char* file;
  } cases[] = {{"text", "r.txt"}, {"rtf", "r.rtf"}, {"write", "r.wri"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string report = "CLI report proc-list --format " + std::string(c.format) +
                               " --output " + c.file + " " + book;
    ASSERT_EQ(0, Run(report + " 2>ERR"));
    const std::string old = ReadAll(dir_.File(c.file));
    ASSERT_GT(old.size(), 2048u);
    // Two blocks of 512 bytes: the old file fits no more.
    EXPECT_EQ(1, Run("ulimit -f 2 && " + report + " 2>ERR"));
    EXPECT_NE(std::string::npos,
              Err().find("Error writing output file " + std::string(c.file) + ". (File too large)"))
        << Err();
    EXPECT_EQ(old, ReadAll(dir_.File(c.file)));
    EXPECT_EQ(0, TemporaryFiles());
  }
}

TEST_F(ReportFiles, AReportThroughALinkReplacesItsTargetAndKeepsItsMode) {
  const std::string target = dir_.Write("real/out.txt", "old\r\n");
  ASSERT_EQ(0, chmod(target.c_str(), 0600));
  fs::create_symlink("real/out.txt", dir_.File("link.txt"));
  ASSERT_EQ(0, Run("CLI report summary --append --output link.txt " + ShellQuote(PhoneBook()) + " 2>ERR"));
  EXPECT_TRUE(fs::is_symlink(dir_.File("link.txt")));
  const std::string text = ReadAll(target);
  EXPECT_EQ(0u, text.find("old\r\n"));
  EXPECT_NE(std::string::npos, text.find("Project summary"));
  struct stat st;
  ASSERT_EQ(0, stat(target.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// Continuing a 16 MB Rich Text report, killed at two dozen moments: each
// time the file is the old report, or the old body followed by the whole
// new one.
TEST_F(ReportFiles, AKillWhileContinuingAnRtfReportLeavesTheOldOrTheNewFile) {
  const std::string book = ShellQuote(PhoneBook());
  ASSERT_EQ(0, Run("CLI report summary --format rtf --append --output r.rtf " + book + " 2>ERR"));
  std::string old = ReadAll(dir_.File("r.rtf"));
  const size_t ending = old.rfind("}}");
  ASSERT_NE(std::string::npos, ending);
  std::string padding;
  while (padding.size() < (16u << 20)) padding += "\\par padding line of an old report\r\n";
  old.insert(ending, padding);
  const std::string old_body = old.substr(0, old.rfind("}}"));

  auto start = [&]() {
    std::ofstream(dir_.File("r.rtf"), std::ios::binary | std::ios::trunc) << old;
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.Path().c_str()) != 0 || !freopen("/dev/null", "w", stderr)) _exit(120);
      execl(KORVALIN_CLI_PATH, KORVALIN_CLI_PATH, "--ini", "empty.ini", "report", "proc-list",
            "--format", "rtf", "--append", "--output", "r.rtf", PhoneBook().c_str(),
            static_cast<char*>(nullptr));
      _exit(121);
    }
    return pid;
  };
  // One whole run first: how long it takes here says where the kills go, so
  // that they fall all over the run (the writing included) on a fast
  // machine and a slow one alike.
  const auto began = std::chrono::steady_clock::now();
  const pid_t whole = start();
  ASSERT_GE(whole, 0);
  int whole_status = 0;
  waitpid(whole, &whole_status, 0);
  ASSERT_TRUE(WIFEXITED(whole_status) && WEXITSTATUS(whole_status) == 0);
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - began);

  int old_seen = 0, new_seen = 0;
  for (int run = 0; run < 24; ++run) {
    SCOPED_TRACE(run);
    const pid_t pid = start();
    ASSERT_GE(pid, 0);
    // Moments spread over the run: from at once to a little after its end.
    usleep(static_cast<useconds_t>(run_time.count() * run / 20));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string now = ReadAll(dir_.File("r.rtf"));
    if (now == old) {
      ++old_seen;
    } else {
      ++new_seen;
      EXPECT_EQ(0u, now.find(old_body.substr(0, old_body.rfind('\n'))));
      EXPECT_NE(std::string::npos, now.find("Procedure list", old_body.size() - 100));
      EXPECT_EQ("}}", now.substr(now.find_last_not_of("\r\n") - 1, 2));
    }
    for (const auto& e : fs::directory_iterator(dir_.Path()))
      if (e.path().filename().string().find(".tmp") != std::string::npos) fs::remove(e.path());
  }
  EXPECT_EQ(24, old_seen + new_seen);
}

}  // namespace
