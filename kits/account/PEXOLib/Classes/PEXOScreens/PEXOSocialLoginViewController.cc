#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/ui/navigation_controller.h"

namespace ui = platform::ui;
using platform::foundation::Value;

PEXOSocialLoginViewController::PEXOSocialLoginViewController(std::string url, Look look)
    : url_(std::move(url)), look_(std::move(look)) {}

PEXOSocialLoginViewController::~PEXOSocialLoginViewController() {
  if (mainWebView_) {
    mainWebView_->delegate = nullptr;
    mainWebView_->webViewDelegate.reset();
    mainWebView_->mainWebViewDelegate.reset();
  }
}

const std::shared_ptr<PEXOMainWebView>& PEXOSocialLoginViewController::mainWebView() {
  if (!mainWebView_) {
    ui::Rect b = view()->bounds();
    mainWebView_ = PEXOMainWebView::create(ui::Rect(0, 44, b.size.width, b.size.height - 44));
    mainWebView_->mainWebViewDelegate = std::dynamic_pointer_cast<PEXOSocialLoginViewController>(shared_from_this());
  }
  return mainWebView_;
}

const std::shared_ptr<ui::ImageView>& PEXOSocialLoginViewController::notFoundImgView() {
  if (!notFoundImgView_) notFoundImgView_ = PEXOScreenSupport::notFoundView(view()->bounds());
  return notFoundImgView_;
}

void PEXOSocialLoginViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  bool shifted = look_.followsStatusBar && PEXOScreenSupport::systemVersionFrom7();
  navBar_ = std::make_shared<PEXOScreenSupport::PEXONavBar>(shifted ? 20 : 0, look_.title, [weak = weak_from_this()] {
    if (auto self = std::dynamic_pointer_cast<PEXOSocialLoginViewController>(weak.lock())) self->goBack();
  });
  auto addBar = [&] { view()->addSubview(navBar_); };
  if (!look_.forgetPassword) addBar();
  view()->addSubview(mainWebView());
  view()->insertSubview_belowSubview(notFoundImgView(), mainWebView().get());
  if (look_.forgetPassword) {
    addBar();
    auto control = std::make_shared<PEXOControlPlugin>();
    control->webViewController = shared_from_this();
    mainWebView()->addPlugin(control);
  }
  mainWebView()->load(url_);
  if (shifted) {
    auto strip = std::make_shared<ui::View>(ui::Rect(0, 0, view()->frame().size.width, 21));
    strip->setBackgroundColor(ui::Color::rgba(48 / 255.0, 146 / 255.0, 241 / 255.0, 1));
    view()->addSubview(strip);
    ui::Rect f = mainWebView()->frame();
    mainWebView()->setFrame(ui::Rect(f.origin.x, f.origin.y + 20, f.size.width, f.size.height - 20));
  }
}

void PEXOSocialLoginViewController::goBack() {
  auto keep = shared_from_this();
  if (look_.forgetPassword && mainWebView()->viewLoaded() && mainWebView()->historyBack()) return;
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PEXOSocialLoginViewController::showNotFoundView() {
  notFoundImgView()->setHidden(false);
  mainWebView()->setHidden(true);
}

void PEXOSocialLoginViewController::hideNotFoundView() {
  notFoundImgView()->setHidden(true);
  mainWebView()->setHidden(false);
}

void PEXOSocialLoginViewController::pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) {
  hideNotFoundView();
  auto hud = PEXOHudHelper::getInstance();
  hud->hideHud();
  hud->showHudOnView_caption_image_acitivity_autoHideTime(mainWebView().get(), std::nullopt, nullptr, true, 0);
}

void PEXOSocialLoginViewController::pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) {
  PEXOHudHelper::getInstance()->hideHud();
}

void PEXOSocialLoginViewController::pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView&) {
  PEXOHudHelper::getInstance()->hideHud();
}

void PEXOSocialLoginViewController::pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&,
                                                                              const PEXOErrorObject&) {
  showNotFoundView();
  PEXOHudHelper::getInstance()->hideHud();
}

void PEXOSocialLoginViewController::pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&,
                                                                            const PEXOErrorObject&) {
  showNotFoundView();
}

// ---- plug-ins

PEXOSocialLoginPlugin::PEXOSocialLoginPlugin(std::string command, std::function<std::string()> address, Maker maker)
    : address_(std::move(address)), maker_(std::move(maker)) {
  addOperation(command, [this](const Command& c) {
    auto screen = maker_(address_());
    if (auto login = loginViewController.lock())
      if (auto nav = login->navigationController()) nav->pushViewController_animated(screen, true);
    toCallBackSuccessWithCommand(c);
  });
}

std::vector<std::shared_ptr<PEXOSocialLoginPlugin>> PEXOSocialLoginPlugin::all() {
  auto m = [] { return PEXOMainManager::sharedManager(); };
  auto make = [](auto tag) {
    using Screen = typename decltype(tag)::type;
    return [](const std::string& url) { return std::make_shared<Screen>(url); };
  };
  return {
      std::make_shared<PEXOSocialLoginPlugin>("action_social_sina_weibo_webview", [m] { return m()->sinaLoginUrl(); },
                                              make(std::type_identity<PEXOSinaWeiboLoginViewController>())),
      std::make_shared<PEXOSocialLoginPlugin>("action_social_renren_webview", [m] { return m()->renrenLoginUrl(); },
                                              make(std::type_identity<PEXORenRenLoginViewController>())),
      std::make_shared<PEXOSocialLoginPlugin>("action_social_tx_weibo_webview",
                                              [m] { return m()->qqWeiboLoginUrl(); },
                                              make(std::type_identity<PEXOTXWeiboLoginViewController>())),
      std::make_shared<PEXOSocialLoginPlugin>("action_social_qzone_webview", [m] { return m()->qqLoginUrl(); },
                                              make(std::type_identity<PEXOQzoneLoginViewController>())),
  };
}

PEXOForgetPwdPlugin::PEXOForgetPwdPlugin() {
  addOperation("action_forget_pwd", [this](const Command& c) { action_forget_pwd(c); });
}

void PEXOForgetPwdPlugin::action_forget_pwd(const Command& command) {
  auto screen = std::make_shared<PEXOForgetPwdViewController>(PEXOMainManager::sharedManager()->forgetPwdUrl());
  if (auto owner = webViewController.lock())
    if (auto nav = owner->navigationController()) nav->pushViewController_animated(screen, true);
  Value r = Value::dictionary();
  r.set("result", Value(1));
  toCallBackSuccess_callBackId(r, command->callBackId);
}
