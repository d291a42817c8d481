// The attachment list on a real step page with the profile's library:
// styles, video copies in chunks, a copy that fails, and the answer.
#include <filesystem>
#include <fstream>

#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "inputs_test_support.h"
#include "tests/platform/media/make_video.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;

// Reads in binary mode, so no byte is changed on the way. A file that cannot be opened gives an
// empty string and no error, so two missing files would compare equal.
std::string bytesOf(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a library of one photo and two videos, and opens a page with a single attachment
// list on it. A test then taps the add tile, answers the style sheet if there is one, and lets
// pickAll finish the choice.
class FileChooserTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    dir_ = pf::Sandbox::tmpDir() + "file-chooser/";
    // Files left by an earlier run would show up as further assets and upset the counts.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "library");
    std::vector<uint8_t> px(size_t(400) * 300 * 4, 90);
    ASSERT_TRUE(ui::Image::fromRGBA(400, 300, px, false)->writeToFile(dir_ + "library/a.jpg", 0.9));
    test_media::VideoSpec spec;
    spec.width = 320;
    spec.height = 240;
    // Motion JPEG stores each frame as a whole picture, so 200 frames make a file larger than the
    // two chunks the copy test asks for.
    spec.frames = 200;
    spec.codec = "mjpeg";
    ASSERT_TRUE(test_media::makeVideo(dir_ + "library/b.mov", spec));
    ASSERT_TRUE(test_media::makeVideo(dir_ + "library/c.mov", spec));
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.photoLibraryPath = dir_ + "library"; });
  }
  // The extra text is a raw piece of JSON put in before the closing brace, so it has to begin with
  // a comma, as in ,"file_type":1.
  KQWFileChooser* open(const std::string& extra) {
    return openCom<KQWFileChooser>(R"({"type":"input","category":"AttachmentUrlList","hint":"附件")" + extra + "}");
  }
  // The add tile is the last item: with one photo in the list it is at index 1.
  void tapAdd(KQWFileChooser& c) { c.myCollectionView->userSelectItem({0, long(c.itemArray.size()) - 1}); }
  // Selects all assets the picker offers. The callback runs between the selection and its
  // confirmation, when a test can still change the library under the chosen assets. Gives false if
  // no picker is open.
  bool pickAll(KQWFileChooser& c, const std::function<void()>& beforeDone = nullptr) {
    if (!c.assetsPicker) return false;
    uit::pump();
    for (size_t i = 0; i < c.assetsPicker->assets().size(); ++i) c.assetsPicker->toggleAssetAtIndex(i);
    if (beforeDone) beforeDone();
    c.assetsPicker->finishPicking();
    return pickerClosed();
  }
  std::string dir_;
};

TEST_F(FileChooserTest, StylesLabelThePhotosOfTheFollowingPick) {
  auto* f = open(R"(,"file_type":0,"options":[{"title":"门头"},{"title":"货架"},{"title":"收银台"}])");
  ASSERT_TRUE(f);
  // The JSON names no maximum, so this is the default.
  EXPECT_EQ(f->max, 9);
  tapAdd(*f);
  auto sheet = uit::topSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->title, "请选择图片样式");
  // The three styles and the cancel button, which comes last at index 3.
  ASSERT_EQ(sheet->numberOfButtons(), 4);
  EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消");
  ASSERT_TRUE(uit::answerSheet("取消"));
  EXPECT_FALSE(f->assetsPicker);
  tapAdd(*f);
  ASSERT_TRUE(uit::answerSheet("货架"));
  ASSERT_TRUE(pickAll(*f));
  // All offered assets were picked, yet the library's two videos are not in the list: file type 0
  // takes photos only.
  ASSERT_EQ(f->capturedCount(), 1u);  // photos only
  EXPECT_EQ(f->itemArray[0].tag, "货架");
  {
    // The portrait photo fills the picture part of its tile and leaves its
    // tag line as it is.
    uit::pump();
    auto* tile = dynamic_cast<KQWFileCollectionViewCell*>(f->myCollectionView->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(tile);
    // Converted to the screen's coordinates, to be compared with a snapshot at scale 1, where one
    // point is one pixel.
    const ui::Rect r = tile->imgPhoto->convertRect_toView(tile->imgPhoto->bounds(), nullptr);
    auto page = ui::snapshotScreen(1);
    ASSERT_TRUE(page);
    const int midX = int(r.origin.x + r.width() / 2);
    const uint32_t centre = page->pixelAt(midX, int(r.origin.y + r.height() / 2));
    // The photo is one flat grey, so its centre gives the colour for all of it. A point 2 below
    // its top edge must match, and one 4 below its bottom edge, on the tag line, must not.
    auto photo = [&](int y) { return nearColour(page->pixelAt(midX, y), centre); };
    EXPECT_TRUE(photo(int(r.origin.y) + 2));
    EXPECT_FALSE(photo(int(r.origin.y + r.height()) + 4));
    // The add tile has no tag: its picture is not cut to a tag line.
    auto* add = dynamic_cast<KQWFileCollectionViewCell*>(f->myCollectionView->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->imgPhoto->frame(), add->bounds());
    EXPECT_TRUE(add->lbTitle->isHidden());
    EXPECT_LT(tile->imgPhoto->frame().height(), tile->bounds().height());
  }
  shot("file-chooser-row.png");
  auto list = pf::parseJson(f->inputData()->detail).value;
  EXPECT_EQ(list[0]["tag"].stringValue(), "货架");
  EXPECT_EQ(list[0]["type"].stringValue(), "0");
  // Two calls in a row name different files, so each request for the answer gives the photo a new
  // path; a path from an earlier answer must not be expected in a later one.
  EXPECT_NE(list[0]["photo"].stringValue(), pf::parseJson(f->inputData()->detail).value[0]["photo"].stringValue());

  f->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(f->detailView);
  EXPECT_EQ(f->detailView->subviews()[0]->frame().width(), f->frame().width());  // its own width
}

