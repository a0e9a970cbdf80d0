// Archiving a project's files: the rows of the Archive dialog and their
// selection, the list file, and the archiver command lines (ARJ, PKZIP).
//
// The list file is plain text, one line per selected row in list order, each
// the row's file as it is named on disk (UTF-8; a row the user added, as
// given, converted from the project's code page where it is not UTF-8),
// lines ended by LF: the archivers that read it here (arj, 7z) are programs of
// this system, which open the names as they stand, and arj takes a CR before
// the LF as part of the file name. A
// temporary list file is a new file made with mkstemp
// in the temporary folder ($TMPDIR or /tmp), named ARC<unique>.TMP; it stays
// after packing (the archiver, which is not waited for, reads it) and is
// removed when the program exits.
//
// Starting an archiver: the command text the user typed is split into words
// (blanks separate words; double quotes group a word holding blanks), then the
// archive path and the list path with its prefix ("!" for ARJ, "@" for PKZIP
// and programs that read list files the same way) are added, each as a single
// argument. No shell reads the user's words. Two ways:
//
// - In a terminal window (InTerminal, a display to open it on: DISPLAY or
//   WAYLAND_DISPLAY, and x-terminal-emulator is installed),
//   so that an archiver that asks, as "arj -q" asks before each file, can be
//   answered. Terminals differ in what follows their -e (xterm takes the
//   program and its arguments, xfce4-terminal one string it splits at
//   blanks), so the terminal gets one word: a launcher script, a new file
//   (mkstemps, mode 700) in the temporary folder named ARC<unique>.sh, that
//   removes itself, runs the archiver with each argument quoted for the
//   shell, and on a failure keeps the window open with the exit status. The
//   terminal is watched until the launcher has begun (it removes itself
//   first) and no longer: a terminal that ends before that with a status
//   other than 0 (no display it can open, an option it does not know, a
//   program it cannot run) is shown to the user with its last lines. A
//   terminal that hands the window to a server of its own ends at once with
//   status 0.
// - Otherwise the archiver runs without a terminal: without ARJ's query
//   option (-q, which asks on a terminal for every file), standard input
//   empty, its output collected; it is waited for, and a failure (exit
//   status not 0, a signal) is shown with the last lines it wrote.
//
// The Archive dialog (ui) holds an ArchiveModel and calls these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

struct ArchiveRow {
  std::string Path;  // for showing: in the project's code page where it can be
  bool Selected = false;
  std::string DiskPath;  // a file of the project found on disk: its path there (UTF-8)
};

constexpr const char* kTemporaryListFile = "(temporary)";
constexpr const char* kInitialARJCommand = "ARJ a -jm -q";
constexpr const char* kInitialZIPCommand = "PKZIP -ex -P ";

enum class Archiver { ARJ, PKZIP };

struct ArchiveModel {
  std::vector<ArchiveRow> FileList;
  std::string ARJCommand = kInitialARJCommand;
  std::string ZIPCommand = kInitialZIPCommand;
  std::string ListFile = kTemporaryListFile;  // "(temporary)" or the chosen list file
  bool ListFilesOnlyVisible = false;          // after a list file has been chosen
  bool NoUser32 = false;                      // the /NOUSER32 start-up switch
  // Start the archiver in a terminal window of its own (x-terminal-emulator
  // -e LAUNCHER), so that a program started without a terminal, as the
  // desktop program is, can still ask its questions; used when such a
  // terminal program is installed.
  bool InTerminal = false;
  int CodePage = 1252;  // the project's: the text of Path
};

// The dialog's rows: one per line of the main window's file list, in its
// (sorted) order (FileListOrder), each the file's path as it stands on disk
// (its folders and name in the case found there, in the project's code page,
// PathOnDisk; DiskPath the same path in UTF-8); then, when a project
// is open, the project file, selected. A file row is selected, after phase 1 or 2 of the analysis,
// when the file is a source file or its extension is FRX or RES; before any
// analysis, when its extension is one of FRM, FRX, BAS, TXT, GLB, RES, CLS.
std::vector<ArchiveRow> ArchiveRows(const Analysis& a);
ArchiveModel NewArchiveModel(const Analysis& a);

