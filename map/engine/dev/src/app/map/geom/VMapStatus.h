// The map status (level, rotation, overlook, centre, the view's geographic
// quadrangle and screen rectangle), its limits and their clamp. A status is
// a plain record followed by a trailing block (a text under its own lock and
// five numbers) that is carried along, copied and compared with it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"

namespace _kestu_framework {

using _kestu_vi::CVPoint;
using _kestu_vi::CVRect;

// The trailing block of a status.
struct CMapStatusExtra {
  CMapStatusExtra() = default;
  CMapStatusExtra(const CMapStatusExtra& o);
  CMapStatusExtra& operator=(const CMapStatusExtra& o);

  _kestu_vi::CVString m_strText;
  mutable std::mutex m_lock;  // guards m_strText
  float m_fValue = 0;
  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  float m_fValue2 = 0;
  float m_fValue3 = 0;
};

class CMapStatus {
 public:
  CMapStatus() = default;
  CMapStatus(const CMapStatus&) = default;
  CMapStatus& operator=(const CMapStatus&) = default;
  // Pixels of the screen rectangle.
  int ViewWidth() const { return m_winRound.right - m_winRound.left; }
  int ViewHeight() const { return m_winRound.bottom - m_winRound.top; }

  float m_fXOffset = 0;  // centre's screen offset from the view centre, pixels
  float m_fYOffset = 0;
  int32_t m_nProjection = 0;  // 0: the map projection
  float m_fLevel = 0;
  float m_fRotation = 0;  // degrees, 0..360
  float m_fOverlook = 0;  // degrees, 0 down to negative values
  double m_dCenterX = 0;  // map units
  double m_dCenterY = 0;
  double m_dCenterZ = 0;
  CVPoint m_mapRound[4];  // lb, lt, rt, rb
  CVRect m_winRound;      // pixels
  CMapStatusExtra m_extra;
};

enum { kQuadLB = 0, kQuadLT = 1, kQuadRT = 2, kQuadRB = 3 };

struct StatusLimits {
  int32_t m_nMaxLevel = 19;
  int32_t m_nMinLevel = 3;
  int32_t m_nMaxOverlook = 0;
  int32_t m_nMinOverlook = -45;
  int32_t m_nMaxX = 20037320;
  int32_t m_nMinX = -20037028;
  int32_t m_nMaxY = 19454486;
  int32_t m_nMinY = -15955043;
};

// Set to 1 by the map control when traffic is switched on; the traffic
// data reads it at its next query and clears it.
extern std::atomic<uint32_t> TrafficSwitchedOnFlag;

// The limits of map mode 1 (the defaults above).
void FillDefaultStatusLimits(StatusLimits& limits);
// The limits while satellite images are shown (max level 20).
void FillSatelliteStatusLimits(StatusLimits& limits);

// Clamps level, overlook, rotation (one wrap) and centre in place. View
// aware: the view (from the status's quadrangle) stays inside the world.
void ClampMapStatus(const StatusLimits& limits, CMapStatus& status, int viewAware);

// True when the two statuses show the same view (centre and offsets within
// 1e-7, level, rotation, overlook, projection, rectangles, quadrangles, the
// trailing text and its first three numbers).
bool CompareMapStatus(const CMapStatus& a, const CMapStatus& b);
// Copies the trailing block (its text under both locks).
void CopyMapStatusExtra(CMapStatusExtra& dst, const CMapStatusExtra& src);
// A copy of the trailing text, taken under its lock.
_kestu_vi::CVString CopyMapStatusString(const CMapStatusExtra& extra);

}  // namespace _kestu_framework
