#include "engine/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/path_routines.h"
#include "engine/tables.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

struct KnownPage {
  int number;
  const char* iconv_name;
  int rtf_charset;
  const char* description;
};

constexpr KnownPage kPages[] = {
    {874, "CP874", 222, "Thai"},
    {932, "CP932", 128, "Japanese Shift-JIS"},
    {936, "CP936", 134, "Simplified Chinese GBK"},
    {949, "CP949", 129, "Korean"},
    {950, "CP950", 136, "Traditional Chinese Big5"},
    {1250, "CP1250", 238, "Central European"},
    {1251, "CP1251", 204, "Cyrillic"},
    {1252, "CP1252", 0, "Western European"},
    {1253, "CP1253", 161, "Greek"},
    {1254, "CP1254", 162, "Turkish"},
    {1255, "CP1255", 177, "Hebrew"},
    {1256, "CP1256", 178, "Arabic"},
    {1257, "CP1257", 186, "Baltic"},
    {1258, "CP1258", 163, "Vietnamese"},
};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);

int PageIndex(int code_page) {
  for (size_t i = 0; i < kPageCount; ++i)
    if (kPages[i].number == code_page) return static_cast<int>(i);
  return -1;
}

bool IsDoubleBytePage(int code_page) {
  return code_page == 932 || code_page == 936 || code_page == 949 || code_page == 950;
}

// A code page read once through iconv: what each byte (and, in a double-byte
// page, each lead and trail pair) stands for, and the way back. Bytes below
// 0x80 are ASCII in every page the table holds.
struct PageTable {
  bool usable = false;
  bool double_byte = false;
  std::array<bool, 256> lead{};
  std::array<char32_t, 256> single{};             // 0: unassigned (or a lead byte)
  std::vector<char32_t> pair;                     // [lead * 256 + trail]; 0: unassigned
  std::unordered_map<char32_t, uint16_t> encode;  // code point -> byte or lead<<8|trail
};

// One character of `in` through `cd` as a code point; 0 when iconv refuses
// it or makes more than one character of it. `incomplete` is set when the
// bytes are the start of a longer sequence.
char32_t ConvertOne(iconv_t cd, const char* bytes, size_t count, bool* incomplete) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes);
  size_t in_left = count;
  uint32_t out_units[4] = {};
  char* out = reinterpret_cast<char*>(out_units);
  size_t out_left = sizeof(out_units);
  const size_t rc = iconv(cd, &in, &in_left, &out, &out_left);
  if (rc == static_cast<size_t>(-1)) {
    if (incomplete) *incomplete = errno == EINVAL;
    return 0;
  }
  if (in_left != 0 || sizeof(out_units) - out_left != sizeof(uint32_t)) return 0;
  return static_cast<char32_t>(out_units[0]);
}

