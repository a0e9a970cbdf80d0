// Text routines shared by the parsers, the hypertext viewer and the
// utilities. They work on Windows-1252 bytes; identifier letters include the
// bytes 0xC0..0xFF. Routines that consume text cut it in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvalin {

// Where the last NextIdentifier found its identifier, as 1-based positions in
// the text it was given (0 when none was found). For the hypertext viewer.
struct IdentifierSpan {
  size_t start = 0;
  size_t end = 0;  // last character
};

// The code page of the text the scanners below read on this thread. In a
// double-byte page (Shift-JIS and the like) a lead byte and the byte after it
// are one letter of a name, so that a trail byte that looks like "[", "@", a
// quote's neighbour or an ASCII letter never splits a word or ends a name in
// its middle; the bytes of names stay as they are. A single-byte page keeps
// the Windows-1252 rules, and the letters it has below 0xC0 are letters of
// names too (Windows-1250's š ž ł ą ...). A stage that reads a project's
// text sets its page for the time it runs, on the thread it runs on; the case
// folding of text_helpers.h follows it (a single-byte page folds as
// Windows-1252 does).
class ScopedTextCodePage {
 public:
  explicit ScopedTextCodePage(int code_page);
  ~ScopedTextCodePage();
  ScopedTextCodePage(const ScopedTextCodePage&) = delete;
  ScopedTextCodePage& operator=(const ScopedTextCodePage&) = delete;

 private:
  const void* saved_;
  const void* saved_leads_;
};
// Whether `c` begins a double-byte character in the scanners' code page.
bool IsTextLeadByte(char c);
// `text` cut to at most `width` bytes without splitting a double-byte
// character (the scanners' code page).
std::string_view CutToWidth(std::string_view text, size_t width);

bool IsIdentifierStart(char c);
bool IsIdentifierContinuation(char c);
// One past the identifier's last byte when one starts at `start` (start
// itself when none does), a double-byte character taken whole.
size_t IdentifierEnd(std::string_view text, size_t start);

// The next identifier; `text` is cut to what follows it. Skips strings,
// bracketed names and stops at a comment. `span`, when given, receives the
// identifier's position in the text as it was before the call.
std::string NextIdentifier(std::string& text, IdentifierSpan* span = nullptr);
// Allocation-free form for phase 2: scans `text` from `pos`, returns the
// identifier as a view into `text` and moves `pos` past it (to text.size()
// when none is found, with an empty result).
std::string_view NextIdentifierAt(std::string_view text, size_t& pos);
std::string NthIdentifier(const std::string& line, int n);
std::string NextToken(std::string& text);
// NextToken without copying: the token as a view into `text`, `pos` moved
// past it (to text.size() at the end or at a comment).
std::string_view NextTokenAt(std::string_view text, size_t& pos);
std::string PopWord(std::string& text);
std::string WordAt(const std::string& line, int n);
// WordAt without copying: the word as a view into `line`.
std::string_view WordAtView(std::string_view line, int n);
std::string SplitOff(std::string& text, const std::string& separator);
std::string TakeParenthesized(std::string& text);
// Where the ")" stands that closes the "(" at `open`, nested pairs counted;
// text.size() when it is never closed.
size_t ClosingParen(std::string_view text, size_t open);
std::string StripQuotes(const std::string& text);
std::string StripComment(const std::string& line);
bool StartsWith(const std::string& prefix, const std::string& line);
std::string NormalizeLine(const std::string& line);
std::string_view NormalizeLineView(std::string_view line);

// Appends code point `cp` as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Decodes the UTF-8 character at `i` into `cp` and moves `i` past it; false
// (and `i` unmoved) when the bytes there are not a valid, shortest-form
// character.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp);

// Character-set conversions for text leaving the engine (JSON, terminals) and
// for matching names against the UTF-8 names on disk.
// The five bytes Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become `unassigned` when it is not 0, else the control character of the
// same number.
std::string Windows1252ToUtf8(std::string_view text, char32_t unassigned = 0);
bool IsValidUtf8(std::string_view text);
// Text for a UTF-8 consumer: valid UTF-8 sequences stay as they are, every
// other byte is converted from Windows-1252 (text from projects is
// Windows-1252; host paths are UTF-8; a path may join both).
std::string DisplayUtf8(std::string_view text);
// False when the text is not valid UTF-8 or holds a character that
// Windows-1252 cannot represent.
bool Utf8ToWindows1252(std::string_view text, std::string& out);

}  // namespace korvalin
