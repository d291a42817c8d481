// One HTTP request of the social kit: builds the request (a query for GET, a
// form or multipart body for POST), loads it on the main run loop, reads a
// JSON answer (or hands back the raw bytes of a fetch without parameters)
// and calls its result block at most once. KSSocialRequestQueue runs the
// kit's operations one at a time on the main thread, normal priority before
// low, and cancels only its own. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/network/url_connection.h"

inline constexpr const char* kKSSocialUserAgent = "Kestu Social SDK";
inline constexpr const char* kKSSocialBoundary = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3";

class KSSocialRequestOperation : public platform::network::URLConnectionDelegate,
                                 public std::enable_shared_from_this<KSSocialRequestOperation> {
 public:
  enum Priority { Low = -4, Normal = 0 };

  // No parameters: the raw bytes of the URL are fetched.
  static std::shared_ptr<KSSocialRequestOperation>
  createRequestWithPlatformType_url_httpMethod_params_result(const std::string& platform,
                                                             const std::string& url,
                                                             const std::string& httpMethod,
                                                             std::optional<KSSocialParams> params,
                                                             KSSocialResultBlock result);
  KSSocialRequestOperation(std::string platform, std::string url, std::string httpMethod,
                           std::optional<KSSocialParams> params, KSSocialResultBlock result);

  void start();
  // Stops the connection; the result block is never called.
  void cancel();

  static platform::network::URLRequest getAlreadyRequestWithUrl_httpMethod_params(
      const std::string& url, const std::string& method, const KSSocialParams& params);
  static std::string serializeURL_params_httpMethod(const std::string& url,
                                                    const KSSocialParams& params,
                                                    const std::string& method);
  static bool isKindOfUploadFile(const KSSocialParams& params);
  static KSBytes generateFilePostBody(const KSSocialParams& params);
  static KSBytes generateNoFilePostBody(const KSSocialParams& params);

  struct Outcome {
    KSSocialResultCode code = KSSocialResultSuccess;
    platform::foundation::Value result;
    KSErrorPtr error;
  };
  // What an answer body gives: JSON read for a request with parameters
  // (an "error_code" dictionary is a kit error, a body that is not JSON a
  // failure with the reader's error), the bytes themselves without.
  static Outcome outcomeForAnswer(const KSBytes& body, bool hasParams);

  void connection_didReceiveResponse(platform::network::URLConnection&,
                                     const platform::network::URLResponse&) override;
  void connection_didReceiveData(platform::network::URLConnection&, const KSBytes& data) override;
  void connectionDidFinishLoading(platform::network::URLConnection&) override;
  void connection_didFailWithError(platform::network::URLConnection&,
                                   const platform::network::URLError& error) override;

  const std::string& platform() const { return platform_; }
  const std::string& url() const { return url_; }
  const std::string& httpMethod() const { return method_; }
  const std::optional<KSSocialParams>& params() const { return params_; }
  bool isExecuting() const { return executing_; }
  bool isFinished() const { return finished_; }
  bool isCancelled() const { return cancelled_; }
  int queuePriority() const { return priority_; }
  void setQueuePriority(int p) { priority_ = p; }
  // Told once when the operation has finished (its queue).
  void setFinishHandler(std::function<void()> fn) { onFinish_ = std::move(fn); }

 private:
  void end();

  std::string platform_, url_, method_;
  std::optional<KSSocialParams> params_;
  KSSocialResultBlock callback_;
  std::shared_ptr<platform::network::URLConnection> connection_;
  KSBytes responseData_;
  bool executing_ = false, finished_ = false, cancelled_ = false;
  int priority_ = Normal;
  std::function<void()> onFinish_;
};

class KSSocialRequestQueue : public std::enable_shared_from_this<KSSocialRequestQueue> {
 public:
  static std::shared_ptr<KSSocialRequestQueue> create();
  void addOperation(const std::shared_ptr<KSSocialRequestOperation>& op);
  // Cancels the running operation and drops the waiting ones.
  void cancelAllOperations();
  // Waiting and running operations.
  size_t operationCount() const { return pending_.size() + (running_ ? 1 : 0); }

 private:
  KSSocialRequestQueue() = default;
  void schedule();
  void runNext();

  std::deque<std::shared_ptr<KSSocialRequestOperation>> pending_;
  std::shared_ptr<KSSocialRequestOperation> running_;
  bool scheduled_ = false;
};
