/*
 * Computes the grid and state rule for file questions, keeps their answer items, and runs the
 * picture question on top of both. A picture travels from the action sheet through the camera or
 * album picker to appendImageItem, which reduces it, writes the file, adds a tile and then an
 * answer item. A change to the answer items is written back into the question as JSON and the
 * state is worked out again. Tiles and answer items are separate lists matched by index, so a
 * delete checks index and path in both, and each layout renumbers the tiles.
 */
#include "app/marking/kqw_mark_q_image_view.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/core/io_util.h"
#include "app/core/util/strings.h"
#include "app/marking/mark_answer_view_model.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

// ---- KQWMarkGrid ----

double KQWMarkGrid::side(double width, int n, int m) { return n > 0 ? (width - m) / n - m : 0; }

// With width 320, 3 columns, margin 5 and a title 40 high, the side is (320 - 5) / 3 - 5 = 100.
// Cell 4 is then in column 1 of row 1, at x = 5 + 105 = 110 and y = 45 + 105 = 150. A column count
// of 0 is taken as one column, which avoids dividing by zero, and the side becomes 0.
ui::Rect KQWMarkGrid::cell(size_t i, double width, double titleHeight, int n, int m) {
  const double s = side(width, n, m);
  const size_t cols = n > 0 ? size_t(n) : 1;
  return ui::Rect(m + double(i % cols) * (s + m), titleHeight + m + double(i / cols) * (s + m), s, s);
}

// The extra row comes from the add cell that follows the c items: in 3 columns, 2 items need one
// row but 3 items need two. With width 320, margin 5 and a title 40 high, 3 items give 5 + 40 + 2
// * 105 = 255.
double KQWMarkGrid::height(size_t c, double width, double titleHeight, int n, int m) {
  const size_t cols = n > 0 ? size_t(n) : 1;
  return std::trunc(m + titleHeight + double(c / cols + 1) * (side(width, n, m) + m));
}

// The minimum counts only once there is an item. For an optional question with a minimum of 3, no
// items give 2, one or two items give 1, and three give 2 again.
int32_t KQWMarkGrid::state(size_t items, int64_t min, bool required) {
  if (items >= 1) return int64_t(items) >= min ? 2 : 1;
  return required ? 1 : 2;
}

// ---- KQWMarkFileQuestionView ----

int64_t KQWMarkFileQuestionView::extraInt(const char* key) const {
  auto q = liveQuestion();
  return q ? q->extra[key].integerValue() : 0;
}

// Without a live question the list becomes an empty array, so the callers can still loop over it
// and count it.
bool KQWMarkFileQuestionView::buildAnswer() {
  auto q = liveQuestion();
  answer = q ? MarkAnswerFileItems(*q) : Value::array();
  return true;
}

// The whole list is turned into JSON text again on each call, so it must run after the list has
// changed. A list that cannot be converted is stored as empty text; without a live question
// nothing is written.
bool KQWMarkFileQuestionView::updateAnswer() {
  if (auto q = liveQuestion()) q->answer.set("content", QWJSONString::QWJSONString(answer).value_or(""));
  return true;
}

// Counts the answer items, not the tiles, and passes the result to the inherited overload that
// takes a state. Call it after changing the answer list, or the old count is reported.
int32_t KQWMarkFileQuestionView::updateState() {
  auto q = liveQuestion();
  return updateState(KQWMarkGrid::state(answer.count(), extraInt("min"), q && q->required));
}

bool KQWMarkFileQuestionView::appendAnswerItem(const Value& item) {
  std::error_code ec;
  // The error code must be tested as well as the size: on failure file_size returns the largest
  // possible value, which would pass the size test alone.
  const auto size = std::filesystem::file_size(item["filePath"].stringValue(), ec);
  if (ec || size < 1) {
    reportProblem("找不到文件");
    return false;
  }
  answer.append(item);
  updateAnswer();
  updateState();
  return true;
}

// Both checks come before the delete, because the file cannot be brought back. An index that no
// longer fits its path leaves the file, the list and the state as they were.
bool KQWMarkFileQuestionView::removeAnswerItem_withFilePath(int64_t index, const std::string& path) {
  if (index < 0 || index >= int64_t(answer.count()) || answer[size_t(index)]["filePath"].stringValue() != path) {
    reportProblem("移除答案失败");
    return false;
  }
  IOUtil::delWithAbsPath(path);
  answer.mutableArray()->erase(answer.mutableArray()->begin() + index);
  updateAnswer();
  updateState();
  return true;
}

