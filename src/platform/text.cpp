#include "platform/text.h"

#include "engine/text_routines.h"

namespace korvalin {

// Text from the engine is Windows-1252, except host paths, which are UTF-8.
QString FromAnsi(const std::string& text) {
  if (IsValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const std::string utf8 = Windows1252ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToUtf8(const QString& text) {
  return text.toUtf8().toStdString();
}

}  // namespace korvalin
