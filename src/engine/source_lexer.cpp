#include "engine/source_lexer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/declarations.h"
#include "engine/path_routines.h"
#include "engine/text_helpers.h"
#include "engine/text_routines.h"

namespace korvalin {

namespace {

// The first bytes of a file saved in binary form: forms of format 2 and 1,
// and code modules of format 2 and 1.
constexpr std::initializer_list<unsigned char> kBinaryForm2 = {0xFF, 0xCC};
constexpr std::initializer_list<unsigned char> kBinaryForm1 = {0x23, 0xCC};
constexpr std::initializer_list<unsigned char> kBinaryModule2 = {0xFC, 0x05, 0x02};
constexpr std::initializer_list<unsigned char> kBinaryModule1 = {0xFC, 0x01, 0x02};

bool BeginsWithBytes(std::string_view s, std::initializer_list<unsigned char> bytes) {
  if (s.size() < bytes.size()) return false;
  size_t i = 0;
  for (unsigned char b : bytes)
    if (static_cast<unsigned char>(s[i++]) != b) return false;
  return true;
}

// The numeric value of the text as Basic's Val reads a whole number: blanks,
// a sign and digits; 0 when there are none.
int32_t WholeNumberValue(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    if (v > 2147483647) v = 2147483647;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

int32_t HexValue(std::string_view s) {
  s = TrimView(s);
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(v);
}

// The value after the first "=" (the empty text when there is none).
std::string_view ValueAfterEquals(std::string_view s) {
  size_t eq = s.find('=');
  return eq == std::string_view::npos ? std::string_view() : s.substr(eq + 1);
}

// The n-th word of the line as WordAt counts words, trimmed, without copying.
std::string_view TrimmedWordAt(std::string_view line, int n) {
  return TrimView(WordAtView(line, n));
}

// The n-th word of the line, words separated by runs of blanks.
std::string_view BlankWordAt(std::string_view line, int n) {
  size_t pos = 0;
  std::string_view word;
  for (int i = 0; i < n; ++i) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    word = line.substr(pos, end - pos);
    pos = end;
  }
  return word;
}

uint8_t FormKindOfPath(const std::string& path) {
  PathParts parts;
  if (!SplitPath(path, parts)) return kPlainForm;
  const std::string ext = UpperCase(parts.Extension);
  if (ext == "CTL") return kUserControl;
  if (ext == "PAG") return kPropertyPage;
  if (ext == "DOB") return kUserDocument;
  if (ext == "DSR") return kDesigner;
  return kPlainForm;
}

// A picture property line of a version 5 or 6 description: Icon, Picture,
// MouseIcon or DragIcon, exactly (PictureAlignment is no picture).
bool IsPictureProperty(std::string_view s) {
  std::string_view name = TrimView(s.substr(0, s.find('=')));
  return EqualsNoCase(name, "icon") || EqualsNoCase(name, "picture") ||
         EqualsNoCase(name, "mouseicon") || EqualsNoCase(name, "dragicon");
}

// Reads a file's header from its bytes: binary signatures, the form
// description, the class header and the attribute lines. With `a` null it
// only finds where the code begins (phase 2 and the viewers); otherwise it
// fills the file record and the control table as phase 1 does.
class HeaderReader {
 public:
  HeaderReader(std::string_view bytes, bool is_form_file, bool is_class, Analysis* a,
               EngineHost* host, int32_t file)
      : bytes_(bytes),
        is_form_file_(is_form_file),
        is_class_(is_class),
        a_(a),
        host_(host),
        file_(file) {}

