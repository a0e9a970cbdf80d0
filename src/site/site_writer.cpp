/*
 * Writes an analysed project as a folder of linked static HTML pages. WriteSite drives the export:
 * it checks the folder, records ownership in a marker file, builds the pages in a temporary folder
 * inside the target and then renames them into place. The Site object carries what the pages
 * share: the page name of each file, the caller index, the bytes written so far and the list of
 * pages that were cut. Source text is escaped from the project's code page, while paths and
 * captured reports are first turned into UTF-8 and then escaped. The index page has to come last,
 * because it lists the pages that hit a size limit.
 */
#include "site/site_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/caller_index.h"
#include "engine/code_page.h"
#include "engine/error_text.h"
#include "engine/liveness.h"
#include "engine/name_indexes.h"
#include "engine/path_routines.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/headless_output_host.h"

namespace korvalin {

namespace fs = std::filesystem;

// ---- Text ---------------------------------------------------------------------

namespace {

// The HTML form of every byte.
const std::array<std::string, 256>& HtmlBytes() {
  // Built once on the first call. The int b is compared instead of the char c where ranges matter,
  // because char may be signed and bytes from 0x80 up would then count as negative.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      switch (c) {
        case '&':
          t[b] = "&amp;";
          break;
        case '<':
          t[b] = "&lt;";
          break;
        case '>':
          t[b] = "&gt;";
          break;
        case '"':
          t[b] = "&quot;";
          break;
        case '\'':
          t[b] = "&#39;";
          break;
        default:
          if ((b < 0x20 && c != '\t' && c != '\n') || b == 0x7F) {
            // These three bytes are U+FFFD in UTF-8. Control characters such as 0x01, and the
            // carriage return too, become this visible replacement; tab and line feed are exempt.
            t[b] = "\xEF\xBF\xBD";
          } else {
            // A byte may grow to several here: 0x80 is the euro sign in Windows-1252 and becomes
            // the three bytes E2 82 AC.
            t[b] = Windows1252ToUtf8(std::string_view(&c, 1), 0xFFFD);
          }
      }
    }
    return t;
  }();
  return table;
}

// The bytes that are the same in the input and in HTML. AppendHtml copies these directly and looks
// up the others, so a character that needs escaping must be excluded here as well as listed in the
// table.
bool IsPlainHtmlByte(unsigned char u) {
  return u >= 0x20 && u < 0x7F && u != '&' && u != '<' && u != '>' && u != '"' && u != '\'';
}

// Text in `code_page` as HTML. Windows-1252 goes byte by byte through the
// table; another page converts each run between the bytes that need
// escaping. Those are all below 0x40, so no run cuts a double-byte character
// (a trail byte is 0x40 or above).
void AppendHtml(std::string& out, std::string_view text, int code_page) {
  const auto& table = HtmlBytes();
  // A code page that is not known is treated as Windows-1252, so the text still comes out as valid
  // HTML.
  if (code_page == kDefaultCodePage || !IsKnownCodePage(code_page)) {
    for (char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if (IsPlainHtmlByte(u)) {
        out.push_back(c);
      } else {
        out += table[u];
      }
    }
    return;
  }
  size_t run = 0;
  // The loop runs one step past the end so that the last run is flushed too. For "a<b", i = 1
  // converts "a", adds "&lt;" and sets run to 2; i = 3 is the end and converts "b".
  for (size_t i = 0; i <= text.size(); ++i) {
    const unsigned char u = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    if (i < text.size() && (IsPlainHtmlByte(u) || u >= 0x80)) continue;
    if (i > run) out += CodePageToUtf8(text.substr(run, i - run), code_page, 0xFFFD);
    if (i < text.size()) out += table[u];
    run = i + 1;
  }
}

// UTF-8 text as HTML: & < > " ' escaped, control characters other than tab
// and line end as U+FFFD.
std::string EscapeUtf8(std::string_view utf8) {
  // Works on single bytes and does no decoding, so the input must be UTF-8 already. Bytes from
  // 0x80 up match no case and are copied, which keeps multi-byte characters whole.
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\n') || u == 0x7F) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// Text that may join a host path (UTF-8) and the project's text, as HTML.
std::string HtmlUtf8(std::string_view text, int code_page = kDefaultCodePage) {
  // The conversion must come before the escaping: EscapeUtf8 would pass bytes of another code page
  // through unchanged and the page would not be valid UTF-8.
  return EscapeUtf8(MixedTextToUtf8(text, code_page));
}

// Two hex digits of the low eight bits: 10 gives "0a" and 255 gives "ff". The leading zero
// matters, since CssColor joins three of these into a six-digit colour.
std::string Hex2(int v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  s.push_back(digits[(v >> 4) & 15]);
  s.push_back(digits[v & 15]);
  return s;
}

std::string CssColor(Rgb c) {
  return "#" + Hex2(c.R) + Hex2(c.G) + Hex2(c.B);
}

// Bytes from 0xC0 up are taken as accented letters, as in Windows-1252. For double-byte pages
// LineReader::Word widens this to everything from 0x80.
bool IsWordByte(unsigned char u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
         u >= 0xC0;
}

// The words drawn as keywords (lower case). Highlighting only: the analysis
// has its own rules for what a word is.
const std::unordered_set<std::string>& Keywords() {
  // AppendPlain folds a word to lower case before looking it up, so an entry with a capital letter
  // would never match.
  static const std::unordered_set<std::string> words = {
      "alias",  "and",     "any",      "append",   "as",     "attribute",  "base",
      "binary", "boolean", "byref",    "byte",     "byval",  "call",       "case",
      "close",  "compare", "const",    "currency", "date",   "declare",    "defint",
      "deflng", "defstr",  "dim",      "do",       "double", "each",       "else",
      "elseif", "empty",   "end",      "enum",     "eqv",    "erase",      "error",
      "event",  "exit",    "explicit", "false",    "for",    "friend",     "function",
      "get",    "global",  "gosub",    "goto",     "if",     "imp",        "implements",
      "in",     "input",   "integer",  "is",       "let",    "lib",        "like",
      "line",   "lock",    "long",     "loop",     "lset",   "me",         "mod",
      "new",    "next",    "not",      "nothing",  "null",   "object",     "on",
      "open",   "option",  "optional", "or",       "output", "paramarray", "preserve",
      "print",  "private", "property", "public",   "put",    "raiseevent", "random",
      "read",   "redim",   "rem",      "resume",   "return", "rset",       "seek",
      "select", "set",     "shared",   "single",   "static", "step",       "stop",
      "string", "sub",     "then",     "to",       "true",   "type",       "typeof",
      "until",  "variant", "wend",     "while",    "with",   "withevents", "write",
      "xor"};
  return words;
}

// How a shown line's bytes are stepped through: in a double-byte page a lead
// byte takes its trail byte along (a trail byte can look like an ASCII
// letter), and every character beyond ASCII counts as a letter of a word.
struct LineReader {
  int page = kDefaultCodePage;
  bool double_byte = false;

  explicit LineReader(int code_page)
      : page(code_page), double_byte(IsDoubleByteCodePage(code_page)) {}
  bool Word(unsigned char u) const { return IsWordByte(u) || (double_byte && u >= 0x80); }
  // Bytes to advance from i: 2 for a lead byte with a trail byte behind it, otherwise 1. A lead
  // byte that ends the line counts as 1, so the step does not leave the line.
  size_t Step(std::string_view line, size_t i) const {
    return double_byte && i + 1 < line.size() &&
                   IsLeadByte(page, static_cast<unsigned char>(line[i]))
               ? 2
               : 1;
  }
};

// Where a shown line's strings and comment are (0-based byte offsets): the
// comment starts at `comment` (npos: none); strings are [first, second).
struct LineLexis {
  size_t comment = std::string::npos;
  std::vector<std::pair<size_t, size_t>> strings;
};

// Finds the strings and the start of the comment in one pass from the left, so an apostrophe
// inside a string does not start a comment and a quote inside a comment does not start a string.
LineLexis ScanLine(const std::string& line, const LineReader& rd) {
  LineLexis lx;
  bool statement_start = true;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == '"') {
      // A string runs to its closing quote or, if there is none, to the end of the line. A doubled
      // quote simply gives two touching strings: "a""b" is stored as [0, 3) and [3, 6), which are
      // drawn alike.
      const size_t from = i++;
      while (i < line.size() && line[i] != '"') ++i;
      if (i < line.size()) ++i;
      lx.strings.emplace_back(from, i);
      statement_start = false;
      continue;
    }
    if (c == '\'') {
      lx.comment = i;
      return lx;
    }
    if (rd.Word(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < line.size() && rd.Word(static_cast<unsigned char>(line[j]))) j += rd.Step(line, j);
      j = std::min(j, line.size());
      // Rem starts a comment only as a whole three-letter word where a statement can begin. In "x
      // = 1: Rem note" the colon sets statement_start again; "Remark" fails the length test.
      if (statement_start && j - i == 3 && FoldLower(line[i]) == 'r' &&
          FoldLower(line[i + 1]) == 'e' && FoldLower(line[i + 2]) == 'm') {
        lx.comment = i;
        return lx;
      }
      // A line label or number does not end the statement start ("10 Rem").
      statement_start = false;
      i = j;
      continue;
    }
    if (c == ':') statement_start = true;
    i += rd.Step(line, i);
  }
  return lx;
}

}  // namespace

