/*
 * Loads pictures from the map's resource bundle and builds stretchable views and buttons from
 * them. A name becomes a path, then an image, then a stretchable image; a missing name, folder or
 * picture travels along as an empty path or null image instead of an error. PaopaoButton joins two
 * stretched halves into one background under a title and an optional detail line. Its constructor
 * leaves both halves at their own frames, so setText_andDetailText must run to lay the bubble out.
 */
#include "map/sdk/src/view/KMKBundle.h"

#include <cmath>
#include <filesystem>

#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/font.h"
#include "platform/ui/text_layout.h"

using platform::ui::Font;
using platform::ui::ImagePtr;
using platform::ui::ImageView;
using platform::ui::Label;
using platform::ui::Rect;

namespace {

std::optional<std::string> KitBundleFolder() {
  std::string path = platform::foundation::Bundle::main()->resourcePath() + "/mapapi.bundle";
  std::error_code ec;
  // The error_code form reports a missing or unreadable folder as false instead of throwing.
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  return path;
}

// The stretchable image, or null for an empty name or a missing picture.
ImagePtr Stretched(const std::string& name, Rect rect) {
  if (name.empty()) return nullptr;
  return StretchImageUtil::getStretchImage_stretchPoint(name, rect.origin);
}

platform::ui::Size Measure(const std::string& text, const Font& font) {
  platform::ui::TextStyle style;
  style.font = font;
  return platform::ui::measureText(text, style);
}

}  // namespace

// Only the bundle folder is checked; the returned path may name a file that does not exist.
std::optional<std::string> MapBundlePath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto folder = KitBundleFolder();
  if (!folder) return std::nullopt;
  return *folder + "/" + name;
}

std::optional<std::string> MapBundleImagePath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  bool retina = KMSDKDeviceInfo::pixelScale() > 1;
  return MapBundlePath("images/" + name + (retina ? "@2x.png" : ".png"));
}

ImagePtr BundleUtil::getImageSource(const std::string& name) {
  auto path = MapBundleImagePath(name);
  return path ? platform::ui::Image::fromFile(*path) : nullptr;
}

ImagePtr StretchImageUtil::getStretchImage_stretchPoint(const std::string& name, platform::ui::Point caps) {
  ImagePtr image = BundleUtil::getImageSource(name);
  if (!image) return nullptr;
  // The caps are cut to whole numbers: 10.7 becomes 10.
  return image->stretchableImageWithLeftCapWidth_topCapHeight(static_cast<int>(caps.x), static_cast<int>(caps.y));
}

// The rect has two separate uses: its origin gives the left and top caps, its size the wanted
// frame. A width or height of 0 or less keeps the picture's own. A rect of (10, 5, 0, 40) means
// caps 10 and 5, natural width and height 40.
std::shared_ptr<ImageView> StretchImageUtil::getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
    const std::string& name, const std::string& highlightedName, Rect rect) {
  auto view = std::make_shared<ImageView>(Stretched(name, rect));
  view->setHighlightedImage(Stretched(highlightedName, rect));
  // Takes on the picture's natural size first, which the lines below override one dimension at a
  // time.
  view->sizeToFit();
  Rect frame = view->frame();
  if (rect.size.width > 0) frame.size.width = rect.size.width;
  if (rect.size.height > 0) frame.size.height = rect.size.height;
  view->setFrame(frame);
  return view;
}

std::shared_ptr<platform::ui::Button>
StretchImageUtil::getStretchButtonWithImageName_highlightedImageName_disabledImageName_stretchByRect(
    const std::string& name, const std::string& highlightedName, const std::string& disabledName, Rect rect) {
  auto button = platform::ui::Button::buttonWithType(platform::ui::ButtonType::custom);
  ImagePtr normal = Stretched(name, rect), highlighted = Stretched(highlightedName, rect);
  button->setBackgroundImage_forState(normal, platform::ui::ControlStateNormal);
  button->setBackgroundImage_forState(highlighted, platform::ui::ControlStateHighlighted);
  button->setBackgroundImage_forState(Stretched(disabledName, rect), platform::ui::ControlStateDisabled);
  // The disabled picture never decides the size. With neither of the other two, the size is zero
  // except where the rect gives one.
  ImagePtr sizing = normal ? normal : highlighted;
  platform::ui::Size size = sizing ? sizing->size() : platform::ui::Size{};
  if (rect.size.width > 0) size.width = rect.size.width;
  if (rect.size.height > 0) size.height = rect.size.height;
  button->setFrame(Rect(button->frame().origin, size));
  return button;
}

