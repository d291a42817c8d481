// The attachment list of a task page: photos or videos picked from the
// library, each labelled with the style chosen before the pick; videos are
// copied into the video cache. The photo list's overlay, deletion and
// playback. Main thread.
#pragma once

#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "platform/ui/pickers/assets_picker_controller.h"

class KQWFileCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWFileCollectionViewCell();
  std::shared_ptr<platform::ui::ImageView> imgPhoto;
  std::shared_ptr<platform::ui::Label> lbTitle;
};

class KQWFileChooser : public KQWPhotoList, public platform::ui::AssetsPickerControllerDelegate {
 public:
  void initDraw() override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  void actionSheet_didDismissWithButtonIndex(long index);
  void doChooseFile();
  void assetsPickerController_didFinishPickingAssets(platform::ui::AssetsPickerController& picker,
                                                    const std::vector<platform::ui::LibraryAssetPtr>& assets) override;
  // Copies the asset's bytes in chunks of 65636 to a new file at `path`;
  // false (after an ERROR log) when nothing complete was written.
  bool handleWrittenFile_tempFile(const platform::ui::LibraryAsset& asset, const std::string& path);
  // A new "<time>.mov" path in the video cache, distinct within a millisecond.
  static std::string newVideoPath();
  // None with no attachment; kind 7 with the attachments in list order.
  std::shared_ptr<FQUserInput> inputData() override;

  int32_t file_type = 0;
  std::string currentCategory;
  std::shared_ptr<platform::ui::AssetsPickerController> assetsPicker;

 protected:
  double detailWidth() const override { return frame().width(); }
  int32_t answerKind() const override { return FQInputKindAttachmentUrlList; }
};

// Registers the nibs "KQWFileChooser" and "KQWFileCollectionViewCell".
void KQWRegisterFileChooser();
