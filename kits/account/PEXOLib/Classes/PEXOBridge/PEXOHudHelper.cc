#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"

#include <mutex>

#include "platform/foundation/dispatch.h"
#include "platform/ui/image_view.h"

namespace ui = platform::ui;

std::shared_ptr<PEXOHudHelper> PEXOHudHelper::getInstance() {
  static std::mutex mu;
  static std::shared_ptr<PEXOHudHelper> instance;
  std::lock_guard lock(mu);
  if (!instance) instance = std::make_shared<PEXOHudHelper>();
  return instance;
}

void PEXOHudHelper::showHudOnView_caption_image_acitivity_autoHideTime(ui::View* view,
                                                                       const std::optional<std::string>& caption,
                                                                       std::shared_ptr<ui::Image> image,
                                                                       bool activity, double seconds) {
  hideHud();
  if (!view) return;
  showingCaption_ = caption;
  hud_ = std::make_shared<ui::ProgressHUD>(view->bounds());
  if (image) {
    hud_->customView = std::make_shared<ui::ImageView>(image);
    hud_->mode = ui::ProgressHUDMode::customView;
  } else {
    hud_->mode = activity ? ui::ProgressHUDMode::indeterminate : ui::ProgressHUDMode::text;
  }
  hud_->labelText = caption.value_or("");
  view->addSubview(hud_);
  hud_->show(true);
  if (seconds > 0) {
    std::optional<std::string> shown = caption;
    std::weak_ptr<PEXOHudHelper> weak = getInstance();
    platform::foundation::DispatchQueue::mainQueue()->after(seconds, [weak, shown] {
      if (auto self = weak.lock()) self->hideHudTime(shown);
    });
  }
}

void PEXOHudHelper::hideHudTime(const std::optional<std::string>& caption) {
  // An overlay without caption is never hidden by a timer.
  if (caption && showingCaption_ == caption) hideHud();
}

void PEXOHudHelper::hideHud() {
  showingCaption_.reset();
  if (!hud_) return;
  hud_->progress = 0;
  hud_->removeFromSuperview();
  hud_->hide(false);
  hud_.reset();
}
