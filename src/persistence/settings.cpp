/*
 * Keeps the program's settings in an INI-style profile file and derives window positions, Wine
 * paths and a thread count from them. The core works on the file's whole text in a string: it is
 * split into lines, searched for a section and key, or edited and joined again. Readers load the
 * file afresh on each call and fall back to the caller's default, so nothing is cached between
 * calls. Writers read the text, change it in memory and then replace the file. Code that needs
 * several values at once loads the text once and does its lookups on that copy.
 */
#include "persistence/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/atomic_file.h"
#include "engine/data_files.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// One line of a profile file: its text without the line end, and the line
// end as it stood ("\r\n", "\n" or "" for a last line without one).
struct ProfileLine {
  std::string text;
  std::string end;
};

// Joining text and end of the results in order rebuilds the file, which ProfileWrite relies on to
// keep mixed line ends. "a=1\r\nb=2" gives {"a=1", "\r\n"} and {"b=2", ""}. Empty text gives no
// lines, and a final line end adds no empty line after it.
std::vector<ProfileLine> SplitProfileLines(const std::string& text) {
  std::vector<ProfileLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    ProfileLine line;
    if (nl == std::string::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      line.text = text.substr(pos, nl - pos);
      line.end = "\n";
      pos = nl + 1;
    }
    // The '\r' moves from the text to the line end, so that names and values compare without it.
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      if (!line.end.empty()) line.end = "\r\n";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string TrimBlanks(const std::string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

// The section name when the line is a section header.
bool SectionHeader(const std::string& line, std::string& name) {
  std::string t = TrimBlanks(line);
  if (t.empty() || t[0] != '[') return false;
  // The name runs to the first ']' and what follows is ignored; without a ']' the rest of the line
  // is the name. For "[Options]" close is 8, so 7 characters are taken from position 1.
  size_t close = t.find(']');
  name = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

// The key and raw value when the line is a key line.
bool KeyLine(const std::string& line, std::string& key, std::string& value) {
  // A header such as "[a=b]" would pass as a key line here, so callers test SectionHeader first.
  std::string t = TrimBlanks(line);
  if (t.empty() || t[0] == ';') return false;
  // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives key "a" and
  // value "b=c". A line with nothing before the '=' is no key line.
  size_t eq = t.find('=');
  if (eq == std::string::npos) return false;
  key = TrimBlanks(t.substr(0, eq));
  value = TrimBlanks(t.substr(eq + 1));
  return !key.empty();
}

// Removes one matching pair of quotes, which is how a value keeps blanks at its ends, since
// KeyLine has already trimmed those outside. The size test keeps a lone quote character from being
// taken as a pair. The cut to max_chars bytes comes after, so the quotes don't count towards it.
std::string CleanValue(std::string value, size_t max_chars) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (value.size() > max_chars) value.resize(max_chars);
  return value;
}

// Values and names never carry line breaks into the file.
std::string OneLine(std::string s) {
  // A value such as "a\n[X]" would otherwise start a new section when the file is next read.
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

// Reads a whole regular file. False when it is missing or cannot be read.
bool ReadFileText(const std::string& path, std::string& text, bool& exists, std::string* err) {
  text.clear();
  std::error_code ec;
  // Lets a writer tell a missing file, which it may create, from one that is there but unreadable,
  // which it must not replace. A missing file leaves err untouched.
  exists = fs::exists(path, ec);
  if (!exists) return false;
  if (!fs::is_regular_file(path, ec)) {
    if (err) *err = path + " is not a regular file.";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (err) *err = "Cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream buf;
  // For an empty file this sets the fail bit on buf, not the bad bit on in, so an empty file still
  // counts as read and gives empty text.
  buf << in.rdbuf();
  if (in.bad()) {
    if (err) *err = "Cannot read " + path + ".";
    return false;
  }
  text = buf.str();
  return true;
}

// Takes an optional sign and at least one digit, at most ten characters in all, with blanks around
// them allowed. Values that pass may still exceed 32 bits; LeadingInteger clamps them.
bool IsInteger(const std::string& s) {
  std::string t = TrimBlanks(s);
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
  }
  return t.size() < 11;
}

// The leading signed decimal number of a value, 0 when there is none.
int32_t LeadingInteger(const std::string& s) {
  // Stops at the first character that is not a digit: "12abc" gives 12 and "abc" gives 0. Callers
  // that want a default for empty text must test for it before the call.
  std::string t = TrimBlanks(s);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    // Holding v at 2^31 keeps the int64_t from overflowing on any number of digits, yet still
    // reaches INT32_MIN once negated. "99999999999" ends as 2147483647 and "-99999999999" as
    // -2147483648.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (negative) v = -v;
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// "ENUM  d, min TO max"
bool ParseEnumDefault(const std::string& range_text, int32_t& d, int32_t& lo, int32_t& hi) {
  // Reads back what EnumDefault builds. "ENUM  2, 0 TO 3" splits into " 2", " 0" and "3"; the
  // blanks left over are trimmed by IsInteger and LeadingInteger.
  if (range_text.compare(0, 5, "ENUM ") != 0) return false;
  std::string rest = range_text.substr(5);
  size_t comma = rest.find(',');
  if (comma == std::string::npos) return false;
  std::string tail = rest.substr(comma + 1);
  size_t to = tail.find(" TO ");
  if (to == std::string::npos) return false;
  std::string a = rest.substr(0, comma);
  std::string b = tail.substr(0, to);
  std::string c = tail.substr(to + 4);
  // All three parts are checked before an output is set, so a text that fails leaves d, lo and hi
  // as they were.
  if (!IsInteger(a) || !IsInteger(b) || !IsInteger(c)) return false;
  d = LeadingInteger(a);
  lo = LeadingInteger(b);
  hi = LeadingInteger(c);
  return true;
}

// The profile file replaced whole; its folder is made when missing, as the
// first setting a user saves creates ~/.config/korvalin.
bool ReplaceProfile(const std::string& file, const std::string& text, std::string* err) {
  WriteFailure failure;
  if (WriteFileAtomically(file, text, &failure, {.create_folder = true})) return true;
  if (err) *err = failure.Text();
  return false;
}

// A missing or unreadable file gives empty text, in which lookups find nothing, so the getters
// return their defaults without an error.
std::string FileText(const std::string& file) {
  std::string text;
  bool exists = false;
  ReadFileText(file, text, exists, nullptr);
  return text;
}

}  // namespace

std::string DefaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // The XDG rules ask for an absolute path, so a relative value is ignored in favour of HOME.
  // Without HOME the path starts at the current folder.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : ".") + "/.config";
  }
  return base + "/korvalin/KORVALIN.INI";
}

Settings OpenSettings(const std::string& ini_option) {
  Settings s;
  s.Path = ini_option.empty() ? DefaultSettingsPath() : ini_option;
  return s;
}

// Gives the first matching key of the first matching section. value is set only when the key is
// found, so a key stored empty returns true with an empty value, and callers decide whether that
// means their default.
bool ProfileLookup(const std::string& text, const std::string& section, const std::string& key,
                   std::string& value, size_t max_chars) {
  bool in_section = false;
  bool seen_section = false;
  for (const ProfileLine& line : SplitProfileLines(text)) {
    std::string name;
    if (SectionHeader(line.text, name)) {
      // Only the first section of that name counts.
      if (in_section) return false;
      in_section = !seen_section && EqualsNoCase(name, section);
      seen_section = seen_section || in_section;
      continue;
    }
    if (!in_section) continue;
    std::string k;
    std::string v;
    if (KeyLine(line.text, k, v) && EqualsNoCase(k, key)) {
      value = CleanValue(v, max_chars);
      return true;
    }
  }
  return false;
}

// Lists the keys in file order with the spelling of their first line. Repeats are dropped, in step
// with ProfileLookup, which also takes the first one.
std::vector<std::string> ProfileKeys(const std::string& text, const std::string& section) {
  std::vector<std::string> keys;
  bool in_section = false;
  for (const ProfileLine& line : SplitProfileLines(text)) {
    std::string name;
    if (SectionHeader(line.text, name)) {
      if (in_section) break;
      in_section = EqualsNoCase(name, section);
      continue;
    }
    std::string k;
    std::string v;
    if (!in_section || !KeyLine(line.text, k, v)) continue;
    bool known = std::any_of(keys.begin(), keys.end(),
                             [&](const std::string& x) { return EqualsNoCase(x, k); });
    if (!known) keys.push_back(k);
  }
  return keys;
}

std::string ProfileWrite(const std::string& text, const std::string& section,
                         const std::string& key, const std::string& value) {
  // Section and key are trimmed because the parsers trim what they read; untrimmed names would not
  // match their own line at the next write, and each write would add another.
  const std::string sec = TrimBlanks(OneLine(section));
  const std::string k = TrimBlanks(OneLine(key));
  const std::string new_line = k + "=" + OneLine(value);
  std::vector<ProfileLine> lines = SplitProfileLines(text);

  size_t header = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (SectionHeader(lines[i].text, name) && EqualsNoCase(name, sec)) {
      header = i;
      break;
    }
  }
  // No such section: header and key go at the end of the text. This is also the path for an empty
  // or new file.
  if (header == lines.size()) {
    // Without a line end here the new header would be glued to the last line, as in
    // "b=2[Options]".
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = "\r\n";
    lines.push_back({"[" + sec + "]", "\r\n"});
    lines.push_back({new_line, "\r\n"});
  } else {
    // Index of the section's last line that is not blank, starting with the header itself. A new
    // key goes right after it, so blank lines before the next section stay there: adding y to
    // "[A]", "x=1", "", "[B]" puts it at index 2, between "x=1" and the blank line.
    size_t last_content = header;
    size_t i = header + 1;
    bool replaced = false;
    for (; i < lines.size(); ++i) {
      std::string name;
      if (SectionHeader(lines[i].text, name)) break;
      std::string lk;
      std::string lv;
      if (KeyLine(lines[i].text, lk, lv) && EqualsNoCase(lk, k)) {
        // Only the text changes, so the line keeps its own line end. Indentation and blanks around
        // the old '=' are not kept.
        lines[i].text = new_line;
        replaced = true;
        break;
      }
      if (!TrimBlanks(lines[i].text).empty()) last_content = i;
    }
    if (!replaced) {
      // The line before the new one may be the file's last and have no end; without this both
      // would run together.
      if (lines[last_content].end.empty()) lines[last_content].end = "\r\n";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_content) + 1,
                   ProfileLine{new_line, "\r\n"});
    }
  }

  std::string out;
  // The 8 covers the two brackets and up to three added "\r\n" pairs, the most a new section
  // needs.
  out.reserve(text.size() + new_line.size() + sec.size() + 8);
  for (const ProfileLine& line : lines) {
    out += line.text;
    out += line.end;
  }
  return out;
}

