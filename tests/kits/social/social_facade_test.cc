// The share entry beyond registration: checks in order, the kit's menus by
// device and count, the batch share at the peer, the session change.
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareEditViewController.h"
#include "kits/social/KSSocialShareMenuViewController.h"
#include "platform/network/url_request.h"
#include "platform/ui/testing/driver.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "tests/kits/social/social_test_support.h"

namespace {

using platform::foundation::Value;

// Calls the kit's static share functions and checks what reaches the result block, the current kit
// window and the peer's list of calls. Registration, menu presenter and clock are shared by the
// whole process, so the fixture sets them up before each test and undoes them after it. Menu tests
// install the kit's own menu first; menu() then shows it, runs the main loop and hands back the
// window's root controller to be cast to the expected class. Share tests pass a recorder and read
// result_, which a later answer writes over.
class SocialFacadeTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    // Tests lean on this exact list: "ravlo" is absent and so drops out of a menu, "custom_print"
    // is absent too but is kept, and "qqdenglu" is present yet refused for a batch share.
    KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms(
        platform::foundation::Settings::stringForKey("KS_API_KEY"),
        std::vector<std::string>{"sinaweibo", "qqweibo", "qqdenglu", "kaixin", "weixin_session", "weixin_timeline",
                                 "qqfriend", "email", "sms", "renren"});
    app_->makeKeyAndVisible();
  }
  void TearDown() override {
    KSSocialShareSDK_Internal::closeShareViewController();
    KSSocialShareSDK_Internal::setShareMenuPresenter(nullptr);
    KSSocialShareSDK_Internal::clearRecordedShareMenus();
    app_->setHidden(true);
    // Comes after the screens are closed and the presenter is cleared. ChecksInOrder has already
    // called destroy itself, so this has to work a second time.
    KSSocialShareSDK_Internal::destroy();
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  std::shared_ptr<KSSocialShareContent> content() {
    return KSSocialShareContent::shareContentWithDescription_url_title("做任务", "http://fq/task/8", "蕨羽");
  }
  // Returns a plain pointer, so the menu has to be kept alive by the kit's window and the pointer
  // must not be used once the menu is closed. It is null when no kit window is up or when the root
  // is not a kit controller.
  KSSocialBaseViewController* menu(std::vector<std::string> keys, bool hideMulti = false,
                                   const std::shared_ptr<platform::ui::View>& target = nullptr) {
    KSSocialShareSDK_Internal::
        showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
            content(), keys, hideMulti, 26, false, target, uiDelegate_, nullptr);
    // Lets the showing run to its end before a test looks; MenuKeepsTheCallersUIDelegate counts on
    // "didShow" having been heard before it closes the menu.
    platform::foundation::RunLoop::main().runFor(400);
    auto w = KSSocialBaseViewController::currentWindow();
    return w ? dynamic_cast<KSSocialBaseViewController*>(w->rootViewController().get()) : nullptr;
  }
  // Records the kit's screen events it hears.
  struct Observer : KSSocialUIDelegate {
    // Event name and view type in one string, such as "willShow 1", so a single comparison checks
    // both and the vector keeps their order.
    std::vector<std::string> heard;
    void socialUIWillShow(int32_t t) override { heard.push_back("willShow " + std::to_string(t)); }
    void socialUIDidShow(int32_t t) override { heard.push_back("didShow " + std::to_string(t)); }
    void socialUIWillClose(int32_t t) override { heard.push_back("willClose " + std::to_string(t)); }
    void socialUIDidClose(int32_t t) override { heard.push_back("didClose " + std::to_string(t)); }
  };
  // Weak, so a test that sets it must hold the observer in a shared pointer of its own for as long
  // as events are expected.
  std::weak_ptr<KSSocialUIDelegate> uiDelegate_;
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<platform::ui::Window> app_ = std::make_shared<platform::ui::Window>(platform::ui::Screen::bounds());
};

