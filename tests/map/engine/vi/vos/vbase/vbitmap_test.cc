/*
 * Builds PNG and JPEG images in memory with libpng and libjpeg, hands them to the engine's
 * decoders, and checks pixels, sizes and refusals. A result comes back either as a GDI_BITMAP,
 * read with PixelAt and freed with GDI_DeleteBitmap, or as a plain byte buffer that a Plain object
 * owns. The two PNG paths accept different images, so each has its own table: 16-bit RGB and
 * interlaced RGB are refused as bitmaps but decoded as plain buffers. The later tests cover size
 * and scan limits, cut or corrupt data, and seeded mutations.
 */
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

using _kestu_vi::CVBitmap;
using _kestu_vi::CVMem;
using Bytes = std::vector<unsigned char>;

namespace {

// ---- Test images, written with the installed libpng and libjpeg ----

struct PngSpec {
  PngSpec(int w, int h, int type, int depth, bool interlace = false, std::vector<png_color> pal = {}, Bytes t = {})
      : width(w), height(h), colorType(type), bitDepth(depth), interlaced(interlace), palette(std::move(pal)),
        trns(std::move(t)) {}
  int width, height, colorType, bitDepth;
  bool interlaced;
  std::vector<png_color> palette;
  Bytes trns;
};

// libpng calls this for each piece of output. The io pointer is the vector that MakePng passed to
// png_set_write_fn, so the pieces are appended in file order.
void PngWriteToVector(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// rows: packed rows as PNG stores them (without filter bytes).
Bytes MakePng(const PngSpec& s, const std::vector<Bytes>& rows) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports a write error by jumping back to this point, so a failed image comes back
  // empty. The Layouts test checks for that before it decodes.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWriteToVector, nullptr);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
  // Only per-entry palette alpha can be given, as the transparent colour argument is null. Entries
  // past the end of the list stay opaque: {0, 128} on a four-colour palette leaves colours 2 and 3
  // at 255.
  if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), static_cast<int>(s.trns.size()), nullptr);
  png_write_info(png, info);
  std::vector<png_bytep> ptrs;
  // libpng takes one pointer per image row, so rows must hold exactly height entries.
  // png_write_image runs the interlace passes itself, so interlaced images are given as ordinary
  // full rows too.
  for (const auto& r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, ptrs.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(int width, int height, int components, J_COLOR_SPACE in, bool jfif, bool exif) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // libjpeg allocates this buffer and may replace it as the output grows, so mem and size are
  // final only after jpeg_finish_compress. The caller then owns the memory and releases it with
  // free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = width;
  c.image_height = height;
  c.input_components = components;
  c.in_color_space = in;
  // This reads in_color_space and resets the other parameters, so the colour space has to be set
  // before it and the JFIF switch after it.
  jpeg_set_defaults(&c);
  c.write_JFIF_header = jfif ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  if (exif) {
    const char app1[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
    // Extra markers must go out after jpeg_start_compress and before the first scanline. The
    // length comes from sizeof, less the terminator, because the text holds zero bytes and strlen
    // would stop after 4 of its 16 bytes.
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1), sizeof app1 - 1);
  }
  Bytes row(static_cast<size_t>(width) * components);
  for (int y = 0; y < height; ++y) {
    // Gives each row a different ramp that wraps at 256: byte 40 of row 0 is 280 & 0xFF = 24.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>((i * 7 + y * 13) & 0xFF);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

// A progressive grey JFIF image whose AC coefficients are sent one at a
// time, each in `levels` successive-approximation scans.
Bytes MakeManyScanJpeg(int levels, int* scans) {
  std::vector<jpeg_scan_info> script;
  // A progressive file must send the DC coefficient before any AC scan of the same component.
  script.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) {
    // The first scan of coefficient k leaves out its lowest levels - 1 bits, and each later scan
    // adds one bit. With levels = 4 the low bit goes 3, 2, 1, 0, so the file has 1 + 63 * 4 = 253
    // scans; with levels = 1 the inner loop does not run and there are 64.
    script.push_back({1, {0, 0, 0, 0}, k, k, 0, levels - 1});
    for (int al = levels - 2; al >= 0; --al) script.push_back({1, {0, 0, 0, 0}, k, k, al + 1, al});
  }
  *scans = static_cast<int>(script.size());
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  // libjpeg keeps the pointer rather than a copy, so script must live until compression ends. It
  // is set after jpeg_set_defaults, which would clear it.
  c.scan_info = script.data();
  c.num_scans = *scans;
  jpeg_start_compress(&c, TRUE);
  Bytes row(16);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) row[x] = static_cast<unsigned char>(x * y);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