// A key stored empty returns the empty string; the default stands in only for a key that is not
// found.
std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& default_value) {
  std::string value;
  if (ProfileLookup(FileText(file), section, key, value)) return value;
  return default_value.substr(0, kProfileValueWidth);
}

// Missing and empty values give the default, but text that does not start with a number gives 0.
int32_t GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                      int32_t default_value) {
  std::string value;
  if (!ProfileLookup(FileText(file), section, key, value) || value.empty()) return default_value;
  return LeadingInteger(value);
}

std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section) {
  return ProfileKeys(FileText(file), section);
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, std::string* err) {
  std::string text;
  bool exists = false;
  // A missing file goes on with empty text and is created. One that exists but cannot be read
  // stops here, because replacing it would lose its other settings.
  if (!ReadFileText(file, text, exists, err) && exists) return false;
  return ReplaceProfile(file, ProfileWrite(text, section, key, value), err);
}

// The text of the default chooses the type of the result: the two boolean constants, then an enum
// range or plain integer, and text for the rest. The stored value has no say in this, so a default
// must be written in the form its setting needs.
SettingValue ReadSetting(const Settings& s, const std::string& section, const std::string& key,
                         const std::string& default_value) {
  SettingValue result;
  std::string stored;
  bool found = ProfileLookup(FileText(s.Path), section, key, stored);

  if (default_value == kBooleanTrue || default_value == kBooleanFalse) {
    result.kind = SettingValue::Kind::Boolean;
    std::string t = TrimBlanks(stored);
    if (!found || t.empty()) {
      result.Bool = default_value == kBooleanTrue;
    } else {
      // Anything but "0" and "false" counts as true, which covers the "1", "-1" and "True" that
      // BooleanSettingText writes.
      result.Bool = !(t == "0" || EqualsNoCase(t, "false"));
    }
    result.Int = result.Bool ? -1 : 0;
    result.Text = result.Bool ? "True" : "False";
    return result;
  }

  int32_t d = 0;
  int32_t lo = 0;
  int32_t hi = 0;
  bool is_enum = ParseEnumDefault(default_value, d, lo, hi);
  if (is_enum || IsInteger(default_value)) {
    if (!is_enum) d = LeadingInteger(default_value);
    result.kind = SettingValue::Kind::Integer;
    result.Int = (!found || stored.empty()) ? d : LeadingInteger(stored);
    // An enum value out of range becomes the default rather than the nearest limit: with "ENUM  2,
    // 0 TO 3" a stored 7 reads as 2.
    if (is_enum && (result.Int < lo || result.Int > hi)) result.Int = d;
    result.Text = std::to_string(result.Int);
    return result;
  }

  result.kind = SettingValue::Kind::Text;
  result.Text = found ? stored : default_value.substr(0, kProfileValueWidth);
  return result;
}

