/*
 * Lets the user pick a photo or movie from the library or make one with the simulated camera, and
 * reports it to the delegate as a PickedMediaInfo. loadView builds either the camera preview, with
 * optional controls, or a grid of library items, depending on sourceType. Photos from both sources
 * go through sendPhoto, which adds the square crop when editing is allowed. A recording runs from
 * startVideoCapture to finishRecording, which the shutter, a direct stop or the duration timer can
 * reach, while cancel drops it. After a pick the picker does not dismiss itself; that is left to
 * the delegate.
 */
#include "platform/ui/pickers/image_picker_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/media/photo_library.h"
#include "platform/media/video.h"
#include "platform/ui/color.h"
#include "platform/ui/image_view.h"
#include "platform/ui/pickers/picker_chrome.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/window.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

namespace {

// A movie is at least this long, however quickly it was stopped.
constexpr double kShortestMovie = 0.1;

bool libraryAvailable() { return !device::DeviceProfile::current().photoLibraryPath.empty(); }

// What a camera without a source file sees: an even grey at the screen's size.
ImagePtr greyPicture() {
  Rect r = Screen::bounds();
  // Points times scale gives pixels: 320 by 480 at scale 2 makes 640 by 960. The minimum of 1
  // keeps the picture from being empty.
  int w = std::max(1, static_cast<int>(std::lround(r.size.width * Screen::scale())));
  int h = std::max(1, static_cast<int>(std::lround(r.size.height * Screen::scale())));
  // Four bytes for each pixel. The casts come before the multiplication, so the product is not
  // computed in int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = px[i + 1] = px[i + 2] = 128;
    px[i + 3] = 255;
  }
  return Image::fromRGBA(w, h, std::move(px), false);
}

ImagePtr cameraPicture(const media::CameraCapture& c) {
  // A frame already in memory wins over the image file. The result is null when the file cannot be
  // loaded or turned upright.
  if (c.frame) return Image::fromRGBA(c.frame->width, c.frame->height, c.frame->pixels, false);
  auto image = Image::fromFile(c.imageFile);
  if (!image) return nullptr;
  auto up = image->fixedOrientation();
  return up ? up->withScale(1) : nullptr;
}

}  // namespace

ImagePickerController::ImagePickerController() = default;

ImagePickerController::~ImagePickerController() {
  // The run loop could otherwise go on firing these timers after the picker is gone.
  if (recordTimer_) recordTimer_->invalidate();
  if (tickTimer_) tickTimer_->invalidate();
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  if (type == ImagePickerSourceType::camera) return media::cameraAvailable();
  return libraryAvailable();
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice device) {
  return device == ImagePickerCameraDevice::front ? media::frontCameraAvailable() : media::cameraAvailable();
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType type) {
  if (!isSourceTypeAvailable(type)) return {};
  // The library always offers both types, while a camera that cannot record offers images alone.
  // An unavailable source gives an empty list.
  if (type == ImagePickerSourceType::camera && !media::cameraCanRecordMovies()) return {kMediaTypeImage};
  return {kMediaTypeImage, kMediaTypeMovie};
}

ImagePickerCameraCaptureMode ImagePickerController::cameraCaptureMode() const {
  // A mode set explicitly wins. Otherwise photo is the choice whenever images are allowed, even if
  // movies are too, and video is used for the rest.
  if (captureMode_) return *captureMode_;
  return allows(kMediaTypeImage) ? ImagePickerCameraCaptureMode::photo : ImagePickerCameraCaptureMode::video;
}

bool ImagePickerController::allows(const char* type) const {
  return std::find(mediaTypes.begin(), mediaTypes.end(), type) != mediaTypes.end();
}

void ImagePickerController::setCameraOverlayView(std::shared_ptr<View> v) {
  if (overlay_) overlay_->removeFromSuperview();
  overlay_ = std::move(v);
  // Before the view loads the overlay is just stored, and loadView adds it. The old one is removed
  // above, before its pointer is replaced.
  if (overlay_ && isViewLoaded() && sourceType == ImagePickerSourceType::camera) view()->addSubview(overlay_);
}

