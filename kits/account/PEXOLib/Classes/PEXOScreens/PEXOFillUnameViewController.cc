#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOFillUnameViewController.h"

#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoError.h"
#include "platform/foundation/notification_center.h"
#include "platform/network/reachability.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/notifications.h"
#include "platform/ui/window.h"

namespace fnd = platform::foundation;
namespace ui = platform::ui;
using fnd::Value;
using PEXOScreenSupport::image2x;

namespace {

constexpr int64_t kFilled = 110000;
constexpr const char* kHint = "此用户名用于展示，填写后无法修改。";

// The text as UTF-16 units (for ranges and lengths), and back.
std::u16string utf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > 1) {
      cp = c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

}  // namespace

PEXOFillUnameViewController::~PEXOFillUnameViewController() {
  fnd::NotificationCenter::defaultCenter()->removeObserver(this);
  if (txtUserName_) txtUserName_->delegate = nullptr;
}

void PEXOFillUnameViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  model = PEXOMainManager::sharedManager()->currentLoginModel();
  initView();
}

void PEXOFillUnameViewController::initView() {
  navBar_ = std::make_shared<PEXOScreenSupport::PEXONavBar>(0, "填写用户名", [weak = weak_from_this()] {
    if (auto self = std::dynamic_pointer_cast<PEXOFillUnameViewController>(weak.lock())) self->doneBack();
  });
  view()->addSubview(navBar_);
  scroView_ = std::make_shared<ui::ScrollView>(ui::Rect(0, 44, 320, 230));
  labelLoginUserName_ = std::make_shared<ui::Label>(ui::Rect(22, 5, 281, 20));
  labelLoginUserName_->setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 14));
  labelLoginUserName_->setTextColor(ui::Color::white(0.5));
  labelLoginUserName_->setBackgroundColor(ui::Color::clear());
  labelLoginUserName_->setText("当前登录帐号：" + (model && model->displayname ? *model->displayname : std::string()));
  scroView_->addSubview(labelLoginUserName_);
  imageErrCode_ = std::make_shared<ui::ImageView>(image2x("Wendrel_icon02"));
  imageErrCode_->setFrame(ui::Rect(9, 28, 15, 15));
  scroView_->addSubview(imageErrCode_);
  labelErrCode_ = std::make_shared<ui::Label>(ui::Rect(24, 25, 281, 20));
  labelErrCode_->setBackgroundColor(ui::Color::clear());
  scroView_->addSubview(labelErrCode_);
  userView_ = std::make_shared<ui::View>(ui::Rect(8, 50, 304, 44));
  userNameImgView_ = std::make_shared<ui::ImageView>(image2x("Wendrel_input"));
  userNameImgView_->setFrame(ui::Rect(0, 0, 304, 44));
  userView_->addSubview(userNameImgView_);
  labelUser_ = std::make_shared<ui::Label>(ui::Rect(15, 10, 49, 21));
  labelUser_->setFont(ui::Font::systemFontOfSize(16));
  labelUser_->setText("用户名");
  userView_->addSubview(labelUser_);
  txtUserName_ = std::make_shared<ui::TextField>(ui::Rect(70, 0, 226, 44));
  txtUserName_->placeholder = "仅支持中英文、数字和下划线";
  txtUserName_->setTag(0);
  txtUserName_->delegate = this;
  txtUserName_->returnKeyType = ui::ReturnKeyType::done;
  userView_->addSubview(txtUserName_);
  scroView_->addSubview(userView_);
  btnRegView_ = std::make_shared<ui::View>(ui::Rect(8, 105, 304, 44));
  regBtn_ = ui::Button::buttonWithType(ui::ButtonType::custom);
  regBtn_->setFrame(ui::Rect(0, 0, 304, 44));
  if (auto bg = image2x("Wendrel_btn_normal")) regBtn_->setBackgroundImage_forState(bg, ui::ControlStateNormal);
  regBtn_->setTitle_forState("确定", ui::ControlStateNormal);
  regBtn_->titleLabel()->setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 14));
  regBtn_->addTarget_action_forControlEvents(
      this, [this](ui::Control&, unsigned) { btnFillUnameClick(); }, ui::ControlEventTouchUpInside);
  btnRegView_->addSubview(regBtn_);
  scroView_->addSubview(btnRegView_);
  for (ui::Rect r : {ui::Rect(0, 50, 70, 70), ui::Rect(60, 0, 200, 40)}) {
    auto cover = ui::Button::buttonWithType(ui::ButtonType::custom);
    cover->setFrame(r);
    cover->addTarget_action_forControlEvents(
        this, [this](ui::Control&, unsigned) { dismissKeyboard(); }, ui::ControlEventTouchUpInside);
    scroView_->addSubview(cover);
  }
  scroView_->setContentSize(ui::Size{320, 44 + 20 + 20 + 44 + 50});
  view()->addSubview(scroView_);
  view()->setBackgroundColor(ui::Color::rgba(247 / 255.0, 247 / 255.0, 247 / 255.0, 1));
  makeErrCode("");
  setRegEnable(false);
  loadingImage_ = std::make_shared<ui::ImageView>(ui::Rect(304 / 2.0 - 40, 16, 12, 12));
  for (int i = 1; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "loading_%02d", i);
    if (auto img = image2x(name)) loadingImage_->animationImages.push_back(img);
  }
  regBtn_->addSubview(loadingImage_);
}

void PEXOFillUnameViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  auto center = fnd::NotificationCenter::defaultCenter();
  center->addObserver(this, [this](const fnd::Notification&) { makeErrCode(""); }, ui::KeyboardWillShowNotification);
  center->addObserver(this, [](const fnd::Notification&) {}, ui::KeyboardWillHideNotification);
}

void PEXOFillUnameViewController::viewDidDisappear(bool animated) {
  ui::ViewController::viewDidDisappear(animated);
  fnd::NotificationCenter::defaultCenter()->removeObserver(this);
}

void PEXOFillUnameViewController::makeErrCode(const std::string& text) {
  isInputErr_ = !text.empty();
  imageErrCode_->setImage(image2x(isInputErr_ ? "alert_icon" : "Wendrel_icon02"));
  labelErrCode_->setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 13));
  labelErrCode_->setTextColor(isInputErr_ ? ui::Color::rgba(1, 0, 0, 1) : ui::Color::black());
  labelErrCode_->setText(isInputErr_ ? text : kHint);
}

void PEXOFillUnameViewController::setRegEnable(bool enable) {
  if (enable && txtUserName_->text().empty()) return;
  regBtn_->setEnabled(enable);
}

void PEXOFillUnameViewController::startAnimating() {
  loadingImage_->startAnimating();
  regBtn_->setTitle_forState("确定...", ui::ControlStateNormal);
  regBtn_->setEnabled(false);
  txtUserName_->setEnabled(false);
}

void PEXOFillUnameViewController::stopAnimating() {
  loadingImage_->stopAnimating();
  regBtn_->setTitle_forState("确定", ui::ControlStateNormal);
  regBtn_->setEnabled(true);
  txtUserName_->setEnabled(true);
}

void PEXOFillUnameViewController::dismissKeyboard() { txtUserName_->resignFirstResponder(); }

void PEXOFillUnameViewController::doneBack() {
  auto keep = shared_from_this();
  view()->endEditing(true);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool PEXOFillUnameViewController::textField_shouldChangeCharactersInRange_replacementString(ui::TextField& f,
                                                                                          ui::TextRange r,
                                                                                          const std::string& s) {
  std::u16string text = utf16(f.text());
  size_t at = std::min(r.location, text.size());
  std::u16string candidate = text.substr(0, at) + utf16(s) + text.substr(std::min(text.size(), at + r.length));
  if (candidate.size() > kMaxLength) return false;
  if (f.tag() == 0) setRegEnable(!candidate.empty());
  return true;
}

void PEXOFillUnameViewController::textFieldDidEndEditing(ui::TextField& f) {
  if (f.tag() == 0 && f.text().empty()) makeErrCode("用户名不能为空");
  if (isInputErr_) {
    setRegEnable(false);
  } else {
    makeErrCode("");
    setRegEnable(true);
  }
}

bool PEXOFillUnameViewController::textFieldShouldReturn(ui::TextField& f) {
  return f.tag() == 0 ? !f.text().empty() : true;
}

void PEXOFillUnameViewController::btnFillUnameClick() {
  if (!platform::network::Reachability::reachabilityForInternetConnection()->isReachable())
    return makeErrCode("网络不可用");
  if (txtUserName_->text().empty()) return makeErrCode("请填写用户名");
  if (!model) return makeErrCode("当前没有登录帐号");
  startAnimating();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto self = [weak] { return std::dynamic_pointer_cast<PEXOFillUnameViewController>(weak.lock()); };
  PEXOMainManager::sharedManager()->loginService()->fillUname_loginModel_onCompletion_onError(
      txtUserName_->text(), model,
      [self](const Value& answer) {
        auto me = self();
        if (!me) return;
        int64_t code = NSDictionary_PEXODictionaryAddition::integerForKey(answer, "errno");
        me->view()->endEditing(true);
        me->stopAnimating();
        me->makeErrCode("");
        if (code == kFilled) {
          if (auto key = ui::Window::keyWindow())
            PEXOHudHelper::getInstance()->showHudOnView_caption_image_acitivity_autoHideTime(key, "补填用户名成功",
                                                                                             nullptr, false, 2);
          me->doneBack();
        } else {
          me->makeErrCode(PexoError::getErrorStrWithCode(code));
        }
      },
      [self](const Value& answer) {
        auto me = self();
        if (!me) return;
        me->view()->endEditing(true);
        me->stopAnimating();
        me->makeErrCode(PexoError::getErrorStrWithCode(NSDictionary_PEXODictionaryAddition::integerForKey(answer, "errno")));
      });
}
