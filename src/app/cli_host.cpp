/*
 * Prints messages on standard error and bytes on standard output for the commands, and turns the
 * names typed on the command line into a loaded project, its files and its procedures. A message
 * passes through a list that keeps the latest line back, so that the end of the run can still
 * change its kind; the warning count and the first write error are shared by the whole process.
 * LoadProjectForCli joins the parts: argument check, settings, project read, analysis, warnings,
 * release of the held line. The name searches need an Analysis filled in this way. A run must end
 * with FlushStdout and then PrintGatheredMessages, or a failed write goes unreported and the held
 * line is lost.
 */
#include "app/cli_host.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/cli_commands.h"
#include "engine/analysis.h"
#include "engine/code_page.h"
#include "engine/error_text.h"
#include "engine/path_names.h"
#include "engine/path_routines.h"
#include "engine/project_reader.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/output_paths.h"
#include "output/problem_items.h"
#include "persistence/open_project.h"
#include "persistence/saved_analysis.h"
#include "persistence/settings.h"

namespace korvalin::cli {

namespace fs = std::filesystem;

namespace {

// The kind stays apart from the text because PrintGatheredMessages may still turn the line into an
// error before it is printed.
struct GatheredLine {
  MsgIcon icon;
  std::string text;  // without its kind
};

// The last line, held until the next one or the end of the run.
std::vector<GatheredLine>& Gathered() {
  // Holds at most one line, since PrintMessageLine empties the list before it adds to it.
  static std::vector<GatheredLine> lines;
  return lines;
}
// Set when a Stop line is written, not when it arrives, and never cleared. Once it is set, the
// last line of a failing run keeps its own kind.
bool g_error_printed = false;

// Counted by the kind a message came with, so a warning later printed as an error still counts.
int g_warnings = 0;
// 0 while no write has failed. It is never reset, so an early failure is still known at the end of
// the run.
int g_stdout_errno = 0;  // the first failed write's reason

// Every icon but Stop and Exclamation gives "info: ".
const char* KindOf(MsgIcon icon) {
  return icon == MsgIcon::Stop          ? "error: "
         : icon == MsgIcon::Exclamation ? "warning: "
                                        : "info: ";
}

void PrintHeld() {
  for (const GatheredLine& l : Gathered()) {
    g_error_printed = g_error_printed || l.icon == MsgIcon::Stop;
    std::fprintf(stderr, "%s%s\n", KindOf(l.icon), l.text.c_str());
  }
  std::fflush(stderr);
  Gathered().clear();
}

}  // namespace

// Prints the line held before and holds the new one in its place, so a message appears one step
// late but in its order.
void PrintMessageLine(MsgIcon icon, const std::string& text, const std::string& title) {
  std::string line = text;
  if (!title.empty()) line += " (" + title + ")";
  // Each CR and each LF becomes a blank, and blanks at the end are then cut: "Done.\r\n" becomes
  // "Done." followed by two blanks, then "Done.". With a title added, the blanks between text and
  // title stay.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  while (!line.empty() && line.back() == ' ') line.pop_back();
  if (icon == MsgIcon::Exclamation) ++g_warnings;
  // Has to run before the new line is added, or that line would be printed at once and could no
  // longer become an error.
  PrintHeld();
  Gathered().push_back({icon, line});
}

// Once released, a line keeps its kind, so a failure after this point needs a message of its own
// to show an "error: " line.
void ReleaseHeldMessage() { PrintHeld(); }

// The held line goes out first to keep the order. The warning itself never enters the list, so a
// failing run cannot turn it into an error.
void PrintWarning(const std::string& text) {
  ++g_warnings;
  PrintHeld();
  std::fprintf(stderr, "warning: %s\n", text.c_str());
  std::fflush(stderr);
}

int PrintGatheredMessages(int rc) {
  std::vector<GatheredLine>& lines = Gathered();
  // With rc 1 and "warning: x" held, "error: x" is printed. This has to happen before PrintHeld,
  // which empties the list.
  if (rc != 0 && !lines.empty() && !g_error_printed) lines.back().icon = MsgIcon::Stop;
  PrintHeld();
  return rc;
}

int WarningCount() { return g_warnings; }

// Failure is only recorded here and the caller is not told. Output is buffered, so a full disk may
// not show until FlushStdout.
void WriteStdout(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && g_stdout_errno == 0)
    g_stdout_errno = errno ? errno : EIO;
}