void ImagePickerController::loadView() {
  auto root = std::make_shared<View>(Screen::bounds());
  root->setBackgroundColor(Color::black());
  Rect bounds{0, 0, Screen::bounds().size.width, Screen::bounds().size.height};
  if (sourceType == ImagePickerSourceType::camera) {
    preview_ = std::make_shared<ImageView>(bounds);
    preview_->setContentMode(ViewContentMode::scaleAspectFit);
    // A failed capture is no error here: the preview merely stays without a picture.
    std::string ignored;
    // Movies preview the first frame of what the camera records.
    std::optional<media::RgbaImage> first;
    if (cameraCaptureMode() == ImagePickerCameraCaptureMode::video)
      if (auto movie = media::cameraMovieSource()) first = media::videoFirstFrame(movie->path, true);
    // Both branches also keep the picture in livePicture_, which "Retake" puts back after a shot.
    if (first)
      preview_->setImage(livePicture_ = Image::fromRGBA(first->width, first->height, std::move(first->pixels), false));
    else if (auto c = media::captureFromCamera(false, 0, &ignored))
      preview_->setImage(livePicture_ = cameraPicture(*c));
    if (showsCameraControls) {
      auto camera = makeCameraControls(bounds);
      // Index 0 puts the preview beneath the bars and buttons that makeCameraControls has already
      // added.
      camera->insertSubview_atIndex(preview_, 0);
      root->addSubview(camera);
    } else {
      root->addSubview(preview_);
    }
    // Added last, so the overlay lies above the controls.
    if (overlay_) root->addSubview(overlay_);
  } else {
    root->setBackgroundColor(Color::whiteColor());
    // The view is owned by the picker, so its callbacks hold the picker weakly.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak]() { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };
    auto grid = makeLibraryGrid(
        Rect{0, kPickerBarHeight, bounds.size.width, bounds.size.height - kPickerBarHeight}, libraryItems(),
        [self](size_t i) {
          if (auto p = self()) p->pickLibraryItemAtIndex(i);
        },
        nullptr);
    root->addSubview(grid);
    // A tap on a tile picks at once, so the bar has no action besides "Cancel".
    root->addSubview(std::make_shared<PickerBar>(
        bounds.size.width, systemText(sourceType == ImagePickerSourceType::savedPhotosAlbum ? "Moments" : "Photos"), systemText("Cancel"),
        [self] {
          if (auto p = self()) p->cancel();
        },
        "", nullptr));
  }
  setView(root);
}

