/*
 * Runs the first reading phase over small Basic projects and compares the tables it fills: files,
 * procedures, DLL procedures, identifiers, types and events. The steps have a fixed order: the
 * source lines of the files are read, then ProcessDLLProcs puts the DLL procedures behind the
 * Basic ones, then SetIdentTypes ties type names to form and class files. Project writes its
 * sources to a temporary folder, while Sample opens a bundled project and takes the same steps.
 * Table entries count from 1, and 0 stands for none, so the expected indices depend on the order
 * in which files and declarations are read.
 */
#include "engine/declarations.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/project_reader.h"
#include "engine/source_lexer.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// A project of a few files in a temporary folder, read by phase 1.
class Project {
 public:
  // The version has to be set before Run, because the same source line can be a declaration in one
  // version and nothing in another.
  explicit Project(float vb_version = 4.0f) {
    a.ProjectInfo.ProjectPath = dir_.File("P.VBP");
    a.ProjectInfo.VBVersion = vb_version;
  }
  std::string WriteFile(const std::string& relative, const std::string& bytes) {
    return dir_.Write(relative, bytes);
  }
  // Returns the 1-based index of the file. Files are numbered in the order of the Add calls, and
  // tests rely on this when they compare TypeFile or DeclFile.
  int32_t Add(const std::string& name, const std::string& text, bool is_class = false) {
    int32_t f = AddFile(a, host, WriteFile(name, text));
    a.Files[f].IsClass = is_class;
    return f;
  }
  void Run() {
    // The bound is read again on each pass, so a file appended to the table during the loop is
    // visited too.
    for (int32_t f = 1; f <= a.FileCount; ++f) ReadSourceLines(a, host, f);
    ProcessDLLProcs(a);
    SetIdentTypes(a);
  }
  const std::string& dir() const { return dir_.Path(); }

  // "name type suffix flags" of an identifier.
  static std::string Describe(const IdentRec& r) {
    // Parts that are empty or false are left out, so a public constant reads "MAX [10] const
    // public" and a plain variable is only its name.
    std::string s = r.Name.str();
    if (!r.TypeName.empty()) s += " As " + r.TypeName;
    if (!r.NameSuffix.empty()) s += " [" + r.NameSuffix + "]";
    if (r.IsConst) s += " const";
    if (r.IsGlobal) s += " public";
    if (r.ParamKind) s += " param" + std::to_string(r.ParamKind);
    return s;
  }
  std::vector<std::string> Globals() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= a.GlobalIdentCount; ++i) out.push_back(Describe(a.GlobalIdents[i]));
    return out;
  }
  // Puts the name of the owning procedure in front, as in "Foo:s As String param2", because the
  // locals of all procedures share one table.
  std::vector<std::string> Locals() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= a.LocalIdentCount; ++i)
      out.push_back(a.Procs[a.LocalIdents[i].ProcIdx].Name + ":" + Describe(a.LocalIdents[i]));
    return out;
  }
  // Lists the table in its own order, including the entry that stands for a file's declarations
  // section. In the property suffix, 1 is Get, 2 is Let and 3 is Set.
  std::vector<std::string> ProcNames() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= a.ProcCount; ++i) {
      const ProcRecord& p = a.Procs[i];
      std::string s = p.Name;
      s += p.IsGlobal ? " public" : " private";
      if (p.IsFunction) s += " function";
      if (p.PropertyKind) s += " property" + std::to_string(p.PropertyKind);
      if (p.IsDLL) s += " dll";
      out.push_back(s);
    }
    return out;
  }

  Analysis a;
  RecordingHost host;

 private:
  test::TempDir dir_{"korvalin-decl"};
};

using Strings = std::vector<std::string>;