std::string EnumDefault(int32_t default_value, int32_t minimum, int32_t maximum) {
  return "ENUM  " + std::to_string(default_value) + ", " + std::to_string(minimum) + " TO " +
         std::to_string(maximum);
}

// Passes the range through its text form so that the range check stays in ReadSetting alone.
int32_t ReadSettingEnum(const Settings& s, const std::string& section, const std::string& key,
                        int32_t default_value, int32_t minimum, int32_t maximum) {
  return ReadSetting(s, section, key, EnumDefault(default_value, minimum, maximum)).Int;
}

bool ReadSettingBool(const Settings& s, const std::string& section, const std::string& key,
                     bool default_value) {
  return ReadSetting(s, section, key, default_value ? kBooleanTrue : kBooleanFalse).Bool;
}

int32_t ReadSettingInt(const Settings& s, const std::string& section, const std::string& key,
                       int32_t default_value) {
  return ReadSetting(s, section, key, std::to_string(default_value)).Int;
}

std::string ReadSettingText(const Settings& s, const std::string& section, const std::string& key,
                            const std::string& default_value) {
  // Does not go through ReadSetting, where a default that looks like a number would make the
  // setting an integer: with default "10", a stored "abc" would come back as "0".
  std::string value;
  if (ProfileLookup(FileText(s.Path), section, key, value)) return value;
  return default_value.substr(0, kProfileValueWidth);
}

