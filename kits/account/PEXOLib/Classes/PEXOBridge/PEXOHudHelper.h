// The account kit's one progress display: at most one overlay at a time, with
// a caption, an optional image and an optional activity indicator, over a
// given view. A timed overlay hides only while its caption is still shown.
// The shared instance may be asked for on any thread; show and hide on main.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/alert.h"
#include "platform/ui/image.h"

class PEXOHudHelper {
 public:
  static std::shared_ptr<PEXOHudHelper> getInstance();

  // seconds > 0 hides after that time; 0 keeps it until hideHud.
  void showHudOnView_caption_image_acitivity_autoHideTime(platform::ui::View* view,
                                                         const std::optional<std::string>& caption,
                                                         std::shared_ptr<platform::ui::Image> image, bool activity,
                                                         double seconds);
  void hideHud();

  platform::ui::ProgressHUD* hud() const { return hud_.get(); }
  const std::optional<std::string>& showingCaption() const { return showingCaption_; }

 private:
  void hideHudTime(const std::optional<std::string>& caption);
  std::shared_ptr<platform::ui::ProgressHUD> hud_;
  std::optional<std::string> showingCaption_;
};
