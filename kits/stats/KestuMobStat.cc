#include "kits/stats/KestuMobStat.h"

#include <mutex>

namespace {
struct Seats {
  std::mutex mu;
  std::function<void(const std::string&)> starter;
  std::function<void(bool)> exceptionSwitch;
};
Seats& seats() {
  static Seats* s = new Seats;
  return *s;
}
}  // namespace

std::shared_ptr<KestuMobStat> KestuMobStat::defaultStat() {
  static std::shared_ptr<KestuMobStat> instance = std::make_shared<KestuMobStat>();
  return instance;
}

void KestuMobStat::setStarter(std::function<void(const std::string&)> starter) {
  std::lock_guard lock(seats().mu);
  seats().starter = std::move(starter);
}

void KestuMobStat::setExceptionHandlerSwitch(std::function<void(bool)> onOff) {
  std::lock_guard lock(seats().mu);
  seats().exceptionSwitch = std::move(onOff);
}

void KestuMobStat::setSessionResumeInterval(long seconds) {
  if (seconds >= 600) seconds = 600;
  if (seconds <= 0) seconds = 0;
  sessionResumeInterval_ = seconds;
}

void KestuMobStat::setEnableExceptionLog(bool on) {
  std::function<void(bool)> fn;
  {
    std::lock_guard lock(seats().mu);
    fn = seats().exceptionSwitch;
  }
  if (fn) fn(on);
  exceptionLogEnabled_ = on;
}

void KestuMobStat::startWithAppId(const std::string& appKey) {
  if (appKey.empty() || started_) return;
  started_ = true;
  appKey_ = appKey;
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard lock(seats().mu);
    fn = seats().starter;
  }
  if (fn) fn(appKey);
}
