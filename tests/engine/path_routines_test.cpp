/*
 * Checks how path names are split, changed, joined and found on disk. The first tests work on text
 * alone, from tables of inputs and expected results. The later ones build folders in a temporary
 * directory, because Wine drives, case matching and the library search depend on what exists
 * there. Spelling is part of what they check: joining a path keeps the case it was given, while
 * resolving one returns the case on disk.
 */
#include "engine/path_routines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/test_files.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Joins the parts with bars, so that an empty part still shows as an empty field and one string
// compares all five. A path that SplitPath refuses gives "invalid", which differs from the four
// bare bars of an empty path.
std::string Describe(const std::string& path) {
  PathParts p;
  if (!SplitPath(path, p)) return "invalid";
  return p.Drive + "|" + p.Directory + "|" + p.FileName + "|" + p.BaseName + "|" + p.Extension;
}

TEST(SplitPath, FiveParts) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"C:\\VB\\FORM1.FRM", "C:|C:\\VB|FORM1.FRM|FORM1|FRM"},
      {"C:\\FORM1.FRM", "C:|C:\\|FORM1.FRM|FORM1|FRM"},
      {"..\\common\\util.bas", "|..\\common|util.bas|util|bas"},
      {"FORM1", "||FORM1|FORM1|"},
      {"a.b.c", "||a.b.c|a.b|c"},
      {"/home/u/p.mak", "|/home/u|p.mak|p|mak"},
      {"/p.mak", "|/|p.mak|p|mak"},
      {"C:FOO.BAS", "C:|C:|FOO.BAS|FOO|BAS"},
      {"..\\..", "|..\\..|||"},
      {"COM1:", "COM1:||||"},
      {"CON:", "CON:||||"},
      {"A\\B:C", "invalid"},
      {"COMPORT1:", "invalid"},
      {"dir\\.frm", "invalid"},
      {"/home/u/my:dir/x.frm", "|/home/u/my:dir|x.frm|x|frm"},
      {"", "||||"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Describe(c.path)) << c.path;
}

// Only a dot in the file name starts an extension. The one in the folder a.b is left alone, so
// FORM1 below it gets the extension appended.
TEST(ChangeExtension, ReplacesOrAppends) {
  EXPECT_EQ("FORM1.frx", ChangeExtension("FORM1.FRM", "frx"));
  EXPECT_EQ("..\\a.b\\FORM1.frx", ChangeExtension("..\\a.b\\FORM1.FRM", "frx"));
  EXPECT_EQ("..\\a.b\\FORM1.frx", ChangeExtension("..\\a.b\\FORM1", "frx"));
  EXPECT_EQ("dir\\.frm", ChangeExtension("dir\\.frm", "frx"));  // invalid: unchanged
}

// The test works by exclusion: a name counts as source unless its extension is a known other kind,
// in any case. That is why USER without an extension is source, even inside a folder called a.dll.
TEST(IsSourceFile, ByExtension) {
  struct Case {
    const char* path;
    bool source;
  } cases[] = {{"a.frm", true},        {"a.BAS", true},       {"a.cls", true},
               {"CONSTANT.TXT", true}, {"a.glb", true},       {"USER", true},
               {"a.frx", false},       {"a.mak", false},      {"a.vbx", false},
               {"a.Ocx", false},       {"a.dll", false},      {"a.exe", false},
               {"a.drv", false},       {"a.286", false},      {"a.386", false},
               {"a.res", false},       {"dir.x\\USER", true}, {"/a.dll/USER", true}};
  for (const Case& c : cases) EXPECT_EQ(c.source, IsSourceFile(c.path)) << c.path;
}