bool FlushStdout(std::string* reason) {
  // Cleared so that a value left by an earlier call is not taken for the reason of this flush.
  errno = 0;
  if (std::fflush(stdout) != 0 && g_stdout_errno == 0) g_stdout_errno = errno ? errno : EIO;
  std::cout.flush();
  // Catches writes that bypassed WriteStdout, through printf or std::cout. Their streams remember
  // that they failed but not why, hence the general EIO.
  if (g_stdout_errno == 0 && (std::ferror(stdout) || !std::cout)) g_stdout_errno = EIO;
  if (g_stdout_errno != 0 && reason != nullptr) *reason = std::strerror(g_stdout_errno);
  return g_stdout_errno == 0;
}

MsgResult CliHost::Message(const std::string& text, const std::string& title, MsgIcon icon,
                           MsgButtons buttons) {
  // Only the printing is added here; the answer to the question comes from NullHost. The title is
  // left out of the line.
  PrintMessageLine(icon, (subject.empty() ? "" : subject + ": ") + MixedTextToUtf8(text, code_page));
  return NullHost::Message(text, title, icon, buttons);
}

bool OutputFolderExists(const std::string& option, const std::string& output) {
  // "out/site/" names the folder site, which goes in out.
  std::string named = output;
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  // "out/site" gives "out". With its last slash kept, "out/site/" would give "out/site", and the
  // folder still to be made would be required to exist.
  fs::path folder = fs::path(named).parent_path();
  // A bare file name has no parent part and goes in the current folder.
  if (folder.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  PrintMessageLine(MsgIcon::Stop, option + " " + output + ": the folder " + folder.string() +
                                      (fs::exists(folder, ec) ? " is not a folder"
                                                              : " does not exist"));
  return false;
}

// Sets `path` only on success and `reason` only on failure, so after a failed first Make the
// destructor has nothing to remove.
bool ScratchFile::Make(const std::string& beside) {
  std::string pattern;
  if (beside.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvalin-cli.XXXXXX";
  } else {
    pattern = beside + ".XXXXXX";
  }
  // mkstemp writes the chosen name over the six X characters, so it needs a writable buffer ended
  // by a zero byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The call creates the file as well as choosing its name, which keeps the name taken after the
  // descriptor is closed. Later users open it by path.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  ::close(fd);
  path = name.data();
  return true;
}

// The value owns the file on disk. A copy would hold the same path and remove the file when it
// goes, so pass it by reference.
ScratchFile::~ScratchFile() {
  if (!path.empty()) ::unlink(path.c_str());
}

bool StdoutFile::Make() {
  if (scratch.Make(std::string())) return true;
  PrintMessageLine(MsgIcon::Stop, WriteErrorText("a scratch file", scratch.reason));
  return false;
}

// True means that the scratch file was read; a failed write to standard output shows up later, in
// FlushStdout. The whole file is held in memory.
bool StdoutFile::Deliver() {
  std::string bytes, err;
  if (!ReadWholeFile(scratch.path, bytes, &err)) {
    PrintMessageLine(MsgIcon::Stop, WriteErrorText(scratch.path, err));
    return false;
  }
  WriteStdout(bytes);
  return true;
}

int UsageError(const std::string& text) {
  PrintMessageLine(MsgIcon::Stop, text);
  return 2;
}

// True means refused. An empty role from ProjectFileRole stands for a file that is not part of the
// project.
bool RefuseToOverwriteProject(const Analysis& a, const std::string& output, bool force) {
  if (force || output.empty()) return false;
  const std::string named = ProjectFileRole(a, output);
  if (named.empty()) return false;
  PrintMessageLine(MsgIcon::Stop, output + " is " + named +
                                      "; it is not written over (give --force to "
                                      "replace it).");
  return true;
}

// The match is exact, so "RTF" is not accepted, and `format` is left untouched when false is
// returned.
bool ReportFormatNamed(const std::string& name, OutputFormat& format) {
  static constexpr struct {
    const char* name;
    OutputFormat format;
  } kNames[] = {{"text", kFormatText}, {"write", kFormatWrite}, {"rtf", kFormatRtf}};
  for (const auto& n : kNames) {
    if (name == n.name) {
      format = n.format;
      return true;
    }
  }
  return false;
}

void CliOutputHost::ShowDisplay(int, const std::string& text) {
  WriteStdout(CrLfToLf(ReportTextToUtf8(text, code_page)));
  // The result can be ignored: the error stays in g_stdout_errno, and the next FlushStdout reports
  // it again.
  FlushStdout();
}

namespace {

// The dot is kept: "Form1.FRM" gives ".frm". A file called just ".vbp" has no extension by the
// library's rules and gives an empty string.
std::string LowerExtension(const fs::path& p) {
  std::string ext = p.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool IsProjectExtension(const std::string& ext) {
  return ext == ".vbp" || ext == ".mak" || ext == ".anl";
}

}  // namespace

// The cases are tried in a fixed order: folder, .anl, existing file, name without extension,
// missing file. The later ones rely on the earlier ones having returned.
bool ProjectArgumentUsable(const std::string& given) {
  const fs::path p(given);
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(p, ec)) {
      std::error_code e2;
      if (e.is_regular_file(e2) && IsProjectExtension(LowerExtension(e.path())))
        names.push_back(e.path().filename().string());
    }
    // The order in which a folder lists its entries is unspecified; sorting gives the same message
    // on each run.
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    PrintMessageLine(MsgIcon::Stop, given + " is a folder; " +
                                        (names.empty() ? "it holds no .vbp, .mak or .anl file"
                                                       : "project files in it: " + list));
    return false;
  }
  const std::string ext = LowerExtension(p);
  if (ext == ".anl") {
    // The project beside it is read; a damaged analysis beside a project is
    // set aside with the program's message and the project analysed afresh.
    const ProjectChoice choice = ChooseProjectFile(fs::absolute(p, ec).string());
    if (FileExists(choice.ProjectFile)) return true;
    if (!fs::exists(p, ec)) {
      PrintMessageLine(MsgIcon::Stop, given + ": no such file");
      return false;
    }
    std::string text;
    ReadWholeFile(given, text);
    // Without a line end, find gives npos and the whole text is taken as the first line. A CR left
    // from a CR LF ending is cut next, before the header is checked.
    std::string first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    if (CheckAnalysisHeader(first) != AnalysisHeader::Valid) {
      PrintMessageLine(MsgIcon::Stop, given + ": the saved analysis is damaged");
    } else {
      // "p/App.anl" gives "p/App", so the message names p/App.vbp and p/App.mak.
      const std::string base = (p.parent_path() / p.stem()).string();
      PrintMessageLine(MsgIcon::Stop, given + ": its project (" + base + ".vbp or " + base +
                                          ".mak) is missing");
    }
    return false;
  }
  if (fs::exists(p, ec)) {
    // Tested ahead of the general extension check, which would refuse a group without pointing to
    // the command that opens it.
    if (ext == ".vbg") {
      PrintMessageLine(MsgIcon::Stop, given + ": a project group; super --group opens it");
      return false;
    }
    if (!IsProjectExtension(ext)) {
      PrintMessageLine(MsgIcon::Stop, given + ": not a .vbp, .mak or .anl file");
      return false;
    }
    return true;
  }
  if (ext.empty()) {
    // A name without extension is the project of that name, as the Open
    // Project dialog takes it.
    const ProjectChoice choice = ChooseProjectFile(fs::absolute(p, ec).string());
    if (FileExists(choice.ProjectFile)) return true;
    PrintMessageLine(MsgIcon::Stop, given + ": no such file (nor " + given + ".vbp, " + given +
                                        ".mak)");
    return false;
  }
  PrintMessageLine(MsgIcon::Stop, given + ": no such file");
  return false;
}

