// Line labels drawn by the POI mark layer on Mesa: texts along lines gone
// half a level out and shields 0.8, glyphs reading left to right and
// downwards whatever the direction of their line, and rebuilds on the data
// thread meeting frames and taps.
#include <atomic>
#include <thread>
#include <vector>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/map/engine/app/map/layers/poi/line_fixture.h"

namespace fqtest {
namespace {

// Text textures: character i fills its own 10-point column block with
// colour i of the table under two black top rows; measured widths are whole
// blocks.
const uint8_t kColours[4][3] = {{230, 0, 0}, {0, 0, 230}, {0, 170, 0}, {200, 0, 200}};

uint32_t ColumnText(uint32_t* id, const unsigned short* text, uint32_t size, uint32_t, uint32_t* w, uint32_t* h,
                    uint32_t* tw, uint32_t* th, uint32_t, uint32_t, uint32_t, uint32_t) {
  SizeText(text, size, w, h, tw, th);
  std::vector<uint8_t> px(static_cast<size_t>(*w) * *h * 4, 0);
  for (uint32_t y = 0; y < *h; ++y)
    for (uint32_t x = 0; x < *w; ++x) {
      uint8_t* p = &px[(y * *w + x) * 4];
      static const uint8_t kTop[3] = {0, 0, 0};
      const uint8_t* c = y < 2 ? kTop : kColours[(x / size) % 4];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = 255;
    }
  return UploadText(id, px, *w, *h);
}

int ColumnWidths(const unsigned short* text, uint32_t size, uint16_t* widths) {
  if (!text || !widths) return 0;
  for (int i = 0; text[i]; ++i) widths[i] = static_cast<uint16_t>((i + 1) * size);
  return 1;
}

class LineLayer : public PoiLayerTest {
 protected:
  LineLayer() : PoiLayerTest(&ColumnText, &ColumnWidths) {}
  // A rebuild once the view has settled (new line labels come only then).
  void Rebuild(float level) {
    engine_.set = lines_.Set();
    CMapStatus s = ViewAt(camera_, level);
    layer_->SetUpdateState(4);
    ASSERT_EQ(1, layer_->PrepareData(s));
  }
  // One frame as the map control draws it.
  platform::gl::RGBAImage Frame(float level, int pass = 0) {
    CMapStatus s = ViewAt(camera_, level);
    BeginMapFrame(camera_);
    layer_->Draw(s, pass);
    return surface_->readPixels();
  }
  // Pixels of a colour (within 40 per channel) in rows [top, bottom): count
  // and centre.
  struct Blob {
    int count = 0;
    double x = 0, y = 0;
  };
  static Blob Find(const platform::gl::RGBAImage& img, const uint8_t* c, int top = 0, int bottom = 300) {
    Blob b;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width; ++x) {
        uint32_t p = img.pixel(x, y);
        int r = p >> 24, g = (p >> 16) & 0xFF, bl = (p >> 8) & 0xFF;
        if (std::abs(r - c[0]) < 40 && std::abs(g - c[1]) < 40 && std::abs(bl - c[2]) < 40) {
          ++b.count;
          b.x += x;
          b.y += y;
        }
      }
    if (b.count) {
      b.x /= b.count;
      b.y /= b.count;
    }
    return b;
  }
  static int Inked(const platform::gl::RGBAImage& img, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width; ++x) n += (img.pixel(x, y) >> 8) != 0xFFFFFFu;
    return n;
  }

  LineSource lines_;
};

