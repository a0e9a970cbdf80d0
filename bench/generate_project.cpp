// Writes a synthetic Visual Basic 4 project of about a given number of lines,
// the same for the same seed: a main module, forms with controls and event
// handlers, standard modules whose public and private procedures call each
// other across files, classes with properties, global constants files, and
// in the procedures With blocks, Select Case, nested loops, strings and
// comments. Files are written with CR LF, as Visual Basic saved them.
//
//   generate_project --lines N [--seed S] --out FOLDER
//
// The project file is FOLDER/Bench.vbp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A fixed generator (splitmix64) so that the output does not depend on the
// standard library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Each call moves the state on, so a value depends on how many draws came before it. Adding,
  // removing or reordering a draw anywhere changes everything generated after it for the same
  // seed.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // Both ends are included: Between(1, 3) is 1 + Below(3), so 1, 2 or 3.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  // Below(100) gives 0 to 99, so Chance(40) is true for the 40 values 0 to 39.
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  uint64_t state_;
};

// Main is never planned: main() writes Main.bas on its own, and the value is there only as a case
// of the last switch.
enum class Kind { Main, Module, Form, Class, Consts };

struct PlannedFile {
  Kind kind;
  int number;
  // For a Consts file this holds the number of constants instead; main passes it to WriteConsts as
  // the count.
  int procs;  // procedures to write
  std::string name;
};

// Filled completely before any source file is written and only read afterwards, so a body can name
// a procedure, form or class whose file comes later.
struct Plan {
  std::vector<PlannedFile> files;
  std::vector<std::string> public_funcs;  // "Calc3_2" of standard modules
  std::vector<std::string> public_subs;
  // Numeric constants only, since bodies use them in sums, comparisons and loop limits; the text
  // constants of WriteConsts are left out.
  std::vector<std::string> consts;
  std::vector<int> forms, classes;
};

class Writer {
 public:
  // Binary mode keeps the stream from translating line ends, so the CR LF that Line adds reaches
  // the file unchanged.
  explicit Writer(const std::filesystem::path& p) : out_(p, std::ios::binary) {}
  void Line(const std::string& s) {
    out_ << s << "\r\n";
    ++lines_;
  }
  // BodyWriter measures its budget against this count, so body text has to go through Line, one
  // line for each call.
  long lines() const { return lines_; }
  bool ok() const { return static_cast<bool>(out_); }

 private:
  std::ofstream out_;
  long lines_ = 0;
};

std::string Indent(int depth) {
  return std::string(4 * depth, ' ');
}

// The callers pick with Below(8), so a change in the number of words must be made there as well.
const char* kWords[] = {"total", "count", "limit", "offset", "amount", "index", "rate", "level"};

// Writes statements of a procedure body: about `budget` lines.
class BodyWriter {
 public:
  // Keeps references only. Some callers pass {} for a list, and that temporary lasts just to the
  // end of the statement, so a BodyWriter must be used in the statement that creates it.
  BodyWriter(Writer& w, Random& r, const Plan& plan, const std::vector<std::string>& locals,
             const std::vector<std::string>& module_vars,
             const std::vector<std::string>& own_privates)
      : w_(w),
        r_(r),
        plan_(plan),
        locals_(locals),
        module_vars_(module_vars),
        own_privates_(own_privates) {}

  // Goes on until the line count has grown by the budget. The last statement may run past the end:
  // with 6 lines left an If block can still be chosen, and it takes 7 to 10 lines. A statement
  // that writes nothing simply leads to another draw.
  void Write(int budget, int depth) {
    long end = w_.lines() + budget;
    while (w_.lines() < end) Statement(depth, static_cast<int>(end - w_.lines()));
  }

