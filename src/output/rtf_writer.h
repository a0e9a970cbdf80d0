// The Rich Text writer: the pieces of RTF that the output channel writes for
// a report file in the RTF format. No document model: a fixed prolog, then a
// flat run of brace groups, one per paragraph style, and a fixed ending. Each
// function returns the bytes to write; every piece ends with CR LF except the
// text of a report line and the tab, so that a report line becomes one line
// of the file ending in "\par".
//
// Two flavours: styled (a style sheet, paragraphs tagged \s1..\s4, for a word
// processor that reads style sheets) and unstyled (the same formatting
// written directly).
//
// A file written for one report, line by line:
//   {\rtf1\ansi\deff1\deftab720
//   {\fonttbl
//     {\f1\froman Times New Roman;}
//     {\f2\fdecor Courier New;}
//     {\f3\froman Times New Roman;}
//   }
//   \pard\tx5680
//   {\stylesheet                                        (styled only, to "}")
//   {\widctlpar \f1\fs24 \fi-284\li284 \snext0 Normal;}
//   {\s1<heading 1 format> \sbasedon0\snext0 heading 1;}
//   {\s2<heading 2 format> \sbasedon0\snext0 heading 2;}
//   {\s3<heading 3 format> \sbasedon0\snext0 heading 3;}
//   {\s4<Fixed format> \sbasedon0\snext0 Fixed;}
//   }
//   {
//   }
//   {\widctlpar \f1\fs24 \fi-284\li284                 (the Normal group)
//   ... the report's groups; a style switch is "}" then the next opener ...
//   \par
//   }}
// Styles: 0 Normal, 1 heading 1, 2 heading 2, 3 heading 3, 4 Fixed; their
// formatting strings are RtfStyleFormat(n). Openers: styled "{\sN" + format
// ("{" + format for Normal); unstyled "{" + format, and "{\par " + format for
// heading 1 (an empty paragraph before the title).
//
// A project whose code page is not Windows-1252 names its page in the first
// line ("{\rtf1\ansi\ansicpg1250\deff1\deftab720") and the script of each
// font ("{\f1\froman\fcharset238 Times New Roman;}"); its text writes every
// byte above 127 as \'xx (a double-byte character as two of them, so that a
// trail byte that looks like "\", "{" or "}" is never taken for one). A
// Windows-1252 file is written as it always was, bytes unchanged.
//
// A further report into the same file overwrites the line feed before the
// closing "}}" line with RtfPageBreak() and continues inside the document
// group (output/channel.cpp does the positioning).
#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// The paragraph styles, numbered as in the style sheet above.
enum RtfStyle : int {
  kStyleNormal = 0,
  kStyleHeading1 = 1,
  kStyleHeading2 = 2,
  kStyleHeading3 = 3,
  kStyleFixed = 4,
};

// The formatting string of paragraph style 0..4.
const char* RtfStyleFormat(int style);
std::string RtfProlog(bool styled, int code_page = 1252);
// "}" line, then the group opener of the style as one line.
std::string RtfStyleSwitch(int style, bool styled);
// Text with "\", "{" and "}" escaped by a backslash; no line break. Other
// bytes are written unchanged in Windows-1252, as \'xx in another page; a
// character of a host path that the page cannot hold (ForeignCharacterAt in
// engine/code_page.h) as \uN?.
std::string RtfText(std::string_view text, int code_page = 1252);
// RtfText(text, code_page) appended to `out`.
void AppendRtfText(std::string& out, std::string_view text, int code_page);
std::string RtfParagraphEnd();   // "\par" line
std::string RtfTab();            // "\tab " without a line break
std::string RtfPageBreak();      // "\page " line
std::string RtfBold(bool on);    // "{\b " line / "}" line
std::string RtfItalic(bool on);  // "{\i " line / "}" line
// The heading-2 formatting as a bare line (no brace, no style tag).
std::string RtfHeading2Format();
std::string RtfEnding();  // "\par" line, "}}" line

}  // namespace korvalin
