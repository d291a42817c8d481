// Views: the retained, headless view tree. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image.h"
#include "platform/ui/layout_constraint.h"
#include "platform/ui/responder.h"

namespace platform::ui {

class GestureRecognizer;
class ViewController;
class Window;

enum class ViewContentMode {
  scaleToFill,
  scaleAspectFit,
  scaleAspectFill,
  redraw,
  center,
  top,
  bottom,
  left,
  right,
  topLeft,
  topRight,
  bottomLeft,
  bottomRight
};

// Autoresizing flags.
enum AutoresizingMask : unsigned {
  AutoresizingNone = 0,
  AutoresizingFlexibleLeftMargin = 1 << 0,
  AutoresizingFlexibleWidth = 1 << 1,
  AutoresizingFlexibleRightMargin = 1 << 2,
  AutoresizingFlexibleTopMargin = 1 << 3,
  AutoresizingFlexibleHeight = 1 << 4,
  AutoresizingFlexibleBottomMargin = 1 << 5,
};

// The drawing attributes of a view's layer.
struct Layer {
  double borderWidth = 0;
  Color borderColor = Color::black();
  double cornerRadius = 0;
  bool masksToBounds = false;
  Transform3D transform;
  Color shadowColor = Color::black();
  double shadowOpacity = 0;
  Size shadowOffset{0, -3};
  double shadowRadius = 3;
  // Image shown as the layer's content (drawn scaled to the bounds).
  ImagePtr contents;
  std::string name;
};

// The values a view's drawn content depends on, mixed into one key. A
// compositor keeps a view's drawn content while its key, its bounds, its
// tint, its place in device pixels and its display requests are unchanged.
class DrawingState {
 public:
  void add(double v);
  void flag(bool on) { num(on ? 1 : 0); }
  void num(long long v);
  void add(const std::string& s);
  void add(const void* p);
  void add(const Color& c);
  void add(const Font& f);
  uint64_t value() const { return h_; }

 private:
  void mix(uint64_t v);
  uint64_t h_ = 1469598103934665603ull;
};

// The place of a rectangle of content inside bounds for a content mode.
Rect rectForContentMode(ViewContentMode mode, Size content, const Rect& bounds);

class View : public Responder, public std::enable_shared_from_this<View> {
  friend class GestureRecognizer;

 public:
  View();
  explicit View(const Rect& frame);
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Geometry. The frame is in the superview's coordinates; the bounds are
  // the view's own; the centre is the frame's centre; the transform turns the
  // bounds around the centre.
  Rect frame() const;
  void setFrame(const Rect& frame);
  Rect bounds() const { return bounds_; }
  void setBounds(const Rect& bounds);
  Point center() const { return center_; }
  void setCenter(Point c);
  AffineTransform transform() const { return layer_.transform.affine(); }
  void setTransform(const AffineTransform& t);
  Layer& layer() { return layer_; }
  const Layer& layer() const { return layer_; }
  void setLayerTransform(const Transform3D& t);

  // Appearance.
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isHidden() const { return hidden_; }
  void setHidden(bool h);
  std::optional<Color> backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(std::optional<Color> c);
  bool clipsToBounds() const { return layer_.masksToBounds; }
  void setClipsToBounds(bool on) {
    layer_.masksToBounds = on;
    noteDisplayChange();
  }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool on) { opaque_ = on; }
  ViewContentMode contentMode() const { return contentMode_; }
  void setContentMode(ViewContentMode m);
  // Tint; empty inherits from the superview (the system blue at the root).
  Color tintColor() const;
  void setTintColor(std::optional<Color> c);

  // Identity.
  int tag() const { return tag_; }
  void setTag(int t) { tag_ = t; }
  std::string accessibilityIdentifier;
  std::string accessibilityLabel;
  // The class name without namespaces ("Label", "KQWBaseCom"), from RTTI.
  std::string className() const;

