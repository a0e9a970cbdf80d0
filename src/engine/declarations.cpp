#include "engine/declarations.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_map>

#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// Whether `text`, blanks trimmed, is the word `word` ignoring case.
bool IsWordNoCase(std::string_view text, std::string_view word) {
  return EqualsNoCase(TrimView(text), word);
}

// The text up to and including the first blank, line feed or "-" (all of it
// when there is none), as PopWord cuts it; `rest` receives what follows.
std::string_view FirstWord(std::string_view text, std::string_view& rest) {
  size_t p = 0;
  while (p < text.size() && text[p] != ' ' && text[p] != '\n' && text[p] != '-') ++p;
  if (p == text.size()) {
    rest = std::string_view();
    return text;
  }
  rest = text.substr(p + 1);
  return text.substr(0, p + 1);
}

std::string FirstIdentifier(std::string_view text) {
  size_t pos = 0;
  return std::string(NextIdentifierAt(text, pos));
}

// Procedures without Public or Private are private only in the forms of a
// version-3 project.
bool DefaultScope(const Analysis& a, int32_t file) {
  return !(a.Files[file].IsForm && a.ProjectInfo.VBVersion <= 3.0f);
}

std::string LowerWord(const std::string& line, int n) {
  return LowerCase(Trim(WordAt(line, n)));
}

// The text without a comment that follows code in the same statement: from
// the first "'" outside double quotes. Declarations are taken apart up to
// it, so that the words of a comment never become items.
std::string WithoutTrailingComment(const std::string& text) {
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') in_string = !in_string;
    if (text[i] == '\'' && !in_string) return text.substr(0, i);
  }
  return text;
}

// Parses the parameter list of a procedure header into local records.
void ParseParameters(Analysis& a, EngineHost& host, const std::string& line, int32_t proc);

int32_t AddProc(Analysis& a, EngineHost& host, ParseState& state, const std::string& line,
                int name_word, bool is_global, bool is_function) {
  ProcRecord rec;
  rec.Name = NthIdentifier(line, name_word);
  rec.IsGlobal = is_global;
  rec.IsFunction = is_function;
  rec.FileIdx = state.file;
  int32_t idx = AppendProc(a, rec);
  state.current = idx;
  ParseParameters(a, host, line, idx);
  return idx;
}

bool ParsePropertyProc(Analysis& a, EngineHost& host, ParseState& state, const std::string& line) {
  std::string first = LowerWord(line, 1);
  bool is_global = true;
  bool is_friend = false;
  int name_word = 3;
  int kind_word = 2;
  if (first == "private" || first == "public" || first == "friend") {
    is_global = first != "private";
    is_friend = first == "friend";
    name_word = 4;
    kind_word = 3;
  }
  // VB5/6: "Public Static Property Get Name".
  if (name_word == 4 && IsVB5OrLater(a) && LowerWord(line, 2) == "static") {
    name_word = 5;
    kind_word = 4;
  }
  std::string kind = LowerWord(line, kind_word);
  uint8_t property_kind = kind == "get"   ? kPropertyGet
                          : kind == "let" ? kPropertyLet
                          : kind == "set" ? kPropertySet
                                          : kNotProperty;
  if (property_kind == kNotProperty) return false;
  int32_t idx = AddProc(a, host, state, line, name_word, is_global, false);
  a.Procs[idx].PropertyKind = property_kind;
  a.Procs[idx].IsFriend = is_friend;
  return true;
}

// The module-level index, caught up with GlobalIdents.
GlobalNameIndex& CaughtUpNames(Analysis& a) {
  GlobalNameIndex& index = a.Phase1Names;
  if (index.Indexed > a.GlobalIdentCount) {
    index.Names.clear();
    index.Indexed = 0;
  }
  for (int32_t i = index.Indexed + 1; i <= a.GlobalIdentCount; ++i) {
    const IdentRec& g = a.GlobalIdents[i];
    GlobalNameIndex::Entry& e = index.Names[LowerCase(g.Name)];
    if (g.IsGlobal) e.AnyPublic = true;
    if (e.Files.empty() || e.Files.back() != g.FileIdx) {
      bool known = false;
      for (int32_t f : e.Files) known |= f == g.FileIdx;
      if (!known) e.Files.push_back(g.FileIdx);
    }
  }
  index.Indexed = a.GlobalIdentCount;
  return index;
}

