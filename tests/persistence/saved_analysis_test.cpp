// The saved analysis format and the restoring of files, over a small stand-in
// for the two phases: a toy "parser" and "resolver" that fill the same tables
// through the same add operations and the same hooks as RunAnalysis. The
// round trips over the real engine are in saved_analysis_roundtrip_test.cpp.
#include "persistence/saved_analysis.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>

#include "engine/path_routines.h"
#include "engine/record_fields.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

// ---- The toy analysis -------------------------------------------------------
//
// A file's lines:   sub NAME | dim NAME | local NAME | ctl NAME | declare NAME
//                   bump | use NAME | set NAME | call NAME | if | mark NAME
// Phase 1 takes sub/dim/local/ctl/declare; phase 2 takes use/set/call/if
// inside the procedure above them.

std::vector<std::string> FileLines(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

void ToyParse(Analysis& a, EngineHost& host, int32_t f) {
  FileRecord& file = a.Files[f];
  file.IsSource = true;
  int32_t proc = 0;
  int64_t size = 0, mtime = 0;
  FileSizeAndTime(file.Path, size, mtime);
  std::vector<std::string> lines = FileLines(file.Path);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::istringstream in(lines[i]);
    std::string word, name;
    in >> word >> name;
    if (word == "sub") {
      ProcRecord p;
      p.Name = name;
      p.FileIdx = f;
      p.StartLine = static_cast<int32_t>(i + 1);
      p.IsGlobal = true;
      proc = AppendProc(a, p);
      if (a.Files[f].FirstProc == 0) a.Files[f].FirstProc = proc;
      AddGlobalProcName(a, proc);
    } else if (word == "dim") {
      AddGlobalIdent(a, f, "public", name, "(1 To 2)", "Integer");
    } else if (word == "local" && proc != 0) {
      AddLocalIdent(a, host, name, proc);
    } else if (word == "ctl") {
      AddControl(a, f, "CommandButton", name);
      a.Files[f].IsForm = true;
      a.Files[f].FormName = "Form" + std::to_string(f);
    } else if (word == "bump" && f > 1) {
      // A parse that changes an earlier file's record: no section holds that.
      ++a.Files[1].CodeLines;
    } else if (word == "declare") {
      DLLProcRecord d;
      d.ExportName = name;
      d.DeclFile = f;
      d.DeclText = "Declare Sub " + name + " Lib \"x.dll\" ()";
      d.Proc.Name = name;
      d.Proc.FileIdx = f;
      d.Proc.IsDLL = true;
      a.DLLProcs.push_back(d);
      ++a.DLLProcCount;
    }
  }
  a.Files[f].CodeLines = static_cast<int32_t>(lines.size());
  a.TotalLines += static_cast<int64_t>(lines.size());
  a.TotalBytes += size;
  host.FileListAppend(f, "\tText");
}

int32_t FindGlobal(const Analysis& a, const std::string& name) {
  for (int32_t i = 1; i <= a.GlobalIdentCount; ++i)
    if (EqualsNoCase(a.GlobalIdents[i].Name, name)) return i;
  return 0;
}

void ToyResolve(Analysis& a, EngineHost& host, int32_t f) {
  std::vector<std::string> lines = FileLines(a.Files[f].Path);
  int32_t proc = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string word, name;
    in >> word >> name;
    if (word == "sub") {
      for (int32_t p = 1; p <= a.ProcCount; ++p)
        if (a.Procs[p].FileIdx == f && a.Procs[p].Name == name) proc = p;
    } else if (proc != 0 && (word == "use" || word == "set")) {
      int32_t local = 0;
      for (int32_t l = a.Procs[proc].FirstLocal; l > 0 && l <= a.Procs[proc].LastLocal; ++l)
        if (a.LocalIdents[l].Name == name) local = l;
      if (local != 0) {
        AddReference(a, host, proc, true, local, word == "use");
      } else if (int32_t g = FindGlobal(a, name); g != 0) {
        AddReference(a, host, proc, false, g, word == "use");
        AddFileDependency(a, f, a.GlobalIdents[g].FileIdx);
      }
    } else if (proc != 0 && word == "call") {
      for (int32_t p = 1; p <= a.ProcCount; ++p) {
        if (a.Procs[p].Name != name) continue;
        AddCall(a, proc, p);
        AddFileDependency(a, f, a.Procs[p].FileIdx);
        break;
      }
    } else if (word == "mark") {
      // A resolution that changes a record no block holds.
      if (int32_t g = FindGlobal(a, name); g != 0) a.GlobalIdents[g].TypeKind = 7;
    } else if (proc != 0 && word == "if") {
      ++a.Procs[proc].Complexity;
    }
  }
}

struct ToyCounts {
  int parsed = 0;
  int resolved = 0;
};

