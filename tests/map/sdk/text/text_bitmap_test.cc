// Label textures: the size rules of one- and multi-line labels, halo and
// background by their alpha, prefix widths, a CJK label with its halo
// against its reference, the texture upload, and the free disk space.
#include "map/sdk/src/text/KMTextBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/gl/context.h"
#include "tests/support/render_compare.h"

namespace {

const unsigned short* T(const std::u16string& s) { return reinterpret_cast<const unsigned short*>(s.c_str()); }

struct Rendered {
  uint32_t w = 0, h = 0, tw = 0, th = 0;
  platform::gl::RGBAImage image;
};

Rendered Render(const std::u16string& text, uint32_t size, uint32_t color, uint32_t halo, uint32_t back,
                uint32_t haloWidth) {
  Rendered r;
  unsigned char* px = nullptr;
  EXPECT_TRUE(kmk::RenderTextPixels(T(text), size, color, halo, back, haloWidth, &r.w, &r.h, &r.tw, &r.th, &px));
  if (!px) return r;
  r.image.width = static_cast<int>(r.tw);
  r.image.height = static_cast<int>(r.th);
  r.image.pixels.assign(px, px + static_cast<size_t>(r.tw) * r.th * 4);
  std::free(px);
  return r;
}

TEST(LabelText, SizeRulesOfOneAndSeveralLines) {
  struct Case {
    std::u16string text;
    uint32_t size, w, h, tw, th;
  } cases[] = {
      {u"ab\\cdef", 20, 110, 50, 128, 64},  // the last line is the longest
      {u"a\\bcd\\e", 10, 45, 35, 64, 64},
      {u"a\\bcdefgh", 10, 85, 25, 128, 32},
  };
  for (const Case& c : cases) {
    Rendered r = Render(c.text, c.size, 0xFF000000, 0, 0, 0);
    EXPECT_EQ(c.w, r.w);
    EXPECT_EQ(c.h, r.h);
    EXPECT_EQ(c.tw, r.tw);
    EXPECT_EQ(c.th, r.th);
  }
  // One line: the measured size, truncated; the texture the next powers of two.
  std::u16string line = u"Station";
  Rendered r = Render(line, 14, 0xFF000000, 0, 0, 0);
  std::vector<uint16_t> widths(line.size());
  ASSERT_EQ(1, kmk::MeasureTextSize(T(line), 14, widths.data()));
  EXPECT_EQ(widths.back(), r.w);
  EXPECT_GE(r.tw, r.w);
  EXPECT_LE(r.tw / 2, r.w);
  EXPECT_GE(r.th, r.h);
  EXPECT_LE(r.th / 2, r.h);
}

TEST(LabelText, HaloAndBackgroundFollowTheirAlpha) {
  std::u16string text = u"Halo";
  Rendered plain = Render(text, 16, 0xFF202020, 0, 0, 0);
  Rendered clearHalo = Render(text, 16, 0xFF202020, 0x00FFFFFF, 0, 3);
  EXPECT_EQ(plain.image.pixels, clearHalo.image.pixels);
  Rendered halo = Render(text, 16, 0xFF202020, 0xFFFFFFFF, 0, 2);
  EXPECT_NE(plain.image.pixels, halo.image.pixels);
  // No background: the corner is transparent white; with one, its colour.
  EXPECT_EQ(0xFFFFFF00u, plain.image.pixel(static_cast<int>(plain.tw) - 1, static_cast<int>(plain.th) - 1));
  Rendered back = Render(text, 16, 0xFF202020, 0, 0xFF0000FF, 0);  // red, opaque
  EXPECT_EQ(0xFF0000FFu, back.image.pixel(static_cast<int>(back.tw) - 1, static_cast<int>(back.th) - 1));
}

TEST(LabelText, PrefixWidthsAndScaledMeasures) {
  std::u16string text = u"天安门";
  uint16_t widths[3] = {};
  ASSERT_EQ(1, kmk::MeasureTextSize(T(text), 20, widths));
  EXPECT_GT(widths[0], 0);
  EXPECT_GT(widths[1], widths[0]);
  EXPECT_GT(widths[2], widths[1]);
  EXPECT_EQ(0, kmk::MeasureTextSize(T(text), 20, nullptr));
  EXPECT_EQ(0, kmk::MeasureTextSize(nullptr, 20, widths));
  kmk::InstallTextBridge();
  uint16_t scaled[3] = {};
  ASSERT_EQ(1, _kestu_framework::MeasureTextScaled(T(text), 20, scaled, 2.0f));
  uint16_t twice[3] = {};
  kmk::MeasureTextSize(T(text), 40, twice);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(twice[i] / 2, scaled[i]);
}

// The halo is an outline of the glyphs: every pixel within the halo width
// of the text's ink is covered, nothing beyond it (with two pixels of slack
// for the antialiased edges of glyph and halo), and the covered pixels beside
// the ink are the halo's colour.
TEST(LabelText, HaloIsAnOutlineOfTheGlyphsAsWideAsItsWidth) {
  const uint32_t kInk = 0xFF000000u, kHalo = 0xFF0000FFu;  // black, red
  for (uint32_t width : {2u, 4u}) {
    for (const std::u16string& text : {std::u16string(u"Maple Avenue"), std::u16string(u"北京西站")}) {
      Rendered r = Render(text, 24, kInk, kHalo, 0, width);
      const int w = r.image.width, h = r.image.height;
      auto at = [&](int x, int y) { return &r.image.pixels[(static_cast<size_t>(y) * w + x) * 4]; };
      std::vector<std::pair<int, int>> ink;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = at(x, y);
          if (p[3] > 240 && p[0] < 128) ink.push_back({x, y});
        }
      ASSERT_GT(ink.size(), 50u);
      // Distance of every pixel to the nearest ink pixel.
      std::vector<double> d(static_cast<size_t>(w) * h, 1e9);
      for (auto [ix, iy] : ink)
        for (int y = std::max(0, iy - 8); y < std::min(h, iy + 9); ++y)
          for (int x = std::max(0, ix - 8); x < std::min(w, ix + 9); ++x) {
            double& v = d[static_cast<size_t>(y) * w + x];
            v = std::min(v, std::hypot(x - ix, y - iy));
          }
      int uncovered = 0, beyond = 0, halo = 0, near = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {  // the first and last columns may be cut
          const double dist = d[static_cast<size_t>(y) * w + x];
          const uint8_t* p = at(x, y);
          if (dist >= 1 && dist <= width - 0.5) {
            ++near;
            if (p[3] < 200) ++uncovered;
            if (p[0] > 160 && p[1] < 90 && p[2] < 90) ++halo;
          }
          if (dist > width + 2 && p[3] > 64) ++beyond;
        }
      const std::string what = "width " + std::to_string(width);
      EXPECT_LE(uncovered, near / 100) << what;
      EXPECT_GE(halo, near * 8 / 10) << what;
      EXPECT_EQ(0, beyond) << what;
    }
  }
}

