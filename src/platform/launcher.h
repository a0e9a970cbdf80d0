// Starting other programs: a file with the program the desktop associates
// with it (xdg-open through Qt), and a command line started without a shell
// (split into words; a file name is passed as one argument, whatever it
// holds).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "output/output_host.h"

namespace korvalin {

// Opens the file with its associated program, without waiting. The file is
// never run itself, whatever its extension.
EditorStart OpenWithAssociatedProgram(const std::string& path, std::string* error_text);

// Starts `command_line` (split into words as a shell would, but no shell
// runs it) with `extra_args` appended as single arguments, without waiting.
bool StartCommand(const std::string& command_line, const QStringList& extra_args,
                  std::string* error_text);

// Splits a command line into words: blanks separate words, double quotes
// group them.
QStringList SplitCommandLine(const std::string& command_line);

// The folder of the program's read-only data (help pages, freqkeyw.txt):
// beside the executable, else the installed share folder (engine/data_files.h).
QString DataDirectory();

// The path of the help page for a context number (0: the contents page).
QString HelpPagePath(int context);

}  // namespace korvalin
