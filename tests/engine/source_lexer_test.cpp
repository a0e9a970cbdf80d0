/*
 * Runs phase 1 on small source files in a temporary folder and checks the records it leaves in the
 * Analysis. Most tests build a Loaded, whose constructor registers and reads the file, and then
 * compare its tables, turned into short strings, with the expected ones. The tables count from 1,
 * and so do the byte positions of procedures, where 0 marks the declarations record. Where code
 * starts is checked through CodeStartOffset on the same bytes, since phase 2 must number its lines
 * exactly as phase 1 did. The last test repeats that comparison on whole projects when a corpus is
 * there.
 */
#include "engine/source_lexer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/declarations.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/text_routines.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// One source file read by phase 1.
struct Loaded {
  TempDir tmp;
  Analysis a;
  RecordingHost host;
  int32_t file = 0;
  // The text as handed to the file, kept so that tests can work out expected byte positions and
  // run CodeStartOffset on it.
  std::string bytes;

  // The order matters: path and version are set before the file is added and read, since the
  // version changes results such as the default visibility in forms. IsClass can only be set once
  // AddFile has made the record, and must be set before ReadSourceLines runs.
  Loaded(const std::string& name, const std::string& text, float vb_version = 4.0f,
         bool is_class = false)
      : bytes(text) {
    a.ProjectInfo.ProjectPath = tmp.Path() + "/P.VBP";
    a.ProjectInfo.VBVersion = vb_version;
    file = AddFile(a, host, tmp.Write(name, text));
    a.Files[file].IsClass = is_class;
    ReadSourceLines(a, host, file);
  }
  const FileRecord& f() const { return a.Files[file]; }

  // Starts at 1 because slot 0 holds no procedure. The first string of a file with code is its
  // declarations record, so real procedures begin at the second.
  std::vector<std::string> Procs() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= a.ProcCount; ++i) {
      const ProcRecord& p = a.Procs[i];
      out.push_back(p.Name + " start=" + std::to_string(p.StartLine) +
                    " pos=" + std::to_string(p.FilePos) + " lines=" + std::to_string(p.LineCount) +
                    (p.IsGlobal ? " public" : " private"));
    }
    return out;
  }
  // The offset is printed in decimal although the source gives it in hexadecimal, so expected
  // strings hold the converted number. The picture part is left out when the control has no
  // picture property.
  std::vector<std::string> Controls() const {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= a.ControlCount; ++i) {
      const ControlRecord& c = a.Controls[i];
      std::string s = c.TypeName + " " + c.DisplayName + " L" + std::to_string(c.Level);
      if (!c.PictureProperty.empty())
        s += " " + c.PictureProperty + "=" + c.PictureFile + ":" + std::to_string(c.PictureOffset);
      out.push_back(s);
    }
    return out;
  }
  // The code of line 1 as phase 2 would find it.
  std::string FirstCodeLine() const {
    size_t pos = CodeStartOffset(f(), bytes);
    std::string_view line;
    if (!NextLine(bytes, pos, line)) return "<none>";
    return std::string(line);
  }
};

using Strings = std::vector<std::string>;

TEST(NextLine, AllLineEnds) {
  // A carriage return with a line feed is one line end, so the two pairs after "d" give a single
  // empty line, not three. The final "e" has no line end and still counts as a line.
  std::string text = "a\r\nb\nc\rd\r\n\r\ne";
  std::string_view view(text);
  size_t pos = 0;
  std::string_view line;
  Strings lines;
  while (NextLine(view, pos, line)) lines.emplace_back(line);
  EXPECT_EQ((Strings{"a", "b", "c", "d", "", "e"}), lines);
  // Empty text gives no line at all, rather than one empty line. The zero line count of an empty
  // file rests on this.
  pos = 0;
  EXPECT_FALSE(NextLine(std::string_view(), pos, line));
}

