// The scroll view: a content size larger than the bounds, scrolled by
// moving the bounds origin (the content offset); dragging comes from its
// pan recogniser.
#pragma once

#include <memory>

#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  virtual void scrollViewDidScroll(ScrollView& s) {}
  virtual void scrollViewWillBeginDragging(ScrollView& s) {}
  virtual void scrollViewDidEndDragging_willDecelerate(ScrollView& s, bool decelerate) {}
  virtual void scrollViewWillBeginDecelerating(ScrollView& s) {}
  virtual void scrollViewDidEndDecelerating(ScrollView& s) {}
  virtual void scrollViewDidEndScrollingAnimation(ScrollView& s) {}
  virtual View* viewForZoomingInScrollView(ScrollView& s) { return nullptr; }
};

class ScrollView : public View {
 public:
  ScrollView();
  explicit ScrollView(const Rect& frame);

  Size contentSize() const { return contentSize_; }
  void setContentSize(Size s);
  Point contentOffset() const { return bounds().origin; }
  // Sends scrollViewDidScroll when the offset changes.
  void setContentOffset(Point p);
  // Animated: the offset is set and scrollViewDidEndScrollingAnimation
  // follows on the run loop.
  void setContentOffset_animated(Point p, bool animated);
  EdgeInsets contentInset() const { return contentInset_; }
  void setContentInset(EdgeInsets in);
  EdgeInsets scrollIndicatorInsets;
  void scrollRectToVisible_animated(const Rect& r, bool animated);

  bool pagingEnabled = false;
  bool bounces = true;
  bool alwaysBounceVertical = false;
  bool alwaysBounceHorizontal = false;
  bool showsHorizontalScrollIndicator = true;
  bool showsVerticalScrollIndicator = true;
  bool scrollsToTop = true;
  bool isScrollEnabled() const { return scrollEnabled_; }
  void setScrollEnabled(bool on);
  double minimumZoomScale = 1, maximumZoomScale = 1, zoomScale = 1;
  bool isDragging() const { return dragging_; }
  bool isDecelerating() const { return false; }
  // Not owned.
  ScrollViewDelegate* delegate = nullptr;

  // The largest and smallest offsets (with the insets).
  Point minimumContentOffset() const;
  Point maximumContentOffset() const;
  PanGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }
  // The pan does not begin for a movement along an axis this view cannot
  // scroll when an enclosing scroll view may take it (a horizontal strip in
  // a vertical page leaves vertical drags to the page). The outermost scroll
  // view always takes its drags, so a drag never ends as a tap.
  bool gestureRecognizerShouldBegin(GestureRecognizer& g) override;

 protected:
  // Subclasses (tables) lay out for the new offset.
  virtual void contentOffsetChanged() {}

 private:
  void handlePan(PanGestureRecognizer& g);
  Point clamp(Point p) const;
  Size contentSize_;
  EdgeInsets contentInset_;
  bool scrollEnabled_ = true;
  bool dragging_ = false;
  Point dragStart_;
  std::shared_ptr<PanGestureRecognizer> pan_;
};

}  // namespace platform::ui