// As RunAnalysis: the files a saved analysis takes at once first, then the
// others one by one.
ToyCounts ToyRun(Analysis& a, EngineHost& host, SavedAnalysisSession& s) {
  ToyCounts c;
  const auto go_on = [](int32_t) { return true; };
  for (int32_t f = TakeSavedFilesPhase1(s, a, host, go_on) + 1; f <= a.FileCount; ++f) {
    if (!TakeSavedFilePhase1(s, a, host, f)) {
      ToyParse(a, host, f);
      ++c.parsed;
    }
    NoteFilePhase1(s, a, f);
  }
  SortGlobalIdents(a);
  SortGlobalProcs(a);
  a.AnalysisPhase = 1;
  BeginSavedPhase2(s, a);
  for (int32_t f = TakeSavedRefsAtOnce(s, a, host, go_on) + 1; f <= a.FileCount; ++f) {
    if (!TakeSavedRefsPhase2(s, a, host, f)) {
      ToyResolve(a, host, f);
      ++c.resolved;
    }
    NoteFilePhase2(s, a, f);
  }
  EndSavedPhase2(s, a);
  a.AnalysisPhase = 2;
  return c;
}

// ---- Fixture ------------------------------------------------------------------

class SavedAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("A.BAS",
        "dim Counter\ndim Total\nsub Main\nlocal i\nset Counter\nuse Total\ncall Helper\n"
        "if\nif\nuse i\nset i\n");
    Put("b.bas",
        "dim Shared\ndeclare GetTickCount\nsub Helper\nuse Counter\nset Shared\n"
        "call Main\nsub Unused\nlocal x\nuse x\n");
    Put("Form1.frm", "ctl Command1\nctl Text1\nsub Command1_Click\nuse Shared\ncall Helper\nif\n");
    files_ = {"Form1.frm", "A.BAS", "b.bas"};  // not in sorted order
  }

  void Put(const std::string& name, const std::string& text) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    SetTime(name, 1700000000);
  }
  void SetTime(const std::string& name, time_t t) {
    struct utimbuf times {
      t, t
    };
    utime((dir_ + "/" + name).c_str(), &times);
  }

  // A fresh analysis of the files (in table order).
  Analysis Fresh(std::vector<std::string> files = {}) {
    Analysis a;
    Enter(a, files.empty() ? files_ : files);
    SavedAnalysisSession none;
    ToyRun(a, host_, none);
    return a;
  }
  void Enter(Analysis& a, const std::vector<std::string>& files) {
    a.ProjectInfo.ProjectPath = dir_ + "/P.VBP";
    for (const std::string& f : files) {
      a.Files.emplace_back();
      a.Files.back().Path = dir_ + "/" + f;
      ++a.FileCount;
    }
  }
  std::string Save() {
    Analysis a;
    Enter(a, files_);
    SavedAnalysisSession s;
    s.Capturing = true;
    ToyRun(a, host_, s);
    return SavedAnalysisBytes(s, a);
  }
  // Loads the text and runs; returns the counts.
  ToyCounts Load(const std::string& text, Analysis& a, std::vector<std::string> files = {}) {
    Enter(a, files.empty() ? files_ : files);
    a.Threads = threads_;
    SavedAnalysisSession s;
    s.AtOnce = at_once_;
    LoadSavedAnalysisBytes(text, s);
    return ToyRun(a, host_, s);
  }
  // How a load takes the unchanged files: one by one, or at once on one
  // thread or on three.
  struct LoadMode {
    const char* name;
    bool at_once;
    int32_t threads;
  };
  static constexpr LoadMode kLoadModes[] = {
      {"one by one", false, 1}, {"at once", true, 1}, {"at once on 3 threads", true, 3}};
  void Use(const LoadMode& mode) {
    at_once_ = mode.at_once;
    threads_ = mode.threads;
  }

  static void ExpectSameTables(const Analysis& fresh, const Analysis& loaded) {
    EXPECT_EQ(TablesFingerprint(fresh), TablesFingerprint(loaded));
    ASSERT_EQ(fresh.RefCount, loaded.RefCount);
    ASSERT_EQ(fresh.ProcCount, loaded.ProcCount);
    for (int32_t p = 1; p <= fresh.ProcCount; ++p) {
      EXPECT_EQ(fresh.Procs[p].Name, loaded.Procs[p].Name);
      EXPECT_EQ(fresh.Procs[p].Calls, loaded.Procs[p].Calls) << fresh.Procs[p].Name;
      EXPECT_EQ(fresh.Procs[p].Complexity, loaded.Procs[p].Complexity);
    }
    for (int32_t f = 1; f <= fresh.FileCount; ++f) {
      EXPECT_EQ(fresh.Files[f].Uses, loaded.Files[f].Uses);
      EXPECT_EQ(fresh.Files[f].UsedBy, loaded.Files[f].UsedBy);
    }
    for (int32_t g = 1; g <= fresh.GlobalIdentCount; ++g) {
      EXPECT_EQ(fresh.GlobalIdents[g].ReadCount, loaded.GlobalIdents[g].ReadCount);
      EXPECT_EQ(fresh.GlobalIdents[g].AssignCount, loaded.GlobalIdents[g].AssignCount);
    }
  }

  test::TempDir tmp_{"korvalin-anl"};
  std::string dir_ = tmp_.Path();
  std::vector<std::string> files_;
  RecordingHost host_;
  bool at_once_ = true;
  int32_t threads_ = 1;
};

