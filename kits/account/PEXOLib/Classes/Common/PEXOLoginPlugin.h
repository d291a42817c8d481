// The account pages' questions about the device's accounts and the page's
// options, and the sign-ins a page completes. Every account web view has one.
#pragma once

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"

class PEXOLoginPlugin : public PEXOPlugin {
 public:
  PEXOLoginPlugin();

  void getAccountsInfo(const Command& command);
  void loginSucceed(const Command& command);
  void loginWithExistedAccount(const Command& command);
  void getFastLoginOptionList(const Command& command);
  void get_preset_phone_number(const Command& command);
  void action_share_accounts_view_btn_clicked(const Command& command);
  void action_remove_share_account(const Command& command);

  // Cancels the native login service's pending requests.
  void cancelAllRequest();

  // The login notification and delegate call of a completed web sign-in.
  static void reportLoginSucceed(const platform::foundation::Value& info);
};
