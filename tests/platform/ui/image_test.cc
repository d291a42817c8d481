#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/foundation/sandbox.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image.h"

namespace ui = platform::ui;

namespace {
// A 4x2 image: left half red, right half half-transparent blue.
std::shared_ptr<ui::Image> sample() {
  std::vector<uint8_t> px;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      if (x < 2) px.insert(px.end(), {255, 0, 0, 255});
      else px.insert(px.end(), {0, 0, 255, 128});
    }
  return ui::Image::fromRGBA(4, 2, px, false);
}
}  // namespace

TEST(Images, PngRoundTripKeepsStraightAlpha) {
  auto img = sample();
  auto png = img->pngData();
  ASSERT_FALSE(png.empty());
  auto back = ui::Image::fromData(png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixelWidth(), 4);
  EXPECT_EQ(back->pixelAt(0, 0), 0xFF0000FFu);
  EXPECT_EQ(back->pixelAt(3, 1), 0x0000FF80u);
  // Premultiplied and back again keeps the colour within rounding.
  uint32_t p = img->toPremultiplied()->pixelAt(3, 1);
  EXPECT_NEAR(int((p >> 8) & 0xFF), 255, 2);
  EXPECT_EQ(ui::Image::fromData(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), nullptr);
  std::vector<uint8_t> truncated(png.begin(), png.begin() + long(png.size() / 2));
  EXPECT_EQ(ui::Image::fromData(truncated), nullptr);
}

TEST(Images, JpegQualityOrientationAndScaling) {
  ui::ImageContext ctx({40, 20}, true, 1);
  ctx.context().setFillColor(ui::Color::red());
  ctx.context().fillRect(ui::Rect(0, 0, 20, 20));
  ctx.context().setFillColor(ui::Color::blue());
  ctx.context().fillRect(ui::Rect(20, 0, 20, 20));
  auto img = ctx.image();
  auto low = img->jpegData(0.1), high = img->jpegData(0.95);
  ASSERT_FALSE(low.empty());
  EXPECT_LT(low.size(), high.size());
  auto decoded = ui::Image::fromData(high);
  ASSERT_TRUE(decoded);
  uint32_t left = decoded->pixelAt(5, 10);
  EXPECT_GT(int(left >> 24), 240);
  EXPECT_LT(int((left >> 8) & 0xFF), 20);

  // "right" orientation: turned 90° clockwise when fixed.
  auto turned = img->withOrientation(ui::ImageOrientation::right);
  EXPECT_EQ(turned->size(), (ui::Size{20, 40}));
  auto fixed = turned->fixedOrientation();
  EXPECT_EQ(fixed->pixelWidth(), 20);
  EXPECT_EQ(fixed->pixelHeight(), 40);
  EXPECT_EQ(fixed->pixelAt(10, 5) >> 8, 0xFF0000u);   // red now on top
  EXPECT_EQ(fixed->pixelAt(10, 35) >> 8, 0x0000FFu);  // blue below

  auto half = img->scaledToSize({20, 10}, 2);
  EXPECT_EQ(half->pixelWidth(), 40);
  EXPECT_DOUBLE_EQ(half->scale(), 2);
  EXPECT_EQ(half->size(), (ui::Size{20, 10}));

  auto path = platform::foundation::Sandbox::tmpDir() + "x@2x.png";
  ASSERT_TRUE(img->writeToFile(path));
  auto loaded = ui::Image::fromFile(path);
  ASSERT_TRUE(loaded);
  EXPECT_DOUBLE_EQ(loaded->scale(), 2);
  EXPECT_EQ(loaded->size(), (ui::Size{20, 10}));
  EXPECT_FALSE(ui::Image::fromFile(platform::foundation::Sandbox::tmpDir()));  // a folder
}

TEST(Images, StretchableCapsKeepTheirSize) {
  // 3x3 image: a black ring around a white centre, caps of 1.
  std::vector<uint8_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t v = (x == 1 && y == 1) ? 255 : 0;
      px.insert(px.end(), {v, v, v, 255});
    }
  auto img = ui::Image::fromRGBA(3, 3, px, false)->stretchableImageWithLeftCapWidth_topCapHeight(1, 1);
  EXPECT_EQ(img->capInsets(), (ui::EdgeInsets{1, 1, 1, 1}));
  ui::ImageContext ctx({30, 30}, false, 1);
  ctx.context().setShouldAntialias(false);
  ctx.context().drawImage(*img, ui::Rect(0, 0, 30, 30));
  auto out = ctx.image();
  EXPECT_EQ(out->pixelAt(0, 15) >> 8, 0u);          // the cap stays one pixel
  EXPECT_EQ(out->pixelAt(15, 15) >> 8, 0xFFFFFFu);  // the middle stretched
  EXPECT_EQ(out->pixelAt(3, 15) >> 8, 0xFFFFFFu);
}

TEST(Images, GifFramesDecode) {
  // A 2x1 two-frame GIF written by hand: frame 1 red/green, frame 2 blue/blue.
  const uint8_t gif[] = {
      'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xF1, 0, 0,
      255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0,  // global colour table (4 entries)
      0x21, 0xF9, 4, 0, 10, 0, 0xFF, 0,
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0,
      0x21, 0xF9, 4, 0, 20, 0, 0xFF, 0,
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x94, 0x0A, 0,
      0x3B};
  std::vector<uint8_t> data(gif, gif + sizeof gif);
  std::vector<double> delays;
  auto frames = ui::Image::framesFromData(data, &delays);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]->pixelAt(0, 0), 0xFF0000FFu);
  EXPECT_EQ(frames[0]->pixelAt(1, 0), 0x00FF00FFu);
  EXPECT_EQ(frames[1]->pixelAt(0, 0), 0x0000FFFFu);
  EXPECT_DOUBLE_EQ(delays[1], 0.2);
  EXPECT_EQ(ui::Image::fromData(data)->pixelAt(1, 0), 0x00FF00FFu);
}
