// The public annotation view: an image on the map for an annotation, with
// selection, an optional callout, tap and drag handling that report through
// the kit's notification centre; the pin view in three colours; the callout
// bubble with its accessory views. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/gesture.h"
#include "platform/ui/image.h"
#include "platform/ui/view.h"

class KMKShape;
class PaopaoButton;

// Drag states of an annotation view.
enum KMKAnnotationViewDragState : uint64_t {
  KMKAnnotationViewDragStateNone = 0,
  KMKAnnotationViewDragStateStarting = 1,
  KMKAnnotationViewDragStateDragging = 2,
  KMKAnnotationViewDragStateCanceling = 3,
  KMKAnnotationViewDragStateEnding = 4,
};

// The receiver of a tap on a callout's content.
class KMKActionPaopaoViewDelegate {
 public:
  virtual ~KMKActionPaopaoViewDelegate() = default;
  virtual void onMoreButtonClicked() = 0;
};

// The callout: a bubble sized to its texts between optional accessory
// views, or a caller's view.
class KMKActionPaopaoView : public platform::ui::View {
 public:
  KMKActionPaopaoView();
  KMKActionPaopaoView(std::shared_ptr<platform::ui::View> left, std::shared_ptr<platform::ui::View> right);
  // A caller's view as the content; without one, an empty bubble.
  static std::shared_ptr<KMKActionPaopaoView> initWithCustomView(const std::shared_ptr<platform::ui::View>& view);
  ~KMKActionPaopaoView() override;

  static std::string middlePaopaoLeftImage() { return "icon_paopao_middle_left"; }
  static std::string middlePaopaoLeftHighlightedImage() { return "icon_paopao_middle_left_highlighted"; }
  static platform::ui::Rect middlePaopaoLeftImageStretchRect() { return platform::ui::Rect(10, 0, 0, 0); }
  static std::string middlePaopaoRightImage() { return "icon_paopao_middle_right"; }
  static std::string middlePaopaoRightHighlightedImage() { return "icon_paopao_middle_right_highlighted"; }
  static platform::ui::Rect middlePaopaoRightImageStretchRect() { return platform::ui::Rect(9, 0, 0, 0); }

  // Sizes the bubble to the texts within 300 points less the accessories'
  // reserves (35 for a view wider than 32, else its width + 3) and lays out
  // the accessories beside it.
  void setText_andDetailText(const std::string& text, const std::optional<std::string>& detail);
  // The middle of the bottom edge at `p`.
  void showAtPoint(platform::ui::Point p);
  void onClickContentButton();

  const std::shared_ptr<PaopaoButton>& paopaoButton() const { return paopaoButton_; }
  bool getIsCustom() const { return isCustom_; }
  void setIsCustom(bool on) { isCustom_ = on; }
  const std::shared_ptr<platform::ui::View>& leftView() const { return leftView_; }
  const std::shared_ptr<platform::ui::View>& rightView() const { return rightView_; }
  int32_t leftViewRightViewWidth() const { return leftViewRightViewWidth_; }
  // Not owned.
  std::shared_ptr<KMKActionPaopaoViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<KMKActionPaopaoViewDelegate>& d) { delegate_ = d; }

 private:
  void initPaopaoButton();
  void adjustLeftRightPaopaos_rightWidth(double left, double right);

  bool isCustom_ = false;
  std::shared_ptr<PaopaoButton> paopaoButton_;
  std::shared_ptr<platform::ui::View> leftView_, rightView_;
  int32_t leftViewRightViewWidth_ = 0;
  std::weak_ptr<KMKActionPaopaoViewDelegate> delegate_;
};

// The annotation view's properties.
class KMKAnnotationViewInternal {
 public:
  std::shared_ptr<KMKShape> annotation;
  std::string reuseIdentifier;
  platform::ui::ImagePtr image;
  platform::ui::Point centerOffset;
  platform::ui::Point calloutOffset;
  bool enabled = true;
  bool highlighted = false;
  bool selected = false;
  bool canShowCallout = true;
  std::shared_ptr<platform::ui::View> leftCalloutAccessoryView;
  std::shared_ptr<platform::ui::View> rightCalloutAccessoryView;
  std::shared_ptr<platform::ui::View> paopaoView;
  // A touch began and has not moved.
  bool singleTap = false;
  bool draggable = false;
  uint64_t dragState = KMKAnnotationViewDragStateNone;
  // The owning map view's glue view (not owned).
  std::weak_ptr<platform::ui::View> mapView;

  bool isSingleTap() const { return singleTap; }
  void setSingleTap(bool on) { singleTap = on; }
};

