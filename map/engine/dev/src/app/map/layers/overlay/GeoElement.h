// Value classes of one drawable or tappable map element outside the base map
// data: what it is and how it is shown (Attribute), with a 2D point list
// (CGeoElement) or with a name, a detail and a 3D point list (CGeoElement3D).
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

namespace _kestu_framework {

using _kestu_vi::CVString;

// A per-level entry; a new one is (-1, -1, 0, -1, -1).
struct tag_DiffLevel {
  int32_t m_nValue0 = -1;
  int32_t m_nValue1 = -1;
  int32_t m_nValue2 = 0;
  int32_t m_nValue3 = -1;
  int32_t m_nValue4 = -1;
};

class Attribute {
 public:
  Attribute() : m_strUid(CVString("")) {}
  Attribute(const Attribute& o) { *this = o; }
  // Copies every field but the second text; nothing on self-assignment.
  Attribute& operator=(const Attribute& o);
  virtual ~Attribute() = default;

  CVString m_strUid;       // hit-test "ud"
  int32_t m_nIndex = 0;    // "in"
  int32_t m_nDirection = -1;  // "dir"
  int32_t m_nType = 0;     // "ty"; 22 a traffic event
  int32_t m_nFlag = 0;
  int32_t m_nOffset = 0;   // "of"
  int32_t m_nValue1 = 0;
  int32_t m_nValue2 = 0;
  int32_t m_nStyleId = 0;
  int32_t m_nValue3 = 0;
  int32_t m_nValue4 = 0;
  CVString m_strText;      // "tx"
  CVString m_strText2;     // not copied by assignment
  _kestu_vi::CVPoint m_ptPosition;  // first point of "geo"
  _kestu_vi::CVBundle m_extras;
  int32_t m_nValue5 = 0;
  int32_t m_nValue6 = 0;
  int32_t m_nValue7 = 0;
  int32_t m_nValue8 = 0;
  int32_t m_nValue9 = 0;
  _kestu_vi::CVArray<tag_DiffLevel, tag_DiffLevel&> m_arrLevels;
};

class CGeoElement {
 public:
  CGeoElement() { m_points.Clean(); }
  CGeoElement(const CGeoElement&) = delete;
  CGeoElement& operator=(const CGeoElement&) = delete;
  virtual ~CGeoElement() { m_points.Clean(); }

  Attribute m_attr;
  _kestu_vi::CComplexPt m_points;
};

class CGeoElement3D {
 public:
  CGeoElement3D() { m_points.Clean(); }
  CGeoElement3D(const CGeoElement3D& o) { *this = o; }
  CGeoElement3D& operator=(const CGeoElement3D& o);
  virtual ~CGeoElement3D() { m_points.Clean(); }

  Attribute m_attr;
  CVString m_strName;
  CVString m_strDetail;
  _kestu_vi::CComplexPt3D m_points;
};

// Cleans every element's points, then empties the list.
void ClearGeoElements3D(_kestu_vi::CVArray<CGeoElement3D, CGeoElement3D&>& list);

}  // namespace _kestu_framework
