// PNG (libpng), JPEG (libjpeg) and GIF (giflib) coding of Image.
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>

#include "platform/ui/image.h"

namespace platform::ui {

namespace {

// Decoded sizes are checked against the declared size before any pixel is
// decoded.
bool sizeAllowed(uint64_t width, uint64_t height) {
  // Both sides are bounded before they are multiplied, so the product is taken only of values that
  // already passed the side limit. A zero side is refused.
  return width > 0 && height > 0 && width <= Image::kMaxDecodedSide &&
         height <= Image::kMaxDecodedSide && width * height <= Image::kMaxDecodedPixels;
}

bool isPng(const std::vector<uint8_t>& d) {
  return d.size() > 8 && d[0] == 0x89 && d[1] == 'P' && d[2] == 'N' && d[3] == 'G';
}
bool isJpeg(const std::vector<uint8_t>& d) { return d.size() > 3 && d[0] == 0xFF && d[1] == 0xD8; }
bool isGif(const std::vector<uint8_t>& d) {
  // The four bytes match both GIF87a and GIF89a.
  return d.size() > 6 && std::memcmp(d.data(), "GIF8", 4) == 0;
}

// Uses libpng's simplified API: begin reads the header, finish decodes the pixels, and the size
// check sits between them so that a refused image costs no pixel buffer.
std::shared_ptr<Image> decodePng(const std::vector<uint8_t>& data, double scale) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) return nullptr;
  // Set after the header read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which computes from it. libpng then converts grey or palette input to four bytes a pixel, so a
  // 10 x 5 image takes 200 bytes.
  img.format = PNG_FORMAT_RGBA;
  if (!sizeAllowed(img.width, img.height)) {
    // Leaving between begin and finish must release what begin allocated; a completed finish
    // releases it by itself.
    png_image_free(&img);
    return nullptr;
  }
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
    png_image_free(&img);
    return nullptr;
  }
  return Image::fromRGBA(int(img.width), int(img.height), std::move(px), false, scale);
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and jpegFail casts that to
// the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands at the setjmp of decodeJpeg or
// jpegData, which then cleans up and returns an empty result.
void jpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  std::longjmp(e->jump, 1);
}
// Replaces the default handler, so warnings and trace messages are dropped and decoding carries on
// after them.
void jpegQuiet(j_common_ptr, int) {}

// Looks through the markers saved during the header read and returns at the first orientation
// entry it finds; without one the image counts as up.
ImageOrientation exifOrientation(jpeg_decompress_struct& c) {
  for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
    // 14 bytes are the 6-byte Exif identifier plus the 8-byte TIFF header, so the byte order mark
    // and the directory offset below are present.
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14) continue;
    const uint8_t* d = m->data;
    size_t n = m->data_length;
    if (std::memcmp(d, "Exif\0\0", 6) != 0) continue;
    const uint8_t* t = d + 6;
    size_t tn = n - 6;
    bool le = t[0] == 'I';
    // Offsets count from the TIFF header, not from the marker. A read past the end gives 0, so a
    // bad directory offset yields a count of 0 and the loop does not run.
    auto u16 = [&](size_t o) -> unsigned {
      if (o + 2 > tn) return 0;
      return le ? t[o] | t[o + 1] << 8 : t[o] << 8 | t[o + 1];
    };
    auto u32 = [&](size_t o) -> size_t {
      if (o + 4 > tn) return 0;
      return le ? size_t(t[o]) | size_t(t[o + 1]) << 8 | size_t(t[o + 2]) << 16 | size_t(t[o + 3]) << 24
                : size_t(t[o]) << 24 | size_t(t[o + 1]) << 16 | size_t(t[o + 2]) << 8 | size_t(t[o + 3]);
    };
    size_t ifd = u32(4);
    unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
      // A directory is a 2-byte count followed by 12-byte entries: with ifd at 8, the second entry
      // starts at 22. Once one entry runs past the data, the later ones do too, hence the break.
      size_t e = ifd + 2 + i * 12;
      if (e + 12 > tn) break;
      if (u16(e) == 0x0112) {
        // The value follows the tag, type and count, 8 bytes into the entry. In little-endian data
        // the bytes 06 00 read as 6, which gives right; 1 and unknown values give up.
        switch (u16(e + 8)) {
          case 2: return ImageOrientation::upMirrored;
          case 3: return ImageOrientation::down;
          case 4: return ImageOrientation::downMirrored;
          case 5: return ImageOrientation::leftMirrored;
          case 6: return ImageOrientation::right;
          case 7: return ImageOrientation::rightMirrored;
          case 8: return ImageOrientation::left;
          default: return ImageOrientation::up;
        }
      }
    }
  }
  return ImageOrientation::up;
}

