// The command line's contract, one row a case: the command (a shell line
// run in a folder of its own), the exit code, and what must and must not
// appear on standard output and standard error. Expected texts are the
// command line's own wording; the projects are the bundled samples and
// small projects written here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using korvalin::test::ReadAll;
using korvalin::test::ShellQuote;

struct Case {
  // {CLI} (the program with a settings file of its own), {BIN} (the
  // program alone), {PB} (phone book), {INV} (inventory), {EX}, {T} replaced.
  const char* command;
  int rc;
  std::vector<const char*> out_has, out_lacks, err_has, err_lacks;
};

class CliContract : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("empty.ini", "");
    Write("notes.txt", "not a project\n");
    Write("plain", "no extension\n");
    Write("out/trunc.anl", "\x01\x02garbage");
    // A project naming a source that is missing.
    Write("w/P.MAK", "MAIN.FRM\r\nGONE.BAS\r\n");
    Write("w/MAIN.FRM", "VERSION 2.00\r\nBegin Form frmMain\r\nEnd\r\nSub Form_Load ()\r\nEnd Sub\r\n");
    // A project with a source that is there but cannot be read (the start
    // of a process' memory is never mapped: reading it fails, for root too).
    Write("u/U.MAK", "MAIN.BAS\r\nUTIL.BAS\r\n");
    Write("u/MAIN.BAS", "Sub Main ()\r\nEnd Sub\r\n");
    fs::create_symlink("/proc/self/mem", dir_ / "u/UTIL.BAS");
    // A form's text saved under a project's name: no project line.
    Write("w/FORM.MAK", "VERSION 2.00\r\nBegin Form frmMain\r\nEnd\r\n");
    // The phone book in a folder whose name is not ASCII.
    fs::create_directories(dir_ / "Projekt Gr\xC3\xB6\xC3\x9F" "e");
    for (const auto& e : fs::directory_iterator(fs::path(KORVALIN_EXAMPLES_DIR) / "vb3"))
      fs::copy_file(e.path(), dir_ / "Projekt Gr\xC3\xB6\xC3\x9F" "e" / e.path().filename());
  }

  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  std::string Expand(std::string text) const {
    const std::string ex = KORVALIN_EXAMPLES_DIR;
    const std::pair<std::string, std::string> names[] = {
        {"{CLI}", ShellQuote(KORVALIN_CLI_PATH) + " --ini " + ShellQuote((dir_ / "empty.ini").string())},
        {"{BIN}", ShellQuote(KORVALIN_CLI_PATH)},
        {"{PB}", ShellQuote(ex + "/vb3/PHONEBK.MAK")},
        {"{INV}", ShellQuote(ex + "/vb4/INVENTRY.VBP")},
        {"{EX}", ex},
        {"{T}", dir_.string()},
    };
    for (const auto& [key, value] : names) {
      for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
  }

  // Runs the line with bash in the test's folder, a fixed date, no Wine
  // prefix and settings of its own.
  int Run(const std::string& line, std::string& out, std::string& err) {
    const std::string cmd = "cd " + ShellQuote(dir_.string()) + " && ulimit -f 65536 && env HOME=" +
                            ShellQuote(dir_.string()) + " XDG_CONFIG_HOME=" +
                            ShellQuote((dir_ / "cfg").string()) + " WINEPREFIX=" +
                            ShellQuote((dir_ / "nowine").string()) +
                            " SOURCE_DATE_EPOCH=0 bash -c " + ShellQuote(Expand(line)) + " >" +
                            ShellQuote((dir_ / "stdout").string()) + " 2>" +
                            ShellQuote((dir_ / "stderr").string());
    const int status = std::system(cmd.c_str());
    out = ReadAll(dir_ / "stdout");
    err = ReadAll(dir_ / "stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  korvalin::test::TempDir tmp_{"korvalin_cli_contract"};
  fs::path dir_ = tmp_.Path();
};

void Check(const Case& c, int rc, const std::string& out, const std::string& err) {
  SCOPED_TRACE(c.command);
  EXPECT_EQ(c.rc, rc) << "stderr: " << err.substr(0, 2000);
  for (const char* s : c.out_has) EXPECT_NE(std::string::npos, out.find(s)) << "stdout lacks " << s << "\n" << out.substr(0, 2000);
  for (const char* s : c.out_lacks) EXPECT_EQ(std::string::npos, out.find(s)) << "stdout has " << s << "\n" << out.substr(0, 2000);
  for (const char* s : c.err_has) EXPECT_NE(std::string::npos, err.find(s)) << "stderr lacks " << s << "\n" << err.substr(0, 2000);
  for (const char* s : c.err_lacks) EXPECT_EQ(std::string::npos, err.find(s)) << "stderr has " << s << "\n" << err.substr(0, 2000);
}

// The rows run in order: a later one may read a file an earlier one wrote.
const Case kCases[] = {
    // Help at any position, help COMMAND, each command's own help.
    {"{CLI} report summary --help",
     0,
     {"Usage: report", "Reports (NAME):", "Example:"},
     {},
     {},
     {"error"}},
    {"{CLI} report proc-tree --file --help", 0, {"Usage: report"}, {}, {}, {"error"}},
    {"{CLI} help dump",
     0,
     {"--relative", "Example:", "PROJECT"},
     {"Reports (NAME):", "TEXT"},
     {},
     {}},
    {"{CLI} dump --help",
     0,
     {"Usage: dump", "Example:"},
     {"Reports (NAME):", "proc-details"},
     {},
     {}},
    {"{CLI} --help",
     0,
     {"Subcommands:", "LF line ends in every command", "Exit status"},
     {"Reports (NAME):", "proc-details"},
     {},
     {}},
    {"{CLI} help", 0, {"Subcommands:"}, {}, {}, {}},
    {"{CLI} help dumb", 2, {}, {}, {"error: unknown command \"dumb\"; did you mean \"dump\"?"}, {}},
    // Positionals and metavars.
    {"{CLI} check --help",
     0,
     {"PROJECT", "--output FILE", "--max-complexity N", "--format FORMAT"},
     {"TEXT", "project PROJECT"},
     {},
     {}},
    {"{CLI} frx --help", 0, {"NAME", "PROJECT", "--output-dir,--extract DIR"}, {"TEXT"}, {}, {}},
    {"{CLI} report --help",
     0,
     {"--file NAME", "--output FILE", "--append"},
     {"TEXT", "args"},
     {},
     {}},
    {"{CLI} dump", 2, {}, {}, {"error: dump: PROJECT is required"}, {}},
    {"{CLI} report summary", 2, {}, {}, {"error: report summary: PROJECT is required"}, {}},
    // Misspelt commands and reports.
    {"{CLI} dumb x",
     2,
     {},
     {},
     {"error: unknown command \"dumb\"; did you mean \"dump\"?"},
     {"A subcommand is required"}},
    {"{CLI} reprot summary x", 2, {}, {}, {"did you mean \"report\"?"}, {}},
    {"{CLI} report sumary {PB}",
     2,
     {},
     {},
     {"error: report: unknown report \"sumary\"; did you mean \"summary\"?"},
     {}},
    {"{CLI}", 2, {}, {}, {"error: a command is required"}, {}},
    // --threads, a global option: a count from 1 to 1024, before or after the command.
    {"{CLI} --threads 2 report summary {PB}", 0, {"Project summary"}, {}, {}, {"error"}},
    {"{CLI} report summary --threads 3 {PB}", 0, {"Project summary"}, {}, {}, {"error"}},
    {"{CLI} --threads=1 dump {PB}", 0, {"\"Procs\""}, {}, {}, {"error"}},
    {"{CLI} --threads 0 dump {PB}",
     2,
     {},
     {},
     {"error: dump: --threads: \"0\" is not a number of 1 or more"},
     {}},
    {"{CLI} dump --threads many {PB}", 2, {}, {}, {"error: dump: --threads"}, {}},
    // --version.
    {"{CLI} --version", 0, {"korvalin-cli "}, {}, {}, {"error"}},
    {"{CLI} -V", 0, {"korvalin-cli "}, {}, {}, {}},
    // The parser's messages in plain words, with error:.
    {"{CLI} report --format text --format rtf summary {PB}",
     2,
     {},
     {},
     {"error: report: --format given twice"},
     {"At Most", "required but received"}},
    // A flag given a value is refused, not read as on.
    {"{CLI} dump --relative=3 {PB}",
     2,
     {},
     {"\"Procs\""},
     {"error: dump: --relative is a flag and takes no value"},
     {"override"}},
    {"{CLI} report summary --expand-once=0 {PB}",
     2,
     {},
     {"Project summary"},
     {"error: report: --expand-once is a flag and takes no value"},
     {}},
    {"{CLI} dump --relative=true {PB}", 0, {"\"ProjectPath\":\"PHONEBK.MAK\""}, {}, {}, {"error"}},
    {"{CLI} super --remove x",
     2,
     {},
     {},
     {"error: super: --remove: \"x\" is not a number"},
     {"Could not convert"}},
    {"{CLI} dump {PB} {PB}", 2, {}, {}, {"error: dump: unexpected argument"}, {}},
    {"{CLI} report proc-tree --max-bytes abc {PB}",
     2,
     {},
     {},
     {"error: report: --max-bytes: \"abc\" is not a number of 1 or more"},
     {"not in range", "000000"}},
    // The bytes and the nodes are counts of 1 or more: 0 and -1 are no bound.
    {"{CLI} report summary --max-bytes 0 {PB}",
     2,
     {},
     {},
     {"error: report: --max-bytes: \"0\" is not a number of 1 or more"},
     {}},
    {"{CLI} graph --procs --max-nodes -1 --format svg --output g.svg {PB}",
     2,
     {},
     {},
     {"error: graph: --max-nodes: \"-1\" is not a number of 1 or more"},
     {}},
    {"{CLI} graph --procs --max-nodes 0 --format svg --output g.svg {PB}",
     2,
     {},
     {},
     {"error: graph: --max-nodes: \"0\" is not a number of 1 or more"},
     {}},
    // A report that takes a NAME, given one argument: both are named.
    {"{CLI} report proc-details {PB}",
     2,
     {},
     {},
     {"error: report proc-details: NAME of the procedure and PROJECT are required (report "
      "proc-details NAME PROJECT)"},
     {"PROJECT is required"}},
    {"{CLI} graph --files --depth -1 --from x --output g.dot {PB}",
     2,
     {},
     {},
     {"error: graph: --depth: \"-1\" is not a number of 0 or more"},
     {"not in range"}},
    {"{CLI} report summary {PB} --output",
     2,
     {},
     {},
     {"error: report: --output needs a value"},
     {"required FILE missing"}},
    // Fatal messages start with error:, in command-line words.
    {"{CLI} dump {T}/none.mak", 1, {}, {}, {"error: {T}/none.mak: no such file"}, {"warning:"}},
    {"{CLI} super --add {PB}", 1, {}, {}, {"error: --add", "not a .sud data file"}, {"info:"}},
    {"{CLI} super-data --output {T}/pb.sud {PB}", 0, {}, {}, {}, {"error"}},
    {"{CLI} super-data --output {T}/inv.sud {INV}", 0, {}, {}, {}, {"error"}},
    {"{CLI} super --add {T}/pb.sud --add {T}/inv.sud --remove 5",
     2,
     {},
     {},
     {"error: --remove 5: the Super Project has 2 members (1-2)"},
     {"Select a project first"}},
    // The PROJECT argument.
    {"{CLI} dump {EX}/vb4",
     1,
     {},
     {},
     {"error: {EX}/vb4 is a folder; project files in it: INVENTRY.VBP"},
     {".mak"}},
    {"{CLI} dump {T}/notes.txt",
     1,
     {},
     {},
     {"error: {T}/notes.txt: not a .vbp, .mak or .anl file"},
     {}},
    {"{CLI} report summary {EX}/vb6/Shapes.vbg",
     1,
     {},
     {},
     {"error: {EX}/vb6/Shapes.vbg: a project group; super --group opens it"},
     {}},
    {"{CLI} dump {T}/plain",
     1,
     {},
     {},
     {"error: {T}/plain: not a .vbp, .mak or .anl file"},
     {"plain.mak"}},
    {"{CLI} dump out/trunc.anl",
     1,
     {},
     {},
     {"error: out/trunc.anl: the saved analysis is damaged"},
     {".mak"}},
    // Warnings: missing sources, no project lines; --strict before or after.
    {"{CLI} dump w/P.MAK",
     0,
     {"\"Files\""},
     {},
     {"warning: 1 file the project names is missing: GONE.BAS"},
     {"error"}},
    {"{CLI} --strict dump w/P.MAK",
     1,
     {},
     {},
     {"warning: 1 file the project names is missing"},
     {}},
    {"{CLI} dump w/P.MAK --strict",
     1,
     {},
     {},
     {"warning: 1 file the project names is missing"},
     {}},
    // A source that cannot be read: one warning naming it and why, in every
    // command; constants --from it writes nothing and fails.
    {"{CLI} dump u/U.MAK",
     0,
     {"\"Files\""},
     {},
     {"warning: UTIL.BAS could not be read (Input/output error); it was analysed as empty.\n"},
     {"error:", "missing", "MAIN.BAS"}},
    {"{CLI} --strict report summary u/U.MAK",
     1,
     {},
     {},
     {"warning: UTIL.BAS could not be read"},
     {}},
    {"{CLI} constants --from UTIL.BAS --output u/C.BAS u/U.MAK; echo rc=$?; ls u",
     0,
     {"rc=1\n"},
     {"C.BAS"},
     {"error: Cannot read file {T}/u/UTIL.BAS. (Input/output error)"},
     {}},
    {"{CLI} report summary w/FORM.MAK",
     0,
     {},
     {},
     {"warning: w/FORM.MAK has no project lines"},
     {}},
    {"{CLI} report summary {PB}", 0, {"Project summary"}, {}, {}, {"warning", "error"}},
    // Standard output checked at exit in every command.
    {"{CLI} dump {PB} >/dev/full",
     1,
     {},
     {},
     {"error: writing standard output: No space left on device"},
     {}},
    {"{CLI} report summary {PB} >/dev/full", 1, {}, {}, {"error: writing standard output:"}, {}},
    {"{CLI} archive-list {PB} >/dev/full", 1, {}, {}, {"error: writing standard output:"}, {}},
    {"{CLI} super --add {T}/pb.sud >/dev/full", 1, {}, {}, {"error: writing standard output:"}, {}},
    {"{CLI} frx PHONEBK.FRX {PB} >/dev/full", 1, {}, {}, {"error: writing standard output:"}, {}},
    {"cp {EX}/vb4/* {T}/w/ && {CLI} save-analysis {T}/w/INVENTRY.VBP >/dev/full",
     1,
     {},
     {},
     {"error: writing standard output:"},
     {}},
    {"{CLI} --help >/dev/full", 1, {}, {}, {"error: writing standard output:"}, {}},
    // --output replaces, --append appends, --output - is standard output.
    {"{CLI} report dll --output r.txt {PB} && {CLI} report dll --output r.txt {PB} && grep -c 'DLL "
     "report' r.txt",
     0,
     {"1\n"},
     {"2\n"},
     {},
     {}},
    {"{CLI} report dll --append --output a.txt {PB} && {CLI} report dll --append --output a.txt "
     "{PB} && grep -c 'DLL report' a.txt",
     0,
     {"2\n"},
     {},
     {},
     {}},
    {"{CLI} report dll --output - {PB}", 0, {"DLL report"}, {}, {}, {}},
    {"{CLI} report dll --format rtf --output - {PB}", 0, {"{\\rtf1"}, {}, {}, {}},
    {"{CLI} report dll --output {T} {PB}", 1, {}, {"DLL report"}, {"error: "}, {"Redirecting"}},
    {"{CLI} report dll --append {PB}",
     2,
     {},
     {},
     {"error: report: --append needs --output FILE"},
     {}},
    {"{CLI} report dll --output {T}/PHONEBK.BAS {PB} && echo written", 0, {"written"}, {}, {}, {}},
    {"{CLI} report dll --output {EX}/vb3/PHONEBK.BAS {PB}",
     1,
     {},
     {},
     {"error: {EX}/vb3/PHONEBK.BAS is a file of the project", "give --force"},
     {}},
    // One rule for missing parent folders.
    {"{CLI} report dll --output {T}/no/r.txt {PB}",
     1,
     {},
     {"DLL report"},
     {"error: --output {T}/no/r.txt: the folder {T}/no does not exist"},
     {}},
    {"{CLI} super-data --output {T}/no/x.sud {PB}",
     1,
     {},
     {},
     {"the folder {T}/no does not exist"},
     {}},
    {"{CLI} constants --from CONSTANT.TXT --output {T}/no/c.bas {PB}",
     1,
     {},
     {},
     {"the folder {T}/no does not exist"},
     {}},
    {"{CLI} archive-list --output {T}/no/l.lst {PB}",
     1,
     {},
     {},
     {"the folder {T}/no does not exist"},
     {}},
    {"{CLI} check --output {T}/no/c.txt {PB}", 2, {}, {}, {"the folder {T}/no does not exist"}, {}},
    {"{CLI} graph --files --output {T}/no/g.dot {PB}",
     2,
     {},
     {},
     {"the folder {T}/no does not exist"},
     {}},
    {"{CLI} html --output {T}/no/site {PB}", 1, {}, {}, {"the folder {T}/no does not exist"}, {}},
    {"{CLI} frx PHONEBK.FRX {PB} --output-dir {T}/pics && ls {T}/pics", 0, {"FRX1."}, {}, {}, {}},
    {"{CLI} frx PHONEBK.FRX {PB} --output-dir {T}/no/pics",
     1,
     {},
     {},
     {"error: --output-dir {T}/no/pics: the folder {T}/no does not exist"},
     {}},
    {"{CLI} frx PHONEBK.FRX {PB} --extract {T}/no/pics/; test $? = 1 && test ! -e {T}/no",
     0,
     {},
     {},
     {"the folder {T}/no does not exist"},
     {}},
    {"{CLI} frx PHONEBK.FRX {PB} --output-dir {T}/pics2/ && ls {T}/pics2",
     0,
     {"FRX1."},
     {},
     {},
     {}},
    {"{CLI} html --output {T}/site/ {PB} && ls {T}/site", 0, {"index.html"}, {}, {}, {}},
    // Paths in report text are converted like every other text.
    {"{CLI} report file-list --details 'Projekt Gr\xC3\xB6\xC3\x9F"
     "e/PHONEBK.MAK'",
     0,
     {"Projekt Gr\xC3\xB6\xC3\x9F"
      "e/"},
     {"Gr\xC3\x83\xC2\xB6"},
     {},
     {}},
    {"{CLI} report file-list --details --format rtf --output - 'Projekt Gr\xC3\xB6\xC3\x9F"
     "e/PHONEBK.MAK'",
     0,
     {"Gr\xF6\xDF"
      "e/"},
     {"Gr\xC3\xB6"},
     {},
     {}},
    // Line ends on standard output, as the help states them: LF in every
    // command; a report file keeps CR LF, an RTF report its format's bytes.
    {"{CLI} report summary {PB}", 0, {"Project summary\n"}, {"\r"}, {}, {}},
    {"{CLI} report proc-tree --output - {PB}", 0, {"Call tree\n"}, {"\r"}, {}, {}},
    {"{CLI} report summary --output sum.txt {PB} && grep -c $'Project summary\\r$' sum.txt",
     0,
     {"1\n"},
     {},
     {},
     {}},
    {"{CLI} report dll --format rtf --output - {PB}", 0, {"\\par\r\n"}, {}, {}, {}},
    {"{CLI} dump {PB}", 0, {"{\n"}, {"\r\n"}, {}, {}},
    {"{CLI} super --add {T}/pb.sud report", 0, {"Super Project Report\n"}, {"\r"}, {}, {}},
    {"{CLI} super --add {T}/pb.sud --procedures", 0, {"procedures\n"}, {"\r"}, {}, {}},
    {"{CLI} archive-list {PB}", 0, {"PHONEBK.MAK\n"}, {"\r"}, {}, {}},
    {"{CLI} frx PHONEBK.FRX {PB}", 0, {"Pictures in"}, {"\r"}, {}, {}},
    // A form, a module or a library of the project holds no pictures: its
    // FRX file does, and the error names the project's.
    // A Super Project file that cannot be opened: the error names it.
    {"{CLI} super --open {T}/nothere.sup",
     1,
     {},
     {},
     {"error: {T}/nothere.sup: No such file or directory"},
     {}},
    {"{CLI} frx PHONEBK.BAS {PB}",
     2,
     {},
     {"Pictures in"},
     {"error: frx: PHONEBK.BAS is not an FRX file; the project's FRX files: PHONEBK.frx, "
      "ABOUT.frx.\n"},
     {}},
    {"{CLI} frx phonebk.frm {PB}", 2, {}, {"Pictures in"}, {"is not an FRX file"}, {}},
    {"{CLI} frx USER {PB}",
     2,
     {},
     {"Pictures in"},
     {"error: frx: USER is not an FRX file;"},
     {"Cannot read"}},
    {"{CLI} check {PB}", 0, {}, {"\r"}, {}, {}},
    {"{CLI} graph --files --output - {PB}", 0, {"digraph"}, {"\r"}, {}, {}},
    {"{CLI} --help", 0, {"Usage"}, {"\r"}, {}, {}},
    // --output - in every command that writes a file: the file's own bytes.
    {"{CLI} super-data --output - {PB}",
     0,
     {"Super Project v1.0\r\n", "#START FILES\r\n"},
     {},
     {},
     {}},
    {"{CLI} constants --from CONSTANT.TXT --output - {PB}",
     0,
     {"' Source file: CONSTANT.TXT\r\n"},
     {},
     {},
     {"Now you can remove"}},
    {"{CLI} archive-list --output - {PB}", 0, {"/PHONEBK.MAK\n"}, {"* "}, {}, {}},
    {"{CLI} super --add {T}/pb.sud --output -", 0, {"pb.sud\r\n"}, {"modules"}, {}, {}},
    {"{CLI} graph --files --format svg --output - {PB}", 0, {"<svg"}, {}, {}, {}},
    {"{CLI} html --output - {PB}", 2, {}, {}, {"error: html: --output names a folder"}, {}},
    {"ls -A {T} | grep -cx -- -", 1, {"0\n"}, {}, {}, {}},
    // --styled-rtf implies --format rtf.
    {"{CLI} report dll --styled-rtf --output st.rtf {PB} && head -c 6 st.rtf",
     0,
     {"{\\rtf1"},
     {},
     {},
     {}},
    {"{CLI} report dll --styled-rtf --format write --output st.wri {PB}",
     2,
     {},
     {},
     {"error: report: --styled-rtf"},
     {}},
    // Global options before or after the command; a missing settings file warns.
    {"{BIN} dump {PB} --ini {T}/empty.ini", 0, {"\"ProjectInfo\""}, {}, {}, {"warning"}},
    {"{BIN} --ini {T}/nope.ini report summary {PB}",
     0,
     {"Project summary"},
     {},
     {"warning: --ini {T}/nope.ini: no such settings file"},
     {}},
    {"{BIN} report summary {PB} --ini {T}/nope.ini --strict",
     1,
     {},
     {},
     {"warning: --ini {T}/nope.ini"},
     {}},
    // One spelling per idea, the old names kept.
    {"{CLI} super --add {T}/pb.sud --output {T}/one.sup >/dev/null && {CLI} super --add {T}/pb.sud "
     "--save {T}/two.sup >/dev/null && cmp {T}/one.sup {T}/two.sup && echo same",
     0,
     {"same"},
     {},
     {},
     {}},
    {"{CLI} frx PHONEBK.FRX {PB} --extract {T}/old && ls {T}/old", 0, {"FRX1."}, {}, {}, {}},
    // Inapplicable flags are rejected.
    {"{CLI} report summary --by-type {PB}",
     2,
     {},
     {},
     {"error: report summary: --by-type belongs to the file-list report"},
     {}},
    {"{CLI} report summary --proc Main {PB}", 2, {}, {}, {"error: report summary:"}, {}},
    {"{CLI} super --add {T}/pb.sud --dead-only",
     2,
     {},
     {},
     {"error: super: --dead-only needs --procedures"},
     {}},
    // super report takes --format and --output; super alone prints its usage.
    {"{CLI} super --add {T}/pb.sud report --format rtf --output s.rtf && head -c 6 s.rtf",
     0,
     {"{\\rtf1"},
     {},
     {},
     {}},
    {"{CLI} super --add {T}/pb.sud report", 0, {"Super Project Report"}, {}, {}, {}},
    {"{CLI} super", 0, {"Usage: super", "--add"}, {}, {}, {}},
    // SOURCE_DATE_EPOCH dates .sud files; a malformed value is an error.
    {"SOURCE_DATE_EPOCH=86400 {CLI} super-data --output e.sud {PB} && sed -n 3p e.sud",
     0,
     {"1970-01-02 00:00:00"},
     {},
     {},
     {}},
    {"SOURCE_DATE_EPOCH=tomorrow {CLI} dump {PB}",
     2,
     {},
     {"ProjectInfo"},
     {"error: SOURCE_DATE_EPOCH is \"tomorrow\""},
     {}},
    // dump --relative and the version keys.
    {"{CLI} dump --relative {PB}",
     0,
     {"\"ProjectPath\":\"PHONEBK.MAK\"", "\"Path\":\"PHONEBK.FRM\""},
     {"{EX}"},
     {},
     {}},
    {"{CLI} dump {PB}",
     0,
     {"{\n\"Program\": \"korvalin-cli ", "\n\"LayoutVersion\": 1,\n\"ProjectInfo\""},
     {},
     {},
     {}},
    // --format json for archive-list, super and frx.
    {"{CLI} archive-list --format json {PB}",
     0,
     {"\"Files\"", "\"Selected\": true", "PHONEBK.MAK"},
     {},
     {},
     {}},
    {"{CLI} super --add {T}/pb.sud --format json",
     0,
     {"\"Members\"", "\"Rows\"", "\"Module\": \"PHONEBK.BAS\""},
     {},
     {},
     {}},
    {"{CLI} frx PHONEBK.FRX {PB} --format json",
     0,
     {"\"Pictures\"", "\"Property\": \"Icon\""},
     {" bytes\n"},
     {},
     {}},
    {"{CLI} archive-list --format xml {PB}",
     2,
     {},
     {},
     {"error: archive-list: --format is text or json"},
     {}},
    // A procedure name that three forms have: the first, and a warning that
    // says which and how to name another (MODULE.NAME or FILE.NAME).
    {"{CLI} report proc-details Form_Load {PB}",
     0,
     {"- LoadEntries"},
     {},
     {"warning: report proc-details: 3 files have a procedure Form_Load; this is the one in "
      "PHONEBK.FRM (MODULE.Form_Load or FILE.Form_Load names another).\n"},
     {}},
    {"{CLI} report proc-details frmFind.Form_Load {PB}",
     0,
     {"- CenterForm"},
     {"LoadEntries"},
     {},
     {"warning"}},
    {"{CLI} report proc-tree --proc about.frm.FORM_LOAD {PB}",
     0,
     {"Form_Load", "CenterForm"},
     {"LoadEntries"},
     {},
     {"warning"}},
    {"{CLI} report proc-details nosuch.Form_Load {PB}",
     2,
     {},
     {},
     {"error: report proc-details: no procedure nosuch.Form_Load in the project."},
     {}},
    {"{CLI} graph --procs --from frmAbout.Form_Load --output - {PB}",
     0,
     {"label=\"frmAbout\"", "CenterForm"},
     {"LoadEntries"},
     {},
     {"warning"}},
    {"{CLI} graph --procs --from Form_Load --depth 1 --output - {PB}",
     0,
     {"LoadEntries"},
     {},
     {"warning: graph: 3 files have a procedure Form_Load; this is the one in PHONEBK.FRM"},
     {}},
    {"{CLI} report proc-details CenterForm {PB}", 0, {}, {}, {}, {"warning"}},
};

TEST_F(CliContract, EveryCase) {
  for (const Case& c : kCases) {
    Case expanded = c;
    std::vector<std::string> keep;  // the expanded texts the case points at
    keep.reserve(64);
    auto expand = [&](std::vector<const char*>& list) {
      for (const char*& s : list) {
        keep.push_back(Expand(s));
        s = keep.back().c_str();
      }
    };
    expand(expanded.out_has);
    expand(expanded.out_lacks);
    expand(expanded.err_has);
    expand(expanded.err_lacks);
    std::string out, err;
    const int rc = Run(c.command, out, err);
    Check(expanded, rc, out, err);
  }
}

// Standard output a pipe whose reader has gone: with SIGPIPE ignored the
// failed write is an error and exit 1; by default the quiet 141 stays.
int RunIntoClosedPipe(const std::vector<std::string>& args, bool ignore_sigpipe, std::string& err,
                      const fs::path& err_file) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  close(fds[0]);  // no reader, before the program starts
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t set;
  sigemptyset(&set);
  if (!ignore_sigpipe) sigaddset(&set, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &set);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  struct sigaction old_action {};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_action);  // inherited by the program when not reset
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
  sigaction(SIGPIPE, &old_action, nullptr);
  close(fds[1]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  err = ReadAll(err_file);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CliContract, ClosedPipe) {
  const std::string pb = std::string(KORVALIN_EXAMPLES_DIR) + "/vb3/PHONEBK.MAK";
  const std::string ini = (dir_ / "empty.ini").string();
  struct PipeCase {
    std::vector<std::string> args;
  } cases[] = {
      {{KORVALIN_CLI_PATH, "--ini", ini, "dump", pb}},
      {{KORVALIN_CLI_PATH, "--ini", ini, "report", "summary", pb}},
      {{KORVALIN_CLI_PATH, "--ini", ini, "archive-list", pb}},
      {{KORVALIN_CLI_PATH, "--help"}},
  };
  for (const PipeCase& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() > 3 ? 3 : 1]);
    std::string err;
    EXPECT_EQ(1, RunIntoClosedPipe(c.args, true, err, dir_ / "pipe.err"));
    EXPECT_NE(std::string::npos, err.find("error: ")) << err;
    EXPECT_NE(std::string::npos, err.find("standard output")) << err;
    EXPECT_NE(std::string::npos, err.find("Broken pipe")) << err;
    EXPECT_EQ(141, RunIntoClosedPipe(c.args, false, err, dir_ / "pipe.err"));
  }
}

// Every example a help text gives is a command line the program takes (no
// usage error), run as a user would type it, in a folder holding a copy of
// the samples.
TEST_F(CliContract, EveryHelpExampleRuns) {
  fs::copy(KORVALIN_EXAMPLES_DIR, dir_ / "examples", fs::copy_options::recursive);
  int examples = 0;
  for (const char* command : {"report", "dump", "save-analysis", "super-data", "super", "constants",
                              "archive-list", "frx", "html", "check", "graph"}) {
    std::string help, err;
    ASSERT_EQ(0, Run(std::string("{CLI} ") + command + " --help", help, err)) << command;
    std::istringstream lines(help);
    bool in_examples = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("Example", 0) == 0) {
        in_examples = true;
        continue;
      }
      const std::string program = "  korvalin-cli ";
      if (!in_examples || line.rfind(program, 0) != 0) {
        in_examples = in_examples && !line.empty();
        continue;
      }
      const std::string example = "{CLI} " + line.substr(program.size());
      std::string out;
      const int rc = Run(example, out, err);
      ++examples;
      EXPECT_NE(2, rc) << line << "\n" << err;
    }
  }
  EXPECT_GE(examples, 12);
}

}  // namespace