 private:
  std::string Local() { return locals_[r_.Below(static_cast<int>(locals_.size()))]; }
  // Takes a module-level variable in 40 of 100 cases, so that bodies refer to names declared
  // outside the procedure as well as to locals.
  std::string Var() {
    if (!module_vars_.empty() && r_.Chance(40))
      return module_vars_[r_.Below(static_cast<int>(module_vars_.size()))];
    return Local();
  }
  std::string Const() {
    return plan_.consts.empty() ? "1"
                                : plan_.consts[r_.Below(static_cast<int>(plan_.consts.size()))];
  }
  // Needs a filled list, because Below(0) gives index 0 even when there is no element. main() adds
  // a name to an empty list before any body is written; Sub relies on the same.
  std::string Func() {
    return plan_.public_funcs[r_.Below(static_cast<int>(plan_.public_funcs.size()))];
  }
  std::string Sub() {
    return plan_.public_subs[r_.Below(static_cast<int>(plan_.public_subs.size()))];
  }
  // All five forms give a number, which suits the numeric variables that Var returns. The Len form
  // counts on the sText that WriteLocals declares.
  std::string Expr() {
    switch (r_.Below(5)) {
      case 0:
        return Var() + " + " + std::to_string(r_.Between(1, 99));
      case 1:
        return Func() + "(" + Var() + ", " + Const() + ")";
      case 2:
        return "(" + Var() + " * " + Const() + ") Mod 7";
      case 3:
        return "Len(sText) + " + Var();
      default:
        return Const();
    }
  }

  void Statement(int depth, int left) {
    std::string in = Indent(depth);
    // Picks 0 to 5 write one line each, 6 to 10 are blocks. Blocks call Write with at most 3
    // lines, which is under 6, so their bodies hold only one-line statements and the recursion
    // ends there.
    int pick = r_.Below(depth >= 3 || left < 6 ? 6 : 11);
    switch (pick) {
      case 0:
        w_.Line(in + "' Adjust the " + kWords[r_.Below(8)] + " before the next step");
        break;
      // Two picks lead here, so assignments come up twice as often as any other one-line
      // statement.
      case 1:
      case 2:
        w_.Line(in + Var() + " = " + Expr());
        break;
      case 3:
        w_.Line(in + Sub());
        break;
      case 4:
        // Basic writes a quote inside a string as two quotes. With the word total and the variable
        // i the line reads: sText = sText & "Then ""total"" " & CStr(i).
        w_.Line(in + "sText = sText & \"Then \"\"" + kWords[r_.Below(8)] + "\"\" \" & CStr(" +
                Var() + ")");
        break;
      case 5:
        // The list is empty for module helpers, for a form's Refresh procedure and for class
        // bodies; these get a one-line If instead.
        if (!own_privates_.empty())
          w_.Line(in + "Call " + own_privates_[r_.Below(static_cast<int>(own_privates_.size()))]);
        else
          w_.Line(in + "If " + Var() + " > 3 Then " + Var() + " = 0");
        break;
      case 6: {  // If / ElseIf / Else
        w_.Line(in + "If " + Var() + " > " + Const() + " Then");
        Write(r_.Between(1, 3), depth + 1);
        w_.Line(in + "ElseIf " + Func() + "(" + Var() + ", 2) = 0 Then");
        Write(r_.Between(1, 2), depth + 1);
        w_.Line(in + "Else");
        Write(1, depth + 1);
        w_.Line(in + "End If");
        break;
      }
      case 7: {  // Select Case
        w_.Line(in + "Select Case " + Var());
        // With c cases the block takes 2c + 4 lines, so 8 to 12. The Case labels count up from 1.
        int cases = r_.Between(2, 4);
        for (int c = 0; c < cases; ++c) {
          w_.Line(in + "    Case " + std::to_string(c + 1));
          Write(1, depth + 2);
        }
        w_.Line(in + "    Case Else");
        Write(1, depth + 2);
        w_.Line(in + "End Select");
        break;
      }
      case 8: {  // nested For loops
        // Kept in a variable because each call of Local draws again, and Next has to name the same
        // variable as its For.
        std::string v = Local();
        w_.Line(in + "For " + v + " = 1 To " + Const());
        if (r_.Chance(50)) {
          std::string v2 = Local();
          w_.Line(in + "    For " + v2 + " = " + v + " To 10 Step 2");
          Write(r_.Between(1, 3), depth + 2);
          w_.Line(in + "    Next " + v2);
        } else {
          Write(r_.Between(1, 3), depth + 1);
        }
        w_.Line(in + "Next " + v);
        break;
      }
      case 9: {  // Do While
        w_.Line(in + "Do While " + Var() + " < " + Const());
        Write(r_.Between(1, 3), depth + 1);
        w_.Line(in + "    If " + Var() + " = 0 Then Exit Do");
        w_.Line(in + "Loop");
        break;
      }
      // Writes nothing if the draw goes against forms and no class is planned, or if there are
      // neither forms nor classes; the loop in Write then draws another statement.
      default: {  // With block on a form or a class object
        if (!plan_.forms.empty() && r_.Chance(50)) {
          int f = plan_.forms[r_.Below(static_cast<int>(plan_.forms.size()))];
          w_.Line(in + "With Form" + std::to_string(f));
          w_.Line(in + "    .Caption = \"Form \" & " + Var());
          // The form's number is part of the procedure name, so this must match the ShowData
          // header that WriteForm writes.
          w_.Line(in + "    .ShowData" + std::to_string(f) + " " + Var());
          w_.Line(in + "End With");
        } else if (!plan_.classes.empty()) {
          int c = plan_.classes[r_.Below(static_cast<int>(plan_.classes.size()))];
          // Needs the oItem of WriteLocals, and the Value and Compute members that WriteClass
          // gives every class under the same names.
          w_.Line(in + "Set oItem = New Class" + std::to_string(c));
          w_.Line(in + "With oItem");
          w_.Line(in + "    .Value = " + Var());
          w_.Line(in + "    " + Var() + " = .Compute(" + Var() + ")");
          w_.Line(in + "End With");
        }
        break;
      }
    }
  }

