#include "persistence/saved_analysis.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <type_traits>

#include "engine/analysis.h"
#include "engine/atomic_file.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/record_fields.h"
#include "persistence/settings.h"

namespace korvalin {

namespace {

constexpr const char* kHeaderLine = "Analysis 2.1 Korvalin";
constexpr const char* kEndFile = "#END FILE";
constexpr const char* kEndFiles = "#END FILES";
constexpr const char* kStartRefs = "#START REFS";
constexpr const char* kEndRefs = "#END REFS";

// ---- Lines of fields ----------------------------------------------------------

class LineOut {
 public:
  explicit LineOut(char tag) { s_.push_back(tag); }
  LineOut& I(int64_t v) {
    s_ += ' ';
    s_ += std::to_string(v);
    return *this;
  }
  LineOut& B(bool v) { return I(v ? 1 : 0); }
  LineOut& F(float v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    s_ += ' ';
    s_ += buf;
    return *this;
  }
  LineOut& S(const std::string& t) {
    static const char* hex = "0123456789ABCDEF";
    s_ += " '";
    for (unsigned char c : t) {
      if (c <= 0x20 || c == '%' || c == 0x7F) {
        s_ += '%';
        s_ += hex[c >> 4];
        s_ += hex[c & 15];
      } else {
        s_ += static_cast<char>(c);
      }
    }
    return *this;
  }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

class LineIn {
 public:
  explicit LineIn(std::string_view line) {
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t sp = line.find(' ', pos);
      if (sp == std::string_view::npos) sp = line.size();
      tokens_.push_back(line.substr(pos, sp - pos));
      pos = sp + 1;
    }
    ok_ = !tokens_.empty() && tokens_[0].size() == 1;
  }
  char tag() const { return ok_ ? tokens_[0][0] : '\0'; }
  bool ok() const { return ok_; }
  // All fields read, none left over.
  bool done() const { return ok_ && next_ == tokens_.size(); }
  size_t left() const { return next_ < tokens_.size() ? tokens_.size() - next_ : 0; }