void BuildTable(PageTable& t, const KnownPage& page) {
  iconv_t cd = iconv_open("UTF-32LE", page.iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  t.usable = true;
  t.double_byte = IsDoubleBytePage(page.number);
  for (int b = 0; b < 0x80; ++b) t.single[b] = static_cast<char32_t>(b);
  for (int b = 0x80; b < 0x100; ++b) {
    const char byte = static_cast<char>(b);
    bool incomplete = false;
    t.single[b] = ConvertOne(cd, &byte, 1, &incomplete);
    t.lead[b] = t.double_byte && incomplete;
  }
  if (t.double_byte) {
    t.pair.assign(256 * 256, 0);
    for (int l = 0x80; l < 0x100; ++l) {
      if (!t.lead[l]) continue;
      for (int tr = 0x40; tr < 0x100; ++tr) {
        const char two[2] = {static_cast<char>(l), static_cast<char>(tr)};
        t.pair[l * 256 + tr] = ConvertOne(cd, two, 2, nullptr);
      }
    }
  }
  iconv_close(cd);
  // The way back; the first byte sequence of a code point wins (a page that
  // maps two sequences to one character writes the lower one).
  for (int b = 0x80; b < 0x100; ++b)
    if (t.single[b] != 0) t.encode.emplace(t.single[b], static_cast<uint16_t>(b));
  for (size_t k = 0; k < t.pair.size(); ++k)
    if (t.pair[k] != 0) t.encode.emplace(t.pair[k], static_cast<uint16_t>(k));
}

const PageTable* TableFor(int code_page) {
  static std::array<std::once_flag, kPageCount> once;
  static std::array<PageTable, kPageCount> tables;
  const int i = PageIndex(code_page);
  if (i < 0) return nullptr;
  std::call_once(once[static_cast<size_t>(i)],
                 [&] { BuildTable(tables[static_cast<size_t>(i)], kPages[i]); });
  return tables[static_cast<size_t>(i)].usable ? &tables[static_cast<size_t>(i)] : nullptr;
}

// In a double-byte page, whose pairs can look like UTF-8, a character of a
// host path that the page cannot hold follows this byte in report text: no
// text of those pages holds it (it is no character, lead byte or trail byte
// of any of them).
constexpr unsigned char kForeignMark = 0xFF;

// The UTF-8 character after a mark at `i` of a double-byte page's text: its
// length with the mark, and its code point; 0 when there is none.
size_t MarkedCharacterAt(std::string_view text, size_t i, char32_t& cp) {
  if (static_cast<unsigned char>(text[i]) != kForeignMark) return 0;
  size_t next = i + 1;
  return DecodeUtf8(text, next, cp) ? next - i : 0;
}

char32_t Unassigned(unsigned char byte, char32_t unassigned) {
  if (unassigned != 0) return unassigned;
  return byte >= 0x80 && byte < 0xA0 ? static_cast<char32_t>(byte) : 0xFFFD;
}

void AppendFromTable(std::string& out, const PageTable& t, std::string_view text,
                     char32_t unassigned) {
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char32_t marked = 0;
    if (t.double_byte) {
      if (const size_t m = MarkedCharacterAt(text, i, marked)) {
        out.append(text.substr(i + 1, m - 1));
        i += m - 1;
        continue;
      }
    }
    if (t.lead[c] && i + 1 < n) {
      const char32_t cp = t.pair[c * 256 + static_cast<unsigned char>(text[i + 1])];
      if (cp != 0) {
        AppendUtf8(out, cp);
        ++i;
        continue;
      }
    }
    // A lead byte without a trail byte that makes a character is no
    // character at all, whatever its number.
    const char32_t none =
        t.lead[c] ? (unassigned != 0 ? unassigned : 0xFFFD) : Unassigned(c, unassigned);
    AppendUtf8(out, t.single[c] != 0 ? t.single[c] : none);
  }
}

}  // namespace

bool IsKnownCodePage(int code_page) {
  return TableFor(code_page) != nullptr;
}

std::string CodePageDescription(int code_page) {
  const int i = PageIndex(code_page);
  return i < 0 ? std::string() : kPages[i].description;
}

int RtfCharset(int code_page) {
  const int i = PageIndex(code_page);
  return i < 0 ? 0 : kPages[i].rtf_charset;
}

bool IsDoubleByteCodePage(int code_page) {
  return IsDoubleBytePage(code_page) && TableFor(code_page) != nullptr;
}

bool IsLeadByte(int code_page, unsigned char byte) {
  if (!IsDoubleBytePage(code_page) || byte < 0x80) return false;
  const PageTable* t = TableFor(code_page);
  return t != nullptr && t->lead[byte];
}

std::string CodePageToUtf8(std::string_view text, int code_page, char32_t unassigned) {
  const PageTable* t = code_page == kDefaultCodePage ? nullptr : TableFor(code_page);
  if (t == nullptr) return Windows1252ToUtf8(text, unassigned);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  AppendFromTable(out, *t, text, unassigned);
  return out;
}

bool Utf8ToCodePage(std::string_view text, int code_page, std::string& out) {
  const PageTable* t = code_page == kDefaultCodePage ? nullptr : TableFor(code_page);
  if (t == nullptr) return Utf8ToWindows1252(text, out);
  out.clear();
  size_t i = 0;
  char32_t cp = 0;
  while (i < text.size()) {
    if (!DecodeUtf8(text, i, cp)) return false;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    auto it = t->encode.find(cp);
    if (it == t->encode.end()) return false;
    if (it->second > 0xFF) out.push_back(static_cast<char>(it->second >> 8));
    out.push_back(static_cast<char>(it->second & 0xFF));
  }
  return true;
}

