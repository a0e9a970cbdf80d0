/*
 * Checks the bytes of a Write document built in memory, then the function that puts it on disk.
 * The layout is a run of 128-byte pages: header, text, character properties, paragraph properties,
 * font table. Because the text comes second, its length moves the pages after it, and the header's
 * page numbers must follow. The helpers read little-endian numbers and cut out single pages, so
 * expectations can be given as offsets within a page.
 */
#include "output/write_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_files.h"

namespace korvalin {
namespace {

// The casts to unsigned char matter: where char is signed, a byte such as 0xBE would otherwise
// extend its sign over the upper bits.
unsigned Word(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
uint32_t Long(const std::string& b, size_t at) {
  return Word(b, at) | Word(b, at + 2) << 16;
}

std::string Page(const std::string& doc, size_t n) {
  return doc.substr(n * 128, 128);
}

TEST(WriteWriter, TenCharacterTextIsFivePages) {
  const std::string doc = WriteDocument("0123456789");
  ASSERT_EQ(640u, doc.size());
  // Header.
  EXPECT_EQ(0xBE31u, Word(doc, 0));
  EXPECT_EQ(0u, Word(doc, 2));
  EXPECT_EQ(0xAB00u, Word(doc, 4));
  for (size_t at = 6; at < 14; ++at) EXPECT_EQ('\0', doc[at]) << at;
  // End of the text counted from the start of the file, so the header is included: 128 + 10 = 138.
  EXPECT_EQ(138u, Long(doc, 14));  // fcMac
  EXPECT_EQ(3u, Word(doc, 18));    // pnPara
  // These five page numbers all name page 4, where the font table starts in a file with one text
  // page.
  for (size_t at = 20; at <= 28; at += 2) EXPECT_EQ(4u, Word(doc, at)) << at;
  EXPECT_EQ(std::string(66, '\0'), doc.substr(30, 66));
  EXPECT_EQ(5u, Word(doc, 96));  // pnMac
  EXPECT_EQ(std::string(30, '\0'), doc.substr(98, 30));
  // The text page, padded with blanks.
  EXPECT_EQ("0123456789" + std::string(118, ' '), Page(doc, 1));
}

TEST(WriteWriter, CharacterPageHasOneEmptyPropertyEntry) {
  const std::string page = Page(WriteDocument("0123456789"), 2);
  EXPECT_EQ(128u, Long(page, 0));
  EXPECT_EQ(138u, Long(page, 4));
  // The offset counts from byte 4 of the page: 4 + 119 = 123, the place of the zero length byte
  // checked below.
  EXPECT_EQ(119u, Word(page, 8));
  EXPECT_EQ(std::string(113, ' '), page.substr(10, 113));
  EXPECT_EQ('\0', page[123]);
  EXPECT_EQ("   ", page.substr(124, 3));
  EXPECT_EQ(1, page[127]);
}

TEST(WriteWriter, ParagraphPageHasTheTwoTabStops) {
  const std::string page = Page(WriteDocument("0123456789"), 3);
  EXPECT_EQ(128u, Long(page, 0));
  EXPECT_EQ(138u, Long(page, 4));
  // Counted from byte 4 again: 4 + 43 = 47, which holds the length 79. The properties then fill
  // bytes 48 to 126, right up to the count in byte 127.
  EXPECT_EQ(43u, Word(page, 8));
  EXPECT_EQ(std::string(37, ' '), page.substr(10, 37));
  EXPECT_EQ(79, page[47]);
  const std::string props = page.substr(48, 79);
  // Everything is zero except dyaLine and the two tab positions.
  std::string expected(79, '\0');
  expected[10] = static_cast<char>(240);
  // Low byte first: 4535 is 17 * 256 + 183, so 183 goes to offset 22 and 17 to offset 23.
  expected[22] = static_cast<char>(4535 & 0xFF);
  expected[23] = static_cast<char>(4535 >> 8);
  expected[26] = static_cast<char>(9638 & 0xFF);
  expected[27] = static_cast<char>(9638 >> 8);
  EXPECT_EQ(expected, props);
  EXPECT_EQ(1, page[127]);
  // 80 mm and 170 mm in twips.
  EXPECT_EQ(4535, static_cast<int>(80 / 25.4 * 1440 + 0.5));
  EXPECT_EQ(9638, static_cast<int>(170 / 25.4 * 1440 + 0.5));
}

TEST(WriteWriter, FontTableNamesArialAndBahamas) {
  const std::string page = Page(WriteDocument("0123456789"), 4);
  // The explicit length is needed because the literal holds zero bytes. The pieces stay split so
  // that the A of Arial and the B of Bahamas are not read as further hex digits.
  const std::string expected = std::string(
      "\x02\x00\x07\x00\x20"
      "Arial\0"
      "\x09\x00\x00"
      "Bahamas\0",
      22);
  EXPECT_EQ(expected, page.substr(0, 22));
  EXPECT_EQ(std::string(106, '\0'), page.substr(22));
}

TEST(WriteWriter, TextPagesAndPageNumbersFollowTheLength) {
  struct Case {
    size_t length;
    size_t file_size;
    unsigned pn_para;
    unsigned pn_mac;
  };
  // Pages are one header, the text rounded up, and three more. For 129 characters that is 1 + 2 +
  // 3 = 6 pages, or 768 bytes, with the paragraph page at 4.
  const Case cases[] = {
      {1, 640, 3, 5},   {128, 640, 3, 5},  // fills page 1 exactly
      {129, 768, 4, 6},                    // a second text page moves every later page up
      {256, 768, 4, 6}, {257, 896, 5, 7},
  };
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    const std::string doc = WriteDocument(text);
    EXPECT_EQ(c.file_size, doc.size()) << c.length;
    EXPECT_EQ(128 + c.length, Long(doc, 14)) << c.length;
    EXPECT_EQ(c.pn_para, Word(doc, 18)) << c.length;
    EXPECT_EQ(c.pn_mac, Word(doc, 96)) << c.length;
    EXPECT_EQ(text, doc.substr(128, c.length));
    // The property pages name fcMac as their limit.
    EXPECT_EQ(128 + c.length, Long(doc, (c.pn_para - 1) * 128 + 4)) << c.length;
    EXPECT_EQ(128 + c.length, Long(doc, c.pn_para * 128 + 4)) << c.length;
  }
}

TEST(WriteWriter, LargestTextKeepsPageNumbersBelow32768) {
  const std::string doc = WriteDocument(std::string(kMaxWriteText, 'x'));
  // Four of the 32767 pages are not text, which leaves 32763 for it.
  EXPECT_EQ(32767u, Word(doc, 96));
  EXPECT_EQ(32767u * 128, doc.size());
  // A longer text is cut at the limit.
  EXPECT_EQ(doc, WriteDocument(std::string(kMaxWriteText + 5, 'x')));
}

TEST(WriteWriter, WritesAndReplacesTheFile) {
  test::TempDir tmp("korvalin_wri");
  ASSERT_FALSE(tmp.Path().empty());
  const std::filesystem::path dir = tmp.Path();
  const std::string path = (dir / "out.wri").string();
  std::string err;
  ASSERT_TRUE(WriteWriteFile(path, std::string(300, 'y'), &err)) << err;
  ASSERT_TRUE(WriteWriteFile(path, "short", &err)) << err;
  // The first write took seven pages, 896 bytes; a size of 640 shows that no tail of it is left.
  EXPECT_EQ(640u, std::filesystem::file_size(path));
  EXPECT_FALSE(WriteWriteFile((dir / "missing" / "out.wri").string(), "x", &err));
  EXPECT_FALSE(err.empty());
}

}  // namespace
}  // namespace korvalin