TEST(LabelText, ChineseLabelWithHaloMatchesItsReference) {
  Rendered r = Render(u"北京西站\\东广场", 18, 0xFF333333, 0xFFFFFFFF, 0, 2);
  EXPECT_TRUE(fqtest::MatchesReference(r.image, "tests/map/sdk/text/reference/cjk-halo.png", 8, 0.01));
}

TEST(LabelText, TexturesAreUploadedAndFailuresAnswerZero) {
  auto ctx = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(ctx);
  ASSERT_TRUE(ctx->makeCurrent());
  std::u16string text = u"路";
  uint32_t id = 0, w = 0, h = 0, tw = 0, th = 0;
  uint32_t r = kmk::CreateTextBitmap(&id, T(text), 16, 16, &w, &h, &tw, &th, 0xFF000000, 0xFFFFFFFF, 0, 2);
  EXPECT_NE(0u, r);
  EXPECT_EQ(r, id);
  EXPECT_TRUE(glIsTexture(id));
  // Empty text: nothing written.
  uint32_t untouched = 5;
  EXPECT_EQ(0u, kmk::CreateTextBitmap(&untouched, T(u""), 16, 16, &w, &h, &tw, &th, 0, 0, 0, 0));
  EXPECT_EQ(5u, untouched);
  EXPECT_EQ(0u, kmk::CreateTextBitmap(&untouched, nullptr, 16, 16, &w, &h, &tw, &th, 0, 0, 0, 0));
  // No bitmap can be made for a zero size: 0, never the id held before.
  uint32_t stale = 77;
  EXPECT_EQ(0u, kmk::CreateTextBitmap(&stale, T(text), 0, 0, &w, &h, &tw, &th, 0xFF000000, 0, 0, 0));
  EXPECT_EQ(0xFFFFFFFFu, kmk::DrawTextToBitmap(&stale, T(text), 0, 0, &w, &h, &tw, &th, 0xFF000000, 0, 0, 0));
  // Through the layers' forwarder once the bridge is installed.
  kmk::InstallTextBridge();
  uint32_t fid = 0;
  EXPECT_NE(0u, _kestu_framework::CreateTextTexture(&fid, T(text), 16, 16, &w, &h, &tw, &th, 0xFF000000, 0, 0, 0));
  GLuint names[2] = {id, fid};
  glDeleteTextures(2, names);
  platform::gl::GLContext::clearCurrent();
}

TEST(DiskSpace, TheSandboxVolumeHasFreeSpace) { EXPECT_GT(UIDevice_Helper::availableDiskSpace(), 0); }

}  // namespace