// Adds the chosen files. A name with the extension LST is a list file: each of
// its lines that names something (blank lines and lines holding control
// characters are passed over) is combined with the list file's folder by
// CombinePath and added. A name that is already a row (ignoring case, as
// every name of a file is matched) is not added again; a new row is selected.
void AddArchiveFiles(ArchiveModel& m, const EnvironmentPaths& env,
                     const std::vector<std::string>& names);

// The chosen list file ("&Select..."): ListFile shows it, "List files only"
// becomes visible.
void SelectListFile(ArchiveModel& m, const std::string& path);

// Windows-1252 to the DOS character set (CP850), with iconv. A byte without a
// DOS character becomes "?". With /NOUSER32 the conversion is refused: the
// message "/NOUSER32 option specified; quitting function AnsiToOEM" and an
// empty text.
std::string AnsiToOem(const std::string& text, bool no_user32, EngineHost& host);

// Writes the list file (the temporary one when ListFile is "(temporary)").
// Returns its path, or "" when no row is selected (an empty temporary file is
// removed) or the file cannot be written (the system's error text is shown).
std::string WriteListFile(ArchiveModel& m, EngineHost& host);

// The words of a typed command (blanks separate; "..." groups).
std::vector<std::string> SplitCommandWords(const std::string& command);
// The argument vector: the command's words, the archive path, and the list
// path behind "!" (ARJ) or "@" (PKZIP).
std::vector<std::string> ArchiverArguments(Archiver kind, const std::string& command,
                                           const std::string& archive,
                                           const std::string& list_file);
// The command line as text, for showing: command & " " & archive & " !" & list.
std::string ArchiverCommandLine(Archiver kind, const std::string& command,
                                const std::string& archive, const std::string& list_file);

// The command without ARJ's query option ("-q" or "/q", in any case): run
// without a terminal, nobody could answer it.
std::vector<std::string> WithoutQueryOption(const std::vector<std::string>& arguments);

// The launcher script that runs `arguments` in a terminal window (see above).
std::string TerminalLauncherScript(const std::vector<std::string>& arguments);

// Programs are started without a shell. The program word is looked up in
// PATH when it holds no "/", first as typed, then ignoring case (the
// archivers' names were typed for a system that ignored case).

// Runs a program without a shell and waits for it: standard input empty,
// standard output and error collected. `status` is its exit status (128 +
// the signal when one ended it), `last_lines` the last lines it wrote (at
// most `keep` of them). False with the reason when it could not start.
bool RunProgramAndWait(const std::vector<std::string>& arguments, int* status,
                       std::string* last_lines, int keep = 6, std::string* err = nullptr);

// Starts a terminal on the launcher (`arguments` end with it) and watches it
// until the launcher has begun (it is gone), the terminal has ended, or
// `patience_ms` have passed; its standard output and error are collected
// meanwhile, then read to their end in the background (and its exit
// collected there).
struct TerminalStart {
  bool Started = false;     // the terminal program runs (or ran)
  bool EndedFirst = false;  // it ended while the launcher was still there
  int ExitStatus = 0;       // when it ended: its exit status (128 + the signal)
  std::string LastLines;    // when it ended: the last lines it wrote
  std::string Error;        // why it could not start: "PROGRAM: reason"
};
TerminalStart StartTerminal(const std::vector<std::string>& arguments,
                            const std::string& launcher, int patience_ms = 10000);

struct PackResult {
  std::string ListFile;                // "" when nothing was selected
  std::vector<std::string> Arguments;  // the command started
  bool Started = false;
  bool InTerminal = false;  // handed to a terminal window (not waited for)
  bool Waited = false;      // run without a terminal and waited for
  int ExitStatus = 0;       // when waited for, or of a terminal that failed at once
  std::string LastLines;    // the end of the output of those
  std::string Error;        // why the program did not start or failed (also shown)
};

// Packs the selected rows into `archive`: writes the list file, then starts
// the ARJ or PKZIP command on it in a terminal window, or runs it without
// one and waits (see above). Nothing is started when no row is selected.
// A program that cannot start, one run without a terminal that fails, and a
// terminal that fails before the archiver begins in it, is shown to the
// user with its reason, its exit status and its last lines.
PackResult PackArchive(ArchiveModel& m, EngineHost& host, Archiver kind,
                       const std::string& archive);

}  // namespace korvalin