// Steps down by rowBytes, not by width, and copies the four bytes so that neither alignment nor
// aliasing matters. The caller keeps x and y inside the bitmap. Red 10, green 20, blue 30 reads as
// 0xFF0A141E.
uint32_t PixelAt(const GDI_BITMAP* bm, int x, int y) {
  uint32_t v;
  std::memcpy(&v, bm->pBits + static_cast<size_t>(bm->rowBytes) * y + 4 * x, 4);
  return v;
}

// Owns one decoder buffer and returns it to CVMem, the allocator it came from, even when an ASSERT
// leaves the test early. The sizes start at -1 so that a test can tell whether the decoder wrote
// them.
struct Plain {
  unsigned char* data = nullptr;
  unsigned int size = 0;
  int width = -1, height = -1, depth = -1;
  ~Plain() { CVMem::Deallocate(data); }
};

void DecodePlainPng(const Bytes& png, Plain* p) {
  // The size argument works both ways: the encoded length goes in and the decoded byte count comes
  // out.
  p->size = static_cast<unsigned int>(png.size());
  p->data = DecodePngFromMemory(png.data(), &p->size, &p->width, &p->height, &p->depth);
}

void DecodeJpeg(const Bytes& jpg, Plain* p) {
  p->size = static_cast<unsigned int>(jpg.size());
  p->data = DecodeJpegFromMemory(jpg.data(), &p->size, &p->width, &p->height, &p->depth);
}

const PngSpec kRgba2x2 = {2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8};
const std::vector<Bytes> kRgba2x2Rows = {{10, 20, 30, 0, 40, 50, 60, 128}, {70, 80, 90, 255, 1, 2, 3, 4}};

}  // namespace

TEST(PngToBitmapTest, RgbaGetsAnAlphaPlane) {
  Bytes png = MakePng(kRgba2x2, kRgba2x2Rows);
  GDI_BITMAP* bm = DecodePngToBitmap(png.data(), static_cast<unsigned int>(png.size()));
  ASSERT_NE(bm, nullptr);
  // Two pixels of four bytes each, the alpha being held apart from them.
  EXPECT_EQ(bm->rowBytes, 8);
  EXPECT_EQ(bm->bitsPerPixel, 32);
  EXPECT_EQ(PixelAt(bm, 0, 0), 0xFF0A141Eu);  // top byte 0xFF whatever the alpha
  EXPECT_EQ(PixelAt(bm, 1, 1), 0xFF010203u);
  ASSERT_NE(bm->pAlpha, nullptr);
  // One alpha byte per pixel, row after row: the fourth byte of each source pixel. The colours are
  // not multiplied by it, since pixel (0, 0) keeps 10, 20, 30 at alpha 0.
  EXPECT_EQ(Bytes(bm->pAlpha, bm->pAlpha + 4), (Bytes{0, 128, 255, 4}));
  GDI_DeleteBitmap(bm);
}

