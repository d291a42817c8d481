#include "kits/social/KSSocialAuthViewController.h"

#include <cstdio>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUserInfo.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;

namespace {
constexpr int kCancelCode = 150;
const char* kBlur = "document.activeElement.blur()";

std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

bool sideways() {
  auto o = ui::Application::sharedApplication().statusBarOrientation();
  return o == ui::InterfaceOrientation::landscapeLeft || o == ui::InterfaceOrientation::landscapeRight;
}

// The fragment of the address, else its query.
std::string parameterText(const std::string& url) {
  size_t hash = url.find('#');
  if (hash != std::string::npos) return url.substr(hash + 1);
  size_t q = url.find('?');
  return q == std::string::npos ? std::string() : url.substr(q + 1);
}
}  // namespace

// ---- The flow

KSSocialAuthBaseViewController::KSSocialAuthBaseViewController(std::string platform,
                                                               std::optional<std::string> light,
                                                               std::optional<std::string> session,
                                                               std::optional<std::vector<std::string>> permissions,
                                                               KSSocialResultBlock result)
    : platformType(std::move(platform)),
      scope(std::move(permissions)),
      lightApiKey(std::move(light)),
      ksuss(std::move(session)),
      result_(std::move(result)) {
  setViewType(KSSocialViewTypeAuthorize);
}

KSSocialAuthBaseViewController::~KSSocialAuthBaseViewController() {
  if (webView && webView->delegate == this) webView->delegate = nullptr;
}

void KSSocialAuthBaseViewController::loadView() {
  KSSocialBaseViewController::loadView();
  webView = std::make_shared<ui::WebView>(ui::Rect());
}

KSSocialParams KSSocialAuthBaseViewController::prepareAuthParams() const {
  auto c = config();
  KSSocialParams p{{"response_type", std::string("token")},
                   {"redirect_uri", std::string("oob")},
                   {"secure", std::string("1")},
                   {"display", std::string("mobile")}};
  if (!platformType.empty()) p.set("media_type", platformType);
  if (scope) p.set("scope", fnd::text::join(*scope, ","));
  if (!c->apiKey.empty()) p.set("client_id", c->apiKey);
  if (lightApiKey && !lightApiKey->empty()) p.set("statis_client_id", *lightApiKey);
  if (ksuss && !ksuss->empty()) p.set("ksuss", *ksuss);
  p.set("cuid", c->cuid);
  p.set("cua", c->cua);
  p.set("cut", c->cut);
  if (!c->crd.empty()) p.set("crd", c->crd);
  return p;
}

std::string KSSocialAuthBaseViewController::generateBody() const {
  std::string body;
  const KSSocialParams params = prepareAuthParams();
  for (const auto& [key, value] : params.entries()) {
    if (!body.empty()) body += "&";
    body += key + "=" + KSSocialUtility::encodeString_urlEncode(std::get<std::string>(value));
  }
  return body;
}

void KSSocialAuthBaseViewController::loadAuthWebPage() {
  view();
  webView->delegate = this;
  net::URLRequest request(KSSocialAPIRequest::secureURLForHost("KS_API_HOST", "/social/oauth/2.0/authorize"));
  request.setHTTPMethod("POST");
  request.setHTTPBody(generateBody());
  webView->loadRequest(request);
}

void KSSocialAuthBaseViewController::viewControllerDidShow() {
  KSSocialBaseViewController::viewControllerDidShow();
  loadAuthWebPage();
}

void KSSocialAuthBaseViewController::viewControllerWillClose() {
  KSSocialBaseViewController::viewControllerWillClose();
  if (!webView) return;
  webView->stringByEvaluatingJavaScriptFromString(kBlur);
  webView->delegate = nullptr;
}

void KSSocialAuthBaseViewController::cancelByUser() {
  auto self = shared_from_this();
  if (auto result = std::move(result_)) {
    result_ = nullptr;
    result(KSSocialResultCancel, platformType, Value(), nullptr);
  }
  closeAuthorizeController();
}

