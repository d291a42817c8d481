// Point label placement on the label grid: the text on each side of its icon
// (half the icon's height away) and the search order when a side is
// taken, labels without icon or text,
// the text on its icon, sides that place nothing, the 4-pixel margin, the
// widening on large screens and the raised top edge of a tilted view.
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    CMapCamera::SetScreenScale(1.0f);
    Screen(400, 300);
    icon_.m_nWidth = icon_.m_nHeight = 20;
    text_.m_nWidth = 40;
    text_.m_nHeight = 10;
  }
  void Screen(int w, int h) {
    status_.m_winRound.Set(0, 0, w, h);
    ASSERT_EQ(1, PrepareLabelGrid(status_.m_winRound));
  }
  static bool Taken(int x, int y) {
    const tagLabelGrid& g = LabelGrid();
    return g.m_pCells[static_cast<size_t>(y) * g.m_nWidth + x] != 0;
  }
  bool Block(int l, int t, int r, int b) {
    const int c[4] = {l, t, r, b};
    return OccupyLabelBox(c, 2, status_);
  }
  CMapStatus status_;
  GLResourceRecord icon_, text_;
};

TEST_F(Placement, TextSidesAndTheSearchOrderBelowAboveRightLeft) {
  // Below: icon (90, 90)-(110, 110), text (80, 110)-(120, 120), marked with
  // a margin of 4.
  uint32_t side = kTextBelow;
  ASSERT_TRUE(PlacePointLabel(nullptr, 100, 100, &side, &icon_, &text_, status_));
  EXPECT_EQ(kTextBelow, side);
  EXPECT_TRUE(Taken(76, 86));
  EXPECT_TRUE(Taken(123, 123));
  EXPECT_FALSE(Taken(75, 100));
  EXPECT_FALSE(Taken(100, 124));
  // Each side's text box, from the table of sides, against a fresh grid.
  struct Case {
    uint32_t side;
    int l, t, r, b;  // the text box
  } cases[] = {{kTextBelow, 80, 110, 120, 120}, {kTextRight, 110, 95, 150, 105},
               {kTextAbove, 80, 80, 120, 90}, {kTextLeft, 50, 95, 90, 105}};
  for (const Case& c : cases) {
    Screen(400, 300);
    uint32_t s = c.side;
    ASSERT_TRUE(PlacePointLabel(nullptr, 100, 100, &s, &icon_, &text_, status_)) << c.side;
    EXPECT_EQ(c.side, s);
    EXPECT_TRUE(Taken(c.l, c.t)) << c.side;
    EXPECT_TRUE(Taken(c.r - 1, c.b - 1)) << c.side;
  }
  // A taken side moves the text to the first free side of 0, 2, 1, 3.
  struct Search {
    std::vector<uint32_t> blocked;
    uint32_t want, found;
  } searches[] = {{{kTextBelow}, kTextBelow, kTextAbove},
                  {{kTextBelow, kTextAbove}, kTextAbove, kTextRight},
                  {{kTextBelow, kTextAbove, kTextRight}, kTextAnySide, kTextLeft}};
  for (const Search& s : searches) {
    Screen(400, 300);
    for (uint32_t b : s.blocked) {
      const Case& c = cases[b];
      int l = c.l, t = c.t, r = c.r, bt = c.b;
      // A point of the side's text box away from the icon's margin.
      int px = b == kTextRight ? r - 2 : b == kTextLeft ? l + 1 : (l + r) / 2;
      int py = b == kTextBelow ? bt - 1 : b == kTextAbove ? t + 1 : (t + bt) / 2;
      ASSERT_TRUE(Block(px, py, px + 1, py + 1));
    }
    uint32_t side = s.want;
    ASSERT_TRUE(PlacePointLabel(nullptr, 100, 100, &side, &icon_, &text_, status_));
    EXPECT_EQ(s.found, side);
  }
  // Every side taken: nothing is placed.
  Screen(400, 300);
  ASSERT_TRUE(Block(40, 80, 160, 82));
  ASSERT_TRUE(Block(40, 118, 160, 120));
  ASSERT_TRUE(Block(50, 100, 52, 101));
  ASSERT_TRUE(Block(148, 100, 150, 101));
  side = kTextAnySide;
  EXPECT_FALSE(PlacePointLabel(nullptr, 100, 100, &side, &icon_, &text_, status_));
  EXPECT_EQ(kTextAnySide, side);
}

