/*
 * Turns analysis tables, typed text and measured text widths into the rows, thresholds and column
 * starts that list dialogs show. The column functions build on each other: FitColumns lays the
 * starts out, LastColumnEnd measures the result, and FitColumnsToWidth searches for the best
 * layout by calling both repeatedly. For the procedure search, FindProcRows makes a pattern with
 * FindPattern and tests names with LikeMatch. ProcListRows filters by a whole-number threshold of
 * the kind ProcListThreshold produces. No state is kept here between calls.
 */
#include "ui/list_dialogs_logic.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "output/reports.h"

namespace korvalin {

namespace {

// Compares with the ASCII digits directly, so the locale plays no part and a byte above 127,
// negative where char is signed, is simply no digit.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Matches one bracket expression "[...]" at pattern[p] (p at the "[")
// against c. `end` receives the position after the "]"; false and end = npos
// when the bracket is not closed.
bool MatchBracket(std::string_view pattern, size_t p, char c, size_t& end) {
  size_t i = p + 1;
  bool negate = false;
  // Only a "!" directly after the "[" negates; further on it is an ordinary listed character.
  if (i < pattern.size() && pattern[i] == '!') {
    negate = true;
    ++i;
  }
  bool hit = false;
  // The loop goes on after a hit because the caller needs the position of the "]". With nothing
  // listed, "[]" matches no character and "[!]" matches any one.
  while (i < pattern.size() && pattern[i] != ']') {
    // Unsigned, so that bytes above 127 rank after ASCII in a range instead of turning negative.
    const unsigned char lo = static_cast<unsigned char>(pattern[i]);
    unsigned char hi = lo;
    // A "-" makes a range only between two characters; in "[a-]" it stands for itself. A reversed
    // range such as "[z-a]" holds nothing.
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      hi = static_cast<unsigned char>(pattern[i + 2]);
      i += 3;
    } else {
      i += 1;
    }
    const unsigned char uc = static_cast<unsigned char>(c);
    if (uc >= lo && uc <= hi) hit = true;
  }
  if (i >= pattern.size()) {
    end = std::string_view::npos;
    return false;
  }
  end = i + 1;
  return hit != negate;
}

}  // namespace

std::vector<int> FitColumns(const std::vector<std::vector<int>>& widths,
                            const std::vector<int>& heading_widths,
                            const std::vector<int>& designed, int gap, int limit) {
  // Rows may have more cells than there are headings, or fewer, so the longest of them sets the
  // column count.
  size_t columns = heading_widths.size();
  for (const std::vector<int>& row : widths) columns = std::max(columns, row.size());
  std::vector<int> wanted(columns, 0);
  for (size_t c = 0; c < heading_widths.size(); ++c) wanted[c] = heading_widths[c];
  for (const std::vector<int>& row : widths)
    for (size_t c = 0; c < row.size(); ++c) wanted[c] = std::max(wanted[c], row[c]);
  std::vector<int> starts(columns, 0);
  int designed_prev = 0;
  // Each step sets a start from the width of the column before it. With stops {100, 250}, wanted
  // widths {40, 200}, gap 10 and a high limit, column 1 starts at max(100, 50) = 100 and column 2
  // at 100 + max(150, 210) = 310.
  for (size_t c = 1; c < columns; ++c) {
    const int designed_start = c - 1 < designed.size() ? designed[c - 1] : 0;
    // The stops count as widths, not positions, so a column that outgrows its stop pushes the
    // later ones right. A missing stop would give a negative width, hence the 0.
    const int designed_width = std::max(0, designed_start - designed_prev);
    designed_prev = designed_start;
    const int width = std::max(designed_width, std::min(wanted[c - 1] + gap, limit));
    starts[c] = starts[c - 1] + width;
  }
  return starts;
}

int LastColumnEnd(const std::vector<std::vector<int>>& widths,
                  const std::vector<int>& heading_widths, const std::vector<int>& starts) {
  if (starts.empty()) return 0;
  const size_t last = starts.size() - 1;
  int widest_last = last < heading_widths.size() ? heading_widths[last] : 0;
  for (const std::vector<int>& row : widths)
    if (row.size() > last) widest_last = std::max(widest_last, row[last]);
  return starts.back() + widest_last;
}

