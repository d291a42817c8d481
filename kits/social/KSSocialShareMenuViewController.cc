/*
 * Drives the share menu from showing to result. loadView() lets the subclass make the menu view,
 * puts a full-screen close button behind it and connects the delegate; the show, foreground and
 * background steps then move the menu between its hidden and resting places. A picked platform is
 * handed to its share component, whose answer comes back through handle(), where it goes to the
 * caller, raises an alert or closes the menu. The subclasses vary the view, the resting place or,
 * for the menu pointing at a view, the whole way of appearing.
 */
#include "kits/social/KSSocialShareMenuViewController.h"

#include <map>

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialShareComponents.h"
#include "kits/social/KSSocialShareMatrixMenuView.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/ui/application.h"
#include "platform/ui/notifications.h"

namespace ui = platform::ui;
using platform::foundation::Value;

namespace {
// A null "other" means the alert has just its cancel button.
struct MenuAlert {
  const char* message;
  const char* cancel;
  const char* other;
};

// Failures the user can put right on the device: an alert, the menu stays.
const std::map<int64_t, MenuAlert>& menuAlerts() {
  // Keyed by error code and built on the first call. Only the last entry has a second button, the
  // one that alertView_clickedButtonAtIndex() acts on. A failure whose code is not listed closes
  // the menu in handle().
  static const std::map<int64_t, MenuAlert> table{
      {1003, {"该手机还没有安装微信，请您进行确认", "确定", nullptr}},
      {1004, {"微信版本过低，无法分享到朋友圈，请您进行确认", "确定", nullptr}},
      {1006, {"该手机还没有QQ客户端，请您进行确认", "确定", nullptr}},
      {1007, {"QQ客户端版本过低，无法完成分享，请您进行确认", "确定", nullptr}},
      {1009, {"该手机目前无法发送短信，请您进行确认", "确定", nullptr}},
      {1010, {"该手机暂时无法发送邮件，请您进行设置", "取消", "确定"}},
  };
  return table;
}
}  // namespace

KSSocialShareMenuViewController::KSSocialShareMenuViewController(std::shared_ptr<KSSocialShareContent> shared,
                                                                 std::vector<std::string> platforms,
                                                                 KSSocialResultBlock result)
    : content(std::move(shared)), supportPlatforms(std::move(platforms)), callback_(std::move(result)) {
  setViewType(KSSocialViewTypeShareMenu);
}

void KSSocialShareMenuViewController::loadView() {
  KSSocialBaseViewController::loadView();
  auto& root = view();
  // Virtual, so each subclass supplies its own view. It must run before placeMenuView() and
  // setMenuDelegate(), which both use menuView.
  menuView = makeMenuView();
  root->setBackgroundColor(ui::Color::clear());
  // A clear button over the whole screen turns a tap beside the menu into a cancel. It is added
  // before the menu is placed, so a menu lying over it receives its own taps.
  backCloseButton = ui::Button::buttonWithType(ui::ButtonType::custom);
  backCloseButton->setBounds(root->bounds());
  backCloseButton->setCenter({root->bounds().size.width / 2, root->bounds().size.height / 2});
  // Keeps the button covering the screen when the root view changes size, for instance on
  // rotation.
  backCloseButton->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  backCloseButton->addTarget_action_forControlEvents(
      this,
      [weak](ui::Control&, unsigned) {
        if (auto self = std::static_pointer_cast<KSSocialShareMenuViewController>(weak.lock())) self->shareMenuDidCancel();
      },
      ui::ControlEventTouchUpInside);
  root->addSubview(backCloseButton);
  placeMenuView();
  setMenuDelegate();
}

void KSSocialShareMenuViewController::placeMenuView() {
  view()->addSubview(menuView);
  // The menu takes its size from its superview, so a layout is worth asking for only after it has
  // been added.
  menuView->setNeedsLayout();
}

// The menu's centre when it rests on the lower edge. In a view 568 high, a menu 242 high rests at
// 568 - 121 = 447. The const_cast is there only because view() is not a const method.
ui::Point KSSocialShareMenuViewController::restingCentre() const {
  auto b = const_cast<KSSocialShareMenuViewController*>(this)->view()->bounds().size;
  return {b.width / 2, b.height - menuView->bounds().size.height / 2};
}

