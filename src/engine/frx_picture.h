// Pictures stored in a form's binary resource file (FRX): the block layout
// and the kinds of picture it holds.
//
// A picture block in an FRX file, at the byte offset the form description
// gives with the property (offsets count from 0):
//
//   bytes 0..3   L, the length of the picture data, little-endian, unsigned
//   bytes 4..    L bytes of picture data (a bitmap, icon, cursor or
//                metafile as the picture file held it, possibly behind an
//                "lt" header)
//
// The analysis reads one block for the project icon (ExtractPicture); the
// file details window reads a form's icon and the picture list window
// (utilities/frx.h) reads every block of a form with an FrxReader. Nothing is
// ever read past the end of the file: a block whose offset or length runs
// past it is a read error.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine_host.h"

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

// An FRX file opened for reading blocks, with its length.
struct FrxReader {
  std::ifstream in;
  int64_t size = 0;
};

// Opens the file (its path resolved without regard to case). False with the
// system's text of the error when it is missing, a folder or unreadable.
bool OpenFrx(const std::string& frx_path, FrxReader& reader, std::string* err);
// Reads the block at `offset`; the length is checked against the file's size
// before anything is allocated, so a damaged length cannot ask for gigabytes.
bool ReadBlockAt(FrxReader& reader, int64_t offset, ExtractedPicture& picture, std::string* err);

}  // namespace korvalin
