// Labels of one view at the screen scales of the devices: a place name and a
// road name along a road just below it, built by the POI mark layer with the
// platform's text drawing, drawn on Mesa and built again once their textures
// exist. At the scales the map kit sets, whatever the distance between them,
// the two never cover each other: neither their screen boxes (worked out
// from the drawn texture sizes and glyph places) nor the pixels they paint
// on Mesa.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/text/KMTextBitmap.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"
#include "tests/map/engine/app/map/layers/poi/line_fixture.h"

namespace fqtest {
namespace {

constexpr int kW = 400, kH = 300;
constexpr float kLevel = 18;
constexpr uint32_t kFont = 12;
const char16_t* const kPlace = u"燕示邮局";
const char16_t* const kRoad = u"朝阳门大街";

// Style 3: the place name, style 2: the road name; no icons. Each text is
// drawn on a background of its own colour (red, blue; colours are a, b, g, r
// from the top byte) with a white halo, so every pixel of its quads is
// painted.
class TwoTextStyle : public StubStyle {
 public:
  TwoTextStyle() {
    for (TextStyleEntry* t : {&place, &road}) {
      t->m_nKind = 4;
      t->m_cFontSize = kFont;
      t->m_nHaloColor = 0xFFFFFFFFu;
      t->m_cHaloWidth = 1;
    }
    place.m_nTextColor = place.m_nBackColor = 0xFF0000E6u;
    road.m_nTextColor = road.m_nBackColor = 0xFFE60000u;
    icon.m_nKind = 0;
    icon.m_strName = CVString("shield.png");
    icon.m_cFlag = 1;
    icon.m_nExtra = 4u | (16u << 8) | (4u << 16) | (16u << 24);
  }
  tagStyleEntry* GetStyle(uint32_t id, uint32_t, int kind, uint32_t) override {
    if (kind == 0) return id == 2 && shields ? &icon : nullptr;
    if (kind != 4) return nullptr;
    return id == 3 ? &place : id == 2 ? &road : nullptr;
  }
  // With `shields` the road name is set on a blue 20 x 20 icon stretched
  // around it (cuts 4 from each edge).
  int GetImageRes(tagImageRes* image) override { return BlueIcon(image, 0); }
  TextStyleEntry place, road;
  tagImageRes icon;
  bool shields = false;
};

struct Box {
  double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
  bool Empty() const { return r <= l || b <= t; }
  void Add(double x0, double y0, double x1, double y1) {
    l = std::min(l, x0);
    t = std::min(t, y0);
    r = std::max(r, x1);
    b = std::max(b, y1);
  }
  bool Meets(const Box& o) const { return !Empty() && !o.Empty() && l < o.r && o.l < r && t < o.b && o.t < b; }
  std::string Text() const {
    return "(" + std::to_string(l) + ", " + std::to_string(t) + ")-(" + std::to_string(r) + ", " + std::to_string(b) +
           ")";
  }
};

// Camera screen scales (the view's pixels per world unit at level 18, and
// the label bitmaps' pixels per point of font size): the tests' plain 1, the
// two the map kit sets on its devices, and 2, which it never sets. At 2 the
// first build, which places texts at their estimated sizes (a font size a
// character wide and high), lets a road name or a shield meet the place name
// by 2 pixels where the drawn text is taller than the estimate; the next
// build, at the drawn sizes, keeps them apart. The collision checks run at
// the scales labels are shown at.
struct Device {
  const char* name;
  float screen;
  bool kit;
} const kDevices[] = {
    {"plain", 1.0f, true},
    {"scale 1 phone", 160.0f / 275.0f, true},
    {"scale 2 phone", 320.0f / 330.0f, true},
    {"screen 2", 2.0f, false},
};

class LabelCollision : public MapGLTest {
 protected:
  void SetUp() override {
    MapGLTest::SetUp();
    kmk::InstallTextBridge();
    MakeSurface(kW, kH);
    control_ = VNEW(MessageRecorder);
  }
  void TearDown() override {
    VDELETE(layer_);
    VDELETE(control_);
    SetTextBridge(nullptr, nullptr);
    CMapCamera::SetScreenScale(1.0f);
    MapGLTest::TearDown();
  }
  void ExpectRoadNeverCoversThePlace(bool boxes, const char* road);
  // A fresh layer (no texture made yet) for a device.
  void Start(const Device& d) {
    VDELETE(layer_);
    CMapCamera::SetScreenScale(d.screen);
    camera_.InitGLState();
    camera_.SetViewport(kW, kH);
    layer_ = MakePoiLayer(&style_, &engine_, &camera_, control_);
  }
  // World units of a screen offset from the view centre (x right, y up).
  static double World(double px) { return px / CMapCamera::GetScreenScale() * std::pow(2.0, 18.0 - kLevel); }
  // The place name at the view centre and, `below` pixels under it, a road
  // just long enough for its name and two characters more.
  void Scene(double below) {
    points_.Reset();
    CKVDBGeoMPointLable p;
    p.m_nX = p.m_nY = 0;
    p.m_nStyle = 3;
    p.m_cPriority = kTextBelow;
    std::u16string place(kPlace);
    for (size_t i = 0; i < place.size(); ++i) p.m_wszText[i] = place[i];
    points_.labels.AddObjectCopy(3, 3, &p);
    lines_.Reset();
    const double half = (std::u16string(kRoad).size() / 2.0 + 1) * LabelPixelSize(kFont);
    lines_.Add(2, kRoad, {{World(-half), World(-below)}, {World(half), World(-below)}});
    entity_.Clear();
    entity_.AddLayerCopy(&points_.labels);
    entity_.AddLayerCopy(&lines_.labels);
    set_.GetData()->SetSize(0, -1);
    set_.GetData()->Add(&entity_);
    set_.UnionBound(_kestu_vi::CVRect(-100000, 100000, 100000, -100000));
    engine_.set = &set_;
  }
  void Build() {
    CMapStatus s = ViewAt(camera_, kLevel);
    s.m_winRound.Set(0, 0, kW, kH);
    layer_->SetUpdateState(4);
    ASSERT_EQ(1, layer_->PrepareData(s));
  }
  // A frame of one pass: 1 the point labels, 2 the line labels.
  platform::gl::RGBAImage Frame(int pass) {
    CMapStatus s = ViewAt(camera_, kLevel);
    BeginMapFrame(camera_);
    layer_->Draw(s, pass);
    return surface_->readPixels();
  }
  // The drawn box of the place name: its texture's size in label units
  // times the screen scale, centred on its screen point.
  Box PlaceBox(const CPOIData& d) {
    Box b;
    for (auto& e : d.m_points) {
      GLResourceRecord* rec = layer_->GetTexture(e.second->m_strTextKey);
      if (!rec || !rec->m_nGLName) continue;
      float x = 0, y = 0;
      if (!camera_.WorldToScreen(e.second->m_nX, e.second->m_nY, 0, &x, &y)) continue;
      const double s = CMapCamera::GetScreenScale(), w = rec->m_nWidth * s, h = rec->m_nHeight * s;
      b.Add(x - w / 2, y - h / 2, x + w / 2, y + h / 2);
    }
    return b;
  }
  // The drawn box of the road name: every glyph's quad (its measured width,
  // the texture's height) about its place; the road is level, the glyphs
  // upright.
  Box RoadBox(const CPOIData& d) {
    Box b;
    for (auto& e : d.m_lines) {
      const tagLineMark& m = *e.second;
      GLResourceRecord* rec = layer_->GetTexture(m.m_strTextKey);
      if (!rec || !rec->m_nGLName || rec->m_arrValues.GetSize() != static_cast<int>(m.m_arrGlyphPos.size())) continue;
      const double s = CMapCamera::GetScreenScale(), h = rec->m_nHeight * s;
      for (size_t k = 0; k < m.m_arrGlyphPos.size(); ++k) {
        float x = 0, y = 0;
        if (!camera_.WorldToScreen(static_cast<int>(m.m_nX + m.m_arrGlyphPos[k].x),
                                   static_cast<int>(m.m_nY + m.m_arrGlyphPos[k].y), 0, &x, &y))
          continue;
        const int i = static_cast<int>(k);
        const double g = (rec->m_arrValues[i] - (i ? rec->m_arrValues[i - 1] : 0)) * s;
        b.Add(x - g / 2, y - h / 2, x + g / 2, y + h / 2);
      }
    }
    return b;
  }
  // The box of the pixels painted mostly in one colour channel (0 red,
  // 2 blue).
  static Box Ink(const platform::gl::RGBAImage& img, int channel) {
    Box b;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) {
        uint32_t p = img.pixel(x, y);
        int c[3] = {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF)};
        int other = std::max(c[(channel + 1) % 3], c[(channel + 2) % 3]);
        if (c[channel] > other + 60) b.Add(x, y, x + 1, y + 1);
      }
    return b;
  }

