/*
 * Creates, frees and describes bitmaps that live in a single allocation. GDI_CreateBitmap checks
 * the sizes in 64 bits, then lays out header, information record, rows and alpha one after another
 * and points the header's fields into that block.
 */
#include "map/engine/dev/src/vi/com/gdi/GDI_Bitmap.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"

GDI_BITMAP* GDI_CreateBitmap(int width, int height, int bitsPerPixel, const unsigned char* pixels,
                             const unsigned char* alpha) {
  if (width < 1 || height < 1 || width > kGdiMaxSide || height > kGdiMaxSide) return nullptr;
  if (bitsPerPixel < 1 || bitsPerPixel > 32) return nullptr;
  int64_t rowBytes = GDI_RowBytes(width, bitsPerPixel);
  // At 32 bits per pixel a width of 16383 gives 65532 bytes and passes; 16384 gives 65536 and is
  // refused.
  if (rowBytes > 0xFFFF) return nullptr;
  uint64_t rows = static_cast<uint64_t>(rowBytes) * height;
  uint64_t alphaBytes = alpha ? static_cast<uint64_t>(width) * height : 0;
  uint64_t total = sizeof(GDI_BITMAP) + sizeof(GDI_BITMAPINFO) + rows + alphaBytes;
  if (total > 0xFFFFFFFFu) return nullptr;
  auto* block = static_cast<unsigned char*>(
      _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(total), __FILE__, __LINE__));
  if (!block) return nullptr;
  // Only the two records are cleared here, which leaves the fields not set below at 0. The rows
  // and the alpha plane are filled separately.
  std::memset(block, 0, sizeof(GDI_BITMAP) + sizeof(GDI_BITMAPINFO));
  auto* bm = reinterpret_cast<GDI_BITMAP*>(block);
  bm->width = static_cast<uint16_t>(width);
  bm->height = static_cast<uint16_t>(height);
  bm->rowBytes = static_cast<uint16_t>(rowBytes);
  bm->refMark = 1;
  bm->bitsPerPixel = static_cast<uint8_t>(bitsPerPixel);
  bm->pInfo = reinterpret_cast<GDI_BITMAPINFO*>(block + sizeof(GDI_BITMAP));
  bm->pBits = block + sizeof(GDI_BITMAP) + sizeof(GDI_BITMAPINFO);
  bm->pAlpha = alpha ? bm->pBits + rows : nullptr;
  GDI_BITMAPINFO* info = bm->pInfo;
  info->biSize = 64;
  info->biWidth = width;
  info->biHeight = height;
  info->biPlanes = 1;
  info->biBitCount = static_cast<uint16_t>(bitsPerPixel);
  info->biSizeImage = rows;
  if (pixels) std::memcpy(bm->pBits, pixels, rows);
  else std::memset(bm->pBits, 0, rows);
  if (alpha) std::memcpy(bm->pAlpha, alpha, alphaBytes);
  return bm;
}

int GDI_DeleteBitmap(GDI_BITMAP* bitmap) {
  if (!bitmap || bitmap->refMark > 1) return 0;
  // pInfo, pBits and pAlpha point into this same block, so one call releases everything and those
  // pointers end with it.
  _kestu_vi::CVMem::Deallocate(bitmap);
  return 1;
}

int GDI_GetBitmapInfo(const GDI_BITMAP* bitmap, GDI_BITMAPINFO* out) {
  if (!bitmap || !out || !bitmap->pInfo) return 0;
  *out = *bitmap->pInfo;
  return 1;
}
