/*
 * Collects photos or videos for one task component and turns them into an answer. The items and a
 * trailing add tile share one vector, so counts and limits are compared with a size that is one
 * larger than the number of captures. A tap on the add tile starts a blank pending item and passes
 * through the position check, the camera check and an action sheet before the picker opens; the
 * picker's callback completes that item and inserts it before the add tile. A tap on a capture
 * opens a full-screen overlay that can play or delete it. initDraw must run first, since it
 * creates the add tile and sets the limits the other methods rely on.
 */
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"

#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/io_util.h"
#include "app/core/log_mask.h"
#include "app/core/util/custom_camera.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/media/movie_player.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;

namespace {
constexpr char kCellId[] = "myPhotoCell";

// Replaces each "%@" in the pattern with the same text. The search restarts from the beginning
// after each replacement, so the inserted text must not itself contain "%@" or the loop would not
// end.
std::string format2(const char* pattern, const std::string& a) {
  std::string out = pattern;
  for (size_t at; (at = out.find("%@")) != std::string::npos;) out.replace(at, 2, a);
  return out;
}

std::shared_ptr<ui::Button> patternButton(const ui::Rect& r, const std::string& image) {
  auto b = std::make_shared<ui::Button>(r);
  b->setBackgroundImage_forState(KQWResourceImage(image), ui::ControlStateNormal);
  return b;
}
}  // namespace

// Values 1 and 3 share the high setting, while 0 and unlisted values fall through to low.
ui::ImagePickerQualityType KQWVideoQualityOf(int32_t quality) {
  using Q = ui::ImagePickerQualityType;
  switch (quality) {
    case 1:
    case 3: return Q::typeHigh;
    case 2: return Q::type640x480;
    case 4: return Q::typeIFrame960x540;
    case 5: return Q::typeIFrame1280x720;
    default: return Q::typeLow;
  }
}

bool KQWIsWeakFix(const FQGPS& gps) { return gps.radius > 15.0f; }

// A null picture gives null, which the picker callback takes as nothing to add.
ui::ImagePtr KQWProcessPhoto(const ui::ImagePtr& image, int32_t quality) {
  if (!image) return nullptr;
  if (quality == 1) return ui::Image::fromData(image->jpegData(0.1));
  return image->scaledToSize(ui::Size{320, 426}, 1);
}

// Either side being too short is enough: with a minimum of 640 x 480, an 800 x 400 picture is
// below it because of its height. If one minimum is 0, neither side is checked.
bool KQWBelowMinimumResolution(const FQComponent& com, const ui::Image& image) {
  const int minW = com.min_resolution_width, minH = com.min_resolution_height;
  return minW >= 1 && minH >= 1 && (image.size().width < minW || image.size().height < minH);
}

// ---- cells ----

KQWPhotoCollectionViewCell::KQWPhotoCollectionViewCell() {
  setFrame(ui::Rect(0, 0, 70, 70));
  imgPhoto = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 70, 70));
  imgPhoto->setContentMode(ui::ViewContentMode::scaleAspectFill);
  imgPhoto->setClipsToBounds(true);  // the filled picture stays inside its tile
  contentView()->addSubview(imgPhoto);
}

// ---- KQWPhotoList ----

void KQWBuildTileRow(ui::View& owner, std::shared_ptr<ui::Label>& title, std::shared_ptr<ui::CollectionView>& row,
                     ui::CollectionViewDataSource* source, ui::CollectionViewDelegate* delegate) {
  // The title and row are handed back through the reference parameters, so the caller shares
  // ownership with the view tree and can fill them later. The source and delegate come in as plain
  // pointers.
  title = std::make_shared<ui::Label>(ui::Rect(15, 0, 290, 24));
  title->setFont(ui::Font::systemFontOfSize(14));
  title->setBackgroundColor(ui::Color::clear());
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = ui::Size{70, 70};
  layout.minimumInteritemSpacing = 8;
  layout.minimumLineSpacing = 8;
  layout.sectionInset = ui::EdgeInsets{0, 15, 0, 15};
  layout.scrollDirection = ui::CollectionViewScrollDirection::horizontal;
  // A height of 76 holds a single line of 70-point tiles, so further tiles extend the row
  // sideways.
  row = std::make_shared<ui::CollectionView>(ui::Rect(0, 30, owner.frame().width(), 76), layout);
  row->setBackgroundColor(ui::Color::clear());
  row->dataSource = source;
  row->collectionDelegate = delegate;
  // The owner is made 320 points wide and then given the page's width.
  title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  row->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  owner.addSubview(title);
  owner.addSubview(row);
}