TEST(CombinePath, ComponentsAndDrives) {
  EnvironmentPaths env;
  // Only C is mapped. A drive letter without a mapping is dropped, and what follows decides:
  // D:\VB\X.BAS starts at the root, D:X.BAS stays relative to the folder. Going up with ".." stops
  // at the root, or at the mapped folder for a path on C.
  env.Drives = {{'C', "/mnt/c"}};
  struct Case {
    const char* dir;
    const char* relative;
    const char* expected;
  } cases[] = {
      {"/p/proj", "FORM1.FRM", "/p/proj/FORM1.FRM"},
      {"/p/proj", "..\\common\\util.bas", "/p/common/util.bas"},
      {"/p/proj", "sub/./x.bas", "/p/proj/sub/x.bas"},
      {"/p/proj", "\\VB\\X.BAS", "/VB/X.BAS"},
      {"/p/proj", "C:\\VB\\X.BAS", "/mnt/c/VB/X.BAS"},
      {"/p/proj", "c:\\..\\X.BAS", "/mnt/c/X.BAS"},
      {"/p/proj", "D:\\VB\\X.BAS", "/VB/X.BAS"},  // unmapped drive: dropped
      {"/p/proj", "D:X.BAS", "/p/proj/X.BAS"},
      {"/p/proj/", "X.BAS", "/p/proj/X.BAS"},
      {"/", "..\\..\\X.BAS", "/X.BAS"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, CombinePath(env, c.dir, c.relative)) << c.dir << " + " << c.relative;
}

TEST(CombinePath, WinePrefixDriveAndFileAsDirectory) {
  TempDir tmp;
  fs::create_directories(tmp.Path() + "/drive_c/windows");
  fs::create_directories(tmp.Path() + "/dosdevices");
  fs::create_directory_symlink("../drive_c", tmp.Path() + "/dosdevices/c:");
  EnvironmentPaths env;
  env.WinePrefix = tmp.Path();
  // The drive is reached through the link c:, and the expected path is the link's resolved target,
  // so it is made canonical here too.
  std::string drive_c = fs::canonical(tmp.Path() + "/drive_c").string();
  // The folder on disk is called windows; the joined path keeps WINDOWS, since joining does not
  // look for the real spelling.
  EXPECT_EQ(drive_c + "/WINDOWS/X.DLL", CombinePath(env, "/p", "C:\\WINDOWS\\X.DLL"));

  std::string project = tmp.Write("proj/P.MAK");
  // The first argument is the project file itself, and the new name replaces P.MAK instead of
  // going below it.
  EXPECT_EQ(tmp.Path() + "/proj/F.FRM", CombinePath(env, project, "F.FRM"));
}

TEST(Resolution, FindsFilesWhateverTheirCase) {
  TempDir tmp;
  tmp.Write("Proj/Forms/Form1.frm", "abc");
  // The name is written in two pieces because D is a hexadecimal digit and would be read as part
  // of the escape before it.
  tmp.Write(
      "Proj/M\xC3\x93"
      "DULO1.BAS",
      "12345");  // UTF-8 on disk
  fs::create_directories(tmp.Path() + "/Proj/folder.bas");

  EXPECT_TRUE(FileExists(tmp.Path() + "/PROJ/FORMS/FORM1.FRM"));
  EXPECT_EQ(tmp.Path() + "/Proj/Forms/Form1.frm",
            ResolveExistingPath(tmp.Path() + "/proj/forms/FORM1.FRM"));
  // A Windows-1252 name from a project file finds the UTF-8 name on disk.
  EXPECT_TRUE(FileExists(tmp.Path() + "/proj/m\xF3"
                                      "dulo1.bas"));
  int64_t size = 0, mtime = 0;
  ASSERT_TRUE(FileSizeAndTime(tmp.Path() + "/proj/m\xF3"
                                           "dulo1.bas",
                              size, mtime));
  EXPECT_EQ(5, size);
  EXPECT_GT(mtime, 0);

  EXPECT_FALSE(FileExists(tmp.Path() + "/proj/missing.frm"));
  EXPECT_FALSE(FileExists(tmp.Path() + "/proj/FOLDER.BAS"));  // a folder is not a file
  // When nothing matches, the path comes back as it was given, so the result alone does not prove
  // that the file exists.
  EXPECT_EQ("/no/such/x", ResolveExistingPath("/no/such/x"));

  std::string bytes, err;
  ASSERT_TRUE(ReadWholeFile(tmp.Path() + "/PROJ/forms/form1.FRM", bytes));
  EXPECT_EQ("abc", bytes);
  EXPECT_FALSE(ReadWholeFile(tmp.Path() + "/proj/folder.bas", bytes, &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(ReadWholeFile(tmp.Path() + "/proj/missing.frm", bytes, &err));

  // A file created after the folder was listed is found too.
  tmp.Write("Proj/Later.bas");
  EXPECT_TRUE(FileExists(tmp.Path() + "/proj/LATER.BAS"));
}

TEST(FindLibraryFile, SearchOrder) {
  TempDir tmp;
  tmp.Write("proj/LOCAL.DLL");
  tmp.Write("win/USER.EXE");
  tmp.Write("win/system/GDI.EXE");
  tmp.Write("win/system/USER.EXE");
  tmp.Write("path1/ONPATH.DLL");
  tmp.Write("path2/AFTERGAP.DLL");
  Analysis a;
  a.ProjectInfo.ProjectPath = tmp.Path() + "/proj/P.MAK";
  a.Env.WindowsDirectory = tmp.Path() + "/win";
  a.Env.SystemDirectory = tmp.Path() + "/win/system";
  a.Env.LibraryPath = tmp.Path() + "/path1;;" + tmp.Path() + "/path2";

  // The file on disk is LOCAL.DLL: the search ignores case but returns the name as it was asked
  // for.
  EXPECT_EQ(tmp.Path() + "/proj/local.dll", FindLibraryFile(a, "local.dll"));
  EXPECT_EQ(tmp.Path() + "/win/User.exe", FindLibraryFile(a, "User.exe"));  // Windows dir first
  EXPECT_EQ(tmp.Path() + "/win/system/GDI.EXE", FindLibraryFile(a, "GDI.EXE"));
  EXPECT_EQ(tmp.Path() + "/path1/ONPATH.DLL", FindLibraryFile(a, "ONPATH.DLL"));
  EXPECT_EQ("", FindLibraryFile(a, "AFTERGAP.DLL"));  // after the empty entry
  EXPECT_EQ("", FindLibraryFile(a, "NONE.DLL"));
}

}  // namespace
}  // namespace korvalin