// Three nested levels, with a frame property placed after the button's End, so the reader has to
// return to the outer control and must not take that End for the end of the form. The file
// references are unquoted here; the later formats put the name in quotes.
const char kVb3Form[] =
    "VERSION 2.00\r\n"
    "Begin Form Form1 \r\n"
    "   Caption         =   \"Main\"\r\n"
    "   Icon            =   FORM1.FRX:0000\r\n"
    "   MDIChild        =   -1  'True\r\n"
    "   MinButton       =   0   'False\r\n"
    "   Begin Frame Frame1 \r\n"
    "      Begin CommandButton Command1 \r\n"
    "         Index           =   3\r\n"
    "         Picture         =   FORM1.FRX:0A3C\r\n"
    "      End\r\n"
    "      Caption = \"Inner\"\r\n"
    "   End\r\n"
    "End\r\n"
    "' about Load\r\n"
    "Sub Form_Load ()\r\n"
    "End Sub\r\n";

TEST(ReadSourceLines, Version2FormDescription) {
  Loaded l("FORM1.FRM", kVb3Form, 3.0f);
  EXPECT_TRUE(l.f().IsForm);
  // Taken from the VERSION line of the file, not from the project's version, which is 3.0 here.
  EXPECT_FLOAT_EQ(2.0f, l.f().FormatVersion);
  EXPECT_EQ("Form1", l.f().FormName);
  // Without an Attribute VB_Name line the module takes the name of the form.
  EXPECT_EQ("Form1", l.f().ModuleName);
  EXPECT_TRUE(l.f().IsMDIChild);
  EXPECT_FALSE(l.f().HasMinButton);
  EXPECT_FALSE(l.f().IsMDIForm);
  // Level is the nesting depth, with the form at 0. The button's Index shows up in its display
  // name as (3), and its offset 0A3C is hexadecimal: 10*256 + 3*16 + 12 = 2620.
  EXPECT_EQ((Strings{"Form Form1 L0 Icon=FORM1.FRX:0", "Frame Frame1 L1",
                     "CommandButton Command1(3) L2 Picture=FORM1.FRX:2620"}),
            l.Controls());
  EXPECT_EQ(1, l.f().FirstControl);
  EXPECT_EQ(3, l.f().LastControl);
  EXPECT_TRUE(l.a.Controls[3].IsArrayMember);
  EXPECT_EQ(3, l.a.Controls[3].Index);
  // Line 1 is the first line after the description; the comment above the
  // header belongs to the procedure. Byte 287 is where "' about Load" starts.
  size_t comment_pos = std::string(kVb3Form).find("' about") + 1;
  EXPECT_EQ((Strings{"(declarations of form Form1) start=1 pos=0 lines=2 private",
                     "Form_Load start=2 pos=" + std::to_string(comment_pos) + " lines=1 private"}),
            l.Procs());
  // Line totals leave out the description and count only the comment, the header and End Sub.
  // TotalBytes, in contrast, takes in the whole file.
  EXPECT_EQ(3, l.f().CodeLines);
  EXPECT_EQ(3, l.a.TotalLines);
  EXPECT_EQ(static_cast<int64_t>(l.bytes.size()), l.a.TotalBytes);
  EXPECT_EQ("' about Load", l.FirstCodeLine());
  EXPECT_EQ(Strings{"FileListAppend 1 \tText"}, l.host.CallsStartingWith("FileListAppend"));
}

