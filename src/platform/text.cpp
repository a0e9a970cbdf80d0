#include "platform/text.h"

#include <atomic>

#include "engine/code_page.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

std::atomic<int> g_screen_code_page{kDefaultCodePage};

}  // namespace

void SetScreenCodePage(int code_page) {
  g_screen_code_page = IsKnownCodePage(code_page) ? code_page : kDefaultCodePage;
}

int ScreenCodePage() {
  return g_screen_code_page;
}

// Text from the engine is in the project's code page, except host paths,
// which are UTF-8.
QString FromAnsi(const std::string& text) {
  if (IsValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const int page = ScreenCodePage();
  const std::string utf8 =
      page == kDefaultCodePage ? ReportTextToUtf8(text, page, 0) : MixedTextToUtf8(text, page);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace korvalin
