/*
 * Runs the text helpers over small tables of source lines and compares the pieces they return.
 * Several helpers consume their argument: they return the front piece and leave the rest in the
 * string, so the tests check both the result and what remains. Others leave the line alone and
 * work by position or by word number. Where a routine exists in a cutting and a viewing form, the
 * same cases go through both, which keeps the two in step.
 */
#include "engine/text_routines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

// Takes its own copy because NextIdentifier cuts the string it is given. An empty result does not
// end the loop, only an empty text does, so the loop relies on each call shortening the text or
// clearing it when no identifier is left.
std::vector<std::string> AllIdentifiers(std::string text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::string id = NextIdentifier(text);
    if (!id.empty()) out.push_back(id);
  }
  return out;
}

// Does the same through the position form: the text stays whole and pos has to reach its end for
// the loop to stop.
std::vector<std::string> AllIdentifiersAt(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string_view id = NextIdentifierAt(text, pos);
    if (!id.empty()) out.emplace_back(id);
  }
  return out;
}

using Words = std::vector<std::string>;

TEST(NextIdentifier, SkipsStringsBracketsCommentsAndTypeCharacters) {
  struct Case {
    const char* text;
    Words expected;
  } cases[] = {
      {"s = \"Name\" & Form1.Caption", {"s", "Form1", ".Caption"}},
      {"x$ = y%", {"x", "y"}},
      {"[My Field] = 1", {}},
      {"a = b ' c d", {"a", "b"}},
      {"a = \"unterminated b c", {"a"}},
      {"a = [unterminated b c", {"a"}},
      {"NumPe\xE7"
       "as = 1",
       {"NumPe\xE7"
        "as"}},
      {"Cmd_A\xF1"
       "adir_Click",
       {"Cmd_A\xF1"
        "adir_Click"}},
      {"x1 = 2 + _y", {"x1", "y"}},
      {"", {}},
  };
  // A dot stays at the front of the name that follows it, type characters are dropped, and bytes
  // above 127 count as letters. An unclosed quote or bracket swallows the rest of the line, so "a
  // = [unterminated b c" gives just "a".
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, AllIdentifiers(c.text)) << c.text;
    EXPECT_EQ(c.expected, AllIdentifiersAt(c.text)) << c.text;
  }
}

TEST(NextIdentifier, CutsTextAndReportsSpan) {
  std::string text = "  If Form1.Caption";
  IdentifierSpan span;
  EXPECT_EQ("If", NextIdentifier(text, &span));
  // The span counts from one and includes its last character: after two blanks, "If" takes
  // positions 3 and 4.
  EXPECT_EQ(3u, span.start);
  EXPECT_EQ(4u, span.end);
  EXPECT_EQ(" Form1.Caption", text);
  EXPECT_EQ("Form1", NextIdentifier(text, &span));
  EXPECT_EQ(".Caption", text);
  text = "\"only a string\"";
  EXPECT_EQ("", NextIdentifier(text, &span));
  EXPECT_EQ("", text);
  // Zero cannot be a position in a span that counts from one, so it tells that no identifier was
  // found.
  EXPECT_EQ(0u, span.start);
}

TEST(NextIdentifierAt, WorksOnLinesWithNulBytesAndMovesPos) {
  std::string line("a\0b", 3);
  size_t pos = 0;
  EXPECT_EQ("a", NextIdentifierAt(line, pos));
  EXPECT_EQ(1u, pos);
  EXPECT_EQ("b", NextIdentifierAt(line, pos));
  // After "b" pos equals the length of the line. Another call then returns nothing and leaves pos
  // there.
  EXPECT_EQ(3u, pos);
  EXPECT_EQ("", NextIdentifierAt(line, pos));
  EXPECT_EQ(3u, pos);
}

TEST(NthIdentifier, CountsFromOne) {
  EXPECT_EQ("Sub", NthIdentifier("Sub Foo(a As Integer)", 1));
  EXPECT_EQ("Foo", NthIdentifier("Sub Foo(a As Integer)", 2));
  // Counted are Sub, Foo, a, As and Integer; the parenthesis is no identifier and takes no number.
  EXPECT_EQ("Integer", NthIdentifier("Sub Foo(a As Integer)", 5));
  EXPECT_EQ("", NthIdentifier("Sub Foo(a As Integer)", 6));
  EXPECT_EQ("", NthIdentifier("", 1));
}

