/*
 * Drives the share edit screen: hosts the edit view, acts on its requests as its delegate and
 * hands outcomes to the result callback. A platform without a valid token goes through the single
 * sign-on manager or the web panel, and both routes end in authorised, which either returns to the
 * edit view or reports and closes. A share leaves as one request, whose answer is sorted into
 * succeeded and failed platforms. Asynchronous handlers hold the controller weakly, so an answer
 * arriving after it is gone is dropped. A shared_ptr must own the controller before loadView runs,
 * because that calls shared_from_this.
 */
#include "kits/social/KSSocialShareEditViewController.h"

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialSSOManager.h"
#include "kits/social/KSSocialUserInfo.h"
#include "platform/foundation/text.h"
#include "platform/ui/animation.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
using fnd::Value;

namespace {
constexpr double kAuthSlide = 0.3;

// A platform with no stored user info counts as invalid, just like one whose token info fails its
// check.
bool valid(const std::string& platform) {
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
  return info && info->isTokenInfoValid();
}
}  // namespace

KSSocialShareEditViewController::KSSocialShareEditViewController(std::optional<std::string> platform,
                                                                 std::shared_ptr<KSSocialShareContent> shared,
                                                                 KSSocialResultBlock result)
    : firstLoadPlatform(std::move(platform)), content(std::move(shared)), callback_(std::move(result)) {
  setViewType(KSSocialViewTypeShareEdit);
}

void KSSocialShareEditViewController::report(KSSocialResultCode code, const std::string& platform,
                                             const Value& response, KSErrorPtr error) {
  if (callback_) callback_(code, platform, response, std::move(error));
}

// The view is placed before the first platform is handled because openAuth copies the edit view's
// bounds for its panel and works out the panel's centre from them.
void KSSocialShareEditViewController::loadView() {
  KSSocialBaseViewController::loadView();
  auto& root = view();
  editView = KSSocialShareEditView::initWithShareContent(content);
  root->addSubview(editView);
  root->setBackgroundColor(ui::Color::clear());
  editView->delegate = std::dynamic_pointer_cast<KSSocialShareEditViewDelegate>(shared_from_this());
  placeEditView();
  // An unauthorised first platform gets the web panel at once, already in its shown position; the
  // edit view is told of the platform later, by authorised, if that succeeds. With no first
  // platform, the else branch passes on the empty optional.
  if (firstLoadPlatform && !valid(*firstLoadPlatform))
    openAuth(*firstLoadPlatform, true, Outcome::first);
  else
    editView->firstLoadPlatform(firstLoadPlatform);
}

void KSSocialShareEditViewController::placeEditView() {
  auto& root = view();
  editView->setBounds(root->bounds());
  editView->setCenter({root->bounds().size.width / 2, root->bounds().size.height / 2});
  editView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
}

// Rests the view on the root's bottom edge, or parks it just below. With a root 568 high and a
// view 500 high, y is 568 - 250 = 318 when shown and 568 + 250 = 818 when hidden, which puts the
// view's top at 568.
ui::Point KSSocialShareEditViewController::editCentre(bool shown) const {
  double h = const_cast<KSSocialShareEditViewController*>(this)->view()->bounds().size.height;
  double eh = editView->bounds().size.height;
  return {editView->bounds().size.width / 2, shown ? h - eh / 2 : h + eh / 2};
}

// Unlike the base version, this does not stretch the view over the root but runs the view's own
// layout straight away. Clipping makes the rounded corners cut the subviews as well.
void KSSocialShareEditViewController_iPad::placeEditView() {
  if (KSSocialConfig::currentConfig()->themeValue<bool>("kss_corner_flag").value_or(false))
    editView->layer().cornerRadius = 6;
  editView->setClipsToBounds(true);
  editView->layoutSubviews();
}

// For a root 1024 high and a view 600 high, y is 512 when shown and 1024 + 300 = 1324 when hidden,
// just past the bottom edge.
ui::Point KSSocialShareEditViewController_iPad::editCentre(bool shown) const {
  auto size = const_cast<KSSocialShareEditViewController_iPad*>(this)->view()->bounds().size;
  return {size.width / 2, shown ? size.height / 2 : size.height + editView->bounds().size.height / 2};
}

void KSSocialShareEditViewController_iPad::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation,
                                                                                   double) {
  editView->setNeedsLayout();
}

