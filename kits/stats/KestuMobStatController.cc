#include "kits/stats/KestuMobStatController.h"

#include <cmath>
#include <cstdio>

#include "kits/stats/KestuMobStat.h"
#include "kits/stats/KestuMobStatLogManager.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/notifications.h"

namespace pf = platform::foundation;
using pf::Value;

namespace {

constexpr const char* kLastPageKey = "KestuMobStatLogLastVisitPageKey";
constexpr const char* kSuccessSendNotification = "KestMobStatSuccessSendLong";

std::shared_ptr<KestuMobStatController>& instance() {
  static auto* slot = new std::shared_ptr<KestuMobStatController>;
  return *slot;
}

std::string stampText(double stamp) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", stamp);
  return buffer;
}

std::shared_ptr<KestuMobStatLogManager> manager() { return KestuMobStatLogManager::sharedManager(); }

Value eventRecord(const std::string& eventId, const std::string& label, double stamp) {
  return Value::dict({{"i", eventId}, {"l", label}, {"c", 1}, {"t", stamp}});
}

}  // namespace

double KestuMobStatController::now() { return std::round(pf::nowEpochSeconds() * 1000.0); }

void KestuMobStatSession::start() {
  sStart_ = KestuMobStatController::now();
  id_ = stampText(sStart_);
}

void KestuMobStatSession::end() {
  if (sStart_ != -1) sEnd_ = KestuMobStatController::now();
}

void KestuMobStatSession::addPageView(const Value& pageView) {
  Value kept = pageView.copy();
  kept.remove("s");
  pageViews_.append(kept);
}

Value KestuMobStatSession::dictionaryRepresentation() const {
  return Value::dict(
      {{"s", sStart_}, {"e", sEnd_}, {"i", id_}, {"p", pageViews_.copy()}, {"c", static_cast<int64_t>(logSentCount_)}});
}

std::shared_ptr<KestuMobStatController> KestuMobStatController::sharedController() {
  FQ_DCHECK_MAIN_THREAD();
  auto& slot = instance();
  if (!slot) {
    slot = std::make_shared<KestuMobStatController>();
    slot->observe();
  }
  return slot;
}

void KestuMobStatController::resetForTesting() { instance().reset(); }

KestuMobStatController::KestuMobStatController() {
  pf::UserDefaults::standard()->removeObjectForKey(kLastPageKey);
}

KestuMobStatController::~KestuMobStatController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (timerSendStats_) timerSendStats_->invalidate();
}

void KestuMobStatController::observe() {
  auto center = pf::NotificationCenter::defaultCenter();
  auto self = shared_from_this();
  center->addObserver(self, &KestuMobStatController::enteredBackground,
                      platform::ui::ApplicationDidEnterBackgroundNotification);
  center->addObserver(self, &KestuMobStatController::enteredForeground,
                      platform::ui::ApplicationWillEnterForegroundNotification);
  center->addObserver(self, &KestuMobStatController::successSendLong, kSuccessSendNotification);
  // Accepted uploads are told on the main thread; they are counted there.
  manager()->setOnAccepted([] {
    pf::NotificationCenter::defaultCenter()->postNotificationName(kSuccessSendNotification);
  });
}

bool KestuMobStatController::debug() const { return statTracker_ && statTracker_->enableDebugOn(); }

void KestuMobStatController::trace(const std::string& line) const {
  if (debug()) pf::Console::log(line);
}

bool KestuMobStatController::checkAppKey() {
  if (!appId_.empty()) return true;
  pf::Console::log("Invalid AppKey. Please start with correct AppKey, go to " +
                   pf::Settings::stringForKey("MOBSTAT_KEY_SITE_URL") + " to get one.");
  return false;
}

void KestuMobStatController::setAppId(const std::string& appId) {
  FQ_DCHECK_MAIN_THREAD();
  started_ = true;
  appId_ = appId;
  checkAppKey();
}

void KestuMobStatController::startSession() {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey()) return;
  session_.reset();
  manager()->resetLogSentIndexPerSession();
  session_ = std::make_shared<KestuMobStatSession>();
  session_->start();
  trace("Session Start " + stampText(session_->sStart()));
}

void KestuMobStatController::endSession() {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey() || !session_) return;
  session_->end();
  trace("Session End " + stampText(session_->sEnd()));
  manager()->putSession(session_->dictionaryRepresentation());
  manager()->putInprogressSession(session_->Id());
}

void KestuMobStatController::startPageView(const std::string& name) {
  FQ_DCHECK_MAIN_THREAD();
  if (name.empty() || !checkAppKey() || !session_) return;
  trace("startPageView " + name);
  currentPageView_ = Value::dict({{"n", name}, {"s", now()}, {"d", 0}});
}

void KestuMobStatController::endPageView_syncToCache(const std::string& name, bool syncToCache) {
  FQ_DCHECK_MAIN_THREAD();
  if (name.empty() || !checkAppKey() || !session_ || !currentPageView_.isDictionary()) return;
  if (currentPageView_["n"].stringValue() != name) return;
  trace("endPageView " + name);
  recordLastVistePageViewName(name);
  const double start = currentPageView_["s"].doubleValue();
  const auto duration = static_cast<int64_t>(now() - start);
  currentPageView_.set("d", duration);
  currentPageView_.set("ps", static_cast<int64_t>(start - session_->sStart()));
  trace("end pv d=" + std::to_string(duration));
  session_->addPageView(currentPageView_);
  session_->end();
  if (syncToCache) manager()->putSession(session_->dictionaryRepresentation());
  currentPageView_ = Value();
}