// ---- Header, times ----------------------------------------------------------

TEST(AnalysisHeaderTest, FirstLineRules) {
  struct Case {
    const char* line;
    AnalysisHeader expected;
  };
  const Case cases[] = {
      {"Analysis 2.1", AnalysisHeader::Valid},
      {"Analysis 2.1 Korvalin", AnalysisHeader::Valid},
      {"Analysis-2.5", AnalysisHeader::Valid},
      {"Analysis 3", AnalysisHeader::Valid},
      {"Analysis 2.10x", AnalysisHeader::Valid},
      {"Analysis 2.0", AnalysisHeader::OldVersion},
      {"Analysis", AnalysisHeader::OldVersion},
      {"Analysis abc", AnalysisHeader::OldVersion},
      {"Analysis 2.09", AnalysisHeader::OldVersion},
      {"Project 3.0", AnalysisHeader::Corrupt},
      {"analysis 2.1", AnalysisHeader::Corrupt},
      {"", AnalysisHeader::Corrupt},
      {"\x01\x02garbage", AnalysisHeader::Corrupt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, CheckAnalysisHeader(c.line)) << c.line;
}

TEST(AnalysisHeaderTest, TimesReadBackToTheSecond) {
  for (int64_t t : {int64_t{0}, int64_t{1700000000}, int64_t{951782400}, int64_t{4102444799}}) {
    int64_t back = -1;
    ASSERT_TRUE(ParseFileTime(FormatFileTime(t), back)) << FormatFileTime(t);
    EXPECT_EQ(t, back);
  }
  EXPECT_EQ("2023-11-14 22:13:20", FormatFileTime(1700000000));
  int64_t v = 0;
  for (const char* bad : {"", "2023-11-14", "2023-13-14 22:13:20", "2023-11-14 22:13:2x",
                          "2023-02-30 00:00:00", "2023-11-14 22:13:20 "}) {
    EXPECT_FALSE(ParseFileTime(bad, v)) << bad;
  }
}

TEST(AnalysisHeaderTest, AnalysisFileBesideTheProject) {
  EXPECT_EQ("/p/dir.v1/APP.anl", AnalysisFileFor("/p/dir.v1/APP.VBP"));
  EXPECT_EQ("/p/dir.v1/APP.anl", AnalysisFileFor("/p/dir.v1/APP"));
}

// ---- Layout -------------------------------------------------------------------

// The file's parts as the layout describes them, read by hand.
struct Cursor {
  std::string_view rest;
  bool ok = true;
  uint64_t U() {
    uint64_t v = 0;
    for (int shift = 0; ok; shift += 7) {
      if (rest.empty() || shift > 63) break;
      const uint8_t b = static_cast<uint8_t>(rest[0]);
      rest.remove_prefix(1);
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) return v;
    }
    ok = false;
    return 0;
  }
  int64_t I() {
    const uint64_t u = U();
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
  }
  std::string S() {
    const uint64_t n = U();
    if (!ok || n > rest.size()) {
      ok = false;
      return {};
    }
    std::string s(rest.substr(0, n));
    rest.remove_prefix(n);
    return s;
  }
};

struct Record {
  char tag;
  std::string payload;
};

std::vector<Record> Records(std::string_view bytes) {
  std::vector<Record> out;
  Cursor c{bytes};
  while (c.ok && !c.rest.empty()) {
    const char tag = c.rest[0];
    c.rest.remove_prefix(1);
    std::string payload = c.S();
    if (c.ok) out.push_back({tag, std::move(payload)});
  }
  EXPECT_TRUE(c.ok);
  return out;
}