// Whether a module-level identifier of this name is visible from the file:
// declared in the file itself or public anywhere.
bool ModuleLevelNameVisible(Analysis& a, const std::string& name, int32_t file) {
  GlobalNameIndex& index = CaughtUpNames(a);
  auto it = index.Names.find(LowerCase(StoreName(name)));
  if (it == index.Names.end()) return false;
  if (it->second.AnyPublic) return true;
  for (int32_t f : it->second.Files)
    if (f == file) return true;
  return false;
}

// Worked on views of the item: "name[(bounds)] [As [New] type]".
VariableItem ParseVariableItemView(std::string_view raw_item) {
  VariableItem v;
  const std::string_view item = TrimView(raw_item);
  const size_t before_paren = std::min(item.find('('), item.size());
  std::string_view rest;
  const std::string_view first_word = FirstWord(item, rest);
  if (before_paren < first_word.size()) {
    v.Name = FirstIdentifier(item.substr(0, before_paren));
    // The bounds: from the "(" to the ")" that closes it, or to the end.
    const size_t i = ClosingParen(item, before_paren);
    if (i >= item.size()) {
      v.Bounds = std::string(TrimView(item.substr(before_paren)));
      rest = std::string_view();
    } else {
      v.Bounds = std::string(TrimView(item.substr(before_paren, i + 1 - before_paren)));
      rest = item.substr(i + 1);
    }
  } else {
    v.Name = FirstIdentifier(first_word);
  }
  std::string_view after_as;
  if (IsWordNoCase(FirstWord(TrimView(rest), after_as), "as")) {
    size_t pos = 0;
    std::string_view type = NextTokenAt(after_as, pos);
    if (IsWordNoCase(type, "new") && type.size() == 3) type = NextTokenAt(after_as, pos);
    v.TypeName = std::string(type);
  }
  return v;
}

// Calls `f` with each item of a declaration list (blanks trimmed), split at
// the commas outside parentheses; the last item is passed even when empty.
template <typename F>
void ForEachVariableItem(std::string_view text, F f) {
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      f(TrimView(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  f(TrimView(text.substr(start)));
}

int32_t AddLocalDecl(Analysis& a, EngineHost& host, int32_t proc, const std::string& keyword,
                     const std::string& name, const std::string& suffix,
                     const std::string& type_name, uint8_t param_kind) {
  int32_t idx = AddLocalIdent(a, host, name, proc);
  if (idx == 0) return 0;
  IdentRec& r = a.LocalIdents[idx];
  r.ProcIdx = proc;
  r.NameSuffix = StoreText(a, suffix, kNameSuffixWidth);
  r.TypeName = StoreText(a, type_name);
  r.IsGlobal = false;
  r.FileIdx = a.Procs[proc].FileIdx;
  r.ParamKind = param_kind;
  if (IsWordNoCase(keyword, "const")) r.IsConst = true;
  return idx;
}

void AddLocalVariable(Analysis& a, EngineHost& host, int32_t proc, const std::string& keyword,
                      std::string_view item, bool always_add, uint8_t param_kind) {
  VariableItem v = ParseVariableItemView(item);
  if (!always_add && ModuleLevelNameVisible(a, v.Name, a.Procs[proc].FileIdx)) return;
  const int32_t idx =
      AddLocalDecl(a, host, proc, keyword, v.Name, v.Bounds, v.TypeName, param_kind);
  // Apart, only the file's own names were looked at.
  if (!always_add && idx != 0 && a.Apart)
    a.Apart->ConditionalLocals.push_back({idx, LowerCase(StoreName(v.Name))});
}

// Name and value of a constant item ("MAX As Integer = 10").
void ParseConstantItem(const std::string& item, std::string& name, std::string& value) {
  std::string rest = Trim(item);
  std::string first = PopWord(rest);
  name = NextIdentifier(first);
  SplitOff(rest, "=");
  value = Trim(rest);
}

void ParseParameters(Analysis& a, EngineHost& host, const std::string& line, int32_t proc) {
  const std::string header = WithoutTrailingComment(line);
  const std::string_view text(header);
  size_t pos = 0;
  for (;;) {
    if (pos >= text.size()) return;
    if (NextTokenAt(text, pos) == "(") break;
  }
  while (pos < text.size()) {
    std::string_view token = NextTokenAt(text, pos);
    if (token == ")" || (token.empty() && pos >= text.size())) return;
    uint8_t kind = kByRefParam;
    for (;;) {
      std::string lower = LowerCase(std::string(token));
      if (lower == "byval")
        kind = kByValParam;
      else if (lower == "byref")
        kind = kByRefParam;
      else if (lower != "optional" && lower != "paramarray")
        break;
      token = NextTokenAt(text, pos);
    }
    // The rest of the parameter: up to the next "," outside a quoted
    // default value, which is dropped.
    size_t comma = pos;
    for (bool quoted = false; comma < text.size(); ++comma) {
      if (text[comma] == '"') quoted = !quoted;
      if (text[comma] == ',' && !quoted) break;
    }
    if (comma >= text.size()) comma = std::string_view::npos;
    std::string_view rest =
        text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    pos = comma == std::string_view::npos ? text.size() : comma + 1;
    std::string item(token);
    item += ' ';
    item += rest;
    AddLocalVariable(a, host, proc, "Parameter", item, false, kind);
  }
}

// ---- VB5 and VB6 declarations ------------------------------------------------

// The whole-number value of an enum member's value text (decimal or &H
// hexadecimal, with an optional sign); false for any other expression.
bool WholeNumberLiteral(const std::string& text, int64_t& value) {
  std::string t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    negative = t[0] == '-';
    t = Trim(t.substr(1));
  }
  if (!t.empty() && (t.back() == '&' || t.back() == '%')) t.pop_back();
  int base = 10;
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h')) {
    base = 16;
    t = t.substr(2);
  }
  if (t.empty() || t.size() > 15) return false;
  int64_t v = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * base + d;
  }
  // A four-digit hexadecimal literal is an Integer: &HFFFF is -1.
  if (base == 16 && t.size() <= 4 && v > 0x7FFF) v -= 0x10000;
  value = negative ? -v : v;
  return true;
}