namespace {

// The extensions a project line names.
bool IsProjectMemberExtension(const std::string& ext) {
  // All entries are lower case with their dot, so callers must pass the result of LowerExtension.
  static const char* const kKnown[] = {".frm", ".bas", ".cls", ".frx", ".vbx", ".ocx", ".ctl",
                                       ".dob", ".pag", ".dsr", ".res", ".txt", ".dll", ".tlb",
                                       ".olb", ".exe", ".ctx", ".dox", ".pgx", ".dsx"};
  for (const char* k : kKnown)
    if (ext == k) return true;
  return false;
}

// The warnings about the project: the source files it names that are missing
// (one line), each one that cannot be read, and a project file with no
// project lines at all (a form, a makefile, noise).
void WarnAboutProject(const Analysis& a, const std::string& given, const std::string& subject) {
  const std::string about = subject.empty() ? "" : subject + ": ";
  bool any_member = false;
  std::vector<std::string> missing;
  // The file table counts from 1, which leaves 0 free to mean "none" in FindFileNamed.
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    const FileRecord& file = a.Files[f];
    if (file.IsDLL) continue;
    // Trimmed first, because blanks after the name would become part of its extension and no known
    // one would match.
    const std::string path = MixedTextToUtf8(TrimRight(file.Path), a.ProjectInfo.CodePage);
    any_member = any_member || IsProjectMemberExtension(LowerExtension(path));
    // The sources the analysis reads; a control's .vbx or .ocx lives with
    // Windows and is seldom beside the project.
    if (IsSourceFile(file.Path) && !a.Fs->Exists(file.Path))
      missing.push_back(fs::path(path).filename().string());
  }
  // One line of a known kind is enough to pass. Otherwise this is the only warning, and the lists
  // of missing and unreadable files are skipped.
  if (!any_member) {
    PrintWarning(given + " has no project lines (is it a project file?)");
    return;
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& n : missing) list += (list.empty() ? "" : ", ") + n;
    PrintWarning(about + (missing.size() == 1
                              ? "1 file the project names is missing: " + list
                              : std::to_string(missing.size()) +
                                    " files the project names are missing: " + list));
  }
  // A file that is there but cannot be read was analysed as empty: one line
  // each, so that nobody takes the analysis for complete.
  for (const UnreadableSource& f : UnreadableSources(a)) {
    if (f.Reason == "not found") continue;  // named in the line above
    PrintWarning(about + MixedTextToUtf8(f.Name, a.ProjectInfo.CodePage) +
                 " could not be read (" + f.Reason + "); it was analysed as empty.");
  }
}

}  // namespace