// The add button takes cell n, right after the last item. Only the height of the view changes, and
// it is set before reportLayout so that the receiver finds the new size. A missing title counts as
// height 0.
void KQWMarkFileQuestionView::layOutGrid(size_t n, const std::function<void(size_t, const ui::Rect&)>& place,
                                         ui::View* addButton) {
  const double W = frame().width(), H = titleView ? titleView->frame().height() : 0;
  for (size_t i = 0; i < n; ++i) place(i, KQWMarkGrid::cell(i, W, H, rowItemCount, itemColumnMargin));
  if (addButton) addButton->setFrame(KQWMarkGrid::cell(n, W, H, rowItemCount, itemColumnMargin));
  const ui::Rect f = frame();
  setFrame(ui::Rect(f.origin.x, f.origin.y, W, KQWMarkGrid::height(n, W, H, rowItemCount, itemColumnMargin)));
  reportLayout();
}

// ---- KQWMarkQImageView ----

bool KQWMarkQImageView::build(const CMarkQuestionPtr& q) {
  KQWMarkQuestionView::build(q);
  buildAnswer();
  imageItemList.clear();
  // Must be set before a picture is added: the field starts at 0, and with that limit reducedImage
  // would scale a picture down to nothing.
  maxPixel = kDefaultMaxPixel;
  initTitleViewWithString(q->content);
  btnAppendImageItem = ui::Button::buttonWithType(ui::ButtonType::system);
  btnAppendImageItem->setBackgroundImage_forState(KQWResourceImage("file_photo"), ui::ControlStateNormal);
  btnAppendImageItem->setTag(10);
  btnAppendImageItem->addTarget_action_forControlEvents(
      this, [this](ui::Control& c, unsigned) { onAppendImageItem(c); }, ui::ControlEventTouchUpInside);
  addSubview(btnAppendImageItem);
  // Makes one tile per stored answer item, in the same order, so tile i and answer item i belong
  // together from the start.
  for (const Value& item : answer) appendImageItemWithFilePath(item["filePath"].stringValue());
  updateState();
  // The tiles were laid out as they were added, but a question without stored pictures still needs
  // this call to place the add button and set the height.
  refreshLayout();
  return true;
}

void KQWMarkQImageView::refreshLayout() {
  layOutGrid(
      imageItemList.size(),
      [this](size_t i, const ui::Rect& cell) {
        auto& item = imageItemList[i];
        item->order = std::to_string(i);
        item->imageView->setTag(int(i));
        item->imageView->setFrame(cell);
      },
      btnAppendImageItem.get());
}

void KQWMarkQImageView::releaseData() {
  KQWMarkQuestionView::releaseData();
  for (auto& item : imageItemList) item->imageView->removeFromSuperview();
  imageItemList.clear();
  fullImageView.reset();
  imagePickerSheet.reset();
  imagePickerController.reset();
  assetsPickerController.reset();
}

// The limit is on the area, so each side is scaled by the square root of the ratio. With the
// default limit, a picture of 4000 × 3000 has 12,000,000 pixels, the factor is about 0.384, and
// the result is about 1535 × 1151. A picture within the limit is returned unchanged, and a null
// one stays null.
ui::ImagePtr KQWMarkQImageView::reducedImage(const ui::ImagePtr& image) const {
  if (!image) return nullptr;
  if (extraInt("quality") != 0) return image->scaledToSize(ui::Size{320, 426}, 1);
  const ui::Size size = image->size();
  const double pixels = size.width * size.height;
  if (pixels > maxPixel) {
    const double f = std::sqrt(maxPixel / pixels);
    return image->scaledToSize(ui::Size{size.width * f, size.height * f}, 1);
  }
  return image;
}

std::string KQWMarkQImageView::newFileName(const std::string& folder) {
  const auto ms = static_cast<unsigned long long>(pf::nowEpochSeconds() * 1000);
  std::string name = std::to_string(ms);
  std::error_code ec;
  // Pictures from one album selection can be stored within the same millisecond, and
  // saveImage_withPath truncates an existing file. If 1000 is taken the next tries are 1000-1 and
  // 1000-2. A failed lookup also ends the loop, since exists then returns false.
  for (int n = 1; std::filesystem::exists(folder + "/" + name, ec); ++n)
    name = std::to_string(ms) + "-" + std::to_string(n);
  return name;
}