TEST(ReadSourceLines, Version4FormWithAttributes) {
  // The quoted picture file, the "VB." prefix and the font group are what differ from the older
  // format. The group has its own begin and end words, which must not change the control level, or
  // the timer would not come out at level 1.
  Loaded l("Main.frm",
           "VERSION 4.00\r\n"
           "Begin VB.MDIForm frmMain \r\n"
           "   MinButton       =   -1  'True\r\n"
           "   BeginProperty Font \r\n"
           "      name            =   \"MS Sans Serif\"\r\n"
           "   EndProperty\r\n"
           "   MouseIcon       =   \"Main.frx\":0000\r\n"
           "   Begin VB.Timer tmrTick \r\n"
           "   End\r\n"
           "End\r\n"
           "Attribute VB_Name = \"frmMainWindow\"\r\n"
           "Attribute VB_Creatable = False\r\n"
           "Option Explicit\r\n"
           "Sub Foo()\r\n");
  EXPECT_FLOAT_EQ(4.0f, l.f().FormatVersion);
  // The two names differ on purpose: FormName comes from the Begin line and ModuleName from the
  // attribute. The declarations record below is labelled with the form name.
  EXPECT_EQ("frmMain", l.f().FormName);
  EXPECT_EQ("frmMainWindow", l.f().ModuleName);
  EXPECT_TRUE(l.f().IsMDIForm);
  EXPECT_TRUE(l.f().HasMinButton);
  EXPECT_TRUE(l.f().HasOptionExplicit);
  EXPECT_EQ((Strings{"MDIForm frmMain L0 MouseIcon=Main.frx:0", "Timer tmrTick L1"}), l.Controls());
  // Foo is the last line of the file, so no lines follow its header and its count is 0. It is
  // public because the project version is 4.0 and the header has no keyword.
  EXPECT_EQ((Strings{"(declarations of form frmMain) start=1 pos=0 lines=2 private",
                     "Foo start=2 pos=" + std::to_string(l.bytes.find("Sub Foo") + 1) +
                         " lines=0 public"}),
            l.Procs());
  // The attribute lines are passed over together with the description, so they take no line
  // numbers.
  EXPECT_EQ("Option Explicit", l.FirstCodeLine());
}

TEST(ReadSourceLines, Version5FormWithPropertyGroups) {
  // Object lines before the description are skipped; property groups are
  // properties (an Index inside one is not the control's); every control is
  // entered, control arrays as in version 4.
  Loaded l("Main.frm",
           "VERSION 5.00\r\n"
           "Object = \"{831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0\"; \"MSCOMCTL.OCX\"\r\n"
           "Begin VB.Form frmMain \r\n"
           "   BeginProperty Font \r\n"
           "      Name            =   \"MS Sans Serif\"\r\n"
           "   EndProperty\r\n"
           "   MinButton       =   -1  'True\r\n"
           "   Begin MSComctlLib.ImageList imlIcons \r\n"
           "      BeginProperty Images {2C247F25-8591-11D1-B16A-00C0F0283628} \r\n"
           "         BeginProperty ListImage1 {2C247F27-8591-11D1-B16A-00C0F0283628} \r\n"
           "            Picture         =   \"Main.frx\":0010\r\n"
           "            Index           =   4\r\n"
           "         EndProperty\r\n"
           "      EndProperty\r\n"
           "   End\r\n"
           "   Begin VB.PictureBox picFrame \r\n"
           "      PictureAlignment=   2\r\n"
           "      Begin VB.CommandButton cmdGo \r\n"
           "         Index           =   1\r\n"
           "      End\r\n"
           "   End\r\n"
           "End\r\n"
           "Attribute VB_Name = \"frmMain\"\r\n"
           "Attribute VB_Exposed = False\r\n"
           "Option Explicit\r\n",
           6.0f);
  EXPECT_FLOAT_EQ(5.0f, l.f().FormatVersion);
  EXPECT_EQ("frmMain", l.f().FormName);
  EXPECT_EQ(kPlainForm, l.f().FormKind);
  EXPECT_TRUE(l.f().HasMinButton);
  // The picture sits two property groups deep and still goes to the image list, with offset 0010
  // hexadecimal = 16. PictureAlignment must not pass for a Picture property, so picFrame shows
  // none. Only the "VB." prefix is dropped from type names; that of another library stays.
  EXPECT_EQ((Strings{"Form frmMain L0", "MSComctlLib.ImageList imlIcons L1 Picture=Main.frx:16",
                     "PictureBox picFrame L1", "CommandButton cmdGo(1) L2"}),
            l.Controls());
  // Entry 2 is the image list. The Index of 4 belongs to the ListImage1 group inside it and must
  // not turn the control into an array member.
  EXPECT_FALSE(l.a.Controls[2].IsArrayMember);
  EXPECT_EQ("Option Explicit", l.FirstCodeLine());
}

