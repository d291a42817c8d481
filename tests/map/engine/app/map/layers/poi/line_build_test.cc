// Line labels built through a real camera: keys holding the style file,
// labels kept only at the very same level, single segments tried only above
// level 15, texts refused across bends of more than 15 degrees, and shields
// placed with the padded size of their text.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "map/engine/dev/src/app/map/layers/poi/POIData.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/map/engine/app/map/layers/poi/line_fixture.h"

namespace fqtest {
namespace {

class LineBuild : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    InitLabelCamera(camera_);
    layer_.SetStyle(&style_);
    for (CPOIData* d : {&a_, &b_}) {
      d->m_pLayer = &layer_;
      d->m_pStyle = &style_;
      d->SetCamera(&camera_);
    }
  }
  void TearDown() override {
    a_.Clear();
    b_.Clear();
    MapGLTest::TearDown();
  }
  void Build(CPOIData& data, CPOIData* previous, float level, int file = 0, bool newLines = true) {
    CMapStatus s = ViewAt(camera_, level);
    ASSERT_EQ(1, PrepareLabelGrid(s.m_winRound));
    data.Clear();
    data.m_nLevel = static_cast<int>(std::lround(level));
    data.BuildLabels(previous, lines_.Set(), s, file, newLines);
  }
  tagLineMark* Line(CPOIData& d, uint32_t style, int level, int file, const char16_t* text) {
    auto it = d.m_lines.find(U16(CPOIData::LineLabelKey(style, level, file, Text(text))));
    return it == d.m_lines.end() ? nullptr : it->second;
  }
  static bool Taken(int x, int y) { return LabelGrid().m_pCells[y * LabelGrid().m_nWidth + x] != 0; }

  CMapCamera camera_;
  LabelStyle style_;
  TextureLayer layer_;
  CPOIData a_, b_;
  LineSource lines_;
};

TEST_F(LineBuild, TextsAreLaidGlyphByGlyphAndKeptOnlyAtTheSameLevelAndStyleFile) {
  lines_.Add(2, u"ROAD", Pixels(18, {{-150, 0}, {150, 0}}));
  Build(a_, nullptr, 18);
  EXPECT_EQ("2_18_0ROAD", Ascii(CPOIData::LineLabelKey(2, 18, 0, Text(u"ROAD"))));
  tagLineMark* m = Line(a_, 2, 18, 0, u"ROAD");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->m_strIconKey.IsEmpty());
  EXPECT_EQ(10u, m->m_nFontSize);
  EXPECT_EQ(0.0f, m->Opacity());
  EXPECT_NEAR(-150, m->m_nX, 1);
  EXPECT_NEAR(0, m->m_nY, 1);
  ASSERT_EQ(4u, m->m_arrGlyphPos.size());
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(10.0 * (i + 1), m->m_arrGlyphPos[i].x, 0.01) << i;
    EXPECT_NEAR(0, m->m_arrGlyphPos[i].y, 0.01);
    EXPECT_NEAR(0, m->m_arrGlyphAngle[i], 0.01);
  }
  m->SetOpacity(1.0f);
  struct Case {
    float level;
    int file;
    bool newLines, kept, laidAgain;
  } cases[] = {
      {18, 0, false, true, false},       // same level and file: kept as it was
      {18, 2, false, false, false},      // satellite style: another label
      {18.0001f, 0, false, false, false},  // any zoom: not kept
      {18.0001f, 0, true, false, true},    // laid out again with new lines
  };
  for (const Case& c : cases) {
    Build(b_, &a_, c.level, c.file, c.newLines);
    tagLineMark* kept = Line(b_, 2, 18, c.file, u"ROAD");
    EXPECT_EQ(c.kept || c.laidAgain, kept != nullptr) << c.level << " " << c.file;
    if (!kept) continue;
    EXPECT_EQ(c.kept ? 1.0f : 0.0f, kept->Opacity());
    EXPECT_EQ(c.level, kept->m_fLevel);
    EXPECT_EQ(4u, kept->m_arrGlyphPos.size());
  }
  // Each build holds one use of the text's texture; the clears give them back.
  Build(b_, &a_, 18, 0, false);
  EXPECT_EQ(2, layer_.Uses("2_18_0ROAD"));
  b_.Clear();
  a_.Clear();
  EXPECT_EQ(0, layer_.Uses("2_18_0ROAD"));
}

TEST_F(LineBuild, SingleSegmentsCarryTextsOnlyAboveLevelFifteen) {
  struct Case {
    float level;
    std::vector<std::pair<double, double>> px;
    bool fitted;
  } cases[] = {
      {15.5f, {{-150, 20}, {150, 20}}, true},
      {15, {{-150, 20}, {150, 20}}, false},
      {15, {{-150, 20}, {0, 20}, {150, 20}}, true},
      // At level 16 ROAD takes 40 pixels: a 100-pixel segment carries it
      // (its length in world units, 160, is no pixel length).
      {16, {{-50, 20}, {50, 20}}, true},
      {16, {{-15, 20}, {15, 20}}, false},
  };
  for (const Case& c : cases) {
    lines_.Reset();
    lines_.Add(2, u"ROAD", Pixels(c.level, c.px));
    Build(a_, nullptr, c.level);
    EXPECT_EQ(c.fitted, a_.m_lines.size() == 1) << c.level << " " << c.px.size();
  }
}

