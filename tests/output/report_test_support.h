// Helpers of the report tests: a small project built record by record, and a
// run of a report to the plain display whose text comes back as lines
// (footer removed).
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tables.h"
#include "output/channel.h"
#include "output/reports.h"
#include "support/recording_output_host.h"

namespace korvalin::testing_reports {

// Runs a report to display 1 and returns its lines without the footer (the
// two empty lines and the program line that EndReport adds), joined by "\n".
inline std::string RunReport(const std::function<void(Channel&, OutputHost&)>& report,
                             RecordingOutputHost* host_out = nullptr) {
  Channel ch;
  ch.Destination = kDestDisplay;
  RecordingOutputHost local;
  RecordingOutputHost& host = host_out ? *host_out : local;
  report(ch, host);
  std::string text = host.display_text[1];
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  if (lines.size() >= 3 && lines.back().rfind("Korvalin 3.0.05 (16-bit) - ", 0) == 0) {
    lines.resize(lines.size() - 3);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

inline std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// The heading block of the plain display: a rule, the two columns, an empty
// line.
inline std::vector<std::string> Heading(const std::string& first, const std::string& second = "") {
  return {std::string(60, '-'), first + "\t" + second, ""};
}

inline void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// A project of two source files and one library, built by hand:
//   1 FORM1.FRM    form Form1 (controls: Form Form1, Frame Frame1,
//                  CommandButton Command1 inside the frame), Option Explicit,
//                  MinButton, no icon
//   2 MODULE1.BAS  module without a module name, no Option Explicit
//   3 user.exe     the library of one Declare
// Procedures:
//   1 (declarations of form Form1)   f1
//   2 Form_Load                      f1  live  cc 1  calls 5
//   3 Command1_Click                 f1  live  cc 12 calls 5
//   4 (declarations)                 f2
//   5 DoWork    Public Function      f2  live  cc 57 calls 6
//   6 Helper                         f2  live  cc 3  calls 5
//   7 Unused                         f2  dead  cc 1
//   8 GetTickCount  DLL Public Function f3 dead
// Globals: 1 gCount Public Integer (read 2), 2 MAX_ITEMS Public Const 10
// (never used), 3 mName module-level variant (assigned once, never read).
// Locals: 1 i As Integer in DoWork (assigned 2, never read), 2 x ByRef in
// Helper (assigned, never read), 3 y ByVal in Helper (assigned, never read),
// 4 Index As Integer, parameter of Command1_Click (never read).
inline Analysis SmallProject() {
  Analysis a;
  a.ProjectInfo.ProjectPath = "/p/DEMO.MAK";
  a.ProjectInfo.Title = "DEMO";
  a.ProjectInfo.VBVersion = 3.0f;
  a.ProjectInfo.ModuleCount = 2;
  a.AnalysisPhase = 2;
  a.TotalBytes = 5000;

  FileRecord f1;
  f1.Path = "/p/FORM1.FRM";
  f1.IsSource = f1.IsForm = true;
  f1.ModuleName = f1.FormName = "Form1";
  f1.HasOptionExplicit = f1.HasMinButton = true;
  f1.CodeLines = 40;
  f1.FirstProc = 1;
  f1.FirstControl = 1;
  f1.LastControl = 3;
  f1.FirstModuleIdent = 3;
  f1.ModuleIdentCount = 1;
  f1.Uses = {2};
  FileRecord f2;
  f2.Path = "/p/MODULE1.BAS";
  f2.IsSource = true;
  f2.CodeLines = 20;
  f2.FirstProc = 4;
  f2.FirstModuleIdent = 1;
  f2.ModuleIdentCount = 2;
  f2.UsedBy = {1};
  f2.Uses = {3};
  FileRecord f3;
  f3.Path = "/win/system/user.exe";
  f3.IsDLL = true;
  f3.UsedBy = {2};
  a.Files = {FileRecord{}, f1, f2, f3};
  a.FileCount = 3;

  auto proc = [](const char* name, int32_t file, int32_t cc, bool live) {
    ProcRecord p;
    p.Name = name;
    p.FileIdx = file;
    p.Complexity = cc;
    p.IsLive = live;
    return p;
  };
  ProcRecord p1 = proc("(declarations of form Form1)", 1, 0, false);
  p1.IsDeclarations = true;
  ProcRecord p2 = proc("Form_Load", 1, 1, true);
  p2.Calls = {5};
  ProcRecord p3 = proc("Command1_Click", 1, 12, true);
  p3.Calls = {5};
  p3.FirstLocal = p3.LastLocal = 4;
  ProcRecord p4 = proc("(declarations)", 2, 0, false);
  p4.IsDeclarations = true;
  ProcRecord p5 = proc("DoWork", 2, 57, true);
  p5.IsGlobal = p5.IsFunction = true;
  p5.Calls = {6};
  p5.FirstLocal = p5.LastLocal = 1;
  ProcRecord p6 = proc("Helper", 2, 3, true);
  p6.Calls = {5};
  p6.FirstLocal = 2;
  p6.LastLocal = 3;
  ProcRecord p7 = proc("Unused", 2, 1, false);
  ProcRecord p8 = proc("GetTickCount", 3, 0, false);
  p8.IsDLL = p8.IsGlobal = p8.IsFunction = true;
  a.Procs = {ProcRecord{}, p1, p2, p3, p4, p5, p6, p7, p8};
  a.ProcCount = 8;

  DLLProcRecord d;
  d.ExportName = "GetTickCount";
  d.Proc = p8;
  d.DeclFile = 2;
  d.DeclText = "Declare Function GetTickCount Lib \"User\" () As Long";
  a.DLLProcs = {DLLProcRecord{}, d};
  a.DLLProcCount = 1;

  auto ident = [&a](const char* name, const char* type, int32_t file) {
    IdentRec i;
    i.Name = a.Texts.Store(name);
    i.TypeName = a.Texts.Store(type);
    i.FileIdx = file;
    return i;
  };
  IdentRec g1 = ident("gCount", "Integer", 2);
  g1.IsGlobal = true;
  g1.ReadCount = 2;
  IdentRec g2 = ident("MAX_ITEMS", "", 2);
  g2.IsGlobal = g2.IsConst = true;
  g2.NameSuffix = a.Texts.Store("10");
  IdentRec g3 = ident("mName", "", 1);
  g3.AssignCount = 1;
  a.GlobalIdents = {IdentRec{}, g1, g2, g3};
  a.GlobalIdentCount = 3;

  IdentRec l1 = ident("i", "Integer", 2);
  l1.ProcIdx = 5;
  l1.AssignCount = 2;
  IdentRec l2 = ident("x", "", 2);
  l2.ProcIdx = 6;
  l2.ParamKind = 1;
  l2.AssignCount = 1;
  IdentRec l3 = ident("y", "Long", 2);
  l3.ProcIdx = 6;
  l3.ParamKind = 2;
  l3.AssignCount = 1;
  IdentRec l4 = ident("Index", "Integer", 1);
  l4.ProcIdx = 3;
  l4.ParamKind = 2;
  a.LocalIdents = {IdentRec{}, l1, l2, l3, l4};
  a.LocalIdentCount = 4;

  // gCount is read from the form (reference from Command1_Click).
  a.Refs = {RefRecord{}, RefRecord{.Proc = 3, .Ident = 1, .IsLocal = 0, .IsRead = 1},
            RefRecord{.Proc = 5, .Ident = 1, .IsLocal = 0, .IsRead = 1}};
  a.RefCount = 2;

  auto control = [](const char* type, const char* name, int32_t level) {
    ControlRecord c;
    c.TypeName = type;
    c.Name = c.DisplayName = name;
    c.Level = level;
    return c;
  };
  a.Controls = {ControlRecord{}, control("Form", "Form1", 0), control("Frame", "Frame1", 1),
                control("CommandButton", "Command1", 2)};
  a.ControlCount = 3;
  return a;
}

}  // namespace korvalin::testing_reports
