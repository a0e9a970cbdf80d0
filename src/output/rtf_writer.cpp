/*
 * Builds the pieces of a Rich Text file as strings and keeps no state, so the caller must emit
 * them in a valid order. RtfProlog leaves two groups open, the document and a Normal paragraph
 * group; each RtfStyleSwitch closes the current paragraph group and opens the next, and RtfEnding
 * closes both. Report text passes through AppendRtfText, which escapes what RTF would read as
 * markup.
 */
#include "output/rtf_writer.h"

#include <cstdint>

#include "engine/code_page.h"

namespace korvalin {

namespace {

constexpr const char* kCrLf = "\r\n";

constexpr const char* kStyleFormats[5] = {
    "\\widctlpar \\f1\\fs24 \\fi-284\\li284",
    "\\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 \\fi-284\\li284",
    "\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284",
    "\\keepn \\b\\f1\\fs24 \\fi-284\\li284",
    "\\f2\\fs24 \\fi-284\\li284",
};

constexpr const char* kStyleNames[5] = {"Normal", "heading 1", "heading 2", "heading 3", "Fixed"};

std::string Line(const std::string& s) {
  return s + kCrLf;
}

// An out-of-range style falls back to Normal, which keeps the lookups in kStyleFormats within
// bounds.
int ClampStyle(int style) {
  return style < 0 || style > 4 ? 0 : style;
}

}  // namespace

const char* RtfStyleFormat(int style) {
  return kStyleFormats[ClampStyle(style)];
}

std::string RtfProlog(bool styled, int code_page) {
  std::string page, charset;
  if (code_page != kDefaultCodePage) {
    page = "\\ansicpg" + std::to_string(code_page);
    charset = "\\fcharset" + std::to_string(RtfCharset(code_page));
  }
  std::string out;
  out += Line("{\\rtf1\\ansi" + page + "\\deff1\\deftab720");
  out += Line("{\\fonttbl");
  out += Line("  {\\f1\\froman" + charset + " Times New Roman;}");
  out += Line("  {\\f2\\fdecor" + charset + " Courier New;}");
  out += Line("  {\\f3\\froman" + charset + " Times New Roman;}");
  out += Line("}");
  out += Line("\\pard\\tx5680");
  if (styled) {
    out += Line("{\\stylesheet");
    out += Line(std::string("{") + kStyleFormats[0] + " \\snext0 Normal;}");
    for (int n = 1; n <= 4; ++n) {
      out += Line("{\\s" + std::to_string(n) + kStyleFormats[n] + " \\sbasedon0\\snext0 " +
                  kStyleNames[n] + ";}");
    }
    out += Line("}");
  }
  // An empty group, there only because RtfStyleSwitch starts with a "}" that needs something to
  // close.
  out += Line("{");
  out += RtfStyleSwitch(0, styled);
  return out;
}

std::string RtfStyleSwitch(int style, bool styled) {
  style = ClampStyle(style);
  std::string tag;
  if (styled) {
    if (style != 0) tag = "\\s" + std::to_string(style);
  } else if (style == 1) {
    tag = "\\par ";
  }
  std::string out = Line("}");
  out += Line("{" + tag + kStyleFormats[style]);
  return out;
}

void AppendRtfText(std::string& out, std::string_view text, int code_page) {
  const bool escape_high = code_page != kDefaultCodePage;
  size_t plain = 0;  // start of the run of bytes written as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && c != '\\' && c != '{' && c != '}') continue;
    out.append(text.substr(plain, i - plain));
    char32_t cp = 0;
    // A nonzero n is the length in bytes of the character found; zero leaves the byte to the
    // branches below.
    if (const size_t n = u >= 0x80 ? ForeignCharacterAt(text, i, code_page, cp) : 0) {
      // A character of a host path that the page cannot hold: by its
      // number, "?" for a reader that does not know it (beyond U+FFFF as
      // its two halves, as RTF numbers are 16-bit and signed).
      auto unicode = [&out](uint32_t unit) {
        out += "\\u" + std::to_string(static_cast<int16_t>(static_cast<uint16_t>(unit))) + "?";
      };
      if (cp > 0xFFFF) {
        unicode(0xD800 + ((cp - 0x10000) >> 10));
        unicode(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        unicode(cp);
      }
      i += n - 1;
    } else if (escape_high && u >= 0x80) {
      static const char* hex = "0123456789abcdef";
      // A lead byte that ends the text has no partner and is escaped alone.
      const bool pair = IsLeadByte(code_page, u) && i + 1 < text.size();
      for (size_t k = i; k <= (pair ? i + 1 : i); ++k) {
        const unsigned char b = static_cast<unsigned char>(text[k]);
        out += "\\'";
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      // Steps over the trail byte, which is already written; a trail of 5C would otherwise be
      // escaped again as a backslash.
      if (pair) ++i;
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else {
      // Reached by high bytes of the default page, which are copied unchanged.
      out += c;
    }
    plain = i + 1;
  }
  // The run after the last special byte, or the whole text when there was none.
  out.append(text.substr(plain));
}

std::string RtfText(std::string_view text, int code_page) {
  std::string out;
  out.reserve(text.size() + 8);
  AppendRtfText(out, text, code_page);
  return out;
}

std::string RtfParagraphEnd() {
  return Line("\\par");
}
std::string RtfTab() {
  return "\\tab ";
}
std::string RtfPageBreak() {
  return Line("\\page ");
}
// Switching off is a bare "}", so it must come before the next RtfStyleSwitch, whose "}" would
// otherwise close the bold group and leave the paragraph group open.
std::string RtfBold(bool on) {
  return Line(on ? "{\\b " : "}");
}
std::string RtfItalic(bool on) {
  return Line(on ? "{\\i " : "}");
}
std::string RtfHeading2Format() {
  return Line(kStyleFormats[2]);
}
std::string RtfEnding() {
  return Line("\\par") + Line("}}");
}

}  // namespace korvalin
