/*
 * Builds bitmap images, derives new ones from them and exchanges pixels with Cairo. New pixel
 * buffers go through fromRGBA, which checks sides and length; the other operations copy the whole
 * image and change the copy before handing it out, so an image that is already shared keeps its
 * contents. Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
 * Scaling chains the rest: it turns the pixels upright, makes a Cairo surface, draws, and reads
 * the result back. Copies keep the caps, while results built by fromRGBA start without them.
 */
#include "platform/ui/image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/foundation/files.h"

namespace platform::ui {

std::shared_ptr<Image> Image::fromRGBA(int width, int height, std::vector<uint8_t> rgba,
                                       bool premultiplied, double scale, ImageOrientation o) {
  // Runs before the length check: with negative sides gone, the casts to size_t there cannot wrap
  // to huge values.
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
  if (rgba.size() != size_t(width) * size_t(height) * 4) return nullptr;
  auto img = std::shared_ptr<Image>(new Image());
  img->width_ = width;
  img->height_ = height;
  img->rgba_ = std::move(rgba);
  img->premultiplied_ = premultiplied;
  // Keeps scale_ above zero, which size() relies on when it divides by it.
  img->scale_ = scale > 0 ? scale : 1;
  img->orientation_ = o;
  return img;
}

std::shared_ptr<Image> Image::blank(int width, int height, double scale) {
  if (width <= 0 || height <= 0) return nullptr;
  return fromRGBA(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0), true, scale);
}

std::shared_ptr<Image> Image::fromData(const std::string& data, double scale) {
  return fromData(std::vector<uint8_t>(data.begin(), data.end()), scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path) {
  auto bytes = foundation::FileManager::contentsAtPath(path, nullptr, kMaxFileBytes);
  if (!bytes) return nullptr;
  double scale = 1;
  auto dot = path.rfind('.');
  std::string stem = path.substr(0, dot == std::string::npos ? path.size() : dot);
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) scale = 2;
  if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@3x") == 0) scale = 3;
  return fromData(*bytes, scale);
}

Size Image::size() const {
  // 200 x 100 pixels at scale 2 are 100 x 50 points, or 50 x 100 when the orientation is a quarter
  // turn.
  double w = width_ / scale_, h = height_ / scale_;
  switch (orientation_) {
    case ImageOrientation::left:
    case ImageOrientation::right:
    case ImageOrientation::leftMirrored:
    case ImageOrientation::rightMirrored: return {h, w};
    default: return {w, h};
  }
}

uint32_t Image::pixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = &rgba_[(size_t(y) * width_ + x) * 4];
  uint32_t r = p[0], g = p[1], b = p[2], a = p[3];
  // Undoes premultiplication, rounding to nearest: a stored 64 under alpha 128 gives (16320 + 64)
  // / 128 = 128. Alpha 0 is left out because it would divide by zero, and 255 because both forms
  // are equal there. The min holds a channel larger than its alpha at 255.
  if (premultiplied_ && a > 0 && a < 255) {
    r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
    g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
    b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
  }
  return r << 24 | g << 16 | b << 8 | a;
}

std::shared_ptr<Image> Image::toPremultiplied() const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  if (premultiplied_) return img;
  for (size_t i = 0; i < img->rgba_.size(); i += 4) {
    unsigned a = img->rgba_[i + 3];
    // Adding 127 before dividing by 255 rounds to nearest: 200 at alpha 128 becomes 25727 / 255 =
    // 100. createCairoSurface uses the same formula, so both give equal pixels.
    for (int k = 0; k < 3; ++k) img->rgba_[i + k] = uint8_t((img->rgba_[i + k] * a + 127) / 255);
  }
  img->premultiplied_ = true;
  return img;
}

