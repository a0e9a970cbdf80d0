#include "utilities/frx.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "engine/path_routines.h"

namespace korvalin {

namespace {

// The text Basic gives for a read beyond the end of a file.
constexpr const char* kPastEndText = "Input past end of file";

std::string FileNameOnly(const std::string& path) {
  size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// An FRX file opened for reading blocks, with its length.
struct FrxReader {
  std::ifstream in;
  int64_t size = 0;
};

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

// Reads the block at `offset`; the length is checked against the file's size
// before anything is allocated, so a damaged length cannot ask for gigabytes.
bool ReadBlockAt(FrxReader& reader, int64_t offset, ExtractedPicture& picture, std::string* err) {
  picture = ExtractedPicture{};
  if (offset < 0 || offset > reader.size - 4) {
    if (err) *err = kPastEndText;
    return false;
  }
  unsigned char head[4];
  reader.in.clear();
  reader.in.seekg(offset);
  if (!reader.in.read(reinterpret_cast<char*>(head), 4)) {
    if (err) *err = std::strerror(EIO);
    return false;
  }
  int64_t length = static_cast<int64_t>(head[0]) | (static_cast<int64_t>(head[1]) << 8) |
                   (static_cast<int64_t>(head[2]) << 16) | (static_cast<int64_t>(head[3]) << 24);
  if (length > reader.size - offset - 4) {
    if (err) *err = kPastEndText;
    return false;
  }
  picture.Bytes.resize(static_cast<size_t>(length));
  if (length > 0 && !reader.in.read(reinterpret_cast<char*>(picture.Bytes.data()), length)) {
    picture.Bytes.clear();
    if (err) *err = std::strerror(EIO);
    return false;
  }
  picture.Kind = DecidePictureKind(picture.Bytes);
  picture.FileBytes = PictureFileData(picture.Bytes);
  return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string g_run_folder;

void RemoveRunFolder() {
  if (g_run_folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_run_folder, ec);
}

}  // namespace

PictureKind DecidePictureKind(const std::vector<uint8_t>& d) {
  auto at = [&](size_t byte_number) -> int {  // 1-based; -1 beyond the data
    return byte_number <= d.size() ? d[byte_number - 1] : -1;
  };
  if (at(1) == 'B' && at(2) == 'M') return PictureKind::Bitmap;
  if (at(1) == 0xD7 && at(2) == 0xCD) return PictureKind::Metafile;
  if (at(1) == 0x00 && at(2) == 0x00) return PictureKind::Icon;
  if (at(1) == 'l' && at(2) == 't') {
    if (d.size() >= 11 && at(9) == 'B' && at(10) == 'M') return PictureKind::Bitmap;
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
  picture = ExtractedPicture{};
  FrxReader reader;
  if (!OpenFrx(frx_path, reader, err)) return false;
  return ReadBlockAt(reader, offset, picture, err);
}

bool ExtractPicture(EngineHost& host, const std::string& frx_path, int64_t offset,
                    ExtractedPicture& picture, const std::string& display_name) {
  std::string err;
  if (ReadPictureBlock(frx_path, offset, picture, &err)) return true;
  std::string name = display_name.empty() ? LowerCase(FileNameOnly(frx_path)) : display_name;
  host.Message("Cannot read file '" + name + "'", err, MsgIcon::Exclamation, MsgButtons::OK);
  return false;
}

std::string RunTemporaryFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (base && *base ? std::string(base) : std::string("/tmp")) + "/korvalin-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
      g_run_folder = buffer.data();
      std::atexit(RemoveRunFolder);
    }
  });
  return g_run_folder;
}

void DeletePictureFiles(PictureFiles& files) {
  for (const std::string& name : files.Names) std::remove(name.c_str());
  files.Counter = 0;
  files.Names.clear();
}

PictureListing ListPictures(const Analysis& a, EngineHost& host, int32_t frx_file,
                            PictureFiles& files) {
  PictureListing listing;
  DeletePictureFiles(files);
  if (frx_file < 1 || frx_file > a.FileCount) return listing;
  const FileRecord& frx = a.Files[frx_file];
  std::string frx_name = FileNameOnly(frx.Path);
  std::string shown = Trim(frx.ModuleName).empty() ? LowerCase(frx_name) : Trim(frx.ModuleName);
  listing.Caption = "Pictures in " + shown;

  std::string folder = files.Folder.empty() ? RunTemporaryFolder() : files.Folder;
  std::string err;
  FrxReader reader;
  bool ok = OpenFrx(frx.Path, reader, &err);
  if (ok && frx_file > 1) {
    const FileRecord& form = a.Files[frx_file - 1];
    for (int32_t c = form.FirstControl;
         ok && c >= 1 && c <= form.LastControl && c <= a.ControlCount; ++c) {
      const ControlRecord& control = a.Controls[c];
      if (!EqualsNoCase(TrimRight(control.PictureFile), frx_name)) continue;
      ExtractedPicture picture;
      if (!ReadBlockAt(reader, control.PictureOffset, picture, &err)) {
        ok = false;
        break;
      }
      files.Counter++;
      std::string temp = folder + "/FRX" + std::to_string(files.Counter) + ".TMP";
      files.Names.push_back(temp);
      WriteBytes(temp, picture.FileBytes);  // a file that cannot be written just shows nothing

      PictureRow row;
      row.Number = files.Counter;
      row.ControlName = control.DisplayName.empty() ? control.Name : control.DisplayName;
      row.Property = control.PictureProperty;
      row.Kind = picture.Kind;
      row.Length = static_cast<int64_t>(picture.Bytes.size());
      row.TempFile = temp;
      row.Text = std::to_string(row.Number) + ". " + row.ControlName + "." + row.Property + "\t" +
                 PictureKindText(row.Kind) + "\t" + std::to_string(row.Length) + " bytes";
      listing.Rows.push_back(std::move(row));
    }
  }
  if (!ok) {
    listing.ReadError = true;
    host.Message("Cannot read file '" + shown + "'", err, MsgIcon::Exclamation, MsgButtons::OK);
  }
  return listing;
}

}  // namespace korvalin
