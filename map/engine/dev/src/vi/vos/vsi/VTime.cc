/*
 * Reads the clocks for the rest of the code and passes error reports to an optional sink. Ticks
 * are the low 32 bits of a monotonic millisecond count and wrap after about 49.7 days, so compare
 * them by difference, not by size; calendar and epoch values use the epoch clock instead.
 */
#include "map/engine/dev/inc/vi/vos/VTime.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/foundation/clock.h"

namespace pf = platform::foundation;

// Ticks follow the monotonic clock, so that a change of the device's time
// does not break time-outs and timers.
uint32_t VTime_GetTickCount() { return static_cast<uint32_t>(static_cast<uint64_t>(pf::monotonicMs())); }

int VTime_GetLocalTime(tagVTime* out) {
  if (!out) return 0;
  double now = pf::nowEpochSeconds();
  time_t t = static_cast<time_t>(std::floor(now));
  struct tm tm {};
  localtime_r(&t, &tm);
  out->f.year = static_cast<uint64_t>(tm.tm_year + 1900);
  out->f.month = static_cast<uint32_t>(tm.tm_mon + 1);
  out->f.day = static_cast<uint32_t>(tm.tm_mday);
  out->f.hour = static_cast<uint32_t>(tm.tm_hour);
  out->f.minute = static_cast<uint32_t>(tm.tm_min);
  // A leap second can give 60, which is held at 59.
  out->f.second = static_cast<uint32_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  return 1;
}

uint32_t VTime_GetEpochSeconds() {
  double now = pf::nowEpochSeconds();
  return now <= 0 ? 0 : static_cast<uint32_t>(now);
}

int VTime_GetEpochTime(tagVEpochTime* out) {
  if (!out) return 0;
  double now = pf::nowEpochSeconds();
  if (now < 0) now = 0;
  double whole = std::floor(now);
  out->seconds = static_cast<uint32_t>(whole);
  // The fraction is cut, not rounded: 12.3456 gives 12 s and 345 ms.
  int ms = static_cast<int>((now - whole) * 1000.0);
  out->milliseconds = ms > 999 ? 999 : ms;
  return 1;
}

namespace {
std::atomic<VErrorLogSink> g_sink{nullptr};
}  // namespace

void VErrorLog(const _kestu_vi::CVString& message, const char* module, const char* file, int line) {
  // Loaded once, so a sink cleared in between cannot make the call go through null.
  VErrorLogSink sink = g_sink.load();
  if (sink) sink(message, module, file, line);
}

void VErrorLog_SetSink(VErrorLogSink sink) { g_sink.store(sink); }
