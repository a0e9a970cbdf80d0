#include "output/write_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/atomic_file.h"

namespace korvalin {

namespace {

void PutWord(std::string& page, size_t at, uint32_t value) {
  page[at] = static_cast<char>(value & 0xFF);
  page[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void PutLong(std::string& page, size_t at, uint32_t value) {
  PutWord(page, at, value & 0xFFFF);
  PutWord(page, at + 2, value >> 16);
}

// A formatted disk page with one FOD covering the whole text and its
// property entry at bfprop.
std::string PropertyPage(uint32_t fc_mac, uint32_t bfprop, const std::string& entry) {
  std::string page(kWritePageSize, ' ');
  PutLong(page, 0, static_cast<uint32_t>(kWritePageSize));
  PutLong(page, 4, fc_mac);
  PutWord(page, 8, bfprop);
  page.replace(4 + bfprop, entry.size(), entry);
  page[127] = 1;
  return page;
}

}  // namespace

std::string WriteDocument(const std::string& full_text) {
  const std::string text =
      full_text.size() > kMaxWriteText ? full_text.substr(0, kMaxWriteText) : full_text;
  const uint32_t fc_mac = static_cast<uint32_t>(kWritePageSize + text.size());
  const uint32_t last_text_page = (fc_mac - 1) / kWritePageSize;

  std::string out;
  out.reserve((last_text_page + 4) * kWritePageSize);

  std::string header(kWritePageSize, '\0');
  PutWord(header, 0, 0xBE31);
  PutWord(header, 2, 0);
  PutWord(header, 4, 0xAB00);
  PutLong(header, 14, fc_mac);
  PutWord(header, 18, last_text_page + 2);
  for (size_t at = 20; at <= 28; at += 2) PutWord(header, at, last_text_page + 3);
  PutWord(header, 96, last_text_page + 4);
  out += header;

  // Text pages: at least one, the last padded with blanks.
  out += text;
  const size_t text_pages = last_text_page;
  out.append(text_pages * kWritePageSize - text.size(), ' ');

  // Character properties: an empty entry (cch 0) at FOD-area byte 119.
  out += PropertyPage(fc_mac, 119, std::string(1, '\0'));

  // Paragraph properties: the 79-byte entry ending at the last FOD-area byte.
  std::string para(80, '\0');
  para[0] = 79;
  PutWord(para, 1 + 10, 240);   // dyaLine
  PutWord(para, 1 + 22, 4535);  // tab 1: 80 mm
  PutWord(para, 1 + 26, 9638);  // tab 2: 170 mm
  out += PropertyPage(fc_mac, 123 - 80, para);

  std::string fonts(kWritePageSize, '\0');
  PutWord(fonts, 0, 2);
  PutWord(fonts, 2, 7);
  fonts[4] = 0x20;
  std::memcpy(&fonts[5], "Arial", 5);
  PutWord(fonts, 11, 9);
  fonts[13] = 0;
  std::memcpy(&fonts[14], "Bahamas", 7);
  out += fonts;
  return out;
}

bool WriteWriteFile(const std::string& path, const std::string& text, std::string* err) {
  WriteFailure failure;
  if (WriteFileAtomically(path, WriteDocument(text), &failure)) return true;
  if (err) *err = failure.reason;
  return false;
}

}  // namespace korvalin
