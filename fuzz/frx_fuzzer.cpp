// FRX files: the picture kind and the file bytes of any data, and the block
// read at an offset the input's first four bytes give.
#include "fuzz/fuzz_support.h"
#include "utilities/frx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  const std::vector<uint8_t> bytes(data, data + size);
  DecidePictureKind(bytes);
  PictureFileData(bytes);
  int64_t offset = 0;
  for (size_t i = 0; i < 4 && i < size; ++i) offset |= static_cast<int64_t>(data[i]) << (8 * i);
  offset %= static_cast<int64_t>(size) + 1;
  const std::string path = fuzz::WriteInput("FORM1.FRX", data, size);
  ExtractedPicture picture;
  ReadPictureBlock(path, offset, picture);
  NullHost host;
  ExtractPicture(host, path, 0, picture);
  return 0;
}
