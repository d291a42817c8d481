/*
 * Builds the binding form in code and drives it through two requests to the user manager, one for
 * an SMS code and one to check it. Both replies come back to completeWithState_andData, which
 * tells them apart by netState_, set just before each request. A one-second timer calls showLabel
 * to count timeLeft_ down while the code button is disabled, and the end of the countdown is
 * stored as a point in time when the screen disappears. If Env already holds a bound number,
 * viewDidLoad hides the form through succ and starts no countdown.
 */
#include "app/screens/getin/kqw_phone_view_controller.h"

#include <cmath>

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/util/strings.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/gesture.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;

namespace {

constexpr const char* kInterval = "SMS-INTERVAL";

// The confirm button: orange once both texts are valid, else light grey.
const ui::Color kConfirmOrange = ui::Color::rgb255(234, 113, 47);
const ui::Color kConfirmGrey = ui::Color::rgb255(221, 221, 221);
const ui::Color kConfirmGreyTitle = ui::Color::rgb255(51, 51, 51);

// The pointer form of any_cast gives null instead of throwing when data holds another type, and
// the static empty value then stands in. The returned reference must not be used after data is
// gone.
const pf::Value& resultOf(const std::any& data) {
  static const pf::Value none;
  const pf::Value* reply = std::any_cast<pf::Value>(&data);
  return reply ? (*reply)["result"] : none;
}

std::shared_ptr<ui::Label> label(const ui::Rect& frame, const std::string& text, const ui::Font& font,
                                 const ui::Color& color) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(font);
  l->setTextColor(color);
  l->setText(text);
  return l;
}

}  // namespace

KQWPhoneViewController::~KQWPhoneViewController() { stopTimer(); }

// The pointer shares ownership with the screen but points at its TaskManageDelegate base, so
// whoever holds it keeps the screen alive. The screen must already be owned by a shared_ptr, which
// rules out calls from the constructor.
std::shared_ptr<TaskManageDelegate> KQWPhoneViewController::asDelegate() {
  return std::shared_ptr<TaskManageDelegate>(shared_from_this(), static_cast<TaskManageDelegate*>(this));
}

void KQWPhoneViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  setTitle("绑定手机号");
  view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  const double width = view()->bounds().size.width;
  // The confirm button is added to view() and not to this container, which is why succ has to hide
  // the two separately.
  viewContent_ = std::make_shared<ui::View>(ui::Rect(0, 20, width, 200));
  view()->addSubview(viewContent_);
  auto field = [&](double y, const std::string& placeholder, double w) {
    auto f = std::make_shared<ui::TextField>(ui::Rect(20, y, w, 40));
    f->placeholder = placeholder;
    f->keyboardType = ui::KeyboardType::numberPad;
    f->setBackgroundColor(ui::Color::whiteColor());
    f->layer().borderWidth = 0.5;
    f->layer().borderColor = ui::Color::rgb255(207, 207, 207);
    // The text stands off the drawn border.
    f->leftView = std::make_shared<ui::View>(ui::Rect(0, 0, 8, 40));
    f->leftViewMode = ui::TextFieldViewMode::always;
    // The field is owned by the screen, so its handler holds the screen weakly; a strong pointer
    // here would form a cycle and neither would be freed.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    f->addTarget_action_forControlEvents(
        this,
        [weak](ui::Control&, unsigned) {
          if (auto self = std::dynamic_pointer_cast<KQWPhoneViewController>(weak.lock())) self->tfEdit();
        },
        ui::ControlEventEditingChanged);
    viewContent_->addSubview(f);
    return f;
  };
  tfPhone_ = field(10, "请输入手机号码", width - 40);
  // The code field leaves room for the button on its right: at a width of 320 it runs from 20 to
  // 180, and the button from 190 to 300.
  tfVerid_ = field(70, "请输入验证码", width - 160);
  auto button = [&](const ui::Rect& frame, const std::string& title, const ui::Color& color, void (KQWPhoneViewController::*action)()) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle_forState(title, ui::ControlStateNormal);
    b->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
    b->setBackgroundColor(color);
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    b->addTarget_action_forControlEvents(
        this,
        [weak, action](ui::Control&, unsigned) {
          if (auto self = std::dynamic_pointer_cast<KQWPhoneViewController>(weak.lock())) ((*self).*action)();
        },
        ui::ControlEventTouchUpInside);
    return b;
  };
  btnVerid_ = button(ui::Rect(width - 130, 70, 110, 40), "免费获取验证码", ui::Color::rgb255(70, 125, 60),
                     &KQWPhoneViewController::verify);
  viewContent_->addSubview(btnVerid_);
  lbText_ = label(ui::Rect(20, 120, width - 40, 20), "验证码将以短信形式发送到您的手机", ui::Font::systemFontOfSize(12),
                  ui::Color::rgb255(118, 118, 118));
  viewContent_->addSubview(lbText_);
  btnConfirm_ = button(ui::Rect(20, 180, width - 40, 44), "确认绑定", kConfirmGrey, &KQWPhoneViewController::confirm);
  // Dark on the light grey, white on the orange.
  btnConfirm_->setTitleColor_forState(kConfirmGreyTitle, ui::ControlStateNormal);
  view()->addSubview(btnConfirm_);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  auto tapper = std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer&) {
    if (auto self = std::dynamic_pointer_cast<KQWPhoneViewController>(weak.lock())) self->tap();
  });
  // Touches still reach the views under the recognizer, so a tap on a button both closes the
  // keyboard and presses the button.
  tapper->cancelsTouchesInView = false;
  view()->addGestureRecognizer(tapper);

  tel_ = Env::sharedEnv()->bindPhone();
  if (!tel_.empty()) {
    succ();
    return;
  }
  // The default holds the moment the countdown ends, so time spent away counts too. Leaving at
  // second 1000 with 40 left stores 1040; coming back at 1015 gives 25, and showLabel at once
  // shows 24.
  const double left = pf::UserDefaults::standard()->doubleForKey(kInterval) - pf::nowEpochSeconds();
  // The cap comes before the cast because converting a double too large for an int is undefined.
  const int d = left > 1e9 ? 1000000000 : static_cast<int>(left);
  // Matches the limit in showLabel, which ends the countdown below 2; a time already past gives a
  // negative number and leaves the button as built.
  if (d > 1) {
    timeLeft_ = d;
    showLabel();
    startTimer();
  }
}

void KQWPhoneViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  // With no countdown running timeLeft_ adds nothing or little, so the stored moment is about now
  // and the next visit starts none.
  pf::UserDefaults::standard()->setDouble_forKey(pf::nowEpochSeconds() + timeLeft_, kInterval);
  pf::UserDefaults::standard()->synchronize();
}

void KQWPhoneViewController::startTimer() {
  stopTimer();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The run loop's repeating timer can outlast the screen, so the block holds it weakly and ends
  // the timer itself once the screen is gone.
  timer_ = pf::RunLoop::main().scheduleTimer(1.0, true, [weak](pf::Timer& t) {
    auto self = std::dynamic_pointer_cast<KQWPhoneViewController>(weak.lock());
    if (!self) {
      t.invalidate();
      return;
    }
    self->showLabel();
  });
}

void KQWPhoneViewController::stopTimer() {
  if (timer_) timer_->invalidate();
  timer_.reset();
}

void KQWPhoneViewController::tap() {
  if (tfPhone_) tfPhone_->resignFirstResponder();
  if (tfVerid_) tfVerid_->resignFirstResponder();
}

bool KQWPhoneViewController::isValidPhone() const {
  const std::string& t = tfPhone_->text();
  // The size is in bytes, one per ASCII digit, so the length test and isPureInt are both needed:
  // either alone would let through a short number or eleven letters.
  return t.size() == 11 && NSString_QW::isPureInt(t);
}

bool KQWPhoneViewController::isValidVeri() const {
  const std::string& t = tfVerid_->text();
  return t.size() == 6 && NSString_QW::isPureInt(t);
}

// Runs after every edit of either field, so the button turns orange or back to grey as soon as the
// pair of texts changes validity.
void KQWPhoneViewController::tfEdit() {
  const bool valid = isValidPhone() && isValidVeri();
  btnConfirm_->setBackgroundColor(valid ? kConfirmOrange : kConfirmGrey);
  btnConfirm_->setTitleColor_forState(valid ? ui::Color::whiteColor() : kConfirmGreyTitle, ui::ControlStateNormal);
}

