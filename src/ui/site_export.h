// File > "Export as web site...": asks for a folder, then writes the static
// web site of the analysed project (site/site_writer.h) with the hourglass
// and a progress dialog that can stop it, and says how it ended.
//
// Called by the main window (ui/project_window.h).
#pragma once

#include "engine/tables.h"
#include "output/reports.h"

class QWidget;

namespace korvalin {

// Requires: the analysis has finished (the menu item is enabled only then).
void ExportWebSite(QWidget* parent, Analysis& a, const ReportContext& ctx);

}  // namespace korvalin
