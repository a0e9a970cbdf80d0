// The dates of the reports: "today" (fixed by SOURCE_DATE_EPOCH for
// reproducible output), its long form and the footer line that carries it.
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "engine/code_page.h"
#include "engine/path_names.h"
#include "engine/text_routines.h"
#include "output/channel.h"
#include "output/reports.h"

namespace korvalin {

int64_t Today() {
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and leaves it alone on success, so an old error
    // must be cleared first.
    errno = 0;
    const long long value = std::strtoll(epoch, &end, 10);
    // The value counts only when the whole text is a number in range; an empty text, "12x" or an
    // overflow falls back to the clock.
    if (*epoch && end && *end == '\0' && errno == 0) return value;
  }
  return static_cast<int64_t>(std::time(nullptr));
}

std::string LongDate(int64_t seconds) {
  static constexpr const char* kDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
  static constexpr const char* kMonths[12] = {"January",   "February", "March",    "April",
                                              "May",       "June",     "July",     "August",
                                              "September", "October",  "November", "December"};
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // With the variable set the date is taken in UTC, so the same seconds give the same text in
  // every time zone: 0 is "Thursday, January 1, 1970".
  if (std::getenv("SOURCE_DATE_EPOCH")) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  return std::string(kDays[tm.tm_wday]) + ", " + kMonths[tm.tm_mon] + " " +
         std::to_string(tm.tm_mday) + ", " + std::to_string(tm.tm_year + 1900);
}

std::string FooterText(const Analysis& a, int64_t today) {
  std::string footer = std::string(kProgramNameVersion) + " - " + LongDate(today);
  const ProjectRecord& p = a.ProjectInfo;
  // Below version 4 the footer ends after the date. Otherwise the project's title follows, or its
  // file name when the title is empty, and then the version if there is one.
  if (p.VBVersion >= 4) {
    footer += " - ";
    // The file name is the host's (UTF-8), lower-cased by its characters.
    footer += p.Title.empty()
                  ? ReportPathText(LowerCaseHostName(FileNameOf(p.ProjectPath), p.CodePage),
                                   p.CodePage)
                  : p.Title;
    footer += " ";
    if (!p.VersionText.empty()) footer += "v" + p.VersionText;
  }
  return footer;
}

}  // namespace korvalin
