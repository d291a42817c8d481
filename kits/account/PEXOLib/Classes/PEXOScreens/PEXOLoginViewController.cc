#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOLoginViewController.h"

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOSocialLoginViewController.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/SinaSSOViewController.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"

namespace ui = platform::ui;
namespace net = platform::network;

PEXOLoginViewController::PEXOLoginViewController() = default;

PEXOLoginViewController::~PEXOLoginViewController() {
  if (mainWebView_) {
    mainWebView_->mainWebViewDelegate.reset();
    mainWebView_->webViewDelegate.reset();
    mainWebView_->delegate = nullptr;
  }
}

const std::shared_ptr<PEXOMainWebView>& PEXOLoginViewController::mainWebView() {
  if (!mainWebView_) {
    ui::Rect f = view()->frame();
    mainWebView_ = PEXOMainWebView::create(ui::Rect(0, 0, f.size.width, f.size.height));
    mainWebView_->mainWebViewDelegate = std::dynamic_pointer_cast<PEXOLoginViewController>(shared_from_this());
  }
  return mainWebView_;
}

const std::shared_ptr<ui::ImageView>& PEXOLoginViewController::notFoundImgView() {
  if (!notFoundImgView_) notFoundImgView_ = PEXOScreenSupport::notFoundView(view()->bounds());
  return notFoundImgView_;
}

void PEXOLoginViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  initView();
  goToLogin();
}

void PEXOLoginViewController::initView() {
  if (whiteBackground_) view()->setBackgroundColor(ui::Color::white(1));
  view()->addSubview(mainWebView());
  configuration();
  initPlugins();
  view()->insertSubview_belowSubview(notFoundImgView(), mainWebView().get());
  createNavBar();
}

void PEXOLoginViewController::configuration() {
  upOffset_ = 0;
  if (PEXOScreenSupport::systemVersionFrom7()) {
    upOffset_ = 20;
    auto strip = std::make_shared<ui::View>(ui::Rect(0, 0, view()->frame().size.width, 21));
    strip->setBackgroundColor(ui::Color::rgba(247 / 255.0, 247 / 255.0, 247 / 255.0, 1));
    view()->addSubview(strip);
  }
  ui::Rect f = mainWebView()->frame();
  mainWebView()->setFrame(ui::Rect(f.origin.x, f.origin.y + upOffset_, f.size.width, f.size.height - upOffset_));
  mainWebView()->bounces = false;
}

void PEXOLoginViewController::initPlugins() {
  auto self = shared_from_this();
  auto web = mainWebView();
  auto control = std::make_shared<PEXOControlPlugin>();
  control->webViewController = self;
  web->addPlugin(control);
  registerPlugin_ = std::make_shared<PEXORegisterPlugin>();
  registerPlugin_->webViewController = self;
  registerPlugin_->mainWebView = web;
  web->addPlugin(registerPlugin_);
  auto navPlugin = std::make_shared<PEXONavPlugin>();
  navPlugin->webViewController = self;
  web->addPlugin(navPlugin);
  auto forget = std::make_shared<PEXOForgetPwdPlugin>();
  forget->webViewController = self;
  web->addPlugin(forget);
  SinaSSOViewController::install();
  auto sso = PEXOSinaSSOLoginPlugin::sharedPlugin();
  sso->loginViewController = self;
  web->addPlugin(sso);
  for (auto social : PEXOSocialLoginPlugin::all()) {
    social->loginViewController = self;
    web->addPlugin(social);
  }
  auto device = std::make_shared<PEXODeviceTokenLoginPlugin>();
  device->loginViewController = self;
  web->addPlugin(device);
}

void PEXOLoginViewController::createNavBar() {
  navBar_ = std::make_shared<PEXOScreenSupport::PEXONavBar>(0, barTitle_, [weak = weak_from_this()] {
    if (auto self = std::dynamic_pointer_cast<PEXOLoginViewController>(weak.lock())) self->goBack();
  });
  view()->addSubview(navBar_);
  navBar_->setHidden(true);
}

void PEXOLoginViewController::goToLogin() { mainWebView()->load(PEXOMainManager::sharedManager()->mainLoginUrl()); }

