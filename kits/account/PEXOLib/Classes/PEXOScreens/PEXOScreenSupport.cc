#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOScreenSupport.h"

#include <cstdlib>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"

namespace ui = platform::ui;

namespace PEXOScreenSupport {

std::shared_ptr<ui::Image> image2x(const std::string& name) {
  std::string path = platform::foundation::Bundle::main()->pathForResource_ofType(name + "@2x", "png");
  return path.empty() ? nullptr : ui::Image::fromFile(path);
}

int compareVersions(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    long x = 0, y = 0;
    while (i < a.size() && a[i] != '.') x = x * 10 + (std::isdigit(static_cast<unsigned char>(a[i])) ? a[i] - '0' : 0), ++i;
    while (j < b.size() && b[j] != '.') y = y * 10 + (std::isdigit(static_cast<unsigned char>(b[j])) ? b[j] - '0' : 0), ++j;
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  return 0;
}

bool systemVersionFrom7() {
  return compareVersions(platform::device::DeviceProfile::current().systemVersion, "7.0") >= 0;
}

PEXONavBar::PEXONavBar(double y, const std::string& title, std::function<void()> back)
    : ui::View(ui::Rect(0, y, 320, 44)) {
  auto background = std::make_shared<ui::ImageView>(image2x("file_tital_bj"));
  background->setFrame(ui::Rect(0, 0, 320, 44));
  addSubview(background);
  title_ = std::make_shared<ui::Label>(ui::Rect(70, 0, 180, 44));
  title_->setText(title);
  title_->setFont(ui::Font::boldSystemFontOfSize(17));
  title_->setTextColor(ui::Color::white(1));
  title_->setTextAlignment(ui::TextAlignment::center);
  addSubview(title_);
  back_ = ui::Button::buttonWithType(ui::ButtonType::custom);
  back_->setFrame(ui::Rect(10, 10, 50, 29));
  back_->setBackgroundColor(ui::Color::clear());
  if (auto normal = image2x("file_tital_back_but"))
    back_->setBackgroundImage_forState(normal->stretchableImageWithLeftCapWidth_topCapHeight(0, 0),
                                       ui::ControlStateNormal);
  if (auto pressed = image2x("file_tital_back_but_press"))
    back_->setBackgroundImage_forState(pressed->stretchableImageWithLeftCapWidth_topCapHeight(0, 0),
                                       ui::ControlStateHighlighted);
  back_->setTitle_forState("返回", ui::ControlStateNormal);
  back_->setTitleColor_forState(ui::Color::white(1), ui::ControlStateNormal);
  back_->titleLabel()->setFont(ui::Font::fontWithName_size("STHeitiSC-Medium", 13));
  back_->titleEdgeInsets = ui::EdgeInsets{0, 5, 0, 0};
  back_->addTarget_action_forControlEvents(
      this, [back = std::move(back)](ui::Control&, unsigned) {
        if (back) back();
      },
      ui::ControlEventTouchUpInside);
  addSubview(back_);
}

std::shared_ptr<ui::ImageView> notFoundView(const ui::Rect& bounds) {
  auto image = image2x("pexo_404");
  auto view = std::make_shared<ui::ImageView>(image);
  double w = image ? image->size().width : 0, h = image ? image->size().height : 0;
  view->setFrame(ui::Rect((bounds.size.width - w) * 0.5, (bounds.size.height - h) * 0.5, w, h));
  view->setHidden(true);
  return view;
}

}  // namespace PEXOScreenSupport
