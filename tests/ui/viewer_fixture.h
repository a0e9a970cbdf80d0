// A small VB4 project for the viewer tests, written into a temporary folder
// with CR LF line ends, and analysed through the whole engine.
//
// Procedures in table order:
//   Module1: 1 (declarations), 2 Main, 3 Alpha, 4 Beta, 5 Many
//   Module2: 6 (declarations), 7 Helper, 8 Tools, 9 Clock
//   CThing:  10 (declarations), 11 Value [Property Get], 12 Value [Property Let]
//   13 GetTickCount (DLL, library USER)
// Calls: Main -> Alpha; Alpha -> Beta, Helper (its call of itself is not
// kept); Beta -> Alpha, Helper; Helper -> Tools; Clock -> GetTickCount.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/engine_host.h"
#include "engine/project_reader.h"
#include "engine/tables.h"

namespace korvalin::viewer_test {

inline void WriteCrLf(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << "\r\n";
}

inline std::vector<std::string> Module1Lines() {
  std::vector<std::string> lines = {
      "Attribute VB_Name = \"Module1\"",  // header, not counted
      "Option Explicit",                  // 1
      "Public gCount As Integer",         // 2
      "Dim mTotal As Integer",            // 3
      "Const AMP = \"A&B\"",              // 4
      "Public gBig As Integer",           // 5
      "Public gJust As Integer",          // 6
      "",                                 // 7
      "Sub Main()",                       // 8
      "    Alpha",                        // 9
      "End Sub",                          // 10
      "",                                 // 11
      "Sub Alpha()",                      // 12
      "    Dim n As Integer",             // 13
      "    n = 1",                        // 14
      "    If n = 1 Then Beta",           // 15
      "\tgCount = n",                     // 16
      "    Alpha",                        // 17
      "    Helper",                       // 18
      "    Debug.Print AMP",              // 19
      "End Sub",                          // 20
      "",                                 // 21
      "Sub Beta()",                       // 22
      "    Alpha",                        // 23
      "    mTotal = mTotal + 1",          // 24
      "    Module2.Helper",               // 25
      "End Sub",                          // 26
      "",                                 // 27
      "Sub Many()",                       // 28
  };
  for (int i = 0; i < 60; ++i) lines.push_back("    gBig = 1");
  for (int i = 0; i < 51; ++i) lines.push_back("    gJust = 1");
  lines.push_back("End Sub");
  return lines;
}

inline bool WriteProject(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  WriteCrLf(dir / "Test.vbp", {"Module=Module1; Module1.bas", "Module=Module2; Module2.bas",
                               "Class=CThing; Thing.cls", "Startup=\"Sub Main\"", "Name=\"Test\""});
  WriteCrLf(dir / "Module1.bas", Module1Lines());
  WriteCrLf(dir / "Module2.bas",
            {"Attribute VB_Name = \"Module2\"", "Option Explicit",
             "Declare Function GetTickCount Lib \"User\" () As Long", "", "Public Sub Helper()",
             "    gCount = 2", "    Tools", "End Sub", "", "Sub Tools()", "End Sub", "",
             "Function Clock() As Long", "    Clock = GetTickCount()", "End Function"});
  WriteCrLf(dir / "Thing.cls",
            {"VERSION 1.0 CLASS", "BEGIN", "  MultiUse = -1  'True", "END",
             "Attribute VB_Name = \"CThing\"", "Option Explicit", "Private mValue As Integer", "",
             "Public Property Get Value() As Integer", "    Value = mValue", "End Property", "",
             "Public Property Let Value(ByVal v As Integer)", "    mValue = v", "End Property"});
  return true;
}

// A folder of this process's own: tests of one executable may run at once.
inline std::filesystem::path TempProjectDir(const char* name) {
  const char* base = std::getenv("KORVALIN_TEST_TMP");
  std::filesystem::path root = base ? base : std::filesystem::temp_directory_path();
  return root / (std::string("korvalin_viewers_") + name + "_" + std::to_string(getpid()));
}

// Writes and analyses the project. False when it could not be read.
inline bool AnalyseTestProject(Analysis& a, const char* name) {
  const std::filesystem::path dir = TempProjectDir(name);
  WriteProject(dir);
  NullHost host;
  ResetAnalysis(a);
  a.Env.DataDirectory = KORVALIN_SOURCE_DATA_DIR;
  a.ProjectInfo.ProjectPath = (dir / "Test.vbp").string();
  if (!ReadProjectFile(a, host)) return false;
  RunAnalysis(a, host);
  return true;
}

// The procedure named `name`, or the file of module `module` (exact case);
// 0 when there is none.
inline int32_t ProcNamed(const Analysis& a, const char* name) {
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (a.Procs[p].Name == name) return p;
  return 0;
}

inline int32_t FileOfModule(const Analysis& a, const char* module) {
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (a.Files[f].ModuleName == module) return f;
  return 0;
}

}  // namespace korvalin::viewer_test