// A member line of an Enum block: "Name [= value]" (the name may be
// bracketed). The member becomes a constant of the enum's scope; a member
// without a value gets the one VB gives it (the previous member's plus 1,
// from 0) while that is known, else no value.
void AddEnumMember(Analysis& a, ParseState& state, const std::string& line) {
  std::string text = Trim(WithoutTrailingComment(line));
  if (text.empty() || LowerWord(text, 1) == "rem") return;
  std::string name;
  if (text[0] == '[') {
    size_t close = text.find(']');
    name = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    text = close == std::string::npos ? std::string() : text.substr(close + 1);
  } else {
    name = NextIdentifier(text);
  }
  if (name.empty()) return;
  std::string value;
  size_t eq = text.find('=');
  if (eq != std::string::npos) {
    value = Trim(text.substr(eq + 1));
    int64_t v = 0;
    state.next_enum_value_known = WholeNumberLiteral(value, v);
    state.next_enum_value = v + 1;
  } else if (state.next_enum_value_known) {
    value = std::to_string(state.next_enum_value);
    ++state.next_enum_value;
  }
  TypeRecord& t = a.Types[state.open_type];
  int32_t idx =
      AddGlobalIdent(a, state.file, t.IsGlobal ? "public const" : "private const", name, value, "");
  a.GlobalIdents[idx].EnumType = state.open_type;
  if (t.FirstMember == 0) t.FirstMember = idx;
  t.LastMember = idx;
}

// A Type or Enum header at module level ("Public Enum Color", "Private Type
// Pt", "Enum Color", "Type Pt"): opens the block. Returns false for any
// other line.
bool OpenTypeBlock(Analysis& a, ParseState& state, const std::string& line, int32_t line_no) {
  std::string first = LowerWord(line, 1);
  int word = 1;
  bool is_global = true;
  if (first == "public" || first == "global" || first == "private") {
    is_global = first != "private";
    word = 2;
  }
  const std::string kind = LowerWord(line, word);
  if (kind != "enum" && kind != "type") return false;
  std::string rest = line;
  for (int i = 0; i < word; ++i) PopWord(rest);
  const std::string name = NextIdentifier(rest);
  if (name.empty()) return false;
  TypeRecord t;
  t.Name = StoreName(name);
  t.FileIdx = state.file;
  t.IsGlobal = is_global;
  t.IsEnum = kind == "enum";
  t.StartLine = line_no;
  a.Types.push_back(std::move(t));
  state.open_type = ++a.TypeCount;
  state.next_enum_value_known = true;
  state.next_enum_value = 0;
  return true;
}

