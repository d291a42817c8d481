/*
 * Applies touch messages to a map control that it does not own. HandleMessage unpacks the value of
 * a message and passes it to one handler; drag and fling move the map between two pixel points,
 * while tilt, scale and rotation read the map status, change one field and set it again. The down
 * message starts a gesture by storing its point and clearing the zoom base, and the up message
 * ends it. An up with parameter 1 runs a hit test and stores the elements for the click result.
 */
#include "map/sdk/src/view/gesture/MapGesture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"

using _kestu_framework::CMapStatus;
using _kestu_vi::CVBundle;
using _kestu_vi::CVPoint;
using _kestu_vi::CVString;

namespace {

constexpr uint32_t kMaxFlingSpeed = 20000;
constexpr uint32_t kStepTime = 300;
constexpr uint32_t kFlingTime = 1000;
constexpr int kMaxRotationStep = 19;
constexpr float kTapTolerancePoints = 15.0f;

int IntOf(const CVBundle& b, const char* key) { return b.GetInt(CVString(key)); }

const CVString* StringOf(const CVBundle& b, const char* key) { return b.GetString(CVString(key)); }

// Outside values beyond the float range saturate; NaN stays NaN.
float NarrowToFloat(double v) {
  // A double beyond the float range has no defined conversion, hence the clamp first; NaN fails
  // both comparisons and passes through.
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(v > kMax ? kMax : v < -kMax ? -kMax : v);
}

// The first point of the first part of a geometry text, when it parses.
bool FirstGeoPoint(const CVString& geo, CVPoint& out) {
  const std::string utf8 = _kestu_vi::CVCMMap::UnicodeToUtf8String(geo);
  if (utf8.empty()) return false;
  _kestu_vi::CComplexPt points;
  points.FromChars(utf8.c_str());
  if (points.GetPartPtCount(0) <= 0) return false;
  out.SetPacked(points.GetPartPt(0, 0));
  return true;
}

}  // namespace

tag_PaoPaoAttribute& tag_PaoPaoAttribute::operator=(const tag_PaoPaoAttribute& o) {
  if (this == &o) return *this;
  Attribute::operator=(o);
  timeStart = o.timeStart;
  timeEnd = o.timeEnd;
  strDetail = o.strDetail;
  moveDir = o.moveDir;
  return *this;
}

int CMapGesture::HandleMessage(unsigned id, unsigned param, int value) {
  CVPoint pt;
  // Only these ids carry a packed point; for the tilt and two-finger messages the value is a step
  // and must not be unpacked.
  if (id == kMove || id == kDown || id == kUp || id == kFling) {
    pt.SetFromLParam(value);
    // Each coordinate on its own, so that a negative x cannot spill into y.
    int s = KMSDKDeviceInfo::pixelScale();
    pt.x *= s;
    pt.y *= s;
  }
  switch (id) {
    case kDown:
      m_LastDownTime = VTime_GetTickCount();
      m_ptDown = pt;
      m_ptMove = pt;
      m_bMouseDown = 1;
      m_level = -1.0f;
      return 0;
    case kOverlook:
      OnOverlook(value);
      return 0;
    case kMove:
      OnTouchMove(pt);
      return 0;
    case kFling:
      OnFling(param, pt);
      return 0;
    case kMultiTouch:
      OnMultiTouch(param, value);
      return 0;
    case kUp:
      // OnTouchUp answers 0 for a hit, the opposite of what this method reports.
      return OnTouchUp(param, pt) == 0 ? 1 : 0;
    default:
      return 0;
  }
}

void CMapGesture::OnTouchMove(const CVPoint& pt) {
  m_LastDownTime = 0;
  if (!m_bMouseDown || !m_mapControl) return;
  m_mapControl->MoveMap(m_ptMove.Packed(), pt.Packed(), 0, kStepTime, 0);
  m_ptMove = pt;
}

void CMapGesture::OnFling(uint32_t speed, const CVPoint& pt) {
  if (!m_mapControl) return;
  // Measured from the down point, not from the last move as a drag is.
  m_mapControl->MoveMap(m_ptDown.Packed(), pt.Packed(), std::min(speed, kMaxFlingSpeed), kFlingTime, 0);
  m_ptMove = pt;
}

