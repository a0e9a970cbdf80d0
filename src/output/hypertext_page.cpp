/*
 * Turns the source lines of one procedure record into a page of text with links on the words the
 * resolver recognises, then describes those links and finds where they lead. ShownLineRange picks
 * the lines and ForEachShownLine reads them, for raw text and for pages alike. BuildHyperPage
 * feeds each line to the resolver, whose callback appends links to the page as the words are met.
 * The indexes come from ViewerIndexes; without them a page has text but no links. A finished link
 * holds indexes into the analysis tables, so it is to be used with the analysis it was built from.
 */
#include "output/hypertext_page.h"

#include <algorithm>
#include <string_view>

#include "engine/liveness.h"
#include "engine/path_routines.h"
#include "engine/resolver.h"
#include "engine/source_lexer.h"
#include "engine/text_routines.h"
#include "output/reports.h"

namespace korvalin {

// ---- Text types and colours ------------------------------------------------

namespace {

constexpr std::array<int, kTextTypeCount> kDefaultColor = {0, 2, 5, 12, 5, 2, 3, 12, 6, 0};
constexpr std::array<bool, kTextTypeCount> kDefaultUnderline = {false, true,  true,  true,  true,
                                                                true,  false, false, false, false};
constexpr Rgb kPalette[16] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                              {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {192, 192, 192},
                              {128, 128, 128}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                              {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};

}  // namespace

// A number outside 0 to 15 gives black: 12 is {255, 0, 0}, while 16 and -1 are {0, 0, 0}.
Rgb PaletteColor(int n) {
  return n >= 0 && n < 16 ? kPalette[n] : Rgb{0, 0, 0};
}

HypertextColors DefaultHypertextColors() {
  HypertextColors c;
  c.Color = kDefaultColor;
  c.Underline = kDefaultUnderline;
  c.StrikeOutDead = true;
  return c;
}

bool CanShowHypertext(const Analysis& a, int32_t file) {
  if (!ValidFile(a, file)) return false;
  const FileRecord& f = a.Files[file];
  return f.IsSource && !f.SavedAsBinary;
}

// ---- The shown text -----------------------------------------------------------

std::pair<size_t, size_t> HyperPage::LinksOfLine(int32_t line) const {
  if (line < 1 || static_cast<size_t>(line) >= LineLinks.size()) return {0, 0};
  return {LineLinks[static_cast<size_t>(line) - 1], LineLinks[static_cast<size_t>(line)]};
}

void ShownLineRange(const Analysis& a, int32_t proc, int32_t& first, int32_t& last) {
  // The range 0 to -1 is empty and is what an invalid record keeps.
  first = 0;
  last = -1;
  if (!ValidProc(a, proc)) return;
  const ProcRecord& p = a.Procs[proc];
  first = std::max(p.StartLine, 1);
  if (!p.IsDeclarations && p.LineCount > 0) {
    last = p.StartLine + p.LineCount;
    return;
  }
  const bool has_next =
      proc + 1 <= a.ProcCount && a.Procs[proc + 1].FileIdx == p.FileIdx && !a.Procs[proc + 1].IsDLL;
  // A declarations section ends on the line before the next record: if that starts at 21, the last
  // line is 20. With no such record the walk runs to the end of the file.
  last = has_next ? a.Procs[proc + 1].StartLine - 1 : INT32_MAX;
}

namespace {

// Reads the record's file and calls `line(number, raw)` for each shown line.
// With `held` the file's bytes are read once and the walk goes on from the
// line where the previous call stopped when the record starts after it.
template <typename Fn>
bool ForEachShownLine(const Analysis& a, int32_t proc, int32_t& first_line, SourceText* held,
                      Fn&& fn) {
  int32_t first = 0, last = -1;
  ShownLineRange(a, proc, first, last);
  // Set before the checks, so the caller gets the first line even when the file cannot be shown or
  // read.
  first_line = first;
  if (!ValidProc(a, proc)) return false;
  const int32_t file = a.Procs[proc].FileIdx;
  if (!CanShowHypertext(a, file)) return false;
  SourceText local;
  SourceText& src = held ? *held : local;
  // The held text serves one file at a time. ReadOk is kept with it, so a failed read is not tried
  // again while the same file is asked for.
  if (src.File != file) {
    src.File = file;
    src.Bytes.clear();
    src.ReadOk = a.Fs->ReadWholeFile(a.Files[file].Path, src.Bytes);
    src.Line = -1;
  }
  if (!src.ReadOk) return false;
  std::string_view text(src.Bytes);
  // Line is the number of lines already passed at Pos. Held at 9, a record starting at 10 goes on
  // from there, but one starting at 9 lies behind and needs a restart.
  if (src.Line < 0 || src.Line >= first) {
    src.Pos = CodeStartOffset(a.Files[file], text);
    src.Line = 0;
  }
  std::string_view raw;
  size_t pos = src.Pos;
  int32_t line_no = src.Line;
  while (line_no < last) {
    const size_t line_start = pos;
    // Running out of text before `last` is normal, as INT32_MAX is a possible limit, and still
    // counts as success.
    if (!NextLine(text, pos, raw)) break;
    ++line_no;
    if (line_no < first) {
      src.Pos = pos;
      src.Line = line_no;
      continue;
    }
    if (line_no == first) {
      // The next record starts here at the earliest.
      src.Pos = line_start;
      // The position saved is that before the first shown line, not after the last one, so a
      // following call for the same or an overlapping record need not restart.
      src.Line = line_no - 1;
    }
    fn(line_no, raw);
  }
  return true;
}

constexpr int kTabWidth = 4;

}  // namespace

// The lines are copied as they stand in the file, with tabs kept, because the views point into
// bytes that are released after the walk.
bool ReadShownLines(const Analysis& a, int32_t proc, std::vector<std::string>& lines,
                    int32_t* first_line) {
  lines.clear();
  int32_t first = 0;
  bool ok = ForEachShownLine(a, proc, first, nullptr,
                             [&](int32_t, std::string_view raw) { lines.emplace_back(raw); });
  if (first_line) *first_line = first;
  return ok;
}

const LookupIndexes* ViewerIndexes::Get(const Analysis& a) {
  if (a.AnalysisPhase < 1) return nullptr;
  // The address alone would not show that the same object was filled again, so phase, counts and
  // project path are compared too. Any difference rebuilds the indexes.
  if (!idx_ || owner_ != &a || phase_ != a.AnalysisPhase || files_ != a.FileCount ||
      procs_ != a.ProcCount || idents_ != a.GlobalIdentCount || locals_ != a.LocalIdentCount ||
      keywords_ != a.FreqKeywords.size() || lines_ != a.TotalLines ||
      project_ != a.ProjectInfo.ProjectPath) {
    idx_ = std::make_unique<LookupIndexes>();
    BuildLookupIndexes(a, *idx_);
    owner_ = &a;
    phase_ = a.AnalysisPhase;
    files_ = a.FileCount;
    procs_ = a.ProcCount;
    idents_ = a.GlobalIdentCount;
    locals_ = a.LocalIdentCount;
    keywords_ = a.FreqKeywords.size();
    lines_ = a.TotalLines;
    project_ = a.ProjectInfo.ProjectPath;
  }
  // The indexes stay owned by this object, and the pointer holds until the next rebuild or Reset.
  return idx_.get();
}

void ViewerIndexes::Reset() {
  idx_.reset();
  owner_ = nullptr;
  phase_ = -1;
}

HyperPage BuildHyperPage(const Analysis& a, const LookupIndexes* idx, int32_t proc,
                         const Highlight& highlight, SourceText* text) {
  HyperPage page;
  page.Proc = proc;
  page.File = ValidProc(a, proc) ? a.Procs[proc].FileIdx : 0;
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);