// On the pad the layout has to come first, since editCentre works from the edit view's bounds. The
// view starts out hidden; viewControllerWillOnForeground moves it to its shown place.
void KSSocialShareEditViewController::viewControllerWillShow() {
  KSSocialBaseViewController::viewControllerWillShow();
  if (KSSocialUtility::isPad()) editView->layoutSubviews();
  editView->setCenter(editCentre(false));
}

void KSSocialShareEditViewController::viewControllerWillOnForeground() { editView->setCenter(editCentre(true)); }

void KSSocialShareEditViewController::viewControllerWillOnBackground() { editView->setCenter(editCentre(false)); }

// Drops an auth panel that is still open, without sliding it out.
void KSSocialShareEditViewController::viewControllerDidClose() {
  authviewDidClose();
  KSSocialBaseViewController::viewControllerDidClose();
}

// Holding self keeps the controller alive should the callback release its last other owner, since
// close still has to run.
void KSSocialShareEditViewController::editViewDidCancel() {
  auto self = shared_from_this();
  KSSocialAPIRequest::shareAPIRequest()->cancelRequest();
  report(KSSocialResultCancel, "", Value(), nullptr);
  close(true, nullptr);
}

void KSSocialShareEditViewController::editViewDidShareWithDescription_takeImage_takeLocation_forPlatfroms(
    const std::string& text, bool takeImage, bool takeLocation, std::vector<std::string>& platforms) {
  wait_ = ui::ProgressHUD::showHUDAddedTo_animated(view().get(), true);
  wait_->labelText = "请稍后";
  KSSocialImageSource image;
  // The image stays empty when the user left the picture out or the content has none.
  if (takeImage && content->lastImage()) image = content->lastImage()->source_image;
  std::optional<platform::location::Location> location;
  if (takeLocation) location = content->location;
  std::weak_ptr<KSSocialShareEditViewController> weak =
      std::static_pointer_cast<KSSocialShareEditViewController>(shared_from_this());
  KSSocialAPIRequest::shareAPIRequest()
      ->multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
          platforms, content->title, content->url, text, image, location, content->lightApiKey, content->ksuss,
          [weak](KSSocialResultCode code, const std::string& platform, const Value& response, KSErrorPtr error) {
            auto self = weak.lock();
            if (!self) return;
            // Moving wait_ out leaves the member null, so the progress view is hidden once even if
            // this block runs again.
            if (auto wait = std::move(self->wait_)) wait->hide(true);
            if (code != KSSocialResultSuccess) {
              self->report(code, platform, response, error);
              self->close(true, nullptr);
              return;
            }
            std::vector<std::string> succeeded;
            // The server names the succeeded platforms in one comma-separated text. With "a,b" and
            // a, b and c selected, success is [a, b] and fail is [c]; if the text is absent or
            // empty, each selected platform lands in fail.
            if (response["success"].isString() && !response["success"].string().empty())
              succeeded = fnd::text::split(response["success"].string(), ",");
            Value success = Value::array(), fail = Value::array();
            for (const auto& p : succeeded) success.append(p);
            for (const auto& p : self->editView->selectedPlatforms) {
              if (std::find(succeeded.begin(), succeeded.end(), p) != succeeded.end()) continue;
              fail.append(p);
              // A failed platform loses its stored user info, so valid no longer finds a usable
              // token for it.
              KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(p);
            }
            // The code is success even when some platforms failed, so the callback has to read the
            // "fail" list to learn of them.
            self->report(KSSocialResultSuccess, platform, Value::dict({{"success", success}, {"fail", fail}}), error);
            self->close(true, nullptr);
          });
}

void KSSocialShareEditViewController::editViewOpenAuthWithPlatform(const std::string& platform) {
  if (!KSSocialUtility::isExistenceNetwork()) {
    auto error = KSSocialError::errorWithErrorCode_errorMsg(1001, std::string("当前网络不可用"));
    if (callback_)
      callback_(KSSocialResultFailed, platform, Value(), error);
    else
      KSSocialUtility::showErrorAlertWithError(error);
    close(true, nullptr);
    return;
  }
  // Set before either route starts; authorised clears it again. The first-platform route never
  // sets it.
  editView->isAuthing = true;
  auto sso = KSSocialSSOManager::shareSSOManager();
  if (sso->canSSOWithPlatformType(platform)) {
    std::weak_ptr<KSSocialShareEditViewController> weak =
        std::static_pointer_cast<KSSocialShareEditViewController>(shared_from_this());
    sso->doSSOWithPlatformType_scope_result(
        platform, std::nullopt, [weak](KSSocialResultCode c, const std::string& p, const Value& v, KSErrorPtr e) {
          if (auto self = weak.lock()) self->authorised(Outcome::sso, c, p, v, std::move(e));
        });
    return;
  }
  // openAuth parks the panel below the edit view, and authViewShow then slides it up. The order
  // matters, as moveAuth does nothing without an authController.
  openAuth(platform, false, Outcome::web);
  authViewShow();
}

