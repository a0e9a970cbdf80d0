// Code pages: the conversions of a project's text to and from UTF-8, the
// detection of a project's page from its bytes, and the scanners' double-byte
// rule. Expected bytes are the code charts' (Windows-1250, Windows-1252,
// Shift-JIS / code page 932) written out by hand.
#include "engine/code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/analysis.h"
#include "engine/file_system.h"
#include "engine/project_reader.h"
#include "engine/tables.h"
#include "engine/text_routines.h"

namespace korvalin {
namespace {

TEST(CodePage, ConvertsEachPageToUtf8AndBack) {
  struct Case {
    int page;
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {1252, "Ra\xE8uni", "Ra\xC3\xA8uni"},                                            // è
      {1252, "\x8A\x80", "\xC5\xA0\xE2\x82\xAC"},                                      // Š €
      {1250, "Ra\xE8uni", "Ra\xC4\x8Duni"},                                            // č
      {1250, "\x9Airina \x9E \xF0 \xE6", "\xC5\xA1irina \xC5\xBE \xC4\x91 \xC4\x87"},  // š ž đ ć
      {1250, "\x8D\xB3\xB9", "\xC5\xA4\xC5\x82\xC4\x85"},                              // Ť ł ą
      {932, "\x82\xA0", "\xE3\x81\x82"},                                               // あ
      {932, "\x83\x5C\x95\x5C", "\xE3\x82\xBD\xE8\xA1\xA8"},  // ソ 表 (trail byte "\")
      {932, "\x83\x66\x81\x5B\x83\x5E", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"},  // データ
      {932, "\xB1 \x81\x40", "\xEF\xBD\xB1 \xE3\x80\x80"},  // ｱ, ideographic space
      {932, "a\\b", "a\\b"},                                // ASCII stays ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.utf8, CodePageToUtf8(c.bytes, c.page)) << c.page << " " << c.bytes;
    std::string back;
    EXPECT_TRUE(Utf8ToCodePage(c.utf8, c.page, back)) << c.page << " " << c.utf8;
    EXPECT_EQ(c.bytes, back) << c.page;
  }
}

TEST(CodePage, WhatAPageCannotHold) {
  std::string out;
  EXPECT_FALSE(Utf8ToCodePage("\xC4\x8D", 1252, out));  // č
  EXPECT_FALSE(Utf8ToCodePage("\xC3\xA8", 1250, out));  // è
  EXPECT_FALSE(Utf8ToCodePage("\xC3\xB6", 932, out));   // ö
  EXPECT_FALSE(Utf8ToCodePage("\xFF", 1250, out));      // not UTF-8
  // Unassigned bytes, and a lead byte whose pair is no character.
  EXPECT_EQ("\xC2\x81", CodePageToUtf8("\x81", 1250));
  EXPECT_EQ("\xEF\xBF\xBD", CodePageToUtf8("\x81", 1250, 0xFFFD));
  EXPECT_EQ("x\xEF\xBF\xBD", CodePageToUtf8("x\x82", 932));
  // An unknown page is read as Windows-1252.
  EXPECT_FALSE(IsKnownCodePage(1234));
  EXPECT_EQ("\xC3\xA8", CodePageToUtf8("\xE8", 1234));
}

TEST(CodePage, NamesAndRtfCharsets) {
  EXPECT_EQ(0, RtfCharset(1252));
  EXPECT_EQ(238, RtfCharset(1250));
  EXPECT_EQ(128, RtfCharset(932));
  EXPECT_EQ("Central European", CodePageDescription(1250));
  EXPECT_TRUE(IsDoubleByteCodePage(932));
  EXPECT_FALSE(IsDoubleByteCodePage(1250));
  EXPECT_TRUE(IsLeadByte(932, 0x83));
  EXPECT_TRUE(IsLeadByte(932, 0xE0));
  EXPECT_FALSE(IsLeadByte(932, 0xB1));  // half-width katakana
  EXPECT_FALSE(IsLeadByte(1252, 0x83));
}

TEST(CodePage, MixedTextKeepsTheHostFolder) {
  // A UTF-8 host folder joined with a name of the project.
  EXPECT_EQ("/home/\xC3\xA9/Ra\xC4\x8Duni.frm",
            MixedTextToUtf8("/home/\xC3\xA9/Ra\xE8uni.frm", 1250));
  EXPECT_EQ("/p/\xE3\x82\xBD.bas", MixedTextToUtf8("/p/\x83\x5C.bas", 932));
  EXPECT_EQ("/\xE3\x81\x82/\xE3\x82\xBD.bas", MixedTextToUtf8("/\xE3\x81\x82/\x83\x5C.bas", 932));
  EXPECT_EQ("Ra\xC3\xA8uni", MixedTextToUtf8("Ra\xE8uni", 1252));
}

// Lines of comments, strings and names as projects in each page hold them.
TEST(CodePage, DetectedFromTheBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    int page;  // 0: nothing reliable
  };
  const Case cases[] = {
      {"Croatian",
       "' Vra\xE6"
       "a \x9Airinu pri grafi\xE8kom ispisu, me\xF0uzbroj; \x9Aifra\r\n",
       1250},
      {"Czech",
       "MsgBox \"Nenalezl jsem n\xECkter\xFD"
       " z d\xF9le\x9Eit\xFD"
       "ch soubor\xF9\"\r\n",
       1250},
      {"Polish",
       "' Wy\xB3\xB9"
       "czno\x9C\xE6 i b\xB3\xB9"
       "d\r\n",
       1250},
      {"Czech, with ř",
       "Caption = \"Vytvo\xF8it z\xE1stupce\"\r\nCaption = \"Zav\xF8\xEDt\"\r\n"
       "MsgBox \"ujist\xEC"
       "te se, \x9E"
       "e slo\x9E"
       "ce\"\r\n",
       1250},
      {"Japanese", "' \x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x82\xCC\x91\x97\x90\x4D\r\n", 932},
      {"German",
       "' Gr\xF6\xDF"
       "e f\xFCr \xC4nderung, \xFC"
       "berpr\xFC"
       "fen\r\n",
       0},
      {"Spanish", "MsgBox \"\xBFQu\xE9 a\xF1o? Se\xF1or, n\xBA 3, acci\xF3n\"\r\n", 0},
      {"French", "' Probl\xE8me tr\xE8s grave: \xE0 c\xF4t\xE9 de la fen\xEAtre\r\n", 0},
      {"Danish",
       "' R\xF8"
       "dgr\xF8"
       "d med fl\xF8"
       "de, bl\xE5 \xE6"
       "ble\r\n",
       0},
      {"Danish, a Slavic name",
       "' \x8Akoda: r\xF8"
       "d, bl\xE5, gr\xF8n, fl\xF8"
       "de\r\n",
       0},
      {"units",
       "' Volumen in cm\xB3 und m\xB2, 10\xB0"
       "C\r\n",
       0},
      {"ASCII", "Sub Main ()\r\nEnd Sub\r\n", 0},
  };
  for (const Case& c : cases) {
    CodePageEvidence e;
    GatherCodePageEvidence(c.bytes, e);
    EXPECT_EQ(c.page, DetectCodePage(e)) << c.what;
  }
}

TEST(CodePage, DoubleByteCharactersStayWholeInTheScanners) {
  // データ = 1: the trail bytes 0x66 ("f"), 0x5B ("[") and 0x5E ("^") look
  // like a letter, a bracket and an operator.
  const std::string line = "\x83\x66\x81\x5B\x83\x5E = \x91\x97\x90\x4D(1)";
  {
    const ScopedTextCodePage page(932);
    size_t pos = 0;
    EXPECT_EQ("\x83\x66\x81\x5B\x83\x5E", NextIdentifierAt(line, pos));
    EXPECT_EQ("\x91\x97\x90\x4D", NextIdentifierAt(line, pos));  // 送信
    EXPECT_EQ("", NextIdentifierAt(line, pos));
    size_t tpos = 0;
    // "As ァ@" keeps ァ (0x83 0x40, whose trail is the type character "@").
    EXPECT_EQ("\x83\x40", NextTokenAt("\x83\x40@ x", tpos));
    // A name cut to its field never ends inside a character.
    EXPECT_EQ(std::string(63, 'a'), StoreName(std::string(63, 'a') + "\x83\x40", 64));
    EXPECT_EQ(std::string(62, 'a') + "\x83\x40", StoreName(std::string(62, 'a') + "\x83\x40z", 64));
  }
  // Outside the scope every byte is by itself, as in Windows-1252.
  size_t pos = 0;
  EXPECT_EQ("f", NextIdentifierAt(line, pos));
  EXPECT_EQ(std::string(63, 'a') + "\x83", StoreName(std::string(63, 'a') + "\x83\x40", 64));
  {
    // A single-byte page keeps the Windows-1252 rules.
    const ScopedTextCodePage page(1250);
    size_t p = 0;
    EXPECT_EQ("Ra\xE8un", NextIdentifierAt("Ra\xE8un = 1", p));
  }
}

// Names compared ignoring case: in a double-byte page only the ASCII letters
// that stand alone fold, never a trail byte (ア 0x83 0x41 and ヂ 0x83 0x61 are
// two letters), nor a half-width katakana (ﾀ 0xC0 is no Latin À).
TEST(CodePage, CaseFoldingLeavesTheTrailBytesOfADoubleBytePage) {
  struct Case {
    int page;
    const char* a;
    const char* b;
    bool equal;
    const char* lower_a;
    const char* upper_a;
  };
  const Case cases[] = {
      {932, "\x83\x41", "\x83\x61", false, "\x83\x41", "\x83\x41"},
      {932, "X\x83\x41y", "x\x83\x41Y", true, "x\x83\x41y", "X\x83\x41Y"},
      {932, "\xC0", "\xE0", false, "\xC0", "\xC0"},
      {932, "\x83", "\x83", true, "\x83", "\x83"},  // a lead byte at the end
      // Windows-1252 and the other single-byte pages keep their rules: ƒA is ƒa.
      {1252, "\x83\x41", "\x83\x61", true, "\x83\x61", "\x83\x41"},
      {1250, "RA\xC8UN", "ra\xE8un", true, "ra\xE8un", "RA\xC8UN"},  // Č č
  };
  for (const Case& c : cases) {
    const ScopedTextCodePage page(c.page);
    EXPECT_EQ(c.equal, EqualsNoCase(c.a, c.b)) << c.page << " " << c.a;
    EXPECT_EQ(c.equal, CompareNoCase(c.a, c.b) == 0) << c.page << " " << c.a;
    EXPECT_EQ(c.lower_a, LowerCase(c.a)) << c.page << " " << c.a;
    EXPECT_EQ(c.upper_a, UpperCase(c.a)) << c.page << " " << c.a;
    std::string buffer = c.a;
    FoldLowerBuffer(buffer.data(), buffer.size());
    EXPECT_EQ(c.lower_a, buffer) << c.page;
  }
  // The order of folded text: ア (0x83 0x41) before ヂ (0x83 0x61), "a" before
  // both.
  const ScopedTextCodePage page(932);
  EXPECT_LT(CompareNoCase("\x83\x41", "\x83\x61"), 0);
  EXPECT_GT(CompareNoCase("\x83\x61", "\x83\x41"), 0);
  EXPECT_LT(CompareNoCase("A", "\x83\x41"), 0);
}

// A Shift-JIS project with procedures ア and ヂ: a call to ヂ is a call to ヂ.
TEST(CodePage, NamesDifferingInATrailByteAreTwoNames) {
  auto fs = std::make_shared<MemoryFileSystem>();
  fs->AddFile("/p/P.vbp", "Module=M; M.BAS\r\nStartup=\"Sub Main\"\r\n");
  fs->AddFile("/p/M.BAS",
              "Attribute VB_Name = \"M\"\r\n"
              "Sub Main()\r\n    \x83\x61\r\nEnd Sub\r\n"
              "Sub \x83\x41()\r\nEnd Sub\r\n"
              "Sub \x83\x61()\r\nEnd Sub\r\n");
  Analysis a;
  a.Fs = fs;
  NullHost host;
  a.ProjectInfo.ProjectPath = "/p/P.vbp";
  ASSERT_TRUE(ReadProjectFile(a, host));
  a.ProjectInfo.CodePage = 932;
  RunAnalysis(a, host);
  ASSERT_EQ(2, a.AnalysisPhase);
  std::string live;
  for (int32_t p = 1; p <= a.ProcCount; ++p)
    if (!a.Procs[p].IsDeclarations)
      live += a.Procs[p].Name + (a.Procs[p].IsLive ? " live\n" : " dead\n");
  EXPECT_EQ("Main live\n\x83\x41 dead\n\x83\x61 live\n", live);
}

// A host path in report text: in the page where it can be; the characters a
// single-byte page cannot hold stay UTF-8 and come out as themselves.
TEST(CodePage, HostPathsInReportText) {
  const std::string path =
      "/p/Gr\xC3\xB6\xC3\x9F"
      "e \xC5\x82\xC3\xB3"
      "d\xC5\xBA/M.BAS";  // Größe łódź
  struct Case {
    int page;
    std::string report_text;
  };
  const Case cases[] = {
      {1252,
       "/p/Gr\xF6\xDF"
       "e \xC5\x82\xF3"
       "d\xC5\xBA/M.BAS"},
      {1250,
       "/p/Gr\xF6\xDF"
       "e \xB3\xF3"
       "d\x9F/M.BAS"},
      // Shift-JIS holds none of them: each after the mark 0xFF, as its pairs
      // can look like UTF-8.
      {932,
       "/p/Gr\xFF\xC3\xB6\xFF\xC3\x9F"
       "e \xFF\xC5\x82\xFF\xC3\xB3"
       "d\xFF\xC5\xBA/M.BAS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.report_text, ReportPathText(path, c.page)) << c.page;
    EXPECT_EQ(path, ReportTextToUtf8(c.report_text, c.page)) << c.page;
  }
  // A Shift-JIS path the page holds in part: ソフト in the page, é marked; the
  // windows show it whole, a text file holds é in UTF-8.
  const std::string jp_path = "/p/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88 \xC3\xA9/M.BAS";
  const std::string jp_text = "/p/\x83\x5C\x83\x74\x83\x67 \xFF\xC3\xA9/M.BAS";
  EXPECT_EQ(jp_text, ReportPathText(jp_path, 932));
  EXPECT_EQ(jp_path, ReportTextToUtf8(jp_text, 932));
  EXPECT_EQ("Project: " + jp_path, MixedTextToUtf8("Project: " + jp_text, 932));
  EXPECT_EQ("/p/\x83\x5C\x83\x74\x83\x67 \xC3\xA9/M.BAS", ReportTextForFile(jp_text, 932));
  EXPECT_EQ("a\xFF\xC3\xA9", ReportTextForFile("a\xFF\xC3\xA9", 1252));  // ÿĂ© in 1252
  EXPECT_EQ("/ascii/M.BAS", ReportPathText("/ascii/M.BAS", 1250));
  char32_t cp = 0;
  EXPECT_EQ(2u, ForeignCharacterAt("\xC5\x82", 0, 1252, cp));
  EXPECT_EQ(U'\u0142', cp);
  EXPECT_EQ(0u, ForeignCharacterAt("\xC5\x82", 0, 1250, cp));  // Ĺ‚ in 1250: its own bytes
  EXPECT_EQ(0u, ForeignCharacterAt("\xC3\xA9", 0, 1252, cp));  // é: the page holds it
  EXPECT_EQ(0u, ForeignCharacterAt("\xC3\xB6", 0, 932, cp));
}

}  // namespace
}  // namespace korvalin
