#include "kits/stats/KestuMobStat.h"

#include <mutex>

#include "kits/stats/KestuMobStatController.h"
#include "kits/stats/KestuMobStatDeviceInfo.h"
#include "kits/stats/KestuMobStatExceptionHandler.h"
#include "kits/stats/KestuMobStatLogManager.h"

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
std::shared_ptr<KestuMobStat>& instance() {
  static auto* slot = new std::shared_ptr<KestuMobStat>;
  return *slot;
}
bool present(const std::string& a, const std::string& b) { return !a.empty() && !b.empty(); }
}  // namespace

std::shared_ptr<KestuMobStat> KestuMobStat::defaultStat() {
  auto& slot = instance();
  if (!slot) {
    slot = std::make_shared<KestuMobStat>();
    KestuMobStatController::sharedController()->setStatTracker(slot);
    KestuMobStatLogManager::sharedManager();
  }
  return slot;
}

void KestuMobStat::resetForTesting() {
  instance().reset();
  KestuMobStatController::resetForTesting();
  KestuMobStatLogManager::resetForTesting();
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
  if (fn) {
    fn(on);
  } else if (on) {
    KestuMobStatExceptionHandler::registerUncaughtExceptionHandler(
        shortAppVersion.empty() ? KestuMobStatDeviceInfo::getBundleVersion() : shortAppVersion);
  } else {
    KestuMobStatExceptionHandler::unregisterUncaughtExceptionHandler();
  }
  exceptionLogEnabled_ = on;
}

void KestuMobStat::startWithAppId(const std::string& appKey) {
  if (appKey.empty() || started_) return;
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard lock(seats().mu);
    fn = seats().starter;
  }
  if (fn) {
    started_ = true;
    appKey_ = appKey;
    fn(appKey);
    return;
  }
  auto controller = KestuMobStatController::sharedController();
  if (controller->started()) return;
  started_ = true;
  appKey_ = appKey;
  controller->setAppId(appKey);
  controller->startSession();
  controller->startSendTimer();
}

void KestuMobStat::pageviewStartWithName(const std::string& name) {
  if (!name.empty()) KestuMobStatController::sharedController()->startPageView(name);
}

void KestuMobStat::pageviewEndWithName(const std::string& name) {
  if (!name.empty()) KestuMobStatController::sharedController()->endPageView_syncToCache(name, true);
}

void KestuMobStat::eventStart_eventLabel(const std::string& eventId, const std::string& label) {
  if (present(eventId, label)) KestuMobStatController::sharedController()->logEventStart_eventLabel(eventId, label);
}

void KestuMobStat::eventEnd_eventLabel(const std::string& eventId, const std::string& label) {
  if (present(eventId, label)) KestuMobStatController::sharedController()->logEventEnd_eventLabel(eventId, label);
}

void KestuMobStat::logEvent_eventLabel(const std::string& eventId, const std::string& label) {
  if (present(eventId, label)) KestuMobStatController::sharedController()->logEvent_eventLabel(eventId, label);
}

void KestuMobStat::logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId,
                                                                   const std::string& label, uint64_t durationMs) {
  if (present(eventId, label))
    KestuMobStatController::sharedController()->logEventWithDurationTime_eventLabel_durationTime(eventId, label,
                                                                                                durationMs);
}
