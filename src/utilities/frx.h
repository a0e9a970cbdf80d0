// Pictures stored in a form's binary resource file (FRX).
//
// A picture block in an FRX file, at the byte offset the form description
// gives with the property (offsets count from 0):
//
//   bytes 0..3   L, the length of the picture data, little-endian, unsigned
//   bytes 4..    L bytes of picture data (a bitmap, icon, cursor or
//                metafile as the picture file held it, possibly behind an
//                "lt" header)
//
// ExtractPicture reads one block (the engine uses it for the project icon,
// the file details window for a form's icon). ListPictures is the data side
// of the picture list window: one row per control of the owning form whose
// picture lives in the FRX, each picture copied into a temporary file
// FRX<n>.TMP of the run's private temporary folder (as a file of its own
// format, so that an image decoder can load it). Nothing is ever read past
// the end of the file: a block whose offset or length runs past it is a read
// error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/tables.h"

namespace korvalin {

enum class PictureKind { Unknown, Bitmap, Metafile, Icon, Cursor };

// Kind of a picture from its first bytes (byte numbers from 1):
//   "BM"                                          Bitmap
//   D7 CD                                         Metafile
//   00 00                                         Icon
//   "lt", at least 11 bytes, bytes 9-10 "BM"      Bitmap
//   "lt", otherwise bytes 3-6 are 00 00 46 01     Cursor
//   "lt", otherwise bytes 3-4 are 00 00           Icon
//   anything else                                 Unknown
PictureKind DecidePictureKind(const std::vector<uint8_t>& data);
// "(Bitmap) ", "(Metafile) ", "(Icon) ", "(Cursor) ", or "" for Unknown.
std::string PictureKindText(PictureKind kind);

struct ExtractedPicture {
  std::vector<uint8_t> Bytes;  // the L bytes of picture data, unchanged
  PictureKind Kind = PictureKind::Unknown;
  // The picture as a file of its own format (.bmp, .ico, .cur, .wmf): Bytes
  // without an "lt" header. This is what an image decoder loads and what
  // EngineHost::ShowProjectIcon expects.
  std::vector<uint8_t> FileBytes;
};

// Picture data without its "lt" header: data stored behind one
//   "lt" 00 00, a 4-byte little-endian length n, n bytes of the picture file
// gives those n bytes (cut at the end of the data); other data is returned
// unchanged.
std::vector<uint8_t> PictureFileData(const std::vector<uint8_t>& data);

// Reads the picture block at `offset` of the FRX file, without any message.
// False when the file cannot be opened or the block runs past its end; `err`
// then holds the system's text of the error.
bool ReadPictureBlock(const std::string& frx_path, int64_t offset, ExtractedPicture& picture,
                      std::string* err = nullptr);

// As ReadPictureBlock, and on a failure shows the exclamation box
// "Cannot read file '<name>'" with the system's error text as its title.
// <name> is `display_name`, or when that is empty the FRX file's name without
// folder in lower case.
bool ExtractPicture(EngineHost& host, const std::string& frx_path, int64_t offset,
                    ExtractedPicture& picture, const std::string& display_name = "");

// The run's private temporary folder (made with mkdtemp on first use under
// $TMPDIR or /tmp, removed with its files when the program exits). Empty when
// it cannot be made.
std::string RunTemporaryFolder();

// The temporary picture files of the current listing: FRX1.TMP, FRX2.TMP, ...
// numbered by `Counter`; `Names[n - 1]` is the full path of picture n.
struct PictureFiles {
  std::string Folder;  // where the files are made; empty: RunTemporaryFolder()
  int32_t Counter = 0;
  std::vector<std::string> Names;
};

// Deletes the files of the listing (errors ignored) and resets the counter.
void DeletePictureFiles(PictureFiles& files);

struct PictureRow {
  int32_t Number = 0;       // 1, 2, ...
  std::string ControlName;  // the control's display name, "Image1(2)"
  std::string Property;     // Icon, Picture or MouseIcon
  PictureKind Kind = PictureKind::Unknown;
  int64_t Length = 0;    // L, the bytes of picture data
  std::string TempFile;  // the picture's temporary file (its FileBytes)
  // "<n>. <control>.<property>\t<kind text>\t<L> bytes"
  std::string Text;
};

struct PictureListing {
  std::string Caption;  // "Pictures in <name>"
  std::vector<PictureRow> Rows;
  // Set when opening or reading the FRX failed; the message has been shown
  // and the rows read before the error stay.
  bool ReadError = false;
};

// Lists the pictures of the FRX file entry `frx_file`: deletes the previous
// listing's files, then for each control record of the form file just before
// it in the file table (in table order) whose PictureFile, trailing blanks
// removed, is the FRX file's name without folder (ignoring case), reads the
// block at its PictureOffset into the next temporary file and adds its row.
// A read error ends the listing with the "Cannot read file" box.
PictureListing ListPictures(const Analysis& a, EngineHost& host, int32_t frx_file,
                            PictureFiles& files);

}  // namespace korvalin
