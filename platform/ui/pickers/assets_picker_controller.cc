/*
 * Turns taps on the library's tiles into an ordered list of indexes and hands the matching assets
 * to the delegate. The library is read once, and tiles and selection both index that one list. A
 * tap changes the selection, then refreshSelection copies it to the tiles and the bar. Finishing
 * and cancelling report to the delegate first and close afterwards.
 */
#include "platform/ui/pickers/assets_picker_controller.h"

#include <algorithm>

#include "platform/ui/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/window.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

AssetsPickerController::AssetsPickerController() = default;

const std::vector<LibraryAssetPtr>& AssetsPickerController::assets() {
  // A flag rather than a test for emptiness, so an empty library is not read again. Changing
  // assetsFilter after the first call has no effect.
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
    refreshSelection();
    return true;
  }
  // Deselecting was handled above, so a full selection can still shrink. With a maximum of 2 and
  // two selected, a tap on a third returns false.
  if (maximumNumberOfSelection > 0 && selected_.size() >= maximumNumberOfSelection) return false;
  selected_.push_back(index);
  refreshSelection();
  // Holds the picker alive should the delegate drop its last other reference during the call.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->assetsPickerController_didSelectAsset(*this, *assets_[index]);
  return true;
}

void AssetsPickerController::finishPicking() {
  std::vector<LibraryAssetPtr> picked;
  // Taps on 5, 2, 5, 7 leave 2, 7, and the assets are reported in that order.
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

bool AssetsPickerController::accessibilityPerformEscape() {
  cancel();
  return true;
}

// May run before the view loads, when there are no tiles and no bar; loadView calls it again at
// its end to show selections made earlier.
void AssetsPickerController::refreshSelection() {
  for (auto& t : tiles_)
    t->setChecked(std::find(selected_.begin(), selected_.end(), t->index()) != selected_.end());
  if (bar_ && bar_->rightButton()) {
    bar_->rightButton()->setEnabled(!selected_.empty());
    bar_->rightButton()->setTitle_forState(
        selected_.empty() ? systemText("Done") : systemText("Done") + " (" + std::to_string(selected_.size()) + ")", ControlStateNormal);
  }
}

void AssetsPickerController::loadView() {
  Rect screen = Screen::bounds();
  auto root = std::make_shared<View>(Rect{0, 0, screen.width(), screen.height()});
  root->setBackgroundColor(Color::white(1));
  // The picker owns these views, so a strong pointer in their callbacks would form a cycle.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto self = [weak]() { return std::static_pointer_cast<AssetsPickerController>(weak.lock()); };
  tiles_.clear();
  auto grid = makeLibraryGrid(
      Rect{0, kPickerBarHeight, screen.width(), screen.height() - kPickerBarHeight}, assets(),
      [self](size_t i) {
        if (auto p = self()) p->toggleAssetAtIndex(i);
      },
      &tiles_);
  grid->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  root->addSubview(grid);
  bar_ = std::make_shared<PickerBar>(
      screen.width(), systemText("Photos"), systemText("Cancel"),
      [self] {
        if (auto p = self()) p->cancel();
      },
      "Done",
      [self] {
        if (auto p = self()) p->finishPicking();
      });
  root->addSubview(bar_);
  setView(root);
  refreshSelection();
}

}  // namespace platform::ui