void PEXOLoginViewController::goBack() {
  auto keep = shared_from_this();
  if (mainWebView()->viewLoaded()) {
    cancelAllRequest();
    if (mainWebView()->historyBack()) return;
  }
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PEXOLoginViewController::cancelAllRequest() {
  mainWebView()->cancelAllRequest();
  if (registerPlugin_) registerPlugin_->cancelAllRequest();
}

void PEXOLoginViewController::showNavBar() {
  navBar_->setHidden(false);
  double y = upOffset_ + navBar_->bounds().size.height;
  ui::Rect b = view()->frame();
  mainWebView()->setFrame(ui::Rect(0, y, b.size.width, b.size.height - y));
}

void PEXOLoginViewController::hideNavBar() {
  ui::Rect b = view()->frame();
  mainWebView()->setFrame(ui::Rect(0, upOffset_, b.size.width, b.size.height - upOffset_));
  navBar_->setHidden(true);
}

void PEXOLoginViewController::showNotFoundView() {
  notFoundImgView()->setHidden(false);
  mainWebView()->setHidden(true);
  showNavBar();
}

void PEXOLoginViewController::hideNotFoundView() {
  notFoundImgView()->setHidden(true);
  mainWebView()->setHidden(false);
  hideNavBar();
}

void PEXOLoginViewController::pexoWebViewLoadFinished(PEXOMainWebView& web) {
  web.stringByEvaluatingJavaScriptFromString("window.new_forget_pwd=true;");
  auto url = web.currentURL();
  if (url && web.checkInWhiteList(*url)) {
    showNavBar();
    navBar_->setTitle(web.titleForWhiteListURL(*url).value_or(""));
  } else {
    hideNavBar();
  }
}

std::optional<bool> PEXOLoginViewController::pexoWebView_mainViewShouldStartLoadWithRequest_navigationType(
    PEXOMainWebView& web, const net::URLRequest& request, ui::WebViewNavigationType) {
  if (!opensSMSLinks_) return true;
  const std::string& url = request.URLString();
  if (platform::foundation::text::toLower(url.substr(0, url.find(':'))) == "sms") {
    // Handed to the system only when the service's own page asks, as its
    // commands are.
    if (web.navigationDrivesBridge()) ui::Application::sharedApplication().openURL(request.URLString());
    return false;
  }
  return true;
}

void PEXOLoginViewController::pexoWebViewDidStartLoadFromNetwork(PEXOMainWebView&) {
  hideNotFoundView();
  auto hud = PEXOHudHelper::getInstance();
  hud->hideHud();
  hud->showHudOnView_caption_image_acitivity_autoHideTime(mainWebView().get(), std::nullopt, nullptr, true, 0);
}

void PEXOLoginViewController::pexoWebViewDidStartLoadFromCache(PEXOMainWebView&) {
  PEXOHudHelper::getInstance()->hideHud();
}

void PEXOLoginViewController::pexoWebViewDidFinishLoadFromNetwork(PEXOMainWebView& web) {
  PEXOHudHelper::getInstance()->hideHud();
  pexoWebViewLoadFinished(web);
}

void PEXOLoginViewController::pexoWebViewDidFinishLoadFromCache(PEXOMainWebView& web) { pexoWebViewLoadFinished(web); }

void PEXOLoginViewController::pexoWebView_didFailLoadFromNetWorkWithError(PEXOMainWebView&, const PEXOErrorObject&) {
  showNotFoundView();
  PEXOHudHelper::getInstance()->hideHud();
}

void PEXOLoginViewController::pexoWebView_didFailLoadFromCacheWithError(PEXOMainWebView&, const PEXOErrorObject&) {
  showNotFoundView();
}

// ---- registration screen

PEXORegViewController::PEXORegViewController() {
  barTitle_ = "注册";
  opensSMSLinks_ = false;
  whiteBackground_ = false;
}

void PEXORegViewController::initPlugins() {
  auto self = shared_from_this();
  auto control = std::make_shared<PEXOControlPlugin>();
  control->webViewController = self;
  mainWebView()->addPlugin(control);
  registerPlugin_ = std::make_shared<PEXORegisterPlugin>();
  registerPlugin_->webViewController = self;
  registerPlugin_->mainWebView = mainWebView();
  mainWebView()->addPlugin(registerPlugin_);
}

void PEXORegViewController::goToLogin() { mainWebView()->load(PEXOMainManager::sharedManager()->mainRegistUrl()); }

void PEXORegViewController::pexoWebViewLoadFinished(PEXOMainWebView& web) {
  auto url = web.currentURL();
  if (url && web.checkInWhiteList(*url)) {
    showNavBar();
    navBar()->setTitle(web.titleForWhiteListURL(*url).value_or(""));
  } else {
    hideNavBar();
  }
}
