// The CLI's engine host, the output channel's host when there is no window,
// and the one way the CLI opens a project.
//
// Messages the desktop program would show in a box go to standard error, one
// line each, prefixed by their kind ("error: ", "warning: ", "info: "); every
// question is answered with its default button.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"
#include "output/channel.h"
#include "output/headless_output_host.h"

namespace korvalin::cli {

// One message on one line of standard error: its kind ("error: ", "warning: "
// for an exclamation, "info: "), the UTF-8 text, and " (TITLE)" when a title
// is given (the channel's boxes carry the system's reason there). Line ends
// inside become blanks.
//
// Each line is held until the next one comes or the run ends
// (PrintGatheredMessages), so that a run that fails says so with "error: "
// even where its last message came from a box the desktop program shows as
// a warning.
void PrintMessageLine(MsgIcon icon, const std::string& text, const std::string& title = "");

// Writes the line held now (it will not end the run).
void ReleaseHeldMessage();

// A warning of the command line itself (not a box of the program): printed
// at once, counted for --strict.
void PrintWarning(const std::string& text);

// Writes the line held to standard error and returns `rc`. When the run
// fails (rc != 0) and no line was an error, the last line becomes one.
int PrintGatheredMessages(int rc);

// How many warnings the run gave (for --strict).
int WarningCount();

// Standard output: every command writes through these, so that a failed
// write is noticed at the end ("error: writing standard output: REASON").
void WriteStdout(std::string_view bytes);
// Flushes standard output; false (with the system's reason) when a write to
// it has failed at any time in the run.
bool FlushStdout(std::string* reason = nullptr);

// The engine host of the commands: a message shows its text, not its title,
// converted from the project's code page (set once the project file is read).
class CliHost : public NullHost {
 public:
  int code_page = 1252;
  // Set while one project of several is read (a group's member): every
  // message then starts with it ("ShapeLib.vbp: ..."), so that it says
  // which project it is about.
  std::string subject;
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override;
};

// The channel's host for a command: a display (plain or enhanced) is written
// to standard output, its lines ended by LF; there is no printer (it prints
// nothing), no editor and no dialog. `redirected` notes that the channel
// changed the destination by itself. Each command says how messages are
// shown.
class CliOutputHost : public HeadlessOutputHost {
 public:
  CliOutputHost() : HeadlessOutputHost("\n") {}
  bool redirected = false;
  int code_page = 1252;  // of the project's text, for standard output

  void ShowDisplay(int, const std::string& text) override;
  void DestinationChanged(int) override { redirected = true; }
};

// A report file format by its command-line name (text, write or rtf); false
// for any other name.
bool ReportFormatNamed(const std::string& name, OutputFormat& format);

// The one rule for every file or folder a command writes: the output itself
// may be new, the folder it goes in must exist. False (with "error: OPTION
// PATH: the folder F does not exist") otherwise.
bool OutputFolderExists(const std::string& option, const std::string& output);

// A new empty file beside `beside` (in the temporary folder when empty),
// removed when the value goes.
struct ScratchFile {
  std::string path;
  std::string reason;  // why Make failed
  bool Make(const std::string& beside);
  ~ScratchFile();
};

// --output - for a command that writes a file: the file is written into a
// scratch file, whose bytes then go to standard output as the file would hold
// them. Make prints the error when no scratch file can be made; Deliver
// copies the bytes (false, with the error printed, when they cannot be read).
struct StdoutFile {
  ScratchFile scratch;
  bool Make();
  bool Deliver();
};

// A command line a command cannot run: prints "error: TEXT" on standard
// error and returns 2, the exit code of a usage error.
int UsageError(const std::string& text);

// Whether `output` is the project file or a file the project names (the same
// file on disk, whatever the spelling). Unless `force`, that is refused with
// a message on standard error: true then, and the command exits 1.
bool RefuseToOverwriteProject(const Analysis& a, const std::string& output, bool force);

// The PROJECT argument's mistakes, in command-line words ("X is a folder;
// project files in it: ...", "not a .vbp, .mak or .anl file", "the saved
// analysis is damaged"), before the Open Project rules (which add .vbp or
// .mak to a name) see it. False once the error is printed.
bool ProjectArgumentUsable(const std::string& given);

// The file a NAME on the command line names: the first whose file name,
// else whose module name, is NAME (ignoring case; typed in UTF-8 or as the
// project's bytes); 0 when none.
int32_t FindFileNamed(const Analysis& a, const std::string& name);

// The procedure a NAME on the command line names: the first in table order
// whose name is NAME; MODULE.NAME or FILE.NAME (the module or file name of
// its file before the last ".") takes the first of that file. When
// procedures of several files bear the name (Form_Load, cmdOK_Click), a
// warning of `command` says which file's was taken and how to name another.
// Declarations sections are passed over when `skip_declarations`; 0 when
// none matches.
int32_t FindProcNamed(const Analysis& a, const std::string& name, const std::string& command,
                      bool skip_declarations = false);

// Opens the project named on the command line (resolved against the current
// folder) and runs the analysis. False when the project file could not be
// read (the message has gone to standard error). The warnings about the
// project start with host.subject when it is set.
bool LoadProjectForCli(const std::string& project_path, Analysis& a, CliHost& host);

// The document `korvalin-cli dump` prints (cli_dump.cpp), as one value, and
// written record by record (one record a line) as the command prints it.
// `relative` writes the paths relative to the project's folder (the
// project's own path as its file name), so that a moved checkout gives the
// same document.
struct DumpOptions {
  bool relative = false;
};
// The version of the document's layout, written as "LayoutVersion": raised
// when a key is renamed, removed or changes its meaning.
inline constexpr int kDumpLayoutVersion = 1;
nlohmann::ordered_json AnalysisJson(const Analysis& a, const DumpOptions& options = {});
void WriteAnalysisJson(std::ostream& out, const Analysis& a, const DumpOptions& options = {});

}  // namespace korvalin::cli
