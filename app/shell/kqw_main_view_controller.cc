#include "app/shell/kqw_main_view_controller.h"

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/fq_models.h"
#include "app/core/server_api.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/screens/user/kqw_settings_screens.h"
#include "kits/common/NSString_UrlEncode.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/json.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/url_connection.h"
#include "platform/security/crypto.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_input.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace net = platform::network;

namespace {

constexpr const char* kLoginAlready = "login_already";

std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }

int32_t currentUserId() {
  auto user = Env::sharedEnv()->currentUser();
  return user ? user->serverId : 0;
}

ui::ImagePtr resourceImage(const std::string& name) {
  auto bundle = pf::Bundle::main();
  std::string path = bundle->pathForResource_ofType(name, "png");
  return path.empty() ? nullptr : ui::Image::fromFile(path);
}

// The leading digits of each dot-separated part.
std::vector<long> versionParts(const std::string& text) {
  std::vector<long> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t dot = text.find('.', start);
    std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    long value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') break;
      value = value < 100000000 ? value * 10 + (c - '0') : value;
    }
    parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  while (!parts.empty() && parts.back() == 0) parts.pop_back();
  return parts;
}

}  // namespace

// ---- KQWMainViewController ----

KQWMainViewController::KQWMainViewController() {
  // The tabs whose screens come with their own screens: an empty screen
  // with the tab's title until then.
  std::vector<ui::ViewControllerPtr> tabs;
  for (const char* title : {"情报处", "任务中心", "自宅", "设置"}) {
    std::shared_ptr<ui::ViewController> tab;
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    if (std::string(title) == "任务中心" && board && board->hasScene("TaskCenterViewController"))
      tab = board->instantiateViewControllerWithIdentifier("TaskCenterViewController");
    // The own page and the settings.
    // The first tab holds the notices.
    for (auto [name, scene] : {std::pair{"情报处", "KQWNoticesListViewController"}, {"自宅", "KQWSelfTabViewController"},
                               {"设置", "KQWLogisticsViewController"}})
      if (std::string(title) == name && board && board->hasScene(scene)) tab = board->instantiateViewControllerWithIdentifier(scene);
    if (!tab) {
      tab = std::make_shared<ui::ViewController>();
      tab->view()->setBackgroundColor(ui::Color::whiteColor());
    }
    tab->setTitle(title);
    tabs.push_back(tab);
  }
  // The notices tab: the settings tab brings the notices in and keeps their
  // count, as it does for the list it opens itself.
  auto list = std::dynamic_pointer_cast<KQWNoticesListViewController>(tabs.front());
  auto settings = std::dynamic_pointer_cast<KQWLogisticsViewController>(tabs.back());
  if (list && settings) list->logViewController = settings;
  setViewControllers_animated(std::move(tabs));
}

std::shared_ptr<TaskManageDelegate> KQWMainViewController::asDelegate() {
  return std::shared_ptr<TaskManageDelegate>(shared_from_this(), static_cast<TaskManageDelegate*>(this));
}

void KQWMainViewController::viewDidLoad() {
  delegate = this;
  if (ViewController* selected = selectedViewController()) tabBarController_didSelectViewController(*this, *selected);
  navigationItem()->setTitle("情报处");
  if (ui::NavigationController* nav = navigationController())
    nav->navigationBar()->barTintColor = ui::Color::whiteColor();
  // The bar's tint colours its selected item; the bar keeps its own ground.
  if (DeviceUtil::getIOSVersion() >= 7.0f) tabBar()->setTintColor(ui::Color::rgb255(135, 187, 125));
  if (!defaults()->boolForKey(kLoginAlready)) {
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden_animated(true, false);
    lawView_ = buildLawView();
    view()->addSubview(lawView_);
  }
  bindUserRelation();
  checkNewVersion();
  setSelectedIndex(1);
  BizFacade::sharedBizFacade()->userManager()->checkInUSer(nullptr);
}

void KQWMainViewController::checkNewVersion() {
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  pf::DispatchQueue::globalQueue()->async([weak] {
    // Only the lookup runs here: the screen is used (and released) on the
    // main thread.
    std::optional<pf::Value> record = CheckVersion::sharedController()->requestVersionXML();
    if (!record) return;
    pf::DispatchQueue::mainQueue()->async([weak, record] {
      auto screen = std::dynamic_pointer_cast<KQWMainViewController>(weak.lock());
      if (!screen) return;
      std::string local =
          pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
      if (CheckVersion::isNewerVersion((*record)["version"].string(), local))
        screen->alertUpdate((*record)["releaseNotes"].string());
    });
  });
}

void KQWMainViewController::viewWillAppear(bool animated) {
  TabBarController::viewWillAppear(animated);
  if (!defaults()->boolForKey(kLoginAlready))
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden_animated(true, false);
  navigationItem()->setHidesBackButton(true);
}