// The limit is checked first, so a full question writes no file. The file must be on disk before
// appendAnswerItem, which looks up its size. A null picture passes through reducedImage and ends
// as kNotWritten.
int KQWMarkQImageView::appendImageItem(const ui::ImagePtr& image) {
  if (int64_t(imageItemList.size()) >= extraInt("max")) return kFull;
  ui::ImagePtr stored = reducedImage(image);
  const std::string folder = pf::Sandbox::documentsPath();
  std::filesystem::create_directories(folder);
  const std::string name = newFileName(folder);
  const std::string path = (std::filesystem::path(folder) / name).string();
  if (!saveImage_withPath(stored, path)) return kNotWritten;
  appendImageItemWithFilePath(path, stored);
  appendAnswerItem(Value::dict({{"filePath", path}, {"fileName", name}}));
  return kStored;
}

bool KQWMarkQImageView::saveImage_withPath(const ui::ImagePtr& image, const std::string& path) {
  // A null picture or an empty encoding returns before the stream is opened, so neither leaves an
  // empty file behind.
  if (!image) return false;
  const std::vector<uint8_t> jpeg = image->jpegData(1.0);
  if (jpeg.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  return bool(out);
}

// A file that cannot be read as a picture still gets a tile, which keeps the later indexes in line
// with the answer items; showFullImageView ignores taps on it. The orientation is corrected for
// display only, and the file is not rewritten.
bool KQWMarkQImageView::appendImageItemWithFilePath(const std::string& path, ui::ImagePtr picture) {
  if (!picture) picture = ui::Image::fromFile(path);
  if (picture) picture = picture->fixedOrientation();
  auto view = std::make_shared<ui::ImageView>(picture);
  view->setUserInteractionEnabled(true);
  // The handler lives in a tile that this view holds, so it keeps only a weak pointer; a strong
  // one would stop the view from being released.
  std::weak_ptr<ui::View> weak = shared_from_this();
  view->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weak](ui::GestureRecognizer& g) {
    if (g.state() != ui::GestureRecognizerStateRecognized) return;
    if (auto self = std::static_pointer_cast<KQWMarkQImageView>(weak.lock())) self->showFullImageView(g);
  }));
  addSubview(view);
  imageItemList.push_back(std::make_shared<GridItem>(GridItem{"", path, view}));
  refreshLayout();
  return true;
}

// Touches the grid only. The new layout gives the tiles behind the gap their new order and tag:
// after tile 1 of 4 is removed, the former tiles 2 and 3 become 1 and 2.
bool KQWMarkQImageView::removeImageItem_withFilePath(int64_t index, const std::string& path) {
  if (index < 0 || index >= int64_t(imageItemList.size()) || imageItemList[size_t(index)]->filePath != path) {
    reportProblem("移除失败");
    return false;
  }
  imageItemList[size_t(index)]->imageView->removeFromSuperview();
  imageItemList.erase(imageItemList.begin() + index);
  refreshLayout();
  return true;
}

void KQWMarkQImageView::showFullImageView(ui::GestureRecognizer& tap) {
  auto* tile = dynamic_cast<ui::ImageView*>(tap.view());
  if (!liveQuestion() || !tile || !tile->image()) return;
  const int index = tile->tag();
  if (index < 0 || size_t(index) >= imageItemList.size()) return;
  auto item = imageItemList[size_t(index)];
  fullImageView = std::make_shared<KQWFullImageView>();
  fullImageView->setFullImageViewDelegate(std::dynamic_pointer_cast<FullImageViewDelegate>(
      std::static_pointer_cast<KQWMarkQImageView>(shared_from_this())));
  ui::Window* window = ui::Window::keyWindow();
  if (window) window->addSubview(fullImageView);
  // The GridItem goes along as host data, and fullImageView_removeImage expects exactly a shared
  // pointer to GridItem in it. Another type here would make its any_cast return null and the
  // delete do nothing.
  fullImageView->buildWithConfig_andHostData({item->imageView, shared_from_this()}, std::any(item));
}

bool KQWMarkQImageView::fullImageView_removeImage(KQWFullImageView&, const std::any& hostData) {
  auto* item = std::any_cast<std::shared_ptr<GridItem>>(&hostData);
  if (!liveQuestion() || !item || !*item) return false;
  // Order is read at the time of the delete, so it follows layouts made while the viewer was open.
  // The answer item goes first; if that is refused, the tile stays on screen.
  const int64_t index = Value((*item)->order).integerValue();
  const std::string path = (*item)->filePath;
  if (!removeAnswerItem_withFilePath(index, path)) return false;
  return removeImageItem_withFilePath(index, path);
}