TEST_F(Placement, TextsStandOffTheIconByHalfItsHeight) {
  // Icons wider and taller than high at (100, 100); the text (40 x 10)
  // stands off the point by half the icon's height, whatever its width.
  // The box of icon and text together is marked with a margin of 4: the
  // cells just inside it are taken, the ones just beyond it are free.
  struct Icon {
    uint32_t w, h;
  } icons[] = {{40, 20}, {60, 10}, {20, 40}, {20, 20}};
  for (const Icon& ic : icons) {
    GLResourceRecord icon;
    icon.m_nWidth = ic.w;
    icon.m_nHeight = ic.h;
    const int x = 100, y = 100, tw = 40, th = 10;
    const int iw = static_cast<int>(ic.w), ih = static_cast<int>(ic.h);
    const int half = ih / 2;  // every icon here has an even height
    const int il = x - iw / 2, it = y - ih / 2, ir = il + iw, ib = it + ih;
    for (uint32_t side : {kTextBelow, kTextRight, kTextAbove, kTextLeft}) {
      int l = 0, t = 0;
      switch (side) {
        case kTextBelow: l = x - tw / 2, t = y + half; break;
        case kTextRight: l = x + half, t = y - th / 2; break;
        case kTextAbove: l = x - tw / 2, t = y - th - half; break;
        default: l = x - tw - half, t = y - th / 2; break;
      }
      const int L = std::min(l, il), T = std::min(t, it), R = std::max(l + tw, ir), B = std::max(t + th, ib);
      Screen(400, 300);
      uint32_t s = side;
      ASSERT_TRUE(PlacePointLabel(nullptr, x, y, &s, &icon, &text_, status_)) << ic.w << "x" << ic.h << " " << side;
      EXPECT_EQ(side, s);
      const std::string at = std::to_string(ic.w) + "x" + std::to_string(ic.h) + " side " + std::to_string(side);
      EXPECT_TRUE(Taken(L - 4, T - 4)) << at;
      EXPECT_TRUE(Taken(R + 3, B + 3)) << at;
      EXPECT_FALSE(Taken(L - 5, (T + B) / 2)) << at;
      EXPECT_FALSE(Taken(R + 4, (T + B) / 2)) << at;
      EXPECT_FALSE(Taken((L + R) / 2, T - 5)) << at;
      EXPECT_FALSE(Taken((L + R) / 2, B + 4)) << at;
    }
  }
}

TEST_F(Placement, OnlyIconOrOnlyTextIgnoresTheSideTextOnIconIgnoresItsSize) {
  uint32_t side = 255;
  EXPECT_FALSE(PlacePointLabel(nullptr, 100, 100, &side, &icon_, &text_, status_));
  side = 6;
  EXPECT_FALSE(PlacePointLabelF(nullptr, 100.5f, 100.5f, &side, &icon_, &text_, status_));
  side = 255;
  EXPECT_TRUE(PlacePointLabel(nullptr, 100, 100, &side, &icon_, nullptr, status_));
  EXPECT_TRUE(PlacePointLabel(nullptr, 300, 100, &side, nullptr, &text_, status_));
  EXPECT_TRUE(Taken(280, 95));
  EXPECT_FALSE(PlacePointLabel(nullptr, 50, 50, &side, nullptr, nullptr, status_));
  // Side 4: a text larger than the screen still places on its icon.
  GLResourceRecord huge;
  huge.m_nWidth = huge.m_nHeight = 1000;
  side = kTextOnIcon;
  EXPECT_TRUE(PlacePointLabel(nullptr, 200, 250, &side, &icon_, &huge, status_));
  EXPECT_FALSE(Taken(200, 200));
}

TEST_F(Placement, FourPixelsApartFitThreeDoNot) {
  ASSERT_TRUE(Block(10, 10, 20, 20));
  EXPECT_FALSE(Block(23, 10, 33, 20));
  EXPECT_TRUE(Block(24, 10, 34, 20));
  // Outside the screen: not occupied.
  EXPECT_FALSE(Block(500, 10, 510, 20));
}

TEST_F(Placement, LargeScreensWidenBoxesByTwenty) {
  struct Case {
    int w, h;
    bool widened;
  } cases[] = {{1024, 768, false}, {1136, 640, false}, {2048, 1536, true}};
  for (const Case& c : cases) {
    Screen(c.w, c.h);
    ASSERT_TRUE(Block(100, 100, 110, 110));
    // 10 pixels apart: fits unless both boxes grow by 20.
    EXPECT_EQ(!c.widened, Block(120, 100, 130, 110)) << c.w;
  }
}

TEST_F(Placement, TiltedViewsRaiseTheTopEdge) {
  CMapStatus s;
  s.m_winRound.Set(0, 0, 640, 960);
  s.m_fOverlook = -45;
  EXPECT_EQ(140, RaisedTopEdge(s));
  s.m_fOverlook = 0;
  EXPECT_EQ(0, RaisedTopEdge(s));
}

TEST(PointLabelKeys, PositionStyleFileAndTextNameALabel) {
  CVString k = CPOIData::PointLabelKey(12, -3, 1, CVString("A"));
  EXPECT_TRUE(k == CVString("12_-3_1A"));
  TextStyleEntry e;
  e.m_nKind = 4;
  e.m_cFontSize = 14;
  e.m_nTextColor = 0xFF000000u;
  e.m_nHaloColor = 0x00FFFFFFu;
  CVString t = CPOIData::TextKey(7, 0, &e, CVString("B"));
  EXPECT_TRUE(t == CVString("7_0_14_-16777216_16777215B"));
  EXPECT_TRUE(CPOIData::TextKey(7, 0, nullptr, CVString("B")).IsEmpty());
}

}  // namespace
}  // namespace fqtest