TEST(PngToBitmapTest, Layouts) {
  std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
  // Packed samples start at the high bits: 0x1B is 00 01 10 11, palette entries 0 to 3. Low-depth
  // grey is stretched to the full range, so 0xF5 gives 15 * 17 = 255 and 5 * 17 = 85 (0x55).
  // 16-bit grey keeps its high byte, 0xAB.
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<Bytes> rows;
    std::vector<uint32_t> firstRow;  // empty: refused
    bool alpha;
  } cases[] = {
      {"rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8}, {{1, 2, 3, 4, 5, 6}}, {0xFF010203u, 0xFF040506u}, false},
      {"palette with transparency", {3, 1, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {0, 128}}, {{0, 1, 3}},
       {0xFFFF0000u, 0xFF00FF00u, 0xFF090909u}, false},
      {"palette 2-bit", {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, palette}, {{0x1B}},  // 0 1 2 3
       {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF090909u}, false},
      {"grey 8", {2, 1, PNG_COLOR_TYPE_GRAY, 8}, {{0, 200}}, {0xFF000000u, 0xFFC8C8C8u}, false},
      {"grey 4 scaled", {2, 1, PNG_COLOR_TYPE_GRAY, 4}, {{0xF5}}, {0xFFFFFFFFu, 0xFF555555u}, false},
      {"grey 1", {3, 1, PNG_COLOR_TYPE_GRAY, 1}, {{0xA0}}, {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}, false},
      {"grey 16", {1, 1, PNG_COLOR_TYPE_GRAY, 16}, {{0xAB, 0xCD}}, {0xFFABABABu}, false},
      {"grey alpha 8", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{77, 99}}, {0xFF4D4D4Du}, false},  // alpha not kept
      {"grey alpha 16", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, {{77, 1, 99, 2}}, {0xFF4D4D4Du}, true},
      {"rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16}, {{1, 2, 3, 4, 5, 6}}, {}, false},
      {"rgba16", {1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16}, {{1, 2, 3, 4, 5, 6, 7, 8}}, {}, false},
      {"interlaced rgb", {2, 2, PNG_COLOR_TYPE_RGB, 8, true}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, {}, false},
      {"interlaced palette 4-bit", {2, 1, PNG_COLOR_TYPE_PALETTE, 4, true, palette}, {{0x12}}, {}, false},
      {"interlaced palette 8", {3, 2, PNG_COLOR_TYPE_PALETTE, 8, true, palette}, {{3, 2, 1}, {0, 1, 2}},
       {0xFF090909u, 0xFF0000FFu, 0xFF00FF00u}, false},
      {"interlaced grey 8",
       {9, 9, PNG_COLOR_TYPE_GRAY, 8, true},
       std::vector<Bytes>(9, Bytes{0, 10, 20, 30, 40, 50, 60, 70, 80}),
       {0xFF000000u, 0xFF0A0A0Au, 0xFF141414u, 0xFF1E1E1Eu, 0xFF282828u, 0xFF323232u, 0xFF3C3C3Cu, 0xFF464646u,
        0xFF505050u},
       false},
  };
  for (const auto& c : cases) {
    Bytes png = MakePng(c.spec, c.rows);
    ASSERT_FALSE(png.empty()) << c.name;
    GDI_BITMAP* bm = DecodePngToBitmap(png.data(), static_cast<unsigned int>(png.size()));
    if (c.firstRow.empty()) {
      EXPECT_EQ(bm, nullptr) << c.name;
      // Normally null here. EXPECT does not stop the test, so a bitmap returned against
      // expectation is still released.
      GDI_DeleteBitmap(bm);
      continue;
    }
    ASSERT_NE(bm, nullptr) << c.name;
    for (size_t x = 0; x < c.firstRow.size(); ++x)
      EXPECT_EQ(PixelAt(bm, static_cast<int>(x), 0), c.firstRow[x]) << c.name << " x=" << x;
    EXPECT_EQ(bm->pAlpha != nullptr, c.alpha) << c.name;
    if (c.alpha) {
      // The 16-bit alpha sample is stored as bytes 99 and 2, and the plane keeps the high one.
      EXPECT_EQ(bm->pAlpha[0], 99) << c.name;
    }
    // Only the 9 x 9 interlaced case has this height. It reaches past one 8 x 8 interlace tile,
    // and pixel (8, 8) opens the next tile in both directions, with grey 80 (0x50).
    if (c.spec.height == 9) {
      EXPECT_EQ(PixelAt(bm, 8, 8), 0xFF505050u);
    }
    GDI_DeleteBitmap(bm);
  }
}