std::string MixedTextToUtf8(std::string_view text, int code_page) {
  const PageTable* t = code_page == kDefaultCodePage ? nullptr : TableFor(code_page);
  if (t == nullptr) return DisplayUtf8(text);
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  if (t->double_byte) {
    // The host folder a path begins with is UTF-8; what follows is the
    // project's.
    size_t keep = 0;
    for (size_t slash = text.find('/'); slash != std::string_view::npos;
         slash = text.find('/', slash + 1)) {
      if (!IsValidUtf8(text.substr(0, slash + 1))) break;
      keep = slash + 1;
    }
    out.append(text.substr(0, keep));
    AppendFromTable(out, *t, text.substr(keep), 0);
    return out;
  }
  size_t i = 0;
  char32_t cp = 0;
  while (i < text.size()) {
    const size_t at = i;
    if (DecodeUtf8(text, i, cp)) {
      out.append(text.substr(at, i - at));
      continue;
    }
    AppendFromTable(out, *t, text.substr(at, 1), 0);
    i = at + 1;
  }
  return out;
}

size_t ForeignCharacterAt(std::string_view text, size_t i, int code_page, char32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (IsDoubleBytePage(code_page)) return MarkedCharacterAt(text, i, cp);
  if (c < 0xC2 || c > 0xF4) return 0;
  size_t next = i;
  if (!DecodeUtf8(text, next, cp)) return 0;
  std::string in_page;
  return Utf8ToCodePage(text.substr(i, next - i), code_page, in_page) ? 0 : next - i;
}

std::string ReportTextToUtf8(std::string_view text, int code_page, char32_t unassigned) {
  std::string out;
  size_t plain = 0;  // start of the run of the page's own bytes
  char32_t cp = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t n = ForeignCharacterAt(text, i, code_page, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    out += CodePageToUtf8(text.substr(plain, i - plain), code_page, unassigned);
    AppendUtf8(out, cp);
    i += n;
    plain = i;
  }
  if (plain == 0) return CodePageToUtf8(text, code_page, unassigned);
  out += CodePageToUtf8(text.substr(plain), code_page, unassigned);
  return out;
}

std::string ReportPathText(const std::string& host_path, int code_page) {
  if (IsAscii(host_path) || !IsValidUtf8(host_path)) return host_path;
  std::string in_page;
  if (Utf8ToCodePage(host_path, code_page, in_page)) return in_page;
  const bool double_byte = IsDoubleByteCodePage(code_page);
  std::string out;
  size_t i = 0;
  char32_t cp = 0;
  while (i < host_path.size()) {
    const size_t at = i;
    DecodeUtf8(host_path, i, cp);
    const std::string one = host_path.substr(at, i - at);
    if (Utf8ToCodePage(one, code_page, in_page)) {
      out += in_page;
    } else {
      if (double_byte) out.push_back(static_cast<char>(kForeignMark));
      out += one;
    }
  }
  return out;
}

std::string ReportTextForFile(std::string_view text, int code_page) {
  std::string out(text);
  if (!IsDoubleByteCodePage(code_page) ||
      out.find(static_cast<char>(kForeignMark)) == std::string::npos)
    return out;
  out.clear();
  char32_t cp = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (MarkedCharacterAt(text, i, cp) != 0) continue;  // the mark goes, the character stays
    out.push_back(text[i]);
  }
  return out;
}

std::string LowerCaseHostName(std::string_view name, int code_page) {
  const ScopedTextCodePage text_page(code_page);
  if (!IsValidUtf8(name)) return LowerCase(name);
  std::string out;
  out.reserve(name.size());
  std::string in_page;
  size_t i = 0;
  char32_t cp = 0;
  while (i < name.size()) {
    const size_t at = i;
    DecodeUtf8(name, i, cp);
    const std::string_view one = name.substr(at, i - at);
    if (cp < 0x80) {
      out += LowerCase(one);
    } else if (Utf8ToCodePage(one, code_page, in_page)) {
      out += CodePageToUtf8(LowerCase(in_page), code_page);
    } else {
      out += one;
    }
  }
  return out;
}

namespace {

// Letters of Central European languages whose bytes, read as Windows-1252,
// are undefined or a symbol between letters (Ť Ź ť Ł Ą ł ą Ľ ľ Ż); only
// Windows-1250 makes words of them.
bool IsCentralOnly(unsigned char b) {
  return b == 0x8D || b == 0x8F || b == 0x9D || b == 0xA3 || b == 0xA5 || b == 0xAF || b == 0xB3 ||
         b == 0xB9 || b == 0xBC || b == 0xBE;
}

bool IsWordByte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0xC0 || b == 0x8A ||
         (b >= 0x8C && b <= 0x8F) || b == 0x9A || (b >= 0x9C && b <= 0x9F) || IsCentralOnly(b) ||
         b == 0xBF;
}

}  // namespace