std::string Varint(uint64_t n) {
  std::string out;
  while (n >= 0x80) {
    out.push_back(static_cast<char>((n & 0x7F) | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<char>(n));
  return out;
}

std::string Join(const std::vector<Record>& records) {
  std::string out;
  for (const Record& r : records)
    out += std::string(1, r.tag) + Varint(r.payload.size()) + r.payload;
  return out;
}

// The header line is 23 bytes; the frame after it 32, then the index.
constexpr size_t kIndexAt = 23 + 32;

uint64_t LittleEndianAt(const std::string& s, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

std::string IndexBytes(const std::string& file) {
  return file.substr(kIndexAt, LittleEndianAt(file, 31, 8));
}

size_t PartsAt(const std::string& file) {
  return kIndexAt + LittleEndianAt(file, 31, 8);
}

// The tags of the index's records.
std::string Tags(const std::string& file) {
  std::string tags;
  for (const Record& r : Records(IndexBytes(file))) tags.push_back(r.tag);
  return tags;
}

// The heading fields of an index record, before the part's place.
void SkipHeading(Cursor& c, char tag) {
  if (tag == 'S') {
    c.S(), c.I(), c.I(), c.S(), c.S();
  } else {
    c.I(), c.S(), c.I();
  }
}

// Where the part of the `nth` index record of the tag lies in the file.
std::pair<size_t, size_t> PartOf(const std::string& file, char tag, int nth) {
  for (const Record& r : Records(IndexBytes(file))) {
    if (r.tag != tag || nth-- != 0) continue;
    Cursor c{r.payload};
    SkipHeading(c, tag);
    const uint64_t offset = c.U();
    const uint64_t length = c.U();
    return {PartsAt(file) + offset, length};
  }
  ADD_FAILURE() << "no such record";
  return {file.size(), 0};
}

// The file with another index (its checks made to fit).
std::string WithIndex(const std::string& file, const std::vector<Record>& records) {
  const std::string index = Join(records);
  std::string out = file.substr(0, 31);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(uint64_t{index.size()} >> (8 * i)));
  out += std::string(16, '\0') + index + file.substr(PartsAt(file));
  return ResealedSavedAnalysis(out);
}

TEST_F(SavedAnalysisTest, LayoutOfTheFile) {
  const std::string file = Save();
  ASSERT_GT(file.size(), kIndexAt);
  EXPECT_EQ("Analysis 3.0 Korvalin\r\n", file.substr(0, 23));
  EXPECT_EQ("KANL", file.substr(23, 4));
  EXPECT_EQ(1u, LittleEndianAt(file, 27, 4));
  EXPECT_LT(PartsAt(file), file.size());
  // Every check already fits the bytes.
  EXPECT_EQ(file, ResealedSavedAnalysis(file));

  std::string tags;
  std::vector<std::string> paths;
  uint64_t next = 0;  // the parts follow each other in the order of the index
  for (const Record& r : Records(IndexBytes(file))) {
    tags.push_back(r.tag);
    Cursor c{r.payload};
    if (r.tag == 'R') {
      EXPECT_EQ(32u, c.S().size()) << "the fingerprint of the tables";
      EXPECT_EQ(3, c.I()) << "the file count";
      continue;
    }
    int64_t refs = 0;
    if (r.tag == 'S') {
      paths.push_back(c.S());
      EXPECT_EQ(1700000000, c.I()) << "the modification time";
      EXPECT_LT(0, c.I()) << "the size";
      EXPECT_EQ(32u, c.S().size()) << "the chain";
      EXPECT_EQ(32u, c.S().size()) << "the content's fingerprint";
    } else {
      const int64_t f = c.I();
      EXPECT_EQ(files_[static_cast<size_t>(f - 1)], fs::path(c.S()).filename().string());
      refs = c.I();
    }
    const uint64_t offset = c.U();
    const uint64_t length = c.U();
    EXPECT_EQ(16u, c.S().size()) << "the part's check";
    EXPECT_TRUE(c.ok && c.rest.empty());
    EXPECT_EQ(next, offset);
    next = offset + length;
    std::string inner;
    for (const Record& k : Records(std::string_view(file).substr(PartsAt(file) + offset, length)))
      inner.push_back(k.tag);
    if (r.tag == 'S') {
      EXPECT_EQ("NB", inner.substr(0, 2)) << inner;
      EXPECT_EQ('T', inner.back()) << inner;
    } else {
      EXPECT_EQ(refs, std::count(inner.begin(), inner.end(), 'r')) << inner;
    }
  }
  EXPECT_EQ(file.size() - PartsAt(file), next);
  // Sections in ascending order of path without regard to case, then the
  // references of every file in table order.
  EXPECT_EQ("SSSRQQQ", tags);
  EXPECT_EQ((std::vector<std::string>{dir_ + "/A.BAS", dir_ + "/b.bas", dir_ + "/Form1.frm"}),
            paths);
}

TEST_F(SavedAnalysisTest, PathsWithCommasAndQuotes) {
  fs::create_directories(dir_ + "/a,b \"c\"");
  Put("a,b \"c\"/M.BAS", "dim Q\nsub S\nuse Q\n");
  files_.push_back("a,b \"c\"/M.BAS");
  std::string text = Save();
  EXPECT_NE(std::string::npos, text.find(dir_ + "/a,b \"c\"/M.BAS"));
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(0, c.parsed);
  ExpectSameTables(Fresh(), loaded);
}

// ---- Round trips ----------------------------------------------------------------

TEST_F(SavedAnalysisTest, UnchangedFilesAreRestoredExactly) {
  Analysis fresh = Fresh();
  std::string text = Save();
  host_.calls.clear();
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(0, c.parsed);
  EXPECT_EQ(0, c.resolved);
  for (int32_t f = 1; f <= loaded.FileCount; ++f) EXPECT_TRUE(loaded.Files[f].UpToDate);
  ExpectSameTables(fresh, loaded);
  // The window's file list got the row texts of a parse.
  EXPECT_EQ(3u, host_.CallsStartingWith("FileListAppend").size());
}

TEST_F(SavedAnalysisTest, TouchedFileAloneIsParsedAgain) {
  std::string text = Save();
  SetTime("A.BAS", 1700000500);
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(1, c.parsed);
  // The tables before phase 2 are the same as when saved: the other files'
  // references are taken from the file, the touched one is resolved.
  EXPECT_EQ(1, c.resolved);
  EXPECT_FALSE(loaded.Files[2].UpToDate);
  EXPECT_TRUE(loaded.Files[1].UpToDate);
  EXPECT_TRUE(loaded.Files[3].UpToDate);
  ExpectSameTables(Fresh(), loaded);
}

TEST_F(SavedAnalysisTest, ChangedFileIsParsedWithEveryFileAfterIt) {
  const std::string text = Save();
  // b.bas is last in the table: the files before it are taken from the
  // analysis file, and every file is resolved again (the tables differ).
  Put("b.bas", "dim Shared\ndim More\nsub Helper\nuse Counter\nset More\ncall Main\n");
  SetTime("b.bas", 1700000999);
  {
    Analysis loaded;
    ToyCounts c = Load(text, loaded);
    EXPECT_EQ(1, c.parsed);
    EXPECT_EQ(3, c.resolved);
    ExpectSameTables(Fresh(), loaded);
  }
  // Form1.frm comes first: its new records shift every later index, and
  // the later files are parsed again too.
  Put("Form1.frm",
      "ctl Command1\nctl Text1\nctl Label1\ndim Extra\nsub Command1_Click\nlocal k\n"
      "use Shared\nuse Counter\ncall Main\nif\nsub Form_Load\nuse k\n");
  SetTime("Form1.frm", 1700000999);
  {
    Analysis loaded;
    ToyCounts c = Load(text, loaded);
    EXPECT_EQ(3, c.parsed);
    EXPECT_EQ(3, c.resolved);
    EXPECT_TRUE(loaded.Files[2].UpToDate) << "matched, though parsed";
    ExpectSameTables(Fresh(), loaded);
  }
}

TEST_F(SavedAnalysisTest, MissingExtraAndDifferentlyCasedSections) {
  std::string text = Save();
  // The project now holds a new file, no longer b.bas, and names A.BAS in
  // another case. Sections still match without regard to case, but a
  // different file table can change what a parse gives: every file is
  // parsed again.
  Put("New.bas", "dim Fresh\nsub Brand\nuse Fresh\n");
  fs::rename(dir_ + "/A.BAS", dir_ + "/a.bas");
  std::vector<std::string> files = {"Form1.frm", "a.bas", "New.bas"};
  Analysis loaded;
  ToyCounts c = Load(text, loaded, files);
  EXPECT_EQ(3, c.parsed);
  EXPECT_TRUE(loaded.Files[1].UpToDate);
  EXPECT_TRUE(loaded.Files[2].UpToDate);
  EXPECT_FALSE(loaded.Files[3].UpToDate);
  EXPECT_EQ(dir_ + "/a.bas", loaded.Files[2].Path);
  ExpectSameTables(Fresh(files), loaded);
}

TEST_F(SavedAnalysisTest, WithoutSavedReferencesPhase2ResolvesEveryFile) {
  std::string text = Save();
  std::vector<Record> records = Records(IndexBytes(text));
  records.erase(
      std::find_if(records.begin(), records.end(), [](const Record& r) { return r.tag == 'R'; }),
      records.end());
  text = WithIndex(text, records);
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(0, c.parsed);
  EXPECT_EQ(3, c.resolved);
  ExpectSameTables(Fresh(), loaded);
}

// Every file restored, but what phase 2 reads besides the tables is not
// what the saving run had: no reference is taken from the file.
TEST_F(SavedAnalysisTest, OtherKeywordsOrLimitsResolveEveryFile) {
  const std::string text = Save();
  struct Case {
    const char* name;
    std::function<void(Analysis&)> change;
  };
  const Case cases[] = {
      {"keywords", [](Analysis& a) { a.FreqKeywords = {"Dim"}; }},
      {"reference limit", [](Analysis& a) { a.RefLimit = 1000; }},
      {"local limit", [](Analysis& a) { a.LocalIdentLimit = 1000; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Analysis loaded;
    c.change(loaded);
    ToyCounts n = Load(text, loaded);
    EXPECT_EQ(0, n.parsed);
    EXPECT_EQ(3, n.resolved);
    Analysis fresh;
    c.change(fresh);
    Enter(fresh, files_);
    SavedAnalysisSession none;
    ToyRun(fresh, host_, none);
    ExpectSameTables(fresh, loaded);
  }
}

TEST_F(SavedAnalysisTest, CaptureThatCannotRebuildTheTablesWritesNothingOfIt) {
  // Phase 1 of b.bas changes A.BAS's record: no section is written.
  Put("b.bas", "dim Shared\nbump\nsub Helper\nuse Counter\n");
  {
    std::string text = Save();
    EXPECT_EQ("RQQQ", Tags(text));
    Analysis loaded;
    ToyCounts c = Load(text, loaded);
    EXPECT_EQ(3, c.parsed);
    ExpectSameTables(Fresh(), loaded);
  }
  // Phase 2 of Form1.frm changes an identifier beyond its counts: the
  // references are not written, the sections are.
  Put("b.bas", "dim Shared\nsub Helper\nuse Counter\n");
  Put("Form1.frm", "ctl Command1\nsub Command1_Click\nmark Shared\nuse Shared\n");
  {
    std::string text = Save();
    EXPECT_EQ("SSS", Tags(text));
    Analysis loaded;
    ToyCounts c = Load(text, loaded);
    EXPECT_EQ(0, c.parsed);
    EXPECT_EQ(3, c.resolved);
    ExpectSameTables(Fresh(), loaded);
  }
}

// ---- Corrupt files ----------------------------------------------------------------

// The file with byte `at` set to `value`, every check made to fit again: the
// damage reaches the records' readers.
std::string WithByte(std::string file, size_t at, char value) {
  file[at] = value;
  return ResealedSavedAnalysis(file);
}

// Where the `nth` record of the tag lies in a part: its payload's first byte.
size_t InnerAt(const std::string& file, std::pair<size_t, size_t> part, char tag, int nth = 0) {
  Cursor c{std::string_view(file).substr(part.first, part.second)};
  while (c.ok && !c.rest.empty()) {
    const char t = c.rest[0];
    c.rest.remove_prefix(1);
    const uint64_t n = c.U();
    if (t == tag && nth-- == 0) return part.first + part.second - c.rest.size();
    c.rest.remove_prefix(std::min<size_t>(n, c.rest.size()));
  }
  ADD_FAILURE() << "no such record";
  return 0;
}

std::string OldTextLayout(const std::string& dir) {
  return "Analysis 2.1 Korvalin\r\n\"" + dir +
         "/A.BAS\",2023-11-14 22:13:20,60\r\nH '0\r\nK '0\r\n#END FILE\r\n#END FILES\r\n";
}

TEST_F(SavedAnalysisTest, CorruptFilesNeverLoadWrongRecords) {
  const std::string good = Save();
  auto flip = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x20);
    return s;
  };
  // Sections in the order of path: A.BAS (file 2), b.bas (3), Form1.frm (1).
  const auto a_bas = PartOf(good, 'S', 0);
  const auto b_bas = PartOf(good, 'S', 1);
  const auto form1_refs = PartOf(good, 'Q', 0);
  std::vector<Record> index = Records(IndexBytes(good));
  std::vector<Record> section_after_refs = index;
  section_after_refs.push_back(index.front());
  std::vector<Record> unknown = index;
  unknown.push_back({'Z', "\x01"});
  struct Case {
    const char* name;
    std::string text;
    int max_restored;  // files that may still be restored
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"garbage", "\x7f\x45LF\x01\x01\x01 garbage\n\n#END FILE\n", 0},
      {"header only", "Analysis 3.0\r\n", 0},
      {"the older text layout", OldTextLayout(dir_), 0},
      {"truncated inside the index", good.substr(0, PartsAt(good) - 5), 0},
      {"truncated inside a section", good.substr(0, a_bas.first + a_bas.second / 2), 0},
      {"truncated by a byte", good.substr(0, good.size() - 1), 2},
      {"changed byte of the index", flip(good, kIndexAt + 9), 0},
      {"changed byte of the index check", flip(good, kIndexAt - 3), 0},
      {"another format", flip(good, 27), 0},
      {"an index past the end", flip(good, 38), 0},
      {"changed byte of a section", flip(good, a_bas.first + a_bas.second / 2), 2},
      {"changed byte of a block", flip(good, form1_refs.first + form1_refs.second / 2), 3},
      {"an unknown record", WithIndex(good, unknown), 0},
      {"a section after the references", WithIndex(good, section_after_refs), 0},
      {"changed fingerprint of the tables",
       WithIndex(good,
                 [&] {
                   std::vector<Record> r = index;
                   for (Record& x : r)
                     if (x.tag == 'R') x.payload[1] = x.payload[1] == '0' ? '1' : '0';
                   return r;
                 }()),
       3},
      // A.BAS is parsed; the chain after it is the saved one again.
      {"changed chain",
       WithIndex(good,
                 [&] {
                   std::vector<Record> r = index;
                   Cursor c{r[0].payload};
                   c.S(), c.I(), c.I();
                   const size_t at = r[0].payload.size() - c.rest.size() + 1;
                   r[0].payload[at] = r[0].payload[at] == '0' ? '1' : '0';
                   return r;
                 }()),
       2},
      {"counts past the section", WithByte(good, InnerAt(good, b_bas, 'N'), '\x7e'), 2},
      {"a record longer than its part", WithByte(good, InnerAt(good, a_bas, 'T') - 1, '\x7e'), 2},
      {"a list longer than its record", WithByte(good, InnerAt(good, a_bas, 'P'), '\x7e'), 2},
      {"reference out of range", WithByte(good, InnerAt(good, form1_refs, 'r'), '\x7e'), 3},
      {"more references than the block holds",
       WithIndex(good,
                 [&] {
                   std::vector<Record> r = index;
                   for (Record& x : r) {
                     if (x.tag != 'Q') continue;
                     Cursor c{x.payload};
                     const int64_t f = c.I();
                     const std::string path = c.S();
                     c.I();
                     x.payload = Varint(static_cast<uint64_t>(f) << 1) + Varint(path.size()) +
                                 path + Varint(uint64_t{2147483647} << 1) + std::string(c.rest);
                   }
                   return r;
                 }()),
       3},
  };
  Analysis fresh = Fresh();
  for (const LoadMode& mode : kLoadModes) {
    Use(mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + mode.name);
      Analysis loaded;
      ToyCounts n = Load(c.text, loaded);
      EXPECT_GE(n.parsed, 3 - c.max_restored);
      ExpectSameTables(fresh, loaded);
    }
  }
}

