/*
 * Keeps texts in shared chunks of memory and hands out `TextRef` handles that point straight at
 * them. `Store` looks a text up in a hash index first, so that an indexed text is kept once, and
 * otherwise writes it to space obtained from `Room`. Chunks are never moved, so handles survive
 * growth, moves and adoption as long as some arena holds the chunk.
 */
#include "engine/text_arena.h"

#include <algorithm>
#include <utility>

namespace korvalin {

namespace {

// Chunks start small (a file read apart has its own arena, most of them
// hold a few kilobytes of names) and double up to kLargestChunk; a text of
// more than a quarter of that gets a chunk of its own.
constexpr size_t kFirstChunk = 1024;
constexpr size_t kLargestChunk = 64 * 1024;

// An entry is a length byte followed by the text. The byte 0xFF instead announces a 4-byte length,
// with the text starting at offset 5; `memcpy` reads that length because it need not be aligned.
std::string_view EntryText(const unsigned char* p) {
  if (p[0] != 0xFF) return {reinterpret_cast<const char*>(p + 1), p[0]};
  uint32_t n;
  std::memcpy(&n, p + 1, sizeof n);
  return {reinterpret_cast<const char*>(p + 5), n};
}

}  // namespace

// The copy shares the chunks but not the free tail, since two arenas filling the same tail would
// overwrite each other's texts. The index is left out as well.
TextArena::TextArena(const TextArena& other)
    : chunks_(other.chunks_), next_chunk_(other.next_chunk_), chunk_bytes_(other.chunk_bytes_) {}

TextArena& TextArena::operator=(const TextArena& other) {
  if (this != &other) *this = TextArena(other);
  return *this;
}

// The source loses its tail and counters too, so it cannot go on writing into a chunk it has given
// away.
TextArena::TextArena(TextArena&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      tail_(std::exchange(other.tail_, nullptr)),
      room_(std::exchange(other.room_, 0)),
      next_chunk_(std::exchange(other.next_chunk_, 0)),
      chunk_bytes_(std::exchange(other.chunk_bytes_, 0)),
      index_(std::move(other.index_)),
      indexed_(std::exchange(other.indexed_, 0)) {
  other.chunks_.clear();
  other.index_.clear();
}

TextArena& TextArena::operator=(TextArena&& other) noexcept {
  if (this != &other) {
    chunks_ = std::move(other.chunks_);
    tail_ = std::exchange(other.tail_, nullptr);
    room_ = std::exchange(other.room_, 0);
    next_chunk_ = std::exchange(other.next_chunk_, 0);
    chunk_bytes_ = std::exchange(other.chunk_bytes_, 0);
    index_ = std::move(other.index_);
    indexed_ = std::exchange(other.indexed_, 0);
    other.chunks_.clear();
    other.index_.clear();
  }
  return *this;
}

uint64_t TextArena::Hash(std::string_view text) {
  // The length goes into the seed because the last partial word is padded with zeros, which alone
  // would not tell a text from the same one with zero bytes added.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, sizeof w);
    h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  for (size_t k = 0; i < text.size(); ++i, k += 8)
    w |= uint64_t{static_cast<unsigned char>(text[i])} << k;
  h = (h ^ w) * 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

void TextArena::GrowIndex() {
  std::vector<const unsigned char*> old = std::move(index_);
  // The size starts at 256 and doubles, so it remains a power of two and `mask` can replace a
  // division.
  index_.assign(std::max<size_t>(old.size() * 2, 256), nullptr);
  const size_t mask = index_.size() - 1;
  for (const unsigned char* p : old) {
    if (p == nullptr) continue;
    size_t i = Hash(EntryText(p)) & mask;
    while (index_[i] != nullptr) i = (i + 1) & mask;
    index_[i] = p;
  }
}

unsigned char* TextArena::Room(size_t n) {
  if (n <= room_) {
    unsigned char* p = tail_;
    tail_ += n;
    room_ -= n;
    return p;
  }
  // Above 16384 bytes the request gets its own chunk, and `tail_` is left alone so that the
  // current chunk can still be filled.
  if (n > kLargestChunk / 4) {
    chunks_.push_back(std::make_shared_for_overwrite<unsigned char[]>(n));
    chunk_bytes_ += n;
    return chunks_.back().get();
  }
  const size_t size = std::max(next_chunk_, kFirstChunk);
  next_chunk_ = std::min(size * 2, kLargestChunk);
  chunks_.push_back(std::make_shared_for_overwrite<unsigned char[]>(size));
  chunk_bytes_ += size;
  tail_ = chunks_.back().get() + n;
  room_ = size - n;
  return chunks_.back().get();
}

TextRef TextArena::Store(std::string_view text) {
  if (text.empty()) return {};
  // Keeps at least half of the slots empty, so the probe below always ends at a null slot.
  if ((indexed_ + 1) * 2 > index_.size()) GrowIndex();
  const size_t mask = index_.size() - 1;
  size_t i = Hash(text) & mask;
  for (; index_[i] != nullptr; i = (i + 1) & mask)
    if (EntryText(index_[i]) == text) return TextRef(index_[i]);
  const bool long_text = text.size() >= TextRef::kLongLength;
  const size_t header = long_text ? 5 : 1;
  unsigned char* p = Room(header + text.size());
  if (long_text) {
    p[0] = TextRef::kLongLength;
    const uint32_t n = static_cast<uint32_t>(text.size());
    std::memcpy(p + 1, &n, sizeof n);
  } else {
    p[0] = static_cast<unsigned char>(text.size());
  }
  std::memcpy(p + header, text.data(), text.size());
  // `i` is still the empty slot where the probe stopped.
  index_[i] = p;
  ++indexed_;
  return TextRef(p);
}

void TextArena::Adopt(TextArena&& other) {
  if (&other == this) return;
  if (chunks_.empty()) {
    *this = std::move(other);
    ForgetDuplicates();
    return;
  }
  // Only the chunk pointers move, so handles given out by `other` stay valid. Its texts are not
  // entered in this index, so a later `Store` of the same text may keep a second copy.
  chunks_.insert(chunks_.end(), std::make_move_iterator(other.chunks_.begin()),
                 std::make_move_iterator(other.chunks_.end()));
  chunk_bytes_ += other.chunk_bytes_;
  other = TextArena();
}

// Stored texts and their handles are untouched; the next `Store` builds a new index from nothing.
void TextArena::ForgetDuplicates() {
  index_ = {};
  indexed_ = 0;
}

}  // namespace korvalin