TEST_F(LineBuild, TextsDoNotBendByMoreThanFifteenDegrees) {
  // At level 15 ROAD is 40 pixels long and its starts move 10 pixels at a
  // time; the first leg is 30 pixels, the second turns by the bend.
  struct Case {
    double bend, second;
    bool fitted;
  } cases[] = {{10, 40, true}, {20, 40, false}, {20, 200, true}};
  for (const Case& c : cases) {
    double r = c.bend * M_PI / 180;
    lines_.Reset();
    lines_.Add(2, u"ROAD", Pixels(15, {{-30, 0}, {0, 0}, {c.second * std::cos(r), c.second * std::sin(r)}}));
    Build(a_, nullptr, 15);
    ASSERT_EQ(c.fitted, a_.m_lines.size() == 1) << c.bend << " " << c.second;
    if (!c.fitted) continue;
    const tagLineMark& m = *a_.m_lines.begin()->second;
    if (c.second > 100) {
      // Laid past the bend, every glyph on the second leg.
      EXPECT_GE(m.m_nX, 0);
      for (float a : m.m_arrGlyphAngle) EXPECT_NEAR(c.bend, a, 1.5);
    } else {
      EXPECT_NEAR(0, m.m_arrGlyphAngle.front(), 0.5);
      EXPECT_NEAR(c.bend, m.m_arrGlyphAngle.back(), 1.5);
    }
  }
}

TEST_F(LineBuild, StretchedShieldsTakeThePaddedSizeOfTheirText) {
  // Cuts 4 across and 4 down: the text, estimated 60 x 10 (ten points a
  // character, one font size high), makes a 68 x 18 shield; a plain icon
  // with the text drawn across it takes 60 x 20. Shields stand at the first
  // point tried, the left end of the line (screen x 50).
  struct Case {
    uint8_t stretch;
    bool wide;
  } cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    style_.icon.m_cFlag = c.stretch;
    style_.icon.m_nExtra = 4u | (16u << 8) | (4u << 16) | (16u << 24);
    lines_.Reset();
    lines_.Add(1, u"ABCDEF", Pixels(18, {{-150, 0}, {150, 0}}));
    Build(a_, nullptr, 18);
    tagLineMark* m = Line(a_, 1, 18, 0, u"ABCDEF");
    ASSERT_TRUE(m);
    EXPECT_EQ("poi.png", Ascii(m->m_strIconKey));
    EXPECT_TRUE(m->m_arrGlyphPos.empty());
    EXPECT_NEAR(-150, m->m_nX, 1);
    EXPECT_NEAR(0, m->m_nY, 1);
    // Marked with the 4-pixel margin: x 12..88 padded, 16..84 plain.
    EXPECT_EQ(c.wide, Taken(14, 150)) << int(c.stretch);
    EXPECT_TRUE(Taken(17, 150));
    EXPECT_TRUE(Taken(38, 150));
    EXPECT_FALSE(Taken(90, 150));
    EXPECT_EQ(!c.wide, Taken(50, 136));  // 18 high padded (from 141), 20 plain (from 140)
    EXPECT_TRUE(Taken(50, 137));
    EXPECT_FALSE(Taken(50, 135));
  }
}

