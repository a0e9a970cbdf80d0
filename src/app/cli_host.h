// The CLI's engine host and the one way the CLI opens a project.
//
// Messages the desktop program would show in a box go to standard error, one
// line each, prefixed by their kind ("error: ", "warning: ", "info: "); every
// question is answered with its default button.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin::cli {

class CliHost : public NullHost {
 public:
  MsgResult Message(const std::string& text, const std::string& title, MsgIcon icon,
                    MsgButtons buttons) override;
};

// The platform's paths when no settings say otherwise: the Windows and system
// directories and drive letters of a Wine prefix ($WINEPREFIX, else ~/.wine,
// when it exists), no library path, the data folder beside the executable and
// the per-user state folder.
void FillEnvironmentDefaults(EnvironmentPaths& env);

// Opens the project named on the command line (resolved against the current
// folder) and runs the analysis. False when the project file could not be
// read (the message has gone to standard error).
bool LoadProjectForCli(const std::string& project_path, Analysis& a, CliHost& host);

// The document `korvalin-cli dump` prints (cli_dump.cpp), as one value, and
// written record by record (one record a line) as the command prints it.
nlohmann::ordered_json AnalysisJson(const Analysis& a);
void WriteAnalysisJson(std::ostream& out, const Analysis& a);

}  // namespace korvalin::cli
