/*
 * Supplies the fonts, colours, icon and unit conversions that give windows and reports their look.
 * Font names are resolved against the installed families, with a system font or a named substitute
 * as fallback. Twips turns layout units into pixels at the primary screen's resolution, and
 * PxToTwips is derived from it, so GeometryInTwips converts back at the same scale. A
 * QGuiApplication must exist before the fonts or the icon are requested.
 */
#include "platform/look.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace korvalin {

namespace {

QString FirstInstalled(std::initializer_list<const char*> names,
                       QFontDatabase::SystemFont fallback) {
  const QStringList families = QFontDatabase::families();
  for (const char* n : names) {
    const QString name = QString::fromLatin1(n);
    if (families.contains(name, Qt::CaseInsensitive)) return name;
  }
  return QFontDatabase::systemFont(fallback).family();
}

}  // namespace

QString SansFamily() {
  static const QString family =
      FirstInstalled({"Liberation Sans", "DejaVu Sans"}, QFontDatabase::GeneralFont);
  return family;
}

QString FixedFamily() {
  static const QString family =
      FirstInstalled({"DejaVu Sans Mono", "Liberation Mono"}, QFontDatabase::FixedFont);
  return family;
}

QFont WindowFont(bool bold) {
  QFont f(SansFamily());
  f.setPointSizeF(8.25);
  f.setBold(bold);
  return f;
}

QFont FixedFont(double points) {
  QFont f(FixedFamily());
  f.setPointSizeF(points);
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

QFont ReportFont(const QString& name, double points, bool bold, bool italic) {
  static const QStringList families = QFontDatabase::families();
  QString family = name.trimmed();
  const QString lower = family.toLower();
  auto pick = [&](const char* first, const QString& fallback) {
    const QString f = QString::fromLatin1(first);
    return families.contains(f, Qt::CaseInsensitive) ? f : fallback;
  };
  if (lower == "courier new" || lower == "courier" || lower == "fixedsys")
    family = pick("Liberation Mono", FixedFamily());
  else if (lower == "times new roman" || lower == "times")
    family = pick("Liberation Serif", "DejaVu Serif");
  else if (lower == "arial" || lower == "ms sans serif" || lower == "helvetica")
    family = SansFamily();
  QFont f(family);
  // A size of zero or less, which Qt rejects, becomes 10 points.
  f.setPointSizeF(points > 0 ? points : 10.0);
  f.setBold(bold);
  f.setItalic(italic);
  // Tests the requested name, not the substitute, so the hint asks for a typewriter face if the
  // family is not found.
  if (lower.contains("courier") || lower == "fixedsys") f.setStyleHint(QFont::TypeWriter);
  return f;
}

// A twip is 1/1440 inch: at 96 dpi 1440 twips give 96 pixels, and 8 twips (0.53 pixel) round to 1.
// Without a screen 96 dpi is assumed.
int Twips(int twips) {
  double dpi = 96.0;
  if (QScreen* s = QGuiApplication::primaryScreen()) dpi = s->logicalDotsPerInch();
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

// At 96 dpi this is 1440 / 96 = 15, at 120 dpi 12; 15 also serves if the pixel count is not
// positive.
double PxToTwips() {
  const int px = Twips(1440);
  return px > 0 ? 1440.0 / px : 15.0;
}

WindowGeometry GeometryInTwips(const QRect& r) {
  const double k = PxToTwips();
  return {static_cast<int32_t>(r.x() * k), static_cast<int32_t>(r.y() * k),
          static_cast<int32_t>(r.width() * k), static_cast<int32_t>(r.height() * k)};
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A sheet of source with a magnifying glass over it.
    const double s = size / 32.0;
    // Coordinates are on a 32-unit grid scaled by s; at size 16, s is 0.5 and the pen is held at 1
    // pixel so the outline stays visible.
    p.setPen(QPen(QColor(64, 64, 64), std::max(1.0, s)));
    p.setBrush(QColor(255, 255, 224));
    p.drawRect(QRectF(3 * s, 2 * s, 19 * s, 26 * s));
    p.setPen(QPen(QColor(0, 0, 160), std::max(1.0, 1.5 * s)));
    for (int line = 0; line < 5; ++line)
      p.drawLine(QPointF(6 * s, (7 + 4 * line) * s),
                 QPointF((line % 2 ? 14 : 18) * s, (7 + 4 * line) * s));
    p.setPen(QPen(QColor(128, 64, 0), 3 * s));
    p.drawLine(QPointF(22 * s, 22 * s), QPointF(29 * s, 29 * s));
    p.setPen(QPen(QColor(0, 96, 0), 2 * s));
    p.setBrush(QColor(192, 255, 192, 160));
    p.drawEllipse(QPointF(18 * s, 18 * s), 6 * s, 6 * s);
    // The painter must finish before the pixmap is copied into the icon.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

QColor WindowBackground(bool gray) {
  return gray ? QColor(192, 192, 192) : QColor(255, 255, 224);
}

void SetBackground(QWidget* w, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
  // Without this a child widget would not paint the palette's Window colour itself.
  w->setAutoFillBackground(true);
}

}  // namespace korvalin