  Writer& w_;
  Random& r_;
  const Plan& plan_;
  const std::vector<std::string>& locals_;
  const std::vector<std::string>& module_vars_;
  const std::vector<std::string>& own_privates_;
};

// The numeric variables that WriteLocals declares; keep the two in step. sText and oItem are left
// out because bodies assign numbers to these names and use them as loop counters.
const std::vector<std::string> kLocals = {"i", "j", "n", "nTotal", "nCount"};

// Goes at the top of each procedure that gets a generated body: the modules holding them have
// Option Explicit, so each name a body may use must be declared.
void WriteLocals(Writer& w) {
  w.Line("    Dim i As Integer, j As Integer");
  w.Line("    Dim n As Long, nTotal As Long, nCount As Long");
  w.Line("    Dim sText As String");
  w.Line("    Dim oItem As Object");
}

int ProcBudget(Random& r) {
  // The average is 26. A header, four Dim lines, an end line and a blank line bring a procedure to
  // about 33 lines, near the 32 that main() plans with.
  return r.Between(12, 40);
}

// The first procs / 4 + 1 procedures are private helpers, the rest public, odd numbers being
// functions and even ones subs. With 20 procedures that is Helper 1 to 6, then Calc 7, Proc 8 and
// so on. main() works out the public names by the same rule, so both must change together.
void WriteStandardModule(const std::filesystem::path& dir, const PlannedFile& f, const Plan& plan,
                         Random& r) {
  Writer w(dir / (f.name + ".bas"));
  w.Line("Attribute VB_Name = \"" + f.name + "\"");
  w.Line("Option Explicit");
  w.Line("' " + f.name + ": calculations shared by the forms");
  std::string k = std::to_string(f.number);
  std::vector<std::string> vars = {"m_nCount" + k, "g_nTotal" + k};
  w.Line("Private m_nCount" + k + " As Long");
  w.Line("Public g_nTotal" + k + " As Long");
  w.Line("Private m_aItems" + k + "(1 To 100) As Integer");
  w.Line("");
  // Listed in full before any procedure is written, so that the public ones can call each helper.
  std::vector<std::string> privates;
  for (int j = 1; j <= f.procs / 4 + 1; ++j)
    privates.push_back("Helper" + k + "_" + std::to_string(j));
  for (int j = 1; j <= f.procs; ++j) {
    std::string jj = std::to_string(j);
    bool func = j % 2 == 1;
    if (j <= f.procs / 4 + 1) {
      w.Line("' Keeps the module's count in step.");
      w.Line("Private Sub Helper" + k + "_" + jj + "()");
      WriteLocals(w);
      // Helpers get an empty list, so they never call each other or themselves directly; they can
      // still call public procedures.
      std::vector<std::string> none;
      BodyWriter(w, r, plan, kLocals, vars, none).Write(ProcBudget(r) / 2, 1);
      w.Line("End Sub");
    } else if (func) {
      w.Line("Public Function Calc" + k + "_" + jj +
             "(ByVal nValue As Long, nScale As Long) As Long");
      WriteLocals(w);
      BodyWriter(w, r, plan, kLocals, vars, privates).Write(ProcBudget(r), 1);
      // A Basic function returns what was last assigned to its own name, so this line comes after
      // the generated body.
      w.Line("    Calc" + k + "_" + jj + " = nValue * nScale + m_nCount" + k);
      w.Line("End Function");
    } else {
      w.Line("Public Sub Proc" + k + "_" + jj + "()");
      WriteLocals(w);
      BodyWriter(w, r, plan, kLocals, vars, privates).Write(ProcBudget(r), 1);
      w.Line("End Sub");
    }
    w.Line("");
  }
}

