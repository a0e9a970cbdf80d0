/*
 * Checks WriteFileAtomically by what it leaves on disk: the bytes, the permission bits and a
 * folder listing that must show no extra entry. Each test writes into its own TempDir, so the
 * listing starts from a known state and a leftover of the write would show up in it. The failure
 * cases also compare the path, reason, code and full message handed back. The last test stands
 * apart and checks ExceptionText with a standard exception and with a thrown int.
 */
#include "engine/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempDir;

// The mask 07777 drops the file type bits and keeps the permission, set-id and sticky bits. When
// stat fails the result is 0, so a missing file fails the comparisons with 0640 and 0604.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The folder holds the target and nothing left over from the write.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  // directory_iterator gives no fixed order, so the names are sorted before they are compared with
  // a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicFile, NewFileGetsTheBytesAndTheUmaskMode) {
  TempDir dir;
  // The mask belongs to the whole process. It is put back before ASSERT_TRUE, because a failed
  // ASSERT leaves the test at once and later tests would run with 027.
  mode_t old_mask = umask(027);
  std::string path = dir.File("new.txt");
  // The length 6 is needed: built from the literal alone, the string would end at the zero byte
  // and lose it and the "c".
  bool ok = WriteFileAtomically(path, std::string("a\r\nb\0c", 6));
  umask(old_mask);
  ASSERT_TRUE(ok);
  EXPECT_EQ(std::string("a\r\nb\0c", 6), ReadAll(path));
  EXPECT_EQ(0640u, ModeOf(path));  // 0666 less 027
  EXPECT_EQ(std::vector<std::string>{"new.txt"}, Names(dir.Path()));
}

TEST(AtomicFile, ReplacedFileKeepsItsPermissions) {
  TempDir dir;
  std::string path = dir.Write("old.txt", "old bytes, longer than the new");
  // 0604 is a mode that the common umask 022 would not give a new file (0644), so a match shows
  // that the old mode was carried over.
  ASSERT_EQ(0, ::chmod(path.c_str(), 0604));
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  EXPECT_EQ("new", ReadAll(path));
  EXPECT_EQ(0604u, ModeOf(path));
  EXPECT_EQ(std::vector<std::string>{"old.txt"}, Names(dir.Path()));
}

TEST(AtomicFile, SymbolicLinksStayAndTheirTargetIsReplaced) {
  struct Case {
    const char* name;
    bool target_exists;
    bool chain;  // link -> link -> file
  } cases[] = {
      {"a link to a file", true, false},
      {"a link to a link to a file", true, true},
      {"a link to a missing file creates it", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.File("real"));
    std::string target = dir.File("real/data.txt");
    if (c.target_exists) dir.Write("real/data.txt", "old");
    fs::create_symlink("real/data.txt", dir.File("first"));  // relative to the link's folder
    std::string link = dir.File("first");
    if (c.chain) {
      fs::create_symlink(dir.File("first"), dir.File("second"));
      link = dir.File("second");
    }
    ASSERT_TRUE(WriteFileAtomically(link, "new"));
    // symlink_status does not follow the link, so this fails if the write put a regular file in
    // the link's place.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.File("first"))));
    if (c.chain) {
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    }
    EXPECT_EQ("new", ReadAll(target));
    EXPECT_EQ(std::vector<std::string>{"data.txt"}, Names(dir.File("real")));
  }
}

TEST(AtomicFile, FailuresNameTheFileAndTheSystemReason) {
  TempDir dir;
  std::string plain = dir.Write("plain.txt", "kept");
  fs::create_directory(dir.File("folder"));
  struct Case {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"missing folder", dir.File("no/folder/x.sup"), "No such file or directory"},
      {"a file where a folder should be", plain + "/x.txt", "Not a directory"},
      {"the target is a folder", dir.File("folder"), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so no case can pass on the values left by the one before it.
    WriteFailure failure;
    EXPECT_FALSE(WriteFileAtomically(c.path, "new", &failure));
    EXPECT_EQ(c.path, failure.file);
    EXPECT_EQ(c.reason, failure.reason);
    EXPECT_NE(0, failure.code);
    EXPECT_EQ("Error writing output file " + c.path + ". (" + c.reason + ")", failure.Text());
  }
  EXPECT_EQ("kept", ReadAll(plain));
  EXPECT_TRUE(fs::is_directory(dir.File("folder")));
  EXPECT_TRUE(fs::is_empty(dir.File("folder")));
  EXPECT_EQ((std::vector<std::string>{"folder", "plain.txt"}), Names(dir.Path()));
}

TEST(AtomicFile, CreateFolderMakesTheMissingFolders) {
  TempDir dir;
  std::string path = dir.File("a/b/c.ini");
  ASSERT_TRUE(WriteFileAtomically(path, "[x]\r\n", nullptr, {.create_folder = true}));
  EXPECT_EQ("[x]\r\n", ReadAll(path));
}

TEST(ErrorText, ExceptionTextSaysWhatTheExceptionSays) {
  // The lambda throws its argument with its static type: out_of_range arrives as a std::exception
  // with a message, while 42 has none and gets the fallback text.
  auto text_of = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return ExceptionText(std::current_exception());
    }
  };
  EXPECT_EQ("Subscript out of range", text_of(std::out_of_range("Subscript out of range")));
  EXPECT_EQ("Unknown error", text_of(42));
}

}  // namespace
}  // namespace korvalin
