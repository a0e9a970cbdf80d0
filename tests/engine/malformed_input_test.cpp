// Malformed project and source files: each is passed over without a crash,
// a hang or a message, and what can be read is read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/declarations.h"
#include "engine/project_reader.h"
#include "engine/source_lexer.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Fills n bytes from an mt19937 seeded by the caller. The standard fixes that engine's output, so
// a row that fails gets the same bytes on the next run. Keeping the low eight bits of each draw
// lets NULs, quotes, line ends and bytes above 0x7F all turn up.
std::string Garbage(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Phase 1 over the one source file `name`, with the closing steps.
struct PhaseOne {
  // Declared first, so it is destroyed last, after the analysis and the host.
  TempDir tmp;
  Analysis a;
  RecordingHost host;

  PhaseOne(const std::string& name, const std::string& bytes) {
    a.ProjectInfo.ProjectPath = tmp.Path() + "/P.MAK";
    // The analysis is fresh, so this file gets index 1; the tests below rely on that when they
    // look at Files[1]. P.MAK itself is not written here, only its path is set.
    int32_t f = AddFile(a, host, tmp.Write(name, bytes));
    ReadSourceLines(a, host, f);
    ProcessDLLProcs(a);
    SetIdentTypes(a);
    SortGlobalIdents(a);
    SortGlobalProcs(a);
  }
};

TEST(MalformedSource, PassedOverSilently) {
  const std::string mb_line(1 << 20, 'x');
  std::string mb_dim = "Dim ";
  // Gives a0(",a1(",a2(", and so on, about 889,000 bytes. Each quote pairs with the next item's,
  // so every second parenthesis lies outside a string and none is closed.
  for (int i = 0; i < 100000; ++i) mb_dim += "a" + std::to_string(i) + "(\"" + ",";
  std::string mb_params = "Sub A(";
  for (int i = 0; i < 300000; ++i) mb_params += "ByVal a, ";
  std::string mb_const = "Const A = ";
  // Each item is three quotes and a comma. With a doubled quote read as one inside a string, the
  // first item leaves the string open and the second closes it, so the commas fall inside and
  // outside strings by turns.
  for (int i = 0; i < 200000; ++i) mb_const += "\"\"\",";
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    int64_t lines;  // expected TotalLines, -1 when not checked
  } cases[] = {
      {"empty module", "E.BAS", "", 0},
      {"empty form", "E.FRM", "", 0},
      {"garbage module", "G.BAS", Garbage(65536, 1), -1},
      {"garbage form", "G.FRM", Garbage(65536, 2), -1},
      {"garbage class", "G.CLS", "VERSION 1.0 CLASS\r\n" + Garbage(4096, 3), -1},
      {"1 MB line", "L.BAS", "Sub A()\r\n" + mb_line + "\r\nEnd Sub\r\n", 3},
      {"1 MB declaration", "D.BAS", mb_dim + "\r\n", 1},
      {"1 MB constant list", "C.BAS", mb_const + "\r\n", 1},
      {"1 MB parameter list", "P.BAS", mb_params + ")\r\n", 1},
      {"1 MB header", "H.BAS", "Sub A(" + std::string(1 << 20, '(') + "\r\n", 1},
      {"NUL line", "N.BAS", std::string(1000, '\0') + "\r\nSub A()\r\n", 2},
      {"unterminated string", "S.BAS",
       "Const Q = \"open, 1\r\nSub A(Optional s = \"x)\r\nx = \"abc\r\n", 3},
      {"unterminated bracket", "B.BAS", "Dim [a As Integer\r\nSub [B(\r\n", 2},
      {"form description without end", "F.FRM",
       "VERSION 2.00\r\nBegin Form F\r\n   Begin CommandButton C\r\n" + mb_line, 0},
      {"class header without end", "K.CLS", "VERSION 1.0 CLASS\r\nBEGIN\r\nSub A()\r\n", 0},
      {"bare keywords", "K.BAS",
       "Sub \r\nFunction\r\nDeclare \r\nDeclare Function\r\nDeclare Sub X Lib\r\n"
       "Public Declare Function Y Lib \"\" Alias \"\"\r\nConst \r\nDim \r\nGlobal \r\n"
       "Public Property Get\r\nProperty Let \r\nEnd Sub\r\nReDim \r\nStatic \r\nDim ,,,\r\n",
       15},
      {"only line ends", "R.BAS", "\r\r\n\n\r", 4},
  };
  for (const Case& c : cases) {
    PhaseOne p(c.name, c.bytes);
    EXPECT_TRUE(p.host.messages.empty()) << c.what;
    // Bare line ends show how lines are counted: CR, CRLF, LF and CR make 4. A form or class
    // header that never ends makes 0, since no code follows it.
    if (c.lines >= 0) {
      EXPECT_EQ(c.lines, p.a.TotalLines) << c.what;
    }
    // With one file in the analysis the total must equal that file's own count, which can be
    // checked even for garbage whose count is unknown.
    EXPECT_EQ(p.a.TotalLines, p.a.Files[1].CodeLines) << c.what;
    // Every record the parser made points into the tables.
    for (int32_t i = 1; i <= p.a.ProcCount; ++i) {
      // Indexes start at 1, so a record left at 0 fails here.
      EXPECT_GE(p.a.Procs[i].FileIdx, 1) << c.what;
      EXPECT_LE(p.a.Procs[i].FileIdx, p.a.FileCount) << c.what;
    }
  }
}