void KestuMobStatController::recordLastVistePageViewName(const std::string& name) {
  pf::UserDefaults::standard()->setObject_forKey(Value(name), kLastPageKey);
  pf::UserDefaults::standard()->synchronize();
}

std::string KestuMobStatController::getLastVisitPageViewName() const {
  return pf::UserDefaults::standard()->stringForKey(kLastPageKey);
}

void KestuMobStatController::resetLastVisitPageViewName() {
  pf::UserDefaults::standard()->removeObjectForKey(kLastPageKey);
  pf::UserDefaults::standard()->synchronize();
}

void KestuMobStatController::startWithLastPageView() { startPageView(getLastVisitPageViewName()); }

void KestuMobStatController::enteredBackground(const pf::Notification&) {
  FQ_DCHECK_MAIN_THREAD();
  if (!session_) return;
  if (currentPageView_.isDictionary()) endPageView_syncToCache(currentPageView_["n"].stringValue(), false);
  endSession();
  trace("enteredBackground currentPageView=" + currentPageView_.description());
}

void KestuMobStatController::enteredForeground(const pf::Notification&) {
  FQ_DCHECK_MAIN_THREAD();
  if (!started_) return;
  if (!session_) {
    startSession();
    return;
  }
  const Value last = manager()->getInprogressSession();
  if (!last.isDictionary()) return;
  trace("lastSession " + last.description());
  const double gap = now() - last["e"].doubleValue();
  const long interval = statTracker_ ? statTracker_->sessionResumeInterval() : 30;
  if (gap >= static_cast<double>(interval) * 1000.0) {
    startSession();
    startWithLastPageView();
    if (statTracker_ && statTracker_->logStrategy() == 0) sendLog();
  } else {
    trace("resume last session");
    startWithLastPageView();
  }
  trace("enteredForeground");
}

void KestuMobStatController::logEventStart_eventLabel(const std::string& eventId, const std::string& label) {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey()) return;
  for (const Value& e : eventArray_) {
    if (e["i"].stringValue() == eventId && e["l"].stringValue() == label) {
      logEventEnd_eventLabel(eventId, label);
      break;
    }
  }
  trace("startEvent eventId:" + eventId + " eventLabel:" + label);
  Value started = eventRecord(eventId, label, now());
  started.set("d", 0);
  eventArray_.append(started);
}

void KestuMobStatController::logEventEnd_eventLabel(const std::string& eventId, const std::string& label) {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey()) return;
  for (size_t i = 0; i < eventArray_.count(); ++i) {
    Value e = eventArray_.at(i);
    if (e["i"].stringValue() != eventId || e["l"].stringValue() != label) continue;
    trace("EndEvent eventId:" + eventId + " eventLabel:" + label);
    e.set("d", static_cast<int64_t>(now() - e["t"].doubleValue()));
    e.set("s", "0");
    manager()->putEventWithDurationTime(e);
    eventArray_.removeAt(i);
    return;
  }
}

void KestuMobStatController::logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId,
                                                                             const std::string& label,
                                                                             uint64_t durationMs) {
  Value e = eventRecord(eventId, label, now());
  e.set("d", durationMs);
  e.set("s", "0");
  manager()->putEventWithDurationTime(e);
}

void KestuMobStatController::logEvent_eventLabel(const std::string& eventId, const std::string& label) {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey()) return;
  Value e = eventRecord(eventId, label, now());
  e.set("d", 0);
  e.set("s", "0|");
  manager()->putEvent(e);
}

KestuMobStatUploadFacts KestuMobStatController::uploadFacts() const {
  KestuMobStatUploadFacts facts;
  facts.appId = appId_;
  if (statTracker_) {
    facts.channelId = statTracker_->channelId;
    facts.adid = statTracker_->adid;
    facts.shortAppVersion = statTracker_->shortAppVersion;
    facts.wifiOnly = statTracker_->logSendWifiOnly();
  }
  facts.sessionStart = session_ ? session_->sStart() : 0;
  return facts;
}

void KestuMobStatController::startSendTimer() {
  FQ_DCHECK_MAIN_THREAD();
  if (!checkAppKey()) return;
  manager()->setAppId(appId_);
  manager()->setDebug(debug());
  const long strategy = statTracker_ ? statTracker_->logStrategy() : 0;
  if (strategy == 2) {
    long hours = std::min(statTracker_->logSendInterval(), 24L);
    sendLog();
    const double period = hours < 1 ? 3600.0 : static_cast<double>(hours) * 3600.0;
    std::weak_ptr<KestuMobStatController> weak = weak_from_this();
    timerSendStats_ = pf::RunLoop::main().scheduleTimer(period, true, [weak](pf::Timer&) {
      if (auto self = weak.lock()) self->sendLog();
    });
  } else if (strategy == 0) {
    sendLog();
  } else if (strategy == 1) {
    const double last = manager()->lastSendTimestamp();
    if (last < 0 || now() / 1000.0 - last / 1000.0 >= 86400.0) sendLog();
  }
}

void KestuMobStatController::sendLog() { manager()->sendLog(uploadFacts()); }

void KestuMobStatController::successSendLong(const pf::Notification&) {
  FQ_DCHECK_MAIN_THREAD();
  if (!session_) return;
  session_->setLogSentCount(session_->logSentCount() + 1);
  trace(std::to_string(session_->logSentCount()));
}
