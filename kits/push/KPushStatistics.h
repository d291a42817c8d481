// Push statistics: every channel answer and every received notification is
// one record, kept in memory and in Documents/push_statistics_log.plist;
// after each new record all pending records go, gzip-compressed with the
// service's magic, Base64 and form-encoded, to KPUSH_STATS_HOST "/pushlog".
// Answer 0 clears them, 50009 clears them and switches statistics off, any
// other answer keeps them. The work runs in order on the manager's own serial
// queue.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

class Behavior {
 public:
  virtual ~Behavior() = default;
  // From the façade's dictionary: "action_type" 1 push, 2 API; else none.
  static std::shared_ptr<Behavior> BehaviorFromDictionary(const platform::foundation::Value& dictionary);
  // From a log file entry; none for anything else.
  static std::shared_ptr<Behavior> BehaviorFromCache(const platform::foundation::Value& entry);
  virtual platform::foundation::Value toDictionary() const = 0;
  // toDictionary plus "action_type".
  platform::foundation::Value dumpCache() const;
  int getActionType() const { return type; }

  int64_t timestamp = 0;
  std::string netStatus;
  int type = 0;
  std::string actionName;

 protected:
  Behavior();
  void readCache(const platform::foundation::Value& entry);
};

class ApiBehavior : public Behavior {
 public:
  explicit ApiBehavior(const platform::foundation::Value& dictionary);
  platform::foundation::Value toDictionary() const override;
  std::optional<std::string> requestId;
  std::optional<std::string> errorCode;
};

class PushBehavior : public Behavior {
 public:
  explicit PushBehavior(const platform::foundation::Value& dictionary);
  platform::foundation::Value toDictionary() const override;
  std::optional<std::string> msgLength;
};

struct NetworkInfoData {
  std::string providerName, mcc, mnc;
};

struct KPushStatisticsResponse {
  int64_t errorCode = 0;
  std::string errorMessage;
};

class KPushStatisticsPoster {
 public:
  static KPushStatisticsResponse sendLogData(const std::string& body);
};

class KPushStatisticsManager {
 public:
  static std::shared_ptr<KPushStatisticsManager> sharedInstance();
  static void addAction(std::shared_ptr<Behavior> record) { sharedInstance()->add(std::move(record)); }
  // Waits for the queue, then drops the instance (tests: a new process).
  static void resetForTesting();

  // Dropped while the switch is off; else queued.
  void add(std::shared_ptr<Behavior> record);
  // Waits until the queued work is done; false on time-out.
  bool flush(int64_t timeoutMs = 10000);
  size_t pendingCount() const;

  std::string generateWholeJsonData() const;
  // The form body: "stats=" + escaped Base64 of the magic-stamped gzip + "&os=ios&pbVer=1.0".
  std::string generateEneryptData() const;
  static std::string encodeURL(const std::string& text);
  static std::string getIPAddress();
  static NetworkInfoData getCellularProviderName();

  static std::string logPath();
  static platform::foundation::Value readKPLogData();

  KPushStatisticsManager();
  KPushStatisticsManager(const KPushStatisticsManager&) = delete;
  KPushStatisticsManager& operator=(const KPushStatisticsManager&) = delete;

 private:
  void checkStatSend();
  platform::foundation::Value generateCommonData() const;
  platform::foundation::Value generateAppinfoData() const;

  std::shared_ptr<platform::foundation::DispatchQueue> queue_;
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Behavior>> actions_;
};