std::shared_ptr<Image> Image::toStraight() const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  if (!premultiplied_) return img;
  for (size_t i = 0; i < img->rgba_.size(); i += 4) {
    unsigned a = img->rgba_[i + 3];
    // Colour under zero alpha cannot be recovered, so such pixels stay as stored.
    if (a == 0 || a == 255) continue;
    for (int k = 0; k < 3; ++k)
      img->rgba_[i + k] = uint8_t(std::min<unsigned>(255, (img->rgba_[i + k] * 255 + a / 2) / a));
  }
  img->premultiplied_ = false;
  return img;
}

std::shared_ptr<Image> Image::withScale(double scale) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  // Only the size in points changes: 200 pixels across are 100 points at scale 2 and 200 at scale
  // 1.
  img->scale_ = scale > 0 ? scale : 1;
  return img;
}

std::shared_ptr<Image> Image::withOrientation(ImageOrientation o) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  // Changes the tag and moves no pixels; fixedOrientation is what moves them.
  img->orientation_ = o;
  return img;
}

std::shared_ptr<Image> Image::fixedOrientation() const {
  if (orientation_ == ImageOrientation::up) return std::shared_ptr<Image>(new Image(*this));
  bool swap = orientation_ == ImageOrientation::left || orientation_ == ImageOrientation::right ||
              orientation_ == ImageOrientation::leftMirrored ||
              orientation_ == ImageOrientation::rightMirrored;
  // Size of the turned image; quarter turns exchange the sides.
  int ow = swap ? height_ : width_, oh = swap ? width_ : height_;
  std::vector<uint8_t> out(size_t(ow) * oh * 4);
  for (int y = 0; y < oh; ++y)
    for (int x = 0; x < ow; ++x) {
      int sx = x, sy = y;  // source pixel for the displayed pixel (x, y)
      // Maps backwards, from displayed to stored pixel, so each output pixel is written exactly
      // once. With 3 x 2 stored pixels and `left`, the output is 2 x 3 and its (0, 0) comes from
      // stored (2, 0): the top right corner moves to the top left, a counter-clockwise turn.
      switch (orientation_) {
        case ImageOrientation::down: sx = width_ - 1 - x; sy = height_ - 1 - y; break;
        case ImageOrientation::left: sx = width_ - 1 - y; sy = x; break;
        case ImageOrientation::right: sx = y; sy = height_ - 1 - x; break;
        case ImageOrientation::upMirrored: sx = width_ - 1 - x; sy = y; break;
        case ImageOrientation::downMirrored: sx = x; sy = height_ - 1 - y; break;
        case ImageOrientation::leftMirrored: sx = y; sy = x; break;
        case ImageOrientation::rightMirrored: sx = width_ - 1 - y; sy = height_ - 1 - x; break;
        default: break;
      }
      std::memcpy(&out[(size_t(y) * ow + x) * 4], &rgba_[(size_t(sy) * width_ + sx) * 4], 4);
    }
  return fromRGBA(ow, oh, std::move(out), premultiplied_, scale_);
}