void KSSocialShareMenuViewController::viewControllerWillShow() {
  KSSocialBaseViewController::viewControllerWillShow();
  // Laid out first, because the hidden position below depends on the menu's height. The menu then
  // waits just under the screen's edge until viewControllerWillOnForeground() brings it up.
  menuView->layoutIfNeeded();
  viewControllerWillOnBackground();
}

void KSSocialShareMenuViewController::viewControllerWillOnForeground() { menuView->setCenter(restingCentre()); }

void KSSocialShareMenuViewController::viewControllerWillOnBackground() {
  auto b = view()->bounds().size;
  // The mirror of restingCentre(): half a height below the lower edge instead of above it, so 568
  // + 121 = 689 in that example.
  menuView->setCenter({b.width / 2, b.height + menuView->bounds().size.height / 2});
}

void KSSocialShareMenuViewController::viewControllerWillClose() {
  KSSocialBaseViewController::viewControllerWillClose();
  // Once closing has begun, another tap beside the menu must not report a second cancel.
  backCloseButton->setEnabled(false);
}

void KSSocialShareMenuViewController::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation, double) {
  // A rotation changes the width and perhaps the number of rows, so the menu has to measure and
  // place itself again.
  menuView->setNeedsLayout();
}

void KSSocialShareMenuViewController::shareMenuDidCancel() {
  // Holds the controller through the callback, which may release the last outside reference before
  // close() is reached.
  auto self = shared_from_this();
  if (callback_) callback_(KSSocialResultCancel, "", Value(), nullptr);
  close(true, nullptr);
}

void KSSocialShareMenuViewController::selectPlatformWithShareType(const std::string& picked) {
  auto component = KSSocialShareManager::getShareInstanceWithPlatformType(picked);
  // With no component for the picked type nothing happens: the menu stays open and the callback is
  // not called.
  if (!component) return;
  auto self = std::static_pointer_cast<KSSocialShareMenuViewController>(shared_from_this());
  component->shareForShareMenu_platform_content_result(
      self, picked, content,
      [self, picked](KSSocialResultCode code, const std::string& platform, const Value& response, KSErrorPtr error) {
        self->handle(picked, code, platform, response, std::move(error));
      });
}

void KSSocialShareMenuViewController::handle(const std::string& picked, KSSocialResultCode code,
                                             const std::string& platform, const Value& response, KSErrorPtr error) {
  // Success and cancel are passed on with the platform the component named and without an error
  // object; this method does not close the menu for them.
  if (code == KSSocialResultSuccess || code == KSSocialResultCancel) {
    if (callback_) callback_(code, platform, response, nullptr);
    return;
  }
  if (code != KSSocialResultFailed) return;
  // A failure without an error object has no table entry and takes the closing path below.
  auto entry = error ? menuAlerts().find(error->code()) : menuAlerts().end();
  if (entry != menuAlerts().end()) {
    std::vector<std::string> others;
    if (entry->second.other) others.push_back(entry->second.other);
    // The caller hears nothing yet: the menu stays open, so the user can pick again after
    // dismissing the alert. alert_ keeps the alert alive beyond this method.
    alert_ = std::make_shared<ui::AlertView>("提示", entry->second.message, this, entry->second.cancel, others);
    alert_->show();
    return;
  }
  if (callback_)
    callback_(KSSocialResultFailed, picked, Value(), error);
  else
    KSSocialUtility::showErrorAlertWithError(error);
  close(true, nullptr);
}

void KSSocialShareMenuViewController::alertView_clickedButtonAtIndex(ui::AlertView&, long index) {
  if (!KSSocialSystemAtLeast7())
    if (auto* w = view()->window()) w->makeKeyWindow();
  // The cancel button has index 0, so index 1 can come only from the table entry with a second
  // button, the mail one.
  if (index == 1) ui::Application::sharedApplication().openURL("mailto://");
}

// ---- The members

std::shared_ptr<KSSocialShareListMenuViewController>
KSSocialShareListMenuViewController::initWithShareContent_supportPlatforms_result(std::shared_ptr<KSSocialShareContent> c,
                                                                                std::vector<std::string> p,
                                                                                KSSocialResultBlock r) {
  return std::shared_ptr<KSSocialShareListMenuViewController>(
      new KSSocialShareListMenuViewController(std::move(c), std::move(p), std::move(r)));
}

