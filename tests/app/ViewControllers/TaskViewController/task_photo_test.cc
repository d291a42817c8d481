// The photo and video list on a real step page with the device profile's
// camera: the position gate, counts, resolution, the detail overlay and
// the answers it gives.
#include <filesystem>
#include <fstream>

#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/video.h"
#include "platform/ui/pickers/image_picker_controller.h"
#include "inputs_test_support.h"
#include "tests/platform/media/make_video.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
namespace fs = std::filesystem;

// Gives the test page a camera backed by a picture file. SetUp writes that still and points the
// device profile at it; open, tapAdd and capture then drive the list as a user would, from
// component JSON through the add tile and the action sheet to the picker. Tests that need a
// different camera or screen change the profile after SetUp and before they open the page.
class PhotoListTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    dir_ = pf::Sandbox::tmpDir() + "photo-list/";
    fs::create_directories(dir_);
    // The fill sets the alpha to 200 along with the colours, and 200 * 200 / 255 is about 157. The
    // landscape test looks for a grey from 149 to 171 on the screen, so a change of this value or
    // of the alpha has to be matched there.
    std::vector<uint8_t> px(size_t(800) * 600 * 4, 200);
    ASSERT_TRUE(ui::Image::fromRGBA(800, 600, px, false)->writeToFile(dir_ + "camera.jpg", 0.9));
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.cameraAvailable = true;
      p.cameraSource = dir_ + "camera.jpg";
    });
  }
  KQWPhotoList* open(const std::string& componentJson) {
    return openCom<KQWPhotoList>(componentJson);
  }
  // The add tile is the last entry of itemArray, after the captured items: index 0 while the list
  // is empty, index 1 after one photo. It stays in place at the maximum, which lets a test tap it
  // there and see the refusal.
  void tapAdd(KQWPhotoList& l) { l.myCollectionView->userSelectItem({0, long(l.itemArray.size()) - 1}); }
  // The add tile, the sheet's action and the camera's shutter.
  bool capture(KQWPhotoList& l) {
    // True means that the picker took a picture and closed, not that the list kept it: a photo
    // below the resolution limits also ends in true with a count of 0. A position alert in the way
    // is not answered here, so no sheet comes up and the result is false.
    tapAdd(l);
    if (!uit::answerSheet(l.actionName())) return false;
    uit::pump();
    return l.picker && l.picker->takePicture() && pickerClosed();
  }
  void closeAll() {
    // Index 1 is the waiting answer of the position question. Index 0 would go on to the capture
    // offer and put up another sheet while this helper is clearing the screen.
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(1, false);
    for (const auto& s : ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex_animated(s->cancelButtonIndex(), false);
    uit::pump();
  }
  std::string dir_;
};

TEST(PhotoListTables, VideoQualityOfEachSetting) {
  using Q = ui::ImagePickerQualityType;
  // Settings 1 and 3 share the high quality. 7 and -1 lie outside the settings with a quality of
  // their own and fall back to low; the video tests below open their lists with 7 and rely on
  // that.
  const std::pair<int, Q> cases[] = {{0, Q::typeLow},           {1, Q::typeHigh},           {2, Q::type640x480},
                                     {3, Q::typeHigh},          {4, Q::typeIFrame960x540}, {5, Q::typeIFrame1280x720},
                                     {7, Q::typeLow},           {-1, Q::typeLow}};
  for (auto [quality, expected] : cases) EXPECT_EQ(KQWVideoQualityOf(quality), expected) << quality;
}

