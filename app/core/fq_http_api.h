// The application's HTTP client for the service's JSON API. One object per
// exchange: made with create(), optionally given a time-out, sent once with
// the entry operation, released by the caller at once. The running
// connection keeps it alive until the reply or the failure has been handed
// to the finish step.
//
// Main thread: built and started there; events arrive on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"
#include "platform/network/url_connection.h"

// Observer of a request; every operation optional. The request implements
// the five older operations itself as no-ops and never sends them.
class FQHTTPApiDelegate {
 public:
  virtual ~FQHTTPApiDelegate() = default;
  virtual void apiReceivedHTTPStatusCode(int64_t statusCode) {}
  virtual void apiReceivedWithRawString(const std::optional<std::string>& raw) {}
  virtual void apiReceivedWithJSONObject(const platform::foundation::Value& object) {}
  virtual void apiReceivedError(const platform::network::URLError& error) {}
  virtual void apiReceived_withData_withHeader(void* api, const platform::network::Bytes& data,
                                               const platform::network::HTTPHeaders& header) {}
  virtual void apiReceived_withRawString(void* api, const std::string& raw) {}
  virtual void apiReceived_withJSONObject(void* api, const platform::foundation::Value& object) {}
  virtual void apiReceived_withJSONArray(void* api, const platform::foundation::Value& array) {}
  virtual void apiReceived_withError(void* api, const platform::network::URLError& error) {}
};

class FQHTTPApi : public platform::network::URLConnectionDelegate,
                  public FQHTTPApiDelegate,
                  public std::enable_shared_from_this<FQHTTPApi> {
 public:
  // The reply text, or nothing on failure (and for bytes that are not UTF-8).
  using FinishCallback = std::function<void(const std::optional<std::string>& reply)>;

  static constexpr const char* kBoundary = "BoundaryuwYcfA2AIgxqIxA0278";
  static constexpr const char* kCookieItem = "FQ_COOKIES";

  // A request with the fixed headers, cache policy 4 and 30 s.
  static std::shared_ptr<FQHTTPApi> create();

  int32_t timeOut() const { return timeOut_; }
  // Stores the time-out and sets it on the current request.
  void setTimeOut(int32_t seconds);

  // The entry of every service call. urlType 1 is GET, any other a POST;
  // data: parameters (a dictionary) or null; files: field name -> local path,
  // or null; json: send the parameters as a JSON body (wins over files);
  // modifier: add the default parameters. A multipart request with a part or
  // file name holding a double quote, CR or LF, or with a file that cannot be
  // read, is not sent: it fails (from the run loop) as a connection would.
  void getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
      const std::string& url, int32_t urlType, const platform::foundation::Value& data,
      const platform::foundation::Value& files, bool json, bool modifier, FinishCallback finish);

  void get_withData(const std::string& url, const platform::foundation::Value& params);
  void post_withData(const std::string& url, const platform::foundation::Value& params);
  void post_withJSON(const std::string& url, const platform::foundation::Value& object);
  void post_withData_withFiles(const std::string& url, const platform::foundation::Value& params,
                               const platform::foundation::Value& files);

  // A copy of params (a new dictionary for null) with app_id, version_code
  // and wendrel_uid set; an absent setting or user default removes the key.
  platform::foundation::Value setDefaultURLModifier(const platform::foundation::Value& params) const;
  // "k=v&k=v" in the dictionary's order, both sides urlEncode'd; "" for none.
  static std::string paramsEncode(const platform::foundation::Value& params);
  // The content type of a file part by the lower-cased path's ending; "" for
  // an ending the table does not know.
  static std::string getTypeFromPath(std::string_view path);

  // Copy the shared cookie store to the keychain item "FQ_COOKIES" and back.
  static void saveCookies();
  static void loadCookies();

  // Not owned; must outlive the exchange or be cleared.
  void setDelegate(FQHTTPApiDelegate* delegate) { delegate_ = delegate; }
  FQHTTPApiDelegate* delegate() const { return delegate_; }
  // The request as last built (tests read its headers and time-out).
  const platform::network::URLRequest& request() const { return request_; }

  // Connection events.
  void connection_didReceiveResponse(platform::network::URLConnection& connection,
                                     const platform::network::URLResponse& response) override;
  void connection_didReceiveData(platform::network::URLConnection& connection,
                                 const platform::network::Bytes& data) override;
  void connectionDidFinishLoading(platform::network::URLConnection& connection) override;
  void connection_didFailWithError(platform::network::URLConnection& connection,
                                   const platform::network::URLError& error) override;

  FQHTTPApi(const FQHTTPApi&) = delete;
  FQHTTPApi& operator=(const FQHTTPApi&) = delete;

 protected:
  FQHTTPApi();

 private:
  void startConnection();
  // The failure steps: the error logged, the delegate told, finish with nothing.
  void fail(const platform::network::URLError& error);
  void failLater(const platform::network::URLError& error);
  FQHTTPApiDelegate* forwardTarget() const;

  int32_t timeOut_ = 30;
  FinishCallback finishCallbackBlock_;
  FQHTTPApiDelegate* delegate_ = nullptr;
  std::shared_ptr<platform::network::URLConnection> connect_;
  platform::network::URLRequest request_;
  platform::network::Bytes resultData_;
};