void ImagePickerController::sendPhoto(ImagePtr image, const std::string& referenceURL) {
  PickedMediaInfo info;
  info.mediaType = kMediaTypeImage;
  info.originalImage = image;
  info.referenceURL = referenceURL;
  if (allowsEditing && image) {
    // The crop is the largest centred square, in pixels: for 640 by 960 the side is 640 and the
    // origin 0, 160. The division is on integers, so an odd margin rounds down and cropRect
    // matches the cropped image exactly.
    int w = image->pixelWidth(), h = image->pixelHeight(), s = std::min(w, h);
    info.cropRect = Rect{static_cast<double>((w - s) / 2), static_cast<double>((h - s) / 2), static_cast<double>(s),
                         static_cast<double>(s)};
    info.editedImage = image->cropped((w - s) / 2, (h - s) / 2, s, s);
  }
  // Keeps the picker alive if the delegate releases it during the call.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}

ImagePtr ImagePickerController::capturePicture() {
  // Needs no loaded view, so a picture can also be taken without the controls. Null while
  // recording, in video mode or when images are not allowed.
  if (sourceType != ImagePickerSourceType::camera || !media::cameraAvailable() || recording_) return nullptr;
  if (cameraCaptureMode() != ImagePickerCameraCaptureMode::photo || !allows(kMediaTypeImage)) return nullptr;
  std::string error;
  if (auto c = media::captureFromCamera(false, 0, &error)) return cameraPicture(*c);
  // Reached only when the capture itself yields nothing; a capture whose picture cannot be decoded
  // returns null above.
  return greyPicture();
}

// Sends the picture straight away; the review step belongs to the on-screen shutter.
bool ImagePickerController::takePicture() {
  ImagePtr picture = capturePicture();
  if (!picture) return false;
  sendPhoto(picture, "");
  return true;
}

// Builds two bars in the same place at the bottom, one for shooting and one for review, of which
// one is visible at a time. It sets shutter_, recordingTime_, shutterBar_ and reviewBar_, which
// showReview and showRecording use later. Button actions take the picker as a parameter, so they
// need not capture it.
std::shared_ptr<View> ImagePickerController::makeCameraControls(const Rect& bounds) {
  constexpr double kBar = 96;
  auto camera = std::make_shared<PLCameraView>(bounds);
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto self = [weak] { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };
  auto bar = [&](std::shared_ptr<View> v) {
    // On a screen 480 points high the bar starts at 384 and fills the last 96.
    v->setFrame(Rect{0, bounds.size.height - kBar, bounds.size.width, kBar});
    v->setBackgroundColor(Color::black().withAlpha(0.6));
    camera->addSubview(v);
    return v;
  };
  auto button = [&](std::shared_ptr<Button> b, const std::string& title, const Rect& frame,
                    std::function<void(ImagePickerController&)> act) {
    b->setTitle_forState(title, ControlStateNormal);
    b->setFrame(frame);
    b->addTarget_action_forControlEvents(
        this, [self, act](Control&, unsigned) {
          if (auto p = self()) act(*p);
        },
        ControlEventTouchUpInside);
    return b;
  };
  double w = bounds.size.width;
  shutterBar_ = bar(std::make_shared<View>());
  std::shared_ptr<Button> shutter;
  // The button's class depends on the system version: 6.1 gets PLCameraButton, 7.0 and later
  // CAMShutterButton. Both share the set-up that follows.
  if (device::DeviceProfile::systemVersionNumber() >= 7.0f)
    shutter = std::make_shared<CAMShutterButton>();
  else
    shutter = std::make_shared<PLCameraButton>();
  // Half of the button's 66 points, which makes it a circle.
  shutter->layer().cornerRadius = 33;
  shutter->setBackgroundColor(Color::whiteColor());
  shutter_ = shutter;
  recordingTime_ = std::make_shared<Label>(Rect{w / 2 - 45, 10, 90, 26});
  recordingTime_->setTextAlignment(TextAlignment::center);
  recordingTime_->setTextColor(Color::whiteColor());
  recordingTime_->setBackgroundColor(Color::rgb255(230, 40, 30));
  recordingTime_->layer().cornerRadius = 6;
  // Shown by showRecording while a recording runs.
  recordingTime_->setHidden(true);
  camera->addSubview(recordingTime_);
  shutterBar_->addSubview(button(shutter, "", Rect{w / 2 - 33, 15, 66, 66}, [](ImagePickerController& p) {
    // In video mode the shutter starts a recording and a second press ends
    // it (the movie is sent then).
    if (p.cameraCaptureMode() == ImagePickerCameraCaptureMode::video) {
      if (p.isCapturingVideo())
        p.stopVideoCapture();
      else
        p.startVideoCapture();
      return;
    }
    // Without a picture the shooting bar simply stays.
    if (auto shot = p.capturePicture()) p.showReview(std::move(shot));
  }));
  shutterBar_->addSubview(button(std::make_shared<PLCameraButton>(), systemText("Cancel"), Rect{10, 28, 80, 40},
                                 [](ImagePickerController& p) { p.cancel(); }));

  reviewBar_ = bar(std::make_shared<PLCropOverlayBottomBar>());
  reviewBar_->setHidden(true);
  auto group = std::make_shared<View>(Rect{0, 0, w, kBar});
  group->addSubview(button(std::make_shared<Button>(), systemText("Retake"), Rect{10, 28, 90, 40}, [](ImagePickerController& p) {
    // Undoes showReview: the shot is dropped, the live picture returns and the bars change places.
    p.shot_.reset();
    p.preview_->setImage(p.livePicture_);
    p.reviewBar_->setHidden(true);
    p.shutterBar_->setHidden(false);
  }));
  group->addSubview(button(std::make_shared<Button>(), systemText("Use Photo"), Rect{w - 110, 28, 100, 40},
                           [](ImagePickerController& p) {
                             // Moving the shot out leaves shot_ null, so a second press sends
                             // nothing.
                             if (auto shot = std::move(p.shot_)) p.sendPhoto(shot, "");
                           }));
  reviewBar_->addSubview(group);
  return camera;
}

// Uses the preview and both bars unchecked, so the camera controls must exist; its caller is their
// shutter button.
void ImagePickerController::showReview(ImagePtr shot) {
  shot_ = std::move(shot);
  preview_->setImage(shot_);
  shutterBar_->setHidden(true);
  reviewBar_->setHidden(false);
}

bool ImagePickerController::startVideoCapture() {
  if (sourceType != ImagePickerSourceType::camera || recording_ || !media::cameraCanRecordMovies()) return false;
  if (cameraCaptureMode() != ImagePickerCameraCaptureMode::video || !allows(kMediaTypeMovie)) return false;
  recording_ = true;
  // Must be set before showRecording, whose first tick computes the elapsed time from it.
  recordStartMs_ = foundation::monotonicMs();
  showRecording(true);
  // Zero means no limit. When the one-shot timer fires, the recording ends and the movie is sent,
  // just as if the shutter had been pressed.
  if (videoMaximumDuration > 0) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    recordTimer_ = foundation::RunLoop::main().scheduleTimer(videoMaximumDuration, false, [weak](foundation::Timer&) {
      if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->finishRecording();
    });
  }
  return true;
}

