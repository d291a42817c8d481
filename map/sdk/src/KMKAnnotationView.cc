/*
 * Shows a map annotation as an image view that can be tapped and dragged, and the callout bubble
 * that goes with it. Touches lead to handleSingleTap and a pan recognizer to handleSingleDrag;
 * both report through KMKNotificationCenter instead of calling the map directly. A text callout
 * needs its text before showAtPoint, which places it by its size, and it passes clicks to its
 * delegate. Moves of the annotation view go through setFrame, whose stored origin setImage relies
 * on.
 */
#include "map/sdk/src/KMKAnnotationView.h"

#include <cmath>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/graphics.h"

namespace ui = platform::ui;
using ui::Point;
using ui::Rect;

namespace {

// The view travels as the notification's object.
void Post(const char* name, const std::shared_ptr<ui::View>& view) {
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  if (view)
    center->postNotificationName(name, view);
  else
    center->postNotificationName(name);
}

// The callout's reserve for an accessory view.
double Reserve(const std::shared_ptr<ui::View>& v) {
  if (!v) return 0;
  const double w = v->frame().size.width;
  // Width plus a gap of 3, capped at 35: 20 gives 23, 32 gives 35, and 50 still gives 35.
  return w > 32 ? 35 : w + 3;
}

}  // namespace

KMKActionPaopaoView::KMKActionPaopaoView() : KMKActionPaopaoView(nullptr, nullptr) {}

KMKActionPaopaoView::KMKActionPaopaoView(std::shared_ptr<ui::View> left, std::shared_ptr<ui::View> right)
    : ui::View(Rect()) {
  initPaopaoButton();
  leftView_ = std::move(left);
  rightView_ = std::move(right);
  if (leftView_) addSubview(leftView_);
  if (rightView_) addSubview(rightView_);
  leftViewRightViewWidth_ = static_cast<int32_t>((leftView_ ? leftView_->frame().size.width : 0) +
                                                 (rightView_ ? rightView_->frame().size.width : 0));
}

std::shared_ptr<KMKActionPaopaoView> KMKActionPaopaoView::initWithCustomView(const std::shared_ptr<ui::View>& view) {
  if (!view) return std::make_shared<KMKActionPaopaoView>();
  auto callout = std::shared_ptr<KMKActionPaopaoView>(new KMKActionPaopaoView(nullptr, nullptr));
  // A custom callout has no bubble; the null paopaoButton_ makes setText_andDetailText do nothing.
  callout->paopaoButton_->removeFromSuperview();
  callout->paopaoButton_.reset();
  callout->isCustom_ = true;
  const Rect f(0, 0, view->frame().size.width, view->frame().size.height);
  view->setFrame(f);
  callout->setFrame(f);
  callout->addSubview(view);
  // An invisible button behind the content, firing as a touch goes down.
  auto button = std::make_shared<ui::Control>(f);
  // The handler holds a raw pointer: the callout holds the view, the view the button and the
  // button the handler, so a shared pointer would close the ring and keep them all alive.
  KMKActionPaopaoView* raw = callout.get();
  button->addTarget_action_forControlEvents(
      raw, [raw](ui::Control&, unsigned) { raw->onClickContentButton(); }, ui::ControlEventTouchDown);
  // Index 0 puts the button behind the content's own subviews, so those get touches first.
  view->insertSubview_atIndex(button, 0);
  return callout;
}

KMKActionPaopaoView::~KMKActionPaopaoView() {
  if (leftView_) leftView_->removeFromSuperview();
  if (rightView_) rightView_->removeFromSuperview();
}

void KMKActionPaopaoView::initPaopaoButton() {
  paopaoButton_ =
      PaopaoButton::initWithLeftImage_highlightedLeftImage_leftStretchRect_andRightImage_highlightedRightImage_rightStretchRect(
          middlePaopaoLeftImage(), middlePaopaoLeftHighlightedImage(), middlePaopaoLeftImageStretchRect(),
          middlePaopaoRightImage(), middlePaopaoRightHighlightedImage(), middlePaopaoRightImageStretchRect());
  paopaoButton_->addTarget_action_forControlEvents(
      this, [this](ui::Control&, unsigned) { onClickContentButton(); }, ui::ControlEventTouchUpInside);
  addSubview(paopaoButton_);
}

