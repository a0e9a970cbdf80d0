// The picture list window on the offscreen platform: the rows of a form's
// FRX file (form icon, picture box, control-array member, a block of no
// known kind), the picture shown for the selected row, a second listing
// reusing the temporary file names, and an FRX file that has gone.
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "ui/frx_form.h"
#include "ui/window_fixture.h"

using namespace korvalin;

namespace {

// The buffer writes straight into bytes, so a format that Qt cannot encode gives back an empty
// array and no error; initTestCase looks for that before it uses the pictures.
QByteArray Encoded(int width, int height, const char* format, QColor colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Least significant byte first, the order of the length fields in an FRX file: 304 (0x130) becomes
// 30 01 00 00.
QByteArray Le32(uint32_t v) {
  QByteArray b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

// The stored length leaves out its own four bytes, so the next block starts 4 + data.size()
// further on.
QByteArray Block(const QByteArray& data) {
  return Le32(static_cast<uint32_t>(data.size())) + data;
}

// Records are numbered from 1, which leaves 0 free to mean that no file has the name. Case is
// ignored because the listing shows names in lower case while the files are written in upper case.
int32_t FileIndex(const Analysis& a, const QString& name) {
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (QFileInfo(QString::fromStdString(a.Files[f].Path))
            .fileName()
            .compare(name, Qt::CaseInsensitive) == 0)
      return f;
  return 0;
}

}  // namespace

// initTestCase writes one project to disk and analyses it once; Qt Test runs it before the other
// slots. Both tests start from that folder, so a test that changes files has to work on a copy.
class FrxFormTest : public QObject {
  Q_OBJECT

  std::string dir_;
  Analysis a_;
  QByteArray icon_, bmp_, lt_, junk_;

 private slots:
  void initTestCase() {
    // Icon writing depends on an image plugin. A skip raised in initTestCase skips the whole
    // class, since no test can run without the project built here.
    if (!QImageWriter::supportedImageFormats().contains("ico")) QSKIP("Qt cannot write icons here");
    icon_ = Encoded(16, 16, "ICO", Qt::red);
    bmp_ = Encoded(20, 10, "BMP", Qt::green);
    const QByteArray inner = Encoded(30, 12, "BMP", Qt::blue);
    // The length 4 is given explicitly because a plain C string would end at the first zero. The
    // header is 8 bytes in all: "lt", two zeros and the length of the picture behind it.
    lt_ = QByteArray("lt\0\0", 4) + Le32(static_cast<uint32_t>(inner.size())) + inner;
    junk_ = "XYZW1234";
    QVERIFY(!icon_.isEmpty() && !bmp_.isEmpty());

    // The icon block comes first, so its offset is the fixed 0000 in the form text; the other
    // three offsets depend on the encoded sizes.
    const QByteArray frx = Block(icon_) + Block(bmp_) + Block(lt_) + Block(junk_);
    // Each offset points at the length field of a block, not at its data. With an icon of 100
    // bytes and a bitmap of 50, o2 is 104 (0068) and o3 is 104 + 4 + 50 = 158 (009E).
    const int o2 = 4 + icon_.size(), o3 = o2 + 4 + bmp_.size(), o4 = o3 + 4 + lt_.size();
    auto hex = [](int v) { return QString::number(v, 16).rightJustified(4, '0').toUpper(); };
    // The Index line makes Image1 a control-array member, which is why its row is expected to read
    // Image1(2). The offsets fill %1 to %3 in block order.
    const QString frm = QString(
                            "VERSION 2.00\r\n"
                            "Begin Form Form1 \r\n"
                            "   Caption         =   \"Form1\"\r\n"
                            "   Icon            =   FORM1.FRX:0000\r\n"
                            "   Begin PictureBox Picture1 \r\n"
                            "      Picture         =   FORM1.FRX:%1\r\n"
                            "   End\r\n"
                            "   Begin Image Image1 \r\n"
                            "      Index           =   2\r\n"
                            "      Picture         =   FORM1.FRX:%2\r\n"
                            "   End\r\n"
                            "   Begin Image Image2 \r\n"
                            "      Picture         =   FORM1.FRX:%3\r\n"
                            "   End\r\n"
                            "End\r\n"
                            "Sub Form_Load ()\r\nEnd Sub\r\n")
                            .arg(hex(o2), hex(o3), hex(o4));
    dir_ = MakeTempFolder();
    QVERIFY(WriteBytes(dir_ + "/FORM1.FRM", frm.toStdString()));
    QVERIFY(WriteBytes(dir_ + "/FORM1.FRX", frx.toStdString()));
    QVERIFY(WriteBytes(dir_ + "/TOOLS.MAK", "FORM1.FRM\r\n"));
    QVERIFY(AnalyseProject(dir_ + "/TOOLS.MAK", a_));
  }

  void listsAndShowsThePictures() {
    const int32_t frx = FileIndex(a_, "FORM1.FRX");
    QVERIFY(frx > 0);
    QWidget owner;
    // Created before the window opens, so that a box raised during the listing itself is counted
    // too.
    MessageRecorder boxes;
    FrxForm* w = ShowFrxForm(&owner, a_, frx);
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), QString("Pictures in form1.frx"));
    // The sizes are those of the stored blocks without the length field, so the third row includes
    // the 8 header bytes in front of its bitmap. The last row has two tabs together because its
    // kind is empty.
    QCOMPARE(ListTexts(w->PictureList()),
             QStringList({QString("1. Form1.Icon\t(Icon) \t%1 bytes").arg(icon_.size()),
                          QString("2. Picture1.Picture\t(Bitmap) \t%1 bytes").arg(bmp_.size()),
                          QString("3. Image1(2).Picture\t(Bitmap) \t%1 bytes").arg(lt_.size()),
                          QString("4. Image2.Picture\t\t8 bytes")}));
    QVERIFY(boxes.shown.empty());
    QCOMPARE(w->CancelButton()->text(), QString("&Close"));

    // The first row is selected and shown; each row shows its picture; a
    // block no decoder reads leaves the last picture in place.
    QCOMPARE(w->PictureList()->currentRow(), 0);
    QCOMPARE(w->Pict()->size(), QSize(16, 16));
    QCOMPARE(w->Pict()->pixmap().toImage().pixelColor(3, 3), QColor(Qt::red));
    w->PictureList()->setCurrentRow(1);
    QCOMPARE(w->Pict()->size(), QSize(20, 10));
    w->PictureList()->setCurrentRow(2);
    // This is the size of the inner bitmap, so the "lt" header has been stripped before decoding.
    QCOMPARE(w->Pict()->size(), QSize(30, 12));
    QCOMPARE(w->Pict()->pixmap().toImage().pixelColor(3, 3), QColor(Qt::blue));
    w->PictureList()->setCurrentRow(3);
    QCOMPARE(w->Pict()->size(), QSize(30, 12));
    w->PictureList()->setCurrentRow(1);
    QVERIFY(Screenshot(w, "frx_form"));

    // A second listing, in the same window, takes FRX1.TMP again and
    // removes the files of the first.
    const std::vector<std::string> first = w->Files().Names;
    // One name for each row, the undecodable block included. The names were copied because the
    // next listing replaces the window's own.
    QCOMPARE(first.size(), size_t(4));
    Analysis phonebook;
    QVERIFY(AnalyseExample("vb3/PHONEBK.MAK", phonebook));
    FrxForm* again = ShowFrxForm(&owner, phonebook, FileIndex(phonebook, "ABOUT.FRX"));
    QCOMPARE(again, w);
    QCOMPARE(w->windowTitle(), QString("Pictures in about.frx"));
    QCOMPARE(w->PictureList()->count(), 1);
    QVERIFY(w->PictureList()->item(0)->text().startsWith("1. picLogo.Picture\t(Bitmap) \t"));
    // Only the first name survives, and it now belongs to the new listing; the other three files
    // must be gone from disk.
    QCOMPARE(w->Files().Names, std::vector<std::string>({first[0]}));
    for (size_t i = 1; i < first.size(); ++i) QVERIFY(!std::filesystem::exists(first[i]));
    // Read back from disk to prove that the reused file holds the new picture and not the red icon
    // of the first listing.
    const QImage logo(QString::fromStdString(first[0]));
    QVERIFY(!logo.isNull());
    QCOMPARE(w->Pict()->size(), logo.size());
    QVERIFY(Screenshot(w, "frx_form_about"));

    // Closing only hides the window; its files stay.
    w->CancelButton()->click();
    QVERIFY(!w->isVisible());
    QVERIFY(std::filesystem::exists(first[0]));
  }

