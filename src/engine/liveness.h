// Liveness and dead code: after phase 2, every procedure reachable through
// the recorded calls from the startup procedure or from an event handler is
// live; the others are dead, as are variables nobody reads.
#pragma once

#include <cstdint>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

// ---------------------------------------------------------------------------
// Liveness and dead code.

int32_t FindStartupProc(const Analysis& a);
bool IsEventHandler(const Analysis& a, int32_t proc);
void MarkLive(Analysis& a, EngineHost& host, int32_t proc);
void MarkLiveProcedures(Analysis& a, EngineHost& host);
bool IsDeadProc(const Analysis& a, int32_t proc);
// A variable, constant or parameter nobody reads; a by-reference parameter
// that is assigned is not dead (it hands a value back).
bool IsDeadIdent(const IdentRec& ident);

}  // namespace korvalin