std::shared_ptr<Image> decodeJpeg(const std::vector<uint8_t>& data, double scale) {
  jpeg_decompress_struct c;
  JpegError err;
  // jpeg_std_error fills in all handlers, so the two overrides must follow it. The manager must be
  // in place before jpeg_create_decompress, which can already report errors through it.
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  std::vector<uint8_t> px;
  // Errors raised in the libjpeg calls below come back here with a nonzero result. px is declared
  // above this point, so the jump stays within its scope and the return destroys it.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return nullptr;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, data.data(), static_cast<unsigned long>(data.size()));
  // Must be asked for before the header is read; otherwise libjpeg skips these markers and
  // exifOrientation finds an empty list.
  jpeg_save_markers(&c, JPEG_APP0 + 1, 0xFFFF);
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&c);
    return nullptr;
  }
  if (!sizeAllowed(c.image_width, c.image_height)) {
    jpeg_destroy_decompress(&c);
    return nullptr;
  }
  ImageOrientation o = exifOrientation(c);
  // jpeg_read_header picks a default output colour space, so this override has to come after it
  // and before jpeg_start_decompress. The output has four bytes a pixel, with the fourth opaque.
  c.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&c);
  int w = int(c.output_width), h = int(c.output_height);
  // The output size is settled by jpeg_start_decompress and determines the buffer, so it is
  // checked as well as the header's size.
  if (!sizeAllowed(c.output_width, c.output_height)) {
    jpeg_destroy_decompress(&c);
    return nullptr;
  }
  px.resize(size_t(w) * h * 4);
  while (c.output_scanline < c.output_height) {
    JSAMPROW row = &px[size_t(c.output_scanline) * w * 4];
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  // The pixels stay in stored order; the orientation travels with the image instead of being
  // applied here.
  return Image::fromRGBA(w, h, std::move(px), false, scale, o);
}

// A read position over bytes it does not own; the vector must outlive the GIF handle that reads
// through it.
struct GifSource {
  const std::vector<uint8_t>* data;
  size_t pos = 0;
};

// Near the end it returns fewer bytes than asked, which giflib takes as a read failure: with 10
// bytes left, a request for 255 copies 10 and returns 10.
int gifRead(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<GifSource*>(g->UserData);
  size_t left = s->data->size() - s->pos;
  size_t k = std::min(left, size_t(n));
  std::memcpy(buf, s->data->data() + s->pos, k);
  s->pos += k;
  return int(k);
}

// Reads the extension blocks of one record; a graphics control block is
// kept in *gcb for the next frame.
bool readGifExtension(GifFileType* g, GraphicsControlBlock* gcb) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(g, &code, &block) != GIF_OK) return false;
  // The first byte of a giflib block is its length, so the data starts at block + 1.
  if (block && code == GRAPHICS_EXT_FUNC_CODE) DGifExtensionToGCB(block[0], block + 1, gcb);
  // The remaining sub-blocks must be read up to the null that ends them, or the next record would
  // be looked for in the middle of this extension.
  while (block) {
    if (DGifGetExtensionNext(g, &block) != GIF_OK) return false;
  }
  return true;
}

// The state of a frame without a control block. decodeGif goes back to it after a frame, so that
// transparency, delay and disposal do not leak into the next one.
GraphicsControlBlock noGcb() {
  GraphicsControlBlock gcb;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  gcb.DelayTime = 0;
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  return gcb;
}

