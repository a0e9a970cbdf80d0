// `korvalin --screenshot DIR [PROJECT]`: pictures of every window of the
// program on a project, for looking at the windows without clicking through
// them. Opens the project in the main window, waits for the analysis, then
// shows each window and dialog in turn (the detail windows on one file of
// each kind and on the project's longest names, the list and search
// dialogs, the call trees, the hypertext viewer, the tools) and writes a PNG
// of each into DIR. Every message box and file dialog is answered here, so
// the run needs nobody (QT_QPA_PLATFORM=offscreen or a virtual X server).
#pragma once

#include <QString>
#include <string>

namespace korvalin {

class ProjectWindow;

// Returns the program's exit status.
int RunScreenshots(ProjectWindow& w, const QString& dir, const std::string& project);

}  // namespace korvalin
