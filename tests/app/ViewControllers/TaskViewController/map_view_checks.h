// What a task screen's map must show, worked out apart from the map view:
// device positions that the kit reports as given, the grid layer of a map
// view, where a coordinate lands on it from its status, the colours the
// loaded units and the style can give a frame, and the checks of a frame
// (map colours only, never black, the town's own colours where the town
// is) and of the composed view (the pin's red
// above the task's point, the user's marker on the device's point).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridDrawObj.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/sdk/src/KMKMapView.h"
#include "map/sdk/src/view/MapView.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "platform/ui/testing/driver.h"
#include "platform/location/location_manager.h"
#include "platform/ui/window.h"
#include "tests/support/map_view_projection.h"

namespace maptest {

// The map kit reports positions in its own coordinate system (the device's
// WGS-84 through GCJ-02 into qx09): the WGS-84 position the kit reports as
// (lng, lat), found by a few correction steps.
inline platform::location::Coordinate2D deviceSpotFor(double lng, double lat) {
  double wgsLng = lng, wgsLat = lat;
  for (int i = 0; i < 5; ++i) {
    const KMPoint q = MercatorToGeo(ConvertCoordinateType(_kestu_vi::CVString("wgs84"), static_cast<float>(wgsLng),
                                                          static_cast<float>(wgsLat)));
    wgsLng += lng - q.x;
    wgsLat += lat - q.y;
  }
  return {wgsLat, wgsLng};
}

inline _kestu_framework::CGridLayer* gridOf(KMKMapView& map) {
  auto* control = static_cast<_kestu_framework::CVMapControl*>(map.glueView()->controller()->getCMapControl());
  if (!control) return nullptr;
  return dynamic_cast<_kestu_framework::CGridLayer*>(
      reinterpret_cast<_kestu_framework::CBaseLayer*>(control->GetLayerByName(_kestu_vi::CVString("map"))));
}

// Every unit in view loaded, none missing.
inline bool unitsLoaded(_kestu_framework::CGridLayer& grid) {
  return grid.DataAt(0)->m_arrUnits.GetSize() > 0 && grid.DataAt(0)->m_arrMissing.GetSize() == 0;
}

// Where (lng, lat) lands on the view, in points.
inline platform::ui::Point project(const KMKMapView& map, double lng, double lat) {
  return fqtest::ProjectOnMapView(map, KMKCoordinate{lat, lng});
}

// The camera's clear colour and the style's background: what a frame shows
// where nothing is drawn.
inline std::vector<std::array<int, 3>> plainColours(_kestu_framework::CGridLayer& grid) {
  std::vector<std::array<int, 3>> out;
  auto add = [&](const float* c) {
    out.push_back({static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
                   static_cast<int>(std::lround(c[2] * 255))});
  };
  const float clear[4] = {0.96f, 0.95f, 0.94f, 1};
  add(clear);
  float back[4] = {0, 0, 0, 0};
  grid.GridStyle()->GetStyleColor(static_cast<int>(grid.StyleMode()), back);
  if (back[3] > 0) add(back);
  return out;
}

// The town's own colours: every colour the loaded units' draw keys were
// given by the style, apart from the plain ones. Empty where the loaded
// units hold nothing to draw (outside the town).
inline std::vector<std::array<int, 3>> townColours(_kestu_framework::CGridLayer& grid) {
  const auto plain = plainColours(grid);
  std::vector<std::array<int, 3>> out;
  auto add = [&](const float* c) {
    const std::array<int, 3> rgb{static_cast<int>(std::lround(c[0] * 255)), static_cast<int>(std::lround(c[1] * 255)),
                                 static_cast<int>(std::lround(c[2] * 255))};
    for (const auto& p : plain)
      if (std::abs(p[0] - rgb[0]) <= 3 && std::abs(p[1] - rgb[1]) <= 3 && std::abs(p[2] - rgb[2]) <= 3) return;
    out.push_back(rgb);
  };
  _kestu_framework::CGridData* data = grid.DataAt(0);
  for (int u = 0; u < data->m_arrUnits.GetSize(); ++u)
    for (int o = 0; o < data->m_arrUnits[u]->m_arrObjects.GetSize(); ++o) {
      _kestu_framework::GridDrawObj* obj = data->m_arrUnits[u]->m_arrObjects[o];
      for (auto* keys : {&obj->m_arrAreaKeys, &obj->m_arrLineKeys, &obj->m_arrWideLineKeys, &obj->m_arrCasingKeys})
        for (int k = 0; k < keys->GetSize(); ++k) add((*keys)[k].m_fColor);
    }
  return out;
}

// Every colour a frame of the grid can show.
inline std::vector<std::array<int, 3>> mapColours(_kestu_framework::CGridLayer& grid) {
  auto out = plainColours(grid);
  for (const auto& c : townColours(grid)) out.push_back(c);
  return out;
}

// Lets the view draw its frames again for a moment (a settled view draws
// only when asked).
inline void drawNow(KMKMapView& map) {
  map.glueView()->setDrawFlag(true);
  KMMapViewManager::sharedInstance().drawStart();
  platform::ui::testing::pumpUntil([] { return false; }, 300);
}

// The map's GL frame away from the pin (above `pin`) and the user's marker
// (on `user`): nothing black and nine in ten sampled pixels one of the
// map's colours (the rest is blending at edges). Where the loaded units hold
// the town, at least one sampled pixel in fifty shows one of the town's own
// colours, so that a frame cleared and left empty fails; outside the town
// the frame is drawn plain (clear colour or background) all over. Labels and
// place icons (the "mappoi" layer) have colours of their own: the frame
// checked is drawn without them, and with them again afterwards.
inline void expectMapColours(KMKMapView& map, _kestu_framework::CGridLayer& grid, platform::ui::Point pin,
                             platform::ui::Point user) {
  auto* control = static_cast<_kestu_framework::CVMapControl*>(map.glueView()->controller()->getCMapControl());
  ASSERT_TRUE(control);
  const int64_t labels = control->GetLayerByName(_kestu_vi::CVString("mappoi"));
  struct Shown {
    _kestu_framework::CVMapControl* control;
    int64_t layer;
    KMKMapView& map;
    ~Shown() {
      if (!layer) return;
      control->ShowLayer(layer, 1);
      drawNow(map);
    }
  } shownAgain{control, labels, map};
  if (labels) control->ShowLayer(labels, 0);
  const double scale = platform::ui::Screen::scale();
  int matched = 0, town = 0, plain = 0, total = 0, black = 0;
  bool sized = true, inTown = false;
  auto near = [](const uint8_t* px, const std::array<int, 3>& c) {
    return std::abs(px[0] - c[0]) <= 3 && std::abs(px[1] - c[1]) <= 3 && std::abs(px[2] - c[2]) <= 3;
  };
  auto count = [&] {
    matched = town = plain = total = black = 0;
    auto frame = map.glueView()->eaglmapview()->displayedPixels();
    sized = frame && !frame->empty() && frame->width == static_cast<int>(map.frame().width() * scale);
    if (!sized) return;
    const auto plainSet = plainColours(grid);
    const auto townSet = townColours(grid);
    inTown = !townSet.empty();
    for (int y = 0; y < frame->height; y += 3)
      for (int x = 0; x < frame->width; x += 3) {
        const platform::ui::Point p{x / scale, y / scale};
        if (std::hypot(p.x - pin.x, p.y - pin.y + 20) < 28 || std::hypot(p.x - user.x, p.y - user.y) < 20) continue;
        const uint8_t* px = &frame->pixels[(static_cast<size_t>(y) * frame->width + x) * 4];
        ++total;
        if (px[0] < 16 && px[1] < 16 && px[2] < 16) ++black;
        bool isPlain = false, isTown = false;
        for (const auto& c : plainSet) isPlain = isPlain || near(px, c);
        for (const auto& c : townSet) isTown = isTown || near(px, c);
        plain += isPlain;
        town += isTown && !isPlain;
        matched += isPlain || isTown;
      }
  };
  auto good = [&] {
    if (!sized || black != 0 || matched <= total * 9 / 10) return false;
    return inTown ? town * 50 >= total : plain * 100 >= total * 99;
  };
  // The frames without labels follow as the view draws again.
  map.glueView()->setDrawFlag(true);
  KMMapViewManager::sharedInstance().drawStart();
  platform::ui::testing::pumpUntil(
      [&] {
        count();
        return good();
      },
      5000);
  ASSERT_TRUE(sized);
  EXPECT_EQ(black, 0);
  EXPECT_GT(matched, total * 9 / 10) << matched << " of " << total;
  if (inTown) {
    EXPECT_GE(town * 50, total) << "the town's own colours: " << town << " of " << total;
  } else {
    EXPECT_GE(plain * 100, total * 99) << "a plain drawn frame: " << plain << " of " << total;
  }
}

// The composed view: the pin's red body 8 points above the task's point, the
// user's marker (blue arrow, white rim) on the device's point.
inline void expectPinAndUser(KMKMapView& map, platform::ui::Point pin, platform::ui::Point user) {
  auto snap = map.takeSnapshot();
  ASSERT_TRUE(snap);
  const double scale = platform::ui::Screen::scale();
  auto at = [&](platform::ui::Point p) {
    const uint32_t v = snap->pixelAt(static_cast<int>(p.x * scale), static_cast<int>(p.y * scale));
    return std::array<int, 3>{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xff),
                              static_cast<int>((v >> 8) & 0xff)};
  };
  const auto red = at({pin.x, pin.y - 8});
  EXPECT_GT(red[0], 0xc0) << "pin";
  EXPECT_LT(red[1], 0x60) << "pin";
  const auto arrow = at(user);
  EXPECT_GT(arrow[2], 0xc0) << "user";
  EXPECT_LT(arrow[0], 0x60) << "user";
  const auto rim = at({user.x - 11, user.y});
  EXPECT_GT(rim[0] + rim[1] + rim[2], 3 * 0xe8) << "user's rim";
}

}  // namespace maptest