void WriteMainModule(const std::filesystem::path& dir, const Plan& plan, Random& r) {
  Writer w(dir / "Main.bas");
  w.Line("Attribute VB_Name = \"Main\"");
  w.Line("Option Explicit");
  w.Line("Declare Function GetTickCount Lib \"User\" () As Long");
  w.Line("");
  w.Line("Sub Main()");
  WriteLocals(w);
  if (!plan.forms.empty()) w.Line("    Form" + std::to_string(plan.forms[0]) + ".Show");
  w.Line("    n = GetTickCount()");
  // Makes as many calls as there are public subs, up to 20. Each is drawn afresh, so one sub may
  // be called several times and another not at all.
  for (int i = 0; i < 20 && i < static_cast<int>(plan.public_subs.size()); ++i)
    w.Line("    " + plan.public_subs[r.Below(static_cast<int>(plan.public_subs.size()))]);
  w.Line("End Sub");
}

// Draws nothing from the generator: the contents follow from the number and the count alone.
void WriteConsts(const std::filesystem::path& dir, const PlannedFile& f, int count) {
  Writer w(dir / (f.name + ".bas"));
  w.Line("Attribute VB_Name = \"" + f.name + "\"");
  w.Line("' Global constants, group " + std::to_string(f.number));
  for (int j = 1; j <= count; ++j) {
    std::string name = "K" + std::to_string(f.number) + "_" + std::to_string(j);
    // Every tenth constant is a text with doubled quotes and a comma inside: K1_10_TEXT = "Item,
    // ""10""". The others are three times their index, so K1_4 = 12. main() skips the same tenths
    // when it lists constants for the bodies.
    if (j % 10 == 0)
      w.Line("Public Const " + name + "_TEXT = \"Item, \"\"" + std::to_string(j) + "\"\"\"");
    else
      w.Line("Public Const " + name + " = " + std::to_string(j * 3));
  }
}