void KMKActionPaopaoView::setText_andDetailText(const std::string& text, const std::optional<std::string>& detail) {
  if (!paopaoButton_) return;
  paopaoButton_->maxWidth = 300 - leftViewRightViewWidth_;
  const double left = Reserve(leftView_), right = Reserve(rightView_);
  // The accessories' widths and then their reserves come off: two of width 20 leave 300 - 40 - 46
  // = 214.
  paopaoButton_->maxWidth -= left + right;
  paopaoButton_->setText_andDetailText(text, detail);
  adjustLeftRightPaopaos_rightWidth(left, right);
}

// Needs paopaoButton_ with its text already set, as the layout is measured from its frame. A
// bubble 120 wide with reserves of 23 gives a callout of 166; accessories 20 wide then sit at x 6
// and 120 + 23 - 3 = 140, each 6 from its edge.
void KMKActionPaopaoView::adjustLeftRightPaopaos_rightWidth(double left, double right) {
  const Rect bubble = paopaoButton_->frame();
  const Rect f = frame();
  setFrame(Rect(f.origin.x, f.origin.y, bubble.size.width + left + right, bubble.size.height));
  const float h = static_cast<float>(paopaoButton_->paopaoHeight);
  auto place = [h](const std::shared_ptr<ui::View>& v, double x) {
    if (!v) return;
    const ui::Size s = v->frame().size;
    v->setFrame(Rect(x, std::floor((h - static_cast<float>(s.height)) / 2.0f), s.width, s.height));
  };
  place(leftView_, 6);
  place(rightView_, bubble.size.width + left - 3);
  paopaoButton_->adjustPaopaoForWidth_withLeftOffset(frame().size.width, left);
}

// The point is the middle of the lower edge: a callout of 166 x 50 shown at (200, 300) gets its
// origin at (117, 250).
void KMKActionPaopaoView::showAtPoint(Point p) {
  const Rect f = frame();
  setFrame(Rect(p.x - std::floor(f.size.width / 2), p.y - f.size.height, f.size.width, f.size.height));
}

void KMKActionPaopaoView::onClickContentButton() {
  if (auto d = delegate()) d->onMoreButtonClicked();
}

KMKAnnotationView::KMKAnnotationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier)
    : ui::View(Rect()) {
  internal_.annotation = std::move(annotation);
  internal_.reuseIdentifier = std::move(reuseIdentifier);
  setBackgroundColor(ui::Color::rgba(0, 0, 0, 0));
}

KMKAnnotationView::~KMKAnnotationView() {
  internal_.annotation.reset();
  while (!gestureRecognizers().empty()) removeGestureRecognizer(gestureRecognizers().back().get());
}

void KMKAnnotationView::setFrame(const Rect& frame) {
  ui::View::setFrame(frame);
  originPt_ = frame.origin;
}

// Keeps the anchor, the frame's centre less centerOffset, in place while the size changes. With
// frame (100, 100, 20, 40), offset (0, -20) and scale 2 the anchor is (110, 140); an image of 64 x
// 96 pixels becomes 32 x 48 points at (94, 96). A null image collapses the frame to zero instead.
void KMKAnnotationView::setImage(ui::ImagePtr image) {
  if (!image) {
    setFrame(Rect(0, 0, 0, 0));
    internal_.image = nullptr;
    setNeedsDisplay();
    return;
  }
  const double scale = static_cast<int>(KMSDKDeviceInfo::retinaScreenScale());
  const double w = image->pixelWidth() / scale, h = image->pixelHeight() / scale;
  const Rect f = frame();
  const float cx = static_cast<float>(originPt_.x + f.size.width / 2 - internal_.centerOffset.x);
  const float cy = static_cast<float>(originPt_.y + f.size.height / 2 - internal_.centerOffset.y);
  // Undoes the turn from update3DView_overlook; that method compares with the layer's current
  // transform, so its next call can turn the view again.
  setLayerTransform(ui::Transform3D::identity());
  setFrame(Rect(cx - w / 2 + internal_.centerOffset.x, cy - h / 2 + internal_.centerOffset.y, w, h));
  internal_.image = std::move(image);
  setNeedsDisplay();
}