// A text along a line takes the box of its glyph points on the screen,
// half its font size (halved as an integer) around them: free there, it is
// marked half a font size further out. At level 18 a world unit is a pixel;
// the anchor (-150, 0) is screen (50, 150).
TEST_F(LineBuild, GlyphBoxesAreTheGlyphPointsWithHalfAFontSizeAround) {
  struct Case {
    uint32_t font;
    std::vector<std::pair<float, float>> glyphs;  // world offsets from the anchor
    int l, t, r, b;                               // screen box of the points
  } cases[] = {
      {10, {{10, 0}, {20, 0}, {30, 0}, {40, 0}}, 60, 150, 90, 150},
      {13, {{10, 10}, {20, 20}, {30, 30}}, 60, 120, 80, 140},  // half 6
      {12, {{10, -20}, {10, 0}, {10, 20}}, 60, 130, 60, 170},  // straight up
  };
  for (const Case& c : cases) {
    tagLineMark m;
    m.m_nX = -150;
    m.m_nY = 0;
    m.m_nFontSize = c.font;
    for (auto& g : c.glyphs) {
      m.m_arrGlyphPos.push_back({g.first, g.second, 0});
      m.m_arrGlyphAngle.push_back(0);
    }
    const int h = static_cast<int>(c.font / 2);
    const std::string what = "font " + std::to_string(c.font);
    CMapStatus s = ViewAt(camera_, 18);
    // Free: every cell of the inflated box must be; one taken inside it (at
    // each corner in turn) refuses the text, one just outside does not.
    const int inside[4][2] = {{c.l - h, c.t - h}, {c.r + h - 1, c.t - h}, {c.l - h, c.b + h - 1}, {c.r + h - 1, c.b + h - 1}};
    for (const auto& p : inside) {
      ASSERT_EQ(1, PrepareLabelGrid(s.m_winRound));
      LabelGrid().m_pCells[p[1] * LabelGrid().m_nWidth + p[0]] = 1;
      EXPECT_FALSE(a_.OccupyGlyphBox(m, s)) << what << " at " << p[0] << ", " << p[1];
    }
    const int outside[4][2] = {{c.l - h - 1, c.t}, {c.r + h, c.t}, {c.l, c.t - h - 1}, {c.l, c.b + h}};
    for (const auto& p : outside) {
      ASSERT_EQ(1, PrepareLabelGrid(s.m_winRound));
      LabelGrid().m_pCells[p[1] * LabelGrid().m_nWidth + p[0]] = 1;
      EXPECT_TRUE(a_.OccupyGlyphBox(m, s)) << what << " at " << p[0] << ", " << p[1];
    }
    // Marked: exactly the box inflated twice.
    ASSERT_EQ(1, PrepareLabelGrid(s.m_winRound));
    ASSERT_TRUE(a_.OccupyGlyphBox(m, s)) << what;
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x) {
        const bool in = x >= c.l - 2 * h && x < c.r + 2 * h && y >= c.t - 2 * h && y < c.b + 2 * h;
        if (Taken(x, y) != in && wrong++ < 4) ADD_FAILURE() << what << ": cell " << x << ", " << y << " " << Taken(x, y);
      }
    EXPECT_EQ(0, wrong) << what;
    // Taken now: the same text again is refused.
    EXPECT_FALSE(a_.OccupyGlyphBox(m, s)) << what;
  }
}

TEST_F(LineBuild, LabelsOffTheScreenOrWithoutTextOrStyleAreNotBuilt) {
  lines_.Add(2, u"FAR", Pixels(18, {{300, 0}, {600, 0}}));   // right of the view
  lines_.Add(2, u"", Pixels(18, {{-150, 0}, {150, 0}}));     // no text
  lines_.Add(9, u"NOSTYLE", Pixels(18, {{-150, 50}, {150, 50}}));
  lines_.Add(2, u"DOT", Pixels(18, {{0, -50}}));             // one point
  lines_.Add(2, u"LONGER THAN THE LINE", Pixels(18, {{-20, 80}, {20, 80}}));
  Build(a_, nullptr, 18);
  EXPECT_TRUE(a_.m_lines.empty());
  EXPECT_EQ(0, layer_.Uses("2_18_0LONGER THAN THE LINE"));
}

TEST_F(LineBuild, RandomLinesAtEveryLevelEndWithConsistentLabels) {
  // Seeded: any level, font size (0 included), line shape and text length.
  std::mt19937 rng(20261227);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int texts = 0, shields = 0;
  for (int round = 0; round < 150; ++round) {
    float level = static_cast<float>(uni(30, 220)) / 10.0f;
    style_.text.m_cFontSize = static_cast<uint8_t>(uni(0, 40));
    style_.icon.m_cFlag = static_cast<uint8_t>(uni(0, 1));
    style_.icon.m_nExtra = static_cast<uint32_t>(uni(0, 0x7F7F7F7F));
    lines_.Reset();
    for (int k = uni(1, 6); k > 0; --k) {
      std::vector<std::pair<double, double>> px;
      double x = uni(-300, 300), y = uni(-250, 250);
      for (int n = uni(1, 40); n > 0; --n) {
        px.emplace_back(x, y);
        x += uni(-60, 60);
        y += uni(-60, 60);
        if (uni(0, 9) == 0) px.emplace_back(x, y);  // a repeated point
      }
      lines_.Add(static_cast<uint32_t>(uni(1, 2)), std::u16string(static_cast<size_t>(uni(1, 23)), u'A' + k),
                 Pixels(level, px));
    }
    Build(a_, nullptr, level);
    Build(b_, &a_, level, 0, uni(0, 1) == 1);
    for (CPOIData* d : {&a_, &b_})
      for (auto& e : d->m_lines) {
        const tagLineMark& m = *e.second;
        ASSERT_EQ(m.m_arrGlyphPos.size(), m.m_arrGlyphAngle.size());
        if (m.m_strIconKey.IsEmpty()) {
          ASSERT_EQ(static_cast<size_t>(m.m_strText.GetLength()), m.m_arrGlyphPos.size()) << round;
          ++texts;
        } else {
          ASSERT_TRUE(m.m_arrGlyphPos.empty());
          ++shields;
        }
        ASSERT_EQ(level, m.m_fLevel);
      }
  }
  EXPECT_GT(texts, 20);
  EXPECT_GT(shields, 20);
  a_.Clear();
  b_.Clear();
  int textures = 0, retired = 0, buffers = 0;
  layer_.ReleaseGLBuffers();
  layer_.GetRecordCounts(&textures, &retired, &buffers);
  EXPECT_EQ(0, textures);  // every use given back
}

}  // namespace
}  // namespace fqtest