TEST_F(PhotoListTest, ThePositionGateOverLevelsAndRadii) {
  enum Outcome { Sheet, AskPlace, AskGps, Refuse };
  struct Case {
    int level;
    float radius;  // < 0: no fix
    Outcome outcome;
  } cases[] = {{0, -1, Sheet},    {0, 20, Sheet},     {1, -1, AskPlace},  {1, 20, Sheet},   {2, 20, Sheet},
               {3, 15.0f, Sheet}, {3, 15.1f, AskGps}, {3, -1, AskPlace},  {4, 20, Refuse},  {4, 15.0f, Sheet},
               {4, -1, AskPlace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.radius));
    auto* l = open(R"({"type":"input","category":"GPSPhotoUrlList","gps_flag":)" + std::to_string(c.level) + "}");
    ASSERT_TRUE(l);
    // The position is set after the page is open and before the tap, because the list reads it at
    // the tap.
    page_->gps = c.radius < 0 ? nullptr : FQGPS::buildQuickWithX_andY_andAccuray(116.4f, 39.9f, c.radius);
    tapAdd(*l);
    auto alert = uit::topAlert();
    auto sheet = uit::topSheet();
    switch (c.outcome) {
      case Sheet:
        EXPECT_FALSE(alert);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->title, "选择");
        // The capture action sits in the sheet's destructive slot, so it is looked up by that
        // index and not by a fixed position.
        EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "拍照");
        break;
      case AskPlace:
      case AskGps:
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "继续拍照");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), c.outcome == AskPlace ? "等待位置信息" : "等待GPS...");
        EXPECT_NE(alert->title.find("是否继续？"), std::string::npos);
        uit::answerAlert("继续拍照");  // goes on to the capture offer
        EXPECT_TRUE(uit::topSheet());
        break;
      case Refuse:
        ASSERT_TRUE(alert);
        // A refusal is told from a question by its single button and by a title that does not ask
        // whether to go on.
        EXPECT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->title.find("是否继续"), std::string::npos);
        break;
    }
    ASSERT_TRUE(l->item.gps);  // set at the tap, whatever the gate said
    // Without a fix the item still gets a position object, with zeros for radius and x, instead of
    // a null one. Code that reads the item's position can therefore not take its presence as proof
    // of a fix.
    EXPECT_EQ(l->item.gps->radius, c.radius < 0 ? 0 : c.radius);
    EXPECT_EQ(l->item.gps->x, c.radius < 0 ? 0 : 116.4f);
    // An alert or sheet left over from this round would be found by topAlert or topSheet in the
    // next one and judged against the wrong case.
    closeAll();
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST_F(PhotoListTest, CountsMinimumAndDeletionThroughTheOverlay) {
  auto* l = open(R"({"type":"input","category":"GPSPhotoUrlList","necessary":1,"min":2,"hint":"门头"})");
  ASSERT_TRUE(l);
  // The JSON names no maximum, so 7 is the default of this list.
  EXPECT_EQ(l->max, 7);
  EXPECT_FALSE(l->finishedInput);
  EXPECT_FALSE(l->inputData());  // none, not an empty list
  page_->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.1f, 39.1f, 5);
  ASSERT_TRUE(capture(*l));
  EXPECT_FALSE(page_->btnCommit->isEnabled());
  // Moved between the two captures, so that the answer shows whether a photo keeps the position of
  // its own tap or takes the page's latest one.
  page_->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.2f, 39.2f, 5);
  ASSERT_TRUE(capture(*l));
  EXPECT_TRUE(l->finishedInput);
  EXPECT_TRUE(page_->btnCommit->isEnabled());
  // The camera's picture is 800 x 600 and landscape, yet the redraw gives this fixed portrait
  // size.
  EXPECT_EQ(l->itemArray[0].photo->size(), ui::Size(320, 426));  // quality 0 redraws
  shot("photo-row.png");

  auto input = l->inputData();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->uiType(), FQInputKindGPSPhotoUrlList);
  auto list = pf::parseJson(input->detail).value;
  ASSERT_EQ(list.count(), 2u);
  // The page already stands at 116.2 here, so 116.1 proves that the first photo kept its own
  // position. The tolerance covers the float coordinates, whose steps near 116 are about 0.000008.
  EXPECT_NEAR(list[0]["gps"]["x"].doubleValue(), 116.1, 1e-4);  // the position of the tap
  EXPECT_NEAR(list[1]["gps"]["x"].doubleValue(), 116.2, 1e-4);
  EXPECT_TRUE(fs::is_regular_file(list[0]["photo"].stringValue()));

  // Five more captures on top of the two above reach the maximum of 7.
  for (int i = 2; i < 7; ++i) ASSERT_TRUE(capture(*l));
  tapAdd(*l);
  EXPECT_EQ(ui::ProgressDisplay::status(), "数量已达到上限");
  EXPECT_FALSE(uit::topSheet());
  EXPECT_EQ(l->capturedCount(), 7u);

  l->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(l->detailView);
  // The overlay hangs on the window and not on the page, so it also covers the navigation bar, and
  // taps for it are given in window coordinates.
  EXPECT_EQ(l->detailView->superview(), window_.get());
  shot("photo-detail.png");
  // The delete button covers x from 280 to 307 and y from 23 to 56, as the overlay test below
  // checks, so (300, 30) falls inside it.
  uit::tapAt(*window_, {300, 30});  // the delete area of the 320-point title bar
  ASSERT_TRUE(uit::answerSheet("取消"));
  EXPECT_TRUE(l->detailView);
  // Six deletions take the list from 7 to 1, with the item at index 0 as the target each time. The
  // first round starts with the overlay still open after the cancelled sheet.
  for (int left = 6; left >= 1; --left) {
    l->myCollectionView->userSelectItem({0, 0});
    uit::tapAt(*window_, {300, 30});
    ASSERT_TRUE(uit::answerSheet("确定"));
    EXPECT_FALSE(l->detailView);
    EXPECT_EQ(l->capturedCount(), size_t(left));
  }
  EXPECT_FALSE(l->finishedInput);  // one left, two needed
  EXPECT_FALSE(page_->btnCommit->isEnabled());
}

