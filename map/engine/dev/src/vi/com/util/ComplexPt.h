// Multi-part geometries: points, a polyline or a polygon made of parts, each
// an array of integer points, with two corner points; and their text form.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VPointRect.h"

namespace _kestu_vi {

// Owns its part arrays. Coordinates are integers in hundredths of the
// caller's unit. Not thread-safe; not copyable.
class CComplexPt {
 public:
  CComplexPt() = default;
  // Type 1 with one part holding the point; both corners are the point.
  explicit CComplexPt(const _VPoint& pt);
  CComplexPt(const CComplexPt&) = delete;
  CComplexPt& operator=(const CComplexPt&) = delete;
  virtual ~CComplexPt();

  // Destroys every part; type and corners back to 0.
  void Clean();

  // Appends a copy of the points as a new part; 0 for null (or no memory).
  // The type and the corners are left as they are.
  int AddPart(const CVArray<_VPoint>* points) {
    if (!points) return 0;
    CVArray<_VPoint>* part = VNEW(CVArray<_VPoint>);
    if (!part) return 0;
    part->Copy(*points);
    m_arrParts.Add(part);
    return 1;
  }
  // Null for an index outside the parts.
  CVArray<_VPoint>* GetPart(int index) const {
    return index >= 0 && index < m_arrParts.GetSize() ? m_arrParts[index] : nullptr;
  }
  int GetPartSize() const { return m_arrParts.GetSize(); }
  int GetPartPtCount(int part) const {
    CVArray<_VPoint>* p = GetPart(part);
    return p ? p->GetSize() : 0;
  }
  // Packed point (x low, y high); 0 out of range.
  int64_t GetPartPt(int part, int index) const;
  // The point divided by 100; (0, 0) out of range.
  void GetPartPtDouble(int part, int index, double* x, double* y) const;
  int GetType() const { return m_nType; }

  // Reads the text form (converted through code page 0); 0 for an empty
  // string, a failed allocation or a text that does not parse.
  int FromString(const CVString& text);
  // Reads the zero-terminated text form; 1 on success, 0 on failure (the
  // geometry is cleaned first and keeps what was read before a failure).
  int FromChars(const char* text);
  // Writes the text form; answers its length, or -1 no output, -2 a type 1
  // geometry without exactly one point, -3 a type 2 or 3 geometry without
  // parts, -4 a part that cannot be written, -5 another type.
  int ToString(CVString* out) const;

  int m_nType = 0;  // 0 empty, 1 points, 2 polyline, 3 polygon
  _VPoint m_ptMin = {0, 0};
  _VPoint m_ptMax = {0, 0};
  CVArray<CVArray<_VPoint>*> m_arrParts;
};

// The same container for points with a third coordinate, without a text
// form; copies copy every part.
class CComplexPt3D {
 public:
  CComplexPt3D() = default;
  CComplexPt3D(const CComplexPt3D& other);
  CComplexPt3D& operator=(const CComplexPt3D& other);
  virtual ~CComplexPt3D();

  void Clean();
  int AddPart(const CVArray<_VPoint3>* points);
  CVArray<_VPoint3>* GetPart(int index) const {
    return index >= 0 && index < m_arrParts.GetSize() ? m_arrParts[index] : nullptr;
  }
  int GetPartSize() const { return m_arrParts.GetSize(); }

  int m_nType = 0;
  _VPoint m_ptMin = {0, 0};
  _VPoint m_ptMax = {0, 0};
  CVArray<CVArray<_VPoint3>*> m_arrParts;
};

}  // namespace _kestu_vi
