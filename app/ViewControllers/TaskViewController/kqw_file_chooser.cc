/*
 * Collects photos or videos from the library for a task page and shows them as tiles, with the add
 * tile as the last entry of itemArray. A tap on the add tile leads through a category sheet, when
 * the component has options, to the assets picker. Its callback turns assets into items: a photo
 * is processed and kept in memory, a video is copied to a file in the cache. currentCategory
 * carries the sheet's choice over to that callback, and inputData hands on the items without the
 * add tile.
 */
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"

#include <cstdio>
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/io_util.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/console.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

namespace {
constexpr char kCellId[] = "myFileCell";
constexpr size_t kChunk = 65636;
}  // namespace

KQWFileCollectionViewCell::KQWFileCollectionViewCell() {
  setFrame(ui::Rect(0, 0, 70, 70));
  imgPhoto = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 56));
  imgPhoto->setContentMode(ui::ViewContentMode::scaleAspectFill);
  imgPhoto->setClipsToBounds(true);  // over its tag, never
  lbTitle = std::make_shared<ui::Label>(ui::Rect(0, 56, 70, 14));
  lbTitle->setFont(ui::Font::systemFontOfSize(11));
  lbTitle->setTextAlignment(ui::TextAlignment::center);
  lbTitle->setBackgroundColor(ui::Color::clear());
  contentView()->addSubview(imgPhoto);
  contentView()->addSubview(lbTitle);
}

void KQWFileChooser::initDraw() {
  if (!com_) return;
  file_type = com_->file_type;
  lbTitle->setText(com_->hint);
  KQWRegisterCellNib(*myCollectionView, "KQWFileCollectionViewCell", kCellId);
  itemArray.clear();
  // The entry pushed here is the add tile. Another file_type starts with an empty array, leaving
  // nothing to tap.
  if (file_type == 0 || file_type == 1) {
    FQMediaItem add;
    add.photo = KQWResourceImage(file_type == 0 ? "imgpick" : "photograph");
    itemArray.push_back(add);
  }
  isVideo = file_type == 1;
  min = com_->min;
  // A max of 0 stands for 9. With min 0 the component counts as finished before a pick.
  max = com_->max == 0 ? 9 : com_->max;
  finishedInput = min == 0;
}

ui::CollectionViewCellPtr KQWFileChooser::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWFileCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, ip));
  if (!cell) cell = std::make_shared<KQWFileCollectionViewCell>();
  KQWShowTaggedTile(*cell->imgPhoto, *cell->lbTitle, itemArray[size_t(ip.row)]);
  return cell;
}

void KQWFileChooser::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) {
  // Rows before the last are items and open the detail view; with 3 entries rows 0 and 1 do, row 2
  // adds.
  if (size_t(ip.row) + 1 < itemArray.size()) {
    const auto& shown = itemArray[size_t(ip.row)];
    pf::Console::logf("CLICK ITEM PATH IS:%s", shown.path.c_str());
    if (shown.photo)
      pf::Console::logf("CLICK ITEM PATH IS:<UIImage: %p>, {%g, %g}", static_cast<const void*>(shown.photo.get()),
                        shown.photo->size().width, shown.photo->size().height);
    else
      pf::Console::logf("CLICK ITEM PATH IS:(null)");
    showDetailView(ip.row);
    return;
  }
  item = FQMediaItem();
  // The count includes the add tile: with max 9, eight items make 9 and may grow, nine make 10 and
  // are refused.
  if (int64_t(itemArray.size()) > max) {
    ui::ProgressDisplay::showErrorWithStatus("数量已达到上限");
    return;
  }
  const auto& options = com_->options;
  if (options.empty()) {
    doChooseFile();
    return;
  }
  sheet_ = std::make_shared<ui::ActionSheet>("请选择图片样式", nullptr, "", "", std::vector<std::string>{});
  // Added in option order, so a button's index is its option's index. Cancel comes last and gets
  // the option count, which the handler rejects as out of range.
  for (const auto& option : options) sheet_->addButtonWithTitle(option["title"].stringValue());
  sheet_->addButtonWithTitle("取消");
  // The sheet is held by this object, so its handler holds the object weakly; a strong pointer
  // would make a cycle.
  std::weak_ptr<ui::View> weak = shared_from_this();
  sheet_->onClick = [weak](ui::ActionSheet&, long index) {
    if (auto self = std::static_pointer_cast<KQWFileChooser>(weak.lock())) self->actionSheet_didDismissWithButtonIndex(index);
  };
  sheet_->showInView(this);
}

