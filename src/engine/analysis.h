// RunAnalysis: both phases of the analysis over the project that
// ReadProjectFile entered, with liveness and metrics at the end.
#pragma once

#include <string>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// `saved_analysis` is the path of a saved analysis file to take unchanged
// files from, or empty.
void RunAnalysis(Analysis& a, EngineHost& host, const std::string& saved_analysis = "");

}  // namespace korvalin
