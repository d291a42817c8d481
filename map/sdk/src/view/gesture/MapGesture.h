// The map's gesture engine: turns the touch messages of the map view into
// drags, flings, tilts, pinches and rotations of its map control, and a
// single tap into a hit test whose elements it keeps for the click result.
// Points arrive packed as x | y << 16 in view points and are scaled to pixels
// by the integer part of the screen scale. Main thread.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/overlay/GeoElement.h"

// One element of the last single-tap hit: what it is, and for a traffic event
// its times and detail, for a street-scape element its direction.
struct tag_PaoPaoAttribute : public _kestu_framework::Attribute {
  tag_PaoPaoAttribute() = default;
  tag_PaoPaoAttribute(const tag_PaoPaoAttribute& o) : Attribute() { *this = o; }
  tag_PaoPaoAttribute& operator=(const tag_PaoPaoAttribute& o);
  ~tag_PaoPaoAttribute() override = default;

  int32_t timeStart = 0;
  int32_t timeEnd = 0;
  _kestu_vi::CVString strDetail;
  float moveDir = 0;
};

using PaoPaoAttributes = _kestu_vi::CVArray<tag_PaoPaoAttribute, tag_PaoPaoAttribute&>;

class CMapGesture {
 public:
  // Touch message ids.
  enum : unsigned {
    kOverlook = 1,
    kMove = 3,
    kDown = 4,
    kUp = 5,
    kFling = 34,
    kMultiTouch = 8193,
  };
  // Two-finger step kinds.
  enum : unsigned { kRotate = 1, kScale = 3 };

  CMapGesture() = default;
  virtual ~CMapGesture() = default;

  // 1 only for a single tap (id 5, parameter 1) that hit something; 0 otherwise.
  int HandleMessage(unsigned id, unsigned param, int value);

  void OnTouchMove(const _kestu_vi::CVPoint& pt);
  void OnFling(uint32_t speed, const _kestu_vi::CVPoint& pt);
  void OnOverlook(int step);
  void OnMultiTouch(unsigned kind, int value);
  // 0 when a single tap (param 1) hit something and m_PaopaoAtt holds its
  // elements; 1 otherwise.
  int OnTouchUp(unsigned param, const _kestu_vi::CVPoint& pt);

  int32_t m_bMouseDown = 0;
  _kestu_vi::CVPoint m_ptMove;
  _kestu_vi::CVPoint m_ptUp;
  _kestu_vi::CVPoint m_ptDown;
  uint64_t m_LastDownTime = 0;
  float m_level = -1.0f;
  PaoPaoAttributes m_PaopaoAtt;
  _kestu_framework::IVMapbaseInterface* m_mapControl = nullptr;  // not owned
  int32_t m_minZoomLevel = 3;
  int32_t m_maxZoomLevel = 19;

  // Fills m_PaopaoAtt from a hit-test result; false (and nothing changed)
  // when it has no "dataset".
  bool ReadHitResult(const _kestu_vi::CVBundle& result);
};