void KQWMainViewController::viewDidLayoutSubviews() {
  TabBarController::viewDidLayoutSubviews();
  if (lawView_) view()->bringSubviewToFront(lawView_.get());
}

void KQWMainViewController::setNavigationBarImages() {
  ui::NavigationController* nav = navigationController();
  if (!nav) return;
  nav->navigationBar()->backgroundImage =
      resourceImage(DeviceUtil::getIOSVersion() >= 7.0f ? "navi_background" : "navi_background_ios6");
}

void KQWMainViewController::viewDidAppear(bool animated) {
  TabBarController::viewDidAppear(animated);
  setNavigationBarImages();
  if (defaults()->boolForKey(kLoginAlready) && !checkUserBinded_) {
    BizFacade::sharedBizFacade()->userManager()->getUserBindPhoneInfo(asDelegate());
    checkUserBinded_ = true;
  }
}

void KQWMainViewController::tabBarController_didSelectViewController(ui::TabBarController& tab,
                                                                     ui::ViewController& vc) {
  setNavigationBarImages();
  if (ViewController* selected = tab.selectedViewController())
    navigationItem()->setTitle(selected->tabBarItem()->title);
}

const char* KQWMainViewController::termsText() {
  return "1.  用户完成并提交任务，即表示同意本服务的开发者及其产品收集和使用用户提交的数据；\n"
         "2.  本服务通过任务收集用户的部分数据，用于改进开发者的产品；\n"
         "3.  所收集的数据仅用于上述目的，未经用户同意不会向第三方披露；\n"
         "4.  提供有价值数据的用户将获得礼券，礼券可在本服务网站上兑换礼品；\n"
         "5.  开发者保留对本协议进行修改和解释的最终权利；";
}

std::shared_ptr<ui::View> KQWMainViewController::buildLawView() {
  const ui::Rect frame = view()->frame();
  auto overlay = std::make_shared<ui::View>(frame);
  overlay->setBackgroundColor(ui::Color::rgb255(127, 127, 127));
  overlay->setOpaque(true);
  auto panel = std::make_shared<ui::View>(ui::Rect{15, 70, 290, frame.size.height - 140});
  panel->setBackgroundColor(ui::Color::whiteColor());
  overlay->addSubview(panel);
  const ui::Color grey = ui::Color::rgb255(102, 102, 102);
  auto title = std::make_shared<ui::Label>(ui::Rect{112, 15, 120, 21});
  title->setFont(ui::Font::boldSystemFontOfSize(16));
  title->setTextColor(grey);
  title->setText("用户协议");
  panel->addSubview(title);
  auto text = std::make_shared<ui::TextView>(ui::Rect{12, 40, 266, 225});
  text->font = ui::Font::systemFontOfSize(13);
  text->textColor = grey;
  text->editable = false;
  text->setUserInteractionEnabled(false);
  text->setText(termsText());
  panel->addSubview(text);
  btnAccetp_ = ui::Button::buttonWithType(ui::ButtonType::custom);
  btnAccetp_->setFrame(ui::Rect{15, panel->frame().size.height - 60, 260, 40});
  btnAccetp_->setTitle_forState("接受协议", ui::ControlStateNormal);
  btnAccetp_->setBackgroundColor(ui::Color::rgb255(228, 83, 20));
  btnAccetp_->addTarget_action_forControlEvents(
      this, [this](ui::Control&, unsigned) { accept(); }, ui::ControlEventTouchUpInside);
  panel->addSubview(btnAccetp_);
  return overlay;
}

void KQWMainViewController::accept() {
  if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden_animated(false, false);
  defaults()->setObject_forKey(pf::Value(1), kLoginAlready);
  defaults()->synchronize();
  if (lawView_) lawView_->removeFromSuperview();
  lawView_.reset();
  BizFacade::sharedBizFacade()->userManager()->getUserBindPhoneInfo(asDelegate());
}

void KQWMainViewController::bindUserRelation() {
  BizFacade::sharedBizFacade()->userManager()->bindUserRelationWithDelegate_andUserId_andParentId(
      asDelegate(), currentUserId(), 0);
}

void KQWMainViewController::completeWithState_andData(int32_t state, const std::any& data) {
  if (state != TaskManageStateBindPhoneInfo) return;
  const pf::Value* reply = std::any_cast<pf::Value>(&data);
  if (reply && (*reply)["result"]["binded"].boolValue()) {
    Env::sharedEnv()->setBindPhone((*reply)["result"]["phone_number"].stringValue());
    return;
  }
  Env::sharedEnv()->setBindPhone("");
  pushme();
}

