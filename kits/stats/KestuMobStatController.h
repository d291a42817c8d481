// Sessions, page views and events behind the statistics façade, and when the
// pending log is sent. Main thread (FQ_DCHECK_MAIN_THREAD).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"

class KestuMobStat;
struct KestuMobStatUploadFacts;

// One usage session and its closed page views.
class KestuMobStatSession {
 public:
  void start();
  void end();
  // Appends a copy of the page view without its "s".
  void addPageView(const platform::foundation::Value& pageView);
  // {"s", "e", "i", "p", "c"}: a new value, safe to hand to another thread.
  platform::foundation::Value dictionaryRepresentation() const;

  double sStart() const { return sStart_; }
  double sEnd() const { return sEnd_; }
  const std::string& Id() const { return id_; }
  const platform::foundation::Value& pageViews() const { return pageViews_; }
  int32_t logSentCount() const { return logSentCount_; }
  void setLogSentCount(int32_t count) { logSentCount_ = count; }

 private:
  double sStart_ = -1;
  double sEnd_ = -1;
  std::string id_;
  platform::foundation::Value pageViews_ = platform::foundation::Value::array();
  int32_t logSentCount_ = 0;
};

class KestuMobStatController : public std::enable_shared_from_this<KestuMobStatController> {
 public:
  static std::shared_ptr<KestuMobStatController> sharedController();
  // Drops the instance, its observers and its timer (tests: a new process).
  static void resetForTesting();
  // Milliseconds since 1970, rounded to a whole number.
  static double now();

  // Whether a key was given; else logs the key line and answers false (the
  // caller then records nothing).
  bool checkAppKey();
  void setAppId(const std::string& appId);
  bool started() const { return started_; }
  const std::string& appId() const { return appId_; }
  void setStatTracker(std::shared_ptr<KestuMobStat> tracker) { statTracker_ = std::move(tracker); }

  void startSession();
  void endSession();
  void startPageView(const std::string& name);
  void endPageView_syncToCache(const std::string& name, bool syncToCache);
  void recordLastVistePageViewName(const std::string& name);
  std::string getLastVisitPageViewName() const;
  void resetLastVisitPageViewName();
  void startWithLastPageView();
  void enteredBackground(const platform::foundation::Notification& notification);
  void enteredForeground(const platform::foundation::Notification& notification);

  void logEventStart_eventLabel(const std::string& eventId, const std::string& label);
  void logEventEnd_eventLabel(const std::string& eventId, const std::string& label);
  void logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId, const std::string& label,
                                                        uint64_t durationMs);
  void logEvent_eventLabel(const std::string& eventId, const std::string& label);

  void startSendTimer();
  void sendLog();
  void successSendLong(const platform::foundation::Notification& notification);

  const std::shared_ptr<KestuMobStatSession>& session() const { return session_; }
  const platform::foundation::Value& currentPageView() const { return currentPageView_; }
  const platform::foundation::Value& eventArray() const { return eventArray_; }
  const std::shared_ptr<platform::foundation::Timer>& timerSendStats() const { return timerSendStats_; }

  KestuMobStatController();
  ~KestuMobStatController();
  KestuMobStatController(const KestuMobStatController&) = delete;
  KestuMobStatController& operator=(const KestuMobStatController&) = delete;

 private:
  void observe();
  bool debug() const;
  void trace(const std::string& line) const;
  KestuMobStatUploadFacts uploadFacts() const;

  std::string appId_;
  bool started_ = false;
  std::shared_ptr<KestuMobStat> statTracker_;
  std::shared_ptr<KestuMobStatSession> session_;
  platform::foundation::Value currentPageView_;
  platform::foundation::Value eventArray_ = platform::foundation::Value::array();
  std::shared_ptr<platform::foundation::Timer> timerSendStats_;
};
