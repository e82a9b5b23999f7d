#include "QelBuildInfo.h"

#include <cstring>
#include <string_view>

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

constexpr std::string_view kDate = __DATE__;  // "Mar  5 2015"
constexpr std::string_view kTime = __TIME__;  // "09:07:00"

constexpr char yearLetter() {
  constexpr int kYearOfLetterA = 2007;
  int year = 0;
  for (const char digit : kDate.substr(7)) year = year * 10 + (digit - '0');
  return static_cast<char>('A' + year - kYearOfLetterA);
}

constexpr char monthLetter() {
  constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  return static_cast<char>('A' + kMonths.find(kDate.substr(0, 3)) / 3);
}

// clang-format off
constexpr char kVersion[] = {
    '1', '.', '1', '.',
    yearLetter(), monthLetter(), kDate[4] == ' ' ? '0' : kDate[4], kDate[5], '.',
    kTime[0], kTime[1], kTime[3], kTime[4], '.',
    'R', '\0'};
// clang-format on

}  // namespace

int QelBuildInfo::getVersion(char* buffer, int length) {
  if (!buffer || length < static_cast<int>(sizeof kVersion)) {
    QEL_INFO("QelBuildInfo.getVersion() INVALID Length");
    return QEL_FAILURE;
  }
  std::memcpy(buffer, kVersion, sizeof kVersion);
  QEL_INFO("  Exit %s ", buffer);
  return QEL_SUCCESS;
}