std::string HtmlText(std::string_view text, int code_page) {
  std::string out;
  out.reserve(text.size());
  AppendHtml(out, text, code_page);
  return out;
}

namespace {

// The pages every export writes, besides one page per source file.
constexpr const char* kFixedPages[] = {
    "index.html", "procedures.html", "problems.html",  "needless-globals.html",
    "dll.html",   "file-tree.html",  "proc-tree.html", "site.css",
    "site.js"};
// SourcePageName cuts at this length and IsSitePageName refuses longer names, so both must use the
// same value.
constexpr size_t kPageNameChars = 40;  // of the file name in a source page's name

}  // namespace

// Decides which names the export may treat as its own. ReadMarker drops other names, and
// RemoveTempFolder leaves other files alone. A new fixed page must therefore be added to
// kFixedPages, or a later export would not recognise it as a page of the earlier one.
bool IsSitePageName(std::string_view name) {
  for (const char* fixed : kFixedPages)
    if (name == fixed) return true;
  // src<N>-<name>.html
  if (name.size() < 10 || name.substr(0, 3) != "src" || name.substr(name.size() - 5) != ".html")
    return false;
  // Cuts off "src" and ".html", eight characters together: "src12-Main_bas.html" leaves
  // "12-Main_bas". The shortest accepted name is the ten characters of "src1-.html".
  std::string_view rest = name.substr(3, name.size() - 8);
  size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits > 10 || digits >= rest.size() || rest[digits] != '-') return false;
  rest.remove_prefix(digits + 1);
  if (rest.size() > kPageNameChars) return false;
  // Neither a dot nor a slash is let through, so a name taken from a marker file cannot point
  // outside the folder.
  for (char c : rest) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Returns an empty string for a file without a page, and callers test for that. The file number
// keeps names apart when two files share a name or differ only in replaced characters: file 7,
// "Form 1.frm", becomes "src7-Form_1_frm.html".
std::string SourcePageName(const Analysis& a, int32_t file) {
  if (!CanShowHypertext(a, file)) return "";
  std::string name = "src" + std::to_string(file) + "-";
  const std::string base = FileNameOfFile(a, file);
  size_t n = 0;
  for (char c : base) {
    // Counts bytes, not characters. Each byte beyond ASCII turns into one underscore, so the
    // result contains only characters that IsSitePageName accepts.
    if (n++ == kPageNameChars) break;
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    name.push_back(keep ? c : '_');
  }
  return name + ".html";
}

// ---- The folder -----------------------------------------------------------------

namespace {

// WriteSite adds a random ending to this prefix and also finds the leftovers of a stopped export
// by it. IsSitePageName does not accept such a name, so it cannot be mistaken for a page.
constexpr const char* kTempPrefix = ".korvalin-site-tmp-";

std::string SysError(int code) {
  return std::strerror(code);
}

// The marker's file list; false when the file is not a marker.
bool ReadMarker(const fs::path& dir, std::vector<std::string>& names) {
  names.clear();
  std::string bytes;
  if (!ReadWholeFile((dir / kSiteMarkerName).string(), bytes)) return false;
  std::string_view text(bytes);
  size_t pos = 0;
  bool first = true;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // MarkerText ends its lines with CR and LF; the CR is removed so that the comparisons below
    // match. Lines ending in LF alone are read as well.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (first) {
      if (line != kSiteMarkerSignature) return false;
      first = false;
    } else if (IsSitePageName(line)) {
      names.emplace_back(line);
    }
  }
  // An empty file never reached the signature test, so it does not count as a marker. A signature
  // without names is a valid marker with an empty list.
  return !first;
}

std::string MarkerText(const std::vector<std::string>& names) {
  std::string text = std::string(kSiteMarkerSignature) + "\r\n";
  for (const std::string& n : names) text += n + "\r\n";
  return text;
}

bool WriteBytes(const std::string& path, const std::string& bytes, std::string* err) {
  // O_EXCL makes this fail if the path exists, even as a symbolic link, so existing content is not
  // overwritten. Callers write to a fresh temporary folder or unlink the old file first.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (err) *err = WriteErrorText(path, SysError(errno));
    return false;
  }
  size_t done = 0;
  // write() may take only part of the bytes, so the loop goes on from where it stopped. An
  // interruption by a signal is simply tried again.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is saved first because close() may change errno.
      const int e = errno;
      ::close(fd);
      if (err) *err = WriteErrorText(path, SysError(e));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts as well.
  if (::close(fd) != 0) {
    if (err) *err = WriteErrorText(path, SysError(errno));
    return false;
  }
  return true;
}

// Writes the marker beside its temporary copy and renames it into place.
bool WriteMarker(const fs::path& dir, const std::vector<std::string>& names, std::string* err) {
  // The copy lies in the same folder, so rename() replaces the marker in one step, and a stopped
  // export leaves either the old list or the new one, not half of one.
  const fs::path tmp = dir / (std::string(kSiteMarkerName) + ".new");
  ::unlink(tmp.c_str());  // a leftover of a stopped export; never followed as a link
  if (!WriteBytes(tmp.string(), MarkerText(names), err)) return false;
  if (::rename(tmp.c_str(), (dir / kSiteMarkerName).c_str()) != 0) {
    if (err) *err = WriteErrorText((dir / kSiteMarkerName).string(), SysError(errno));
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Removes a temporary folder of ours: its files with page names, then the
// folder itself (which stays when anything else is in it).
void RemoveTempFolder(const fs::path& tmp) {
  std::error_code ec;
  for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsSitePageName(name) && it->is_regular_file(ec)) ::unlink(it->path().c_str());
  }
  ::rmdir(tmp.c_str());
}

}  // namespace

// Accepts a path that does not exist yet, a folder with a marker and an empty folder; in the other
// cases err, which may be null, gets the reason. Nothing is changed on disk.
bool CheckSiteFolder(const std::string& dir, std::string* err) {
  std::error_code ec;
  const fs::path p(dir);
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) return true;  // made by the export
  if (!fs::is_directory(st)) {
    if (err) *err = "Cannot export into " + dir + ": it is not a folder.";
    return false;
  }
  std::vector<std::string> names;
  // The marker is looked for before the test for emptiness, since a folder with an earlier export
  // is not empty.
  if (ReadMarker(p, names)) return true;
  fs::directory_iterator it(p, ec);
  if (ec) {
    if (err) *err = "Cannot read the folder " + dir + ": " + ec.message() + ".";
    return false;
  }
  if (it != fs::directory_iterator()) {
    if (err)
      *err = "The folder " + dir +
             " holds files that are not an exported web site. Choose an empty folder or one "
             "that holds a previous export.";
    return false;
  }
  return true;
}

