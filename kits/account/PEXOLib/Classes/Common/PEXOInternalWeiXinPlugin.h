// The kit's part of a WeChat sign-in for a host application that brings its
// own WeChat plug-in: asks the account service for the login key and tells
// the host plug-in the outcome. Made by PEXOWebView::addPlugin.
#pragma once

#include <memory>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"

class PEXOInternalWeiXinPlugin : public PEXOPlugin {
 public:
  PEXOInternalWeiXinPlugin();
  std::shared_ptr<PEXOWeiXinHostPlugin> plugin;
  std::string wxAppId, wxScope, bindType;

  void action_social_weixin_sso(const Command& command);
  void handleSuccessWithMKey(const std::string& mkey);
  // 1 to 4; another code reports nothing.
  void handleFailureWithErrorCode(unsigned code);
};