void KMKAnnotationView::drawRect(const Rect& rect) {
  ui::GraphicsContext* ctx = ui::currentContext();
  if (ctx && internal_.image) ctx->drawImage(*internal_.image, rect);
}

void KMKAnnotationView::setDraggable(bool on) {
  internal_.draggable = on;
  if (on && !drag_) {
    drag_ = std::make_shared<ui::PanGestureRecognizer>();
    drag_->minimumNumberOfTouches = 1;
    drag_->maximumNumberOfTouches = 1;
    drag_->addTarget_action(this, [this](ui::GestureRecognizer& g) {
      handleSingleDrag(static_cast<ui::PanGestureRecognizer&>(g));
    });
    addGestureRecognizer(drag_);
  } else if (!on && drag_) {
    removeGestureRecognizer(drag_.get());
    drag_.reset();
  }
}

// Drops what belongs to the old annotation; image, reuse identifier and drag recognizer stay for
// the next one.
void KMKAnnotationView::prepareForReuse() {
  internal_.annotation.reset();
  internal_.selected = false;
  internal_.paopaoView.reset();
}

void KMKAnnotationView::update3DView_overlook(float rotation, float overlook) {
  // An unchanged turn leaves the view as it is (nothing to show again).
  auto turn = [this](const ui::Transform3D& t) {
    if (!(layer().transform == t)) setLayerTransform(t);
  };
  // Both angles are in degrees. Nearly zero ones give the exact identity, so a repeated call finds
  // no change.
  if (std::fabs(rotation) + std::fabs(overlook) < 1e-6) {
    turn(ui::Transform3D::identity());
    return;
  }
  setUserInteractionEnabled(true);
  const float rx = static_cast<float>(-overlook * M_PI / 180), rz = static_cast<float>(-rotation * M_PI / 180);
  turn(ui::Transform3D::rotation(rx, 1, 0, 0).concat(ui::Transform3D::rotation(rz, 0, 0, 1)));
}

void KMKAnnotationView::handleSingleTap() {
  if (!internal_.enabled || internal_.selected) return;
  // Posted before paopaoView is read, so a callout that an observer attaches during the post is
  // animated too. The selected flag is not set here.
  Post(KMKNotificationSelectAnnotationView, shared_from_this());
  if (auto callout = internal_.paopaoView) {
    ui::KeyframeAnimation a;
    a.keyPath = "transform.scale";
    a.duration = 0.6;
    // Times are fractions of 0.6 s and pair one to one with the values: at 0.3 (0.18 s) the scale
    // is 1.2, at 0.5 (0.3 s) it is 0.8, and it settles at 1.0.
    a.keyTimes = {0, 0.2, 0.3, 0.45, 0.5, 0.65, 0.7, 0.77, 0.8, 0.91, 0.94, 1.0};
    a.values = {0, 1.15, 1.2, 0.85, 0.8, 1.05, 1.1, 0.98, 0.95, 1.02, 1.05, 1.0};
    ui::Animator::addKeyframeAnimation(callout.get(), "paopaoAnimation", std::move(a));
  }
}

void KMKAnnotationView::MoveBy(Point d) {
  const Rect f = frame();
  setFrame(Rect(f.origin.x + d.x, f.origin.y + d.y, f.size.width, f.size.height));
}

