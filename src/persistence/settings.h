// The settings file KORVALIN.INI: options, the last used folder, the printer
// font, the hypertext colours and the places of the windows.
//
// The file is a profile file in the Windows format and is read and written
// with the semantics of the Windows profile functions:
//   [Section]
//   Key=Value
// Section and key names are matched without regard to case; the first
// matching section and, inside it, the first matching key win. Lines that are
// not sections or keys (comments starting with ';', blank lines, anything
// else) are kept as they are when a key is written. A key that exists is
// rewritten in place; a new key is appended to its section after the
// section's last non-blank line; a missing section is appended at the end of
// the file. Values are trimmed, a pair of surrounding quotes is removed, and
// at most 100 characters of a value are read. Lines may end in CR LF or LF;
// lines the program adds end in CR LF.
//
// Every value is read when it is needed and written at once. A write
// replaces the whole file atomically (a temporary file beside it, then a
// rename), so a crash never leaves half a settings file. The file lives in
// $XDG_CONFIG_HOME/korvalin/ (default ~/.config/korvalin/) and is created,
// with its folder, on the first write; `--ini FILE` on either command line
// names another file. A missing, unreadable or malformed file gives the
// defaults; nothing is reported.
//
// This module also fits windows onto the screen (SaveWindowPosition,
// RestoreWindowPosition, as functions over plain geometry so that the
// windows and the tests share them) and fills the engine's view of the
// platform (FillEnvironment: the Windows and system folders, the drive
// letters, the library search path and the program's own folders), which
// both programs call before they open a project.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tables.h"

namespace korvalin {

// The settings file in use. The desktop program and the CLI each own one.
struct Settings {
  std::string Path;  // full path of the profile file
};

// $XDG_CONFIG_HOME/korvalin/KORVALIN.INI, else ~/.config/korvalin/KORVALIN.INI.
std::string DefaultSettingsPath();
// The settings named by `--ini FILE` (when not empty), else the default file.
Settings OpenSettings(const std::string& ini_option = "");

// ---- Profile file primitives ------------------------------------------------

// Values are read whole: a deep ProjectDirectory must not lose its end.
constexpr size_t kProfileValueWidth = std::string::npos;

// Looks a key up in the text of a profile file. True when found; `value` gets
// the trimmed value without surrounding quotes, cut to `max_chars`.
bool ProfileLookup(const std::string& text, const std::string& section, const std::string& key,
                   std::string& value, size_t max_chars = kProfileValueWidth);
// The key names of a section, in file order (first occurrence of each).
std::vector<std::string> ProfileKeys(const std::string& text, const std::string& section);
// The profile text with the key set to the value (see the rules above).
std::string ProfileWrite(const std::string& text, const std::string& section,
                         const std::string& key, const std::string& value);

// The same over a file. Reading a missing or unreadable file finds nothing.
std::string GetProfileString(const std::string& file, const std::string& section,
                             const std::string& key, const std::string& default_value);
// A signed decimal number at the start of the value; a value without one
// reads as 0; a missing or empty value gives the default.
int32_t GetProfileInt(const std::string& file, const std::string& section, const std::string& key,
                      int32_t default_value);
std::vector<std::string> GetProfileKeys(const std::string& file, const std::string& section);
// Writes atomically. False (with the reason in `err`) when the file exists
// but cannot be read (it is then left alone) or cannot be replaced.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, std::string* err = nullptr);

// ---- ReadSetting / WriteSetting ---------------------------------------------

// Defaults that make ReadSetting read a boolean.
inline constexpr const char* kBooleanTrue = "BOOLEAN_TRUE";
inline constexpr const char* kBooleanFalse = "BOOLEAN_FALSE";

struct SettingValue {
  enum class Kind { Boolean, Integer, Text };
  Kind kind = Kind::Text;
  bool Bool = false;
  int32_t Int = 0;
  std::string Text;
};

// The stored value; the default selects its kind:
//   "BOOLEAN_TRUE" / "BOOLEAN_FALSE": a boolean. The stored text is trimmed;
//     "0" and "false" (any case) read as false, any other non-empty text as
//     true; missing or empty gives the marker's value.
//   "ENUM  d, min TO max" (built by ReadSettingEnum): an integer with default
//     d; a value below min or above max gives d.
//   an integer ("9", "-1"): an integer with that default.
//   anything else: text (whole) with that default.
SettingValue ReadSetting(const Settings& s, const std::string& section, const std::string& key,
                         const std::string& default_value);
// The range default that ReadSetting understands: "ENUM  1, 0 TO 1".
std::string EnumDefault(int32_t default_value, int32_t minimum, int32_t maximum);
int32_t ReadSettingEnum(const Settings& s, const std::string& section, const std::string& key,
                        int32_t default_value, int32_t minimum, int32_t maximum);
bool ReadSettingBool(const Settings& s, const std::string& section, const std::string& key,
                     bool default_value);
int32_t ReadSettingInt(const Settings& s, const std::string& section, const std::string& key,
                       int32_t default_value);
std::string ReadSettingText(const Settings& s, const std::string& section, const std::string& key,
                            const std::string& default_value);
// A count that may pass 32 bits (a size in bytes): the stored decimal
// number when it is a whole positive number, else the default.
int64_t ReadSettingCount(const Settings& s, const std::string& section, const std::string& key,
                         int64_t default_value);
// A decimal number that may have a fraction ("8.5", a font size), with a
// point whatever the locale; a value that does not start with a number, or a
// missing one, gives the default.
double ReadSettingNumber(const Settings& s, const std::string& section, const std::string& key,
                         double default_value);
// The text a number is stored as: "8.5", "10".
std::string NumberSettingText(double value);

// Writes the value's text form. Line breaks in a value are turned into blanks
// (a value can never add lines of its own to the file).
bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  const std::string& value, std::string* err = nullptr);
bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  const char* value, std::string* err = nullptr);
bool WriteSetting(const Settings& s, const std::string& section, const std::string& key,
                  int32_t value, std::string* err = nullptr);