// Sets the frame, text and visibility on each call because cells are reused: a tile that last
// showed a tagged item must get its full height back. A tag shortens the picture from 70 to 56
// points, leaving 14 for the text.
void KQWShowTaggedTile(ui::ImageView& picture, ui::Label& tag, const FQMediaItem& item) {
  const bool tagged = !item.tag.empty();
  picture.setFrame(ui::Rect(0, 0, 70, tagged ? 56 : 70));
  picture.setImage(item.photo);
  tag.setText(item.tag);
  tag.setHidden(!tagged);
}

void KQWRegisterCellNib(ui::CollectionView& row, const std::string& nib, const std::string& identifier) {
  // The factory keeps its own copy of the nib name because it can run after this call returns. An
  // empty nib, or a first view of another type, yields a null cell.
  row.registerClass_forCellWithReuseIdentifier(
      [nib] {
        auto views = ui::Nib::loadNibNamed_owner(nib, nullptr);
        return views.empty() ? nullptr : std::dynamic_pointer_cast<ui::CollectionViewCell>(views.front());
      },
      identifier);
}

KQWPhotoList::KQWPhotoList() : KQWBaseCom(ui::Rect(0, 0, 320, 110)) {
  KQWBuildTileRow(*this, lbTitle, myCollectionView, this, this);
}

// The overlay and the player view are added to a window, not to this list, so they would stay on
// screen after the list is gone unless removed here. The observer was registered under this
// pointer and must go too.
KQWPhotoList::~KQWPhotoList() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  if (detailView) detailView->removeFromSuperview();
  if (moviePlayerView) moviePlayerView->view()->removeFromSuperview();
}

// Prepares the list from its component and does nothing without one. It resets the items to the
// add tile alone, so it must run before drawing and before any insertion, which counts on that
// last element.
void KQWPhotoList::initDraw() {
  if (!com_) return;
  lbTitle->setText(com_->hint);
  KQWRegisterCellNib(*myCollectionView, "KQWPhotoCollectionViewCell", kCellId);
  FQMediaItem add;
  add.photo = KQWResourceImage(com_->category == "VideoUrlList" ? "file_video" : "photograph");
  itemArray = {add};
  min = com_->min;
  // A maximum of 0 stands for no value given and becomes 7.
  max = com_->max == 0 ? 7 : com_->max;
  // With no minimum, the component counts as complete before anything is captured.
  if (min == 0) finishedInput = true;
  isVideo = com_->category == "VideoUrlList";
}

// Placing comes first because the row takes its width from the frame that placeIn has just set.
bool KQWPhotoList::drawToParent_andDivY(ui::View& parent, float y) {
  placeIn(parent, 0, y, parent.frame().width());
  myCollectionView->setFrame(ui::Rect(0, 30, frame().width(), 76));
  myCollectionView->reloadData();
  return true;
}

long KQWPhotoList::collectionView_numberOfItemsInSection(ui::CollectionView&, long) { return long(itemArray.size()); }

ui::CollectionViewCellPtr KQWPhotoList::collectionView_cellForItemAtIndexPath(ui::CollectionView& c, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWPhotoCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellId, ip));
  if (!cell) cell = std::make_shared<KQWPhotoCollectionViewCell>();
  cell->imgPhoto->setImage(itemArray[size_t(ip.row)].photo);
  return cell;
}