TEST_F(FileChooserTest, VideosAreCopiedWholeAndAFailedCopyIsNotAdded) {
  auto* f = open(R"(,"file_type":1)");
  ASSERT_TRUE(f);
  tapAdd(*f);  // no styles: the picker at once
  // The file goes away after it was chosen, so the failure comes from the copy itself and not from
  // the listing. Of the two chosen videos only b is left.
  ASSERT_TRUE(pickAll(*f, [&] { fs::remove(dir_ + "library/c.mov"); }));  // c cannot be read any more
  ASSERT_EQ(f->capturedCount(), 1u);
  const std::string copy = f->itemArray[0].path;
  EXPECT_GT(fs::file_size(dir_ + "library/b.mov"), 2 * 65636u);  // several chunks
  // Compares all bytes, so a lost, repeated or shortened chunk would show.
  EXPECT_EQ(bytesOf(copy), bytesOf(dir_ + "library/b.mov"));
  // Its tile shows no picture; the answer names the copy; its overlay shows
  // the video's first frame and the play button.
  EXPECT_FALSE(f->itemArray[0].photo);
  auto* tile = dynamic_cast<KQWFileCollectionViewCell*>(f->myCollectionView->cellForItemAtIndexPath({0, 0}));
  ASSERT_TRUE(tile);
  EXPECT_FALSE(tile->imgPhoto->image());
  auto list = pf::parseJson(f->inputData()->detail).value;
  EXPECT_EQ(list[0]["photo"].stringValue(), copy);
  EXPECT_EQ(list[0]["type"].stringValue(), "1");
  EXPECT_EQ(list[0]["tag"].stringValue(), "");
  f->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(f->detailView);
  // The order of the overlay's views matters here: the bar is at 0 and the first frame at 1.
  auto* frame = dynamic_cast<ui::ImageView*>(f->detailView->subviews()[1].get());
  ASSERT_TRUE(frame && frame->image());
  EXPECT_EQ(frame->image()->pixelWidth(), 320);
  EXPECT_EQ(frame->image()->pixelHeight(), 240);
  EXPECT_EQ(f->detailView->subviews().size(), 3u);  // bar, first frame, play button
  f->removeDetailView();
}

TEST_F(FileChooserTest, CopiesInOneMillisecondGetTheirOwnNames) {
  // The clock stands still, so both names are asked for at the same millisecond and the time alone
  // cannot tell them apart.
  auto clock = std::make_shared<pf::ManualClock>(pf::nowEpochSeconds());
  pf::setCurrentClock(clock);
  const std::string a = KQWFileChooser::newVideoPath();
  // The first name's file is created before the second is asked for, as a copy in progress would
  // have done.
  std::ofstream(a) << "x";
  const std::string b = KQWFileChooser::newVideoPath();
  // The clock is shared beyond this test, so the usual one is put back before anything else runs.
  pf::setCurrentClock(nullptr);
  EXPECT_NE(a, b);
  EXPECT_FALSE(fs::exists(b));
  fs::remove(a);
}

}  // namespace
