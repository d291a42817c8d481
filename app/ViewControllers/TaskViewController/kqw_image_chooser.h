// The image chooser of a task page: photos taken with the camera or picked,
// several at a time, from the library, within a largest count and a least
// resolution; the detail overlay and deletion of the photo list. Main thread.
#pragma once

#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "platform/ui/pickers/assets_picker_controller.h"

class KQWImageCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWImageCollectionViewCell();
  std::shared_ptr<platform::ui::ImageView> imgChooser;
  std::shared_ptr<platform::ui::Label> lbText;
};

class KQWImageChooser : public KQWPhotoList, public platform::ui::AssetsPickerControllerDelegate {
 public:
  void initDraw() override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  void chooseActionSheet();
  // 0 the camera, any other button the library.
  void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index) override;
  void doChooseAction();
  void assetsPickerController_didFinishPickingAssets(platform::ui::AssetsPickerController& picker,
                                                    const std::vector<platform::ui::LibraryAssetPtr>& assets) override;
  // None without photos; kind 11 with the photos in list order.
  std::shared_ptr<FQUserInput> inputData() override;
  std::shared_ptr<platform::ui::AssetsPickerController> assetsPicker;

 protected:
  int32_t answerKind() const override { return FQInputKindShootUploadUrlList; }
};

// Registers the nibs "KQWImageChooser" and "KQWImageCollectionViewCell".
void KQWRegisterImageChooser();
