// The analysis on several threads gives the tables, the host's calls and the
// dump of the run on one thread, byte for byte: on a small project built to
// meet every rule that looks at other files, with the tables' limits low
// enough to be reached, and on real projects of the corpus and the samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/analysis.h"
#include "engine/file_system.h"
#include "engine/project_reader.h"
#include "engine/record_fields.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

// ---- Every table as text, field by field ---------------------------------

template <typename T>
void Put(std::ostream& out, const T& v);

template <typename Record>
void PutRecord(std::ostream& out, const Record& r) {
  ForEachField<Record>([&](const auto& field) {
    out << ' ' << field.name << '=';
    Put(out, field.Of(r));
  });
}

template <typename T>
void Put(std::ostream& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, TextRef>) {
    out << '"' << v << '"';
  } else if constexpr (std::is_same_v<T, ProcRecord>) {
    out << '{';
    PutRecord(out, v);
    out << '}';
  } else if constexpr (std::is_same_v<T, std::vector<int32_t>> ||
                       std::is_same_v<T, std::vector<std::string>>) {
    out << '[';
    for (const auto& e : v) {
      Put(out, e);
      out << ',';
    }
    out << ']';
  } else {
    out << +v;
  }
}

template <typename Record>
void PutTable(std::ostream& out, const char* name, const std::vector<Record>& table) {
  for (size_t i = 1; i < table.size(); ++i) {
    out << name << ' ' << i;
    PutRecord(out, table[i]);
    out << '\n';
  }
}

std::string Describe(const Analysis& a) {
  std::ostringstream out;
  PutRecord(out, a.ProjectInfo);
  out << "\ncounts " << a.FileCount << ' ' << a.ProcCount << ' ' << a.GlobalIdentCount << ' '
      << a.LocalIdentCount << ' ' << a.PublicIdentCount << ' ' << a.RefCount << ' '
      << a.DLLProcCount << ' ' << a.ControlCount << ' ' << a.GlobalProcCount << ' ' << a.TypeCount
      << ' ' << a.EventCount << " phase " << a.AnalysisPhase << " lines " << a.TotalLines
      << " bytes " << a.TotalBytes << " messages " << a.LocalIdentMessageShown << a.RefMessageShown
      << '\n';
  PutTable(out, "file", a.Files);
  PutTable(out, "proc", a.Procs);
  PutTable(out, "global", a.GlobalIdents);
  PutTable(out, "local", a.LocalIdents);
  PutTable(out, "public", a.PublicIdents);
  PutTable(out, "ref", a.Refs);
  PutTable(out, "dll", a.DLLProcs);
  PutTable(out, "control", a.Controls);
  PutTable(out, "gproc", a.GlobalProcIndex);
  PutTable(out, "type", a.Types);
  PutTable(out, "event", a.Events);
  return out.str();
}

// The host's calls but the event polls, whose number depends on timing.
std::string HostCalls(const RecordingHost& host) {
  std::string calls;
  for (const std::string& c : host.calls)
    if (c.rfind("ProcessEvents", 0) != 0) calls += c + "\n";
  return calls;
}

// Where two long texts part, for a failure message that stays short.
std::string FirstDifference(const std::string& x, const std::string& y) {
  size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
  const size_t from = i > 80 ? i - 80 : 0;
  return "sizes " + std::to_string(x.size()) + " and " + std::to_string(y.size()) + ", first at " +
         std::to_string(i) + ":\n" + x.substr(from, 160) + "\n---\n" + y.substr(from, 160);
}

// ---- A project whose files depend on one another --------------------------