TEST(ReadSourceLines, FormLikeFilesOfVB5) {
  // Each kind of file has its own extension and top type. The designer has a class id in braces in
  // place of a library and type name, and that id is kept whole as the type name.
  struct Case {
    const char* file;
    const char* top;  // the top Begin line
    uint8_t kind;
    const char* control;
  } cases[] = {
      {"Gauge.ctl", "Begin VB.UserControl ucGauge ", kUserControl, "UserControl ucGauge L0"},
      {"Page.pag", "Begin VB.PropertyPage ppGeneral ", kPropertyPage, "PropertyPage ppGeneral L0"},
      {"Doc.dob", "Begin VB.UserDocument udMain ", kUserDocument, "UserDocument udMain L0"},
      {"Connect.dsr", "Begin {AC0714F6-3D04-11D1-AE7D-00A0C90F26F4} Connect ", kDesigner,
       "{AC0714F6-3D04-11D1-AE7D-00A0C90F26F4} Connect L0"},
  };
  for (const Case& c : cases) {
    Loaded l(c.file,
             std::string("VERSION 5.00\r\n") + c.top +
                 "\r\n   _ExtentX = 100\r\nEnd\r\nAttribute VB_Name = \"X\"\r\n"
                 "Attribute VB_Exposed = True\r\nSub A()\r\nEnd Sub\r\n",
             6.0f);
    SCOPED_TRACE(c.file);
    EXPECT_TRUE(l.f().IsForm);
    EXPECT_EQ(c.kind, l.f().FormKind);
    EXPECT_TRUE(l.f().IsExposed);
    EXPECT_EQ("X", l.f().ModuleName);
    EXPECT_EQ((Strings{c.control}), l.Controls());
    EXPECT_EQ("Sub A()", l.FirstCodeLine());
    // Sub A() and End Sub; neither of the two attribute lines is counted.
    EXPECT_EQ(2, l.f().CodeLines);
  }
}

TEST(ReadSourceLines, ClassHeaderAndModuleName) {
  const std::string header = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n";
  Loaded named("Account.cls", header + "Attribute VB_Name = \"CAccount\"\r\nPublic x\r\n", 4.0f,
               true);
  EXPECT_FLOAT_EQ(1.0f, named.f().FormatVersion);
  EXPECT_EQ("CAccount", named.f().ModuleName);
  EXPECT_EQ(1, named.f().CodeLines);
  EXPECT_EQ("Public x", named.FirstCodeLine());
  EXPECT_FALSE(named.f().IsForm);

  Loaded unnamed("Account.cls", header + "Public x\r\n", 4.0f, true);
  // With no name attribute the module is called after its file, in capitals and with the
  // extension.
  EXPECT_EQ("ACCOUNT.CLS", unnamed.f().ModuleName);
  EXPECT_EQ(1, unnamed.f().CodeLines);
}

TEST(ReadSourceLines, BinaryFiles) {
  struct Case {
    const char* name;
    // The cases join two literals because a \x escape takes in every hexadecimal digit after it:
    // "\x02abc" would be one escape, not four characters.
    std::string bytes;
    float version;
    const char* form_name;
  } cases[] = {
      {"B2.FRM", std::string("\xFF\xCC") + "0123456789abcFormTwo\r\nrest", 2.0f, "FormTwo"},
      {"B1.FRM", std::string("#\xCC") + "xyz\r\n", 1.0f, ""},
      {"M2.BAS", std::string("\xFC\x05\x02") + "abc", 2.0f, ""},
      {"M1.BAS", std::string("\xFC\x01\x02") + "abc", 1.0f, ""},
  };
  for (const Case& c : cases) {
    // The project version is 3.0 in all cases while the expected format is 1.0 or 2.0, so the
    // format must come from the bytes. In the first case the form name starts at offset 15 (2 +
    // 13) and stops at the line end.
    Loaded l(c.name, c.bytes, 3.0f);
    EXPECT_TRUE(l.f().SavedAsBinary) << c.name;
    EXPECT_FLOAT_EQ(c.version, l.f().FormatVersion) << c.name;
    EXPECT_EQ(c.form_name, l.f().FormName) << c.name;
    // A binary file is recognised and listed but not read for code: it gets no declarations
    // record, FirstProc stays 0 and its size is not added to the total.
    EXPECT_EQ(0, l.a.ProcCount) << c.name;
    EXPECT_EQ(0, l.f().FirstProc) << c.name;
    EXPECT_EQ(0, l.a.TotalBytes) << c.name;
    EXPECT_EQ(Strings{"FileListAppend 1 \tBinary"}, l.host.CallsStartingWith("FileListAppend"));
    EXPECT_EQ(1u, l.host.CallsStartingWith("MarkBinaryFilesFound").size()) << c.name;
  }
}

