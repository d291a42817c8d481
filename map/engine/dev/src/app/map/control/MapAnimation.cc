/*
 * Animates a map status as piecewise quadratic motion, one pair of accelerations per quantity: m_a
 * for the first half of the time and m_b for the second. A start method fills the terms, the end
 * status and the clock, then posts a message to the owner. Each GetFrameStatus call computes the
 * status from the elapsed time and posts for the next frame, until the time is up or the centre
 * leaves the limits. Starting again replaces the running animation.
 */
#include "map/engine/dev/src/app/map/control/MapAnimation.h"

#include <cmath>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

namespace {

bool NonZero(double v) { return std::fabs(v) > 1e-7; }

}  // namespace

// Clearing the terms matters as much as the flag: the start methods set just those that change,
// and GetFrameStatus skips the zero ones.
void CMapAnimation::Stop() {
  m_nRunning = 0;
  for (int i = 0; i < kTerms; ++i) m_a[i] = m_b[i] = 0;
}

void CMapAnimation::StartStatusAnimation(const CMapStatus& from, const CMapStatus& toIn, uint32_t time) {
  Stop();
  if (!m_pOwner) return;
  m_pOwner->OnResume();
  if (time == 0) {
    CMapStatus to = toIn;
    m_pOwner->SetMapStatus(to, 0, 300);
    return;
  }
  m_nDuration = time < 100 ? 100 : time;
  m_to = toIn;
  m_from = from;
  // q is the square of half the duration. With a = d / q the first half covers q * a / 2 = d / 2,
  // and braking with b = -a covers the other half.
  double q = static_cast<double>(m_nDuration) * m_nDuration / 4.0;
  // Turns the short way round: from 350 to 10 the start becomes -10, and from 10 to 350 the target
  // becomes -10, 20 degrees in both cases.
  if (std::fabs(m_to.m_fRotation - m_from.m_fRotation) > 180) {
    if (m_to.m_fRotation > 180)
      m_to.m_fRotation -= 360;
    else
      m_from.m_fRotation -= 360;
  }
  double dx = m_to.m_dCenterX - m_from.m_dCenterX, dy = m_to.m_dCenterY - m_from.m_dCenterY;
  double fly = 0;
  if (NonZero(dx) || NonZero(dy)) {
    m_a[kCX] = dx / q;
    m_a[kCY] = dy / q;
    m_b[kCX] = -m_a[kCX];
    m_b[kCY] = -m_a[kCY];
    float s = static_cast<float>(std::max(m_from.ViewWidth(), m_from.ViewHeight()));
    float u = static_cast<float>(std::pow(2.0, 18.0 - m_from.m_fLevel) / CMapCamera::GetScreenScale());
    // Moves of at least three times the longer view side ask for a level that shows both ends. At
    // level 16, screen scale 2 and a side of 1000, u is 4 / 2 = 2 and the threshold 6000.
    if (static_cast<int64_t>(std::max(std::fabs(dx), std::fabs(dy))) >= static_cast<int64_t>(s * u * 3)) {
      fly = m_pOwner->GetZoomLevelForBound(
          _kestu_vi::VPackPoint(static_cast<int>(m_from.m_dCenterX), static_cast<int>(m_from.m_dCenterY)),
          _kestu_vi::VPackPoint(static_cast<int>(m_to.m_dCenterX), static_cast<int>(m_to.m_dCenterY)));
    }
  }
  if (NonZero(fly) || m_to.m_fLevel != m_from.m_fLevel) {
    // Zooms out through fly only if it is no closer than either end. From 15 over 10 to 12, a is
    // -10 / q and b is -16 / q: the level is 10 at half time, then 10 + 10 - 8 = 12 at the end.
    if (NonZero(fly) && fly <= m_to.m_fLevel && fly <= m_from.m_fLevel) {
      m_a[kLevel] = 2 * (fly - m_from.m_fLevel) / q;
      m_b[kLevel] = 2 * (m_a[kLevel] + (m_to.m_fLevel - fly) / q);
    } else {
      m_a[kLevel] = (m_to.m_fLevel - m_from.m_fLevel) / q;
      m_b[kLevel] = -m_a[kLevel];
    }
  }
  double ox = m_to.m_fXOffset - m_from.m_fXOffset, oy = m_to.m_fYOffset - m_from.m_fYOffset;
  if (NonZero(ox) || NonZero(oy)) {
    m_a[kOX] = ox / q;
    m_a[kOY] = oy / q;
    m_b[kOX] = -m_a[kOX];
    m_b[kOY] = -m_a[kOY];
  }
  if (m_to.m_fRotation != m_from.m_fRotation) {
    m_a[kRot] = (m_to.m_fRotation - m_from.m_fRotation) / q;
    m_b[kRot] = -m_a[kRot];
  }
  if (m_to.m_fOverlook != m_from.m_fOverlook) {
    m_a[kOver] = (m_to.m_fOverlook - m_from.m_fOverlook) / q;
    m_b[kOver] = -m_a[kOver];
  }
  uint32_t now = VTime_GetTickCount();
  m_nStartTick = now;
  m_nRunning = 1;
  m_pOwner->PostMapMessage(39, 101, m_nDuration + now);
}