void KQWPhotoList::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, ui::IndexPath ip) {
  // The last index is the add tile. With three captures the size is four, so rows 0 to 2 open the
  // overlay and row 3 starts a capture.
  if (size_t(ip.row) + 1 < itemArray.size()) {
    showDetailView(ip.row);
    return;
  }
  auto page = parCtr();
  std::shared_ptr<FQGPS> fix = page ? page->gps : nullptr;
  // Starts from a blank item so that no path, tag or position from an earlier capture carries
  // over.
  item = FQMediaItem();
  // The size includes the add tile. With a maximum of 7, six captures give 7 and pass, while seven
  // give 8 and are refused.
  if (int64_t(itemArray.size()) > max) {
    ui::ProgressDisplay::showErrorWithStatus("数量已达到上限");
    return;
  }
  positionGate(fix);
  // The position is the page's fix at the moment of the tap, not when the picture is taken. It can
  // be set after the gate because the picker delivers its result later through a callback. Without
  // a fix the item gets a position of zeros.
  item.gps = fix ? fix : FQGPS::buildQuickWithX_andY_andAccuray(0, 0, 0);
}

// Decides from the fix and the component's level whether capture may start. Having no fix prompts
// from level 1 up. A weak fix, say 20 metres, goes straight on at levels up to 2, asks at level 3,
// and from level 4 shows a notice with no way to continue. Level 0 goes on in every case.
void KQWPhotoList::positionGate(const std::shared_ptr<FQGPS>& fix) {
  const int32_t level = com_->gpsFlag;
  if (!fix && level >= 1) return askPosition("等待位置信息");
  if (fix && KQWIsWeakFix(*fix)) {
    if (level == 3) return askPosition("等待GPS...");
    if (level >= 4) {
      alert_ = std::make_shared<ui::AlertView>(
          format2("当前GPS信号较差，继续%@将使任务的审核周期更长，审核通过率降低，您可以等待GPS信号变好时再进行%@", actionName()),
          "", nullptr, "确定", std::vector<std::string>{});
      alert_->show();
      return;
    }
  }
  doPhotoAction();
}

// Asks whether to capture despite the position. The continue choice sits in the cancel slot, so
// the cancel index is the one that proceeds; the wait button just closes the alert and the user
// taps the add tile again later.
void KQWPhotoList::askPosition(const std::string& waitTitle) {
  alert_ = std::make_shared<ui::AlertView>(
      format2("当前GPS信号较差，继续%@将使任务的审核周期更长，审核通过率降低，您可以等待GPS信号变好时再进行%@，是否继续？",
              actionName()),
      "", nullptr, "继续" + actionName(), std::vector<std::string>{waitTitle});
  // The list owns the alert and the alert owns this handler, so a strong pointer here would form a
  // cycle. The same holds for the action sheets below. shared_from_this also requires the list to
  // be held by a shared_ptr.
  std::weak_ptr<ui::View> weak = shared_from_this();
  alert_->onClick = [weak](ui::AlertView& a, long index) {
    auto self = std::static_pointer_cast<KQWPhotoList>(weak.lock());
    if (self && index == a.cancelButtonIndex()) self->doPhotoAction();
  };
  alert_->show();
}

bool KQWPhotoList::cameraRecordsMovies() {
  auto types = ui::ImagePickerController::availableMediaTypesForSourceType(ui::ImagePickerSourceType::camera);
  return std::find(types.begin(), types.end(), ui::kMediaTypeMovie) != types.end();
}

// Checks the camera before offering the sheet, so a device that cannot do the job gets an
// explanation instead of a choice that leads nowhere. The sheet's answer goes through a virtual
// method, which lets a derived list handle other buttons.
void KQWPhotoList::doPhotoAction() {
  if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera)) {
    alert_ = std::make_shared<ui::AlertView>("无法" + actionName(), "未能检测到相机", nullptr, "确定",
                                             std::vector<std::string>{});
    alert_->show();
    return;
  }
  if (isVideo && !cameraRecordsMovies()) {
    // A camera that takes only stills: say so rather than hand back a photo.
    alert_ = std::make_shared<ui::AlertView>("无法录像", "此设备的相机不能录像", nullptr, "确定",
                                             std::vector<std::string>{});
    alert_->show();
    return;
  }
  sheet_ = std::make_shared<ui::ActionSheet>("选择", nullptr, "取消", actionName(), std::vector<std::string>{});
  std::weak_ptr<ui::View> weak = shared_from_this();
  sheet_->onClick = [weak](ui::ActionSheet& s, long index) {
    if (auto self = std::static_pointer_cast<KQWPhotoList>(weak.lock())) self->actionSheet_clickedButtonAtIndex(s, index);
  };
  sheet_->showInView(myCollectionView.get());
}