TEST(ReadSourceLines, CommentBlocks) {
  // Each case: the source, and the line (1-based) where each procedure's text
  // begins.
  struct Case {
    const char* source;
    std::vector<int> first_lines;
  } cases[] = {
      {"' a\r\n' b\r\n' c\r\nSub Foo()\r\nEnd Sub\r\n", {1}},
      {"' a\r\n\r\nSub Foo()\r\n", {3}},
      {"Dim x\r\n' a\r\nRem b\r\nSub Foo()\r\n", {4}},
      {"Dim x\r\n  ' indented\r\n\t' tab\r\nSub Foo()\r\nEnd Sub\r\n' c\r\nSub Bar()\r\n", {2, 6}},
      {"Sub Foo()\nEnd Sub\n' x\nFunction Bar()\n", {1, 3}},
  };
  for (const Case& c : cases) {
    Loaded l("M.BAS", c.source);
    ASSERT_EQ(c.first_lines.size() + 1, static_cast<size_t>(l.a.ProcCount)) << c.source;
    // Byte position of each line.
    std::vector<int32_t> starts;
    std::string_view view(l.bytes);
    size_t pos = 0;
    std::string_view line;
    // NextLine moves pos past the line, so the start has to be saved before each call. One is
    // added because FilePos counts from 1.
    for (size_t begin = pos; NextLine(view, pos, line); begin = pos)
      starts.push_back(static_cast<int32_t>(begin) + 1);
    for (size_t k = 0; k < c.first_lines.size(); ++k)
      EXPECT_EQ(starts[c.first_lines[k] - 1], l.a.Procs[k + 2].FilePos) << c.source << " #" << k;
  }
}

TEST(ReadSourceLines, LineCountsAndDeclarations) {
  Loaded l("M.BAS",
           "Option Explicit\r\nDim a\r\n\r\nSub One()\r\n  x = 1\r\nEnd Sub\r\n"
           "Property Get V()\r\nEnd Property\r\nFunction Two()\r\n\r\n");
  EXPECT_EQ(
      (Strings{
          "(declarations) start=1 pos=0 lines=4 private",
          "One start=4 pos=" + std::to_string(l.bytes.find("Sub One") + 1) + " lines=2 public",
          "V start=7 pos=" + std::to_string(l.bytes.find("Property") + 1) + " lines=0 public",
          "Two start=9 pos=" + std::to_string(l.bytes.find("Function") + 1) + " lines=1 public"}),
      l.Procs());
  // The doubled line end at the bottom makes an empty tenth line; there is no eleventh after it.
  EXPECT_EQ(10, l.f().CodeLines);
  EXPECT_EQ(1, l.f().FirstProc);
  EXPECT_TRUE(l.f().HasOptionExplicit);
  // Public procedures of a standard module are in the global index.
  ASSERT_EQ(3, l.a.GlobalProcCount);
  // The index also counts from 1 and holds the folded name, so lookups must fold their key first.
  EXPECT_EQ("one", l.a.GlobalProcIndex[1].LowerName);
}