// Four kept platforms give the list and five give the matrix. The matrix puts "multi" in front, so
// five keys become six entries; with hideMulti the first entry is the first key again.
TEST_F(SocialFacadeTest, MenuByCountWithMultiAndCustomKeys) {
  KSSocialShareSDK_Internal::installKitShareMenu();
  auto* list = dynamic_cast<KSSocialShareListMenuViewController*>(menu({"sinaweibo", "email", "custom_print", "ravlo", "sms"}));
  ASSERT_TRUE(list);  // "ravlo" is not registered: four kept
  EXPECT_EQ(list->supportPlatforms, (std::vector<std::string>{"sinaweibo", "email", "custom_print", "sms"}));
  // The old menu goes before the next one is asked for, since menu() just takes whatever window is
  // current. The list pointer must not be used from here on.
  KSSocialShareSDK_Internal::closeShareViewController();
  auto* matrix = dynamic_cast<KSSocialShareMatrixMenuViewController*>(
      menu({"sinaweibo", "email", "custom_print", "sms", "renren"}));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->supportPlatforms.front(), "multi");
  EXPECT_EQ(matrix->supportPlatforms.size(), 6u);
  KSSocialShareSDK_Internal::closeShareViewController();
  matrix = dynamic_cast<KSSocialShareMatrixMenuViewController*>(
      menu({"sinaweibo", "email", "custom_print", "sms", "renren"}, true));
  ASSERT_TRUE(matrix);
  EXPECT_EQ(matrix->supportPlatforms.front(), "sinaweibo");
}

TEST_F(SocialFacadeTest, PadMenuPointsAtATargetViewOnlyWhileItLives) {
  // The profile is shared by the whole process, so it is read before the change to a pad and put
  // back at the end.
  auto profile = platform::device::DeviceProfile::current();
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  KSSocialShareSDK_Internal::installKitShareMenu();
  auto target = std::make_shared<platform::ui::View>(platform::ui::Rect(20, 30, 40, 40));
  app_->addSubview(target);
  // On a pad the count does not lead to the list: two platforms already give a matrix class, with
  // "multi" in front, and the target view selects the variant that points at it.
  auto* direct = dynamic_cast<KSSocialShareMatrixMenuViewController_iPad_Direct*>(menu({"sinaweibo", "email"}, false, target));
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->targetView.lock(), target);
  EXPECT_EQ(direct->supportPlatforms.front(), "multi");
  EXPECT_EQ(direct->tip()->superview(), direct->backCloseButton.get());
  KSSocialShareSDK_Internal::closeShareViewController();
  // Lets the closing finish, so that nothing still under way holds the target when its lifetime is
  // checked below.
  platform::foundation::RunLoop::main().runFor(400);
  // Not retained: a released target gives the centred panel.
  std::weak_ptr<platform::ui::View> gone = target;
  // The superview and the local pointer are the test's two owners. With both gone, the weak
  // pointer can expire only if the kit holds no strong reference of its own.
  target->removeFromSuperview();
  target.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_TRUE(dynamic_cast<KSSocialShareMatrixMenuViewController_iPad_Layer*>(menu({"sinaweibo", "email"})));
  platform::device::DeviceProfile::setCurrent(profile);
}

TEST_F(SocialFacadeTest, MenuKeepsTheCallersUIDelegate) {
  KSSocialShareSDK_Internal::installKitShareMenu();
  auto observer = std::make_shared<Observer>();
  uiDelegate_ = observer;
  ASSERT_TRUE(menu({"sinaweibo", "email"}));
  EXPECT_EQ(KSSocialConfig::currentConfig()->uiDelegate.lock(), observer);
  KSSocialShareSDK_Internal::closeShareViewController();
  platform::foundation::RunLoop::main().runFor(400);
  // Guards the two index reads below. The events between "didShow" and the end are left open; only
  // the last one must be "didClose".
  ASSERT_GE(observer->heard.size(), 2u);
  EXPECT_EQ(observer->heard[0], "willShow 1");
  EXPECT_EQ(observer->heard[1], "didShow 1");
  EXPECT_EQ(observer->heard.back(), "didClose 1");
}

