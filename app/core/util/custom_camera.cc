/*
 * Builds an overlay once the view has loaded and, at each appearance, searches the picker's own
 * view tree by class name for the buttons that hide and show it. Both kinds of button go through
 * attach, which ties the action to this controller weakly. Fading works on the overlay's alpha
 * while hiding works on its hidden flag, so the two do not disturb each other.
 */
#include "app/core/util/custom_camera.h"

#include <cmath>

#include "app/core/util/device_util.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_check.h"
#include "platform/ui/animation.h"
#include "platform/ui/label.h"

namespace ui = platform::ui;

namespace {
constexpr double kFadeInDelay = 2.2;
constexpr double kDefaultAnimationDuration = 0.2;
}  // namespace

// Drops the pending fade-in, which addBounds schedules with `this` as its owner.
CustomCamera::~CustomCamera() { platform::foundation::RunLoop::main().cancelPerforms(this); }

void CustomCamera::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  ImagePickerController::viewDidLoad();
  addBounds();
}

void CustomCamera::viewDidAppear(bool animated) {
  FQ_DCHECK_MAIN_THREAD();
  ImagePickerController::viewDidAppear(animated);
  // Done here rather than in viewDidLoad, and repeated at each appearance; attach replaces its
  // earlier action, so the repeats do not pile up.
  addSomeElements(*this);
}

void CustomCamera::touchesEnded_withEvent(const ui::TouchSet&, const ui::Event&) {}

double CustomCamera::guideHeight() {
  double h = DeviceUtil::getDeviceHeight() - 54;
  // A screen 568 high gives 514, or 494 from version 7 on.
  if (DeviceUtil::getIOSVersion() >= 7.0f) h -= 20;
  return h;
}

void CustomCamera::addBounds() {
  FQ_DCHECK_MAIN_THREAD();
  const double h = guideHeight();
  // 320 points wide: the phone's screen, the frame in its middle.
  constexpr double kWidth = 320;
  auto guide = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, h));
  guide->setBackgroundColor(ui::Color::clear());
  // The frame takes 70% of the height and is centred. For h = 494, H is 345.8 and W about 213.7,
  // so x0 is about 53.1 and y0 is 74.1.
  const double H = h * 0.7, W = H * 0.618;
  const double x0 = (kWidth - W) * 0.5, y0 = (h - H) * 0.5;
  for (ui::Rect line : {ui::Rect(x0, y0, 1, H), ui::Rect(x0, y0, W, 1), ui::Rect(x0 + W, y0, 1, H),
                        ui::Rect(x0, y0 + H, W, 1)}) {
    auto v = std::make_shared<ui::View>(line);
    v->setBackgroundColor(ui::Color::green());
    guide->addSubview(v);
  }
  guide->setAlpha(0);
  setCameraOverlayView(guide);

  auto hint = std::make_shared<ui::Label>(ui::Rect(140, 120, 300, 20));
  // The centre replaces the position given in the rectangle above, so of that only the size 300 by
  // 20 counts. The guide starts at (0, 0), so its centre is the same point in its own coordinates.
  hint->setCenter(guide->center());
  hint->setText(descHint_);
  hint->setTextColor(ui::Color::whiteColor());
  hint->setTextAlignment(ui::TextAlignment::center);
  hint->setBackgroundColor(ui::Color::clear());
  hint->setNumberOfLines(1);
  hint->setTransform(ui::AffineTransform::rotation(M_PI / 2));
  guide->addSubview(hint);

  // The delayed block must not keep the guide alive: if the overlay has been replaced or released
  // by then, the lock fails and nothing fades in.
  std::weak_ptr<ui::View> weakGuide = guide;
  platform::foundation::RunLoop::main().performAfterDelay(
      kFadeInDelay,
      [weakGuide] {
        auto g = weakGuide.lock();
        if (!g) return;
        ui::Animator::animate(kDefaultAnimationDuration, 0, 0, [g] { g->setAlpha(1); }, nullptr);
      },
      this);
}

void CustomCamera::attach(ui::View* view, bool show) {
  auto* control = dynamic_cast<ui::Control*>(view);
  if (!control) return;
  // Weak, because the button's action would otherwise keep the controller alive from within its
  // own view tree.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The guide's actions have a target of their own (the picker's own actions
  // have the picker); appearing again does not add them twice.
  const void* target = &descHint_;
  // Removal comes first so that the button holds one guide action, the latest one attached.
  control->removeTarget_action_forControlEvents(target, ui::ControlEventTouchUpInside);
  control->addTarget_action_forControlEvents(
      target,
      [weak, show](ui::Control&, unsigned) {
        auto self = std::static_pointer_cast<CustomCamera>(weak.lock());
        if (!self) return;
        if (show)
          self->showOverlay();
        else
          self->hideOverlay();
      },
      ui::ControlEventTouchUpInside);
}

void CustomCamera::addSomeElements(ui::ViewController& screen) {
  FQ_DCHECK_MAIN_THREAD();
  ui::View* camera = findView_withName(screen.view().get(), "PLCameraView");
  if (!camera) return;
  // Runs before the retake button is attached: should that button also match a shutter name, the
  // later attach wins and it shows the guide.
  printSubView(camera);
  ui::View* bar = findView_withName(camera, "PLCropOverlayBottomBar");
  // The tree belongs to the system picker and may differ, so a missing level ends the search
  // without an action.
  if (!bar || bar->subviews().empty()) return;
  ui::View* part = bar->subviews().front().get();
  if (part->subviews().empty()) return;
  attach(part->subviews().front().get(), true);
}

void CustomCamera::hideOverlay() {
  if (auto guide = cameraOverlayView()) guide->setHidden(true);
}

void CustomCamera::showOverlay() {
  if (auto guide = cameraOverlayView()) guide->setHidden(false);
}

ui::View* CustomCamera::findView_withName(ui::View* view, const std::string& className) {
  if (!view) return nullptr;
  // The pointer returned is borrowed from the view tree and lasts as long as the tree holds that
  // view.
  if (view->className() == className) return view;
  for (const auto& sub : view->subviews())
    if (ui::View* found = findView_withName(sub.get(), className)) return found;
  return nullptr;
}

void CustomCamera::printSubView(ui::View* view) {
  if (!view) return;
  const std::string name = view->className();
  if (name == "PLCameraButton" || (name == "CAMShutterButton" && DeviceUtil::getIOSVersion() >= 7.0f))
    attach(view, false);
  // Goes on below a matching button too, and past the first match, so several shutters can be
  // attached.
  for (const auto& sub : view->subviews()) printSubView(sub.get());
}
