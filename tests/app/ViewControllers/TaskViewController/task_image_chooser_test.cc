// The image chooser on a real step page with the device profile's camera
// and photo library: counts, resolution counters and the answer.
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "inputs_test_support.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;

void writePicture(const std::string& path, int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4, 180);
  ASSERT_TRUE(ui::Image::fromRGBA(w, h, px, false)->writeToFile(path, 0.9));
}

class ImageChooserTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    const std::string dir = pf::Sandbox::tmpDir() + "image-chooser/";
    fs::remove_all(dir);
    fs::create_directories(dir + "library");
    // Library order is by name: big, small, big, small, big.
    writePicture(dir + "library/a.jpg", 800, 600);
    writePicture(dir + "library/b.jpg", 100, 80);
    writePicture(dir + "library/c.jpg", 800, 600);
    writePicture(dir + "library/d.jpg", 100, 80);
    writePicture(dir + "library/e.jpg", 800, 600);
    writePicture(dir + "camera.jpg", 800, 600);
    writePicture(dir + "camera-big.jpg", 3264, 2448);
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.cameraAvailable = true;
      p.cameraSource = dir + "camera.jpg";
      p.photoLibraryPath = dir + "library";
    });
  }
  KQWImageChooser* open(const std::string& extra) {
    return openCom<KQWImageChooser>(R"({"type":"input","category":"ShootUploadUrlList","hint":"店内照片")" + extra + "}");
  }
  void tapAdd(KQWImageChooser& c) { c.myCollectionView->userSelectItem({0, long(c.itemArray.size()) - 1}); }
  bool camera(KQWImageChooser& c) {
    tapAdd(c);
    if (!uit::answerSheet("拍照")) return false;
    uit::pump();
    return c.picker && c.picker->takePicture() && pickerClosed();
  }
  // Picks library items by index, in that order.
  bool library(KQWImageChooser& c, std::vector<size_t> picks) {
    tapAdd(c);
    if (!uit::answerSheet("选择照片")) return false;
    uit::pump();
    if (!c.assetsPicker || c.assetsPicker->assets().size() != 5) return false;
    for (size_t i : picks) c.assetsPicker->toggleAssetAtIndex(i);
    c.assetsPicker->finishPicking();
    return pickerClosed();
  }
};

TEST_F(ImageChooserTest, TheLibraryStopsAtTheMaximumAndCountsSmallPhotos) {
  struct Case {
    int max;
    std::vector<size_t> picks;
    size_t photos;  // after the library
    const char* error;
  } cases[] = {{3, {0, 2, 4, 1, 3}, 3, "个数已经超过了3"},  // full after 0 and 2; the rest is not taken
               {3, {0, 2}, 3, ""},                         // exactly full: no error
               {0, {0, 1, 2, 3}, 3, "共有2张图片分辨率不满足条件"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picks.size());
    auto* ch = open(R"(,"quality":1,"min_resolution_width":640,"min_resolution_height":480,"max":)" +
                    std::to_string(c.max));
    ASSERT_TRUE(ch);
    ASSERT_TRUE(camera(*ch));
    ui::ProgressDisplay::dismiss();
    ASSERT_EQ(ch->capturedCount(), 1u);
    ASSERT_TRUE(library(*ch, c.picks));
    EXPECT_EQ(ch->capturedCount(), c.photos);
    EXPECT_EQ(ui::ProgressDisplay::status(), c.error);
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

// A portrait photo fills its tile and leaves the page above and the row
// under it as they are.
TEST_F(ImageChooserTest, APortraitPhotoStaysInThePicturePartOfItsTile) {
  auto* ch = open("");
  ASSERT_TRUE(ch);
  ASSERT_TRUE(camera(*ch));
  ASSERT_EQ(ch->itemArray[0].photo->size(), ui::Size(320, 426));
  uit::pump();
  auto* tile = dynamic_cast<KQWImageCollectionViewCell*>(ch->myCollectionView->cellForItemAtIndexPath({0, 0}));
  ASSERT_TRUE(tile);
  const ui::Rect r = tile->imgChooser->convertRect_toView(tile->imgChooser->bounds(), nullptr);
  auto page = ui::snapshotScreen(1);
  ASSERT_TRUE(page);
  const double midX = r.origin.x + r.width() / 2;
  const uint32_t centre = page->pixelAt(int(midX), int(r.origin.y + r.height() / 2));  // the photo's colour
  auto photo = [&](double x, double y) { return nearColour(page->pixelAt(int(x), int(y)), centre); };
  EXPECT_FALSE(photo(midX, r.origin.y - 40));  // the page is not the photo's colour
  EXPECT_TRUE(photo(midX, r.origin.y + 2));
  EXPECT_FALSE(photo(midX, r.origin.y + r.height() + 4));  // the tag line
  EXPECT_FALSE(photo(midX, r.origin.y - 3));
}

TEST_F(ImageChooserTest, CameraQualityTilesAndTheAnswer) {
  auto* ch = open(R"(,"min":1,"necessary":1,"max":2,"min_resolution_width":0,"min_resolution_height":5000)");
  ASSERT_TRUE(ch);
  EXPECT_FALSE(ch->inputData());
  ASSERT_TRUE(camera(*ch));  // one of the two minima is 0: not applied
  EXPECT_EQ(ch->itemArray[0].photo->size(), ui::Size(320, 426));  // quality 0
  EXPECT_TRUE(ch->finishedInput);
  ASSERT_TRUE(library(*ch, {1}));  // the small one, no minimum applies
  EXPECT_EQ(ch->itemArray.size(), 3u);
  auto* addCell = dynamic_cast<KQWImageCollectionViewCell*>(ch->myCollectionView->cellForItemAtIndexPath({0, 2}));
  ASSERT_TRUE(addCell);
  EXPECT_EQ(addCell->lbText->text(), "");
  EXPECT_EQ(addCell->imgChooser->frame(), addCell->bounds());  // the add picture is not cut to the tag line
  shot("image-chooser-row.png");
  tapAdd(*ch);
  EXPECT_EQ(ui::ProgressDisplay::status(), "数量已达到上限");
  EXPECT_FALSE(uit::topSheet());
  auto input = ch->inputData();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->uiType(), FQInputKindShootUploadUrlList);
  auto list = pf::parseJson(input->detail).value;
  ASSERT_EQ(list.count(), 2u);
  EXPECT_TRUE(fs::is_regular_file(list[1]["photo"].stringValue()));
  nav_->popToRootViewControllerAnimated(false);
  uit::pump();

  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) {
    p.cameraSource = fs::path(p.cameraSource).replace_filename("camera-big.jpg").string();
  });
  auto* big = open(R"(,"quality":1)");
  ASSERT_TRUE(big);
  ASSERT_TRUE(camera(*big));
  EXPECT_EQ(big->itemArray[0].photo->size(), ui::Size(3264, 2448));  // quality 1 keeps the pixels
}

}  // namespace
