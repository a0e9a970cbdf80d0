#include "engine/text_routines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/code_page.h"
#include "engine/tables.h"

namespace korvalin {

namespace {

bool IsLetter(unsigned char u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0xC0;
}

bool IsTypeChar(char c) {
  return c == '!' || c == '@' || c == '$' || c == '%' || c == '&' || c == '#';
}

// Position of `needle` (lower-case ASCII) in `text` from `from` (where a
// character starts), ignoring case; npos when absent. In a double-byte page
// the trail byte of a character is no letter of its own and starts no match
// (Shift-JIS "コ" is 0x83 0x52, an "R" after its lead byte).
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty() || text.size() < needle.size()) return std::string::npos;
  const size_t last = text.size() - needle.size();
  const std::array<bool, 256>* lead = t_text_lead_bytes;
  for (size_t i = from; i <= last; ++i) {
    if (lead != nullptr && (*lead)[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    size_t k = 0;
    while (k < needle.size() && FoldLower(text[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

// Character classes for ScanIdentifier: an identifier's first character
// (IsIdentifierStart), its later characters (IsIdentifierContinuation), the
// characters that open a string, a bracketed name or a comment, and the lead
// bytes of a double-byte code page (which take the byte after them along).
constexpr uint8_t kStartsIdentifier = 1;
constexpr uint8_t kContinuesIdentifier = 2;
constexpr uint8_t kSkipsText = 4;
constexpr uint8_t kLeadsPair = 8;

using CharClasses = std::array<uint8_t, 256>;

constexpr CharClasses kCharClass = [] {
  CharClasses t{};
  for (int c = 0; c < 256; ++c) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u >= 0xC0;
    if (letter || u == '.') t[c] |= kStartsIdentifier;
    if (letter || (u >= '0' && u <= '9') || u == '_') t[c] |= kContinuesIdentifier;
    if (u == '"' || u == '[' || u == '\'') t[c] |= kSkipsText;
  }
  return t;
}();

// The classes of a double-byte page: its lead bytes are letters that take
// their trail byte along; every other byte above 0x7F (half-width katakana
// in Shift-JIS) is a letter by itself.
CharClasses DoubleByteClasses(int code_page) {
  CharClasses t = kCharClass;
  for (int c = 0x80; c < 0x100; ++c) {
    const bool lead = IsLeadByte(code_page, static_cast<unsigned char>(c));
    t[c] = 0;
    if (lead || c >= 0xA6) t[c] = kStartsIdentifier | kContinuesIdentifier;
    if (lead) t[c] |= kLeadsPair;
  }
  return t;
}

// Whether a character is a letter of the scripts of the single-byte pages
// (Latin, Greek, Cyrillic, Hebrew, Arabic, Thai).
bool IsScriptLetter(char32_t cp) {
  return (cp >= 0xC0 && cp <= 0x24F && cp != 0xD7 && cp != 0xF7) ||
         (cp >= 0x386 && cp <= 0x3FF && cp != 0x387) || (cp >= 0x400 && cp <= 0x52F) ||
         (cp >= 0x5D0 && cp <= 0x5EA) || (cp >= 0x620 && cp <= 0x64A) ||
         (cp >= 0x671 && cp <= 0x6D3) || (cp >= 0xE01 && cp <= 0xE30);
}

// The classes of a single-byte page other than Windows-1252: the letters it
// has below 0xC0 are letters of names too (Windows-1250's Š š Ś ś Ť ť Ž ž Ź
// ź Ł ł Ą ą Ş ş Ż ż Ľ ľ, Windows-1251's Ё ё Ђ ђ ...), so that šifra is one
// name; every byte the Windows-1252 rules take as a letter stays one.
CharClasses SingleByteClasses(int code_page) {
  CharClasses t = kCharClass;
  for (int c = 0x80; c < 0xC0; ++c) {
    const char byte = static_cast<char>(c);
    const std::string utf8 = CodePageToUtf8(std::string_view(&byte, 1), code_page);
    size_t i = 0;
    char32_t cp = 0;
    if (DecodeUtf8(utf8, i, cp) && IsScriptLetter(cp))
      t[c] |= kStartsIdentifier | kContinuesIdentifier;
  }
  return t;
}

// The classes of a page other than Windows-1252 and, for a double-byte one,
// its lead bytes, made once.
struct PageClasses {
  CharClasses classes{};
  bool double_byte = false;
  std::array<bool, 256> lead{};
};

const PageClasses* PageClassesFor(int code_page) {
  if (code_page == kDefaultCodePage || !IsKnownCodePage(code_page)) return nullptr;
  static std::mutex lock;
  static std::map<int, std::unique_ptr<PageClasses>> tables;
  std::lock_guard<std::mutex> hold(lock);
  std::unique_ptr<PageClasses>& t = tables[code_page];
  if (!t) {
    t = std::make_unique<PageClasses>();
    t->double_byte = IsDoubleByteCodePage(code_page);
    t->classes = t->double_byte ? DoubleByteClasses(code_page) : SingleByteClasses(code_page);
    for (int c = 0; c < 256; ++c) t->lead[c] = (t->classes[c] & kLeadsPair) != 0;
  }
  return t.get();
}

thread_local const CharClasses* t_classes = &kCharClass;

uint8_t CharClass(char c) {
  return (*t_classes)[static_cast<unsigned char>(c)];
}

// One past the identifier that starts at `i` (its first byte has the start
// class).
size_t IdentifierTail(std::string_view text, size_t i) {
  const size_t n = text.size();
  size_t j = i;
  while (j < n) {
    const uint8_t cls = CharClass(text[j]);
    if (cls & kLeadsPair) {
      j = std::min(n, j + 2);
    } else if ((cls & kContinuesIdentifier) || (j == i && (cls & kStartsIdentifier))) {
      ++j;
    } else {
      break;
    }
  }
  return j;
}

// Finds the next identifier in `text` from `pos`. Returns its start and sets
// `end` one past it; returns npos when none was found.
size_t ScanIdentifier(std::string_view text, size_t pos, size_t& end) {
  const size_t n = text.size();
  size_t i = pos;
  while (i < n) {
    const char c = text[i];
    const uint8_t cls = CharClass(c);
    if (cls & kStartsIdentifier) {
      end = IdentifierTail(text, i);
      return i;
    }
    if (!(cls & kSkipsText)) {
      ++i;
    } else if (c == '"') {
      size_t close = text.find('"', i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '[') {
      size_t close = text.find(']', i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else {  // a comment
      break;
    }
  }
  end = n;
  return std::string_view::npos;
}

}  // namespace

constinit thread_local const std::array<bool, 256>* t_text_lead_bytes = nullptr;

ScopedTextCodePage::ScopedTextCodePage(int code_page)
    : saved_(t_classes), saved_leads_(t_text_lead_bytes) {
  const PageClasses* page = PageClassesFor(code_page);
  t_classes = page ? &page->classes : &kCharClass;
  t_text_lead_bytes = page && page->double_byte ? &page->lead : nullptr;
}

ScopedTextCodePage::~ScopedTextCodePage() {
  t_classes = static_cast<const CharClasses*>(saved_);
  t_text_lead_bytes = static_cast<const std::array<bool, 256>*>(saved_leads_);
}

bool IsTextLeadByte(char c) {
  return (CharClass(c) & kLeadsPair) != 0;
}

std::string_view CutToWidth(std::string_view text, size_t width) {
  if (text.size() <= width) return text;
  if (t_text_lead_bytes == nullptr) return text.substr(0, width);
  size_t end = 0;
  while (end < width) {
    const size_t step = IsTextLeadByte(text[end]) ? 2 : 1;
    if (end + step > width) break;
    end += step;
  }
  return text.substr(0, end);
}

bool IsIdentifierStart(char c) {
  if (t_classes != &kCharClass) return (CharClass(c) & kStartsIdentifier) != 0;
  unsigned char u = static_cast<unsigned char>(c);
  return IsLetter(u) || c == '.';
}

bool IsIdentifierContinuation(char c) {
  if (t_classes != &kCharClass) return (CharClass(c) & kContinuesIdentifier) != 0;
  unsigned char u = static_cast<unsigned char>(c);
  return IsLetter(u) || (u >= '0' && u <= '9') || c == '_';
}

size_t IdentifierEnd(std::string_view text, size_t start) {
  if (start >= text.size() || !(CharClass(text[start]) & kStartsIdentifier)) return start;
  return IdentifierTail(text, start);
}

std::string NextIdentifier(std::string& text, IdentifierSpan* span) {
  size_t end = 0;
  size_t start = ScanIdentifier(text, 0, end);
  if (start == std::string::npos) {
    if (span) *span = IdentifierSpan{};
    text.clear();
    return std::string();
  }
  if (span) *span = IdentifierSpan{start + 1, end};
  std::string ident = text.substr(start, end - start);
  text.erase(0, end);
  return ident;
}

std::string_view NextIdentifierAt(std::string_view text, size_t& pos) {
  if (pos >= text.size()) {
    pos = text.size();
    return std::string_view();
  }
  size_t end = 0;
  size_t start = ScanIdentifier(text, pos, end);
  pos = end;
  if (start == std::string_view::npos) return std::string_view();
  return text.substr(start, end - start);
}

std::string NthIdentifier(const std::string& line, int n) {
  std::string_view view(line);
  size_t pos = 0;
  std::string_view ident;
  for (int i = 0; i < n; ++i) ident = NextIdentifierAt(view, pos);
  return std::string(ident);
}

std::string_view NextTokenAt(std::string_view text, size_t& pos) {
  const size_t n = text.size();
  size_t i = pos;
  while (i < n && (text[i] == ' ' || text[i] == '\t' || IsTypeChar(text[i]))) ++i;
  if (i >= n || text[i] == '\'') {
    pos = n;
    return std::string_view();
  }
  char c = text[i];
  if (c == '"') {
    // A doubled quote stands for one quote character inside the string.
    size_t j = i + 1;
    for (;;) {
      size_t close = text.find('"', j);
      if (close == std::string_view::npos) {
        pos = n;
        return text.substr(i);
      }
      if (close + 1 < n && text[close + 1] == '"') {
        j = close + 2;
        continue;
      }
      pos = close + 1;
      return text.substr(i, close + 1 - i);
    }
  }
  if (c == '=' || c == '(' || c == ')' || c == ',') {
    pos = i + 1;
    return text.substr(i, 1);
  }
  size_t j = i;
  while (j < n) {
    char d = text[j];
    if (d == ' ' || d == '\t' || d == ',' || d == '(' || d == ')' || IsTypeChar(d)) break;
    j = IsTextLeadByte(d) ? std::min(n, j + 2) : j + 1;
  }
  pos = j;
  return text.substr(i, j - i);
}

std::string NextToken(std::string& text) {
  size_t pos = 0;
  std::string token(NextTokenAt(text, pos));
  text.erase(0, pos);
  return token;
}

std::string PopWord(std::string& text) {
  size_t p = text.find_first_of(" \n-");
  if (p == std::string::npos) {
    std::string word;
    word.swap(text);
    return word;
  }
  std::string word = text.substr(0, p + 1);
  text.erase(0, p + 1);
  return word;
}

std::string WordAt(const std::string& line, int n) {
  return std::string(WordAtView(line, n));
}

std::string_view WordAtView(std::string_view line, int n) {
  std::string_view word;
  for (int i = 0; i < n; ++i) {
    if (line.empty()) return std::string_view();
    size_t p = line.find_first_of(" \n-");
    if (p == std::string_view::npos) {
      word = line;
      line = std::string_view();
    } else {
      word = line.substr(0, p + 1);
      line.remove_prefix(p + 1);
    }
  }
  return word;
}

std::string SplitOff(std::string& text, const std::string& separator) {
  size_t p = separator.empty() ? std::string::npos : text.find(separator);
  if (p == std::string::npos) {
    std::string head;
    head.swap(text);
    return head;
  }
  std::string head = text.substr(0, p);
  text.erase(0, p + separator.size());
  return head;
}

std::string TakeParenthesized(std::string& text) {
  size_t open = text.find('(');
  if (open == std::string::npos) return std::string();
  const size_t i = ClosingParen(text, open);
  if (i >= text.size()) {
    // Never closed: the group runs to the end of the text.
    std::string group = Trim(text.substr(open));
    text.clear();
    return group;
  }
  std::string group = Trim(text.substr(open, i + 1 - open));
  text.erase(0, i + 1);
  return group;
}

size_t ClosingParen(std::string_view text, size_t open) {
  int depth = 0;
  size_t i = open;
  for (; i < text.size(); ++i) {
    if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      if (--depth == 0) break;
    }
  }
  return i;
}

std::string StripQuotes(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

// A comment that stands as a statement of its own is removed: one that begins
// the line, or follows a ":" with only blanks between (the ":" goes with it).
// A comment after code in the same statement stays. Quoted text before the
// cut is kept whole and the rule goes on after it. Written as a loop over the
// remaining segment, with the searches remembered, so that long lines with
// many strings stay linear.
std::string StripComment(const std::string& line) {
  constexpr size_t npos = std::string::npos;
  std::string_view text(line);
  std::string out;
  size_t start = 0;
  size_t apostrophe = npos, rem = npos;
  bool apostrophe_known = false, rem_known = false;
  // The backward look from the last candidate: valid while the candidate is
  // the same and the look stopped above the segment start.
  size_t looked_cand = npos, looked_cut = npos, looked_stop = 0;
  bool looked_own = false;
  for (;;) {
    if (!apostrophe_known || (apostrophe != npos && apostrophe < start)) {
      apostrophe = text.find('\'', start);
      apostrophe_known = true;
    }
    if (!rem_known || (rem != npos && rem < start)) {
      rem = FindNoCase(text, "rem ", start);
      rem_known = true;
    }
    size_t cand = apostrophe < rem ? apostrophe : rem;
    if (cand == npos) break;
    size_t cut = cand;
    if (cand > start) {
      bool own = true;
      if (cand == looked_cand && looked_stop > start) {
        own = looked_own;
        cut = looked_cut;
      } else {
        cut = npos;
        size_t i = cand;
        size_t stop = start;
        while (i > start) {
          --i;
          char c = text[i];
          if (c == ' ') {
            cut = i;
            continue;
          }
          if (c == ':') {
            cut = i;
          } else {
            own = false;
          }
          stop = i;
          break;
        }
        looked_cand = cand;
        looked_cut = cut;
        looked_own = own;
        looked_stop = stop;
      }
      if (!own || cut == npos) break;
    }
    size_t quote = text.find('"', start);
    if (quote != npos && quote < cut) {
      size_t close = text.find('"', quote + 1);
      if (close == npos) break;
      out.append(text.substr(start, close + 1 - start));
      start = close + 1;
      continue;
    }
    // Nothing before the cut can start another comment (the candidate was the
    // first), so the text before it is final.
    out.append(text.substr(start, cut - start));
    return out;
  }
  out.append(text.substr(start));
  return out;
}

bool StartsWith(const std::string& prefix, const std::string& line) {
  if (line.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (FoldLower(prefix[i]) != FoldLower(line[i])) return false;
  return true;
}

std::string_view NormalizeLineView(std::string_view line) {
  auto trim = [](std::string_view s) {
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    size_t e = s.size();
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
  };
  std::string_view s = trim(line);
  while (!s.empty() && s.front() == '\t') s = trim(s.substr(1));
  return s;
}

std::string NormalizeLine(const std::string& line) {
  return std::string(NormalizeLineView(line));
}

}  // namespace korvalin

namespace korvalin {

namespace {

// Code points of the bytes 0x80..0x9F in Windows-1252 (0 where undefined;
// those bytes are taken as the Latin-1 control characters).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes one UTF-8 character at `i`; false when the bytes there are not a
// valid, shortest-form character.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  } else if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return false;
  i += len;
  return true;
}



std::string Windows1252ToUtf8(std::string_view text, char32_t unassigned) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c < 0xA0) {
      char16_t cp = kHighControls[c - 0x80];
      AppendUtf8(out, cp ? cp : unassigned ? unassigned : c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  char32_t cp = 0;
  while (i < text.size())
    if (!DecodeUtf8(text, i, cp)) return false;
  return true;
}

std::string DisplayUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  // Mixed text (a UTF-8 host folder joined with Windows-1252 names): valid
  // UTF-8 characters stay, every other byte is taken as Windows-1252.
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t i = 0;
  char32_t cp = 0;
  while (i < text.size()) {
    size_t at = i;
    if (DecodeUtf8(text, i, cp)) {
      out.append(text.substr(at, i - at));
      continue;
    }
    out += Windows1252ToUtf8(text.substr(at, 1));
    i = at + 1;
  }
  return out;
}

bool Utf8ToWindows1252(std::string_view text, std::string& out) {
  out.clear();
  size_t i = 0;
  char32_t cp = 0;
  while (i < text.size()) {
    if (!DecodeUtf8(text, i, cp)) return false;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    int found = -1;
    for (int k = 0; k < 32; ++k)
      if (kHighControls[k] == cp || (kHighControls[k] == 0 && cp == 0x80u + k)) found = k;
    if (found < 0) return false;
    out.push_back(static_cast<char>(0x80 + found));
  }
  return true;
}

}  // namespace korvalin
