// A map control's status animation: every value (centre, level, offsets,
// rotation, overlook) moves with constant acceleration during the first
// half and constant deceleration during the second; a long jump zooms out
// to a level showing both centres and back in; a fling is the decelerating
// half alone. Main thread only (started by the control, stepped in Draw).
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/geom/VMapStatus.h"

namespace _kestu_framework {

class CVMapControl;

class CMapAnimation {
 public:
  void SetMapControl(CVMapControl* owner) { m_pOwner = owner; }
  void StartStatusAnimation(const CMapStatus& from, const CMapStatus& to, uint32_t time);
  void StartMoveAnimation(const CMapStatus& status, uint32_t speed, uint32_t duration, double ax, double ay, double bx,
                          double by);
  void GetFrameStatus(CMapStatus& status);
  void Stop();
  int IsRunning() const { return m_nRunning; }

 private:
  enum { kCX, kCY, kLevel, kOX, kOY, kRot, kOver, kTerms };
  void Finish(CMapStatus& status);
  void PostEnd();

  CVMapControl* m_pOwner = nullptr;
  CMapStatus m_from;
  CMapStatus m_to;
  uint32_t m_nDuration = 0;
  uint32_t m_nStartTick = 0;
  int m_nRunning = 0;
  double m_a[kTerms] = {};
  double m_b[kTerms] = {};
};

}  // namespace _kestu_framework
