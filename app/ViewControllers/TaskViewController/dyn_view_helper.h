// Pop-up views of the channel task, the step page's share page and the
// user's screens, and the share link's QR code and share menu. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image.h"
#include "platform/ui/view.h"

class DynViewHelper {
 public:
  // Created once, never destroyed.
  static std::shared_ptr<DynViewHelper> shared();
  // 240 × 300 at (40, 40): a caption, the link's QR code (160) and "关闭",
  // which runs `hide`.
  std::shared_ptr<platform::ui::View> getEWMViewWithLink_andDelegate(const std::string& link, std::function<void()> hide);
  // 260 × 400: "新手问答", the text and "知道了", which runs `hide`.
  std::shared_ptr<platform::ui::View> getScoreHelpWithText_andDelegate(const std::string& text, std::function<void()> hide);
};

// The link's QR code, side × side RGBA: black modules on clear, a quiet
// margin of 3 modules; null for an empty link or a failed encoding.
platform::ui::ImagePtr KQWQRCodeImage(const std::string& link, int side);

// The share menu for the link: the description and title of the
// application, the image "cov", the eight platforms, menu style 0. The
// screens observe none of the kit's screen events: no UI delegate.
void KQWShowShareMenu(const std::string& link);

// How far a page must move up for `r` (in `field`'s coordinates) to end
// `margin` above the keyboard's frame (window coordinates): 0 when it is
// clear already or the keyboard has no height; never more than the
// keyboard's height, nor so far that the rect's top goes above `topLimit`
// (a window y).
double KQWKeyboardLift(const platform::ui::View& field, const platform::ui::Rect& r,
                       const platform::ui::Rect& keyboard, double topLimit, double margin = 5);
