#include "output/channel.h"

namespace korvalin {

void OutputFileCloser::operator()(std::FILE* f) const {
  if (f && f != stdout) std::fclose(f);
}

void BeginReport(Channel&, OutputHost&) {}
void ReportTitle(Channel&, OutputHost&, const Analysis&, const std::string&) {}
void WriteLine(Channel&, OutputHost&, const std::string&) {}
void WriteColumns(Channel&, OutputHost&, const std::string&, const std::string&) {}
void WriteHeading(Channel&, OutputHost&, const std::string&, const std::string&) {}
void WriteBoldLine(Channel&, OutputHost&, const std::string&) {}
void SetBold(Channel&, OutputHost&, bool) {}
void SetItalic(Channel&, OutputHost&, bool) {}
void SetTextMode(Channel&, OutputHost&, int) {}
void PageBreak(Channel&, OutputHost&) {}
void EndReport(Channel&, OutputHost&, const Analysis&) {}
bool ChooseDestination(Channel&, OutputHost&, int, int&, std::string&) {
  return false;
}
int DisplayDestination(const Channel& ch) {
  return ch.EnhancedDisplayOption ? kDestEnhanced : kDestDisplay;
}
int64_t Today() {
  return 0;
}
std::string LongDate(int64_t) {
  return {};
}
std::string FooterText(const Analysis&, int64_t) {
  return {};
}
std::string Cp1252ToUtf8(const std::string& text) {
  return text;
}

}  // namespace korvalin
