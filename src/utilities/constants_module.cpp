#include "utilities/constants_module.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/atomic_file.h"
#include "engine/code_page.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/channel.h"

namespace korvalin {

namespace {

// A byte of a name, in the project's page (ConstantsModuleLines sets it): in
// Shift-JIS a lead byte, whose trail byte goes with it (NameEnd).
bool IsNameChar(unsigned char c) {
  return std::isalnum(c) || c == '_' || IsIdentifierContinuation(static_cast<char>(c));
}

// One past the name that starts at `at` (at itself when none does), a
// double-byte character taken whole.
size_t NameEnd(std::string_view text, size_t at) {
  while (at < text.size() && IsNameChar(static_cast<unsigned char>(text[at])))
    at += IsTextLeadByte(text[at]) ? 2 : 1;
  return std::min(at, text.size());
}

// The declarations of `file` the module keeps: those read somewhere, and
// every constant of the file that a kept constant's value names, however
// deep (B = A + 1 keeps A with B; the module must compile on its own).
std::vector<char> KeptDeclarations(const Analysis& a, int32_t file) {
  const int32_t count =
      std::min<int32_t>(a.GlobalIdentCount, static_cast<int32_t>(a.GlobalIdents.size()) - 1);
  std::vector<char> kept(static_cast<size_t>(std::max(count, 0)) + 1, 0);
  std::vector<int32_t> work;
  for (int32_t i = 1; i <= count; ++i) {
    if (a.GlobalIdents[i].FileIdx == file && a.GlobalIdents[i].ReadCount != 0) {
      kept[i] = 1;
      work.push_back(i);
    }
  }
  while (!work.empty()) {
    const IdentRec& ident = a.GlobalIdents[work.back()];
    work.pop_back();
    if (!ident.IsConst) continue;
    const std::string_view value = ident.NameSuffix;
    for (size_t at = 0; at < value.size();) {
      const unsigned char c = static_cast<unsigned char>(value[at]);
      if (c == '"') {  // a string literal names nothing
        const size_t close = value.find('"', at + 1);
        at = close == std::string::npos ? value.size() : close + 1;
        continue;
      }
      if (!IsNameChar(c) || std::isdigit(c)) {
        // A number (&H1F, 1E3) is skipped whole.
        if (std::isdigit(c)) {
          at = NameEnd(value, at);
        } else {
          ++at;
        }
        continue;
      }
      const size_t end = NameEnd(value, at);
      const std::string_view word = value.substr(at, end - at);
      at = end;
      for (int32_t j = 1; j <= count; ++j) {
        const IdentRec& other = a.GlobalIdents[j];
        if (kept[j] || other.FileIdx != file || !other.IsConst) continue;
        if (EqualsNoCase(Trim(other.Name), word)) {
          kept[j] = 1;
          work.push_back(j);
        }
      }
    }
  }
  return kept;
}

bool IsTypeCharacter(char c) {
  return c == '%' || c == '&' || c == '!' || c == '#' || c == '@' || c == '$';
}

// Splits `text` at `separator` where it stands outside strings and (with
// `nested`) outside parentheses.
std::vector<std::string> SplitOutside(const std::string& text, char separator, bool nested) {
  std::vector<std::string> parts(1);
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && nested && c == '(') ++depth;
    if (!quoted && nested && c == ')' && depth > 0) --depth;
    if (!quoted && depth == 0 && c == separator) {
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  return parts;
}

// The text before a comment ("'" outside a string).
std::string CodePart(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == '\'' && !quoted) return line.substr(0, i);
  }
  return line;
}

// The first word of `text` (letters, digits, "_") and the text after it.
std::string TakeWord(std::string& text) {
  text = Trim(text);
  const size_t end = NameEnd(text, 0);
  std::string word = text.substr(0, end);
  text = text.substr(end);
  return word;
}

bool IsProcedureWord(const std::string& word) {
  return word == "sub" || word == "function" || word == "property";
}

