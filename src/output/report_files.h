// The channel's report files (output/report_files.cpp), for the routing in
// output/channel.cpp only: the output file of a report is opened at
// BeginReport, receives the report's bytes and is closed at EndReport.
//
// A text file is appended to; a Rich Text file is continued (the new report
// starts on a new page over the old ending) or started with the prolog. A
// named file is written beside itself and put in place only when the report
// closes without a failed write. A Write file is collected in the display
// buffer and written whole at the end, so it opens nothing here. A text
// report without a file name goes to standard output.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "output/channel.h"

namespace korvalin {

// Opens `ch.OutputFileName` for the channel's format (see above). False with
// the reason (the system's text, or what is wrong with the file) in `err`.
bool OpenOutputFile(Channel& ch, std::string* err);
// Bytes to the open output file; standard output receives UTF-8 (held in
// `ch.PendingStdout` and written in large pieces). A failed write is noted in
// `ch.WriteFailed`. The parts of one call are one piece, converted as their
// joined bytes would be.
void PutOutput(Channel& ch, std::string_view bytes);
void PutOutput(Channel& ch, std::initializer_list<std::string_view> parts);
// Hands what standard output holds back to the stream: before a message is
// shown, so that a terminal or a pipe shared with the messages gets the
// report's text and its messages in their order, and before the file closes.
void FlushPendingOutput(Channel& ch);
// Closes the output file; false (with the reason) when any write failed.
bool CloseOutputFile(Channel& ch, std::string* err);

}  // namespace korvalin
