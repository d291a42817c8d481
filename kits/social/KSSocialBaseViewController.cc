#include "kits/social/KSSocialBaseViewController.h"

#include "kits/social/KSSocialConfig.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/value.h"
#include "platform/ui/animation.h"

namespace ui = platform::ui;

namespace {
std::shared_ptr<KSSocialWindow>& windowSlot() {
  static std::shared_ptr<KSSocialWindow> slot;
  return slot;
}

void tell(int32_t type, KSSocialUIDelegate::Operation op) {
  auto delegate = KSSocialConfig::currentConfig()->uiDelegate.lock();
  if (!delegate || !delegate->responds(op)) return;
  switch (op) {
    case KSSocialUIDelegate::WillShow: delegate->socialUIWillShow(type); break;
    case KSSocialUIDelegate::DidShow: delegate->socialUIDidShow(type); break;
    case KSSocialUIDelegate::WillClose: delegate->socialUIWillClose(type); break;
    case KSSocialUIDelegate::DidClose: delegate->socialUIDidClose(type); break;
  }
}

double animationTime() { return KSSocialConfig::currentConfig()->animationTime; }

// A named ease-in block of the kit's animation time around `body`, whose end
// runs `done`.
void namedBlock(const char* name, void* context, const std::function<void()>& body,
                std::function<void()> done) {
  ui::Animator::beginAnimations_context(name, context);
  ui::Animator::setAnimationDuration(animationTime());
  body();
  ui::Animator::setAnimationCurve(ui::AnimationCurve::easeIn);
  ui::Animator::setAnimationDidStopHandler(
      [done = std::move(done)](const std::string&, bool, void*) { done(); });
  ui::Animator::commitAnimations();
}
}  // namespace

bool KSSocialSystemAtLeast(double version) {
  return platform::foundation::scanDouble(platform::device::DeviceProfile::current().systemVersion) >= version;
}

bool KSSocialSystemAtLeast7() { return KSSocialSystemAtLeast(7.0); }

KSSocialWindow::~KSSocialWindow() { oldKeyWindow_.reset(); }

void KSSocialWindow::makeKeyAndVisible() {
  ui::Window* key = ui::Window::keyWindow();
  oldKeyWindow_ = key ? std::dynamic_pointer_cast<ui::Window>(key->weak_from_this().lock()) : nullptr;
  setWindowLevel(KSSocialSystemAtLeast7() ? ui::WindowLevelNormal + 1 : ui::WindowLevelNormal);
  double shade = KSSocialConfig::currentConfig()->themeValue<double>("kss_shade_layer_alpha").value_or(0);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, static_cast<float>(shade)));
  Window::makeKeyAndVisible();
}

void KSSocialWindow::resignKeyWindow() {
  Window::resignKeyWindow();
  if (oldKeyWindow_) oldKeyWindow_->makeKeyWindow();
}

std::shared_ptr<KSSocialWindow> KSSocialBaseViewController::currentWindow() { return windowSlot(); }

void KSSocialBaseViewController::runCompletion() {
  if (auto fn = std::move(completion_)) {
    completion_ = nullptr;
    fn();
  }
}

void KSSocialBaseViewController::show(bool animated, std::function<void()> completion) {
  auto self = std::static_pointer_cast<KSSocialBaseViewController>(shared_from_this());
  completion_ = std::move(completion);
  if (auto old = std::move(windowSlot())) {
    windowSlot().reset();
    old->setHidden(true);
    if (old->isKeyWindow() && old->oldKeyWindow()) old->oldKeyWindow()->makeKeyWindow();
  }
  auto window = std::make_shared<KSSocialWindow>(ui::Screen::bounds());
  window->setAlpha(0);
  window->setBackgroundColor(ui::Color::clear());
  window->setRootViewController(self);
  windowSlot() = window;
  if (KSSocialSystemAtLeast7()) window->setHidden(false);
  window->makeKeyAndVisible();
  if (animated) {
    std::weak_ptr<KSSocialWindow> weakWindow = window;
    ui::View::animateWithDuration_animations(animationTime(), [weakWindow] {
      if (auto w = weakWindow.lock()) w->setAlpha(1);
    });
    viewControllerWillShow();
    namedBlock("KSSocialViewControllerShow", this, [this] { viewControllerWillOnForeground(); },
               [self] { self->viewControllerDidShow(); });
  } else {
    window->setAlpha(1);
    viewControllerWillShow();
    viewControllerWillOnForeground();
    viewControllerDidShow();
  }
}