namespace {

// A name typed on the command line is UTF-8; names in the tables are the
// project's bytes in its code page (host paths stay UTF-8). A name matches
// either, ignoring case.
bool TypedNameMatches(const std::string& stored, const std::string& typed, int code_page) {
  // The typed bytes are tried first, then their form in the code page: "ö" is C3 B6 in UTF-8 but
  // F6 in code page 1252. Plain ASCII comes out unchanged and is not compared twice.
  if (EqualsNoCase(stored, typed)) return true;
  std::string ansi;
  return Utf8ToCodePage(typed, code_page, ansi) && ansi != typed && EqualsNoCase(stored, ansi);
}

bool FileIsNamed(const Analysis& a, int32_t f, const std::string& name) {
  return TypedNameMatches(FileNameOf(a.Files[f].Path), name, a.ProjectInfo.CodePage) ||
         (!a.Files[f].ModuleName.empty() &&
          TypedNameMatches(Trim(a.Files[f].ModuleName), name, a.ProjectInfo.CodePage));
}

}  // namespace

// Two passes, so that a file name anywhere in the table wins over a module name that stands
// earlier.
int32_t FindFileNamed(const Analysis& a, const std::string& name) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  for (int32_t f = 1; f <= a.FileCount; ++f)
    if (TypedNameMatches(FileNameOf(a.Files[f].Path), name, a.ProjectInfo.CodePage)) return f;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (!a.Files[f].ModuleName.empty() &&
        TypedNameMatches(Trim(a.Files[f].ModuleName), name, a.ProjectInfo.CodePage))
      return f;
  }
  return 0;
}