TEST(ParseLine, ProcedureHeaders) {
  Project p;
  p.Add("M.BAS",
        "Public Sub A()\r\nPublic Static Sub B()\r\nPublic Function C%()\r\n"
        "Public Static Function D()\r\nPrivate Sub E()\r\nStatic Private Sub F()\r\n"
        "Sub G()\r\nStatic Sub H()\r\nPrivate Function I()\r\nStatic Private Function J()\r\n"
        "Function K$()\r\nStatic Function L()\r\nPrivate Static Sub NotRecognised()\r\n"
        "Public Property Get Value() As Long\r\nPrivate Property Let Value(v)\r\n"
        "Property Set Obj(o)\r\nProperty Other X()\r\nPUBLIC  SUB TwoBlanks()\r\n");
  p.Run();
  // Headers without a scope word count as public. Three lines give no entry: "Private Static Sub"
  // in this version 4 project, "Property Other", and the last header with its two blanks after
  // PUBLIC.
  EXPECT_EQ(
      (Strings{"(declarations) private", "A public", "B public", "C public function",
               "D public function", "E private", "F private", "G public", "H public",
               "I private function", "J private function", "K public function", "L public function",
               "Value public property1", "Value private property2", "Obj public property3"}),
      p.ProcNames());
  // Static Sub adds no local variable.
  EXPECT_EQ(0, p.a.Procs[9].FirstLocal);
}

TEST(ParseLine, ParametersAndLocals) {
  Project p;
  p.Add("M.BAS",
        "Dim count As Integer\r\nDim arr()\r\n"
        "Public Function Foo$(ByVal s As String, Optional n)\r\n"
        "  Dim n% , m As New Collection\r\n"
        "  Static t(1 To 3) As Long ' keep\r\n"
        "  ReDim arr(20)\r\n  ReDim Preserve other(5)\r\n"
        "  Dim count\r\n  Const K = 1, Q = \"a, b\"\r\n"
        "End Function\r\n"
        "Sub Bar(count As Integer, ByRef a() As Integer, ParamArray rest())\r\n"
        "End Sub\r\n"
        "Sub NoParams\r\nSub Empty()\r\n");
  p.Run();
  // Kind 2 marks a ByVal parameter and 1 the others. "ReDim arr" adds nothing because arr is
  // declared at module level in this file, while "ReDim Preserve other" creates a local. "Dim
  // count" shadows the module's count and is listed, but the parameter count of Bar is not. The
  // comma inside "a, b" does not split the constant list.
  EXPECT_EQ((Strings{"Foo:s As String param2", "Foo:n param1", "Foo:n", "Foo:m As Collection",
                     "Foo:t As Long [(1 To 3)]", "Foo:other [(5)]", "Foo:count", "Foo:K [1] const",
                     "Foo:Q [\"a, b\"] const", "Bar:a param1", "Bar:rest param1"}),
            p.Locals());
  // Entry 1 is the declarations section, so Foo is 2. Its locals run from 1 to 9: two parameters,
  // then seven from the body, with the parameter n and "Dim n%" as separate records.
  const ProcRecord& foo = p.a.Procs[2];
  EXPECT_EQ(1, foo.FirstLocal);
  EXPECT_EQ(9, foo.LastLocal);
  EXPECT_EQ(0, p.a.Procs[4].FirstLocal);  // NoParams
}

TEST(ParseModuleDecl, ModuleLevelDeclarations) {
  Project p(3.0f);
  p.Add("G.BAS",
        "Global Const MAX = 10, NAME = \"a,b\"\r\n"
        "Const LIMIT As Integer = 5\r\n"
        "Const A = \"x\"\"y\", B = 2\r\n"
        "Dim a(1 To 10, 1 To 5) As Integer, b\r\n"
        "Dim Shared x As New Form1\r\n"
        "Global g As String ' comment, with commas\r\n"
        "Dim n%\r\n"
        "Type Rec\r\n  field As Integer\r\nEnd Type\r\n"
        "Global Type GRec\r\n  f2 As Long\r\nEnd Type\r\n"
        "Private Type PRec\r\nEnd Type\r\n"
        "Public Type QRec\r\nEnd Type\r\n"
        "Private Declare Function Gone Lib \"Nowhere.dll\" () As Long\r\n"
        "Public Const Q = \"open, 1\r\n"
        "Private p1 As Integer, p2\r\n"
        "Option Explicit \r\n");
  p.Run();
  // Commas split a list only outside quotes and parentheses, so the two-dimensional array stays
  // one identifier. A doubled quote stays inside its string, and the unclosed string of Q runs to
  // the end of the line. The As clause of LIMIT is not kept. Type blocks and the Declare add no
  // identifiers.
  EXPECT_EQ((Strings{"MAX [10] const public", "NAME [\"a,b\"] const public", "LIMIT [5] const",
                     "A [\"x\"\"y\"] const", "B [2] const", "a As Integer [(1 To 10, 1 To 5)]", "b",
                     "x As Form1", "g As String public", "n", "Q [\"open, 1] const public",
                     "p1 As Integer", "p2"}),
            p.Globals());
  EXPECT_EQ(13, p.a.Files[1].ModuleIdentCount);
  EXPECT_EQ(1, p.a.Files[1].FirstModuleIdent);
  // The source line ends in a blank after Explicit, which must not stop it from being recognised.
  EXPECT_TRUE(p.a.Files[1].HasOptionExplicit);
  EXPECT_EQ("Const LIMIT = 5", DeclarationText(p.a, p.a.GlobalIdents[3]));
  // Changed after the reading is done: DeclarationText looks at the current version when it is
  // called, so the same record gains "Private" without being parsed again.
  p.a.ProjectInfo.VBVersion = 4.0f;
  EXPECT_EQ("Private Const LIMIT = 5", DeclarationText(p.a, p.a.GlobalIdents[3]));
}