// MOD1 declares public names that MOD2's parameters and ReDims shadow (they
// are dropped), and uses MOD2's public name in a parameter (kept: MOD2 comes
// later). Both declare the same DLL procedure (entered once) and name
// libraries (added to the file table as they are met). A binary form, a
// missing module and a form with controls sit between them; calls and
// references cross the files both ways.
std::shared_ptr<MemoryFileSystem> CrossFileProject() {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->AddFile("/p/P.VBP",
              test::CrLf({"Module=Mod1; MOD1.BAS", "Form=FORM1.FRM", "Form=BIN.FRM",
                          "Module=Gone; GONE.BAS", "Module=Mod2; MOD2.BAS", "Class=Cls; CLS.CLS",
                          "Module=Jp; JP.BAS", "Title=\"Cross\""}));
  fs->AddFile("/p/MOD1.BAS",
              test::CrLf({"Option Explicit", "Global Shared1 As Integer", "Global Counter As Long",
                          "Dim ModOnly As String",
                          "Declare Function GetTickCount Lib \"KERNEL\" () As Long",
                          "Declare Sub Beep Lib \"USER\" ()", "Public Sub Main ()",
                          "  Counter = GetTickCount()", "  Late = Late + 1", "  Form1.Show",
                          "  Keep 3", "End Sub", "Function Twice (ByVal Late As Long) As Long",
                          "  Twice = Late * 2", "  ModOnly = \"x\"", "End Function"}));
  fs->AddFile("/p/FORM1.FRM",
              test::CrLf({"VERSION 4.00", "Begin VB.Form Form1 ", "   Caption = \"One\"",
                          "   Begin VB.CommandButton Go ", "      Index = 0", "   End",
                          "   Begin VB.CommandButton Go ", "      Index = 1", "   End", "End",
                          "Private Sub Go_Click (Index As Integer)", "  Counter = Twice(Index)",
                          "  Shared1 = Counter", "  Use Shared1", "End Sub"}));
  fs->AddFile("/p/BIN.FRM", std::string("\xFF\xCC\x01\x02 binary form", 16));
  fs->AddFile(
      "/p/MOD2.BAS",
      test::CrLf({"Global Late As Long", "Declare Function GetTickCount Lib \"KERNEL\" () As Long",
                  "Private Declare Sub Sleep Lib \"KERNEL32\" (ByVal ms As Long)",
                  "Sub Use (Shared1 As Integer, Other As Integer)", "  ReDim Counter(5)",
                  "  ReDim Fresh(2)", "  Dim Shared1", "  Other = Shared1 + Counter(1)",
                  "  Fresh(1) = Late", "  Sleep 1", "End Sub", "Sub Keep (n As Integer)",
                  "  Counter = n", "  Beep", "End Sub"}));
  fs->AddFile("/p/CLS.CLS", test::CrLf({"VERSION 1.0 CLASS", "BEGIN", "  MultiUse = -1", "END",
                                        "Attribute VB_Name = \"Cls\"", "Public Value As Integer",
                                        "Public Sub Bump (Counter As Long)",
                                        "  Value = Value + Counter", "  Late = Value", "End Sub"}));
  // Names in Shift-JIS: one identifier each in code page 932, several
  // pieces in 1252 (0x83 is no letter there).
  fs->AddFile(
      "/p/JP.BAS",
      test::CrLf({"Global \x83\x65\x83\x58\x83\x67 As Integer",
                  "Sub \x95\x5C\x8E\xA6 (\x83\x65\x83\x58\x83\x67 As Integer, x As Integer)",
                  "  \x83\x65\x83\x58\x83\x67 = x + Late", "End Sub"}));
  return fs;
}

struct RunResult {
  std::string tables;
  std::string calls;
};

RunResult AnalyseAt(int32_t threads, const std::shared_ptr<FileSystem>& fs, int32_t local_limit,
                    int32_t ref_limit, int code_page) {
  Analysis a;
  a.Fs = fs;
  a.Threads = threads;
  a.LocalIdentLimit = local_limit;
  a.RefLimit = ref_limit;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = "/p/P.VBP";
  EXPECT_TRUE(ReadProjectFile(a, host));
  a.ProjectInfo.CodePage = code_page;
  RunAnalysis(a, host);
  EXPECT_EQ(2, a.AnalysisPhase);
  return {Describe(a), HostCalls(host)};
}

TEST(ParallelAnalysis, TablesAndHostCallsAreThoseOfOneThread) {
  struct Limits {
    int32_t locals, refs;
    int code_page;
  };
  const Limits limits[] = {
      {2147483647, 2147483647, 1252},
      {2147483647, 2147483647, 932},  // names scanned by the project's code page
      {4, 9, 1252},                   // both tables fill up part way, each with its message once
      {0, 0, 1252},
  };
  for (const Limits& l : limits) {
    const RunResult one = AnalyseAt(1, CrossFileProject(), l.locals, l.refs, l.code_page);
    for (int32_t threads : {2, 3, 8}) {
      const RunResult many = AnalyseAt(threads, CrossFileProject(), l.locals, l.refs, l.code_page);
      EXPECT_TRUE(one.tables == many.tables)
          << threads << " threads, limits " << l.locals << "/" << l.refs << ": "
          << FirstDifference(one.tables, many.tables);
      EXPECT_TRUE(one.calls == many.calls)
          << threads << " threads, limits " << l.locals << "/" << l.refs << ": "
          << FirstDifference(one.calls, many.calls);
    }
  }
}

