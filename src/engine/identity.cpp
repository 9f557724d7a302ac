/*
 * Builds the text with which the engine names itself, taking the version from VERSION when that
 * has text and otherwise from the build date by way of versionFromDate.
 */
#include "engine/identity.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tarvolen {

namespace {

#ifndef TARVOLEN_BUILD_DATE
#define TARVOLEN_BUILD_DATE __DATE__
#endif

// Empty for builds from the repository: the build date then gives the version.
const char* const VERSION = "";
const char* const AUTHORS = "the Tarvolen developers";

}  // namespace

std::string versionFromDate(const std::string& buildDate) {
  std::istringstream date(buildDate);
  std::string month, day, year;
  date >> month >> day >> year;
  const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  size_t offset = month.size() == 3 ? months.find(month) : std::string::npos;
  // Each name takes four characters in the list: "Apr" is at offset 12, and 12 / 4 + 1 = 4, so
  // "Apr 12 2017" gives "120417". An unknown month gives 00, and the length test above keeps an
  // empty one from matching at offset 0.
  int monthNumber = offset == std::string::npos ? 0 : int(offset / 4) + 1;
  auto twoDigits = [](int number) {
    return std::string(1, char('0' + number / 10 % 10)) + char('0' + number % 10);
  };
  int dayNumber = std::atoi(day.c_str());
  std::string yearDigits = year.size() >= 2 ? year.substr(year.size() - 2) : "00";
  return twoDigits(dayNumber) + twoDigits(monthNumber) + yearDigits;
}

std::string engineIdentity(bool forUciReply) {
  std::string version = std::strlen(VERSION) ? VERSION : versionFromDate(TARVOLEN_BUILD_DATE);
  return std::string("Tarvolen ") + version + (forUciReply ? "\nid author " : " by ") + AUTHORS;
}

}  // namespace tarvolen
