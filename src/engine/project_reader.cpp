#include "engine/project_reader.h"

#include <ctime>
#include <new>

#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// The name a file-list row shows: the file part of the path as SplitPath
// reads it (a DOS drive cut off), else what follows its last slash.
std::string ListedFileName(const std::string& path) {
  PathParts parts;
  return SplitPath(path, parts) ? parts.FileName : FileNameOf(path);
}

std::string ExtensionOf(const std::string& path) {
  PathParts parts;
  if (SplitPath(path, parts)) return parts.Extension;
  return std::string();
}

// The file-list row: name, date of last change, size in kilobytes.
std::string FileListRow(FileSystem& fs, const std::string& path) {
  std::string row = ListedFileName(path) + "\t";
  int64_t size = 0, mtime = 0;
  if (!FileSizeAndTime(fs, path, size, mtime)) {
    // The kernel library is added under its bare name and is never a file of
    // the project's folders.
    if (UpperCase(Trim(path)) != "KERNEL") row += "Not found";
    row += "\t";
    return row;
  }
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm_local{};
  localtime_r(&t, &tm_local);
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm_local);
  row += date;
  row += "\t";
  row += std::to_string((size + 512) / 1024) + " kB";
  return row;
}

// Windows ignores trailing blanks of a file name; so do we.
std::string WithoutTrailingBlanks(const std::string& s) {
  return TrimRight(s);
}

void AddFormWithResource(Analysis& a, EngineHost& host, const std::string& dir,
                         const std::string& value) {
  AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, value));
  std::string frx = CombinePath(*a.Fs, a.Env, dir, ChangeExtension(value, "frx"));
  if (a.Fs->Exists(frx)) AddFile(a, host, frx);
}

// The binary companion of a VB5/6 form-like file, by the file's extension
// (lower case): where a form has its .frx, a user control has its .ctx and so
// on. A designer's companion is its .dsx, or the .dca cache some designers
// keep instead.
struct Companion {
  const char* source;
  const char* companions[2];
};
constexpr Companion kCompanions[] = {
    {"frm", {"frx", nullptr}}, {"ctl", {"ctx", nullptr}}, {"pag", {"pgx", nullptr}},
    {"dob", {"dox", nullptr}}, {"dsr", {"dsx", "dca"}},
};

void AddFormLikeFile(Analysis& a, EngineHost& host, const std::string& dir,
                     const std::string& value) {
  const std::string ext = LowerCase(ExtensionOf(value));
  for (const Companion& c : kCompanions) {
    if (ext != c.source) continue;
    AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, value));
    for (const char* companion : c.companions) {
      if (companion == nullptr) continue;
      std::string path = CombinePath(*a.Fs, a.Env, dir, ChangeExtension(value, companion));
      if (a.Fs->Exists(path)) {
        AddFile(a, host, path);
        break;
      }
    }
    return;
  }
  AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, value));
}

// Keys that only VB5 and VB6 write into a project file (VB4 knew none of
// them): the native-code compiler's options, the start-up object, the
// threading and unattended-execution options and the new file kinds. "Type"
// is not among them: a key-per-line file whose only sign is "Type=" stays a
// VB4 project.
bool IsVB5Key(const std::string& key) {
  static const char* const kKeys[] = {
      "compilationtype",    "optimizationtype",   "nativecode",     "noaliasing",
      "boundscheck",        "overflowcheck",      "flpointcheck",   "fdivcheck",
      "unroundedfp",        "codeviewdebuginfo",  "compatiblemode", "unattended",
      "threadperobject",    "maxnumberofthreads", "threadingmodel", "retained",
      "debugstartupoption", "usercontrol",        "propertypage",   "userdocument",
      "designer",           "relateddoc"};
  for (const char* k : kKeys)
    if (key == k) return true;
  return false;
}

// Keys that VB6 writes and VB5 did not.
bool IsVB6Key(const std::string& key) {
  return key == "retained" || key == "debugstartupoption" || key == "nocontrolupgrade";
}