std::vector<int> FitColumnsToWidth(const std::vector<std::vector<int>>& widths,
                                   const std::vector<int>& heading_widths,
                                   const std::vector<int>& designed, int gap, int text_width,
                                   int least_limit) {
  // Far above real pixel widths, so the limit in FitColumns has no effect.
  constexpr int kNoLimit = std::numeric_limits<int>::max() / 4;
  auto fits = [&](const std::vector<int>& starts) {
    return LastColumnEnd(widths, heading_widths, starts) <= text_width;
  };
  std::vector<int> starts = FitColumns(widths, heading_widths, designed, gap, kNoLimit);
  if (fits(starts)) return starts;
  const int natural_end =
      LastColumnEnd(widths, heading_widths, FitColumns(widths, heading_widths, {}, gap, kNoLimit));
  if (natural_end <= text_width) {
    // The largest share (in thousandths) of the designed stops that fits,
    // the last column kept a gap clear of the edge where there is room.
    const int edge = natural_end + gap <= text_width ? text_width - gap : text_width;
    auto fits_edge = [&](const std::vector<int>& s) {
      return LastColumnEnd(widths, heading_widths, s) <= edge;
    };
    // A share of 0 is known to fit, since it gives the natural widths and these end within `edge`;
    // 1000 is known not to, since the full stops failed above. The search keeps low fitting and
    // high failing until they are neighbours.
    int low = 0, high = 1000;
    while (high - low > 1) {
      const int mid = (low + high) / 2;
      std::vector<int> scaled;
      // The product is taken in 64 bits so that a large stop cannot overflow int. A stop of 200 at
      // share 750 becomes 150.
      for (int d : designed) scaled.push_back(static_cast<int>(int64_t{d} * mid / 1000));
      if (fits_edge(FitColumns(widths, heading_widths, scaled, gap, kNoLimit)))
        low = mid;
      else
        high = mid;
    }
    std::vector<int> scaled;
    for (int d : designed) scaled.push_back(static_cast<int>(int64_t{d} * low / 1000));
    return FitColumns(widths, heading_widths, scaled, gap, kNoLimit);
  }
  // `low` starts untested: if even `least_limit` is too wide, it is used all the same and the
  // lines run past the edge. With cells {400, 100}, gap 10, text width 300 and least limit 50, the
  // search ends at 200, where the last column ends exactly at 300.
  int low = least_limit;
  int high = std::max(text_width, low);
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    if (fits(FitColumns(widths, heading_widths, {}, gap, mid)))
      low = mid;
    else
      high = mid;
  }
  return FitColumns(widths, heading_widths, {}, gap, low);
}

int NeededTextWidth(const std::vector<std::vector<int>>& widths,
                    const std::vector<int>& heading_widths, int gap) {
  return LastColumnEnd(
      widths, heading_widths,
      FitColumns(widths, heading_widths, {}, gap, std::numeric_limits<int>::max() / 4));
}

bool LineIsCut(const std::vector<int>& cell_widths, const std::vector<int>& starts, int gap,
               int text_width) {
  for (size_t c = 0; c < cell_widths.size(); ++c) {
    if (c >= starts.size()) return cell_widths[c] > 0;  // a column beyond the last is dropped
    // With starts {0, 100} and gap 10, a first cell of 90 pixels is whole and one of 91 is cut.
    const int end = c + 1 < starts.size() ? starts[c + 1] - gap : text_width;
    if (starts[c] + cell_widths[c] > end) return true;
  }
  return false;
}

bool LikeMatch(std::string_view text, std::string_view pattern) {
  // Iterative match with one backtracking point: the last "*" seen.
  size_t t = 0, p = 0;
  size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    bool advanced = false;
    if (p < pattern.size()) {
      const char pc = pattern[p];
      if (pc == '*') {
        // The "*" first stands for an empty run; its place in pattern and text is kept for a
        // retry.
        star_p = p++;
        star_t = t;
        continue;
      }
      if (pc == '?') {
        ++p;
        ++t;
        advanced = true;
      } else if (pc == '#') {
        if (IsDigit(text[t])) {
          ++p;
          ++t;
          advanced = true;
        }
      } else if (pc == '[') {
        size_t end = 0;
        const bool hit = MatchBracket(pattern, p, text[t], end);
        // A "[" left open fails the whole match at once, without going back to an earlier "*".
        if (end == std::string_view::npos) return false;
        if (hit) {
          p = end;
          ++t;
          advanced = true;
        }
      } else if (pc == text[t]) {
        ++p;
        ++t;
        advanced = true;
      }
    }
    if (advanced) continue;
    if (star_p == std::string_view::npos) return false;
    // Lets the last "*" take one more character and tries the rest of the pattern again. For "*ab"
    // on "aab" the first try fails at the second "a"; the retry from there matches.
    p = star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the text used up, only "*" may be left over: "form" matches "form*" but not "form?".
  return p == pattern.size();
}

std::string FindPattern(const std::string& search_text) {
  return LowerCase(search_text) + "*";
}

std::vector<DialogListRow> FindProcRows(const Analysis& a, const std::string& search_text) {
  const std::string pattern = FindPattern(search_text);
  std::vector<DialogListRow> rows;
  // Entry 0 is skipped, and the second bound keeps the index inside the table should ProcCount
  // exceed it.
  for (int32_t p = 1; p <= a.ProcCount && p < static_cast<int32_t>(a.Procs.size()); ++p) {
    const ProcRecord& rec = a.Procs[p];
    // LikeMatch compares case as given, so the name is folded like the pattern. The test uses the
    // trimmed Name, although the row shows the display name.
    if (!LikeMatch(LowerCase(Trim(rec.Name)), pattern)) continue;
    rows.push_back({ProcedureDisplayName(rec) + "\t" + FileNameOfFile(a, rec.FileIdx), p});
  }
  return rows;
}

