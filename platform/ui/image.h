// Bitmap images: RGBA pixel buffers with a scale, an orientation and
// stretchable caps; decoding and encoding of PNG, JPEG and GIF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

// How the stored pixels are turned for display (values of the platform).
enum class ImageOrientation {
  up = 0,
  down = 1,           // 180°
  left = 2,           // 90° counter-clockwise
  right = 3,          // 90° clockwise
  upMirrored = 4,
  downMirrored = 5,
  leftMirrored = 6,
  rightMirrored = 7
};

// An immutable image: width x height pixels of RGBA (bytes R, G, B, A in
// memory), with alpha either premultiplied or straight. Share it freely
// (std::shared_ptr<const Image>); operations answer new images.
class Image {
 public:
  // A pixel buffer of width*height*4 bytes; a wrong length answers null.
  static std::shared_ptr<Image> fromRGBA(int width, int height, std::vector<uint8_t> rgba,
                                         bool premultiplied, double scale = 1,
                                         ImageOrientation o = ImageOrientation::up);
  // A blank (transparent) image.
  static std::shared_ptr<Image> blank(int width, int height, double scale = 1);
  // Decodes PNG, JPEG or GIF (first frame) bytes. Null on failure (never
  // throws). JPEG EXIF orientation is taken into `orientation`. An image (or
  // GIF frame) declaring more than kMaxDecodedSide on a side or
  // kMaxDecodedPixels in all is refused before its pixels are decoded.
  static constexpr uint64_t kMaxDecodedSide = 16383;
  static constexpr uint64_t kMaxDecodedPixels = 16ull << 20;
  static std::shared_ptr<Image> fromData(const std::vector<uint8_t>& data, double scale = 1);
  static std::shared_ptr<Image> fromData(const std::string& data, double scale = 1);
  // Reads a file; a name ending in "@2x"/"@3x" before its extension sets
  // the scale. Null when missing, not a readable file of at most
  // kMaxFileBytes, or undecodable.
  static constexpr uint64_t kMaxFileBytes = 64ull << 20;
  static std::shared_ptr<Image> fromFile(const std::string& path);
  // Every frame of a GIF (one for other formats), with the frame delays in
  // seconds in `delays` when given. All frames together may decode at most
  // kMaxDecodedFramePixels (each frame counts its own pixels and those of
  // the screen it is drawn on) and kMaxDecodedFrames frames: the animation
  // ends before the frame that would pass either.
  static constexpr uint64_t kMaxDecodedFramePixels = 64ull << 20;
  static constexpr size_t kMaxDecodedFrames = 16384;
  static std::vector<std::shared_ptr<Image>> framesFromData(const std::vector<uint8_t>& data,
                                                           std::vector<double>* delays = nullptr);

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  double scale() const { return scale_; }
  ImageOrientation orientation() const { return orientation_; }
  bool premultiplied() const { return premultiplied_; }
  // Size in points as displayed (width and height swap for left/right).
  Size size() const;
  const std::vector<uint8_t>& rgba() const { return rgba_; }

  // Pixel in memory order, straight alpha: 0xRRGGBBAA. Out of range: 0.
  uint32_t pixelAt(int x, int y) const;

  // The same pixels with the other alpha form.
  std::shared_ptr<Image> toPremultiplied() const;
  std::shared_ptr<Image> toStraight() const;
  // The same pixels at another scale or orientation.
  std::shared_ptr<Image> withScale(double scale) const;
  std::shared_ptr<Image> withOrientation(ImageOrientation o) const;
  // The pixels turned so that the orientation is `up`.
  std::shared_ptr<Image> fixedOrientation() const;
  // Redrawn into `size` points at `scale` (0: this image's scale), filtered.
  std::shared_ptr<Image> scaledToSize(Size size, double scale = 0) const;
  // A part, in pixels of the stored buffer; clipped to the image.
  std::shared_ptr<Image> cropped(int x, int y, int w, int h) const;

  // Stretchable caps: the middle stretches, the caps keep their size.
  std::shared_ptr<Image> stretchableImageWithLeftCapWidth_topCapHeight(int left, int top) const;
  std::shared_ptr<Image> resizableImageWithCapInsets(EdgeInsets caps) const;
  const EdgeInsets& capInsets() const { return caps_; }
  bool isResizable() const { return resizable_; }

  // PNG bytes (straight alpha, orientation applied). Empty on failure.
  std::vector<uint8_t> pngData() const;
  // JPEG bytes at quality 0..1 (orientation applied, transparent pixels
  // come out black). Empty on failure.
  std::vector<uint8_t> jpegData(double quality) const;
  // Writes the PNG (or JPEG for ".jpg"/".jpeg") file atomically.
  bool writeToFile(const std::string& path, double jpegQuality = 0.9) const;

  // A Cairo ARGB32 surface of the stored pixels (caller destroys it).
  cairo_surface_t* createCairoSurface() const;
  // Copies an ARGB32 Cairo surface.
  static std::shared_ptr<Image> fromCairoSurface(cairo_surface_t* s, double scale = 1);

 private:
  Image() = default;
  int width_ = 0, height_ = 0;
  double scale_ = 1;
  ImageOrientation orientation_ = ImageOrientation::up;
  bool premultiplied_ = false;
  bool resizable_ = false;
  EdgeInsets caps_;
  std::vector<uint8_t> rgba_;
};

using ImagePtr = std::shared_ptr<const Image>;

}  // namespace platform::ui