  // Returns false for a file saved in binary (not analysed further). `pos`
  // is left at the first code line.
  bool Read(size_t& pos) {
    pos = 0;
    std::string_view first;
    size_t after_first = 0;
    NextLine(bytes_, after_first, first);
    if (is_form_file_) {
      if (a_) {
        File().IsForm = true;
        File().FormKind = FormKindOfPath(File().Path);
      }
      if (BeginsWithBytes(first, kBinaryForm2)) {
        if (a_) {
          File().SavedAsBinary = true;
          File().FormatVersion = 2;
          File().FormName = first.size() > 15 ? std::string(first.substr(15)) : std::string();
        }
        binary_ = true;
      } else if (BeginsWithBytes(first, kBinaryForm1)) {
        if (a_) {
          File().SavedAsBinary = true;
          File().FormatVersion = 1;
        }
        binary_ = true;
      } else if (StartsWithNoCase(first, "version 2.00")) {
        if (a_) File().FormatVersion = 2;
        std::string name = ReadFormDescription(pos, 2);
        if (a_) File().FormName = name;
      } else if (StartsWithNoCase(first, "version 4.00")) {
        if (a_) File().FormatVersion = 4;
        std::string name = ReadFormDescription(pos, 4);
        if (a_) File().FormName = name;
      } else if (StartsWithNoCase(first, "version 5.00") ||
                 StartsWithNoCase(first, "version 6.00")) {
        // VB5 and VB6 forms, user controls, property pages, user documents
        // and designers: the description as in version 4, with property
        // groups and Object lines.
        const int version = StartsWithNoCase(first, "version 5.00") ? 5 : 6;
        if (a_) File().FormatVersion = static_cast<float>(version);
        std::string name = ReadFormDescription(pos, version);
        if (a_) File().FormName = name;
      }
    } else {
      if (BeginsWithBytes(first, kBinaryModule2)) {
        if (a_) {
          File().SavedAsBinary = true;
          File().FormatVersion = 2;
        }
        binary_ = true;
      } else if (BeginsWithBytes(first, kBinaryModule1)) {
        if (a_) {
          File().SavedAsBinary = true;
          File().FormatVersion = 1;
        }
        binary_ = true;
      } else if (StartsWithNoCase(first, "version 1.0 class")) {
        if (a_) File().FormatVersion = 1;
        SkipClassHeader(after_first, pos);
      }
    }
    if (a_) {
      FileRecord& f = File();
      if (f.IsForm && f.FormatVersion < 4) f.ModuleName = f.FormName;
      if (is_class_ && f.FormatVersion < 4) {
        PathParts parts;
        SplitPath(f.Path, parts);
        f.ModuleName = UpperCase(parts.FileName);
      }
      host_->FileListAppend(file_, binary_ ? "\tBinary" : "\tText");
      if (binary_) {
        int32_t binary_files = 0;
        for (int32_t i = 1; i <= a_->FileCount; ++i)
          if (a_->Files[i].SavedAsBinary) ++binary_files;
        host_->SetCounter(Counter::BinaryFiles, binary_files);
        host_->MarkBinaryFilesFound();
      }
    }
    if (binary_) return false;
    ReadAttributes(pos);
    return true;
  }

 private:
  FileRecord& File() { return a_->Files[file_]; }

  void Yield() {
    if (host_) host_->ProcessEvents();
  }

  bool UserBreak() const { return a_ && a_->UserBreak; }

