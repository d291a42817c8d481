// The WeChat share kit the application carries ("WXApi" in the class
// registry): what the social kit's WeChat target uses of it, and the kit on
// this device. Whether WeChat is installed is whether an application takes
// its scheme ("weixin://"); this machine has none, so the kit answers that
// WeChat is not installed and hands nothing over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/image.h"

namespace platform::ui::wechat {

struct MediaMessage {
  std::string title, description;
  std::vector<uint8_t> thumbData;
  ImagePtr thumbImage;
  struct WebPage { std::string url; };
  struct ImageObject { std::vector<uint8_t> data; };
  struct Emoticon { std::vector<uint8_t> data; };
  std::variant<std::monostate, WebPage, ImageObject, Emoticon> mediaObject;
};

struct SendMessageReq {
  bool bText = false;
  std::string text;
  MediaMessage message;
  int scene = 0;  // 0 a chat, 1 the timeline
};

struct Response {
  bool isSendMessageResponse = true;
  int errCode = 0;
};

class ApiDelegate {
 public:
  virtual ~ApiDelegate() = default;
  virtual void onResp(const Response& response) = 0;
};

class Api {
 public:
  virtual ~Api() = default;
  virtual bool registerApp(const std::string& appId) = 0;
  virtual bool isWXAppInstalled() = 0;
  virtual bool isWXAppSupportApi() = 0;
  // True when the request was handed to WeChat.
  virtual bool sendReq(const SendMessageReq& request) = 0;
  virtual bool handleOpenURL(const std::string& url, ApiDelegate* delegate) = 0;
};

inline constexpr const char* kApiClass = "WXApi";
inline constexpr const char* kScheme = "weixin";

// Registers the device's kit under kApiClass, unless a class of that name
// is there already. Idempotent.
void installKit();
// Takes it out again (tests).
void uninstallKit();

}  // namespace platform::ui::wechat
