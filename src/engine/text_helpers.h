// Case folding, comparison and trimming of the program's text, in one place
// for every folder. Text is Windows-1252 bytes: the letters are ASCII and the
// Latin-1 letters À..Þ / à..þ (not × and ÷), and folding maps one byte to one
// byte, so a folded text keeps every position of the original.
//
// Text in a double-byte code page (ScopedTextCodePage in text_routines.h, on
// the thread that folds) folds only its ASCII letters that stand alone: the
// trail byte of a double-byte character keeps its case (Shift-JIS 0x83 0x41
// and 0x83 0x61 are two katakana), and the single bytes above 0x7F are
// half-width katakana, which have none.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvalin {

// The lead bytes of the double-byte code page of this thread's text, or null
// in a single-byte page. Set by ScopedTextCodePage only.
extern constinit thread_local const std::array<bool, 256>* t_text_lead_bytes;

inline char FoldLower(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  const bool upper = (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7);
  return upper ? static_cast<char>(u + 32) : c;
}

inline char FoldUpper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  const bool lower = (u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7);
  return lower ? static_cast<char>(u - 32) : c;
}

// Folding in a double-byte page: ASCII letters only.
inline char FoldAsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
inline char FoldAsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Folds `n` bytes at `p` to lower case in place (the text's page: the whole
// buffer is read as this thread's text). The single-byte form is written so
// that the compiler vectorizes it.
inline void FoldLowerBuffer(char* p, size_t n) {
  if (const std::array<bool, 256>* lead = t_text_lead_bytes) {
    for (size_t i = 0; i < n; ++i) {
      if ((*lead)[static_cast<unsigned char>(p[i])]) {
        ++i;  // the trail byte stays
      } else {
        p[i] = FoldAsciiLower(p[i]);
      }
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t u = static_cast<uint8_t>(p[i]);
    const bool upper =
        static_cast<uint8_t>(u - 'A') < 26 || (static_cast<uint8_t>(u - 0xC0) < 31 && u != 0xD7);
    p[i] = static_cast<char>(u + (upper ? 32 : 0));
  }
}

inline std::string LowerCase(std::string_view s) {
  std::string r(s);
  FoldLowerBuffer(r.data(), r.size());
  return r;
}

inline std::string UpperCase(std::string_view s) {
  std::string r(s);
  if (const std::array<bool, 256>* lead = t_text_lead_bytes) {
    for (size_t i = 0; i < r.size(); ++i) {
      if ((*lead)[static_cast<unsigned char>(r[i])]) {
        ++i;
      } else {
        r[i] = FoldAsciiUpper(r[i]);
      }
    }
    return r;
  }
  for (char& c : r) c = FoldUpper(c);
  return r;
}

// <0, 0, >0 comparing ignoring case (byte order of the folded text). While
// the folded bytes agree, both texts have their double-byte characters in
// the same places, so one walk serves both.
inline int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  if (const std::array<bool, 256>* lead = t_text_lead_bytes) {
    bool trail = false;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char x = static_cast<unsigned char>(trail ? a[i] : FoldAsciiLower(a[i]));
      const unsigned char y = static_cast<unsigned char>(trail ? b[i] : FoldAsciiLower(b[i]));
      if (x != y) return x < y ? -1 : 1;
      trail = !trail && (*lead)[x];
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      const unsigned char x = static_cast<unsigned char>(FoldLower(a[i]));
      const unsigned char y = static_cast<unsigned char>(FoldLower(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (t_text_lead_bytes != nullptr) return CompareNoCase(a, b) == 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldLower(a[i]) != FoldLower(b[i])) return false;
  return true;
}

// Blanks (' ') off both ends / the right end, as the tables store names.
inline std::string Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string();
  const size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

inline std::string TrimRight(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  if (e == std::string_view::npos) return std::string();
  return std::string(s.substr(0, e + 1));
}

// Blanks (' ') off both ends / the left end, as a view into the text.
inline std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

inline std::string_view TrimLeftView(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

inline std::string_view TrimRightView(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  return s.substr(0, e);
}

// Whether every byte of `s` is ASCII (below 0x80), eight bytes at a time:
// such text reads the same in every code page, so it needs no conversion.
inline bool IsAscii(std::string_view s) {
  uint64_t seen = 0;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    seen |= word;
  }
  for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
  return (seen & 0x8080808080808080ull) == 0;
}

// Whether `s` begins with `prefix`, ignoring case.
inline bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Blanks and tabs off the left end, as a code line's words are separated.
inline std::string_view TrimBlanksLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace korvalin
