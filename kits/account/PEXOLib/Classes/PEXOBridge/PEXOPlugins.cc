/*
 * Carries out page commands natively: closes or leaves a screen, signs in with the device,
 * registers by text message and signs in through Weibo. The constructors register operations under
 * command names, which the web view looks up and calls. Registration goes from the message
 * composer to a repeating timer that asks the service whether the text has arrived. Weibo sign-in
 * goes through one shared plug-in, whose client reports back by delegate calls. Work that finishes
 * later reaches its plug-in through a weak pointer, so a plug-in must be owned by a shared_ptr.
 */
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOPlugins.h"

#include <cmath>

#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXORegisterService.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/notifications.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
using fnd::Value;

namespace {

constexpr double kCheckInterval = 5.0;
// Seconds rather than attempts: checkRegister takes 5 off at each tick, the same 5 as
// kCheckInterval, so the interval, this budget and that step have to change together.
constexpr int64_t kCheckBudget = 30;
// The one errno on which polling goes on; another errno, or none, ends the check.
constexpr int64_t kNotArrivedYet = 2;

void popScreen(const std::weak_ptr<ui::ViewController>& screen) {
  if (auto s = screen.lock())
    if (auto nav = s->navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace

// ---- finish, back

PEXOControlPlugin::PEXOControlPlugin() {
  addOperation("finish", [this](const Command& c) { finish(c); });
}

void PEXOControlPlugin::finish(const Command& command) {
  // The pop comes first, but the reply is only queued for a later main-queue turn. It is dropped
  // if the web view is gone by then.
  popScreen(webViewController);
  toCallBackSuccessWithCommand(command);
}

PEXONavPlugin::PEXONavPlugin() {
  addOperation("back", [this](const Command& c) { back(c); });
}

void PEXONavPlugin::back(const Command&) {
  // Commands already run on the main thread: the call is made at once.
  if (auto s = webViewController.lock())
    if (auto navigable = std::dynamic_pointer_cast<PEXONavigableScreen>(s)) navigable->goBack_(nullptr);
}

// ---- device login

PEXODeviceTokenLoginPlugin::PEXODeviceTokenLoginPlugin() {
  addOperation("loginWithDeviceId", [this](const Command& c) { loginWithDeviceId(c); });
}

void PEXODeviceTokenLoginPlugin::loginWithDeviceId(const Command& command) {
  std::weak_ptr<PEXOPlugin> weak = weak_from_this();
  PEXOMainManager::sharedManager()->loginService()->loginWithDeviceIdOnCompletion_onError(
      [weak, command](const Value& answer) {
        auto model = PEXOLoginModel::initWithDictionary(answer);
        // Posted whether or not the plug-in still exists: the sign-in has succeeded even if its
        // page was closed meanwhile. Only the reply needs the plug-in.
        fnd::NotificationCenter::defaultCenter()->postNotificationName(
            kLoginSucceedNotification, model, Value::dict({{kPEXODeviceLoginKey, true}}));
        if (auto self = weak.lock()) self->toCallBackSuccessWithCommand(command);
      },
      [weak, command](const Value&) {
        if (auto self = weak.lock()) self->toCallBackErrorWithCommand(command);
      });
}

// ---- registration by text message

PEXORegisterPlugin::PEXORegisterPlugin() {
  addOperation("fastRegister", [this](const Command& c) { fastRegister(c); });
}

PEXORegisterPlugin::~PEXORegisterPlugin() {
  // The run loop's timer repeats until it is invalidated, so dropping the pointer alone is not
  // relied on to end it.
  if (checkTimer_) checkTimer_->invalidate();
  if (auto view = mainWebView.lock()) {
    view->delegate = nullptr;
    view->webViewDelegate.reset();
    view->mainWebViewDelegate.reset();
  }
}

void PEXORegisterPlugin::fastRegister(const Command&) {
  auto screen = webViewController.lock();
  if (!screen || !ui::MessageComposeViewController::canSendText()) return;
  // Upper-case UUID, a dash, whole epoch seconds, then the fixed text, as in
  // "<UUID>-1700000000,发送即可注册". The text is kept in a member because checkRegister sends the same
  // string to the service to find this registration, so it must not change while a check runs.
  smsContent_ = fnd::text::toUpper(NSString_PEXO::uuid()) + "-" +
                std::to_string(static_cast<long long>(std::floor(fnd::nowEpochSeconds()))) + ",发送即可注册";
  composer_ = std::make_shared<ui::MessageComposeViewController>();
  composer_->body = smsContent_;
  composer_->recipients = {fnd::Settings::stringForKey("PEXO_REG_SMS_NUMBER")};
  // The bar keeps its own colour; its buttons and title items are black.
  composer_->navigationBar()->setTintColor(ui::Color::black());
  composer_->setMessageComposeDelegate(std::static_pointer_cast<PEXORegisterPlugin>(shared_from_this()));
  screen->presentViewController_animated_completion(composer_, true, nullptr);
}

void PEXORegisterPlugin::messageComposeViewController_didFinishWithResult(ui::MessageComposeViewController& controller,
                                                                         ui::MessageComposeResult result) {
  // Only a text that was sent starts the polling; a cancelled or failed one just closes the
  // composer.
  if (result == ui::MessageComposeResult::sent) startCheck();
  controller.dismissViewControllerAnimated_completion(true, nullptr);
}

void PEXORegisterPlugin::startCheck() {
  if (auto view = mainWebView.lock())
    PEXOHudHelper::getInstance()->showHudOnView_caption_image_acitivity_autoHideTime(view.get(), "注册中", nullptr,
                                                                                     true, 0);
  // Each start gets the full budget and replaces a running timer, so two timers never draw on the
  // same count.
  repeatCount_ = kCheckBudget;
  if (checkTimer_) checkTimer_->invalidate();
  std::weak_ptr<PEXOPlugin> weak = weak_from_this();
  // The timer holds the plug-in weakly. A strong capture would form a cycle, since the plug-in
  // owns the timer, and the destructor that invalidates it would not run.
  checkTimer_ = fnd::RunLoop::main().scheduleTimer(kCheckInterval, true, [weak](fnd::Timer&) {
    if (auto self = std::static_pointer_cast<PEXORegisterPlugin>(weak.lock())) self->checkRegister();
  });
}

void PEXORegisterPlugin::stopCheck() {
  PEXOHudHelper::getInstance()->hideHud();
  if (checkTimer_) checkTimer_->invalidate();
  checkTimer_.reset();
}

// One tick of the polling. The count drops before the request goes out, so with answers arriving
// before the next tick, the sixth tick leaves 0 and may still be followed by another, while the
// seventh leaves -5 and a "not arrived" answer then ends the check.
void PEXORegisterPlugin::checkRegister() {
  repeatCount_ -= 5;
  std::weak_ptr<PEXOPlugin> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<PEXORegisterPlugin>(weak.lock()); };
  PEXOMainManager::sharedManager()->registerService()->registerAtOnceWithSMSContent_onCompletion_onError(
      smsContent_,
      [self](const Value& account) {
        auto me = self();
        if (!me) return;
        // Stopped before anything else, so no further tick asks about a registration that is
        // already done. The local strong pointer keeps the plug-in alive while observers of the
        // notification run.
        me->stopCheck();
        auto model = PEXOLoginModel::initWithDictionary(account);
        auto screen = me->webViewController.lock();
        // What the screen presented is dismissed first, then the observers get the account, and
        // the screen itself is popped last.
        if (screen) screen->dismissViewControllerAnimated_completion(true, nullptr);
        fnd::NotificationCenter::defaultCenter()->postNotificationName(kRegistVerifiedNotification, model);
        popScreen(me->webViewController);
      },
      [self](const Value& answer) {
        auto me = self();
        if (!me) return;
        auto code = NSDictionary_PEXODictionaryAddition::stringForKey(answer, "errno");
        // A missing errno becomes -1 and text without a leading number becomes 0; neither equals
        // kNotArrivedYet, so both end the check.
        int64_t errnum = code ? std::strtoll(code->c_str(), nullptr, 10) : -1;
        // Returning here leaves the timer running, and its next tick is the retry.
        if (errnum == kNotArrivedYet && me->repeatCount_ >= 0) return;
        me->stopCheck();
      });
}

void PEXORegisterPlugin::cancelAllRequest() { PEXOMainManager::sharedManager()->registerService()->cancelRequest(); }

// ---- Weibo single sign-on

namespace {
// The function-local static is built on first use, so setPageMaker may be called during another
// unit's static initialisation, whatever the order of the units. It is empty until then.
std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<PEXOSinaSSOLoginPlugin>)>& pageMaker() {
  static std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<PEXOSinaSSOLoginPlugin>)> maker;
  return maker;
}
}  // namespace