// The rules that look at other files did their work in the project above, so
// that the comparison means something.
TEST(ParallelAnalysis, TheCrossFileProjectMeetsEveryRule) {
  Analysis a;
  a.Fs = CrossFileProject();
  a.Threads = 3;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = "/p/P.VBP";
  ASSERT_TRUE(ReadProjectFile(a, host));
  a.ProjectInfo.CodePage = 932;
  RunAnalysis(a, host);
  std::vector<std::string> locals;
  for (int32_t i = 1; i <= a.LocalIdentCount; ++i)
    locals.push_back(a.Procs[a.LocalIdents[i].ProcIdx].Name + "." + a.LocalIdents[i].Name);
  // Kept: MOD1's parameter Late (MOD2 declares it later), the form's Index,
  // MOD2's Other, Fresh, its Dim Shared1 (a Dim always declares) and n, and
  // JP's x (its other parameter has the name of JP's own public variable).
  // Dropped: MOD2's parameter Shared1 and ReDim Counter and the class's
  // parameter Counter, public names of MOD1.
  EXPECT_EQ((std::vector<std::string>{"Twice.Late", "Go_Click.Index", "Use.Other", "Use.Fresh",
                                      "Use.Shared1", "Keep.n", "\x95\x5C\x8E\xA6.x"}),
            locals);
  // GetTickCount once; Beep; Sleep, private to MOD2, is a second entry.
  std::vector<std::string> dlls;
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) dlls.push_back(a.DLLProcs[d].Proc.Name);
  EXPECT_EQ((std::vector<std::string>{"GetTickCount", "Beep", "Sleep"}), dlls);
  // The libraries follow the project's files, in the order first named.
  ASSERT_EQ(10, a.FileCount);
  EXPECT_EQ("KERNEL", a.Files[8].Path);
  EXPECT_EQ("USER", a.Files[9].Path);
  EXPECT_EQ("KERNEL32", a.Files[10].Path);
  EXPECT_TRUE(a.Files[3].SavedAsBinary);
  // MOD2 (file 5) is used by MOD1, the form, the class and JP, in that order.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 6, 7}), a.Files[5].UsedBy);
}

// ---- Real projects through the command line --------------------------------

std::string DumpAt(const std::string& project, int32_t threads) {
  const test::CommandResult r =
      test::RunCommand(std::string(KORVALIN_CLI_PATH) + " --threads " + std::to_string(threads) +
                       " dump " + test::ShellQuote(project) + " 2>&1");
  EXPECT_EQ(0, r.status) << project;
  return r.out;
}

TEST(ParallelAnalysis, DumpsOfRealProjectsAreThoseOfOneThread) {
  const std::string corpus = KORVALIN_CORPUS_DIR;
  const std::string examples = KORVALIN_EXAMPLES_DIR;
  std::vector<std::string> projects = {examples + "/vb4/INVENTRY.VBP",
                                       examples + "/vb6/Shapes.vbp"};
  for (const char* p : {"/vb6/calczaf/calczaf.vbp", "/vb4/deepskies", "/vb3/winquest"}) {
    std::vector<std::string> found = test::ProjectFilesUnder(corpus + p);
    if (std::string(p).find(".vbp") != std::string::npos) {
      if (!test::ReadAll(corpus + p).empty()) projects.push_back(corpus + p);
    } else if (!found.empty()) {
      projects.push_back(found.front());
    }
  }
  for (const std::string& project : projects) {
    const std::string one = DumpAt(project, 1);
    EXPECT_GT(one.size(), 1000u) << project;
    for (int32_t threads : {2, 3, 8}) {
      const std::string many = DumpAt(project, threads);
      EXPECT_TRUE(one == many) << project << " at " << threads
                               << " threads: " << FirstDifference(one, many);
    }
  }
}

// A table of more records than the dump formats on one thread at a time
// (12,000 references) is written by several threads in chunks: the document
// is that of one thread.
TEST(ParallelAnalysis, DumpOfATableWrittenInChunksIsThatOfOneThread) {
  test::TempDir dir("korvalin_dump_chunks");
  std::string module = "Dim a As Integer\r\nDim b As Integer\r\nDim c As Integer\r\nSub Run ()\r\n";
  for (int i = 0; i < 4000; ++i) module += "  a = b + c\r\n";
  module += "End Sub\r\n";
  dir.Write("BIG.BAS", module);
  const std::string project = dir.Write("P.MAK", "BIG.BAS\r\n");
  const std::string one = DumpAt(project, 1);
  const size_t refs = one.find("\"Refs\": [");
  ASSERT_NE(std::string::npos, refs);
  EXPECT_EQ(12000,
            std::count(one.begin() + static_cast<std::ptrdiff_t>(refs),
                       one.begin() + static_cast<std::ptrdiff_t>(one.find("\n]", refs)), '\n'));
  for (int32_t threads : {2, 3, 4}) {
    const std::string many = DumpAt(project, threads);
    EXPECT_TRUE(one == many) << threads << " threads: " << FirstDifference(one, many);
  }
}

}  // namespace
}  // namespace korvalin
