// Analyses for the window tests, without Qt: a small table set built by hand,
// projects analysed through the engine, and their records found by name.
#pragma once

#include <string>

#include "engine/tables.h"

namespace korvalin {

// Files: 1 FORM1.FRM (module Form1), 2 UTIL.BAS (module Util), 3 KERNEL (a
// library). Procedures, in table order, as "name complexity/loop depth":
//   1 (declarations of form Form1) 40/0   declarations
//   2 Form_Load 1/0
//   3 Command1_Click 12/2
//   4 FillGrid 10/3
//   5 (declarations) 0/0                   declarations
//   6 ParseLine 25/1
//   7 parseHeader 3/0
//   8 Value [Property Get] 1/0
//   9 Value [Property Let] 2/0
//  10 Total2 4/0
//  11 alpha 12/0
//  12 "\xC4ndereWert" 1/0                  (A with diaeresis, Windows-1252)
//  13 GetTickCount 50/5                    DLL procedure of KERNEL
// The complexities of the declarations section and the DLL procedure are
// out of reach of a real analysis on purpose: the lists must leave them out.
Analysis HandBuiltAnalysis();

// Reads and analyses a project (a full path) through the engine. False when
// the project could not be read or the analysis did not complete.
bool AnalyseProject(const std::string& project_path, Analysis& a);
// A project of the bundled samples ("vb4/INVENTRY.VBP"). False when the
// engine could not read it or found no procedure.
bool AnalyseExample(const std::string& relative_path, Analysis& a);

// The file whose name (without folder) is `name`, or the procedure named
// `name`, whatever the case; 0 when there is none.
int32_t FileNamed(const Analysis& a, const std::string& name);
int32_t ProcNamed(const Analysis& a, const std::string& name);

}  // namespace korvalin
