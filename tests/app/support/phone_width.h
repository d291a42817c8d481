// Screens checked on phones of several widths: while a PhoneWidth lives the
// screen, the device profile and the test's window take its width; the
// earlier profile and window frame come back after.
#pragma once

#include "platform/device/device_profile.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace apptest {

inline constexpr double kPhoneWidths[] = {320, 375, 414};

class PhoneWidth {
 public:
  PhoneWidth(double width, platform::ui::Window& window, double height = 667)
      : window_(window), saved_(platform::device::DeviceProfile::current()), frame_(window.frame()) {
    platform::ui::Screen::setBounds(platform::ui::Rect(0, 0, width, height));
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.screenBounds = {0, 0, width, height};
    });
    window.setFrame(platform::ui::Rect(0, 0, width, height));
    window.layoutIfNeeded();
  }
  ~PhoneWidth() {
    platform::device::DeviceProfile::setCurrent(saved_);
    platform::ui::Screen::useDeviceProfile();
    window_.setFrame(frame_);
  }
  PhoneWidth(const PhoneWidth&) = delete;
  PhoneWidth& operator=(const PhoneWidth&) = delete;

 private:
  platform::ui::Window& window_;
  platform::device::DeviceProfile saved_;
  platform::ui::Rect frame_;
};

// How far the view's right edge stays from the right edge of `row`.
inline double rightGap(platform::ui::View& v, platform::ui::View& row) {
  const platform::ui::Rect r = v.convertRect_toView(v.bounds(), &row);
  return row.bounds().width() - (r.origin.x + r.width());
}

}  // namespace apptest
