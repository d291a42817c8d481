/*
 * Drives the pickers, the movie screen and the message and mail composers through their delegates,
 * with real files on disk standing in for a device's library and camera. The fixture writes these
 * files, points the global DeviceProfile at them, installs a ManualClock and shows a window whose
 * root controller presents each screen. Tests then act either by calling a controller's methods or
 * by tapping its views, run the main run loop for a number of milliseconds where time matters, and
 * compare what the recording delegates collected. The profile, clock, run loop and sent-mail
 * records are process-wide, so the fixture and the tests reset them before relying on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/media_profile.h"
#include "platform/media/video.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pickers/assets_picker_controller.h"
#include "platform/ui/pickers/compose_view_controller.h"
#include "platform/ui/pickers/image_picker_controller.h"
#include "platform/ui/pickers/picker_chrome.h"
#include "platform/ui/pickers/movie_player_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/testing/driver.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/window.h"
#include "tests/platform/media/make_video.h"

namespace {

using namespace platform::ui;
using platform::device::DeviceProfile;
using platform::foundation::RunLoop;

// Records what an image picker reports. A test switches the two flags to choose how the delegate
// behaves, and can do so while a picker is up.
struct PickerEvents : ImagePickerControllerDelegate {
  std::vector<PickedMediaInfo> picked;
  int cancels = 0;
  // Feeds respondsToDidCancel, which stands for a delegate with or without the optional cancel
  // method. When false, the picker is expected to close itself and `cancels` must stay as it was.
  bool answersCancel = true;
  // When false, the picker stays presented after a pick, so that one picker can make several
  // recordings in a row.
  bool dismiss = true;
  void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& p, const PickedMediaInfo& info) override {
    // The info is copied before the dismissal, so tests can inspect it after the picker has gone.
    picked.push_back(info);
    if (dismiss) p.dismissViewControllerAnimated_completion(true);
  }
  bool respondsToDidCancel() const override { return answersCancel; }
  void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
};

// Keeps one entry per finished selection, each a list of file names in the order the picker handed
// the assets over. Comparing names rather than pointers lets a test state the expected tap order
// directly.
struct AlbumEvents : AssetsPickerControllerDelegate {
  std::vector<std::vector<std::string>> finished;  // file names
  int cancels = 0;
  void assetsPickerController_didFinishPickingAssets(AssetsPickerController&,
                                                    const std::vector<LibraryAssetPtr>& assets) override {
    std::vector<std::string> names;
    for (auto& a : assets) names.push_back(a->defaultRepresentation().filename());
    finished.push_back(names);
  }
  void assetsPickerControllerDidCancel(AssetsPickerController&) override { ++cancels; }
};

// A picture of w x h pixels: left half red, right half blue.
void writePicture(const std::string& path, int w, int h) {
  // The buffer starts as zeros and the green byte is never written, so green is 0 in both halves.
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Rows are packed without padding, four bytes a pixel: in a picture 2000 wide, x = 3, y = 1
      // starts at byte (2000 + 3) * 4 = 8012.
      uint8_t* p = &px[static_cast<size_t>((y * w + x) * 4)];
      // With w = 40, columns 0 to 19 are red and 20 to 39 blue, so a test can tell from one pixel
      // whether the picture has been mirrored or its channels swapped.
      p[0] = x < w / 2 ? 255 : 0;
      p[2] = x < w / 2 ? 0 : 255;
      p[3] = 255;
    }
  }
  ASSERT_TRUE(Image::fromRGBA(w, h, std::move(px), false)->writeToFile(path, 0.95));
}

// Counts the LibraryTile views under `root`. The cast is made on a pointer, so a view of another
// type yields null and is skipped instead of throwing.
size_t TileCount(View& root) {
  return platform::ui::testing::findAll([](View& v) { return dynamic_cast<LibraryTile*>(&v) != nullptr; }, &root).size();
}

// Gives each test a fresh profile, clock, library and window. The library holds two pictures and
// one clip whose names begin with a, b and c, which fixes the order the tests expect.
class PickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests change the global profile freely, for example by taking the camera away, and do not
    // restore it. Starting from a default profile here keeps such changes out of the next test.
    DeviceProfile::setCurrent(DeviceProfile());
    RunLoop::main().reset();
    clock_ = std::make_shared<platform::foundation::ManualClock>();
    // With a manual clock in place, recordings, time labels and playback can be checked to within
    // milliseconds.
    platform::foundation::setCurrentClock(clock_);
    // At scale 2 this screen is 750 x 1334 pixels, the bounds against which the full-screen image
    // sizes are checked.
    Screen::setBounds(Rect{0, 0, 375, 667});
    Screen::setScale(2);
    // The running test's name is part of the path, so each test has its own directory and never
    // counts files written by another.
    std::string base = platform::foundation::Sandbox::tmpDir() +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    library_ = base + "library";
    std::filesystem::create_directories(library_);
    writePicture(library_ + "/a-wide.jpg", 2000, 1000);
    // Smaller than the screen, to show that full-screen images are not enlarged. Its width of 40
    // also tells it apart from the 2000 wide picture when a pick is checked.
    writePicture(library_ + "/b-small.png", 40, 30);
    test_media::VideoSpec spec;
    // 30 frames in 3 s makes a frame 0.1 s long. Durations are therefore compared with a tolerance
    // of 0.11, just over one frame.
    spec.frames = 30;  // 3 s
    ASSERT_TRUE(test_media::makeVideo(library_ + "/c-clip.mov", spec));
    // Written beside the library directory and not inside it, so it does not appear as a third
    // photo.
    writePicture(base + "camera.jpg", 800, 600);
    camera_ = base + "camera.jpg";
    // The camera's movie is the library's own clip. Tests that record or pick it expect a file
    // with another path.
    cameraVideo_ = library_ + "/c-clip.mov";
    // This must follow setCurrent above, which would otherwise wipe these paths.
    DeviceProfile::update([&](DeviceProfile& p) {
      p.photoLibraryPath = library_;
      p.cameraSource = camera_;
      p.cameraAvailable = true;
    });
    window_ = std::make_shared<Window>();
    root_ = std::make_shared<ViewController>();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  void TearDown() override {
    // The window and root controller are released before the run loop is reset and the clock
    // withdrawn, so the views are torn down while both are still in place.
    window_.reset();
    root_.reset();
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
  }
  // Presents a picker from the root controller and returns it. The source is set before
  // presentation, while callers set media types, limits and editing afterwards, so those options
  // must take effect on a picker already shown. Nothing may be left presented from an earlier
  // step, or the expectation here fails.
  std::shared_ptr<ImagePickerController> presentPicker(ImagePickerSourceType source, std::shared_ptr<PickerEvents> events) {
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->setDelegate(events);
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns a pointer.
    EXPECT_TRUE(root_->presentViewController_animated_completion(picker, true));
    return picker;
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::string library_, camera_, cameraVideo_;
  std::shared_ptr<Window> window_;
  std::shared_ptr<ViewController> root_;
};

// With a still picture as the camera's source, takePicture hands the shot straight to the
// delegate, without the retake step that the on-screen shutter goes through.
TEST_F(PickersTest, CameraTakesTheProfilesPicture) {
  EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::camera));
  EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::camera),
            std::vector<std::string>{kMediaTypeImage});
  auto events = std::make_shared<PickerEvents>();
  auto picker = presentPicker(ImagePickerSourceType::camera, events);
  // Needed for editedImage and cropRect below; the library test leaves it unset and expects no
  // edited image.
  picker->allowsEditing = true;
  auto overlay = std::make_shared<View>(Rect{0, 0, 100, 100});
  picker->setCameraOverlayView(overlay);
  EXPECT_EQ(overlay->superview(), picker->view().get());
  ASSERT_TRUE(picker->previewView());
  EXPECT_EQ(picker->previewView()->image()->pixelWidth(), 800);
  EXPECT_FALSE(picker->startVideoCapture()) << "photo mode";
  ASSERT_TRUE(picker->takePicture());
  ASSERT_EQ(events->picked.size(), 1u);
  const PickedMediaInfo& info = events->picked[0];
  EXPECT_EQ(info.mediaType, kMediaTypeImage);
  ASSERT_TRUE(info.originalImage);
  EXPECT_EQ(info.originalImage->pixelWidth(), 800);
  EXPECT_EQ(info.originalImage->pixelHeight(), 600);
  // pixelAt packs red in the top byte and blue in bits 8 to 15. Column 100 lies in the red half,
  // which ends at 400. The limits 240 and 20 stand in for 255 and 0 to leave room for lossy
  // picture encoding.
  EXPECT_GT((info.originalImage->pixelAt(100, 300) >> 24) & 0xFF, 240u) << "red on the left";
  EXPECT_LT((info.originalImage->pixelAt(100, 300) >> 8) & 0xFF, 20u);
  ASSERT_TRUE(info.editedImage);
  // The edit is the largest centred square: side min(800, 600) = 600, starting at x = (800 - 600)
  // / 2 = 100 and y = 0, which is the cropRect expected next.
  EXPECT_EQ(info.editedImage->pixelWidth(), 600);
  EXPECT_EQ(info.cropRect, (Rect{100, 0, 600, 600}));
  EXPECT_TRUE(info.mediaURL.empty());
  EXPECT_EQ(root_->presentedViewController(), nullptr) << "the delegate dismissed it";

  // No camera: the picker says so and takes nothing.
  DeviceProfile::update([](DeviceProfile& p) { p.cameraAvailable = false; });
  EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::camera));
  EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::camera).empty());
  // Presenting still succeeds without a camera; only taking the picture fails, and the delegate's
  // count stays at 1.
  auto second = presentPicker(ImagePickerSourceType::camera, events);
  EXPECT_FALSE(second->takePicture());
  EXPECT_EQ(events->picked.size(), 1u);
}

// Works through the camera's own buttons. The shutter only holds the shot and shows the bottom
// bar; the delegate hears of it once the use button is pressed, and the retake button drops it and
// returns to the live preview.
TEST_F(PickersTest, CameraControlsReviewTheShotBeforeSendingIt) {
  namespace drv = platform::ui::testing;
  auto events = std::make_shared<PickerEvents>();
  auto picker = presentPicker(ImagePickerSourceType::camera, events);
  // A borrowed pointer into the picker's view, valid as long as `picker` is held. It therefore
  // still works after the delegate has dismissed the picker.
  View* root = picker->view().get();
  ASSERT_TRUE(drv::findByClass("PLCameraView", root));
  auto bars = drv::findAll([](View& v) { return v.className() == "PLCropOverlayBottomBar"; }, root, true);
  ASSERT_EQ(bars.size(), 1u);
  View* bar = bars[0];
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(drv::findByClass("PLCameraButton", root)->className(), "PLCameraButton") << "取消";
  auto* shutter = dynamic_cast<Control*>(drv::findByClass("CAMShutterButton", root));
  ASSERT_TRUE(shutter);
  // Finds a control by its title under this picker's root and sends it the touch-up event
  // directly, without a hit test. A failed ASSERT in here leaves only the lambda, not the test.
  auto press = [&](const std::string& title) {
    auto* b = dynamic_cast<Control*>(drv::findByText(title, root));
    ASSERT_TRUE(b) << title;
    b->sendActionsForControlEvents(ControlEventTouchUpInside);
  };
  shutter->sendActionsForControlEvents(ControlEventTouchUpInside);
  EXPECT_FALSE(bar->isHidden());
  EXPECT_TRUE(events->picked.empty()) << "reviewed first";
  press("重拍");
  EXPECT_TRUE(bar->isHidden());
  EXPECT_EQ(picker->previewView()->image()->pixelWidth(), 800) << "the live picture again";
  // A second shot after the retake shows that the shutter works again. Only this one may reach the
  // delegate, hence the count of 1.
  shutter->sendActionsForControlEvents(ControlEventTouchUpInside);
  press("使用照片");
  ASSERT_EQ(events->picked.size(), 1u);
  EXPECT_EQ(events->picked[0].originalImage->pixelWidth(), 800);

  // Before system version 7 the shutter is a PLCameraButton; without the
  // camera's controls there are none.
  DeviceProfile::update([](DeviceProfile& p) { p.systemVersion = "6.1"; });
  auto old = presentPicker(ImagePickerSourceType::camera, events);
  EXPECT_FALSE(drv::findByClass("CAMShutterButton", old->view().get()));
  // No pick or cancel occurs on this picker, so the delegate never dismisses it and the test has
  // to.
  old->dismissViewControllerAnimated_completion(false);
  auto bare = std::make_shared<ImagePickerController>();
  bare->sourceType = ImagePickerSourceType::camera;
  bare->showsCameraControls = false;
  // This picker is never presented; asking for its view is enough to build it. The camera's
  // controls are absent, yet the preview remains.
  EXPECT_FALSE(drv::findByClass("PLCameraView", bare->view().get()));
  EXPECT_TRUE(bare->previewView());
}

// Covers the three ways a recording can end: at videoMaximumDuration, by stopVideoCapture and by
// cancel. The first two each deliver a movie, the last delivers nothing.
TEST_F(PickersTest, CameraRecordsMoviesByTheClockUpToTheLongestDuration) {
  // A movie as the camera's source makes both pictures and movies available, where the still
  // picture offered images only.
  DeviceProfile::update([&](DeviceProfile& p) { p.cameraSource = cameraVideo_; });
  EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::camera),
            (std::vector<std::string>{kMediaTypeImage, kMediaTypeMovie}));
  auto events = std::make_shared<PickerEvents>();
  events->dismiss = false;
  auto picker = presentPicker(ImagePickerSourceType::camera, events);
  picker->mediaTypes = {kMediaTypeMovie};
  picker->videoQuality = ImagePickerQualityType::type640x480;
  picker->videoMaximumDuration = 1.5;
  // The mode follows from mediaTypes holding movies alone, and it is why takePicture is refused on
  // the next line.
  EXPECT_EQ(picker->cameraCaptureMode(), ImagePickerCameraCaptureMode::video);
  EXPECT_FALSE(picker->takePicture());
  ASSERT_TRUE(picker->startVideoCapture());
  // One millisecond short of the 1.5 s limit, so the recording must still be running and nothing
  // reported.
  RunLoop::main().runFor(1499);
  EXPECT_TRUE(picker->isCapturingVideo());
  EXPECT_TRUE(events->picked.empty());
  // Runs far past the limit without a stop call: the recording must end by itself, deliver once,
  // and be cut at 1.5 s although the loop ran for 6.499 s in all.
  RunLoop::main().runFor(5000);
  EXPECT_FALSE(picker->isCapturingVideo());
  ASSERT_EQ(events->picked.size(), 1u);
  EXPECT_EQ(events->picked[0].mediaType, kMediaTypeMovie);
  std::string path = platform::media::pathFromFileURL(events->picked[0].mediaURL);
  EXPECT_NEAR(platform::media::videoDuration(path), 1.5, 0.11);

  // Stopped by the user after 0.7 s.
  ASSERT_TRUE(picker->startVideoCapture());
  RunLoop::main().runFor(700);
  picker->stopVideoCapture();
  ASSERT_EQ(events->picked.size(), 2u);
  std::string second = platform::media::pathFromFileURL(events->picked[1].mediaURL);
  // Each recording gets its own file, so the first result is not overwritten by the second.
  EXPECT_NE(second, path);
  EXPECT_NEAR(platform::media::videoDuration(second), 0.7, 0.11);
  // A cancel while recording sends nothing.
  ASSERT_TRUE(picker->startVideoCapture());
  picker->cancel();
  // Runs past the 1.5 s limit that the cancelled recording had. If its timer were still pending,
  // it would deliver a third movie here.
  RunLoop::main().runFor(5000);
  EXPECT_EQ(events->picked.size(), 2u);
  EXPECT_EQ(events->cancels, 1);
}

// While the camera records, its controls say so: the shutter turns red and
// the time recorded shows above the preview, counting by the clock; a
// finished or cancelled recording takes both back.
TEST_F(PickersTest, CameraControlsShowARecordingAndItsTime) {
  namespace drv = platform::ui::testing;
  DeviceProfile::update([&](DeviceProfile& p) { p.cameraSource = cameraVideo_; });
  auto events = std::make_shared<PickerEvents>();
  events->dismiss = false;
  auto picker = presentPicker(ImagePickerSourceType::camera, events);
  picker->mediaTypes = {kMediaTypeMovie};
  View* root = picker->view().get();
  auto* shutter = dynamic_cast<Control*>(drv::findByClass("CAMShutterButton", root));
  ASSERT_TRUE(shutter);
  ASSERT_TRUE(picker->recordingTimeLabel());
  // Copied before the first recording, to check that the shutter gets back exactly the colour it
  // had when idle.
  const auto idle = shutter->backgroundColor();
  EXPECT_TRUE(picker->recordingTimeLabel()->isHidden());
  // The first take is ended by a second press on the shutter, the other by cancel. The same checks
  // after both show that either way restores the controls, and the second take shows that the time
  // starts again from 00:00.
  for (int take = 0; take < 2; ++take) {
    shutter->sendActionsForControlEvents(ControlEventTouchUpInside);
    ASSERT_TRUE(picker->isCapturingVideo());
    ASSERT_TRUE(shutter->backgroundColor());
    EXPECT_GT(shutter->backgroundColor()->r, 0.8);
    EXPECT_LT(shutter->backgroundColor()->g, 0.4);
    EXPECT_FALSE(picker->recordingTimeLabel()->isHidden());
    EXPECT_TRUE(drv::findByText("00:00", root));
    // The label counts whole seconds, so 2.1 s reads 00:02. The extra 100 ms keep the check away
    // from the moment the label changes.
    RunLoop::main().runFor(2100);
    EXPECT_TRUE(drv::findByText("00:02", root)) << picker->recordingTimeLabel()->text();
    if (take == 0)
      shutter->sendActionsForControlEvents(ControlEventTouchUpInside);
    else
      picker->cancel();
    EXPECT_FALSE(picker->isCapturingVideo());
    EXPECT_EQ(shutter->backgroundColor(), idle);
    EXPECT_TRUE(picker->recordingTimeLabel()->isHidden());
  }
  // Only the first take was finished; the cancelled one adds nothing.
  EXPECT_EQ(events->picked.size(), 1u);

  // With a picture and a movie source, the camera for movies previews the
  // movie's first frame, the one for photos the picture.
  DeviceProfile::update([&](DeviceProfile& p) {
    p.cameraSource = camera_;
    p.cameraMovieSource = cameraVideo_;
  });
  auto movies = std::make_shared<ImagePickerController>();
  movies->sourceType = ImagePickerSourceType::camera;
  movies->mediaTypes = {kMediaTypeMovie};
  // The view is asked for first, in the left operand, before the preview's image is read. These
  // pickers are not presented, so nothing else has asked for it.
  ASSERT_TRUE(movies->view() && movies->previewView()->image());
  // The clip's frames are 64 x 48 and the picture is 800 wide, so the size alone tells which
  // source the preview used.
  EXPECT_EQ(movies->previewView()->image()->pixelWidth(), 64);
  EXPECT_EQ(movies->previewView()->image()->pixelHeight(), 48);
  auto photos = std::make_shared<ImagePickerController>();
  photos->sourceType = ImagePickerSourceType::camera;
  ASSERT_TRUE(photos->view() && photos->previewView()->image());
  EXPECT_EQ(photos->previewView()->image()->pixelWidth(), 800);
}

// Checks the order of the items, a pick by index, and a movie pick that is shortened to the
// picker's limit.
TEST_F(PickersTest, LibraryPicksTheProfilesFilesInOrder) {
  auto events = std::make_shared<PickerEvents>();
  auto picker = presentPicker(ImagePickerSourceType::photoLibrary, events);
  auto items = picker->libraryItems();
  // The library has three files, but a picker whose mediaTypes were not touched leaves out the
  // clip.
  ASSERT_EQ(items.size(), 2u) << "photos only by default";
  EXPECT_EQ(items[0]->defaultRepresentation().filename(), "a-wide.jpg");
  EXPECT_EQ(items[1]->defaultRepresentation().filename(), "b-small.png");
  EXPECT_EQ(TileCount(*picker->view()), 2u) << "one tile an item";
  ASSERT_TRUE(picker->pickLibraryItemAtIndex(1));
  ASSERT_EQ(events->picked.size(), 1u);
  EXPECT_EQ(events->picked[0].originalImage->pixelWidth(), 40);
  EXPECT_EQ(events->picked[0].referenceURL, items[1]->url());
  EXPECT_FALSE(events->picked[0].editedImage);
  // Valid indices are 0 and 1; one beyond the end returns false and reports nothing, as the count
  // of 2 after the next pick confirms.
  EXPECT_FALSE(picker->pickLibraryItemAtIndex(5));

  auto movies = presentPicker(ImagePickerSourceType::savedPhotosAlbum, events);
  movies->mediaTypes = {kMediaTypeMovie};
  // The clip lasts 3 s, so picking it has to trim it to 2 s. The result is a separate file, which
  // leaves the library's clip untouched.
  movies->videoMaximumDuration = 2;
  ASSERT_EQ(movies->libraryItems().size(), 1u);
  ASSERT_TRUE(movies->pickLibraryItemAtIndex(0));
  ASSERT_EQ(events->picked.size(), 2u);
  std::string copy = platform::media::pathFromFileURL(events->picked[1].mediaURL);
  EXPECT_NE(copy, cameraVideo_);
  EXPECT_NEAR(platform::media::videoDuration(copy), 2.0, 0.11);
  EXPECT_EQ(events->picked[1].mediaType, kMediaTypeMovie);
}

// The same cancel call is made twice with the delegate's answer changed in between. A delegate
// that responds is told and the picker stays up; otherwise the picker closes itself and the count
// stays at 1.
TEST_F(PickersTest, CancelTellsTheDelegateOrClosesThePicker) {
  auto events = std::make_shared<PickerEvents>();
  auto picker = presentPicker(ImagePickerSourceType::photoLibrary, events);
  picker->cancel();
  EXPECT_EQ(events->cancels, 1);
  EXPECT_EQ(root_->presentedViewController(), picker) << "the delegate decides";
  // The delegate only counted the cancel, so the first picker has to be dismissed here before the
  // next one can be presented.
  root_->dismissViewControllerAnimated_completion(false);
  events->answersCancel = false;
  picker = presentPicker(ImagePickerSourceType::photoLibrary, events);
  picker->cancel();
  EXPECT_EQ(events->cancels, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// Selects through the controller's methods, then checks the sizes and bytes the assets deliver,
// and last the selection limit.
TEST_F(PickersTest, AlbumMultiPickerReportsTheSelectionInOrderAndCloses) {
  auto events = std::make_shared<AlbumEvents>();
  auto album = std::make_shared<AssetsPickerController>();
  album->assetsFilter = platform::media::AssetsFilter::AllAssets;
  album->setDelegate(events);
  ASSERT_TRUE(root_->presentViewController_animated_completion(album, true));
  // A reference into the album. `album` is held until the end of the test, so the assets remain
  // usable after the screen has closed.
  const auto& assets = album->assets();
  ASSERT_EQ(assets.size(), 3u);
  EXPECT_TRUE(assets[2]->isVideo());
  EXPECT_EQ(assets[2]->type(), "ALAssetTypeVideo");
  EXPECT_NEAR(assets[2]->duration(), 3.0, 0.11);
  // The toggles run 2, 0, 1, 1. The second toggle of 1 removes it, leaving clip then wide picture:
  // the report follows the order of selection, not the library's order.
  ASSERT_TRUE(album->toggleAssetAtIndex(2));
  ASSERT_TRUE(album->toggleAssetAtIndex(0));
  ASSERT_TRUE(album->toggleAssetAtIndex(1));
  ASSERT_TRUE(album->toggleAssetAtIndex(1));  // deselected again
  // There are three assets, so index 7 is refused and the selection stays as it was.
  EXPECT_FALSE(album->toggleAssetAtIndex(7));
  album->finishPicking();
  ASSERT_EQ(events->finished.size(), 1u);
  EXPECT_EQ(events->finished[0], (std::vector<std::string>{"c-clip.mov", "a-wide.jpg"}));
  EXPECT_EQ(root_->presentedViewController(), nullptr) << "it closes itself";

  // Full-screen images fit the screen's pixels (750 x 1334) and are never enlarged.
  AssetRepresentation wide = assets[0]->defaultRepresentation();
  ImagePtr full = wide.fullScreenImage();
  ASSERT_TRUE(full);
  // The scale is the smaller of 750 / 2000 = 0.375 and 1334 / 1000 = 1.334, so the picture becomes
  // 750 x 375. For the 40 x 30 picture both ratios exceed 1 and it keeps its size.
  EXPECT_EQ(full->pixelWidth(), 750);
  EXPECT_EQ(full->pixelHeight(), 375);
  EXPECT_EQ(assets[1]->defaultRepresentation().fullScreenImage()->pixelWidth(), 40);
  // A video's full-screen image is a still frame at the clip's own width of 64.
  ImagePtr frame = assets[2]->defaultRepresentation().fullScreenImage();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixelWidth(), 64);
  EXPECT_EQ(assets[0]->thumbnail(100)->pixelWidth(), 100);

  // Bytes by offset and length are the file's.
  std::ifstream in(assets[2]->path(), std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  AssetRepresentation clip = assets[2]->defaultRepresentation();
  EXPECT_EQ(clip.size(), static_cast<int64_t>(file.size()));
  std::vector<uint8_t> buf(100);
  // Returns the number of bytes read. Starting at offset 10 instead of 0 shows that the offset is
  // honoured, and ASSERT keeps a short read from being compared.
  ASSERT_EQ(clip.getBytes_fromOffset_length_error(buf.data(), 10, 100), 100);
  EXPECT_EQ(std::string(buf.begin(), buf.end()), file.substr(10, 100));
  EXPECT_EQ(clip.url(), assets[2]->url());
  EXPECT_EQ(clip.uti(), "com.apple.quicktime-movie");

  // Photos only, at most two, cancelled.
  auto photos = std::make_shared<AssetsPickerController>();
  photos->assetsFilter = platform::media::AssetsFilter::AllPhotos;
  // With a limit of 1, the first toggle is accepted and the next, of another asset, returns false.
  photos->maximumNumberOfSelection = 1;
  photos->setDelegate(events);
  ASSERT_TRUE(root_->presentViewController_animated_completion(photos, true));
  EXPECT_EQ(photos->assets().size(), 2u);
  EXPECT_EQ(TileCount(*photos->view()), 2u);
  EXPECT_TRUE(photos->toggleAssetAtIndex(1));
  EXPECT_FALSE(photos->toggleAssetAtIndex(0)) << "beyond the maximum";
  photos->cancel();
  EXPECT_EQ(events->cancels, 1);
  // Cancelling with one asset selected reports no selection, so the count remains that of the
  // first album.
  EXPECT_EQ(events->finished.size(), 1u);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// The album's screen, as a person uses it: Done stays disabled until a tile
// is tapped, tapped tiles are checked and reported in tap order; Cancel and
// the Escape key cancel.
TEST_F(PickersTest, AlbumScreenChoosesWithTilesAndDoneAndCancelsWithCancelOrEscape) {
  auto events = std::make_shared<AlbumEvents>();
  // Presents a new album for each round and runs the pending layout, which gives the tiles and bar
  // buttons their frames before they are tapped.
  auto present = [&] {
    auto album = std::make_shared<AssetsPickerController>();
    album->setDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(album, true));
    window_->layoutIfNeeded();
    return album;
  };
  auto album = present();
  ASSERT_EQ(album->tiles().size(), 3u);
  Button* done = album->bar()->rightButton();
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->isEnabled());
  EXPECT_FALSE(platform::ui::testing::tap(*done) && !events->finished.empty());
  // Tapped in reverse, tile 1 before tile 0, so the result can tell tap order from library order:
  // b-small.png is reported first.
  ASSERT_TRUE(platform::ui::testing::tap(*album->tiles()[1]));
  ASSERT_TRUE(platform::ui::testing::tap(*album->tiles()[0]));
  EXPECT_TRUE(album->tiles()[0]->isChecked());
  EXPECT_TRUE(album->tiles()[1]->isChecked());
  EXPECT_FALSE(album->tiles()[2]->isChecked());
  EXPECT_TRUE(done->isEnabled());
  // The number in the title is the count of selected tiles, here 2.
  EXPECT_EQ(done->currentTitle(), "完成 (2)");
  ASSERT_TRUE(platform::ui::testing::tap(*done));
  ASSERT_EQ(events->finished.size(), 1u);
  EXPECT_EQ(events->finished[0], (std::vector<std::string>{"b-small.png", "a-wide.jpg"}));
  EXPECT_EQ(root_->presentedViewController(), nullptr);

  album = present();
  ASSERT_TRUE(platform::ui::testing::tapText("取消"));
  EXPECT_EQ(events->cancels, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  album = present();
  EXPECT_TRUE(performEscape());
  EXPECT_EQ(events->cancels, 2);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  EXPECT_FALSE(performEscape()) << "nothing presented";

  // The image picker's library: a tap on a tile picks it; Cancel cancels.
  auto picks = std::make_shared<PickerEvents>();
  auto picker = presentPicker(ImagePickerSourceType::photoLibrary, picks);
  window_->layoutIfNeeded();
  auto tiles = platform::ui::testing::findAll([](View& v) { return dynamic_cast<LibraryTile*>(&v) != nullptr; }, picker->view().get());
  ASSERT_EQ(tiles.size(), 2u);
  auto* first = dynamic_cast<LibraryTile*>(tiles[0]);
  // The order in which findAll returns the tiles is not relied on. The tile with index 0 is
  // chosen, and the picked width of 2000 confirms that it stands for the first file.
  if (first && first->index() != 0) first = dynamic_cast<LibraryTile*>(tiles[1]);
  ASSERT_TRUE(first);
  ASSERT_TRUE(platform::ui::testing::tap(*first));
  ASSERT_EQ(picks->picked.size(), 1u);
  EXPECT_EQ(picks->picked[0].originalImage->pixelWidth(), 2000);
  picker = presentPicker(ImagePickerSourceType::photoLibrary, picks);
  window_->layoutIfNeeded();
  ASSERT_TRUE(platform::ui::testing::tapText("取消"));
  EXPECT_EQ(picks->cancels, 1);
}

// The shipped profile's library and camera hold photos of places: many
// colours and contrast, not flat fills.
TEST_F(PickersTest, TheShippedLibraryAndCameraHoldPhotos) {
  // The path has to be set before reload, which then replaces the fixture's library and camera
  // with those of the bundle.
  DeviceProfile::setBundlePath(std::string(FQ_SOURCE_ROOT) + "/resources");
  DeviceProfile::reload();
  // Returns an AssertionResult, so a failure prints the measured values. Three measures must all
  // pass: the number of coarse colours, the spread of brightness and the average colourfulness.
  auto looksLikeAPhoto = [](const ImagePtr& image) {
    if (!image) return ::testing::AssertionFailure() << "does not decode";
    // Shrinking to 64 x 48, that is 3072 pixels, makes the thresholds mean the same for pictures
    // of any resolution.
    ImagePtr small = image->scaledToSize(Size{64, 48}, 1);
    std::set<uint32_t> colours;
    double sum = 0, sum2 = 0, chroma = 0;
    const int n = small->pixelWidth() * small->pixelHeight();
    for (int y = 0; y < small->pixelHeight(); ++y)
      for (int x = 0; x < small->pixelWidth(); ++x) {
        uint32_t p = small->pixelAt(x, y);
        int r = int(p >> 24), g = int((p >> 16) & 0xff), b = int((p >> 8) & 0xff);
        // Each channel is cut to 16 levels so that slight noise does not count as new colours. For
        // example (200, 100, 50) gives 12, 6, 3 and the key 0xC63.
        colours.insert(uint32_t(r / 16) << 8 | uint32_t(g / 16) << 4 | uint32_t(b / 16));
        double l = 0.3 * r + 0.59 * g + 0.11 * b;
        sum += l;
        sum2 += l * l;
        // The gap between the strongest and weakest channel: 0 for any grey, 150 for (200, 100,
        // 50). Without this measure a black and white picture could pass on contrast.
        chroma += std::max({r, g, b}) - std::min({r, g, b});
      }
    // Standard deviation as the root of the mean square less the squared mean. A picture half pure
    // red (76.5) and half pure blue (28.05) has the mean 52.275 and a deviation of about 24.2,
    // just under the 25 required.
    double sd = std::sqrt(sum2 / n - (sum / n) * (sum / n));
    if (colours.size() < 60 || sd < 25 || chroma / n < 15)
      return ::testing::AssertionFailure() << colours.size() << " colours, contrast " << sd << ", chroma " << chroma / n;
    return ::testing::AssertionSuccess();
  };
  auto assets = platform::media::libraryAssets(platform::media::AssetsFilter::AllPhotos);
  ASSERT_GE(assets.size(), 4u);
  for (auto& a : assets) {
    SCOPED_TRACE(a.filename);
    ImagePtr full = LibraryAsset(a).defaultRepresentation().fullScreenImage();
    EXPECT_TRUE(looksLikeAPhoto(full));
    // Comes after the EXPECT so that a picture that does not decode is reported with its reason
    // first, and the test stops before the pointer is used.
    ASSERT_TRUE(full);
    // The full-screen image is never enlarged, so a long side of 640 can only come from a file at
    // least that large.
    EXPECT_GE(std::max(full->pixelWidth(), full->pixelHeight()), 640);
  }
  auto camera = platform::media::cameraSource();
  ASSERT_TRUE(camera);
  EXPECT_TRUE(looksLikeAPhoto(decodeMediaImage(*camera)));
  // SetUp replaces the profile but not the bundle path, so it is put back here for the tests that
  // follow.
  DeviceProfile::setBundlePath("");
}

// Playback starts when the view enters a window and ends with one notification, whose reason tells
// a natural end (0) from the Done button (2).
TEST_F(PickersTest, MovieScreenPlaysInAWindowAndPostsItsFinish) {
  using platform::media::MoviePlayer;
  auto screen = std::make_shared<MoviePlayerViewController>("file://" + cameraVideo_);
  std::vector<int> reasons;
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  // Declared before the observer because the handler captures it by reference. It stays null until
  // the view is created, hence the check in the handler.
  std::shared_ptr<View> shown;
  auto observation = center->addObserverForName(
      MoviePlayer::kPlaybackDidFinishNotification, screen->moviePlayer().get(),
      [&](const platform::foundation::Notification& n) {
        reasons.push_back(static_cast<int>(n.userInfo[MoviePlayer::kPlaybackDidFinishReasonUserInfoKey].integerValue()));
        // Takes the view out of the window while the notification is still being delivered, so the
        // screen must cope with losing its window at that point.
        if (shown) shown->removeFromSuperview();  // as the photo list does
      });
  shown = screen->view();
  // The frame is available before playback, while the state is still Stopped.
  ASSERT_TRUE(screen->frameView()->image());
  EXPECT_EQ(screen->frameView()->image()->pixelWidth(), 64);
  EXPECT_EQ(screen->moviePlayer()->playbackState(), MoviePlayer::PlaybackState::Stopped);
  window_->addSubview(shown);
  EXPECT_EQ(screen->moviePlayer()->playbackState(), MoviePlayer::PlaybackState::Playing);
  auto ms = static_cast<int64_t>(screen->moviePlayer()->duration() * 1000);
  ASSERT_GT(ms, 2500);
  // Stops 50 ms before the end and then runs 100 ms more, 50 ms past it: a 3000 ms clip is checked
  // at 2950 and at 3050. Nothing may be posted at the first and exactly one notice by the second.
  RunLoop::main().runFor(ms - 50);
  EXPECT_TRUE(reasons.empty());
  RunLoop::main().runFor(100);
  EXPECT_EQ(reasons, std::vector<int>{0});
  EXPECT_EQ(shown->superview(), nullptr);

  // Done ends it as the user's exit.
  window_->addSubview(shown);
  RunLoop::main().runFor(500);
  screen->doneButton()->sendActionsForControlEvents(ControlEventTouchUpInside);
  // Runs whatever the button left queued before the reasons are compared.
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(reasons, (std::vector<int>{0, 2}));
  // The handler refers to locals of this test, so it must be unregistered before they go out of
  // scope.
  center->removeObserver(observation);
}

// One delegate for both composers. Each callback records the result and dismisses the composer,
// which is what allows a test to present the next one at once from the same root controller.
struct ComposeEvents : MessageComposeViewControllerDelegate, MailComposeViewControllerDelegate {
  std::vector<MessageComposeResult> messages;
  std::vector<std::pair<MailComposeResult, std::string>> mails;
  void messageComposeViewController_didFinishWithResult(MessageComposeViewController& c,
                                                        MessageComposeResult r) override {
    messages.push_back(r);
    c.dismissViewControllerAnimated_completion(true);
  }
  void mailComposeController_didFinishWithResult_error(MailComposeViewController& c, MailComposeResult r,
                                                       const std::string& error) override {
    mails.emplace_back(r, error);
    c.dismissViewControllerAnimated_completion(true);
  }
};

TEST_F(PickersTest, MessageComposerSendsCancelsAndFailsOnce) {
  // Sent messages are kept in a static record shared by all tests, and the counts below assume it
  // starts empty.
  MessageComposeViewController::resetSentMessages();
  auto events = std::make_shared<ComposeEvents>();
  // Presents a composer with the given recipients. Presentation is expected to succeed even when
  // sending is impossible; the failure is reported only on send.
  auto compose = [&](std::vector<std::string> to) {
    auto c = std::make_shared<MessageComposeViewController>();
    c->recipients = std::move(to);
    c->body = "注册码-1400000000,发送即可注册";
    c->setMessageComposeDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(c, true));
    return c;
  };
  EXPECT_TRUE(MessageComposeViewController::canSendText());
  auto sms = compose({"10690000000"});
  EXPECT_EQ(sms->recipientsLabel()->text(), "收件人：10690000000");
  EXPECT_EQ(sms->bodyLabel()->text(), "注册码-1400000000,发送即可注册");
  sms->send();
  // A composer reports one result only. This call must add neither a cancelled entry nor a second
  // dismissal.
  sms->cancel();  // already finished
  EXPECT_EQ(events->messages, std::vector<MessageComposeResult>{MessageComposeResult::sent});
  EXPECT_EQ(root_->presentedViewController(), nullptr);
  ASSERT_EQ(MessageComposeViewController::sentMessages().size(), 1u);
  EXPECT_EQ(MessageComposeViewController::sentMessages()[0].recipients, std::vector<std::string>{"10690000000"});

  compose({"10690000000"})->cancel();
  compose({})->send();  // nobody to send to
  compose({"10690000000"})->failSending();
  DeviceProfile::update([](DeviceProfile& p) { p.canSendText = false; });
  EXPECT_FALSE(MessageComposeViewController::canSendText());
  compose({"10690000000"})->send();
  // In order: the first send, the cancel, the send without recipients, the forced failure, and the
  // send with texting switched off in the profile.
  EXPECT_EQ(events->messages,
            (std::vector<MessageComposeResult>{MessageComposeResult::sent, MessageComposeResult::cancelled,
                                               MessageComposeResult::failed, MessageComposeResult::failed,
                                               MessageComposeResult::failed}));
  // Cancelled and failed messages are not recorded, so the first remains the only one.
  EXPECT_EQ(MessageComposeViewController::sentMessages().size(), 1u);

  // Without a delegate the composer closes itself.
  auto alone = std::make_shared<MessageComposeViewController>();
  ASSERT_TRUE(root_->presentViewController_animated_completion(alone, false));
  alone->cancel();
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// The composers' bars: Cancel and Send as a person taps them, Send
// reporting what the platform answers; Escape cancels.
TEST_F(PickersTest, ComposersCancelAndSendFromTheirBars) {
  MessageComposeViewController::resetSentMessages();
  MailComposeViewController::resetSentMails();
  auto events = std::make_shared<ComposeEvents>();
  // Lays the window out after presenting, so that the bar buttons can be found and tapped as on a
  // real screen.
  auto message = [&](std::vector<std::string> to) {
    auto c = std::make_shared<MessageComposeViewController>();
    c->recipients = std::move(to);
    c->body = "快来一起做任务";
    c->setMessageComposeDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(c, true));
    window_->layoutIfNeeded();
    return c;
  };
  auto a = message({"10690000000"});
  ASSERT_TRUE(platform::ui::testing::tapText("发送"));
  auto b = message({});
  ASSERT_TRUE(platform::ui::testing::tapText("发送"));
  auto c = message({"10690000000"});
  ASSERT_TRUE(platform::ui::testing::tapText("取消"));
  auto d = message({"10690000000"});
  EXPECT_TRUE(performEscape());
  // The four results match the taps above: Send, Send with no recipient, Cancel and Escape. Escape
  // gives the same result as Cancel.
  EXPECT_EQ(events->messages,
            (std::vector<MessageComposeResult>{MessageComposeResult::sent, MessageComposeResult::failed,
                                               MessageComposeResult::cancelled, MessageComposeResult::cancelled}));
  EXPECT_EQ(MessageComposeViewController::sentMessages().size(), 1u);

  auto mail = [&] {
    auto m = std::make_shared<MailComposeViewController>();
    m->setSubject("分享");
    m->setToRecipients({"a@example.com"});
    m->setMailComposeDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(m, true));
    window_->layoutIfNeeded();
    return m;
  };
  auto e = mail();
  ASSERT_TRUE(platform::ui::testing::tapText("发送"));
  auto f = mail();
  ASSERT_TRUE(platform::ui::testing::tapText("取消"));
  DeviceProfile::update([](DeviceProfile& p) { p.canSendMail = false; });
  // Composed after mail was switched off in the profile. The Send button can still be tapped, and
  // the tap ends in `failed`.
  auto g = mail();
  ASSERT_TRUE(platform::ui::testing::tapText("发送"));
  ASSERT_EQ(events->mails.size(), 3u);
  EXPECT_EQ(events->mails[0].first, MailComposeResult::sent);
  EXPECT_EQ(events->mails[1].first, MailComposeResult::cancelled);
  EXPECT_EQ(events->mails[2].first, MailComposeResult::failed);
  EXPECT_EQ(MailComposeViewController::sentMails().size(), 1u);
}

// Checks what a sent mail keeps, then takes one new composer through each other outcome and
// compares result and error text.
TEST_F(PickersTest, MailComposerRecordsTheMailItsAttachmentsAndDrafts) {
  MailComposeViewController::resetSentMails();
  auto events = std::make_shared<ComposeEvents>();
  auto compose = [&] {
    auto c = std::make_shared<MailComposeViewController>();
    c->setSubject("分享");
    c->setToRecipients({"a@example.com"});
    c->setMessageBody_isHTML("看看 https://example.com/s", true);
    c->addAttachmentData_mimeType_fileName({0xFF, 0xD8, 0xFF}, "image/jpeg", "share.jpg");
    // An attachment without data is left out: two are added, but the sent mail holds only
    // share.jpg with its 3 bytes.
    c->addAttachmentData_mimeType_fileName({}, "image/gif", "empty.gif");
    c->setMailComposeDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(c, true));
    return c;
  };
  auto mail = compose();
  EXPECT_EQ(mail->subjectLabel()->text(), "分享");
  mail->send();
  ASSERT_EQ(MailComposeViewController::sentMails().size(), 1u);
  const auto& sent = MailComposeViewController::sentMails()[0];
  EXPECT_EQ(sent.subject, "分享");
  EXPECT_TRUE(sent.bodyIsHTML);
  ASSERT_EQ(sent.attachments.size(), 1u);
  EXPECT_EQ(sent.attachments[0].filename, "share.jpg");
  EXPECT_EQ(sent.attachments[0].type, "image/jpeg");
  EXPECT_EQ(sent.attachments[0].data.size(), 3u);

  // Each of these lines presents a new composer that is finished and dismissed within the
  // statement. A saved draft goes to savedDrafts and not to the sent mails.
  compose()->saveDraft();
  compose()->cancel();
  compose()->failSending("offline");
  DeviceProfile::update([](DeviceProfile& p) { p.canSendMail = false; });
  EXPECT_FALSE(MailComposeViewController::canSendMail());
  compose()->send();
  ASSERT_EQ(events->mails.size(), 5u);
  EXPECT_EQ(events->mails[0], std::make_pair(MailComposeResult::sent, std::string()));
  EXPECT_EQ(events->mails[1], std::make_pair(MailComposeResult::saved, std::string()));
  EXPECT_EQ(events->mails[2], std::make_pair(MailComposeResult::cancelled, std::string()));
  // The text given to failSending reaches the delegate unchanged, while sent, saved and cancelled
  // carry an empty one.
  EXPECT_EQ(events->mails[3], std::make_pair(MailComposeResult::failed, std::string("offline")));
  // Only the result is compared, so the wording of this error is left open.
  EXPECT_EQ(events->mails[4].first, MailComposeResult::failed);
  EXPECT_EQ(MailComposeViewController::sentMails().size(), 1u);
  EXPECT_EQ(MailComposeViewController::savedDrafts().size(), 1u);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

}  // namespace