// ShareResult can be built from a lambda with the lists value or from one without it. Both shapes
// go through the same menu call and must get the same code and error.
TEST_F(SocialFacadeTest, MenuBlocksWithOrWithoutLists) {
  KSSocialShareSDK_Internal::installKitShareMenu();
  // -1 means the block was never called and 0 that it came with another code or no error; any
  // other value is the error's code.
  int plain = -1, withLists = -1;
  // Starts with an entry so that the null check below proves the block really delivered an empty
  // value.
  Value lists = Value::dict({{"stale", 1}});
  auto show = [&](KSSocialShareSDK_Internal::ShareResult block) {
    KSSocialShareSDK_Internal::
        showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
            nullptr, {"sinaweibo"}, false, 26, false, nullptr, {}, std::move(block));
  };
  // Null content ends the call before any menu, and the block runs inside the call itself: no loop
  // is run before the results are read.
  show([&](int code, const std::string&, const KSSocialError* e) { plain = code == 1 && e ? int(e->code()) : 0; });
  show([&](int code, const std::string&, const Value& l, const KSSocialError* e) {
    withLists = code == 1 && e ? int(e->code()) : 0;
    lists = l;
  });
  EXPECT_EQ(plain, 1002);  // no content
  EXPECT_EQ(withLists, 1002);
  EXPECT_TRUE(lists.isNull());
  EXPECT_FALSE(KSSocialShareSDK_Internal::ShareResult(nullptr));
}

// Each call breaks one rule and its answer is read on the next line, so these refusals must be
// given synchronously and not posted to the loop.
TEST_F(SocialFacadeTest, ChecksInOrder) {
  auto r = socialtest::recorder(result_);
  KSSocialShareSDK_Internal::showEditViewWithShareType_shareContent_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
      "weixin_session", content(), 26, false, {}, r);
  EXPECT_EQ(result_->error->localizedDescription(), "组件不支持此shareType");
  EXPECT_EQ(result_->platform, "");
  // "qqdenglu" is registered, so the refusal comes from the batch share's own rule on platforms
  // and not from the registration list.
  KSSocialShareSDK_Internal::shareToCommunitiesWithShareTypes_content_result({"qqdenglu"}, content(), r);
  EXPECT_EQ(result_->error->localizedDescription(), "组件不支持shareTypes中的平台标识");
  KSSocialShareSDK_Internal::shareWithShareType_content_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
      "email", nullptr, 26, false, {}, r);
  EXPECT_EQ(result_->error->localizedDescription(), "无效的content");
  EXPECT_EQ(result_->platform, "email");
  // An empty session string is an error, unlike std::nullopt, which the session test uses to sign
  // out.
  KSSocialShareSDK_Internal::loginStatusChangedWithKsuss_result(std::string(), r);
  EXPECT_EQ(result_->error->localizedDescription(), "无效的Ksuss");
  KSSocialShareSDK_Internal::destroy();
  // The same kind of call with good platforms and content now fails only because the kit was
  // destroyed. The platforms still come back, joined by a comma in the order given.
  KSSocialShareSDK_Internal::shareToCommunitiesWithShareTypes_content_result({"sinaweibo", "renren"}, content(), r);
  EXPECT_EQ(result_->error->code(), 1000);
  EXPECT_EQ(result_->platform, "sinaweibo,renren");
}

// The peer names only "sinaweibo" as a success, so "renren" must land in the fail list by its
// absence. The overall code is still success, both platforms are reported, and only the failed one
// loses its token.
TEST_F(SocialFacadeTest, BatchShareListsAndForgetsFailures) {
  bind("sinaweibo");
  bind("renren");
  social_->script("/social/api/2.0/share_batch", fqpeer::Reply::json(R"({"success":"sinaweibo"})"));
  KSSocialShareSDK_Internal::shareToCommunitiesWithShareTypes_content_result({"sinaweibo", "renren"}, content(),
                                                                            socialtest::recorder(result_));
  ASSERT_TRUE(socialtest::waitFor(result_));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "sinaweibo,renren");
  EXPECT_EQ(result_->value["success"][0].string(), "sinaweibo");
  EXPECT_EQ(result_->value["fail"][0].string(), "renren");
  EXPECT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  EXPECT_FALSE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("renren"));
}

TEST_F(SocialFacadeTest, SessionChangeStoresKnownPlatformsAndSignOutClears) {
  social_->addKsuss("session-1", {"sinaweibo", "weixin_session", "kaixin"});
  KSSocialShareSDK_Internal::loginStatusChangedWithKsuss_result(std::string("session-1"), socialtest::recorder(result_));
  ASSERT_TRUE(socialtest::waitFor(result_));
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "kaixin");
  EXPECT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  EXPECT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("kaixin"));
  // std::nullopt signs out and is answered at once: calls is already 2 without another wait, and
  // the stored token is gone.
  KSSocialShareSDK_Internal::loginStatusChangedWithKsuss_result(std::nullopt, socialtest::recorder(result_));
  EXPECT_EQ(result_->calls, 2);
  EXPECT_FALSE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  EXPECT_FALSE(KSSocialShareSDK_Internal::handleOpenURL("x://y"));  // to the single sign-on: nothing waits
}