  // Reads the form description from the first line until its top block
  // ends (or the file does); returns the form's name.
  //
  // From version 5 on, the top block's name is the file's form name whatever
  // its class (UserControl, PropertyPage, a designer's GUID), and
  // BeginProperty ... EndProperty groups hold properties of the block's
  // sub-objects (a font, a list view's columns): only their pictures count,
  // and an Index inside a group is not the control's.
  std::string ReadFormDescription(size_t& pos, int version) {
    const bool version4 = version >= 4;
    const bool version5 = version >= 5;
    std::string form_name;
    int32_t depth = 0;
    int32_t group_depth = 0;
    bool begun = false;
    int32_t current = 0;
    std::string_view raw;
    while (NextLine(bytes_, pos, raw)) {
      std::string_view s = TrimLeftView(raw);
      Yield();
      if (UserBreak()) break;
      if (version5 && begun) {
        if (StartsWithNoCase(s, "beginproperty")) {
          ++group_depth;
          continue;
        }
        if (StartsWithNoCase(s, "endproperty")) {
          if (group_depth > 0) --group_depth;
          continue;
        }
      }
      if (StartsWithNoCase(s, "begin ")) {
        ++depth;
        begun = true;
        group_depth = 0;
        // From version 5 on a class may be a GUID ("{AC0714F6-3D04-...}"):
        // words are separated by blanks only.
        std::string_view type = version5 ? BlankWordAt(s, 2) : TrimmedWordAt(s, 2);
        std::string_view name = version5 ? BlankWordAt(s, 3) : TrimmedWordAt(s, 3);
        if (version4 && StartsWithNoCase(type, "vb.")) type.remove_prefix(3);
        if (depth == 1 &&
            (version5 || EqualsNoCase(type, "form") || EqualsNoCase(type, "mdiform"))) {
          form_name = std::string(name);
          if (a_ && EqualsNoCase(type, "mdiform")) File().IsMDIForm = true;
        }
        if (a_) {
          current = AddControl(*a_, file_, std::string(type), std::string(name));
          a_->Controls[current].Level = depth - 1;
        }
        continue;
      }
      if (!begun) continue;
      if (depth > 0 && (version5 ? IsPictureProperty(s)
                                 : (StartsWithNoCase(s, "icon") || StartsWithNoCase(s, "picture") ||
                                    (version4 && StartsWithNoCase(s, "mouseicon"))))) {
        if (a_ && current > 0) {
          ControlRecord& c = a_->Controls[current];
          size_t eq = s.find('=');
          std::string_view property = TrimView(s.substr(0, eq));
          std::string_view value =
              eq == std::string_view::npos ? std::string_view() : s.substr(eq + 1);
          size_t colon = value.find(':');
          c.PictureProperty = StoreName(std::string(property), kPicturePropertyWidth);
          c.PictureFile = StoreName(StripQuotes(std::string(TrimView(value.substr(0, colon)))),
                                    kPictureFileWidth);
          if (colon != std::string_view::npos && colon + 1 < value.size())
            c.PictureOffset = HexValue(value.substr(colon + 1));
        }
      } else if (group_depth > 0) {
        // A property of a sub-object.
      } else if (depth > 1 && StartsWithNoCase(s, "index")) {
        std::string_view value = TrimView(ValueAfterEquals(s));
        if (a_ && current > 0 && !value.empty()) {
          ControlRecord& c = a_->Controls[current];
          c.IsArrayMember = true;
          c.Index = WholeNumberValue(value);
          c.DisplayName =
              StoreName(c.Name + "(" + std::string(value) + ")", ControlDisplayWidth(*a_));
        }
      } else if (depth == 1 && StartsWithNoCase(s, "mdichild")) {
        if (a_ && WholeNumberValue(ValueAfterEquals(s)) != 0) File().IsMDIChild = true;
      } else if (depth == 1 && StartsWithNoCase(s, "minbutton")) {
        if (a_ && WholeNumberValue(ValueAfterEquals(s)) != 0) File().HasMinButton = true;
      } else if (EqualsNoCase(TrimView(s), "end")) {
        if (depth > 0 && --depth == 0) break;
      }
    }
    return form_name;
  }

  // The class header: after the version line, lines up to the END that
  // closes its BEGIN block.
  void SkipClassHeader(size_t after_first, size_t& pos) {
    pos = after_first;
    int32_t depth = 0;
    std::string_view line;
    while (NextLine(bytes_, pos, line)) {
      std::string_view first_word = line.substr(0, line.find(' '));
      if (EqualsNoCase(TrimView(first_word), "begin")) ++depth;
      if (EqualsNoCase(TrimView(line), "end")) --depth;
      if (depth <= 0) break;
    }
  }

  void ReadAttributes(size_t& pos) {
    for (;;) {
      size_t next = pos;
      std::string_view line;
      if (!NextLine(bytes_, next, line)) return;
      size_t blank = line.find(' ');
      std::string_view first_word = line.substr(0, blank);
      if (!EqualsNoCase(first_word, "attribute")) return;
      pos = next;
      if (!a_) continue;
      std::string_view rest =
          blank == std::string_view::npos ? std::string_view() : line.substr(blank);
      size_t eq = rest.find('=');
      std::string name = LowerCase(std::string(TrimView(rest.substr(0, eq))));
      if (name == "vb_name" && eq != std::string_view::npos)
        File().ModuleName = StripQuotes(std::string(TrimView(rest.substr(eq + 1))));
      else if (name == "vb_exposed" && eq != std::string_view::npos)
        File().IsExposed = StartsWithNoCase(TrimView(rest.substr(eq + 1)), "true");
    }
  }

