/*
 * Checks how pictures stored in an FRX file are recognised, read out and listed for the controls
 * that refer to them. Small byte builders compose blocks and headers in memory, and the tests
 * write these to a temporary folder and compare results, temporary files and the messages recorded
 * by the host. The listing tests share a fixture that must have its file records added before its
 * controls. A last test feeds pseudo-random files and offsets through the same listing call.
 */
#include "utilities/frx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;

using Bytes = std::vector<uint8_t>;

Bytes Of(std::initializer_list<int> values) {
  // Values come in as int so that bytes such as 0xD7 can be listed without casts; each one is cut
  // to its low 8 bits.
  Bytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

Bytes Text(const std::string& s) {
  // A literal becomes a std::string first and so ends at its first zero byte. Data that needs
  // zeros is built with Of instead.
  return Bytes(s.begin(), s.end());
}

Bytes Cat(Bytes a, const Bytes& b) {
  // The first argument is a copy, so a caller's vector stays unchanged and can be used again as an
  // expected value.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Le32(uint32_t v) {
  // Lowest byte first: 326 is 0x146 and gives 46 01 00 00.
  return Of({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}

// A block: the length, then the data.
Bytes Block(const Bytes& data) {
  // The length does not count its own four bytes, so 7 bytes of data make an 11-byte block.
  return Cat(Le32(static_cast<uint32_t>(data.size())), data);
}

// "lt" 00 00, the length, the picture file.
Bytes LtHeader(const Bytes& file) {
  // The header takes 8 bytes and its length counts the picture file alone: a 6-byte icon becomes
  // 14 bytes.
  return Cat(Cat(Text("lt"), Of({0, 0})), Cat(Le32(file.size()), file));
}

TEST(FrxKind, FromTheFirstBytes) {
  // A 32 x 32 cursor file is 326 bytes: behind the lt header, bytes 5-6 read 46 01.
  Bytes cursor = Cat(Of({0, 0, 2, 0, 1, 0}), Bytes(320, 0));
  ASSERT_EQ(326u, cursor.size());
  // The space that ends each kind text is part of the expected value, and an unrecognised picture
  // gives an empty text. A cursor is told from an icon only behind the lt header; the same bytes
  // without it count as an icon.
  struct Case {
    const char* name;
    Bytes data;
    const char* kind;
  } cases[] = {
      {"bitmap", Text("BM\x36\x04"), "(Bitmap) "},
      {"metafile", Of({0xD7, 0xCD, 0xC6, 0x9A}), "(Metafile) "},
      {"icon", Of({0, 0, 1, 0, 1, 0}), "(Icon) "},
      {"lt bitmap", LtHeader(Text("BM\x10\x00")), "(Bitmap) "},
      {"lt cursor", LtHeader(cursor), "(Cursor) "},
      {"raw cursor", cursor, "(Icon) "},
      {"lt icon", LtHeader(Of({0, 0, 1, 0, 1, 0, 32, 32})), "(Icon) "},
      {"lt, 10 bytes with BM at 9", Cat(Text("lt\x01\x02\x03\x04\x05\x06"), Text("BM")), ""},
      {"lt, nothing more", Text("lt"), ""},
      {"other", Text("GIF89a"), ""},
      {"one byte", Text("B"), ""},
      {"empty", Bytes{}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.kind, PictureKindText(DecidePictureKind(c.data))) << c.name;
}

TEST(FrxKind, FileDataDropsTheLtHeader) {
  Bytes bmp = Text("BM-a-bitmap");
  EXPECT_EQ(bmp, PictureFileData(LtHeader(bmp)));
  EXPECT_EQ(bmp, PictureFileData(bmp));
  // A header whose length runs past the data is cut at the data's end.
  Bytes lying = Cat(Cat(Text("lt"), Of({0, 0})), Cat(Le32(1000), Text("BMxy")));
  EXPECT_EQ(Text("BMxy"), PictureFileData(lying));
}

TEST(FrxExtract, ReadsABlockAtItsOffset) {
  TempDir dir;
  Bytes icon = Of({0, 0, 1, 0, 1, 0, 16, 16});
  // The first block takes 4 + 7 = 11 bytes, so the second starts at offset 11. It takes 4 + 16,
  // which makes the file 31 bytes long.
  Bytes frx = Cat(Block(Text("BMfirst")), Block(LtHeader(icon)));
  std::string path = dir.File("FORM1.FRX");
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before it is read below.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(frx.data()), frx.size());

  RecordingHost host;
  ExtractedPicture picture;
  ASSERT_TRUE(ExtractPicture(host, path, 11, picture));
  // Bytes keeps the block's data with its lt header, while FileBytes holds the picture file
  // without it.
  EXPECT_EQ(LtHeader(icon), picture.Bytes);
  EXPECT_EQ(icon, picture.FileBytes);
  EXPECT_EQ(PictureKind::Icon, picture.Kind);

  struct Case {
    const char* name;
    int64_t offset;
  } past_end[] = {{"offset past the end", 1000}, {"length field cut", 28}, {"negative", -4}};
  for (const Case& c : past_end) {
    SCOPED_TRACE(c.name);
    // The host collects messages across calls, so they are cleared to show that this call adds
    // exactly one.
    host.messages.clear();
    EXPECT_FALSE(ExtractPicture(host, path, c.offset, picture));
    // The same picture object still held data from the successful read, so a failed read has to
    // empty it.
    EXPECT_TRUE(picture.Bytes.empty());
    EXPECT_EQ(std::vector<std::string>{"Input past end of file|Cannot read file 'form1.frx'"},
              host.messages);
  }

  // A length that claims 4 GB is refused before anything is allocated.
  Bytes liar = Cat(Le32(0xFFFFFFF0u), Text("BM"));
  std::string liar_path = dir.File("LIAR.FRX");
  std::ofstream(liar_path, std::ios::binary)
      .write(reinterpret_cast<const char*>(liar.data()), liar.size());
  host.messages.clear();
  // The name passed last replaces the file name in the message and keeps its case, whereas a file
  // name appears in lower case.
  EXPECT_FALSE(ExtractPicture(host, liar_path, 0, picture, "frmLiar"));
  EXPECT_EQ(std::vector<std::string>{"Input past end of file|Cannot read file 'frmLiar'"},
            host.messages);

  host.messages.clear();
  EXPECT_FALSE(ExtractPicture(host, dir.File("MISSING.FRX"), 0, picture));
  EXPECT_EQ(std::vector<std::string>{"No such file or directory|Cannot read file 'missing.frx'"},
            host.messages);
}

// A form FORM1.FRM with FORM1.FRX, and its controls' picture references.
struct FormFixture {
  TempDir dir;
  Analysis a;
  int32_t form = 0, frx = 0;
  PictureFiles files;

  FormFixture() { files.Folder = dir.Path(); }

  void WriteFrx(const Bytes& bytes) {
    std::ofstream(dir.File("FORM1.FRX"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void AddFiles() {
    FileRecord f;
    f.Path = dir.File("FORM1.FRM");
    f.IsSource = f.IsForm = true;
    a.Files.push_back(f);
    // Indexes count from 1, so the form is 1 and the FRX file is 2. This relies on Files already
    // having an entry at index 0.
    form = ++a.FileCount;
    FileRecord x;
    x.Path = dir.File("FORM1.FRX");
    a.Files.push_back(x);
    frx = ++a.FileCount;
  }
  void AddControl(const std::string& display, const std::string& property, const std::string& file,
                  int32_t offset) {
    ControlRecord c;
    // An array element such as Image1(2) gets the name Image1. Without a parenthesis, find returns
    // npos and substr keeps the whole name.
    c.Name = display.substr(0, display.find('('));
    c.DisplayName = display;
    c.PictureProperty = property;
    c.PictureFile = file;
    c.PictureOffset = offset;
    a.Controls.push_back(c);
    ++a.ControlCount;
    // Zero means that the form has no control yet. AddFiles must have run before this, or form
    // would still be 0 and the range would go to the wrong record.
    if (a.Files[form].FirstControl == 0) a.Files[form].FirstControl = a.ControlCount;
    a.Files[form].LastControl = a.ControlCount;
  }
};

std::vector<std::string> RowTexts(const PictureListing& l) {
  std::vector<std::string> out;
  for (const PictureRow& r : l.Rows) out.push_back(r.Text);
  return out;
}

TEST(FrxListing, ListsEveryReferringControl) {
  FormFixture f;
  Bytes icon = Of({0, 0, 1, 0, 1, 0});
  Bytes bmp = Text("BMbitmap");
  Bytes odd = Text("????");
  f.WriteFrx(Cat(Cat(Block(icon), Block(LtHeader(bmp))), Block(odd)));
  f.AddFiles();
  f.AddControl("Form1", "Icon", "FORM1.FRX", 0);
  f.AddControl("Label1", "", "", 0);                       // no picture
  f.AddControl("Picture1", "Picture", "form1.frx  ", 10);  // case and blanks do not matter
  f.AddControl("Image1(1)", "Picture", "OTHER.FRX", 0);    // another file's picture
  // The third block lies behind 10 bytes of the first block, then 4 bytes of length and 16 of data
  // in the second: offset 30.
  f.AddControl("Image1(2)", "Picture", "Form1.Frx", 10 + 4 + 16);
  RecordingHost host;
  PictureListing l = ListPictures(f.a, host, f.frx, f.files);
  EXPECT_EQ("Pictures in form1.frx", l.Caption);
  // Rows are numbered by match, not by control, so the fifth control is row 3. The size is the
  // stored length: 8 bytes of bitmap plus 8 of header show as 16.
  EXPECT_EQ((std::vector<std::string>{"1. Form1.Icon\t(Icon) \t6 bytes",
                                      "2. Picture1.Picture\t(Bitmap) \t16 bytes",
                                      "3. Image1(2).Picture\t\t4 bytes"}),
            RowTexts(l));
  EXPECT_FALSE(l.ReadError);
  EXPECT_TRUE(host.messages.empty());
  ASSERT_EQ(3, f.files.Counter);
  EXPECT_EQ(f.dir.File("FRX2.TMP"), l.Rows[1].TempFile);
  EXPECT_EQ("BMbitmap", ReadAll(l.Rows[1].TempFile));  // loadable: without the lt header
  EXPECT_EQ("????", ReadAll(f.dir.File("FRX3.TMP")));

  // A second listing deletes the first one's files and numbers from 1 again.
  f.a.Files[f.frx].ModuleName = "";
  f.a.Controls[1].PictureFile = "0";
  f.a.Controls[3].PictureFile = "0";
  // Passing the same PictureFiles again is what lets this call find and delete the earlier files.
  l = ListPictures(f.a, host, f.frx, f.files);
  EXPECT_EQ(std::vector<std::string>{"1. Image1(2).Picture\t\t4 bytes"}, RowTexts(l));
  EXPECT_EQ("????", ReadAll(f.dir.File("FRX1.TMP")));
  EXPECT_FALSE(fs::exists(f.dir.File("FRX2.TMP")));
  EXPECT_FALSE(fs::exists(f.dir.File("FRX3.TMP")));

  // No referring control: an empty list.
  f.a.Controls[5].PictureFile = "";
  // The old temporary file goes even when no new row takes its place.
  l = ListPictures(f.a, host, f.frx, f.files);
  EXPECT_TRUE(l.Rows.empty());
  EXPECT_FALSE(fs::exists(f.dir.File("FRX1.TMP")));
  EXPECT_TRUE(host.messages.empty());
}

TEST(FrxListing, ReadErrorsKeepTheRowsBefore) {
  FormFixture f;
  f.WriteFrx(Cat(Block(Text("BMone")), Le32(500)));  // the second block runs past the end
  f.AddFiles();
  f.AddControl("Form1", "Icon", "FORM1.FRX", 0);
  f.AddControl("Picture1", "Picture", "FORM1.FRX", 9);
  // This offset is readable, yet the control gets no row, because the listing stops at the first
  // error.
  f.AddControl("Picture2", "Picture", "FORM1.FRX", 0);
  RecordingHost host;
  PictureListing l = ListPictures(f.a, host, f.frx, f.files);
  EXPECT_EQ(std::vector<std::string>{"1. Form1.Icon\t(Bitmap) \t5 bytes"}, RowTexts(l));
  EXPECT_TRUE(l.ReadError);
  EXPECT_EQ(std::vector<std::string>{"Input past end of file|Cannot read file 'form1.frx'"},
            host.messages);

  fs::remove(f.dir.File("FORM1.FRX"));
  host.messages.clear();
  l = ListPictures(f.a, host, f.frx, f.files);
  EXPECT_TRUE(l.Rows.empty());
  // Three controls refer to the missing file, but it is reported only once.
  EXPECT_EQ(std::vector<std::string>{"No such file or directory|Cannot read file 'form1.frx'"},
            host.messages);
}

TEST(FrxListing, RunTemporaryFolderIsPrivate) {
  std::string folder = RunTemporaryFolder();
  ASSERT_FALSE(folder.empty());
  // Repeated calls within a run give the same folder.
  EXPECT_EQ(folder, RunTemporaryFolder());
  fs::perms p = fs::status(folder).permissions();
  EXPECT_EQ(fs::perms::none, p & (fs::perms::group_all | fs::perms::others_all));
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// Random FRX files and offsets: whatever the bytes say, nothing is read past
// the end and every row's picture lies inside the file.
TEST(FrxListing, SurvivesRandomFiles) {
  // The fixed seed makes each run produce the same files, so a failing round can be repeated.
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // Drops the low 8 bits, which repeat with short periods in this kind of generator.
    return (seed >> 8) & 0xFFFFFF;
  };
  for (int round = 0; round < 200; ++round) {
    FormFixture f;
    Bytes frx(next() % 300);
    // The extra zeros make small block lengths less rare; with evenly random bytes nearly all
    // lengths would exceed the file.
    for (uint8_t& b : frx) b = static_cast<uint8_t>(next() % 8 == 0 ? 0 : next());
    f.WriteFrx(frx);
    f.AddFiles();
    int controls = 1 + next() % 5;
    // Offsets run from -10 to 309, so they fall before, inside and past a file of at most 299
    // bytes.
    for (int c = 0; c < controls; ++c)
      f.AddControl("C" + std::to_string(c), "Picture", "FORM1.FRX",
                   static_cast<int32_t>(next() % 320) - 10);
    RecordingHost host;
    PictureListing l = ListPictures(f.a, host, f.frx, f.files);
    for (const PictureRow& row : l.Rows)
      ASSERT_LE(row.Length + 4, static_cast<int64_t>(frx.size()));
    // An error yields exactly one message, and a listing without one yields none.
    ASSERT_EQ(l.ReadError ? 1u : 0u, host.messages.size());
    ASSERT_EQ(static_cast<int32_t>(l.Rows.size()), f.files.Counter);
  }
}

}  // namespace
}  // namespace korvalin
