/*
 * Compares the strings returned by the RTF writer's functions with literal expected text, so
 * control words, spaces and line ends are all fixed. The pieces are built to be joined in order:
 * the prolog leaves two groups open, the document and the current style, a style switch closes the
 * second and opens another, and the ending closes both. The tests share no state, and an edit to
 * one piece has to keep that brace count.
 */
#include "output/rtf_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace korvalin {
namespace {

using test::CrLf;

// The prolog ends inside an open group, so text can follow at once. The indent pair makes a
// hanging indent of 284 twips, about 5 mm, and the tab stop at 5680 is twenty times that.
TEST(RtfWriter, UnstyledPrologIsFontTableThenEmptyGroupThenNormalGroup) {
  EXPECT_EQ(CrLf({
                "{\\rtf1\\ansi\\deff1\\deftab720",
                "{\\fonttbl",
                "  {\\f1\\froman Times New Roman;}",
                "  {\\f2\\fdecor Courier New;}",
                "  {\\f3\\froman Times New Roman;}",
                "}",
                "\\pard\\tx5680",
                "{",
                "}",
                "{\\widctlpar \\f1\\fs24 \\fi-284\\li284",
            }),
            RtfProlog(false));
}

TEST(RtfWriter, StyledPrologCarriesTheStyleSheet) {
  EXPECT_EQ(CrLf({
                "{\\rtf1\\ansi\\deff1\\deftab720",
                "{\\fonttbl",
                "  {\\f1\\froman Times New Roman;}",
                "  {\\f2\\fdecor Courier New;}",
                "  {\\f3\\froman Times New Roman;}",
                "}",
                "\\pard\\tx5680",
                "{\\stylesheet",
                "{\\widctlpar \\f1\\fs24 \\fi-284\\li284 \\snext0 Normal;}",
                "{\\s1\\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 \\fi-284\\li284 "
                "\\sbasedon0\\snext0 heading 1;}",
                "{\\s2\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284 "
                "\\sbasedon0\\snext0 heading 2;}",
                "{\\s3\\keepn \\b\\f1\\fs24 \\fi-284\\li284 \\sbasedon0\\snext0 heading 3;}",
                "{\\s4\\f2\\fs24 \\fi-284\\li284 \\sbasedon0\\snext0 Fixed;}",
                "}",
                "{",
                "}",
                "{\\widctlpar \\f1\\fs24 \\fi-284\\li284",
            }),
            RtfProlog(true));
}

TEST(RtfWriter, StyleSwitchClosesTheGroupAndOpensTheNext) {
  struct Case {
    int style;
    bool styled;
    const char* opener;
  };
  // With a style sheet the opener for styles 1 to 4 names the style and still repeats its
  // formatting; without one the \s number is dropped. Style 0 reads the same both ways, and
  // unstyled style 1 also starts with \par.
  const Case cases[] = {
      {0, true, "{\\widctlpar \\f1\\fs24 \\fi-284\\li284"},
      {1, true, "{\\s1\\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 \\fi-284\\li284"},
      {2, true, "{\\s2\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284"},
      {3, true, "{\\s3\\keepn \\b\\f1\\fs24 \\fi-284\\li284"},
      {4, true, "{\\s4\\f2\\fs24 \\fi-284\\li284"},
      {0, false, "{\\widctlpar \\f1\\fs24 \\fi-284\\li284"},
      {1, false, "{\\par \\qc\\sb60\\sa240\\keepn \\b\\f1\\fs48\\kerning28 \\fi-284\\li284"},
      {2, false, "{\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284"},
      {3, false, "{\\keepn \\b\\f1\\fs24 \\fi-284\\li284"},
      {4, false, "{\\f2\\fs24 \\fi-284\\li284"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string("}\r\n") + c.opener + "\r\n", RtfStyleSwitch(c.style, c.styled))
        << "style " << c.style << (c.styled ? " styled" : " unstyled");
  }
}

TEST(RtfWriter, EscapingDoublesBackslashesAndQuotesBraces) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Input is taken character by character: for the pair backslash, brace the first gives two
  // backslashes and the second a backslash and a brace, four characters in all.
  const Case cases[] = {
      {"C:\\VB\\PROJ.MAK", "C:\\\\VB\\\\PROJ.MAK"},
      {"{x}", "\\{x\\}"},
      {"\\{", "\\\\\\{"},  // no rescan of the inserted backslash
      {"}\\", "\\}\\\\"},
      {"caf\xE9 \x93q\x94", "caf\xE9 \x93q\x94"},  // Windows-1252 bytes unchanged
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, RtfText(c.in)) << c.in;
}

TEST(RtfWriter, SmallPieces) {
  EXPECT_EQ("\\par\r\n", RtfParagraphEnd());
  EXPECT_EQ("\\tab ", RtfTab());
  EXPECT_EQ("\\page \r\n", RtfPageBreak());
  EXPECT_EQ("{\\b \r\n", RtfBold(true));
  EXPECT_EQ("}\r\n", RtfBold(false));
  EXPECT_EQ("{\\i \r\n", RtfItalic(true));
  EXPECT_EQ("}\r\n", RtfItalic(false));
  EXPECT_EQ("\\qc\\sb240\\sa240\\keepn \\b\\f1\\fs36\\kerning28 \\fi-284\\li284\r\n",
            RtfHeading2Format());
  // Two braces: one for the style group and one for the document group the prolog opened.
  EXPECT_EQ("\\par\r\n}}\r\n", RtfEnding());
}

}  // namespace
}  // namespace korvalin
