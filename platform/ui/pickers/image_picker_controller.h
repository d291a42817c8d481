// The camera and photo-library picker, served from the device profile: the
// camera "takes" the profile's camera source (an image or a video file), the
// library is the profile's photo-library folder. The camera shows its
// preview and controls; the library a bar with "Cancel" and the items'
// thumbnails, a tap picking one. Tests also play the user with takePicture,
// startVideoCapture / stopVideoCapture, pickLibraryItemAtIndex and cancel.
// Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/ui/label.h"
#include "platform/ui/pickers/library_asset.h"
#include "platform/ui/view_controller.h"

namespace platform::ui {

class ImageView;

enum class ImagePickerSourceType { photoLibrary = 0, camera = 1, savedPhotosAlbum = 2 };
enum class ImagePickerCameraCaptureMode { photo = 0, video = 1 };
enum class ImagePickerCameraDevice { rear = 0, front = 1 };
// Recorded only: movies keep the source's size.
enum class ImagePickerQualityType {
  typeHigh = 0,
  typeMedium = 1,
  typeLow = 2,
  type640x480 = 3,
  typeIFrame1280x720 = 4,
  typeIFrame960x540 = 5
};

// Media types.
constexpr const char* kMediaTypeImage = "public.image";
constexpr const char* kMediaTypeMovie = "public.movie";

// What the user picked (the platform's info dictionary).
struct PickedMediaInfo {
  std::string mediaType;   // kMediaTypeImage or kMediaTypeMovie
  ImagePtr originalImage;  // photos
  ImagePtr editedImage;    // photos, when editing is allowed: the centre square
  Rect cropRect;           // of editedImage, in pixels of originalImage
  std::string mediaURL;    // movies: "file://" URL of a copy in tmp
  std::string referenceURL;  // library items: the asset's URL
};

class ImagePickerController;

// The camera's own controls (with showsCameraControls), named as the system
// camera's views are: PLCameraView holds the preview, the shutter bar (the
// shutter, a CAMShutterButton from system version 7 on and a PLCameraButton
// before, and the PLCameraButton "Cancel") and, after a shot, the review bar
// PLCropOverlayBottomBar, whose first subview holds "Retake" then "Use Photo".
class PLCameraView : public View {
 public:
  using View::View;
};
class PLCameraButton : public Button {
 public:
  using Button::Button;
};
class CAMShutterButton : public Button {
 public:
  using Button::Button;
};
class PLCropOverlayBottomBar : public View {
 public:
  using View::View;
};

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  // The picker stays presented: the delegate dismisses it.
  virtual void imagePickerController_didFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                  const PickedMediaInfo& info) {}
  // Without it (respondsToDidCancel false) the picker dismisses itself.
  virtual bool respondsToDidCancel() const { return true; }
  virtual void imagePickerControllerDidCancel(ImagePickerController& picker) {}
};

class ImagePickerController : public ViewController {
 public:
  ImagePickerController();
  ~ImagePickerController() override;

  // Camera: the profile's cameraAvailable; the library: a folder is set.
  static bool isSourceTypeAvailable(ImagePickerSourceType type);
  static bool isCameraDeviceAvailable(ImagePickerCameraDevice device);
  // Camera: images, and movies when its source is a video; library: both.
  static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType type);

  // Not owned; called while it lives.
  void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> d) { delegate_ = std::move(d); }

  ImagePickerSourceType sourceType = ImagePickerSourceType::photoLibrary;
  // Default: images only.
  std::vector<std::string> mediaTypes{kMediaTypeImage};
  bool allowsEditing = false;
  ImagePickerQualityType videoQuality = ImagePickerQualityType::typeMedium;
  // Longest movie in seconds (recording stops there; longer library movies
  // are cut).
  double videoMaximumDuration = 600;
  ImagePickerCameraDevice cameraDevice = ImagePickerCameraDevice::rear;
  // Photo unless the media types hold only movies.
  ImagePickerCameraCaptureMode cameraCaptureMode() const;
  void setCameraCaptureMode(ImagePickerCameraCaptureMode mode) { captureMode_ = mode; }
  bool showsCameraControls = true;
  // Laid over the camera preview (shown with the camera source only).
  std::shared_ptr<View> cameraOverlayView() const { return overlay_; }
  void setCameraOverlayView(std::shared_ptr<View> v);

  // ---- The user.

  // Camera, photo mode: the shutter and "use photo". False (nothing sent)
  // in video mode, for another source, or when the camera is not available.
  // The shutter button of the camera's controls takes the picture for review
  // instead: "Use Photo" sends it, "Retake" goes back to the camera.
  bool takePicture();
  // Camera, video mode: recording runs by the clock until stopVideoCapture
  // or videoMaximumDuration, then the movie is sent.
  bool startVideoCapture();
  void stopVideoCapture();
  bool isCapturingVideo() const { return recording_; }
  // Library: the items the picker lists (of the allowed media types, in the
  // library's order) and the choice of one.
  std::vector<LibraryAssetPtr> libraryItems() const;
  bool pickLibraryItemAtIndex(size_t index);
  void cancel();

  // The preview shown for the camera (the camera's picture or first frame).
  ImageView* previewView() const { return preview_.get(); }
  // The camera controls' time of the recording under way ("00:07"), above
  // the preview; hidden while not recording (null without the controls).
  Label* recordingTimeLabel() const { return recordingTime_.get(); }

  void loadView() override;
  // Escape: as cancel.
  bool accessibilityPerformEscape() override {
    cancel();
    return true;
  }

 private:
  bool allows(const char* type) const;
  // The camera's picture now; null when there is none to take.
  ImagePtr capturePicture();
  void sendPhoto(ImagePtr image, const std::string& referenceURL);
  std::shared_ptr<View> makeCameraControls(const Rect& bounds);
  void showReview(ImagePtr shot);
  std::shared_ptr<View> shutterBar_, reviewBar_;
  ImagePtr livePicture_, shot_;
  void finishRecording();
  // The controls while recording: a red shutter and the time, counting.
  void showRecording(bool on);
  std::shared_ptr<Button> shutter_;
  std::shared_ptr<Label> recordingTime_;
  std::shared_ptr<foundation::Timer> tickTimer_;
  std::optional<ImagePickerCameraCaptureMode> captureMode_;
  std::weak_ptr<ImagePickerControllerDelegate> delegate_;
  std::shared_ptr<View> overlay_;
  std::shared_ptr<ImageView> preview_;
  bool recording_ = false;
  int64_t recordStartMs_ = 0;
  std::shared_ptr<foundation::Timer> recordTimer_;
};

}  // namespace platform::ui