void KSSocialAuthBaseViewController::closeAuthorizeController() {
  if (!isAttachedToSocialPage) close(true, nullptr);
}

namespace {
// The social host's own origins: as configured and its other form (the
// server answers on plain http even when the host is written https).
std::vector<net::Origin> socialOrigins() {
  const std::string host = fnd::Settings::stringForKey("KS_API_HOST");
  std::vector<net::Origin> origins = net::URL::originsOfHost(host);
  if (origins.size() == 1 && origins[0].scheme == "https") {
    auto written = net::URL::parse(host);
    origins.push_back({"http", origins[0].host, written->hasExplicitPort() ? origins[0].port : 80});
  }
  return origins;
}
}  // namespace

KSSocialAuthBaseViewController::Address KSSocialAuthBaseViewController::classifyAddress(const std::string& url) {
  auto u = net::URL::parse(url);
  if (!u || !net::URL::hasOriginIn(url, socialOrigins())) return Address::page;
  if (u->path() == "/social/oauth/2.0/login_success") return Address::success;
  if (u->path() == "/social/oauth/2.0/error") return Address::error;
  return Address::page;
}

bool KSSocialAuthBaseViewController::navigationFromServerPage(ui::WebView& w) {
  const auto& source = w.navigationSource();
  return source.mainFrame && source.direct() && net::URL::hasOriginIn(source.committedURL, socialOrigins());
}

bool KSSocialAuthBaseViewController::webView_shouldStartLoadWithRequest_navigationType(
    ui::WebView& w, const net::URLRequest& r, ui::WebViewNavigationType) {
  auto self = shared_from_this();  // the callback may close the screen
  const std::string& url = r.URLString();
  Address kind = classifyAddress(url);
  // The outcome counts only when the server's own page sends it; from any
  // other document (a frame, a page of another host, a redirect) the address
  // is neither taken nor loaded.
  if (kind != Address::page && !navigationFromServerPage(w)) return false;
  if (kind == Address::error) {
    auto params = KSSocialUtility::parseURLParams(parameterText(url));
    int code = static_cast<int>(fnd::scanInteger(params["error_code"]));
    if (auto result = std::move(result_)) {
      result_ = nullptr;
      if (code == kCancelCode)
        result(KSSocialResultCancel, platformType, Value(), nullptr);
      else
        result(KSSocialResultFailed, platformType, Value(),
               KSSocialError::errorWithErrorCode_errorMsg(code, std::string("授权过程发生错误")));
    }
    closeAuthorizeController();
    return false;
  }
  if (kind == Address::success) {
    auto params = KSSocialUtility::parseURLParams(parameterText(url));
    if (params.count("access_token")) {
      Value answer = Value::dictionary();
      for (const auto& [k, v] : params) answer.set(k, v);
      auto info = std::make_shared<KSSocialUserInfo>();
      info->storeTokenInfo(answer);
      KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(info, platformType);
      if (auto result = std::move(result_)) {
        result_ = nullptr;
        result(KSSocialResultSuccess, platformType, answer, nullptr);
      }
      closeAuthorizeController();
      return false;
    }
  }
  if (!progressView) {
    progressView = ui::ProgressHUD::showHUDAddedTo_animated(view().get(), true);
    progressView->labelText = "加载中";
    progressView->removeFromSuperViewOnHide = true;
  }
  return true;
}

void KSSocialAuthBaseViewController::webViewDidFinishLoad(ui::WebView& w) {
  if (platformType == "sinaweibo" || platformType == "qqweibo") {
    char content[160];
    std::snprintf(content, sizeof content,
                  "width=%f, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no",
                  w.frame().size.width);
    w.stringByEvaluatingJavaScriptFromString(std::string("document.getElementsByName(\"viewport\")[0].content = \"") +
                                             content + "\"");
  }
  if (progressView) progressView->hide(true);
}