int64_t ReadSettingCount(const Settings& s, const std::string& section, const std::string& key,
                         int64_t default_value) {
  std::string value;
  if (!ProfileLookup(FileText(s.Path), section, key, value)) return default_value;
  value = TrimBlanks(value);
  // Eighteen digits reach at most 999999999999999999, which fits int64_t, so the loop below cannot
  // overflow.
  if (value.empty() || value.size() > 18) return default_value;
  int64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return default_value;
    n = n * 10 + (c - '0');
  }
  // Zero counts as not set. Signs were already turned away by the digit test, so the stored values
  // that get through are positive.
  return n > 0 ? n : default_value;
}

double ReadSettingNumber(const Settings& s, const std::string& section, const std::string& key,
                         double default_value) {
  std::string value;
  if (!ProfileLookup(FileText(s.Path), section, key, value)) return default_value;
  value = TrimBlanks(value);
  double number = 0;
  const char* first = value.data();
  // std::from_chars does not accept a leading '+', so it is skipped here.
  if (!value.empty() && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, value.data() + value.size(), number);
  // Text after the number is ignored, so "1.5x" reads as 1.5. "inf" and "nan" do parse, which is
  // why the result must also be finite.
  if (ec != std::errc() || end == first || !std::isfinite(number)) return default_value;
  return number;
}

std::string NumberSettingText(double value) {
  // std::to_chars writes the shortest text that reads back as the same double, with '.' whatever
  // the locale. That takes at most 24 characters, so 32 are enough.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  return ec == std::errc() ? std::string(text, end) : "0";
}

bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  const std::string& value, std::string* err) {
  return WriteProfileString(s.Path, section, key, value, err);
}

bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  const char* value, std::string* err) {
  // This overload is needed: without it a string literal would pick the bool overload, as a
  // pointer converts to bool before it converts to std::string. A null pointer is stored as an
  // empty value.
  return WriteProfileString(s.Path, section, key, value != nullptr ? value : "", err);
}

bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  int32_t value, std::string* err) {
  return WriteProfileString(s.Path, section, key, std::to_string(value), err);
}

