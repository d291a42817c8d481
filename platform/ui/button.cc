#include "platform/ui/button.h"

#include <algorithm>

namespace platform::ui {

Button::Button() : Button(Rect()) {}

Button::Button(const Rect& frame) : Control(frame) {
  setOpaque(false);
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setFont(Font::systemFontOfSize(15));
  titleLabel_->setTextColor(Color::whiteColor());
  titleLabel_->setTextAlignment(TextAlignment::center);
  imageView_ = std::make_shared<ImageView>();
  imageView_->setContentMode(ViewContentMode::center);
  titleColors_[ControlStateNormal] = Color::whiteColor();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
  auto b = std::make_shared<Button>();
  b->setButtonType(type);
  return b;
}

void Button::setButtonType(ButtonType type) {
  type_ = type;
  if (type != ButtonType::custom) {
    titleColors_[ControlStateNormal] = Color::tint();
    titleColors_[ControlStateHighlighted] = Color::tint().withAlpha(0.2);
    titleColors_[ControlStateDisabled] = Color::white(0.5, 0.5);
  }
  refresh();
}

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

void Button::setTitle_forState(const std::string& t, unsigned s) { titles_[s] = t; refresh(); }
void Button::setTitleColor_forState(const Color& c, unsigned s) { titleColors_[s] = c; refresh(); }
void Button::setImage_forState(ImagePtr i, unsigned s) {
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

void Button::refresh() {
  unsigned s = state();
  titleLabel_->setText(titleForState(s));
  titleLabel_->setTextColor(titleColorForState(s));
  imageView_->setImage(imageForState(s));
  bool hasTitle = !titleLabel_->text().empty();
  bool hasImage = imageView_->image() != nullptr;
  if (hasTitle && titleLabel_->superview() != this) addSubview(titleLabel_);
  if (!hasTitle && titleLabel_->superview() == this) titleLabel_->removeFromSuperview();
  if (hasImage && imageView_->superview() != this) insertSubview_atIndex(imageView_, 0);
  if (!hasImage && imageView_->superview() == this) imageView_->removeFromSuperview();
  setNeedsLayout();
  setNeedsDisplay();
}

Size Button::sizeThatFits(Size) const {
  Size t = titleLabel_->text().empty() ? Size{} : titleLabel_->sizeThatFits({0, 0});
  Size i = imageView_->image() ? imageView_->image()->size() : Size{};
  double w = t.width + i.width + contentEdgeInsets.left + contentEdgeInsets.right;
  double h = std::max(t.height, i.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
  if (type_ == ButtonType::system) h = std::max(h, 30.0);
  return {w, h};
}

void Button::layoutSubviews() {
  Rect content = bounds().inset(contentEdgeInsets);
  bool hasTitle = !titleLabel_->text().empty();
  Size t = hasTitle ? titleLabel_->sizeThatFits({0, 0}) : Size{};
  Size i = imageView_->image() ? imageView_->image()->size() : Size{};
  t.width = std::min(t.width, std::max(0.0, content.width() - i.width));
  double total = t.width + i.width;
  double x = content.x() + (content.width() - total) / 2;
  if (contentHorizontalAlignment == ControlContentHorizontalAlignment::left) x = content.x();
  if (contentHorizontalAlignment == ControlContentHorizontalAlignment::right)
    x = content.maxX() - total;
  auto vpos = [&](double h) {
    switch (contentVerticalAlignment) {
      case ControlContentVerticalAlignment::top: return content.y();
      case ControlContentVerticalAlignment::bottom: return content.maxY() - h;
      default: return content.y() + (content.height() - h) / 2;
    }
  };
  if (imageView_->image()) {
    Rect r(x, vpos(i.height), i.width, i.height);
    imageView_->setFrame(r.inset(imageEdgeInsets));
  }
  if (hasTitle) {
    Rect r(x + i.width, vpos(t.height), t.width, t.height);
    if (contentHorizontalAlignment == ControlContentHorizontalAlignment::fill)
      r = Rect(content.x() + i.width, r.y(), content.width() - i.width, t.height);
    titleLabel_->setFrame(r.inset(titleEdgeInsets));
  }
}

void Button::drawRect(const Rect&) {
  GraphicsContext* ctx = currentContext();
  ImagePtr bg = currentBackgroundImage();
  if (!ctx || !bg) return;
  ctx->drawImage(*bg, bounds(), isHighlighted() && adjustsImageWhenHighlighted ? 0.7 : 1);
}

}  // namespace platform::ui
