// A host for tests: keeps every call the engine makes as a line of text, and
// answers message boxes from a queue the test fills (default: OK / Ignore).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

class RecordingHost : public EngineHost {
 public:
  std::vector<std::string> calls;      // every call, in order
  std::vector<std::string> messages;   // "title|text" of every message box
  std::deque<MsgResult> answers;       // next answers for message boxes
  // Set UserBreak on this analysis after this many ProcessEvents calls (-1: never).
  Analysis* analysis = nullptr;
  long break_after_events = -1;
  long events = 0;

  MsgResult Message(const std::string& text, const std::string& title, MsgIcon,
                    MsgButtons buttons) override;
  void FileListAdd(const std::string& row, int32_t file) override;
  void FileListAppend(int32_t file, const std::string& text) override;
  void SetCounter(Counter which, int64_t value) override;
  void MarkBinaryFilesFound() override;
  void ShowProjectTitle(const std::string& title) override;
  void ShowPhase(const std::string& text) override;
  void ShowStep(const std::string& step) override;
  void GaugeStart(int64_t maximum) override;
  void GaugeAdd(int64_t value) override;
  void ShowProjectIcon(const std::vector<uint8_t>& picture) override;
  void ShowProcedures() override;
  void ProcessEvents() override;

  // The calls whose text begins with the prefix.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
};

}  // namespace korvalin
