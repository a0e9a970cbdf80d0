// Text conversion between the core's byte strings and Qt's QString.
//
// The core keeps names and source text as the bytes it read: file names are
// UTF-8 (as on disk), source text is in the project's code page. Text shown
// on screen is decoded as UTF-8 when it is valid UTF-8, else by the code page
// of the project the windows show (MixedTextToUtf8), so that both kinds come
// out readable.
//
// The desktop program shows one project at a time: the window that opens a
// project sets its code page here once the project file is read, for every
// window, dialog and message box that shows its text.
#pragma once

#include <QString>
#include <string>

namespace korvalin {

void SetScreenCodePage(int code_page);
int ScreenCodePage();

QString FromAnsi(const std::string& text);
// Text typed or chosen by the user, back to the core: file paths as UTF-8.
std::string ToUtf8(const QString& text);

}  // namespace korvalin
