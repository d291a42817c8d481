/*
 * Turns a stored asset into the pictures the pickers show. Each picture starts in
 * decodeMediaImage, which loads a photo's file or takes a video's first frame, and is then scaled
 * or cropped as the caller needs. Nothing is kept between calls, so each one decodes again, and a
 * failed decode comes back as null.
 */
#include "platform/ui/pickers/library_asset.h"

#include <algorithm>
#include <cmath>

#include "platform/media/video.h"
#include "platform/ui/window.h"

namespace platform::ui {

ImagePtr decodeMediaImage(const media::Asset& asset) {
  if (asset.type == media::AssetType::Video) {
    auto frame = media::videoFirstFrame(asset.path, true);
    if (!frame) return nullptr;
    return Image::fromRGBA(frame->width, frame->height, std::move(frame->pixels), false);
  }
  auto image = Image::fromFile(asset.path);
  if (!image) return nullptr;
  // Orientation is applied first, so the fit and crop sums that read pixelWidth and pixelHeight
  // work on the upright size.
  auto up = image->fixedOrientation();
  return up ? up->withScale(1) : nullptr;
}

ImagePtr fitImage(const ImagePtr& image, int maxWidth, int maxHeight) {
  if (!image || maxWidth <= 0 || maxHeight <= 0) return image;
  int w = image->pixelWidth(), h = image->pixelHeight();
  if (w <= maxWidth && h <= maxHeight) return image;
  // The smaller ratio makes both sides fit: 2048x1536 into 1024x1024 gives 0.5, so 1024x768. The
  // minimum of 1 keeps a very thin picture from losing a side.
  double f = std::min(static_cast<double>(maxWidth) / w, static_cast<double>(maxHeight) / h);
  Size size{std::max(1.0, std::floor(w * f)), std::max(1.0, std::floor(h * f))};
  return image->scaledToSize(size, 1);
}

ImagePtr AssetRepresentation::fullResolutionImage() const { return decodeMediaImage(asset_); }

ImagePtr AssetRepresentation::fullScreenImage() const {
  Rect screen = Screen::bounds();
  double scale = Screen::scale();
  return fitImage(decodeMediaImage(asset_), static_cast<int>(std::lround(screen.size.width * scale)),
                  static_cast<int>(std::lround(screen.size.height * scale)));
}

double LibraryAsset::duration() const { return isVideo() ? media::videoDuration(asset_.path) : 0.0; }

ImagePtr LibraryAsset::thumbnail(int side) const {
  ImagePtr image = decodeMediaImage(asset_);
  if (!image || side <= 0) return image;
  int w = image->pixelWidth(), h = image->pixelHeight();
  int s = std::min(w, h);
  // A 400x300 picture gives s = 300 and a crop from (50, 0).
  auto square = image->cropped((w - s) / 2, (h - s) / 2, s, s);
  if (!square) return nullptr;
  return square->scaledToSize(Size{static_cast<double>(side), static_cast<double>(side)}, 1);
}

}  // namespace platform::ui