TEST_F(LineLayer, TextsGoHalfALevelOutAndShieldsPointEight) {
  lines_.Add(2, u"ROAD", Pixels(15, {{-100, 60}, {0, 60}, {100, 60}}));  // text above the centre
  lines_.Add(1, u"AB", Pixels(15, {{-100, -60}, {100, -60}}));           // shield below it
  Rebuild(15);
  struct Case {
    float level;
    bool text, shield;
  } cases[] = {{15, true, true},     {15.5f, true, true}, {14.5f, true, true},
               {14.49f, false, true}, {14.21f, false, true}, {14.2f, false, false}};
  for (const Case& c : cases) {
    platform::gl::RGBAImage img = Frame(c.level, 2);
    EXPECT_EQ(c.text, Inked(img, 0, 150) > 0) << c.level;
    EXPECT_EQ(c.shield, Inked(img, 150, 300) > 0) << c.level;
  }
  // The point pass draws no line label.
  EXPECT_EQ(0, Inked(Frame(15, 1), 0, 300));
  CPOIData* d = layer_->DrawnData();
  ASSERT_EQ(2u, d->m_lines.size());
  for (auto& e : d->m_lines) EXPECT_EQ(1.0f, e.second->Opacity());
  // The text's record holds the right edge of every character.
  GLResourceRecord* rec = layer_->GetTexture(Text(u"2_15_0ROAD"));
  ASSERT_TRUE(rec);
  ASSERT_EQ(4, rec->m_arrValues.GetSize());
  EXPECT_EQ(40, rec->m_arrValues[3]);
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(LineLayer, GlyphsReadLeftToRightAndDownwards) {
  const uint8_t* first = kColours[0];
  const uint8_t* second = kColours[1];
  // Each its own text: a label of the same key would be kept in its place.
  // Latin and CJK texts alike stand upright, read from left to right and
  // from top to bottom.
  struct Case {
    const char* name;
    const char16_t* text;
    std::vector<std::pair<double, double>> px;
    bool vertical;
  } cases[] = {
      {"up the screen", u"AB", {{0, -80}, {0, 80}}, true},
      {"down the screen", u"CD", {{0, 80}, {0, -80}}, true},
      {"to the right", u"EF", {{-80, 0}, {80, 0}}, false},
      {"to the left", u"GH", {{80, 0}, {-80, 0}}, false},
      {"CJK up the screen", u"\u4e0a\u4e0b", {{0, -80}, {0, 80}}, true},
      {"CJK down the screen", u"\u4e2d\u6587", {{0, 80}, {0, -80}}, true},
      {"CJK to the left", u"\u5de6\u53f3", {{80, 0}, {-80, 0}}, false},
  };
  for (const Case& c : cases) {
    lines_.Reset();
    lines_.Add(2, c.text, Pixels(18, c.px));
    Rebuild(18);
    Frame(18);  // makes the text's texture
    const uint64_t before = platform::gl::GLContext::currentContext()->frameStats().drawCalls;
    platform::gl::RGBAImage img = Frame(18);
    // Each of the text's two glyphs its own quad.
    EXPECT_EQ(2u, platform::gl::GLContext::currentContext()->frameStats().drawCalls - before) << c.name;
    ASSERT_EQ(1u, layer_->DrawnData()->m_lines.size()) << c.name;
    Blob a = Find(img, first), b = Find(img, second);
    ASSERT_GT(a.count, 50) << c.name;
    ASSERT_GT(b.count, 50) << c.name;
    static const uint8_t kBlack[3] = {0, 0, 0};
    Blob top = Find(img, kBlack);
    EXPECT_GT(top.count, 20) << c.name;
    if (c.vertical) {
      EXPECT_LT(a.y + 5, b.y) << c.name;  // the first character on top
      EXPECT_NEAR(a.x, b.x, 1) << c.name;
    } else {
      EXPECT_LT(a.x + 5, b.x) << c.name;
      EXPECT_NEAR(a.y, b.y, 1) << c.name;
    }
    // Upright: the black top rows above the colours.
    EXPECT_LT(top.y + 3, (a.y + b.y) / 2) << c.name;
  }
}

// A text along a line has one em (its font size) a character: glyph k
// stands (k + 1) ems along the path from its start, Latin letters as CJK
// characters, whatever the font's own advances. Drawn, each glyph's colour
// block is centred there on the screen.
TEST_F(LineLayer, GlyphsStandOneEmApartFromThePathStart) {
  struct Case {
    const char* name;
    const char16_t* text;
  } cases[] = {{"Latin", u"Road"}, {"CJK", u"\u5317\u4eac\u897f\u7ad9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines_.Reset();
    lines_.Add(2, c.text, Pixels(18, {{-150, 0}, {150, 0}}));
    Rebuild(18);
    Frame(18);  // makes the text's texture
    const platform::gl::RGBAImage img = Frame(18);
    ASSERT_EQ(1u, layer_->DrawnData()->m_lines.size());
    const tagLineMark& mark = *layer_->DrawnData()->m_lines.begin()->second;
    ASSERT_EQ(4u, mark.m_arrGlyphPos.size());
    // At level 18 and screen scale 1 a world unit is a pixel.
    const double em = mark.m_nFontSize;
    ASSERT_GT(em, 5);
    float ax = 0, ay = 0;
    ASSERT_TRUE(camera_.WorldToScreenF(static_cast<float>(mark.m_nX), static_cast<float>(mark.m_nY), 0, &ax, &ay));
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(mark.m_arrGlyphPos[k].x, (k + 1) * em, 0.01) << k;
      EXPECT_NEAR(mark.m_arrGlyphPos[k].y, 0, 0.01) << k;
      const Blob b = Find(img, kColours[k]);
      ASSERT_GT(b.count, 30) << k;
      EXPECT_NEAR(b.x + 0.5, ax + (k + 1) * em, 1.0) << k;
      EXPECT_NEAR(b.y + 0.5, ay, 3.0) << k;
    }
  }
}

TEST_F(LineLayer, UploadsOfLineTextsStayWithinTheBudget) {
  const char16_t* names[] = {u"A", u"B", u"C", u"D", u"E", u"F", u"G", u"H"};
  for (int i = 0; i < 8; ++i) lines_.Add(2, names[i], Pixels(18, {{-150, -140 + 35.0 * i}, {150, -140 + 35.0 * i}}));
  Rebuild(18);
  Frame(18, 1);  // takes the data; the point pass makes no line texture
  ASSERT_EQ(8u, layer_->DrawnData()->m_lines.size());
  // Rebuilt while the view moves: the labels stay, the budget is 5.
  CMapStatus s = ViewAt(camera_, 18);
  layer_->SetUpdateState(1);
  ASSERT_EQ(1, layer_->PrepareData(s));
  EXPECT_EQ(5u, layer_->GetUploadBudget());
  Frame(18, 2);
  ASSERT_EQ(8u, layer_->DrawnData()->m_lines.size());
  int made = 0;
  for (auto& e : layer_->DrawnData()->m_lines) {
    GLResourceRecord* r = layer_->GetTexture(e.second->m_strTextKey);
    made += r && r->m_nGLName ? 1 : 0;
  }
  EXPECT_EQ(6, made);  // budget 5: six made, another frame asked for
  EXPECT_GE(control_->Count(39, 102), 1);
}

TEST_F(LineLayer, RebuildsOnTheDataThreadMeetFramesAndTaps) {
  for (int i = 0; i < 4; ++i) {
    lines_.Add(2, i % 2 ? u"EAST ROAD" : u"WEST ROAD", Pixels(18, {{-150, -100 + 60.0 * i}, {0, -90 + 60.0 * i}, {150, -100 + 60.0 * i}}));
    lines_.Add(1, i % 2 ? u"G4" : u"S12", Pixels(18, {{-100 + 60.0 * i, -140}, {-100 + 60.0 * i, 140}}));
  }
  engine_.set = lines_.Set();
  CMapStatus s = ViewAt(camera_, 18);
  std::atomic<bool> stop{false};
  std::thread data([&] {
    for (int i = 0; i < 200 && !stop.load(); ++i) {
      CMapStatus local = s;
      layer_->SetUpdateState(i % 2 ? 1 : 4);
      layer_->PrepareData(local);
    }
  });
  for (int i = 0; i < 60; ++i) {
    CMapStatus frame = s;
    layer_->Draw(frame, i % 3);
    CVBundle out;
    layer_->HitTest(out, _kestu_vi::VPackPoint(0, 0), 10);
  }
  stop = true;
  data.join();
  EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

}  // namespace
}  // namespace fqtest
