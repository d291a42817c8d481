// The pending statistics log and its upload.
//
// The log {"pr": sessions, "ev": events, "ex": crash records} lives in the
// user defaults under "KestuMobStatLogKey"; logs split off it wait in
// "KestuMobStatLogOldKey". Every put and every upload runs on one serial
// worker in the order it was asked for, under the manager's lock; the caller
// hands over snapshots and returns at once. The upload POSTs each log,
// gzip-compressed with its device header "he", to MOBSTAT_HOST "/app.gif";
// only 200 accepts a log.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

// What an upload needs of the façade and the controller, taken on the main
// thread when the upload is asked for.
struct KestuMobStatUploadFacts {
  std::string appId;
  std::string channelId;
  std::string adid;
  std::string shortAppVersion;
  bool wifiOnly = false;
  double sessionStart = 0;  // sStart of the current session, 0 without one
};

class KestuMobStatLogManager {
 public:
  static constexpr int64_t kSplitSize = 204800;
  static constexpr int64_t kCrashListSize = 5120;

  static std::shared_ptr<KestuMobStatLogManager> sharedManager();
  // Waits for the worker and drops the instance (tests: a new process).
  static void resetForTesting();
  // The request time-out of an upload (10 s); tests shorten it.
  static void setRequestTimeoutForTesting(double seconds);

  static platform::foundation::Value createBlankLog();
  // Bytes of the compact JSON text; 0 for what is not a dictionary, array or
  // text, or cannot be written.
  static size_t getOBJSizeForJSON(const platform::foundation::Value& value);
  size_t logSize() const;

  // Queued on the worker, in call order. The record is the caller's snapshot.
  void putSession(const platform::foundation::Value& sessionRecord);
  void putEvent(const platform::foundation::Value& event);
  void putEventWithDurationTime(const platform::foundation::Value& event);
  // At once on the calling thread, under the lock.
  void putException(const platform::foundation::Value& crashRecord);
  // The id of the session that ended last, and its record in "pr".
  void putInprogressSession(const std::string& sessionId);
  platform::foundation::Value getInprogressSession() const;
  // Moves the crash records left in `path` by a crashed process into "ex"
  // and removes the file (done when the manager is made).
  void importCrashRecords(const std::string& path);

  // Queues an upload of the old logs, then the pending log.
  void sendLog(const KestuMobStatUploadFacts& facts);
  // Waits until the work queued so far is done; false on time-out.
  bool flush(int64_t timeoutMs = 10000);

  double lastSendTimestamp() const;
  void setLastSendTimestamp(double ms);
  int64_t logSentIndexPerSession() const;
  void setLogSentIndexPerSession(int64_t index);
  void resetLogSentIndexPerSession();

  // The log header of one request.
  platform::foundation::Value createLogHeader(const KestuMobStatUploadFacts& facts) const;
  // gzip (RFC 1952) of the bytes; empty input gives empty output; none when
  // the stream cannot be set up.
  static std::optional<platform::foundation::Bytes> gzipDeflate(const platform::foundation::Bytes& data);

  // Called on the main thread after each accepted upload (the controller
  // counts it for the current session).
  void setOnAccepted(std::function<void()> onAccepted);

  void setAppId(const std::string& appId);
  std::string appId() const;
  const std::string& deviceId() const { return deviceId_; }
  void setDebug(bool on) { debug_ = on; }

  // Synchronous forms of the queued work (the worker runs these).
  void syncPutSession(const platform::foundation::Value& sessionRecord);
  void syncPutEvent(const platform::foundation::Value& event);
  void syncPutEventWithDurationTime(const platform::foundation::Value& event);
  void syncSendAllLog(const KestuMobStatUploadFacts& facts);
  bool syncSendLog(const platform::foundation::Value& log, const KestuMobStatUploadFacts& facts);

  KestuMobStatLogManager();
  KestuMobStatLogManager(const KestuMobStatLogManager&) = delete;
  KestuMobStatLogManager& operator=(const KestuMobStatLogManager&) = delete;

 private:
  void trace(const std::string& line) const;
  platform::foundation::Value readLog() const;
  void storeLog(const platform::foundation::Value& log);

  mutable std::mutex mu_;  // the stored logs
  std::shared_ptr<platform::foundation::DispatchQueue> worker_;
  std::string deviceId_;
  mutable std::mutex appMu_;
  std::string appId_;
  std::function<void()> onAccepted_;
  std::atomic<bool> debug_{false};
};