TEST(ParseDeclare, LibrariesAliasesAndScope) {
  Project p;
  // Both the search path and USER.EXE must be in place before Run. "User" can then be found as a
  // file, while no file exists for "Kernel" and its bare name is kept.
  p.a.Env.LibraryPath = p.dir() + "/sys";
  p.WriteFile("sys/USER.EXE", "MZ");
  p.Add("M.BAS",
        "Declare Function GetTickCount Lib \"User\" () As Long\r\n"
        "Private Declare Sub Beep Lib \"Kernel\" Alias \"MessageBeep\" (ByVal n%)\r\n"
        "Declare Function getTickCount Lib \"Other.dll\" () As Long\r\n"
        "Declare Function NoAlias Lib \"User\" Aliased \"X\" ()\r\n"
        "Global Declare Function GetVersion Lib \"KERNEL\" () As Long\r\n"
        "Declare Property Get P Lib \"x\" ()\r\n");
  p.Add("F.FRM", "VERSION 2.00\r\nBegin Form F\r\nEnd\r\nDeclare Sub InForm Lib \"User\" ()\r\n");
  p.Run();
  // Seven lines start a Declare and five are kept. The second getTickCount repeats a public name,
  // ignoring case, and "Declare Property" is not a valid form.
  ASSERT_EQ(5, p.a.DLLProcCount);
  const DLLProcRecord& tick = p.a.DLLProcs[1];
  EXPECT_EQ("GetTickCount", tick.ExportName);
  EXPECT_EQ(1, tick.DeclFile);
  EXPECT_EQ(1, tick.Proc.StartLine);
  EXPECT_EQ(1, tick.Proc.FilePos);
  EXPECT_EQ("Declare Function GetTickCount Lib \"User\" () As Long", tick.DeclText);
  EXPECT_TRUE(tick.Proc.IsFunction);
  EXPECT_TRUE(tick.Proc.IsGlobal);
  // The path takes its spelling from the Declare, "User" plus ".exe", although the file on disk is
  // USER.EXE: the search ignores case.
  EXPECT_EQ(p.dir() + "/sys/User.exe", p.a.Files[tick.Proc.FileIdx].Path);
  EXPECT_EQ(tick.Proc.FileIdx, p.a.DLLProcs[3].Proc.FileIdx);  // "User" again: the same file
  EXPECT_EQ("MessageBeep", p.a.DLLProcs[2].ExportName);
  EXPECT_FALSE(p.a.DLLProcs[2].Proc.IsGlobal);
  EXPECT_EQ("NoAlias", p.a.DLLProcs[3].ExportName);  // the sixth word is not Alias
  EXPECT_EQ(p.a.DLLProcs[2].Proc.FileIdx, p.a.DLLProcs[4].Proc.FileIdx);  // one KERNEL file
  EXPECT_FALSE(p.a.DLLProcs[5].Proc.IsGlobal);  // a form's Declare is private
  // Files holds an unused element 0, hence the 1 taken off its size.
  EXPECT_EQ(p.a.Files.size() - 1, 4u);          // M.BAS, USER.EXE, KERNEL, F.FRM
  const FileRecord& kernel = p.a.Files[p.a.DLLProcs[2].Proc.FileIdx];
  EXPECT_EQ("KERNEL", kernel.Path);
  EXPECT_TRUE(kernel.IsDLL);
  EXPECT_FALSE(kernel.IsSource);  // a bare library name is never read as source
  EXPECT_EQ(Strings{"FileListAdd 4 KERNEL\t\t"}, p.host.CallsStartingWith("FileListAdd 4"));

  // The DLL procedures follow every Basic procedure, grouped by library in
  // file order, and all are in the global index.
  Strings names = p.ProcNames();
  // The User group comes first with its three procedures, then the Kernel group. Beep therefore
  // stands behind InForm here, although it was declared earlier.
  EXPECT_EQ((Strings{"(declarations) private", "(declarations of form F) private",
                     "GetTickCount public function dll", "NoAlias public function dll",
                     "InForm private dll", "Beep private dll", "GetVersion public function dll"}),
            names);
  EXPECT_EQ(5, p.a.GlobalProcCount);
}

