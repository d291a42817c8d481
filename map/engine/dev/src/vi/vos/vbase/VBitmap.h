// Engine bitmaps and the PNG and JPEG decoders of in-memory images
// (libpng 1.6 and libjpeg-turbo, as installed).
//
// Every decoder refuses images wider or taller than kVImageMaxSide or with
// more than kVImageMaxPixels pixels, and bad or truncated data, with a null
// result; none throws, logs or ends the program. All are thread-safe.
#pragma once

#include "map/engine/dev/src/vi/com/gdi/GDI_Bitmap.h"

constexpr int kVImageMaxSide = 16383;
constexpr int kVImageMaxPixels = 4096 * 4096;

namespace _kestu_vi {

// Owner of one engine bitmap. Not copyable.
class CVBitmap {
 public:
  CVBitmap() = default;
  CVBitmap(const CVBitmap&) = delete;
  CVBitmap& operator=(const CVBitmap&) = delete;
  // Frees an owned bitmap.
  virtual ~CVBitmap();

  // 1 when a bitmap was decoded and stored; 0 when the holder already has
  // one (kept) or decoding failed.
  int LoadPngFromMemory(const unsigned char* data, unsigned int size);
  // Width and height of the bitmap, (0, 0) when empty.
  void GetSize(int* width, int* height) const;
  // 1 when an owned bitmap was freed; the handle becomes null either way.
  int Release();

  GDI_BITMAP* m_hBitmap = nullptr;
  int m_bOwn = 1;  // whether the destructor and Release free the bitmap
};

}  // namespace _kestu_vi

// A new 32-bit engine bitmap (pixels 0xFF000000 | R << 16 | G << 8 | B, rows
// top first, with an alpha plane when the image has an alpha channel), or
// null. Palette transparency is dropped; colour images with 16-bit samples
// and interlaced images of other than 8 bits per pixel are refused. Free it
// with GDI_DeleteBitmap.
GDI_BITMAP* DecodePngToBitmap(const unsigned char* data, unsigned int size);

// RGB, or RGBA when the image has alpha (palette transparency included),
// 8 bits per sample, rows top first without padding; null on failure.
// *size carries the data's length in and the buffer's byte count out;
// *depth gets 24 or 32. Release the buffer with CVMem::Deallocate.
unsigned char* DecodePngFromMemory(const unsigned char* data, unsigned int* size, int* width, int* height,
                                   int* depth);

// JFIF images only (0xFF 0xD8 and "JFIF" at bytes 6 to 9); grey and YCbCr
// images come out as RGB, images coded as RGB are refused, others come as
// they are. *size carries the data's length in and the buffer's byte count
// out; *depth gets 8 x components. A truncated image is refused. Release the
// buffer with CVMem::Deallocate.
unsigned char* DecodeJpegFromMemory(const unsigned char* data, unsigned int* size, int* width, int* height,
                                    int* depth);
