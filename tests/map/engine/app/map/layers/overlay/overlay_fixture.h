// Shared pieces of the overlay layer tests: a map control recording the
// messages layers post, a status over a map rectangle, and a pixel
// projection centred on the status centre.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "tests/map/engine/app/map/layers/map_gl_fixture.h"

namespace fqtest {

class MessageRecorder : public CVMapControl {
 public:
  int PostMapMessage(uint32_t id, uint32_t w, uint32_t) override {
    std::lock_guard<std::mutex> g(mu);
    posts.emplace_back(id, w);
    return 1;
  }
  int Count(uint32_t id, uint32_t w) {
    std::lock_guard<std::mutex> g(mu);
    int n = 0;
    for (auto& p : posts) n += p.first == id && p.second == w ? 1 : 0;
    return n;
  }
  std::mutex mu;
  std::vector<std::pair<uint32_t, uint32_t>> posts;
};

// Level, centre, a window of w x h pixels and the map rectangle it shows.
inline CMapStatus StatusOver(float level, double cx, double cy, int w, int h) {
  CMapStatus s;
  s.m_fLevel = level;
  s.m_dCenterX = cx;
  s.m_dCenterY = cy;
  s.m_winRound.Set(0, 0, w, h);
  double unit = std::pow(2.0, 18.0 - level);
  int l = static_cast<int>(cx - w / 2.0 * unit), r = static_cast<int>(cx + w / 2.0 * unit);
  int b = static_cast<int>(cy - h / 2.0 * unit), t = static_cast<int>(cy + h / 2.0 * unit);
  s.m_mapRound[0].Set(l, b);
  s.m_mapRound[1].Set(l, t);
  s.m_mapRound[2].Set(r, t);
  s.m_mapRound[3].Set(r, b);
  return s;
}

inline void SetMapRect(CMapStatus& s, int l, int b, int r, int t) {
  s.m_mapRound[0].Set(l, b);
  s.m_mapRound[1].Set(l, t);
  s.m_mapRound[2].Set(r, t);
  s.m_mapRound[3].Set(r, b);
}

// Pixels about the centre, y up; a white clear with straight-alpha blending.
inline void BeginPixelFrame(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(-w / 2.0f, w / 2.0f, -h / 2.0f, h / 2.0f, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(1, 1, 1, 1);
  platform::gl::Clear(GL_COLOR_BUFFER_BIT);
}

}  // namespace fqtest