TEST(MalformedSource, WhatCanBeReadIsRead) {
  // The open quote and the open bracket must both end with their line; otherwise End Sub or Sub B
  // would be swallowed. The count of 3 includes the record for the declarations, which comes
  // before A and B.
  PhaseOne p("S.BAS", "Sub A(Optional s = \"x)\r\nEnd Sub\r\nDim [weird\r\nSub B()\r\n");
  ASSERT_EQ(3, p.a.ProcCount);
  EXPECT_EQ("A", p.a.Procs[2].Name);
  EXPECT_EQ("B", p.a.Procs[3].Name);

  PhaseOne nul("N.BAS", std::string(1000, '\0') + "\r\nSub A()\r\n");
  ASSERT_EQ(2, nul.a.ProcCount);
  EXPECT_EQ(2, nul.a.Procs[2].StartLine);
  // 1000 NULs and the CRLF take 1002 bytes, so Sub begins at position 1003, counted from 1.
  EXPECT_EQ(1003, nul.a.Procs[2].FilePos);
}

TEST(MalformedSource, TruncatedAndMutatedFilesNeverBreakPhaseOne) {
  const std::string form =
      "VERSION 4.00\r\nBegin VB.Form F \r\n   Caption = \"x\"\r\n   Icon = \"F.frx\":0000\r\n"
      "   Begin VB.CommandButton C \r\n      Index = 2\r\n   End\r\nEnd\r\n"
      "Attribute VB_Name = \"F\"\r\nOption Explicit\r\nDim a(1 To 2) As Integer, b\r\n"
      "Private Declare Function GetTickCount Lib \"User\" () As Long\r\n"
      "' comment\r\nPublic Function Foo$(ByVal s As String, Optional n)\r\n"
      "  Const K = \"a\"\"b\", L = 2\r\n  Dim x As New Collection\r\nEnd Function\r\n";
  std::mt19937 rng(42);
  // Starts with an empty file and grows by 7 bytes a turn, so cuts land inside words, strings and
  // the form description.
  for (size_t cut = 0; cut <= form.size(); cut += 7) {
    PhaseOne p("F.FRM", form.substr(0, cut));
    EXPECT_TRUE(p.host.messages.empty()) << cut;
  }
  for (int round = 0; round < 100; ++round) {
    std::string mutated = form;
    // The right side of an assignment is evaluated first, so the new byte is drawn before its
    // position. Positions may repeat, so at most 8 bytes differ from the form.
    for (int k = 0; k < 8; ++k) mutated[rng() % mutated.size()] = static_cast<char>(rng() & 0xFF);
    // Even rounds give the same form text to a .BAS name, so a form description also turns up
    // where a module is expected.
    PhaseOne p(round % 2 ? "F.FRM" : "F.BAS", mutated);
    EXPECT_TRUE(p.host.messages.empty()) << round;
  }
}

