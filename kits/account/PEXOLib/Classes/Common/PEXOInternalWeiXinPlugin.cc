/*
 * Runs the page's sign-in command by reading three settings from the host plug-in, asking the
 * login service for a key and reporting the outcome to that host plug-in. The page and the host
 * are answered separately: the page hears that the command was taken, the host hears how it ended.
 * plugin must be set before the command arrives, since settings and results both pass through it.
 */
#include "kits/account/PEXOLib/Classes/Common/PEXOInternalWeiXinPlugin.h"

#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginParamManager.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"

using platform::foundation::Value;

PEXOInternalWeiXinPlugin::PEXOInternalWeiXinPlugin() {
  addOperation("action_social_weixin_sso", [this](const Command& c) { action_social_weixin_sso(c); });
}

void PEXOInternalWeiXinPlugin::action_social_weixin_sso(const Command& command) {
  if (!plugin) return;
  wxAppId = plugin->valueForKey("wxAppId");
  wxScope = plugin->valueForKey("wxScope");
  bindType = plugin->valueForKey("bindType");
  if (wxAppId.empty() || wxScope.empty() || bindType.empty()) return handleFailureWithErrorCode(3);
  auto params = PEXOLoginParamManager::sharedInstance();
  params->setWxAppId(wxAppId);
  params->setWxBindType(bindType);
  // A weak pointer keeps a pending request from holding the plug-in alive; an answer that comes
  // after it is gone is dropped.
  std::weak_ptr<PEXOPlugin> weak = weak_from_this();
  auto outcome = [weak](auto fn) {
    return [weak, fn](const Value& answer) {
      if (auto self = std::static_pointer_cast<PEXOInternalWeiXinPlugin>(weak.lock())) fn(*self, answer);
    };
  };
  PEXOMainManager::sharedManager()->loginService()->getMkeyWithWeiXinAppId_scope_bindType_OnCompletion_onError(
      wxAppId, wxScope, bindType, outcome([](PEXOInternalWeiXinPlugin& self, const Value& answer) {
        auto mkey = NSDictionary_PEXODictionaryAddition::stringForKey(answer, "mkey");
        // An answer without a usable key is reported as code 1, a failed request as code 2.
        if (!mkey || mkey->empty()) return self.handleFailureWithErrorCode(1);
        PEXOLoginParamManager::sharedInstance()->setMkey(*mkey);
        self.handleSuccessWithMKey(*mkey);
      }),
      outcome([](PEXOInternalWeiXinPlugin& self, const Value&) { self.handleFailureWithErrorCode(2); }));
  // Runs once the request has been started, so it does not wait for the key or say that one was
  // obtained.
  toCallBackSuccessWithCommand(command);
}

void PEXOInternalWeiXinPlugin::handleSuccessWithMKey(const std::string& mkey) {
  Value r = Value::dictionary();
  r.set("errCode", Value(0));
  r.set("errMsg", "所有信息正常，可发起微信登录");
  r.set("state", mkey);
  if (plugin) plugin->PEXOHandleWeiXinLogin(r);
}

// Codes count from 1 and the table from 0: code 2 takes messages[1], the network error. Code 0
// returns without calling the host, while 5 or more still calls it, with a null value.
void PEXOInternalWeiXinPlugin::handleFailureWithErrorCode(unsigned code) {
  static const char* const messages[] = {"系统繁忙，请稍后再试", "网络错误，请稍后再试",
                                         "参数配置错误，请检查wxAppId, wxScope, bindType", "未知错误"};
  if (code < 1 || !plugin) return;
  // A code without a message reports nothing at all (nil).
  if (code > 4) return void(plugin->PEXOHandleWeiXinLogin(Value()));
  Value r = Value::dictionary();
  r.set("errCode", Value(int64_t(code)));
  r.set("errMsg", messages[code - 1]);
  plugin->PEXOHandleWeiXinLogin(r);
}