// A type library the project references is listed, like a control file, when
// the file it names exists: at its path (relative to the project's folder or
// a DOS path, mapped as every other), else under its name in the system
// folder, where Windows kept most type libraries. It is never source. A
// reference to a file already listed (an OCX named by Object= too) adds
// nothing.
void AddReferencedFile(Analysis& a, EngineHost& host, const std::string& dir,
                       const std::string& value) {
  for (const std::string& candidate : ReferencePathCandidates(value)) {
    std::string path = CombinePath(a.Env, dir, candidate);
    if (!a.Fs->Exists(path) && !a.Env.SystemDirectory.empty())
      path =
          CombinePath(a.Env, a.Env.SystemDirectory, FileNameOf(candidate, NameCut::AtSlashOrColon));
    if (!a.Fs->Exists(path)) continue;
    for (int32_t f = 1; f <= a.FileCount; ++f)
      if (EqualsNoCase(a.Fs->Resolve(a.Files[f].Path), a.Fs->Resolve(path))) return;
    const int32_t idx = AddFile(a, host, path);
    if (idx > 0) a.Files[idx].IsSource = false;
    return;
  }
}

// The older format: file lines, then key=value lines to the end.
void ReadLinePerFileFormat(Analysis& a, EngineHost& host, std::string_view bytes,
                           const std::string& dir) {
  size_t pos = 0;
  std::string_view line;
  bool settings = false;
  while (NextLine(bytes, pos, line)) {
    size_t eq = line.find('=');
    if (settings || eq != std::string_view::npos) {
      settings = true;
      if (eq == std::string_view::npos) continue;
      std::string key = LowerCase(std::string(line.substr(0, eq)));
      std::string value = StripQuotes(std::string(line.substr(eq + 1)));
      if (key == "title") {
        a.ProjectInfo.HasTitle = true;
        a.ProjectInfo.Title = value;
      } else if (key == "iconform") {
        a.ProjectInfo.IconForm = value;
      }
      continue;
    }
    std::string name = WithoutTrailingBlanks(std::string(line));
    if (line.empty()) continue;
    if (UpperCase(ExtensionOf(name)) == "FRM")
      AddFormWithResource(a, host, dir, name);
    else
      AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, name));
  }
}

// The text after the first ";" with surrounding blanks removed (the whole
// value when there is no ";").
std::string AfterSemicolon(const std::string& value) {
  size_t p = value.find(';');
  return Trim(p == std::string::npos ? value : value.substr(p + 1));
}

void ReadKeyPerLineFormat(Analysis& a, EngineHost& host, std::string_view bytes,
                          const std::string& dir) {
  ProjectRecord& info = a.ProjectInfo;
  info.VBVersion = 4.0f;
  std::string major, minor, revision;
  bool version_seen = false;
  bool vb5 = false, vb6 = false;
  size_t pos = 0;
  std::string_view line;
  while (NextLine(bytes, pos, line)) {
    size_t eq = line.find('=');
    // Section headers and other lines without a key are passed over.
    if (eq == std::string_view::npos) continue;
    std::string key = LowerCase(Trim(std::string(line.substr(0, eq))));
    std::string value = StripQuotes(std::string(line.substr(eq + 1)));
    vb5 |= IsVB5Key(key);
    vb6 |= IsVB6Key(key);
    if (key == "form") {
      std::string name = WithoutTrailingBlanks(value);
      if (LowerCase(ExtensionOf(name)) == "frm")
        AddFormWithResource(a, host, dir, name);
      else
        AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, name));
    } else if (key == "usercontrol" || key == "propertypage" || key == "userdocument" ||
               key == "designer") {
      AddFormLikeFile(a, host, dir, WithoutTrailingBlanks(value));
    } else if (key == "relateddoc") {
      // A document that belongs to the project (help text, a web page): listed,
      // never read as source.
      int32_t idx = AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, WithoutTrailingBlanks(value)));
      if (idx > 0) a.Files[idx].IsSource = false;
    } else if (key == "name") {
      info.ProjectName = value;
    } else if (key == "type") {
      info.ProjectType = Trim(value);
    } else if (key == "startup") {
      info.Startup = value;
    } else if (key == "module" || key == "class") {
      int32_t idx = AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, AfterSemicolon(value)));
      if (key == "class" && idx > 0) a.Files[idx].IsClass = true;
    } else if (key == "resfile16" || key == "resfile32" || key == "vbx") {
      AddFile(a, host, CombinePath(*a.Fs, a.Env, dir, Trim(value)));
    } else if (key == "object") {
      std::string name = AfterSemicolon(value);
      std::string local = CombinePath(*a.Fs, a.Env, dir, name);
      if (a.Fs->Exists(local))
        AddFile(a, host, local);
      else if (!a.Env.SystemDirectory.empty())
        AddFile(a, host, CombinePath(*a.Fs, a.Env, a.Env.SystemDirectory, name));
      else
        AddFile(a, host, name);
    } else if (key == "reference") {
      AddReferencedFile(a, host, dir, Trim(value));
    } else if (key == "title") {
      info.HasTitle = true;
      info.Title = value;
    } else if (key == "iconform") {
      info.IconForm = value;
    } else if (key == "majorver") {
      major = value;
      version_seen = true;
    } else if (key == "minorver") {
      minor = value;
      version_seen = true;
    } else if (key == "revisionver") {
      revision = value;
      version_seen = true;
    } else if (key == "versionproductname") {
      info.ProductName = value;
    }
  }
  if (version_seen) info.VersionText = major + "." + minor + "." + revision;
  if (vb5) info.VBVersion = vb6 ? 6.0f : 5.0f;
}

}  // namespace

