/*
 * Checks how DataDirectoryFor finds the folder of freqkeyw.txt from the folder of the executable,
 * using small trees laid out in a temporary folder. A file beside the executable wins, then
 * share/korvalin next to the bin folder, and otherwise the executable's own folder comes back. The
 * last test joins ExecutableFolder and ProgramDataDirectory to the same rule.
 */
#include "engine/data_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Each layout the programs run from, with the folder the data must be found in.
TEST(DataDirectoryFor, BuildTreeInstalledPrefixAndNeither) {
  struct Case {
    const char* name;
    const char* files;  // the files laid out, blank-separated
    const char* exe_folder;
    const char* expected;  // relative to the temporary folder
  } cases[] = {
      {"build tree", "build/korvalin-cli build/freqkeyw.txt", "build", "build"},
      {"installed prefix", "usr/bin/korvalin-cli usr/share/korvalin/freqkeyw.txt", "usr/bin",
       "usr/share/korvalin"},
      {"data beside wins", "p/bin/freqkeyw.txt p/share/korvalin/freqkeyw.txt", "p/bin", "p/bin"},
      {"a folder of that name is not the file", "q/bin/korvalin q/share/korvalin/freqkeyw.txt/x",
       "q/bin", "q/bin"},
      {"nothing anywhere", "r/bin/korvalin", "r/bin", "r/bin"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string files = c.files;
    // The last name has no blank after it, so end becomes files.size() and pos one more, which
    // ends the loop.
    for (size_t pos = 0; pos < files.size();) {
      size_t end = files.find(' ', pos);
      if (end == std::string::npos) end = files.size();
      dir.Write(files.substr(pos, end - pos));
      pos = end + 1;
    }
    EXPECT_EQ(dir.File(c.expected), DataDirectoryFor(dir.File(c.exe_folder))) << c.name;
  }
  EXPECT_EQ("", DataDirectoryFor(""));
}

TEST(DataDirectoryFor, MovedPrefixFollowsTheExecutable) {
  TempDir dir;
  dir.Write("old/bin/korvalin-cli");
  dir.Write("old/share/korvalin/freqkeyw.txt");
  // The tree is renamed after it is filled, so the old path no longer exists and the answer must
  // follow from the folder passed in.
  fs::rename(dir.File("old"), dir.File("new"));
  EXPECT_EQ(dir.File("new/share/korvalin"), DataDirectoryFor(dir.File("new/bin")));
}

TEST(ExecutableFolder, IsTheFolderOfThisTestProgram) {
  const std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::path(folder).is_absolute());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(DataDirectoryFor(folder), ProgramDataDirectory());
}

}  // namespace
}  // namespace korvalin