void KMKAnnotationView::handleSingleDrag(ui::PanGestureRecognizer& pan) {
  if (!internal_.enabled) return;
  auto translation = [&pan, this] {
    const Point t = pan.translationInView(pan.view());
    // Zeroing makes each event yield only the step since the last: a finger at 10 and then 15
    // moves the view by 10 + 5, not 10 + 15.
    pan.setTranslation_inView(Point{0, 0}, pan.view());
    return t;
  };
  switch (pan.state()) {
    case ui::GestureRecognizerState::began:
      internal_.dragState = KMKAnnotationViewDragStateStarting;
      ui::Animator::beginAnimations_context("PinDrag", nullptr);
      ui::Animator::setAnimationDuration(0.3);
      // Lifts the view by 50; the end of the drag lowers it by 20, so it rests 30 above where the
      // finger's movement alone would put it.
      MoveBy(Point{0, -50});
      ui::Animator::commitAnimations();
      Post(KMKNotificationClearPaopao, nullptr);
      break;
    case ui::GestureRecognizerState::changed:
      internal_.dragState = KMKAnnotationViewDragStateDragging;
      MoveBy(translation());
      break;
    case ui::GestureRecognizerState::ended:
      internal_.dragState = KMKAnnotationViewDragStateEnding;
      // The last step and the drop come before the post, so observers find the final frame.
      MoveBy(translation());
      ui::Animator::beginAnimations_context("PinDrag", nullptr);
      ui::Animator::setAnimationDuration(0.3);
      MoveBy(Point{0, 20});
      ui::Animator::commitAnimations();
      Post(KMKNotificationUptateAnnotationCoordinate, shared_from_this());
      break;
    case ui::GestureRecognizerState::cancelled:
      internal_.dragState = KMKAnnotationViewDragStateCanceling;
      break;
    default:
      internal_.dragState = KMKAnnotationViewDragStateEnding;
      break;
  }
}

// A tap is a touch that ends without a move: began arms singleTap, moved clears it, ended acts on
// it. KeepsTouches only decides whether the base view gets the touch as well.
void KMKAnnotationView::touchesBegan_withEvent(const ui::TouchSet& touches, const ui::Event& e) {
  if (internal_.enabled) internal_.singleTap = true;
  if (!KeepsTouches()) ui::View::touchesBegan_withEvent(touches, e);
}

void KMKAnnotationView::touchesMoved_withEvent(const ui::TouchSet& touches, const ui::Event& e) {
  internal_.singleTap = false;
  if (!KeepsTouches()) ui::View::touchesMoved_withEvent(touches, e);
}

void KMKAnnotationView::touchesEnded_withEvent(const ui::TouchSet& touches, const ui::Event& e) {
  if (internal_.enabled && internal_.singleTap) {
    handleSingleTap();
    internal_.singleTap = false;
  }
  if (!KeepsTouches()) ui::View::touchesEnded_withEvent(touches, e);
}

void KMKAnnotationView::touchesCancelled_withEvent(const ui::TouchSet& touches, const ui::Event& e) {
  if (internal_.enabled) internal_.singleTap = false;
  if (!KeepsTouches()) ui::View::touchesCancelled_withEvent(touches, e);
}

KMKPinAnnotationView::KMKPinAnnotationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier)
    : KMKAnnotationView(std::move(annotation), std::move(reuseIdentifier)) {
  // The image comes first because the offset uses the height it gives the frame: a height of 40
  // gives -20, which puts the lower edge on the anchor.
  setImage(BundleUtil::getImageSource("pin_red"));
  setCenterOffset(Point{0, -frame().size.height / 2});
}

void KMKPinAnnotationView::setPinColor(uint64_t color) {
  static const char* const kImages[] = {"pin_red", "pin_green", "pin_purple"};
  // The colour indexes kImages, so KMKPinAnnotationColorPurple must not exceed its last index; a
  // larger value changes nothing.
  if (color > KMKPinAnnotationColorPurple) return;
  pinColor_ = color;
  setImage(BundleUtil::getImageSource(kImages[color]));
  setNeedsDisplay();
}
