// The album multi-picker over the profile's photo-library folder: the user
// selects assets (in the order of the taps) and finishes or cancels; the
// picker reports to its delegate and then closes itself. Its screen: a bar
// with "Cancel", the title and "Done" (enabled once something is
// selected), and the library's thumbnails in rows of four, a tap toggling
// one (checked while selected). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/media/photo_library.h"
#include "platform/ui/pickers/library_asset.h"
#include "platform/ui/pickers/picker_chrome.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class AssetsPickerController;

class AssetsPickerControllerDelegate {
 public:
  virtual ~AssetsPickerControllerDelegate() = default;
  virtual void assetsPickerController_didFinishPickingAssets(AssetsPickerController& picker,
                                                            const std::vector<LibraryAssetPtr>& assets) {}
  virtual void assetsPickerControllerDidCancel(AssetsPickerController& picker) {}
  // Told of each selection.
  virtual void assetsPickerController_didSelectAsset(AssetsPickerController& picker, const LibraryAsset& asset) {}
};

class AssetsPickerController : public ViewController {
 public:
  AssetsPickerController();

  // Not owned; called while it lives.
  void setDelegate(std::weak_ptr<AssetsPickerControllerDelegate> d) { delegate_ = std::move(d); }

  media::AssetsFilter assetsFilter = media::AssetsFilter::AllAssets;
  // 0: no limit.
  size_t maximumNumberOfSelection = 0;

  // The listed assets (read when first asked or when the view loads).
  const std::vector<LibraryAssetPtr>& assets();
  // A tap on an item: selects it (at the end of the selection) or, when
  // selected, deselects it. False for a bad index or a selection beyond the
  // maximum.
  bool toggleAssetAtIndex(size_t index);
  const std::vector<size_t>& selectedIndexes() const { return selected_; }
  // "Done": reports the selection in the order selected, then dismisses.
  void finishPicking();
  // "Cancel": reports the cancel, then dismisses.
  void cancel();

  void loadView() override;
  // Escape: as "Cancel".
  bool accessibilityPerformEscape() override;

  // The screen's parts (after the view loaded).
  PickerBar* bar() const { return bar_.get(); }
  const std::vector<std::shared_ptr<LibraryTile>>& tiles() const { return tiles_; }

 private:
  void close();
  void refreshSelection();
  std::shared_ptr<PickerBar> bar_;
  std::vector<std::shared_ptr<LibraryTile>> tiles_;
  std::weak_ptr<AssetsPickerControllerDelegate> delegate_;
  bool loaded_ = false;
  std::vector<LibraryAssetPtr> assets_;
  std::vector<size_t> selected_;
};

}  // namespace platform::ui