  // The resolver walks the lines exactly as phase 2 does, without a
  // recorder: it reads the tables and changes nothing.
  Resolver r;
  r.A = &a;
  r.Idx = idx;
  const bool resolve = idx != nullptr && page.File > 0 && ValidProc(a, proc);
  if (resolve) {
    BeginFile(r, page.File);
    // BeginFile comes first. A declarations section has no procedure of its own, so the resolver
    // stays at file level for it.
    if (!a.Procs[proc].IsDeclarations) BeginProcedure(r, proc);
  }

  std::string lower;
  std::vector<int32_t> column_of;  // byte offset in the raw line -> column from 1
  std::string_view raw_line;
  size_t code_offset = 0;  // where the normalised line starts in the raw line
  bool has_tab = false;
  const std::string& hl_word = highlight.Word;

  // column_of is filled only for lines with a tab and is stale otherwise, hence the test of
  // has_tab. For a tab followed by x, the x at byte 1 is in column 5.
  auto column_at = [&](size_t byte) -> int32_t {
    if (!has_tab) return static_cast<int32_t>(byte) + 1;
    return byte < column_of.size() ? column_of[byte] : static_cast<int32_t>(byte) + 1;
  };

  r.OnWord = [&](const WordEvent& ev) {
    if (ev.Match.Kind == kNoMatch || ev.Length == 0) return;
    HyperLink link;
    // The current line is already in page.Lines when the resolver runs, so the size is its number
    // counted from 1.
    link.Line = static_cast<int32_t>(page.Lines.size());
    const size_t start = code_offset + ev.Start;
    link.Column = column_at(start);
    // Measured between two shown columns, so it agrees with the expanded text and not with the raw
    // bytes.
    link.Length = column_at(start + ev.Length) - link.Column;
    link.Target = ev.Match.Target;
    bool ident = false;
    switch (ev.Match.Kind) {
      case kMatchOtherModuleProc:
      case kMatchSameModuleProc: {
        const ProcRecord& callee = a.Procs[ev.Match.Target];
        link.Kind = LinkTarget::Procedure;
        // The DLL test comes first, or a call to a DLL procedure declared in this file would count
        // as a call within the module.
        link.Type = callee.IsDLL                  ? kDLLProcCall
                    : callee.FileIdx == page.File ? kModuleProcCall
                                                  : kCrossFileProcCall;
        break;
      }
      case kMatchModule:
        link.Kind = LinkTarget::Module;
        link.Type = kModuleNameType;
        break;
      case kMatchModuleIdent: {
        const IdentRec& id = a.GlobalIdents[ev.Match.Target];
        link.Kind = LinkTarget::GlobalIdent;
        link.Type = id.IsGlobal ? kPublicIdent : kModuleIdent;
        link.Dead = IsDeadIdent(id);
        ident = true;
        break;
      }
      case kMatchLocalIdent: {
        const IdentRec& id = a.LocalIdents[ev.Match.Target];
        link.Kind = LinkTarget::LocalIdent;
        link.Type = kProcIdent;
        link.Dead = IsDeadIdent(id);
        ident = true;
        break;
      }
      default:
        // Other matches leave before the push, so they get no link.
        return;
    }
    // `lower` holds the folded line, so the highlighted word must be in lower case to match.
    if (ident && !hl_word.empty() && ev.Length == hl_word.size() &&
        std::string_view(lower).substr(ev.Start, ev.Length) == hl_word) {
      const bool is_local = link.Kind == LinkTarget::LocalIdent;
      // Ident 0 highlights every identifier with this spelling; otherwise the index and the local
      // or global table must both agree. Only Type changes, so LinkDestination, which goes by
      // Kind, still finds the target.
      if (highlight.Ident == 0 || (highlight.IsLocal == is_local && highlight.Ident == link.Target))
        link.Type = kHighlightedIdent;
    }
    page.Links.push_back(link);
  };