// One statement: notes the characters a module-level declaration gives its
// names; `in_procedure` follows Sub ... End Sub (a procedure's own
// declarations are not the module's).
void AddStatementCharacters(std::string statement, bool& in_procedure,
                            std::map<std::string, char>& chars) {
  std::string word = LowerCase(TakeWord(statement));
  std::string rest = statement;
  const std::string next = LowerCase(TakeWord(rest));
  if (word == "end" && IsProcedureWord(next)) {
    in_procedure = false;
    return;
  }
  if (IsProcedureWord(word) ||
      ((word == "public" || word == "private" || word == "static" || word == "global") &&
       IsProcedureWord(next))) {
    in_procedure = true;
    return;
  }
  if (in_procedure) return;
  if (word == "global" || word == "public" || word == "private" || word == "dim" ||
      word == "static") {
    if (next == "const" || next == "withevents" || next == "shared") {
      statement = rest;
    } else if (next == "declare" || next == "type" || next == "enum" || next == "event") {
      return;
    }
  } else if (word != "const") {
    return;
  }
  for (std::string item : SplitOutside(statement, ',', true)) {
    item = Trim(item);
    if (LowerCase(item.substr(0, 11)) == "withevents ") item = item.substr(11);
    std::string name = TakeWord(item);
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || item.empty() ||
        !IsTypeCharacter(item[0]))
      continue;
    chars.emplace(LowerCase(name), item[0]);
  }
}

// The characters of the chosen file's declarations, read from the file as
// it is on disk; none when it cannot be read (a saved analysis without its
// sources).
std::map<std::string, char> FileTypeCharacters(const Analysis& a, int32_t file) {
  std::string text;
  if (file < 1 || file >= static_cast<int32_t>(a.Files.size()) ||
      !a.Fs->ReadWholeFile(a.Files[file].Path, text))
    return {};
  return DeclaredTypeCharacters(text);
}

}  // namespace

std::map<std::string, char> DeclaredTypeCharacters(const std::string& text) {
  std::map<std::string, char> chars;
  bool in_procedure = false;
  std::string logical;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = CodePart(line);
    // A line ending in " _" goes on on the next one.
    const std::string trimmed = TrimRight(line);
    if (trimmed.size() >= 2 && trimmed.back() == '_' &&
        (trimmed[trimmed.size() - 2] == ' ' || trimmed[trimmed.size() - 2] == '\t')) {
      logical += trimmed.substr(0, trimmed.size() - 1);
      continue;
    }
    logical += line;
    for (const std::string& statement : SplitOutside(logical, ':', false))
      AddStatementCharacters(statement, in_procedure, chars);
    logical.clear();
  }
  return chars;
}

std::vector<ConstantsCandidate> ConstantsCandidates(const Analysis& a) {
  std::vector<ConstantsCandidate> list;
  for (int32_t f = 1; f <= a.FileCount && f < static_cast<int32_t>(a.Files.size()); ++f) {
    const FileRecord& file = a.Files[f];
    if (file.IsSource && !file.SavedAsBinary)
      list.push_back({FileNameOf(file.Path, NameCut::AtSlashOrColon), f});
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const ConstantsCandidate& x, const ConstantsCandidate& y) {
                     return CompareNoCase(x.Name, y.Name) < 0;
                   });
  return list;
}

int32_t PreselectedConstantsFile(const std::vector<ConstantsCandidate>& candidates) {
  int32_t selected = 0;
  for (const ConstantsCandidate& c : candidates)
    if (LowerCase(c.Name) == "constant.txt") return c.File;
  for (const ConstantsCandidate& c : candidates)
    if (selected == 0 && LowerCase(c.Name) == "datacons.txt") selected = c.File;
  return selected;
}

std::string ConstantsDeclarationText(const Analysis& a, const IdentRec& ident, char type_char) {
  bool v4 = a.ProjectInfo.VBVersion >= 4.0f;
  std::string name = Trim(ident.Name);
  if (type_char != 0) name += type_char;
  if (ident.IsConst) {
    std::string body = name + " = " + Trim(ident.NameSuffix);
    if (ident.IsGlobal) return (v4 ? "Public " : "Global ") + std::string("Const ") + body;
    return (v4 ? "Private Const " : "Const ") + body;
  }
  std::string body = name + Trim(ident.NameSuffix);
  if (!Trim(ident.TypeName).empty()) body += " As " + Trim(ident.TypeName);
  if (ident.IsGlobal) return (v4 ? "Public " : "Global ") + body;
  return "Private " + body;
}

