/*
 * Shows the chosen photos as tiles, with one extra entry at the end of itemArray that serves as
 * the add tile. A tap on a photo opens its detail; a tap on the add tile leads through an action
 * sheet to the camera or the library picker. Picked assets go through the photo list's
 * takeLibraryAssets, with a function here that processes and judges each one. inputData turns the
 * entries, without the add tile, into the page's answer.
 */
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;

namespace {
constexpr char kCellId[] = "myImageCell";
}

KQWImageCollectionViewCell::KQWImageCollectionViewCell() {
  setFrame(ui::Rect(0, 0, 70, 70));
  imgChooser = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 56));
  imgChooser->setContentMode(ui::ViewContentMode::scaleAspectFill);
  imgChooser->setClipsToBounds(true);  // over its tag, never
  lbText = std::make_shared<ui::Label>(ui::Rect(0, 56, 70, 14));
  lbText->setFont(ui::Font::systemFontOfSize(11));
  lbText->setTextAlignment(ui::TextAlignment::center);
  lbText->setBackgroundColor(ui::Color::clear());
  contentView()->addSubview(imgChooser);
  contentView()->addSubview(lbText);
}

void KQWImageChooser::initDraw() {
  KQWPhotoList::initDraw();
  // Registers under the identifier that the cell method dequeues with, and needs myCollectionView
  // to exist, hence the base's initDraw first.
  KQWRegisterCellNib(*myCollectionView, "KQWImageCollectionViewCell", kCellId);
}

ui::CollectionViewCellPtr KQWImageChooser::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                 ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWImageCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, ip));
  if (!cell) cell = std::make_shared<KQWImageCollectionViewCell>();
  KQWShowTaggedTile(*cell->imgChooser, *cell->lbText, itemArray[size_t(ip.row)]);
  return cell;
}

void KQWImageChooser::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) {
  // The last row is the add tile. With two photos itemArray has 3 entries: rows 0 and 1 open the
  // detail, row 2 goes on to add.
  if (size_t(ip.row) + 1 < itemArray.size()) {
    showDetailView(ip.row);
    return;
  }
  // A fresh item, so nothing of the previous photo carries over into the next one.
  item = FQMediaItem();
  // The size includes the add tile, so <= still leaves room for one more. With max = 5, four
  // photos give size 5 and pass; five give 6 and are refused.
  if (int64_t(itemArray.size()) <= max) chooseActionSheet();
  else ui::ProgressDisplay::showErrorWithStatus("数量已达到上限");
}

void KQWImageChooser::chooseActionSheet() {
  sheet_ = std::make_shared<ui::ActionSheet>("选择", nullptr, "取消", "拍照", std::vector<std::string>{"选择照片"});
  // The chooser owns the sheet and the sheet owns this function, so a strong pointer here would
  // make a cycle that keeps both alive.
  std::weak_ptr<ui::View> weak = shared_from_this();
  sheet_->onClick = [weak](ui::ActionSheet& s, long index) {
    if (auto self = std::static_pointer_cast<KQWImageChooser>(weak.lock())) self->actionSheet_clickedButtonAtIndex(s, index);
  };
  sheet_->showInView(myCollectionView.get());
}

void KQWImageChooser::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  // Cancel has to be sorted out first, because the next test takes any index other than 0 for the
  // library.
  if (index == sheet.cancelButtonIndex()) return;
  if (index != 0) {
    doChooseAction();
  } else if (ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera)) {
    presentCamera();
  } else {
    alert_ = std::make_shared<ui::AlertView>("无法拍照", "未能检测到相机", nullptr, "确定", std::vector<std::string>{});
    alert_->show();
  }
}

void KQWImageChooser::doChooseAction() {
  auto page = parCtr();
  // Without a parent controller there is nothing to present the picker on, and the tap has no
  // effect.
  if (!page) return;
  assetsPicker = std::make_shared<ui::AssetsPickerController>();
  assetsPicker->assetsFilter = platform::media::AssetsFilter::AllPhotos;
  assetsPicker->setDelegate(std::dynamic_pointer_cast<ui::AssetsPickerControllerDelegate>(
      std::static_pointer_cast<KQWImageChooser>(shared_from_this())));
  page->presentViewController_animated_completion(assetsPicker, true, nullptr);
}

void KQWImageChooser::assetsPickerController_didFinishPickingAssets(ui::AssetsPickerController&,
                                                                   const std::vector<ui::LibraryAssetPtr>& assets) {
  takeLibraryAssets(assets, [this](const ui::LibraryAsset& asset, FQMediaItem& made) {
    auto processed = KQWProcessPhoto(asset.defaultRepresentation().fullScreenImage(), com_->quality);
    // The resolution is checked on the processed picture, not on the library's original. A photo
    // that could not be processed is reported as too small as well.
    if (!processed || KQWBelowMinimumResolution(*com_, *processed)) return Taken::tooSmall;
    made.photo = processed;
    return Taken::added;
  });
}

std::shared_ptr<FQUserInput> KQWImageChooser::inputData() {
  // The size check also protects end() - 1, which needs at least one entry. Three entries send two
  // photos; the add tile alone sends none.
  if (itemArray.size() <= 1) return nullptr;
  auto input = FQUserInput::buildShootUploadUrlListWithArray({itemArray.begin(), itemArray.end() - 1});
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

void KQWRegisterImageChooser() {
  ui::Nib::registerView("KQWImageChooser", [] { return std::make_shared<KQWImageChooser>(); });
  ui::Nib::registerView("KQWImageCollectionViewCell", [] { return std::make_shared<KQWImageCollectionViewCell>(); });
}
