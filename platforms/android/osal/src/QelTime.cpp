#include "QelTime.h"

#include "Logging.h"

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

timeval timeOfDay() {
  timeval now{};
  if (gettimeofday(&now, nullptr) != 0) QEL_ERROR("Error in getting time of day");
  return now;
}

uint64_t microseconds(const timeval& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1'000'000 + static_cast<uint64_t>(time.tv_usec);
}

}  // namespace

uint32_t QelTime::getTicks_ms() { return toTicks_ms(timeOfDay()); }

uint32_t QelTime::getTicks_us() { return static_cast<uint32_t>(microseconds(timeOfDay())); }

uint32_t QelTime::toTicks_ms(const timeval& time) {
  return static_cast<uint32_t>(microseconds(time) / 1000);
}
