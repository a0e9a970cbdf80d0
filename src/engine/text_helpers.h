// Case folding, comparison and trimming of the program's text, in one place
// for every folder. Text is Windows-1252 bytes: the letters are ASCII and the
// Latin-1 letters À..Þ / à..þ (not × and ÷), and folding maps one byte to one
// byte, so a folded text keeps every position of the original.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvalin {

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

inline std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldLower(c);
  return r;
}

inline std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = FoldUpper(c);
  return r;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldLower(a[i]) != FoldLower(b[i])) return false;
  return true;
}

// <0, 0, >0 comparing ignoring case (byte order of the folded text).
inline int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldLower(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldLower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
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
