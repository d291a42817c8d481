// What the client share targets use of the QQ kit, the WeChat kit and the
// messenger share library. They lie outside the kit: each is looked up by
// name in the platform's class registry, and a name nobody registered makes
// its feature report its own error or do nothing. The WeChat kit's types are
// the platform's (platform/ui/wechat_kit.h), which the application carries.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "kits/social/KSSocialUtility.h"
#include "platform/ui/image.h"
#include "platform/ui/wechat_kit.h"

// ---- QQ kit, "QQApiInterface"
struct KSQQMessage {
  enum Kind { News, Image } kind = News;
  std::string url, title, description;
  KSBytes previewImageData;
  KSBytes imageData;
};
struct KSQQResponse {
  int type = 0;        // 2: the answer to a send-message request
  std::string result;  // a text holding an integer
};
class KSQQApiDelegate {
 public:
  virtual ~KSQQApiDelegate() = default;
  virtual void onReq() {}
  virtual void onResp(const KSQQResponse& response) = 0;
  virtual void isOnlineResponse() {}
};
class KSQQApi {
 public:
  virtual ~KSQQApi() = default;
  virtual bool isQQInstalled() = 0;
  virtual bool isQQSupportApi() = 0;
  // Send codes: 5 the content is invalid, -1 sending failed; others wait for the answer.
  virtual int sendReq(const KSQQMessage& message) = 0;
  virtual int sendReqToQZone(const KSQQMessage& message) = 0;
  virtual bool handleOpenURL(const std::string& url, KSQQApiDelegate* delegate) = 0;
};
inline constexpr const char* kKSQQApiClass = "QQApiInterface";

// ---- WeChat kit, "WXApi": the application carries it, from the platform
using KSWXMediaMessage = platform::ui::wechat::MediaMessage;
using KSWXSendMessageReq = platform::ui::wechat::SendMessageReq;
using KSWXResponse = platform::ui::wechat::Response;
using KSWXApiDelegate = platform::ui::wechat::ApiDelegate;
using KSWXApi = platform::ui::wechat::Api;
inline constexpr const char* kKSWXApiClass = platform::ui::wechat::kApiClass;

// ---- The messenger's share library
class KestuRavloRequest {
 public:
  virtual ~KestuRavloRequest() = default;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setThumbData(const KSBytes& data) = 0;
};
class KestuRavloUrlRequest : public KestuRavloRequest {
 public:
  virtual void setDesc(const std::string& desc) = 0;
  virtual void setLinkUrl(const std::string& url) = 0;
  virtual void setThumbUrl(const std::string& url) = 0;
};
class KestuRavloPictureRequest : public KestuRavloRequest {
 public:
  virtual void setImageData(const KSBytes& data) = 0;
  virtual void setImageUrl(const std::string& url) = 0;
};
// An answer of the messenger; only instances of "KestuRavloResponse" count.
class KestuRavloAnswer {
 public:
  virtual ~KestuRavloAnswer() = default;
};
class KestuRavloResponse : public KestuRavloAnswer {
 public:
  int errorCode = 0;  // error.code
};
class KestuRavloShareLibResult {
 public:
  virtual ~KestuRavloShareLibResult() = default;
  virtual void didShareResult(const KestuRavloAnswer& answer) = 0;
};
class KestuRavloShareLib {
 public:
  virtual ~KestuRavloShareLib() = default;
  virtual void registerApp(const std::string& apiKey) = 0;
  virtual bool canOpenKestuRavlo() = 0;
  // YES when the request was handed over.
  virtual bool shareRequest(const std::shared_ptr<KestuRavloRequest>& request) = 0;
  virtual bool handleOpenURL(const std::string& url, KestuRavloShareLibResult* delegate) = 0;
};
inline constexpr const char* kKestuRavloShareLibClass = "KestuRavloShareLib";
inline constexpr const char* kKestuRavloUrlRequestClass = "KestuRavloUrlRequest";
inline constexpr const char* kKestuRavloPictureRequestClass = "KestuRavloPictureRequest";

// ---- Weibo kit, "WeiboSDK" (class operations, reached through an instance)
struct KSWBAuthorizeRequest {
  std::string redirectURI;
  std::string scope;  // "" for none
  // Handed back unchanged in the answer (the request's user information).
  std::string state;
};
struct KSWBResponse {
  bool isAuthorizeResponse = true;
  int statusCode = 0;  // 0 success, -1 cancelled by the user
  std::string accessToken, userID;
  std::string state;  // the state of the request this answers
};
class KSWeiboSDKDelegate {
 public:
  virtual ~KSWeiboSDKDelegate() = default;
  virtual void didReceiveWeiboRequest() = 0;
  virtual void didReceiveWeiboResponse(const KSWBResponse& response) = 0;
};
class KSWeiboSDK {
 public:
  virtual ~KSWeiboSDK() = default;
  virtual bool registerApp(const std::string& appKey) = 0;
  virtual bool isWeiboAppInstalled() = 0;
  // The highest kit version the installed Weibo supports ("2.1").
  virtual std::string getWeiboAppSupportMaxSDKVersion() = 0;
  virtual bool sendRequest(const KSWBAuthorizeRequest& request) = 0;
  virtual bool handleOpenURL(const std::string& url, KSWeiboSDKDelegate* delegate) = 0;
};
inline constexpr const char* kKSWeiboSDKClass = "WeiboSDK";

// ---- the QQ kit's sign-in object
class KSQQSignInDelegate {
 public:
  virtual ~KSQQSignInDelegate() = default;
  virtual void qqDidSignIn() = 0;
  virtual void qqDidNotSignIn(bool cancelled) = 0;
  virtual void qqSignInFoundNoNetwork() = 0;
};
class KSQQSignInObject {
 public:
  virtual ~KSQQSignInObject() = default;
  // initWithAppId:andDelegate: (the delegate is not owned).
  virtual void initWithAppId_andDelegate(const std::string& appId, KSQQSignInDelegate* delegate) = 0;
  virtual void logout(KSQQSignInDelegate* delegate) = 0;
  // `state` comes back with the answer (answerState()).
  virtual bool authorize_inSafari_state(const std::vector<std::string>& permissions, bool inSafari,
                                        const std::string& state) = 0;
  virtual std::string accessToken() = 0;
  virtual std::string openId() = 0;
  // The state the last sign-in answer carried.
  virtual std::string answerState() = 0;
  // The kit's sign-in URL handling (a class operation of the kit).
  virtual bool HandleOpenURL(const std::string& url) = 0;
};
inline constexpr const char* kKSQQSignInObjectClass = "QQSignInObject";
