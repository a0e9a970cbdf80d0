// Saved analyses over the real engine: every bundled sample and every corpus
// project gives the same tables after a save and a load as after a fresh
// analysis, parses nothing that is up to date, and parses exactly a touched
// file again. Each project is copied into a temporary folder first, so that
// touching a file leaves the corpus alone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/analysis.h"
#include "engine/file_system.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "support/recording_host.h"
#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;

// The extension is compared in lower case because project files come as .VBP and .vbp alike. A C
// makefile named .mak also passes here; the tests drop it later, when reading it as a project
// fails.
bool IsProjectFile(const fs::path& p) {
  std::string ext = LowerCase(p.extension().string());
  return ext == ".vbp" || ext == ".mak";
}

// Every project file under a folder, with the folder that is copied for it:
// the top folder of its sample or corpus entry (files may sit above the
// project file's own folder).
struct ProjectCase {
  fs::path root;     // folder copied
  fs::path project;  // relative to root
};

// Depth 1 takes the entries of base as roots; any other depth takes the entries one level further
// down, as in vb4/airx. A base that does not exist gives an empty list, not an exception, so
// callers can run without the corpus.
std::vector<ProjectCase> ProjectsUnder(const fs::path& base, int depth) {
  std::vector<ProjectCase> out;
  std::error_code ec;
  if (!fs::is_directory(base, ec)) return out;
  std::vector<fs::path> roots;
  if (depth == 1) {
    for (const auto& e : fs::directory_iterator(base)) roots.push_back(e.path());
  } else {
    for (const auto& v : fs::directory_iterator(base)) {
      if (!v.is_directory()) continue;
      for (const auto& e : fs::directory_iterator(v.path())) roots.push_back(e.path());
    }
  }
  // Directory iteration has no fixed order; sorting here and below gives the same sequence of
  // projects on each run.
  std::sort(roots.begin(), roots.end());
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) continue;
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && IsProjectFile(e.path())) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    // A root with two project files gives two cases, and each is tested in a copy of its own.
    for (const fs::path& p : found) out.push_back({root, fs::relative(p, root)});
  }
  return out;
}

std::vector<ProjectCase> AllProjects() {
  // The samples lie directly under their folder, the corpus entries under one folder per version,
  // hence the depths 1 and 2.
  std::vector<ProjectCase> all = ProjectsUnder(KORVALIN_EXAMPLES_DIR, 1);
  std::vector<ProjectCase> corpus = ProjectsUnder(KORVALIN_CORPUS_DIR, 2);
  all.insert(all.end(), corpus.begin(), corpus.end());
  return all;
}

// A private copy of a project folder that lives as long as the object. Paths taken from base()
// must not be used after it is gone.
class TempCopy {
 public:
  explicit TempCopy(const fs::path& root) : base_(fs::path(dir_.Path()) / root.filename()) {
    fs::copy(root, base_, fs::copy_options::recursive);
  }
  const fs::path& base() const { return base_; }

 private:
  // Must stay declared before base_: members are initialized in this order, and base_ is built
  // from dir_.Path().
  test::TempDir dir_{"korvalin-rt"};
  fs::path base_;
};

// Counts the files phase 1 parses (the engine's own per-file step).
struct ParseCounter {
  int parses = 0;
  ParseCounter() {
    // The hook is one global slot and holds a pointer to this object. Keep one counter alive at a
    // time: a second would take over the slot, and the destructor of either clears it.
    SetAnalysisFaultHook([this](const char* step) {
      if (std::string(step) == "ReadSourceLines") ++parses;
    });
  }
  ~ParseCounter() { SetAnalysisFaultHook(nullptr); }
};

bool Read(Analysis& a, EngineHost& host, const std::string& project) {
  // ReadProjectFile finds the project through this field, so it must be set first. Settings such
  // as Threads or Fs are made by the caller before this call.
  a.ProjectInfo.ProjectPath = project;
  return ReadProjectFile(a, host);
}

int MissingFiles(const Analysis& a) {
  int n = 0;
  // The file table counts from 1, so FileCount itself is a valid index. The result is the number
  // of parses a load cannot avoid, since a file that is not on disk cannot be matched with its
  // saved section.
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    int64_t size = 0, mtime = 0;
    if (!FileSizeAndTime(a.Files[f].Path, size, mtime)) ++n;
  }
  return n;
}