TEST(NextToken, SplitsDeclarationText) {
  struct Case {
    const char* text;
    Words expected;
  } cases[] = {
      {"ByVal s As String, n%)", {"ByVal", "s", "As", "String", ",", "n", ")"}},
      {"(a, b)", {"(", "a", ",", "b", ")"}},
      {"x = \"a \"\"b\"\" c\" ' rest", {"x", "=", "\"a \"\"b\"\" c\""}},
      {"\"open string", {"\"open string"}},
      {"a=5", {"a=5"}},
      {"\t n#  ", {"n"}},
      {"' only a comment", {}},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    Words got;
    // The guard ends the loop after 100 calls, so a NextToken that stopped consuming text would
    // fail the check for an empty rest instead of hanging the test.
    for (int guard = 0; !text.empty() && guard < 100; ++guard) {
      std::string tok = NextToken(text);
      if (!tok.empty()) got.push_back(tok);
    }
    EXPECT_EQ(c.expected, got) << c.text;
    EXPECT_TRUE(text.empty()) << c.text;
  }
}

TEST(PopWordAndWordAt, SplitAtBlankLineFeedOrDash) {
  // The separator stays with the word taken off, so the popped pieces put together give the
  // original text again.
  std::string text = "Declare Function X";
  EXPECT_EQ("Declare ", PopWord(text));
  EXPECT_EQ("Function X", text);
  text = "a-b c";
  EXPECT_EQ("a-", PopWord(text));
  EXPECT_EQ("b c", text);
  text = "last";
  EXPECT_EQ("last", PopWord(text));
  EXPECT_EQ("", text);

  const std::string line = "Declare Function GetTickCount Lib \"User\" () As Long";
  EXPECT_EQ("Declare ", WordAt(line, 1));
  EXPECT_EQ("GetTickCount ", WordAt(line, 3));
  EXPECT_EQ("\"User\" ", WordAt(line, 5));
  // The words are Declare, Function, GetTickCount, Lib, "User", (), As and Long, which makes Long
  // the eighth; it ends the line and so carries no blank.
  EXPECT_EQ("Long", WordAt(line, 8));
  EXPECT_EQ("", WordAt(line, 9));
  EXPECT_EQ(" ", WordAt("a  b", 2));  // a doubled blank gives a word of its own
  // The view form points into the line.
  const std::string_view view = WordAtView(line, 3);
  EXPECT_EQ("GetTickCount ", view);
  // "Declare " takes 8 characters and "Function " 9, so the third word starts at offset 17.
  EXPECT_EQ(line.data() + 17, view.data());
  EXPECT_EQ("", WordAtView(line, 9));
}

TEST(SplitOffAndTakeParenthesized, CutTheText) {
  std::string text = "n As Integer = 5";
  EXPECT_EQ("n As Integer ", SplitOff(text, "="));
  EXPECT_EQ(" 5", text);
  text = "no separator";
  // Without the separator the whole text is returned and nothing remains, which lets a caller loop
  // over a list until it is empty.
  EXPECT_EQ("no separator", SplitOff(text, ","));
  EXPECT_EQ("", text);

  // The "a" before the parenthesis is neither returned nor kept, while a text with no parenthesis
  // at all is left untouched.
  text = "a(1 To 10, (2)) As Integer";
  EXPECT_EQ("(1 To 10, (2))", TakeParenthesized(text));
  EXPECT_EQ(" As Integer", text);
  text = "a(1 To";
  EXPECT_EQ("(1 To", TakeParenthesized(text));
  EXPECT_EQ("", text);
  text = "plain";
  EXPECT_EQ("", TakeParenthesized(text));
  EXPECT_EQ("plain", text);
}

// The ")" that closes a "(", nested pairs counted, or the end of the text.
TEST(ClosingParen, CountsNestedPairs) {
  struct Case {
    const char* text;
    size_t open;
    size_t expected;
  };
  const Case cases[] = {
      {"a(1 To 10, (2)) As Integer", 1, 14},
      {"a() b", 1, 2},
      {"(x)(y)", 3, 5},
      {"a(1 To", 1, 6},    // never closed
      {"a((b)", 1, 5},     // the inner pair closes, the outer does not
      {"f(a) (b)", 5, 7},  // from another "(" than the first
  };
  // Offsets count from zero. In the first case the inner pair closes at 13 and the outer at 14;
  // for the unclosed "a(1 To" the answer is its length, 6.
  for (const Case& c : cases) EXPECT_EQ(c.expected, ClosingParen(c.text, c.open)) << c.text;
}