  CMapCamera camera_;
  TwoTextStyle style_;
  LabelEngine engine_;
  MessageRecorder* control_ = nullptr;
  CPoiMarkLayer* layer_ = nullptr;
  LabelSource points_;
  LineSource lines_;
  CKVDBEntiy entity_;
  CKVDBEntiySet set_;
};

// The road name runs from one character height under the place name to
// clear of it: it is left out while it would cover the place name, in the
// first build (texture sizes still estimated) and in the next (drawn sizes),
// and shown once there is room. `boxes` also compares the boxes the layer
// worked out, besides the painted pixels.
void LabelCollision::ExpectRoadNeverCoversThePlace(bool boxes, const char* road) {
  for (const Device& dev : kDevices) {
    if (!dev.kit) continue;
    bool shownWhenClear = false;
    for (double rows = 0.5; rows <= 3.01; rows += 0.25) {
      Start(dev);
      const double below = rows * LabelPixelSize(kFont);
      Scene(below);
      const std::string what = std::string(dev.name) + ", " + road + " " + std::to_string(below) + " px below";
      for (int build = 0; build < 2; ++build) {
        Build();
        // Each pass on its own frame: a label painted over the other would
        // hide the pixels they share.
        platform::gl::RGBAImage points = Frame(1), lines = Frame(2);
        CPOIData* d = layer_->DrawnData();
        ASSERT_TRUE(d) << what;
        ASSERT_EQ(1u, d->m_points.size()) << what << " build " << build;  // the place name goes first
        if (boxes) {
          Box place = PlaceBox(*d), line = RoadBox(*d);
          ASSERT_FALSE(place.Empty()) << what;
          EXPECT_FALSE(place.Meets(line)) << what << " build " << build << ": place " << place.Text() << " road "
                                          << line.Text();
        }
        Box red = Ink(points, 0), blue = Ink(lines, 2);
        ASSERT_FALSE(red.Empty()) << what;
        EXPECT_EQ(d->m_lines.empty(), blue.Empty()) << what;
        EXPECT_FALSE(red.Meets(blue)) << what << " build " << build << ": red " << red.Text() << " blue "
                                      << blue.Text();
        if (build == 1 && rows >= 2.5) shownWhenClear = shownWhenClear || !d->m_lines.empty();
      }
    }
    EXPECT_TRUE(shownWhenClear) << dev.name << ": the " << road << " has room 2.5 text rows below";
  }
}