// "Public Event Changed(ByVal Value As Long)", "Event Done()".
bool ParseEventDecl(Analysis& a, ParseState& state, const std::string& line, int32_t line_no) {
  std::string first = LowerWord(line, 1);
  int word = 1;
  if (first == "public" || first == "private") word = 2;
  if (LowerWord(line, word) != "event") return false;
  std::string rest = line;
  for (int i = 0; i < word; ++i) PopWord(rest);
  const std::string name = NextIdentifier(rest);
  if (name.empty()) return false;
  EventRecord e;
  e.Name = StoreName(name);
  e.FileIdx = state.file;
  e.StartLine = line_no;
  e.IsGlobal = first != "private";
  a.Events.push_back(std::move(e));
  ++a.EventCount;
  return true;
}

// Calls `f` with the name that follows each use of the keyword `word` (lower
// case, with its trailing blank: "raiseevent ", "addressof ") in the line:
// "RaiseEvent Tick(n)", "If x Then RaiseEvent Done", "SetTimer(0, 0, 10,
// AddressOf TimerProc)". Quoted text and a trailing comment are passed over,
// and so is a keyword that continues a name. In a double-byte page a
// character of two bytes is a letter of a name (as the identifier rules read
// it): its trail byte starts no keyword, and a keyword right after it
// continues the name, whatever its trail byte looks like ("表" is 0x95 0x5C,
// a backslash after its lead byte).
template <typename F>
void ForEachOperandOf(const std::string& line, std::string_view word, F f) {
  bool quoted = false;
  bool after_name = false;  // the character before `i` continues a name
  for (size_t i = 0; i + word.size() <= line.size();) {
    const char c = line[i];
    if (IsTextLeadByte(c)) {
      i += 2;
      after_name = true;
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '\'') return;
    size_t k = 0;
    if (!quoted && !after_name)
      while (k < word.size() && FoldLower(line[i + k]) == word[k]) ++k;
    if (k == word.size()) {
      std::string rest = line.substr(i + word.size());
      const std::string name = NextIdentifier(rest);
      if (!name.empty()) f(name);
      i += word.size();
      after_name = false;  // the keyword ends in a blank
      continue;
    }
    after_name = IsIdentifierContinuation(c);
    ++i;
  }
}

// The statements of a procedure that VB5/6 liveness needs: RaiseEvent,
// counted on the event of that name declared in the same file (an object
// raises only its own events), and AddressOf, whose procedure is kept in
// the file's Callbacks.
void NoteVB5Operators(Analysis& a, const ParseState& state, const std::string& line) {
  if (a.EventCount > 0 && a.Events[a.EventCount].FileIdx == state.file) {
    ForEachOperandOf(line, "raiseevent ", [&](const std::string& name) {
      for (int32_t e = a.EventCount; e >= 1 && a.Events[e].FileIdx == state.file; --e) {
        if (EqualsNoCase(a.Events[e].Name, StoreName(name))) {
          ++a.Events[e].RaiseCount;
          return;
        }
      }
    });
  }
  ForEachOperandOf(line, "addressof ", [&](const std::string& name) {
    std::vector<std::string>& callbacks = a.Files[state.file].Callbacks;
    const std::string stored = StoreName(name);
    for (const std::string& known : callbacks)
      if (EqualsNoCase(known, stored)) return;
    callbacks.push_back(stored);
  });
}

// The lines of the declarations section that only VB5 and VB6 write: Type
// and Enum blocks, Event declarations and Implements statements. Returns
// true when the line was one of them (nothing more is done with it).
bool ParseVB5Declaration(Analysis& a, ParseState& state, const std::string& line, int32_t line_no) {
  if (state.open_type > 0) {
    const std::string lower = LowerCase(line);
    if (lower.rfind("end enum", 0) == 0 || lower.rfind("end type", 0) == 0) {
      state.open_type = 0;
    } else if (a.Types[state.open_type].IsEnum && line[0] != '\'') {
      AddEnumMember(a, state, line);
    }
    return true;
  }
  if (!a.Procs[state.current].IsDeclarations) {
    NoteVB5Operators(a, state, line);
    return false;
  }
  switch (FoldLower(line[0])) {  // the first letters of the statements below
    case 'e':
    case 'g':
    case 'i':
    case 'p':
    case 't':
      break;
    default:
      return false;
  }
  if (OpenTypeBlock(a, state, line, line_no)) return true;
  if (ParseEventDecl(a, state, line, line_no)) return true;
  if (LowerWord(line, 1) == "implements") {
    std::string rest = line;
    PopWord(rest);
    const std::string name = NextIdentifier(rest);
    if (!name.empty()) a.Files[state.file].Implements.push_back(StoreName(name));
    return true;
  }
  return false;
}

