// Reference resolution, lookups and liveness on tables built by hand, so that
// each rule is checked without the phase-1 readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <new>
#include <string>

#include "engine/liveness.h"
#include "engine/metrics.h"
#include "engine/name_indexes.h"
#include "engine/resolver.h"
#include "support/recording_host.h"
#include "support/test_files.h"

// Counts the allocations of the whole test program, so that a test can check
// that phase 2 allocates nothing per word.
namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// Every plain form is replaced, so that allocation and release always pair
// (the sanitizers check that).
// GCC takes the free() in a replaced operator delete for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
  return ::operator new(size, t);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace korvalin {
namespace {

// Builds the tables of a small project the way phase 1 would leave them.
struct ProjectBuilder {
  Analysis a;
  NullHost null_host;
  LookupIndexes idx;

  int32_t File(const std::string& path, const std::string& module_name, bool form = false,
               bool cls = false) {
    FileRecord f;
    f.Path = path;
    f.IsSource = true;
    f.IsForm = form;
    f.IsClass = cls;
    f.ModuleName = module_name;
    f.FormName = form ? module_name : "";
    a.Files.push_back(f);
    int32_t file = ++a.FileCount;
    ProcRecord decl;
    decl.Name = form ? "(declarations of form " + module_name + ")" : "(declarations)";
    decl.IsDeclarations = true;
    decl.FileIdx = file;
    decl.StartLine = 1;
    a.Files[file].FirstProc = AppendProc(a, decl);
    if (form) Control(file, module_name);
    return file;
  }
  void Control(int32_t file, const std::string& name) {
    AddControl(a, file, "CommandButton", name);
  }
  int32_t Proc(int32_t file, const std::string& name, bool global = true, uint8_t property = 0) {
    ProcRecord p;
    p.Name = name;
    p.FileIdx = file;
    p.IsGlobal = global;
    p.PropertyKind = property;
    p.StartLine = a.ProcCount + 10;
    int32_t idx = AppendProc(a, p);
    const FileRecord& f = a.Files[file];
    if (global && !f.IsForm && !f.IsClass) AddGlobalProcName(a, idx);
    return idx;
  }
  int32_t Global(int32_t file, const std::string& keyword, const std::string& name,
                 int32_t type_file = 0) {
    int32_t id = AddGlobalIdent(a, file, keyword, name, "", "");
    if (type_file) {
      a.GlobalIdents[id].TypeFile = type_file;
      a.GlobalIdents[id].TypeKind = 1;
    }
    return id;
  }
  int32_t Local(int32_t proc, const std::string& name, uint8_t param_kind = 0,
                int32_t type_file = 0) {
    int32_t id = AddLocalIdent(a, null_host, name, proc);
    a.LocalIdents[id].ParamKind = param_kind;
    a.LocalIdents[id].FileIdx = a.Procs[proc].FileIdx;
    if (type_file) {
      a.LocalIdents[id].TypeFile = type_file;
      a.LocalIdents[id].TypeKind = 1;
    }
    return id;
  }
  void Finish() {
    SortGlobalIdents(a);
    SortGlobalProcs(a);
    BuildLookupIndexes(a, idx);
  }
  // Runs phase 2 over lines (written as in the source) of one procedure.
  void Lines(int32_t proc, std::initializer_list<const char*> lines) {
    MatchRecorder rec{&a, &null_host, {}, {}};
    Resolver r;
    r.A = &a;
    r.Idx = &idx;
    r.Recorder = &rec;
    BeginFile(r, a.Procs[proc].FileIdx);
    BeginProcedure(r, proc);
    for (const char* line : lines) {
      std::string lower = LowerCase(line);
      AnalyzeLine(r, lower);
    }
  }
  std::string Uses(const IdentRec& v) const {
    return "r" + std::to_string(v.ReadCount) + " a" + std::to_string(v.AssignCount);
  }
  std::string Calls(int32_t proc) const {
    std::string s;
    for (int32_t c : a.Procs[proc].Calls)
      s += (s.empty() ? "" : ",") + a.Procs[c].Name + "#" + std::to_string(c);
    return s;
  }
};

TEST(Lookups, OrderDecidesTheWinnerAndTheIndexesAgree) {
  ProjectBuilder b;
  int32_t m1 = b.File("m1.bas", "Module1");
  int32_t g1 = b.Global(m1, "Public", "Shared");
  b.Global(m1, "Public", "Zeta");
  int32_t p1 = b.Proc(m1, "Twice");
  int32_t m2 = b.File("m2.bas", "Module2");
  int32_t g2 = b.Global(m2, "Public", "SHARED");
  b.Global(m2, "Public", "Alpha");
  int32_t p2 = b.Proc(m2, "twice");
  int32_t m3 = b.File("m3.bas", "Module3");
  int32_t own = b.Global(m3, "Dim", "Shared");
  int32_t user = b.Proc(m3, "User");
  int32_t local = b.Local(user, "Shared");
  b.Finish();

  // Two public declarations of one name: the first declared wins.
  EXPECT_EQ(g1, FindPublicIdent(b.a, "shared"));
  EXPECT_NE(g2, FindPublicIdent(b.a, "Shared"));
  EXPECT_EQ(g1, b.idx.PublicIdent("shared"));
  // A module's own identifier comes before the public ones.
  EXPECT_EQ(own, FindModuleIdent(b.a, "shared", m3));
  EXPECT_EQ(own, b.idx.ModuleIdent(m3, "shared"));
  EXPECT_EQ(g2, FindModuleIdent(b.a, "shared", m2));
  EXPECT_EQ(g2, b.idx.ModuleIdent(m2, "shared"));
  // The first of two public procedures of one name, in declaration order.
  EXPECT_EQ(p1, FindGlobalProc(b.a, "TWICE"));
  EXPECT_EQ(p1, b.idx.GlobalProc("twice"));
  EXPECT_NE(p2, FindGlobalProc(b.a, "twice"));
  EXPECT_EQ(local, FindLocalIdent(b.a, "SHARED", user));
  EXPECT_EQ(0, FindLocalIdent(b.a, "shared", p1));
  EXPECT_EQ(0, FindPublicIdent(b.a, "nothere"));
  EXPECT_EQ(0, FindGlobalProc(b.a, "nothere"));

  // Every name the ordered searches find, the hash indexes find the same.
  for (int32_t i = 1; i <= b.a.GlobalIdentCount; ++i) {
    std::string name = LowerCase(b.a.GlobalIdents[i].Name);
    EXPECT_EQ(FindPublicIdent(b.a, name), b.idx.PublicIdent(name)) << name;
  }

  // A local shadows the module's and the public names when the procedure
  // uses the name.
  b.Lines(user, {"Shared = 1"});
  EXPECT_EQ("r0 a1", b.Uses(b.a.LocalIdents[local]));
  EXPECT_EQ("r0 a0", b.Uses(b.a.GlobalIdents[own]));
  EXPECT_EQ("r0 a0", b.Uses(b.a.GlobalIdents[g1]));
}

TEST(Lookups, HalvingSearchFindsEveryEntryOfAnyTableSize) {
  for (int n : {1, 2, 3, 7, 8, 9, 100}) {
    ProjectBuilder b;
    int32_t m = b.File("m.bas", "M");
    for (int i = 0; i < n; ++i) b.Global(m, "Global", "v" + std::to_string(1000 + i * 37 % n));
    b.Finish();
    for (int32_t i = 1; i <= b.a.GlobalIdentCount; ++i)
      EXPECT_EQ(i, FindPublicIdent(b.a, b.a.GlobalIdents[i].Name)) << n;
    EXPECT_EQ(0, FindPublicIdent(b.a, "v0999"));
    EXPECT_EQ(0, FindPublicIdent(b.a, "w"));
  }
}

// The statement-start rule and the assignment test, word by word.
TEST(IsAssignmentTarget, StatementStartAndTheTextAfterTheWord) {
  struct Case {
    const char* rest;
    bool start;
    bool member;
    bool expected;
  };
  const Case cases[] = {
      {" = value", true, false, true},  // name = value
      {"=value", true, false, true},    // name=value
      {"(index) = value", true, false, true},
      {"(i + 1) = value", true, false, true},  // only the first ")" counts
      {"(i) .x = 1", true, false, false},
      {" arg1, arg2", true, false, false},   // Name arg1, arg2
      {" = value", false, false, false},     // not at the start of a statement
      {"member = value", true, true, true},  // object.member = value, for the object
      {"member=value", true, true, true},
      {"member.sub = value", true, true, true},
      {"member arg", true, true, false},
      {"member", true, true, false},
      {"", true, false, false},
  };
  for (const Case& c : cases) {
    Resolver r;
    r.Rest = c.rest;
    r.StartOfStatement = c.start;
    EXPECT_EQ(c.expected, IsAssignmentTarget(r, c.member)) << c.rest;
  }
}

// A project with a module, a form and a class.
struct SmallProject : ProjectBuilder {
  int32_t mod, form, cls;
  int32_t gCount, mTotal, gForm, gForms, formTotal, gObj;
  int32_t Main, Helper, Hidden, ShowData, FormLoad, ValueGet, ValueLet, FormProc, ClassProc;
  SmallProject() {
    // Files 1 module, 2 form, 3 class; each file's records follow its own.
    mod = File("module1.bas", "Module1");
    gCount = Global(mod, "Public", "gCount");
    mTotal = Global(mod, "Dim", "mTotal");
    gForm = Global(mod, "Public", "gForm", 2);
    gForms = Global(mod, "Public", "gForms", 2);
    gObj = Global(mod, "Public", "gObj", 3);
    Main = Proc(mod, "Main");             // 2
    Helper = Proc(mod, "Helper");         // 3
    Hidden = Proc(mod, "Hidden", false);  // 4
    form = File("form2.frm", "Form2", true);
    Control(form, "Command1");
    formTotal = Global(form, "Dim", "Total");
    ShowData = Proc(form, "ShowData");                   // 6
    FormLoad = Proc(form, "Form_Load", false);           // 7
    ValueGet = Proc(form, "Value", true, kPropertyGet);  // 8
    ValueLet = Proc(form, "Value", true, kPropertyLet);  // 9
    FormProc = Proc(form, "Command1_Click", false);      // 10
    cls = File("class1.cls", "CLASS1.CLS", false, true);
    ClassProc = Proc(cls, "Describe");  // 12
    Finish();
  }
};

TEST(ResolveWord, ReadsAssignmentsAndCallsOfOneLine) {
  struct Case {
    const char* line;
    const char* count;  // gCount
    const char* total;  // mTotal
    const char* calls;  // of Main
  };
  const Case cases[] = {
      {"gCount = 1", "r0 a1", "r0 a0", ""},
      {"mTotal=gCount", "r1 a0", "r0 a1", ""},
      {"x = gCount", "r1 a0", "r0 a0", ""},
      {"If gCount = 1 Then Helper", "r1 a0", "r0 a0", "Helper#3"},
      {"a = 1: gCount = 2", "r1 a0", "r0 a0", ""},  // the line, not the statement
      {"gCount(3) = 0", "r0 a1", "r0 a0", ""},
      {"gCount(i + 1) = 0", "r0 a1", "r0 a0", ""},
      {"For gCount = 1 To 10", "r0 a1", "r0 a0", ""},
      {"Let gCount = 2", "r0 a1", "r0 a0", ""},
      {"Helper gCount, mTotal", "r1 a0", "r1 a0", "Helper#3"},
      {"Call Helper: Call Helper: Main", "r0 a0", "r0 a0", "Helper#3"},  // distinct, no self
      {"s = \"gCount\" ' gCount", "r0 a0", "r0 a0", ""},
      {"Rem Helper gCount", "r0 a0", "r0 a0", ""},  // a Rem comment names nothing
      {"x = 1: Rem Helper", "r0 a0", "r0 a0", ""},
      {"Remark = gCount", "r1 a0", "r0 a0", ""},
      {"Hidden", "r0 a0", "r0 a0", "Hidden#4"},
      {"Exit For: gCount = 1", "r1 a0", "r0 a0", ""},
  };
  for (const Case& c : cases) {
    SmallProject p;
    p.Lines(p.Main, {c.line});
    EXPECT_EQ(c.count, p.Uses(p.a.GlobalIdents[p.gCount])) << c.line;
    EXPECT_EQ(c.total, p.Uses(p.a.GlobalIdents[p.mTotal])) << c.line;
    EXPECT_EQ(c.calls, p.Calls(p.Main)) << c.line;
  }
}

TEST(ResolveWord, MemberRules) {
  struct Case {
    const char* line;
    const char* calls;       // of Main
    const char* form_total;  // Total of Form2
    const char* g_form;      // gForm
  };
  const Case cases[] = {
      // A module name with a member: the member is looked up in that module.
      {"Form2.ShowData", "ShowData#6", "r0 a0", "r0 a0"},
      {"Form2.Total = 5", "", "r0 a1", "r0 a0"},
      {"x = Form2.Total", "", "r1 a0", "r0 a0"},
      // A public procedure of a form is reached only through its module.
      {"ShowData", "", "r0 a0", "r0 a0"},
      // A form-typed variable: its member in the form's module.
      {"gForm.ShowData", "ShowData#6", "r0 a0", "r1 a0"},
      {"gForm.Total = 1", "", "r0 a1", "r1 a0"},
      {"Set gForm = Nothing", "", "r0 a0", "r0 a1"},
      // Properties: Let for an assignment, Get otherwise.
      {"Form2.Value = 3", "Value#9", "r0 a0", "r0 a0"},
      {"x = Form2.Value", "Value#8", "r0 a0", "r0 a0"},
      // With a module: ".member" in the block belongs to it.
      {"With Form2: .ShowData: End With", "ShowData#6", "r0 a0", "r0 a0"},
      {"With gForm: .Total = 2: End With", "", "r1 a0", "r1 a0"},
  };
  for (const Case& c : cases) {
    SmallProject p;
    p.Lines(p.Main, {c.line});
    EXPECT_EQ(c.calls, p.Calls(p.Main)) << c.line;
    EXPECT_EQ(c.form_total, p.Uses(p.a.GlobalIdents[p.formTotal])) << c.line;
    EXPECT_EQ(c.g_form, p.Uses(p.a.GlobalIdents[p.gForm])) << c.line;
  }
}

TEST(ResolveWord, IndexedMemberAndWithBlocksOverLines) {
  SmallProject p;
  int32_t i = p.Local(p.Main, "i");
  BuildLookupIndexes(p.a, p.idx);
  p.Lines(p.Main, {"gForms(i).ShowData", "With Form2", ".Total = 1", "x = .Value", "End With",
                   ".ShowData", "gForms(3).Total = 4"});
  EXPECT_EQ("r2 a0", p.Uses(p.a.GlobalIdents[p.gForms]));
  EXPECT_EQ("r1 a0", p.Uses(p.a.LocalIdents[i]));
  // ".Total = 1" assigns through the With block; "gForms(3).Total = 4" reads:
  // the state is handed over only after a "." that follows the word itself.
  EXPECT_EQ("r1 a1", p.Uses(p.a.GlobalIdents[p.formTotal]));
  // ".ShowData" after End With finds nothing in Module1.
  EXPECT_EQ("ShowData#6,Value#8", p.Calls(p.Main));
  EXPECT_EQ(1, p.a.Files[p.mod].UsesCount());
  EXPECT_EQ(p.form, p.a.Files[p.mod].Uses[0]);
  EXPECT_EQ(p.mod, p.a.Files[p.form].UsedBy[0]);
}

TEST(ResolveWord, MeAndTheOwnModule) {
  SmallProject p;
  p.Lines(p.FormProc, {"Me.Total = 1", "ShowData", "Me.Value = 2", "Total = Value"});
  EXPECT_EQ("r0 a2", p.Uses(p.a.GlobalIdents[p.formTotal]));
  EXPECT_EQ("ShowData#6,Value#9,Value#8", p.Calls(p.FormProc));
  // A form referring to itself depends on nothing.
  EXPECT_EQ(0, p.a.Files[p.form].UsesCount());
}

TEST(ResolveWord, PublicVariableGivesFileDependency) {
  SmallProject p;
  p.Lines(p.FormProc, {"gCount = gCount + 1"});
  EXPECT_EQ("r1 a1", p.Uses(p.a.GlobalIdents[p.gCount]));
  ASSERT_EQ(1, p.a.Files[p.form].UsesCount());
  EXPECT_EQ(p.mod, p.a.Files[p.form].Uses[0]);
  ASSERT_EQ(1, p.a.Files[p.mod].UsedByCount());
  EXPECT_EQ(p.form, p.a.Files[p.mod].UsedBy[0]);
}

TEST(ResolveWord, LookingOnlyChangesNoTableAndReportsEachWord) {
  SmallProject p;
  Resolver r;
  r.A = &p.a;
  r.Idx = &p.idx;
  std::vector<std::string> seen;
  r.OnWord = [&](const WordEvent& e) {
    seen.push_back(std::to_string(e.Start) + ":" + std::to_string(e.Length) + " k" +
                   std::to_string(e.Match.Kind) + (e.IsAssignment ? " =" : ""));
  };
  BeginFile(r, p.mod);
  BeginProcedure(r, p.Main);
  AnalyzeLine(r, "if gcount = 1 then helper: form2.total = 2");
  AnalyzeLine(r, "mtotal = 1");
  // "if" is no name; "then" is a keyword and not reported.
  EXPECT_EQ(
      (std::vector<std::string>{"0:2 k0", "3:6 k3", "19:6 k4", "27:5 k2", "33:5 k3", "0:6 k3 ="}),
      seen);
  EXPECT_EQ("r0 a0", p.Uses(p.a.GlobalIdents[p.gCount]));
  EXPECT_EQ("r0 a0", p.Uses(p.a.GlobalIdents[p.mTotal]));
  EXPECT_EQ("", p.Calls(p.Main));
  EXPECT_EQ(0, p.a.Procs[p.Main].Complexity);
  EXPECT_EQ(0, p.a.Files[p.mod].UsesCount());
}

// Token soup: With blocks opened and closed out of order, members after
// nothing, unbalanced parentheses. The scope stack must stay sound (run under
// the sanitizers) and the procedure scope must survive every line.
TEST(ResolveWord, ArbitraryTokenSequencesKeepTheScopeStackSound) {
  const char* tokens[] = {"with",  "end",      "with", ".",      "(",      ")",    "gforms",
                          "gform", "form2",    "me",   "=",      "set",    "let",  "for",
                          "exit",  "do",       "loop", ".total", ".value", "3",    ",",
                          "\"s\"", "'",        "rem",  "select", "case",   "then", "total",
                          "value", "showdata", "x",    ":",      " "};
  const int n = sizeof tokens / sizeof tokens[0];
  SmallProject p;
  MatchRecorder rec{&p.a, &p.null_host, {}, {}};
  Resolver r;
  r.A = &p.a;
  r.Idx = &p.idx;
  r.Recorder = &rec;
  BeginFile(r, p.form);
  BeginProcedure(r, p.FormProc);
  uint64_t state = 12345;
  for (int line = 0; line < 20000; ++line) {
    std::string text;
    int words = 1 + static_cast<int>(state % 12);
    for (int w = 0; w < words; ++w) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      text += tokens[(state >> 33) % n];
      if ((state >> 20) & 1) text += ' ';
    }
    AnalyzeLine(r, text);
    ASSERT_GE(r.Scopes.size(), 3u) << text;
    ASSERT_EQ(kProcScope, r.Scopes[2].Kind) << text;
    for (int32_t at : r.WithBlocks) ASSERT_LT(at, static_cast<int32_t>(r.Scopes.size())) << text;
    if (line % 500 == 0) BeginProcedure(r, p.FormProc);
  }
}

TEST(ResolveWord, NoAllocationPerWord) {
  SmallProject p;
  int32_t i = p.Local(p.Main, "i");
  (void)i;
  BuildLookupIndexes(p.a, p.idx);
  p.a.Refs.reserve(100000);
  MatchRecorder rec{&p.a, &p.null_host, {}, {}};
  Resolver r;
  r.A = &p.a;
  r.Idx = &p.idx;
  r.Recorder = &rec;
  BeginFile(r, p.mod);
  BeginProcedure(r, p.Main);
  const std::vector<std::string> lines = {"gcount = gcount + 1",
                                          "form2.showdata",
                                          "with form2",
                                          ".total = 1",
                                          "x = .value",
                                          "end with",
                                          "gforms(i).showdata",
                                          "if gcount > 1 then helper else hidden",
                                          "for i = 1 to 10: next",
                                          "set gform = nothing",
                                          "s = \"text\" & mtotal ' comment",
                                          "select case i",
                                          "case 1",
                                          "end select",
                                          "me.x = 1"};
  for (const std::string& l : lines) AnalyzeLine(r, l);  // first calls are recorded
  long before = g_allocations.load();
  for (int n = 0; n < 200; ++n)
    for (const std::string& l : lines) AnalyzeLine(r, l);
  EXPECT_EQ(0, g_allocations.load() - before);
  EXPECT_EQ(201 * 2, p.a.GlobalIdents[p.gCount].ReadCount);  // the work was done
}

TEST(FrequentKeywords, ExactCaseDecidesAndLongFilesAreCut) {
  test::TempDir tmp("korvalin_p2_freq");
  const std::filesystem::path dir = tmp.Path();
  auto run = [&](const std::string& file_text) {
    {
      std::ofstream out(dir / "freqkeyw.txt", std::ios::binary);
      out << file_text;
    }
    ProjectBuilder b;
    int32_t m = b.File("m.bas", "M");
    int32_t v = b.Global(m, "Dim", "If");
    int32_t proc = b.Proc(m, "P");
    RecordingHost host;
    EXPECT_TRUE(LoadFreqKeywords(b.a, host, dir.string()));
    b.Finish();
    b.Lines(proc, {"x = If"});
    return b.a.GlobalIdents[v].ReadCount;
  };
  EXPECT_EQ(1, run("If\r\nThen\r\n"));  // "If" in capitals: "if" is still looked up
  EXPECT_EQ(0, run("then\nif\n"));
  EXPECT_EQ(1, run(" if\n"));  // taken as it stands, blank included

  // More than 100 lines: the first 100 are kept.
  std::string many;
  for (int i = 0; i < 150; ++i) many += "w" + std::to_string(i) + "\r\n";
  {
    std::ofstream out(dir / "freqkeyw.txt", std::ios::binary);
    out << many << "if\r\n";
  }
  Analysis a;
  RecordingHost host;
  EXPECT_TRUE(LoadFreqKeywords(a, host, dir.string()));
  EXPECT_EQ(100u, a.FreqKeywords.size());
  EXPECT_TRUE(IsFreqKeyword(a, "w0"));
  EXPECT_TRUE(IsFreqKeyword(a, "w99"));
  EXPECT_FALSE(IsFreqKeyword(a, "w100"));
  EXPECT_FALSE(IsFreqKeyword(a, "if"));
  EXPECT_TRUE(host.messages.empty());

  // A missing file: an empty table and the message.
  std::filesystem::remove(dir / "freqkeyw.txt");
  EXPECT_FALSE(LoadFreqKeywords(a, host, dir.string()));
  EXPECT_TRUE(a.FreqKeywords.empty());
  ASSERT_EQ(1u, host.messages.size());
  EXPECT_NE(std::string::npos, host.messages[0].find("|Cannot use frequent keyword table"));
}

TEST(FrequentKeywords, ShippedListHoldsOnlyLowerCaseReservedWords) {
  Analysis a;
  RecordingHost host;
  ASSERT_TRUE(LoadFreqKeywords(a, host, KORVALIN_SOURCE_DATA_DIR));
  EXPECT_GT(a.FreqKeywords.size(), 20u);
  EXPECT_LE(a.FreqKeywords.size(), 100u);
  for (const std::string& w : a.FreqKeywords) {
    EXPECT_EQ(LowerCase(w), w);
    EXPECT_EQ(Trim(w), w);
  }
  // Words a project may declare, and words the resolver itself needs, are
  // not in the list.
  for (const char* w : {"me", "name", "left", "caption", "text", "value", "boolean", "byte",
                        "object", "form", "each", "in", "property", "preserve"})
    EXPECT_FALSE(IsFreqKeyword(a, w)) << w;
  for (const char* w : {"if", "dim", "as", "integer", "string", "print", "len", "mid"})
    EXPECT_TRUE(IsFreqKeyword(a, w)) << w;
}

TEST(Liveness, StartupProcedure) {
  {
    SmallProject p;  // first file is a module: Main of the last module that has one
    EXPECT_EQ(p.Main, FindStartupProc(p.a));
  }
  {
    ProjectBuilder b;
    int32_t f = b.File("f.frm", "Form1", true);
    b.Proc(f, "Other");
    int32_t load = b.Proc(f, "MDIForm_Load");
    int32_t m = b.File("m.bas", "Module1");
    b.Proc(m, "Main");
    b.Finish();
    EXPECT_EQ(load, FindStartupProc(b.a));
  }
  {
    ProjectBuilder b;
    int32_t m1 = b.File("m1.bas", "M1");
    b.Proc(m1, "Main");
    int32_t m2 = b.File("m2.bas", "M2");
    b.Proc(m2, "x");
    int32_t main2 = b.Proc(m2, "MAIN ");
    b.Proc(m2, "main");
    b.File("f.frm", "Form1", true);
    b.Finish();
    EXPECT_EQ(main2, FindStartupProc(b.a));
  }
  {
    ProjectBuilder b;  // a first form without Form_Load: no startup procedure
    int32_t f = b.File("f.frm", "Form1", true);
    b.Proc(f, "Form_Unload");
    int32_t m = b.File("m.bas", "M");
    b.Proc(m, "Main");
    b.Finish();
    EXPECT_EQ(0, FindStartupProc(b.a));
  }
}

TEST(Liveness, EventHandlersByFormClassAndControlNames) {
  struct Case {
    int file;  // 1 form, 2 class, 3 module
    const char* name;
    bool handler;
  };
  const Case cases[] = {
      {1, "Form_Load", true},
      {1, "MDIFORM_Resize", true},
      {1, "Class_Initialize", true},
      {1, "Command1_Click", true},
      {1, "Grid_Routine", true},
      {1, "Command2_Click", false},
      {1, "NoUnderscore", false},
      {1, "Grid_Row_Change", false},  // text before the last "_"
      {2, "Class_Initialize", true},
      {2, "Form_Load", true},
      {2, "Command1_Click", false},
      {3, "Form_Load", false},
      {3, "Main", false},
  };
  ProjectBuilder b;
  std::vector<int32_t> procs;
  int32_t f = 0;
  for (int file = 1; file <= 3; ++file) {
    int32_t idx = file == 1   ? b.File("f.frm", "Form1", true)
                  : file == 2 ? b.File("c.cls", "C.CLS", false, true)
                              : b.File("m.bas", "M");
    if (file == 1) {
      f = idx;
      b.Control(f, "Command1");
      b.Control(f, "Grid");
    }
    for (const Case& k : cases)
      if (k.file == file) procs.push_back(b.Proc(idx, k.name));
  }
  b.Finish();
  for (size_t i = 0; i < procs.size(); ++i)
    EXPECT_EQ(cases[i].handler, IsEventHandler(b.a, procs[i])) << cases[i].name;
  EXPECT_FALSE(IsEventHandler(b.a, b.a.Files[f].FirstProc));
}

TEST(Liveness, ReachFromEntryPointsAndDeadProcedures) {
  SmallProject p;
  p.Lines(p.Main, {"Helper"});
  p.Lines(p.Helper, {"Helper", "Form2.ShowData"});
  p.Lines(p.ClassProc, {"Hidden"});  // only a dead procedure calls Hidden
  // Command1_Click is an event handler of Form2; it calls Value (Get).
  p.Lines(p.FormProc, {"x = Value"});
  RecordingHost host;
  MarkLiveProcedures(p.a, host);
  std::string live;
  for (int32_t i = 1; i <= p.a.ProcCount; ++i)
    if (!IsDeadProc(p.a, i))
      live += p.a.Procs[i].Name + (p.a.Procs[i].IsDeclarations ? "" : "*") + " ";
  EXPECT_EQ(
      "(declarations) Main* Helper* (declarations of form Form2) ShowData* Form_Load* Value* "
      "Command1_Click* (declarations) ",
      live);
  EXPECT_TRUE(IsDeadProc(p.a, p.Hidden));
  EXPECT_TRUE(IsDeadProc(p.a, p.ClassProc));
  EXPECT_TRUE(IsDeadProc(p.a, p.ValueLet));
}

TEST(Liveness, ProcedureReachedThroughTheSixtiethCalleeIsLive) {
  ProjectBuilder b;
  int32_t m = b.File("m.bas", "M");
  int32_t main = b.Proc(m, "Main");
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) {
    b.Proc(m, "P" + std::to_string(i));
    lines.push_back("P" + std::to_string(i));
  }
  int32_t deep = b.Proc(m, "Deep");
  b.Finish();
  MatchRecorder rec{&b.a, &b.null_host, {}, {}};
  Resolver r;
  r.A = &b.a;
  r.Idx = &b.idx;
  r.Recorder = &rec;
  BeginFile(r, m);
  BeginProcedure(r, main);
  for (const std::string& l : lines) AnalyzeLine(r, LowerCase(l));
  BeginProcedure(r, main + 60);
  AnalyzeLine(r, "deep");
  EXPECT_EQ(60, b.a.Procs[main].CallCount());
  MarkLiveProcedures(b.a, b.null_host);
  EXPECT_TRUE(b.a.Procs[deep].IsLive);
}

