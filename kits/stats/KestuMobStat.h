// The usage-statistics kit's one entry: the settings that tune sessions and
// sending, the start, page views and events. Main thread.
//
// Behind it: the controller (sessions, page views, events, when to send),
// the log manager (the pending log and its upload) and the crash recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KestuMobStat {
 public:
  // The process's instance, made on first call (with the controller and the
  // log manager).
  static std::shared_ptr<KestuMobStat> defaultStat();

  // Seats that stand in for the kit's controller and crash recorder when set
  // (tests of callers): the start (key) and the crash recorder switch.
  static void setStarter(std::function<void(const std::string& appKey)> starter);
  static void setExceptionHandlerSwitch(std::function<void(bool on)> onOff);

  KestuMobStat() = default;
  KestuMobStat(const KestuMobStat&) = delete;
  KestuMobStat& operator=(const KestuMobStat&) = delete;

  // Seconds, kept within 0..600.
  long sessionResumeInterval() const { return sessionResumeInterval_; }
  void setSessionResumeInterval(long seconds);
  bool enableExceptionLog() const { return exceptionLogEnabled_; }
  // Installs (YES) or removes (NO) the crash recorder.
  void setEnableExceptionLog(bool on);
  long logSendInterval() const { return logSendInterval_; }
  void setLogSendInterval(long hours) { logSendInterval_ = hours; }
  bool logSendWifiOnly() const { return logSendWifiOnly_; }
  void setLogSendWifiOnly(bool on) { logSendWifiOnly_ = on; }
  long logStrategy() const { return logStrategy_; }
  void setLogStrategy(long strategy) { logStrategy_ = strategy; }
  bool enableDebugOn() const { return enableDebugOn_; }
  void setEnableDebugOn(bool on) { enableDebugOn_ = on; }
  // Reported in the log header: "" channel is "AppStore", "" version the
  // bundle's CFBundleVersion.
  std::string channelId, adid, shortAppVersion;

  // Starts the kit once per process: the first session and the log
  // strategy. An empty key is ignored.
  void startWithAppId(const std::string& appKey);
  bool started() const { return started_; }
  // The key in use ("" before the start). Never logged.
  const std::string& appKey() const { return appKey_; }

  // Ignored for an empty name; before the start they log the key line and
  // record nothing.
  void pageviewStartWithName(const std::string& name);
  void pageviewEndWithName(const std::string& name);
  // Ignored unless id and label are both non-empty.
  void eventStart_eventLabel(const std::string& eventId, const std::string& label);
  void eventEnd_eventLabel(const std::string& eventId, const std::string& label);
  void logEvent_eventLabel(const std::string& eventId, const std::string& label);
  // Recorded also before the start.
  void logEventWithDurationTime_eventLabel_durationTime(const std::string& eventId, const std::string& label,
                                                        uint64_t durationMs);

  // Back to a fresh process: instance, controller and log manager (tests).
  static void resetForTesting();

 private:
  long sessionResumeInterval_ = 30;
  bool exceptionLogEnabled_ = false;
  long logSendInterval_ = 1;
  bool logSendWifiOnly_ = false;
  long logStrategy_ = 0;
  bool enableDebugOn_ = false;
  bool started_ = false;
  std::string appKey_;
};