TEST(ParseDeclare, SecondPublicDeclarationIsIgnored) {
  Project p;
  p.Add("A.BAS", "Declare Sub Foo Lib \"A.DLL\" ()\r\n");
  p.Add("B.BAS",
        "Declare Sub FOO Lib \"B.DLL\" ()\r\nPrivate Declare Sub Bar Lib \"A.DLL\" ()\r\n");
  p.Add("C.BAS", "Declare Sub Bar Lib \"C.DLL\" ()\r\n");
  p.Run();
  // Four declarations give three records. FOO repeats the public Foo, and neither the different
  // case nor the different library makes it a new one.
  ASSERT_EQ(3, p.a.DLLProcCount);
  EXPECT_EQ("Foo", p.a.DLLProcs[1].Proc.Name);
  EXPECT_EQ("Bar", p.a.DLLProcs[2].Proc.Name);
  EXPECT_EQ("Bar", p.a.DLLProcs[3].Proc.Name);  // the earlier Bar is private
}

TEST(SetIdentTypes, FormAndClassTypes) {
  Project p;
  p.Add("Form1.frm",
        "VERSION 4.00\r\nBegin VB.Form Form1\r\nEnd\r\nAttribute VB_Name = \"Form1\"\r\n");
  p.Add("Acc.cls", "VERSION 1.0 CLASS\r\nBEGIN\r\nEND\r\nAttribute VB_Name = \"CAccount\"\r\n",
        true);
  // The literal is split because a hex escape takes every hex digit that follows: in one piece,
  // "\xCC0123..." would be read as a single oversized value.
  p.Add("B.FRM", std::string("\xFF\xCC") + "0123456789abc\r\n");  // binary, no form name
  p.Add("M.BAS",
        "Dim Shared x As New Form1\r\nPublic acc As CAccount\r\nDim plain\r\n"
        "Sub S(f As FORM1)\r\n  Dim c As caccount\r\nEnd Sub\r\n");
  p.Run();
  // File 1 is Form1.frm and file 2 is Acc.cls. The class is found by its VB_Name, CAccount, not by
  // its file name.
  EXPECT_EQ(1, p.a.GlobalIdents[1].TypeFile);
  EXPECT_EQ(1, p.a.GlobalIdents[1].TypeKind);
  EXPECT_EQ(2, p.a.GlobalIdents[2].TypeFile);
  // An identifier without a type never takes the type of a form whose name
  // is unknown.
  EXPECT_EQ(0, p.a.GlobalIdents[3].TypeFile);
  EXPECT_EQ(0, p.a.GlobalIdents[3].TypeKind);
  // The source writes FORM1 and caccount here, so type names are matched ignoring case.
  EXPECT_EQ(1, p.a.LocalIdents[1].TypeFile);
  EXPECT_EQ(2, p.a.LocalIdents[2].TypeFile);
}

