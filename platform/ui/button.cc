/*
 * Keeps a title, a title colour, an image and a background per control state and shows those of
 * the current state. Setters and state changes all lead to refresh, which looks the values up,
 * puts them into the label and the image view and asks for layout and drawing. layoutSubviews then
 * places the two side by side, while the background is no subview but is painted by drawRect.
 * addDrawingState has to cover whatever drawRect depends on.
 */
#include "platform/ui/button.h"

#include <algorithm>

namespace platform::ui {

Button::Button() : Button(Rect()) {}

// The label and the image view are created here but not added: refresh makes each a subview once
// it has something to show.
Button::Button(const Rect& frame) : Control(frame) {
  setOpaque(false);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFontOfSize(15));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setTextAlignment(TextAlignment::center);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ViewContentMode::center);
  // Gives the normal state a colour from the start, so the lookup of a title colour finds one for
  // any state.
  titleColors_[ControlStateNormal] = Color::whiteColor();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto b = std::make_shared<Button>();
  b->setButtonType(type);
  return b;
}

void Button::setButtonType(ButtonType type) {
  type_ = type;
  // A custom button keeps the colours it has. Other types overwrite the normal, highlighted and
  // disabled ones, so colours of one's own must be set after this call.
  if (type != ButtonType::custom) {
    titleColors_[ControlStateNormal] = Color::tint();
    titleColors_[ControlStateHighlighted] = Color::tint().withAlpha(0.2);
    titleColors_[ControlStateDisabled] = Color::white(0.5, 0.5);
  }
  refresh();
}

// The value for a state: the exact entry, then the selected one for selected plus highlighted,
// then the normal one, then dflt. With entries for normal and selected, a highlighted button gets
// the normal value and a selected, highlighted one the selected value. States are bit masks; other
// combinations go straight to normal.
template <class M, class V>
static auto lookup(const M& m, unsigned state, const V& dflt) -> V {
  auto it = m.find(state);
  if (it != m.end()) return it->second;
  // Selected and highlighted together fall back to selected.
  if (state == (ControlStateSelected | ControlStateHighlighted)) {
    it = m.find(ControlStateSelected);
    if (it != m.end()) return it->second;
  }
  it = m.find(ControlStateNormal);
  return it != m.end() ? it->second : dflt;
}

// An empty title is stored as a real entry, so that state shows no title instead of falling back
// to the normal one.
void Button::setTitle_forState(const std::string& t, unsigned s) { titles_[s] = t; refresh(); }
void Button::setTitleColor_forState(const Color& c, unsigned s) { titleColors_[s] = c; refresh(); }
void Button::setImage_forState(ImagePtr i, unsigned s) {
  // Null removes the entry rather than storing it, so the state falls back to the normal image
  // again.
  if (i) images_[s] = std::move(i); else images_.erase(s);
  refresh();
}
void Button::setBackgroundImage_forState(ImagePtr i, unsigned s) {
  if (i) backgrounds_[s] = std::move(i); else backgrounds_.erase(s);
  refresh();
}

std::string Button::titleForState(unsigned s) const { return lookup(titles_, s, std::string()); }
Color Button::titleColorForState(unsigned s) const {
  return lookup(titleColors_, s, Color::whiteColor());
}
ImagePtr Button::imageForState(unsigned s) const { return lookup(images_, s, ImagePtr()); }
ImagePtr Button::backgroundImageForState(unsigned s) const {
  return lookup(backgrounds_, s, ImagePtr());
}

void Button::stateChanged() { refresh(); }

// Brings the subviews in line with the current state. The values go in first, because whether each
// view is attached is decided from what it then holds.
void Button::refresh() {
  unsigned s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  imageView_->setImage(imageForState(s));
  bool hasTitle = !titleLabel_->text().empty();
  bool hasImage = imageView_->image() != nullptr;
  // The superview checks avoid adding or removing a view that is already where it belongs, as this
  // runs on every state change.
  if (hasTitle && titleLabel_->superview() != this) addSubview(titleLabel_);
  if (!hasTitle && titleLabel_->superview() == this) titleLabel_->removeFromSuperview();
  // Index 0 puts the image behind the title, which matters when insets make them overlap.
  if (hasImage && imageView_->superview() != this) insertSubview_atIndex(imageView_, 0);
  if (!hasImage && imageView_->superview() == this) imageView_->removeFromSuperview();
  setNeedsLayout();
  setNeedsDisplay();
}

