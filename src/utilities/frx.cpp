/*
 * Turns the pictures in a form's binary resource file into list rows and numbered temporary files.
 * ListPictures deletes the previous listing's files, then follows the owning form's control
 * records to their picture blocks, writes each picture out and keeps its path in the caller's
 * PictureFiles. The same PictureFiles object must be passed to the next listing or to
 * DeletePictureFiles, because it alone knows which files to delete. When it names no folder, the
 * files go to a run-wide folder created once and removed at exit.
 */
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

#include "engine/path_names.h"
#include "engine/path_routines.h"

namespace korvalin {

namespace {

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
  // The error_code overload keeps a failed removal from throwing inside an exit handler, which
  // would terminate the program.
  std::error_code ec;
  std::filesystem::remove_all(g_run_folder, ec);
}

}  // namespace

std::string RunTemporaryFolder() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (base && *base ? std::string(base) : std::string("/tmp")) + "/korvalin-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp overwrites the X's in place, so it needs this writable, null-terminated copy. On
    // failure the name stays empty, and call_once does not try again.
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
  std::string frx_name = FileNameOf(frx.Path, NameCut::AtSlashOrColon);
  std::string shown = Trim(frx.ModuleName).empty() ? LowerCase(frx_name) : Trim(frx.ModuleName);
  listing.Caption = "Pictures in " + shown;

  std::string folder = files.Folder.empty() ? RunTemporaryFolder() : files.Folder;
  std::string err;
  FrxReader reader;
  bool ok = OpenFrx(frx.Path, reader, &err);
  // The owning form is the entry just before the resource, so a resource at index 1 has no owner
  // and gives a caption without rows.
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
      // Counting only after a successful read keeps row numbers, FRX<n>.TMP names and Names in
      // step.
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
