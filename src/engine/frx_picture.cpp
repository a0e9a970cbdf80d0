/*
 * Reads length-prefixed picture blocks from a form's resource file, classifies each by its leading
 * bytes and strips an "lt" header where there is one. OpenFrx resolves the path and measures the
 * file; ReadBlockAt bounds its reads by that size, so a reader must be opened first and can then
 * serve blocks in any order. ReadPictureBlock joins the two for a single block, and ExtractPicture
 * adds a message box on failure. A failed block read leaves the picture at its defaults.
 */
#include "engine/frx_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/path_names.h"
#include "engine/path_routines.h"

namespace korvalin {

namespace {

// The text Basic gives for a read beyond the end of a file.
constexpr const char* kPastEndText = "Input past end of file";

}  // namespace

bool OpenFrx(const std::string& frx_path, FrxReader& reader, std::string* err) {
  std::string path = ResolveExistingPath(frx_path);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (err) *err = ec ? ec.message() : std::strerror(ENOENT);
    if (!ec && std::filesystem::exists(path, ec)) *err = std::strerror(EISDIR);
    return false;
  }
  reader.in.open(path, std::ios::binary);
  if (!reader.in) {
    // A failed stream open need not set errno, so EACCES stands in when it is 0.
    if (err) *err = std::strerror(errno ? errno : EACCES);
    return false;
  }
  reader.in.seekg(0, std::ios::end);
  reader.size = static_cast<int64_t>(reader.in.tellg());
  if (reader.size < 0) {
    if (err) *err = std::strerror(EIO);
    return false;
  }
  return true;
}

bool ReadBlockAt(FrxReader& reader, int64_t offset, ExtractedPicture& picture, std::string* err) {
  picture = ExtractedPicture{};
  // The four length bytes must fit: in a 10-byte file the last valid offset is 6, and a file under
  // 4 bytes has none.
  if (offset < 0 || offset > reader.size - 4) {
    if (err) *err = kPastEndText;
    return false;
  }
  unsigned char head[4];
  // An earlier failed read leaves the stream's error state set, which would make the seek fail
  // too.
  reader.in.clear();
  reader.in.seekg(offset);
  if (!reader.in.read(reinterpret_cast<char*>(head), 4)) {
    if (err) *err = std::strerror(EIO);
    return false;
  }
  // Widening before the shifts keeps the length unsigned: FF FF FF FF gives 4294967295, not -1.
  int64_t length = static_cast<int64_t>(head[0]) | (static_cast<int64_t>(head[1]) << 8) |
                   (static_cast<int64_t>(head[2]) << 16) | (static_cast<int64_t>(head[3]) << 24);
  if (length > reader.size - offset - 4) {
    if (err) *err = kPastEndText;
    return false;
  }
  picture.Bytes.resize(static_cast<size_t>(length));
  // A zero length succeeds, with empty data of kind Unknown.
  if (length > 0 && !reader.in.read(reinterpret_cast<char*>(picture.Bytes.data()), length)) {
    picture.Bytes.clear();
    if (err) *err = std::strerror(EIO);
    return false;
  }
  picture.Kind = DecidePictureKind(picture.Bytes);
  picture.FileBytes = PictureFileData(picture.Bytes);
  return true;
}

PictureKind DecidePictureKind(const std::vector<uint8_t>& d) {
  // The -1 equals no byte value, so short or empty data fails the comparisons without separate
  // size checks.
  auto at = [&](size_t byte_number) -> int {  // 1-based; -1 beyond the data
    return byte_number <= d.size() ? d[byte_number - 1] : -1;
  };
  if (at(1) == 'B' && at(2) == 'M') return PictureKind::Bitmap;
  if (at(1) == 0xD7 && at(2) == 0xCD) return PictureKind::Metafile;
  if (at(1) == 0x00 && at(2) == 0x00) return PictureKind::Icon;
  if (at(1) == 'l' && at(2) == 't') {
    if (d.size() >= 11 && at(9) == 'B' && at(10) == 'M') return PictureKind::Bitmap;
    // Tested before the icon case below, whose 00 00 also matches a cursor's bytes 3-4.
    if (at(3) == 0x00 && at(4) == 0x00 && at(5) == 0x46 && at(6) == 0x01)
      return PictureKind::Cursor;
    if (at(3) == 0x00 && at(4) == 0x00) return PictureKind::Icon;
  }
  return PictureKind::Unknown;
}

std::vector<uint8_t> PictureFileData(const std::vector<uint8_t>& d) {
  if (d.size() < 8 || d[0] != 'l' || d[1] != 't') return d;
  uint64_t n = static_cast<uint64_t>(d[4]) | (static_cast<uint64_t>(d[5]) << 8) |
               (static_cast<uint64_t>(d[6]) << 16) | (static_cast<uint64_t>(d[7]) << 24);
  // With 20 bytes of data and a stated length of 100, n becomes 12.
  n = std::min<uint64_t>(n, d.size() - 8);
  return std::vector<uint8_t>(d.begin() + 8, d.begin() + 8 + static_cast<std::ptrdiff_t>(n));
}

std::string PictureKindText(PictureKind kind) {
  switch (kind) {
    case PictureKind::Bitmap:
      return "(Bitmap) ";
    case PictureKind::Metafile:
      return "(Metafile) ";
    case PictureKind::Icon:
      return "(Icon) ";
    case PictureKind::Cursor:
      return "(Cursor) ";
    case PictureKind::Unknown:
      break;
  }
  return "";
}

bool ReadPictureBlock(const std::string& frx_path, int64_t offset, ExtractedPicture& picture,
                      std::string* err) {
  // Clears an earlier result even when opening fails and ReadBlockAt is never reached.
  picture = ExtractedPicture{};
  FrxReader reader;
  if (!OpenFrx(frx_path, reader, err)) return false;
  return ReadBlockAt(reader, offset, picture, err);
}

bool ExtractPicture(EngineHost& host, const std::string& frx_path, int64_t offset,
                    ExtractedPicture& picture, const std::string& display_name) {
  std::string err;
  if (ReadPictureBlock(frx_path, offset, picture, &err)) return true;
  std::string name = display_name.empty() ? LowerCase(FileNameOf(frx_path, NameCut::AtSlashOrColon))
                                          : display_name;
  host.Message("Cannot read file '" + name + "'", err, MsgIcon::Exclamation, MsgButtons::OK);
  return false;
}

}  // namespace korvalin
