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

#include <string>

#include "output/channel.h"

namespace korvalin {

// Opens `ch.OutputFileName` for the channel's format (see above). False with
// the reason (the system's text, or what is wrong with the file) in `err`.
bool OpenOutputFile(Channel& ch, std::string* err);
// Bytes to the open output file; standard output receives UTF-8. A failed
// write is noted in `ch.WriteFailed`.
void PutOutput(Channel& ch, const std::string& bytes);
// Closes the output file; false (with the reason) when any write failed.
bool CloseOutputFile(Channel& ch, std::string* err);

}  // namespace korvalin