// The limits are compared with the photo after the redraw. At quality 0 a camera picture of 800 x
// 600 fails 640 x 480, because it has become 320 x 426 by then; limits of exactly 320 x 426 let it
// pass. At quality 1 the size is kept, and a minimum width of 801 misses by one. In the last case
// a width limit of 0 lifts the height limit too: 426 is below 480 and the photo stays.
TEST_F(PhotoListTest, ResolutionLimitsAfterTheQualityStep) {
  struct Case {
    int quality, minW, minH;
    bool kept;
    ui::Size size;
  } cases[] = {{0, 640, 480, false, {}}, {0, 320, 426, true, {320, 426}}, {1, 640, 480, true, {800, 600}},
               {1, 801, 1, false, {}},   {4, 0, 480, true, {320, 426}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    auto* l = open(R"({"type":"input","category":"PhotoUrlList","quality":)" + std::to_string(c.quality) +
                   R"(,"min_resolution_width":)" + std::to_string(c.minW) + R"(,"min_resolution_height":)" +
                   std::to_string(c.minH) + "}");
    ASSERT_TRUE(l);
    // The capture itself succeeds in the refused cases too; the refusal shows in the count and in
    // the status text.
    ASSERT_TRUE(capture(*l));
    ASSERT_EQ(l->capturedCount(), c.kept ? 1u : 0u);
    if (c.kept) {
      EXPECT_EQ(l->itemArray[0].photo->size(), c.size);
      EXPECT_EQ(l->inputData()->uiType(), FQInputKindPhotoUrlList);
    } else {
      EXPECT_EQ(ui::ProgressDisplay::status(), "图片分辨率不满足条件");
    }
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST_F(PhotoListTest, NoCameraIsToldAndNothingIsOffered) {
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.cameraAvailable = false; });
  auto* l = open(R"({"type":"input","category":"VideoUrlList"})");
  ASSERT_TRUE(l);
  tapAdd(*l);
  ASSERT_TRUE(uit::topAlert());
  // The title is the same as for a camera that takes stills but no movies; the message tells the
  // two apart.
  EXPECT_EQ(uit::topAlert()->title, "无法录像");
  EXPECT_EQ(uit::topAlert()->message, "未能检测到相机");
  EXPECT_FALSE(uit::topSheet());
}

// The profile's camera records its clip: the shutter starts and ends the
// recording, the movie is added with its first frame and gives the answer.
TEST_F(PhotoListTest, TheCameraRecordsTheProfilesClipWithTheShutter) {
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
    p.cameraMovieSource = std::string(FQ_SOURCE_ROOT) + "/resources/camera-clip.mp4";
  });
  auto* l = open(R"({"type":"input","category":"VideoUrlList","quality":7,"time":0})");
  ASSERT_TRUE(l);
  tapAdd(*l);
  ASSERT_TRUE(uit::answerSheet("录像"));
  uit::pump();
  ASSERT_TRUE(l->picker);
  EXPECT_EQ(l->picker->cameraCaptureMode(), ui::ImagePickerCameraCaptureMode::video);
  auto* shutter = uit::findFirst<ui::CAMShutterButton>(l->picker->view().get());
  ASSERT_TRUE(shutter);
  ASSERT_TRUE(uit::tap(*shutter));
  EXPECT_TRUE(l->picker->isCapturingVideo());
  // The condition is false throughout, so the wait runs its full length and the recording goes on
  // meanwhile. The lower bound on the duration below depends on it.
  uit::pumpUntil([] { return false; }, 1200);
  ASSERT_TRUE(uit::tap(*shutter));
  ASSERT_TRUE(pickerClosed());
  ASSERT_EQ(l->capturedCount(), 1u);
  EXPECT_TRUE(l->itemArray[0].photo);  // the clip's first frame
  auto info = platform::media::videoInfo(l->videoPath);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->hasAudio);
  EXPECT_GT(info->duration, 1.0);
  EXPECT_LT(info->duration, 3.0);
  auto input = l->inputData();
  ASSERT_TRUE(input);
  // A movie's path is stored under the same "photo" key as a picture's.
  EXPECT_EQ(pf::parseJson(input->detail).value[0]["photo"].stringValue(), l->videoPath);
}

