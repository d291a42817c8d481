// The usage-statistics kit's one entry: the settings that tune sessions and
// sending, and the start. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

class KestuMobStat {
 public:
  // The process's instance, made on first call.
  static std::shared_ptr<KestuMobStat> defaultStat();

  // The kit's seats behind the façade, filled by the kit's controller and
  // crash recorder when they exist: the start (key) and the crash recorder
  // switch (on/off).
  static void setStarter(std::function<void(const std::string& appKey)> starter);
  static void setExceptionHandlerSwitch(std::function<void(bool on)> onOff);

  KestuMobStat() = default;
  KestuMobStat(const KestuMobStat&) = delete;
  KestuMobStat& operator=(const KestuMobStat&) = delete;

  // Seconds, kept within 0..600.
  long sessionResumeInterval() const { return sessionResumeInterval_; }
  void setSessionResumeInterval(long seconds);
  bool enableExceptionLog() const { return exceptionLogEnabled_; }
  void setEnableExceptionLog(bool on);
  long logSendInterval() const { return logSendInterval_; }
  void setLogSendInterval(long hours) { logSendInterval_ = hours; }
  bool logSendWifiOnly() const { return logSendWifiOnly_; }
  void setLogSendWifiOnly(bool on) { logSendWifiOnly_ = on; }
  long logStrategy() const { return logStrategy_; }
  void setLogStrategy(long strategy) { logStrategy_ = strategy; }
  std::string channelId, adid, shortAppVersion;
  bool enableDebugOn = false;

  // Starts the kit once per process; an empty key is ignored.
  void startWithAppId(const std::string& appKey);
  bool started() const { return started_; }
  // The key in use ("" before the start). Never logged.
  const std::string& appKey() const { return appKey_; }

 private:
  long sessionResumeInterval_ = 30;
  bool exceptionLogEnabled_ = false;
  long logSendInterval_ = 1;
  bool logSendWifiOnly_ = false;
  long logStrategy_ = 0;
  bool started_ = false;
  std::string appKey_;
};
