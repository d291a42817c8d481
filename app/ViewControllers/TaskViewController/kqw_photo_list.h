// The photo and video list of a task page: a row of captured tiles and an
// add tile that captures under the task's position rules, the media detail
// overlay (show, play, delete) and the list cells the media lists share.
// Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "platform/ui/alert.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/pickers/image_picker_controller.h"
#include "platform/ui/pickers/library_asset.h"
#include "platform/ui/pickers/movie_player_view_controller.h"

class KQWPhotoCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWPhotoCollectionViewCell();
  std::shared_ptr<platform::ui::ImageView> imgPhoto;
};

// The video quality of a "quality" value (2, low, outside 0 to 5).
platform::ui::ImagePickerQualityType KQWVideoQualityOf(int32_t quality);
// A fix is weak above 15 metres.
bool KQWIsWeakFix(const FQGPS& gps);
// A photo after the quality step: quality 1 re-encodes as JPEG at 0.1, any
// other value redraws it stretched to 320 x 426 at scale 1.
platform::ui::ImagePtr KQWProcessPhoto(const platform::ui::ImagePtr& image, int32_t quality);
// Below the component's minimum resolution (applied when both values are set).
bool KQWBelowMinimumResolution(const FQComponent& com, const platform::ui::Image& image);

// Builds the media lists' title label (y 0) and horizontal row of 70-point
// tiles (y 30) in `owner`, served by `source`.
void KQWBuildTileRow(platform::ui::View& owner, std::shared_ptr<platform::ui::Label>& title,
                     std::shared_ptr<platform::ui::CollectionView>& row, platform::ui::CollectionViewDataSource* source,
                     platform::ui::CollectionViewDelegate* delegate);
// Shows a media item in a 70-point tile of a picture and a tag line under
// it; an item without a tag (the add tile among them) has its picture whole.
void KQWShowTaggedTile(platform::ui::ImageView& picture, platform::ui::Label& tag, const FQMediaItem& item);
// Registers the cell nib under the reuse identifier.
void KQWRegisterCellNib(platform::ui::CollectionView& row, const std::string& nib, const std::string& identifier);

class KQWPhotoList : public KQWBaseCom,
                     public platform::ui::CollectionViewDataSource,
                     public platform::ui::CollectionViewDelegate,
                     public platform::ui::ImagePickerControllerDelegate {
 public:
  KQWPhotoList();
  ~KQWPhotoList() override;
  void initDraw() override;
  bool drawToParent_andDivY(platform::ui::View& parent, float y) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void collectionView_didSelectItemAtIndexPath(platform::ui::CollectionView& c, platform::ui::IndexPath ip) override;
  void imagePickerController_didFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                          const platform::ui::PickedMediaInfo& info) override;
  void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;

  void doPhotoAction();
  virtual void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index);
  // Presents the camera (the guided one for "rectangle_frame") from the page.
  void presentCamera();
  void showDetailView(long index);
  void removeDetailView();
  void delResource();
  void playVideo();
  void myMovieFinishedCallback();
  // None without captures; kind 0, 10 or 8 with the items in capture order.
  std::shared_ptr<FQUserInput> inputData() override;

  std::string actionName() const { return isVideo ? "录像" : "拍照"; }
  // Whether the device's camera can record movies.
  static bool cameraRecordsMovies();
  size_t capturedCount() const { return itemArray.size() - 1; }

  std::shared_ptr<platform::ui::Label> lbTitle;
  std::shared_ptr<platform::ui::CollectionView> myCollectionView;
  std::vector<FQMediaItem> itemArray;  // captures, then the add tile
  FQMediaItem item;
  int32_t min = 0, max = 7;
  bool isVideo = false;
  std::string videoPath;
  long clickRow = 0;
  std::shared_ptr<platform::ui::View> detailView;
  std::shared_ptr<platform::ui::MoviePlayerViewController> moviePlayerView;
  std::shared_ptr<platform::ui::ImagePickerController> picker;

 protected:
  // The width of the detail overlay's bar and picture.
  virtual double detailWidth() const { return 320; }
  // The kind of answer the list gives.
  virtual int32_t answerKind() const;
  void addItem(FQMediaItem captured);
  // What making an item of a library asset came to.
  enum class Taken { added, skipped, tooSmall };
  // Takes library assets in order through `make` until the list is full,
  // then tells of the rest not taken and of the photos too small.
  void takeLibraryAssets(const std::vector<platform::ui::LibraryAssetPtr>& assets,
                         const std::function<Taken(const platform::ui::LibraryAsset&, FQMediaItem&)>& make);
  std::shared_ptr<platform::ui::ActionSheet> sheet_;
  std::shared_ptr<platform::ui::AlertView> alert_;

 private:
  void positionGate(const std::shared_ptr<FQGPS>& fix);
  void askPosition(const std::string& waitTitle);
};

// Registers the nibs "KQWPhotoList" and "KQWPhotoCollectionViewCell".
void KQWRegisterPhotoComponents();
