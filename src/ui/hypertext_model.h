// The hypertext viewer's logic, without widgets: the ten text types and the
// 16-colour palette with their settings, the options dialog's working copy
// and sample text, the history ring, the lists of files and procedures, the
// shown text with its link table, and what a link describes and leads to.
//
// The link table is built by walking the shown lines with the analysis' own
// resolver (engine/resolution.h) with recording off, so the viewer colours
// exactly the words that phase 2 resolved, by the same scope rules (Set, Let,
// For and With blocks included). The walk changes nothing in the tables.
//
// Used by the viewer (ui/hypertext_form.h), the options dialog
// (ui/hypertext_options.h) and their tests. Texts are Windows-1252 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/name_indexes.h"
#include "engine/tables.h"
#include "output/output_host.h"
#include "persistence/settings.h"

namespace korvalin {

// ---- Text types and colours ------------------------------------------------

constexpr int kTextTypeCount = 10;
constexpr int kListedTextTypes = 9;  // types 0..8 have an entry in the options list

enum TextType : uint8_t {
  kNormalCode = 0,
  kModuleProcCall = 1,
  kCrossFileProcCall = 2,
  kDLLProcCall = 3,
  kPublicIdent = 4,
  kModuleIdent = 5,
  kProcIdent = 6,
  kHighlightedIdent = 7,
  kModuleNameType = 8,
};

// The options list entry of a type ("Normal code" ... "Module name"); "" for 9.
const char* TextTypeName(int type);
// Colour n (0..15) of the standard 16-colour palette; black outside.
Rgb PaletteColor(int n);

struct HypertextColors {
  std::array<int, kTextTypeCount> Color{};
  std::array<bool, kTextTypeCount> Underline{};
  bool StrikeOutDead = true;
  bool operator==(const HypertextColors&) const = default;
};

HypertextColors DefaultHypertextColors();
// [Hypertext] Color0..9 (0..15, else the default), Underline0..9 and
// StrikeOutDead10.
HypertextColors LoadHypertextColors(const Settings& s);
void SaveHypertextColors(const Settings& s, const HypertextColors& c);

// Options dialog: only the types whose default underline is on (1 to 5) can
// be underlined.
bool UnderlineAllowed(int type);
// "&Default": the type's default colour and underline.
void ResetTypeToDefault(HypertextColors& c, int type);
// "&Normalize": the colour of "Normal code" and no underline.
void NormalizeType(HypertextColors& c, int type);

struct SampleRun {
  int Type = 0;
  std::string Text;
  bool Dead = false;  // struck through when StrikeOutDead is on
};
// The options dialog's sample: one vector of runs per line.
const std::vector<std::vector<SampleRun>>& SampleText();

// ---- History ----------------------------------------------------------------

constexpr int kHistorySize = 50;

// 50 procedure indices used as a ring, numbered 1 to 50; 0 is an empty entry.
struct HypertextHistory {
  std::array<int32_t, kHistorySize + 1> Entries{};  // [0] unused
  int Position = 1;

  // Stores the procedure at the next position unless the entry at the
  // current position already holds it.
  void Push(int32_t proc);
  // "&Back": the procedure before the current position, or 0 when that entry
  // is empty (nothing changes then). The current entry is emptied.
  int32_t Back();
  void Clear();
};

// ---- The lists -------------------------------------------------------------

struct ListEntry {
  std::string Text;
  int32_t Data = 0;  // file or procedure index
};

// Source files (name without folder), sorted ignoring case.
std::vector<ListEntry> FileListEntries(const Analysis& a);
// The procedures of the file from its declarations section on, by display
// name, sorted ignoring case ("(declarations)" first).
std::vector<ListEntry> ProcListEntries(const Analysis& a, int32_t file);
// The text the file and procedure lists show for an entry.
std::string FileEntryText(const Analysis& a, int32_t file);
std::string ProcEntryText(const Analysis& a, int32_t proc);
// "file - procedure".
std::string HypertextCaption(const Analysis& a, int32_t file, int32_t proc);

// Whether a file can be shown: a source file saved as text.
bool CanShowHypertext(const Analysis& a, int32_t file);
constexpr const char* kNotViewableMessage =
    "Only Basic files saved as text can be viewed as hypertext";

// ---- The shown text and its links -------------------------------------------

enum class LinkTarget : uint8_t { Procedure, GlobalIdent, LocalIdent, Module };

struct HyperLink {
  int32_t Line = 0;    // from 1 within the shown text
  int32_t Column = 0;  // from 1, in character cells
  int32_t Length = 0;
  uint8_t Type = kNormalCode;
  LinkTarget Kind = LinkTarget::Procedure;
  int32_t Target = 0;  // procedure, identifier (global or local table) or file
  bool Dead = false;   // names an identifier that is dead
};

struct HyperPage {
  int32_t File = 0;
  int32_t Proc = 0;
  int32_t FirstLine = 0;           // file line number of shown line 1
  std::vector<std::string> Lines;  // tabs expanded to stops of 4
  std::vector<HyperLink> Links;    // by line, then column
  std::vector<size_t> LineLinks;   // per shown line + 1: index of its first link
  int32_t MaxColumns = 0;          // length of the longest line
  bool ReadFailed = false;