TEST(StripQuotes, OnlyWhenBothEndsAreQuotes) {
  EXPECT_EQ("My App", StripQuotes("\"My App\""));
  EXPECT_EQ("", StripQuotes("\"\""));
  // A lone quote is both the first and the last character, so checking the two ends alone would
  // not be enough; it must stay as it is.
  EXPECT_EQ("\"", StripQuotes("\""));
  EXPECT_EQ("\"half", StripQuotes("\"half"));
  EXPECT_EQ("Form1", StripQuotes("Form1"));
}

TEST(StripComment, RemovesOnlyCommentsOfTheirOwn) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"Dim a As String ' list, of, things", "Dim a As String ' list, of, things"},
      {"' Dim x", ""},
      {"' remove the rem statement", ""},
      {"Rem a remark", ""},
      {"x = 1: ' note", "x = 1"},
      {"x = 1 :   Rem note", "x = 1 "},
      {"Dim lorem As Integer", "Dim lorem As Integer"},
      {"s = \"a: 'b\" : ' c", "s = \"a: 'b\" "},
      {"s = \" :'x\" y", "s = \" :'x\" y"},
      {"s = \"open : ' c", "s = \"open : ' c"},
      {"no comment at all", "no comment at all"},
      {"   ' indented", ""},
  };
  // A comment goes when it starts the line or follows a colon outside a string, and the colon goes
  // with it. The blank before the colon stays, and so does a comment that follows code without a
  // colon.
  for (const Case& c : cases) EXPECT_EQ(c.expected, StripComment(c.line)) << c.line;
}

TEST(StripComment, LongLineWithManyStringsEnds) {
  std::string line = "Const A = ";
  for (int i = 0; i < 200000; ++i) line += "\"a\" ";
  line += ": ' tail";
  // The tail ": ' tail" has 8 characters. With 200000 strings before it, the scan has to get
  // through a line of 800000 characters and more.
  EXPECT_EQ(line.substr(0, line.size() - 8), StripComment(line));
}

TEST(StartsWith, IgnoresCase) {
  EXPECT_TRUE(StartsWith("public sub ", "PUBLIC Sub Foo"));
  EXPECT_FALSE(StartsWith("public sub ", "Public  Sub Foo"));
  // A text shorter than the prefix must give false without reading past its end.
  EXPECT_FALSE(StartsWith("sub ", "Su"));
  EXPECT_TRUE(StartsWith("", "x"));
}

TEST(NormalizeLine, TrimsBlanksAndLeadingTabs) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"   Dim x   ", "Dim x"},
      {"\t\tDim x", "Dim x"},
      {" \t \t Dim x\t", "Dim x\t"},
      {"\t", ""},
      {"", ""},
  };
  // Tabs and blanks are removed in any mix at the front, but at the end blanks alone go: "Dim x\t"
  // keeps its tab.
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, NormalizeLine(c.line)) << c.line;
    EXPECT_EQ(c.expected, std::string(NormalizeLineView(c.line))) << c.line;
  }
}

TEST(CharacterSets, Windows1252AndUtf8) {
  EXPECT_EQ(
      "M\xC3\xB3"
      "dulo",
      Windows1252ToUtf8("M\xF3"
                        "dulo"));
  // Byte 80 hex is the euro sign in Windows-1252, U+20AC, which takes three bytes in UTF-8.
  EXPECT_EQ("\xE2\x82\xAC", Windows1252ToUtf8("\x80"));
  EXPECT_TRUE(
      IsValidUtf8("M\xC3\xB3"
                  "dulo"));
  EXPECT_FALSE(
      IsValidUtf8("M\xF3"
                  "dulo"));
  EXPECT_EQ(
      "M\xC3\xB3"
      "dulo",
      DisplayUtf8("M\xC3\xB3"
                  "dulo"));
  // The single byte F3 is not valid UTF-8 here, so the text is converted from Windows-1252; the
  // valid text above passed through unchanged.
  EXPECT_EQ(
      "M\xC3\xB3"
      "dulo",
      DisplayUtf8("M\xF3"
                  "dulo"));
  std::string ansi;
  EXPECT_TRUE(
      Utf8ToWindows1252("\xE2\x82\xAC"
                        "a\xC3\xB3",
                        ansi));
  EXPECT_EQ(
      "\x80"
      "a\xF3",
      ansi);
  EXPECT_FALSE(Utf8ToWindows1252("\xE6\x97\xA5", ansi));  // a CJK character
}

}  // namespace
}  // namespace korvalin