void WriteForm(const std::filesystem::path& dir, const PlannedFile& f, const Plan& plan,
               Random& r) {
  Writer w(dir / (f.name + ".frm"));
  std::string k = std::to_string(f.number);
  w.Line("VERSION 4.00");
  w.Line("Begin VB.Form " + f.name);
  w.Line("   Caption         =   \"" + f.name + "\"");
  w.Line("   ClientHeight    =   3195");
  w.Line("   ClientWidth     =   4680");
  // The event procedures below are named after these controls, so a renamed control needs its
  // handler renamed too.
  const char* controls[][2] = {{"CommandButton", "cmdOk"},
                               {"CommandButton", "cmdCancel"},
                               {"TextBox", "txtName"},
                               {"ListBox", "lstItems"},
                               {"Label", "lblInfo"}};
  for (auto& c : controls) {
    w.Line(std::string("   Begin VB.") + c[0] + " " + c[1]);
    w.Line("      Caption         =   \"" + std::string(c[1]) + "\"");
    w.Line("      Height          =   375");
    w.Line("   End");
  }
  // Three controls of one name with Index 0 to 2 form a control array, which is why optMode_Click
  // takes an Index argument.
  for (int i = 0; i < 3; ++i) {
    w.Line("   Begin VB.OptionButton optMode");
    w.Line("      Index           =   " + std::to_string(i));
    w.Line("   End");
  }
  w.Line("End");
  w.Line("Attribute VB_Name = \"" + f.name + "\"");
  w.Line("Attribute VB_Creatable = False");
  w.Line("Option Explicit");
  w.Line("Private m_nShown As Long");
  w.Line("");
  std::vector<std::string> vars = {"m_nShown"};
  std::vector<std::string> privates = {"Refresh" + k};
  w.Line("Private Sub Refresh" + k + "()");
  WriteLocals(w);
  w.Line("    lblInfo.Caption = \"Shown \" & CStr(m_nShown)");
  // The empty list keeps Refresh from calling itself, since it is the only private procedure that
  // form bodies are given.
  BodyWriter(w, r, plan, kLocals, vars, {}).Write(ProcBudget(r) / 2, 1);
  w.Line("End Sub");
  w.Line("");
  // Called from the With blocks of any body, and itself calls Refresh, which gives call chains
  // across files. It is not counted in f.procs, nor is Refresh.
  w.Line("Public Sub ShowData" + k + "(ByVal nWhat As Long)");
  WriteLocals(w);
  w.Line("    m_nShown = nWhat");
  w.Line("    Me.Caption = \"" + f.name + " \" & nWhat");
  w.Line("    Refresh" + k);
  w.Line("End Sub");
  w.Line("");
  const char* handlers[] = {"Form_Load",      "cmdOk_Click",    "cmdCancel_Click",
                            "txtName_Change", "lstItems_Click", "optMode_Click"};
  int written = 0;
  for (const char* h : handlers) {
    if (written >= f.procs) break;
    std::string header = std::string("Private Sub ") + h +
                         (std::string(h) == "optMode_Click" ? "(Index As Integer)" : "()");
    w.Line(header);
    WriteLocals(w);
    BodyWriter(w, r, plan, kLocals, vars, privates).Write(ProcBudget(r), 1);
    w.Line("End Sub");
    w.Line("");
    ++written;
  }
  // The six handlers count towards f.procs and plain procedures make up the rest. With the
  // smallest planned form, 8 procedures, these are Update 7 and 8.
  for (int j = written + 1; j <= f.procs; ++j) {
    std::string name = "Update" + k + "_" + std::to_string(j);
    w.Line("Private Sub " + name + "()");
    WriteLocals(w);
    BodyWriter(w, r, plan, kLocals, vars, privates).Write(ProcBudget(r), 1);
    w.Line("End Sub");
    w.Line("");
  }
}

void WriteClass(const std::filesystem::path& dir, const PlannedFile& f, const Plan& plan,
                Random& r) {
  Writer w(dir / (f.name + ".cls"));
  std::string k = std::to_string(f.number);
  w.Line("VERSION 1.0 CLASS");
  w.Line("BEGIN");
  w.Line("  MultiUse = -1  'True");
  w.Line("END");
  w.Line("Attribute VB_Name = \"" + f.name + "\"");
  w.Line("Attribute VB_Creatable = True");
  w.Line("Option Explicit");
  w.Line("Private m_nValue As Long");
  w.Line("");
  std::vector<std::string> vars = {"m_nValue"};
  w.Line("Private Sub Class_Initialize()");
  w.Line("    m_nValue = 0");
  w.Line("End Sub");
  w.Line("");
  w.Line("Public Property Get Value() As Long");
  w.Line("    Value = m_nValue");
  w.Line("End Property");
  w.Line("");
  w.Line("Public Property Let Value(ByVal nNew As Long)");
  w.Line("    m_nValue = nNew");
  w.Line("End Property");
  w.Line("");
  // Value and Compute carry no class number, unlike the methods below, so that a With block can
  // use them on an object of any generated class.
  w.Line("Public Function Compute(ByVal nInput As Long) As Long");
  WriteLocals(w);
  BodyWriter(w, r, plan, kLocals, vars, {}).Write(ProcBudget(r), 1);
  w.Line("    Compute = nInput + Value");
  w.Line("End Function");
  w.Line("");
  for (int j = 1; j <= f.procs; ++j) {
    w.Line("Public Sub Method" + k + "_" + std::to_string(j) + "()");
    WriteLocals(w);
    BodyWriter(w, r, plan, kLocals, vars, {}).Write(ProcBudget(r), 1);
    w.Line("End Sub");
    w.Line("");
  }
}

}  // namespace

