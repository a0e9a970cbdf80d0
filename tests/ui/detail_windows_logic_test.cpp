// What the detail windows show, on the bundled samples and on small tables,
// without a display. Expected lines are worked out from the samples' sources.
#include "ui/detail_windows_logic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "output/reports.h"
#include "support/test_files.h"
#include "ui/analysis_fixture.h"

namespace korvalin {
namespace {

std::vector<std::string> Texts(const std::vector<DialogListRow>& rows) {
  std::vector<std::string> out;
  for (const DialogListRow& r : rows) out.push_back(r.Text);
  return out;
}

// The first column of each line.
std::vector<std::string> Names(const std::vector<DialogListRow>& rows) {
  std::vector<std::string> out;
  for (const DialogListRow& r : rows) out.push_back(r.Text.substr(0, r.Text.find('\t')));
  return out;
}

std::string Line(const std::vector<DialogListRow>& rows, const std::string& first_column) {
  for (const DialogListRow& r : rows)
    if (r.Text.substr(0, r.Text.find('\t')) == first_column) return r.Text;
  return "<no line " + first_column + ">";
}

class PhoneBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    a_ = new Analysis;
    ok_ = AnalyseExample("vb3/PHONEBK.MAK", *a_);
  }
  static void TearDownTestSuite() { delete a_; }
  void SetUp() override {
    if (!ok_) GTEST_SKIP() << "the sample could not be analysed";
  }
  static Analysis* a_;
  static bool ok_;
};
Analysis* PhoneBook::a_ = nullptr;
bool PhoneBook::ok_ = false;

TEST_F(PhoneBook, MainFormDetails) {
  const Analysis& a = *a_;
  const FileDataView v = MakeFileDataView(a, FileNamed(a, "PHONEBK.FRM"));
  EXPECT_EQ(v.Caption, "Form: frmMain");
  EXPECT_EQ(v.FileNameLabel, "Form:");
  EXPECT_EQ(v.FormName, "frmMain");
  EXPECT_EQ(v.Icon, FileIconKind::FormOwnIcon);  // Icon = PHONEBK.FRX:0000
  EXPECT_EQ(v.Version, "2.0");
  EXPECT_TRUE(v.HasSize);
  EXPECT_EQ(v.Size, "9 kB");  // 8825 bytes
  // The path as the file is named on disk, which on this system is the
  // only spelling that opens it.
  EXPECT_NE(v.Filename.find("examples/vb3/PHONEBK.FRM"), std::string::npos) << v.Filename;
  // The picture file's name is made from the form's ("PHONEBK.frx"); the
  // window shows the name the file has on disk.
  const std::string frx = MakeFileDataView(a, FileNamed(a, "PHONEBK.FRX")).Filename;
  EXPECT_TRUE(frx.ends_with("/examples/vb3/PHONEBK.FRX")) << frx;
  EXPECT_TRUE(v.CtrlList.Applicable);
  // Control arrays once, with their member count; events are the form's
  // procedures named after the control and "_". The form itself is not listed.
  EXPECT_EQ(Names(v.CtrlList.Rows),
            (std::vector<std::string>{"dlgFile", "lstNames", "txtField(3)", "cboCategory", "cmdAdd",
                                      "cmdDelete", "cmdFind", "lblField(3)", "lblCategory",
                                      "lblCount", "mnuFile", "mnuFileOpen", "mnuFileSave",
                                      "mnuFileSep", "mnuFileExit", "mnuHelp", "mnuHelpAbout"}));
  EXPECT_EQ(Line(v.CtrlList.Rows, "txtField(3)"), "txtField(3)\tTextBox\t2");
  EXPECT_EQ(Line(v.CtrlList.Rows, "lstNames"), "lstNames\tListBox\t1");
  EXPECT_EQ(Line(v.CtrlList.Rows, "mnuFile"), "mnuFile\tMenu\t0");
  EXPECT_EQ(Line(v.CtrlList.Rows, "dlgFile"), "dlgFile\tCommonDialog\t0");
  EXPECT_EQ(FirstEventProcedure(a, FileNamed(a, "PHONEBK.FRM"), "txtField"),
            ProcNamed(a, "txtField_Change"));
  EXPECT_EQ(FirstEventProcedure(a, FileNamed(a, "PHONEBK.FRM"), "dlgFile"), 0);
  std::vector<uint8_t> icon;
  ASSERT_TRUE(FormIconPicture(a, FileNamed(a, "PHONEBK.FRM"), icon));
  ASSERT_EQ(icon.size(), 766u);  // a 32x32 16-colour icon file
  EXPECT_EQ(icon[2], 1);         // icon resource type
}