TEST(PngToBitmapTest, HolderKeepsItsFirstBitmap) {
  Bytes png = MakePng(kRgba2x2, kRgba2x2Rows);
  Bytes wide = MakePng({5, 1, PNG_COLOR_TYPE_GRAY, 8}, {{1, 2, 3, 4, 5}});
  CVBitmap holder;
  int w = -1, h = -1;
  // An empty holder reports 0 x 0 and overwrites the -1 values rather than leaving them.
  holder.GetSize(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  ASSERT_EQ(holder.LoadPngFromMemory(png.data(), static_cast<unsigned int>(png.size())), 1);
  // A load into a holder that already has a bitmap is refused, so the size below stays 2 x 2.
  // Release must come first.
  EXPECT_EQ(holder.LoadPngFromMemory(wide.data(), static_cast<unsigned int>(wide.size())), 0);
  holder.GetSize(&w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(holder.Release(), 1);
  EXPECT_EQ(holder.m_hBitmap, nullptr);
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_EQ(holder.LoadPngFromMemory(nullptr, 10), 0);
  ASSERT_EQ(holder.LoadPngFromMemory(wide.data(), static_cast<unsigned int>(wide.size())), 1);
  // Taken before Release so that the bitmap can still be freed by hand at the end; the successful
  // GDI_DeleteBitmap shows that Release left it alive.
  GDI_BITMAP* kept = holder.m_hBitmap;
  holder.m_bOwn = 0;  // not owned: Release only forgets it
  EXPECT_EQ(holder.Release(), 0);
  EXPECT_EQ(GDI_DeleteBitmap(kept), 1);
}

// Plain buffers hold R, G, B and, at depth 32, A, with no padding between rows. Palette entries
// without a transparency value get alpha 255, which is why the second palette pixel ends in 255.
// 16-bit samples keep the high byte, and 2-bit grey is multiplied by 85.
TEST(PngFromMemoryTest, PlainBuffers) {
  std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}};
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<Bytes> rows;
    int depth;
    Bytes pixels;
  } cases[] = {
      {"rgba", kRgba2x2, kRgba2x2Rows, 32, {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 4}},
      {"palette with transparency", {2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {0}}, {{0, 1}}, 32,
       {255, 0, 0, 0, 0, 255, 0, 255}},
      {"rgb16 stripped", {1, 1, PNG_COLOR_TYPE_RGB, 16}, {{1, 2, 3, 4, 5, 6}}, 24, {1, 3, 5}},
      {"grey 2", {4, 1, PNG_COLOR_TYPE_GRAY, 2}, {{0x1B}}, 24, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"grey alpha", {1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{7, 9}}, 32, {7, 7, 7, 9}},
      {"interlaced rgb", {2, 2, PNG_COLOR_TYPE_RGB, 8, true}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, 24,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
  };
  for (const auto& c : cases) {
    Bytes png = MakePng(c.spec, c.rows);
    Plain p;
    DecodePlainPng(png, &p);
    ASSERT_NE(p.data, nullptr) << c.name;
    EXPECT_EQ(p.width, c.spec.width) << c.name;
    EXPECT_EQ(p.height, c.spec.height) << c.name;
    EXPECT_EQ(p.depth, c.depth) << c.name;
    // The size has to be right before it is used as the length of the buffer below.
    ASSERT_EQ(p.size, c.pixels.size()) << c.name;
    EXPECT_EQ(Bytes(p.data, p.data + p.size), c.pixels) << c.name;
  }
  unsigned int size = 10;
  EXPECT_EQ(DecodePngFromMemory(nullptr, &size, nullptr, nullptr, nullptr), nullptr);
}

TEST(JpegTest, GreyJfifBecomesRgb) {
  Bytes jpg = MakeJpeg(10, 10, 1, JCS_GRAYSCALE, true, false);
  Plain p;
  DecodeJpeg(jpg, &p);
  ASSERT_NE(p.data, nullptr);
  // 10 * 10 pixels * 3 bytes. A row is 30 bytes, which is not a multiple of four, so this also
  // shows that rows are not padded.
  EXPECT_EQ(p.size, 300u);
  EXPECT_EQ(p.depth, 24);
  EXPECT_EQ(p.width, 10);
  EXPECT_EQ(p.height, 10);
  for (unsigned int i = 0; i < p.size; i += 3) {
    ASSERT_EQ(p.data[i], p.data[i + 1]);
    ASSERT_EQ(p.data[i], p.data[i + 2]);
  }
  Bytes colour = MakeJpeg(16, 8, 3, JCS_RGB, true, false);
  Plain q;
  DecodeJpeg(colour, &q);
  ASSERT_NE(q.data, nullptr);
  EXPECT_EQ(q.size, 16u * 8 * 3);
}