int main(int argc, char** argv) {
  long lines = 0;
  uint64_t seed = 1;
  std::string out;
  // Takes the arguments in pairs. An option at the end without its value is not read, so a bare
  // --out leaves the folder empty and leads to the usage message.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--lines")
      lines = std::atol(argv[i + 1]);
    else if (opt == "--seed")
      seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (opt == "--out")
      out = argv[i + 1];
  }
  // atol gives 0 for text that is no number, which is refused here along with negative counts.
  if (lines <= 0 || out.empty()) {
    std::fprintf(stderr, "usage: generate_project --lines N [--seed S] --out FOLDER\n");
    return 2;
  }
  std::filesystem::path dir(out);
  // Also makes missing parent folders and accepts a folder that exists; files of the same names in
  // it are overwritten.
  std::filesystem::create_directories(dir);
  Random r(seed);

  // Plan the files first so that procedures can call into files written later.
  // A procedure is about 30 lines.
  Plan plan;
  // An estimate from procedure counts, not lines written. Planning stops once it reaches the
  // target, so the last file usually carries it past.
  long planned = 0;
  int modules = 0, forms = 0, classes = 0, consts = 0;
  while (planned < lines) {
    // Of 20 equal draws, 9 give a module, 6 a form, 4 a class and 1 a constants file.
    int pick = r.Below(20);
    PlannedFile f;
    if (pick < 9) {
      // The name is set afterwards because it needs the number, which counts from 1 within each
      // kind.
      f = {Kind::Module, ++modules, r.Between(15, 45), ""};
      f.name = "Module" + std::to_string(f.number);
      // Starts after the private helpers. With 15 procedures the helpers are 1 to 4, and Calc 5,
      // Proc 6 up to Calc 15 are listed here.
      for (int j = f.procs / 4 + 2; j <= f.procs; ++j)
        (j % 2 == 1 ? plan.public_funcs : plan.public_subs)
            .push_back((j % 2 == 1 ? "Calc" : "Proc") + std::to_string(f.number) + "_" +
                       std::to_string(j));
      planned += f.procs * 32L;
    } else if (pick < 15) {
      f = {Kind::Form, ++forms, r.Between(8, 30), ""};
      f.name = "Form" + std::to_string(f.number);
      plan.forms.push_back(f.number);
      planned += f.procs * 32L + 40;
    } else if (pick < 19) {
      f = {Kind::Class, ++classes, r.Between(6, 20), ""};
      f.name = "Class" + std::to_string(f.number);
      plan.classes.push_back(f.number);
      planned += f.procs * 32L + 50;
    } else {
      f = {Kind::Consts, ++consts, r.Between(150, 400), ""};
      f.name = "Consts" + std::to_string(f.number);
      for (int j = 1; j <= f.procs; ++j)
        if (j % 10 != 0)
          plan.consts.push_back("K" + std::to_string(f.number) + "_" + std::to_string(j));
      planned += f.procs;
    }
    plan.files.push_back(f);
  }
  // Func and Sub index these lists without a check, and a small project may have no module at all,
  // so each list gets one built-in name.
  if (plan.public_funcs.empty()) plan.public_funcs.push_back("Val");
  if (plan.public_subs.empty()) plan.public_subs.push_back("Beep");

  std::ofstream vbp(dir / "Bench.vbp", std::ios::binary);
  // Main.bas is not among the planned files, so it needs its own line here and its own call below.
  vbp << "Module=Main; Main.bas\r\n";
  for (const PlannedFile& f : plan.files) {
    switch (f.kind) {
      case Kind::Form:
        vbp << "Form=" << f.name << ".frm\r\n";
        break;
      case Kind::Class:
        vbp << "Class=" << f.name << "; " << f.name << ".cls\r\n";
        break;
      // Module and Consts files are both written as .bas, so they share this form of line.
      default:
        vbp << "Module=" << f.name << "; " << f.name << ".bas\r\n";
        break;
    }
  }
  vbp << "Title=\"Bench\"\r\n";

  // All writers draw from the same generator, so the order of these calls is part of what makes
  // the output repeatable for a seed.
  WriteMainModule(dir, plan, r);
  for (const PlannedFile& f : plan.files) {
    switch (f.kind) {
      case Kind::Module:
        WriteStandardModule(dir, f, plan, r);
        break;
      case Kind::Form:
        WriteForm(dir, f, plan, r);
        break;
      case Kind::Class:
        WriteClass(dir, f, plan, r);
        break;
      case Kind::Consts:
        WriteConsts(dir, f, f.procs);
        break;
      case Kind::Main:
        break;
    }
  }
  return 0;
}
