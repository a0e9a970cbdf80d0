// The clipboard, plain text only.
#pragma once

#include <QString>

namespace korvalin {

void SetClipboardText(const QString& text);
QString ClipboardText();

}  // namespace korvalin
