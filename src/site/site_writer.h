// The whole analysis as a static web site: plain HTML and CSS files that a
// browser opens from a folder (file://), a file share or a web server, with
// no network access and a little JavaScript only for collapsing trees and
// filtering the procedure list.
//
// The site holds:
//   index.html             the project summary, the main window's counters and
//                          its file list (same order) with per-file counts
//   src<N>-<name>.html     one page per source file saved as text: every record
//                          (declarations section, procedures) as a section
//                          with anchor "p<procedure index>", its code coloured
//                          as the hypertext viewer colours it (plus keywords,
//                          comments and strings), every resolved word a link
//                          to the record that declares it with the viewer's
//                          description as hover text, dead procedures and
//                          identifiers marked, callers and callees beside it
//   procedures.html        every procedure, with a search box
//   problems.html, needless-globals.html, dll.html
//                          the text of those reports, as the display shows it
//   file-tree.html, proc-tree.html
//                          the file and procedure call trees as nested
//                          <details>; a node is expanded where it first
//                          occurs, later occurrences link to it, so a tree
//                          grows with the call graph's edges, not its paths
//   site.css, site.js      shared by every page
//   .korvalin-site         the marker: a signature line, then the names of the
//                          files of the export, one a line
//
// Pages are UTF-8: text from the project is escaped and converted from the
// project's code page (ProjectRecord::CodePage), report text as the display
// shows it (the characters of host paths the page cannot hold included).
// Pages are limited in bytes (SiteOptions); a page that reaches its limit
// says so where it was cut, and anchors other pages link to stay in place.
//
// Writing: the folder must be missing, empty or hold a previous export (the
// marker). Pages are written into a temporary folder inside it and renamed
// into place one by one; files of the previous export that the new one does
// not have are removed; no other file of the folder is touched.
//
// Used by `korvalin-cli html` and the desktop program's File menu.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/tables.h"
#include "output/hypertext_page.h"
#include "output/reports.h"

namespace korvalin {

// The most bytes one page may hold, and the whole site.
constexpr int64_t kSitePageByteLimit = int64_t{16} << 20;
constexpr int64_t kSiteByteLimit = int64_t{2} << 30;
// Callers, callees and identifiers listed beside one record at most.
constexpr size_t kSiteListLimit = 200;
// Deepest nesting of a call tree page (browsers slow down on deeper trees).
constexpr int kSiteTreeDepthLimit = 200;

inline constexpr const char* kSiteMarkerName = ".korvalin-site";
inline constexpr const char* kSiteMarkerSignature = "Korvalin web site export";

struct SiteOptions {
  int64_t MaxPageBytes = kSitePageByteLimit;
  int64_t MaxBytes = kSiteByteLimit;
  HypertextColors Colors = DefaultHypertextColors();
  ReportContext Context;
};

// Progress of an export: one step per page. Returning false stops the export
// (nothing of it is left in the folder).
class SiteProgress {
 public:
  virtual ~SiteProgress() = default;
  virtual bool Step(int64_t done, int64_t total) = 0;
};

struct SiteResult {
  bool Ok = false;
  std::string Error;  // a sentence naming the file and the reason
  int32_t Pages = 0;  // files written, the marker not counted
  int64_t Bytes = 0;
  bool Cut = false;  // some page reached a limit
};

// Whether `dir` may receive an export: it does not exist, is an empty folder
// or holds the marker of a previous export. False with the reason otherwise.
bool CheckSiteFolder(const std::string& dir, std::string* err);

// Writes the site of an analysed project into `dir`.
// Requires: the analysis has finished (AnalysisPhase 2); otherwise the pages
// show what is known. The tables are read only (the viewer's resolver puts
// back what it touches).
SiteResult WriteSite(Analysis& a, const std::string& dir, const SiteOptions& options = {},
                     SiteProgress* progress = nullptr);

// ---- Pieces, for the tests ---------------------------------------------------

// Text in `code_page` as HTML text or attribute value: & < > " ' escaped,
// every other character converted to UTF-8 (a double-byte character taken
// whole; one the page leaves unassigned becomes U+FFFD); control characters
// other than tab and line end become U+FFFD.
std::string HtmlText(std::string_view text, int code_page = kDefaultCodePage);
// The page name of a source file ("" when it has no page).
std::string SourcePageName(const Analysis& a, int32_t file);
// Whether a name is one an export writes (its fixed pages, or
// "src<N>-<name>.html" with letters, digits, "_" and "-"); a marker line
// naming anything else is ignored, so a marker never leads the export to
// remove another file.
bool IsSitePageName(std::string_view name);

}  // namespace korvalin