  // The FRX file has gone since the analysis: the box, an empty list, and
  // the window all the same.
  void missingFrxFile() {
    // A folder of its own, so that deleting the FRX file leaves the shared project whole.
    const std::string dir = MakeTempFolder();
    for (const char* name : {"FORM1.FRM", "FORM1.FRX", "TOOLS.MAK"})
      std::filesystem::copy_file(dir_ + "/" + name, dir + "/" + name);
    Analysis a;
    // The analysis has to come before the removal: it records the FRX file, and without that
    // record FileIndex would return 0.
    QVERIFY(AnalyseProject(dir + "/TOOLS.MAK", a));
    std::filesystem::remove(dir + "/FORM1.FRX");
    QWidget owner;
    MessageRecorder boxes;
    FrxForm* w = ShowFrxForm(&owner, a, FileIndex(a, "FORM1.FRX"));
    QCOMPARE(boxes.shown.size(), size_t(1));
    QCOMPARE(boxes.requests[0].text, QString("Cannot read file 'form1.frx'"));
    QCOMPARE(boxes.requests[0].title, QString("No such file or directory"));
    QCOMPARE(boxes.requests[0].icon, MsgIcon::Exclamation);
    QCOMPARE(w->PictureList()->count(), 0);
    // Qt reports -1 when a list has no current row, so nothing may be selected in an empty
    // listing.
    QCOMPARE(w->PictureList()->currentRow(), -1);
    QVERIFY(w->isVisible());
  }
};

QTEST_MAIN(FrxFormTest)
#include "frx_form_qtest.moc"