// The first case is the same picture that GreyJfifBecomesRgb decodes, with an Exif marker in place
// of the JFIF header, so only the missing header can cause the refusal.
TEST(JpegTest, RefusedData) {
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"exif without jfif", MakeJpeg(10, 10, 1, JCS_GRAYSCALE, false, true)},
      {"short", {0xFF, 0xD8, 0xFF, 0xE0}},
      {"png", MakePng(kRgba2x2, kRgba2x2Rows)},
  };
  for (auto& c : cases) {
    Plain p;
    DecodeJpeg(c.data, &p);
    EXPECT_EQ(p.data, nullptr) << c.name;
  }
  // Truncated: fails rather than padding with grey.
  Bytes full = MakeJpeg(64, 64, 3, JCS_RGB, true, false);
  // Half of the file still contains the headers, so decoding starts and then runs out of image
  // data.
  Bytes cut(full.begin(), full.begin() + static_cast<long>(full.size() / 2));
  Plain p;
  DecodeJpeg(cut, &p);
  EXPECT_EQ(p.data, nullptr);
  EXPECT_EQ(p.width, 64);  // the outs are set once decoding started
}

// Headers that announce huge images are refused before any pixel buffer is made.
TEST(DecoderLimitsTest, HugeImagesAreRefused) {
  Bytes jpg = MakeJpeg(8, 8, 3, JCS_RGB, true, false);
  // Starts after the two-byte start marker, and i + 8 < size keeps the four writes below in range.
  // From the marker at i, the height is at i + 5 and the width at i + 7, high byte first. 0xEA60
  // is 60000, and 60000 * 60000 * 3 bytes would not fit in a 32-bit size.
  for (size_t i = 2; i + 8 < jpg.size(); ++i) {
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
      jpg[i + 5] = 0xEA;
      jpg[i + 6] = 0x60;
      jpg[i + 7] = 0xEA;
      jpg[i + 8] = 0x60;
    }
  }
  Plain p;
  DecodeJpeg(jpg, &p);
  EXPECT_EQ(p.data, nullptr);

  // Only 20,000 pixels in total, but a long side alone is enough for both PNG decoders to refuse
  // it.
  Bytes tall = MakePng({1, 20000, PNG_COLOR_TYPE_GRAY, 1}, std::vector<Bytes>(20000, Bytes{0x80}));
  ASSERT_FALSE(tall.empty());
  EXPECT_EQ(DecodePngToBitmap(tall.data(), static_cast<unsigned int>(tall.size())), nullptr);
  Plain q;
  DecodePlainPng(tall, &q);
  EXPECT_EQ(q.data, nullptr);
  // Here the sides are shorter and the area is large: 25 million pixels, or 100 million bytes at
  // four per pixel. One row of 5000 one-bit pixels takes 625 bytes.
  Bytes many = MakePng({5000, 5000, PNG_COLOR_TYPE_GRAY, 1}, std::vector<Bytes>(5000, Bytes(625, 0)));
  EXPECT_EQ(DecodePngToBitmap(many.data(), static_cast<unsigned int>(many.size())), nullptr);
}

// Each scan costs another pass over the coefficients, so a tiny file can ask for a lot of work. 64
// scans of a 16 x 16 image must pass and 253 must be refused, which puts the limit somewhere
// between.
TEST(DecoderLimitsTest, JpegScanCountIsBounded) {
  int scans = 0;
  Bytes usual = MakeManyScanJpeg(1, &scans);
  EXPECT_EQ(scans, 64);
  Plain p;
  DecodeJpeg(usual, &p);
  EXPECT_NE(p.data, nullptr);
  Bytes endless = MakeManyScanJpeg(4, &scans);
  EXPECT_EQ(scans, 253);
  Plain q;
  DecodeJpeg(endless, &q);
  EXPECT_EQ(q.data, nullptr);
}

TEST(DecoderLimitsTest, TruncatedAndCorruptPng) {
  Bytes png = MakePng(kRgba2x2, kRgba2x2Rows);
  // Every cut before the end of the image data fails (a missing IEND after
  // complete data is accepted).
  size_t iend = std::string(png.begin(), png.end()).find("IEND") - 4;
  // The signature (8), IHDR (25) and the frame of one IDAT chunk (12) already make 45 bytes, so a
  // smaller offset would mean there is no image data to cut.
  ASSERT_GT(iend, 40u);
  // Steps of three sample the cuts, beginning with empty input.
  for (size_t n = 0; n < iend; n += 3) {
    EXPECT_EQ(DecodePngToBitmap(png.data(), static_cast<unsigned int>(n)), nullptr) << n;
    Plain p;
    DecodePlainPng(Bytes(png.begin(), png.begin() + static_cast<long>(n)), &p);
    EXPECT_EQ(p.data, nullptr) << n;
  }
  Bytes bad = png;
  // After 8 signature bytes, 4 of length, 4 of type and 4 of width, byte 20 is the top byte of the
  // height.
  bad[20] ^= 0x55;  // inside IHDR: its CRC no longer matches
  EXPECT_EQ(DecodePngToBitmap(bad.data(), static_cast<unsigned int>(bad.size())), nullptr);
}

