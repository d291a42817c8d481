// Heat-map input: gradient rules and messages, colour intervals, the colour
// map, and the map view's input rules with the projected copy.
#include <gtest/gtest.h>

#include <cmath>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/KMKHeatMap.h"
#include "platform/foundation/console.h"

namespace {

using platform::foundation::ConsoleCapture;
using platform::foundation::Value;
using platform::ui::Color;

// Checks heat-map input in two stages: a gradient is validated, cut into intervals and sampled
// into a 1000-entry colour map, and a heat map's fields and nodes are checked before a projected
// copy is made. Refusals show up as a false or null result plus a console message, so the tests
// capture the console and compare its text. Rules are tried in a fixed order and a refusal logs
// one message, which makes the order itself part of what is tested. Start points are fractions of
// the map: 0.5 becomes entry 500.
TEST(Gradient, RulesInOrderWithTheirMessages) {
  using Colors = std::optional<std::vector<Color>>;
  using Starts = std::optional<std::vector<Value>>;
  struct Case {
    Colors colors;
    Starts starts;
    const char* message;  // null: valid
  };
  const Color r = Color::red(), g = Color::green();
  const Case cases[] = {
      {std::nullopt, std::vector<Value>{0.5}, "colors and startPoints should not be null"},
      {std::vector<Color>{r}, std::nullopt, "colors and startPoints should not be null"},
      {std::vector<Color>{r, g}, std::vector<Value>{0.5}, "colors and startPoints should be same length"},
      {std::vector<Color>{}, std::vector<Value>{}, "No colors have been defined"},
      {std::vector<Color>{r, g}, std::vector<Value>{0.2, 0.1}, "startPoints should be in increasing order"},
      {std::vector<Color>{r, g}, std::vector<Value>{-0.1, 0.5}, "startPoints should be in [0,1]"},
      // The first failing point decides: 0.5 then 0.4 fails on order before
      // 1.5 fails its range.
      {std::vector<Color>{r, g, r}, std::vector<Value>{0.5, 0.4, 1.5}, "startPoints should be in increasing order"},
      {std::vector<Color>{r, g}, std::vector<Value>{0.5, 0.5}, "startPoints should be in increasing order"},
      {std::vector<Color>{r}, std::vector<Value>{0.5}, nullptr},
      {std::vector<Color>{r, g}, std::vector<Value>{"0.1f", "1f"}, nullptr},
  };
  for (const auto& c : cases) {
    // A new capture for each case keeps messages of earlier cases out of the count below.
    ConsoleCapture log;
    auto gradient = KMKGradient::initWithColors_startPoints(c.colors, c.starts);
    EXPECT_EQ(gradient == nullptr, c.message != nullptr) << (c.message ? c.message : "valid");
    if (c.message) {
      ASSERT_EQ(log.messages().size(), 1u);
      EXPECT_EQ(log.messages()[0], c.message);
    }
  }
}

TEST(Gradient, DefaultIntervalsAndOneColour) {
  auto def = KMKGradient::init();
  ASSERT_TRUE(def);
  EXPECT_EQ(def->mColorMapSize, 1000);
  // Intervals are keyed by their first entry and follow on from each other: 0 + 80 = 80, 80 + 320
  // = 400, 400 + 600 = 1000. The first one fades in from full transparency to the first colour.
  auto in = def->generateColorIntervals();
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in.at(0).duration, 80);
  EXPECT_EQ(in.at(0).color1, Color::rgba(0, 0, 0, 0));
  EXPECT_EQ(in.at(0).color2, Color::rgba(0, 0, 200.0 / 255, 1));
  EXPECT_EQ(in.at(80).duration, 320);
  EXPECT_EQ(in.at(400).duration, 600);
  EXPECT_EQ(in.at(400).color2, Color::red());

  auto one = KMKGradient::initWithColors_startPoints(std::vector<Color>{Color::red()}, std::vector<Value>{0.5});
  auto i1 = one->generateColorIntervals();
  // One colour at 0.5 still fills the map: entries 0 to 499 lead up to red, and 500 to 999 run
  // from red to red.
  ASSERT_EQ(i1.size(), 2u);
  EXPECT_EQ(i1.at(0).duration, 500);
  EXPECT_EQ(i1.at(0).color2, Color::red());
  EXPECT_EQ(i1.at(500).duration, 500);
  EXPECT_EQ(i1.at(500).color1, Color::red());
  EXPECT_EQ(i1.at(500).color2, Color::red());
}

