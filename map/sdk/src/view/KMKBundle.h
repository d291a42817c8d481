// The kit's pictures in "mapapi.bundle", stretchable images made from them and
// the two-part callout bubble.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

// The name appended to the bundle's resource path; nullopt when the bundle
// is missing or no name is given.
std::optional<std::string> MapBundlePath(const std::string& name);
// "images/<name>@2x.png" on screens of scale above 1, else "images/<name>.png".
std::optional<std::string> MapBundleImagePath(const std::string& name);

class BundleUtil {
 public:
  static std::optional<std::string> getMyBundlePath(const std::string& name) { return MapBundleImagePath(name); }
  static platform::ui::ImagePtr getImageSource(const std::string& name);
};

class StretchImageUtil {
 public:
  static platform::ui::ImagePtr getStretchImage_stretchPoint(const std::string& name, platform::ui::Point caps);
  // Caps from the rectangle's origin; its size where positive.
  static std::shared_ptr<platform::ui::ImageView> getStretchImageViewWithImageName_highlightedImageName_stretchByRect(
      const std::string& name, const std::string& highlightedName, platform::ui::Rect rect);
  static std::shared_ptr<platform::ui::Button>
  getStretchButtonWithImageName_highlightedImageName_disabledImageName_stretchByRect(const std::string& name,
                                                                                    const std::string& highlightedName,
                                                                                    const std::string& disabledName,
                                                                                    platform::ui::Rect rect);
};

// A callout bubble of two stretchable halves with a title and an optional
// detail line, sized to its texts between a minimum and a maximum width.
class PaopaoButton : public platform::ui::Control {
 public:
  PaopaoButton(const std::string& leftImage, const std::string& highlightedLeftImage, platform::ui::Rect leftStretchRect,
               const std::string& rightImage, const std::string& highlightedRightImage,
               platform::ui::Rect rightStretchRect);
  static std::shared_ptr<PaopaoButton>
  initWithLeftImage_highlightedLeftImage_leftStretchRect_andRightImage_highlightedRightImage_rightStretchRect(
      const std::string& leftImage, const std::string& highlightedLeftImage, platform::ui::Rect leftStretchRect,
      const std::string& rightImage, const std::string& highlightedRightImage, platform::ui::Rect rightStretchRect);

  void setText_andDetailText(const std::string& text, const std::optional<std::string>& detail);
  void adjustPaopaoForWidth_withLeftOffset(double width, double offset);
  void setHighlighted(bool on) override;

  const std::shared_ptr<platform::ui::Label>& label() const { return label_; }
  const std::shared_ptr<platform::ui::Label>& detailLabel() const { return detailLabel_; }
  const std::shared_ptr<platform::ui::ImageView>& leftImage() const { return leftImage_; }
  const std::shared_ptr<platform::ui::ImageView>& rightImage() const { return rightImage_; }

  double maxWidth = 300;
  double minWidth = 86;
  double paopaoHeight = 41;

 private:
  void initElements();

  std::shared_ptr<platform::ui::ImageView> leftImage_, rightImage_;
  std::shared_ptr<platform::ui::Label> label_, detailLabel_;
  double textPadding_ = 5;
};
