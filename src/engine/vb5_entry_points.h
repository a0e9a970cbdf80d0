// The entry points that only VB5 and VB6 projects have: procedures that the
// project's own code never calls but that are called all the same, by the
// project's start-up object, by the objects that raise events, through an
// interface, by Windows (callbacks), or by the programs that use an ActiveX
// component. Liveness (resolution.h) asks these functions, for VB5/6
// projects only.
#pragma once

#include <cstdint>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// The procedure that the project file's Startup= names: "Sub Main" is the
// first Main of a standard module, a form's name (its module name) is that
// form's Form_Load (MDIForm_Load); "(None)" names none. Returns false when
// there is no Startup= value or it names no file of the project: the older
// rule then decides.
bool FindStartupProcOfVB5(const Analysis& a, int32_t& startup);

// Event procedures that VB5/6 add to those of forms and classes: the
// events of user controls, property pages, user documents and designers
// (UserControl_Paint, PropertyPage_ApplyChanges, AddinInstance_OnConnection,
// ...), handlers of the file's WithEvents variables (mSource_Changed), and
// the procedures of an interface the file implements (IShape_Area).
bool IsVB5EventHandler(const Analysis& a, int32_t proc);

// Marks live what is called from outside the project's code: the procedures
// named by AddressOf; the public members (Friend aside) of user controls and
// user documents; and in an ActiveX project (Type=OleDll, OleExe, Control)
// those of its public classes (VB_Exposed = True).
// Requires: phase 2 has finished (the call lists are complete).
void MarkVB5EntryPoints(Analysis& a, EngineHost& host);

}  // namespace korvalin