void KQWPhotoList::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  if (index != sheet.cancelButtonIndex()) presentCamera();
}

// Needs the owning page to present from and does nothing without it.
void KQWPhotoList::presentCamera() {
  auto page = parCtr();
  if (!page) return;
  if (com_->sub_type == "rectangle_frame") {
    auto camera = std::make_shared<CustomCamera>();
    camera->setDescHint(com_->descStr);
    picker = camera;
  } else {
    picker = std::make_shared<ui::ImagePickerController>();
  }
  picker->sourceType = ui::ImagePickerSourceType::camera;
  if (isVideo) {
    if (!cameraRecordsMovies()) return;  // doPhotoAction said so
    picker->videoQuality = KQWVideoQualityOf(com_->quality);
    // A time of 0 means a limit of 10 seconds.
    picker->videoMaximumDuration = com_->time == 0 ? 10 : com_->time;
    picker->mediaTypes = {ui::kMediaTypeMovie};
  }
  // shared_from_this yields a pointer to the view base, and the picker delegate is a separate base
  // of this class, so the pointer goes down to the list first and then across to the delegate.
  picker->setDelegate(std::dynamic_pointer_cast<ui::ImagePickerControllerDelegate>(
      std::static_pointer_cast<KQWPhotoList>(shared_from_this())));
  page->presentViewController_animated_completion(picker, true, nullptr);
}

void KQWPhotoList::imagePickerControllerDidCancel(ui::ImagePickerController& p) {
  p.dismissViewControllerAnimated_completion(true, nullptr);
}

void KQWPhotoList::imagePickerController_didFinishPickingMediaWithInfo(ui::ImagePickerController& p,
                                                                      const ui::PickedMediaInfo& info) {
  // Keeps the list alive until this method ends, even if dismissing the picker releases its other
  // owners.
  auto keep = shared_from_this();
  p.dismissViewControllerAnimated_completion(true, nullptr);
  if (isVideo) {
    const std::string path = IOUtil::saveVideo(info.mediaURL);
    std::error_code ec;
    // A video counts as saved only if a regular, non-empty file exists at the returned path.
    // Otherwise whatever was left there is deleted and no item is added. The log gets a masked
    // path.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0) {
      LogHelper::log_as_fromTag("video not saved: " + FQLogMask::maskedFilePath(info.mediaURL), LogHelper::kError,
                                "KQWPhotoList");
      if (!path.empty()) std::filesystem::remove(path, ec);
      ui::ProgressDisplay::showErrorWithStatus("视频保存失败");
      return;
    }
    videoPath = path;
    item.path = path;
    // A video tile shows a still from the saved file, so the file must be in place before this
    // step.
    item.photo = IOUtil::fixOrientation(IOUtil::getThumbnailImage(path));
  } else {
    ui::ImagePtr processed = KQWProcessPhoto(info.originalImage, com_->quality);
    if (!processed) return;
    // The size check measures the processed picture, not the camera's original.
    if (KQWBelowMinimumResolution(*com_, *processed)) {
      ui::ProgressDisplay::showErrorWithStatus("图片分辨率不满足条件");
      return;
    }
    item.photo = IOUtil::fixOrientation(processed);
  }
  addItem(item);
}

// Video is tested before the GPS category. inputData makes the same choice in the same order, so a
// new category needs a change in both.
int32_t KQWPhotoList::answerKind() const {
  if (isVideo) return FQInputKindVideoUrlList;
  return com_ && com_->category == "GPSPhotoUrlList" ? FQInputKindGPSPhotoUrlList : FQInputKindPhotoUrlList;
}

// Inserts before the add tile, which keeps captures in the order taken and the add tile last. The
// vector must not be empty here.
void KQWPhotoList::addItem(FQMediaItem captured) {
  itemArray.insert(itemArray.end() - 1, std::move(captured));
  myCollectionView->reloadData();
  // The size is one above the capture count, so "greater than" means the minimum is reached: with
  // a minimum of 2, the second capture makes the size 3.
  if (int64_t(itemArray.size()) > min) finishedInput = true;
  pageChanged();
}

