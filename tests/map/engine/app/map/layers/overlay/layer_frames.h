// Shared pieces of the layer tests over the data thread: a square view
// about a centre, one frame of a layer on Mesa, and data cycles over moving
// views overlapping frames.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"
#include "platform/gl/surface.h"

namespace fqtest {

using namespace _kestu_framework;

// Level and centre; the view quadrangle r map units about the centre.
inline void SquareStatus(CMapStatus& s, float level, double cx, double cy, int r) {
  s.m_fLevel = level;
  s.m_dCenterX = cx;
  s.m_dCenterY = cy;
  s.m_mapRound[0] = {static_cast<int>(cx) - r, static_cast<int>(cy) - r};
  s.m_mapRound[1] = {static_cast<int>(cx) - r, static_cast<int>(cy) + r};
  s.m_mapRound[2] = {static_cast<int>(cx) + r, static_cast<int>(cy) + r};
  s.m_mapRound[3] = {static_cast<int>(cx) + r, static_cast<int>(cy) - r};
}

// One frame of the layer on a square surface of `size` pixels.
inline platform::gl::RGBAImage DrawLayerFrame(CMapCamera& camera, CBaseLayer& layer, const CMapStatus& status,
                                              platform::gl::GLSurface& surface, int size, void* context) {
  float offset[2] = {0, 0};
  camera.SetupMatrices(offset, size, size, 0, status.m_fOverlook, status.m_fRotation,
                       static_cast<float>(std::pow(2.0, status.m_fLevel - 18)));
  camera.BeginFrame(context);
  layer.Draw(status, 0);
  return surface.readPixels();
}

// `cycles` data cycles on a data thread, the view moving by `step` map
// units (wrapping after `period` steps) and `halfSpan` wide each way, each
// cycle once the last data was taken; `frame` runs on this thread
// meanwhile, at least 20 times.
inline void CyclesAgainstFrames(CBaseLayer& layer, CDataControl& control, CMapStatus s, int cycles, double step,
                                int period, double start, int halfSpan, const std::function<void()>& frame) {
  std::atomic<bool> done{false};
  std::thread data([&] {
    for (int i = 0; i < cycles; ++i) {
      const double x = step * (i % period) + start;
      s.m_dCenterX = x;
      for (int k = 0; k < 4; ++k) s.m_mapRound[k].x = static_cast<int>(x) + (k < 2 ? -halfSpan : halfSpan);
      while (control.IsNewData()) std::this_thread::yield();
      layer.PrepareData(s);
    }
    done.store(true);
  });
  int frames = 0;
  while (!done.load() || frames < 20) {
    frame();
    ++frames;
  }
  data.join();
}

// Every unit a data object holds is still in use.
inline void ExpectUnitsInUse(const _kestu_vi::CVArray<GridDrawLayerMan*>& units) {
  for (int u = 0; u < units.GetSize(); ++u) EXPECT_GE(units[u]->m_nUseCount, 1);
}

}  // namespace fqtest