void KQWMarkQImageView::onAppendImageItem(ui::Control& sender) {
  if (!liveQuestion() || !btnAppendImageItem || sender.tag() != btnAppendImageItem->tag()) return;
  const int64_t max = extraInt("max");
  if (int64_t(imageItemList.size()) >= max) {
    reportProblem("最多上传" + std::to_string(max) + "个文件");
    return;
  }
  imagePickerSheet = std::make_shared<ui::ActionSheet>("选择", nullptr, "", "取消", std::vector<std::string>{});
  // Both choices are kept in fields because the button positions depend on them when the click
  // arrives. The camera needs the question's permission and a device that has one.
  cameraOffered_ = extraInt("camera") != 0 &&
                   ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::camera);
  albumOffered_ = extraInt("file") != 0;
  if (cameraOffered_) imagePickerSheet->addButtonWithTitle("拍照");
  if (albumOffered_) imagePickerSheet->addButtonWithTitle("从相册选择");
  imagePickerSheet->tag = 255;
  std::weak_ptr<ui::View> weak = shared_from_this();
  imagePickerSheet->onClick = [weak](ui::ActionSheet& s, long index) {
    if (auto self = std::static_pointer_cast<KQWMarkQImageView>(weak.lock())) self->actionSheet_clickedButtonAtIndex(s, index);
  };
  imagePickerSheet->showInView(this);
}

void KQWMarkQImageView::actionSheet_clickedButtonAtIndex(ui::ActionSheet& sheet, long index) {
  if (!liveQuestion() || !imagePickerSheet || sheet.tag != imagePickerSheet->tag) return;
  const bool camera = cameraOffered_ && index == 1;
  // The added buttons count from 1. With both offered, the camera is 1 and the album 2; with the
  // album alone, it moves up to 1. Any other index, such as that of the cancel button, presents
  // nothing.
  const bool album = albumOffered_ && index == (cameraOffered_ ? 2 : 1);
  ui::ViewController* host = viewController();
  if (!host || (!camera && !album)) return;
  auto self = std::static_pointer_cast<KQWMarkQImageView>(shared_from_this());
  if (camera) {
    imagePickerController = std::make_shared<ui::ImagePickerController>();
    imagePickerController->setDelegate(std::dynamic_pointer_cast<ui::ImagePickerControllerDelegate>(self));
    imagePickerController->allowsEditing = true;
    imagePickerController->sourceType = ui::ImagePickerSourceType::camera;
    host->presentViewController_animated_completion(imagePickerController, true, nullptr);
  } else {
    assetsPickerController = std::make_shared<ui::AssetsPickerController>();
    assetsPickerController->assetsFilter = platform::media::AssetsFilter::AllPhotos;
    assetsPickerController->setDelegate(std::dynamic_pointer_cast<ui::AssetsPickerControllerDelegate>(self));
    host->presentViewController_animated_completion(assetsPickerController, true, nullptr);
  }
}

void KQWMarkQImageView::imagePickerController_didFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                           const ui::PickedMediaInfo& info) {
  // Keeps the view and the picker alive through the call: the field is cleared before the picker
  // is dismissed, and the picker may have no other owner. It is dismissed even when the question
  // is no longer live.
  auto keep = shared_from_this();
  auto held = imagePickerController;
  imagePickerController.reset();
  picker.dismissViewControllerAnimated_completion(true, nullptr);
  if (!liveQuestion()) return;
  const int result = appendImageItem(info.originalImage);
  if (result == kFull) reportProblem("个数已经超过了" + std::to_string(imageItemList.size()));
  if (result == kNotWritten) reportProblem("图片分辨率不满足条件");
}

void KQWMarkQImageView::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
  if (ui::ViewController* host = viewController())
    host->dismissViewControllerAnimated_completion(true, nullptr);
  else
    picker.dismissViewControllerAnimated_completion(true, nullptr);
}

void KQWMarkQImageView::assetsPickerController_didFinishPickingAssets(ui::AssetsPickerController&,
                                                                     const std::vector<ui::LibraryAssetPtr>& assets) {
  auto keep = shared_from_this();
  assetsPickerController.reset();
  if (!liveQuestion()) return;
  int notWritten = 0;
  // A full question ends the loop, while pictures that could not be written are counted and
  // reported once at the end. With a maximum of 5, 3 tiles and 4 chosen pictures, two are stored,
  // the third reports 5 and the fourth is not tried. A null asset counts as not written.
  for (const auto& asset : assets) {
    const int result = appendImageItem(asset ? asset->defaultRepresentation().fullScreenImage() : nullptr);
    if (result == kFull) {
      reportProblem("个数已经超过了" + std::to_string(imageItemList.size()));
      break;
    }
    if (result == kNotWritten) ++notWritten;
  }
  if (notWritten >= 1) reportProblem("共有" + std::to_string(notWritten) + "张图片分辨率不满足条件");
}