void GatherCodePageEvidence(std::string_view bytes, CodePageEvidence& e) {
  const size_t n = bytes.size();
  auto at = [&](size_t i) { return i < n ? static_cast<unsigned char>(bytes[i]) : ' '; };
  // Windows-1250 against Windows-1252: letters inside words.
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = at(i);
    if (c < 0x80) continue;
    const bool before = i > 0 && IsWordByte(at(i - 1));
    const bool after = IsWordByte(at(i + 1));
    if (!before && !after) continue;
    if (IsCentralOnly(c)) {
      if (before && after) e.CentralScore += 3;
    } else if (c == 0xBF) {  // ż (a Spanish question opens with ¿, after no letter)
      if (before) e.CentralScore += 3;
    } else if (c == 0x8A || c == 0x8E || c == 0x9A || c == 0x9E) {  // Š Ž š ž
      e.CentralScore += 1;
    } else if (c == 0xD0 || c == 0xF0) {  // Đ đ (Icelandic eth otherwise)
      e.CentralScore += 2;
    } else if (c == 0xC8 || c == 0xCC || c == 0xEC || c == 0xF9) {  // Č Ě ě ů
      e.CentralScore += 1;
    } else if (c == 0xC6 || c == 0xD8 || c == 0xE6 || c == 0xF8) {
      e.AmbiguousScore += 1;  // Ć Ř ć ř, or Danish and Norwegian Æ Ø æ ø
    } else if (c == 0xE0 || c == 0xE3 || c == 0xE5 || c == 0xEA || c == 0xF1 || c == 0xF5) {
      e.WesternScore += 1;  // à ã å ê ñ õ
    }
  }
  // Shift-JIS: every byte above 0x7F a lead byte with its trail byte, or a
  // half-width katakana.
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = at(i);
    if (c < 0x80) continue;
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      const unsigned char t = i + 1 < n ? at(i + 1) : 0;
      if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
        ++e.DoubleBytePairs;
        if ((c == 0x82 && t >= 0x9F && t <= 0xF1) || (c == 0x83 && t >= 0x40 && t <= 0x96) ||
            (c == 0x81 && t >= 0x40 && t <= 0x5B))
          ++e.KanaPairs;
        ++i;
        continue;
      }
    } else if (c >= 0xA1 && c <= 0xDF) {
      continue;
    }
    ++e.InvalidForShiftJis;
  }
}

int DetectCodePage(const CodePageEvidence& e) {
  // Japanese text is about a third kana; Western and Central European text
  // has almost none (the bytes 0x82 and 0x83 are punctuation there), and a
  // byte that cannot be Shift-JIS at all turns up within a few lines.
  if (e.KanaPairs >= 2 && e.KanaPairs * 5 >= e.DoubleBytePairs &&
      e.InvalidForShiftJis * 50 <= e.DoubleBytePairs)
    return 932;
  // Ř and Ć count once other letters have shown the language to be Slavic.
  const int64_t central = e.CentralScore + (e.CentralScore >= 2 ? e.AmbiguousScore : 0);
  if (central >= 4 && central >= 3 * e.WesternScore) return 1250;
  return 0;
}

int DetectProjectCodePage(const Analysis& a) {
  // Enough text to tell: a large project says what it is in its first
  // megabytes.
  constexpr size_t kEnoughBytes = size_t{16} << 20;
  CodePageEvidence e;
  size_t seen = 0;
  std::string bytes;
  if (a.Fs->ReadWholeFile(a.ProjectInfo.ProjectPath, bytes)) {
    GatherCodePageEvidence(bytes, e);
    seen += bytes.size();
  }
  for (int32_t f = 1; f <= a.FileCount && seen < kEnoughBytes; ++f) {
    if (!a.Files[f].IsSource || !a.Fs->ReadWholeFile(a.Files[f].Path, bytes)) continue;
    // A file saved in binary holds zero bytes near its start; its text is
    // not the project's to judge by.
    if (std::string_view(bytes).substr(0, 4096).find('\0') != std::string_view::npos) continue;
    const size_t take = std::min(bytes.size(), kEnoughBytes - seen);
    GatherCodePageEvidence(std::string_view(bytes).substr(0, take), e);
    seen += take;
  }
  return DetectCodePage(e);
}

}  // namespace korvalin