  int32_t first = 0;
  page.LineLinks.push_back(0);
  bool ok = ForEachShownLine(a, proc, first, text, [&](int32_t, std::string_view raw) {
    raw_line = raw;
    // The shown line, tabs expanded.
    has_tab = raw.find('\t') != std::string_view::npos;
    std::string shown;
    if (!has_tab) {
      shown.assign(raw);
    } else {
      // The extra entry gives the column just past the end, needed for a word that closes the
      // line.
      column_of.assign(raw.size() + 1, 0);
      for (size_t i = 0; i < raw.size(); ++i) {
        column_of[i] = static_cast<int32_t>(shown.size()) + 1;
        if (raw[i] == '\t') {
          // Fills up to the next multiple of four: two spaces after "ab", four after "abcd".
          shown.append(kTabWidth - shown.size() % kTabWidth, ' ');
        } else {
          shown.push_back(raw[i]);
        }
      }
      column_of[raw.size()] = static_cast<int32_t>(shown.size()) + 1;
    }
    page.MaxColumns = std::max(page.MaxColumns, static_cast<int32_t>(shown.size()));
    page.Lines.push_back(std::move(shown));

    if (resolve) {
      std::string_view norm = NormalizeLineView(raw);
      if (!norm.empty() && norm[0] != '\'') {
        // The normalised line is a view into `raw`, so the pointer difference is its offset there.
        // Word positions from the resolver count from this point.
        code_offset = static_cast<size_t>(norm.data() - raw.data());
        lower.assign(norm);
        FoldLowerBuffer(lower.data(), lower.size());
        AnalyzeLine(r, lower);
      }
    }
    // Added for every line, even one without links, because LinksOfLine relies on one entry per
    // line.
    page.LineLinks.push_back(page.Links.size());
  });
  page.FirstLine = first;
  page.ReadFailed = !ok;
  return page;
}

// ---- What a link describes and leads to ----------------------------------------

namespace {

std::string DoubleAmpersands(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

}  // namespace

// Column and Length refer to the text with tabs expanded, so the word is cut from the page's line:
// column 5 is offset 4. A length past the end is clipped.
std::string LinkWord(const HyperPage& page, const HyperLink& link) {
  if (link.Line < 1 || static_cast<size_t>(link.Line) > page.Lines.size()) return "";
  const std::string& line = page.Lines[static_cast<size_t>(link.Line) - 1];
  const size_t from = static_cast<size_t>(std::max(link.Column - 1, 0));
  if (from >= line.size()) return "";
  return line.substr(from, static_cast<size_t>(std::max(link.Length, 0)));
}

std::string ProcKindWord(const ProcRecord& p) {
  std::string word;
  switch (p.PropertyKind) {
    case kPropertyGet:
      word = "Property Get";
      break;
    case kPropertyLet:
      word = "Property Let";
      break;
    case kPropertySet:
      word = "Property Set";
      break;
    default:
      word = p.IsFunction ? "Function" : "Sub";
  }
  return p.IsDLL ? "Declare " + word : word;
}

LinkTexts DescribeLink(const Analysis& a, const HyperLink& link, const std::string& word,
                       int32_t current_file) {
  LinkTexts t;
  switch (link.Type) {
    case kModuleProcCall:
    case kCrossFileProcCall:
    case kDLLProcCall: {
      // Kind and Target are checked before the table is read; a link that does not fit leaves both
      // texts empty.
      if (link.Kind != LinkTarget::Procedure || link.Target <= 0 || link.Target > a.ProcCount)
        break;
      const ProcRecord& p = a.Procs[link.Target];
      // The spelling passed in by the caller wins over the recorded name.
      t.Descr = ProcKindWord(p) + " " + (word.empty() ? p.Name : word);
      if (p.FileIdx != current_file) t.File = "File: " + FileNameOfFile(a, p.FileIdx);
      break;
    }
    case kProcIdent:
      if (link.Kind == LinkTarget::LocalIdent && link.Target > 0 &&
          link.Target <= a.LocalIdentCount)
        t.Descr = DeclarationText(a, a.LocalIdents[link.Target]);
      t.File = "local";
      break;
    case kModuleIdent:
      if (link.Kind == LinkTarget::GlobalIdent && link.Target > 0 &&
          link.Target <= a.GlobalIdentCount)
        t.Descr = DeclarationText(a, a.GlobalIdents[link.Target]);
      t.File = "module-level";
      break;
    case kPublicIdent:
      if (link.Kind == LinkTarget::GlobalIdent && link.Target > 0 &&
          link.Target <= a.GlobalIdentCount) {
        const IdentRec& id = a.GlobalIdents[link.Target];
        t.Descr = DeclarationText(a, id);
        t.File = "File: " + FileNameOfFile(a, id.FileIdx);
      }
      break;
    default:
      break;
  }
  // Doubled last, on the finished texts, so that declarations and file names are covered alike.
  t.Descr = DoubleAmpersands(t.Descr);
  t.File = DoubleAmpersands(t.File);
  return t;
}

// Finds the entry in DLLProcs that matches a DLL procedure in Procs by file, start line and name.
// The result is an index from 1, or 0 if the record is no DLL procedure or has no match.
int32_t DLLRecordOf(const Analysis& a, int32_t proc) {
  if (!ValidProc(a, proc) || !a.Procs[proc].IsDLL) return 0;
  const ProcRecord& p = a.Procs[proc];
  for (int32_t d = 1; d <= a.DLLProcCount; ++d) {
    const ProcRecord& q = a.DLLProcs[d].Proc;
    if (q.FileIdx == p.FileIdx && q.StartLine == p.StartLine && q.Name == p.Name) return d;
  }
  return 0;
}

// The result is an index into Procs, or 0 when the link leads nowhere. A module or a global
// identifier leads to the first record of its file, a local one to the procedure that holds it.
int32_t LinkDestination(const Analysis& a, const HyperLink& link) {
  auto declarations_of = [&](int32_t file) -> int32_t {
    return ValidFile(a, file) ? a.Files[file].FirstProc : 0;
  };
  switch (link.Kind) {
    case LinkTarget::Procedure: {
      if (link.Target <= 0 || link.Target > a.ProcCount) return 0;
      if (!a.Procs[link.Target].IsDLL) return link.Target;
      const int32_t d = DLLRecordOf(a, link.Target);
      // A DLL procedure has no body to show, so the link goes to the first record of the file that
      // declares it.
      return d > 0 ? declarations_of(a.DLLProcs[d].DeclFile) : 0;
    }
    case LinkTarget::GlobalIdent:
      if (link.Target <= 0 || link.Target > a.GlobalIdentCount) return 0;
      return declarations_of(a.GlobalIdents[link.Target].FileIdx);
    case LinkTarget::LocalIdent:
      if (link.Target <= 0 || link.Target > a.LocalIdentCount) return 0;
      return a.LocalIdents[link.Target].ProcIdx;
    case LinkTarget::Module:
      return declarations_of(link.Target);
  }
  return 0;
}

}  // namespace korvalin
