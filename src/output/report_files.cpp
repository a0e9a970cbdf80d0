// The report files of the channel: opening, continuing and closing a text
// or Rich Text output file. The routing (output/channel.cpp) decides when.
#include "output/report_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "engine/atomic_file.h"
#include "engine/text_helpers.h"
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

namespace {

// Standard output's bytes go to the stream in pieces of about this size.
constexpr size_t kStdoutPieceBytes = size_t{1} << 16;

bool AllAscii(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts)
    if (!IsAscii(part)) return false;
  return true;
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string bytes;
  for (std::string_view part : parts) bytes.append(part);
  return bytes;
}

// The parts, joined, appended to `out` with every CR LF as LF (CrLfToLf).
void AppendWithLf(std::string& out, std::initializer_list<std::string_view> parts) {
  bool after_cr = false;  // the last byte appended is a CR of this piece
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (after_cr && part.front() == '\n') out.pop_back();
    size_t at = 0;
    for (size_t cr = part.find('\r'); cr != std::string_view::npos; cr = part.find('\r', at)) {
      const bool crlf = cr + 1 < part.size() && part[cr + 1] == '\n';
      out.append(part.substr(at, crlf ? cr - at : cr + 1 - at));
      at = cr + 1;
    }
    out.append(part.substr(at));
    after_cr = part.back() == '\r';
  }
}

}  // namespace

// Bytes to the open output file; standard output receives UTF-8 with the
// platform's LF line ends (a text file keeps its CR LF). The parts are one
// piece: converted as their joined bytes would be. Text that is all ASCII
// is the same in every page and in UTF-8, and is copied without a
// conversion.
void PutOutput(Channel& ch, std::initializer_list<std::string_view> parts) {
  if (ch.Atomic) {
    bool ok = true;
    if (IsDoubleByteCodePage(ch.CodePage) && !AllAscii(parts)) {
      ok = ch.Atomic->Write(ReportTextForFile(Joined(parts), ch.CodePage));
    } else {
      for (std::string_view part : parts) ok = ch.Atomic->Write(part) && ok;
    }
    if (!ok) ch.WriteFailed = true;
    return;
  }
  if (!ch.File || ch.WriteFailed) return;
  if (!ch.ToStdout) {
    const std::string out = ReportTextForFile(Joined(parts), ch.CodePage);
    if (std::fwrite(out.data(), 1, out.size(), ch.File.get()) != out.size()) {
      ch.WriteFailed = true;
      ch.WriteError = errno;
    }
    return;
  }
  if (AllAscii(parts)) {
    AppendWithLf(ch.PendingStdout, parts);
  } else {
    const std::string utf8 = ReportTextToUtf8(Joined(parts), ch.CodePage);
    AppendWithLf(ch.PendingStdout, {utf8});
  }
  if (ch.PendingStdout.size() >= kStdoutPieceBytes) FlushPendingOutput(ch);
}

void PutOutput(Channel& ch, std::string_view bytes) {
  PutOutput(ch, {bytes});
}

void FlushPendingOutput(Channel& ch) {
  if (ch.PendingStdout.empty()) return;
  if (ch.File && !ch.WriteFailed &&
      std::fwrite(ch.PendingStdout.data(), 1, ch.PendingStdout.size(), ch.File.get()) !=
          ch.PendingStdout.size()) {
    ch.WriteFailed = true;
    ch.WriteError = errno;
  }
  ch.PendingStdout.clear();
}

// Opens the report's file. A named file is written to a new file beside it
// that replaces it only once the report is complete (CloseOutputFile), so a
// kill or a full disk leaves the old file or the whole new one: an appended
// text file and a continued RTF report start with a copy of the old file's
// bytes (an RTF report's without its ending).
bool OpenOutputFile(Channel& ch, std::string* err) {
  FlushPendingOutput(ch);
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
  FlushPendingOutput(ch);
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