  int64_t I() {
    std::string_view t = Next();
    if (t.empty() || t.size() > 20) return Fail();
    size_t i = 0;
    bool neg = false;
    if (t[0] == '-') {
      neg = true;
      i = 1;
      if (t.size() == 1) return Fail();
    }
    int64_t v = 0;
    for (; i < t.size(); ++i) {
      if (t[i] < '0' || t[i] > '9') return Fail();
      if (v > (INT64_MAX - 9) / 10) return Fail();
      v = v * 10 + (t[i] - '0');
    }
    return neg ? -v : v;
  }
  int32_t I32() {
    int64_t v = I();
    if (v < INT32_MIN || v > INT32_MAX) return static_cast<int32_t>(Fail());
    return static_cast<int32_t>(v);
  }
  uint8_t U8() {
    int64_t v = I();
    if (v < 0 || v > 255) return static_cast<uint8_t>(Fail());
    return static_cast<uint8_t>(v);
  }
  bool B() {
    int64_t v = I();
    if (v != 0 && v != 1) Fail();
    return v == 1;
  }
  float F() {
    std::string t(Next());
    if (t.empty() || t.size() > 39) return static_cast<float>(Fail());
    char* end = nullptr;
    float v = std::strtof(t.c_str(), &end);
    if (end != t.c_str() + t.size()) return static_cast<float>(Fail());
    return v;
  }
  std::string S() {
    std::string_view t = Next();
    std::string out;
    if (t.empty() || t[0] != '\'') {
      Fail();
      return out;
    }
    out.reserve(t.size());
    for (size_t i = 1; i < t.size(); ++i) {
      if (t[i] != '%') {
        out += t[i];
        continue;
      }
      if (i + 2 >= t.size()) {
        Fail();
        return out;
      }
      int hi = Hex(t[i + 1]);
      int lo = Hex(t[i + 2]);
      if (hi < 0 || lo < 0) {
        Fail();
        return out;
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    return out;
  }

 private:
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  std::string_view Next() {
    if (!ok_ || next_ >= tokens_.size()) {
      ok_ = false;
      return {};
    }
    return tokens_[next_++];
  }
  int64_t Fail() {
    ok_ = false;
    return 0;
  }

  std::vector<std::string_view> tokens_;
  size_t next_ = 1;
  bool ok_ = true;
};

// ---- Index relocation ---------------------------------------------------------

// An index into a table is written relative to a range of records: 0 stays
// 0, base+1 .. base+count become 1 .. count. count < 0: written as it is.
struct Reloc {
  int32_t base = 0;
  int32_t count = -1;
  int32_t limit = 0;  // as-is indices must not pass this when read
};

struct Relocs {
  Reloc file, proc, global, local, control, type;
  // A VB5/6 project: the records carry the fields only such a project fills
  // (after every other field), and its sections hold Y and E lines.
  bool vb5 = false;
};

class Encoder {
 public:
  explicit Encoder(const Relocs& r) : r_(r) {}
  bool ok = true;
  int64_t File(int32_t v) { return Enc(r_.file, v); }
  int64_t Proc(int32_t v) { return Enc(r_.proc, v); }
  int64_t Global(int32_t v) { return Enc(r_.global, v); }
  int64_t Local(int32_t v) { return Enc(r_.local, v); }
  int64_t Control(int32_t v) { return Enc(r_.control, v); }
  int64_t Type(int32_t v) { return Enc(r_.type, v); }
  bool VB5() const { return r_.vb5; }

 private:
  int64_t Enc(const Reloc& r, int32_t v) {
    if (r.count < 0 || v == 0) return v;
    if (v > r.base && v <= r.base + r.count) return v - r.base;
    ok = false;
    return 0;
  }
  Relocs r_;
};

class Decoder {
 public:
  explicit Decoder(const Relocs& r) : r_(r) {}
  bool ok = true;
  int32_t File(int64_t v) { return Dec(r_.file, v); }
  int32_t Proc(int64_t v) { return Dec(r_.proc, v); }
  int32_t Global(int64_t v) { return Dec(r_.global, v); }
  int32_t Local(int64_t v) { return Dec(r_.local, v); }
  int32_t Control(int64_t v) { return Dec(r_.control, v); }
  int32_t Type(int64_t v) { return Dec(r_.type, v); }
  bool VB5() const { return r_.vb5; }

 private:
  int32_t Dec(const Reloc& r, int64_t v) {
    if (v == 0) return 0;
    if (r.count < 0) {
      if (v > 0 && v <= r.limit) return static_cast<int32_t>(v);
    } else if (v > 0 && v <= r.count) {
      return static_cast<int32_t>(r.base + v);
    }
    ok = false;
    return 0;
  }
  Relocs r_;
};

Relocs AsIs(const Analysis& a) {
  Relocs r;
  r.file.limit = a.FileCount;
  r.proc.limit = a.ProcCount;
  r.global.limit = a.GlobalIdentCount;
  r.local.limit = a.LocalIdentCount;
  r.control.limit = a.ControlCount;
  r.type.limit = a.TypeCount;
  r.vb5 = IsVB5OrLater(a);
  return r;
}

// ---- Records as lines -------------------------------------------------------

// A record's line is its field list (engine/record_fields.h) in order:
// fields marked kNotSaved are left out, those marked kSavedLast come after
// the others and only when `with_last` is set, and a VB5/6 project's fields
// (kVB5Only) come last, for such a project only. Indices go through the
// encoder; `local` says which identifier table an identifier record's own
// index (OrigIndex) points into.

int64_t EncodeIndex(Encoder& e, IndexOf index, bool local, int32_t v) {
  switch (index) {
    case IndexOf::None:
      return v;
    case IndexOf::File:
      return e.File(v);
    case IndexOf::Proc:
      return e.Proc(v);
    case IndexOf::Global:
      return e.Global(v);
    case IndexOf::Local:
      return e.Local(v);
    case IndexOf::Control:
      return e.Control(v);
    case IndexOf::Type:
      return e.Type(v);
    case IndexOf::Own:
      return local ? e.Local(v) : e.Global(v);
  }
  return v;
}

int32_t DecodeIndex(Decoder& d, IndexOf index, bool local, LineIn& in) {
  switch (index) {
    case IndexOf::None:
      return in.I32();
    case IndexOf::File:
      return d.File(in.I());
    case IndexOf::Proc:
      return d.Proc(in.I());
    case IndexOf::Global:
      return d.Global(in.I());
    case IndexOf::Local:
      return d.Local(in.I());
    case IndexOf::Control:
      return d.Control(in.I());
    case IndexOf::Type:
      return d.Type(in.I());
    case IndexOf::Own:
      return local ? d.Local(in.I()) : d.Global(in.I());
  }
  return in.I32();
}

template <typename Record>
void PutRecord(LineOut& out, Encoder& e, const Record& r, bool with_last = true,
               bool local = false);
template <typename Record>
bool GetRecord(LineIn& in, Decoder& d, Record& r, bool with_last = true, bool local = false);

template <typename F>
void PutField(LineOut& out, Encoder& e, const F& field, const typename F::RecordType& r,
              bool local) {
  using M = typename F::MemberType;
  const M& v = field.Of(r);
  if constexpr (std::is_same_v<M, std::string>) {
    out.S(v);
  } else if constexpr (std::is_same_v<M, bool>) {
    out.B(v);
  } else if constexpr (std::is_same_v<M, float>) {
    out.F(v);
  } else if constexpr (std::is_same_v<M, uint8_t>) {
    out.I(v);
  } else if constexpr (std::is_same_v<M, int32_t>) {
    out.I(EncodeIndex(e, field.index, local, v));
  } else if constexpr (std::is_same_v<M, std::vector<int32_t>>) {
    out.I(static_cast<int64_t>(v.size()));
    for (int32_t x : v) out.I(EncodeIndex(e, field.index, local, x));
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    out.I(static_cast<int64_t>(v.size()));
    for (const std::string& x : v) out.S(x);
  } else {
    static_assert(kIsRecord<M>);
    PutRecord(out, e, v);
  }
}

// False only where reading cannot go on (a list whose length does not fit);
// any other bad value shows in `in.ok()` or `d.ok`.
template <typename F>
bool GetField(LineIn& in, Decoder& d, const F& field, typename F::RecordType& r, bool local) {
  using M = typename F::MemberType;
  M& v = field.Of(r);
  if constexpr (std::is_same_v<M, std::string>) {
    v = in.S();
  } else if constexpr (std::is_same_v<M, bool>) {
    v = in.B();
  } else if constexpr (std::is_same_v<M, float>) {
    v = in.F();
  } else if constexpr (std::is_same_v<M, uint8_t>) {
    v = in.U8();
  } else if constexpr (std::is_same_v<M, int32_t>) {
    v = DecodeIndex(d, field.index, local, in);
  } else if constexpr (std::is_same_v<M, std::vector<int32_t>> ||
                       std::is_same_v<M, std::vector<std::string>>) {
    int64_t n = in.I();
    if (!in.ok() || n < 0 || static_cast<size_t>(n) > in.left()) return false;
    v.clear();
    v.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<M, std::vector<int32_t>>) {
        v.push_back(DecodeIndex(d, field.index, false, in));
      } else {
        v.push_back(in.S());
      }
    }
    return in.ok();
  } else {
    static_assert(kIsRecord<M>);
    return GetRecord(in, d, v);
  }
  return true;
}

// The three groups of a line, in the order they are written.
enum class Group { Main, Last, VB5 };

constexpr bool InGroup(uint8_t flags, Group g) {
  if (flags & kNotSaved) return false;
  if (flags & kVB5Only) return g == Group::VB5;
  if (flags & kSavedLast) return g == Group::Last;
  return g == Group::Main;
}

template <typename Record>
void PutRecord(LineOut& out, Encoder& e, const Record& r, bool with_last, bool local) {
  for (Group g : {Group::Main, Group::Last, Group::VB5}) {
    if ((g == Group::Last && !with_last) || (g == Group::VB5 && !e.VB5())) continue;
    ForEachField<Record>([&](const auto& field) {
      if (InGroup(field.flags, g)) PutField(out, e, field, r, local);
    });
  }
}

template <typename Record>
bool GetRecord(LineIn& in, Decoder& d, Record& r, bool with_last, bool local) {
  bool ok = true;
  for (Group g : {Group::Main, Group::Last, Group::VB5}) {
    if ((g == Group::Last && !with_last) || (g == Group::VB5 && !d.VB5())) continue;
    ForEachField<Record>([&](const auto& field) {
      if (ok && InGroup(field.flags, g)) ok = GetField(in, d, field, r, local);
    });
  }
  return ok && in.ok() && d.ok;
}

// The lines of records first..last of a table, each tagged and handed to
// `take` (a section's lines, the fingerprint).
template <typename Record, typename Take>
void RecordLines(char tag, Encoder& e, const std::vector<Record>& table, int64_t first,
                 int64_t last, bool local, Take take) {
  for (int64_t i = first; i <= last; ++i) {
    LineOut l(tag);
    PutRecord(l, e, table[static_cast<size_t>(i)], true, local);
    take(l.str());
  }
}

// The context a file is parsed in: the project record and where the
// platform's folders are.
std::string ContextLine(const ProjectRecord& p, const EnvironmentPaths& env) {
  LineOut out('I');
  Relocs as_is;
  Encoder e(as_is);
  PutRecord(out, e, p);
  out.S(env.WindowsDirectory)
      .S(env.SystemDirectory)
      .S(env.WinePrefix)
      .S(env.LibraryPath)
      .I(static_cast<int64_t>(env.Drives.size()));
  for (const auto& d : env.Drives) out.S(std::string(1, d.first)).S(d.second);
  return out.str();
}

std::string ContextLine(const Analysis& a) {
  return ContextLine(a.ProjectInfo, a.Env);
}

// ---- Fingerprint ------------------------------------------------------------

class Fingerprint {
 public:
  // Eight bytes at a time into two independent 64-bit states; the length
  // of each piece goes in too, so that pieces cannot run into each other.
  void Add(std::string_view piece) {
    const char* p = piece.data();
    size_t n = piece.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      Mix(w);
    }
    uint64_t tail = 0;
    if (n > i) std::memcpy(&tail, p + i, n - i);
    Mix(tail);
    Mix(static_cast<uint64_t>(n) ^ 0xa5a5a5a5a5a5a5a5ULL);
  }
  std::string Hex() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(h1_),
                  static_cast<unsigned long long>(h2_));
    return buf;
  }

 private:
  void Mix(uint64_t w) {
    h1_ = (h1_ ^ w) * 0x9e3779b97f4a7c15ULL;
    h1_ ^= h1_ >> 29;
    h2_ = (h2_ + w) * 0xc2b2ae3d27d4eb4fULL;
    h2_ = (h2_ << 31) | (h2_ >> 33);
  }
  uint64_t h1_ = 0xcbf29ce484222325ULL;
  uint64_t h2_ = 0x84222325cbf29ce4ULL;
};