  // The links of shown line `line` (1-based): [first, last).
  std::pair<size_t, size_t> LinksOfLine(int32_t line) const;
};

// The lines a record covers in its file (numbered as phase 1 numbers them):
// a procedure from its header to its End line; a declarations section, and a
// record whose end was not recorded (property procedures), up to the line
// before the next record of the file, else to the end of the file.
void ShownLineRange(const Analysis& a, int32_t proc, int32_t& first, int32_t& last);

// Reads the shown lines of a record from its source file, as they stand
// (no tabs expanded). False when the file cannot be read.
bool ReadShownLines(const Analysis& a, int32_t proc, std::vector<std::string>& lines,
                    int32_t* first_line = nullptr);

// The highlight: a word (lower case) and, when known, the identifier it
// stands for; only occurrences that resolve to it are highlighted. An empty
// word highlights nothing.
struct Highlight {
  std::string Word;
  bool IsLocal = false;
  int32_t Ident = 0;  // 0: any identifier of that name
};

// The lookup indexes the viewer resolves with, built once per analysis and
// rebuilt when the tables change (another project, another phase).
class ViewerIndexes {
 public:
  // Null before phase 1 has finished.
  const LookupIndexes* Get(const Analysis& a);
  void Reset();

 private:
  std::unique_ptr<LookupIndexes> idx_;
  const Analysis* owner_ = nullptr;
  int32_t phase_ = -1, files_ = 0, procs_ = 0, idents_ = 0, locals_ = 0;
  size_t keywords_ = 0;
  int64_t lines_ = 0;
  std::string project_;
};

// A source file's bytes held while the pages of several of its records are
// built in file order, so that the file is read once and each record's lines
// are found from where the previous record ended.
struct SourceText {
  int32_t File = 0;  // 0: nothing read yet
  bool ReadOk = false;
  std::string Bytes;
  size_t Pos = 0;    // start of the line after `Line`
  int32_t Line = 0;  // code lines passed so far
};

// Reads and resolves the record's lines. Without indexes (analysis not far
// enough) the text comes without links. With `text` the file is read into it
// once and kept for the next record of the same file.
HyperPage BuildHyperPage(const Analysis& a, const LookupIndexes* idx, int32_t proc,
                         const Highlight& highlight, SourceText* text = nullptr);

// The link at a character cell (line and column from 1), or -1.
int FindLinkAt(const HyperPage& page, int32_t line, int32_t column);
// The character cell under a point: X / cell width + first column + 1, and
// likewise for lines (the quotients rounded down; a screen font's cell width
// need not be a whole number of pixels).
void CellAt(double x, double y, double cell_width, double cell_height, int first_column,
            int first_line, int32_t& column, int32_t& line);

// What the status labels say about a link under the mouse, with every "&"
// doubled.
struct LinkTexts {
  std::string Descr;
  std::string File;
};
// `word`: the link's text as written (LinkWord).
LinkTexts DescribeLink(const Analysis& a, const HyperLink& link, const std::string& word,
                       int32_t current_file);
// The word a link covers (as written, from the page).
std::string LinkWord(const HyperPage& page, const HyperLink& link);

// Where a left click leads: the procedure or declarations section in which
// the target is declared (a DLL procedure: the declarations section of the
// file with its Declare). 0 when nowhere.
int32_t LinkDestination(const Analysis& a, const HyperLink& link);
// The DLL record of a procedure moved into the procedure table; 0 if none.
int32_t DLLRecordOf(const Analysis& a, int32_t proc);

// The procedure's kind word as declared: "Sub", "Function", "Property Get",
// ..., with "Declare " in front for a DLL procedure.
std::string ProcKindWord(const ProcRecord& p);

// ---- Popups and lists of the viewer --------------------------------------------

struct MenuEntry {
  std::string Text;
  int32_t Proc = 0;  // 0: an entry that does nothing
};
constexpr size_t kMaxReferenceItems = 51;
constexpr const char* kFurtherReferences = "<Further references not in menu>";
// One entry per reference to the identifier, in the reference table's order:
// "Assignment: " or "Reference: ", the holding procedure's name, a tab, and
// "[local]" or "[declared in FILE] "; after 51 entries, when there are more,
// the entry kFurtherReferences.
std::vector<MenuEntry> ReferenceMenu(const Analysis& a, bool is_local, int32_t ident);

constexpr const char* kCallersNotAvailable =
    "This information is not available now because the analysis is not complete.";
// The callers list: one line per distinct calling procedure, display name, a
// tab and the caller's file name, in table order.
std::vector<MenuEntry> CallerRows(const Analysis& a, int32_t proc);

// The text Copy puts on the clipboard: the record's lines read again, joined
// by line breaks (LF, as this desktop's clipboard holds text).
bool CopyText(const Analysis& a, int32_t proc, std::string& text);

}  // namespace korvalin