// ---- Reports as text ---------------------------------------------------------------

namespace {

// The channel's host while a report is captured: the display text is kept,
// messages are noted, questions get their default answer.
class CaptureOutputHost : public HeadlessOutputHost {
 public:
  std::string text;
  std::vector<std::string> messages;

  MsgResult Message(const std::string& t, const std::string&, MsgIcon,
                    MsgButtons buttons) override {
    messages.push_back(t);
    return HeadlessAnswer(buttons);
  }
  // Each call replaces the text, so a report that shows its display more than once leaves the last
  // one.
  void ShowDisplay(int, const std::string& t) override { text = t; }
};

// Runs one report on a channel of its own that is set to the display, so no file, printer or
// dialog of the user is involved. The captured text is still in code_page; ReportPage and
// IndexPage convert it.
template <typename Fn>
CaptureOutputHost CaptureReport(int code_page, Fn&& report) {
  Channel ch;
  ch.Destination = kDestDisplay;
  ch.CodePage = code_page;
  CaptureOutputHost host;
  report(ch, host);
  return host;
}

}  // namespace

// ---- The site ------------------------------------------------------------------------

namespace {

// Works by ids and attributes that the C++ code writes: "q", "qcount", "proclist" and data-n from
// ProceduresPage, data-all from the tree pages. A change of name must be made on both sides.
// Opening the DETAILS ancestors of a target is what makes a link into a collapsed branch work. The
// "q" parameter in the address comes from the search form that Head puts on each page.
constexpr const char* kScript =
    R"JS(// Collapsing trees, opening the branch a link leads to, filtering procedures.
(function () {
  function openTo(id) {
    var e = id ? document.getElementById(id) : null;
    if (!e) return;
    for (var p = e; p; p = p.parentElement) if (p.tagName === 'DETAILS') p.open = true;
    e.scrollIntoView();
    e.classList.add('target');
  }
  function fromHash() { openTo(decodeURIComponent(location.hash.slice(1))); }
  window.addEventListener('hashchange', fromHash);
  document.addEventListener('DOMContentLoaded', function () {
    fromHash();
    document.querySelectorAll('button[data-all]').forEach(function (b) {
      b.addEventListener('click', function () {
        var open = b.getAttribute('data-all') === 'open';
        document.querySelectorAll('details').forEach(function (d) { d.open = open; });
      });
    });
    var q = document.getElementById('q');
    var list = document.getElementById('proclist');
    if (q && list) {
      var items = list.getElementsByTagName('li');
      var count = document.getElementById('qcount');
      var filter = function () {
        var t = q.value.toLowerCase(), shown = 0;
        for (var i = 0; i < items.length; i++) {
          var hit = t === '' || items[i].getAttribute('data-n').indexOf(t) >= 0;
          items[i].hidden = !hit;
          if (hit) shown++;
        }
        if (count) count.textContent = shown + ' shown';
      };
      var timer = 0;
      q.addEventListener('input', function () { clearTimeout(timer); timer = setTimeout(filter, 120); });
      var given = new URLSearchParams(location.search).get('q');
      if (given) { q.value = given; filter(); }
    }
  });
})();
)JS";