void KQWPhoneViewController::verify() {
  if (!isValidPhone()) {
    ui::ProgressDisplay::showErrorWithStatus("手机号码格式不对");
    return;
  }
  tap();
  // Set before the request goes out, so that the reply is read as the answer to the SMS request
  // whenever it arrives.
  netState_ = 1;
  BizFacade::sharedBizFacade()->userManager()->sendMessageForUserBindPhone_andPhoneNum(asDelegate(), tfPhone_->text());
}

void KQWPhoneViewController::confirm() {
  netState_ = 2;
  BizFacade::sharedBizFacade()->userManager()->verifyCodeForUserBindPhone_andPhoneNum_andCheckNum(
      asDelegate(), tfPhone_->text(), tfVerid_->text());
}

// Counts down before showing: 60 becomes 59 on the button. From 2 it still shows 1; the next tick
// finds 1, restores the free button and stops the timer, so 0 is never shown.
void KQWPhoneViewController::showLabel() {
  if (timeLeft_ < 2) {
    btnVerid_->setTitle_forState("免费获取验证码", ui::ControlStateNormal);
    btnVerid_->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
    btnVerid_->setEnabled(true);
    stopTimer();
    return;
  }
  --timeLeft_;
  // The countdown text belongs to the disabled state only, so the normal title is untouched and
  // shows again once the button is enabled.
  btnVerid_->setTitle_forState(std::to_string(timeLeft_) + "秒后再次获取", ui::ControlStateDisabled);
  btnVerid_->setTitleColor_forState(ui::Color::rgb255(176, 206, 171), ui::ControlStateDisabled);
  btnVerid_->setEnabled(false);
}

// Reads tel_, so that must be filled first. The labels go into view() because viewContent_ is
// hidden here and would hide them with it.
void KQWPhoneViewController::succ() {
  viewContent_->setHidden(true);
  btnConfirm_->setHidden(true);
  const double width = view()->bounds().size.width;
  view()->addSubview(label(ui::Rect(20, 30, width - 40, 24), "您已成功绑定手机号:", ui::Font::systemFontOfSize(14),
                           ui::Color::rgb255(102, 102, 102)));
  view()->addSubview(label(ui::Rect(20, 60, width - 40, 24), tel_, ui::Font::systemFontOfSize(16),
                           ui::Color::rgb255(128, 128, 128)));
  auto hint = label(ui::Rect(20, 95, width - 40, 60),
                    "（如需要修改手机号，请前往Pellquor平台" + pf::Settings::stringForKey("siteHost") +
                        "->个人资料->基本资料）",
                    ui::Font::boldSystemFontOfSize(12), ui::Color::rgb255(102, 102, 102));
  // Zero lifts the limit on lines, so the long hint can wrap within its 60 points of height.
  hint->setNumberOfLines(0);
  view()->addSubview(hint);
}

void KQWPhoneViewController::completeWithState_andData(int32_t state, const std::any& data) {
  // A failed request leaves netState_ and the form as they are, so the user can press the same
  // button again.
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("请求出错");
    return;
  }
  const pf::Value& result = resultOf(data);
  if (netState_ == 1) {
    switch (result["status"].intValue()) {
      case 1:
        showLabel();
        startTimer();
        timeLeft_ = 60;
        break;
      case 2:
        ui::ProgressDisplay::showErrorWithStatus("发送次数太多了");
        btnVerid_->setEnabled(false);
        break;
      case 0: ui::ProgressDisplay::showErrorWithStatus("该手机号码已经被使用"); break;
      default: break;
    }
    return;
  }
  // A reply that comes when neither request was made is dropped.
  if (netState_ != 2) return;
  switch (result["veri_result"].intValue()) {
    case 0: ui::ProgressDisplay::showErrorWithStatus("验证码错误"); break;
    case 1: ui::ProgressDisplay::showErrorWithStatus("手机号码不一致"); break;
    // Both results count as bound. The number is stored in Env first, so the next time this screen
    // loads it takes the succ path.
    case 2:
    case 3:
      Env::sharedEnv()->setBindPhone(tfPhone_->text());
      backToParent();
      ui::ProgressDisplay::showSuccessWithStatus("已成功绑定手机号");
      break;
    case 4: ui::ProgressDisplay::showErrorWithStatus("绑定次数超过当日限定"); break;
    default: break;
  }
}