std::shared_ptr<ui::View> KSSocialShareListMenuViewController::makeMenuView() {
  return KSSocialShareListMenuView::initWithSupportPlatforms(supportPlatforms);
}

void KSSocialShareListMenuViewController::setMenuDelegate() {
  // The unchecked cast relies on makeMenuView() having returned this very type; a subclass that
  // changes one must change the other.
  std::static_pointer_cast<KSSocialShareListMenuView>(menuView)->delegate =
      std::dynamic_pointer_cast<KSSocialShareMenuViewDelegate>(shared_from_this());
}

std::shared_ptr<KSSocialShareMatrixMenuViewController>
KSSocialShareMatrixMenuViewController::initWithShareContent_supportPlatforms_result(
    std::shared_ptr<KSSocialShareContent> c, std::vector<std::string> p, KSSocialResultBlock r) {
  return std::shared_ptr<KSSocialShareMatrixMenuViewController>(
      new KSSocialShareMatrixMenuViewController(std::move(c), std::move(p), std::move(r)));
}

std::shared_ptr<ui::View> KSSocialShareMatrixMenuViewController::makeMenuView() {
  return KSSocialShareMatrixMenuView::initWithSupportPlatforms(supportPlatforms);
}

void KSSocialShareMatrixMenuViewController::setMenuDelegate() {
  std::static_pointer_cast<KSSocialShareMatrixMenuView>(menuView)->delegate =
      std::dynamic_pointer_cast<KSSocialShareMenuViewDelegate>(shared_from_this());
}

std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Layer>
KSSocialShareMatrixMenuViewController_iPad_Layer::initWithShareContent_supportPlatforms_result(
    std::shared_ptr<KSSocialShareContent> c, std::vector<std::string> p, KSSocialResultBlock r) {
  return std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Layer>(
      new KSSocialShareMatrixMenuViewController_iPad_Layer(std::move(c), std::move(p), std::move(r)));
}

std::shared_ptr<ui::View> KSSocialShareMatrixMenuViewController_iPad_Layer::makeMenuView() {
  return KSSocialShareMatrixMenuView_iPad_Layer::initWithSupportPlatforms(supportPlatforms);
}

void KSSocialShareMatrixMenuViewController_iPad_Layer::loadView() {
  // Must run first, as it creates menuView. Clipping then cuts the menu's children to the rounded
  // corners when the theme asks for them.
  KSSocialShareMatrixMenuViewController::loadView();
  if (KSSocialConfig::currentConfig()->themeValue<bool>("kss_corner_flag").value_or(false))
    menuView->layer().cornerRadius = 8;
  menuView->setClipsToBounds(true);
}

ui::Point KSSocialShareMatrixMenuViewController_iPad_Layer::restingCentre() const {
  auto b = const_cast<KSSocialShareMatrixMenuViewController_iPad_Layer*>(this)->view()->bounds().size;
  // The middle of the screen instead of its lower edge, matching the centre the pad's menu view
  // gives itself in layoutSubviews().
  return {b.width / 2, b.height / 2 + 0.5};
}

// ---- The pad's menu pointing at a view

namespace {
// 1 portrait, 2 landscape, 0 neither.
int family(ui::InterfaceOrientation o) {
  switch (o) {
    case ui::InterfaceOrientation::portrait:
    case ui::InterfaceOrientation::portraitUpsideDown: return 1;
    case ui::InterfaceOrientation::landscapeLeft:
    case ui::InterfaceOrientation::landscapeRight: return 2;
    default: return 0;
  }
}
// True only between upright and sideways: portrait to landscapeLeft counts, landscapeLeft to
// landscapeRight does not, and neither does a change to or from an unknown orientation.
bool turnsFamily(ui::InterfaceOrientation a, ui::InterfaceOrientation b) {
  return family(a) && family(b) && family(a) != family(b);
}
ui::Color grey(int n, double a = 1) { return ui::Color::white(n / 255.0, a); }
}  // namespace

KSSocialShareMatrixMenuViewController_iPad_Direct::KSSocialShareMatrixMenuViewController_iPad_Direct(
    std::shared_ptr<KSSocialShareContent> c, std::vector<std::string> p, KSSocialResultBlock r)
    : KSSocialShareMatrixMenuViewController(std::move(c), std::move(p), std::move(r)) {}

