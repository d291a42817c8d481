// A button: title, title colour, image and background image per state.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace platform::ui {

enum class ButtonType { custom, system, detailDisclosure, infoLight, infoDark, contactAdd };

class Button : public Control {
 public:
  Button();
  explicit Button(const Rect& frame);
  static std::shared_ptr<Button> buttonWithType(ButtonType type);
  ButtonType buttonType() const { return type_; }

  // Per state: a value for the exact state, else the normal state's.
  void setTitle_forState(const std::string& title, unsigned state);
  void setTitleColor_forState(const Color& color, unsigned state);
  void setImage_forState(ImagePtr image, unsigned state);
  void setBackgroundImage_forState(ImagePtr image, unsigned state);
  std::string titleForState(unsigned state) const;
  Color titleColorForState(unsigned state) const;
  ImagePtr imageForState(unsigned state) const;
  ImagePtr backgroundImageForState(unsigned state) const;
  std::string currentTitle() const { return titleForState(state()); }
  Color currentTitleColor() const { return titleColorForState(state()); }
  ImagePtr currentImage() const { return imageForState(state()); }
  ImagePtr currentBackgroundImage() const { return backgroundImageForState(state()); }

  // The title and image subviews (created with the button).
  Label* titleLabel() const { return titleLabel_.get(); }
  ImageView* imageView() const { return imageView_.get(); }

  EdgeInsets contentEdgeInsets;
  EdgeInsets titleEdgeInsets;
  EdgeInsets imageEdgeInsets;
  bool adjustsImageWhenHighlighted = true;
  bool showsTouchWhenHighlighted = false;

  Size sizeThatFits(Size size) const override;
  void layoutSubviews() override;
  void drawRect(const Rect& rect) override;
  void addDrawingState(DrawingState& s) const override;

 protected:
  void stateChanged() override;
  // What buttonWithType does to a new button (for the factories of subclasses).
  void setButtonType(ButtonType type);

 private:
  void refresh();
  ButtonType type_ = ButtonType::custom;
  std::map<unsigned, std::string> titles_;
  std::map<unsigned, Color> titleColors_;
  std::map<unsigned, ImagePtr> images_;
  std::map<unsigned, ImagePtr> backgrounds_;
  std::shared_ptr<Label> titleLabel_;
  std::shared_ptr<ImageView> imageView_;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace platform::ui
