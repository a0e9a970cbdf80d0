// The settings file: lookups, the key list and a write of one key over any
// text.
#include "fuzz/fuzz_support.h"
#include "persistence/settings.h"

// Feeds the input in twice: first as a string to the in-memory lookup, key-list and write
// routines, then as a file on disk to the typed setting readers. The results are not examined.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvalin;
  // The length is passed explicitly, so zero bytes in the input stay in the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string value;
  ProfileLookup(text, "General", "ProjectDirectory", value);
  ProfileLookup(text, "Output", "MaxReportBytes", value);
  for (const std::string& key : ProfileKeys(text, "Drives"))
    ProfileLookup(text, "Drives", key, value);
  ProfileWrite(text, "Options", "EnhancedDisplay", "-1");

  Settings s;
  s.Path = fuzz::WriteInput("KORVALIN.INI", data, size);
  ReadSettingEnum(s, "Output", "File type", 0, 0, 2);
  ReadSettingBool(s, "Output", "Gray", false);
  ReadSettingCount(s, "Output", "MaxReportBytes", 1);
  ReadSettingText(s, "General", "ProjectDirectory", "");
  EnvironmentPaths env;
  FillEnvironmentPaths(s, env);
  return 0;
}
