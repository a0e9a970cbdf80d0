// Text conversion between the core's byte strings and Qt's QString.
//
// The core keeps names and source text as the bytes it read: file names are
// UTF-8 (as on disk), source text is Windows-1252. Text shown on screen is
// decoded as UTF-8 when it is valid UTF-8, else as Windows-1252, so that both
// kinds come out readable.
#pragma once

#include <QString>
#include <string>

namespace korvalin {

QString FromAnsi(const std::string& text);
// Text typed or chosen by the user, back to the core: file paths as UTF-8.
std::string ToUtf8(const QString& text);

}  // namespace korvalin