// Widths add up and the taller part sets the height; the size passed in is ignored. A title of 40
// by 18 beside an image of 20 by 20 without insets gives 60 by 20, or 60 by 30 for a system
// button.
Size Button::sizeThatFits(Size) const {
  Size t = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
  Size i = imageView_->image() ? imageView_->image()->size() : Size{};
  double w = t.width + i.width + contentEdgeInsets.left + contentEdgeInsets.right;
  double h = std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
  if (type_ == ButtonType::system) h = std::max(h, 30.0);
  return {w, h};
}

// The image and the title sit side by side, the pair aligned in the content
// rect. Each one's edge insets shift and bound the rect it is placed in (an
// inset of -w beside the other moves it over the other's place), as the
// usual "icon above its name" insets expect; a title narrower than its rect
// shows whole.
void Button::layoutSubviews() {
  Rect content = bounds().inset(contentEdgeInsets);
  bool hasTitle = !titleLabel_->text().empty();
  Size t = hasTitle ? titleLabel_->sizeThatFits({0, 0}) : Size{};
  Size i = imageView_->image() ? imageView_->image()->size() : Size{};
  Rect imageArea = content.inset(imageEdgeInsets);
  Rect titleArea = content.inset(titleEdgeInsets);
  // An image inset to a smaller place is made to fit it.
  if (imageEdgeInsets.top || imageEdgeInsets.left || imageEdgeInsets.bottom || imageEdgeInsets.right) {
    i.width = std::min(i.width, std::max(0.0, imageArea.width()));
    i.height = std::min(i.height, std::max(0.0, imageArea.height()));
  }
  // The image keeps its width and the title gives way: in an area 100 wide an image of 30 leaves
  // at most 70, and never less than 0.
  t.width = std::min(t.width, std::max(0.0, titleArea.width() - i.width));
  double total = t.width + i.width;
  // Left edge of the image and title pair within an area. For a pair 60 wide in an area of 100
  // this is 0 on the left, 40 on the right and 20 centred; fill also takes the centred value.
  auto start = [&](const Rect& area) {
    switch (contentHorizontalAlignment) {
      case ControlContentHorizontalAlignment::left: return area.x();
      case ControlContentHorizontalAlignment::right: return area.maxX() - total;
      default: return area.x() + (area.width() - total) / 2;
    }
  };
  auto vpos = [&](const Rect& area, double h) {
    switch (contentVerticalAlignment) {
      case ControlContentVerticalAlignment::top: return area.y();
      case ControlContentVerticalAlignment::bottom: return area.maxY() - h;
      default: return area.y() + (area.height() - h) / 2;
    }
  };
  if (imageView_->image()) {
    double x = start(imageArea);
    // The image stays inside its place when the pair is wider than it.
    if (i.width <= imageArea.width()) x = std::clamp(x, imageArea.x(), imageArea.maxX() - i.width);
    imageView_->setFrame(Rect(x, vpos(imageArea, i.height), i.width, i.height));
  }
  if (hasTitle) {
    // The title starts where the image's width ends, measured in its own area. With a content
    // width of 100, an image of 20, a title of 40 and a left title inset of -20, the area starts
    // at -20 and is 120 wide: -20 + 30 + 20 = 30, which centres the title in the button.
    Rect r(start(titleArea) + i.width, vpos(titleArea, t.height), t.width, t.height);
    if (contentHorizontalAlignment == ControlContentHorizontalAlignment::fill)
      r = Rect(titleArea.x() + i.width, r.y(), std::max(0.0, titleArea.width() - i.width), t.height);
    titleLabel_->setFrame(r);
  }
}

void Button::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  ImagePtr bg = currentBackgroundImage();
  if (!ctx || !bg) return;
  ctx->drawImage(*bg, bounds(), isHighlighted() && adjustsImageWhenHighlighted ? 0.7 : 1);
}

// Records the same two inputs drawRect uses, the background image and whether it is dimmed. The
// image counts by its pointer, so a different image object is a different state.
void Button::addDrawingState(DrawingState& s) const {
  Control::addDrawingState(s);
  s.add(static_cast<const void*>(currentBackgroundImage().get()));
  s.flag(isHighlighted() && adjustsImageWhenHighlighted);
}

}  // namespace platform::ui