// The check line closing a section or a block of references: a fingerprint
// of its heading and every line, so that a changed byte is noticed.
std::string Checksum(std::string_view heading, const std::vector<std::string>& lines) {
  Fingerprint fp;
  fp.Add(heading);
  for (const std::string& line : lines) fp.Add(line);
  return fp.Hex();
}

// ---- Small helpers ----------------------------------------------------------

TableSizes SizesOf(const Analysis& a) {
  TableSizes t;
  t.Files = a.FileCount;
  t.Procs = a.ProcCount;
  t.GlobalIdents = a.GlobalIdentCount;
  t.LocalIdents = a.LocalIdentCount;
  t.Controls = a.ControlCount;
  t.DLLProcs = a.DLLProcCount;
  t.GlobalProcs = a.GlobalProcCount;
  t.Refs = a.RefCount;
  t.Types = a.TypeCount;
  t.Events = a.EventCount;
  t.TotalLines = a.TotalLines;
  t.TotalBytes = a.TotalBytes;
  return t;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return lines;
}

std::string PathKey(const std::string& path) {
  return LowerCase(path);
}

// `"path",time,size`, a quote inside the path doubled.
std::string SectionHeading(const std::string& path, int64_t mtime, int64_t size) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"') out += '"';
    out += c;
  }
  out += "\",";
  out += FormatFileTime(mtime);
  out += ',';
  out += std::to_string(size);
  return out;
}

bool ParseSectionHeading(std::string_view line, std::string& path, int64_t& mtime, int64_t& size) {
  if (line.empty() || line[0] != '"') return false;
  path.clear();
  size_t i = 1;
  for (;; ++i) {
    if (i >= line.size()) return false;
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        path += '"';
        ++i;
        continue;
      }
      break;
    }
    path += line[i];
  }
  ++i;
  if (i >= line.size() || line[i] != ',') return false;
  std::string_view rest = line.substr(i + 1);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  if (!ParseFileTime(std::string(rest.substr(0, comma)), mtime)) return false;
  std::string_view sz = rest.substr(comma + 1);
  if (sz.empty() || sz.size() > 18) return false;
  size = 0;
  for (char c : sz) {
    if (c < '0' || c > '9') return false;
    size = size * 10 + (c - '0');
  }
  return true;
}

}  // namespace

// ---- Header, names, times ---------------------------------------------------

double LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

AnalysisHeader CheckAnalysisHeader(const std::string& first_line) {
  auto is_sep = [](char c) { return c == ' ' || c == '\n' || c == '-'; };
  size_t sep = 0;
  while (sep < first_line.size() && !is_sep(first_line[sep])) ++sep;
  std::string first = Trim(first_line.substr(0, sep));
  // A line read whole may still carry its carriage return.
  while (!first.empty() && (first.back() == '\r' || first.back() == '\t')) first.pop_back();
  if (first != "Analysis") return AnalysisHeader::Corrupt;
  std::string second;
  if (sep < first_line.size()) {
    size_t end = sep + 1;
    while (end < first_line.size() && !is_sep(first_line[end])) ++end;
    second = first_line.substr(sep + 1, end - sep - 1);
  }
  if (LeadingNumber(second) < 2.1) return AnalysisHeader::OldVersion;
  return AnalysisHeader::Valid;
}

std::string AnalysisFileFor(const std::string& project_path) {
  size_t slash = project_path.find_last_of('/');
  size_t dot = project_path.find_last_of('.');
  std::string base = project_path;
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    base = project_path.substr(0, dot);
  }
  return ResolveExistingPath(base + ".anl");
}

std::string FormatFileTime(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

bool ParseFileTime(const std::string& text, int64_t& seconds) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h,
                                       &mi, &s, &tail) != 6) {
    return false;
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  seconds = static_cast<int64_t>(timegm(&tm));
  return FormatFileTime(seconds) == text;
}

// ---- Loading ------------------------------------------------------------------

bool LoadSavedAnalysisText(const std::string& text, SavedAnalysisSession& s, std::string* err) {
  s.Loading = false;
  s.Sections.clear();
  s.SectionByPath.clear();
  s.RefsAvailable = false;
  s.RefsByFile.clear();
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) {
    if (err) *err = kAnalysisCorruptMessage;
    return false;
  }
  AnalysisHeader h = CheckAnalysisHeader(std::string(lines[0]));
  if (h != AnalysisHeader::Valid) {
    if (err)
      *err = h == AnalysisHeader::Corrupt ? kAnalysisCorruptMessage : kAnalysisOldVersionMessage;
    return false;
  }
  s.Loading = true;

  size_t i = 1;
  bool files_ended = false;
  while (i < lines.size()) {
    if (lines[i] == kEndFiles) {
      files_ended = true;
      ++i;
      break;
    }
    SavedFileSection section;
    bool heading = ParseSectionHeading(lines[i], section.Path, section.ModTime, section.Size);
    size_t j = i + 1;
    while (j < lines.size() && lines[j] != kEndFile && lines[j] != kEndFiles) ++j;
    if (j >= lines.size() || lines[j] != kEndFile) break;  // truncated section
    if (!heading) {
      // A damaged heading names no file: that section is passed over.
      i = j + 1;
      continue;
    }
    for (size_t k = i + 1; k < j; ++k) section.Lines.emplace_back(lines[k]);
    // The last line checks the others; a section that fails the check is
    // kept (so that it is matched) but never restored.
    bool sound = false;
    if (!section.Lines.empty()) {
      std::string last = std::move(section.Lines.back());
      section.Lines.pop_back();
      LineIn check(last);
      std::string sum = check.S();
      sound = check.tag() == 'K' && check.done() && sum == Checksum(lines[i], section.Lines);
    }
    if (!sound) {
      section.Lines.clear();
      section.Size = -1;
    }
    std::string key = PathKey(section.Path);
    if (s.SectionByPath.find(key) == s.SectionByPath.end()) {
      s.SectionByPath[key] = s.Sections.size();
      s.Sections.push_back(std::move(section));
    }
    i = j + 1;
  }
  if (!files_ended || i >= lines.size() || lines[i] != kStartRefs) return true;

  // The saved references: all of them or none.
  ++i;
  if (i >= lines.size()) return true;
  LineIn hl(lines[i]);
  if (hl.tag() != 'H') return true;
  std::string fingerprint = hl.S();
  int32_t file_count = hl.I32();
  if (!hl.done()) return true;
  ++i;
  std::unordered_map<int32_t, SavedRefsBlock> blocks;
  while (i < lines.size() && lines[i] != kEndRefs) {
    LineIn q(lines[i]);
    if (q.tag() != 'Q') return true;
    SavedRefsBlock block;
    block.File = q.I32();
    block.Path = q.S();
    if (!q.done() || block.File <= 0 || block.File > file_count || blocks.count(block.File)) {
      return true;
    }
    size_t j = i + 1;
    while (j < lines.size() &&
           !(lines[j].size() >= 2 && lines[j][0] == 'q' && lines[j][1] == ' ') &&
           lines[j] != kEndRefs) {
      ++j;
    }
    if (j >= lines.size() || lines[j] == kEndRefs) return true;
    LineIn end(lines[j]);
    int64_t refs = end.I();
    int64_t count = end.I();
    std::string sum = end.S();
    if (!end.done() || count != static_cast<int64_t>(j - i - 1)) return true;
    block.RefCount = refs;
    for (size_t k = i + 1; k < j; ++k) block.Lines.emplace_back(lines[k]);
    // A block that fails its check is left out: that file is resolved.
    if (sum == Checksum(lines[i], block.Lines)) blocks[block.File] = std::move(block);
    i = j + 1;
  }
  if (i >= lines.size()) return true;  // no "#END REFS": truncated
  s.RefsAvailable = true;
  s.RefsFingerprint = fingerprint;
  s.RefsFileCount = file_count;
  s.RefsByFile = std::move(blocks);
  return true;
}

