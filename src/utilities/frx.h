// The picture list of a form's binary resource file (FRX) and the temporary
// files its pictures are shown from. The block layout and the picture kinds
// are the engine's (engine/frx_picture.h).
//
// ListPictures is the data side of the picture list window: one row per
// control of the owning form whose picture lives in the FRX, each picture
// copied into a temporary file FRX<n>.TMP of the run's private temporary
// folder (as a file of its own format, so that an image decoder can load it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_host.h"
#include "engine/frx_picture.h"
#include "engine/tables.h"

namespace korvalin {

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
