// The report files of the channel: opening, continuing and closing a text
// or Rich Text output file. The routing (output/channel.cpp) decides when.
#include "output/report_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/atomic_file.h"
#include "output/rtf_writer.h"

namespace korvalin {

namespace {

// Where an existing RTF report is continued: the line feed before its
// closing "}}" line, so that the page break takes the old ending's place.
// npos when the text does not end like a Rich Text report.
size_t ContinuationPoint(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && std::strchr(" \t\r\n\x1a", text[end - 1]) && text[end - 1] != '\0') --end;
  if (end < 2 || text.compare(end - 2, 2, "}}") != 0) return std::string::npos;
  size_t at = end - 2;
  if (end > 2 && text[end - 3] == '\n') --at;
  return at;
}

// The whole of a file, or false with the system's reason; a missing file
// reads as empty.
bool ReadOldFile(const std::string& path, std::string& text, std::string* err) {
  text.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (errno == ENOENT) return true;
    *err = std::strerror(errno);
    return false;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool ok = !std::ferror(f);
  const int code = errno;
  std::fclose(f);
  if (!ok) *err = std::strerror(code);
  return ok;
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Bytes to the open output file; standard output receives UTF-8 with the
// platform's LF line ends (a text file keeps its CR LF).
void PutOutput(Channel& ch, const std::string& bytes) {
  if (ch.Atomic) {
    const bool marks = IsDoubleByteCodePage(ch.CodePage);
    if (!ch.Atomic->Write(marks ? ReportTextForFile(bytes, ch.CodePage) : bytes))
      ch.WriteFailed = true;
    return;
  }
  if (!ch.File || ch.WriteFailed) return;
  const std::string out = ch.ToStdout ? CrLfToLf(ReportTextToUtf8(bytes, ch.CodePage))
                                      : ReportTextForFile(bytes, ch.CodePage);
  if (std::fwrite(out.data(), 1, out.size(), ch.File.get()) != out.size()) {
    ch.WriteFailed = true;
    ch.WriteError = errno;
  }
}

// Opens the report's file. A named file is written to a new file beside it
// that replaces it only once the report is complete (CloseOutputFile), so a
// kill or a full disk leaves the old file or the whole new one: an appended
// text file and a continued RTF report start with a copy of the old file's
// bytes (an RTF report's without its ending).
bool OpenOutputFile(Channel& ch, std::string* err) {
  ch.File.reset();
  ch.Atomic.reset();
  ch.ToStdout = false;
  ch.WriteFailed = false;
  ch.WriteError = 0;
  if (ch.FileFormat == kFormatWrite) {
    ch.DisplayBuffer.clear();
    if (ch.OutputFileName.empty()) {
      *err = "No output file name was given.";
      return false;
    }
    return true;
  }
  if (ch.OutputFileName.empty()) {
    if (ch.FileFormat == kFormatText && ch.Destination == kDestFile) {
      ch.File.reset(stdout);
      ch.ToStdout = true;
      return true;
    }
    *err = "No output file name was given.";
    return false;
  }
  std::string old_text;
  const bool copy_old = !ch.ReplaceFile && IsRegularFile(ch.OutputFileName);
  if (copy_old && !ReadOldFile(ch.OutputFileName, old_text, err)) return false;
  size_t keep = old_text.size();
  if (ch.FileFormat == kFormatRtf && !old_text.empty()) {
    keep = ContinuationPoint(old_text);
    if (keep == std::string::npos) {
      *err = "The file does not end like a Rich Text report.";
      return false;
    }
  }
  auto writer = std::make_unique<AtomicFileWriter>();
  WriteFailure failure;
  if (!writer->Open(ch.OutputFileName, &failure)) {
    *err = failure.reason;
    return false;
  }
  ch.Atomic = std::move(writer);
  if (keep > 0) ch.Atomic->Write(std::string_view(old_text).substr(0, keep));
  if (ch.FileFormat == kFormatRtf)
    PutOutput(ch, keep > 0 ? RtfPageBreak() : RtfProlog(ch.UseWord, ch.CodePage));
  return true;
}

// Closes the output file, putting a named file in place; false (with the
// reason) when any write failed. A named file that failed is left as it was.
bool CloseOutputFile(Channel& ch, std::string* err) {
  bool ok = !ch.WriteFailed;
  int saved = ok ? 0 : (ch.WriteError != 0 ? ch.WriteError : EIO);
  if (ch.Atomic) {
    WriteFailure failure;
    if (!ch.Atomic->Commit(&failure) && ok) {
      ok = false;
      saved = failure.code;
    }
    ch.Atomic.reset();
  }
  if (ch.File) {
    std::FILE* f = ch.File.release();
    if (std::fflush(f) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    if (f != stdout && std::fclose(f) != 0 && ok) {
      ok = false;
      saved = errno;
    }
  }
  ch.ToStdout = false;
  if (!ok) *err = std::strerror(saved != 0 ? saved : EIO);
  return ok;
}

void OutputFileCloser::operator()(std::FILE* f) const {
  if (f && f != stdout) std::fclose(f);
}

}  // namespace korvalin
