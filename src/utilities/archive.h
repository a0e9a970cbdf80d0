// Archiving a project's files: the rows of the Archive dialog and their
// selection, the list file, and the archiver command lines (ARJ, PKZIP).
//
// The list file is plain text, one line per selected row in list order, each
// the row's path converted from Windows-1252 to the DOS character set (CP850),
// lines ended by LF: the archivers that read it here (arj, 7z) are programs of
// this system, and arj takes a CR before the LF as part of the file name. A
// temporary list file is a new file made with mkstemp
// in the temporary folder ($TMPDIR or /tmp), named ARC<unique>.TMP; it stays
// after packing (the archiver, which is not waited for, reads it) and is
// removed when the program exits.
//
// Starting an archiver: the command text the user typed is split into words
// (blanks separate words; double quotes group a word holding blanks), then the
// archive path and the list path with its prefix ("!" for ARJ, "@" for PKZIP
// and programs that read list files the same way) are added, each as a single
// argument. No shell is involved. The program is started without waiting, on
// the program's own standard input and output (an archiver that asks, as
// "arj -q" asks before each file, asks there); its exit is collected in the
// background so that it leaves no zombie, and its result is not used.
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
  std::string Path;
  bool Selected = false;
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
  // -e ...), so that a program started without a terminal, as the desktop
  // program is, can still ask its questions; used when such a terminal
  // program is installed.
  bool InTerminal = false;
};

// The dialog's rows: one per line of the main window's file list, in its
// (sorted) order (FileListOrder), each the file's path as it stands on disk
// (its folders and name in the case found there, in Windows-1252); then, when a project
// is open, the project file, selected. A file row is selected, after phase 1 or 2 of the analysis,
// when the file is a source file or its extension is FRX or RES; before any
// analysis, when its extension is one of FRM, FRX, BAS, TXT, GLB, RES, CLS.
std::vector<ArchiveRow> ArchiveRows(const Analysis& a);
ArchiveModel NewArchiveModel(const Analysis& a);

// Adds the chosen files. A name with the extension LST is a list file: each of
// its lines that names something (blank lines and lines holding control
// characters are passed over) is combined with the list file's folder by
// CombinePath and added. A name that is already a row (exact text) is not
// added again; a new row is selected.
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

// Starts a program without a shell and without waiting. The program word is looked up in PATH when
// it holds no "/", first as typed, then ignoring case (the archivers' names were typed for a system
// that ignored case). False with the reason when it could not start.
bool StartProgram(const std::vector<std::string>& arguments, std::string* err = nullptr);

struct PackResult {
  std::string ListFile;                // "" when nothing was selected
  std::vector<std::string> Arguments;  // the command started
  bool Started = false;
  std::string Error;  // why the program did not start (not shown to the user)
};

// Packs the selected rows into `archive`: writes the list file, then starts
// the ARJ or PKZIP command on it. Nothing is started when no row is selected.
PackResult PackArchive(ArchiveModel& m, EngineHost& host, Archiver kind,
                       const std::string& archive);

}  // namespace korvalin
