// Label textures: the size rules of one- and multi-line labels, halo and
// background by their alpha, prefix widths, a CJK label with its halo
// against its reference, the texture upload, and the free disk space.
#include "map/sdk/src/text/KMTextBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/image.h"
#include "platform/gl/surface.h"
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

// Ink (alpha summed) of a rendered label inside the rectangle it is shown in
// (its text width and height at the texture's origin), and outside it.
struct Ink {
  double shown = 0, hidden = 0;
  int left = 1 << 20, right = -1;  // columns of the shown ink
};
Ink InkOf(const Rendered& r) {
  Ink ink;
  for (int y = 0; y < r.image.height; ++y)
    for (int x = 0; x < r.image.width; ++x) {
      const double a = r.image.pixels[(static_cast<size_t>(y) * r.image.width + x) * 4 + 3] / 255.0;
      if (a == 0) continue;
      const bool shown = x < static_cast<int>(r.w) && y < static_cast<int>(r.h);
      (shown ? ink.shown : ink.hidden) += a;
      if (shown && a > 0.5) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x + 1);
      }
    }
  return ink;
}

// A label of several lines whose last line is its longest shows that line
// whole, on one line: the text width counts the last line too. Left out,
// the width of "大道\中山北路" at 20 would be 50 (two units x 20 + 10), the
// last line would wrap, and "北路" would fall below the text's height of 50,
// out of the shown quad and partly off the 64-row texture: about 30 % of the
// label's ink lost.
TEST(LabelText, TheLastLineOfSeveralIsShownWhole) {
  struct Case {
    std::u16string first, last;
    uint32_t size;
  } cases[] = {
      {u"大道", u"中山北路", 20},
      {u"ab", u"cdefgh", 20},
      {u"大", u"东直门外", 16},
  };
  for (const Case& c : cases) {
    Rendered label = Render(c.first + u"\\" + c.last, c.size, 0xFF000000, 0, 0, 0);
    Rendered first = Render(c.first, c.size, 0xFF000000, 0, 0, 0), last = Render(c.last, c.size, 0xFF000000, 0, 0, 0);
    const Ink all = InkOf(label), one = InkOf(first), two = InkOf(last);
    // Every line's ink is shown: none falls outside the quad.
    EXPECT_NEAR(one.shown + two.shown, all.shown, 0.05 * (one.shown + two.shown)) << c.size;
    EXPECT_LT(all.hidden, 0.02 * (one.shown + two.shown)) << c.size;
    // The last line keeps its one-line width.
    EXPECT_GE(all.right - all.left, two.right - two.left - 1) << c.size;
  }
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

// The halo is the text filled in the halo colour eight times, shifted by two
// pixels to every side and corner, whatever the halo width: over the
// plain text's coverage A, the halo covers 1 - (1 - A(p - o)) multiplied
// over the eight offsets o, and the text lies on top of it, where it lies
// without a halo. The sizes are those of the text without a halo.
TEST(LabelText, HaloIsEightCopiesShiftedByTwoPixels) {
  const uint32_t kInk = 0xFF000000u, kHalo = 0xFF0000FFu;  // black, red
  const int offsets[8][2] = {{0, 2}, {2, 0}, {0, -2}, {-2, 0}, {2, 2}, {2, -2}, {-2, -2}, {-2, 2}};
  for (uint32_t width : {1u, 2u, 5u}) {
    for (const std::u16string& text : {std::u16string(u"Maple Avenue"), std::u16string(u"北京西站")}) {
      const std::string what = "width " + std::to_string(width);
      Rendered plain = Render(text, 24, kInk, 0, 0, 0);
      Rendered r = Render(text, 24, kInk, kHalo, 0, width);
      EXPECT_EQ(plain.w, r.w) << what;
      EXPECT_EQ(plain.h, r.h) << what;
      ASSERT_EQ(plain.tw, r.tw) << what;
      ASSERT_EQ(plain.th, r.th) << what;
      const int w = r.image.width, h = r.image.height;
      auto coverage = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0;
        return plain.image.pixels[(static_cast<size_t>(y) * w + x) * 4 + 3] / 255.0;
      };
      int inked = 0, haloed = 0, wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double bare = 1;
          for (const auto& o : offsets) bare *= 1 - coverage(x - o[0], y - o[1]);
          const double a = coverage(x, y), expected = 1 - bare * (1 - a);
          const uint8_t* p = &r.image.pixels[(static_cast<size_t>(y) * w + x) * 4];
          if (std::fabs(p[3] / 255.0 - expected) > 6 / 255.0 && ++wrong <= 5)
            ADD_FAILURE() << what << ": alpha " << int{p[3]} << " at " << x << "," << y << ", expected "
                          << expected * 255;
          inked += a > 0.9;
          // Fully haloed and free of ink: the halo's colour.
          if (bare < 0.01 && a == 0) {
            ++haloed;
            EXPECT_TRUE(p[0] > 240 && p[1] < 15 && p[2] < 15) << what << " at " << x << "," << y;
          }
        }
      EXPECT_GT(inked, 50) << what;
      EXPECT_GT(haloed, inked / 2) << what;
      EXPECT_EQ(0, wrong) << what;
    }
  }
}