void CMapGesture::OnOverlook(int step) {
  if (!m_mapControl) return;
  CMapStatus status = m_mapControl->GetMapStatus();
  status.m_fOverlook += static_cast<float>(step);
  m_mapControl->SetMapStatus(status, 0, kStepTime);
}

void CMapGesture::OnMultiTouch(unsigned kind, int value) {
  if (!m_mapControl || (kind != kScale && kind != kRotate)) return;
  CMapStatus status = m_mapControl->GetMapStatus();
  if (kind == kScale) {
    // A negative base means no scale step yet. The first step latches the current level, and each
    // value counts from there in ten-thousandths of a level: from 12, the values 5000 and then
    // 10000 give 12.5 and 13, not 13.5.
    if (m_level < 0) m_level = status.m_fLevel;
    float level = static_cast<float>(value / 10000.0 + m_level);
    if (level > static_cast<float>(m_maxZoomLevel)) {
      level = static_cast<float>(m_maxZoomLevel);
    } else if (level < static_cast<float>(m_minZoomLevel)) {
      level = static_cast<float>(m_minZoomLevel);
    }
    status.m_fLevel = level;
  } else {
    int r = value % 360;
    if (std::abs(r) > kMaxRotationStep) return;
    // The step is at most 19 either way here, so one full turn brings a rotation from the range 0
    // to 360 back into it: 5 minus 10 is -5, wrapped to 355.
    float rotation = status.m_fRotation - static_cast<float>(r);
    if (rotation < 0) {
      rotation += 360.0f;
    } else if (rotation >= 360.0f) {
      rotation -= 360.0f;
    }
    status.m_fRotation = rotation;
  }
  m_mapControl->SetMapStatus(status, 0, kStepTime);
}

int CMapGesture::OnTouchUp(unsigned param, const CVPoint& pt) {
  m_bMouseDown = 0;
  m_level = -1.0f;
  if (param != 1 || !m_mapControl) return 1;
  CMapStatus status = m_mapControl->GetMapStatus();
  // The unit doubles with each level below 18: at screen scale 2, level 18 gives a tolerance of 30
  // and level 16 one of 120.
  float unit = std::pow(2.0f, 18.0f - status.m_fLevel);
  int tolerance = static_cast<int>(static_cast<float>(KMSDKDeviceInfo::pixelScale() * kTapTolerancePoints) * unit);
  CVBundle result;
  int xy[2] = {pt.x, pt.y};
  if (!m_mapControl->HitTest(-1, xy, result, tolerance)) return 1;
  if (!ReadHitResult(result)) return 1;
  return 0;
}

bool CMapGesture::ReadHitResult(const CVBundle& result) {
  auto* dataset = result.GetBundleArray(CVString("dataset"));
  if (!dataset) return false;
  // Old hits go only once a new dataset is there. An empty one still answers true, and
  // MapEventObj::FromAttributes gives null for it.
  m_PaopaoAtt.SetSize(0, -1);
  for (int i = 0; i < dataset->GetSize(); ++i) {
    const CVBundle& e = (*dataset)[i];
    tag_PaoPaoAttribute record;
    _kestu_framework::CGeoElement element;
    _kestu_framework::Attribute& a = element.m_attr;
    if (const CVString* uid = StringOf(e, "ud")) a.m_strUid = *uid;
    a.m_nType = IntOf(e, "ty");
    if (const CVString* text = StringOf(e, "tx")) a.m_strText = *text;
    a.m_nOffset = IntOf(e, "of");
    a.m_nIndex = IntOf(e, "in");
    a.m_nDirection = IntOf(e, "dir");
    if (const CVString* geo = StringOf(e, "geo")) FirstGeoPoint(*geo, a.m_ptPosition);
    record.Attribute::operator=(a);
    if (a.m_nType == 20) {
      record.moveDir = NarrowToFloat(e.GetDouble(CVString("MoveDir")));
    } else if (a.m_nType == 22) {
      record.timeStart = IntOf(e, "iest");
      record.timeEnd = IntOf(e, "ieend");
      if (const CVString* detail = StringOf(e, "iedetail")) record.strDetail = *detail;
    }
    m_PaopaoAtt.Add(record);
  }
  return true;
}
