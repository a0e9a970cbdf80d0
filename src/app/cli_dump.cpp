// korvalin-cli dump PROJECT: every table of the analysis as one JSON
// document on standard output.
//
// The top-level object starts with Program (the program and its version) and
// LayoutVersion (kDumpLayoutVersion), then holds ProjectInfo (an object), the tables Files,
// Procs, GlobalIdents, LocalIdents, PublicIdents, Refs, DLLProcs, Controls,
// GlobalProcIndex and FreqKeywords (arrays in table order, index 1 first),
// then AnalysisPhase, UserBreak, TotalLines and TotalBytes. Each record is an
// object keyed by its fields' names; texts are trimmed of trailing blanks and
// converted from the project's code page to UTF-8 (a project whose page is
// not Windows-1252 has "CodePage": N after LayoutVersion); index lists are arrays of numbers; a
// DLL record's procedure part is an object under "Proc". The keys and their
// order are the records' field lists (engine/record_fields.h). The command
// writes the document one record a line, straight from the tables into a
// buffer, with JSON's compact spelling (no tree is built per record); a
// large table is formatted in chunks on the analysis' threads and written in
// table order.
//
// The fields and tables that only VB5 and VB6 projects fill (ProjectName,
// ProjectType, Startup; a file's FormKind, IsExposed, Implements and Callbacks;
// IsFriend; IsWithEvents and EnumType; the Types and Events tables) are written for
// those projects only, so that a VB3 or VB4 project's document stays as it
// always was. A DLL record's procedure part has never carried IsFriend.
//
// With --relative the project's path and the files' paths are written
// relative to the project's folder, so that a moved checkout gives the same
// document.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string_view>
#include <thread>
#include <type_traits>

#include "app/cli_commands.h"
#include "app/cli_host.h"
#include "engine/code_page.h"
#include "engine/record_fields.h"
#include "engine/tables.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin::cli {

namespace {

using Json = nlohmann::ordered_json;

// Text of the project (in its code page; paths may begin with a UTF-8 host
// folder) as UTF-8.
std::string Text(std::string_view s, int code_page) {
  return MixedTextToUtf8(TrimRightView(s), code_page);
}

// The bytes of the document not yet written: a std::string's appending
// without its per-call bookkeeping (the document is millions of small
// pieces).
class OutBuffer {
 public:
  OutBuffer& operator+=(char c) {
    if (end_ == cap_) Grow(1);
    *end_++ = c;
    return *this;
  }
  OutBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void append(const char* s, size_t n) {
    if (static_cast<size_t>(cap_ - end_) < n) Grow(n);
    if (n > 0) std::memcpy(end_, s, n);
    end_ += n;
  }
  void reserve(size_t n) {
    if (static_cast<size_t>(cap_ - begin_) < n) Grow(n - size());
  }
  const char* data() const { return begin_; }
  size_t size() const { return static_cast<size_t>(end_ - begin_); }
  void clear() { end_ = begin_; }

 private:
  // Room for `more` bytes after the ones held.
  void Grow(size_t more) {
    const size_t held = size();
    const size_t wanted = std::max(held + more, 2 * static_cast<size_t>(cap_ - begin_));
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (held > 0) std::memcpy(bigger.get(), begin_, held);
    storage_ = std::move(bigger);
    begin_ = storage_.get();
    end_ = begin_ + held;
    cap_ = begin_ + wanted;
  }

  std::unique_ptr<char[]> storage_;
  char* begin_ = nullptr;
  char* end_ = nullptr;
  char* cap_ = nullptr;
};

// The JSON text of the document, appended to a buffer in the spelling of
// nlohmann's compact dump(): strings escaped as it escapes them (UTF-8 kept),
// numbers in decimal, floats as it writes them.
class JsonOut {
 public:
  OutBuffer buf;
  bool vb5 = false;  // a VB5/6 project: its fields are written
  int code_page = kDefaultCodePage;  // the project's
  std::filesystem::path base;  // --relative: the project's folder

  // The settings of another document's writer (not its bytes).
  void CopySettings(const JsonOut& other) {
    vb5 = other.vb5;
    code_page = other.code_page;
    base = other.base;
  }