TEST_F(SavedAnalysisTest, FileOfAnotherSizeWithTheSameTimeIsParsed) {
  std::string text = Save();
  Put("b.bas",
      "dim Shared\ndeclare GetTickCount\nsub Helper\nuse Counter\nset Shared\n"
      "call Main\nsub Unused\nlocal x\nuse x\nuse Shared\n");  // same time, longer
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(1, c.parsed);
  EXPECT_FALSE(loaded.Files[3].UpToDate);
  ExpectSameTables(Fresh(), loaded);
}

TEST_F(SavedAnalysisTest, SameTimeAndSizeButOtherBytesIsParsedAndResolved) {
  std::string text = Save();
  // An assignment becomes a read: same size, same time, same declarations.
  Put("b.bas",
      "dim Shared\ndeclare GetTickCount\nsub Helper\nuse Counter\nuse Shared\n"
      "call Main\nsub Unused\nlocal x\nuse x\n");
  Analysis loaded;
  ToyCounts c = Load(text, loaded);
  EXPECT_EQ(1, c.parsed);
  EXPECT_EQ(1, c.resolved) << "its references are not taken from the file";
  // The saved analysis does not describe the file's bytes: not up to date.
  EXPECT_FALSE(loaded.Files[3].UpToDate);
  EXPECT_TRUE(loaded.Files[1].UpToDate);
  ExpectSameTables(Fresh(), loaded);
}