// The halo's texture drawn through GL at one texel a pixel over white: the
// pixels the eight shifted copies cover whole and the text does not are the
// halo's colour, those under the text's ink black, those no copy reaches
// white, two pixels beyond the text and no farther.
TEST(LabelText, HaloTextureDrawnThroughGL) {
  auto ctx = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
  ASSERT_TRUE(ctx);
  ASSERT_TRUE(ctx->makeCurrent());
  const std::u16string text = u"北京西站";
  const uint32_t kInk = 0xFF000000u, kHalo = 0xFF0000FFu;
  Rendered plain = Render(text, 24, kInk, 0, 0, 0);
  uint32_t id = 0, w = 0, h = 0, tw = 0, th = 0;
  ASSERT_NE(0u, kmk::CreateTextBitmap(&id, T(text), 24, 24, &w, &h, &tw, &th, kInk, kHalo, 0, 4));
  ASSERT_EQ(plain.tw, tw);
  ASSERT_EQ(plain.th, th);
  EXPECT_EQ(plain.h, h);
  {
    platform::gl::GLSurface surface(static_cast<int>(tw), static_cast<int>(th), 1);
    surface.setContext(ctx);
    ASSERT_TRUE(surface.setFramebuffer());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Texture row 0 (the bitmap's top) at the top of the picture.
    glOrthof(0, static_cast<float>(tw), static_cast<float>(th), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(1, 1, 1, 1);
    platform::gl::Clear(GL_COLOR_BUFFER_BIT);
    const float W = static_cast<float>(tw), H = static_cast<float>(th);
    const float quad[] = {0, 0, 0, 0, H, 0, W, H, 0, W, 0, 0};
    const float coords[] = {0, 0, 0, 1, 1, 1, 1, 0};
    _kestu_framework::DrawTexturedQuad(1.0f, id, quad, coords, 4);
    const platform::gl::RGBAImage img = platform::gl::readPixels(0, 0, static_cast<int>(tw), static_cast<int>(th));
    const int offsets[8][2] = {{0, 2}, {2, 0}, {0, -2}, {-2, 0}, {2, 2}, {2, -2}, {-2, -2}, {-2, 2}};
    auto coverage = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= plain.image.width || y >= plain.image.height) return 0.0;
      return plain.image.pixels[(static_cast<size_t>(y) * plain.image.width + x) * 4 + 3] / 255.0;
    };
    int red = 0, black = 0, white = 0, wrong = 0;
    for (int y = 0; y < static_cast<int>(th); ++y)
      for (int x = 0; x < static_cast<int>(tw); ++x) {
        double bare = 1;
        for (const auto& o : offsets) bare *= 1 - coverage(x - o[0], y - o[1]);
        const double a = coverage(x, y);
        const uint32_t p = img.pixel(x, y) >> 8;  // 0xRRGGBB, the top row first
        uint32_t want;
        if (a > 0.99) want = 0x000000, ++black;
        else if (a == 0 && bare < 0.01) want = 0xFF0000, ++red;
        else if (a == 0 && bare == 1) want = 0xFFFFFF, ++white;
        else continue;  // an edge, partly covered
        bool ok = true;
        for (int c = 0; c < 3; ++c)
          ok = ok && std::abs(static_cast<int>((p >> (16 - 8 * c)) & 0xFF) - static_cast<int>((want >> (16 - 8 * c)) & 0xFF)) <= 8;
        if (!ok && ++wrong <= 5) ADD_FAILURE() << std::hex << p << " at " << std::dec << x << "," << y << ", expected " << std::hex << want;
      }
    EXPECT_GT(black, 50);
    EXPECT_GT(red, black / 2);
    EXPECT_GT(white, 100);
    EXPECT_EQ(0, wrong);
  }
  GLuint name = id;
  glDeleteTextures(1, &name);
  platform::gl::GLContext::clearCurrent();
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
  tw = th = w = h = 99;
  EXPECT_EQ(0xFFFFFFFFu, kmk::DrawTextToBitmap(&stale, T(text), 0, 0, &w, &h, &tw, &th, 0xFF000000, 0, 0, 0));
  EXPECT_EQ(77u, stale);
  // The sizes stay written: zero for a zero-sized text.
  EXPECT_EQ((std::array<uint32_t, 4>{0, 0, 0, 0}), (std::array<uint32_t, 4>{w, h, tw, th}));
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