  // Interaction.
  bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
  void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
  bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
  void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
  bool isExclusiveTouch() const { return exclusiveTouch_; }
  void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }

  // The tree. A view is owned by its superview; superview and window are
  // not owned.
  View* superview() const { return superview_; }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  virtual Window* window() const;
  // Adding a view that has another superview moves it. Adding an ancestor is
  // refused.
  void addSubview(const std::shared_ptr<View>& v);
  void insertSubview_atIndex(const std::shared_ptr<View>& v, size_t index);
  void insertSubview_aboveSubview(const std::shared_ptr<View>& v, const View* sibling);
  void insertSubview_belowSubview(const std::shared_ptr<View>& v, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* v);
  void sendSubviewToBack(const View* v);
  void exchangeSubviewAtIndex_withSubviewAtIndex(size_t a, size_t b);
  bool isDescendantOfView(const View* v) const;
  // This view or the first descendant (depth first) with the tag, or null.
  View* viewWithTag(int tag);
  std::shared_ptr<View> viewWithTagShared(int tag);
  template <class T>
  T* viewWithTagAs(int tag) { return dynamic_cast<T*>(viewWithTag(tag)); }

  // Hooks of the tree.
  virtual void willMoveToSuperview(View* newSuperview) {}
  virtual void didMoveToSuperview() {}
  virtual void willMoveToWindow(Window* newWindow) {}
  virtual void didMoveToWindow() {}
  virtual void didAddSubview(View* v) {}
  virtual void willRemoveSubview(View* v) {}

  // Coordinates. A null view means the window (the root of the tree).
  Point convertPoint_toView(Point p, const View* v) const;
  Point convertPoint_fromView(Point p, const View* v) const;
  Rect convertRect_toView(const Rect& r, const View* v) const;
  Rect convertRect_fromView(const Rect& r, const View* v) const;

  // Hit-testing: the deepest visible, interactive view containing the point
  // (in this view's coordinates), the frontmost first. Hidden views, views
  // with alpha below 0.01 and views with interaction off are skipped with
  // their subviews.
  virtual View* hitTest_withEvent(Point p, const Event* event);
  virtual bool pointInside_withEvent(Point p, const Event* event) const;

  // Layout.
  void setNeedsLayout();
  bool needsLayout() const { return needsLayout_; }
  // Lays out this view and its subtree where needed.
  void layoutIfNeeded();
  virtual void layoutSubviews() {}
  virtual Size sizeThatFits(Size size) const { return bounds_.size; }
  void sizeToFit();
  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned m) { autoresizingMask_ = m; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

  // Constraints held by this view (between it and its subviews or among
  // its subviews), applied before layoutSubviews.
  const std::vector<LayoutConstraintPtr>& constraints() const { return constraints_; }
  void addConstraint(LayoutConstraintPtr c);
  void addConstraints(const std::vector<LayoutConstraintPtr>& cs);
  void removeConstraint(const LayoutConstraint* c);

  // Drawing. drawRect draws the view's own content with currentContext();
  // it runs whenever the view is drawn (snapshots).
  void setNeedsDisplay();
  void setNeedsDisplayInRect(const Rect& r) { setNeedsDisplay(); }
  bool needsDisplay() const { return needsDisplay_; }
  virtual void drawRect(const Rect& rect) {}
  // Draws the content of this view (not its background, border or subviews)
  // into a snapshot, in bounds coordinates. The default makes `ctx` current
  // and calls drawRect. A view with pixels of its own (a GL view) overrides
  // this to draw them, e.g. with ctx.drawImage(pixels, bounds()).
  virtual void drawContentIntoSnapshot(GraphicsContext& ctx);
  // Number of times drawRect ran (tests).
  int drawCount() const { return drawCount_; }
  // Moved by every setNeedsDisplay: content drawn before it is stale.
  uint64_t contentVersion() const { return contentVersion_; }
  // Adds to s every value drawContentIntoSnapshot reads that can change
  // without setNeedsDisplay (public fields, state kept by the superclass).
  // Overrides add their own after the superclass's.
  virtual void addDrawingState(DrawingState& s) const;
  // False for a view whose pixels change on their own (GL, a web page): a
  // compositor draws its content on every frame instead of keeping it.
  virtual bool keepsDrawnContent() const { return true; }
  // True when drawContentIntoSnapshot draws inside the bounds only (a
  // compositor need not find where content it draws on every update lies).
  virtual bool drawsInsideBounds() const { return false; }
  // A number given to no other view of the process (tells a view apart
  // from a later one at the same address).
  uint64_t drawingIdentity() const { return identity_; }
  // A count moved by every change that can alter what a window shows
  // (geometry, appearance, the tree, layout or display requested). A window
  // on a display repaints when it has moved. Main thread.
  static uint64_t displayGeneration();
  static void noteDisplayChange();

  // Gestures.
  void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
  void removeGestureRecognizer(const GestureRecognizer* g);
  const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
    return gestures_;
  }

  // Asked before a recogniser attached to this view begins.
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer& g) { return true; }
  // True for controls: single-tap recognisers of ancestors do not take
  // their touches.
  virtual bool blocksAncestorTaps() const { return false; }

  // Ends editing in this subtree (resigns a first responder inside it).
  bool endEditing(bool force);

  // Responder.
  Responder* nextResponder() const override;
  // The controller whose view this is (not owned; set by the controller).
  ViewController* owningViewController() const { return controller_; }
  void setOwningViewController(ViewController* vc) { controller_ = vc; }

  // Animations (recorded and completed by the clock; see animation.h).
  static void animateWithDuration_animations(double duration, std::function<void()> animations);
  static void animateWithDuration_animations_completion(double duration,
                                                        std::function<void()> animations,
                                                        std::function<void(bool)> completion);
  static void animateWithDuration_delay_options_animations_completion(
      double duration, double delay, unsigned options, std::function<void()> animations,
      std::function<void(bool)> completion);

 protected:
  // Records a change of an animatable property inside an animation block.
  void noteAnimatableChange(const char* key);
  // The frame changed size: autoresize subviews and lay out again.
  virtual void boundsSizeChanged(Size oldSize);

 private:
  friend class Window;
  void setWindowRecursive(Window* w);
  void detachChild(View* v);
  void autoresizeSubview(View* v, Size oldSize, Size newSize);
  AffineTransform toSuperviewTransform() const;
  AffineTransform toRootTransform() const;

  Rect bounds_;
  Point center_;
  Layer layer_;
  double alpha_ = 1;
  bool hidden_ = false;
  std::optional<Color> backgroundColor_;
  std::optional<Color> tintColor_;
  bool opaque_ = true;
  ViewContentMode contentMode_ = ViewContentMode::scaleToFill;
  int tag_ = 0;
  bool userInteractionEnabled_ = true;
  bool multipleTouchEnabled_ = false;
  bool exclusiveTouch_ = false;
  bool needsLayout_ = true;
  bool needsDisplay_ = true;
  bool autoresizesSubviews_ = true;
  unsigned autoresizingMask_ = AutoresizingNone;
  int drawCount_ = 0;
  uint64_t contentVersion_ = 0;
  uint64_t identity_;
  View* superview_ = nullptr;
  Window* window_ = nullptr;
  ViewController* controller_ = nullptr;
  std::vector<std::shared_ptr<View>> subviews_;
  std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
  std::vector<LayoutConstraintPtr> constraints_;
};

using ViewPtr = std::shared_ptr<View>;

}  // namespace platform::ui