void KQWFileChooser::actionSheet_didDismissWithButtonIndex(long index) {
  if (index < 0 || size_t(index) >= com_->options.count()) return;
  currentCategory = com_->options.at(size_t(index))["title"].stringValue();
  doChooseFile();
}

void KQWFileChooser::doChooseFile() {
  auto page = parCtr();
  if (!page) return;
  assetsPicker = std::make_shared<ui::AssetsPickerController>();
  assetsPicker->assetsFilter = file_type == 1 ? platform::media::AssetsFilter::AllVideos
                                              : platform::media::AssetsFilter::AllPhotos;
  assetsPicker->setDelegate(std::dynamic_pointer_cast<ui::AssetsPickerControllerDelegate>(
      std::static_pointer_cast<KQWFileChooser>(shared_from_this())));
  page->presentViewController_animated_completion(assetsPicker, true, nullptr);
}

std::string KQWFileChooser::newVideoPath() {
  const std::string stem = AppFolderHelper::getVideoCachePath() + "/" + DateHelper::getDateStringForFileName();
  std::string path = stem + ".mov";
  std::error_code ec;
  // Names already on disk get -1, -2 and so on, so one video is not written over another whose
  // date text is the same. This works because a copy is written before the next name is asked for.
  for (int n = 1; std::filesystem::exists(path, ec); ++n) path = stem + "-" + std::to_string(n) + ".mov";
  return path;
}

bool KQWFileChooser::handleWrittenFile_tempFile(const ui::LibraryAsset& asset, const std::string& path) {
  pf::Console::logf("url:%s", asset.url().c_str());
  FILE* out = std::fopen(path.c_str(), "wb+");
  if (!out) {
    LogHelper::log_as_fromTag("video copy not opened: " + path, LogHelper::kError, "KQWFileChooser");
    return false;
  }
  const auto rep = asset.defaultRepresentation();
  std::vector<uint8_t> buffer(kChunk);
  bool ok = true;
  int64_t offset = 0;
  // An empty asset skips the loop; offset stays 0 and the check at the end treats that as a
  // failure.
  if (rep.size() != 0) {
    for (;;) {
      std::string error;
      const int64_t n = rep.getBytes_fromOffset_length_error(buffer.data(), offset, int64_t(kChunk), &error);
      if (n < 0) {
        ok = false;
        LogHelper::log_as_fromTag("video copy not read: " + error, LogHelper::kError, "KQWFileChooser");
        break;
      }
      if (n == 0) break;
      if (std::fwrite(buffer.data(), 1, size_t(n), out) != size_t(n)) {
        ok = false;
        break;
      }
      offset += n;
    }
  }
  // fclose stands first so that the file is closed even when ok is already false, and because
  // buffered bytes may fail to reach the disk as late as this.
  ok = std::fclose(out) == 0 && ok && offset > 0;
  if (!ok) {
    std::error_code ec;
    // A partial copy is not left behind, and its name becomes free again.
    std::filesystem::remove(path, ec);
    LogHelper::log_as_fromTag("video copy not written: " + path, LogHelper::kError, "KQWFileChooser");
  }
  return ok;
}

void KQWFileChooser::assetsPickerController_didFinishPickingAssets(ui::AssetsPickerController&,
                                                                  const std::vector<ui::LibraryAssetPtr>& assets) {
  takeLibraryAssets(assets, [this](const ui::LibraryAsset& asset, FQMediaItem& made) {
    if (file_type == 1) {
      const std::string path = newVideoPath();
      if (!handleWrittenFile_tempFile(asset, path)) return Taken::skipped;
      made.path = path;  // no picture: the tile shows its label only
    } else {
      auto processed = KQWProcessPhoto(asset.defaultRepresentation().fullScreenImage(), com_->quality);
      // A photo that could not be processed is counted with those below the minimum resolution.
      if (!processed || KQWBelowMinimumResolution(*com_, *processed)) return Taken::tooSmall;
      made.photo = processed;
    }
    made.tag = currentCategory;
    return Taken::added;
  });
}

std::shared_ptr<FQUserInput> KQWFileChooser::inputData() {
  // A single entry is the add tile, so there is no answer yet; the range below stops one short to
  // leave that tile out.
  if (itemArray.size() <= 1) return nullptr;
  auto input = FQUserInput::buildFileChooserListWithArray({itemArray.begin(), itemArray.end() - 1});
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

void KQWRegisterFileChooser() {
  ui::Nib::registerView("KQWFileChooser", [] { return std::make_shared<KQWFileChooser>(); });
  ui::Nib::registerView("KQWFileCollectionViewCell", [] { return std::make_shared<KQWFileCollectionViewCell>(); });
}
