// The engine's view of its host: the one interface through which the
// analysis reaches the outside world (message boxes, the main window's
// lists, counters, phase indicator and gauge, and the event loop).
//
// The desktop program implements it on its main window, the CLI on standard
// error, and tests with a recorder (tests/support/recording_host.h) that keeps
// every call as a line of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvalin {

enum class MsgIcon { None, Stop, Exclamation, Question, Information };
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, AbortRetryIgnore, RetryCancel };
enum class MsgResult { OK, Cancel, Yes, No, Abort, Retry, Ignore };

// The answer of a host with no one to ask: Ignore to Abort/Retry/Ignore (the
// work goes on), Yes to a Yes/No question, else OK (never Retry: nothing
// would change before the second try).
inline MsgResult HeadlessAnswer(MsgButtons buttons) {
  if (buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Ignore;
  if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
  return MsgResult::OK;
}

// The main window's counters that the analysis writes.
enum class Counter {
  AllFiles,
  SourceFiles,
  BinaryFiles,
  SourceLines,
  SourceSize,  // kilobytes
  Procedures,
  VarsAndConsts,
  LocalVarsAndConsts,
  Refs,
};

class EngineHost {
 public:
  virtual ~EngineHost() = default;

  // A message box; returns the button pressed. A host without a user answers
  // OK / Ignore (the CLI) or what a test told it to.
  virtual MsgResult Message(const std::string& text, const std::string& title,
                            MsgIcon icon, MsgButtons buttons) = 0;

  // Main window file list: a new row with the file's index as item data,
  // and a text appended to an existing row ("\tBinary" / "\tText").
  virtual void FileListAdd(const std::string& row, int32_t file) = 0;
  virtual void FileListAppend(int32_t file, const std::string& text) = 0;

  virtual void SetCounter(Counter which, int64_t value) = 0;
  // The binary-files counter and its caption turn red.
  virtual void MarkBinaryFilesFound() = 0;
  virtual void ShowProjectTitle(const std::string& title) = 0;
  // Phase indicator: "0/2", "1/2", "2/2".
  virtual void ShowPhase(const std::string& text) = 0;
  // The closing step under way ("ProcessDLLProcs", ...), for the status line.
  virtual void ShowStep(const std::string& step) = 0;

  // Progress gauge: a new scale (GaugeStart), a filled segment added.
  virtual void GaugeStart(int64_t maximum) = 0;
  virtual void GaugeAdd(int64_t value) = 0;

  // The project icon picture: the bytes of a picture file (icon, bitmap or
  // cursor as stored in an FRX), or empty for the default icon.
  virtual void ShowProjectIcon(const std::vector<uint8_t>& picture) = 0;

  // "showing procedures": the procedure table is final up to phase 1, the
  // window fills its procedure lists.
  virtual void ShowProcedures() = 0;

  // Let the user interface process its events. The host may set
  // Analysis::UserBreak from here (the Stop button). Must be cheap: the
  // engine calls it after every line.
  virtual void ProcessEvents() = 0;
};

// A host that does nothing and answers every message with HeadlessAnswer.
// Handy base for front ends and tests.
class NullHost : public EngineHost {
 public:
  MsgResult Message(const std::string&, const std::string&, MsgIcon,
                    MsgButtons buttons) override {
    return HeadlessAnswer(buttons);
  }
  void FileListAdd(const std::string&, int32_t) override {}
  void FileListAppend(int32_t, const std::string&) override {}
  void SetCounter(Counter, int64_t) override {}
  void MarkBinaryFilesFound() override {}
  void ShowProjectTitle(const std::string&) override {}
  void ShowPhase(const std::string&) override {}
  void ShowStep(const std::string&) override {}
  void GaugeStart(int64_t) override {}
  void GaugeAdd(int64_t) override {}
  void ShowProjectIcon(const std::vector<uint8_t>&) override {}
  void ShowProcedures() override {}
  void ProcessEvents() override {}
};

}  // namespace korvalin
