/*
 * Hands plain text to and from the application's clipboard, so a QGuiApplication must already
 * exist.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace korvalin {

void SetClipboardText(const QString& text) {
  QGuiApplication::clipboard()->setText(text);
}

QString ClipboardText() {
  return QGuiApplication::clipboard()->text();
}

}  // namespace korvalin
