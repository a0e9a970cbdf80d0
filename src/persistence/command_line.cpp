/*
 * Turns the program's argument words into a CommandLine in a single pass from left to right. Each
 * word is tried as a named option, then as a slash switch, and what neither claims becomes the
 * project path. An option may take the next word as its value, which the loop then skips. A
 * mistake fills Error without stopping the pass, so a later mistake replaces an earlier message
 * and a later good word does not clear it.
 */
#include "persistence/command_line.h"

#include <charconv>
#include <algorithm>
#include <filesystem>

#include "engine/code_page.h"
#include "engine/tables.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::string FullPath(const std::string& word, const std::string& current_directory) {
  fs::path p(word);
  if (p.is_relative()) p = fs::path(current_directory) / p;
  // Works on the text alone, so the file need not exist and links are not resolved: "../x/RAC.MAK"
  // from /home/u/zebra gives /home/u/x/RAC.MAK.
  return p.lexically_normal().string();
}

// A thread count of 1 or more (a larger one than 1024 is 1024), or 0 when
// the text is none.
int32_t ThreadCount(const std::string& text) {
  if (text.empty()) return 0;
  int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    // Capping at each digit keeps n * 10 within 32 bits however long the text is: "5000" goes 5,
    // 50, 500, 1024.
    n = std::min(n * 10 + (c - '0'), 1024);
  }
  return n;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& words,
                             const std::string& current_directory) {
  CommandLine cl;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty()) continue;
    if (word == "--ini") {
      if (i + 1 < words.size()) {
        cl.IniFile = FullPath(words[++i], current_directory);
      } else {
        cl.Error = "--ini needs the name of a settings file.";
      }
      continue;
    }
    if (word.rfind("--ini=", 0) == 0) {
      cl.IniFile = FullPath(word.substr(6), current_directory);
      continue;
    }
    if (word == "--code-page" || word.rfind("--code-page=", 0) == 0) {
      std::string value;
      // "--code-page" is 11 characters, so a longer word has "=" at index 11 and its value from
      // index 12.
      if (word.size() > 11) {
        value = word.substr(12);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      }
      int n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      // The end test refuses trailing text such as "1250x"; an empty value already fails in ec.
      if (ec == std::errc() && end == value.data() + value.size() && IsKnownCodePage(n)) {
        cl.CodePage = n;
      } else {
        cl.Error =
            "--code-page needs a code page this program knows (874, 932, 936, 949, 950, "
            "1250 to 1258).";
      }
      continue;
    }
    if (word == "--threads" || word.rfind("--threads=", 0) == 0) {
      std::string value;
      if (word.size() > 9) {
        value = word.substr(10);
      } else if (i + 1 < words.size()) {
        value = words[++i];
      }
      cl.Threads = ThreadCount(value);
      if (cl.Threads == 0) cl.Error = "--threads needs a whole number of 1 or more.";
      continue;
    }
    // A word that begins like an option names no project, unless a file of
    // that name is there: an option the program does not know is a mistake
    // the user is told of.
    if (word.rfind("--", 0) == 0) {
      std::error_code ec;
      if (!fs::exists(FullPath(word, current_directory), ec)) {
        cl.Error = "unknown option " + word + " (korvalin --help lists the options).";
        continue;
      }
    }
    if (word[0] == '/') {
      const std::string sw = UpperCase(word);
      if (sw == "/DEBUGWIN") {
        cl.DebugWin = true;
        continue;
      }
      if (sw == "/USEDEBUGWIN") {
        cl.UseDebugWin = true;
        cl.DebugWin = true;
        continue;
      }
      if (sw == "/NOTMP32") {
        cl.NoTmp32 = true;
        continue;
      }
      if (sw == "/NOUSER32") {
        cl.NoUser32 = true;
        continue;
      }
      if (sw == "/NOSHELL32") {
        cl.NoShell32 = true;
        continue;
      }
      if (sw == "/NOCTL3D") {
        cl.NoCtl3D = true;
        continue;
      }
      if (sw == "/CTL3D") {
        cl.Ctl3D = true;
        continue;
      }
      std::error_code ec;
      // Only a word with no second slash that names nothing on disk is set aside as a switch;
      // "/home/u/RAC.MAK" goes on to be the project.
      if (word.find('/', 1) == std::string::npos && !fs::exists(word, ec)) {
        cl.IgnoredSwitches.push_back(word);
        continue;
      }
    }
    cl.ProjectFile = FullPath(word, current_directory);
  }
  return cl;
}

}  // namespace korvalin
