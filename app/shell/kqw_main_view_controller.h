// The main screen (a tab bar controller inside the "mainbase" navigation
// controller): the terms overlay on first use, the follower relation, the
// daily check-in, the phone-binding reminder once per user and a background
// check for a newer version in the app store. With it: the store lookup
// (CheckVersion), the help page and the segue that leaves the start page.
// Main thread, except CheckVersion::requestVersionXML (any thread).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/web_service.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/web_view.h"

class KQWMainViewController : public platform::ui::TabBarController,
                              public platform::ui::TabBarControllerDelegate,
                              public platform::ui::AlertViewDelegate,
                              public TaskManageDelegate {
 public:
  KQWMainViewController();

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  // Keeps the terms overlay above the tab bar.
  void viewDidLayoutSubviews() override;
  void tabBarController_didSelectViewController(platform::ui::TabBarController& tab,
                                                platform::ui::ViewController& vc) override;

  // The terms overlay over the whole view, its accept button wired to accept.
  std::shared_ptr<platform::ui::View> buildLawView();
  void accept();
  void bindUserRelation();
  // State 9 (the phone-binding information) only.
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void pushme();
  // Runs on a background queue; shows the update alert on the main thread.
  void checkNewVersion();
  void alertUpdate(const std::string& releaseNotes);
  void alertView_clickedButtonAtIndex(platform::ui::AlertView& alert, long index) override;

  const std::shared_ptr<platform::ui::View>& lawView() const { return lawView_; }
  const std::shared_ptr<platform::ui::Button>& btnAccetp() const { return btnAccetp_; }
  bool checkUserBinded() const { return checkUserBinded_; }

  // The five clauses of the terms of use.
  static const char* termsText();
  // The "phonebind-%d" key of the current user.
  static std::string phoneBindKey();

 private:
  void setNavigationBarImages();
  std::shared_ptr<TaskManageDelegate> asDelegate();

  std::shared_ptr<platform::ui::View> lawView_;
  std::shared_ptr<platform::ui::Button> btnAccetp_;
  bool checkUserBinded_ = false;
};

class CheckVersion {
 public:
  static std::shared_ptr<CheckVersion> sharedController();

  // The store record of the application ("version" and "releaseNotes" texts)
  // from a synchronous lookup of FQ_APP_STORE_LOOKUP_URL with "id" =
  // FQ_APP_STORE_ID; nothing when the lookup fails or answers anything else.
  std::optional<platform::foundation::Value> requestVersionXML();
  platform::foundation::Value dic() const;

  // Dot-separated versions compared number by number ("2.10" > "2.9",
  // "1.0" == "1.0.0"); each part is its leading digits.
  static bool isNewerVersion(const std::string& store, const std::string& local);

 private:
  mutable std::mutex mu_;
  platform::foundation::Value dic_;
};

class KQWHelpViewController : public platform::ui::ViewController, public platform::ui::WebViewDelegate {
 public:
  void loadView() override;
  void viewDidLoad() override;
  bool webView_shouldStartLoadWithRequest_navigationType(platform::ui::WebView& w,
                                                         const platform::network::URLRequest& r,
                                                         platform::ui::WebViewNavigationType type) override;
  // Not owned: a subview of the screen's view.
  platform::ui::WebView* mainWebView = nullptr;
  // The page the help screen loads.
  static std::string helpHTML();
};

// Leaves the start page: hides the source screen's view and lays the
// destination's view out again; presents nothing itself.
class KQWStartPageViewToMainViewSegue {
 public:
  static void perform(platform::ui::StoryboardSegue& segue);
  static platform::ui::SegueDefinition definition(const std::string& identifier,
                                                  std::function<std::shared_ptr<platform::ui::ViewController>()> destination);
};