// The user on the sign-in page signs in once the page is up.
struct SignIn : platform::ui::WebPage {
  // Empty means stay on the page. It is used for one load only, or the load it causes would
  // navigate again.
  std::string next;
  void didLoad(platform::ui::WebView& view, const std::string&, const std::string&) override {
    if (next.empty()) return;
    // The view may be gone by the time the posted task runs, so the task holds it weakly and then
    // does nothing.
    std::weak_ptr<platform::ui::View> weak = view.weak_from_this();
    platform::foundation::RunLoop::main().post([weak, to = std::move(next)] {
      if (auto v = std::static_pointer_cast<platform::ui::WebView>(weak.lock()))
        v->navigate(platform::network::URLRequest(to), platform::ui::WebViewNavigationType::formSubmitted);
    });
    // A moved-from string has no promised value, so it is emptied explicitly for the check at the
    // top.
    next.clear();
  }
};

// Follows one share all the way: pick in the menu, sign-in on the web page, edit screen, signed
// batch call, one answer. The six platforms are more than the list takes, which is why the menu is
// cast to the matrix class.
TEST_F(SocialFacadeTest, MenuToBindingToSignedShare) {
  KSSocialShareSDK_Internal::installKitShareMenu();
  auto page = std::make_shared<SignIn>();
  page->next = successAddress("sinaweibo");
  platform::ui::WebView::setPageProvider([page](const std::string&) { return page; });
  struct Outcome {
    int calls = 0, code = -1;
    std::string platform;
    Value lists;
  };
  // Held by the block through a shared pointer, so a late call would still write to live memory.
  auto outcome = std::make_shared<Outcome>();
  KSSocialShareSDK_Internal::
      showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
          content(), {"sinaweibo", "qqfriend", "weixin_session", "email", "sms", "kaixin"}, false, 26, false, nullptr,
          {}, [outcome](int code, const std::string& p, const Value& lists, const KSSocialError*) {
            ++outcome->calls;
            outcome->code = code;
            outcome->platform = p;
            outcome->lists = lists;
          });
  auto& loop = platform::foundation::RunLoop::main();
  loop.runFor(400);
  auto window = KSSocialBaseViewController::currentWindow();
  ASSERT_TRUE(window);
  auto* menu = dynamic_cast<KSSocialShareMatrixMenuViewController*>(window->rootViewController().get());
  ASSERT_TRUE(menu);
  menu->selectPlatformWithShareType("sinaweibo");
  loop.runFor(800);  // the change-over to the edit screen, whose panel asks for the page
  // The window is asked for again because its root is now the edit screen; the menu pointer above
  // must not be used any more.
  auto* edit = dynamic_cast<KSSocialShareEditViewController*>(KSSocialBaseViewController::currentWindow()->rootViewController().get());
  ASSERT_TRUE(edit);
  // The platform becomes selected only after the sign-in, so this waits for the binding and fails
  // if it takes longer than 8000.
  ASSERT_TRUE(loop.runUntil([&] { return !edit->editView->selectedPlatforms.empty(); }, 8000));
  EXPECT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  loop.runFor(1600);
  edit->editView->doShare();
  ASSERT_TRUE(loop.runUntil([&] { return outcome->calls > 0; }, 8000));
  EXPECT_EQ(outcome->code, KSSocialResultSuccess);
  ASSERT_EQ(outcome->lists["success"].count(), 1u);
  EXPECT_EQ(outcome->lists["success"][0].string(), "sinaweibo");
  EXPECT_EQ(outcome->lists["fail"].count(), 0u);
  auto calls = social_->calls();
  EXPECT_EQ(calls.back().path, "/social/api/2.0/share_batch");
  EXPECT_TRUE(calls.back().signedCall);
  // Runs on after the first answer to show that no second one follows and that the kit's window
  // has closed.
  loop.runFor(400);
  EXPECT_EQ(outcome->calls, 1);
  EXPECT_FALSE(KSSocialBaseViewController::currentWindow());
  platform::ui::WebView::setPageProvider(nullptr);
}

}  // namespace