void PEXOSinaSSOLoginPlugin::setPageMaker(
    std::function<std::shared_ptr<ui::ViewController>(std::shared_ptr<PEXOSinaSSOLoginPlugin>)> maker) {
  pageMaker() = std::move(maker);
}

std::shared_ptr<PEXOSinaSSOLoginPlugin> PEXOSinaSSOLoginPlugin::sharedPlugin() {
  // Built once and kept for the life of the process. The observers are added here and not in the
  // constructor because a weak pointer to the object can only be had once a shared_ptr owns it.
  static auto instance = [] {
    auto p = std::make_shared<PEXOSinaSSOLoginPlugin>();
    std::weak_ptr<PEXOSinaSSOLoginPlugin> weak = p;
    auto center = fnd::NotificationCenter::defaultCenter();
    center->addObserver(p.get(), [](const fnd::Notification&) {}, ui::ApplicationWillEnterForegroundNotification);
    center->addObserver(
        p.get(),
        [weak](const fnd::Notification&) {
          if (auto self = weak.lock())
            if (self->client_) self->client_->applicationDidBecomeActive();
        },
        ui::ApplicationDidBecomeActiveNotification);
    // Tells the destructor that there are observers to remove; an instance made directly, without
    // sharedPlugin, has none.
    p->observing_ = true;
    return p;
  }();
  return instance;
}

