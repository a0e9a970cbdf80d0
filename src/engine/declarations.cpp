#include "engine/declarations.h"

namespace korvalin {

// Filled in by the declaration parser (in progress).
void ProcessDLLProcs(Analysis&) {}
void SetIdentTypes(Analysis&) {}

}  // namespace korvalin
