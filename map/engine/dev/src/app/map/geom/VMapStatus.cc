/*
 * Copies, clamps and compares map statuses. The limits are filled first, for the map or for
 * satellite images, and ClampMapStatus then applies them in place. The trailing text is read
 * through CopyMapStatusString, which holds the lock just for the copy; the numbers beside it are
 * read and written without a lock.
 */
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"

#include <algorithm>
#include <cmath>

namespace _kestu_framework {

std::atomic<uint32_t> TrafficSwitchedOnFlag{0};

CMapStatusExtra::CMapStatusExtra(const CMapStatusExtra& o) { CopyMapStatusExtra(*this, o); }

CMapStatusExtra& CMapStatusExtra::operator=(const CMapStatusExtra& o) {
  CopyMapStatusExtra(*this, o);
  return *this;
}

void CopyMapStatusExtra(CMapStatusExtra& dst, const CMapStatusExtra& src) {
  if (&dst == &src) return;
  // The source lock is released before the destination lock is taken. Two threads copying in
  // opposite directions therefore cannot deadlock.
  _kestu_vi::CVString text = CopyMapStatusString(src);
  {
    std::lock_guard<std::mutex> g(dst.m_lock);
    dst.m_strText = text;
  }
  dst.m_fValue = src.m_fValue;
  dst.m_nValue1 = src.m_nValue1;
  dst.m_nValue2 = src.m_nValue2;
  dst.m_fValue2 = src.m_fValue2;
  dst.m_fValue3 = src.m_fValue3;
}

_kestu_vi::CVString CopyMapStatusString(const CMapStatusExtra& extra) {
  std::lock_guard<std::mutex> g(extra.m_lock);
  return extra.m_strText;
}

void FillDefaultStatusLimits(StatusLimits& limits) { limits = StatusLimits(); }

void FillSatelliteStatusLimits(StatusLimits& limits) {
  limits = StatusLimits();
  limits.m_nMaxLevel = 20;
}

namespace {

double ClampAxis(double v, int minV, int maxV, int half) {
  double lo = static_cast<double>(minV) + half;
  double hi = static_cast<double>(maxV) - half;
  // When the view is wider than the world, lo lies above hi and the bounds swap roles. With 0..100
  // and half 60, lo is 60 and hi is 40, so 10 becomes 40 and 80 becomes 60.
  if (static_cast<int64_t>(maxV) - minV < 2 * static_cast<int64_t>(half)) return std::max(std::min(v, lo), hi);
  return std::min(std::max(v, lo), hi);
}

}  // namespace

void ClampMapStatus(const StatusLimits& l, CMapStatus& s, int viewAware) {
  if (s.m_fLevel < l.m_nMinLevel) s.m_fLevel = static_cast<float>(l.m_nMinLevel);
  if (s.m_fLevel > l.m_nMaxLevel) s.m_fLevel = static_cast<float>(l.m_nMaxLevel);
  if (s.m_fOverlook < l.m_nMinOverlook) s.m_fOverlook = static_cast<float>(l.m_nMinOverlook);
  if (s.m_fOverlook > l.m_nMaxOverlook) s.m_fOverlook = static_cast<float>(l.m_nMaxOverlook);
  // 370 becomes 10, while exactly 360 stays.
  if (s.m_fRotation > 360) s.m_fRotation -= 360;
  if (s.m_fRotation < 0) s.m_fRotation += 360;
  if (!viewAware) {
    s.m_dCenterX = std::min(std::max(s.m_dCenterX, static_cast<double>(l.m_nMinX)), static_cast<double>(l.m_nMaxX));
    s.m_dCenterY = std::min(std::max(s.m_dCenterY, static_cast<double>(l.m_nMinY)), static_cast<double>(l.m_nMaxY));
    return;
  }
  const CVPoint* q = s.m_mapRound;
  // Averages the two horizontal edges and halves the result: edges of 400 and 200 give 600 / 4 =
  // 150. The sums run in 64 bits because corner differences can exceed 32. The quadrangle is read
  // as it stands and is not recomputed after the level clamp above.
  int64_t hw64 = (static_cast<int64_t>(q[kQuadRT].x) - q[kQuadLT].x + q[kQuadRB].x - q[kQuadLB].x) / 4;
  int64_t hh64 = (static_cast<int64_t>(q[kQuadLT].y) - q[kQuadLB].y + q[kQuadRT].y - q[kQuadRB].y) / 4;
  int hw = static_cast<int>(hw64);
  int hh = static_cast<int>(hh64);
  // A tilt below one degree truncates to 0 and keeps the full half height; otherwise 1000 shrinks
  // to 707.
  if (static_cast<int>(s.m_fOverlook) != 0) hh = static_cast<int>(hh * 0.7071067811865475);
  s.m_dCenterX = ClampAxis(s.m_dCenterX, l.m_nMinX, l.m_nMaxX, hw);
  s.m_dCenterY = ClampAxis(s.m_dCenterY, l.m_nMinY, l.m_nMaxY, hh);
}

bool CompareMapStatus(const CMapStatus& a, const CMapStatus& b) {
  if (std::fabs(a.m_dCenterX - b.m_dCenterX) > 1e-7 || std::fabs(a.m_dCenterY - b.m_dCenterY) > 1e-7) return false;
  if (a.m_fLevel != b.m_fLevel || a.m_fRotation != b.m_fRotation || a.m_fOverlook != b.m_fOverlook) return false;
  if (a.m_winRound != b.m_winRound || a.m_nProjection != b.m_nProjection) return false;
  for (int i = 0; i < 4; ++i)
    if (a.m_mapRound[i].x != b.m_mapRound[i].x || a.m_mapRound[i].y != b.m_mapRound[i].y) return false;
  if (std::fabs(static_cast<double>(a.m_fXOffset) - b.m_fXOffset) > 1e-7 ||
      std::fabs(static_cast<double>(a.m_fYOffset) - b.m_fYOffset) > 1e-7)
    return false;
  // Each copy takes and frees its own lock in turn, so comparing a status with itself does not
  // lock one mutex twice.
  if (!(CopyMapStatusString(a.m_extra) == CopyMapStatusString(b.m_extra))) return false;
  return a.m_extra.m_fValue == b.m_extra.m_fValue && a.m_extra.m_nValue1 == b.m_extra.m_nValue1 &&
         a.m_extra.m_nValue2 == b.m_extra.m_nValue2;
}

}  // namespace _kestu_framework
