/*
 * Turns the engine's host calls into lines of text in calls, in the order they arrive, so a test
 * can compare them or pick them out by prefix. Message also returns an answer, and ProcessEvents
 * leaves no line: it counts, and can raise UserBreak on the attached analysis.
 */
#include "support/recording_host.h"

namespace korvalin {

MsgResult RecordingHost::Message(const std::string& text, const std::string& title, MsgIcon,
                                 MsgButtons buttons) {
  messages.push_back(title + "|" + text);
  calls.push_back("Message " + title + "|" + text);
  // A queued answer is returned whatever the buttons are, so a queued Yes also answers an OK box.
  // The defaults below apply only while the queue is empty.
  if (!answers.empty()) {
    MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  if (buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Ignore;
  if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel) return MsgResult::Yes;
  return MsgResult::OK;
}

void RecordingHost::FileListAdd(const std::string& row, int32_t file) {
  calls.push_back("FileListAdd " + std::to_string(file) + " " + row);
}
void RecordingHost::FileListAppend(int32_t file, const std::string& text) {
  calls.push_back("FileListAppend " + std::to_string(file) + " " + text);
}
void RecordingHost::SetCounter(Counter which, int64_t value) {
  calls.push_back("SetCounter " + std::to_string(static_cast<int>(which)) + " " + std::to_string(value));
}
void RecordingHost::MarkBinaryFilesFound() { calls.push_back("MarkBinaryFilesFound"); }
void RecordingHost::ShowProjectTitle(const std::string& title) { calls.push_back("ShowProjectTitle " + title); }
void RecordingHost::ShowPhase(const std::string& text) { calls.push_back("ShowPhase " + text); }
void RecordingHost::ShowStep(const std::string& step) { calls.push_back("ShowStep " + step); }
void RecordingHost::GaugeStart(int64_t maximum) { calls.push_back("GaugeStart " + std::to_string(maximum)); }
void RecordingHost::GaugeAdd(int64_t value) { calls.push_back("GaugeAdd " + std::to_string(value)); }
void RecordingHost::ShowProjectIcon(const std::vector<uint8_t>& picture) {
  calls.push_back("ShowProjectIcon " + std::to_string(picture.size()));
}
void RecordingHost::ShowProcedures() { calls.push_back("ShowProcedures"); }
void RecordingHost::ProcessEvents() {
  ++events;
  // With break_after_events at 3, the first two calls leave the flag alone and the third sets it.
  // Later calls set it again, even if it was cleared in between.
  if (analysis && break_after_events >= 0 && events >= break_after_events) analysis->UserBreak = true;
}

std::vector<std::string> RecordingHost::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> r;
  // A match at position 0 is a plain text prefix: "SetCounter 1" would also take "SetCounter 10
  // 5", so end the prefix with a space to select one number.
  for (const auto& c : calls)
    if (c.rfind(prefix, 0) == 0) r.push_back(c);
  return r;
}

}  // namespace korvalin