std::string StyleSheet(const HypertextColors& colors) {
  std::string css = R"CSS(body{font-family:sans-serif;margin:0;background:#ffffe0;color:#000}
nav{background:#c0c0c0;padding:.4em .8em;border-bottom:1px solid #808080;position:sticky;top:0;z-index:1}
nav a{margin-right:1em}
nav form{display:inline;float:right}
main{padding:.5em 1em}
h1{font-size:1.4em}h2{font-size:1.1em;margin:.2em 0}
table.list{border-collapse:collapse}
table.list td,table.list th{padding:.1em .6em;border-bottom:1px solid #ddd;text-align:left}
td.n{text-align:right}
pre{font-family:"DejaVu Sans Mono",monospace;font-size:13px;margin:0}
pre.report{background:#fff;border:1px solid #c0c0c0;padding:.5em;overflow-x:auto}
section.rec{display:grid;grid-template-columns:minmax(0,1fr) 18em;gap:.8em;border-top:1px solid #c0c0c0;padding:.5em 0}
section.rec>header{grid-column:1/3}
pre.code{background:#fff;border:1px solid #c0c0c0;padding:.3em;overflow-x:auto}
pre.code a{color:inherit}
.ln{color:#808080;user-select:none}
aside{font-size:.85em}
aside ul{margin:.2em 0 .6em 1.2em;padding:0}
.tag{font-size:.8em;padding:0 .4em;border:1px solid #808080;border-radius:3px;margin-left:.5em}
.tag.dead{background:#ffd0d0}
.meta{font-size:.85em;color:#404040}
.note{background:#fff0c0;border:1px solid #c0a000;padding:.3em .6em;margin:.5em 0}
.k,pre.code b{font-weight:bold}pre.code i{color:#808080;font-style:italic}.s{color:#800000}
details{margin-left:1.2em}summary{cursor:pointer}
.leaf{margin-left:2.4em}
.tree>details,.tree>.leaf{margin-left:0}
.rep{font-size:.85em}
.target{background:#ffff80}
[id]{scroll-margin-top:3em}
ul#proclist{list-style:none;padding:0;columns:22em}
.dim{color:#606060}
)CSS";
  // One rule for each link type; AppendCode gives its links the matching class "t" plus the type
  // number.
  for (int t = 0; t < kListedTextTypes; ++t) {
    css += ".code .t" + std::to_string(t) + "{color:" + CssColor(PaletteColor(colors.Color[t])) +
           ";text-decoration:" + (colors.Underline[t] ? "underline" : "none") + "}";
    // text-decoration replaces the whole earlier value, so a type that is underlined must name the
    // underline again next to the strike-through.
    if (colors.StrikeOutDead)
      css += ".code .t" + std::to_string(t) + ".dead{text-decoration:" +
             (colors.Underline[t] ? "underline line-through" : "line-through") + "}";
  }
  // Strikes out dead names in lists and trees. Inside code blocks the ".code .tN" rules are more
  // specific and win, so there StrikeOutDead decides.
  css += "\nspan.dead,a.dead{text-decoration-line:line-through}\n";
  return css;
}

// The state of one export and the writers of its pages. It refers to the analysis and the options
// without copying them, so both must outlive it. The vectors by file are indexed from 1, like the
// analysis tables, with entry 0 left empty.
struct Site {
  Site(Analysis& analysis, const SiteOptions& options, fs::path folder)
      : a(analysis),
        code_page(analysis.ProjectInfo.CodePage),
        opt(options),
        dir(std::move(folder)) {}

  Analysis& a;
  int code_page;  // the project's code page, which its text is in
  const SiteOptions& opt;
  fs::path dir;
  fs::path tmp;
  const LookupIndexes* idx = nullptr;
  std::vector<std::string> page_of_file;      // by file
  CallerIndex callers;
  std::vector<std::string> written;           // page names, in writing order
  int64_t bytes = 0;
  bool cut = false;
  std::vector<std::string> cut_pages;
  std::string err;
  SiteProgress* progress = nullptr;
  int64_t steps_done = 0, steps_total = 0;

  // The page budget left for a page: its own limit and what the site has left.
  int64_t PageBudget() const {
    // With a page limit of 1000 bytes, a site limit of 5000 and 4700 already written, 300 are
    // left. The budget is tested between entries, so pages can run somewhat over it and the
    // difference can turn negative; the lower bound of 0 covers that.
    return std::max<int64_t>(0, std::min(opt.MaxPageBytes, opt.MaxBytes - bytes));
  }

  // A name enters the list only after its file was written in full. WriteSite later moves exactly
  // the files in this list.
  bool Write(const std::string& name, const std::string& content) {
    if (!WriteBytes((tmp / name).string(), content, &err)) return false;
    written.push_back(name);
    bytes += static_cast<int64_t>(content.size());
    return true;
  }

  // Counts one finished step and reports it. False means that the user wants to stop; without a
  // progress object the export runs on.
  bool Step() {
    ++steps_done;
    return !progress || progress->Step(steps_done, steps_total);
  }

  // The href of a record's section ("" when it has no page); `from_file` is
  // the file of the page the link is on.
  std::string RecordHref(int32_t proc, int32_t from_file) const {
    // DLL procedures have no section of their own, so a link to "#p" plus their number would lead
    // nowhere. ProcHref first maps them to the record with their Declare.
    if (!ValidProc(a, proc) || a.Procs[proc].IsDLL) return "";
    const int32_t f = a.Procs[proc].FileIdx;
    if (!ValidFile(a, f) || page_of_file[f].empty()) return "";
    const std::string anchor = "#p" + std::to_string(proc);
    // Within the same page the anchor is enough: "#p12" instead of "src3-Main_bas.html#p12". Pages
    // that are not source pages pass -1 as from_file, which matches no file, and so get the long
    // form.
    return f == from_file ? anchor : page_of_file[f] + anchor;
  }

  // The href of a procedure: its section, or for a DLL procedure the
  // declarations section with its Declare.
  std::string ProcHref(int32_t proc, int32_t from_file) const {
    if (!ValidProc(a, proc)) return "";
    HyperLink link;
    link.Kind = LinkTarget::Procedure;
    link.Target = proc;
    return RecordHref(LinkDestination(a, link), from_file);
  }

  std::string Html(std::string_view text) const { return HtmlText(text, code_page); }

  std::string FileName(int32_t file) const { return Html(FileNameOfFile(a, file)); }

  // The title is written as it is, so the caller must pass it as HTML. The project name is escaped
  // here.
  void Head(std::string& out, const std::string& title) const {
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>";
    out += title;
    out += " - ";
    out += HtmlUtf8(FileNameOf(a.ProjectInfo.ProjectPath));
    out +=
        "</title>\n<meta name=\"viewport\" content=\"width=device-width\">\n<link "
        "rel=\"stylesheet\" href=\"site.css\">\n<script "
        "src=\"site.js\"></script>\n</head>\n<body>\n"
        "<nav><a href=\"index.html\">Project</a><a href=\"procedures.html\">Procedures</a>"
        "<a href=\"problems.html\">Problems</a><a href=\"needless-globals.html\">Needless "
        "globals</a><a href=\"dll.html\">DLLs</a><a href=\"file-tree.html\">File call tree</a>"
        "<a href=\"proc-tree.html\">Procedure call tree</a>"
        "<form action=\"procedures.html\"><input name=\"q\" placeholder=\"Find procedure\" "
        "size=\"16\"></form></nav>\n<main>\n";
  }
  static void Foot(std::string& out) { out += "</main>\n</body></html>\n"; }

  void CutNote(std::string& out, const std::string& what) {
    out += "<p class=\"note\">" + what + " This page reached its limit of " +
           std::to_string(opt.MaxPageBytes) + " bytes (the site's limit is " +
           std::to_string(opt.MaxBytes) + " bytes).</p>\n";
    // Remembered for the index page and the result. The caller adds the page's name to cut_pages
    // itself, because this function does not know it.
    cut = true;
  }

  // ---- Source pages ----

  void AppendProcLink(std::string& out, int32_t p, int32_t from_file) const {
    const ProcRecord& rec = a.Procs[p];
    const std::string href = ProcHref(p, from_file);
    const std::string name = Html(ProcedureDisplayName(rec));
    std::string title = Html(ProcKindWord(rec) + " " + rec.Name);
    if (rec.FileIdx != from_file) title += " / File: " + FileName(rec.FileIdx);
    // DLL procedures are not marked dead, even when they are not live.
    const char* dead = !rec.IsLive && !rec.IsDLL ? " class=\"dead\"" : "";
    if (href.empty()) {
      out += "<span title=\"" + title + "\"" + dead + ">" + name + "</span>";
    } else {
      out += "<a href=\"" + href + "\" title=\"" + title + "\"" + dead + ">" + name + "</a>";
    }
    if (rec.FileIdx != from_file)
      out += " <span class=\"dim\">" + FileName(rec.FileIdx) + "</span>";
  }

  void AppendProcList(std::string& out, const char* heading, std::span<const int32_t> procs,
                      int32_t from_file) const {
    out += "<b>";
    out += heading;
    out += "</b>";
    if (procs.empty()) {
      out += "<br><span class=\"dim\">none</span><br>\n";
      return;
    }
    out += "<ul>";
    size_t n = 0;
    for (int32_t p : procs) {
      // Tested before an entry is written, so a list of exactly kSiteListLimit entries is shown
      // whole and gets no "more" line.
      if (n == kSiteListLimit) {
        out += "<li class=\"dim\">... and " + std::to_string(procs.size() - n) + " more</li>";
        break;
      }
      if (!ValidProc(a, p)) continue;
      out += "<li>";
      AppendProcLink(out, p, from_file);
      out += "</li>";
      ++n;
    }
    out += "</ul>\n";
  }

  // Lists the entries from..to of a table, both ends included. An empty range writes nothing, not
  // even the heading, unlike AppendProcList, which says "none".
  void AppendIdentList(std::string& out, const char* heading, const std::vector<IdentRec>& table,
                       int32_t from, int32_t to) const {
    if (from <= 0 || to < from) return;
    out += "<b>";
    out += heading;
    out += "</b><ul>";
    size_t n = 0;
    for (int32_t i = from; i <= to && i < static_cast<int32_t>(table.size()); ++i, ++n) {
      if (n == kSiteListLimit) {
        // The rest includes entry i itself: stopping at 16 in a range that ends at 20 leaves 20 -
        // 16 + 1 = 5.
        out += "<li class=\"dim\">... and " + std::to_string(to - i + 1) + " more</li>";
        break;
      }
      const IdentRec& id = table[static_cast<size_t>(i)];
      const bool dead = IsDeadIdent(id);
      out += std::string("<li><span") + (dead ? " class=\"dead\"" : "") + " title=\"" +
             Html(DeclarationText(a, id)) + "\">" + Html(id.Name) + "</span>";
      if (dead) out += " <span class=\"tag dead\">dead</span>";
      out += "</li>";
    }
    out += "</ul>\n";
  }

  // Turns each pair of ampersands into one, as the texts from DescribeLink are passed through
  // here: "a&&b" becomes "a&b", and a single ampersand stays. It must run before the HTML
  // escaping, which writes ampersands of its own.
  static std::string Undouble(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      out.push_back(s[i]);
      if (s[i] == '&' && i + 1 < s.size() && s[i + 1] == '&') ++i;
    }
    return out;
  }

  // Plain text of a line between links, with keywords (<b>), strings and
  // comments (<i>): short tags, since they are the most frequent markup.
  void AppendPlain(std::string& out, const std::string& line, size_t from, size_t to,
                   const LineLexis& lx, const LineReader& rd) const {
    // Draws the bytes [from, to) of the line, while the offsets in lx count from the start of the
    // line. That way a string or comment that a link interrupts keeps its style in the next piece.
    size_t i = from;
    size_t si = 0;
    while (i < to) {
      if (lx.comment != std::string::npos && i >= lx.comment) {
        out += "<i>";
        AppendHtml(out, std::string_view(line).substr(i, to - i), code_page);
        out += "</i>";
        return;
      }
      while (si < lx.strings.size() && lx.strings[si].second <= i) ++si;
      if (si < lx.strings.size() && lx.strings[si].first <= i) {
        // The string may go on behind the link that starts at "to". The next call begins inside
        // it, and the test for first <= i picks it up again.
        const size_t end = std::min(lx.strings[si].second, to);
        out += "<span class=\"s\">";
        AppendHtml(out, std::string_view(line).substr(i, end - i), code_page);
        out += "</span>";
        i = end;
        continue;
      }
      // Up to the next string or comment.
      size_t stop = to;
      if (si < lx.strings.size()) stop = std::min(stop, lx.strings[si].first);
      if (lx.comment != std::string::npos) stop = std::min(stop, std::max(lx.comment, i));
      while (i < stop) {
        const unsigned char u = static_cast<unsigned char>(line[i]);
        if (rd.Word(u)) {
          size_t j = i;
          while (j < stop && rd.Word(static_cast<unsigned char>(line[j]))) j += rd.Step(line, j);
          j = std::min(j, stop);
          // A link can split a word, so the neighbouring bytes of the whole line are checked, not
          // just those of this piece. The piece "For" of "Format" is therefore not drawn as a
          // keyword.
          const bool starts_word = i == 0 || !rd.Word(static_cast<unsigned char>(line[i - 1]));
          std::string lower = line.substr(i, j - i);
          for (char& c : lower) c = FoldLower(c);
          if (starts_word && (j >= line.size() || !rd.Word(static_cast<unsigned char>(line[j]))) &&
              Keywords().count(lower)) {
            out += "<b>";
            AppendHtml(out, std::string_view(line).substr(i, j - i), code_page);
            out += "</b>";
          } else {
            AppendHtml(out, std::string_view(line).substr(i, j - i), code_page);
          }
          i = j;
        } else {
          size_t j = i;
          while (j < stop && !rd.Word(static_cast<unsigned char>(line[j]))) j += rd.Step(line, j);
          j = std::min(j, stop);
          AppendHtml(out, std::string_view(line).substr(i, j - i), code_page);
          i = j;
        }
      }
    }
  }

  void AppendCode(std::string& out, const HyperPage& page, int32_t file) const {
    out += "<pre class=\"code\">";
    const LineReader rd(code_page);
    const int width = static_cast<int>(std::to_string(page.FirstLine + page.Lines.size()).size());
    for (size_t li = 0; li < page.Lines.size(); ++li) {
      const std::string& line = page.Lines[li];
      std::string num = std::to_string(page.FirstLine + static_cast<int32_t>(li));
      out += "<span class=\"ln\">";
      out.append(static_cast<size_t>(std::max(0, width - static_cast<int>(num.size()))), ' ');
      out += num + " </span>";
      const LineLexis lx = ScanLine(line, rd);
      auto [from, to] = page.LinksOfLine(static_cast<int32_t>(li) + 1);
      size_t col = 0;
      for (size_t k = from; k < to; ++k) {
        const HyperLink& link = page.Links[k];
        // Columns count from 1 and offsets from 0. The clamps here and below keep a column of 0, a
        // negative length or an end behind the line within the text.
        const size_t start = static_cast<size_t>(std::max(link.Column - 1, 0));
        const size_t end =
            std::min(line.size(), start + static_cast<size_t>(std::max(link.Length, 0)));
        // Skips a link that overlaps the one before it or covers nothing. Without this, text would
        // be written twice and the tags could nest wrongly.
        if (start < col || start >= end) continue;
        AppendPlain(out, line, col, start, lx, rd);
        const LinkTexts texts = DescribeLink(a, link, LinkWord(page, link), file);
        std::string title = Undouble(texts.Descr);
        const std::string where = Undouble(texts.File);
        if (!where.empty()) title += title.empty() ? where : " / " + where;
        // A link without a page to lead to becomes a span with the same class and tooltip, so
        // colour and description remain.
        const std::string href = RecordHref(LinkDestination(a, link), file);
        std::string cls = "t" + std::to_string(link.Type);
        if (link.Dead) cls += " dead";
        out += href.empty() ? "<span" : "<a href=\"" + href + "\"";
        out += " class=\"" + cls + "\"";
        if (!title.empty()) out += " title=\"" + Html(title) + "\"";
        out += ">";
        AppendHtml(out, std::string_view(line).substr(start, end - start), code_page);
        out += href.empty() ? "</span>" : "</a>";
        col = end;
      }
      AppendPlain(out, line, col, line.size(), lx, rd);
      out += "\n";
    }
    out += "</pre>\n";
  }

  bool SourcePage(int32_t f) {
    std::string out;
    const std::string fname = FileName(f);
    Head(out, fname);
    out +=
        "<h1>" + fname + " <span class=\"dim\">" + Html(FileDisplayName(a, f)) + "</span></h1>\n";
    out += "<p class=\"meta\">" + HtmlUtf8(a.Files[f].Path, code_page) + " &middot; " +
           std::to_string(a.Files[f].CodeLines) + " code lines</p>\n";
    // The records of the file, as a table of contents first.
    std::vector<int32_t> records;
    // The records of a file lie together in the table, so the walk ends at the first one of
    // another file. DLL procedures are skipped but do not end it.
    for (int32_t p = a.Files[f].FirstProc; ValidProc(a, p) && a.Procs[p].FileIdx == f; ++p)
      if (!a.Procs[p].IsDLL) records.push_back(p);
    out += "<details><summary>Contents (" + std::to_string(records.size()) + ")</summary><ul>";
    for (int32_t p : records) {
      out += "<li><a href=\"#p" + std::to_string(p) + "\"";
      if (!a.Procs[p].IsLive && !a.Procs[p].IsDeclarations) out += " class=\"dead\"";
      out += ">" + Html(ProcedureDisplayName(a.Procs[p])) + "</a></li>";
    }
    out += "</ul></details>\n";

    const int64_t budget = PageBudget();
    bool page_cut = false;
    SourceText text;
    for (int32_t p : records) {
      const ProcRecord& rec = a.Procs[p];
      out += "<section class=\"rec\" id=\"p" + std::to_string(p) + "\"><header><h2>";
      if (rec.IsDeclarations) {
        out += Html(ProcedureDisplayName(rec));
      } else {
        out += "<span class=\"k\">" + Html(ProcKindWord(rec)) + "</span> " + Html(rec.Name);
      }
      if (!rec.IsDeclarations) {
        out += rec.IsGlobal ? " <span class=\"tag\">public</span>"
                            : " <span class=\"tag\">private</span>";
        if (!rec.IsLive) out += " <span class=\"tag dead\">dead</span>";
      }
      out += "</h2>";
      if (!rec.IsDeclarations) {
        out += "<div class=\"meta\">line " + std::to_string(rec.StartLine) + ", " +
               std::to_string(rec.LineCount) + " lines, complexity " +
               std::to_string(rec.Complexity) + ", loop depth " + std::to_string(rec.MaxLoopDepth) +
               "</div>";
      }
      out += "</header>\n<div>";
      // Only the code is dropped once the budget is used up. Headings, anchors and side lists are
      // still written for the remaining records, so links from other pages keep their targets.
      if (!page_cut && static_cast<int64_t>(out.size()) >= budget) {
        page_cut = true;
        CutNote(out, "The code of this and the following sections is not shown.");
      }
      if (!page_cut) {
        const HyperPage page = BuildHyperPage(a, idx, p, Highlight{}, &text);
        if (page.ReadFailed) {
          out += "<p class=\"note\">The file could not be read.</p>";
        } else {
          AppendCode(out, page, f);
        }
      }
      out += "</div>\n<aside>";
      if (rec.IsDeclarations) {
        // The last index is first + count - 1: 4 entries from 21 on are 21 to 24. A count of 0
        // puts the end before the start, and nothing is listed.
        AppendIdentList(out, "Module-level variables and constants", a.GlobalIdents,
                        a.Files[f].FirstModuleIdent,
                        a.Files[f].FirstModuleIdent + a.Files[f].ModuleIdentCount - 1);
      } else {
        AppendProcList(out, "Called by", callers.Of(p), f);
        AppendProcList(out, "Calls", rec.Calls, f);
        AppendIdentList(out, "Parameters and locals", a.LocalIdents, rec.FirstLocal, rec.LastLocal);
      }
      out += "</aside></section>\n";
    }
    if (page_cut) cut_pages.push_back(page_of_file[f]);
    Foot(out);
    return Write(page_of_file[f], out);
  }

  // ---- Report pages ----

  bool ReportPage(const std::string& name, const std::string& title, const CaptureOutputHost& cap) {
    std::string out;
    Head(out, title);
    out += "<h1>" + title + "</h1>\n";
    for (const std::string& m : cap.messages)
      out += "<p class=\"note\">" + HtmlUtf8(m, code_page) + "</p>\n";
    std::string text = cap.text;
    const int64_t budget = PageBudget();
    bool page_cut = false;
    if (static_cast<int64_t>(text.size()) > budget) {
      // Cuts behind the last line end within the budget, so no line is shown in part. If even the
      // first line is too long, nothing of the report remains.
      size_t end = text.rfind('\n', static_cast<size_t>(budget));
      text.resize(end == std::string::npos ? 0 : end + 1);
      page_cut = true;
    }
    std::string plain;
    plain.reserve(text.size());
    // The carriage returns must go before the escaping, since EscapeUtf8 would turn each of them
    // into U+FFFD.
    for (char c : text)
      if (c != '\r') plain.push_back(c);
    out += "<pre class=\"report\">";
    out += EscapeUtf8(ReportTextToUtf8(plain, code_page, 0xFFFD));
    out += "</pre>\n";
    if (page_cut) {
      CutNote(out, "The rest of the report is not shown.");
      cut_pages.push_back(name);
    }
    Foot(out);
    return Write(name, out);
  }

  // ---- Trees ----

  // One tree over nodes (procedures or files), written depth first with an
  // explicit stack: a node is expanded where it first occurs; a later
  // occurrence links to it, and a call back into the path is marked
  // recursive.
  struct TreeMarks {
    // Shared by all the roots of one page, so a node that was expanded under an earlier root is
    // only linked under a later one. The prefix keeps the ids of file nodes and procedure nodes
    // apart; both vectors are indexed by node and need one entry more than the highest number.
    const char* id_prefix;
    std::vector<char> seen;
    std::vector<char> on_path;
  };

  template <typename Children, typename Label>
  void WriteTree(std::string& out, int64_t budget, bool& tree_cut, TreeMarks& marks, int32_t root,
                 Children&& children, Label&& label) {
    struct Frame {
      int32_t node;
      size_t next;
    };
    std::vector<Frame> stack;
    // A node whose children are all outside the table is written as a leaf, not as a branch that
    // opens on nothing.
    auto valid_children = [&](int32_t n) {
      const std::vector<int32_t>& c = children(n);
      for (int32_t x : c)
        if (x > 0 && static_cast<size_t>(x) < marks.seen.size()) return true;
      return false;
    };
    // Writes one occurrence; true when it was opened (children follow).
    auto open = [&](int32_t n, int32_t parent, int depth) -> bool {
      const std::string id = marks.id_prefix + std::to_string(n);
      // This test must come before the one for seen, because a node on the path is seen as well.
      // With A calling B and B calling A, the inner A is marked recursive; a C that calls B later
      // gets "(shown above)".
      if (marks.on_path[static_cast<size_t>(n)]) {
        out += "<div class=\"leaf\">" + label(n, parent) + " <a class=\"rep\" href=\"#" + id +
               "\">&lt;recursive call&gt;</a></div>\n";
        return false;
      }
      if (marks.seen[static_cast<size_t>(n)]) {
        out += "<div class=\"leaf\">" + label(n, parent) + " <a class=\"rep\" href=\"#" + id +
               "\">(shown above)</a></div>\n";
        return false;
      }
      if (!valid_children(n)) {
        marks.seen[static_cast<size_t>(n)] = 1;
        out += "<div class=\"leaf\" id=\"" + id + "\">" + label(n, parent) + "</div>\n";
        return false;
      }
      // The node is not marked as seen here and gets no id, so a later occurrence nearer to a root
      // can still be expanded and become the target of the links.
      if (depth >= kSiteTreeDepthLimit) {
        out += "<div class=\"leaf\">" + label(n, parent) +
               " <span class=\"dim\">(deeper levels not shown)</span></div>\n";
        return false;
      }
      marks.seen[static_cast<size_t>(n)] = 1;
      marks.on_path[static_cast<size_t>(n)] = 1;
      out += "<details id=\"" + id + "\"><summary>" + label(n, parent) + "</summary>\n";
      return true;
    };
    if (tree_cut) return;
    if (open(root, 0, 0)) stack.push_back({root, 0});
    while (!stack.empty()) {
      // Refers into the vector and becomes invalid with the push_back at the end of the round, so
      // nothing may use it after that.
      Frame& top = stack.back();
      const std::vector<int32_t>& c = children(top.node);
      // Once the budget is reached, the rounds that follow only close branches and empty the
      // stack, so each opened details element still gets its end tag.
      if (static_cast<int64_t>(out.size()) >= budget) tree_cut = true;
      if (tree_cut || top.next >= c.size()) {
        marks.on_path[static_cast<size_t>(top.node)] = 0;
        out += "</details>\n";
        stack.pop_back();
        continue;
      }
      const int32_t child = c[top.next++];
      if (child <= 0 || static_cast<size_t>(child) >= marks.seen.size()) continue;
      const int32_t parent = top.node;
      // The stack size is the depth of the child: with only the root on it, the child is at depth
      // 1.
      if (open(child, parent, static_cast<int>(stack.size()))) stack.push_back({child, 0});
    }
  }

  bool FileTreePage() {
    std::string out;
    Head(out, "File call tree");
    out +=
        "<h1>File call tree</h1>\n<p><button data-all=\"open\">Expand all</button> "
        "<button data-all=\"close\">Collapse all</button></p>\n<div class=\"tree\">\n";
    TreeMarks marks{"tf", std::vector<char>(static_cast<size_t>(a.FileCount) + 1, 0),
                  std::vector<char>(static_cast<size_t>(a.FileCount) + 1, 0)};
    const int64_t budget = PageBudget();
    bool tree_cut = false;
    static const std::vector<int32_t> none;
    auto children = [&](int32_t f) -> const std::vector<int32_t>& { return a.Files[f].Uses; };
    auto label = [&](int32_t f, int32_t) {
      const std::string name = Html(FileDisplayName(a, f));
      const std::string& page = page_of_file[static_cast<size_t>(f)];
      return page.empty() ? name : "<a href=\"" + page + "\">" + name + "</a>";
    };
    // Each source file is a root in turn. One that already appeared below an earlier file comes
    // out as a single line that links there.
    for (int32_t f = 1; f <= a.FileCount && !tree_cut; ++f)
      if (a.Files[f].IsSource) WriteTree(out, budget, tree_cut, marks, f, children, label);
    out += "</div>\n";
    if (tree_cut) {
      CutNote(out, "The tree is cut here.");
      cut_pages.push_back("file-tree.html");
    }
    Foot(out);
    return Write("file-tree.html", out);
  }

  bool ProcTreePage() {
    std::string out;
    Head(out, "Procedure call tree");
    out +=
        "<h1>Procedure call tree</h1>\n<p><button data-all=\"open\">Expand all</button> "
        "<button data-all=\"close\">Collapse all</button></p>\n<div class=\"tree\">\n";
    TreeMarks marks{"tp", std::vector<char>(static_cast<size_t>(a.ProcCount) + 1, 0),
                  std::vector<char>(static_cast<size_t>(a.ProcCount) + 1, 0)};
    const int64_t budget = PageBudget();
    bool tree_cut = false;
    // The calls without declaration records and without numbers outside the table. DLL procedures
    // stay in, so they appear as callees although they are not roots below. WriteTree works on
    // references to these vectors, so they must not change while it runs.
    std::vector<std::vector<int32_t>> calls(static_cast<size_t>(a.ProcCount) + 1);
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      for (int32_t c : a.Procs[p].Calls)
        if (c > 0 && c <= a.ProcCount && !a.Procs[c].IsDeclarations)
          calls[static_cast<size_t>(p)].push_back(c);
    auto children = [&](int32_t p) -> const std::vector<int32_t>& {
      return calls[static_cast<size_t>(p)];
    };
    auto label = [&](int32_t p, int32_t parent) {
      const ProcRecord& rec = a.Procs[p];
      std::string name = Html(ProcedureDisplayName(rec));
      const std::string href = ProcHref(p, -1);
      std::string s = href.empty() ? name
                                   : "<a href=\"" + href + "\"" +
                                         (!rec.IsLive && !rec.IsDLL ? " class=\"dead\"" : "") +
                                         ">" + name + "</a>";
      // The file is named only where it differs from the caller's file, which keeps calls within
      // one file short.
      const int32_t parent_file = parent > 0 ? a.Procs[parent].FileIdx : 0;
      if (rec.FileIdx != parent_file)
        s += " <span class=\"dim\">(" + Html(FileDisplayName(a, rec.FileIdx)) + ")</span>";
      return s;
    };
    int32_t previous_file = -1;
    for (int32_t p = 1; p <= a.ProcCount && !tree_cut; ++p) {
      if (a.Procs[p].IsDeclarations || a.Procs[p].IsDLL) continue;
      // Opens a new group whenever the file changes, after closing the one before it. This relies
      // on the procedures of a file being next to each other in the table.
      if (a.Procs[p].FileIdx != previous_file) {
        if (previous_file >= 0) out += "</details>\n";
        previous_file = a.Procs[p].FileIdx;
        out += "<details open><summary><b>" + Html(FileDisplayName(a, previous_file)) +
               "</b></summary>\n";
      }
      // A root has parent 0. Passing the root itself instead makes the files equal, so the name in
      // the group heading is not repeated on each root.
      WriteTree(out, budget, tree_cut, marks, p, children,
                [&](int32_t n, int32_t parent) { return label(n, parent == 0 ? p : parent); });
    }
    if (previous_file >= 0) out += "</details>\n";
    out += "</div>\n";
    if (tree_cut) {
      CutNote(out, "The tree is cut here.");
      cut_pages.push_back("proc-tree.html");
    }
    Foot(out);
    return Write("proc-tree.html", out);
  }

  // ---- Procedures and index ----

  bool ProceduresPage() {
    std::string out;
    Head(out, "Procedures");
    std::vector<int32_t> procs;
    for (int32_t p = 1; p <= a.ProcCount; ++p)
      if (!a.Procs[p].IsDeclarations && !a.Procs[p].IsDLL) procs.push_back(p);
    // Sorts without regard to case. The sort is stable, so procedures of the same name in several
    // files keep the order of the table.
    std::stable_sort(procs.begin(), procs.end(), [&](int32_t x, int32_t y) {
      return CompareNoCase(a.Procs[x].Name, a.Procs[y].Name) < 0;
    });
    out +=
        "<h1>Procedures</h1>\n<p><input id=\"q\" type=\"search\" placeholder=\"Procedure name\" "
        "autofocus> <span id=\"qcount\" class=\"dim\">" +
        std::to_string(procs.size()) + " procedures</span></p>\n<ul id=\"proclist\">\n";
    const int64_t budget = PageBudget();
    bool page_cut = false;
    for (int32_t p : procs) {
      if (static_cast<int64_t>(out.size()) >= budget) {
        page_cut = true;
        break;
      }
      // The script lowers what the user types and searches this attribute for it, so the name has
      // to be stored in lower case.
      const std::string lower = LowerCase(ProcedureDisplayName(a.Procs[p]));
      out += "<li data-n=\"" + Html(lower) + "\">";
      AppendProcLink(out, p, -1);
      if (!a.Procs[p].IsLive) out += " <span class=\"tag dead\">dead</span>";
      out += "</li>\n";
    }
    out += "</ul>\n";
    if (page_cut) {
      CutNote(out, "The list is cut here.");
      cut_pages.push_back("procedures.html");
    }
    Foot(out);
    return Write("procedures.html", out);
  }

  bool IndexPage(const CaptureOutputHost& summary) {
    std::string out;
    Head(out, "Project");
    out += "<h1>" + HtmlUtf8(FileNameOf(a.ProjectInfo.ProjectPath));
    if (!Trim(a.ProjectInfo.Title).empty()) out += " &middot; " + Html(Trim(a.ProjectInfo.Title));
    out += "</h1>\n";
    if (a.AnalysisPhase < 2)
      out += "<p class=\"note\">The analysis is not complete; the pages show what is known.</p>\n";
    // The earlier pages have filled cut_pages by now. This page itself is not held to a budget.
    if (cut) {
      out += "<p class=\"note\">Some pages reached their size limit (" +
             std::to_string(opt.MaxPageBytes) + " bytes a page, " + std::to_string(opt.MaxBytes) +
             " bytes in all) and are cut where they say so:";
      for (const std::string& p : cut_pages) out += " <a href=\"" + p + "\">" + p + "</a>";
      out += "</p>\n";
    }
    int32_t binary = 0;
    for (int32_t f = 1; f <= a.FileCount; ++f) binary += a.Files[f].SavedAsBinary ? 1 : 0;
    // The label is written as HTML without escaping, which is why the callers spell out "&amp;".
    auto row = [&](const char* label, int64_t v, const char* unit = "") {
      out += std::string("<tr><th>") + label + "</th><td class=\"n\">" + std::to_string(v) + unit +
             "</td></tr>";
    };
    out += "<table class=\"list\">";
    row("Files:", a.FileCount);
    row("Binary files:", binary);
    row("Source files:", a.ProjectInfo.ModuleCount);
    row("Source lines:", a.TotalLines);
    row("Source size:", a.TotalBytes / 1024, " kB");
    row("Procedures:", a.ProcCount);
    row("Non-local vars &amp; consts:", a.GlobalIdentCount);
    row("Local vars &amp; consts:", a.LocalIdentCount);
    row("Var &amp; const references:", a.RefCount);
    out +=
        "</table>\n<h2>Files</h2>\n<table "
        "class=\"list\"><tr><th>File</th><th>Date</th><th>Size</th>"
        "<th>Format</th><th>Code lines</th><th>Procedures</th><th>Dead</th></tr>\n";
    // The second vector is copied from the first while that still holds only zeros. The loop below
    // counts per file and leaves out declaration records and DLL procedures.
    std::vector<int32_t> procs(static_cast<size_t>(a.FileCount) + 1, 0), dead(procs);
    for (int32_t p = 1; p <= a.ProcCount; ++p) {
      const ProcRecord& rec = a.Procs[p];
      if (rec.IsDeclarations || rec.IsDLL || rec.FileIdx <= 0 || rec.FileIdx > a.FileCount)
        continue;
      ++procs[static_cast<size_t>(rec.FileIdx)];
      if (!rec.IsLive) ++dead[static_cast<size_t>(rec.FileIdx)];
    }
    for (int32_t f : FileListOrder(a)) {
      const std::string row_text = FileListRowText(a, f);
      std::vector<std::string> cols;
      size_t pos = 0;
      while (true) {
        const size_t tab = row_text.find('\t', pos);
        cols.push_back(
            row_text.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
        if (tab == std::string::npos) break;
        pos = tab + 1;
      }
      // The row text is split at its tabs. Resizing to three makes cols[0] to cols[2] exist even
      // when the row has fewer fields, and drops further ones.
      cols.resize(3);
      const FileRecord& file = a.Files[f];
      const std::string& page = page_of_file[static_cast<size_t>(f)];
      out += "<tr><td>";
      out += page.empty() ? Html(cols[0]) : "<a href=\"" + page + "\">" + Html(cols[0]) + "</a>";
      out += "</td><td>" + Html(cols[1]) + "</td><td class=\"n\">" + Html(cols[2]) + "</td><td>";
      if (file.IsSource) out += file.SavedAsBinary ? "Binary" : "Text";
      out += "</td><td class=\"n\">";
      if (file.IsSource) out += std::to_string(file.CodeLines);
      out += "</td><td class=\"n\">";
      if (file.IsSource) out += std::to_string(procs[static_cast<size_t>(f)]);
      out += "</td><td class=\"n\">";
      if (file.IsSource) out += std::to_string(dead[static_cast<size_t>(f)]);
      out += "</td></tr>\n";
    }
    out += "</table>\n<h2>Project summary</h2>\n";
    for (const std::string& m : summary.messages)
      out += "<p class=\"note\">" + HtmlUtf8(m, code_page) + "</p>\n";
    std::string plain;
    for (char c : summary.text)
      if (c != '\r') plain.push_back(c);
    out += "<pre class=\"report\">";
    out += EscapeUtf8(ReportTextToUtf8(plain, code_page, 0xFFFD));
    out += "</pre>\n";
    Foot(out);
    return Write("index.html", out);
  }
};

}  // namespace

// Returns with Ok false and an error text when something fails or the user stops. Until the first
// file is moved into place, the pages of an earlier export stay as they were.
SiteResult WriteSite(Analysis& a, const std::string& dir, const SiteOptions& options,
                     SiteProgress* progress) {
  SiteResult result;
  if (!CheckSiteFolder(dir, &result.Error)) return result;
  Site s(a, options, fs::path(dir));
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  s.progress = progress;
  std::error_code ec;
  fs::create_directories(s.dir, ec);
  if (ec) {
    result.Error = "Cannot create the folder " + dir + ": " + ec.message() + ".";
    return result;
  }
  std::vector<std::string> previous;
  // Remembered for the whole export, because it decides whether a failure puts the old marker back
  // or removes the new one.
  const bool had_marker = ReadMarker(s.dir, previous);
  // Leftovers of an export that was stopped.
  for (fs::directory_iterator it(s.dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Without a marker the folder is not known to be ours, so a subfolder that merely has a
    // matching name is left alone.
    if (had_marker && name.rfind(kTempPrefix, 0) == 0 && it->is_directory(ec))
      RemoveTempFolder(it->path());
  }
  // The marker comes first, so that a folder we have begun to fill is known
  // as ours even when the export is stopped half way.
  if (!WriteMarker(s.dir, previous, &result.Error)) return result;
  std::string tmpl = (s.dir / (std::string(kTempPrefix) + "XXXXXX")).string();
  // mkdtemp replaces the X characters in tmpl with the name it created. The folder lies inside the
  // target so that the later rename() calls stay within one file system.
  if (!::mkdtemp(tmpl.data())) {
    result.Error = "Cannot create a temporary folder in " + dir + ": " + SysError(errno) + ".";
    if (!had_marker) ::unlink((s.dir / kSiteMarkerName).c_str());
    return result;
  }
  s.tmp = tmpl;

  // What the pages share.
  s.page_of_file.assign(static_cast<size_t>(a.FileCount) + 1, "");
  int32_t pages = 0;
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    s.page_of_file[static_cast<size_t>(f)] = SourcePageName(a, f);
    if (!s.page_of_file[static_cast<size_t>(f)].empty()) ++pages;
  }
  s.callers = CallerIndex(a);
  ViewerIndexes indexes;
  // The indexes are owned by this local object, and Site only points to them, so it has to live
  // until the last page is written.
  s.idx = indexes.Get(a);
  // The 8 are the fixed steps: style sheet and script together, three reports, two trees, the
  // procedure list and the index. A further page with its own Step() call must be counted here.
  s.steps_total = pages + 8;

  // Undoes everything up to the moment before the first rename: the temporary pages go, and the
  // marker gets its old list back or disappears if there was none. After a page has been moved it
  // must not be used, since the marker would then no longer name that page.
  auto fail = [&](std::string error) {
    RemoveTempFolder(s.tmp);
    if (!had_marker) {
      ::unlink((s.dir / kSiteMarkerName).c_str());
    } else {
      WriteMarker(s.dir, previous, nullptr);
    }
    result.Error = std::move(error);
    return result;
  };
  const char* stopped = "The export was stopped.";

  bool ok = s.Write("site.css", StyleSheet(options.Colors)) && s.Write("site.js", kScript);
  if (!ok) return fail(s.err);
  if (!s.Step()) return fail(stopped);
  for (int32_t f = 1; f <= a.FileCount; ++f) {
    if (s.page_of_file[static_cast<size_t>(f)].empty()) continue;
    if (!s.SourcePage(f)) return fail(s.err);
    if (!s.Step()) return fail(stopped);
  }
  const ReportContext ctx = options.Context;
  struct ReportPage {
    const char* name;
    const char* title;
    int which;
  };
  const ReportPage reports[] = {{"problems.html", "Problem report", 0},
                                    {"needless-globals.html", "Needless globals report", 1},
                                    {"dll.html", "DLL report", 2}};
  for (const ReportPage& r : reports) {
    const CaptureOutputHost cap =
        CaptureReport(a.ProjectInfo.CodePage, [&](Channel& ch, OutputHost& host) {
          if (r.which == 0) ProblemReport(ch, host, a, ctx);
          if (r.which == 1) NeedlessGlobalsReport(ch, host, a);
          if (r.which == 2) DLLReport(ch, host, a);
        });
    if (!s.ReportPage(r.name, r.title, cap)) return fail(s.err);
    if (!s.Step()) return fail(stopped);
  }
  if (!s.FileTreePage()) return fail(s.err);
  if (!s.Step()) return fail(stopped);
  if (!s.ProcTreePage()) return fail(s.err);
  if (!s.Step()) return fail(stopped);
  if (!s.ProceduresPage()) return fail(s.err);
  if (!s.Step()) return fail(stopped);
  const CaptureOutputHost summary =
      CaptureReport(a.ProjectInfo.CodePage,
                    [&](Channel& ch, OutputHost& host) { ProjectSummaryReport(ch, host, a, ctx); });
  if (!s.IndexPage(summary)) return fail(s.err);
  if (!s.Step()) return fail(stopped);

  // Into place: the marker names old and new files while they are moved, then
  // only the new ones; old files the new export lacks are removed.
  std::vector<std::string> both = previous;
  for (const std::string& n : s.written)
    if (std::find(both.begin(), both.end(), n) == both.end()) both.push_back(n);
  // A file of the new export's name that the previous export did not write
  // belongs to the user: stop before touching anything.
  for (const std::string& n : s.written) {
    const fs::path target = s.dir / n;
    // symlink_status does not follow links, so even a link that leads nowhere counts as a file of
    // the user. Names from the previous export may be replaced.
    if (std::find(previous.begin(), previous.end(), n) == previous.end() &&
        fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec)
      return fail("The folder " + dir + " already holds a file " + n +
                  " that the previous export did not write; it was left alone and nothing was "
                  "exported.");
  }
  // Written before the first move, so that if the export breaks off among the renames, the next
  // one still recognises old and new pages as its own.
  if (!WriteMarker(s.dir, both, &result.Error)) return fail(result.Error);
  for (const std::string& n : s.written) {
    // rename() replaces the old page of the same name in one step, so a reader sees either the old
    // page or the new one.
    if (::rename((s.tmp / n).c_str(), (s.dir / n).c_str()) != 0) {
      const std::string e = WriteErrorText((s.dir / n).string(), SysError(errno));
      RemoveTempFolder(s.tmp);
      result.Error = e;
      return result;  // the marker still names every file, old and new
    }
  }
  ::rmdir(s.tmp.c_str());
  if (!WriteMarker(s.dir, s.written, &result.Error)) return result;
  for (const std::string& n : previous) {
    if (std::find(s.written.begin(), s.written.end(), n) != s.written.end()) continue;
    const fs::path old = s.dir / n;
    // Removes only regular files: a folder or link that has since taken the name of an old page
    // stays.
    if (fs::symlink_status(old, ec).type() == fs::file_type::regular) ::unlink(old.c_str());
  }
  result.Ok = true;
  // Counts the style sheet and the script too: a project with 3 source pages gives 3 + 9 fixed
  // files = 12.
  result.Pages = static_cast<int32_t>(s.written.size());
  result.Bytes = s.bytes;
  result.Cut = s.cut;
  return result;
}

}  // namespace korvalin