void ImagePickerController::stopVideoCapture() {
  // Does nothing when the timer or a cancel has already ended the recording.
  if (recording_) finishRecording();
}

void ImagePickerController::showRecording(bool on) {
  // The old timer goes first in either case, so two never update the label together.
  if (tickTimer_) tickTimer_->invalidate();
  tickTimer_.reset();
  if (shutter_) shutter_->setBackgroundColor(on ? Color::rgb255(230, 40, 30) : Color::whiteColor());
  // Without the built-in controls there is no label, hence no ticking; the recording itself is
  // unaffected.
  if (!recordingTime_) return;
  recordingTime_->setHidden(!on);
  if (!on) return;
  auto tick = [this] {
    // 75400 ms gives 75 s and shows as 01:15. Minutes do not roll over into hours: 3600 s shows as
    // 60:00.
    const int64_t s = std::max<int64_t>(0, (foundation::monotonicMs() - recordStartMs_) / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    recordingTime_->setText(text);
  };
  // Shows the time at once instead of after the first second.
  tick();
  std::weak_ptr<ViewController> weak = weak_from_this();
  tickTimer_ = foundation::RunLoop::main().scheduleTimer(1.0, true, [weak, tick](foundation::Timer&) {
    // The tick uses a raw this, so the weak pointer must be locked successfully before it runs.
    if (weak.lock()) tick();
  });
}

void ImagePickerController::finishRecording() {
  // Cleared before the delegate is called, so that a stop or cancel from its callback does not end
  // the recording a second time.
  recording_ = false;
  showRecording(false);
  if (recordTimer_) recordTimer_->invalidate();
  recordTimer_.reset();
  double seconds = static_cast<double>(foundation::monotonicMs() - recordStartMs_) / 1000.0;
  // The timer may fire a little late: with a limit of 10 s, 10.02 becomes 10. The lower bound is
  // applied last, so a stop after 0.03 s gives 0.1, and so would a limit below 0.1.
  if (videoMaximumDuration > 0) seconds = std::min(seconds, videoMaximumDuration);
  seconds = std::max(seconds, kShortestMovie);
  std::string error;
  // The movie is made here, after the fact, from the measured length; nothing is captured while
  // the recording runs.
  auto c = media::captureFromCamera(true, seconds, &error);
  if (!c) return;
  PickedMediaInfo info;
  info.mediaType = kMediaTypeMovie;
  info.mediaURL = "file://" + c->movieFile;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
}

std::vector<LibraryAssetPtr> ImagePickerController::libraryItems() const {
  bool images = allows(kMediaTypeImage), movies = allows(kMediaTypeMovie);
  // With neither type allowed the list is empty and the library is not read.
  if (!images && !movies) return {};
  media::AssetsFilter filter = images && movies ? media::AssetsFilter::AllAssets
                               : images         ? media::AssetsFilter::AllPhotos
                                                : media::AssetsFilter::AllVideos;
  std::vector<LibraryAssetPtr> out;
  for (auto& a : media::libraryAssets(filter)) out.push_back(std::make_shared<LibraryAsset>(std::move(a)));
  return out;
}

bool ImagePickerController::pickLibraryItemAtIndex(size_t index) {
  if (sourceType == ImagePickerSourceType::camera) return false;
  // Listed anew with the filter loadView used for the grid, so a tile's index means the same item
  // while the library and mediaTypes stay unchanged. The list also keeps the item alive for the
  // rest of the method.
  auto items = libraryItems();
  if (index >= items.size()) return false;
  const LibraryAsset& item = *items[index];
  if (!item.isVideo()) {
    ImagePtr image = item.defaultRepresentation().fullResolutionImage();
    if (!image) return false;
    // Shares the camera's path, so the square crop applies to library photos as well.
    sendPhoto(image, item.url());
    return true;
  }
  // Shared by all pickers: two movies picked in the same millisecond still get different names.
  static int counter = 0;
  std::string folder = foundation::Sandbox::tmpDir() + "picked/";
  std::error_code ec;
  // With an error code this does not throw; the copy below decides whether the pick succeeds.
  std::filesystem::create_directories(folder, ec);
  const std::string& name = item.asset().filename;
  size_t dot = name.rfind('.');
  // The copy keeps the original's last extension: "a.b.mp4" gives ".mp4", and a name without a dot
  // gives ".mov".
  std::string out = folder + "trim-" + std::to_string(foundation::nowEpochMs()) + "-" + std::to_string(++counter) +
                    (dot == std::string::npos ? ".mov" : name.substr(dot));
  std::string error;
  if (!media::copyVideo(item.path(), out, videoMaximumDuration, &error)) return false;
  PickedMediaInfo info;
  info.mediaType = kMediaTypeMovie;
  // mediaURL names the copy in the temporary folder, while referenceURL names the library item.
  info.mediaURL = "file://" + out;
  info.referenceURL = item.url();
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->imagePickerController_didFinishPickingMediaWithInfo(*this, info);
  return true;
}

void ImagePickerController::cancel() {
  // A running recording is discarded: its timers stop and finishRecording is not called, so no
  // movie is made or sent.
  if (recording_) {
    recording_ = false;
    if (recordTimer_) recordTimer_->invalidate();
    recordTimer_.reset();
    showRecording(false);
  }
  auto keep = shared_from_this();
  auto d = delegate_.lock();
  // A delegate that handles the cancel takes over the dismissal as well. Without one, or with one
  // that does not respond, the picker dismisses itself if it is presented.
  if (d && d->respondsToDidCancel()) {
    d->imagePickerControllerDidCancel(*this);
  } else if (presentingViewController()) {
    dismissViewControllerAnimated_completion(true);
  }
}

}  // namespace platform::ui
