/*
 * Moves the hypertext colours between a HypertextColors and the settings, using each text type's
 * index as the key's suffix, so type 3 has Color3 and Underline3. Loading and saving build the
 * same keys and must change together, or saved values would no longer be found.
 */
#include "persistence/hypertext_colors.h"

#include <string>

namespace korvalin {

namespace {

constexpr const char* kSection = "Hypertext";

}  // namespace

HypertextColors LoadHypertextColors(const Settings& s) {
  const HypertextColors defaults = DefaultHypertextColors();
  HypertextColors c;
  for (int t = 0; t < kTextTypeCount; ++t) {
    const std::string n = std::to_string(t);
    c.Color[t] = ReadSettingEnum(s, kSection, "Color" + n, defaults.Color[t], 0, 15);
    c.Underline[t] = ReadSettingBool(s, kSection, "Underline" + n, defaults.Underline[t]);
  }
  // The fallback here is a literal true, not a field of defaults.
  c.StrikeOutDead = ReadSettingBool(s, kSection, "StrikeOutDead10", true);
  return c;
}

void SaveHypertextColors(const Settings& s, const HypertextColors& c) {
  for (int t = 0; t < kTextTypeCount; ++t) {
    const std::string n = std::to_string(t);
    WriteSetting(s, kSection, "Color" + n, static_cast<int32_t>(c.Color[t]));
    WriteSetting(s, kSection, "Underline" + n, c.Underline[t]);
  }
  WriteSetting(s, kSection, "StrikeOutDead10", c.StrikeOutDead);
}

}  // namespace korvalin