bool LoadSavedAnalysis(const std::string& path, SavedAnalysisSession& s, std::string* err) {
  std::string text;
  std::string why;
  if (!ReadWholeFile(path, text, &why)) {
    s.Loading = false;
    if (err) *err = "Cannot read " + path + (why.empty() ? "." : ": " + why);
    return false;
  }
  return LoadSavedAnalysisText(text, s, err);
}

bool OpenSavedAnalysis(const std::string& path, SavedAnalysisSession& s, EngineHost& host) {
  s = SavedAnalysisSession{};
  std::string text, why;
  if (!ReadWholeFile(path, text, &why)) {
    host.Message("Cannot read the analysis file " + path + (why.empty() ? "." : ": " + why) +
                     " Reanalyzing the project from scratch.",
                 "Korvalin", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  size_t nl = text.find('\n');
  std::string first = text.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  switch (CheckAnalysisHeader(first)) {
    case AnalysisHeader::Corrupt:
      host.Message(kAnalysisCorruptMessage, "Korvalin", MsgIcon::Exclamation, MsgButtons::OK);
      return false;
    case AnalysisHeader::OldVersion:
      host.Message(kAnalysisOldVersionMessage, "Korvalin", MsgIcon::Exclamation, MsgButtons::OK);
      return false;
    case AnalysisHeader::Valid:
      break;
  }
  return LoadSavedAnalysisText(text, s);
}

// ---- Phase 1 ------------------------------------------------------------------
//
// A file's parse depends on more than its own text: a Declare is dropped when
// an earlier file has a public procedure of that name, a library already in
// the file table is reused. So a section is restored only when the tables
// before the file are those the parse saw when the section was written. The
// run keeps a chain fingerprint: it starts from the project record, the
// platform's folders and the file table as the project file gave them, and
// takes in every file's records in table order. Each section holds the chain
// as it stood before its file (H); while the chains agree, a section gives
// exactly the records the parse would give. A touched but unchanged file is
// parsed again to the same records, so the chain still agrees after it.

namespace {

// The records the parse of `file` added, indices as they stand; false when
// the parse did something a section cannot hold.
bool EncodeFilePhase1(const SavedAnalysisSession& s, const Analysis& a, int32_t file,
                      std::vector<std::string>& out) {
  out.clear();
  const TableSizes& b = s.Start;
  if (a.FileCount < b.Files || a.RefCount != b.Refs ||
      a.LocalIdentMessageShown != s.StartLocalMessageShown ||
      ContextLine(a.ProjectInfo, a.Env) != ContextLine(s.StartProject, a.Env)) {
    return false;
  }
  const int32_t np = a.ProcCount - b.Procs, ng = a.GlobalIdentCount - b.GlobalIdents,
                nl = a.LocalIdentCount - b.LocalIdents, nc = a.ControlCount - b.Controls,
                nd = a.DLLProcCount - b.DLLProcs, nx = a.GlobalProcCount - b.GlobalProcs,
                nf = a.FileCount - b.Files;
  if (np < 0 || ng < 0 || nl < 0 || nc < 0 || nd < 0 || nx < 0) return false;
  if (a.TypeCount < b.Types || a.EventCount < b.Events) return false;
  if (a.TotalLines < b.TotalLines || a.TotalBytes < b.TotalBytes) return false;
  Relocs r = AsIs(a);
  Encoder e(r);
  out.push_back(LineOut('N').I(np).I(ng).I(nl).I(nc).I(nd).I(nx).I(nf).str());
  {
    LineOut before('B');
    PutRecord(before, e, s.StartFile, true);
    out.push_back(before.str());
  }
  for (int32_t i = b.Files + 1; i <= a.FileCount; ++i) {
    LineOut l('A');
    l.S(a.Files[i].Path).B(a.Files[i].UpToDate);
    PutRecord(l, e, a.Files[i], true);
    out.push_back(l.str());
  }
  {
    LineOut after('F');
    PutRecord(after, e, a.Files[file], true);
    out.push_back(after.str());
  }
  RecordLines('P', e, a.Procs, b.Procs + 1, a.ProcCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('G', e, a.GlobalIdents, b.GlobalIdents + 1, a.GlobalIdentCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('L', e, a.LocalIdents, b.LocalIdents + 1, a.LocalIdentCount, true,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('C', e, a.Controls, b.Controls + 1, a.ControlCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('D', e, a.DLLProcs, b.DLLProcs + 1, a.DLLProcCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('X', e, a.GlobalProcIndex, b.GlobalProcs + 1, a.GlobalProcCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('Y', e, a.Types, b.Types + 1, a.TypeCount, false,
              [&](const std::string& line) { out.push_back(line); });
  RecordLines('E', e, a.Events, b.Events + 1, a.EventCount, false,
              [&](const std::string& line) { out.push_back(line); });
  out.push_back(LineOut('T').I(a.TotalLines - b.TotalLines).I(a.TotalBytes - b.TotalBytes).str());
  return e.ok;
}

std::string ChainStart(const Analysis& a) {
  Fingerprint fp;
  fp.Add(ContextLine(a));
  Relocs r = AsIs(a);
  Encoder e(r);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    LineOut l('F');
    l.S(a.Files[f].Path);
    PutRecord(l, e, a.Files[f], true);
    fp.Add(l.str());
  }
  return fp.Hex();
}

std::string ChainNext(const std::string& chain, const std::vector<std::string>& lines) {
  Fingerprint fp;
  fp.Add(chain);
  for (const std::string& line : lines) fp.Add(line);
  return fp.Hex();
}

struct DecodedFile {
  std::vector<std::pair<std::string, FileRecord>> NewFiles;
  FileRecord File;
  std::vector<ProcRecord> Procs;
  std::vector<IdentRec> Globals, Locals;
  std::vector<ControlRecord> Controls;
  std::vector<DLLProcRecord> DLLProcs;
  std::vector<GlobalProcEntry> GlobalProcs;
  std::vector<TypeRecord> Types;
  std::vector<EventRecord> Events;
  int64_t Lines = 0, Bytes = 0;
};

// A fingerprint of a file's bytes; empty when it cannot be read.
std::string ContentHash(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return std::string();
  Fingerprint fp;
  fp.Add(bytes);
  return fp.Hex();
}

// Reads a section's records for `file`; the tables are those before its
// parse. False when anything does not read back or does not fit, or the
// file's bytes are not those it was parsed from.
bool DecodeSection(const SavedFileSection& sec, const SavedAnalysisSession& s, const Analysis& a,
                   int32_t file, DecodedFile& out, bool* content_differs = nullptr) {
  const auto& lines = sec.Lines;
  if (lines.size() < 6) return false;
  {
    LineIn h(lines[0]);
    if (h.tag() != 'H' || h.S() != s.Chain || !h.done()) return false;
  }
  LineIn n(lines[2]);
  if (n.tag() != 'N') return false;
  int64_t counts[7];
  for (int64_t& c : counts) {
    c = n.I();
    if (c < 0 || c > static_cast<int64_t>(lines.size())) return false;
  }
  if (!n.done()) return false;
  // Indices may point anywhere in the tables as they will stand.
  Relocs r = AsIs(a);
  r.proc.limit += static_cast<int32_t>(counts[0]);
  r.global.limit += static_cast<int32_t>(counts[1]);
  r.local.limit += static_cast<int32_t>(counts[2]);
  r.control.limit += static_cast<int32_t>(counts[3]);
  r.file.limit += static_cast<int32_t>(counts[6]);
  for (size_t k = 4; k < lines.size(); ++k)
    if (!lines[k].empty() && lines[k][0] == 'Y') ++r.type.limit;
  {
    Relocs now = AsIs(a);
    Encoder e(now);
    LineOut before('B');
    PutRecord(before, e, a.Files[file], true);
    if (lines[3] != before.str()) return false;
  }
  Decoder d(r);
  size_t seen[7] = {0, 0, 0, 0, 0, 0, 0};
  bool have_file = false;
  bool have_totals = false;
  // Last, as it reads the whole file: the same bytes as when saved.
  {
    LineIn c(lines[1]);
    std::string hash = c.S();
    if (c.tag() != 'S' || !c.done()) return false;
    if (hash != ContentHash(a.Files[file].Path)) {
      if (content_differs) *content_differs = true;
      return false;
    }
  }
  for (size_t k = 4; k < lines.size(); ++k) {
    LineIn in(lines[k]);
    bool ok = false;
    switch (in.tag()) {
      case 'A': {
        std::string path = in.S();
        bool up_to_date = in.B();
        FileRecord rec;
        ok = GetRecord(in, d, rec, true) && !have_file;
        rec.UpToDate = up_to_date;
        out.NewFiles.emplace_back(std::move(path), std::move(rec));
        ++seen[6];
        break;
      }
      case 'F':
        ok = !have_file && GetRecord(in, d, out.File, true);
        have_file = true;
        break;
      case 'P':
        out.Procs.emplace_back();
        ok = GetRecord(in, d, out.Procs.back());
        ++seen[0];
        break;
      case 'G':
        out.Globals.emplace_back();
        ok = GetRecord(in, d, out.Globals.back(), true, false);
        ++seen[1];
        break;
      case 'L':
        out.Locals.emplace_back();
        ok = GetRecord(in, d, out.Locals.back(), true, true);
        ++seen[2];
        break;
      case 'C':
        out.Controls.emplace_back();
        ok = GetRecord(in, d, out.Controls.back());
        ++seen[3];
        break;
      case 'D':
        out.DLLProcs.emplace_back();
        ok = GetRecord(in, d, out.DLLProcs.back());
        ++seen[4];
        break;
      case 'X':
        out.GlobalProcs.emplace_back();
        ok = GetRecord(in, d, out.GlobalProcs.back());
        ++seen[5];
        break;
      case 'Y':
        out.Types.emplace_back();
        ok = d.VB5() && GetRecord(in, d, out.Types.back());
        break;
      case 'E':
        out.Events.emplace_back();
        ok = d.VB5() && GetRecord(in, d, out.Events.back());
        break;
      case 'T':
        out.Lines = in.I();
        out.Bytes = in.I();
        ok = !have_totals && out.Lines >= 0 && out.Bytes >= 0;
        have_totals = true;
        break;
      default:
        ok = false;
    }
    if (!ok || !in.done()) return false;
  }
  for (int i = 0; i < 7; ++i) {
    if (seen[i] != static_cast<size_t>(counts[i])) return false;
  }
  return have_file && have_totals && d.ok;
}

// Requires: DecodeSection accepted `dec` for these tables.
void ApplyDecodedFile(Analysis& a, EngineHost& host, int32_t file, DecodedFile& dec) {
  // Libraries the parse entered into the file table, with their rows in the
  // main window's file list.
  for (auto& [path, rec] : dec.NewFiles) {
    int32_t idx = AddFile(a, host, path);
    if (idx == 0) continue;
    rec.Path = a.Files[idx].Path;
    a.Files[idx] = std::move(rec);
  }
  FileRecord& f = a.Files[file];
  std::string path = f.Path;
  bool up_to_date = f.UpToDate;
  f = std::move(dec.File);
  f.Path = std::move(path);
  f.UpToDate = up_to_date;
  for (ProcRecord& p : dec.Procs) a.Procs.push_back(std::move(p));
  for (IdentRec& g : dec.Globals) a.GlobalIdents.push_back(std::move(g));
  for (IdentRec& l : dec.Locals) a.LocalIdents.push_back(std::move(l));
  for (ControlRecord& c : dec.Controls) a.Controls.push_back(std::move(c));
  for (DLLProcRecord& d : dec.DLLProcs) a.DLLProcs.push_back(std::move(d));
  for (GlobalProcEntry& g : dec.GlobalProcs) a.GlobalProcIndex.push_back(std::move(g));
  for (TypeRecord& t : dec.Types) a.Types.push_back(std::move(t));
  for (EventRecord& ev : dec.Events) a.Events.push_back(std::move(ev));
  a.TypeCount = static_cast<int32_t>(a.Types.size()) - 1;
  a.EventCount = static_cast<int32_t>(a.Events.size()) - 1;
  a.ProcCount = static_cast<int32_t>(a.Procs.size()) - 1;
  a.GlobalIdentCount = static_cast<int32_t>(a.GlobalIdents.size()) - 1;
  a.LocalIdentCount = static_cast<int32_t>(a.LocalIdents.size()) - 1;
  a.ControlCount = static_cast<int32_t>(a.Controls.size()) - 1;
  a.DLLProcCount = static_cast<int32_t>(a.DLLProcs.size()) - 1;
  a.GlobalProcCount = static_cast<int32_t>(a.GlobalProcIndex.size()) - 1;
  a.TotalLines += dec.Lines;
  a.TotalBytes += dec.Bytes;
}

}  // namespace

namespace {

// Restores `file` from a section when the section stands in for its parse
// (see above); false: the file is to be parsed.
bool RestoreFilePhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file,
                       const SavedFileSection* section) {
  s.Start = SizesOf(a);
  s.StartFile = a.Files[file];
  s.StartProject = a.ProjectInfo;
  s.StartLocalMessageShown = a.LocalIdentMessageShown;

  DecodedFile dec;
  bool content_differs = false;
  if (section == nullptr || s.ChainBroken ||
      !DecodeSection(*section, s, a, file, dec, &content_differs)) {
    // Same time and size, other bytes: the saved analysis does not describe
    // the file, which is parsed again.
    if (content_differs) a.Files[file].UpToDate = s.StartFile.UpToDate = false;
    ++s.FilesParsed;
    return false;
  }
  // The main window's file list hears what the parse would have told it, in
  // the same order: the file's kind when its header is read, then the
  // libraries its declarations enter.
  if (dec.File.IsSource) {
    host.FileListAppend(file, dec.File.SavedAsBinary ? "\tBinary" : "\tText");
    if (dec.File.SavedAsBinary) {
      int32_t binary_files = 0;
      for (int32_t i = 1; i <= a.FileCount; ++i)
        if (i == file ? dec.File.SavedAsBinary : a.Files[i].SavedAsBinary) ++binary_files;
      host.SetCounter(Counter::BinaryFiles, binary_files);
      host.MarkBinaryFilesFound();
    }
  }
  ApplyDecodedFile(a, host, file, dec);
  ++s.FilesRestored;
  if (s.Restored.size() <= static_cast<size_t>(file)) s.Restored.resize(file + 1, 0);
  s.Restored[file] = 1;
  host.ProcessEvents();
  return true;
}

}  // namespace

bool TakeSavedFilePhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file) {
  if (!s.Loading && !s.Capturing) return false;
  if (!ValidFile(a, file)) return false;
  if (file == 1) {
    s.Chain = ChainStart(a);
    s.ChainBroken = false;
    s.Restored.clear();
    if (s.Capturing) s.Phase1Start = std::make_shared<Analysis>(a);
  }
  FileRecord& f = a.Files[file];
  s.StartModTime = 0;
  s.StartSize = -1;
  if (!FileSizeAndTime(f.Path, s.StartSize, s.StartModTime)) s.StartSize = -1;

  // Matching: a section of the same path (without regard to case), each
  // section used once; the file is up to date when its time and size are
  // those saved.
  const SavedFileSection* section = nullptr;
  if (s.Loading && s.StartSize >= 0) {
    auto it = s.SectionByPath.find(PathKey(f.Path));
    if (it != s.SectionByPath.end() && !s.Sections[it->second].Used) {
      SavedFileSection& sec = s.Sections[it->second];
      sec.Used = true;
      if (sec.ModTime == s.StartModTime && sec.Size == s.StartSize) {
        f.UpToDate = true;
        section = &sec;
      }
    }
  }
  return RestoreFilePhase1(s, a, host, file, section);
}

namespace {

// A capture checks itself before it is written: the sections, applied to
// the tables as the project file left them, must give the tables phase 1
// produced. When they do not (a parse changed something a section does not
// hold), no section is written.
void VerifyPhase1Capture(SavedAnalysisSession& s, const Analysis& a) {
  std::shared_ptr<Analysis> start = std::move(s.Phase1Start);
  s.Phase1Start.reset();
  bool ok = start != nullptr && !s.ChainBroken;
  if (ok) {
    Analysis replay = *start;
    SavedAnalysisSession v;
    v.Loading = true;
    v.Chain = ChainStart(replay);
    NullHost quiet;
    for (int32_t f = 1; ok && f <= replay.FileCount; ++f) {
      if (static_cast<size_t>(f) >= s.Files.size() || s.Files[f].Lines.empty()) {
        ok = false;
        break;
      }
      SavedFileSection section;
      section.Lines = s.Files[f].Lines;
      ok = RestoreFilePhase1(v, replay, quiet, f, &section);
      if (ok) NoteFilePhase1(v, replay, f);
      ok = ok && !v.ChainBroken;
    }
    ok = ok && replay.FileCount == a.FileCount && TablesFingerprint(replay) == TablesFingerprint(a);
  }
  s.Phase1Verified = ok;
  if (!ok) {
    for (CapturedFile& cap : s.Files) cap.Ok = false;
  }
}

}  // namespace

void NoteFilePhase1(SavedAnalysisSession& s, const Analysis& a, int32_t file) {
  if ((!s.Loading && !s.Capturing) || !ValidFile(a, file)) return;
  std::vector<std::string> lines;
  bool ok = !s.ChainBroken && EncodeFilePhase1(s, a, file, lines);
  if (s.Capturing) {
    if (s.Files.size() < static_cast<size_t>(a.FileCount) + 1) s.Files.resize(a.FileCount + 1);
    CapturedFile& cap = s.Files[file];
    cap = CapturedFile{};
    if (ok) {
      cap.Lines.push_back(LineOut('H').S(s.Chain).str());
      cap.Lines.push_back(
          LineOut('S').S(s.StartSize >= 0 ? ContentHash(a.Files[file].Path) : "").str());
      cap.Lines.insert(cap.Lines.end(), lines.begin(), lines.end());
      // Only a file on disk gets a section; the others are kept for the
      // check below.
      cap.Ok = s.StartSize >= 0;
      cap.ModTime = s.StartModTime;
      cap.Size = s.StartSize;
    }
  }
  // Once a file's records cannot be told, no later section can be trusted.
  if (!ok) {
    s.ChainBroken = true;
  } else {
    s.Chain = ChainNext(s.Chain, lines);
  }
  if (s.Capturing && file == a.FileCount) VerifyPhase1Capture(s, a);
}

// ---- Phase 2 ------------------------------------------------------------------

std::string TablesFingerprint(const Analysis& a) {
  Fingerprint fp;
  Relocs r = AsIs(a);
  Encoder e(r);
  fp.Add(ContextLine(a));
  fp.Add(LineOut('Z')
             .I(a.FileCount)
             .I(a.ProcCount)
             .I(a.GlobalIdentCount)
             .I(a.LocalIdentCount)
             .I(a.PublicIdentCount)
             .I(a.RefCount)
             .I(a.DLLProcCount)
             .I(a.ControlCount)
             .I(a.GlobalProcCount)
             .I(a.AnalysisPhase)
             .I(a.TotalLines)
             .I(a.TotalBytes)
             .I(a.LocalIdentLimit)
             .I(a.RefLimit)
             .str());
  for (int32_t i = 1; i <= a.FileCount; ++i) {
    LineOut l('F');
    l.S(a.Files[i].Path);
    PutRecord(l, e, a.Files[i], true);
    fp.Add(l.str());
  }
  RecordLines('P', e, a.Procs, 1, a.ProcCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('G', e, a.GlobalIdents, 1, a.GlobalIdentCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('L', e, a.LocalIdents, 1, a.LocalIdentCount, true,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('U', e, a.PublicIdents, 1, static_cast<int64_t>(a.PublicIdents.size()) - 1, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('r', e, a.Refs, 1, static_cast<int64_t>(a.Refs.size()) - 1, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('C', e, a.Controls, 1, a.ControlCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('D', e, a.DLLProcs, 1, a.DLLProcCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('X', e, a.GlobalProcIndex, 1, a.GlobalProcCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('Y', e, a.Types, 1, a.TypeCount, false,
              [&](const std::string& line) { fp.Add(line); });
  RecordLines('E', e, a.Events, 1, a.EventCount, false,
              [&](const std::string& line) { fp.Add(line); });
  if (r.vb5) {
    const ProjectRecord& p = a.ProjectInfo;
    fp.Add(LineOut('V').S(p.ProjectName).S(p.ProjectType).S(p.Startup).str());
  }
  for (const std::string& k : a.FreqKeywords) fp.Add(LineOut('K').S(k).str());
  return fp.Hex();
}

void BeginSavedPhase2(SavedAnalysisSession& s, const Analysis& a) {
  s.RefsUsable = false;
  if (!s.Capturing && !(s.Loading && s.RefsAvailable)) return;
  std::string fp = TablesFingerprint(a);
  s.RefsUsable =
      s.Loading && s.RefsAvailable && s.RefsFileCount == a.FileCount && fp == s.RefsFingerprint;
  if (s.Capturing) {
    s.Fingerprint = fp;
    s.Refs.assign(a.FileCount + 1, CapturedRefs{});
    s.RefsCaptured = false;
    s.Phase2Start = std::make_shared<Analysis>(a);
  }
}

namespace {

bool ProcsOfFile(const Analysis& a, int32_t file, std::vector<int32_t>& procs) {
  procs.clear();
  int32_t first = a.Files[file].FirstProc;
  if (first > 0) {
    for (int32_t p = first; p <= a.ProcCount && a.Procs[p].FileIdx == file; ++p) procs.push_back(p);
  }
  return true;
}

std::string ProcLine(const Analysis& a, int32_t p) {
  Relocs r = AsIs(a);
  Encoder e(r);
  LineOut l('p');
  l.I(p);
  PutRecord(l, e, a.Procs[p]);
  return l.str();
}

std::string FileLine(const Analysis& a, const FileRecord& f) {
  Relocs r = AsIs(a);
  Encoder e(r);
  LineOut l('f');
  PutRecord(l, e, f, false);
  return l.str();
}

}  // namespace

namespace {

// Adds a block's references, calls and dependencies to the tables. False,
// with the tables unchanged, when any line does not read back or fit.
bool ApplyRefsBlock(Analysis& a, int32_t file, const SavedRefsBlock& block) {
  if (block.RefCount < 0 || a.RefCount + block.RefCount > a.RefLimit) return false;

  // Read everything first; the tables change only when all of it is sound.
  Relocs r = AsIs(a);
  Decoder d(r);
  std::vector<RefRecord> refs;
  std::vector<std::pair<int32_t, ProcRecord>> procs;
  std::vector<int32_t> uses;
  FileRecord after;
  bool have_after = false;
  int64_t dl = 0, db = 0;
  for (const std::string& line : block.Lines) {
    LineIn in(line);
    bool ok = false;
    switch (in.tag()) {
      case 'r': {
        RefRecord ref;
        ok = GetRecord(in, d, ref);
        ref.Ident = ref.IsLocal ? d.Local(ref.Ident) : d.Global(ref.Ident);
        ok = ok && ref.Proc > 0 && ref.Ident > 0 && ref.IsLocal <= 1 && ref.IsRead <= 1;
        refs.push_back(ref);
        break;
      }
      case 'p': {
        int32_t p = d.Proc(in.I());
        ProcRecord rec;
        ok = p > 0 && GetRecord(in, d, rec);
        procs.emplace_back(p, std::move(rec));
        break;
      }
      case 'u': {
        int32_t to = d.File(in.I());
        ok = to > 0;
        uses.push_back(to);
        break;
      }
      case 'f':
        ok = !have_after && GetRecord(in, d, after, false);
        have_after = true;
        break;
      case 't':
        dl = in.I();
        db = in.I();
        ok = true;
        break;
      default:
        ok = false;
    }
    if (!ok || !in.done() || !d.ok) return false;
  }
  if (static_cast<int64_t>(refs.size()) != block.RefCount) return false;

  for (const RefRecord& ref : refs) {
    IdentRec& id = ref.IsLocal ? a.LocalIdents[ref.Ident] : a.GlobalIdents[ref.Ident];
    if (ref.IsRead) {
      ++id.ReadCount;
    } else {
      ++id.AssignCount;
    }
    a.Refs.push_back(ref);
  }
  a.RefCount = static_cast<int32_t>(a.Refs.size()) - 1;
  for (auto& [p, rec] : procs) a.Procs[p] = std::move(rec);
  for (int32_t to : uses) AddFileDependency(a, file, to);
  if (have_after) {
    FileRecord& f = a.Files[file];
    after.Path = f.Path;
    after.UpToDate = f.UpToDate;
    after.UsedBy = std::move(f.UsedBy);
    after.Uses = std::move(f.Uses);
    f = std::move(after);
  }
  a.TotalLines += dl;
  a.TotalBytes += db;
  return true;
}

}  // namespace

bool TakeSavedRefsPhase2(SavedAnalysisSession& s, Analysis& a, EngineHost& host, int32_t file) {
  if (!s.Loading && !s.Capturing) return false;
  if (!ValidFile(a, file)) return false;
  s.Start = SizesOf(a);
  s.StartFile = a.Files[file];
  s.StartRefMessageShown = a.RefMessageShown;
  ProcsOfFile(a, file, s.StartProcs);
  s.StartProcRecords.clear();
  if (s.Capturing) {
    for (int32_t p : s.StartProcs) s.StartProcRecords.push_back(a.Procs[p]);
  }

  auto resolve = [&] {
    ++s.FilesResolved;
    return false;
  };
  // Only a file whose records came from its section: an up-to-date file
  // that was parsed all the same may have other bytes than when saved.
  if (!s.RefsUsable || !a.Files[file].UpToDate || s.Restored.size() <= static_cast<size_t>(file) ||
      !s.Restored[file]) {
    return resolve();
  }
  auto it = s.RefsByFile.find(file);
  if (it == s.RefsByFile.end() || !EqualsNoCase(it->second.Path, a.Files[file].Path)) {
    return resolve();
  }
  if (!ApplyRefsBlock(a, file, it->second)) return resolve();
  ++s.FilesResolvedFromSaved;

  // The gauge moves as far as resolving the file would have moved it.
  const FileRecord& f = a.Files[file];
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  int64_t size = 0, mtime = 0;
  if (f.IsSource && !f.SavedAsBinary && first != 0 && FileSizeAndTime(f.Path, size, mtime)) {
    host.GaugeAdd(size);
  }
  host.ProcessEvents();
  return true;
}

void NoteFilePhase2(SavedAnalysisSession& s, const Analysis& a, int32_t file) {
  if (!s.Capturing || !ValidFile(a, file)) return;
  if (s.Refs.size() < static_cast<size_t>(a.FileCount) + 1) return;
  CapturedRefs& cap = s.Refs[file];
  cap = CapturedRefs{};
  const TableSizes& b = s.Start;
  const FileRecord& f = a.Files[file];
  if (a.FileCount != b.Files || a.ProcCount != b.Procs || a.GlobalIdentCount != b.GlobalIdents ||
      a.LocalIdentCount != b.LocalIdents || a.ControlCount != b.Controls ||
      a.DLLProcCount != b.DLLProcs || a.GlobalProcCount != b.GlobalProcs || a.RefCount < b.Refs ||
      a.RefMessageShown != s.StartRefMessageShown || f.UsedBy.size() != s.StartFile.UsedBy.size() ||
      f.Uses.size() < s.StartFile.Uses.size() ||
      !std::equal(s.StartFile.Uses.begin(), s.StartFile.Uses.end(), f.Uses.begin())) {
    return;
  }
  std::vector<std::string>& out = cap.Lines;
  Relocs as_is = AsIs(a);
  Encoder e(as_is);
  RecordLines('r', e, a.Refs, b.Refs + 1, a.RefCount, false,
              [&](const std::string& line) { out.push_back(line); });
  cap.RefCount = a.RefCount - b.Refs;
  {
    // Procedure records that the resolution changed, as they are now.
    for (size_t k = 0; k < s.StartProcs.size(); ++k) {
      int32_t p = s.StartProcs[k];
      std::string now = ProcLine(a, p);
      // Compare with the record before, written the same way.
      LineOut was('p');
      was.I(p);
      PutRecord(was, e, s.StartProcRecords[k]);
      if (now != was.str()) out.push_back(now);
    }
  }
  for (size_t k = s.StartFile.Uses.size(); k < f.Uses.size(); ++k) {
    out.push_back(LineOut('u').I(f.Uses[k]).str());
  }
  if (FileLine(a, f) != FileLine(a, s.StartFile)) out.push_back(FileLine(a, f));
  if (a.TotalLines != b.TotalLines || a.TotalBytes != b.TotalBytes) {
    out.push_back(LineOut('t').I(a.TotalLines - b.TotalLines).I(a.TotalBytes - b.TotalBytes).str());
  }
  cap.Ok = true;
}

void EndSavedPhase2(SavedAnalysisSession& s, const Analysis& a) {
  if (!s.Capturing) return;
  // As for phase 1: the blocks, applied to the tables phase 2 started from,
  // must give the tables phase 2 produced; otherwise no block is written.
  std::shared_ptr<Analysis> start = std::move(s.Phase2Start);
  s.Phase2Start.reset();
  bool ok = start != nullptr && s.Refs.size() == static_cast<size_t>(a.FileCount) + 1;
  if (ok) {
    Analysis replay = *start;
    for (int32_t f = 1; ok && f <= replay.FileCount; ++f) {
      const CapturedRefs& cap = s.Refs[f];
      SavedRefsBlock block;
      block.File = f;
      block.Lines = cap.Lines;
      block.RefCount = cap.RefCount;
      ok = cap.Ok && ApplyRefsBlock(replay, f, block);
    }
    ok = ok && TablesFingerprint(replay) == TablesFingerprint(a);
  }
  s.RefsCaptured = ok;
}

bool SavedAnalysisSession::RestoreFilePhase1(Analysis& a, EngineHost& host, int32_t file) {
  return TakeSavedFilePhase1(*this, a, host, file);
}

void SavedAnalysisSession::NoteFilePhase1(const Analysis& a, int32_t file) {
  korvalin::NoteFilePhase1(*this, a, file);
}

void SavedAnalysisSession::BeginPhase2(const Analysis& a) {
  BeginSavedPhase2(*this, a);
}

bool SavedAnalysisSession::RestoreFilePhase2(Analysis& a, EngineHost& host, int32_t file) {
  return TakeSavedRefsPhase2(*this, a, host, file);
}

void SavedAnalysisSession::NoteFilePhase2(const Analysis& a, int32_t file) {
  korvalin::NoteFilePhase2(*this, a, file);
}

void SavedAnalysisSession::EndPhase2(const Analysis& a) {
  EndSavedPhase2(*this, a);
}

void RunAnalysis(Analysis& a, EngineHost& host, const std::string& saved_analysis) {
  SavedAnalysisSession session;
  if (!saved_analysis.empty()) OpenSavedAnalysis(saved_analysis, session, host);
  RunAnalysis(a, host, session);
}

// ---- Writing ------------------------------------------------------------------

std::string SavedAnalysisText(const SavedAnalysisSession& s, const Analysis& a) {
  std::string out = std::string(kHeaderLine) + "\r\n";
  std::vector<int32_t> order;
  for (int32_t f = 1; f <= a.FileCount && static_cast<size_t>(f) < s.Files.size(); ++f) {
    if (s.Files[f].Ok) order.push_back(f);
  }
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return CompareNoCase(a.Files[x].Path, a.Files[y].Path) < 0;
  });
  std::string last_key;
  bool first = true;
  for (int32_t f : order) {
    std::string key = PathKey(a.Files[f].Path);
    if (!first && key == last_key) continue;  // a file named twice: one section
    first = false;
    last_key = key;
    const CapturedFile& cap = s.Files[f];
    std::string heading = SectionHeading(a.Files[f].Path, cap.ModTime, cap.Size);
    out += heading;
    out += "\r\n";
    for (const std::string& line : cap.Lines) {
      out += line;
      out += "\r\n";
    }
    out += LineOut('K').S(Checksum(heading, cap.Lines)).str();
    out += "\r\n";
    out += kEndFile;
    out += "\r\n";
  }
  out += kEndFiles;
  out += "\r\n";
  if (s.RefsCaptured) {
    out += kStartRefs;
    out += "\r\n";
    out += LineOut('H').S(s.Fingerprint).I(a.FileCount).str();
    out += "\r\n";
    for (int32_t f = 1; f <= a.FileCount && static_cast<size_t>(f) < s.Refs.size(); ++f) {
      const CapturedRefs& cap = s.Refs[f];
      if (!cap.Ok) continue;
      std::string heading = LineOut('Q').I(f).S(a.Files[f].Path).str();
      out += heading;
      out += "\r\n";
      for (const std::string& line : cap.Lines) {
        out += line;
        out += "\r\n";
      }
      out += LineOut('q')
                 .I(cap.RefCount)
                 .I(static_cast<int64_t>(cap.Lines.size()))
                 .S(Checksum(heading, cap.Lines))
                 .str();
      out += "\r\n";
    }
    out += kEndRefs;
    out += "\r\n";
  }
  return out;
}

bool WriteSavedAnalysis(const SavedAnalysisSession& s, const Analysis& a, const std::string& path,
                        std::string* err) {
  WriteFailure failure;
  if (WriteFileAtomically(path, SavedAnalysisText(s, a), &failure, {.create_folder = true}))
    return true;
  if (err) *err = failure.Text();
  return false;
}

bool SaveAnalysis(Analysis& a, EngineHost& host, const std::string& project_path,
                  std::string& analysis_path, std::string* err) {
  ResetAnalysis(a);
  a.ProjectInfo.ProjectPath = project_path;
  if (!ReadProjectFile(a, host)) {
    if (err) *err = "Cannot read the project file " + project_path + ".";
    return false;
  }
  SavedAnalysisSession session;
  session.Capturing = true;
  RunAnalysis(a, host, session);
  if (a.AnalysisPhase != 2 || !session.RefsCaptured) {
    if (err) *err = "The analysis did not complete; no analysis file was written.";
    return false;
  }
  analysis_path = AnalysisFileFor(project_path);
  // A folder of sources from elsewhere may hold a PROJECT.anl link planted to
  // aim this write at another file: a link is followed only to a file inside
  // the project's folder.
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(analysis_path, ec))) {
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::path(analysis_path).parent_path(), ec);
    const std::filesystem::path target = std::filesystem::weakly_canonical(analysis_path, ec);
    const auto [end, rest] =
        std::mismatch(folder.begin(), folder.end(), target.begin(), target.end());
    if (ec || end != folder.end()) {
      if (err) {
        *err = analysis_path + " is a symbolic link to " + target.string() +
               ", outside the project's folder; the analysis is not written through it.";
      }
      return false;
    }
  }
  return WriteSavedAnalysis(session, a, analysis_path, err);
}

bool SaveAnalysisOf(const Analysis& current, std::string& analysis_path, std::string* err) {
  if (current.ProjectInfo.ProjectPath.empty()) {
    if (err) *err = "No project is open.";
    return false;
  }
  Analysis scratch;
  scratch.Env = current.Env;
  scratch.LocalIdentLimit = current.LocalIdentLimit;
  scratch.RefLimit = current.RefLimit;
  NullHost quiet;
  return SaveAnalysis(scratch, quiet, current.ProjectInfo.ProjectPath, analysis_path, err);
}

}  // namespace korvalin
