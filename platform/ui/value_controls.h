// Small controls and indicators: switch, page control, progress view and
// activity indicator.
#pragma once

#include "platform/ui/control.h"

namespace platform::ui {

// An on/off switch; a tap toggles it and sends value-changed.
class Switch : public Control {
 public:
  Switch();
  explicit Switch(const Rect& frame);
  bool isOn() const { return on_; }
  void setOn(bool on) { setOn_animated(on, false); }
  void setOn_animated(bool on, bool animated);
  std::optional<Color> onTintColor, thumbTintColor;
  Size sizeThatFits(Size) const override { return {51, 31}; }
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 protected:
  void didTapInside() override;

 private:
  bool on_ = false;
};

// Dots for pages; a tap on the left or right half moves one page and sends
// value-changed.
class PageControl : public Control {
 public:
  using Control::Control;
  long numberOfPages() const { return pages_; }
  void setNumberOfPages(long n);
  long currentPage() const { return current_; }
  void setCurrentPage(long p);
  bool hidesForSinglePage = false;
  std::optional<Color> pageIndicatorTintColor, currentPageIndicatorTintColor;
  // An outline of one point around the current dot (none when unset).
  std::optional<Color> currentPageIndicatorBorderColor;
  // Styled dots: images for the other pages and the current page.
  ImagePtr pageIndicatorImage, currentPageIndicatorImage;
  Size sizeForNumberOfPages(long n) const { return {double(n) * 16, 37}; }
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;
  void touchesEnded_withEvent(const TouchSet& t, const Event& e) override;

 private:
  long pages_ = 0, current_ = 0;
};

enum class ProgressViewStyle { defaultStyle, bar };

class ProgressView : public View {
 public:
  explicit ProgressView(const Rect& frame = Rect(0, 0, 150, 2));
  double progress() const { return progress_; }
  void setProgress_animated(double p, bool animated);
  void setProgress(double p) { setProgress_animated(p, false); }
  ProgressViewStyle progressViewStyle = ProgressViewStyle::defaultStyle;
  std::optional<Color> progressTintColor, trackTintColor;
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 private:
  double progress_ = 0;
};

enum class ActivityIndicatorViewStyle { whiteLarge, white, gray };

class ActivityIndicatorView : public View {
 public:
  explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::white);
  ActivityIndicatorViewStyle activityIndicatorViewStyle;
  bool hidesWhenStopped = true;
  std::optional<Color> color;
  void startAnimating();
  void stopAnimating();
  bool isAnimating() const { return animating_; }
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 private:
  bool animating_ = false;
};

}  // namespace platform::ui