TEST(Gradient, ColourMapEntries) {
  auto def = KMKGradient::init();
  KMColorMap map = def->generateColorMap(0.6);
  // The opacity passed in scales each colour's alpha: entry 0 stays at 0, and an opaque colour
  // gets 0.6.
  ASSERT_EQ(map.size(), 1000u);
  EXPECT_EQ(map[0], (KMColorMapEntry{0, 0, 0, 0}));
  EXPECT_EQ(map[80], (KMColorMapEntry{0, 0, static_cast<float>(200.0 / 255), 0.6f}));
  EXPECT_EQ(map[400], (KMColorMapEntry{0, static_cast<float>(225.0 / 255), 0, 0.6f}));
  // The last entry is 599 steps into an interval of 600, so it comes close to red without reaching
  // it and keeps a trace of green. The ratio is rounded to float before the green is worked out,
  // and the expected value has to follow the same rounding.
  float t = static_cast<float>(599.0 / 600);
  EXPECT_FLOAT_EQ(map[999][0], t);
  EXPECT_FLOAT_EQ(map[999][1], static_cast<float>(225.0 / 255 * (1 - static_cast<double>(t))));
  EXPECT_FLOAT_EQ(map[999][3], 0.6f);
  // Halfway through blue to green.
  EXPECT_FLOAT_EQ(map[240][1], static_cast<float>(225.0 / 255 / 2));
  // Entry 240 is (240 - 80) / 320 = 0.5 of the way, so the blue has dropped to half while the
  // green has risen to half.
  EXPECT_FLOAT_EQ(map[240][2], static_cast<float>(200.0 / 255 / 2));
}

TEST(Gradient, InvalidGradientBecomesTheDefaultForTheMap) {
  // Setting the fields directly goes round the checks in initWithColors_startPoints, which would
  // have returned null for 0.6 before 0.3.
  KMKGradient g;
  g.mColors = std::vector<Color>{Color::red(), Color::green()};
  g.mStartPoints = std::vector<Value>{0.6, 0.3};
  KMColorMap map = g.generateColorMap(1.0);
  // The check passes after the call, so generateColorMap has put the default into the object
  // itself and not just used it for this map.
  EXPECT_TRUE(g.checkInputValid());
  EXPECT_EQ(map[80], (KMColorMapEntry{0, 0, static_cast<float>(200.0 / 255), 1}));
}

TEST(Gradient, IntervalOfNoEntriesColoursItsFirstAtRatioZero) {
  // 0.1007 and 0.1012 start at entries 100 and 101: the interval at 100 has
  // no entries of its own, and its one entry is its first colour.
  auto g = KMKGradient::initWithColors_startPoints(std::vector<Color>{Color::red(), Color::green(), Color::blue()},
                                                   std::vector<Value>{0.1007, 0.1012, 0.5});
  ASSERT_TRUE(g);
  // The length comes from the difference of the start points, not of their entries: (0.1012 -
  // 0.1007) * 1000 = 0.5, cut to 0, although the entries 100 and 101 are one apart.
  EXPECT_EQ(g->generateColorIntervals().at(100).duration, 0);
  KMColorMap map = g->generateColorMap(1);
  // A ratio taken over a length of 0 would divide by zero and put values that are not finite into
  // the map.
  for (const auto& e : map)
    for (float v : e) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(map[100], (KMColorMapEntry{1, 0, 0, 1}));
  EXPECT_EQ(map[101], (KMColorMapEntry{0, 1, 0, 1}));
}

// The default intensity of 1 is the lowest that is accepted, so a node made without one is not
// filtered out for it.
std::shared_ptr<KMKHeatMapNode> Node(double lat, double lng, double intensity = 1) {
  auto n = std::make_shared<KMKHeatMapNode>();
  n->pt = {lat, lng};
  n->intensity = intensity;
  return n;
}

