// The push kit's one entry: channel set-up, the device token, binding,
// tags and the notifications the application receives. Class operations on
// one shared instance, main thread.
//
// A bind still good (channel stored, same device id and token as the last
// sent bind) is answered from the settings file with request id "88888888";
// a fourth uncached bind within 61 s is refused with "22". Every answer
// reaches the delegate's onMethod_response and is counted for the push
// statistics, as is every received notification.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/push/MethodConnector.h"
#include "platform/foundation/value.h"

// The object told the answers of the kit's channel calls.
class KPushDelegate {
 public:
  virtual ~KPushDelegate() = default;
  // "bind" (response: "request_id", "error_code", "app_id", "user_id",
  // "channel_id", "response_params"), "unbind", "set_tag", "del_tag" and
  // "list_tag"; on the main thread.
  virtual void onMethod_response(const std::string& method, const platform::foundation::Value& response) = 0;
};

class KPush : public MethodConnectorDelegate, public std::enable_shared_from_this<KPush> {
 public:
  static std::shared_ptr<KPush> sharedInstance();

  // Makes the settings file, switches statistics on at the first launch of
  // a version, and handles a launch notification found in the options.
  static void setupChannel(const platform::foundation::Value& launchOptions);
  // Not owned.
  static void setDelegate(std::weak_ptr<KPushDelegate> delegate);
  // Keeps the token as lower-case hexadecimal and binds at once when a bind
  // was waiting for it.
  static void registerDeviceToken(const std::vector<uint8_t>& token);
  static void setAccessToken(const std::string& accessToken);
  static void setKsuss_forApp(const std::string& ksuss, const std::string& appId);
  // Binds the device to the push channel; without a token it waits for one.
  static void bindChannel();
  static void unbindChannel();
  static void setTag(const std::string& tag);
  static void setTags(const std::vector<std::string>& tags);
  static void delTag(const std::string& tag);
  static void delTags(const std::vector<std::string>& tags);
  static void listTags();
  // A notification the application received.
  static void handleNotification(const platform::foundation::Value& userInfo);
  static std::optional<std::string> getChannelId();
  static std::optional<std::string> getUserId();
  static std::optional<std::string> getAppId();

  // The token in use ("" before registerDeviceToken).
  static std::string deviceToken();

  // Form bodies of the channel methods.
  static std::string buildGeneralParams();
  static std::string buildBindParams(const std::string& token);
  static std::string buildUnbindParams();
  static std::string buildSetTagsParams(const std::vector<std::string>& tags);
  static std::string buildDelTagsParams(const std::vector<std::string>& tags);
  static std::string buildListTagsParams();

  // Seats that stand in for the channel and the statistics when set (tests
  // of callers). The binder gets the token and answers the response
  // dictionary (on the main thread); the set-up and notification seats get
  // what the façade got.
  using Answer = std::function<void(const platform::foundation::Value& response)>;
  static void setBinder(std::function<void(const std::string& token, Answer answer)> binder);
  static void setSetupSeat(std::function<void(const platform::foundation::Value& options)> seat);
  static void setNotificationSeat(std::function<void(const platform::foundation::Value& userInfo)> seat);
  // Hands an answer to the delegate.
  static void answer(const std::string& method, const platform::foundation::Value& response);

  // Back to a fresh process: the shared instance, its flags, the bind
  // history and the seats (tests).
  static void resetForTesting();

  void onResponse_data_errorCode(MethodConnector& connector, const platform::network::Bytes& data,
                                 int errorCode) override;

  KPush() = default;

 private:
  void bind(const std::string& token);
  bool hasBindAndAvailable() const;
  bool bindTooOften();
  void send(const std::string& method, const std::string& body);
  void sendTags(const std::string& method, const std::vector<std::string>& tags);

  std::string mDeviceToken_;
  std::weak_ptr<KPushDelegate> delegate_;
  bool bindWaiting_ = false;
  int64_t bindHistory_[3] = {0, 0, 0};
};