TEST_F(PhoneBook, ModuleDetails) {
  const Analysis& a = *a_;
  const FileDataView v = MakeFileDataView(a, FileNamed(a, "PHONEBK.BAS"));
  EXPECT_EQ(v.Caption, "Module: PHONEBK.BAS");
  EXPECT_EQ(v.FileNameLabel, "Module:");
  EXPECT_EQ(v.Icon, FileIconKind::Module);
  EXPECT_EQ(v.Version, "N/A");
  EXPECT_FALSE(v.CtrlList.Applicable);
  EXPECT_TRUE(v.CtrlList.Rows.empty());
  ASSERT_FALSE(v.CodeLines.empty());
  EXPECT_NE(v.CodeLines.find(" (max 65534)"), std::string::npos);
  // Name, type, lines (4 wide), complexity, dead.
  EXPECT_EQ(Line(v.ProcList.Rows, "DumpEntries"), "DumpEntries\tPublic Sub\t   5\t2\tDead");
  EXPECT_EQ(Line(v.ProcList.Rows, "AddEntry"), "AddEntry\tPublic Function\t   9\t1\t");
  EXPECT_EQ(Names(v.ProcList.Rows).front(), "(declarations)");
  // The module's variables: LastSaved is only assigned; EntryCount is read.
  std::map<std::string, std::string> state;
  for (const DialogListRow& r : v.IdentList.Rows)
    state[Names({r}).front()] = r.Text.substr(r.Text.rfind('\t') + 1);
  EXPECT_EQ(state["LastSaved"], "Assigned to");
  EXPECT_EQ(state["EntryCount"], "");
  EXPECT_EQ(state["INI_SECTION"], "");
  // The three forms use the module; the module uses the constants file and
  // the two libraries whose procedures it calls.
  EXPECT_EQ(Texts(v.CalledByList.Rows),
            (std::vector<std::string>{"ABOUT.FRM", "FIND.FRM", "PHONEBK.FRM"}));
  EXPECT_EQ(Texts(v.CallsList.Rows), (std::vector<std::string>{"CONSTANT.TXT", "KERNEL", "USER"}));
}

TEST_F(PhoneBook, LibraryDetails) {
  const Analysis& a = *a_;
  const FileDataView v = MakeFileDataView(a, FileNamed(a, "KERNEL"));
  EXPECT_EQ(v.Caption, "Library: KERNEL");
  EXPECT_EQ(v.FileNameLabel, "Library:");
  EXPECT_EQ(v.CodeLines, "(DLL file)");
  EXPECT_FALSE(v.CallsList.Applicable);
  EXPECT_EQ(Texts(v.CallsList.Rows), (std::vector<std::string>{"Can't analyze DLL"}));
  EXPECT_FALSE(v.IdentList.Applicable);
  // The library's procedures: lines and complexity do not apply.
  EXPECT_EQ(Names(v.ProcList.Rows),
            (std::vector<std::string>{"GetPrivateProfileString", "WritePrivateProfileString",
                                      "GetWindowsDirectory"}));
  for (const DialogListRow& r : v.ProcList.Rows)
    EXPECT_NE(r.Text.find("\tN/A\tN/A\t"), std::string::npos) << r.Text;
}

TEST_F(PhoneBook, ProcedureDetails) {
  const Analysis& a = *a_;
  // The comment above the header belongs to the procedure; the declaration
  // is the header line itself.
  ProcDataView v = MakeProcDataView(a, ProcNamed(a, "SortEntries"));
  EXPECT_EQ(v.Caption, "Sub: SortEntries");
  EXPECT_EQ(v.FileButton, "PHONEBK.BAS");
  EXPECT_TRUE(v.HasDeclaration);
  EXPECT_EQ(v.Declaration, "Sub SortEntries ()");
  EXPECT_EQ(v.Dead, "No");
  EXPECT_EQ(v.Complexity, "4");  // two For and one If ... Then
  EXPECT_EQ(Texts(v.CallsList.Rows),
            (std::vector<std::string>{"CompareEntries\tFunction\tPHONEBK.BAS"}));
  EXPECT_EQ(Names(v.CalledByList.Rows), (std::vector<std::string>{"cmdAdd_Click", "LoadEntries"}));

  v = MakeProcDataView(a, ProcNamed(a, "cmdFindNext_Click"));
  EXPECT_EQ(v.Caption, "Event: cmdFindNext_Click");
  EXPECT_EQ(v.Declaration, "Sub cmdFindNext_Click ()");

  v = MakeProcDataView(a, ProcNamed(a, "GetTickCount"));
  EXPECT_EQ(v.Caption, "DLL Function: GetTickCount");
  EXPECT_EQ(v.CodeLines, "N/A");
  EXPECT_EQ(v.Complexity, "N/A");
  EXPECT_EQ(v.Dead, "Yes");
  EXPECT_FALSE(v.HasDeclaration);
  EXPECT_FALSE(v.CallsList.Applicable);
  EXPECT_EQ(Texts(v.CallsList.Rows),
            (std::vector<std::string>{"DLL procedures cannot be analyzed"}));

  v = MakeProcDataView(a, a.Files[FileNamed(a, "PHONEBK.BAS")].FirstProc);
  EXPECT_EQ(v.Caption, "(declarations)");
  EXPECT_EQ(v.Dead, "N/A (declarations)");
  EXPECT_EQ(v.Complexity, "N/A (declarations)");
}