  std::string_view bytes_;
  bool is_form_file_;
  bool is_class_;
  Analysis* a_;
  EngineHost* host_;
  int32_t file_;
  bool binary_ = false;
};

bool IsFormPath(const std::string& path) {
  PathParts parts;
  if (!SplitPath(path, parts)) return false;
  const std::string ext = UpperCase(parts.Extension);
  return ext == "FRM" || ext == "CTL" || ext == "PAG" || ext == "DOB" || ext == "DSR";
}

}  // namespace

namespace {

// The position of the first CR or LF from `from`, or `n`: sixteen bytes at a
// time where SSE2 is there.
size_t LineEnd(const char* p, size_t from, size_t n) {
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (i < n && p[i] != '\n' && p[i] != '\r') ++i;
  return i;
}

}  // namespace

bool NextLine(std::string_view bytes, size_t& pos, std::string_view& line) {
  const size_t n = bytes.size();
  if (pos >= n) return false;
  size_t i = LineEnd(bytes.data(), pos, n);
  line = bytes.substr(pos, i - pos);
  if (i < n) {
    if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')
      i += 2;
    else
      ++i;
  }
  pos = i;
  return true;
}

size_t CodeStartOffset(const FileRecord& f, std::string_view bytes) {
  HeaderReader reader(bytes, IsFormPath(f.Path), f.IsClass, nullptr, nullptr, 0);
  size_t pos = 0;
  if (!reader.Read(pos)) return bytes.size();
  return pos;
}

void ReadSourceLines(Analysis& a, EngineHost& host, int32_t file) {
  if (!ValidFile(a, file) || !a.Files[file].IsSource) return;
  std::string bytes;
  if (!a.Fs->ReadWholeFile(a.Files[file].Path, bytes)) return;
  ReadSourceText(a, host, file, bytes);
}

void ReadSourceText(Analysis& a, EngineHost& host, int32_t file, std::string_view bytes) {
  if (!ValidFile(a, file) || !a.Files[file].IsSource) return;
  // On whichever thread reads the file.
  const ScopedTextCodePage text_page(a.ProjectInfo.CodePage);
  const std::string_view view(bytes);

  size_t pos = 0;
  HeaderReader header(view, IsFormPath(a.Files[file].Path), a.Files[file].IsClass, &a, &host, file);
  if (!header.Read(pos)) return;
  a.TotalBytes += static_cast<int64_t>(bytes.size());

  ParseState state;
  state.file = file;
  int32_t line_no = 0;
  // Where the block of comment lines just above the current line began
  // (1-based byte position, 0 when none). The file's first line opens one.
  int64_t pending_pos = static_cast<int64_t>(pos) + 1;
  std::string line;
  line.reserve(256);
  std::string_view raw;
  bool first = true;
  while (!a.UserBreak) {
    size_t line_start = pos;
    if (!NextLine(view, pos, raw)) break;
    if (first) {
      AddDeclarationsSection(a, state);
      a.Procs[state.current].StartLine = 1;
      first = false;
    }
    const int64_t line_pos = static_cast<int64_t>(line_start) + 1;
    ++line_no;
    ++a.TotalLines;
    std::string_view normalized = NormalizeLineView(raw);
    line.assign(normalized);
    int32_t before = state.current;
    bool added =
        !line.empty() && ParseLine(a, host, state, line, line_no, static_cast<int32_t>(line_pos));
    if (added && state.current != before) {
      ProcRecord& p = a.Procs[state.current];
      p.StartLine = line_no;
      p.FilePos = static_cast<int32_t>(pending_pos != 0 ? pending_pos : line_pos);
      pending_pos = 0;
      FinishNewProc(a, state, line_no);
    } else if (pending_pos == 0 && !line.empty() && line[0] == '\'') {
      pending_pos = line_pos;
    } else if (pending_pos != 0 && (line.empty() || line[0] != '\'')) {
      pending_pos = 0;
    }
    host.ProcessEvents();
  }
  a.Files[file].CodeLines = line_no;
  if (state.current > 0) {
    ProcRecord& last = a.Procs[state.current];
    if (last.LineCount == 0) last.LineCount = line_no - last.StartLine;
  }
}

}  // namespace korvalin