// Frames are decoded one line at a time into the canvas, each checked
// against the limits before its pixels are read; frames past the budget of
// all frames end the animation there.
std::vector<std::shared_ptr<Image>> decodeGif(const std::vector<uint8_t>& data,
                                              std::vector<double>* delays, bool firstOnly) {
  // A read error returns an empty list even when earlier frames decoded well, whereas running out
  // of budget keeps the frames so far.
  std::vector<std::shared_ptr<Image>> out;
  GifSource src{&data};
  int error = 0;
  GifFileType* g = DGifOpen(&src, gifRead, &error);
  if (!g) return out;
  // Closes the GIF on every return path below.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> owner(g, [](GifFileType* f) {
    int e = 0;
    DGifCloseFile(f, &e);
  });
  // Negative sizes become zero here, which sizeAllowed refuses.
  if (!sizeAllowed(uint64_t(std::max(g->SWidth, 0)), uint64_t(std::max(g->SHeight, 0)))) return out;
  const int W = g->SWidth, H = g->SHeight;
  const uint64_t canvasPixels = uint64_t(W) * H;
  uint64_t spent = 0;
  // Starts fully transparent. Frames are painted over one another on this canvas, and each output
  // image is the whole canvas, not just the frame's rectangle.
  std::vector<uint8_t> canvas(canvasPixels * 4, 0);
  std::vector<GifPixelType> line;
  GraphicsControlBlock gcb = noGcb();
  // Collected apart from the caller's list, so a failed decode leaves *delays as it was.
  std::vector<double> frameDelays;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(g, &record) != GIF_OK) return {};
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      if (!readGifExtension(g, &gcb)) return {};
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g) != GIF_OK) return {};
    // giflib keeps a record of every frame, grown one at a time: drop it.
    GifFreeSavedImages(g);
    // giflib stores the next frame's record at index ImageCount, so the count has to return to
    // zero together with the freed array.
    g->ImageCount = 0;
    const GifImageDesc d = g->Image;
    if (!sizeAllowed(uint64_t(std::max(d.Width, 0)), uint64_t(std::max(d.Height, 0)))) return {};
    // A frame is charged for its own pixels and for the canvas copy it produces: a 10 x 10 frame
    // on a 100 x 100 canvas costs 10,100.
    spent += uint64_t(d.Width) * d.Height + canvasPixels;
    if (spent > Image::kMaxDecodedFramePixels || out.size() >= Image::kMaxDecodedFrames) break;
    // A frame's own palette takes precedence over the shared one.
    ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    // Copied before the frame is painted, because this disposal mode puts the canvas back once the
    // frame has been output.
    std::vector<uint8_t> before = gcb.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<uint8_t>();
    line.resize(size_t(d.Width));
    // Rows of an interlaced frame come in four passes.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    // With a height of 10, interlaced rows arrive as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = d.Interlace ? starts[pass] : 0; y < d.Height; y += d.Interlace ? steps[pass] : 1) {
        // The line is read before the range test: rows outside the canvas must still be consumed
        // to keep the compressed stream in step.
        if (DGifGetLine(g, line.data(), d.Width) != GIF_OK) return {};
        int cy = d.Top + y;
        if (!map || cy < 0 || cy >= H) continue;
        for (int x = 0; x < d.Width; ++x) {
          int cx = d.Left + x;
          int idx = line[size_t(x)];
          // Skipped pixels keep what earlier frames left there. With no transparent colour the
          // field is negative, so no index matches it.
          if (cx < 0 || cx >= W || idx == gcb.TransparentColor || idx >= map->ColorCount) continue;
          uint8_t* p = &canvas[(size_t(cy) * W + cx) * 4];
          p[0] = map->Colors[idx].Red;
          p[1] = map->Colors[idx].Green;
          p[2] = map->Colors[idx].Blue;
          p[3] = 255;
        }
      }
    }
    // Without a palette the frame yields neither an image nor a delay, which keeps the two lists
    // the same length.
    if (!map) {
      gcb = noGcb();
      continue;
    }
    out.push_back(Image::fromRGBA(W, H, canvas, false));
    // GIF delays are in hundredths of a second: 10 becomes 0.1.
    frameDelays.push_back(gcb.DelayTime / 100.0);
    if (firstOnly) break;
    // Disposal happens after the frame is output and prepares the canvas for the next. This mode
    // clears the frame's rectangle, clipped to the canvas, to transparent.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(d.Top, 0); y < std::min(d.Top + d.Height, H); ++y)
        for (int x = std::max(d.Left, 0); x < std::min(d.Left + d.Width, W); ++x)
          std::memset(&canvas[(size_t(y) * W + x) * 4], 0, 4);
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas = std::move(before);
    }
    gcb = noGcb();
  }
  if (delays) delays->insert(delays->end(), frameDelays.begin(), frameDelays.end());
  return out;
}

}  // namespace

