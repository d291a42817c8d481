// The tests read and write local times of UTC+8, whatever the machine's zone.
#include <cstdlib>
#include <ctime>

namespace {
const bool kZoneSet = [] {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  return true;
}();
}  // namespace