// A source file in the middle of the table that exists.
int32_t FileToTouch(const Analysis& a) {
  std::vector<int32_t> candidates;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    int64_t size = 0, mtime = 0;
    if (a.Files[f].IsSource && FileSizeAndTime(a.Files[f].Path, size, mtime))
      candidates.push_back(f);
  }
  // Zero can mean "none" because no file has index 0. With five candidates the third is taken,
  // index 5 / 2 = 2.
  return candidates.empty() ? 0 : candidates[candidates.size() / 2];
}

TEST(SavedAnalysisRoundTrip, EveryProjectLoadsTheTablesOfAFreshAnalysis) {
  std::vector<ProjectCase> projects = AllProjects();
  if (!fs::is_directory(KORVALIN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  ASSERT_FALSE(projects.empty());
  int checked = 0;
  for (const ProjectCase& pc : projects) {
    SCOPED_TRACE(pc.root.filename().string() + "/" + pc.project.string());
    TempCopy copy(pc.root);
    const std::string project = (copy.base() / pc.project).string();
    NullHost host;

    // The reference run: its tables and its recorded window calls are what the later runs of this
    // project are compared with.
    RecordingHost fresh_host;
    Analysis fresh;
    if (!Read(fresh, fresh_host, project)) continue;  // not a project (a C makefile)
    RunAnalysis(fresh, fresh_host);
    ASSERT_EQ(2, fresh.AnalysisPhase);
    const std::string expected = TablesFingerprint(fresh);

    Analysis saving;
    ASSERT_TRUE(Read(saving, host, project));
    SavedAnalysisSession capture;
    // Capturing has to be set before the run, since the session collects its material while the
    // analysis goes on.
    capture.Capturing = true;
    RunAnalysis(saving, host, capture);
    ASSERT_EQ(expected, TablesFingerprint(saving)) << "capturing changes nothing";
    const std::string text = SavedAnalysisBytes(capture, saving);
    const int missing = MissingFiles(fresh);
    {
      // Keeping the results lets the run use its threads; the file is the same.
      Analysis threaded;
      threaded.Threads = 4;
      ASSERT_TRUE(Read(threaded, host, project));
      SavedAnalysisSession s;
      s.Capturing = true;
      RunAnalysis(threaded, host, s);
      EXPECT_EQ(expected, TablesFingerprint(threaded));
      EXPECT_EQ(capture.RefsCaptured, s.RefsCaptured);
      // Comparing inside EXPECT_TRUE keeps gtest from printing two whole analysis files when they
      // differ.
      EXPECT_TRUE(text == SavedAnalysisBytes(s, threaded)) << "the capture on four threads";
    }

    {
      // The block ends the counter's life, so the hook is cleared before the threaded loads that
      // follow.
      ParseCounter counter;
      RecordingHost load_host;
      Analysis loaded;
      ASSERT_TRUE(Read(loaded, load_host, project));
      SavedAnalysisSession s;
      // The order is fixed: read the project, fill the session from the bytes, then run with that
      // session. The run is what matches saved sections with the files now on disk.
      ASSERT_TRUE(LoadSavedAnalysisBytes(text, s));
      RunAnalysis(loaded, load_host, s);
      EXPECT_EQ(expected, TablesFingerprint(loaded));
      // The main window is told the same: file rows, counters, gauge, phases.
      EXPECT_EQ(fresh_host.calls, load_host.calls);
      EXPECT_EQ(missing, counter.parses) << "only files that are not on disk are parsed";
      // With 12 files of which 2 are missing, 2 are parsed and 10 restored, and the same 10 have
      // their references taken from the saved text.
      EXPECT_EQ(fresh.FileCount - missing, s.FilesRestored);
      EXPECT_EQ(fresh.FileCount - missing, s.FilesResolvedFromSaved)
          << "every restored file's references come from the analysis file";
    }
    {
      // On four threads, and one by one: the same tables, the same window.
      for (const bool at_once : {true, false}) {
        SCOPED_TRACE(at_once ? "at once on four threads" : "one by one");
        RecordingHost load_host;
        Analysis loaded;
        loaded.Threads = at_once ? 4 : 1;
        ASSERT_TRUE(Read(loaded, load_host, project));
        SavedAnalysisSession s;
        // AtOnce and Threads are varied together, so the pair covers the parallel way of restoring
        // and the plain sequential one.
        s.AtOnce = at_once;
        ASSERT_TRUE(LoadSavedAnalysisBytes(text, s));
        RunAnalysis(loaded, load_host, s);
        EXPECT_EQ(expected, TablesFingerprint(loaded));
        EXPECT_EQ(fresh_host.calls, load_host.calls);
        EXPECT_EQ(fresh.FileCount - missing, s.FilesRestored);
      }
    }

    int32_t touched = FileToTouch(fresh);
    if (touched != 0) {
      int64_t size = 0, mtime = 0;
      ASSERT_TRUE(FileSizeAndTime(fresh.Files[touched].Path, size, mtime));
      // Only the times change, by seven seconds; the contents stay. The file therefore no longer
      // matches its saved section and is parsed again, yet the tables must still equal the
      // reference.
      struct utimbuf times {
        static_cast<time_t>(mtime + 7), static_cast<time_t>(mtime + 7)
      };
      // utime needs the name as it is on disk, so the path from the table is resolved first.
      ASSERT_EQ(0, utime(ResolveExistingPath(fresh.Files[touched].Path).c_str(), &times));
      ParseCounter counter;
      Analysis loaded;
      ASSERT_TRUE(Read(loaded, host, project));
      SavedAnalysisSession s;
      ASSERT_TRUE(LoadSavedAnalysisBytes(text, s));
      RunAnalysis(loaded, host, s);
      EXPECT_EQ(expected, TablesFingerprint(loaded));
      // The missing files as before, plus the one touched. One touched file must not cause its
      // neighbours to be parsed.
      EXPECT_EQ(missing + 1, counter.parses);
      EXPECT_FALSE(loaded.Files[touched].UpToDate);
      for (int32_t f = 1; f <= loaded.FileCount; ++f) {
        int64_t sz = 0, mt = 0;
        if (f != touched && FileSizeAndTime(loaded.Files[f].Path, sz, mt)) {
          EXPECT_TRUE(loaded.Files[f].UpToDate) << loaded.Files[f].Path;
        }
      }
    }
    ++checked;
  }
  // Projects that cannot be read are skipped above, so this guards against a run that passes
  // because it compared next to nothing.
  EXPECT_GT(checked, 10);
}

// A Stop while an analysis file is loaded ends the run where taking the
// files one by one would end it: the same tables, the same window.
TEST(SavedAnalysisRoundTrip, StopDuringALoadEndsWhereItWouldFileByFile) {
  struct Case {
    fs::path root;
    const char* project;
  };
  const Case cases[] = {
      {fs::path(KORVALIN_EXAMPLES_DIR) / "vb4", "INVENTRY.VBP"},
      {fs::path(KORVALIN_CORPUS_DIR) / "vb4" / "airx", "AIR-X.VBP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    if (!fs::is_directory(c.root)) continue;  // no corpus
    TempCopy copy(c.root);
    const std::string project = (copy.base() / c.project).string();
    NullHost quiet;
    Analysis saving;
    ASSERT_TRUE(Read(saving, quiet, project));
    SavedAnalysisSession capture;
    capture.Capturing = true;
    RunAnalysis(saving, quiet, capture);
    ASSERT_TRUE(capture.RefsCaptured);
    const std::string text = SavedAnalysisBytes(capture, saving);

    // What one load leaves behind, copied out because the host and the analysis end with the
    // lambda.
    struct Run {
      std::vector<std::string> calls;
      std::string tables;
      int32_t phase = 0;
      long events = 0;
    };
    // Loads the same saved text into a new analysis and asks for a stop after the given number of
    // events; -1 is used for a load that runs to its end. EXPECT is used inside because gtest's
    // ASSERT macros return without a value, which a lambda returning Run does not allow.
    auto load = [&](bool at_once, long stop_after) {
      RecordingHost host;
      Analysis a;
      a.Threads = at_once ? 3 : 1;
      // The host gets the analysis it is to interrupt, so this is set before anything runs.
      host.analysis = &a;
      host.break_after_events = stop_after;
      EXPECT_TRUE(Read(a, host, project));
      SavedAnalysisSession s;
      s.AtOnce = at_once;
      EXPECT_TRUE(LoadSavedAnalysisBytes(text, s));
      RunAnalysis(a, host, s);
      return Run{host.calls, TablesFingerprint(a), a.AnalysisPhase, host.events};
    };
    // An uninterrupted load first counts the events, which sets the range of stopping points to
    // try.
    const long events = load(false, -1).events;
    ASSERT_GT(events, saving.FileCount) << "a file restored lets the window run";
    // Stops are tried at each event in turn. With 40 events the loop goes to 41, one past the
    // last, so a stop that comes too late to matter is covered as well.
    for (long stop = 1; stop <= events + 1; ++stop) {
      SCOPED_TRACE("stop after " + std::to_string(stop) + " of " + std::to_string(events));
      // The sequential load defines where a stop should end; the parallel one has to reach the
      // same phase, tables and window calls, although its work is done in another order.
      const Run one_by_one = load(false, stop);
      const Run at_once = load(true, stop);
      EXPECT_EQ(one_by_one.phase, at_once.phase);
      EXPECT_EQ(one_by_one.tables, at_once.tables);
      EXPECT_EQ(one_by_one.calls, at_once.calls);
    }
  }
}

// What a saved analysis vouches for is the bytes its records were parsed
// from: a file changed just after phase 1 read it (to the same size, in the
// same second) does not match its section, and is parsed again on loading.
TEST(SavedAnalysisRoundTrip, AFileChangedAfterItsParseIsParsedAgain) {
  // One time for all files and both texts of A.BAS. Together with the equal sizes this leaves the
  // bytes as the only difference between the two texts.
  constexpr int64_t kTime = 1700000000;
  const std::string before = "Sub Main ()\r\n  Total = 1\r\nEnd Sub\r\n";
  const std::string after = "Sub Mine ()\r\n  Tally = 1\r\nEnd Sub\r\n";
  ASSERT_EQ(before.size(), after.size());
  // A file system in memory that swaps A.BAS for its second text right after the first successful
  // read of it.
  class ChangingFiles : public MemoryFileSystem {
   public:
    explicit ChangingFiles(std::string after) : after_(std::move(after)) {}
    bool ReadFile(const std::string& path, std::string& bytes, std::string* err) override {
      // The read comes before the swap, so this caller still gets the old bytes and later readers
      // get the new ones.
      const bool ok = MemoryFileSystem::ReadFile(path, bytes, err);
      if (ok && path == "/p/A.BAS" && !changed) {
        // Set once, so the later fresh and loading runs see a file that no longer changes.
        changed = true;
        AddFile("/p/A.BAS", after_, kTime);
      }
      return ok;
    }
    bool changed = false;

   private:
    std::string after_;
  };
  for (const int32_t threads : {1, 2}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    // Made anew for each thread count; otherwise the swap would already have happened in the
    // second round.
    auto files = std::make_shared<ChangingFiles>(after);
    files->AddFile("/p/P.MAK", "A.BAS\r\nB.BAS\r\n", kTime);
    files->AddFile("/p/A.BAS", before, kTime);
    // B.BAS declares the Total that the old text of A.BAS uses and the new one does not, so kept
    // references would show up in the tables too.
    files->AddFile("/p/B.BAS", "Global Total\r\nSub Helper ()\r\nEnd Sub\r\n", kTime);
    NullHost host;
    auto read = [&](Analysis& a) {
      a.Fs = files;
      a.Threads = threads;
      return Read(a, host, "/p/P.MAK");
    };
    Analysis saving;
    ASSERT_TRUE(read(saving));
    SavedAnalysisSession capture;
    capture.Capturing = true;
    RunAnalysis(saving, host, capture);
    // Without this the rest could pass on a file that was never swapped.
    ASSERT_TRUE(files->changed);
    ASSERT_TRUE(capture.RefsCaptured);
    const std::string text = SavedAnalysisBytes(capture, saving);

    Analysis fresh;
    ASSERT_TRUE(read(fresh));
    // Analyses the second text of A.BAS, so its tables are what a correct load must give.
    RunAnalysis(fresh, host);
    Analysis loaded;
    ASSERT_TRUE(read(loaded));
    SavedAnalysisSession s;
    ASSERT_TRUE(LoadSavedAnalysisBytes(text, s));
    RunAnalysis(loaded, host, s);
    EXPECT_EQ(TablesFingerprint(fresh), TablesFingerprint(loaded));
    // A.BAS is the first line of P.MAK and so has index 1.
    EXPECT_FALSE(loaded.Files[1].UpToDate);
    EXPECT_EQ("Mine", std::string(loaded.Procs[loaded.Files[1].FirstProc + 1].Name));
  }
}

// The liveness kept in the file stands in for walking the calls only when
// every file was taken from the file: a procedure no longer called once a
// file was changed is dead after the load as after a fresh analysis.
TEST(SavedAnalysisRoundTrip, KeptLivenessOnlyForTheSavedTables) {
  constexpr int64_t kTime = 1700000000;
  const std::string calls = "Sub Helper ()\r\n  Other\r\nEnd Sub\r\nSub Other ()\r\nEnd Sub\r\n";
  // The Rem line is padded with two blanks to the length of the call it replaces. Size, time and
  // procedures stay the same, and only the call from Helper to Other is gone.
  const std::string quiet = "Sub Helper ()\r\n  Rem  \r\nEnd Sub\r\nSub Other ()\r\nEnd Sub\r\n";
  ASSERT_EQ(calls.size(), quiet.size());  // the same lines: the same tables after phase 1
  auto files = std::make_shared<MemoryFileSystem>();
  files->AddFile("/p/P.MAK", "A.BAS\r\nB.BAS\r\n", kTime);
  files->AddFile("/p/A.BAS", "Sub Main ()\r\n  Helper\r\nEnd Sub\r\n", kTime);
  files->AddFile("/p/B.BAS", calls, kTime);
  NullHost host;
  auto read = [&](Analysis& a) {
    a.Fs = files;
    return Read(a, host, "/p/P.MAK");
  };
  // Looks the procedure up by name. If it is not there the test is marked as failed, so the false
  // returned cannot pass for "dead".
  auto other_is_live = [](const Analysis& a) {
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      if (a.Procs[p].Name == "Other") return a.Procs[p].IsLive;
    ADD_FAILURE() << "no Other";
    return false;
  };
  Analysis saving;
  ASSERT_TRUE(read(saving));
  SavedAnalysisSession capture;
  capture.Capturing = true;
  RunAnalysis(saving, host, capture);
  // Other is live when saved, by way of Main and Helper. Liveness wrongly carried over to the
  // changed file would therefore be visible.
  ASSERT_TRUE(other_is_live(saving));
  const std::string text = SavedAnalysisBytes(capture, saving);
  struct Case {
    const char* name;
    const std::string* b_bas;
    bool live;  // Other
    bool from_file;
  };
  const Case cases[] = {{"unchanged", &calls, true, true}, {"changed", &quiet, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // B.BAS is replaced before both runs, so the fresh and the loaded analysis see the same text.
    files->AddFile("/p/B.BAS", *c.b_bas, kTime);
    Analysis fresh;
    ASSERT_TRUE(read(fresh));
    RunAnalysis(fresh, host);
    Analysis loaded;
    ASSERT_TRUE(read(loaded));
    SavedAnalysisSession s;
    ASSERT_TRUE(LoadSavedAnalysisBytes(text, s));
    // True in both cases: the saved text does hold liveness. Whether it may be used is decided
    // during the run, when the files are compared.
    ASSERT_TRUE(s.LiveAvailable);
    RunAnalysis(loaded, host, s);
    EXPECT_EQ(c.live, other_is_live(fresh));
    EXPECT_EQ(c.live, other_is_live(loaded));
    EXPECT_EQ(TablesFingerprint(fresh), TablesFingerprint(loaded));
    // With all files unchanged, phase 2 reads no source. One changed file is enough to make it
    // read sources again.
    EXPECT_EQ(c.from_file, !s.Phase2ReadSources);
  }
}

TEST(SavedAnalysisRoundTrip, SaveAnalysisOfTheOpenProjectLeavesItAlone) {
  TempCopy copy(fs::path(KORVALIN_EXAMPLES_DIR) / "vb4");
  const std::string project = (copy.base() / "INVENTRY.VBP").string();
  RecordingHost host;
  Analysis open;
  ASSERT_TRUE(Read(open, host, project));
  RunAnalysis(open, host);
  const std::string before = TablesFingerprint(open);
  // Counted before saving; the same count afterwards shows that the save told the open project's
  // window nothing.
  const size_t calls = host.calls.size();
  std::string path, err;
  ASSERT_TRUE(SaveAnalysisOf(open, path, &err)) << err;
  EXPECT_EQ((copy.base() / "INVENTRY.anl").string(), path);
  EXPECT_EQ(before, TablesFingerprint(open));
  EXPECT_EQ(calls, host.calls.size());
  // Reopening through the analysis file takes every file from it.
  ParseCounter counter;
  Analysis loaded;
  ASSERT_TRUE(Read(loaded, host, project));
  RunAnalysis(loaded, host, path);
  EXPECT_EQ(before, TablesFingerprint(loaded));
  EXPECT_EQ(MissingFiles(open), counter.parses);
  // An analysis with no project has nothing to save and must return false.
  Analysis none;
  EXPECT_FALSE(SaveAnalysisOf(none, path, &err));
}

// ---- Through the CLI --------------------------------------------------------

std::string RunCommand(const std::string& command, int& status) {
  test::CommandResult r = test::RunCommand(command);
  status = r.status;
  return r.out;
}

// The dump with UpToDate left out: it says where a file's records came
// from, not what they are.
nlohmann::json WithoutUpToDate(const std::string& dump) {
  // The last argument turns parse exceptions off, so text that is not JSON gives a discarded
  // value, which the caller has to check for.
  nlohmann::json j = nlohmann::json::parse(dump, nullptr, false);
  // A std::function, because the lambda calls itself. It goes through objects and arrays at any
  // depth, so the key is removed wherever it occurs.
  std::function<void(nlohmann::json&)> strip = [&](nlohmann::json& v) {
    if (v.is_object()) {
      v.erase("UpToDate");
      for (auto& [k, child] : v.items()) strip(child);
    } else if (v.is_array()) {
      for (auto& child : v) strip(child);
    }
  };
  strip(j);
  return j;
}

TEST(SavedAnalysisRoundTrip, CliDumpOfTheAnalysisFileEqualsTheFreshDump) {
  if (!fs::is_directory(KORVALIN_CORPUS_DIR)) GTEST_SKIP() << "no corpus";
  const std::string cli = KORVALIN_CLI_PATH;
  int checked = 0;
  for (const ProjectCase& pc : AllProjects()) {
    SCOPED_TRACE(pc.root.filename().string() + "/" + pc.project.string());
    TempCopy copy(pc.root);
    const fs::path project = copy.base() / pc.project;
    // Names a settings file inside the copy, so that the settings of whoever runs the tests have
    // no influence on the dumps.
    const std::string ini = " --ini " + ShellQuote((copy.base() / "none.ini").string());
    int status = 0;
    std::string fresh =
        RunCommand(cli + ini + " dump " + ShellQuote(project.string()) + " 2>/dev/null", status);
    if (status != 0) continue;
    std::string written = RunCommand(
        cli + ini + " save-analysis " + ShellQuote(project.string()) + " 2>/dev/null", status);
    ASSERT_EQ(0, status);
    fs::path anl = project;
    anl.replace_extension(".anl");
    // The command prints the path it wrote and a newline, nothing else, on standard output.
    ASSERT_EQ(anl.string() + "\n", written);
    ASSERT_TRUE(fs::exists(anl));
    std::string loaded =
        RunCommand(cli + ini + " dump " + ShellQuote(anl.string()) + " 2>/dev/null", status);
    ASSERT_EQ(0, status);
    // PROJECT.anl opens PROJECT.vbp when there is one, also when the
    // analysis was saved for PROJECT.MAK (jumper has both): that project is
    // then analysed from its sources.
    std::string chosen = ChooseProjectFile(anl.string()).ProjectFile;
    if (chosen != project.string()) {
      // The reference dump is made again from the project the analysis file really leads to, or
      // two different projects would be compared.
      fresh = RunCommand(cli + ini + " dump " + ShellQuote(chosen) + " 2>/dev/null", status);
      ASSERT_EQ(0, status);
    }
    nlohmann::json a = WithoutUpToDate(fresh);
    nlohmann::json b = WithoutUpToDate(loaded);
    // A dump that did not parse would make the comparison below meaningless.
    ASSERT_FALSE(a.is_discarded());
    // The difference is cut to 400 characters, since a dump can be very large.
    EXPECT_TRUE(a == b) << "first difference: " << nlohmann::json::diff(a, b).dump().substr(0, 400);
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

// Byte for byte: the dump of a project opened through its analysis file is
// the dump of a fresh analysis, but for UpToDate, which is set for every file
// the analysis file described and for no file of a fresh analysis.
TEST(SavedAnalysisRoundTrip, DumpOfTheLoadedAnalysisIsTheFreshDumpByteForByte) {
  struct Case {
    fs::path root;
    const char* project;
  };
  const Case cases[] = {
      {fs::path(KORVALIN_EXAMPLES_DIR) / "vb4", "INVENTRY.VBP"},
      {fs::path(KORVALIN_EXAMPLES_DIR) / "vb6", "Shapes.vbp"},
      {fs::path(KORVALIN_CORPUS_DIR) / "vb6" / "calczaf", "calczaf.vbp"},
      {fs::path(KORVALIN_CORPUS_DIR) / "vb4" / "airx", "AIR-X.VBP"},
  };
  const std::string cli = KORVALIN_CLI_PATH;
  const std::string up_to_date = "\"UpToDate\":true";
  const std::string not_up_to_date = "\"UpToDate\":false";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    if (!fs::is_directory(c.root)) continue;  // no corpus
    TempCopy copy(c.root);
    const fs::path project = copy.base() / c.project;
    const std::string ini = " --ini " + ShellQuote((copy.base() / "none.ini").string());
    int status = 0;
    const std::string fresh =
        RunCommand(cli + ini + " dump " + ShellQuote(project.string()) + " 2>/dev/null", status);
    ASSERT_EQ(0, status);
    RunCommand(cli + ini + " save-analysis " + ShellQuote(project.string()) + " >/dev/null 2>&1",
               status);
    ASSERT_EQ(0, status);
    fs::path anl = project;
    anl.replace_extension(".anl");
    std::string loaded =
        RunCommand(cli + ini + " dump " + ShellQuote(anl.string()) + " 2>/dev/null", status);
    ASSERT_EQ(0, status);

    // Every file on disk was described by the analysis file.
    NullHost host;
    // The project is analysed in this process as well, to learn how many of its files exist; that
    // is the number of marks expected in the loaded dump.
    Analysis a;
    ASSERT_TRUE(Read(a, host, project.string()));
    RunAnalysis(a, host);
    const int described = a.FileCount - MissingFiles(a);
    EXPECT_GT(described, 0);
    // A fresh dump must not hold the mark at all, or replacing it below would hide a difference.
    EXPECT_EQ(std::string::npos, fresh.find(up_to_date));
    int marked = 0;
    for (size_t at = loaded.find(up_to_date); at != std::string::npos;
         at = loaded.find(up_to_date, at)) {
      // The text put in does not contain the text searched for, so going on from the same position
      // cannot loop. Each replacement adds one byte.
      loaded.replace(at, up_to_date.size(), not_up_to_date);
      ++marked;
    }
    EXPECT_EQ(described, marked);
    // Has to stop the test on a difference: std::mismatch below takes no end for the second range
    // and would run past a shorter one.
    ASSERT_EQ(fresh.size(), loaded.size());
    EXPECT_TRUE(fresh == loaded)
        << "first difference at byte "
        << std::mismatch(fresh.begin(), fresh.end(), loaded.begin()).first - fresh.begin();
  }
}

TEST(SavedAnalysisRoundTrip, BadAnalysisFilesGiveTheMessageAndTheFreshTables) {
  const std::string cli = KORVALIN_CLI_PATH;
  TempCopy copy(fs::path(KORVALIN_EXAMPLES_DIR) / "vb3");
  const fs::path project = copy.base() / "PHONEBK.MAK";
  const fs::path anl = copy.base() / "PHONEBK.anl";
  const std::string ini = " --ini " + ShellQuote((copy.base() / "none.ini").string());
  int status = 0;
  const std::string fresh =
      RunCommand(cli + ini + " dump " + ShellQuote(project.string()) + " 2>/dev/null", status);
  ASSERT_EQ(0, status);
  RunCommand(cli + ini + " save-analysis " + ShellQuote(project.string()) + " 2>/dev/null", status);
  ASSERT_EQ(0, status);
  std::string good;
  ASSERT_TRUE(ReadWholeFile(anl.string(), good));
  std::string garbage;
  // Fixed, repeatable bytes. As 131 is odd, 256 steps in a row give each byte value once, so line
  // ends and zeros are among them.
  for (int i = 0; i < 4000; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // on standard error; "" for none
  };
  // A bad first line is reported. Damage after a good first line is not: sections that cannot be
  // used just lead to their files being analysed again, as the equal dumps show.
  const Case cases[] = {
      {"empty", "", kAnalysisCorruptMessage},
      {"garbage", garbage, kAnalysisCorruptMessage},
      {"older version", "Analysis 2.0\r\n" + good.substr(good.find('\n') + 1),
       kAnalysisOldVersionMessage},
      {"header only", "Analysis 2.1\r\n", ""},
      {"truncated", good.substr(0, good.size() / 2), ""},
      {"a 1 MB line",
       good.substr(0, good.find('\n') + 1) + std::string(1 << 20, 'P') + "\r\n" +
           good.substr(good.find('\n') + 1),
       ""},
  };
  // Each case overwrites the same analysis file. The inner block closes the stream, so the bytes
  // are on disk before the program starts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(anl, std::ios::binary | std::ios::trunc) << c.text; }
    const fs::path err = copy.base() / "stderr.txt";
    std::string loaded = RunCommand(
        cli + ini + " dump " + ShellQuote(anl.string()) + " 2>" + ShellQuote(err.string()), status);
    ASSERT_EQ(0, status);
    EXPECT_TRUE(WithoutUpToDate(fresh) == WithoutUpToDate(loaded));
    std::string messages;
    ReadWholeFile(err.string(), messages);
    if (*c.message != '\0') {
      EXPECT_NE(std::string::npos, messages.find(std::string("warning: ") + c.message)) << messages;
    } else {
      // Other output on standard error is allowed; what must not appear is the notice about
      // starting over.
      EXPECT_EQ(std::string::npos, messages.find("Reanalyzing")) << messages;
    }
  }
}

TEST(SavedAnalysisRoundTrip, SaveAnalysisExitStatus) {
  const std::string cli = KORVALIN_CLI_PATH;
  TempCopy copy(fs::path(KORVALIN_EXAMPLES_DIR) / "vb4");
  const std::string ini = " --ini " + ShellQuote((copy.base() / "none.ini").string());
  int status = 0;
  RunCommand(cli + ini + " save-analysis 2>/dev/null", status);
  // Status 2 is for a command line without a project, 1 for a project that cannot be read, 0 for
  // success.
  EXPECT_EQ(2, status) << "no project named";
  RunCommand(cli + ini + " save-analysis " + ShellQuote((copy.base() / "NONE.VBP").string()) +
                 " 2>/dev/null",
             status);
  EXPECT_EQ(1, status) << "no such project";
  // The analysis file itself names its project.
  std::string out = RunCommand(
      cli + ini + " save-analysis " + ShellQuote((copy.base() / "INVENTRY.anl").string()), status);
  EXPECT_EQ(0, status);
  EXPECT_EQ((copy.base() / "INVENTRY.anl").string() + "\n", out);
}

TEST(SavedAnalysisRoundTrip, AnAnalysisLinkIsFollowedOnlyInsideTheProjectFolder) {
  const std::string cli = KORVALIN_CLI_PATH;
  TempCopy copy(fs::path(KORVALIN_EXAMPLES_DIR) / "vb4");
  test::TempDir elsewhere("korvalin_elsewhere");
  const std::string ini = " --ini " + ShellQuote((copy.base() / "none.ini").string());
  const std::string victim = elsewhere.Write("victim.txt", "keep me\n");
  const fs::path link = copy.base() / "INVENTRY.anl";
  // Clears the name if the copied sample already has such a file, as creating the link would fail
  // on it; removing a name that is not there is no error.
  fs::remove(link);
  fs::create_symlink(victim, link);
  int status = 0;
  const std::string project = ShellQuote((copy.base() / "INVENTRY.VBP").string());
  // The order of the redirections matters: standard error goes to the captured output first, and
  // only then is standard output dropped.
  const std::string err =
      RunCommand(cli + ini + " save-analysis " + project + " 2>&1 >/dev/null", status);
  EXPECT_EQ(1, status);
  EXPECT_NE(std::string::npos, err.find("outside the project's folder")) << err;
  // The refusal must come before any writing: the outside file keeps its text, and the link is
  // neither followed nor replaced.
  EXPECT_EQ("keep me\n", test::ReadAll(victim));
  EXPECT_TRUE(fs::is_symlink(link));

  // A link to a file inside the folder is written through, and stays.
  fs::create_directory(copy.base() / "saved");
  fs::remove(link);
  // A relative target counts from the link's own folder. The file does not exist yet, so the save
  // has to create it through the link.
  fs::create_symlink("saved/inventry.anl", link);
  RunCommand(cli + ini + " save-analysis " + project + " 2>/dev/null", status);
  EXPECT_EQ(0, status);
  // Still a link, so the save did not put a plain file in its place.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(std::string::npos,
            test::ReadAll((copy.base() / "saved/inventry.anl").string()).find("Analysis"));
}

}  // namespace
}  // namespace korvalin