std::vector<std::string> ReferencePathCandidates(std::string_view value) {
  std::vector<std::string> out;
  if (value.size() < 3 || value.substr(0, 2) != "*\\" || FoldLower(value[2]) != 'g') return out;
  size_t pos = 3;
  if (pos >= value.size() || value[pos] != '{') return out;
  const size_t close = value.find('}', pos);
  if (close == std::string_view::npos ||
      value.substr(pos, close - pos).find('#') != std::string_view::npos)
    return out;
  pos = close + 1;
  // "#version#lcid#": two fields before the path.
  for (int field = 0; field < 2; ++field) {
    if (pos >= value.size() || value[pos] != '#') return out;
    const size_t next = value.find('#', pos + 1);
    if (next == std::string_view::npos) return out;
    pos = next;
  }
  if (pos >= value.size() || value[pos] != '#') return out;
  const std::string_view rest = value.substr(pos + 1);
  auto add = [&out](std::string_view path) {
    std::string p = TrimRight(std::string(path));
    if (p.empty()) return;
    out.push_back(p);
    // A library inside a DLL or EXE is named by its resource number after the
    // file's name ("msvbvm60.dll\3"): the file is the path without it.
    const size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos && slash + 1 < p.size() &&
        p.find_first_not_of("0123456789", slash + 1) == std::string::npos)
      out.push_back(p.substr(0, slash));
  };
  // The description follows the path after a "#" and a path may hold "#"
  // too: each cut is a candidate, the shortest first (a description seldom
  // holds one). A damaged line cannot make more than a few.
  constexpr int kMaxCuts = 8;
  size_t cut = rest.find('#');
  for (int n = 0; n < kMaxCuts && cut != std::string_view::npos; ++n) {
    add(rest.substr(0, cut));
    cut = rest.find('#', cut + 1);
  }
  if (cut == std::string_view::npos) add(rest);
  return out;
}

int32_t AddFile(Analysis& a, EngineHost& host, const std::string& path) {
  try {
    FileRecord rec;
    rec.Path = path;
    rec.IsSource = IsSourceFile(path);
    a.Files.push_back(std::move(rec));
  } catch (const std::bad_alloc& e) {
    host.Message("Error adding new file " + Trim(path), e.what(), MsgIcon::Exclamation,
                 MsgButtons::OK);
    return 0;
  }
  int32_t idx = ++a.FileCount;
  host.FileListAdd(FileListRow(*a.Fs, path), idx);
  host.SetCounter(Counter::AllFiles, a.FileCount);
  return idx;
}

bool ReadProjectFile(Analysis& a, EngineHost& host) {
  std::string project_path = a.ProjectInfo.ProjectPath;
  ResetAnalysis(a);
  ProjectRecord& info = a.ProjectInfo;
  info.ProjectPath = project_path;
  PathParts parts;
  SplitPath(project_path, parts);
  info.Title = parts.BaseName;
  info.HasTitle = false;
  info.IconForm.clear();
  info.VBVersion = 3.0f;
  const std::string dir = ProjectDirectory(a);

  std::string bytes, err;
  bool ok = a.Fs->ReadWholeFile(project_path, bytes, &err);
  if (ok) {
    std::string_view view(bytes);
    size_t pos = 0;
    std::string_view first;
    if (NextLine(view, pos, first) && first.find('=') != std::string_view::npos)
      ReadKeyPerLineFormat(a, host, view, dir);
    else
      ReadLinePerFileFormat(a, host, view, dir);
  } else {
    host.Message(err + ": " + project_path, "Open project", MsgIcon::Exclamation, MsgButtons::OK);
  }
  host.SetCounter(Counter::AllFiles, a.FileCount);
  host.ShowProjectTitle(info.Title);
  return ok;
}

}  // namespace korvalin