// A camera with stills only: the video input says it cannot record and
// offers no camera.
TEST_F(PhotoListTest, AStillOnlyCameraSaysItCannotRecord) {
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.cameraMovieSource = ""; });
  auto* l = open(R"({"type":"input","category":"VideoUrlList"})");
  ASSERT_TRUE(l);
  tapAdd(*l);
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "无法录像");
  EXPECT_EQ(uit::topAlert()->message, "此设备的相机不能录像");
  EXPECT_FALSE(uit::topSheet());
  EXPECT_FALSE(l->picker);
}

TEST_F(PhotoListTest, VideosAreCopiedWholeAndAMissingRecordingAddsNothing) {
  test_media::VideoSpec spec;
  spec.frames = 20;
  ASSERT_TRUE(test_media::makeVideo(dir_ + "clip.mov", spec));
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.cameraSource = dir_ + "clip.mov"; });
  auto* l = open(R"({"type":"input","category":"VideoUrlList","quality":7,"time":0})");
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->finishedInput);  // min 0
  tapAdd(*l);
  ASSERT_TRUE(uit::answerSheet("录像"));
  uit::pump();
  ASSERT_TRUE(l->picker);
  EXPECT_EQ(l->picker->videoQuality, ui::ImagePickerQualityType::typeLow);
  // A time of 0 in the component does not mean an unlimited recording: the picker gets 10.
  EXPECT_EQ(l->picker->videoMaximumDuration, 10);
  EXPECT_EQ(l->picker->mediaTypes, std::vector<std::string>{ui::kMediaTypeMovie});

  // A recording whose file cannot be read.
  ui::PickedMediaInfo lost;
  lost.mediaType = ui::kMediaTypeMovie;
  lost.mediaURL = "file://" + dir_ + "no-such-recording.mov";
  // Calls the picker's callback directly, with a movie URL that has no file behind it. A picker
  // must be open at this point, since it is dereferenced for the call.
  l->imagePickerController_didFinishPickingMediaWithInfo(*l->picker, lost);
  uit::pump();
  EXPECT_EQ(l->capturedCount(), 0u);
  EXPECT_FALSE(l->inputData());

  ui::PickedMediaInfo made;
  made.mediaType = ui::kMediaTypeMovie;
  made.mediaURL = "file://" + dir_ + "clip.mov";
  // The lost recording ended the first attempt, so the list has to offer the camera again before a
  // second result can be handed in.
  tapAdd(*l);
  ASSERT_TRUE(uit::answerSheet("录像"));
  uit::pump();
  l->imagePickerController_didFinishPickingMediaWithInfo(*l->picker, made);
  uit::pump();
  ASSERT_EQ(l->capturedCount(), 1u);
  EXPECT_TRUE(l->itemArray[0].photo);  // the first frame
  // Opened in binary mode, so that the comparison covers the bytes as they are on disk.
  auto read = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Equal bytes show that the movie is copied and not encoded again, although the picker was set
  // to low quality.
  EXPECT_EQ(read(l->videoPath), read(dir_ + "clip.mov"));
  auto input = l->inputData();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->uiType(), FQInputKindVideoUrlList);
  EXPECT_EQ(pf::parseJson(input->detail).value[0]["photo"].stringValue(), l->videoPath);

  l->myCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(l->detailView);
  // The play button is recognised by its width of 99 points, so a new width in the overlay has to
  // be followed here.
  auto play = uit::findAll([](ui::View& v) { return dynamic_cast<ui::Button*>(&v) && v.frame().width() == 99; },
                            l->detailView.get());
  ASSERT_FALSE(play.empty());
  uit::tap(*play[0]);
  ASSERT_TRUE(l->moviePlayerView);
  EXPECT_EQ(l->moviePlayerView->view()->superview(), window_.get());
  // Stopping the player is what takes its view down; the pump lets that happen before the check.
  l->moviePlayerView->moviePlayer()->stop();
  uit::pump();
  EXPECT_FALSE(l->moviePlayerView);
}

