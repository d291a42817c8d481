/*
 * Keeps a shape as a type, a bounding box and an array of point lists it owns, and converts it to
 * and from text. A single point is written as one code; types 2 and 3 are written as minimum,
 * maximum and geometry separated by bars, which FromChars splits again before handing the last
 * section to the geometry parser. Clean is the common way back to the empty shape, used before
 * parsing, before assignment and on destruction.
 */
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/vi/com/util/VGeoCodec.h"

namespace _kestu_vi {

namespace {

template <class PART>
void FreeParts(CVArray<PART*>& parts) {
  for (int i = 0; i < parts.GetSize(); ++i) {
    // Empty slots are skipped, and the array is emptied at the end so that a repeated Clean finds
    // nothing to free.
    if (parts[i]) {
      parts[i]->RemoveAll();
      VDELETE(parts[i]);
    }
  }
  parts.RemoveAll();
}

}  // namespace

CComplexPt::CComplexPt(const _VPoint& pt) : m_nType(1), m_ptMin(pt), m_ptMax(pt) {
  CVArray<_VPoint> one;
  one.Add(pt);
  AddPart(&one);
}

CComplexPt::~CComplexPt() { Clean(); }

void CComplexPt::Clean() {
  FreeParts(m_arrParts);
  m_nType = 0;
  m_ptMin = {0, 0};
  m_ptMax = {0, 0};
}

int64_t CComplexPt::GetPartPt(int part, int index) const {
  CVArray<_VPoint>* p = GetPart(part);
  if (!p || index < 0 || index >= p->GetSize()) return 0;
  return VPackPoint((*p)[index].x, (*p)[index].y);
}

void CComplexPt::GetPartPtDouble(int part, int index, double* x, double* y) const {
  double px = 0, py = 0;
  CVArray<_VPoint>* p = GetPart(part);
  if (p && index >= 0 && index < p->GetSize()) {
    // Stored coordinates are hundredths: 1234 becomes 12.34.
    px = (*p)[index].x / 100.0;
    py = (*p)[index].y / 100.0;
  }
  if (x) *x = px;
  if (y) *y = py;
}

int CComplexPt::FromString(const CVString& text) {
  if (text.IsEmpty()) return 0;
  char* bytes = VStringToCodePage0(text);
  if (!bytes) return 0;
  int result = FromChars(bytes);
  CVMem::Deallocate(bytes);
  return result;
}

int CComplexPt::FromChars(const char* text) {
  // The old shape goes first, so text with a bad layout leaves an empty one.
  Clean();
  if (!text) return 0;
  const char* sections[4] = {text, nullptr, nullptr, nullptr};
  int count = 1;
  for (const char* p = text; *p; ++p) {
    if (*p != '|') continue;
    if (count == 4) return 0;
    sections[count++] = p + 1;
  }
  if (count == 1) {
    _VPoint pt = {0, 0};
    // The first character is a marker, "." when written by ToString, and the point code starts
    // behind it.
    if (text[0] == 0 || DecodePointCodeLong(text + 1, &pt) != 0) return 0;
    CVArray<_VPoint> one;
    one.Add(pt);
    if (!AddPart(&one)) return 0;
    m_nType = 1;
    return 1;
  }
  if (count != 3) return 0;
  if (sections[1] - sections[0] != 16 && sections[2] - sections[1] != 16) return 0;
  _VPoint lo = {0, 0}, hi = {0, 0};
  if (sections[0][0] == 0 || DecodePointCodeLong(sections[0] + 1, &lo) != 0) return 0;
  if (sections[1][0] == 0 || DecodePointCodeLong(sections[1] + 1, &hi) != 0) return 0;
  m_ptMin = lo;
  m_ptMax = hi;
  m_nType = GeoCodeKind(sections[2]);
  return ParseComplexGeoString(sections[2], this) == 1 ? 1 : 0;
}

int CComplexPt::ToString(CVString* out) const {
  if (!out) return -1;
  if (m_nType == 1) {
    // Type 1 promises exactly one part with one point; the access below relies on it.
    if (GetPartSize() != 1 || GetPartPtCount(0) != 1) return -2;
    const _VPoint& pt = (*GetPart(0))[0];
    CVString s(".");
    EncodePointCode(pt.x, pt.y, s);
    s += ";";
    *out = s;
    return out->GetLength();
  }
  if (m_nType == 2 || m_nType == 3) {
    if (GetPartSize() == 0) return -3;
    CVString s(".");
    EncodePointCode(m_ptMin.x, m_ptMin.y, s);
    // This gives ".min;|.max;|geometry", whose two bars make the three sections FromChars
    // requires.
    s += ";|.";
    EncodePointCode(m_ptMax.x, m_ptMax.y, s);
    s += ";|";
    *out = s;
    CVString geometry;
    if (FormatGeoString(this, &geometry) < 0) return -4;
    *out += geometry;
    return out->GetLength();
  }
  return -5;
}

CComplexPt3D::CComplexPt3D(const CComplexPt3D& other) { *this = other; }

CComplexPt3D& CComplexPt3D::operator=(const CComplexPt3D& other) {
  // Needed because Clean would otherwise free the very parts about to be copied.
  if (this == &other) return *this;
  Clean();
  m_nType = other.m_nType;
  m_ptMin = other.m_ptMin;
  m_ptMax = other.m_ptMax;
  for (int i = 0; i < other.GetPartSize(); ++i) AddPart(other.GetPart(i));
  return *this;
}

CComplexPt3D::~CComplexPt3D() { Clean(); }

void CComplexPt3D::Clean() {
  FreeParts(m_arrParts);
  m_nType = 0;
  m_ptMin = {0, 0};
  m_ptMax = {0, 0};
}

int CComplexPt3D::AddPart(const CVArray<_VPoint3>* points) {
  if (!points) return 0;
  CVArray<_VPoint3>* part = VNEW(CVArray<_VPoint3>);
  if (!part) return 0;
  // The part is a copy, so the caller keeps its own array and may change it afterwards.
  part->Copy(*points);
  m_arrParts.Add(part);
  return 1;
}

}  // namespace _kestu_vi