void KSSocialBaseViewController::close(bool animated, std::function<void()> completion) {
  auto self = std::static_pointer_cast<KSSocialBaseViewController>(shared_from_this());
  completion_ = std::move(completion);
  auto window = windowSlot();
  if (animated) {
    ui::View::animateWithDuration_animations_completion(
        animationTime(),
        [window, self] {
          if (window) window->setAlpha(0);
          self->viewControllerWillOnBackground();
        },
        [self](bool) { self->viewControllerDidClose(); });
    viewControllerWillClose();
  } else {
    if (window) window->setAlpha(0);
    viewControllerWillClose();
    viewControllerWillOnBackground();
    viewControllerDidClose();
  }
}

void KSSocialBaseViewController::viewControllerWillShow() { tell(viewType_, KSSocialUIDelegate::WillShow); }

void KSSocialBaseViewController::viewControllerDidShow() {
  tell(viewType_, KSSocialUIDelegate::DidShow);
  runCompletion();
}

void KSSocialBaseViewController::viewControllerWillClose() { tell(viewType_, KSSocialUIDelegate::WillClose); }

void KSSocialBaseViewController::viewControllerDidClose() {
  auto self = shared_from_this();  // alive until the end of this operation
  if (auto window = windowSlot(); window && window->rootViewController().get() == this) {
    if (KSSocialSystemAtLeast7()) window->setHidden(true);
    window->resignKeyWindow();
    window->setRootViewController(nullptr);
    windowSlot().reset();
  }
  tell(viewType_, KSSocialUIDelegate::DidClose);
  runCompletion();
}

void KSSocialBaseViewController::changeToViewController(const std::shared_ptr<KSSocialBaseViewController>& next) {
  if (!next) return;
  viewControllerWillClose();
  namedBlock("KSSocialViewControllerChangeStart", this, [this] { viewControllerWillOnBackground(); },
             [next] { next->viewControllerDidChangeOver(); });
}

void KSSocialBaseViewController::viewControllerDidChangeOver() {
  auto self = std::static_pointer_cast<KSSocialBaseViewController>(shared_from_this());
  if (ui::Window* key = ui::Window::keyWindow()) key->setRootViewController(self);
  viewControllerWillShow();
  namedBlock("KSSocialViewControllerChangeFinish", this, [this] { viewControllerWillOnForeground(); },
             [self] { self->viewControllerDidShow(); });
}

void KSSocialBaseViewController::closeAll() {
  ui::Window* key = ui::Window::keyWindow();
  if (!key) return;
  auto root = std::dynamic_pointer_cast<KSSocialBaseViewController>(key->rootViewController());
  if (root) root->close(false, nullptr);
}

bool KSSocialBaseViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) const {
  int n = static_cast<int>(o);
  if (n < 1 || n > 4) return true;
  return (KSSocialConfig::currentConfig()->supportedInterfaceOrientations & (1L << n)) != 0;
}

unsigned KSSocialBaseViewController::supportedInterfaceOrientations() const {
  return static_cast<unsigned>(KSSocialConfig::currentConfig()->supportedInterfaceOrientations);
}

bool KSSocialBaseViewController::prefersStatusBarHidden() const {
  return KSSocialConfig::currentConfig()->isStatusBarHidden;
}

ui::StatusBarStyle KSSocialBaseViewController::preferredStatusBarStyle() const {
  return static_cast<ui::StatusBarStyle>(
      KSSocialConfig::currentConfig()->themeValue<long>("kss_status_bar_style").value_or(0));
}