TEST(ReadSourceLines, EmptyAndHeaderOnlyFilesHaveNoRecords) {
  Loaded empty("E.BAS", "");
  EXPECT_EQ(0, empty.a.ProcCount);
  EXPECT_EQ(0, empty.f().FirstProc);
  EXPECT_EQ(0, empty.f().CodeLines);
  // A description without code after it still fills in the form's data, but no code line means not
  // even a declarations record.
  Loaded header_only("H.FRM", "VERSION 2.00\r\nBegin Form H\r\nEnd\r\n");
  EXPECT_EQ(0, header_only.a.ProcCount);
  EXPECT_EQ("H", header_only.f().FormName);
  EXPECT_EQ("<none>", header_only.FirstCodeLine());
}

TEST(ReadSourceLines, UnendingFormDescriptionConsumesTheFile) {
  // Two Begins and one End leave the depth at 1, so "Sub Foo()" is read as part of the description
  // and never becomes a procedure. The controls entered up to then stay in the table.
  Loaded l("U.FRM",
           "VERSION 4.00\r\nBegin VB.Form U\r\n  Begin VB.Label L\r\nEnd\r\nSub Foo()\r\n");
  EXPECT_EQ(0, l.a.ProcCount);
  EXPECT_EQ("<none>", l.FirstCodeLine());
  EXPECT_EQ(2, l.a.ControlCount);
}

TEST(ReadSourceLines, MissingFileAndFolderAreSkippedSilently) {
  TempDir tmp;
  fs::create_directories(tmp.Path() + "/Folder.bas");
  Analysis a;
  RecordingHost host;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/P.VBP";
  // AddFile gives an index even though nothing exists at this path; it is the reading step that
  // has to cope with it.
  int32_t missing = AddFile(a, host, tmp.Path() + "/Missing.bas");
  int32_t folder = AddFile(a, host, tmp.Path() + "/FOLDER.BAS");
  ReadSourceLines(a, host, missing);
  ReadSourceLines(a, host, folder);
  EXPECT_EQ(0, a.ProcCount);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(0, a.TotalLines);
}

TEST(ReadSourceLines, UserBreakStopsTheLoop) {
  TempDir tmp;
  std::string text;
  for (int i = 0; i < 100; ++i) text += "Sub P" + std::to_string(i) + "()\r\nEnd Sub\r\n";
  Analysis a;
  RecordingHost host;
  // Loaded cannot be used here, because it reads the file in its constructor before a break could
  // be arranged. The host needs the analysis to be able to break it.
  host.analysis = &a;
  host.break_after_events = 5;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/P.VBP";
  int32_t f = AddFile(a, host, tmp.Write("M.BAS", text));
  ReadSourceLines(a, host, f);
  // The source has 200 lines and the break comes at the fifth event. The line being read at that
  // moment is still counted, in the file and in the total alike.
  EXPECT_EQ(5, a.TotalLines);
  EXPECT_EQ(5, a.Files[f].CodeLines);
}

TEST(ReadSourceLines, UserBreakStopsTheFormDescription) {
  TempDir tmp;
  std::string text = "VERSION 2.00\r\nBegin Form F\r\n";
  for (int i = 0; i < 100; ++i) text += "   Begin Label L" + std::to_string(i) + "\r\n   End\r\n";
  text += "End\r\nSub Foo ()\r\n";
  Analysis a;
  RecordingHost host;
  host.analysis = &a;
  host.break_after_events = 10;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/P.MAK";
  int32_t f = AddFile(a, host, tmp.Write("F.FRM", text));
  ReadSourceLines(a, host, f);
  // Exactly ten, so nothing after the break asks the host again. A full read would enter 101
  // controls, the form and its labels. No procedure may appear either: the code loop must not
  // start once the description was broken off.
  EXPECT_EQ(10, host.events);
  EXPECT_LT(a.ControlCount, 10);
  EXPECT_EQ(0, a.ProcCount);
}