void KSSocialAuthBaseViewController::webView_didFailLoadWithError(ui::WebView&, const net::URLError& error) {
  if (error.domain == "WebKitErrorDomain" && error.code == 102) return;
  if (error.domain == net::URLError::kDomain && error.code == net::URLErrorCancelled) return;
  auto self = shared_from_this();
  auto failure = std::make_shared<KSError>(error.domain, error.code, Value(), error.localizedDescription);
  if (auto result = std::move(result_)) {
    result_ = nullptr;
    result(KSSocialResultFailed, platformType, Value(), failure);
  } else {
    KSSocialUtility::showErrorAlertWithError(failure);
  }
  closeAuthorizeController();
}

// ---- The panel

double KSSocialAuthorizeView::statusBarAllowance() {
  return KSSocialSystemAtLeast7() && !config()->isStatusBarHidden && !KSSocialUtility::isPad() ? 20 : 0;
}

std::shared_ptr<KSSocialAuthorizeView> KSSocialAuthorizeView::initWithWebView(
    const std::shared_ptr<ui::WebView>& web) {
  auto panel = std::shared_ptr<KSSocialAuthorizeView>(new KSSocialAuthorizeView());
  auto c = config();
  panel->setBackgroundColor(ui::Color::clear());
  panel->web_ = web;
  web->setTag(kWebView);
  panel->addSubview(web);

  auto header = std::make_shared<ui::View>(ui::Rect());
  header->setTag(kHeader);
  if (auto color = c->themeValue<ui::Color>("kss_color_headerBackground")) header->setBackgroundColor(*color);
  panel->addSubview(header);

  auto line = std::make_shared<ui::ImageView>(ui::Rect());
  line->setTag(kSplitLine);
  if (auto image = KSSocialUtility::getSourceImage_inBundle("common/KSSocialAuthSplitLine.png", c->imageBundleName))
    line->setImage(image->resizableImageWithCapInsets({0, 1, 0, 1}));
  header->addSubview(line);

  auto title = std::make_shared<ui::Label>(ui::Rect());
  title->setTag(kTitle);
  title->setText("登录帐号");
  title->setTextAlignment(ui::TextAlignment::center);
  title->setFont(ui::Font::systemFontOfSize(16));
  title->setBackgroundColor(ui::Color::clear());
  if (auto color = c->themeValue<ui::Color>("kss_color_headerTitle")) title->setTextColor(*color);
  header->addSubview(title);

  auto back = ui::Button::buttonWithType(ui::ButtonType::custom);
  back->setTag(kBack);
  if (auto image = c->themeValue<ui::ImagePtr>("kss_image_goBack")) back->setImage_forState(*image, ui::ControlStateNormal);
  std::weak_ptr<KSSocialAuthorizeView> weak = panel;
  back->addTarget_action_forControlEvents(
      panel.get(),
      [weak](ui::Control&, unsigned) {
        if (auto p = weak.lock()) p->doClose();
      },
      ui::ControlEventTouchUpInside);
  header->addSubview(back);
  return panel;
}

void KSSocialAuthorizeView::doClose() {
  auto self = shared_from_this();
  if (auto web = web_.lock()) web->stringByEvaluatingJavaScriptFromString(kBlur);
  if (delegate) delegate->userDidCancel();
}

void KSSocialAuthorizeView::place(double headerHeight, double titleY, double backY, double backHeight) {
  double w = bounds().size.width, h = bounds().size.height;
  auto* header = viewWithTag(kHeader);
  header->setFrame({0, 0, w, headerHeight});
  viewWithTag(kTitle)->setFrame({(w - 170) / 2, titleY, 170, 20});
  viewWithTag(kBack)->setFrame({0, backY, 50, backHeight});
  viewWithTag(kSplitLine)->setFrame({0, headerHeight - 1, w, 2});
  viewWithTag(kWebView)->setFrame({0, headerHeight, w, h - headerHeight});
}

