// The picture files the FRX listing writes must load in a real image decoder
// for the kinds it names Bitmap, Icon and Cursor: pictures of every form of
// the bundled samples and the VB3 and VB4 corpus projects, and a cursor and a bitmap stored behind
// the "lt" header.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <map>

#include "engine/analysis.h"
#include "engine/project_reader.h"
#include "engine/tables.h"
#include "support/recording_host.h"
#include "utilities/frx.h"

using namespace korvalin;

namespace {

QByteArray Le32(quint32 v) {
  QByteArray b(4, 0);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

QByteArray LtBlock(const QByteArray& file) {
  QByteArray data = QByteArray("lt", 2) + QByteArray(2, 0) + Le32(file.size()) + file;
  return Le32(data.size()) + data;
}

// A 32 x 32 monochrome cursor file: 326 bytes, a diagonal line drawn.
QByteArray CursorFile() {
  QByteArray f;
  auto u16 = [&](int v) { f += char(v & 0xFF), f += char(v >> 8); };
  auto u32 = [&](quint32 v) { f += Le32(v); };
  u16(0), u16(2), u16(1);  // reserved, type 2 = cursor, one image
  f += char(32), f += char(32), f += char(2), f += char(0);
  u16(3), u16(4), u32(304), u32(22);          // hot spot, size, offset
  u32(40), u32(32), u32(64), u16(1), u16(1);  // BITMAPINFOHEADER, double height
  u32(0), u32(256), u32(0), u32(0), u32(2), u32(0);
  u32(0x00000000), u32(0x00FFFFFF);     // palette: black, white
  for (int row = 0; row < 32; ++row) {  // XOR mask
    quint32 bits = 0x80000000u >> row;
    f += char(bits >> 24), f += char(bits >> 16), f += char(bits >> 8), f += char(bits);
  }
  f += QByteArray(128, '\0');  // AND mask: all opaque
  return f;
}

}  // namespace

class FrxImagesTest : public QObject {
  Q_OBJECT

 private slots:
  void ltCursorAndBitmapDecode() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray cursor = CursorFile();
    QCOMPARE(cursor.size(), 326);
    QImage small(5, 3, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(small.save(&buffer, "BMP"));

    QByteArray frx = LtBlock(cursor) + LtBlock(bmp);
    QString frx_path = dir.filePath("FORM1.FRX");
    {
      QFile out(frx_path);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(frx);
    }
    Analysis a;
    FileRecord form;
    form.Path = dir.filePath("FORM1.FRM").toStdString();
    form.IsSource = form.IsForm = true;
    form.FirstControl = 1;
    form.LastControl = 2;
    a.Files.push_back(form);
    FileRecord x;
    x.Path = frx_path.toStdString();
    a.Files.push_back(x);
    a.FileCount = 2;
    ControlRecord c1;
    c1.Name = c1.DisplayName = "Form1";
    c1.PictureProperty = "MouseIcon";
    c1.PictureFile = "FORM1.FRX";
    c1.PictureOffset = 0;
    ControlRecord c2 = c1;
    c2.Name = c2.DisplayName = "Picture1";
    c2.PictureProperty = "Picture";
    c2.PictureOffset = 4 + 8 + 326;
    a.Controls.push_back(c1);
    a.Controls.push_back(c2);
    a.ControlCount = 2;

    RecordingHost host;
    PictureFiles files;
    files.Folder = dir.path().toStdString();
    PictureListing l = ListPictures(a, host, 2, files);
    QCOMPARE(int(l.Rows.size()), 2);
    QCOMPARE(QString::fromStdString(l.Rows[0].Text),
             QString("1. Form1.MouseIcon\t(Cursor) \t334 bytes"));
    QCOMPARE(l.Rows[1].Kind, PictureKind::Bitmap);

    QImage cur(QString::fromStdString(l.Rows[0].TempFile));
    QVERIFY2(!cur.isNull(), "the cursor does not load");
    QCOMPARE(cur.size(), QSize(32, 32));
    // Mask row r (stored bottom-up: image row 31 - r) has column r set,
    // palette index 1, white; the rest is index 0, black.
    QCOMPARE(cur.pixel(7, 24) & 0xFFFFFFu, 0xFFFFFFu);
    QCOMPARE(cur.pixel(8, 24) & 0xFFFFFFu, 0x000000u);
    QCOMPARE(cur.pixel(7, 7) & 0xFFFFFFu, 0x000000u);
    QImage pic(QString::fromStdString(l.Rows[1].TempFile));
    QVERIFY(!pic.isNull());
    QCOMPARE(pic.size(), QSize(5, 3));
    QCOMPARE(QColor(pic.pixel(2, 1)), QColor(Qt::red));
  }

  void corpusPicturesDecode() {
    const QString corpus = KORVALIN_CORPUS_DIR;
    QStringList roots = {QString(KORVALIN_EXAMPLES_DIR)};
    if (QDir(corpus).exists()) roots << corpus + "/vb3" << corpus + "/vb4";
    roots.removeIf([](const QString& r) { return !QDir(r).exists(); });
    if (roots.isEmpty()) QSKIP("neither samples nor corpus present");
    std::map<PictureKind, int> decoded;
    QStringList failures;
    int projects = 0;
    int empty = 0;
    for (const QString& root : roots) {
      QDirIterator it(root, {"*.mak", "*.MAK", "*.vbp", "*.VBP", "*.Vbp"}, QDir::Files,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        QString project = it.next();
        Analysis a;
        a.ProjectInfo.ProjectPath = project.toStdString();
        NullHost quiet;
        if (!ReadProjectFile(a, quiet)) continue;
        RunAnalysis(a, quiet);
        ++projects;
        for (int32_t f = 1; f <= a.FileCount; ++f) {
          if (!QString::fromStdString(a.Files[f].Path).endsWith(".frx", Qt::CaseInsensitive))
            continue;
          PictureFiles files;
          PictureListing l = ListPictures(a, quiet, f, files);
          for (const PictureRow& row : l.Rows) {
            if (row.Kind != PictureKind::Bitmap && row.Kind != PictureKind::Icon &&
                row.Kind != PictureKind::Cursor)
              continue;
            // An "lt" header with a zero length is a property cleared in the
            // designer: an icon kind by the rules, but no picture to show.
            if (QFileInfo(QString::fromStdString(row.TempFile)).size() == 0) {
              ++empty;
              continue;
            }
            QImageReader reader(QString::fromStdString(row.TempFile));
            QImage image = reader.read();
            if (image.isNull())
              failures << project + ": " + QString::fromStdString(row.Text) + ": " +
                              reader.errorString();
            else
              decoded[row.Kind]++;
          }
          DeletePictureFiles(files);
        }
      }
    }
    qInfo() << projects << "projects;" << decoded[PictureKind::Bitmap] << "bitmaps,"
            << decoded[PictureKind::Icon] << "icons," << decoded[PictureKind::Cursor]
            << "cursors decoded;" << empty << "empty";
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    QVERIFY(decoded[PictureKind::Bitmap] > 0);
    QVERIFY(decoded[PictureKind::Icon] > 0);
  }
};

QTEST_GUILESS_MAIN(FrxImagesTest)
#include "frx_images_qtest.moc"
