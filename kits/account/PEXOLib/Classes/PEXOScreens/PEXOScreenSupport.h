// Parts shared by the kit's screens: its images, its own navigation bar with
// a back button, the page-not-found picture and the system version test.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace PEXOScreenSupport {

// The main bundle's double-resolution picture "<name>@2x.png"; null when missing.
std::shared_ptr<platform::ui::Image> image2x(const std::string& name);

// -1, 0 or 1 comparing two version texts number by number ("10.0" after "7.0").
int compareVersions(const std::string& a, const std::string& b);
// The device's system version compared with "7.0".
bool systemVersionFrom7();

// A bar of 320 x 44 at y with a background picture, a title and a back button,
// 320 points wide on any screen.
class PEXONavBar : public platform::ui::View {
 public:
  PEXONavBar(double y, const std::string& title, std::function<void()> back);
  platform::ui::Label* titleLabel() const { return title_.get(); }
  platform::ui::Button* backButton() const { return back_.get(); }
  void setTitle(const std::string& title) { title_->setText(title); }

 private:
  std::shared_ptr<platform::ui::Label> title_;
  std::shared_ptr<platform::ui::Button> back_;
};

// The page-not-found picture centred in a view of that size, hidden.
std::shared_ptr<platform::ui::ImageView> notFoundView(const platform::ui::Rect& bounds);

}  // namespace PEXOScreenSupport