TEST_F(PhoneBook, VariablesWindowOfAVersion3Project) {
  const Analysis& a = *a_;
  VarWindowState st;
  st.Constants = false;
  st.Module = false;
  // Global variables of PHONEBK.BAS by name, "Global " before each.
  EXPECT_EQ(
      Names(VarWindowRows(a, st)),
      (std::vector<std::string>{"DataFile", "Entries", "EntryCount", "LastSaved", "Modified"}));
  EXPECT_EQ(Line(VarWindowRows(a, st), "DataFile"), "DataFile\tGlobal \tString\tPHONEBK.BAS");
  st.Live = false;  // dead only: none of the global variables is unused
  EXPECT_TRUE(VarWindowRows(a, st).empty());
  EXPECT_EQ(VarWindowCountText(0), "0 listed");
}

class Inventory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    a_ = new Analysis;
    ok_ = AnalyseExample("vb4/INVENTRY.VBP", *a_);
  }
  static void TearDownTestSuite() { delete a_; }
  void SetUp() override {
    if (!ok_) GTEST_SKIP() << "the sample could not be analysed";
  }
  static Analysis* a_;
  static bool ok_;
};
Analysis* Inventory::a_ = nullptr;
bool Inventory::ok_ = false;

TEST_F(Inventory, ClassDetails) {
  const Analysis& a = *a_;
  const FileDataView v = MakeFileDataView(a, FileNamed(a, "ITEM.CLS"));
  EXPECT_EQ(v.Caption, "Class: CItem");
  EXPECT_EQ(v.FileNameLabel, "Class:");
  EXPECT_EQ(v.FormName, "CItem");
  EXPECT_EQ(v.Icon, FileIconKind::Class);
  EXPECT_EQ(v.Version, "1.0");
  EXPECT_EQ(Line(v.ProcList.Rows, "Code").substr(0, 25), "Code\tPublic Property Get\t");
  EXPECT_EQ(Line(v.ProcList.Rows, "Adjust").substr(Line(v.ProcList.Rows, "Adjust").size() - 5),
            "\tDead");
}

TEST_F(Inventory, VariablesWindowAndReferences) {
  const Analysis& a = *a_;
  VarWindowState st;
  st.Variables = false;
  st.Module = false;
  // Public constants of the project, "Public Const " before each.
  std::vector<DialogListRow> rows = VarWindowRows(a, st);
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"APP_TITLE", "LB_FINDSTRING"}));
  EXPECT_EQ(Line(rows, "APP_TITLE").substr(0, 23), "APP_TITLE\tPublic Const ");
  // Dead module-level definitions only: WM_USER appears in a declaration
  // alone, which is not analysed.
  st = VarWindowState{};
  st.Global = false;
  st.Live = false;
  EXPECT_EQ(Names(VarWindowRows(a, st)), (std::vector<std::string>{"WM_USER"}));
  // In file order, the module-level variables of INVENTRY.BAS come first.
  st = VarWindowState{};
  st.SortedByName = false;
  st.Constants = false;
  st.Global = false;
  rows = VarWindowRows(a, st);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(Names(rows)[0], "mStarted");
  EXPECT_EQ(Names(rows)[1], "mLastError");
  // The one reference to mLastError is an assignment in LoadItems.
  const int32_t last_error = rows[1].ItemData;
  EXPECT_EQ(Texts(ReferenceRows(a, last_error)),
            (std::vector<std::string>{"LoadItems [modInventory] (Assignment)"}));
  EXPECT_EQ(ReferenceRows(a, last_error).front().ItemData, ProcNamed(a, "LoadItems"));
}