// A boolean in the form its key is stored in: [Output] Gray as 1/0;
// [Output] WinWord and [Printer] FontBold, FontItalic as True/False;
// [Options] EnhancedDisplay, the [Variables] Show* filters and the
// [Hypertext] Underline0..9 and StrikeOutDead10 keys as -1/0; any other key
// as True/False.
bool WriteSetting(const Settings& s, const std::string& section, const std::string& key, bool value,
                  std::string* err = nullptr);
std::string BooleanSettingText(const std::string& section, const std::string& key, bool value);
// Several keys of one section in one replacement of the file (a window's
// place, a dialog's options).
bool WriteSettings(const Settings& s, const std::string& section,
                   const std::vector<std::pair<std::string, std::string>>& values,
                   std::string* err = nullptr);

// ---- Window positions ---------------------------------------------------------

// A window's place and size, or an area of the screen, in the window
// system's units (twips in the settings file's tradition; the desktop
// program stores whatever unit it converts from consistently).
struct WindowGeometry {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};
bool operator==(const WindowGeometry& a, const WindowGeometry& b);

enum class WindowState { Normal, Minimized, Maximized };

// Writes [WindowPosition] name.Left and name.Top, and for a sizable window
// name.Width and name.Height; nothing unless the window is in its normal
// state (so a window closed while maximised keeps its previous place).
void SaveWindowPosition(const Settings& s, const std::string& form_name,
                        const WindowGeometry& window, WindowState state, bool sizable);
// Reads the saved place with the window's current values as defaults (the
// size only for a sizable window) and fits it onto `area` (the screen's
// available area, or an MDI parent's inner area).
WindowGeometry RestoreWindowPosition(const Settings& s, const std::string& form_name,
                                     const WindowGeometry& current, bool sizable,
                                     const WindowGeometry& area);
// A size larger than the area shrinks to the area; a window past the right
// or bottom edge moves left or up; it never starts left of or above the area.
WindowGeometry FitWindowToArea(WindowGeometry window, const WindowGeometry& area);

// ---- The platform's folders -------------------------------------------------

// Fills WindowsDirectory, SystemDirectory, Drives and WinePrefix:
//   [Paths] WindowsDirectory and SystemDirectory, else the Wine prefix's
//   drive_c/windows and its system folder (system, else system32) when they
//   exist, else none;
//   [Drives] X=folder for each letter given (the Wine prefix's dosdevices
//   links are followed by the path routines for the other letters).
// The Wine prefix is $WINEPREFIX, else ~/.wine, when that folder exists. A
// folder setting may start with "~/" for the home folder.
// Other fields of `env` are left as they are.
void FillEnvironmentPaths(const Settings& s, EnvironmentPaths& env);

// The whole environment of a run, the same for the desktop program and the
// CLI: `env` starts empty, then FillEnvironmentPaths, then
//   LibraryPath     $PATH, its ':' separators written as ';';
//   DataDirectory   the program's read-only data (engine/data_files.h);
//   StateDirectory  $XDG_STATE_HOME/korvalin, else ~/.local/state/korvalin
//                   (made when a file is first written there).
void FillEnvironment(const Settings& s, EnvironmentPaths& env);

// The number of threads the analysis uses: `given` on the command line when
// it is 1 or more, else [Options] Threads when that is 1 or more, else the
// number of processor cores; never more than 1024.
int32_t AnalysisThreads(const Settings& s, int32_t given);

}  // namespace korvalin