TEST(ParseLine, PublicVariableInFormAndLocalShadowing) {
  Project p;
  p.Add("A.BAS", "Public shared_name As Integer\r\nDim own\r\n");
  p.Add(
      "B.BAS",
      "Sub T(shared_name, own, fresh)\r\n  ReDim shared_name(3)\r\n  ReDim own(2)\r\nEnd Sub\r\n");
  // A.BAS was added first and is read first, so its public name is already known when the header
  // of T is parsed.
  p.Run();
  // shared_name is public elsewhere: parameter and ReDim add nothing. own is
  // module-level in another file only: both add a local.
  EXPECT_EQ((Strings{"T:own param1", "T:fresh param1", "T:own [(2)]"}), p.Locals());
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Phase 1 over a bundled sample; the expected values were read off the
// sample's sources.
struct Sample {
  Analysis a;
  RecordingHost host;
  // The project file supplies the file list and the version, and after it come the same steps as
  // in Project::Run. A failed read does not stop the constructor; the result is kept in ok, and
  // tests must assert it before they use the tables.
  explicit Sample(const std::string& project) {
    a.ProjectInfo.ProjectPath = std::string(KORVALIN_EXAMPLES_DIR) + "/" + project;
    ok = ReadProjectFile(a, host);
    for (int32_t f = 1; f <= a.FileCount; ++f) ReadSourceLines(a, host, f);
    ProcessDLLProcs(a);
    SetIdentTypes(a);
  }
  // Finds a file by the end of its path, ignoring case, and returns the first match or 0. The size
  // test comes first because the subtraction is unsigned and would wrap for a path shorter than
  // the name.
  int32_t File(const std::string& name) const {
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      const std::string& p = a.Files[f].Path;
      if (p.size() >= name.size() && EqualsNoCase(p.substr(p.size() - name.size()), name)) return f;
    }
    return 0;
  }
  // The name must match exactly. The first match wins, so for a property with several procedures
  // this is the one that stands first in the file.
  int32_t Proc(const std::string& name, int32_t file) const {
    for (int32_t i = 1; i <= a.ProcCount; ++i)
      if (a.Procs[i].Name == name && a.Procs[i].FileIdx == file) return i;
    return 0;
  }
  // 1-based byte position of the physical line `line` of a sample file.
  static int32_t LinePos(const std::string& path, int line) {
    // Binary mode keeps each carriage return as a byte, so the positions agree with the real
    // offsets in the file.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    for (int i = 1; i < line; ++i) pos = bytes.find('\n', pos) + 1;
    return static_cast<int32_t>(pos) + 1;
  }
  bool ok = false;
};