ProcListCaptions ProcListModeCaptions(ProcListMode mode) {
  if (mode == ProcListMode::Loops)
    return {"Nested loops", "&Procedures with at least", "nested loops:", "2", 390};
  return {"Cyclomatic Complexity", "&Procedures with complexity >=", "", "10", 260};
}

int32_t ProcListThreshold(const std::string& min_text) {
  // Basic's Val: leading blanks, then the longest number it can read.
  size_t i = 0;
  while (i < min_text.size() && (min_text[i] == ' ' || min_text[i] == '\t')) ++i;
  // The number is collected by hand because strtod alone would also accept "inf" or hexadecimal;
  // "0x10" reads as 0 here.
  std::string number;
  if (i < min_text.size() && (min_text[i] == '+' || min_text[i] == '-')) number += min_text[i++];
  bool digits = false;
  while (i < min_text.size() && IsDigit(min_text[i])) {
    number += min_text[i++];
    digits = true;
  }
  if (i < min_text.size() && min_text[i] == '.') {
    number += min_text[i++];
    while (i < min_text.size() && IsDigit(min_text[i])) {
      number += min_text[i++];
      digits = true;
    }
  }
  // An exponent counts only with digits of its own, so "2e" and "2e+" both read as 2.
  if (digits && i < min_text.size() && (min_text[i] == 'e' || min_text[i] == 'E')) {
    std::string exponent = "e";
    size_t j = i + 1;
    if (j < min_text.size() && (min_text[j] == '+' || min_text[j] == '-'))
      exponent += min_text[j++];
    bool exp_digits = false;
    while (j < min_text.size() && IsDigit(min_text[j])) {
      exponent += min_text[j++];
      exp_digits = true;
    }
    if (exp_digits) number += exponent;
  }
  double value = digits ? std::strtod(number.c_str(), nullptr) : 0.0;
  // An exponent that is too large, as in "1e999", overflows to infinity and gives 1000, or 1 with
  // a minus sign.
  if (!std::isfinite(value)) value = value > 0 ? 1000.0 : 1.0;
  // Limiting before the conversion keeps the value within int32_t. Text without a number ends as
  // 1, "2.5" as 2 and "3.5" as 4.
  value = std::clamp(value, 1.0, 1000.0);
  // Whole numbers as an Integer takes them: halves to the even neighbour.
  return static_cast<int32_t>(std::nearbyint(value));
}

std::vector<DialogListRow> ProcListRows(const Analysis& a, ProcListMode mode, int32_t threshold) {
  std::vector<DialogListRow> rows;
  for (int32_t p = 1; p <= a.ProcCount && p < static_cast<int32_t>(a.Procs.size()); ++p) {
    const ProcRecord& rec = a.Procs[p];
    if (rec.IsDeclarations || rec.IsDLL) continue;
    const int32_t value = mode == ProcListMode::Loops ? rec.MaxLoopDepth : rec.Complexity;
    if (value < threshold) continue;
    std::string number = std::to_string(value);
    // As plain text "10" would come before "9"; padded, "  9" comes before " 10" because a space
    // ranks below the digits.
    if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
    std::string module;
    // A file index of 0 or past the table leaves the module empty, and the line then ends in "()".
    if (rec.FileIdx > 0 && rec.FileIdx < static_cast<int32_t>(a.Files.size()))
      module = Trim(a.Files[rec.FileIdx].ModuleName);
    rows.push_back({number + "\t" + Trim(rec.Name) + " (" + module + ")", p});
  }
  // The list box sorts its lines ignoring case; equal lines keep their order.
  std::stable_sort(rows.begin(), rows.end(), [](const DialogListRow& x, const DialogListRow& y) {
    return CompareNoCase(x.Text, y.Text) < 0;
  });
  return rows;
}

std::string ProcListCountText(size_t count) {
  return std::to_string(count) + " procedures";
}

void ApplyAliveDeadPairRule(bool& alive, bool& dead, bool changed_alive) {
  // The flags hold the state after the user's change, so both off means that the last remaining
  // choice was just removed.
  if (alive || dead) return;
  if (changed_alive)
    dead = true;
  else
    alive = true;
}

Rgb DialogBackground(Rgb design, bool dull_gray) {
  return dull_gray ? Rgb{192, 192, 192} : design;
}

Rgb DialogPanelBackground(bool dull_gray) {
  return dull_gray ? Rgb{192, 192, 192} : Rgb{255, 255, 224};
}

int32_t ReadOutputFileType(const Settings& s) {
  return ReadSettingEnum(s, "Output", "File type", 0, 0, 2);
}

bool WriteOutputFileType(const Settings& s, int32_t file_type, std::string* err) {
  // An out-of-range type is stored as the nearest end, 5 as 2 and -1 as 0.
  return WriteSetting(s, "Output", "File type", std::clamp(file_type, 0, 2), err);
}

}  // namespace korvalin