// With direct set, the panel's bottom lines up with the edit view's; otherwise its top starts
// there. For an edit view and panel both 480 high, y is 240 or 720. The handler is weak because
// this controller owns authController, and a strong capture would make an ownership cycle.
void KSSocialShareEditViewController::openAuth(const std::string& platform, bool direct, Outcome outcome) {
  std::weak_ptr<KSSocialShareEditViewController> weak =
      std::static_pointer_cast<KSSocialShareEditViewController>(shared_from_this());
  authController = std::make_shared<KSSocialAuthViewController>(
      platform, content->lightApiKey, content->ksuss, std::nullopt,
      [weak, outcome](KSSocialResultCode c, const std::string& p, const Value& v, KSErrorPtr e) {
        if (auto self = weak.lock()) self->authorised(outcome, c, p, v, std::move(e));
      });
  auto& panel = authController->view();
  panel->setBounds(editView->bounds());
  double w = panel->bounds().size.width, h = panel->bounds().size.height;
  double eh = editView->bounds().size.height;
  panel->setCenter({w / 2, direct ? eh - h / 2 : eh + h / 2});
  authController->isAttachedToSocialPage = true;
  editView->addSubview(panel);
  authController->loadAuthWebPage();
}

// Common end of the three routes. Success selects the platform in the edit view. A cancel returns
// to the edit view, except for the first platform, where it is reported and the screen closes. A
// failure is reported and closes the screen on each route. Any other code is ignored for first and
// sso, but reported for web.
void KSSocialShareEditViewController::authorised(Outcome outcome, KSSocialResultCode code, const std::string& platform,
                                                 const Value& response, KSErrorPtr error) {
  auto self = shared_from_this();
  bool known = code == KSSocialResultSuccess || code == KSSocialResultFailed || code == KSSocialResultCancel;
  if (outcome != Outcome::web && !known) return;
  if (outcome != Outcome::first) editView->isAuthing = false;
  if (code == KSSocialResultSuccess) {
    if (outcome == Outcome::first)
      editView->firstLoadPlatform(platform);
    else
      editView->updateStatusForAddPlatform(platform);
    // Single sign-on opened no panel, so there is nothing to slide away.
    if (outcome != Outcome::sso) authViewClose();
    return;
  }
  if (code == KSSocialResultCancel && outcome != Outcome::first) {
    if (outcome == Outcome::web) authViewClose();
    return;
  }
  report(code, platform, response, std::move(error));
  close(true, nullptr);
}

// Uses the same two positions as openAuth. The duration, the move and the stop handler must all
// sit between begin and commit to belong to this animation.
void KSSocialShareEditViewController::moveAuth(const char* name, bool shown, std::function<void()> done) {
  if (!authController) return;
  auto panel = authController->view();
  double eh = editView->bounds().size.height, w = panel->bounds().size.width, h = panel->bounds().size.height;
  ui::Animator::beginAnimations_context(name, this);
  ui::Animator::setAnimationDuration(kAuthSlide);
  panel->setCenter({w / 2, shown ? eh - h / 2 : eh + h / 2});
  if (done) ui::Animator::setAnimationDidStopHandler([done](const std::string&, bool, void*) { done(); });
  ui::Animator::commitAnimations();
}

void KSSocialShareEditViewController::authViewShow() { moveAuth("showAuthControl", true, nullptr); }

// The panel is removed when the slide ends, not before, so that it stays visible while it moves.
// The controller may be gone by then, hence the weak capture.
void KSSocialShareEditViewController::authViewClose() {
  std::weak_ptr<KSSocialShareEditViewController> weak =
      std::static_pointer_cast<KSSocialShareEditViewController>(shared_from_this());
  moveAuth("closeAuthControl", false, [weak] {
    if (auto self = weak.lock()) self->authviewDidClose();
  });
}

// Can be called repeatedly: the member is emptied before the view is removed, so a later call
// returns at the first check.
void KSSocialShareEditViewController::authviewDidClose() {
  if (!authController) return;
  auto gone = std::move(authController);
  authController = nullptr;
  gone->view()->removeFromSuperview();
}