std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Direct>
KSSocialShareMatrixMenuViewController_iPad_Direct::initWithShareContent_supportPlatforms_targetView_result(
    std::shared_ptr<KSSocialShareContent> c, std::vector<std::string> p, std::weak_ptr<ui::View> target,
    KSSocialResultBlock r) {
  auto menu = std::shared_ptr<KSSocialShareMatrixMenuViewController_iPad_Direct>(
      new KSSocialShareMatrixMenuViewController_iPad_Direct(std::move(c), std::move(p), std::move(r)));
  menu->targetView = std::move(target);
  // From system 8 on, an orientation notification closes this menu. Registration takes the shared
  // pointer, so it happens here and not in the constructor.
  if (KSSocialSystemAtLeast(8.0)) {
    platform::foundation::NotificationCenter::defaultCenter()->addObserver(
        menu, &KSSocialShareMatrixMenuViewController_iPad_Direct::deviceOrientationDidChange,
        ui::DeviceOrientationDidChangeNotification);
    menu->observing_ = true;
  }
  return menu;
}

KSSocialShareMatrixMenuViewController_iPad_Direct::~KSSocialShareMatrixMenuViewController_iPad_Direct() {
  // Unregisters only what the factory registered; below system 8 there is no observer to remove.
  if (observing_) platform::foundation::NotificationCenter::defaultCenter()->removeObserver(this);
}

// In this subclass menuView is the bubble, not the grid; the grid is the bubble's contentView. The
// cast depends on makeMenuView() below.
ui::PopTipView* KSSocialShareMatrixMenuViewController_iPad_Direct::tip() const {
  return static_cast<ui::PopTipView*>(menuView.get());
}

std::shared_ptr<ui::View> KSSocialShareMatrixMenuViewController_iPad_Direct::makeMenuView() {
  auto tip = std::make_shared<ui::PopTipView>(KSSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(supportPlatforms));
  long s = KSSocialMenuStyle();
  if (s == 1 || s == 2) {
    // The bubble takes the colours that the pad panel paints for itself, as the grid inside has a
    // clear background.
    tip->bubbleColor = grey(26, 0.82);
    tip->borderColor = grey(38);
  } else {
    tip->bubbleColor = ui::Color::white(1, 0.97);
    tip->borderColor = ui::Color::white(1, 0.97);
  }
  tip->dismissesOnTap = false;
  tip->cornerRadius =
      KSSocialConfig::currentConfig()->themeValue<bool>("kss_corner_flag").value_or(false) ? 8 : 0;
  return tip;
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::setMenuDelegate() {
  // Goes through the bubble to the grid, since the buttons that report to the delegate are there.
  std::static_pointer_cast<KSSocialShareMatrixMenuView>(tip()->contentView)->delegate =
      std::dynamic_pointer_cast<KSSocialShareMenuViewDelegate>(shared_from_this());
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::presentTip() {
  auto target = targetView.lock();
  // Shown inside the full-screen close button, so loadView() must have made that button first.
  tip()->presentPointingAtView_inView_animated(target.get(), backCloseButton.get(), true);
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillShow() {
  // Calls the base directly and skips the menu's own version, which would move the view below the
  // screen; the bubble is placed by presentTip() instead.
  KSSocialBaseViewController::viewControllerWillShow();
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnForeground() { presentTip(); }

void KSSocialShareMatrixMenuViewController_iPad_Direct::viewControllerWillOnBackground() {
  tip()->dismissAnimated(false);
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::willRotateToInterfaceOrientation_duration(
    ui::InterfaceOrientation to, double) {
  // Runs before the turn, while interfaceOrientation() is still the old one. A bubble placed for
  // the old shape is taken away; a half turn within the same family leaves it standing.
  if (turnsFamily(interfaceOrientation(), to)) tip()->dismissAnimated(false);
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::didRotateFromInterfaceOrientation(
    ui::InterfaceOrientation from) {
  // The counterpart after the turn, when interfaceOrientation() is already the new one. It uses
  // the same test, so the bubble is presented again exactly for the turns that dismissed it.
  if (turnsFamily(from, interfaceOrientation())) presentTip();
}

void KSSocialShareMatrixMenuViewController_iPad_Direct::deviceOrientationDidChange(
    const platform::foundation::Notification&) {
  close(true, nullptr);
}