TEST_F(PhotoListTest, ALandscapePhotoFillsItsTileAndStaysInside) {
  auto* l = open(R"({"type":"input","category":"PhotoUrlList","hint":"门头","quality":1})");  // kept 800 x 600
  ASSERT_TRUE(l);
  ASSERT_TRUE(capture(*l));
  // Confirms that quality 1 kept the landscape size; a redrawn portrait photo would not put the
  // clipping to the test.
  ASSERT_EQ(l->itemArray[0].photo->size().width, 800);
  // The tile shows the photo filled into it, nothing of it outside.
  uit::pump();
  auto* tile = l->myCollectionView->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(tile);
  // Converting to a null view gives window coordinates. With the snapshot taken at scale 1, they
  // can be used directly as pixel positions.
  const ui::Rect r = tile->convertRect_toView(tile->bounds(), nullptr);
  auto page = ui::snapshotScreen(1);
  ASSERT_TRUE(page);
  auto grey = [&](double x, double y) {
    const uint32_t px = page->pixelAt(int(x), int(y));
    const int red = int(px >> 24), green = int((px >> 16) & 0xFF);
    return std::abs(red - 160) < 12 && std::abs(green - 160) < 12;  // the camera's grey
  };
  const double midY = r.origin.y + r.height() / 2, midX = r.origin.x + r.width() / 2;
  EXPECT_TRUE(grey(midX, midY));
  // Two points inside the left edge the photo must be visible, which rules out empty bars beside
  // it. The probes just outside the tile must miss it, which rules out a filled picture that
  // spills over.
  EXPECT_TRUE(grey(r.origin.x + 2, midY));
  EXPECT_FALSE(grey(r.origin.x - 3, midY));
  EXPECT_FALSE(grey(r.origin.x + r.width() + 2, midY));
  EXPECT_FALSE(grey(midX, r.origin.y - 3));
}