std::string KQWMainViewController::phoneBindKey() { return "phonebind-" + std::to_string(currentUserId()); }

void KQWMainViewController::pushme() {
  const std::string key = phoneBindKey();
  if (defaults()->boolForKey(key) || !Env::sharedEnv()->bindPhone().empty()) return;
  performSegueWithIdentifier_sender("phonebind", std::any());
  defaults()->setBool_forKey(true, key);
  defaults()->synchronize();
}

void KQWMainViewController::alertUpdate(const std::string& releaseNotes) {
  if (releaseNotes.empty()) return;
  auto alert = std::make_shared<ui::AlertView>("有新版本啦", releaseNotes, this, "取消",
                                               std::vector<std::string>{"升级吧"});
  alert->messageAlignment = ui::TextAlignment::left;  // every text but the title
  alert->show();
}

void KQWMainViewController::alertView_clickedButtonAtIndex(ui::AlertView& alert, long index) {
  if (index == alert.cancelButtonIndex()) return;
  ui::Application::sharedApplication().openURL(pf::Settings::stringForKey("storePageUrl"));
}

// ---- CheckVersion ----

std::shared_ptr<CheckVersion> CheckVersion::sharedController() {
  static std::shared_ptr<CheckVersion> instance = std::make_shared<CheckVersion>();
  return instance;
}

std::optional<pf::Value> CheckVersion::requestVersionXML() {
  std::string url = pf::Settings::stringForKey("FQ_APP_STORE_LOOKUP_URL");
  if (url.empty()) return std::nullopt;
  url += (url.find('?') == std::string::npos ? "?id=" : "&id=") +
         NSString_UrlEncode::urlEncode(pf::Settings::stringForKey("FQ_APP_STORE_ID"));
  net::URLResponse response;
  net::URLError error;
  std::optional<pf::Bytes> body =
      net::URLConnection::sendSynchronousRequest_returningResponse_error(net::URLRequest(url), &response, &error);
  if (!body) return std::nullopt;
  pf::Value json = pf::parseJson(*body).value;
  const pf::Value& first = json["results"][0];
  // Only a record with both texts is an answer.
  if (!first.isDictionary() || !first["version"].isString() || !first["releaseNotes"].isString()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mu_);
  dic_ = first;
  return first;
}

pf::Value CheckVersion::dic() const {
  std::lock_guard<std::mutex> lock(mu_);
  return dic_;
}

bool CheckVersion::isNewerVersion(const std::string& store, const std::string& local) {
  // Part by part as numbers: "1.10" is newer than "1.9", which a text
  // comparison gets wrong.
  return versionParts(store) > versionParts(local);
}

// ---- KQWHelpViewController ----

std::string KQWHelpViewController::helpHTML() {
  std::string picture;
  if (ui::ImagePtr image = resourceImage("helpv2")) {
    std::vector<uint8_t> png = image->pngData();
    picture = platform::security::base64Encode(platform::security::ByteView(png.data(), png.size()));
  }
  return "<a href=\"" + pf::Settings::stringForKey("FERNQUILL_HOST.prod") +
         "/fernquill/n/gift/index\" target=\"_blank\"><img style=\"width:100%\" src=\"data:image/png;base64," +
         picture + "\"/></a>";
}

void KQWHelpViewController::loadView() {
  ViewController::loadView();
  auto web = std::make_shared<ui::WebView>(view()->bounds());
  mainWebView = web.get();
  view()->addSubview(web);
}

void KQWHelpViewController::viewDidLoad() {
  if (!mainWebView) return;
  mainWebView->delegate = this;
  mainWebView->loadHTMLString_baseURL(helpHTML(), "");
}

bool KQWHelpViewController::webView_shouldStartLoadWithRequest_navigationType(ui::WebView& w,
                                                                              const net::URLRequest& r,
                                                                              ui::WebViewNavigationType type) {
  if (type == ui::WebViewNavigationType::linkClicked) {
    ui::Application::sharedApplication().openURL(r.URLString());
    return false;
  }
  return true;
}

// ---- KQWStartPageViewToMainViewSegue ----

void KQWStartPageViewToMainViewSegue::perform(ui::StoryboardSegue& segue) {
  if (ui::ViewController* source = segue.sourceViewController()) source->view()->setHidden(true);
  if (const auto& destination = segue.destinationViewController()) destination->view()->setNeedsLayout();
}

ui::SegueDefinition KQWStartPageViewToMainViewSegue::definition(
    const std::string& identifier, std::function<std::shared_ptr<ui::ViewController>()> destination) {
  ui::SegueDefinition def;
  def.identifier = identifier;
  def.kind = ui::SegueKind::custom;
  def.destination = std::move(destination);
  def.perform = [](ui::StoryboardSegue& segue) { perform(segue); };
  return def;
}