TEST(HeatMapInput, RefusedFieldsAtTheirBounds) {
  struct Case {
    int radius;
    double opacity;
    bool gradient, data;
    const char* message;
  };
  // Both ends of each range are accepted: 10 and 50 pass while 9 and 51 fail, and 0.0 and 1.0 pass
  // while -0.1 and 1.1 fail.
  const Case cases[] = {
      {10, 0.6, true, true, nullptr},   {50, 0.6, true, true, nullptr},
      {9, 0.6, true, true, "mRadius should be in[10,50]"}, {51, 0.6, true, true, "mRadius should be in[10,50]"},
      {12, 0.6, false, true, "mGradient should not be nil"},
      {12, 0.0, true, true, nullptr},   {12, 1.0, true, true, nullptr},
      {12, -0.1, true, true, "mOpacity should be in[0,1]"}, {12, 1.1, true, true, "mOpacity should be in[0,1]"},
      {12, 0.6, true, false, "mData should not be nil"},
  };
  for (const auto& c : cases) {
    KMKHeatMap h;
    h.mRadius = c.radius;
    h.mOpacity = c.opacity;
    // A new KMKHeatMap already has a gradient, so the refusal needs it removed, whereas mData
    // starts out unset and is filled only for cases that want it.
    if (!c.gradient) h.mGradient = nullptr;
    if (c.data) h.mData = std::vector{Node(39.9, 116.4)};
    ConsoleCapture log;
    std::shared_ptr<KMKHeatMap> copy;
    EXPECT_EQ(KMKHeatMapCheckInput(h, &copy), c.message == nullptr) << c.radius << " " << c.opacity;
    if (c.message) {
      EXPECT_FALSE(copy);
      ASSERT_EQ(log.messages().size(), 1u);
      EXPECT_EQ(log.messages()[0], c.message);
    }
  }
  KMKHeatMap empty;
  // An empty list from the caller is refused just like a missing one; a list that only becomes
  // empty through filtering is accepted, as the last test shows.
  empty.mData.emplace();
  EXPECT_FALSE(KMKHeatMapCheckInput(empty, nullptr));
}

TEST(HeatMapInput, NodesFilteredFromTheCallersListAndProjected) {
  KMKHeatMap h;
  // keepEdge and keepLow lie exactly on the upper and lower bounds, which are inclusive; a
  // longitude of 135.942199, one millionth of a degree further, is dropped. The two weak nodes
  // stand next to each other, so a removal that skipped the following element would leave one
  // behind.
  auto keep1 = Node(39.9, 116.4, 3), keepEdge = Node(54.562495, 135.942198), keepLow = Node(0.37532, 72.508319);
  h.mData = std::vector{keep1, Node(39.9, 116.4, 0.5), Node(39.9, 116.4, 0.5), keepEdge, Node(60, 116),
                        Node(39, 135.942199), keepLow};
  ConsoleCapture log;
  std::shared_ptr<KMKHeatMap> copy;
  ASSERT_TRUE(KMKHeatMapCheckInput(h, &copy));
  // Only the intensity rule logs, once per node; the two nodes outside the area go without a
  // message.
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"intensity should >= 1", "intensity should >= 1"}));
  // The caller's own list shrinks from seven nodes to three, keeping the same node objects in
  // their order.
  ASSERT_EQ(h.mData->size(), 3u);
  EXPECT_EQ((*h.mData)[0], keep1);
  EXPECT_EQ((*h.mData)[1], keepEdge);
  EXPECT_EQ((*h.mData)[2], keepLow);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->mGradient, h.mGradient);
  EXPECT_EQ(copy->mRadius, h.mRadius);
  ASSERT_EQ(copy->mData->size(), 3u);
  // The copy has nodes of its own, so projecting them leaves the caller's coordinates in degrees.
  // The gradient, in contrast, is the same object in both.
  EXPECT_NE((*copy->mData)[0], keep1);
  KMPoint m = GeoToMercator(KMPoint{116.4, 39.9});
  // In the copy the pt fields no longer hold degrees: latitude carries the Mercator y and
  // longitude the Mercator x.
  EXPECT_EQ((*copy->mData)[0]->pt.latitude, m.y);
  EXPECT_EQ((*copy->mData)[0]->pt.longitude, m.x);
  EXPECT_EQ((*copy->mData)[0]->intensity, 3);
  // Every node refused: still accepted, with an empty list.
  KMKHeatMap none;
  // Longitude 10 lies below the lower bound of 72.508319, so the only node is dropped.
  none.mData = std::vector{Node(10, 10)};
  ASSERT_TRUE(KMKHeatMapCheckInput(none, &copy));
  EXPECT_TRUE(copy->mData->empty());
}

}  // namespace
