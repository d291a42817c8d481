#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>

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

namespace {
// A GIF with a screen of w x h and `frames` copies of a 2x1 frame (or one
// declaring fw x fh, whose pixels are never reached).
std::vector<uint8_t> gif(uint16_t w, uint16_t h, int frames, uint16_t fw = 2, uint16_t fh = 1) {
  std::vector<uint8_t> g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h),
                            uint8_t(h >> 8), 0xF1, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
  for (int i = 0; i < frames; ++i) {
    g.insert(g.end(), {0x2C, 0, 0, 0, 0, uint8_t(fw), uint8_t(fw >> 8), uint8_t(fh), uint8_t(fh >> 8), 0,
                       2, 2, 0x44, 0x0A, 0});
  }
  g.push_back(0x3B);
  return g;
}

// A JPEG whose frame header declares w x h (its data is for far fewer pixels).
std::vector<uint8_t> jpegDeclaring(uint16_t w, uint16_t h) {
  std::vector<uint8_t> j = ui::Image::blank(8, 8)->jpegData(0.5);
  for (size_t i = 0; i + 8 < j.size(); ++i) {
    if (j[i] == 0xFF && (j[i + 1] == 0xC0 || j[i + 1] == 0xC2)) {
      j[i + 5] = uint8_t(h >> 8), j[i + 6] = uint8_t(h), j[i + 7] = uint8_t(w >> 8), j[i + 8] = uint8_t(w);
      return j;
    }
  }
  ADD_FAILURE() << "no frame header";
  return j;
}
}  // namespace

// Declared sizes are checked before decoding: a few bytes may not claim
// gigabytes.
TEST(Images, OversizedDeclarationsAreRefusedBeforeDecoding) {
  struct Case {
    std::vector<uint8_t> data;
    bool decodes;
  };
  const Case cases[] = {
      {jpegDeclaring(16384, 16), false},   // a side too long
      {jpegDeclaring(8192, 4096), false},  // 32M pixels
      {jpegDeclaring(16383, 1024), true},  // within both limits
      {gif(16384, 16384, 1), false},       // the screen
      {gif(4097, 4096, 1), false},
      {gif(2, 1, 1, 16384, 1), false},     // a frame
      {gif(2, 1, 1, 4096, 4097), false},
      {gif(2, 1, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    auto img = ui::Image::fromData(c.data);
    EXPECT_EQ(img != nullptr, c.decodes);
    EXPECT_EQ(ui::Image::framesFromData(c.data).size(), c.decodes ? 1u : 0u);
  }
}

// All frames of a GIF together are bounded: each frame is a whole screen.
TEST(Images, GifFramesStopAtTheBudgetOfAllFrames) {
  std::vector<double> delays;
  // Each 4096x4096 frame costs 16M pixels (and its 2): three fit in 64M.
  auto frames = ui::Image::framesFromData(gif(4096, 4096, 10), &delays);
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_EQ(delays.size(), 3u);
  EXPECT_EQ(frames.back()->pixelAt(1, 0), 0x00FF00FFu);
  EXPECT_EQ(ui::Image::framesFromData(gif(2, 1, 20000)).size(), ui::Image::kMaxDecodedFrames);
}

// Mutated images decode or fail, never crash or outgrow the limits.
TEST(Images, MutatedImagesDecodeSafely) {
  std::vector<uint8_t> animated = gif(3, 2, 3);
  animated.insert(animated.begin() + 25, {0x21, 0xF9, 4, 0x09, 10, 0, 1, 0});  // disposal, transparency
  const std::vector<uint8_t> seeds[] = {animated, gif(2, 1, 1, 2, 1),
                                        sample()->jpegData(0.8), sample()->pngData()};
  std::mt19937 rng(0x1a6e);
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> b = seeds[i % 4];
    for (int e = 0, edits = 1 + int(rng() % 3); e < edits; ++e) {
      size_t at = rng() % b.size();
      if (rng() % 4 == 0) b.erase(b.begin() + long(at));
      else b[at] = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
    }
    for (const auto& frame : ui::Image::framesFromData(b)) {
      ASSERT_LE(uint64_t(frame->pixelWidth()) * uint64_t(frame->pixelHeight()), ui::Image::kMaxDecodedPixels);
    }
  }
}