std::vector<std::string> ConstantsModuleLines(const Analysis& a, int32_t file, bool comment_unused,
                                              const std::string& date) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);  // the names' letters and case
  std::vector<std::string> lines;
  lines.push_back(std::string("' This module has been automatically generated by ") +
                  kProgramNameVersion);
  // The project file's name is the host's (UTF-8); the module is in the
  // project's page.
  const std::string project = FileNameOf(a.ProjectInfo.ProjectPath, NameCut::AtSlashOrColon);
  std::string project_in_page;
  lines.push_back("' Project:     " +
                  (Utf8ToCodePage(project, a.ProjectInfo.CodePage, project_in_page)
                       ? project_in_page
                       : project));
  lines.push_back("' Date:        " + date);
  std::string source;
  if (file >= 1 && file < static_cast<int32_t>(a.Files.size()))
    source = FileNameOf(a.Files[file].Path, NameCut::AtSlashOrColon);
  lines.push_back("' Source file: " + source);
  lines.push_back("' This module includes only those declarations that were needed by the project");
  lines.push_back("");
  const std::vector<char> kept = KeptDeclarations(a, file);
  const std::map<std::string, char> type_chars = FileTypeCharacters(a, file);
  for (int32_t i = 1; i < static_cast<int32_t>(kept.size()); ++i) {
    const IdentRec& ident = a.GlobalIdents[i];
    if (ident.FileIdx != file) continue;
    const auto found = type_chars.find(LowerCase(Trim(ident.Name)));
    const char type_char = found == type_chars.end() ? 0 : found->second;
    if (kept[i])
      lines.push_back(ConstantsDeclarationText(a, ident, type_char));
    else if (comment_unused)
      lines.push_back("' " + ConstantsDeclarationText(a, ident, type_char));
  }
  return lines;
}

std::string ShortDateToday() {
  std::time_t now = std::time(nullptr);
  std::tm when{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  long long fixed = epoch && *epoch ? std::strtoll(epoch, &end, 10) : 0;
  if (epoch && *epoch && end && *end == '\0') {
    std::time_t t = static_cast<std::time_t>(fixed);
    gmtime_r(&t, &when);
  } else {
    localtime_r(&now, &when);
  }
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &when);
  return buffer;
}

bool WriteConstantsModule(const Analysis& a, int32_t file, bool comment_unused,
                          const std::string& path, std::string* err) {
  std::string text;
  for (const std::string& line : ConstantsModuleLines(a, file, comment_unused, ShortDateToday()))
    text += line + "\r\n";
  // Written beside the file and renamed into place: a failure leaves the
  // old file as it was.
  WriteFailure failure;
  if (WriteFileAtomically(path, text, &failure)) return true;
  if (err) *err = failure.reason;
  return false;
}

bool ConstantsFileChosen(EngineHost& host, int32_t file) {
  if (file != 0) return true;
  host.Message("Pick up a source file first!", "", MsgIcon::Exclamation, MsgButtons::OK);
  return false;
}

bool GenerateConstantsModule(const Analysis& a, EngineHost& host, int32_t file, bool comment_unused,
                             const std::string& path) {
  if (!ConstantsFileChosen(host, file)) return false;
  std::string err;
  if (!WriteConstantsModule(a, file, comment_unused, path, &err)) {
    host.Message(WriteErrorText(path, err), "", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  std::string name = file >= 1 && file < static_cast<int32_t>(a.Files.size())
                         ? FileNameOf(a.Files[file].Path, NameCut::AtSlashOrColon)
                         : std::string();
  host.Message(
      "Now you can remove " + name + " from your project and replace it with " + path + ".",
      "Module generated", MsgIcon::Information, MsgButtons::OK);
  return true;
}

}  // namespace korvalin
