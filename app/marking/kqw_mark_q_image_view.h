// A picture question: its title, a grid of thumbnails of the pictures
// stored so far and an add button offering the camera and the album as the
// question's "extra" allows ("min", "max", "quality", "camera", "file").
// Each picture is reduced, written as a JPEG file in Documents under a name
// from the millisecond clock (made unique with a suffix) and added to the
// grid and to the answer; a thumbnail opens the full-screen viewer, whose
// delete removes the picture and its file. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_full_image_view.h"
#include "app/marking/kqw_mark_question_view.h"
#include "platform/ui/alert.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pickers/assets_picker_controller.h"
#include "platform/ui/pickers/image_picker_controller.h"

// What the file questions' views share: the grid's geometry and the state
// rule over their answer items.
struct KQWMarkGrid {
  // Thumbnail side and the frame of cell i below a title of height H.
  static double side(double width, int n, int m);
  static platform::ui::Rect cell(size_t i, double width, double titleHeight, int n, int m);
  // The view's height with c cells and the add cell.
  static double height(size_t c, double width, double titleHeight, int n, int m);
  // 2 with at least one item and "min" reached; 1 with fewer; without items
  // 1 for a required question and 2 for an optional one.
  static int32_t state(size_t items, int64_t min, bool required);
};

// The base of the picture and audio views: the working list of answer items
// (file items), written back into the question and counted for the state.
class KQWMarkFileQuestionView : public KQWMarkQuestionView {
 public:
  using KQWMarkQuestionView::KQWMarkQuestionView;
  using KQWMarkQuestionView::updateState;

  int32_t rowItemCount = 0;
  int32_t itemColumnMargin = 0;

  // The working list: the file items of the question's answer content.
  bool buildAnswer() override;
  // The working list written back as the answer content (without any URLs
  // the upload added to the content).
  bool updateAnswer() override;
  // Recomputes and reports the state.
  int32_t updateState();
  // False ("找不到文件") when the item's file is missing or empty.
  bool appendAnswerItem(const platform::foundation::Value& item);
  // The item at index must have that path ("移除答案失败" otherwise); its
  // file is deleted.
  bool removeAnswerItem_withFilePath(int64_t index, const std::string& path);

 protected:
  int64_t extraInt(const char* key) const;
  // Places the n items (through place) and the add button after them in the
  // grid, and sets the view's height.
  void layOutGrid(size_t n, const std::function<void(size_t, const platform::ui::Rect&)>& place,
                  platform::ui::View* addButton);
};

class KQWMarkQImageView : public KQWMarkFileQuestionView,
                          public platform::ui::ImagePickerControllerDelegate,
                          public platform::ui::AssetsPickerControllerDelegate,
                          public FullImageViewDelegate {
 public:
  enum AppendResult { kStored = 1, kFull = 2, kNotWritten = 3 };
  static constexpr int32_t kDefaultMaxPixel = 1766707;

  struct GridItem {
    std::string order;
    std::string filePath;
    std::shared_ptr<platform::ui::ImageView> imageView;
  };

  using KQWMarkFileQuestionView::KQWMarkFileQuestionView;

  int32_t maxPixel = 0;
  std::vector<std::shared_ptr<GridItem>> imageItemList;
  std::shared_ptr<platform::ui::Button> btnAppendImageItem;
  std::shared_ptr<KQWFullImageView> fullImageView;
  std::shared_ptr<platform::ui::ActionSheet> imagePickerSheet;
  std::shared_ptr<platform::ui::ImagePickerController> imagePickerController;
  std::shared_ptr<platform::ui::AssetsPickerController> assetsPickerController;

  bool build(const CMarkQuestionPtr& q) override;
  void refreshLayout() override;
  void releaseData() override;
  int appendImageItem(const platform::ui::ImagePtr& image);
  // The grid item of a stored file; picture: the file's picture when the
  // caller has it already (else it is read from the file).
  bool appendImageItemWithFilePath(const std::string& path, platform::ui::ImagePtr picture = nullptr);
  bool removeImageItem_withFilePath(int64_t index, const std::string& path);
  static bool saveImage_withPath(const platform::ui::ImagePtr& image, const std::string& path);
  void showFullImageView(platform::ui::GestureRecognizer& tap);
  bool fullImageView_removeImage(KQWFullImageView& view, const std::any& hostData) override;
  void onAppendImageItem(platform::ui::Control& sender);
  void actionSheet_clickedButtonAtIndex(platform::ui::ActionSheet& sheet, long index);
  void imagePickerController_didFinishPickingMediaWithInfo(platform::ui::ImagePickerController& picker,
                                                          const platform::ui::PickedMediaInfo& info) override;
  void imagePickerControllerDidCancel(platform::ui::ImagePickerController& picker) override;
  void assetsPickerController_didFinishPickingAssets(platform::ui::AssetsPickerController& picker,
                                                    const std::vector<platform::ui::LibraryAssetPtr>& assets) override;

  // The picture as stored: 320 × 426 with "quality", else at most maxPixel pixels.
  platform::ui::ImagePtr reducedImage(const platform::ui::ImagePtr& image) const;
  // A free name in Documents from the millisecond clock.
  static std::string newFileName(const std::string& folder);

 private:
  bool cameraOffered_ = false, albumOffered_ = false;
};
