/*
 * Copies overlay elements field by field and empties lists of them; the copy constructors also go
 * through these assignments, so a new field has to be added here to be copied at all.
 */
#include "map/engine/dev/src/app/map/layers/overlay/GeoElement.h"

namespace _kestu_framework {

// An existing target keeps its own m_strText2, while a copy-constructed object has it
// default-constructed.
Attribute& Attribute::operator=(const Attribute& o) {
  if (this == &o) return *this;
  m_strUid = o.m_strUid;
  m_nIndex = o.m_nIndex;
  m_nDirection = o.m_nDirection;
  m_nType = o.m_nType;
  m_nFlag = o.m_nFlag;
  m_nOffset = o.m_nOffset;
  m_nValue1 = o.m_nValue1;
  m_nValue2 = o.m_nValue2;
  m_nStyleId = o.m_nStyleId;
  m_nValue3 = o.m_nValue3;
  m_nValue4 = o.m_nValue4;
  m_strText = o.m_strText;
  m_ptPosition = o.m_ptPosition;
  m_extras = o.m_extras;
  m_nValue5 = o.m_nValue5;
  m_nValue6 = o.m_nValue6;
  m_nValue7 = o.m_nValue7;
  m_nValue8 = o.m_nValue8;
  m_nValue9 = o.m_nValue9;
  m_arrLevels = o.m_arrLevels;
  return *this;
}

// Goes through Attribute's assignment, so m_attr.m_strText2 is left as it was.
CGeoElement3D& CGeoElement3D::operator=(const CGeoElement3D& o) {
  if (this == &o) return *this;
  m_attr = o.m_attr;
  m_strName = o.m_strName;
  m_strDetail = o.m_strDetail;
  m_points = o.m_points;
  return *this;
}

void ClearGeoElements3D(_kestu_vi::CVArray<CGeoElement3D, CGeoElement3D&>& list) {
  for (int i = 0; i < list.GetSize(); ++i) list[i].m_points.Clean();
  list.SetSize(0, -1);
}

}  // namespace _kestu_framework