void KQWPhotoList::takeLibraryAssets(const std::vector<ui::LibraryAssetPtr>& assets,
                                     const std::function<Taken(const ui::LibraryAsset&, FQMediaItem&)>& make) {
  int refused = 0;
  for (size_t i = 0; i < assets.size(); ++i) {
    // Each asset gets a fresh item for the maker to fill. Skipped and too-small assets leave the
    // list unchanged and do not use up a place.
    item = FQMediaItem();
    const Taken taken = assets[i] ? make(*assets[i], item) : Taken::skipped;
    if (taken == Taken::tooSmall) ++refused;
    if (taken != Taken::added) continue;
    itemArray.insert(itemArray.end() - 1, item);
    // Stops once the list is full, with a message only if assets remain. With a maximum of 7, five
    // captures and three assets, the second asset brings the size to 8 and the third is left out.
    // Had there been just two, the loop would end silently.
    if (int64_t(itemArray.size()) > max && i + 1 < assets.size()) {
      ui::ProgressDisplay::showErrorWithStatus("个数已经超过了" + std::to_string(max));
      break;
    }
  }
  if (refused >= 1) ui::ProgressDisplay::showErrorWithStatus("共有" + std::to_string(refused) + "张图片分辨率不满足条件");
  // Reload, completion and the page notice happen once for the whole batch.
  myCollectionView->reloadData();
  if (int64_t(itemArray.size()) > min) finishedInput = true;
  pageChanged();
}

// Remembers the row for playing and deleting, then builds a new overlay over the device rectangle.
// It must be given the row of a capture, not of the add tile.
void KQWPhotoList::showDetailView(long index) {
  clickRow = index;
  auto r = DeviceUtil::getDeviceRect();
  const double W = detailWidth(), H = r.height;
  detailView = std::make_shared<ui::View>(ui::Rect(r.x, r.y, r.width, r.height));
  detailView->setBackgroundColor(ui::Color::black());
  auto bar = std::make_shared<ui::View>(ui::Rect(0, 0, W, 60));
  bar->setBackgroundColor(ui::Color::rgba(48 / 255.0, 51 / 255.0, 54 / 255.0, 1));
  detailView->addSubview(bar);
  std::weak_ptr<ui::View> weak = shared_from_this();
  // Turns a method into a button handler that does nothing once the list is gone.
  auto on = [weak](void (KQWPhotoList::*op)()) {
    return [weak, op](ui::Control&, unsigned) {
      if (auto self = std::static_pointer_cast<KQWPhotoList>(weak.lock())) ((*self).*op)();
    };
  };
  auto addButton = [&](std::shared_ptr<ui::Button> b, void (KQWPhotoList::*op)(), ui::View& to) {
    b->addTarget_action_forControlEvents(this, on(op), ui::ControlEventTouchUpInside);
    to.addSubview(b);
  };
  addButton(patternButton(ui::Rect(20, 23, 27, 33), "btn_close"), &KQWPhotoList::removeDetailView, *bar);
  // An image-less button of 70 x 57 points covers the 27 x 33 icon and runs the same method, which
  // gives a larger touch area. The delete icon is paired the same way.
  addButton(std::make_shared<ui::Button>(ui::Rect(0, 0, 70, 57)), &KQWPhotoList::removeDetailView, *bar);
  addButton(patternButton(ui::Rect(W - 40, 23, 27, 33), "btn_del"), &KQWPhotoList::delResource, *bar);
  addButton(std::make_shared<ui::Button>(ui::Rect(W - 70, 0, 70, 56)), &KQWPhotoList::delResource, *bar);
  auto image = std::make_shared<ui::ImageView>(ui::Rect(0, 60, W, H - 120));
  // Centring matters when the overlay is wider than detailWidth, where the picture would otherwise
  // sit at the left edge.
  image->setCenter(detailView->center());
  const FQMediaItem& shown = itemArray[size_t(index)];
  image->setImage(isVideo ? IOUtil::getThumbnailImage(shown.path) : shown.photo);
  detailView->addSubview(image);
  if (isVideo) {
    auto play = patternButton(ui::Rect(0, 0, 99, 99), "video_play");
    play->setCenter(detailView->center());
    addButton(play, &KQWPhotoList::playVideo, *detailView);
  }
  if (ui::Window* w = window()) w->addSubview(detailView);
}