// Bounded seeded mutation of valid images, run under AddressSanitizer: every
// decoder must fail cleanly or succeed, never read or write out of bounds.
TEST(DecoderFuzzTest, MutatedImages) {
  std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}};
  std::vector<Bytes> pngs = {
      MakePng(kRgba2x2, kRgba2x2Rows),
      MakePng({4, 3, PNG_COLOR_TYPE_PALETTE, 2, false, palette, {0}}, std::vector<Bytes>(3, Bytes{0x1B})),
      MakePng({9, 9, PNG_COLOR_TYPE_GRAY, 8, true}, std::vector<Bytes>(9, Bytes(9, 0x40))),
      MakePng({3, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 16}, std::vector<Bytes>(2, Bytes(12, 0x33))),
  };
  std::vector<Bytes> jpgs = {MakeJpeg(16, 16, 3, JCS_RGB, true, false), MakeJpeg(10, 10, 1, JCS_GRAYSCALE, true, false)};
  // The fixed seed makes every run try the same mutations in the same order; only the number of
  // rounds depends on the machine.
  std::mt19937 rng(110);
  auto mutate = [&](Bytes b) {
    // One to eight edits, each of which overwrites a byte, flips one bit, cuts the tail or inserts
    // a byte. A cut keeps the chosen byte, so the data never becomes empty.
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits && !b.empty(); ++e) {
      size_t at = rng() % b.size();
      switch (rng() % 4) {
        case 0: b[at] = static_cast<unsigned char>(rng()); break;
        case 1: b[at] ^= static_cast<unsigned char>(1u << (rng() % 8)); break;
        case 2: b.resize(at + 1); break;
        default: b.insert(b.begin() + static_cast<long>(at), static_cast<unsigned char>(rng())); break;
      }
    }
    return b;
  };
  // Half of the PNGs get their chunk checksums repaired, so that the
  // mutations reach the header and image data readers.
  auto fixCrcs = [](Bytes& b) {
    size_t at = 8;
    // A chunk is length, type, data and checksum, so it takes 12 bytes besides its data. The walk
    // starts after the 8-byte signature.
    while (at + 12 <= b.size()) {
      size_t len = (size_t{b[at]} << 24) | (size_t{b[at + 1]} << 16) | (size_t{b[at + 2]} << 8) | b[at + 3];
      // A mutated length can be huge. Subtracting on the right avoids an overflow, and the loop
      // condition ensures that the result is not negative.
      if (len > b.size() - at - 12) break;
      // The checksum covers the type and the data but not the length field, hence the start at + 4
      // and the length len + 4.
      uLong crc = crc32(0, b.data() + at + 4, static_cast<uInt>(len + 4));
      for (int i = 0; i < 4; ++i) b[at + 8 + len + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
      at += len + 12;
    }
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  for (; rounds < 20000 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    Bytes png = mutate(pngs[rounds % pngs.size()]);
    if (rounds % 2) fixCrcs(png);
    GDI_DeleteBitmap(DecodePngToBitmap(png.data(), static_cast<unsigned int>(png.size())));
    Plain p;
    DecodePlainPng(png, &p);
    if (p.data) {
      // A refusal is a valid outcome, but a returned buffer must have the size its outputs
      // describe: 2 x 2 at depth 32 is 16 bytes.
      ASSERT_EQ(p.size, static_cast<unsigned int>(p.width * p.height * p.depth / 8));
    }
    Bytes jpg = mutate(jpgs[rounds % jpgs.size()]);
    Plain q;
    DecodeJpeg(jpg, &q);
    if (q.data) {
      ASSERT_EQ(q.size, static_cast<unsigned int>(q.width * q.height * q.depth / 8));
    }
  }
  // The loop also ends after three seconds, so this makes sure that a slow run still tested
  // something.
  EXPECT_GT(rounds, 100);
}
