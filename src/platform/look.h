// The program's look on this desktop: the stand-ins for the old system fonts,
// chosen once here, and the conversion of twips to pixels.
//
// Windows were designed in twips (1/1440 inch); at 96 dpi 15 twips make one
// pixel. The window font was an 8.25 pt sans serif bitmap font and source text
// a 9 pt fixed system font; neither exists here, so the closest installed
// scalable fonts take their place.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include "persistence/settings.h"

class QRect;
class QWidget;

namespace korvalin {

// Family names of the stand-ins: "Liberation Sans" or "DejaVu Sans", and
// "DejaVu Sans Mono" (or the system's fixed font).
QString SansFamily();
QString FixedFamily();

// The window font (8.25 pt), bold or regular.
QFont WindowFont(bool bold = false);
// The fixed-pitch font of source text and the plain display (9 pt).
QFont FixedFont(double points = 9.0);
// A font that a report names ("Courier New", "Times New Roman", "Arial"),
// mapped to its installed metric twin.
QFont ReportFont(const QString& name, double points, bool bold = false, bool italic = false);

// Twips to pixels at the screen's logical resolution.
int Twips(int twips);
QRect TwipsRect(int left, int top, int width, int height);
// And back: the twips of one pixel (15 when the screen says nothing), and a
// rectangle in pixels as a window geometry in twips (each value cut to a
// whole twip).
double PxToTwips();
WindowGeometry GeometryInTwips(const QRect& r);

// The program's own icon (the main window's default project icon), drawn
// here rather than shipped as a file.
QIcon ProgramIcon();

// Background colour of the main window and the variables window.
QColor WindowBackground(bool gray);
// Sets a widget's background colour (auto-filled palette).
void SetBackground(QWidget* w, const QColor& c);

}  // namespace korvalin
