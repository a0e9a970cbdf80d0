// The Windows Write 3.0 writer: a report collected by the output channel is
// written as one Write document, replacing the file. Called once, by
// EndReport, when the file format is Write.
//
// The file is a run of 128-byte pages numbered from 0; integers are
// little-endian. With L the text length, fcMac = 128 + L and
// T = (fcMac - 1) / 128 (the last text page):
//
//   page 0       header
//     0  wIdent 0xBE31     2  dty 0          4  wTool 0xAB00
//     6  4 reserved words 0                 14  fcMac (4 bytes)
//    18  pnPara T+2       20  pnFntb T+3     22  pnSep T+3
//    24  pnSetb T+3       26  pnPgtb T+3     28  pnFfntb T+3
//    30  szSsht, 66 zero bytes              96  pnMac T+4
//    98  30 zero bytes
//   pages 1..T   the text bytes unchanged (CR LF between lines, tab between
//                columns), the rest of the last page blank (0x20)
//   page T+1     character properties: 0..3 fcFirst 128, 4..7 fcLim fcMac,
//                8..9 bfprop 119, 10..122 blanks, 123 cch 0 (an empty entry:
//                default properties, font 0), 124..126 blanks, 127 cfod 1
//   page T+2     paragraph properties: 0..3 fcFirst 128, 4..7 fcLim fcMac,
//                8..9 bfprop 43, 10..46 blanks, 47 cch 79, 48..126 the
//                paragraph properties, 127 cfod 1
//                  0 reserved 0, 1 jc 0, 2..3 0, 4 dxaRight 0, 6 dxaLeft 0,
//                  8 dxaLeft1 0, 10 dyaLine 240, 12..15 0, 16 rhc 0,
//                  17..21 0, 22.. tab table of 4-byte entries (dxa, jcTab,
//                  chAlign): 4535 (80 mm), 9638 (170 mm), the rest zero
//   page T+3     font table: count 2; entry length 7, family 0x20, "Arial\0";
//                entry length 9, family 0, "Bahamas\0"; zeros to the end
//
// Page numbers are 16-bit words; read as signed, the last page (pnMac - 1)
// can be at most 32766, so a Write file holds at most kMaxWriteText text
// bytes (32763 text pages).
#pragma once

#include <cstddef>
#include <string>

namespace korvalin {

constexpr size_t kWritePageSize = 128;
constexpr size_t kMaxWriteTextPages = 32763;
constexpr size_t kMaxWriteText = kMaxWriteTextPages * kWritePageSize;  // 4,193,664 bytes

// The bytes of the Write document holding the text. Requires: the text is at
// most kMaxWriteText bytes (a longer text is cut there).
std::string WriteDocument(const std::string& text);

// Writes the document to the file, replacing any earlier content. False with
// the system's reason in *err when the file cannot be written.
bool WriteWriteFile(const std::string& path, const std::string& text, std::string* err);

}  // namespace korvalin