class KMKAnnotationView : public platform::ui::View {
 public:
  KMKAnnotationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier);
  ~KMKAnnotationView() override;

  const std::shared_ptr<KMKShape>& annotation() const { return internal_.annotation; }
  void setAnnotation(std::shared_ptr<KMKShape> a) { internal_.annotation = std::move(a); }
  const std::string& reuseIdentifier() const { return internal_.reuseIdentifier; }
  const platform::ui::ImagePtr& image() const { return internal_.image; }
  // Sizes the view to the image (pixels over the screen scale), keeping the
  // point it marks; no image gives a zero frame.
  void setImage(platform::ui::ImagePtr image);
  platform::ui::Point centerOffset() const { return internal_.centerOffset; }
  void setCenterOffset(platform::ui::Point p) { internal_.centerOffset = p; }
  platform::ui::Point calloutOffset() const { return internal_.calloutOffset; }
  void setCalloutOffset(platform::ui::Point p) { internal_.calloutOffset = p; }
  bool isEnabled() const { return internal_.enabled; }
  void setEnabled(bool on) { internal_.enabled = on; }
  bool isHighlighted() const { return internal_.highlighted; }
  void setHighlighted(bool on) { internal_.highlighted = on; }
  bool isSelected() const { return internal_.selected; }
  void setSelected(bool on) { internal_.selected = on; }
  void setSelected_animated(bool on, bool) { internal_.selected = on; }
  bool canShowCallout() const { return internal_.canShowCallout; }
  void setCanShowCallout(bool on) { internal_.canShowCallout = on; }
  const std::shared_ptr<platform::ui::View>& leftCalloutAccessoryView() const {
    return internal_.leftCalloutAccessoryView;
  }
  void setLeftCalloutAccessoryView(std::shared_ptr<platform::ui::View> v) {
    internal_.leftCalloutAccessoryView = std::move(v);
  }
  const std::shared_ptr<platform::ui::View>& rightCalloutAccessoryView() const {
    return internal_.rightCalloutAccessoryView;
  }
  void setRightCalloutAccessoryView(std::shared_ptr<platform::ui::View> v) {
    internal_.rightCalloutAccessoryView = std::move(v);
  }
  bool isDraggable() const { return internal_.draggable; }
  // On: one pan recogniser of exactly one touch drags the view; off removes it.
  void setDraggable(bool on);
  uint64_t dragState() const { return internal_.dragState; }
  void setDragState(uint64_t s) { internal_.dragState = s; }
  void setDragState_animated(uint64_t s, bool) { internal_.dragState = s; }
  // The callout currently kept, or null.
  const std::shared_ptr<platform::ui::View>& paopaoView() const { return internal_.paopaoView; }
  void setPaopaoView(std::shared_ptr<platform::ui::View> v) { internal_.paopaoView = std::move(v); }
  bool isEnabled3D() const { return enabled3D_; }
  void setEnabled3D(bool on) { enabled3D_ = on; }
  platform::ui::Point originPt() const { return originPt_; }
  KMKAnnotationViewInternal& internal() { return internal_; }
  const KMKAnnotationViewInternal& internal() const { return internal_; }

  // Also keeps the origin in originPt.
  void setFrame(const platform::ui::Rect& frame);
  void drawRect(const platform::ui::Rect& rect) override;
  // Forgets the annotation, the selection and the callout.
  virtual void prepareForReuse();
  // Tilts and turns the view with the map (degrees).
  void update3DView_overlook(float rotation, float overlook);

  // An enabled, unselected view asks the map view to select it, then plays
  // the callout's pop-up animation.
  virtual void handleSingleTap();
  void handleSingleDrag(platform::ui::PanGestureRecognizer& pan);

  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& e) override;
  void touchesMoved_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& e) override;
  void touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& e) override;
  void touchesCancelled_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& e) override;
  // An enabled view takes its taps: the map below it hears no tap of its
  // own (which would close the callout the tap opened), nor do the taps of
  // the views around the map.
  bool blocksAncestorTaps() const override { return internal_.enabled; }

 private:
  // Touches go on to the views below unless the view is dragged.
  bool KeepsTouches() const { return internal_.draggable && internal_.enabled; }
  void MoveBy(platform::ui::Point d);

  KMKAnnotationViewInternal internal_;
  bool enabled3D_ = false;
  platform::ui::Point originPt_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> drag_;
};

// A pin in red, green or purple whose bottom centre marks the coordinate.
class KMKPinAnnotationView : public KMKAnnotationView {
 public:
  enum : uint64_t { KMKPinAnnotationColorRed = 0, KMKPinAnnotationColorGreen = 1, KMKPinAnnotationColorPurple = 2 };
  KMKPinAnnotationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier);
  uint64_t pinColor() const { return pinColor_; }
  // Other values than the three colours change nothing.
  void setPinColor(uint64_t color);
  bool animatesDrop() const { return animatesDrop_; }
  void setAnimatesDrop(bool on) { animatesDrop_ = on; }

 private:
  uint64_t pinColor_ = KMKPinAnnotationColorRed;
  bool animatesDrop_ = false;
};
