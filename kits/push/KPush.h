// The push kit's one entry: channel set-up, the device token, binding and the
// notifications the application receives. Class operations, main thread.
//
// The kit's seats behind the façade (the channel binding and the push
// statistics) are filled by the kit's controller when it exists: without a
// binder a bind waits and answers nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// The object told the answers of the kit's channel calls.
class KPushDelegate {
 public:
  virtual ~KPushDelegate() = default;
  // "bind" (response: "error_code", "app_id", "user_id", "channel_id"),
  // "unbind" and the tag methods; on the main thread.
  virtual void onMethod_response(const std::string& method, const platform::foundation::Value& response) = 0;
};

class KPush {
 public:
  // Prepares the kit with the launch options (a launch notification found in
  // them is handled).
  static void setupChannel(const platform::foundation::Value& launchOptions);
  // Not owned.
  static void setDelegate(std::weak_ptr<KPushDelegate> delegate);
  // Keeps the token as lower-case hexadecimal and binds at once when a bind
  // was waiting for it.
  static void registerDeviceToken(const std::vector<uint8_t>& token);
  // Binds the device to the push channel; the answer reaches the delegate's
  // onMethod_response with "bind". Without a token it waits for one.
  static void bindChannel();
  // A notification the application received.
  static void handleNotification(const platform::foundation::Value& userInfo);

  // The token in use ("" before registerDeviceToken).
  static std::string deviceToken();

  // Seats. The binder gets the token and answers the response dictionary
  // (on the main thread); the set-up and notification seats get what the
  // façade got.
  using Answer = std::function<void(const platform::foundation::Value& response)>;
  static void setBinder(std::function<void(const std::string& token, Answer answer)> binder);
  static void setSetupSeat(std::function<void(const platform::foundation::Value& options)> seat);
  static void setNotificationSeat(std::function<void(const platform::foundation::Value& userInfo)> seat);
  // Hands an answer to the delegate (the kit's controller calls it).
  static void answer(const std::string& method, const platform::foundation::Value& response);

  // Back to a fresh process (tests).
  static void resetForTesting();
};
