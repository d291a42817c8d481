/*
 * Creates bitmaps through GDI_CreateBitmap and checks their row layout, the copying of pixels and
 * alpha, and the sizes that are refused. A created bitmap is read through its struct fields or
 * GDI_GetBitmapInfo and then handed to GDI_DeleteBitmap, which turns it down while refMark is 2.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/vi/com/gdi/GDI_Bitmap.h"

TEST(GdiBitmapTest, RowBytesAndLayout) {
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so three words or 12
  // bytes, and 33 pixels of 1 bit need two words, 8 bytes.
  struct Case {
    int width, bpp, rowBytes;
  } cases[] = {{3, 24, 12}, {1, 8, 4}, {1, 1, 4}, {33, 1, 8}, {5, 32, 20}, {2, 16, 4}};
  for (const auto& c : cases) {
    GDI_BITMAP* bm = GDI_CreateBitmap(c.width, 2, c.bpp, nullptr, nullptr);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->rowBytes, c.rowBytes) << c.width << "x" << c.bpp;
    EXPECT_EQ(bm->refMark, 1);
    EXPECT_EQ(bm->pAlpha, nullptr);
    for (int i = 0; i < c.rowBytes * 2; ++i) ASSERT_EQ(bm->pBits[i], 0);
    GDI_BITMAPINFO info;
    ASSERT_EQ(GDI_GetBitmapInfo(bm, &info), 1);
    EXPECT_EQ(info.biSize, 64u);
    EXPECT_EQ(info.biWidth, c.width);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, c.bpp);
    EXPECT_EQ(info.biSizeImage, static_cast<uint64_t>(c.rowBytes * 2));
    EXPECT_EQ(GDI_DeleteBitmap(bm), 1);
  }
}

TEST(GdiBitmapTest, CopiesPixelsAndAlpha) {
  std::vector<unsigned char> pixels(16), alpha = {1, 2, 3, 4};
  for (int i = 0; i < 16; ++i) pixels[i] = static_cast<unsigned char>(i + 10);
  GDI_BITMAP* bm = GDI_CreateBitmap(2, 2, 32, pixels.data(), alpha.data());
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(bm->pBits, bm->pBits + 16), pixels);
  ASSERT_NE(bm->pAlpha, nullptr);
  EXPECT_EQ(bm->pAlpha, bm->pBits + 16);  // the plane follows the rows
  EXPECT_EQ(std::vector<unsigned char>(bm->pAlpha, bm->pAlpha + 4), alpha);
  bm->refMark = 2;  // not ours
  EXPECT_EQ(GDI_DeleteBitmap(bm), 0);
  bm->refMark = 1;
  EXPECT_EQ(GDI_DeleteBitmap(bm), 1);
}

TEST(GdiBitmapTest, RefusedSizes) {
  struct Case {
    int width, height, bpp;
  } cases[] = {
      {0, 1, 32}, {1, 0, 32}, {-5, 3, 32}, {3, 3, 0}, {3, 3, 33},
      {16384, 1, 32},  // row bytes do not fit the 16-bit field
      {65536, 1, 8},   // nor the width
      {1, 65536, 8},
  };
  for (const auto& c : cases) EXPECT_EQ(GDI_CreateBitmap(c.width, c.height, c.bpp, nullptr, nullptr), nullptr);
  // 16383 pixels of 4 bytes give 65532, the widest 32-bit row below 65536; one more pixel would
  // reach 65536 exactly, as refused above.
  GDI_BITMAP* wide = GDI_CreateBitmap(16383, 1, 32, nullptr, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->rowBytes, 65532);
  GDI_DeleteBitmap(wide);
  GDI_BITMAPINFO info;
  EXPECT_EQ(GDI_GetBitmapInfo(nullptr, &info), 0);
  EXPECT_EQ(GDI_DeleteBitmap(nullptr), 0);
}
