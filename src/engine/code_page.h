// Code pages: the Windows ANSI code page a project's text was written in,
// and the one conversion of that text to and from UTF-8.
//
// Visual Basic saved names, comments, strings and captions in the code page
// of the Windows it ran on. The engine keeps those bytes unchanged (names are
// compared byte for byte); every surface that shows text converts it here,
// by the project's code page (ProjectRecord::CodePage): the windows, the
// terminal, JSON, the RTF header's \ansicpg and \fcharset. Windows-1252 is
// the default and keeps its own exact table; the other pages are read through
// iconv once, into tables built on first use (safe from any thread).
//
// The code page of a project comes from, in this order: the command line's
// --code-page, the settings' [CodePages] entry for the project file, and the
// bytes of the project's files (DetectCodePage: valid Shift-JIS double-byte
// text, or the letters that tell Windows-1250 from Windows-1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

constexpr int kDefaultCodePage = 1252;

// Whether `code_page` is one of the Windows ANSI code pages this program
// knows (874, 932, 936, 949, 950, 1250..1258) and the system's iconv can
// read.
bool IsKnownCodePage(int code_page);
// "Central European", "Japanese (Shift-JIS)", ...; empty for an unknown page.
std::string CodePageDescription(int code_page);
// The RTF font character set of a code page's script (\fcharsetN): 0 for
// 1252, 238 for 1250, 128 for 932, ...
int RtfCharset(int code_page);

// Double-byte pages (932, 936, 949, 950): a lead byte and the byte after it
// are one character. False for every single-byte page.
bool IsDoubleByteCodePage(int code_page);
bool IsLeadByte(int code_page, unsigned char byte);

// Text in `code_page` as UTF-8. A byte (or double-byte sequence) the page
// leaves unassigned becomes `unassigned` when it is not 0, else the control
// character of the same number (bytes 0x80..0x9F of a single-byte page) or
// U+FFFD. Windows-1252
// gives exactly Windows1252ToUtf8. An unknown page is read as Windows-1252.
std::string CodePageToUtf8(std::string_view text, int code_page, char32_t unassigned = 0);
// UTF-8 text in `code_page`. False when the text is not valid UTF-8 or holds
// a character that the page cannot represent (`out` is then unspecified).
bool Utf8ToCodePage(std::string_view text, int code_page, std::string& out);
// Text for a UTF-8 consumer when it may join a host path (UTF-8) and text of
// the project (in `code_page`): valid UTF-8 stays as it is. In a single-byte
// page every other byte is converted by itself (DisplayUtf8's rule); in a
// double-byte page, whose characters can look like UTF-8, the longest
// leading part that ends in "/" and is valid UTF-8 stays and the rest is
// converted from the page.
std::string MixedTextToUtf8(std::string_view text, int code_page);
// Report text is in the project's code page, except the characters of a host
// path (UTF-8) that the page cannot hold: those stay UTF-8 in it
// (ReportPathText), in a double-byte page (whose pairs can look like UTF-8)
// each after the byte 0xFF, which no text of those pages holds.
// ForeignCharacterAt gives the length of such a character's bytes at `i`
// (its mark included) and its code point, or 0 when the byte at `i` is the
// page's own. CodePageToUtf8 and MixedTextToUtf8 write such a character as
// itself.
size_t ForeignCharacterAt(std::string_view text, size_t i, int code_page, char32_t& cp);
// Report text to UTF-8: the page's bytes converted (unassigned ones become
// `unassigned`, as in CodePageToUtf8), foreign characters as they are.
std::string ReportTextToUtf8(std::string_view text, int code_page, char32_t unassigned = 0xFFFD);
// A host path (UTF-8) as report text: in the page when it can hold the whole
// path; else each character the page holds in the page and the others as
// foreign characters.
std::string ReportPathText(const std::string& host_path, int code_page);
// Report text for a text file: as it is, but for the marks of a double-byte
// page's foreign characters (the file holds them in UTF-8, as a single-byte
// page's file does).
std::string ReportTextForFile(std::string_view text, int code_page);

// A name of the host (UTF-8: a file name on disk) in lower case as the
// program folds text of `code_page`: each character the page holds folded
// as that page's text is (Windows-1252: the Latin-1 letters), the others
// kept. Text that is not UTF-8 is taken as the page's and folded so.
std::string LowerCaseHostName(std::string_view name, int code_page);

// What the bytes of a project say about its code page, gathered file by file.
struct CodePageEvidence {
  int64_t CentralScore = 0;     // letters typical of Windows-1250 text
  int64_t WesternScore = 0;     // letters typical of Windows-1252 text
  int64_t AmbiguousScore = 0;   // letters of either (ř or ø, ć or æ)
  int64_t DoubleBytePairs = 0;  // valid Shift-JIS lead and trail pairs
  int64_t KanaPairs = 0;        // of them: kana and Japanese punctuation
  int64_t InvalidForShiftJis = 0;
};
void GatherCodePageEvidence(std::string_view bytes, CodePageEvidence& e);
// 932 when the bytes are valid Shift-JIS with Japanese kana in them, 1250 when
// Central European letters (inside words) clearly outweigh Western ones, else
// 0 (nothing reliable: the caller keeps the default).
int DetectCodePage(const CodePageEvidence& e);

struct Analysis;
// DetectCodePage over the project file and the text of its source files
// (a file saved in binary, or one that cannot be read, is passed over).
// Requires: the project file has been read (the file table is filled).
int DetectProjectCodePage(const Analysis& a);

}  // namespace korvalin