// Whether the line is a Declare statement of a Function or Sub, with or
// without a scope word.
bool IsDeclareStatement(const std::string& line) {
  std::string text = line;
  if (LowerWord(text, 1) != "declare") PopWord(text);
  if (LowerWord(text, 1) != "declare") return false;
  std::string kind = LowerWord(text, 2);
  return kind == "function" || kind == "sub";
}

}  // namespace

VariableItem ParseVariableItem(const std::string& item) {
  return ParseVariableItemView(item);
}

std::vector<std::string> SplitVariableItems(const std::string& text) {
  std::vector<std::string> items;
  ForEachVariableItem(text, [&](std::string_view item) { items.emplace_back(item); });
  return items;
}

std::vector<std::string> SplitConstantItems(const std::string& text_in) {
  std::vector<std::string> items;
  const std::string_view all(text_in);
  size_t start = 0;  // the remaining text begins here
  auto blank = [&](size_t from) {
    for (size_t i = from; i < all.size(); ++i)
      if (all[i] != ' ') return false;
    return true;
  };
  auto trimmed = [](std::string_view s) { return Trim(std::string(s)); };
  while (!blank(start)) {
    std::string_view text = all.substr(start);
    size_t comma = text.find(',');
    size_t quote = text.find('"');
    if (comma == std::string_view::npos) {
      items.push_back(trimmed(text));
      break;
    }
    if (quote == std::string_view::npos || comma < quote) {
      items.push_back(trimmed(text.substr(0, comma)));
      start += comma + 1;
      continue;
    }
    // The item runs to the quote that closes the first quoted value; a
    // doubled quote inside the value does not close it.
    size_t close = quote + 1;
    for (;;) {
      close = text.find('"', close);
      if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '"')
        break;
      close += 2;
    }
    if (close == std::string_view::npos) {
      // Never closed: the rest of the line is the last item.
      items.push_back(trimmed(text));
      break;
    }
    items.push_back(trimmed(text.substr(0, close + 1)));
    // Past the closing quote and the character after it (the comma).
    start += std::min(close + 2, text.size());
  }
  return items;
}

void AddDeclarationsSection(Analysis& a, ParseState& state) {
  const FileRecord& f = a.Files[state.file];
  ProcRecord rec;
  rec.Name = f.IsForm ? "(declarations of form " + f.FormName + ")" : "(declarations)";
  rec.IsDeclarations = true;
  rec.FileIdx = state.file;
  int32_t idx = AppendProc(a, rec);
  a.Files[state.file].FirstProc = idx;
  state.current = idx;
}

void FinishNewProc(Analysis& a, const ParseState& state, int32_t line_no) {
  const int32_t p = state.current;
  const FileRecord& f = a.Files[state.file];
  if (p - 1 == f.FirstProc && a.Procs[p - 1].IsDeclarations) a.Procs[p - 1].LineCount = line_no;
  if (a.Procs[p].IsGlobal && !f.IsForm && !f.IsClass) AddGlobalProcName(a, p);
}