TEST(ReadSourceLines, VersionThreeFormsDefaultToPrivate) {
  const char* form = "VERSION 2.00\r\nBegin Form F\r\nEnd\r\nSub Foo ()\r\nEnd Sub\r\n";
  // The same text read under two project versions, so the version alone decides whether a Sub
  // without a keyword is public. Procs[2] below is Foo, as entry 1 is the declarations record.
  Loaded v3("F.FRM", form, 3.0f);
  Loaded v4("F.FRM", form, 4.0f);
  Loaded module("F.BAS", "Sub Foo ()\r\n", 3.0f);
  EXPECT_FALSE(v3.a.Procs[2].IsGlobal);
  EXPECT_TRUE(v4.a.Procs[2].IsGlobal);
  EXPECT_TRUE(module.a.Procs[2].IsGlobal);
  // Procedures of forms are never in the global index.
  EXPECT_EQ(0, v4.a.GlobalProcCount);
  EXPECT_EQ(1, module.a.GlobalProcCount);
}

// On every project of the corpus: the code start that phase 2 uses gives the
// same line numbers as phase 1, every procedure's header is on its
// StartLine, and its FilePos is the start of a line at or above it.
TEST(Corpus, LineNumbersAgreeWithCodeStart) {
  const fs::path corpus = KORVALIN_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  int projects = 0, checked_procs = 0;
  for (const std::string& project : test::ProjectFilesUnder(corpus)) {
    ++projects;
    Analysis a;
    NullHost host;
    a.ProjectInfo.ProjectPath = project;
    ASSERT_TRUE(ReadProjectFile(a, host)) << project;
    // All files are read before any is checked, since phase 1 appends the procedures of one file
    // after those of another to a single table.
    for (int32_t f = 1; f <= a.FileCount; ++f) ReadSourceLines(a, host, f);
    for (int32_t f = 1; f <= a.FileCount; ++f) {
      const FileRecord& file = a.Files[f];
      if (!file.IsSource || file.SavedAsBinary) continue;
      std::string bytes;
      // A project may name files that cannot be read. Phase 1 passes over missing ones without a
      // message, so there is nothing to compare.
      if (!ReadWholeFile(file.Path, bytes)) continue;
      std::string_view view(bytes);
      std::vector<size_t> starts;
      size_t pos = CodeStartOffset(file, view);
      std::string_view line;
      for (size_t begin = pos; NextLine(view, pos, line); begin = pos) starts.push_back(begin);
      // Stops the test on a mismatch, because StartLine is used below as an index into starts.
      ASSERT_EQ(static_cast<size_t>(file.CodeLines), starts.size()) << file.Path;
      if (file.FirstProc == 0) continue;
      // FirstProc is the declarations record, hence the + 1. The procedures of a file stand
      // together in the table, so the loop ends at the first one with another FileIdx.
      for (int32_t p = file.FirstProc + 1; p <= a.ProcCount && a.Procs[p].FileIdx == f; ++p) {
        const ProcRecord& proc = a.Procs[p];
        ASSERT_GE(proc.StartLine, 1);
        ASSERT_LE(proc.StartLine, file.CodeLines) << file.Path;
        size_t header = starts[proc.StartLine - 1];
        size_t eol = bytes.find_first_of("\r\n", header);
        std::string header_line = LowerCase(
            NormalizeLine(bytes.substr(header, eol == std::string::npos ? eol : eol - header)));
        EXPECT_NE(std::string::npos, header_line.find(LowerCase(proc.Name)))
            << file.Path << " " << proc.Name;
        // A comment block above the header moves FilePos up, so it may be smaller than the
        // header's position but not larger. The + 1 turns the offset into a position that counts
        // from 1.
        EXPECT_LE(static_cast<size_t>(proc.FilePos), header + 1) << file.Path << " " << proc.Name;
        // FilePos counts from 1, so the byte before it is at index FilePos - 2: for position 10
        // that is index 8. Position 1 is the start of the file and has no byte before it, so it is
        // tested first.
        EXPECT_TRUE(proc.FilePos == 1 || bytes[proc.FilePos - 2] == '\n' ||
                    bytes[proc.FilePos - 2] == '\r')
            << file.Path << " " << proc.Name;
        ++checked_procs;
      }
    }
  }
  // Keeps the test from passing on a nearly empty corpus, where the loops above would have
  // compared next to nothing.
  EXPECT_GT(projects, 40);
  EXPECT_GT(checked_procs, 1000);
}

}  // namespace
}  // namespace korvalin
