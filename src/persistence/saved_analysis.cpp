#include "persistence/saved_analysis.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include "engine/analysis.h"
#include "engine/atomic_file.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/record_fields.h"
#include "persistence/open_project.h"
#include "persistence/settings.h"

namespace korvalin {

namespace {

constexpr const char* kHeaderLine = "Analysis 3.0 Korvalin";
constexpr char kMagic[4] = {'K', 'A', 'N', 'L'};
constexpr uint32_t kFormat = 1;
// The frame after the header line: magic, format, body size, body check.
constexpr size_t kFrameBytes = 4 + 4 + 8 + 16;

// ---- Fields of a payload ------------------------------------------------------

class Out {
 public:
  explicit Out(std::string& s) : s_(s) {}
  // Inlined where they are used, as In's readers: a save writes a few
  // million fields through them.
  [[gnu::always_inline]] Out& U(uint64_t v) {
    if (v < 0x80) {
      s_.push_back(static_cast<char>(v));
      return *this;
    }
    char bytes[10];
    size_t n = 0;
    while (v >= 0x80) {
      bytes[n++] = static_cast<char>((v & 0x7F) | 0x80);
      v >>= 7;
    }
    bytes[n++] = static_cast<char>(v);
    s_.append(bytes, n);
    return *this;
  }
  [[gnu::always_inline]] Out& I(int64_t v) {
    return U((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
  }
  [[gnu::always_inline]] Out& B(bool v) {
    s_.push_back(v ? 1 : 0);
    return *this;
  }
  Out& F(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) s_.push_back(static_cast<char>(bits >> (8 * i)));
    return *this;
  }
  [[gnu::always_inline]] Out& S(std::string_view t) {
    U(t.size());
    s_.append(t);
    return *this;
  }
  // Bytes written elsewhere in these forms.
  Out& Raw(std::string_view bytes) {
    s_.append(bytes);
    return *this;
  }

 private:
  std::string& s_;
};

class In {
 public:
  explicit In(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  bool ok() const { return ok_; }
  // Every field read, none left over.
  bool done() const { return ok_ && p_ == end_; }
  size_t left() const { return static_cast<size_t>(end_ - p_); }

  // The readers below are inlined where they are used: a load reads a few
  // million fields through them.
  [[gnu::always_inline]] uint64_t U() {
    // Most numbers take one byte, nearly all the others two or three (an
    // index into the tables).
    if (p_ != end_) {
      const uint64_t b0 = static_cast<uint8_t>(p_[0]);
      if (b0 < 0x80) {
        ++p_;
        return b0;
      }
      if (end_ - p_ >= 3) {
        const uint64_t b1 = static_cast<uint8_t>(p_[1]);
        if (b1 < 0x80) {
          p_ += 2;
          return (b0 & 0x7F) | b1 << 7;
        }
        const uint64_t b2 = static_cast<uint8_t>(p_[2]);
        if (b2 < 0x80) {
          p_ += 3;
          return (b0 & 0x7F) | (b1 & 0x7F) << 7 | b2 << 14;
        }
      }
    }
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      if (p_ == end_ || shift > 63) return Fail();
      const uint8_t b = static_cast<uint8_t>(*p_++);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
  }
  [[gnu::always_inline]] int64_t I() {
    const uint64_t u = U();
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  [[gnu::always_inline]] int32_t I32() {
    const int64_t v = I();
    if (v < INT32_MIN || v > INT32_MAX) return static_cast<int32_t>(Fail());
    return static_cast<int32_t>(v);
  }
  // A small field written as a signed number.
  [[gnu::always_inline]] uint8_t U8() {
    const int64_t v = I();
    if (v < 0 || v > 255) return static_cast<uint8_t>(Fail());
    return static_cast<uint8_t>(v);
  }
  [[gnu::always_inline]] bool B() {
    if (p_ == end_) return Fail() != 0;
    const uint8_t b = static_cast<uint8_t>(*p_++);
    if (b > 1) Fail();
    return b == 1;
  }
  float F() {
    if (left() < 4) return static_cast<float>(Fail());
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= static_cast<uint32_t>(static_cast<uint8_t>(p_[i])) << (8 * i);
    p_ += 4;
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  [[gnu::always_inline]] std::string_view View() {
    const uint64_t n = U();
    if (!ok_ || n > left()) {
      Fail();
      return {};
    }
    std::string_view v(p_, static_cast<size_t>(n));
    p_ += n;
    return v;
  }
  std::string S() { return std::string(View()); }
  char Byte() {
    if (p_ == end_) return static_cast<char>(Fail());
    return *p_++;
  }
  // The bytes not read yet, which are then taken.
  std::string_view Rest() {
    std::string_view v(p_, left());
    p_ = end_;
    return v;
  }

 private:
  uint64_t Fail() {
    ok_ = false;
    p_ = end_;
    return 0;
  }
  const char* p_;
  const char* end_;
  bool ok_ = true;
};

// ---- Records --------------------------------------------------------------------

// Appends records (tag, payload length, payload) to a string; a payload is
// filled in a scratch string first, since its length comes before it.
class RecordWriter {
 public:
  explicit RecordWriter(std::string& out) : out_(out) {}
  template <typename Fill>
  void Add(char tag, Fill&& fill) {
    scratch_.clear();
    Out payload(scratch_);
    fill(payload);
    out_.push_back(tag);
    Out(out_).U(scratch_.size());
    out_ += scratch_;
  }

 private:
  std::string& out_;
  std::string scratch_;
};

// Reads records one after the other; false at the end or when a record
// does not fit in what is left (then `ok()` is false).
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : in_(bytes) {}
  [[gnu::always_inline]] bool Next(char& tag, std::string_view& payload) {
    if (in_.left() == 0) return false;
    tag = in_.Byte();
    payload = in_.View();
    if (!in_.ok()) ok_ = false;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  In in_;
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
  // Texts read go to `texts`, the arena of the tables the records enter.
  Decoder(const Relocs& r, TextArena& texts) : r_(r), texts_(texts) {}
  bool ok = true;
  int32_t File(int64_t v) { return Dec(r_.file, v); }
  int32_t Proc(int64_t v) { return Dec(r_.proc, v); }
  int32_t Global(int64_t v) { return Dec(r_.global, v); }
  int32_t Local(int64_t v) { return Dec(r_.local, v); }
  int32_t Control(int64_t v) { return Dec(r_.control, v); }
  int32_t Type(int64_t v) { return Dec(r_.type, v); }
  bool VB5() const { return r_.vb5; }
  TextArena& Texts() { return texts_; }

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
  TextArena& texts_;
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

int32_t DecodeIndex(Decoder& d, IndexOf index, bool local, In& in) {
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
void PutRecord(Out& out, Encoder& e, const Record& r, bool with_last = true, bool local = false);
template <typename Record>
bool GetRecord(In& in, Decoder& d, Record& r, bool with_last = true, bool local = false);

template <typename F>
void PutField(Out& out, Encoder& e, const F& field, const typename F::RecordType& r, bool local) {
  using M = typename F::MemberType;
  const M& v = field.Of(r);
  if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, TextRef>) {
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
    out.U(v.size());
    for (int32_t x : v) out.I(EncodeIndex(e, field.index, local, x));
  } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
    out.U(v.size());
    for (const std::string& x : v) out.S(x);
  } else {
    static_assert(kIsRecord<M>);
    PutRecord(out, e, v);
  }
}

// False only where reading cannot go on (a list whose length does not fit);
// any other bad value shows in `in.ok()` or `d.ok`.
template <typename F>
bool GetField(In& in, Decoder& d, const F& field, typename F::RecordType& r, bool local) {
  using M = typename F::MemberType;
  M& v = field.Of(r);
  if constexpr (std::is_same_v<M, std::string>) {
    v.assign(in.View());
  } else if constexpr (std::is_same_v<M, TextRef>) {
    v = d.Texts().Store(in.View());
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
    // Every element takes a byte at least: the length is bounded by the
    // bytes left before anything is reserved.
    const uint64_t n = in.U();
    if (!in.ok() || n > in.left()) return false;
    v.clear();
    v.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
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

// Its field walk inlined whole, as GetRecord's.
template <typename Record>
[[gnu::flatten]] void PutRecord(Out& out, Encoder& e, const Record& r, bool with_last,
                                bool local) {
  for (Group g : {Group::Main, Group::Last, Group::VB5}) {
    if ((g == Group::Last && !with_last) || (g == Group::VB5 && !e.VB5())) continue;
    ForEachField<Record>([&](const auto& field) {
      if (InGroup(field.flags, g)) PutField(out, e, field, r, local);
    });
  }
}

// Its field walk inlined whole: the loads of the largest tables go through here.
template <typename Record>
[[gnu::flatten]] bool GetRecord(In& in, Decoder& d, Record& r, bool with_last, bool local) {
  bool ok = true;
  for (Group g : {Group::Main, Group::Last, Group::VB5}) {
    if ((g == Group::Last && !with_last) || (g == Group::VB5 && !d.VB5())) continue;
    ForEachField<Record>([&](const auto& field) {
      if (ok && InGroup(field.flags, g)) ok = GetField(in, d, field, r, local);
    });
  }
  return ok && in.ok() && d.ok;
}

// Records first..last of a table, each with its tag, appended to `out`.
template <typename Record>
void AddRecords(RecordWriter& out, char tag, Encoder& e, const std::vector<Record>& table,
                int64_t first, int64_t last, bool local) {
  for (int64_t i = first; i <= last; ++i) {
    out.Add(tag, [&](Out& o) { PutRecord(o, e, table[static_cast<size_t>(i)], true, local); });
  }
}

// The context a file is parsed in: the project record and where the
// platform's folders are.
std::string ContextBytes(const ProjectRecord& p, const EnvironmentPaths& env) {
  std::string bytes;
  Out out(bytes);
  Relocs as_is;
  Encoder e(as_is);
  PutRecord(out, e, p);
  out.S(env.WindowsDirectory)
      .S(env.SystemDirectory)
      .S(env.WinePrefix)
      .S(env.LibraryPath)
      .U(env.Drives.size());
  for (const auto& d : env.Drives) out.S(std::string(1, d.first)).S(d.second);
  return bytes;
}

std::string ContextBytes(const Analysis& a) {
  return ContextBytes(a.ProjectInfo, a.Env);
}

// ---- Fingerprint ------------------------------------------------------------

class Fingerprint {
 public:
  // Thirty-two bytes at a time into four independent 64-bit states (a long
  // piece, a file's bytes, goes at the speed of memory), what is left eight
  // bytes at a time into the first two; the length of each piece goes in
  // too, so that pieces cannot run into each other.
  void Add(std::string_view piece) {
    const char* p = piece.data();
    const size_t n = piece.size();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
      uint64_t w[4];
      std::memcpy(w, p + i, 32);
      h1_ = Odd(h1_, w[0]);
      h2_ = Even(h2_, w[1]);
      h3_ = Odd(h3_, w[2]);
      h4_ = Even(h4_, w[3]);
    }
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
  // The 16 bytes of the result, low byte first.
  std::string Raw() const {
    const uint64_t r1 = First(), r2 = Second();
    std::string out(16, '\0');
    for (int i = 0; i < 8; ++i) {
      out[i] = static_cast<char>(r1 >> (8 * i));
      out[8 + i] = static_cast<char>(r2 >> (8 * i));
    }
    return out;
  }
  std::string Hex() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(First()),
                  static_cast<unsigned long long>(Second()));
    return buf;
  }

 private:
  static uint64_t Odd(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0x9e3779b97f4a7c15ULL;
    return h ^ (h >> 29);
  }
  static uint64_t Even(uint64_t h, uint64_t w) {
    h = (h + w) * 0xc2b2ae3d27d4eb4fULL;
    return (h << 31) | (h >> 33);
  }
  void Mix(uint64_t w) {
    h1_ = Odd(h1_, w);
    h2_ = Even(h2_, w);
  }
  uint64_t First() const { return Odd(h1_, Even(h3_, 0x27d4eb2f165667c5ULL)); }
  uint64_t Second() const { return Even(h2_, Odd(h4_, 0x165667b19e3779f9ULL)); }
  uint64_t h1_ = 0xcbf29ce484222325ULL;
  uint64_t h2_ = 0x84222325cbf29ce4ULL;
  uint64_t h3_ = 0x9e3779b97f4a7c15ULL;
  uint64_t h4_ = 0xc2b2ae3d27d4eb4fULL;
};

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

std::string PathKey(const std::string& path) {
  return LowerCase(path);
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

SavedAnalysisSource::~SavedAnalysisSource() {
  if (fd_ >= 0) close(fd_);
}

bool SavedAnalysisSource::Open(const std::string& path, std::string* err) {
  const std::string resolved = ResolveExistingPath(path);
  // Non-blocking, so that a named pipe where the file should be cannot hang
  // the reader; it is refused below as not a regular file.
  fd_ = open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) {
    if (err) *err = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (err) *err = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "Not a regular file";
    close(fd_);
    fd_ = -1;
    return false;
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return true;
}

void SavedAnalysisSource::Hold(std::string bytes) {
  bytes_ = std::move(bytes);
  size_ = bytes_.size();
}

bool SavedAnalysisSource::Read(uint64_t offset, uint64_t length, std::string& out) const {
  if (offset > size_ || length > size_ - offset) {
    out.clear();
    return false;
  }
  if (fd_ < 0) {
    out.assign(bytes_, static_cast<size_t>(offset), static_cast<size_t>(length));
    return true;
  }
  // Not emptied first: a string reused from read to read is filled only
  // where it grows before the bytes are read over it.
  out.resize(static_cast<size_t>(length));
  size_t got = 0;
  while (got < out.size()) {
    const ssize_t r =
        pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      out.clear();
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

namespace {

uint64_t LittleEndian(std::string_view bytes) {
  uint64_t v = 0;
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(bytes[i]);
  return v;
}

std::string CheckOf(std::string_view bytes) {
  Fingerprint fp;
  fp.Add(bytes);
  return fp.Raw();
}

bool GetPart(In& in, uint64_t parts_size, SavedPart& part) {
  part.Offset = in.U();
  part.Length = in.U();
  part.Check = std::string(in.View());
  return in.ok() && part.Check.size() == 16 && part.Offset <= parts_size &&
         part.Length <= parts_size - part.Offset;
}

void PutPart(Out& out, uint64_t offset, std::string_view bytes) {
  out.U(offset).U(bytes.size()).S(CheckOf(bytes));
}

// The index of a file whose check passed; false when its records do not
// read as the layout says or place a part outside the file.
bool ReadIndex(std::string_view index, uint64_t parts_size, SavedAnalysisSession& s) {
  RecordReader records(index);
  char tag = 0;
  std::string_view payload;
  bool refs = false;
  bool live = false;
  std::unordered_map<int32_t, SavedRefsBlock> blocks;
  while (records.Next(tag, payload)) {
    In in(payload);
    if (live) {
      return false;  // the liveness is the last record
    } else if (tag == 'S' && !refs) {
      SavedFileSection section;
      section.Path = in.S();
      section.ModTime = in.I();
      section.Size = in.I();
      section.Chain = in.S();
      section.Content = in.S();
      if (!GetPart(in, parts_size, section.Part) || !in.done() || section.Size < 0) return false;
      const std::string key = PathKey(section.Path);
      if (s.SectionByPath.find(key) == s.SectionByPath.end()) {
        s.SectionByPath[key] = s.Sections.size();
        s.Sections.push_back(std::move(section));
      }
    } else if (tag == 'R' && !refs) {
      refs = true;
      s.RefsFingerprint = in.S();
      s.RefsFileCount = in.I32();
      s.RefsPhase1Key = in.S();
      if (!in.done() || s.RefsFileCount < 0) return false;
    } else if (tag == 'Q' && refs) {
      SavedRefsBlock block;
      block.File = in.I32();
      block.Path = in.S();
      block.RefCount = in.I();
      if (!GetPart(in, parts_size, block.Part) || !in.done() || block.File <= 0 ||
          block.File > s.RefsFileCount || block.RefCount < 0 || blocks.count(block.File) != 0) {
        return false;
      }
      blocks[block.File] = std::move(block);
    } else if (tag == 'L' && refs) {
      live = true;
      s.LiveProcCount = in.I32();
      if (!GetPart(in, parts_size, s.LivePart) || !in.done() || s.LiveProcCount < 0 ||
          s.LivePart.Length != static_cast<uint64_t>(s.LiveProcCount)) {
        return false;
      }
    } else {
      return false;
    }
  }
  if (!records.ok()) return false;
  s.LiveAvailable = live;
  s.RefsAvailable = refs;
  s.RefsByFile = std::move(blocks);
  return true;
}

// The bytes of a part, when its check passes.
bool ReadPart(SavedAnalysisSession& s, const SavedPart& part, std::string& out) {
  return s.Source != nullptr && s.Source->Read(s.PartsAt + part.Offset, part.Length, out) &&
         CheckOf(out) == part.Check;
}

// The header line is looked for in the first bytes of the file.
constexpr uint64_t kHeaderLineLimit = 65536;

bool LoadFromSource(std::shared_ptr<SavedAnalysisSource> source, SavedAnalysisSession& s,
                    std::string* err) {
  s.Loading = false;
  s.NothingSaved = false;
  s.Source.reset();
  s.Sections.clear();
  s.SectionByPath.clear();
  s.RefsAvailable = false;
  s.RefsByFile.clear();
  s.LiveAvailable = false;
  std::string head;
  if (!source->Read(0, std::min(source->Size(), kHeaderLineLimit), head)) {
    if (err) *err = kAnalysisCorruptMessage;
    return false;
  }
  const size_t nl = head.find('\n');
  std::string first = head.substr(0, nl);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  const AnalysisHeader h = head.empty() ? AnalysisHeader::Corrupt : CheckAnalysisHeader(first);
  if (h != AnalysisHeader::Valid) {
    if (err)
      *err = h == AnalysisHeader::Corrupt ? kAnalysisCorruptMessage : kAnalysisOldVersionMessage;
    return false;
  }
  // From here on a file that is not whole and of this layout describes no
  // file: every file is parsed.
  s.Loading = true;
  s.NothingSaved = true;
  if (nl == std::string::npos) return true;
  std::string frame;
  const uint64_t frame_at = nl + 1;
  if (!source->Read(frame_at, std::min<uint64_t>(kFrameBytes, source->Size() - frame_at), frame) ||
      frame.size() < kFrameBytes ||
      std::string_view(frame).substr(0, 4) != std::string_view(kMagic, 4) ||
      LittleEndian(std::string_view(frame).substr(4, 4)) != kFormat) {
    return true;
  }
  const uint64_t index_at = frame_at + kFrameBytes;
  const uint64_t index_size = LittleEndian(std::string_view(frame).substr(8, 8));
  std::string index;
  if (index_size > source->Size() - index_at || !source->Read(index_at, index_size, index) ||
      CheckOf(index) != frame.substr(16, 16)) {
    return true;
  }
  s.PartsAt = index_at + index_size;
  if (!ReadIndex(index, source->Size() - s.PartsAt, s)) {
    s.Sections.clear();
    s.SectionByPath.clear();
    s.RefsAvailable = false;
    s.RefsByFile.clear();
    s.LiveAvailable = false;
    return true;
  }
  s.Source = std::move(source);
  s.NothingSaved = s.Sections.empty();
  return true;
}

}  // namespace

bool LoadSavedAnalysisBytes(std::string bytes, SavedAnalysisSession& s, std::string* err) {
  auto source = std::make_shared<SavedAnalysisSource>();
  source->Hold(std::move(bytes));
  return LoadFromSource(std::move(source), s, err);
}

bool LoadSavedAnalysis(const std::string& path, SavedAnalysisSession& s, std::string* err) {
  auto source = std::make_shared<SavedAnalysisSource>();
  std::string why;
  if (!source->Open(path, &why)) {
    s.Loading = false;
    if (err) *err = "Cannot read " + path + (why.empty() ? "." : ": " + why);
    return false;
  }
  return LoadFromSource(std::move(source), s, err);
}

bool OpenSavedAnalysis(const std::string& path, SavedAnalysisSession& s, EngineHost& host) {
  s = SavedAnalysisSession{};
  auto source = std::make_shared<SavedAnalysisSource>();
  std::string why;
  if (!source->Open(path, &why)) {
    host.Message("Cannot read the analysis file " + path + (why.empty() ? "." : ": " + why) +
                     " Reanalyzing the project from scratch.",
                 "Korvalin", MsgIcon::Exclamation, MsgButtons::OK);
    return false;
  }
  std::string message;
  if (LoadFromSource(std::move(source), s, &message)) return true;
  host.Message(message, "Korvalin", MsgIcon::Exclamation, MsgButtons::OK);
  return false;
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
                      std::string& bytes) {
  bytes.clear();
  const TableSizes& b = s.Start;
  if (a.FileCount < b.Files || a.RefCount != b.Refs ||
      a.LocalIdentMessageShown != s.StartLocalMessageShown ||
      ContextBytes(a.ProjectInfo, a.Env) != ContextBytes(s.StartProject, a.Env)) {
    return false;
  }
  const int32_t np = a.ProcCount - b.Procs, ng = a.GlobalIdentCount - b.GlobalIdents,
                nl = a.LocalIdentCount - b.LocalIdents, nc = a.ControlCount - b.Controls,
                nd = a.DLLProcCount - b.DLLProcs, nx = a.GlobalProcCount - b.GlobalProcs,
                nf = a.FileCount - b.Files, nt = a.TypeCount - b.Types,
                ne = a.EventCount - b.Events;
  if (np < 0 || ng < 0 || nl < 0 || nc < 0 || nd < 0 || nx < 0 || nt < 0 || ne < 0) return false;
  if (a.TotalLines < b.TotalLines || a.TotalBytes < b.TotalBytes) return false;
  Relocs r = AsIs(a);
  Encoder e(r);
  RecordWriter out(bytes);
  out.Add('N', [&](Out& o) { o.I(np).I(ng).I(nl).I(nc).I(nd).I(nx).I(nf).I(nt).I(ne); });
  out.Add('B', [&](Out& o) { PutRecord(o, e, s.StartFile, true); });
  for (int32_t i = b.Files + 1; i <= a.FileCount; ++i) {
    out.Add('A', [&](Out& o) {
      o.S(a.Files[i].Path).B(a.Files[i].UpToDate);
      PutRecord(o, e, a.Files[i], true);
    });
  }
  out.Add('F', [&](Out& o) { PutRecord(o, e, a.Files[file], true); });
  AddRecords(out, 'P', e, a.Procs, b.Procs + 1, a.ProcCount, false);
  AddRecords(out, 'G', e, a.GlobalIdents, b.GlobalIdents + 1, a.GlobalIdentCount, false);
  AddRecords(out, 'L', e, a.LocalIdents, b.LocalIdents + 1, a.LocalIdentCount, true);
  AddRecords(out, 'C', e, a.Controls, b.Controls + 1, a.ControlCount, false);
  AddRecords(out, 'D', e, a.DLLProcs, b.DLLProcs + 1, a.DLLProcCount, false);
  AddRecords(out, 'X', e, a.GlobalProcIndex, b.GlobalProcs + 1, a.GlobalProcCount, false);
  AddRecords(out, 'Y', e, a.Types, b.Types + 1, a.TypeCount, false);
  AddRecords(out, 'E', e, a.Events, b.Events + 1, a.EventCount, false);
  out.Add('T', [&](Out& o) { o.I(a.TotalLines - b.TotalLines).I(a.TotalBytes - b.TotalBytes); });
  return e.ok;
}

// One record's bytes, as the fingerprints take it.
template <typename Fill>
std::string Piece(char tag, Fill&& fill) {
  std::string bytes(1, tag);
  Out o(bytes);
  fill(o);
  return bytes;
}

std::string ChainStart(const Analysis& a) {
  Fingerprint fp;
  fp.Add(ContextBytes(a));
  Relocs r = AsIs(a);
  Encoder e(r);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    fp.Add(Piece('F', [&](Out& o) {
      o.S(a.Files[f].Path);
      PutRecord(o, e, a.Files[f], true);
    }));
  }
  return fp.Hex();
}

// Whether two records are equal field by field (UpToDate aside: it says
// where a file's records came from, not what they are).
template <typename Record>
bool SameRecord(const Record& x, const Record& y) {
  bool same = true;
  ForEachField<Record>([&](const auto& field) {
    using M = typename std::decay_t<decltype(field)>::MemberType;
    if (!same) return;
    if constexpr (kIsRecord<M>) {
      same = SameRecord(field.Of(x), field.Of(y));
    } else {
      same = std::strcmp(field.name, "UpToDate") == 0 || field.Of(x) == field.Of(y);
    }
  });
  return same;
}

template <typename Record>
bool SameTable(const std::vector<Record>& x, const std::vector<Record>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 1; i < x.size(); ++i)
    if (!SameRecord(x[i], y[i])) return false;
  return true;
}

// Whether two analyses hold the same tables: every record and counter the
// tables' fingerprint takes in, compared directly.
bool SameTables(const Analysis& x, const Analysis& y) {
  return x.FileCount == y.FileCount && x.ProcCount == y.ProcCount &&
         x.GlobalIdentCount == y.GlobalIdentCount && x.LocalIdentCount == y.LocalIdentCount &&
         x.PublicIdentCount == y.PublicIdentCount && x.RefCount == y.RefCount &&
         x.DLLProcCount == y.DLLProcCount && x.ControlCount == y.ControlCount &&
         x.GlobalProcCount == y.GlobalProcCount && x.TypeCount == y.TypeCount &&
         x.EventCount == y.EventCount && x.AnalysisPhase == y.AnalysisPhase &&
         x.TotalLines == y.TotalLines && x.TotalBytes == y.TotalBytes &&
         x.LocalIdentLimit == y.LocalIdentLimit && x.RefLimit == y.RefLimit &&
         ContextBytes(x) == ContextBytes(y) && SameRecord(x.ProjectInfo, y.ProjectInfo) &&
         SameTable(x.Files, y.Files) && SameTable(x.Procs, y.Procs) &&
         SameTable(x.GlobalIdents, y.GlobalIdents) && SameTable(x.LocalIdents, y.LocalIdents) &&
         SameTable(x.PublicIdents, y.PublicIdents) && SameTable(x.Refs, y.Refs) &&
         SameTable(x.DLLProcs, y.DLLProcs) && SameTable(x.Controls, y.Controls) &&
         SameTable(x.GlobalProcIndex, y.GlobalProcIndex) && SameTable(x.Types, y.Types) &&
         SameTable(x.Events, y.Events) && x.FreqKeywords == y.FreqKeywords;
}

std::string ChainNext(const std::string& chain, std::string_view records) {
  Fingerprint fp;
  fp.Add(chain);
  fp.Add(records);
  return fp.Hex();
}

// What a section gives besides the records it appends to the tables.
struct DecodedFile {
  std::vector<std::pair<std::string, FileRecord>> NewFiles;
  FileRecord File;
  int64_t Lines = 0, Bytes = 0;
};

// The ends of the tables a section appends to; unless kept, the tables are
// cut back to them (their counts are set only once a section is taken).
class TableEnds {
 public:
  explicit TableEnds(Analysis& a)
      : a_(a),
        procs_(a.Procs.size()),
        globals_(a.GlobalIdents.size()),
        locals_(a.LocalIdents.size()),
        controls_(a.Controls.size()),
        dll_procs_(a.DLLProcs.size()),
        global_procs_(a.GlobalProcIndex.size()),
        types_(a.Types.size()),
        events_(a.Events.size()) {}
  TableEnds(const TableEnds&) = delete;
  TableEnds& operator=(const TableEnds&) = delete;
  ~TableEnds() {
    if (kept_) return;
    a_.Procs.resize(procs_);
    a_.GlobalIdents.resize(globals_);
    a_.LocalIdents.resize(locals_);
    a_.Controls.resize(controls_);
    a_.DLLProcs.resize(dll_procs_);
    a_.GlobalProcIndex.resize(global_procs_);
    a_.Types.resize(types_);
    a_.Events.resize(events_);
  }
  void Keep() { kept_ = true; }

 private:
  Analysis& a_;
  size_t procs_, globals_, locals_, controls_, dll_procs_, global_procs_, types_, events_;
  bool kept_ = false;
};

// A fingerprint of a file's bytes, read as the run reads them (into
// `scratch`); empty when it cannot be read.
std::string ContentHash(const Analysis& a, const std::string& path, std::string& scratch) {
  const bool read = a.Fs->ReadWholeFile(path, scratch);
  Fingerprint fp;
  fp.Add(scratch);
  scratch.clear();
  return read ? fp.Hex() : std::string();
}

// The first two records of a section: the counts of what it appends ('N')
// and the file's record before its parse ('B'), which must be the record
// as it stands. False when they do not read so; `reader` is then past them.
bool ReadSectionHead(RecordReader& reader, size_t section_size, const Analysis& a, int32_t file,
                     int64_t (&counts)[9]) {
  char tag = 0;
  std::string_view payload;
  if (!reader.Next(tag, payload) || tag != 'N') return false;
  // Every record takes two bytes at least: no count passes the section's size.
  {
    In n(payload);
    for (int64_t& c : counts) {
      c = n.I();
      if (c < 0 || c > static_cast<int64_t>(section_size / 2)) return false;
    }
    if (!n.done()) return false;
  }
  if (!reader.Next(tag, payload) || tag != 'B') return false;
  Relocs now = AsIs(a);
  Encoder e(now);
  std::string before;
  Out o(before);
  PutRecord(o, e, a.Files[file], true);
  return payload == before;
}

// Where a section's records go: appended to their tables, one after the
// other (the file under way), or into records made ready for them.
struct AppendedRecords {
  Analysis& a;
  ProcRecord& Proc(int64_t) { return a.Procs.emplace_back(); }
  IdentRec& Global(int64_t) { return a.GlobalIdents.emplace_back(); }
  IdentRec& Local(int64_t) { return a.LocalIdents.emplace_back(); }
  ControlRecord& Control(int64_t) { return a.Controls.emplace_back(); }
  DLLProcRecord& DLLProc(int64_t) { return a.DLLProcs.emplace_back(); }
  GlobalProcEntry& GlobalProc(int64_t) { return a.GlobalProcIndex.emplace_back(); }
  TypeRecord& Type(int64_t) { return a.Types.emplace_back(); }
  EventRecord& Event(int64_t) { return a.Events.emplace_back(); }
};

// The tables' slots of one section, from `at` (by the order of the counts).
struct PlacedRecords {
  Analysis& a;
  size_t at[9];
  ProcRecord& Proc(int64_t i) { return a.Procs[at[0] + i]; }
  IdentRec& Global(int64_t i) { return a.GlobalIdents[at[1] + i]; }
  IdentRec& Local(int64_t i) { return a.LocalIdents[at[2] + i]; }
  ControlRecord& Control(int64_t i) { return a.Controls[at[3] + i]; }
  DLLProcRecord& DLLProc(int64_t i) { return a.DLLProcs[at[4] + i]; }
  GlobalProcEntry& GlobalProc(int64_t i) { return a.GlobalProcIndex[at[5] + i]; }
  TypeRecord& Type(int64_t i) { return a.Types[at[7] + i]; }
  EventRecord& Event(int64_t i) { return a.Events[at[8] + i]; }
};

// The records of a section after its head, each put where `slots` says.
// False when anything does not read back or the counts are not those of
// the head.
template <typename Slots>
bool ReadSectionRecords(RecordReader& reader, const int64_t (&counts)[9], Decoder& d,
                        Slots& slots, DecodedFile& out) {
  char tag = 0;
  std::string_view payload;
  int64_t seen[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  bool have_file = false;
  bool have_totals = false;
  // A record of kind k, when the head counted one more.
  auto next = [&](int k) { return seen[k] < counts[k] ? seen[k]++ : -1; };
  while (reader.Next(tag, payload)) {
    In in(payload);
    bool ok = false;
    int64_t i = -1;
    switch (tag) {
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
        ok = (i = next(0)) >= 0 && GetRecord(in, d, slots.Proc(i));
        break;
      case 'G':
        ok = (i = next(1)) >= 0 && GetRecord(in, d, slots.Global(i), true, false);
        break;
      case 'L':
        ok = (i = next(2)) >= 0 && GetRecord(in, d, slots.Local(i), true, true);
        break;
      case 'C':
        ok = (i = next(3)) >= 0 && GetRecord(in, d, slots.Control(i));
        break;
      case 'D':
        ok = (i = next(4)) >= 0 && GetRecord(in, d, slots.DLLProc(i));
        break;
      case 'X':
        ok = (i = next(5)) >= 0 && GetRecord(in, d, slots.GlobalProc(i));
        break;
      case 'Y':
        ok = d.VB5() && (i = next(7)) >= 0 && GetRecord(in, d, slots.Type(i));
        break;
      case 'E':
        ok = d.VB5() && (i = next(8)) >= 0 && GetRecord(in, d, slots.Event(i));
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
  if (!reader.ok()) return false;
  for (int i = 0; i < 9; ++i) {
    if (seen[i] != counts[i]) return false;
  }
  return have_file && have_totals && d.ok;
}

// Reads a section's records for `file`; the tables are those before its
// parse. False when anything does not read back or does not fit, or (with
// `check_content`) the file's bytes are not those it was parsed from.
bool DecodeSection(const SavedFileSection& sec, std::string_view records,
                   SavedAnalysisSession& s, Analysis& a, int32_t file, DecodedFile& out,
                   bool check_content, bool* content_differs = nullptr) {
  if (sec.Chain != s.Chain) return false;
  RecordReader reader(records);
  int64_t counts[9];
  if (!ReadSectionHead(reader, records.size(), a, file, counts)) return false;
  // Indices may point anywhere in the tables as they will stand.
  Relocs r = AsIs(a);
  r.proc.limit += static_cast<int32_t>(counts[0]);
  r.global.limit += static_cast<int32_t>(counts[1]);
  r.local.limit += static_cast<int32_t>(counts[2]);
  r.control.limit += static_cast<int32_t>(counts[3]);
  r.file.limit += static_cast<int32_t>(counts[6]);
  r.type.limit += static_cast<int32_t>(counts[7]);
  // Last, as it reads the whole file: the same bytes as when saved.
  if (check_content && sec.Content != ContentHash(a, a.Files[file].Path, s.ContentBytes)) {
    if (content_differs) *content_differs = true;
    return false;
  }
  // The records go straight to the ends of their tables, which are cut
  // back unless the whole section reads.
  TableEnds ends(a);
  Decoder d(r, a.Texts);
  AppendedRecords slots{a};
  if (!ReadSectionRecords(reader, counts, d, slots, out)) return false;
  ends.Keep();
  return true;
}

// Requires: DecodeSection accepted `dec` for these tables (and appended the
// section's records to them).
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
                       const SavedFileSection* section, std::string_view records,
                       bool check_content = true) {
  s.Start = SizesOf(a);
  s.StartFile = a.Files[file];
  s.StartProject = a.ProjectInfo;
  s.StartLocalMessageShown = a.LocalIdentMessageShown;
  s.StartRecords = {};

  DecodedFile dec;
  bool content_differs = false;
  if (section == nullptr || s.ChainBroken ||
      !DecodeSection(*section, records, s, a, file, dec, check_content, &content_differs)) {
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
  s.StartRecords = records;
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
  if (s.NothingSaved) {
    // Nothing to restore, nor a chain to keep.
    ++s.FilesParsed;
    return false;
  }
  if (file == 1) {
    s.Chain = ChainStart(a);
    s.ChainBroken = false;
    s.Restored.clear();
    s.Sizes.clear();
    s.FilesOnDisk = 0;
    if (s.Capturing) s.Phase1Start = std::make_shared<Analysis>(a);
  }
  FileRecord& f = a.Files[file];
  s.StartModTime = 0;
  s.StartSize = -1;
  // The file as the run sees it (each path's status is taken once a run).
  if (!FileSizeAndTime(*a.Fs, f.Path, s.StartSize, s.StartModTime)) s.StartSize = -1;
  if (s.StartSize >= 0) ++s.FilesOnDisk;
  if (s.Sizes.size() <= static_cast<size_t>(file))
    s.Sizes.resize(static_cast<size_t>(file) + 1, -1);
  s.Sizes[static_cast<size_t>(file)] = s.StartSize;

  // Matching: a section of the same path (without regard to case), each
  // section used once; the file is up to date when its time and size are
  // those saved.
  // A section that fails its check is matched, but the file is not up to
  // date and is parsed.
  const SavedFileSection* section = nullptr;
  if (s.Loading && s.StartSize >= 0) {
    auto it = s.SectionByPath.find(PathKey(f.Path));
    if (it != s.SectionByPath.end() && !s.Sections[it->second].Used) {
      SavedFileSection& sec = s.Sections[it->second];
      sec.Used = true;
      if (sec.ModTime == s.StartModTime && sec.Size == s.StartSize &&
          ReadPart(s, sec.Part, s.PartBytes)) {
        f.UpToDate = true;
        section = &sec;
      }
    }
  }
  return RestoreFilePhase1(s, a, host, file, section, s.PartBytes);
}

// ---- Many files at once ----------------------------------------------------
//
// When a project is unchanged, every file comes from its section and its
// block. They are then taken at once on the run's threads, with the same
// checks as one by one and the same tables as the result: each part is read
// and checked, and the file's bytes fingerprinted, on a thread; the chain
// links are compared in file order (each section holds the chain before its
// file); each section's records go into their slots, known from the counts
// of the sections before it; and what depends on the order of the files
// (the file table, the dependencies, what the host hears) is then done in
// file order on the calling thread. The run of files taken ends before the
// first file that does not pass; that file and those after it are taken
// one by one as before, so that everything they do is done as it always was.

namespace {

// The threads work(worker, i) is run on for i in 0..count-1 (the calling
// thread is worker 0): at most `threads`, and one when no other can start.
int32_t WorkersFor(int32_t threads, int32_t count) {
  return std::clamp(std::min(threads, count), 1, 64);
}

template <typename Work>
void OnWorkers(int32_t workers, int32_t count, Work&& work) {
  std::atomic<int32_t> next{0};
  auto run = [&](int32_t w) {
    for (int32_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) work(w, i);
  };
  std::vector<std::thread> pool;
  try {
    for (int32_t w = 1; w < workers; ++w) pool.emplace_back(run, w);
  } catch (const std::system_error&) {
    // Fewer threads: the others take their share.
  }
  run(0);
  for (std::thread& t : pool) t.join();
}

// Makes room for `count` records at the end of a table and has the system
// clear the pages that room will take on the workers, rather than page by
// page as the calling thread then fills them (records of the larger tables
// take a good part of the analysis' memory). A hint: without it the
// records are the same.
template <typename Record>
void ReserveOnWorkers(std::vector<Record>& table, size_t count, int32_t threads) {
  const size_t size = table.size() + count;
  if (table.capacity() < size) table.reserve(size);
#if defined(MADV_POPULATE_WRITE)
  constexpr uintptr_t kChunk = uintptr_t{2} << 20;
  constexpr uintptr_t kPage = 4096;
  const uintptr_t from =
      (reinterpret_cast<uintptr_t>(table.data() + table.size()) + kPage - 1) & ~(kPage - 1);
  const uintptr_t to = reinterpret_cast<uintptr_t>(table.data() + size) & ~(kPage - 1);
  if (to <= from || to - from < 4 * kChunk) return;
  const int32_t chunks = static_cast<int32_t>((to - from + kChunk - 1) / kChunk);
  OnWorkers(WorkersFor(threads, chunks), chunks, [&](int32_t, int32_t i) {
    const uintptr_t at = from + static_cast<uintptr_t>(i) * kChunk;
    madvise(reinterpret_cast<void*>(at), std::min(kChunk, to - at), MADV_POPULATE_WRITE);
  });
#else
  (void)threads;
#endif
}

// What the first pass found of one file of the run.
struct FileAtOnce {
  const SavedFileSection* Section = nullptr;
  const std::string* Chain = nullptr;    // the chain before the file
  const std::string* Content = nullptr;  // the fingerprint of its bytes; none: not checked
  int64_t Size = -1, ModTime = 0;
  bool Ok = false;          // the part, the head and the file's bytes pass
  int64_t Counts[9] = {};   // the head's counts
  std::string ChainAfter;   // the chain after the file
  DecodedFile Decoded;      // the second pass
};

// The records of a file's section or block: read into the worker's buffer,
// or held elsewhere; none when they cannot be had.
using BlockOf = std::function<std::optional<std::string_view>(int32_t worker, int32_t file,
                                                              std::string& buffer)>;

// Files 1..run, matched with their sections (Chain and Content set), taken
// at once as RestoreFilePhase1 takes them one by one; `chain_after` is then
// the chain after the last file taken, which it returns.
int32_t RestoreSectionsAtOnce(Analysis& a, EngineHost& host, int32_t run,
                              std::vector<FileAtOnce>& files, const BlockOf& records_of,
                              std::string& chain_after, const std::function<bool(int32_t)>& done);

}  // namespace

int32_t TakeSavedFilesPhase1(SavedAnalysisSession& s, Analysis& a, EngineHost& host,
                             const std::function<bool(int32_t)>& done) {
  if (!s.Loading || !s.AtOnce || s.Capturing || s.NothingSaved || s.Source == nullptr ||
      a.FileCount < 1)
    return 0;
  const int32_t count = a.FileCount;
  // Matching, as file by file: each section once, the same time and size.
  std::vector<FileAtOnce> files(static_cast<size_t>(count) + 1);
  std::vector<uint8_t> taken(s.Sections.size(), 0);
  int32_t run = 0;
  for (int32_t f = 1; f <= count; ++f) {
    FileAtOnce& x = files[f];
    if (!FileSizeAndTime(*a.Fs, a.Files[f].Path, x.Size, x.ModTime)) x.Size = -1;
    if (x.Size < 0) break;
    auto it = s.SectionByPath.find(PathKey(a.Files[f].Path));
    if (it == s.SectionByPath.end() || s.Sections[it->second].Used || taken[it->second]) break;
    const SavedFileSection& sec = s.Sections[it->second];
    if (sec.ModTime != x.ModTime || sec.Size != x.Size) break;
    taken[it->second] = 1;
    x.Section = &sec;
    run = f;
  }
  if (run == 0) return 0;
  for (int32_t f = 1; f <= run; ++f) {
    files[f].Chain = &files[f].Section->Chain;
    files[f].Content = &files[f].Section->Content;
  }
  std::string chain;
  const int32_t n = RestoreSectionsAtOnce(
      a, host, run, files,
      [&](int32_t, int32_t f, std::string& buffer) -> std::optional<std::string_view> {
        if (!ReadPart(s, files[f].Section->Part, buffer)) return std::nullopt;
        return std::string_view(buffer);
      },
      chain, done);
  if (n == 0) return 0;
  s.Chain = std::move(chain);
  s.ChainBroken = false;
  s.Restored.assign(static_cast<size_t>(count) + 1, 0);
  s.Sizes.assign(static_cast<size_t>(count) + 1, -1);
  s.FilesOnDisk = 0;
  s.StartRecords = {};
  for (int32_t f = 1; f <= n; ++f) {
    const_cast<SavedFileSection*>(files[f].Section)->Used = true;
    a.Files[f].UpToDate = true;
    s.Sizes[f] = files[f].Size;
    ++s.FilesOnDisk;
    ++s.FilesRestored;
    s.Restored[f] = 1;
  }
  return n;
}

namespace {

int32_t RestoreSectionsAtOnce(Analysis& a, EngineHost& host, int32_t run,
                              std::vector<FileAtOnce>& files, const BlockOf& records_of,
                              std::string& chain_after, const std::function<bool(int32_t)>& done) {
  // First pass: the parts, their heads and the files' bytes.
  const int32_t workers = WorkersFor(a.Threads, run);
  std::vector<std::string> part(static_cast<size_t>(workers)), bytes(part.size());
  OnWorkers(workers, run, [&](int32_t w, int32_t i) {
    FileAtOnce& x = files[static_cast<size_t>(i) + 1];
    const int32_t f = i + 1;
    try {
      const std::optional<std::string_view> records = records_of(w, f, part[w]);
      if (!records) return;
      RecordReader reader(*records);
      if (!ReadSectionHead(reader, records->size(), a, f, x.Counts)) return;
      if (x.Content != nullptr && *x.Content != ContentHash(a, a.Files[f].Path, bytes[w])) return;
      x.ChainAfter = ChainNext(*x.Chain, *records);
      x.Ok = true;
    } catch (...) {
      x.Ok = false;
    }
  });
  // The chain, in file order; where the records of each file go.
  std::string chain = ChainStart(a);
  const size_t base[9] = {a.Procs.size(),       a.GlobalIdents.size(), a.LocalIdents.size(),
                          a.Controls.size(),    a.DLLProcs.size(),     a.GlobalProcIndex.size(),
                          0,                    a.Types.size(),        a.Events.size()};
  std::vector<std::array<size_t, 9>> at(static_cast<size_t>(run) + 2);
  at[1] = {base[0], base[1], base[2], base[3], base[4], base[5], 0, base[7], base[8]};
  int32_t n = 0;
  for (int32_t f = 1; f <= run; ++f) {
    const FileAtOnce& x = files[f];
    if (!x.Ok || *x.Chain != chain) break;
    // A VB3/4 project's sections hold no types or events.
    if (!IsVB5OrLater(a) && (x.Counts[7] != 0 || x.Counts[8] != 0)) break;
    bool fits = true;
    for (int k = 0; k < 9; ++k) {
      at[f + 1][k] = at[f][k] + static_cast<size_t>(x.Counts[k]);
      // Within the tables' 32-bit indices.
      if (at[f + 1][k] > static_cast<size_t>(INT32_MAX)) fits = false;
    }
    if (!fits) break;
    chain = x.ChainAfter;
    n = f;
  }
  if (n == 0) return 0;

  // The tables cut back to the records of files 1..f.
  auto cut = [&](int32_t f) {
    const std::array<size_t, 9>& end = at[f + 1];
    a.Procs.resize(end[0]);
    a.GlobalIdents.resize(end[1]);
    a.LocalIdents.resize(end[2]);
    a.Controls.resize(end[3]);
    a.DLLProcs.resize(end[4]);
    a.GlobalProcIndex.resize(end[5]);
    a.Types.resize(end[7]);
    a.Events.resize(end[8]);
  };
  // Second pass: the records into their slots. The tables are cut back to
  // the files that read whole.
  try {
    ReserveOnWorkers(a.Procs, at[n + 1][0] - a.Procs.size(), a.Threads);
    ReserveOnWorkers(a.GlobalIdents, at[n + 1][1] - a.GlobalIdents.size(), a.Threads);
    ReserveOnWorkers(a.LocalIdents, at[n + 1][2] - a.LocalIdents.size(), a.Threads);
    a.Procs.resize(at[n + 1][0]);
    a.GlobalIdents.resize(at[n + 1][1]);
    a.LocalIdents.resize(at[n + 1][2]);
    a.Controls.resize(at[n + 1][3]);
    a.DLLProcs.resize(at[n + 1][4]);
    a.GlobalProcIndex.resize(at[n + 1][5]);
    a.Types.resize(at[n + 1][7]);
    a.Events.resize(at[n + 1][8]);
  } catch (const std::bad_alloc&) {
    cut(0);
    return 0;
  }
  std::vector<uint8_t> decoded(static_cast<size_t>(n) + 1, 0);
  const Relocs start = AsIs(a);
  // Each worker keeps the texts it decodes in an arena of its own, which the
  // tables take over once every worker is done.
  const int32_t decoders = WorkersFor(a.Threads, n);
  std::vector<TextArena> texts(static_cast<size_t>(std::max(decoders, 1)));
  OnWorkers(decoders, n, [&](int32_t w, int32_t i) {
    const int32_t f = i + 1;
    FileAtOnce& x = files[f];
    try {
      // Read and checked again: the bytes decoded are the bytes checked.
      const std::optional<std::string_view> records = records_of(w, f, part[w]);
      if (!records) return;
      RecordReader reader(*records);
      int64_t counts[9];
      if (!ReadSectionHead(reader, records->size(), a, f, counts) ||
          !std::equal(counts, counts + 9, x.Counts))
        return;
      // Indices may point anywhere in the tables as they stand after the file.
      Relocs r = start;
      const std::array<size_t, 9>& after = at[f + 1];
      r.proc.limit = static_cast<int32_t>(after[0]) - 1;
      r.global.limit = static_cast<int32_t>(after[1]) - 1;
      r.local.limit = static_cast<int32_t>(after[2]) - 1;
      r.control.limit = static_cast<int32_t>(after[3]) - 1;
      r.file.limit = start.file.limit + static_cast<int32_t>(after[6]);
      r.type.limit = static_cast<int32_t>(after[7]) - 1;
      Decoder d(r, texts[static_cast<size_t>(w)]);
      PlacedRecords slots{a, {}};
      std::copy(at[f].begin(), at[f].end(), slots.at);
      decoded[f] = ReadSectionRecords(reader, counts, d, slots, x.Decoded);
    } catch (...) {
      decoded[f] = 0;
    }
  });
  for (TextArena& t : texts) a.Texts.Adopt(std::move(t));
  int32_t whole = 0;
  while (whole < n && decoded[whole + 1]) ++whole;
  if (whole < n) {
    cut(whole);
    n = whole;
    if (n > 0) chain = files[n].ChainAfter;
  }
  if (n == 0) return 0;

  // In file order, as file by file.
  for (int32_t f = 1; f <= n; ++f) {
    FileAtOnce& x = files[f];
    DecodedFile& dec = x.Decoded;
    if (dec.File.IsSource) {
      host.FileListAppend(f, dec.File.SavedAsBinary ? "\tBinary" : "\tText");
      if (dec.File.SavedAsBinary) {
        int32_t binary_files = 0;
        for (int32_t i = 1; i <= a.FileCount; ++i)
          if (i == f ? dec.File.SavedAsBinary : a.Files[i].SavedAsBinary) ++binary_files;
        host.SetCounter(Counter::BinaryFiles, binary_files);
        host.MarkBinaryFilesFound();
      }
    }
    ApplyDecodedFile(a, host, f, dec);
    // The counts as the file left them.
    const std::array<size_t, 9>& end = at[f + 1];
    a.ProcCount = static_cast<int32_t>(end[0]) - 1;
    a.GlobalIdentCount = static_cast<int32_t>(end[1]) - 1;
    a.LocalIdentCount = static_cast<int32_t>(end[2]) - 1;
    a.ControlCount = static_cast<int32_t>(end[3]) - 1;
    a.DLLProcCount = static_cast<int32_t>(end[4]) - 1;
    a.GlobalProcCount = static_cast<int32_t>(end[5]) - 1;
    a.TypeCount = static_cast<int32_t>(end[7]) - 1;
    a.EventCount = static_cast<int32_t>(end[8]) - 1;
    host.ProcessEvents();
    // A library the file entered could not be (the files after it are then
    // taken one by one, against the file table as it now stands), or a
    // user break.
    const bool entered = a.FileCount == start.file.limit + static_cast<int32_t>(end[6]);
    if (!done(f) || !entered) {
      cut(f);
      chain_after = x.ChainAfter;
      return f;
    }
  }
  chain_after = std::move(chain);
  return n;
}

}  // namespace

int32_t SavedAnalysisSession::RestoreFilesPhase1(Analysis& a, EngineHost& host,
                                                 const std::function<bool(int32_t)>& done) {
  return TakeSavedFilesPhase1(*this, a, host, done);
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
    Analysis& replay = *start;
    SavedAnalysisSession v;
    v.Loading = true;
    v.Chain = ChainStart(replay);
    NullHost quiet;
    // As many files at once as can be, on the run's threads; the rest (and
    // the libraries the files entered) one by one.
    const int32_t count = replay.FileCount;
    std::vector<FileAtOnce> files(static_cast<size_t>(count) + 1);
    int32_t run = 0;
    for (int32_t f = 1; f <= count; ++f) {
      if (static_cast<size_t>(f) >= s.Files.size() || s.Files[f].Records.empty()) break;
      files[f].Chain = &s.Files[f].Chain;
      run = f;
    }
    int32_t first = 1;
    if (run > 0) {
      std::string chain;
      const int32_t n = RestoreSectionsAtOnce(
          replay, quiet, run, files,
          [&](int32_t, int32_t f, std::string&) -> std::optional<std::string_view> {
            return std::string_view(s.Files[f].Records);
          },
          chain, [](int32_t) { return true; });
      if (n > 0) {
        v.Chain = std::move(chain);
        first = n + 1;
      }
    }
    for (int32_t f = first; ok && f <= replay.FileCount; ++f) {
      if (static_cast<size_t>(f) >= s.Files.size() || s.Files[f].Records.empty()) {
        ok = false;
        break;
      }
      // The file's bytes were fingerprinted when captured: not read again.
      SavedFileSection section;
      section.Chain = s.Files[f].Chain;
      ok = RestoreFilePhase1(v, replay, quiet, f, &section, s.Files[f].Records, false);
      if (ok) NoteFilePhase1(v, replay, f);
      ok = ok && !v.ChainBroken;
    }
    ok = ok && replay.FileCount == a.FileCount && SameTables(replay, a);
  }
  s.Phase1Verified = ok;
  if (!ok) {
    for (CapturedFile& cap : s.Files) cap.Ok = false;
  }
}

}  // namespace

void NoteFilePhase1(SavedAnalysisSession& s, const Analysis& a, int32_t file) {
  if ((!s.Loading && !s.Capturing) || !ValidFile(a, file)) return;
  if (s.NothingSaved) return;
  // A file restored from its records added exactly those: they are not
  // written again to go into the chain.
  std::string encoded;
  std::string_view records = s.StartRecords;
  bool ok = !s.ChainBroken;
  if (ok && (s.Capturing || records.empty())) {
    ok = EncodeFilePhase1(s, a, file, encoded);
    records = encoded;
  }
  s.StartRecords = {};
  if (s.Capturing) {
    if (s.Files.size() < static_cast<size_t>(a.FileCount) + 1) s.Files.resize(a.FileCount + 1);
    CapturedFile& cap = s.Files[file];
    cap = CapturedFile{};
    if (ok) {
      cap.Chain = s.Chain;
      // The fingerprint of the bytes the parse read, when they were read
      // (the file's bytes as they are now otherwise).
      std::string parsed;
      if (static_cast<size_t>(file) < s.ParsedContent.size())
        parsed = std::move(s.ParsedContent[static_cast<size_t>(file)]);
      cap.Content = s.StartSize < 0     ? ""
                    : !parsed.empty() ? std::move(parsed)
                                      : ContentHash(a, a.Files[file].Path, s.ContentBytes);
      cap.Records = std::move(encoded);
      records = cap.Records;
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
    s.Chain = ChainNext(s.Chain, records);
  }
  if (s.Capturing && file == a.FileCount) VerifyPhase1Capture(s, a);
}

// ---- Phase 2 ------------------------------------------------------------------

namespace {

// Takes records into a fingerprint, each written into one reused string.
class RecordPrint {
 public:
  explicit RecordPrint(Fingerprint& fp) : fp_(fp) {}
  template <typename Fill>
  void Add(char tag, Fill&& fill) {
    piece_.assign(1, tag);
    Out o(piece_);
    fill(o);
    fp_.Add(piece_);
  }
  template <typename Record>
  void Table(char tag, Encoder& e, const std::vector<Record>& table, int64_t last, bool local) {
    for (int64_t i = 1; i <= last; ++i)
      Add(tag, [&](Out& o) { PutRecord(o, e, table[static_cast<size_t>(i)], true, local); });
  }

 private:
  Fingerprint& fp_;
  std::string piece_;
};

}  // namespace

std::string TablesFingerprint(const Analysis& a) {
  Fingerprint fp;
  RecordPrint print(fp);
  Relocs r = AsIs(a);
  Encoder e(r);
  fp.Add(ContextBytes(a));
  print.Add('Z', [&](Out& o) {
    o.I(a.FileCount)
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
        .I(a.RefLimit);
  });
  for (int32_t i = 1; i <= a.FileCount; ++i) {
    print.Add('F', [&](Out& o) {
      o.S(a.Files[i].Path);
      PutRecord(o, e, a.Files[i], true);
    });
  }
  print.Table('P', e, a.Procs, a.ProcCount, false);
  print.Table('G', e, a.GlobalIdents, a.GlobalIdentCount, false);
  print.Table('L', e, a.LocalIdents, a.LocalIdentCount, true);
  print.Table('U', e, a.PublicIdents, static_cast<int64_t>(a.PublicIdents.size()) - 1, false);
  // The references, by far the longest table, go in packed a few thousand
  // at a time rather than one record a piece: their four fields.
  static_assert(std::tuple_size_v<decltype(RecordFields<RefRecord>())> == 4);
  {
    std::string packed;
    auto put = [&](int32_t v) {
      for (int i = 0; i < 4; ++i)
        packed.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    for (size_t i = 1; i < a.Refs.size(); ++i) {
      const RefRecord& ref = a.Refs[i];
      put(ref.Proc);
      packed.push_back(static_cast<char>(ref.IsLocal));
      put(ref.Ident);
      packed.push_back(static_cast<char>(ref.IsRead));
      if (packed.size() >= 40000 || i + 1 == a.Refs.size()) {
        fp.Add(packed);
        packed.clear();
      }
    }
  }
  print.Table('C', e, a.Controls, a.ControlCount, false);
  print.Table('D', e, a.DLLProcs, a.DLLProcCount, false);
  print.Table('X', e, a.GlobalProcIndex, a.GlobalProcCount, false);
  print.Table('Y', e, a.Types, a.TypeCount, false);
  print.Table('E', e, a.Events, a.EventCount, false);
  if (r.vb5) {
    const ProjectRecord& p = a.ProjectInfo;
    print.Add('V', [&](Out& o) { o.S(p.ProjectName).S(p.ProjectType).S(p.Startup); });
  }
  for (const std::string& k : a.FreqKeywords) print.Add('K', [&](Out& o) { o.S(k); });
  return fp.Hex();
}

namespace {

// What the tables at the start of phase 2 are made of when phase 1 took
// every file from its section (or parsed only files that are not on disk,
// which adds nothing): the chain, which took in every record phase 1 left,
// and what the closing steps and phase 2 read besides.
std::string Phase1Key(const SavedAnalysisSession& s, const Analysis& a) {
  Fingerprint fp;
  RecordPrint print(fp);
  fp.Add(s.Chain);
  print.Add('Z', [&](Out& o) { o.I(a.AnalysisPhase).I(a.LocalIdentLimit).I(a.RefLimit); });
  for (const std::string& k : a.FreqKeywords) print.Add('K', [&](Out& o) { o.S(k); });
  return fp.Hex();
}

}  // namespace

void BeginSavedPhase2(SavedAnalysisSession& s, const Analysis& a) {
  s.RefsUsable = false;
  s.Phase2ReadSources = false;
  s.Live.clear();
  if (!s.Capturing && !(s.Loading && s.RefsAvailable)) return;
  if (s.Loading && s.RefsAvailable && s.RefsFileCount == a.FileCount) {
    // Every file on disk restored and the chain unbroken: the tables are
    // those the saving run had, without walking them.
    const bool every_file_restored =
        !s.ChainBroken && s.FilesOnDisk == s.FilesRestored && !s.RefsPhase1Key.empty();
    s.RefsUsable = every_file_restored ? Phase1Key(s, a) == s.RefsPhase1Key
                                       : TablesFingerprint(a) == s.RefsFingerprint;
  }
  if (s.Capturing) {
    s.Phase1Key = Phase1Key(s, a);
    s.Refs.assign(a.FileCount + 1, CapturedRefs{});
    s.RefsCaptured = false;
    s.Phase2Start = std::make_shared<Analysis>(a);
    // The tables' fingerprint is taken from the copy on a thread of its own
    // while phase 2 runs (here, when no thread can be started).
    s.Fingerprint.clear();
    try {
      std::shared_ptr<const Analysis> start = s.Phase2Start;
      s.FingerprintTask =
          std::async(std::launch::async, [start] { return TablesFingerprint(*start); }).share();
    } catch (const std::system_error&) {
      s.FingerprintTask = {};
      s.Fingerprint = TablesFingerprint(a);
    }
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

// A procedure record, or a file record without its dependency lists, as a
// block holds it.
std::string ProcBytes(Encoder& e, int32_t p, const ProcRecord& rec) {
  std::string bytes;
  Out o(bytes);
  o.I(p);
  PutRecord(o, e, rec);
  return bytes;
}

std::string FileBytes(Encoder& e, const FileRecord& f) {
  std::string bytes;
  Out o(bytes);
  PutRecord(o, e, f, false);
  return bytes;
}

}  // namespace

namespace {

// A reference's record, read without walking its field list: Proc,
// IsLocal, Ident, IsRead, as PutRecord writes them (the longest table by
// far). Ident is read as it stands, then placed in the table IsLocal names.
static_assert(std::tuple_size_v<decltype(RecordFields<RefRecord>())> == 4);
inline bool GetRef(In& in, Decoder& d, RefRecord& ref) {
  ref.Proc = d.Proc(in.I());
  ref.IsLocal = in.U8();
  const int32_t ident = in.I32();
  ref.IsRead = in.U8();
  ref.Ident = ref.IsLocal ? d.Local(ident) : d.Global(ident);
  return in.ok() && d.ok && ref.Proc > 0 && ref.Ident > 0 && ref.IsLocal <= 1 && ref.IsRead <= 1;
}

// A reference's record as PutRecord writes it ('r', the payload's length,
// then Proc, IsLocal, Ident and IsRead, each a signed number), written
// without walking its field list: a save writes one per reference.
static_assert(std::is_same_v<decltype(RefRecord::Proc), int32_t> &&
              std::is_same_v<decltype(RefRecord::Ident), int32_t> &&
              std::is_same_v<decltype(RefRecord::IsLocal), uint8_t> &&
              std::is_same_v<decltype(RefRecord::IsRead), uint8_t>);
inline void PutRef(std::string& out, const RefRecord& ref) {
  char bytes[2 + 4 * 10];
  size_t n = 2;
  auto put = [&](int64_t v) {
    uint64_t u = (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
    while (u >= 0x80) {
      bytes[n++] = static_cast<char>((u & 0x7F) | 0x80);
      u >>= 7;
    }
    bytes[n++] = static_cast<char>(u);
  };
  put(ref.Proc);
  put(ref.IsLocal);
  put(ref.Ident);
  put(ref.IsRead);
  bytes[0] = 'r';
  bytes[1] = static_cast<char>(n - 2);  // at most 40: one byte of length
  out.append(bytes, n);
}

// What a block gives besides its references.
struct BlockRest {
  std::vector<std::pair<int32_t, ProcRecord>> Procs;
  std::vector<int32_t> Uses;
  FileRecord After;
  bool HaveAfter = false;
  int64_t Lines = 0, Bytes = 0;
};

// Reads a block's records: its references into ref(0), ref(1), ... (at
// most `ref_count` of them, which it must hold), the rest into `rest`.
template <typename RefSlot>
bool ReadRefsBlock(std::string_view records, int64_t ref_count, Decoder& d, RefSlot&& ref,
                   BlockRest& rest) {
  int64_t refs = 0;
  RecordReader reader(records);
  char tag = 0;
  std::string_view payload;
  while (reader.Next(tag, payload)) {
    In in(payload);
    bool ok = false;
    switch (tag) {
      case 'r':
        ok = refs < ref_count && GetRef(in, d, ref(refs));
        ++refs;
        break;
      case 'p': {
        int32_t p = d.Proc(in.I());
        ProcRecord rec;
        ok = p > 0 && GetRecord(in, d, rec);
        rest.Procs.emplace_back(p, std::move(rec));
        break;
      }
      case 'u': {
        int32_t to = d.File(in.I());
        ok = to > 0;
        rest.Uses.push_back(to);
        break;
      }
      case 'f':
        ok = !rest.HaveAfter && GetRecord(in, d, rest.After, false);
        rest.HaveAfter = true;
        break;
      case 't':
        rest.Lines = in.I();
        rest.Bytes = in.I();
        ok = true;
        break;
      default:
        ok = false;
    }
    if (!ok || !in.done() || !d.ok) return false;
  }
  return reader.ok() && refs == ref_count;
}

// A reference counted in its identifier's record.
inline void CountReference(Analysis& a, const RefRecord& ref) {
  IdentRec& id = ref.IsLocal ? a.LocalIdents[ref.Ident] : a.GlobalIdents[ref.Ident];
  if (ref.IsRead) {
    ++id.ReadCount;
  } else {
    ++id.AssignCount;
  }
}

// The rest of a block entered into the tables, after its references.
void ApplyBlockRest(Analysis& a, int32_t file, BlockRest& rest) {
  for (auto& [p, rec] : rest.Procs) a.Procs[p] = std::move(rec);
  for (int32_t to : rest.Uses) AddFileDependency(a, file, to);
  if (rest.HaveAfter) {
    FileRecord& f = a.Files[file];
    rest.After.Path = f.Path;
    rest.After.UpToDate = f.UpToDate;
    rest.After.UsedBy = std::move(f.UsedBy);
    rest.After.Uses = std::move(f.Uses);
    f = std::move(rest.After);
  }
  a.TotalLines += rest.Lines;
  a.TotalBytes += rest.Bytes;
}

// A block's references take six bytes each at least, and the table's
// limit holds them.
bool RefCountFits(const Analysis& a, int64_t refs_before, std::string_view records,
                  int64_t ref_count) {
  return ref_count >= 0 && ref_count <= static_cast<int64_t>(records.size() / 6) &&
         refs_before + ref_count <= a.RefLimit;
}

// Adds a block's references, calls and dependencies to the tables. False,
// with the tables unchanged, when any record does not read back or fit.
bool ApplyRefsBlock(Analysis& a, int32_t file, std::string_view records, int64_t ref_count) {
  if (!RefCountFits(a, a.RefCount, records, ref_count)) return false;
  // Read everything first; the tables change only when all of it is sound.
  // The references go straight to the end of their table, which is cut
  // back when anything is not.
  Relocs r = AsIs(a);
  Decoder d(r, a.Texts);
  const size_t refs_before = a.Refs.size();
  BlockRest rest;
  if (!ReadRefsBlock(records, ref_count, d, [&](int64_t) -> RefRecord& { return a.Refs.emplace_back(); },
                     rest)) {
    a.Refs.resize(refs_before);
    return false;
  }
  for (size_t i = refs_before; i < a.Refs.size(); ++i) CountReference(a, a.Refs[i]);
  a.RefCount = static_cast<int32_t>(a.Refs.size()) - 1;
  ApplyBlockRest(a, file, rest);
  return true;
}

// Whether a block may stand in for resolving `file` (before its part is read).
const SavedRefsBlock* UsableRefsBlock(const SavedAnalysisSession& s, const Analysis& a,
                                      int32_t file) {
  // Only a file whose records came from its section: an up-to-date file
  // that was parsed all the same may have other bytes than when saved.
  if (!s.RefsUsable || !ValidFile(a, file) || !a.Files[file].UpToDate ||
      s.Restored.size() <= static_cast<size_t>(file) || !s.Restored[file]) {
    return nullptr;
  }
  auto it = s.RefsByFile.find(file);
  if (it == s.RefsByFile.end() || !EqualsNoCase(it->second.Path, a.Files[file].Path))
    return nullptr;
  return &it->second;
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
    // As phase 2 found them: a file resolved apart on a thread of the run
    // has written its procedures' calls and metrics before its turn here,
    // and no other file writes into them.
    const Analysis& before = s.Phase2Start != nullptr ? *s.Phase2Start : a;
    for (int32_t p : s.StartProcs) s.StartProcRecords.push_back(before.Procs[p]);
  }

  auto resolve = [&] {
    ++s.FilesResolved;
    int32_t first = 0, last = 0;
    FileProcRange(a, file, first, last);
    const FileRecord& f = a.Files[file];
    if (f.IsSource && !f.SavedAsBinary && first != 0) s.Phase2ReadSources = true;
    return false;
  };
  const SavedRefsBlock* block = UsableRefsBlock(s, a, file);
  if (block == nullptr) return resolve();
  const bool applied = ReadPart(s, block->Part, s.PartBytes) &&
                       ApplyRefsBlock(a, file, s.PartBytes, block->RefCount);
  if (!applied) return resolve();
  ++s.FilesResolvedFromSaved;

  // The gauge moves as far as resolving the file would have moved it.
  const FileRecord& f = a.Files[file];
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  // Its size as phase 1 found it (the bytes are those fingerprinted then).
  const int64_t size =
      static_cast<size_t>(file) < s.Sizes.size() ? s.Sizes[static_cast<size_t>(file)] : -1;
  if (f.IsSource && !f.SavedAsBinary && first != 0 && size >= 0) host.GaugeAdd(size);
  host.ProcessEvents();
  return true;
}

namespace {

// The gauge's share of a file restored in phase 2: its size as phase 1
// found it (the bytes are those fingerprinted then), for a file phase 2
// reads.
int64_t Phase2Gauge(const SavedAnalysisSession& s, const Analysis& a, int32_t file) {
  const FileRecord& f = a.Files[file];
  int32_t first = 0, last = 0;
  FileProcRange(a, file, first, last);
  const int64_t size =
      static_cast<size_t>(file) < s.Sizes.size() ? s.Sizes[static_cast<size_t>(file)] : -1;
  return f.IsSource && !f.SavedAsBinary && first != 0 && size >= 0 ? size : -1;
}

struct RefsAtOnce {
  const SavedRefsBlock* Block = nullptr;
  size_t At = 0;  // the slot of its first reference
  bool Ok = false;
  BlockRest Rest;
};

// The dependencies of the blocks of files 1..n entered as AddFileDependency
// enters them file after file, without its working index (which catches
// up on the lists when it is next used): each file's Uses gets the files it
// does not list yet, each of those files' UsedBy the file, once.
void AddDependenciesAtOnce(Analysis& a, std::vector<RefsAtOnce>& files, int32_t n) {
  const int32_t count = a.FileCount;
  auto valid = [count](int32_t f) { return f >= 1 && f <= count; };
  // The UsedBy lists as they stood, sorted, where not empty.
  std::vector<std::vector<int32_t>> used_by(static_cast<size_t>(count) + 1);
  for (int32_t f = 1; f <= count; ++f) {
    if (a.Files[f].UsedBy.empty()) continue;
    used_by[f] = a.Files[f].UsedBy;
    std::sort(used_by[f].begin(), used_by[f].end());
  }
  std::vector<uint8_t> listed(static_cast<size_t>(count) + 1, 0);
  std::vector<int32_t> last(static_cast<size_t>(count) + 1, 0);  // the last file entered here
  for (int32_t f = 1; f <= n; ++f) {
    std::vector<int32_t>& uses = a.Files[f].Uses;
    for (int32_t x : uses)
      if (valid(x)) listed[x] = 1;
    for (int32_t to : files[f].Rest.Uses) {
      if (to == f || !valid(to)) continue;
      if (!listed[to]) {
        listed[to] = 1;
        uses.push_back(to);
      }
      if (last[to] != f) {
        last[to] = f;
        if (!std::binary_search(used_by[to].begin(), used_by[to].end(), f))
          a.Files[to].UsedBy.push_back(f);
      }
    }
    for (int32_t x : uses)
      if (valid(x)) listed[x] = 0;
  }
}

}  // namespace

// The blocks of files 1..run entered at once, as ApplyRefsBlock enters them
// file after file: block_of(worker, file, buffer) gives a block's bytes
// (read into the worker's buffer, or held elsewhere), empty when it has
// none; `ref_counts` by file what its index says it holds. Each block is
// decoded on a thread, its references into their slots; the identifiers'
// counts are taken on the threads too; then, in file order, the rest of
// each block is entered and file_done(file) called, the tables' reference
// count as it stood after the file; false stops there. Returns the files
// entered: those before the first block that does not read whole, or the
// one file_done stopped at.
int32_t ApplyRefsBlocksAtOnce(Analysis& a, int32_t run, const std::vector<int64_t>& ref_counts,
                              const BlockOf& block_of, const std::function<bool(int32_t)>& file_done) {
  std::vector<RefsAtOnce> files(static_cast<size_t>(run) + 2);
  const size_t base = a.Refs.size();
  int64_t refs = a.RefCount;
  int32_t fits = 0;
  for (int32_t f = 1; f <= run; ++f) {
    const int64_t count = ref_counts[static_cast<size_t>(f)];
    if (count < 0 || refs + count > a.RefLimit) break;
    files[f].At = base + static_cast<size_t>(refs - a.RefCount);
    refs += count;
    fits = f;
  }
  run = fits;
  if (run == 0) return 0;
  const size_t end = base + static_cast<size_t>(refs - a.RefCount);
  try {
    ReserveOnWorkers(a.Refs, end - a.Refs.size(), a.Threads);
    a.Refs.resize(end);
  } catch (const std::bad_alloc&) {
    a.Refs.resize(base);
    return 0;
  }
  files[run + 1].At = end;

  // The identifiers' counts of a file's references: each count only goes up
  // or down by one, so the files may be counted in any order, at once.
  auto count_file = [&](const RefsAtOnce& x, const RefsAtOnce& next, int32_t step) {
    for (size_t k = x.At; k < next.At; ++k) {
      const RefRecord& ref = a.Refs[k];
      IdentRec& id = ref.IsLocal ? a.LocalIdents[ref.Ident] : a.GlobalIdents[ref.Ident];
      std::atomic_ref<int32_t>(ref.IsRead ? id.ReadCount : id.AssignCount)
          .fetch_add(step, std::memory_order_relaxed);
    }
  };
  // Takes back the counts of the files from..to that were counted.
  auto uncount = [&](int32_t from, int32_t to) {
    OnWorkers(WorkersFor(a.Threads, to - from + 1), to - from + 1, [&](int32_t, int32_t i) {
      const RefsAtOnce& x = files[static_cast<size_t>(from + i)];
      if (x.Ok) count_file(x, files[static_cast<size_t>(from + i) + 1], -1);
    });
  };
  const int32_t workers = WorkersFor(a.Threads, run);
  std::vector<std::string> part(static_cast<size_t>(workers));
  const Relocs as_is = AsIs(a);
  OnWorkers(workers, run, [&](int32_t w, int32_t i) {
    const int32_t f = i + 1;
    RefsAtOnce& x = files[f];
    try {
      const std::optional<std::string_view> records = block_of(w, f, part[w]);
      if (!records) return;
      TextArena no_texts;  // a block's records hold none
      Decoder d(as_is, no_texts);
      RefRecord* slots = a.Refs.data() + x.At;
      const int64_t count = ref_counts[static_cast<size_t>(f)];
      x.Ok = RefCountFits(a, 0, *records, count) &&
             ReadRefsBlock(*records, count, d, [&](int64_t k) -> RefRecord& { return slots[k]; },
                           x.Rest);
    } catch (...) {
      x.Ok = false;
    }
    // While the file's references are at hand.
    if (x.Ok) count_file(x, files[f + 1], 1);
  });
  int32_t n = 0;
  while (n < run && files[n + 1].Ok) ++n;
  if (n < run) uncount(n + 1, run);
  a.Refs.resize(files[n + 1].At);
  if (n == 0) return 0;

  // In file order, as file by file; the dependencies after them (a file's
  // record from its block keeps its lists, so the order does not matter).
  for (int32_t f = 1; f <= n; ++f) {
    std::vector<int32_t> uses = std::move(files[f].Rest.Uses);
    files[f].Rest.Uses.clear();
    ApplyBlockRest(a, f, files[f].Rest);
    files[f].Rest.Uses = std::move(uses);
    a.RefCount = static_cast<int32_t>(files[f + 1].At) - 1;
    if (!file_done(f)) {
      // The files after this one are not entered.
      uncount(f + 1, n);
      a.Refs.resize(files[f + 1].At);
      n = f;
      break;
    }
  }
  AddDependenciesAtOnce(a, files, n);
  return n;
}

int32_t TakeSavedRefsAtOnce(SavedAnalysisSession& s, Analysis& a, EngineHost& host,
                            const std::function<bool(int32_t)>& done) {
  if (!s.Loading || !s.AtOnce || s.Capturing || !s.RefsUsable || s.Source == nullptr) return 0;
  const int32_t count = a.FileCount;
  std::vector<const SavedRefsBlock*> blocks(static_cast<size_t>(count) + 1, nullptr);
  std::vector<int64_t> ref_counts(static_cast<size_t>(count) + 1, 0);
  int32_t run = 0;
  for (int32_t f = 1; f <= count; ++f) {
    const SavedRefsBlock* block = UsableRefsBlock(s, a, f);
    if (block == nullptr || block->RefCount < 0 ||
        static_cast<uint64_t>(block->RefCount) > block->Part.Length / 6)
      break;
    blocks[f] = block;
    ref_counts[f] = block->RefCount;
    run = f;
  }
  if (run == 0) return 0;
  return ApplyRefsBlocksAtOnce(
      a, run, ref_counts,
      [&](int32_t, int32_t f, std::string& buffer) -> std::optional<std::string_view> {
        if (!ReadPart(s, blocks[f]->Part, buffer)) return std::nullopt;
        return std::string_view(buffer);
      },
      [&](int32_t f) {
        ++s.FilesResolvedFromSaved;
        const int64_t share = Phase2Gauge(s, a, f);
        if (share >= 0) host.GaugeAdd(share);
        host.ProcessEvents();
        return done(f);
      });
}

int32_t SavedAnalysisSession::RestoreFilesPhase2(Analysis& a, EngineHost& host,
                                                 const std::function<bool(int32_t)>& done) {
  return TakeSavedRefsAtOnce(*this, a, host, done);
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
  Relocs as_is = AsIs(a);
  Encoder e(as_is);
  // The references are written at the end of phase 2 (they never change
  // once in the table), the rest of the block now.
  RecordWriter out(cap.Records);
  cap.RefsFrom = b.Refs + 1;
  cap.RefCount = a.RefCount - b.Refs;
  // Procedure records that the resolution changed, as they are now.
  for (size_t k = 0; k < s.StartProcs.size(); ++k) {
    const int32_t p = s.StartProcs[k];
    std::string now = ProcBytes(e, p, a.Procs[p]);
    if (now != ProcBytes(e, p, s.StartProcRecords[k])) out.Add('p', [&](Out& o) { o.Raw(now); });
  }
  for (size_t k = s.StartFile.Uses.size(); k < f.Uses.size(); ++k)
    out.Add('u', [&](Out& o) { o.I(f.Uses[k]); });
  std::string after = FileBytes(e, f);
  if (after != FileBytes(e, s.StartFile)) out.Add('f', [&](Out& o) { o.Raw(after); });
  if (a.TotalLines != b.TotalLines || a.TotalBytes != b.TotalBytes) {
    out.Add('t', [&](Out& o) { o.I(a.TotalLines - b.TotalLines).I(a.TotalBytes - b.TotalBytes); });
  }
  cap.Ok = e.ok;
}

void EndSavedPhase2(SavedAnalysisSession& s, const Analysis& a) {
  if (!s.Capturing) return;
  if (s.FingerprintTask.valid()) {
    s.Fingerprint = s.FingerprintTask.get();
    s.FingerprintTask = {};
  }
  // As for phase 1: the blocks, applied to the tables phase 2 started from,
  // must give the tables phase 2 produced; otherwise no block is written.
  std::shared_ptr<Analysis> start = std::move(s.Phase2Start);
  s.Phase2Start.reset();
  bool ok = start != nullptr && s.Refs.size() == static_cast<size_t>(a.FileCount) + 1;
  for (int32_t f = 1; ok && f <= a.FileCount; ++f) {
    const CapturedRefs& cap = s.Refs[f];
    ok = cap.Ok && cap.RefsFrom >= 1 && cap.RefCount >= 0 &&
         cap.RefsFrom + cap.RefCount - 1 <= a.RefCount;
  }
  if (ok) {
    // Each block's references before the rest of it, on the run's threads.
    std::atomic<bool> written{true};
    OnWorkers(WorkersFor(a.Threads, a.FileCount), a.FileCount, [&](int32_t, int32_t i) {
      CapturedRefs& cap = s.Refs[static_cast<size_t>(i) + 1];
      try {
        std::string block;
        block.reserve(static_cast<size_t>(cap.RefCount) * 8 + cap.Records.size());
        for (int64_t k = 0; k < cap.RefCount; ++k)
          PutRef(block, a.Refs[static_cast<size_t>(cap.RefsFrom + k)]);
        block += cap.Records;
        cap.Records = std::move(block);
      } catch (const std::bad_alloc&) {
        written = false;
      }
    });
    ok = written;
  }
  if (ok) {
    // The copy taken at the start is replayed on: no second copy.
    Analysis& replay = *start;
    std::vector<int64_t> ref_counts(static_cast<size_t>(a.FileCount) + 1, 0);
    for (int32_t f = 1; f <= a.FileCount; ++f) ref_counts[f] = s.Refs[f].RefCount;
    ok = replay.FileCount == a.FileCount &&
         ApplyRefsBlocksAtOnce(
             replay, replay.FileCount, ref_counts,
             [&](int32_t, int32_t f, std::string&) -> std::optional<std::string_view> {
               return std::string_view(s.Refs[f].Records);
             },
             [](int32_t) { return true; }) == replay.FileCount;
    ok = ok && SameTables(replay, a);
  }
  s.RefsCaptured = ok;
}

void SavedAnalysisSession::BeginPhase1(const Analysis& a) {
  ParsedContent.clear();
  if (Capturing) ParsedContent.resize(static_cast<size_t>(a.FileCount) + 1);
}

void SavedAnalysisSession::NoteFileBytes(int32_t file, std::string_view bytes) {
  // Slots of the files the project file named only: those are the files a
  // worker may read, each into its own slot.
  if (!Capturing || file < 1 || static_cast<size_t>(file) >= ParsedContent.size()) return;
  korvalin::Fingerprint fp;
  fp.Add(bytes);
  ParsedContent[static_cast<size_t>(file)] = fp.Hex();
}

bool SavedAnalysisSession::RestoreLiveness(Analysis& a) {
  // The tables at the end of phase 2 are the saving run's only when phase 2
  // started from its tables and took every file that reads its source from
  // the file's block.
  if (!Loading || Capturing || !RefsUsable || Phase2ReadSources || !LiveAvailable ||
      LiveProcCount != a.ProcCount || static_cast<size_t>(a.ProcCount) + 1 != a.Procs.size())
    return false;
  SavedPart part = LivePart;
  if (!ReadPart(*this, part, PartBytes) || PartBytes.size() != static_cast<size_t>(a.ProcCount))
    return false;
  for (char c : PartBytes)
    if (c != 0 && c != 1) return false;
  for (int32_t p = 1; p <= a.ProcCount; ++p) a.Procs[p].IsLive = PartBytes[p - 1] == 1;
  return true;
}

void SavedAnalysisSession::NoteLiveness(const Analysis& a) {
  Live.clear();
  if (!Capturing || !RefsCaptured || static_cast<size_t>(a.ProcCount) + 1 != a.Procs.size())
    return;
  Live.resize(static_cast<size_t>(a.ProcCount));
  for (int32_t p = 1; p <= a.ProcCount; ++p) Live[p - 1] = a.Procs[p].IsLive ? 1 : 0;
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

namespace {

// The header line, the frame and the index, then `parts`; room is reserved
// for `more` bytes after them.
std::string FramedSavedAnalysis(std::string_view index, std::string_view parts, size_t more = 0) {
  std::string out = std::string(kHeaderLine) + "\r\n";
  out.reserve(out.size() + kFrameBytes + index.size() + parts.size() + more);
  out.append(kMagic, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(kFormat >> (8 * i)));
  const uint64_t size = index.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(size >> (8 * i)));
  out += CheckOf(index);
  out.append(index);
  out.append(parts);
  return out;
}

}  // namespace

std::string ResealedSavedAnalysis(std::string file) {
  const size_t nl = file.find('\n');
  if (nl == std::string::npos || file.size() - nl - 1 < kFrameBytes) return file;
  const size_t index_at = nl + 1 + kFrameBytes;
  const uint64_t index_size = LittleEndian(std::string_view(file).substr(nl + 9, 8));
  if (index_size > file.size() - index_at) return file;
  const std::string_view parts = std::string_view(file).substr(index_at + index_size);
  std::string index;
  RecordWriter out(index);
  RecordReader records(std::string_view(file).substr(index_at, index_size));
  char tag = 0;
  std::string_view payload;
  while (records.Next(tag, payload)) {
    // The part's place and check end the payload of 'S' and 'Q'.
    In in(payload);
    if (tag == 'S') {
      in.S(), in.I(), in.I(), in.S(), in.S();
    } else if (tag == 'Q') {
      in.I(), in.S(), in.I();
    } else if (tag == 'L') {
      in.I();
    } else {
      out.Add(tag, [&](Out& o) { o.Raw(payload); });
      continue;
    }
    const std::string_view head = payload.substr(0, payload.size() - in.left());
    SavedPart part;
    if (!GetPart(in, parts.size(), part)) return file;
    out.Add(tag, [&](Out& o) {
      o.Raw(head);
      PutPart(o, part.Offset,
              parts.substr(static_cast<size_t>(part.Offset), static_cast<size_t>(part.Length)));
    });
  }
  if (!records.ok() || index.size() != index_size) return file;
  return file.substr(0, nl + 1) +
         FramedSavedAnalysis(index, parts).substr(std::strlen(kHeaderLine) + 2);
}

namespace {

// The index of the file a capturing run writes, placing its parts by their
// sizes, and those parts in file order.
std::string SavedAnalysisIndex(const SavedAnalysisSession& s, const Analysis& a,
                               std::vector<std::string_view>& parts) {
  std::string index;
  RecordWriter out(index);
  parts.clear();
  uint64_t parts_size = 0;
  auto place = [&](Out& o, const std::string& records) {
    PutPart(o, parts_size, records);
    parts_size += records.size();
    parts.push_back(records);
  };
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
    out.Add('S', [&](Out& o) {
      o.S(a.Files[f].Path).I(cap.ModTime).I(cap.Size).S(cap.Chain).S(cap.Content);
      place(o, cap.Records);
    });
  }
  if (s.RefsCaptured) {
    out.Add('R', [&](Out& o) { o.S(s.Fingerprint).I(a.FileCount).S(s.Phase1Key); });
    for (int32_t f = 1; f <= a.FileCount && static_cast<size_t>(f) < s.Refs.size(); ++f) {
      const CapturedRefs& cap = s.Refs[f];
      if (!cap.Ok) continue;
      out.Add('Q', [&](Out& o) {
        o.I(f).S(a.Files[f].Path).I(cap.RefCount);
        place(o, cap.Records);
      });
    }
    if (!s.Live.empty()) {
      out.Add('L', [&](Out& o) {
        o.I(static_cast<int64_t>(s.Live.size()));
        place(o, s.Live);
      });
    }
  }
  return index;
}

}  // namespace

std::string SavedAnalysisBytes(const SavedAnalysisSession& s, const Analysis& a) {
  std::vector<std::string_view> parts;
  const std::string index = SavedAnalysisIndex(s, a, parts);
  size_t parts_size = 0;
  for (std::string_view part : parts) parts_size += part.size();
  std::string file = FramedSavedAnalysis(index, {}, parts_size);
  for (std::string_view part : parts) file += part;
  return file;
}

bool WriteSavedAnalysis(const SavedAnalysisSession& s, const Analysis& a, const std::string& path,
                        std::string* err) {
  // The parts go from the capture straight to the file, never into one
  // string of the whole file.
  std::vector<std::string_view> parts;
  const std::string head = FramedSavedAnalysis(SavedAnalysisIndex(s, a, parts), {});
  WriteFailure failure;
  AtomicFileWriter writer;
  if (writer.Open(path, &failure, {.create_folder = true})) {
    writer.Write(head);
    for (std::string_view part : parts) writer.Write(part);
    if (writer.Commit(&failure)) return true;
  }
  if (err) *err = failure.Text();
  return false;
}

bool SaveAnalysis(Analysis& a, EngineHost& host, const std::string& project_path,
                  std::string& analysis_path, std::string* err, const Settings* settings) {
  ResetAnalysis(a);
  a.ProjectInfo.ProjectPath = project_path;
  if (!ReadProjectInItsCodePage(a, host, settings != nullptr ? *settings : Settings{})) {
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
  std::string target;
  if (LinkLeadsOutsideItsFolder(analysis_path, &target)) {
    if (err) {
      *err = analysis_path + " is a symbolic link to " + target +
             ", outside the project's folder; the analysis is not written through it.";
    }
    return false;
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
  scratch.Threads = current.Threads;
  // The page the window's project was read in, whatever chose it.
  scratch.Env.CodePage = current.ProjectInfo.CodePage;
  NullHost quiet;
  return SaveAnalysis(scratch, quiet, current.ProjectInfo.ProjectPath, analysis_path, err);
}

}  // namespace korvalin