cairo_surface_t* Image::createCairoSurface() const {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
  // A failed surface is returned as it is, not as null, so callers check its status and still
  // destroy it.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
  cairo_surface_flush(s);
  uint8_t* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height_; ++y) {
    // Cairo's stride may exceed width * 4, so rows are found by stride, not by the packed width.
    auto* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * stride);
    const uint8_t* src = &rgba_[size_t(y) * width_ * 4];
    for (int x = 0; x < width_; ++x, src += 4) {
      uint32_t a = src[3], r = src[0], g = src[1], b = src[2];
      if (!premultiplied_) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      // ARGB32 is a native-endian 32-bit word with alpha on top, hence shifts and not byte copies.
      // Cairo expects premultiplied colour, which the step above provides.
      row[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  // Tells Cairo that the pixels were written behind its back; it pairs with the flush before the
  // writes.
  cairo_surface_mark_dirty(s);
  return s;
}

// Copies the pixels out, so the surface stays with the caller, who may destroy it afterwards.
std::shared_ptr<Image> Image::fromCairoSurface(cairo_surface_t* s, double scale) {
  if (!s || cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  cairo_surface_flush(s);
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  if (!data || w <= 0 || h <= 0) return nullptr;
  bool hasAlpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  std::vector<uint8_t> out(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    uint8_t* d = &out[size_t(y) * w * 4];
    for (int x = 0; x < w; ++x, d += 4) {
      uint32_t p = row[x];
      d[0] = uint8_t(p >> 16);
      d[1] = uint8_t(p >> 8);
      d[2] = uint8_t(p);
      // Without an alpha channel the top byte carries no meaning, so the pixel is made opaque.
      d[3] = hasAlpha ? uint8_t(p >> 24) : 255;
    }
  }
  return fromRGBA(w, h, std::move(out), true, scale);
}

std::shared_ptr<Image> Image::scaledToSize(Size size, double scale) const {
  if (scale <= 0) scale = scale_;
  // Rounds to whole pixels, at least one: 10.3 points at scale 2 are 20.6, so 21 pixels.
  int w = std::max(1, int(std::lround(size.width * scale)));
  int h = std::max(1, int(std::lround(size.height * scale)));
  auto up = fixedOrientation();
  cairo_surface_t* src = up->createCairoSurface();
  cairo_surface_t* dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(dst);
  // The factors come from the rounded pixel counts, so the source covers the target exactly.
  cairo_scale(cr, double(w) / up->width_, double(h) / up->height_);
  cairo_set_source_surface(cr, src, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Repeats the edge pixels outward; otherwise filtering would blend the borders with
  // transparency.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto out = fromCairoSurface(dst, scale);
  cairo_surface_destroy(dst);
  cairo_surface_destroy(src);
  // Cairo's result is premultiplied, so a straight source gets its own form back.
  if (out && !premultiplied_) return out->toStraight();
  return out;
}

std::shared_ptr<Image> Image::cropped(int x, int y, int w, int h) const {
  // Clamps both edges, not the width: at x = -10 and w = 30 the columns 0 to 19 remain, 20 in all.
  // An empty overlap gives null.
  int x0 = std::clamp(x, 0, width_), y0 = std::clamp(y, 0, height_);
  int x1 = std::clamp(x + w, 0, width_), y1 = std::clamp(y + h, 0, height_);
  if (x1 <= x0 || y1 <= y0) return nullptr;
  std::vector<uint8_t> out(size_t(x1 - x0) * (y1 - y0) * 4);
  for (int r = y0; r < y1; ++r)
    std::memcpy(&out[size_t(r - y0) * (x1 - x0) * 4], &rgba_[(size_t(r) * width_ + x0) * 4],
                size_t(x1 - x0) * 4);
  return fromRGBA(x1 - x0, y1 - y0, std::move(out), premultiplied_, scale_, orientation_);
}

std::shared_ptr<Image> Image::stretchableImageWithLeftCapWidth_topCapHeight(int left,
                                                                             int top) const {
  // The platform keeps a one-point middle: right cap = width - left - 1.
  Size s = size();
  // A width of 20 points with left 9 gives a right cap of 10, leaving one point to stretch. A cap
  // of 0 also zeroes the opposite one, so that whole axis stretches. A left cap of 25 would make
  // the right one -6, which resizableImageWithCapInsets raises to 0.
  EdgeInsets caps{double(top), double(left), top > 0 ? s.height - top - 1 : 0,
                  left > 0 ? s.width - left - 1 : 0};
  return resizableImageWithCapInsets(caps);
}

std::shared_ptr<Image> Image::resizableImageWithCapInsets(EdgeInsets caps) const {
  auto img = std::shared_ptr<Image>(new Image(*this));
  img->caps_ = {std::max(0.0, caps.top), std::max(0.0, caps.left), std::max(0.0, caps.bottom),
                std::max(0.0, caps.right)};
  img->resizable_ = true;
  return img;
}

}  // namespace platform::ui