// The written form of true depends on the setting: "1" for one, "-1" for those listed here, "True"
// for the others. ReadSetting takes all three.
std::string BooleanSettingText(const std::string& section, const std::string& key, bool value) {
  auto is = [&](const char* sec, const char* k) {
    return EqualsNoCase(section, sec) && EqualsNoCase(key, k);
  };
  if (is("Output", "Gray")) return value ? "1" : "0";
  bool minus_one = is("Options", "EnhancedDisplay") || is("Hypertext", "StrikeOutDead10");
  if (EqualsNoCase(section, "Variables")) {
    for (const char* k :
         {"ShowVars", "ShowConsts", "ShowGlobal", "ShowModuleLevel", "ShowLive", "ShowDead"}) {
      minus_one = minus_one || EqualsNoCase(key, k);
    }
  }
  // Matches "Underline" (9 characters) followed by one digit, such as "Underline3".
  if (EqualsNoCase(section, "Hypertext") && key.size() == 10 &&
      EqualsNoCase(key.substr(0, 9), "Underline") && key[9] >= '0' && key[9] <= '9') {
    minus_one = true;
  }
  if (minus_one) return value ? "-1" : "0";
  return value ? "True" : "False";
}

bool WriteSetting(const Settings& s, const std::string& section, const std::string& key, bool value,
                  std::string* err) {
  return WriteProfileString(s.Path, section, key, BooleanSettingText(section, key, value), err);
}

bool operator==(const WindowGeometry& a, const WindowGeometry& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

bool WriteSettings(const Settings& s, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   std::string* err) {
  std::string text;
  bool exists = false;
  if (!ReadFileText(s.Path, text, exists, err) && exists) return false;
  // Each pair is applied to the result of the one before, so the file is read and replaced once
  // for the whole list. If a key occurs twice, the later value stays.
  for (const auto& [key, value] : values) text = ProfileWrite(text, section, key, value);
  return ReplaceProfile(s.Path, text, err);
}

void SaveWindowPosition(const Settings& s, const std::string& form_name,
                        const WindowGeometry& window, WindowState state, bool sizable) {
  // In other states the bounds are not those the window returns to, so the position stored earlier
  // is kept.
  if (state != WindowState::Normal) return;
  std::vector<std::pair<std::string, std::string>> values = {
      {form_name + ".Left", std::to_string(window.Left)},
      {form_name + ".Top", std::to_string(window.Top)}};
  if (sizable) {
    values.emplace_back(form_name + ".Width", std::to_string(window.Width));
    values.emplace_back(form_name + ".Height", std::to_string(window.Height));
  }
  WriteSettings(s, "WindowPosition", values);
}

// The order matters: first the size is cut to the area, then the right and bottom edges are pulled
// in, and the left and top edges come last so that they win. In an area 1000 wide from 0, a window
// at 900 with width 300 would end at 1200 and moves to 700.
WindowGeometry FitWindowToArea(WindowGeometry w, const WindowGeometry& area) {
  if (area.Width > 0 && w.Width > area.Width) w.Width = area.Width;
  if (area.Height > 0 && w.Height > area.Height) w.Height = area.Height;
  if (w.Left + w.Width > area.Left + area.Width) w.Left = area.Left + area.Width - w.Width;
  if (w.Top + w.Height > area.Top + area.Height) w.Top = area.Top + area.Height - w.Height;
  // Needed too when the area has no width: the size is then not cut, and the step above puts Left
  // before the area.
  if (w.Left < area.Left) w.Left = area.Left;
  if (w.Top < area.Top) w.Top = area.Top;
  return w;
}

WindowGeometry RestoreWindowPosition(const Settings& s, const std::string& form_name,
                                     const WindowGeometry& current, bool sizable,
                                     const WindowGeometry& area) {
  // One read of the file for the four values.
  const std::string text = FileText(s.Path);
  // The key names must match those SaveWindowPosition writes. A missing or empty value keeps the
  // current one, separately for each of the four.
  auto read = [&](const char* suffix, int32_t def) {
    std::string v;
    if (!ProfileLookup(text, "WindowPosition", form_name + suffix, v) || v.empty()) return def;
    return LeadingInteger(v);
  };
  WindowGeometry w = current;
  w.Left = read(".Left", current.Left);
  w.Top = read(".Top", current.Top);
  if (sizable) {
    w.Width = read(".Width", current.Width);
    w.Height = read(".Height", current.Height);
    // A stored size that makes no sense keeps the current one.
    if (w.Width <= 0) w.Width = current.Width;
    if (w.Height <= 0) w.Height = current.Height;
  }
  return FitWindowToArea(w, area);
}

namespace {

// "~/x" in a folder setting is the home folder's x.
std::string HomeExpanded(const std::string& path) {
  // Just "~" and "~/..." are expanded; "~name/x" stays as it is. Dropping one character keeps the
  // slash, so the result needs no separator.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + path.substr(1);
  }
  return path;
}

}  // namespace