PaopaoButton::PaopaoButton(const std::string& leftImage, const std::string& highlightedLeftImage, Rect leftStretchRect,
                           const std::string& rightImage, const std::string& highlightedRightImage,
                           Rect rightStretchRect) {
  leftImage_ = StretchImageUtil::getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
      leftImage, highlightedLeftImage, leftStretchRect);
  rightImage_ = StretchImageUtil::getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
      rightImage, highlightedRightImage, rightStretchRect);
  // The halves are added before initElements adds the labels, so the texts lie above the
  // background.
  addSubview(leftImage_);
  addSubview(rightImage_);
  initElements();
}

std::shared_ptr<PaopaoButton>
PaopaoButton::initWithLeftImage_highlightedLeftImage_leftStretchRect_andRightImage_highlightedRightImage_rightStretchRect(
    const std::string& leftImage, const std::string& highlightedLeftImage, Rect leftStretchRect,
    const std::string& rightImage, const std::string& highlightedRightImage, Rect rightStretchRect) {
  return std::make_shared<PaopaoButton>(leftImage, highlightedLeftImage, leftStretchRect, rightImage,
                                        highlightedRightImage, rightStretchRect);
}

void PaopaoButton::initElements() {
  auto grey = platform::ui::Color::rgba(59 / 255.0, 59 / 255.0, 59 / 255.0, 1);
  label_ = std::make_shared<Label>();
  // No background of their own, so the bubble's picture shows through behind the text.
  label_->setBackgroundColor(std::nullopt);
  label_->setTextColor(grey);
  label_->setFont(Font::systemFontOfSize(15));
  label_->setTextAlignment(platform::ui::TextAlignment::center);
  detailLabel_ = std::make_shared<Label>();
  detailLabel_->setBackgroundColor(std::nullopt);
  detailLabel_->setTextColor(grey);
  detailLabel_->setFont(Font::systemFontOfSize(13));
  detailLabel_->setTextAlignment(platform::ui::TextAlignment::center);
  addSubview(label_);
  addSubview(detailLabel_);
}

// Measures both texts, fits the width between the limits, places the labels and then lets
// adjustPaopaoForWidth_withLeftOffset size the halves and the button. The labels must exist
// already, as their fonts are used for measuring.
void PaopaoButton::setText_andDetailText(const std::string& text, const std::optional<std::string>& detail) {
  platform::ui::Size t = Measure(text, label_->font());
  platform::ui::Size d = detail ? Measure(*detail, detailLabel_->font()) : platform::ui::Size{};
  double c = std::max(t.width, d.width) + 2 * textPadding_;
  // The upper limit is tested first. A text too wide for it gets a label narrower than itself.
  double width = c > maxWidth ? maxWidth : std::max(c, minWidth);
  double textWidth = width - 2 * textPadding_;
  // Centres the lines as one block, rounded down to a whole point: a paopaoHeight of 50 with lines
  // of 18 and 15 would give 8.5, so 8. Without a detail its height is 0 and the title is centred
  // alone.
  float y = std::floor(static_cast<float>((paopaoHeight - (t.height + d.height)) / 2));
  label_->setFrame(Rect(textPadding_, y, textWidth, t.height));
  label_->setText(text);
  if (detail) {
    detailLabel_->setHidden(false);
    detailLabel_->setFrame(Rect(textPadding_, y + t.height, textWidth, d.height));
    detailLabel_->setText(*detail);
  } else {
    // The label keeps its old text and frame while hidden.
    detailLabel_->setHidden(true);
  }
  adjustPaopaoForWidth_withLeftOffset(width, 0);
}

void PaopaoButton::adjustPaopaoForWidth_withLeftOffset(double width, double offset) {
  // Rounded down, and the right half takes the rest, so the halves meet without a gap: a width of
  // 101 splits into 50 and 51.
  double half = std::floor(static_cast<float>(width / 2));
  double leftHeight = leftImage_->frame().size.height;
  leftImage_->setFrame(Rect(0, 0, half, leftHeight));
  rightImage_->setFrame(Rect(half, 0, width - half, rightImage_->frame().size.height));
  // The button takes its height from the left half alone and keeps its origin.
  setFrame(Rect(frame().origin.x, frame().origin.y, width, leftHeight));
  // The offset is added to where the labels are now, so repeated calls add up until
  // setText_andDetailText places them again. Zero and negative offsets move nothing.
  if (offset > 1e-5) {
    Rect l = label_->frame();
    label_->setFrame(Rect(l.origin.x + offset, l.origin.y, l.size.width, l.size.height));
    if (!detailLabel_->isHidden()) {
      Rect dl = detailLabel_->frame();
      detailLabel_->setFrame(Rect(dl.origin.x + offset, dl.origin.y, dl.size.width, dl.size.height));
    }
  }
}

// The halves are separate image views, so the state has to be handed to both, or the bubble would
// show two different pictures.
void PaopaoButton::setHighlighted(bool on) {
  Control::setHighlighted(on);
  leftImage_->setHighlighted(on);
  rightImage_->setHighlighted(on);
}