void KQWPhotoList::removeDetailView() {
  if (detailView) detailView->removeFromSuperview();
  detailView.reset();
}

// Asks first, and deletes just on the destructive button. The overlay stays open if the user
// cancels.
void KQWPhotoList::delResource() {
  sheet_ = std::make_shared<ui::ActionSheet>("确定删除么", nullptr, "取消", "确定", std::vector<std::string>{});
  std::weak_ptr<ui::View> weak = shared_from_this();
  sheet_->onClick = [weak](ui::ActionSheet& s, long index) {
    auto self = std::static_pointer_cast<KQWPhotoList>(weak.lock());
    if (!self || index != s.destructiveButtonIndex()) return;
    // Checked when the answer arrives, so an index that no longer points at a capture, or points
    // at the add tile, erases nothing.
    if (size_t(self->clickRow) + 1 < self->itemArray.size())
      self->itemArray.erase(self->itemArray.begin() + self->clickRow);
    self->myCollectionView->reloadData();
    // Mirrors the test in addItem. With a minimum of 2, going from two captures to one makes the
    // size 2 and the component incomplete. With a minimum of 0 this is never true, since the add
    // tile keeps the size at 1 or more.
    if (int64_t(self->itemArray.size()) <= self->min) {
      self->finishedInput = false;
      self->pageChanged();
    }
    self->removeDetailView();
  };
  sheet_->showInView(ui::Window::keyWindow());
}

void KQWPhotoList::playVideo() {
  if (size_t(clickRow) + 1 >= itemArray.size()) return;
  moviePlayerView = std::make_shared<ui::MoviePlayerViewController>("file://" + itemArray[size_t(clickRow)].path);
  moviePlayerView->moviePlayer()->setControlStyle(platform::media::MoviePlayer::ControlStyle::Fullscreen);
  moviePlayerView->moviePlayer()->setScalingMode(platform::media::MoviePlayer::ScalingMode::AspectFit);
  std::weak_ptr<ui::View> weak = shared_from_this();
  // Listens to this player alone by passing it as the sender, so the end of another movie does not
  // close this view. The weak pointer keeps the registration from extending the list's life.
  pf::NotificationCenter::defaultCenter()->addObserver(
      this,
      [weak](const pf::Notification&) {
        if (auto self = std::static_pointer_cast<KQWPhotoList>(weak.lock())) self->myMovieFinishedCallback();
      },
      platform::media::MoviePlayer::kPlaybackDidFinishNotification, moviePlayerView->moviePlayer().get());
  if (ui::Window* w = ui::Window::keyWindow()) w->addSubview(moviePlayerView->view());
}

// Drops the observer first, so that playing again does not leave two registrations, then takes
// down the player view and releases it.
void KQWPhotoList::myMovieFinishedCallback() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this, platform::media::MoviePlayer::kPlaybackDidFinishNotification);
  if (moviePlayerView) moviePlayerView->view()->removeFromSuperview();
  moviePlayerView.reset();
}

std::shared_ptr<FQUserInput> KQWPhotoList::inputData() {
  // A size of 1 is the add tile alone. The check also covers an empty vector, which makes the
  // end() - 1 below valid.
  if (itemArray.size() <= 1) return nullptr;
  std::vector<FQMediaItem> captured(itemArray.begin(), itemArray.end() - 1);
  std::shared_ptr<FQUserInput> input;
  if (isVideo) input = FQUserInput::buildVideoUrlListWithArray(captured);
  else if (com_->category == "GPSPhotoUrlList") input = FQUserInput::buildGPSPhotoUrlListWithArray(captured);
  else input = FQUserInput::buildPhotoUrlListWithArray(captured);
  if (input) setExtrPropertyWithInput(*input);
  return input;
}

// The cell's name here must match the one initDraw passes to KQWRegisterCellNib, which loads the
// cell by that name.
void KQWRegisterPhotoComponents() {
  ui::Nib::registerView("KQWPhotoList", [] { return std::make_shared<KQWPhotoList>(); });
  ui::Nib::registerView("KQWPhotoCollectionViewCell", [] { return std::make_shared<KQWPhotoCollectionViewCell>(); });
}