TEST(Samples, VersionThreePhoneBook) {
  // GTEST_SKIP returns from the test, so nothing below runs when the sample folder is absent.
  if (!fs::exists(std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK")) GTEST_SKIP();
  Sample s("vb3/PHONEBK.MAK");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ("Phone Book", s.a.ProjectInfo.Title);
  EXPECT_FLOAT_EQ(3.0f, s.a.ProjectInfo.VBVersion);
  int32_t form = s.File("PHONEBK.FRM");
  ASSERT_NE(0, form);
  EXPECT_EQ("frmMain", s.a.Files[form].FormName);
  EXPECT_EQ(s.File("PHONEBK.frx"), form + 1);  // the FRX right after its form
  // The description ends on physical line 164; cmdAdd_Click is on 173.
  int32_t add = s.Proc("cmdAdd_Click", form);
  ASSERT_NE(0, add);
  // Code lines count from the first line after the form's description: 173 - 164 = 9.
  EXPECT_EQ(9, s.a.Procs[add].StartLine);
  EXPECT_EQ(14, s.a.Procs[add].LineCount);
  EXPECT_FALSE(s.a.Procs[add].IsGlobal);  // a version-3 form's Sub is private
  // FilePos, unlike StartLine, is measured from the start of the whole file, so the description
  // counts here.
  EXPECT_EQ(Sample::LinePos(s.a.Files[form].Path, 173), s.a.Procs[add].FilePos);
  EXPECT_EQ(9, s.a.Procs[s.a.Files[form].FirstProc].LineCount);
  // FirstControl and LastControl are both inside the range, hence the 1 added.
  EXPECT_EQ(22, s.a.Files[form].LastControl - s.a.Files[form].FirstControl + 1);

  int32_t bas = s.File("PHONEBK.BAS");
  ASSERT_NE(0, bas);
  EXPECT_TRUE(s.a.Files[bas].HasOptionExplicit);
  const IdentRec& entries = s.a.GlobalIdents[s.a.Files[bas].FirstModuleIdent];
  EXPECT_EQ("Entries", entries.Name);  // the Type block declares nothing
  EXPECT_EQ("PhoneEntry", entries.TypeName);
  EXPECT_EQ("()", entries.NameSuffix);
  EXPECT_TRUE(entries.IsGlobal);
  // File compares only the end of the path, so the bare library name "KERNEL" is found as it
  // stands.
  int32_t kernel = s.File("KERNEL");
  ASSERT_NE(0, kernel);
  EXPECT_TRUE(s.a.Files[kernel].IsDLL);
  EXPECT_FALSE(s.a.Files[kernel].IsSource);
}

TEST(Samples, VersionFourInventory) {
  if (!fs::exists(std::string(KORVALIN_EXAMPLES_DIR) + "/vb4/INVENTRY.VBP")) GTEST_SKIP();
  Sample s("vb4/INVENTRY.VBP");
  ASSERT_TRUE(s.ok);
  EXPECT_FLOAT_EQ(4.0f, s.a.ProjectInfo.VBVersion);
  EXPECT_EQ("1.2.7", s.a.ProjectInfo.VersionText);
  EXPECT_EQ("Inventory Manager", s.a.ProjectInfo.ProductName);
  int32_t cls = s.File("ITEM.CLS");
  ASSERT_NE(0, cls);
  const FileRecord& item = s.a.Files[cls];
  EXPECT_TRUE(item.IsClass);
  EXPECT_FLOAT_EQ(1.0f, item.FormatVersion);
  EXPECT_EQ("CItem", item.ModuleName);
  // Seven header and attribute lines: Class_Initialize (physical line 23) is
  // code line 16.
  int32_t init = s.Proc("Class_Initialize", cls);
  ASSERT_NE(0, init);
  // The seven header lines are taken off the physical line number: 23 - 7 = 16. FilePos below
  // still counts them.
  EXPECT_EQ(16, s.a.Procs[init].StartLine);
  EXPECT_EQ(3, s.a.Procs[init].LineCount);
  EXPECT_EQ(Sample::LinePos(item.Path, 23), s.a.Procs[init].FilePos);
  // Two procedures are called Code. Proc returns the first, the Property Get, and the Let is
  // expected in the entry right after it.
  int32_t code_get = s.Proc("Code", cls);
  ASSERT_NE(0, code_get);
  EXPECT_EQ(kPropertyGet, s.a.Procs[code_get].PropertyKind);
  EXPECT_EQ(kPropertyLet, s.a.Procs[code_get + 1].PropertyKind);
  const IdentRec& s_new = s.a.LocalIdents[s.a.Procs[code_get + 1].FirstLocal];
  EXPECT_EQ("sNew String 2",
            s_new.Name + " " + s_new.TypeName + " " + std::to_string(s_new.ParamKind));
  // The seventh identifier of the class module, as the offset starts at 0.
  const IdentRec& err = s.a.GlobalIdents[item.FirstModuleIdent + 6];
  // The value is kept as the text of the expression; vbObjectError + 1001 is not worked out.
  EXPECT_EQ("ERR_BAD_QUANTITY = vbObjectError + 1001 const",
            err.Name + " = " + err.NameSuffix + (err.IsConst ? " const" : ""));

  // "Begin VB.Form frmMain": a control record of type Form at level 0.
  int32_t main_form = s.File("MAIN.FRM");
  ASSERT_NE(0, main_form);
  EXPECT_EQ("frmMain", s.a.Files[main_form].FormName);
  // The form itself is the first entry of its own control range, and the first control placed on
  // it follows at level 1.
  const ControlRecord& form_control = s.a.Controls[s.a.Files[main_form].FirstControl];
  EXPECT_EQ("Form frmMain 0", form_control.TypeName + " " + form_control.Name + " " +
                                  std::to_string(form_control.Level));
  // Only a leading "VB." is removed from a type.
  EXPECT_EQ("MSComDlg.CommonDialog dlgOpen 1",
            s.a.Controls[s.a.Files[main_form].FirstControl + 1].TypeName + " " +
                s.a.Controls[s.a.Files[main_form].FirstControl + 1].Name + " " +
                std::to_string(s.a.Controls[s.a.Files[main_form].FirstControl + 1].Level));

  int32_t bas = s.File("INVENTRY.BAS");
  ASSERT_NE(0, bas);
  int32_t send = 0;
  // send stays 0 when the name is not found, and the assertion after the loop stops the test
  // before entry 0 is used.
  for (int32_t d = 1; d <= s.a.DLLProcCount; ++d)
    if (s.a.DLLProcs[d].Proc.Name == "SendMessageStr") send = d;
  ASSERT_NE(0, send);
  // The alias gives the exported name, while Proc.Name keeps the name used in the Basic code.
  EXPECT_EQ("SendMessage", s.a.DLLProcs[send].ExportName);
  EXPECT_EQ(bas, s.a.DLLProcs[send].DeclFile);
  // Class procedures stay out of the global index; the module's public ones
  // and every DLL procedure are in it.
  bool main_found = false, class_found = false;
  for (int32_t i = 1; i <= s.a.GlobalProcCount; ++i) {
    // LowerName is folded to lower case, so the procedure must be looked for as "main". The |=
    // keeps a hit from any pass.
    main_found |= s.a.GlobalProcIndex[i].LowerName == "main";
    class_found |= s.a.Procs[s.a.GlobalProcIndex[i].ProcIdx].FileIdx == cls;
  }
  EXPECT_TRUE(main_found);
  EXPECT_FALSE(class_found);
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// One class source for two tests, read as version 6 and then as versions 3 and 4. The tests check
// line numbers in it, such as 3 for Color and 20 for Changed, so inserting or moving a line
// changes the expected values.
const char kVB6Class[] =
    "Option Explicit\r\n"
    "Implements IShape\r\n"
    "Public Enum Color\r\n"
    "    Red\r\n"
    "    Green = 5   ' a comment\r\n"
    "    ' a comment line\r\n"
    "    Blue\r\n"
    "    [Light Gray] = &HFFFF\r\n"
    "    Mix = Red Or Blue\r\n"
    "    Last\r\n"
    "End Enum\r\n"
    "Private Enum Hidden\r\n"
    "    H1 = -2\r\n"
    "    H2\r\n"
    "End Enum\r\n"
    "Private Type Pt\r\n"
    "    X As Long\r\n"
    "    Public As Long\r\n"
    "End Type\r\n"
    "Public Event Changed(ByVal Value As Long)\r\n"
    "Event Done()\r\n"
    "Private WithEvents mSrc As CSource\r\n"
    "Private mPlain As CSource\r\n"
    "Friend Sub Grow(Optional ByVal f As Double = 2, Optional ByVal s As String = \"a, b\")\r\n"
    "    RaiseEvent Changed(1)\r\n"
    "    If f > 1 Then RaiseEvent Changed(2) ' RaiseEvent Done\r\n"
    "    Debug.Print \"RaiseEvent Done\"\r\n"
    "End Sub\r\n"
    "Friend Property Get Size() As Long\r\n"
    "End Property\r\n"
    "Private Static Function Count() As Long\r\n"
    "End Function\r\n"
    "Public Static Property Get Total() As Long\r\n"
    "End Property\r\n";

TEST(ParseLine, VB5Declarations) {
  Project p(6.0f);
  int32_t f = p.Add("Shape.cls", kVB6Class, true);
  p.Run();
  // Enum members are constants of the enum's scope; a member without a value
  // takes the previous one plus 1 (from 0); a value is kept as written.
  EXPECT_EQ((Strings{"Red [0] const public", "Green [5] const public", "Blue [6] const public",
                     "Light Gray [&HFFFF] const public", "Mix [Red Or Blue] const public",
                     "Last const public", "H1 [-2] const", "H2 [-1] const", "mSrc As CSource",
                     "mPlain As CSource"}),
            p.Globals());
  // Entry 9 is mSrc and entry 10 is mPlain: the eight enum members come before them in the same
  // table.
  EXPECT_TRUE(p.a.GlobalIdents[9].IsWithEvents);
  EXPECT_FALSE(p.a.GlobalIdents[10].IsWithEvents);
  // The two enums and the Type block share one table in source order.
  ASSERT_EQ(3, p.a.TypeCount);
  const TypeRecord& color = p.a.Types[1];
  EXPECT_EQ("Color", color.Name);
  EXPECT_TRUE(color.IsEnum && color.IsGlobal);
  EXPECT_EQ(3, color.StartLine);
  // The members are a range in the global identifier table: Color owns entries 1 to 6, from Red to
  // Last.
  EXPECT_EQ(1, color.FirstMember);
  EXPECT_EQ(6, color.LastMember);
  // EnumType points back from a member to its entry in Types. Entry 4 is Light Gray in Color, and
  // entry 8 is H2 in Hidden.
  EXPECT_EQ(1, p.a.GlobalIdents[4].EnumType);
  EXPECT_EQ(2, p.a.GlobalIdents[8].EnumType);
  EXPECT_EQ("Public Enum Color: Green = 5", DeclarationText(p.a, p.a.GlobalIdents[2]));
  // H2 has no value of its own and follows H1 = -2, so it is shown as -2 + 1 = -1.
  EXPECT_EQ("Private Enum Hidden: H2 = -1", DeclarationText(p.a, p.a.GlobalIdents[8]));
  EXPECT_FALSE(p.a.Types[2].IsGlobal);
  EXPECT_EQ("Pt", p.a.Types[3].Name);
  EXPECT_FALSE(p.a.Types[3].IsEnum);
  // The fields of a Type block are not identifiers, so there is no member range. The field named
  // Public must not be taken for a declaration either.
  EXPECT_EQ(0, p.a.Types[3].FirstMember);
  // Events and how often the file raises them (not in comments or strings).
  ASSERT_EQ(2, p.a.EventCount);
  EXPECT_EQ("Changed", p.a.Events[1].Name);
  EXPECT_EQ(20, p.a.Events[1].StartLine);
  // One raise stands on its own line and the other follows Then on an If line; both count.
  EXPECT_EQ(2, p.a.Events[1].RaiseCount);
  EXPECT_EQ("Done", p.a.Events[2].Name);
  EXPECT_EQ(0, p.a.Events[2].RaiseCount);
  EXPECT_EQ((std::vector<std::string>{"IShape"}), p.a.Files[f].Implements);
  EXPECT_EQ((Strings{"(declarations) private", "Grow public", "Size public property1",
                     "Count private function", "Total public property1"}),
            p.ProcNames());
  // Friend is kept as a flag of its own, and such procedures are still listed as public above.
  EXPECT_TRUE(p.a.Procs[2].IsFriend);
  EXPECT_TRUE(p.a.Procs[3].IsFriend);
  EXPECT_FALSE(p.a.Procs[4].IsFriend);
  // A quoted default value may hold a comma.
  EXPECT_EQ((Strings{"Grow:f As Double param2", "Grow:s As String param2"}), p.Locals());
}

// The same lines in a VB3 or VB4 project are read as they always were: no
// rule of the newer language applies.
TEST(ParseLine, VB5RulesDoNotApplyToOlderProjects) {
  // Each version gets a fresh Project, so no table entry from the version 3 run can reach the
  // version 4 run.
  for (float version : {3.0f, 4.0f}) {
    Project p(version);
    int32_t f = p.Add("Shape.cls", kVB6Class, true);
    p.Run();
    SCOPED_TRACE(version);
    // The count is 0 although the source has a Private Type block, so for these versions Type
    // blocks are not recorded either.
    EXPECT_EQ(0, p.a.TypeCount);
    EXPECT_EQ(0, p.a.EventCount);
    EXPECT_TRUE(p.a.Files[f].Implements.empty());
    for (int32_t i = 1; i <= p.a.ProcCount; ++i) EXPECT_FALSE(p.a.Procs[i].IsFriend);
    for (int32_t i = 1; i <= p.a.GlobalIdentCount; ++i) {
      EXPECT_FALSE(p.a.GlobalIdents[i].IsWithEvents);
      EXPECT_EQ(0, p.a.GlobalIdents[i].EnumType);
    }
    // Friend, "Private Static" and "Public Static Property" headers are not
    // procedures there.
    EXPECT_EQ((Strings{"(declarations) private"}), p.ProcNames());
  }
}

}  // namespace
}  // namespace korvalin
