// The desktop program's command line: switches and the project to open.
//
// Words are taken in order. A word beginning with "/" is a switch, compared
// without regard to case: /DEBUGWIN, /USEDEBUGWIN, /NOTMP32, /NOUSER32,
// /NOSHELL32, /NOCTL3D, /CTL3D; other switches are ignored. Any other word
// names the project file (the last one wins); it is made into a full path
// against the folder the program was started from. `--ini FILE` (or
// `--ini=FILE`) names the settings file; `--code-page N` the Windows code
// page of the project's text (engine/code_page.h); `--threads N` (or
// `--threads=N`) the number of threads the analysis uses, 1 or more (at
// most 1024 are used). Any other word beginning with "--" is an unknown
// option (Error), unless it names an existing file.
//
// On this platform a full path also begins with "/": a word that is not one
// of the switches and holds a second "/" (or names an existing file) is a
// path, not an unknown switch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

// The messages given where a switch forbids a function; the window shows them
// each time the function is asked for.
inline constexpr const char* kNoUser32Message =
    "/NOUSER32 option specified; quitting function AnsiToOEM";
inline constexpr const char* kNoShell32Message =
    "/NOSHELL32 option specified; quitting function ShellExt";

struct CommandLine {
  bool DebugWin = false;     // enables the debug window destination's menu entry
  bool UseDebugWin = false;  // selects the debug window destination (and enables it)
  bool NoTmp32 = false;      // accepted, no effect
  bool NoUser32 = false;     // ANSI to OEM conversion refused (kNoUser32Message)
  bool NoShell32 = false;    // opening files with their program refused (kNoShell32Message)
  bool NoCtl3D = false;      // accepted; the three-dimensional look needs nothing here
  bool Ctl3D = false;
  std::string ProjectFile;  // full path, or empty
  std::string IniFile;      // --ini FILE, or empty
  int CodePage = 0;         // --code-page N, or 0
  int32_t Threads = 0;      // --threads N, or 0
  std::vector<std::string> IgnoredSwitches;
  std::string Error;  // "--ini" without a file name, an unknown --code-page, "--threads"
                      // without a count, an unknown option
};

// `words` are the arguments after the program name.
CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::string& current_directory);

}  // namespace korvalin