void KSSocialAuthorizeView::setVerticalFrame() {
  double t = statusBarAllowance();
  place(t + 44, t + 12, t + 8, 28);
}

void KSSocialAuthorizeView::setHorizontalFrame() {
  double t = statusBarAllowance();
  if (KSSocialUtility::isPad())
    place(t + 44, t + 12, t + 8, 28);
  else
    place(t + 32, t + 6, t + 4, 24);
}

void KSSocialAuthorizeView::layoutSubviews() {
  View::layoutSubviews();
  bool pad = KSSocialUtility::isPad();
  bool across = sideways();
  if (pad) {
    setBounds({0, 0, across ? 640.0 : 550.0, across ? 550.0 : 640.0});
    if (auto* s = superview()) setCenter({s->bounds().size.width / 2, s->bounds().size.height / 2});
  }
  if (across)
    setHorizontalFrame();
  else
    setVerticalFrame();
}

// ---- Phone

void KSSocialAuthViewController::loadView() {
  KSSocialAuthBaseViewController::loadView();
  auto& root = view();
  authView = KSSocialAuthorizeView::initWithWebView(webView);
  authView->delegate = this;
  root->addSubview(authView);
  root->setBackgroundColor(ui::Color::clear());
  authView->setFrame(root->bounds());
  authView->setCenter({authView->bounds().size.width / 2, root->bounds().size.height - authView->bounds().size.height / 2});
  authView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

void KSSocialAuthViewController::viewControllerWillShow() {
  KSSocialAuthBaseViewController::viewControllerWillShow();
  viewControllerWillOnBackground();
}

void KSSocialAuthViewController::viewControllerWillOnForeground() {
  double h = view()->bounds().size.height;
  authView->setCenter({authView->bounds().size.width / 2, h - authView->bounds().size.height / 2});
}

void KSSocialAuthViewController::viewControllerWillOnBackground() {
  double h = view()->bounds().size.height;
  authView->setCenter({authView->bounds().size.width / 2, h + authView->bounds().size.height / 2});
}

void KSSocialAuthViewController::userDidCancel() { cancelByUser(); }

// ---- Pad

void KSSocialAuthViewController_iPad::loadView() {
  KSSocialAuthBaseViewController::loadView();
  auto& root = view();
  authView = KSSocialAuthorizeView::initWithWebView(webView);
  authView->delegate = this;
  root->addSubview(authView);
  if (config()->themeValue<bool>("kss_corner_flag").value_or(false)) authView->layer().cornerRadius = 6;
  authView->setClipsToBounds(true);
  root->setBackgroundColor(ui::Color::clear());
  authView->layoutSubviews();
}

void KSSocialAuthViewController_iPad::viewControllerWillShow() {
  KSSocialAuthBaseViewController::viewControllerWillShow();
  authView->layoutSubviews();
  viewControllerWillOnBackground();
}

void KSSocialAuthViewController_iPad::viewControllerWillOnForeground() {
  auto b = view()->bounds().size;
  authView->setCenter({b.width / 2, b.height / 2});
}

void KSSocialAuthViewController_iPad::viewControllerWillOnBackground() {
  auto b = view()->bounds().size;
  authView->setCenter({b.width / 2, b.height + authView->bounds().size.height / 2});
}

void KSSocialAuthViewController_iPad::userDidCancel() { cancelByUser(); }

void KSSocialAuthViewController_iPad::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation, double) {
  authView->setNeedsLayout();
}

std::shared_ptr<KSSocialAuthBaseViewController> KSSocialMakeAuthViewController(
    const std::string& platform, const std::optional<std::string>& lightApiKey,
    const std::optional<std::string>& ksuss, KSSocialResultBlock result) {
  if (KSSocialUtility::isPad())
    return std::make_shared<KSSocialAuthViewController_iPad>(platform, lightApiKey, ksuss, std::nullopt,
                                                             std::move(result));
  return std::make_shared<KSSocialAuthViewController>(platform, lightApiKey, ksuss, std::nullopt, std::move(result));
}