TEST(MalformedProject, ProjectFiles) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"garbage", Garbage(65536, 7)},
      {"1 MB line", std::string(1 << 20, 'A') + ".BAS\r\n"},
      {"1 MB key line", "Type=Exe\r\nForm=" + std::string(1 << 20, 'f') + "\r\n"},
      {"NUL line", std::string(1000, '\0') + "\r\n"},
      {"unterminated quotes", "Type=Exe\r\nTitle=\"open\r\nModule=\"M; M.BAS\r\nObject=\r\n"},
      {"brackets and colons", "[x\r\nC:\r\nCOM1:\r\n::\\\\..\\..\r\n"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    Analysis a;
    RecordingHost host;
    a.ProjectInfo.ProjectPath = tmp.Write("P.MAK", c.bytes);
    // Unusable content is still a successful read, even when the file is empty.
    EXPECT_TRUE(ReadProjectFile(a, host)) << c.what;
    EXPECT_TRUE(host.messages.empty()) << c.what;
    // Whatever names the garbage produced are read as sources too; none of them may raise a
    // message either.
    for (int32_t f = 1; f <= a.FileCount; ++f) ReadSourceLines(a, host, f);
    EXPECT_TRUE(host.messages.empty()) << c.what;
  }
}

TEST(MalformedProject, MissingFilesAndFoldersWhereFilesShouldBe) {
  TempDir tmp;
  fs::create_directories(tmp.Path() + "/Form1.frm");
  fs::create_directories(tmp.Path() + "/Module1.bas");
  // Opening a pipe for reading normally blocks until something writes to it, so a reader that
  // opened this one would hang the test.
  ASSERT_EQ(0, mkfifo((tmp.Path() + "/Pipe.bas").c_str(), 0600));
  // The names differ in case from those on disk, so the lookup has to find the folders and the
  // pipe and turn them down; only MISSING.BAS is truly absent.
  tmp.Write("P.MAK", "FORM1.FRM\r\nMODULE1.BAS\r\nMISSING.BAS\r\nPIPE.BAS\r\n");
  Analysis a;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/P.MAK";
  ASSERT_TRUE(ReadProjectFile(a, host));
  ASSERT_EQ(4, a.FileCount);
  EXPECT_EQ(4u, host.CallsStartingWith("FileListAdd").size());
  for (const std::string& row : host.CallsStartingWith("FileListAdd"))
    EXPECT_NE(std::string::npos, row.find("\tNot found\t")) << row;
  for (int32_t f = 1; f <= a.FileCount; ++f) ReadSourceLines(a, host, f);
  // A file that cannot be read adds no record at all, not even one for declarations.
  EXPECT_EQ(0, a.ProcCount);
  EXPECT_TRUE(host.messages.empty());

  // The project file itself is a folder, or missing: one message each.
  for (const char* name : {"Folder.mak", "Gone.mak"}) {
    if (std::string(name) == "Folder.mak") fs::create_directories(tmp.Path() + "/" + name);
    // A new analysis and host for each name, so the message count starts from zero.
    Analysis b;
    RecordingHost h;
    b.ProjectInfo.ProjectPath = tmp.Path() + "/" + name;
    EXPECT_FALSE(ReadProjectFile(b, h)) << name;
    EXPECT_EQ(1u, h.messages.size()) << name;
  }
}

TEST(MalformedProject, WholeAnalysisCompletes) {
  TempDir tmp;
  tmp.Write("G.BAS", Garbage(20000, 11));
  tmp.Write("F.FRM", "VERSION 2.00\r\nBegin Form F\r\n" + Garbage(20000, 12));
  tmp.Write("N.BAS", std::string(5000, '\0'));
  tmp.Write("P.MAK", "G.BAS\r\nF.FRM\r\nN.BAS\r\nGONE.BAS\r\n");
  Analysis a;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/P.MAK";
  ASSERT_TRUE(ReadProjectFile(a, host));
  RunAnalysis(a, host);
  // Reaching phase 2 shows that neither the garbage, the NULs nor the missing file stopped the run
  // after phase 1.
  EXPECT_EQ(2, a.AnalysisPhase);
}

}  // namespace
}  // namespace korvalin
