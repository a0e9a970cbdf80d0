#include "engine/file_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/source_lexer.h"
#include "support/recording_host.h"

namespace korvalin {
namespace {

// A small project held in memory: names on "disk" in one case, the project
// file naming them in another.
std::shared_ptr<MemoryFileSystem> SmallProject() {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->AddFile("/p/Proj.vbp",
              "Form=Forms\\MAIN.FRM\r\nModule=Util; util.bas\r\nModule=Gone; GONE.BAS\r\n", 100);
  fs->AddFile("/p/forms/Main.frm",
              "VERSION 4.00\r\nBegin VB.Form Main\r\nEnd\r\n"
              "Private Sub Form_Load ()\r\n  Total = Twice(2)\r\nEnd Sub\r\n",
              200);
  fs->AddFile(
      "/p/UTIL.BAS",
      "Global Total As Integer\r\n"
      "Function Twice (ByVal n As Integer) As Integer\r\n  Twice = n * 2\r\nEnd Function\r\n",
      300);
  return fs;
}

TEST(MemoryFileSystem, ResolvesEachComponentIgnoringCase) {
  auto fs = SmallProject();
  fs->AddFile(
      "/p/M\xC3\xB3"
      "dulo1.bas",
      "", 0);  // UTF-8 on disk
  fs->AddFile("/p/dup/a.BAS", "", 0);
  fs->AddFile("/p/dup/A.bas", "", 0);
  struct Case {
    const char* path;
    const char* resolved;
  };
  const Case cases[] = {
      {"/p/forms/Main.frm", "/p/forms/Main.frm"},  // as it is
      {"/P/FORMS/MAIN.FRM", "/p/forms/Main.frm"},
      {"/p/util.bas", "/p/UTIL.BAS"},
      {"/p/M\xD3"
       "DULO1.BAS",
       "/p/M\xC3\xB3"
       "dulo1.bas"},                                   // Windows-1252 in the project
      {"/p/dup/a.bas", "/p/dup/A.bas"},                // of two, the smaller name
      {"/p/nowhere/util.bas", "/p/nowhere/util.bas"},  // not found: unchanged
      {"/p/gone.bas", "/p/gone.bas"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.resolved, fs->Resolve(c.path)) << c.path;

  FileStatus st;
  ASSERT_TRUE(fs->StatResolved("/P/Util.Bas", st));
  EXPECT_TRUE(st.IsFile);
  EXPECT_EQ(300, st.ModTime);
  EXPECT_TRUE(fs->Exists("/p/FORMS/main.FRM"));
  EXPECT_FALSE(fs->Exists("/p/forms"));  // a folder is no file
  EXPECT_FALSE(fs->Exists("/p/gone.bas"));

  std::string bytes, err;
  EXPECT_TRUE(fs->ReadWholeFile("/p/util.BAS", bytes, &err));
  EXPECT_EQ(0u, bytes.find("Global Total"));
  EXPECT_FALSE(fs->ReadWholeFile("/p/forms", bytes, &err));
  EXPECT_EQ("Is a directory", err);
  EXPECT_FALSE(fs->ReadWholeFile("/p/gone.bas", bytes, &err));
  EXPECT_EQ("No such file or directory", err);
}

// Names in a project file are in the project's code page; names on disk are
// UTF-8, or left in a page's bytes by whatever put them there.
TEST(MemoryFileSystem, NamesAreMatchedInTheProjectsCodePage) {
  MemoryFileSystem fs;
  fs.AddFile("/p/Ra\xC4\x8Duni.bas", "");                         // Računi.bas
  fs.AddFile("/p/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.bas", "");  // ソフト.bas
  fs.AddFile("/p/\x8Aifre.bas", "");      // Šifre.bas in Windows-1250 bytes
  fs.AddFile("/p/\xE3\x82\xA2.bas", "");  // ア.bas
  struct Case {
    int page;
    const char* path;      // as the project names it
    const char* resolved;  // as found ("" not found)
  };
  const Case cases[] = {
      {1250, "/p/RA\xC8UNI.BAS", "/p/Ra\xC4\x8Duni.bas"},  // Č folds to č
      {1250, "/p/Ra\xE8uni.bas", "/p/Ra\xC4\x8Duni.bas"},
      {1250, "/p/\x8Aifre.bas", "/p/\x8Aifre.bas"},            // the bytes on disk
      {1250, "/P/Ra\xC4\x8Duni.bas", "/p/Ra\xC4\x8Duni.bas"},  // typed in UTF-8
      {932, "/p/\x83\x5C\x83\x74\x83\x67.BAS", "/p/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.bas"},
      {932, "/p/\x83\x41.bas", "/p/\xE3\x82\xA2.bas"},
      {932, "/p/\x83\x61.bas", ""},    // ヂ is no ア
      {1252, "/p/Ra\xE8uni.bas", ""},  // Raèuni: another name
  };
  for (const Case& c : cases) {
    fs.SetNameCodePage(c.page);
    EXPECT_EQ(c.page, fs.NameCodePage());
    const std::string found = fs.Resolve(c.path);
    EXPECT_EQ(*c.resolved ? c.resolved : c.path, found) << c.page << " " << c.path;
    EXPECT_EQ(*c.resolved != 0, fs.Exists(c.path)) << c.page << " " << c.path;
  }
  // For showing, the name on disk in the page.
  fs.SetNameCodePage(1250);
  EXPECT_EQ("/p/Ra\xE8uni.bas", PathOnDisk(fs, "/p/RA\xC8UNI.BAS"));
  fs.SetNameCodePage(932);
  EXPECT_EQ("/p/\x83\x5C\x83\x74\x83\x67.bas", PathOnDisk(fs, "/P/\x83\x5C\x83\x74\x83\x67.BAS"));
}

TEST(MemoryFileSystem, AFolderListingIsTakenAgainWhenTheFolderChanges) {
  MemoryFileSystem fs;
  fs.AddFile("/q/one.bas", "1");
  EXPECT_EQ("/q/one.bas", fs.Resolve("/q/ONE.BAS"));
  EXPECT_EQ("/q/TWO.BAS", fs.Resolve("/q/TWO.BAS"));  // not there yet
  fs.AddFile("/q/Two.bas", "2");
  EXPECT_EQ("/q/Two.bas", fs.Resolve("/q/TWO.BAS"));
}

TEST(MemoryFileSystem, KeptStatusesAreAskedForOnceAndForgottenAfterwards) {
  MemoryFileSystem fs;
  fs.AddFile("/q/one.bas", "12345");
  FileStatus st;
  fs.KeepStatus(true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fs.StatResolved("/q/one.bas", st));
  EXPECT_EQ(1, fs.StatCount("/q/one.bas"));
  fs.AddFile("/q/one.bas", "123");
  ASSERT_TRUE(fs.StatResolved("/q/one.bas", st));
  EXPECT_EQ(5, st.Size);  // the run's answer
  fs.KeepStatus(false);
  ASSERT_TRUE(fs.StatResolved("/q/one.bas", st));
  EXPECT_EQ(3, st.Size);
}

// The readers work on a project that exists only in memory; a run reads each
// file once in each phase (the sources are not all held in memory from one
// phase to the next) and asks for its status once.
TEST(MemoryFileSystem, AProjectIsReadAndAnalysedFromMemory) {
  auto fs = SmallProject();
  Analysis a;
  a.Fs = fs;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = "/p/Proj.vbp";
  ASSERT_TRUE(ReadProjectFile(a, host));
  ASSERT_EQ(3, a.FileCount);
  EXPECT_EQ("/p/forms/Main.frm", fs->Resolve(a.Files[1].Path));
  EXPECT_EQ("/p/UTIL.BAS", fs->Resolve(a.Files[2].Path));
  // The missing module is listed as not found (name, no date, no size).
  EXPECT_EQ(1u, host.CallsStartingWith("FileListAdd 3 GONE.BAS\tNot found\t").size());

  const int32_t stats_before = fs->StatCount("/p/UTIL.BAS");
  RunAnalysis(a, host);
  EXPECT_EQ(2, a.AnalysisPhase);
  EXPECT_EQ(2, fs->ReadCount("/p/forms/Main.frm"));
  EXPECT_EQ(2, fs->ReadCount("/p/UTIL.BAS"));
  EXPECT_EQ(1, fs->StatCount("/p/UTIL.BAS") - stats_before);

  std::vector<std::string> procs;
  for (int32_t p = 1; p <= a.ProcCount; ++p) procs.push_back(a.Procs[p].Name);
  EXPECT_EQ((std::vector<std::string>{"(declarations of form Main)", "Form_Load", "(declarations)",
                                      "Twice"}),
            procs);
  // Form_Load calls Twice and assigns Total; Twice reads its parameter.
  ASSERT_EQ(1, a.Procs[2].CallCount());
  EXPECT_EQ(4, a.Procs[2].Calls[0]);
  EXPECT_EQ(std::vector<int32_t>{2}, a.Files[1].Uses);
  EXPECT_EQ(std::vector<int32_t>{1}, a.Files[2].UsedBy);
  ASSERT_EQ(1, a.GlobalIdentCount);
  EXPECT_EQ(1, a.GlobalIdents[1].AssignCount);
  ASSERT_EQ(1, a.LocalIdentCount);
  EXPECT_EQ("n", a.LocalIdents[1].Name);
  EXPECT_EQ(1, a.LocalIdents[1].ReadCount);
}

// Phase 1 takes a source as text: no file needed.
TEST(ReadSourceText, ReadsASourceGivenAsText) {
  Analysis a;
  a.Fs = std::make_shared<MemoryFileSystem>();
  RecordingHost host;
  a.ProjectInfo.ProjectPath = "/p/P.VBP";
  a.ProjectInfo.VBVersion = 4.0f;
  const int32_t f = AddFile(a, host, "/p/M.BAS");
  ReadSourceText(a, host, f,
                 "Dim Shared Count As Long\nSub Bump (ByVal by As Long)\n  Count = Count + by\nEnd "
                 "Sub\n");
  EXPECT_EQ(4, a.Files[f].CodeLines);
  ASSERT_EQ(2, a.ProcCount);
  EXPECT_EQ("Bump", a.Procs[2].Name);
  EXPECT_EQ(2, a.Procs[2].StartLine);
  EXPECT_EQ(2, a.Procs[2].LineCount);
  ASSERT_EQ(1, a.GlobalIdentCount);
  EXPECT_EQ("Count", a.GlobalIdents[1].Name);
  ASSERT_EQ(1, a.LocalIdentCount);
  EXPECT_EQ("by", a.LocalIdents[1].Name);
  EXPECT_EQ(kByValParam, a.LocalIdents[1].ParamKind);
}

}  // namespace
}  // namespace korvalin