// The first index of the tables that names no record of its table, as
// "Procs[3].FileIdx=9"; empty when there is none.
std::string IndicesOutOfRange(const Analysis& a) {
  auto limit = [&](IndexOf index, bool local) -> int64_t {
    switch (index) {
      case IndexOf::File:
        return a.FileCount;
      case IndexOf::Proc:
        return a.ProcCount;
      case IndexOf::Global:
        return a.GlobalIdentCount;
      case IndexOf::Local:
        return a.LocalIdentCount;
      case IndexOf::Control:
        return a.ControlCount;
      case IndexOf::Type:
        return a.TypeCount;
      case IndexOf::Own:
        return local ? a.LocalIdentCount : a.GlobalIdentCount;
      case IndexOf::None:
        break;
    }
    return INT64_MAX;
  };
  std::string found;
  auto check = [&](const char* table, const auto& records, bool local) {
    for (size_t i = 1; i < records.size() && found.empty(); ++i) {
      using R = std::decay_t<decltype(records[i])>;
      ForEachField<R>([&](const auto& field) {
        using M = typename std::decay_t<decltype(field)>::MemberType;
        auto bad = [&](int64_t v) {
          if (found.empty() && field.index != IndexOf::None &&
              (v < 0 || v > limit(field.index, local)))
            found = std::string(table) + "[" + std::to_string(i) + "]." + field.name + "=" +
                    std::to_string(v);
        };
        if constexpr (std::is_same_v<M, int32_t>) {
          bad(field.Of(records[i]));
        } else if constexpr (std::is_same_v<M, std::vector<int32_t>>) {
          for (int32_t v : field.Of(records[i])) bad(v);
        }
      });
    }
  };
  check("Files", a.Files, false);
  check("Procs", a.Procs, false);
  check("GlobalIdents", a.GlobalIdents, false);
  check("LocalIdents", a.LocalIdents, true);
  check("Controls", a.Controls, false);
  check("DLLProcs", a.DLLProcs, false);
  check("GlobalProcIndex", a.GlobalProcIndex, false);
  for (size_t i = 1; i < a.Refs.size() && found.empty(); ++i) {
    const RefRecord& r = a.Refs[i];
    if (r.Proc < 1 || r.Proc > a.ProcCount || r.Ident < 1 ||
        r.Ident > (r.IsLocal ? a.LocalIdentCount : a.GlobalIdentCount))
      found = "Refs[" + std::to_string(i) + "]";
  }
  return found;
}

