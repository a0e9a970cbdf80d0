// Opening a project: the "Open Project" dialog, the choice between a project
// file and a saved analysis, the check of a saved analysis's first line, and
// the analysis run that takes up-to-date files from it.
//
// The dialog itself belongs to the window; it is reached through
// OpenProjectHost so that the CLI and the tests open projects the same way.
// The dialog starts in [General] ProjectDirectory and that setting is saved
// again with the chosen file's folder (the program never changes its
// current folder for a dialog).
#pragma once

#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "persistence/saved_analysis.h"
#include "persistence/settings.h"

namespace korvalin {

// What the window's dialog is asked to show.
struct OpenProjectDialog {
  std::string Title = "Open Project";
  std::string DefaultExtension = "vbp";
  std::string Filter = "Project files|*.vbp;*.mak;*.vbg|All files|*.*";
  // The file and its folder must exist; the read-only box is hidden.
  int32_t Flags = 0x1804;
  std::string InitialDirectory;
};

class OpenProjectHost {
 public:
  virtual ~OpenProjectHost() = default;
  // Shows the dialog; the chosen full path, or empty when cancelled.
  virtual std::string ShowOpenProjectDialog(const OpenProjectDialog& dialog) = 0;
};

// [General] ProjectDirectory when that folder exists, else the folder the
// program was started from.
std::string ProjectDirectory(const Settings& s);
// Stores the folder of a chosen file as [General] ProjectDirectory.
void SaveProjectDirectory(const Settings& s, const std::string& chosen_file);

struct ProjectChoice {
  std::string ProjectFile;
  std::string AnalysisFile;  // set when an .anl was chosen
  bool UseSaved = false;
};

// The project file for a chosen name, by its extension in lower case:
// "anl" or none: the same path with ".vbp" when that file exists, else with
// ".mak"; an "anl" file becomes the analysis file and UseSaved is set. Any
// other extension: the chosen file is the project file.
ProjectChoice ChooseProjectFile(const std::string& chosen, bool use_saved = false);

// The code page of a project whose file has been read: the one the command
// line named (a.Env.CodePage), else the settings' [CodePages] entry whose key
// is the project file's full path ("/home/u/zebra/RAC.MAK=1250"), else the one
// its bytes show (DetectProjectCodePage), else Windows-1252. A number that is
// not a known code page is passed over.
int ChooseCodePage(const Analysis& a, const Settings& s);

// The code page of the project file `project_file` as opening it would choose
// it (ChooseCodePage; `env` gives the command line's page and the drives):
// the project is read quietly for its bytes. 0 when neither the command line
// nor the settings name a page and the project cannot be read. For the
// members of a Super Project, whose data files name no page.
int ChooseCodePageOfProject(const std::string& project_file, const EnvironmentPaths& env,
                            const Settings& s);

// Reads the project file (a.ProjectInfo.ProjectPath) with its names found on
// disk by the project's code page, and sets that page (ChooseCodePage) in
// ProjectInfo and in the file system. False when the file cannot be read.
bool ReadProjectInItsCodePage(Analysis& a, EngineHost& host, const Settings& s);

// A project read and ready to be analysed.
struct PreparedProject {
  ProjectChoice Choice;
  bool Cancelled = false;      // the dialog was cancelled: nothing changed
  bool ProjectRead = false;    // false: the project file could not be read
  SavedAnalysisSession Saved;  // Loading when a saved analysis is used
};

// Everything of OpenProject up to the analysis: the dialog when `file_name`
// is empty (`dialogs` may then not be null), the choice of files, the
// project file read (ReadProjectFile; `a.Env` is kept), its code page
// chosen (ChooseCodePage), and the saved
// analysis read when one was chosen and its header passes. A rejected
// header shows its message (exclamation, OK) and the project is analysed
// from its sources.
PreparedProject PrepareProject(Analysis& a, EngineHost& host, OpenProjectHost* dialogs,
                               const Settings& s, bool use_saved, const std::string& file_name);

// PrepareProject, then RunAnalysis with the saved analysis (or none).
// Returns false when the dialog was cancelled or the project could not be
// read; `prepared` (optional) gets the details and the run's counts.
bool OpenProject(Analysis& a, EngineHost& host, OpenProjectHost* dialogs, const Settings& s,
                 bool use_saved, const std::string& file_name, PreparedProject* prepared = nullptr);

}  // namespace korvalin
