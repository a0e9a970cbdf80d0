// Saved analyses over the real engine: every bundled sample and every corpus
// project gives the same tables after a save and a load as after a fresh
// analysis, parses nothing that is up to date, and parses exactly a touched
// file again. Each project is copied into a temporary folder first, so that
// touching a file leaves the corpus alone.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/analysis.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "persistence/saved_analysis.h"
#include "support/recording_host.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;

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
  std::sort(roots.begin(), roots.end());
  for (const fs::path& root : roots) {
    if (!fs::is_directory(root)) continue;
    std::vector<fs::path> found;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (e.is_regular_file() && IsProjectFile(e.path())) found.push_back(e.path());
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& p : found) out.push_back({root, fs::relative(p, root)});
  }
  return out;
}

std::vector<ProjectCase> AllProjects() {
  std::vector<ProjectCase> all = ProjectsUnder(KORVALIN_EXAMPLES_DIR, 1);
  std::vector<ProjectCase> corpus = ProjectsUnder(KORVALIN_CORPUS_DIR, 2);
  all.insert(all.end(), corpus.begin(), corpus.end());
  return all;
}

class TempCopy {
 public:
  explicit TempCopy(const fs::path& root) {
    char tmpl[] = "/tmp/korvalin-rt-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::copy(root, dir_ / root.filename(), fs::copy_options::recursive);
    base_ = dir_ / root.filename();
  }
  ~TempCopy() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& base() const { return base_; }

 private:
  fs::path dir_;
  fs::path base_;
};

// Counts the files phase 1 parses (the engine's own per-file step).
struct ParseCounter {
  int parses = 0;
  ParseCounter() {
    SetAnalysisFaultHook([this](const char* step) {
      if (std::string(step) == "ReadSourceLines") ++parses;
    });
  }
  ~ParseCounter() { SetAnalysisFaultHook(nullptr); }
};

bool Read(Analysis& a, EngineHost& host, const std::string& project) {
  a.ProjectInfo.ProjectPath = project;
  return ReadProjectFile(a, host);
}

int MissingFiles(const Analysis& a) {
  int n = 0;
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

    Analysis fresh;
    if (!Read(fresh, host, project)) continue;  // not a project (a C makefile)
    RunAnalysis(fresh, host);
    ASSERT_EQ(2, fresh.AnalysisPhase);
    const std::string expected = TablesFingerprint(fresh);

    Analysis saving;
    ASSERT_TRUE(Read(saving, host, project));
    SavedAnalysisSession capture;
    capture.Capturing = true;
    RunAnalysis(saving, host, capture);
    ASSERT_EQ(expected, TablesFingerprint(saving)) << "capturing changes nothing";
    const std::string text = SavedAnalysisText(capture, saving);
    const int missing = MissingFiles(fresh);

    {
      ParseCounter counter;
      Analysis loaded;
      ASSERT_TRUE(Read(loaded, host, project));
      SavedAnalysisSession s;
      ASSERT_TRUE(LoadSavedAnalysisText(text, s));
      RunAnalysis(loaded, host, s);
      EXPECT_EQ(expected, TablesFingerprint(loaded));
      EXPECT_EQ(missing, counter.parses) << "only files that are not on disk are parsed";
      EXPECT_EQ(fresh.FileCount - missing, s.FilesRestored);
      EXPECT_EQ(fresh.FileCount - missing, s.FilesResolvedFromSaved)
          << "every restored file's references come from the analysis file";
    }

    int32_t touched = FileToTouch(fresh);
    if (touched != 0) {
      int64_t size = 0, mtime = 0;
      ASSERT_TRUE(FileSizeAndTime(fresh.Files[touched].Path, size, mtime));
      struct utimbuf times {
        static_cast<time_t>(mtime + 7), static_cast<time_t>(mtime + 7)
      };
      ASSERT_EQ(0, utime(ResolveExistingPath(fresh.Files[touched].Path).c_str(), &times));
      ParseCounter counter;
      Analysis loaded;
      ASSERT_TRUE(Read(loaded, host, project));
      SavedAnalysisSession s;
      ASSERT_TRUE(LoadSavedAnalysisText(text, s));
      RunAnalysis(loaded, host, s);
      EXPECT_EQ(expected, TablesFingerprint(loaded));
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
  EXPECT_GT(checked, 10);
}

}  // namespace
}  // namespace korvalin