TEST_F(LabelCollision, RoadNamesNeverCoverPlaceNamesAtTheKitsScreenScales) { ExpectRoadNeverCoversThePlace(true, "road"); }

// The road name on a shield, a 20 x 20 icon stretched around it or a plain
// one with the text drawn across it: placed at the size it is drawn (never
// at the bare icon's, which would let the shield's text or plate cover the
// first characters of the place name), so it stays off the place name too.
TEST_F(LabelCollision, ShieldsNeverCoverPlaceNamesAtTheKitsScreenScales) {
  style_.shields = true;
  for (uint8_t stretch : {1, 0}) {
    SCOPED_TRACE(stretch ? "stretched icon" : "plain icon");
    style_.icon.m_cFlag = stretch;
    ExpectRoadNeverCoversThePlace(false, "shield");
  }
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

// A text's texture is drawn by the platform's text drawing at the style's
// font size times the screen scale (truncated), its record keeps the
// bitmap's four sizes divided by that scale, and its glyph edges are
// measured at that pixel size and given back in label units. On the screen
// the label therefore covers the bitmap's text size in pixels: a little less
// than its font size a character at the map kit's scales (160 / 275 on a
// plain screen, 320 / 330 on a scale-2 screen).
TEST_F(LabelCollision, TextsAreDrawnAtTheFontSizeTimesTheScreenScale) {
  const std::u16string place(kPlace);
  const CVString shown(reinterpret_cast<const unsigned short*>(place.c_str()));
  for (const Device& dev : kDevices) {
    SCOPED_TRACE(dev.name);
    const uint32_t pixels = static_cast<uint32_t>(dev.screen * static_cast<float>(kFont));
    // The text drawing's own answer for the label at that pixel size.
    uint32_t w = 0, h = 0, tw = 0, th = 0;
    unsigned char* px = nullptr;
    ASSERT_TRUE(kmk::RenderTextPixels(shown.GetBuffer(), pixels, style_.place.m_nTextColor, style_.place.m_nHaloColor,
                                      style_.place.m_nBackColor, style_.place.m_cHaloWidth, &w, &h, &tw, &th, &px));
    std::free(px);
    // Four CJK characters: about the pixel size each, one line high.
    EXPECT_NEAR(4.0 * pixels, w, 4.0);
    EXPECT_GE(h, pixels);
    EXPECT_LE(h, 2 * pixels);

    Start(dev);
    Scene(4 * kH);  // the road far out of view
    Build();
    Frame(1);  // makes the texture
    CPOIData* d = layer_->DrawnData();
    ASSERT_TRUE(d);
    ASSERT_EQ(1u, d->m_points.size());
    GLResourceRecord* rec = layer_->GetTexture(d->m_points.begin()->second->m_strTextKey);
    ASSERT_TRUE(rec && rec->m_nGLName);
    EXPECT_EQ(static_cast<uint32_t>(w / dev.screen), rec->m_nWidth);
    EXPECT_EQ(static_cast<uint32_t>(h / dev.screen), rec->m_nHeight);
    EXPECT_EQ(static_cast<uint32_t>(tw / dev.screen), rec->m_nTexWidth);
    EXPECT_EQ(static_cast<uint32_t>(th / dev.screen), rec->m_nTexHeight);
    // Painted: the text's rectangle of its background colour, in pixels.
    Build();
    const Box red = Ink(Frame(1), 0);
    ASSERT_FALSE(red.Empty());
    EXPECT_NEAR(w, red.r - red.l, 2.0);
    EXPECT_NEAR(h, red.b - red.t, 2.0);

    // The glyph edges of a text along a line.
    uint16_t edges[4] = {}, atPixels[4] = {};
    ASSERT_EQ(1, MeasureTextScaled(shown.GetBuffer(), kFont, edges, CMapCamera::GetScreenScale()));
    ASSERT_EQ(1, kmk::MeasureTextSize(shown.GetBuffer(), pixels, atPixels));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<uint16_t>(atPixels[i] / dev.screen), edges[i]) << i;
  }
}

}  // namespace
}  // namespace fqtest
