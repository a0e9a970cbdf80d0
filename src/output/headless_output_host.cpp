/*
 * Turns an enhanced display into plain text by joining its lines, which count from 1, and passes
 * the result to ShowDisplay.
 */
#include "output/headless_output_host.h"

#include "output/channel.h"

namespace korvalin {

void HeadlessOutputHost::ShowEnhancedDisplay(int n, const std::vector<EnhancedLine>& lines,
                                             int32_t count) {
  std::string text;
  for (int32_t i = 1; i <= count && i < static_cast<int32_t>(lines.size()); ++i)
    text += lines[static_cast<size_t>(i)].Text + line_end_;
  ShowDisplay(n, text);
}

}  // namespace korvalin