  // A host path, relative to `base` when one is set.
  void Path(const std::string& stored) {
    const std::string text = cli::Text(stored, code_page);
    const std::filesystem::path p(text);
    if (base.empty() || text.empty() || !p.is_absolute()) {
      String(text);
      return;
    }
    const std::filesystem::path rel = p.lexically_normal().lexically_relative(base);
    String(rel.empty() ? text : rel.generic_string());
  }

  void Key(const char* name) {
    buf += '"';
    buf += name;
    buf += "\":";
  }
  // A key already spelled as `"name":`.
  void SpelledKey(std::string_view key) { buf.append(key); }
  void String(std::string_view utf8) {
    static const char* hex = "0123456789abcdef";
    buf += '"';
    // Runs of bytes that need no escape are copied whole.
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
      const char ch = utf8[i];
      const unsigned char c = static_cast<unsigned char>(ch);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      buf.append(utf8.substr(plain, i - plain));
      plain = i + 1;
      switch (c) {
        case '"':
          buf += "\\\"";
          break;
        case '\\':
          buf += "\\\\";
          break;
        case '\b':
          buf += "\\b";
          break;
        case '\f':
          buf += "\\f";
          break;
        case '\n':
          buf += "\\n";
          break;
        case '\r':
          buf += "\\r";
          break;
        case '\t':
          buf += "\\t";
          break;
        default:
          buf += "\\u00";
          buf += hex[c >> 4];
          buf += hex[c & 15];
      }
    }
    buf.append(utf8.substr(plain));
    buf += '"';
  }
  // Text that is all ASCII reads the same in every code page and in UTF-8:
  // it is written without a conversion.
  void Text(std::string_view stored) {
    const std::string_view trimmed = TrimRightView(stored);
    if (IsAscii(trimmed)) {
      String(trimmed);
    } else {
      String(cli::Text(stored, code_page));
    }
  }
  void Int(int64_t v) {
    if (v >= 0 && v < 10) {
      buf += static_cast<char>('0' + v);
      return;
    }
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    buf.append(digits, static_cast<size_t>(end - digits));
  }
  void Bool(bool v) {
    if (v) {
      buf.append("true", 4);
    } else {
      buf.append("false", 5);
    }
  }
  void Float(float v) { buf += Json(v).dump(); }
};

template <typename Record>
void PutObject(JsonOut& out, const Record& r, bool vb5_fields);

template <typename F>
void PutValue(JsonOut& out, const F& field, const typename F::RecordType& r) {
  using M = typename F::MemberType;
  const M& v = field.Of(r);
  if constexpr (std::is_same_v<M, std::string>) {
    using R = typename F::RecordType;
    constexpr bool file = std::is_same_v<R, FileRecord>;
    constexpr bool project = std::is_same_v<R, ProjectRecord>;
    if ((file && std::strcmp(field.name, "Path") == 0) ||
        (project && std::strcmp(field.name, "ProjectPath") == 0)) {
      out.Path(v);
    } else {
      out.Text(v);
    }
  } else if constexpr (std::is_same_v<M, TextRef>) {
    out.Text(v);
  } else if constexpr (std::is_same_v<M, bool>) {
    out.Bool(v);
  } else if constexpr (std::is_same_v<M, float>) {
    out.Float(v);
  } else if constexpr (std::is_integral_v<M>) {
    out.Int(v);
  } else if constexpr (std::is_same_v<M, std::vector<int32_t>>) {
    out.buf += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.buf += ',';
      out.Int(v[i]);
    }
    out.buf += ']';
    if (field.count_name != nullptr) {
      out.buf += ',';
      out.Key(field.count_name);
      out.Int(static_cast<int64_t>(v.size()));
    }
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    out.buf += '[';
    for (size_t i = 0; i < v.size(); ++i) {
      if (i > 0) out.buf += ',';
      out.Text(v[i]);
    }
    out.buf += ']';
  } else {
    static_assert(kIsRecord<M>);
    PutObject(out, v, false);
  }
}

