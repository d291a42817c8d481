#include "kits/account/PEXOLib/Classes/PEXOScreens/SinaSSOViewController.h"

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "kits/account/PEXOLib/Classes/PexoError.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/url.h"
#include "platform/ui/navigation_controller.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::integerForKey;
using NSDictionary_PEXODictionaryAddition::stringForKey;

void SinaSSOViewController::install() {
  PEXOSinaSSOLoginPlugin::setPageMaker([](std::shared_ptr<PEXOSinaSSOLoginPlugin> plugin) {
    auto page = std::make_shared<SinaSSOViewController>();
    page->loginPlugin = plugin;
    return page;
  });
}

SinaSSOViewController::~SinaSSOViewController() {
  if (webView_) {
    webView_->stopLoading();
    webView_->delegate = nullptr;
  }
}

std::string SinaSSOViewController::requestURL() const {
  std::string token, uid;
  if (auto plugin = loginPlugin.lock())
    if (auto client = plugin->sinaweibo()) {
      token = client->accessToken();
      uid = client->userID();
    }
  // Every value percent-encoded: a token holding "&", "=" or "+" would
  // otherwise cut or change the query.
  using NSString_UrlEncode::urlEncode;
  auto m = PEXOMainManager::sharedManager();
  return PEXOInterfaceFactory::factory()->sinaSSOLoginUrl + "?tpl=" + urlEncode(m->tpl()) +
         "&type=2&access_token=" + urlEncode(token) + "&osuid=" + urlEncode(uid) + "&act=optional";
}

void SinaSSOViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  navBar_ = std::make_shared<PEXOScreenSupport::PEXONavBar>(0, "绑定Veskar帐号", [weak = weak_from_this()] {
    if (auto self = std::dynamic_pointer_cast<SinaSSOViewController>(weak.lock())) self->doneBack();
  });
  view()->addSubview(navBar_);
  view()->setBackgroundColor(ui::Color::rgba(247 / 255.0, 247 / 255.0, 247 / 255.0, 1));
  ui::Rect f = view()->frame();
  webView_ = std::make_shared<ui::WebView>(ui::Rect(0, 44, f.size.width, f.size.height - 44));
  webView_->setBackgroundColor(ui::Color::clear());
  webView_->delegate = this;
  view()->addSubview(webView_);
  label_ = std::make_shared<ui::Label>(ui::Rect(f.size.width / 2 - 100, f.size.height / 2 - 15, 200, 30));
  label_->setText("载入中...");
  label_->setTextColor(ui::Color::black());
  label_->setBackgroundColor(ui::Color::clear());
  label_->setTextAlignment(ui::TextAlignment::center);
  view()->addSubview(label_);
  webView_->loadRequest(net::URLRequest(requestURL()));
}

void SinaSSOViewController::doneBack() {
  auto keep = shared_from_this();
  if (auto nav = navigationController())
    nav->popViewControllerAnimated(true);
  else
    dismissViewControllerAnimated_completion(true, nullptr);
}

void SinaSSOViewController::webViewDidFinishLoad(ui::WebView& w) {
  auto keep = shared_from_this();
  label_->setHidden(true);
  webView_->setHidden(false);
  // Only the account host's result pages carry a result.
  auto u = net::URL::parse(w.pageURL());
  if (!u || !PEXOHosts::isOriginOf(w.pageURL(), {"PEXO_ACCOUNT_HOST"}, PEXOMainManager::sharedManager()->environmentType()))
    return;
  if (u->path() != "/ardelin/account/ssologin" && u->path() != "/ardelin/account/finishbind") return;
  // Read from the account host's page only, also if another has come since.
  Value root = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(w.stringByEvaluatingJavaScriptFromString_inOrigins(
      "document.body.innerHTML",
      net::URL::originsOfHost(PEXOHosts::host("PEXO_ACCOUNT_HOST", PEXOMainManager::sharedManager()->environmentType()))));
  if (NSDictionary_PEXOXmlDictionary::nodeName(root) != "client") {
    label_->setText("请求返回错误！");
    return;
  }
  int64_t code = integerForKey(root, "error_code");
  if (code == 0) {
    const Value& data = root["data"];
    auto model = std::make_shared<PEXOLoginModel>();
    model->uid = stringForKey(data, "ksuid");
    model->ksuss = stringForKey(data, "ksuss");
    model->displayname = stringForKey(data, "display_name");
    model->uname = stringForKey(data, "wendrel_uname");
    model->ptoken = stringForKey(data, "ptoken");
    model->app = PEXOMainManager::sharedManager()->appName();
    model->stoken = "";
    fnd::NotificationCenter::defaultCenter()->postNotificationName(kOauthLoginNotification, model, root);
    dismissViewControllerAnimated_completion(true, nullptr);
  } else if (code == 501) {
    dismissViewControllerAnimated_completion(true, nullptr);
  } else {
    label_->setText(PexoError::getOauthErrorStrWithCode(code));
    label_->setHidden(false);
  }
}

void SinaSSOViewController::webView_didFailLoadWithError(ui::WebView&, const net::URLError& error) {
  if (error.code == -1003 || error.code == -1004)
    label_->setText("连接不到服务器！！");
  else if (error.code == -1009)
    label_->setText("您已经断开网络链接。");
  else
    label_->setText("载入失败！");
}