void CMapAnimation::StartMoveAnimation(const CMapStatus& status, uint32_t speed, uint32_t duration, double ax,
                                       double ay, double bx, double by) {
  Stop();
  if (!m_pOwner || speed == 0) return;
  if (std::fabs(ax - bx) <= 1e-7 && std::fabs(ay - by) <= 1e-7) return;
  m_pOwner->OnResume();
  uint32_t t = duration < 100 ? 100 : duration;
  m_from = status;
  m_to = status;
  double dist = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
  float k = static_cast<float>(std::pow(2.0, 18.0 - status.m_fLevel) / CMapCamera::GetScreenScale());
  // Velocity in map units per millisecond, pointing from b to a. The early return for equal points
  // keeps dist from being zero here.
  double vx = (ax - bx) * speed * k / (1000.0 * dist);
  double vy = (ay - by) * speed * k / (1000.0 * dist);
  m_b[kCX] = -vx / t;
  m_b[kCY] = -vy / t;
  // Braking evenly from v to rest over t covers v * t / 2: 2 units per millisecond over 500 ms
  // gives 500 units.
  m_to.m_dCenterX = m_from.m_dCenterX + vx * t / 2;
  m_to.m_dCenterY = m_from.m_dCenterY + vy * t / 2;
  uint32_t now = VTime_GetTickCount();
  // Starting the clock t in the past with twice the duration places the first frame at half time,
  // so just the braking half is played.
  m_nStartTick = now - t;
  m_nDuration = 2 * t;
  m_nRunning = 1;
  m_pOwner->PostMapMessage(39, 101, now + t);
}

void CMapAnimation::PostEnd() {
  _kestu_vi::CVMsg::PostMessage(39, 100, 0, m_pOwner);
  m_pOwner->PostMapMessage(39, 100, 0);
}

void CMapAnimation::Finish(CMapStatus& s) {
  s.m_dCenterX = m_to.m_dCenterX;
  s.m_dCenterY = m_to.m_dCenterY;
  s.m_fLevel = m_to.m_fLevel;
  s.m_fXOffset = m_to.m_fXOffset;
  s.m_fYOffset = m_to.m_fYOffset;
  s.m_fRotation = m_to.m_fRotation;
  s.m_fOverlook = m_to.m_fOverlook;
  Stop();
  PostEnd();
}

void CMapAnimation::GetFrameStatus(CMapStatus& s) {
  if (!m_nRunning || !m_pOwner) return;
  // Unsigned subtraction stays right when the tick counter wraps.
  uint32_t t = VTime_GetTickCount() - m_nStartTick;
  uint32_t h = m_nDuration / 2;
  double from[kTerms] = {m_from.m_dCenterX, m_from.m_dCenterY, m_from.m_fLevel,   m_from.m_fXOffset,
                         m_from.m_fYOffset, m_from.m_fRotation, m_from.m_fOverlook};
  // Quantities without a term keep the value the caller passed in.
  double value[kTerms] = {s.m_dCenterX, s.m_dCenterY, s.m_fLevel,   s.m_fXOffset,
                          s.m_fYOffset, s.m_fRotation, s.m_fOverlook};
  bool ended = false;
  if (t < h) {
    double sq = static_cast<double>(t) * t / 2;
    for (int i = 0; i < kTerms; ++i)
      if (NonZero(m_a[i])) value[i] = from[i] + sq * m_a[i];
  } else if (t < m_nDuration) {
    double u = static_cast<double>(t - h), sh = static_cast<double>(h) * h / 2;
    for (int i = 0; i < kTerms; ++i) {
      bool offset = i == kOX || i == kOY;
      // Tests b here because a glide has no a, and neither has a zoom whose start level equals
      // fly.
      if (offset ? !NonZero(m_a[i]) : !NonZero(m_b[i])) continue;
      // A nonzero sum marks the zoom through fly. There the speed at half time is reversed, hence
      // m_a in the middle term; elsewhere b = -a, or a = 0 in a glide, and the speed carries on
      // through half time.
      if (i == kLevel && NonZero(m_b[i] + m_a[i]))
        value[i] = from[i] + sh * m_a[i] - u * h * m_a[i] + u * u / 2 * m_b[i];
      else
        value[i] = from[i] + sh * m_a[i] - u * h * m_b[i] + u * u / 2 * m_b[i];
    }
  } else {
    ended = true;
  }
  if (ended) {
    // Writes the exact target instead of the last computed value, so no rounding remains.
    Finish(s);
  } else {
    s.m_dCenterX = value[kCX];
    s.m_dCenterY = value[kCY];
    s.m_fLevel = static_cast<float>(value[kLevel]);
    s.m_fXOffset = static_cast<float>(value[kOX]);
    s.m_fYOffset = static_cast<float>(value[kOY]);
    s.m_fRotation = static_cast<float>(value[kRot]);
    s.m_fOverlook = static_cast<float>(value[kOver]);
    _kestu_vi::CVMsg::PostMessage(41, 1, 0, m_pOwner);
    m_pOwner->PostMapMessage(39, 102, m_nStartTick + m_nDuration);
  }
  StatusLimits l = m_pOwner->GetStatusLimits();
  // A centre beyond the limits ends the animation early, and the clamp below then corrects the
  // status.
  if (s.m_dCenterX < l.m_nMinX || s.m_dCenterX > l.m_nMaxX || s.m_dCenterY < l.m_nMinY || s.m_dCenterY > l.m_nMaxY) {
    Stop();
    PostEnd();
  }
  ClampMapStatus(l, s, 1);
}

}  // namespace _kestu_framework