// The keys of a record's fields, spelled `"name":`, in the order of its list.
template <typename Record>
const std::vector<std::string>& SpelledKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    ForEachField<Record>(
        [&](const auto& field) { k.push_back('"' + std::string(field.name) + "\":"); });
    return k;
  }();
  return keys;
}

// A record as one object, its fields in the order of its list.
template <typename Record>
void PutObject(JsonOut& out, const Record& r, bool vb5_fields) {
  const std::vector<std::string>& keys = SpelledKeys<Record>();
  out.buf += '{';
  bool first = true;
  size_t k = 0;
  ForEachField<Record>([&](const auto& field) {
    const std::string& key = keys[k++];
    if ((field.flags & kVB5Only) && !vb5_fields) return;
    if (!first) out.buf += ',';
    first = false;
    out.SpelledKey(key);
    PutValue(out, field, r);
  });
  out.buf += '}';
}

// The most threads that format the document (each holds a chunk's text).
constexpr int kMaxDumpThreads = 8;

// The buffer goes out whenever it holds this much, so that a large project's
// document never stands whole in memory.
constexpr size_t kFlushBytes = 1 << 16;

void Flush(std::ostream& stream, JsonOut& out) {
  stream.write(out.buf.data(), static_cast<std::streamsize>(out.buf.size()));
  out.buf.clear();
}

// Records first..last of a table, each after its separator (a line feed,
// with a comma after the first record).
template <typename Record>
void PutRecords(JsonOut& out, const std::vector<Record>& table, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    out.buf += i == 1 ? "\n" : ",\n";
    PutObject(out, table[static_cast<size_t>(i)], out.vb5);
  }
}

// Records a large table's thread formats at a time.
constexpr int32_t kChunkRecords = 2048;

// Records 1..count of a 1-based table, one a line. A large table is
// formatted in chunks on `threads` threads, a round of chunks at a time,
// and written in table order: the same bytes as one thread's.
template <typename Record>
void PutTable(std::ostream& stream, JsonOut& out, const char* name,
              const std::vector<Record>& table, int32_t count, int threads) {
  out.buf += ",\n\"";
  out.buf += name;
  out.buf += "\": [";
  const int32_t last =
      static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(table.size()) - 1));
  if (threads <= 1 || last < 2 * kChunkRecords) {
    for (int32_t i = 1; i <= last; ++i) {
      PutRecords(out, table, i, i);
      if (out.buf.size() >= kFlushBytes) Flush(stream, out);
    }
  } else {
    std::vector<JsonOut> parts(static_cast<size_t>(threads));
    for (JsonOut& part : parts) part.CopySettings(out);
    std::vector<std::exception_ptr> failures(parts.size());
    for (int64_t round = 1; round <= last; round += int64_t{kChunkRecords} * threads) {
      std::vector<std::thread> workers;
      for (size_t t = 0; t < parts.size(); ++t) {
        const int64_t first = round + static_cast<int64_t>(t) * kChunkRecords;
        if (first > last) break;
        const auto to = static_cast<int32_t>(std::min<int64_t>(last, first + kChunkRecords - 1));
        workers.emplace_back([&, t, first, to] {
          try {
            parts[t].buf.clear();
            PutRecords(parts[t], table, static_cast<int32_t>(first), to);
          } catch (...) {
            failures[t] = std::current_exception();
          }
        });
      }
      for (std::thread& w : workers) w.join();
      for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
      Flush(stream, out);
      for (size_t t = 0; t < workers.size(); ++t) Flush(stream, parts[t]);
    }
  }
  out.buf += "\n]";
}

}  // namespace