int32_t FindProcNamed(const Analysis& a, const std::string& name, const std::string& command,
                      bool skip_declarations) {
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  // Every procedure of that name, then, for MODULE.NAME, those of the file.
  auto matches = [&](const std::string& proc_name, const std::string& file_name) {
    std::vector<int32_t> found;
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      const ProcRecord& r = a.Procs[p];
      if (skip_declarations && r.IsDeclarations) continue;
      if (!TypedNameMatches(Trim(r.Name), proc_name, a.ProjectInfo.CodePage)) continue;
      // An empty file name sets no limit. The range check must come before FileIsNamed, which uses
      // the number as an index into the file table.
      if (!file_name.empty() &&
          !(r.FileIdx > 0 && r.FileIdx <= a.FileCount && FileIsNamed(a, r.FileIdx, file_name)))
        continue;
      found.push_back(p);
    }
    return found;
  };
  std::vector<int32_t> found = matches(name, "");
  // The last dot splits the name, so "Form1.frm.Form_Load" gives the file "Form1.frm" and the
  // procedure "Form_Load". A dot in first place is not split, since an empty file part would match
  // procedures of every file.
  const size_t dot = name.rfind('.');
  if (found.empty() && dot != std::string::npos && dot > 0)
    found = matches(name.substr(dot + 1), name.substr(0, dot));
  if (found.empty()) return 0;
  const int32_t first_file = a.Procs[found.front()].FileIdx;
  // Distinct files are counted, not procedures: two of the same name in one file give no warning.
  std::vector<int32_t> files;
  for (int32_t p : found) {
    const int32_t f = a.Procs[p].FileIdx;
    if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  }
  if (files.size() > 1 && first_file > 0 && first_file <= a.FileCount) {
    const std::string file =
        MixedTextToUtf8(FileNameOf(a.Files[first_file].Path), a.ProjectInfo.CodePage);
    PrintWarning(command + ": " + std::to_string(files.size()) + " files have a procedure " + name +
                 "; this is the one in " + file + " (MODULE." + name + " or FILE." + name +
                 " names another).");
  }
  // The table was walked upwards, so the front is the first match in table order.
  return found.front();
}

bool LoadProjectForCli(const std::string& project_path, Analysis& a, CliHost& host) {
  if (!ProjectArgumentUsable(project_path)) return false;
  Settings settings = OpenSettings(Globals().ini_file);
  // Comes before the code page from the command line is stored in the same Env, so that the option
  // has the last word.
  FillEnvironment(settings, a.Env);
  a.Threads = AnalysisThreads(settings, Globals().threads);
  std::error_code ec;
  fs::path absolute = fs::absolute(project_path, ec);
  if (ec) absolute = project_path;
  // PROJECT.anl (or a name without extension) is opened as the Open Project
  // dialog opens it: the project beside it, with its saved analysis.
  a.Env.CodePage = Globals().code_page;
  // The path is tidied as text only, without looking at the disk: "/w/sub/../App.vbp" becomes
  // "/w/App.vbp".
  PreparedProject p =
      PrepareProject(a, host, nullptr, settings, false, absolute.lexically_normal().string());
  if (p.Cancelled || !p.ProjectRead) return false;
  // Messages of the analysis show the project's text as it was written.
  host.code_page = a.ProjectInfo.CodePage;
  RunAnalysis(a, host, p.Saved);
  WarnAboutProject(a, project_path, host.subject);
  // The project is open: its messages come before the command's output.
  ReleaseHeldMessage();
  return true;
}

}  // namespace korvalin::cli