TEST_F(SavedAnalysisTest, RandomDamageNeverChangesTheTables) {
  const std::string good = Save();
  const Analysis fresh = Fresh();
  const std::string fp = TablesFingerprint(fresh);
  std::mt19937 rng(12345);
  // A third of the rounds in each way of loading.
  // Half the rounds frame the damaged body with a sound check, so that the
  // damage reaches the readers of the records: a file made so is trusted as
  // far as its records read back, and must leave every index of the tables
  // in range; any other damage leaves the tables of a fresh analysis.
  for (int round = 0; round < 600; ++round) {
    const bool reframe = round % 2 == 1;
    std::string text = good;
    int edits = 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits; ++e) {
      size_t pos = rng() % text.size();
      switch (rng() % 3) {
        case 0:
          text[pos] = static_cast<char>(rng() % 256);
          break;
        case 1:
          text.erase(pos, 1 + rng() % 30);
          break;
        default:
          text.insert(pos, std::string(1, static_cast<char>(' ' + rng() % 90)));
      }
    }
    if (reframe) text = ResealedSavedAnalysis(text);
    const LoadMode& mode = kLoadModes[(round / 2) % 3];
    Use(mode);
    Analysis loaded;
    Load(text, loaded);
    if (reframe) {
      ASSERT_EQ("", IndicesOutOfRange(loaded)) << "round " << round << ", " << mode.name;
    } else {
      ASSERT_EQ(fp, TablesFingerprint(loaded)) << "round " << round << ", " << mode.name;
    }
    // Damage that reaches the records reads the same whichever way it is taken.
    if (reframe && mode.at_once) {
      Use(kLoadModes[0]);
      Analysis one_by_one;
      Load(text, one_by_one);
      ASSERT_EQ(TablesFingerprint(one_by_one), TablesFingerprint(loaded))
          << "round " << round << ", " << mode.name;
    }
  }
}

}  // namespace
}  // namespace korvalin