void WriteAnalysisJson(std::ostream& stream, const Analysis& a, const DumpOptions& options) {
  // The document is formatted on the analysis' threads.
  const int threads = std::clamp(a.Threads, 1, kMaxDumpThreads);
  JsonOut out;
  out.vb5 = IsVB5OrLater(a);
  out.code_page = a.ProjectInfo.CodePage;
  if (options.relative) {
    out.base = std::filesystem::path(Text(a.ProjectInfo.ProjectPath, out.code_page))
                   .lexically_normal()
                   .parent_path();
  }
  out.buf.reserve(kFlushBytes + 4096);
  out.buf += "{\n\"Program\": ";
  out.String(std::string("korvalin-cli ") + KORVALIN_VERSION);
  out.buf += ",\n\"LayoutVersion\": ";
  out.Int(kDumpLayoutVersion);
  if (out.code_page != kDefaultCodePage) {
    out.buf += ",\n\"CodePage\": ";
    out.Int(out.code_page);
  }
  out.buf += ",\n\"ProjectInfo\": ";
  PutObject(out, a.ProjectInfo, out.vb5);
  PutTable(stream, out, "Files", a.Files, a.FileCount, threads);
  PutTable(stream, out, "Procs", a.Procs, a.ProcCount, threads);
  PutTable(stream, out, "GlobalIdents", a.GlobalIdents, a.GlobalIdentCount, threads);
  PutTable(stream, out, "LocalIdents", a.LocalIdents, a.LocalIdentCount, threads);
  PutTable(stream, out, "PublicIdents", a.PublicIdents, a.PublicIdentCount, threads);
  PutTable(stream, out, "Refs", a.Refs, a.RefCount, threads);
  PutTable(stream, out, "DLLProcs", a.DLLProcs, a.DLLProcCount, threads);
  PutTable(stream, out, "Controls", a.Controls, a.ControlCount, threads);
  PutTable(stream, out, "GlobalProcIndex", a.GlobalProcIndex, a.GlobalProcCount, threads);
  if (out.vb5) {
    PutTable(stream, out, "Types", a.Types, a.TypeCount, threads);
    PutTable(stream, out, "Events", a.Events, a.EventCount, threads);
  }
  out.buf += ",\n\"FreqKeywords\": [";
  for (size_t i = 0; i < a.FreqKeywords.size(); ++i) {
    if (i > 0) out.buf += ',';
    out.Text(a.FreqKeywords[i]);
  }
  out.buf += "]";
  out.buf += ",\n\"AnalysisPhase\": ";
  out.Int(a.AnalysisPhase);
  out.buf += ",\n\"UserBreak\": ";
  out.Bool(a.UserBreak);
  out.buf += ",\n\"TotalLines\": ";
  out.Int(a.TotalLines);
  out.buf += ",\n\"TotalBytes\": ";
  out.Int(a.TotalBytes);
  out.buf += "\n}\n";
  Flush(stream, out);
}

Json AnalysisJson(const Analysis& a, const DumpOptions& options) {
  std::ostringstream text;
  WriteAnalysisJson(text, a, options);
  return Json::parse(text.str());
}

namespace {

// Standard output as a stream: every write goes through WriteStdout, so that
// a failed write is reported with the system's reason when the run ends.
class StdoutBuffer : public std::streambuf {
 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    WriteStdout(std::string_view(s, static_cast<size_t>(n)));
    return n;
  }
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) WriteStdout(std::string(1, static_cast<char>(c)));
    return traits_type::not_eof(c);
  }
};

}  // namespace

void RegisterDumpCommand(CLI::App& app) {
  auto project = std::make_shared<std::string>();
  auto options = std::make_shared<DumpOptions>();
  CLI::App* cmd = app.add_subcommand("dump", "Analyse a project and print every table as JSON");
  AddProjectArgument(cmd, *project);
  cmd->add_flag("--relative", options->relative,
                "paths relative to the project's folder (the same JSON after a move)");
  cmd->footer(
      "The document starts with \"Program\" (korvalin-cli and its version) and\n"
      "\"LayoutVersion\" (raised when a key is renamed, removed or changes meaning),\n"
      "then the tables, one record a line.\n\n"
      "Example:\n  korvalin-cli dump --relative examples/vb4/INVENTRY.VBP > inventry.json\n\n"
      "Exit status: 0 done, 1 the project could not be read, 2 usage error.");
  cmd->callback([project, options] {
    Analysis a;
    CliHost host;
    if (!LoadProjectForCli(*project, a, host)) {
      SetExitCode(1);
      return;
    }
    StdoutBuffer buffer;
    std::ostream out(&buffer);
    WriteAnalysisJson(out, a, *options);
    SetExitCode(0);  // standard output is checked when the run ends
  });
}

}  // namespace korvalin::cli
