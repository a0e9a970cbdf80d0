// The code of a record as hypertext: the ten text types and the 16-colour
// palette, the record's lines as shown (tabs expanded) with a table of the
// words that link somewhere, and what a link describes and leads to.
//
// The link table is built by walking the shown lines with the analysis' own
// resolver (engine/resolver.h) with recording off, so the colours fall on
// exactly the words that phase 2 resolved, by the same scope rules (Set,
// Let, For and With blocks included). The walk changes nothing in the tables.
//
// Used by the hypertext viewer (ui/hypertext_model.h adds its history, lists
// and popups) and by the web site export (site/site_writer.h); the colours
// are kept in the settings by persistence/hypertext_colors.h. Texts are
// Windows-1252 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/name_indexes.h"
#include "engine/tables.h"
#include "output/output_host.h"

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

// Colour n (0..15) of the standard 16-colour palette; black outside.
Rgb PaletteColor(int n);

struct HypertextColors {
  std::array<int, kTextTypeCount> Color{};
  std::array<bool, kTextTypeCount> Underline{};
  bool StrikeOutDead = true;
  bool operator==(const HypertextColors&) const = default;
};

HypertextColors DefaultHypertextColors();
// Whether a file can be shown: a source file saved as text.
bool CanShowHypertext(const Analysis& a, int32_t file);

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

}  // namespace korvalin