namespace korvalin {
namespace {

// The analysis file writes every field of every record by name. A record
// that grows has a field the file would lose: this test then fails until the
// writer and reader in saved_analysis.cpp (and the fingerprints) take it.
TEST(SavedAnalysisLayout, EveryRecordFieldIsSaved) {
  // ProjectName, ProjectType, Startup: from the project file; CodePage:
  // chosen again whenever the project file is read.
  EXPECT_EQ(280u, sizeof(ProjectRecord));
  EXPECT_EQ(256u, sizeof(FileRecord));
  EXPECT_EQ(104u, sizeof(ProcRecord));
  EXPECT_EQ(64u, sizeof(IdentRec));
  EXPECT_EQ(56u, sizeof(TypeRecord));
  EXPECT_EQ(48u, sizeof(EventRecord));
  EXPECT_EQ(12u, sizeof(RefRecord));
  EXPECT_EQ(176u, sizeof(DLLProcRecord));
  EXPECT_EQ(184u, sizeof(ControlRecord));
  EXPECT_EQ(40u, sizeof(GlobalProcEntry));
  EXPECT_EQ(224u, sizeof(EnvironmentPaths));
  // Counters of the analysis itself (TotalLines, TotalBytes, ...). Includes
  // the working indexes Phase1Names and FileDependencies, which are not
  // saved: they are rebuilt from the tables on use; and the run's file
  // system, thread count and phase-1 note (Fs, Threads, Apart), which are
  // how a run works, not what it found; and Texts, where the records' texts
  // are kept (saved with each record).
  EXPECT_EQ(1200u, sizeof(Analysis));
}

}  // namespace
}  // namespace korvalin
