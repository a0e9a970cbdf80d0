#include "output/rtf_writer.h"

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

int ClampStyle(int style) {
  return style < 0 || style > 4 ? 0 : style;
}

}  // namespace

const char* RtfStyleFormat(int style) {
  return kStyleFormats[ClampStyle(style)];
}

std::string RtfProlog(bool styled) {
  std::string out;
  out += Line("{\\rtf1\\ansi\\deff1\\deftab720");
  out += Line("{\\fonttbl");
  out += Line("  {\\f1\\froman Times New Roman;}");
  out += Line("  {\\f2\\fdecor Courier New;}");
  out += Line("  {\\f3\\froman Times New Roman;}");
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

std::string RtfText(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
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
