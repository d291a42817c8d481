// The photo library and the camera of the device profile: the photo-library
// folder's image and video files as assets, and the file the camera "takes".
// Any thread; every call reads the folder afresh.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/video.h"

namespace platform::media {

enum class AssetType { Photo, Video };
enum class AssetsFilter { AllAssets, AllPhotos, AllVideos };

// One library item and its default representation (the file as stored).
struct Asset {
  AssetType type = AssetType::Photo;
  std::string path;      // the file in the library folder
  std::string filename;  // its name
  // "assets-library://asset/asset.JPG?id=...&ext=JPG"; stable for a name.
  std::string url;
  int64_t size = 0;         // bytes
  double creationDate = 0;  // modification time, seconds since 1970
  std::string uti() const;  // "public.jpeg", "public.png", "com.apple.quicktime-movie", ...

  // Copies up to `length` bytes from `offset` into `buffer`; answers the
  // number copied (0 at or past the end) or -1 when the file cannot be read,
  // with the reason in `error` (may be null).
  int64_t getBytes(uint8_t* buffer, int64_t offset, int64_t length, std::string* error = nullptr) const;
};

// The assets of the library folder (the device profile's photoLibraryPath)
// that pass the filter, ordered by file name. Photos are .jpg, .jpeg, .png
// and .gif files, videos .mov, .mp4, .m4v, .3gp and .avi; other and hidden
// files are not assets. Empty without a folder.
std::vector<Asset> libraryAssets(AssetsFilter filter = AssetsFilter::AllAssets);
// The asset of a URL from libraryAssets; nullopt when none has it (never a
// path built from the URL).
std::optional<Asset> assetForURL(const std::string& url);
// The type of a file name by its extension; nullopt for neither.
std::optional<AssetType> assetTypeOfName(const std::string& name);

// The camera, as the profile says (cameraAvailable, frontCameraAvailable).
bool cameraAvailable();
bool frontCameraAvailable();
// The camera's source file (cameraSource) and its type; nullopt when the
// camera is not available, the profile names no file, or the file is not an
// image or video.
std::optional<Asset> cameraSource();

// The source of the camera's movies: the profile's cameraMovieSource when it
// names a video, else the camera source when that is a video; nullopt
// without a camera or such a file.
std::optional<Asset> cameraMovieSource();

// Movies the camera can record: only from a movie source (above). Photos it
// can take from either kind of camera source.
bool cameraCanRecordMovies();

// What the camera "took".
struct CameraCapture {
  AssetType type = AssetType::Photo;
  // Photo from an image source: the source file (decode it as the picture).
  std::string imageFile;
  // Photo from a video source: the video's first frame, upright.
  std::optional<RgbaImage> frame;
  // Movie: a new file in the sandbox's tmp folder, a copy of the source cut
  // to the longest duration.
  std::string movieFile;
};

// Takes a photo (movie false) or records a movie of at most maxDuration
// seconds (no limit when <= 0). nullopt, with the reason in `error` (may be
// null), without a camera or source, or when a movie is asked and there is
// no movie source. Main thread.
std::optional<CameraCapture> captureFromCamera(bool movie, double maxDuration, std::string* error = nullptr);

}  // namespace platform::media
