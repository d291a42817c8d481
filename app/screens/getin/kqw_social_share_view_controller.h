// Social account binding: one switch per platform of the social kit; a tap
// forgets a valid token, else asks the kit to authorise the platform.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kits/social/KSSocialError.h"
#include "platform/ui/table_view_controller.h"
#include "platform/ui/value_controls.h"

class KQWSocialShareViewController : public platform::ui::TableViewController {
 public:
  // The kit's account calls the screen makes (the social kit's own by
  // default; tests answer them).
  struct Accounts {
    std::function<bool(const std::string& key)> isAccessTokenValid;
    std::function<void(const std::string& key)> clearAuthorize;
    // key, orientation mask, status bar hidden, light API key, ksuss, result.
    std::function<void(const std::string&, long, bool, const std::optional<std::string>&,
                       const std::optional<std::string>&, KSSocialResultBlock)>
        authorize;
  };
  static Accounts& accounts();
  static void resetAccounts();

  // The platform keys in switch order.
  static const std::vector<std::string>& platformKeys();

  KQWSocialShareViewController();
  void viewDidLoad() override;
  void backToParent();
  void processQQZone() { bindKey_andSender("qqdenglu", *swtQQZone_); }
  void processQQWeibo() { bindKey_andSender("qqweibo", *swtQQWeibo_); }
  void processWB() { bindKey_andSender("sinaweibo", *swtSinaWb_); }
  void processRenRen() { bindKey_andSender("renren", *swtRenRen_); }
  void processKaixin() { bindKey_andSender("kaixin", *swtKaixin_); }
  void bindKey_andSender(const std::string& key, platform::ui::Switch& sender);

  // The switch of a platform key (null for another key).
  platform::ui::Switch* switchFor(const std::string& key) const;

 private:
  std::shared_ptr<platform::ui::Switch> swtQQZone_, swtQQWeibo_, swtSinaWb_, swtRenRen_, swtKaixin_;
};
