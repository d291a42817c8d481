// Photo-library items as the pickers hand them out: the asset, its default
// representation (the stored file) and its full-screen image. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/media/photo_library.h"
#include "platform/ui/image.h"

namespace platform::ui {

// The stored file of an asset.
class AssetRepresentation {
 public:
  explicit AssetRepresentation(media::Asset asset) : asset_(std::move(asset)) {}
  int64_t size() const { return asset_.size; }
  const std::string& filename() const { return asset_.filename; }
  const std::string& url() const { return asset_.url; }
  std::string uti() const { return asset_.uti(); }
  // Copies up to `length` bytes from `offset`; answers the number copied
  // (0 at the end) or -1 with the reason in `error` (may be null).
  int64_t getBytes_fromOffset_length_error(uint8_t* buffer, int64_t offset, int64_t length,
                                          std::string* error = nullptr) const {
    return asset_.getBytes(buffer, offset, length, error);
  }
  // The picture fitted into the main screen's pixels (aspect kept, never
  // enlarged), upright, at scale 1; a video's first frame. Null when the
  // file does not decode.
  ImagePtr fullScreenImage() const;
  // The whole picture, upright, at scale 1 (a video's first frame).
  ImagePtr fullResolutionImage() const;

 private:
  media::Asset asset_;
};

class LibraryAsset {
 public:
  explicit LibraryAsset(media::Asset asset) : asset_(std::move(asset)) {}
  bool isVideo() const { return asset_.type == media::AssetType::Video; }
  // "ALAssetTypePhoto" or "ALAssetTypeVideo".
  std::string type() const { return isVideo() ? "ALAssetTypeVideo" : "ALAssetTypePhoto"; }
  const std::string& url() const { return asset_.url; }
  const std::string& path() const { return asset_.path; }
  double date() const { return asset_.creationDate; }
  // Seconds of a video; 0 for a photo.
  double duration() const;
  AssetRepresentation defaultRepresentation() const { return AssetRepresentation(asset_); }
  // A square thumbnail of `side` pixels (the centre of the picture).
  ImagePtr thumbnail(int side = 150) const;
  const media::Asset& asset() const { return asset_; }

 private:
  media::Asset asset_;
};

using LibraryAssetPtr = std::shared_ptr<const LibraryAsset>;

// Decodes an image or a video's first frame (upright, scale 1).
ImagePtr decodeMediaImage(const media::Asset& asset);
// Fits an image into w x h pixels keeping its aspect; never enlarges.
ImagePtr fitImage(const ImagePtr& image, int maxWidth, int maxHeight);

}  // namespace platform::ui
