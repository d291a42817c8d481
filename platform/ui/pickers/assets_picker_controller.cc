#include "platform/ui/pickers/assets_picker_controller.h"

#include <algorithm>

#include "platform/ui/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"

namespace platform::ui {

AssetsPickerController::AssetsPickerController() = default;

const std::vector<LibraryAssetPtr>& AssetsPickerController::assets() {
  if (!loaded_) {
    loaded_ = true;
    for (auto& a : media::libraryAssets(assetsFilter)) assets_.push_back(std::make_shared<LibraryAsset>(std::move(a)));
  }
  return assets_;
}

bool AssetsPickerController::toggleAssetAtIndex(size_t index) {
  if (index >= assets().size()) return false;
  auto it = std::find(selected_.begin(), selected_.end(), index);
  if (it != selected_.end()) {
    selected_.erase(it);
    return true;
  }
  if (maximumNumberOfSelection > 0 && selected_.size() >= maximumNumberOfSelection) return false;
  selected_.push_back(index);
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->assetsPickerController_didSelectAsset(*this, *assets_[index]);
  return true;
}

void AssetsPickerController::finishPicking() {
  std::vector<LibraryAssetPtr> picked;
  for (size_t i : selected_) picked.push_back(assets_[i]);
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->assetsPickerController_didFinishPickingAssets(*this, picked);
  close();
}

void AssetsPickerController::cancel() {
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->assetsPickerControllerDidCancel(*this);
  close();
}

void AssetsPickerController::close() {
  if (presentingViewController()) dismissViewControllerAnimated_completion(true);
}

void AssetsPickerController::loadView() {
  Rect screen = Screen::bounds();
  auto root = std::make_shared<View>(screen);
  root->setBackgroundColor(Color::white(1));
  double side = screen.size.width / 4;
  const auto& items = assets();
  for (size_t i = 0; i < items.size(); ++i) {
    auto tile = std::make_shared<ImageView>(
        Rect{static_cast<double>(i % 4) * side, static_cast<double>(i / 4) * side, side - 2, side - 2});
    tile->setImage(items[i]->thumbnail(static_cast<int>(side * Screen::scale())));
    tile->setTag(static_cast<int>(i));
    root->addSubview(tile);
  }
  setView(root);
}

}  // namespace platform::ui