// The first characters of a line folded to lower case, so that the statement
// prefixes of ParseLine (all lower case) are matched without allocating.
class LinePrefix {
 public:
  explicit LinePrefix(const std::string& line) : size_(std::min(line.size(), sizeof(text_))) {
    // ASCII letters only: the prefixes are ASCII, and a byte from 0x80 on
    // matches none of their characters, folded or not.
    for (size_t i = 0; i < size_; ++i) {
      char c = line[i];
      text_[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
  }
  // `prefix` is lower case and at most sizeof(text_) characters long.
  bool StartsWith(std::string_view prefix) const {
    return prefix.size() <= size_ && text_[0] == prefix[0] &&
           std::memcmp(text_, prefix.data(), prefix.size()) == 0;
  }

 private:
  char text_[26] = {};  // the longest prefix: "private static property "
  size_t size_;
};

bool ParseLine(Analysis& a, EngineHost& host, ParseState& state, const std::string& line,
               int32_t line_no, int32_t byte_pos) {
  if (line.empty()) return false;
  if (IsVB5OrLater(a) && state.current > 0 && ParseVB5Declaration(a, state, line, line_no))
    return false;
  // Every prefix below begins with one of these letters; most code lines
  // begin with another.
  switch (FoldLower(line[0])) {
    case 'c':
    case 'd':
    case 'e':
    case 'f':
    case 'g':
    case 'o':
    case 'p':
    case 'r':
    case 's':
      break;
    default:
      return false;
  }
  struct ProcPrefix {
    std::string_view prefix;
    int name_word;
    int scope;  // 1 public, 0 private, -1 the default
    bool is_function;
  };
  static const ProcPrefix kProcPrefixes[] = {
      {"public sub ", 3, 1, false},
      {"public static sub ", 4, 1, false},
      {"public function ", 3, 1, true},
      {"public static function ", 4, 1, true},
      {"private sub ", 3, 0, false},
      {"static private sub ", 4, 0, false},
      {"sub ", 2, -1, false},
      {"static sub ", 3, -1, false},
      {"private function ", 3, 0, true},
      {"static private function ", 4, 0, true},
      {"function ", 2, -1, true},
      {"static function ", 3, -1, true},
  };
  // Procedure headers that only VB5 and VB6 write: Friend procedures and
  // the keyword order "Private Static".
  static const ProcPrefix kVB5ProcPrefixes[] = {
      {"friend sub ", 3, 1, false},         {"friend function ", 3, 1, true},
      {"friend static sub ", 4, 1, false},  {"friend static function ", 4, 1, true},
      {"private static sub ", 4, 0, false}, {"private static function ", 4, 0, true},
  };
  const LinePrefix start(line);
  const bool vb5 = IsVB5OrLater(a);
  bool added = false;
  bool matched = false;
  if (start.StartsWith("public property ") || start.StartsWith("private property ") ||
      start.StartsWith("property ") ||
      (vb5 &&
       (start.StartsWith("friend property ") || start.StartsWith("public static property ") ||
        start.StartsWith("private static property ")))) {
    matched = true;
    added = ParsePropertyProc(a, host, state, line);
  }
  if (!matched && vb5 && (line[0] == 'f' || line[0] == 'F' || line[0] == 'p' || line[0] == 'P')) {
    for (const ProcPrefix& p : kVB5ProcPrefixes) {
      if (!start.StartsWith(p.prefix)) continue;
      AddProc(a, host, state, line, p.name_word, p.scope == 1, p.is_function);
      a.Procs[state.current].IsFriend = p.prefix[0] == 'f';
      matched = added = true;
      break;
    }
  }
  if (!matched) {
    for (const ProcPrefix& p : kProcPrefixes) {
      if (!start.StartsWith(p.prefix)) continue;
      bool is_global = p.scope < 0 ? DefaultScope(a, state.file) : p.scope == 1;
      AddProc(a, host, state, line, p.name_word, is_global, p.is_function);
      matched = added = true;
      break;
    }
  }
  if (!matched) {
    if (start.StartsWith("declare ") || start.StartsWith("private declare ") ||
        start.StartsWith("public ") || start.StartsWith("global declare ")) {
      if (a.Apart) {
        if (IsDeclareStatement(line))
          a.Apart->Declares.push_back({line, line_no, byte_pos, a.Files[state.file].IsForm});
      } else if (ParseDeclare(a, host, line, a.Files[state.file].IsForm)) {
        DLLProcRecord& d = a.DLLProcs[a.DLLProcCount];
        d.DeclFile = state.file;
        d.Proc.StartLine = line_no;
        d.Proc.FilePos = byte_pos;
      }
    } else if (start.StartsWith("option explicit")) {
      a.Files[state.file].HasOptionExplicit = true;
    } else if (start.StartsWith("end function") || start.StartsWith("end sub")) {
      ProcRecord& cur = a.Procs[state.current];
      cur.LineCount = line_no - cur.StartLine;
    }
  }
  if (added) return true;

  if (state.current <= 0) return false;
  if (a.Procs[state.current].IsDeclarations) {
    if (start.StartsWith("global ") || start.StartsWith("const ") || start.StartsWith("dim ") ||
        start.StartsWith("public ") || start.StartsWith("private ")) {
      ParseModuleDecl(a, state.file, line);
    } else if (start.StartsWith("option explicit ")) {
      a.Files[state.file].HasOptionExplicit = true;
    }
  } else if (start.StartsWith("redim ") || start.StartsWith("static ") ||
             start.StartsWith("dim ") || start.StartsWith("const ")) {
    ParseLocalDecl(a, host, line, state.current);
  }
  return false;
}

void ParseModuleDecl(Analysis& a, int32_t file, const std::string& line) {
  std::string rest = WithoutTrailingComment(StripComment(line));
  std::string keyword = LowerCase(PopWord(rest));
  std::string second = PopWord(rest);
  const std::string kw = Trim(keyword);
  const std::string second_lower = LowerCase(Trim(second));
  bool is_const = false;
  if (kw == "global" || kw == "public" || kw == "private") {
    if (second_lower == "const") {
      is_const = true;
      keyword += "const ";
    } else if (second_lower == "type" || second_lower == "declare") {
      return;
    } else {
      rest = second + rest;
    }
  } else if (kw == "dim") {
    if (second_lower != "shared") rest = second + rest;
  } else if (kw == "const") {
    is_const = true;
    rest = second + rest;
  } else {
    return;
  }
  if (is_const) {
    for (const std::string& item : SplitConstantItems(rest)) {
      std::string name, value;
      ParseConstantItem(item, name, value);
      AddGlobalIdent(a, file, keyword, name, value, "");
    }
  } else {
    // VB5/6: "Private WithEvents mSource As CSource".
    bool with_events = false;
    if (IsVB5OrLater(a)) {
      std::string after = rest;
      if (LowerCase(Trim(PopWord(after))) == "withevents") {
        with_events = true;
        rest = after;
      }
    }
    for (const std::string& item : SplitVariableItems(rest)) {
      VariableItem v = ParseVariableItem(item);
      int32_t idx = AddGlobalIdent(a, file, keyword, v.Name, v.Bounds, v.TypeName);
      a.GlobalIdents[idx].IsWithEvents = with_events;
    }
  }
}

void ParseLocalDecl(Analysis& a, EngineHost& host, const std::string& line, int32_t proc) {
  std::string rest = WithoutTrailingComment(StripComment(line));
  std::string keyword = LowerCase(NextToken(rest));
  if (keyword == "redim") {
    std::string peek = rest;
    if (LowerCase(NextToken(peek)) == "preserve") rest = peek;
    ForEachVariableItem(rest, [&](std::string_view item) {
      AddLocalVariable(a, host, proc, keyword, item, false, kNotParam);
    });
  } else if (keyword == "static" || keyword == "dim") {
    ForEachVariableItem(rest, [&](std::string_view item) {
      AddLocalVariable(a, host, proc, keyword, item, true, kNotParam);
    });
  } else if (keyword == "const") {
    for (const std::string& item : SplitConstantItems(rest)) {
      std::string name, value;
      ParseConstantItem(item, name, value);
      AddLocalDecl(a, host, proc, "const", name, value, "", kNotParam);
    }
  }
}

bool PublicModuleName(Analysis& a, const std::string& key) {
  GlobalNameIndex& index = CaughtUpNames(a);
  auto it = index.Names.find(key);
  return it != index.Names.end() && it->second.AnyPublic;
}

bool ParseDeclare(Analysis& a, EngineHost& host, const std::string& line, bool in_form) {
  std::string text = line;
  bool is_global = !in_form;
  std::string first = LowerWord(text, 1);
  if (first != "declare") {
    PopWord(text);
    if (first == "public" || first == "global")
      is_global = true;
    else if (first == "private")
      is_global = false;
  }
  // Only a Declare statement declares a DLL procedure ("Public x As Integer"
  // passes through here too).
  if (LowerWord(text, 1) != "declare") return false;
  std::string kind = LowerWord(text, 2);
  if (kind != "function" && kind != "sub") return false;
  bool has_alias = LowerWord(text, 6) == "alias";
  std::string name_word = WordAt(text, 3);
  std::string name = NextIdentifier(name_word);
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) {
    const ProcRecord& p = a.DLLProcs[d].Proc;
    if (p.IsGlobal && EqualsNoCase(p.Name, StoreName(name))) return false;
  }

  std::string library = Trim(WordAt(text, 5));
  if (library.size() >= 2) library = library.substr(1, library.size() - 2);
  PathParts parts;
  bool has_extension =
      SplitPath(library, parts) ? !parts.Extension.empty() : library.find('.') != std::string::npos;
  std::string found;
  if (!has_extension) {
    for (const char* ext : {".dll", ".exe", ".drv"}) {
      found = FindLibraryFile(a, library + ext);
      if (!found.empty()) break;
    }
  } else {
    found = FindLibraryFile(a, library);
  }
  // A library that was not found is entered under its name in upper case
  // ("KERNEL"); a found one keeps the host path as found, since upper-casing
  // a host folder's name would make it another folder.
  std::string library_path = found.empty() ? UpperCase(library) : found;

  int32_t lib_file = 0;
  for (int32_t f = a.FileCount; f >= 1; --f)
    if (EqualsNoCase(a.Files[f].Path, library_path)) {
      lib_file = f;
      break;
    }
  if (lib_file == 0) {
    lib_file = AddFile(a, host, library_path);
    if (lib_file == 0) return false;
    // A library is never Basic source, even under a bare name ("USER").
    a.Files[lib_file].IsDLL = true;
    a.Files[lib_file].IsSource = false;
  } else if (!a.Files[lib_file].IsSource) {
    // A library the project file lists already (a referenced type library
    // inside a DLL, a control) is one of the project's DLLs once a Declare
    // names it.
    a.Files[lib_file].IsDLL = true;
  }

  std::string export_name = name;
  if (has_alias) {
    export_name = Trim(WordAt(text, 7));
    if (export_name.size() > 2) export_name = export_name.substr(1, export_name.size() - 2);
  }
  DLLProcRecord rec;
  rec.ExportName = StoreName(export_name);
  rec.DeclText = StoreName(line, kDeclTextWidth);
  rec.Proc.Name = StoreName(name);
  rec.Proc.FileIdx = lib_file;
  rec.Proc.IsGlobal = is_global;
  rec.Proc.IsFunction = kind == "function";
  rec.Proc.IsDLL = true;
  a.DLLProcs.push_back(std::move(rec));
  ++a.DLLProcCount;
  return true;
}

void ProcessDLLProcs(Analysis& a) {
  a.Procs.reserve(static_cast<size_t>(a.ProcCount) + static_cast<size_t>(a.DLLProcCount) + 1);
  // The DLL records of each library, in table order.
  std::unordered_map<int32_t, std::vector<int32_t>> by_library;
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) by_library[a.DLLProcs[d].Proc.FileIdx].push_back(d);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (!a.Files[f].IsDLL) continue;
    auto it = by_library.find(f);
    if (it == by_library.end()) continue;
    for (int32_t d : it->second) {
      int32_t idx = AppendProc(a, a.DLLProcs[d].Proc);
      AddGlobalProcName(a, idx);
    }
  }
}