// The format is chosen by the leading bytes, with no regard to a file name; unrecognised data
// gives null.
std::shared_ptr<Image> Image::fromData(const std::vector<uint8_t>& data, double scale) {
  if (isPng(data)) return decodePng(data, scale);
  if (isJpeg(data)) return decodeJpeg(data, scale);
  if (isGif(data)) {
    auto frames = decodeGif(data, nullptr, true);
    if (frames.empty()) return nullptr;
    return frames[0]->withScale(scale);
  }
  return nullptr;
}

// A still image comes back as one frame with a delay of 0. Delays are appended, so entries already
// in the caller's list stay.
std::vector<std::shared_ptr<Image>> Image::framesFromData(const std::vector<uint8_t>& data,
                                                         std::vector<double>* delays) {
  if (isGif(data)) return decodeGif(data, delays, false);
  std::vector<std::shared_ptr<Image>> out;
  if (auto img = fromData(data)) {
    out.push_back(img);
    if (delays) delays->push_back(0);
  }
  return out;
}

// The orientation is applied to the pixels because none is written to the file, and the alpha is
// made straight because PNG_FORMAT_RGBA expects colour that is not premultiplied.
std::vector<uint8_t> Image::pngData() const {
  auto up = fixedOrientation()->toStraight();
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(up->width_);
  img.height = png_uint_32(up->height_);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only computes the size; the second one writes, and sets size to the
  // bytes really used.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, up->rgba_.data(), 0, nullptr))
    return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, up->rgba_.data(), 0, nullptr))
    return {};
  out.resize(size);
  return out;
}

std::vector<uint8_t> Image::jpegData(double quality) const {
  auto up = fixedOrientation()->toPremultiplied();
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  std::vector<uint8_t> row(size_t(up->width_) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    free(buf);
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &len);
  // The input description has to be complete before jpeg_set_defaults, which derives its settings
  // from in_color_space.
  c.image_width = JDIMENSION(up->width_);
  c.image_height = JDIMENSION(up->height_);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  // Rounds to the nearest percent: 0.756 becomes 76. A quality of 0 is raised to 1 below.
  int q = int(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
  jpeg_set_quality(&c, std::max(1, q), TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    const uint8_t* src = &up->rgba_[size_t(c.next_scanline) * up->width_ * 4];
    // Premultiplied colour over black is the colour itself.
    for (int x = 0; x < up->width_; ++x) std::memcpy(&row[size_t(x) * 3], src + size_t(x) * 4, 3);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // libjpeg leaves the memory it allocated for buf to the caller, so the bytes are copied out
  // before it is freed.
  std::vector<uint8_t> out(buf, buf + len);
  jpeg_destroy_compress(&c);
  free(buf);
  return out;
}

bool Image::writeToFile(const std::string& path, double jpegQuality) const {
  std::string ext = std::filesystem::path(path).extension().string();
  for (auto& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  // Extensions other than these two, or none at all, give a PNG. An empty result means the coding
  // failed, and no file is touched.
  std::vector<uint8_t> bytes = (ext == ".jpg" || ext == ".jpeg") ? jpegData(jpegQuality) : pngData();
  if (bytes.empty()) return false;
  // Writing beside the target and renaming over it means that a failed write leaves an existing
  // file at path intact.
  std::string tmp = path + ".tmp";
  {
    // The enclosing block closes the stream, flushing it, before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
  return !ec;
}

}  // namespace platform::ui