PEXOSinaSSOLoginPlugin::PEXOSinaSSOLoginPlugin() {
  addOperation("action_social_sina_sso", [this](const Command& c) { action_social_sina_sso(c); });
}

PEXOSinaSSOLoginPlugin::~PEXOSinaSSOLoginPlugin() {
  if (observing_) fnd::NotificationCenter::defaultCenter()->removeObserver(this);
}

// Creates and configures the client on first use, then returns the same one. When the class is not
// registered nothing is cached, so the next call looks it up again.
std::shared_ptr<PEXOSinaWeiboClient> PEXOSinaSSOLoginPlugin::sinaweibo() {
  if (client_) return client_;
  client_ = fnd::ClassRegistry::shared().create<PEXOSinaWeiboClient>("SinaWeibo");
  if (!client_) return nullptr;
  std::string key = fnd::Settings::stringForKey("PEXO_WEIBO_APP_KEY");
  std::string home = fnd::text::percentDecode(fnd::Settings::stringForKey("PEXO_MAKER_HOME_URL")).value_or("");
  // The callback scheme is built from the application key: key "123" gives "sinaweibosso.123.lo".
  // The home address is stored percent-encoded and becomes empty if it does not decode.
  client_->configure(key, fnd::Settings::stringForKey("PEXO_WEIBO_APP_SECRET"), home, "sinaweibosso." + key + ".lo",
                     std::static_pointer_cast<PEXOSinaSSOLoginPlugin>(shared_from_this()));
  return client_;
}

void PEXOSinaSSOLoginPlugin::action_social_sina_sso(const Command& command) {
  // Kept because the outcome comes later through the delegate calls, which carry no command. There
  // is one slot: a newer command replaces the older, and the reply goes to the newer callback id.
  sinaSSOCommand = command;
  login();
}

void PEXOSinaSSOLoginPlugin::login() {
  auto client = sinaweibo();
  if (!client) {
    toCallBackErrorWithCommand(sinaSSOCommand);
    return;
  }
  // Logging out first makes each sign-in begin without the session of an earlier one.
  client->logOut();
  client->logIn();
}

// Success is reported to the page as soon as the single-sign-on page is presented, not when that
// page has finished its own work. With no screen to show it over, or no maker set, the answer is
// the error reply.
void PEXOSinaSSOLoginPlugin::sinaweiboDidLogIn(PEXOSinaWeiboClient&) {
  auto screen = loginViewController.lock();
  auto maker = pageMaker();
  if (!screen || !maker) {
    toCallBackErrorWithCommand(sinaSSOCommand);
    return;
  }
  auto page = maker(std::static_pointer_cast<PEXOSinaSSOLoginPlugin>(shared_from_this()));
  screen->presentViewController_animated_completion(page, true, nullptr);
  toCallBackSuccessWithCommand(sinaSSOCommand);
}

void PEXOSinaSSOLoginPlugin::sinaweibo_logInDidFailWithError(PEXOSinaWeiboClient&) {
  toCallBackErrorWithCommand(sinaSSOCommand);
}