void SetIdentTypes(Analysis& a) {
  // The last form or class file of each module name (a later file overwrites
  // an earlier one). A file without a module name matches nothing: an empty
  // type name is no type.
  std::unordered_map<std::string, int32_t> modules;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (!file.IsForm && !file.IsClass) continue;
    std::string key = LowerCase(Trim(file.ModuleName));
    if (key.empty()) continue;
    modules[key] = f;
  }
  if (modules.empty()) return;
  // Each record's answer depends on its type name alone, so that the
  // records can be gone over in parts at once: runs of identifiers share a
  // type name ("Integer", "Long"), and each part keeps its last name's
  // answer (0: no module of that name).
  auto resolve_range = [&modules](std::vector<IdentRec>& table, int32_t from, int32_t to) {
    std::string last_type;
    int32_t last_file = 0;
    bool have_last = false;
    for (int32_t i = from; i <= to; ++i) {
      IdentRec& id = table[static_cast<size_t>(i)];
      if (!have_last || id.TypeName != last_type) {
        last_type = id.TypeName;
        have_last = true;
        last_file = 0;
        std::string key = LowerCase(Trim(id.TypeName));
        if (!key.empty()) {
          auto it = modules.find(key);
          if (it != modules.end()) last_file = it->second;
        }
      }
      if (last_file == 0) continue;
      id.TypeFile = last_file;
      id.TypeKind = kObjectType;
    }
  };
  resolve_range(a.GlobalIdents, 1, a.GlobalIdentCount);
  // The local table, the longest by far, on the run's threads when it is
  // long enough to be worth them.
  constexpr int32_t kPartLocals = 32768;
  const int32_t parts =
      std::clamp<int32_t>(std::min(a.Threads, a.LocalIdentCount / kPartLocals), 1, 64);
  std::vector<std::thread> pool;
  std::vector<std::exception_ptr> failed(static_cast<size_t>(parts));
  const int32_t per_part = a.LocalIdentCount / parts + 1;
  int32_t next = 1;
  try {
    for (int32_t p = 1; p < parts; ++p, next += per_part)
      pool.emplace_back([&, p, from = next, to = next + per_part - 1] {
        const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);  // its names' folding
        try {
          resolve_range(a.LocalIdents, from, to);
        } catch (...) {
          failed[static_cast<size_t>(p)] = std::current_exception();
        }
      });
  } catch (const std::exception&) {
    // Fewer threads: the rest is done here.
  }
  try {
    resolve_range(a.LocalIdents, next, a.LocalIdentCount);
  } catch (...) {
    failed[0] = std::current_exception();
  }
  for (std::thread& t : pool) t.join();
  // A failure goes on to the step's guard as on one thread.
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

}  // namespace korvalin