// Sets the Wine prefix, the two Windows folders and the drives, and leaves the other fields of env
// alone; FillEnvironment fills those.
void FillEnvironmentPaths(const Settings& s, EnvironmentPaths& env) {
  const std::string text = FileText(s.Path);
  std::error_code ec;

  std::string prefix;
  const char* wine = std::getenv("WINEPREFIX");
  if (wine != nullptr && wine[0] != '\0') {
    prefix = wine;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    prefix = std::string(home) + "/.wine";
  }
  // A prefix that is not a folder is dropped, which also turns off the guesses below that build on
  // it.
  if (!prefix.empty() && !fs::is_directory(prefix, ec)) prefix.clear();
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  env.WinePrefix = prefix;

  std::string value;
  env.WindowsDirectory.clear();
  env.SystemDirectory.clear();
  // A path from the settings wins and is taken without a check that it exists; the guess under the
  // prefix is used only when that folder is there.
  if (ProfileLookup(text, "Paths", "WindowsDirectory", value, 4096) && !value.empty()) {
    env.WindowsDirectory = HomeExpanded(value);
  } else if (!prefix.empty() && fs::is_directory(prefix + "/drive_c/windows", ec)) {
    env.WindowsDirectory = prefix + "/drive_c/windows";
  }
  if (ProfileLookup(text, "Paths", "SystemDirectory", value, 4096) && !value.empty()) {
    env.SystemDirectory = HomeExpanded(value);
  } else if (!prefix.empty()) {
    // The first folder that exists is taken, so system comes before system32 when a prefix has
    // both.
    for (const char* sub : {"/drive_c/windows/system", "/drive_c/windows/system32"}) {
      if (fs::is_directory(prefix + sub, ec)) {
        env.SystemDirectory = prefix + sub;
        break;
      }
    }
  }

  env.Drives.clear();
  for (const std::string& key : ProfileKeys(text, "Drives")) {
    std::string k = key;
    // Both "C" and "C:" name a drive. The lookup below uses key, not k, because the file's own
    // spelling is what must match.
    if (k.size() == 2 && k[1] == ':') k.pop_back();
    if (k.size() != 1 || !std::isalpha(static_cast<unsigned char>(k[0]))) continue;
    if (!ProfileLookup(text, "Drives", key, value, 4096) || value.empty()) continue;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
    // "c" and "C:" are different keys to ProfileKeys but the same drive, so repeats are dropped by
    // letter. The first with a value stays.
    bool known = std::any_of(env.Drives.begin(), env.Drives.end(),
                             [&](const auto& d) { return d.first == letter; });
    if (!known) env.Drives.emplace_back(letter, HomeExpanded(value));
  }
}

void FillEnvironment(const Settings& s, EnvironmentPaths& env) {
  // Clears what an earlier call left, such as a LibraryPath when PATH is no longer set.
  env = EnvironmentPaths{};
  FillEnvironmentPaths(s, env);
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    env.LibraryPath = path;
    // Turns the list separator of PATH into the ';' used on Windows.
    std::replace(env.LibraryPath.begin(), env.LibraryPath.end(), ':', ';');
  }
  env.DataDirectory = ProgramDataDirectory();
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] != '\0') {
    env.StateDirectory = std::string(state) + "/korvalin";
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    env.StateDirectory = std::string(home) + "/.local/state/korvalin";
  }
}

int32_t AnalysisThreads(const Settings& s, int32_t given) {
  // A number below 1 means no choice was made: the argument comes first, then the Threads setting,
  // then the machine's own count. The first two are capped at 1024.
  if (given >= 1) return std::min(given, 1024);
  const int32_t setting = ReadSettingInt(s, "Options", "Threads", 0);
  if (setting >= 1) return std::min(setting, 1024);
  // hardware_concurrency may return 0 when the count is unknown, so at least one thread is given.
  return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace korvalin
