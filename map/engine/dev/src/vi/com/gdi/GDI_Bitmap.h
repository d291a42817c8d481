// Bitmap blocks of the engine's GDI layer: one engine allocation holding a
// header, a device-independent-bitmap style information record, the pixel
// rows (each rounded up to whole 32-bit words) and an optional alpha plane.
#pragma once

#include <cstdint>

struct GDI_BITMAPINFO {
  uint64_t biSize;  // 64
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;  // 1
  uint16_t biBitCount;
  uint64_t biCompression;  // 0
  uint64_t biSizeImage;    // row bytes x height
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint64_t biClrUsed;
  uint64_t biClrImportant;
  unsigned char bmiColors[4];
};

struct GDI_BITMAP {
  uint16_t width;
  uint16_t height;
  uint16_t rowBytes;
  uint8_t refMark;  // 1 for a block made by GDI_CreateBitmap
  uint8_t bitsPerPixel;
  uint64_t reserved;
  GDI_BITMAPINFO* pInfo;
  unsigned char* pBits;   // height rows of rowBytes
  unsigned char* pAlpha;  // width x height bytes, or null
};

// Largest width and height a block can describe (its fields are 16-bit).
constexpr int kGdiMaxSide = 0xFFFF;

// A new block, or null when width or height is below 1, the bits per pixel
// are outside 1..32, a size does not fit the block's 16-bit fields, or memory
// is short. Copies rowBytes x height bytes of pixels (rows cleared when
// null) and width x height bytes of alpha when given. Thread-safe.
GDI_BITMAP* GDI_CreateBitmap(int width, int height, int bitsPerPixel, const unsigned char* pixels,
                             const unsigned char* alpha);
// Frees a block whose reference mark is at most 1: 1; otherwise 0.
int GDI_DeleteBitmap(GDI_BITMAP* bitmap);
// Copies the information record: 1, or 0 when either pointer is null.
int GDI_GetBitmapInfo(const GDI_BITMAP* bitmap, GDI_BITMAPINFO* out);
// Row bytes of a row of `width` pixels: whole 32-bit words.
inline int64_t GDI_RowBytes(int width, int bitsPerPixel) {
  return (static_cast<int64_t>(bitsPerPixel) * width + 31) / 32 * 4;
}