TEST(Liveness, LongCallChainDoesNotExhaustTheStack) {
  ProjectBuilder b;
  int32_t m = b.File("m.bas", "M");
  int32_t first = b.Proc(m, "Main");
  for (int i = 1; i < 200000; ++i) b.Proc(m, "p" + std::to_string(i));
  for (int32_t p = first; p < b.a.ProcCount; ++p) AddCall(b.a, p, p + 1);
  NullHost host;
  MarkLiveProcedures(b.a, host);
  EXPECT_TRUE(b.a.Procs[b.a.ProcCount].IsLive);
}

TEST(DeadIdentifiers, ReadCountAssignCountAndByRef) {
  struct Case {
    int reads, assigns;
    uint8_t param_kind;
    bool dead;
  };
  const Case cases[] = {
      {0, 0, 0, true},  {0, 3, 0, true}, {1, 0, 0, false},
      {0, 2, 1, false},  // ByRef assigned: reaches the caller
      {0, 0, 1, true},  {0, 2, 2, true}, {2, 2, 2, false},
  };
  for (const Case& c : cases) {
    IdentRec v;
    v.ReadCount = c.reads;
    v.AssignCount = c.assigns;
    v.ParamKind = c.param_kind;
    EXPECT_EQ(c.dead, IsDeadIdent(v)) << c.reads << " " << c.assigns << " " << int(c.param_kind);
  }
}

}  // namespace
}  // namespace korvalin