TEST(DetailWindowRules, HistoryAndBack) {
  std::vector<DialogListRow> history;
  PushHistory(history, {"A", 1});
  PushHistory(history, {"B", 2});
  PushHistory(history, {"B", 2});  // shown twice in a row: listed once
  PushHistory(history, {"A", 1});
  EXPECT_EQ(Texts(history), (std::vector<std::string>{"A", "B", "A"}));
  struct Case {
    int selected, count, row;
  };
  const Case cases[] = {{-1, 0, -1}, {-1, 3, 0}, {0, 3, 1}, {1, 3, 2}, {2, 3, 2}};
  for (const Case& c : cases) EXPECT_EQ(BackRow(c.selected, c.count), c.row) << c.selected;
}

TEST(DetailWindowRules, FilterPairs) {
  bool a = false, b = false;
  ApplyFilterPairRule(a, b, true);  // unchecking the last checked box checks its partner
  EXPECT_TRUE(b);
  EXPECT_FALSE(a);
  a = false, b = false;
  ApplyFilterPairRule(a, b, false);
  EXPECT_TRUE(a);
}

TEST(DetailWindowRules, BeforePhaseTwoListsWait) {
  Analysis a = HandBuiltAnalysis();
  a.AnalysisPhase = 1;
  const FileDataView v = MakeFileDataView(a, 2);
  EXPECT_EQ(Texts(v.CallsList.Rows), (std::vector<std::string>{"Not analyzed yet"}));
  EXPECT_EQ(Line(v.ProcList.Rows, "ParseLine"), "ParseLine\tPrivate Sub\t   0\tWait\tWait");
  const ProcDataView p = MakeProcDataView(a, 6);
  EXPECT_EQ(p.Dead, "Wait...");
  EXPECT_EQ(p.Complexity, "Wait...");
  EXPECT_EQ(Texts(p.CalledByList.Rows), (std::vector<std::string>{"Not analyzed yet"}));
  a.AnalysisPhase = 0;
  EXPECT_FALSE(MakeFileDataView(a, 2).CalledByList.Applicable);
  EXPECT_TRUE(MakeFileDataView(a, 2).CalledByList.Rows.empty());
}

TEST(DetailWindowRules, UnreadableSourceGivesTheMessage) {
  Analysis a = HandBuiltAnalysis();
  a.Procs[6].FilePos = 1;
  const ProcDataView v = MakeProcDataView(a, 6);  // /p/UTIL.BAS does not exist
  EXPECT_FALSE(v.HasDeclaration);
  EXPECT_EQ(v.ReadError, "Cannot read file UTIL.BAS");
  EXPECT_FALSE(v.ReadErrorTitle.empty());
}

class VarWindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { s_.Path = dir_.File("KORVALIN.INI"); }
  test::TempDir dir_{"korvalin-vars"};
  Settings s_;
};

TEST_F(VarWindowSettingsTest, DefaultsStoredFormsAndRoundTrip) {
  VarWindowState st = ReadVarWindowSettings(s_);
  EXPECT_TRUE(st.SortedByName && st.Constants && st.Variables && st.Global && st.Module &&
              st.Live && st.Dead);
  st.SortedByName = false;
  st.Dead = false;
  WriteVarWindowSettings(s_, st);
  std::ifstream in(s_.Path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("SortBy=1"), std::string::npos) << text;
  EXPECT_NE(text.find("ShowDead=0"), std::string::npos) << text;
  EXPECT_NE(text.find("ShowLive=-1"), std::string::npos) << text;
  const VarWindowState back = ReadVarWindowSettings(s_);
  EXPECT_FALSE(back.SortedByName);
  EXPECT_FALSE(back.Dead);
  EXPECT_TRUE(back.Live);
}

// The form-like files of a VB6 project name their kind; a Friend procedure
// is shown as such.
TEST(VB6Sample, UserControlAndFriendProcedure) {
  Analysis a;
  if (!AnalyseExample("vb6/Shapes.vbp", a)) GTEST_SKIP() << "the sample could not be analysed";
  const FileDataView gauge = MakeFileDataView(a, FileNamed(a, "ucGauge.ctl"));
  EXPECT_EQ(gauge.FileNameLabel, "User control:");
  EXPECT_EQ(gauge.Caption, "User control: ucGauge");
  EXPECT_EQ(gauge.Version, "5.0");
  EXPECT_TRUE(gauge.CtrlList.Applicable);
  EXPECT_EQ(Names(gauge.CtrlList.Rows), (std::vector<std::string>{"lblValue"}));
  const FileDataView circle = MakeFileDataView(a, FileNamed(a, "CCircle.cls"));
  EXPECT_EQ(Line(circle.ProcList.Rows, "Grow").substr(0, 16), "Grow\tFriend Sub\t");
}

}  // namespace
}  // namespace korvalin
