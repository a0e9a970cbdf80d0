// The hypertext colours in the settings file: the colour and underline of
// each text type and whether dead identifiers are struck out, as the
// hypertext viewer's options dialog saves them. The viewer and both
// programs' web site export read them.
//
//   [Hypertext]
//   Color0..Color9          a colour of the 16-colour palette, 0..15
//   Underline0..Underline9  1 or 0
//   StrikeOutDead10         1 or 0
#pragma once

#include "output/hypertext_page.h"
#include "persistence/settings.h"

namespace korvalin {

// A missing or unusable value gives the type's default
// (DefaultHypertextColors).
HypertextColors LoadHypertextColors(const Settings& s);
void SaveHypertextColors(const Settings& s, const HypertextColors& c);

}  // namespace korvalin
