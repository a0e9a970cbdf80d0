// Texts of the analysis tables kept once, in chunks of memory owned by the
// Analysis, and the 8-byte handle the records hold instead of a std::string.
//
// A TextRef points at a text stored in a TextArena: its length (one byte, or
// 0xFF and four more bytes for 255 and longer) followed by its bytes. The
// null handle is the empty text, which is never stored. A handle is read as a
// std::string_view (it converts to one), so code that reads names as views
// (the text helpers, comparisons, output) takes a record's field as it is.
// A handle is written by storing the text in the arena of the Analysis that
// owns the record: `rec.Name = a.Texts.Store(StoreName(name))`.
//
// Chunks never move and are never written again where they hold texts, so a
// handle stays valid as long as some arena holds its chunk:
//  - moving an Analysis moves its chunks with it;
//  - copying one shares the chunks (the copy stores its own new texts in
//    chunks of its own, so two copies never write to the same memory);
//  - Adopt hands one arena's chunks to another without copying a byte (the
//    parallel phase 1 merges each file's arena into the analysis this way).
// A handle must therefore only be kept in records of the Analysis whose
// arena stored it (or a copy of that Analysis).
//
// Within one arena, a text stored again gets the handle of its first copy
// while the arena keeps its index of stored texts; ForgetDuplicates frees
// that index when no more texts are expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

class TextRef {
 public:
  constexpr TextRef() = default;

  std::string_view view() const {
    if (p_ == nullptr) return {};
    if (p_[0] != kLongLength) return {reinterpret_cast<const char*>(p_ + 1), p_[0]};
    uint32_t n;
    std::memcpy(&n, p_ + 1, sizeof n);
    return {reinterpret_cast<const char*>(p_ + 5), n};
  }
  operator std::string_view() const { return view(); }  // NOLINT: read as a view on purpose
  std::string str() const { return std::string(view()); }

  bool empty() const { return p_ == nullptr; }
  void clear() { p_ = nullptr; }
  size_t size() const { return view().size(); }
  size_t length() const { return size(); }
  const char* data() const { return view().data(); }
  const char* begin() const { return view().data(); }
  const char* end() const { return begin() + size(); }
  char operator[](size_t i) const { return view()[i]; }
  char front() const { return view().front(); }
  char back() const { return view().back(); }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }

  friend bool operator==(TextRef x, TextRef y) { return x.p_ == y.p_ || x.view() == y.view(); }
  friend bool operator==(TextRef x, std::string_view y) { return x.view() == y; }
  friend bool operator==(TextRef x, const std::string& y) { return x.view() == y; }
  friend bool operator==(TextRef x, const char* y) { return x.view() == y; }
  friend auto operator<=>(TextRef x, TextRef y) { return x.view() <=> y.view(); }
  friend auto operator<=>(TextRef x, std::string_view y) { return x.view() <=> y; }

  // So that "text" + name and name + "text" read as they did with strings.
  friend std::string operator+(TextRef x, std::string_view y) {
    std::string r(x.view());
    r += y;
    return r;
  }
  friend std::string operator+(std::string x, TextRef y) {
    x += y.view();
    return x;
  }
  friend std::string operator+(const char* x, TextRef y) {
    std::string r(x);
    r += y.view();
    return r;
  }
  friend std::string operator+(TextRef x, const char* y) {
    std::string r(x.view());
    r += y;
    return r;
  }
  friend std::string operator+(TextRef x, const std::string& y) { return x + std::string_view(y); }
  friend std::string operator+(TextRef x, char y) {
    std::string r(x.view());
    r += y;
    return r;
  }
  friend std::string& operator+=(std::string& x, TextRef y) { return x += y.view(); }
  friend std::ostream& operator<<(std::ostream& out, TextRef x) { return out << x.view(); }

 private:
  friend class TextArena;
  static constexpr unsigned char kLongLength = 0xFF;
  explicit TextRef(const unsigned char* p) : p_(p) {}
  const unsigned char* p_ = nullptr;
};

class TextArena {
 public:
  TextArena() = default;
  // A copy shares the chunks of `other`; it stores new texts in its own.
  TextArena(const TextArena& other);
  TextArena& operator=(const TextArena& other);
  TextArena(TextArena&& other) noexcept;
  TextArena& operator=(TextArena&& other) noexcept;
  ~TextArena() = default;

  // The handle of `text`: the null handle for "", else a stored copy (the
  // one stored before while the index of stored texts is kept).
  TextRef Store(std::string_view text);
  // Takes over every chunk of `other`, whose handles stay valid; `other` is
  // left empty.
  void Adopt(TextArena&& other);
  // Frees the index of stored texts: texts stored from now on are kept again.
  void ForgetDuplicates();
  // The bytes of the chunks held (shared ones included).
  size_t ChunkBytes() const { return chunk_bytes_; }

 private:
  unsigned char* Room(size_t n);
  static uint64_t Hash(std::string_view text);
  void GrowIndex();

  std::vector<std::shared_ptr<unsigned char[]>> chunks_;
  // Free room at the end of this arena's own last chunk (none after a copy).
  unsigned char* tail_ = nullptr;
  size_t room_ = 0;
  size_t next_chunk_ = 0;  // the size of the next chunk
  size_t chunk_bytes_ = 0;
  // Stored texts by hash, open addressing; null: empty slot.
  std::vector<const unsigned char*> index_;
  size_t indexed_ = 0;
};

}  // namespace korvalin