TEST_F(PhotoListTest, TheDetailOverlayAtPhoneWidths) {
  for (double w : {320.0, 375.0}) {
    SCOPED_TRACE(w);
    const double h = w == 320 ? 568 : 667;
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.screenBounds = {0, 0, w, h}; });
    // The screen and the window take the new size before the page opens, so that the page and the
    // overlay are laid out for it.
    ui::Screen::useDeviceProfile();
    window_->setFrame(ui::Screen::bounds());
    auto* l = open(R"({"type":"input","category":"PhotoUrlList","hint":"门头"})");
    ASSERT_TRUE(l);
    ASSERT_TRUE(capture(*l));
    l->myCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(l->detailView);
    EXPECT_EQ(l->detailView->frame(), ui::Rect(0, 0, w, h));  // covers the screen
    auto bar = l->detailView->subviews()[0];
    EXPECT_EQ(bar->frame(), ui::Rect(0, 0, 320, 60));  // the bar is 320 points wide on every screen
    // The test on x leaves out a button of the same width at the left end of the bar.
    auto del = uit::findAll([&](ui::View& v) { return dynamic_cast<ui::Button*>(&v) && v.frame().width() == 27 &&
                                                      v.frame().origin.x > 20; }, bar.get());
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0]->frame(), ui::Rect(280, 23, 27, 33));  // the delete button at the bar's right end
    // The picture's view: 320 wide, centred on the overlay.
    EXPECT_EQ(l->detailView->subviews()[1]->frame(), ui::Rect((w - 320) / 2, 60, 320, h - 120));
    // Where the picture is drawn: the photo stretched over that whole view;
    // the rest of the overlay is black.
    const ui::Rect expected((w - 320) / 2, 60, 320, h - 120);
    auto screen = ui::snapshotScreen(1);
    ASSERT_TRUE(screen);
    // The shift drops the alpha byte; otherwise opaque black would count as lit.
    auto lit = [&](int x, int y) { return (screen->pixelAt(x, y) >> 8) != 0; };  // not black (0xRRGGBBAA)
    const int midX = int(w / 2), midY = int(expected.origin.y + expected.height() / 2);
    // The search from above starts at 61, under the bar, whose own lit pixels would end it too
    // early.
    int left = 0, right = int(w) - 1, top = 61, bottom = int(h) - 1;
    while (left < int(w) && !lit(left, midY)) ++left;
    while (right >= 0 && !lit(right, midY)) --right;
    while (top < int(h) && !lit(midX, top)) ++top;
    while (bottom > 60 && !lit(midX, bottom)) --bottom;
    EXPECT_NEAR(left, expected.origin.x, 1);
    // right is the last lit pixel, so the edge lies one further: at a width of 320 the last pixel
    // is 319 and the edge 320. The tolerance of 1 is needed at 375, where the edges fall on half
    // points.
    EXPECT_NEAR(right + 1, expected.origin.x + expected.width(), 1);
    EXPECT_NEAR(top, expected.origin.y, 1);
    EXPECT_NEAR(bottom + 1, expected.origin.y + expected.height(), 1);
    EXPECT_NEAR((left + right + 1) / 2.0, w / 2, 1);  // centred in the window
    shot("photo-detail-" + std::to_string(int(w)) + ".png");
    // The overlay belongs to the window, so it is removed here by hand as well as the page being
    // popped.
    l->detailView->removeFromSuperview();
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.screenBounds = {0, 0, 375, 667}; });
  ui::Screen::useDeviceProfile();
}

}  // namespace
