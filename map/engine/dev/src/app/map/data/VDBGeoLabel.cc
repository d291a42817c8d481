/*
 * Reads, copies, joins and thins the label objects of a map unit, and fills traffic-event labels
 * from JSON. Line labels are read in two stages: Read takes the text and remembers where the piece
 * table lies in the unit's bytes, and ResolvePieces later follows that table to build the pieces.
 * Joined labels collect borrowed pieces with their unit identities, and Build turns them into one
 * owned list of world points. Assignment copies owned blocks, so two labels do not free the same
 * memory.
 */
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"

using _kestu_vi::CVMem;
using _kestu_vi::CVMemBuffer;
using _kestu_vi::CVString;

namespace _kestu_framework {

// The field need not end in a zero unit: a full one gives kVLableTextUnits.
int LabelTextLength(const unsigned short* field) {
  if (!field) return 0;
  int n = 0;
  while (n < kVLableTextUnits && field[n]) ++n;
  return n;
}

bool LabelTextEqual(const unsigned short* a, const unsigned short* b) {
  if (!a || !b) return a == b;
  for (int i = 0; i < kVLableTextUnits; ++i) {
    if (a[i] != b[i]) return false;
    // Units after the first zero are not compared, so leftovers behind the text do not matter. Two
    // null fields count as equal.
    if (!a[i]) return true;
  }
  return true;
}

// Point label --------------------------------------------------------------

void CKVDBGeoMPointLable::Reset() {
  m_nX = m_nY = 0;
  m_nKeyA = m_nKeyB = 0;
  m_nRank = 0;
  // 0xFF stands for no priority given; Read replaces it with 0 to 7 when the record has one.
  m_cPriority = 0xFF;
  m_nValue = 0;
  m_nLabelVersion = 1000;
  std::memset(m_wszText, 0, sizeof m_wszText);
}

CKVDBGeoMPointLable& CKVDBGeoMPointLable::operator=(const CKVDBGeoMPointLable& o) {
  if (this == &o) return *this;
  CopyBase(o);
  m_nX = o.m_nX;
  m_nY = o.m_nY;
  m_nStyle = o.m_nStyle;
  m_nKeyB = o.m_nKeyB;
  m_nKeyA = o.m_nKeyA;
  m_nRank = o.m_nRank;
  m_cPriority = o.m_cPriority;
  m_nValue = o.m_nValue;
  m_nLabelVersion = o.m_nLabelVersion;
  std::memcpy(m_wszText, o.m_wszText, sizeof m_wszText);
  return *this;
}

uint32_t CKVDBGeoMPointLable::Read(const unsigned char* rec, uint32_t len, int version) {
  if (!rec || len == 0) return 0;
  Reset();
  if (len <= 8) return 0;
  // The point part must take 9 bytes, since the fields below are read at fixed offsets after it.
  // Byte 19 holds the priorities and the text starts at 20, hence the least length.
  if (ReadPoint(rec, len) != 9 || version != 1000 || len < 20) {
    Reset();
    return 0;
  }
  m_nKeyA = VReadU32(rec + 9);
  m_nKeyB = VReadU32(rec + 13);
  m_nRank = VReadU16(rec + 17);
  // One byte holds a priority for quality 1 in its low half and one for other qualities in its
  // high half; bit 8 of the half says that it is present. With 0xB2, quality 1 reads 2 and leaves
  // 0xFF, while quality 2 reads 0xB and gets priority 3.
  unsigned nibble = GetImageQuality() == 1 ? rec[19] & 0x0F : rec[19] >> 4;
  if (nibble & 8) m_cPriority = static_cast<uint8_t>(nibble & 7);
  m_nLabelVersion = 1000;
  // A text of 46 bytes or more keeps 22 units and a zero unit; a shorter
  // one is copied whole.
  uint32_t text = len - 20;
  // A record of 30 bytes has 10 bytes of text, or 5 units. Reset has zeroed the array, so the
  // units after a short text are zero.
  std::memcpy(m_wszText, rec + 20, text >= 46 ? 44 : text);
  return len;
}

// Line labels --------------------------------------------------------------

template <class PIECE, uint16_t TYPE>
void CKVDBGeoLineLableT<PIECE, TYPE>::Clear() {
  std::memset(m_wszText, 0, sizeof m_wszText);
  m_cPieceCount = 0;
  m_nTableSize = 0;
  m_pTable = nullptr;
  // The list points into the piece block, so it is emptied before the block is deleted.
  m_arrPieces.SetSize(0, 16);
  _kestu_vi::VDelete(m_pPieceBlock);
  m_pPieceBlock = nullptr;
}

template <class PIECE, uint16_t TYPE>
CKVDBGeoLineLableT<PIECE, TYPE>& CKVDBGeoLineLableT<PIECE, TYPE>::operator=(const CKVDBGeoLineLableT& o) {
  if (this == &o) return *this;
  Clear();
  CopyBase(o);
  std::memcpy(m_wszText, o.m_wszText, sizeof m_wszText);
  m_nInfo = o.m_nInfo;
  m_cPieceCount = o.m_cPieceCount;
  m_cReserved2 = o.m_cReserved2;
  // The table pointer is copied as it is: it points into the unit's bytes, which neither label
  // owns, so it can be followed only while that buffer lives.
  m_pTable = o.m_pTable;
  m_nTableSize = o.m_nTableSize;
  int n = o.m_arrPieces.GetSize();
  if (n > 0) {
    // Pieces are copied into a block of the label's own, and the list points there, not at the
    // source's pieces. If the block cannot be made or a source piece is null, the label ends up
    // cleared.
    m_pPieceBlock = _kestu_vi::VNewArray<PIECE>(n, __FILE__, __LINE__);
    if (!m_pPieceBlock) {
      Clear();
      return *this;
    }
    for (int i = 0; i < n; ++i) {
      if (!o.m_arrPieces[i]) {
        Clear();
        return *this;
      }
      m_pPieceBlock[i] = *o.m_arrPieces[i];
      m_arrPieces.Add(&m_pPieceBlock[i]);
    }
  }
  return *this;
}

template <class PIECE, uint16_t TYPE>
uint32_t CKVDBGeoLineLableT<PIECE, TYPE>::Read(const unsigned char* rec, uint32_t len, int) {
  if (!rec || len == 0) return 0;
  Clear();
  if (len <= 3) return 0;
  m_cLevelMask = rec[0];
  m_nInfo = VReadU16(rec + 1);
  // The count is a signed byte, so values from 0x80 up are negative and refused below.
  int n = static_cast<int8_t>(rec[3]);
  m_cPieceCount = static_cast<int8_t>(n);
  // This check also keeps the subtraction for the text length from wrapping below zero.
  if (n < 0 || 4u + 6u * static_cast<uint32_t>(n) > len) {
    Clear();
    return 0;
  }
  // The text has no stored length; it is what remains between the 4-byte head and the table at the
  // end. A record of 40 bytes with 2 pieces has 40 - 12 - 4 = 24 bytes of text, and its table
  // starts at byte 28.
  uint32_t text = len - 6 * static_cast<uint32_t>(n) - 4;
  std::memcpy(m_wszText, rec + 4, text <= 46 ? text : 46);
  m_pTable = rec + 4 + text;
  m_nTableSize = 6 * static_cast<uint32_t>(n);
  return len;
}

template <class PIECE, uint16_t TYPE>
uint32_t CKVDBGeoLineLableT<PIECE, TYPE>::ResolvePieces(const unsigned char* unit, uint32_t unitLength) {
  // A label that already has pieces, or has no table left to follow, is left as it is, so a
  // repeated call does nothing.
  if (!unit || unitLength == 0 || m_arrPieces.GetSize() > 0 || m_cPieceCount < 1 || !m_pTable ||
      m_nTableSize == 0)
    return 0;
  int n = m_cPieceCount;
  _kestu_vi::VDelete(m_pPieceBlock);
  m_pPieceBlock = _kestu_vi::VNewArray<PIECE>(n, __FILE__, __LINE__);
  if (!m_pPieceBlock) {
    Clear();
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    // A table entry is a 32-bit offset from the start of the unit followed by a 16-bit size.
    uint32_t offset = VReadU32(m_pTable + 6 * i);
    uint32_t size = VReadU16(m_pTable + 6 * i + 4);
    // The size is compared with the room left after the offset, as offset + size could wrap past
    // 32 bits. ReadPiece must use the piece's bytes exactly.
    if (offset > unitLength || size > unitLength - offset ||
        m_pPieceBlock[i].ReadPiece(unit + offset, size) != size) {
      // One bad piece clears the whole label, its text and count included, not just the pieces
      // read so far.
      Clear();
      return 0;
    }
    m_arrPieces.Add(&m_pPieceBlock[i]);
  }
  // The pieces no longer need the unit's bytes, so the pointer is dropped before that buffer can
  // go away.
  m_pTable = nullptr;
  m_nTableSize = 0;
  return unitLength;
}

template <class PIECE, uint16_t TYPE>
int CKVDBGeoLineLableT<PIECE, TYPE>::Simplify(int32_t tol2, CVMemBuffer* scratch) {
  for (int i = m_arrPieces.GetSize() - 1; i >= 0; --i)
    if (m_arrPieces[i]) m_arrPieces[i]->Simplify(tol2, scratch);
  return 1;
}

// The member templates are defined in this source file, so the two instances are made here for
// other sources to link with.
template class CKVDBGeoLineLableT<CKVDBGeoBArc, kVGeoArcLable>;
template class CKVDBGeoLineLableT<CKVDBGeoBArc3D, kVGeoArc3DLable>;

// Joined line label --------------------------------------------------------

void CKVDBGeoMArcLable::Clear() {
  // The points are owned and freed; the pieces and identities are borrowed, so their lists are
  // just emptied.
  CVMem::Deallocate(m_pPoints);
  m_pPoints = nullptr;
  m_nPointCount = 0;
  m_nByteSize = 0;
  m_arrPieces.SetSize(0, 16);
  m_arrIds.SetSize(0, 16);
}

CKVDBGeoMArcLable& CKVDBGeoMArcLable::operator=(const CKVDBGeoMArcLable& o) {
  if (this == &o) return *this;
  Clear();
  CopyBase(o);
  std::memcpy(m_wszText, o.m_wszText, sizeof m_wszText);
  m_pPoints = VDupBlock(o.m_pPoints, 12u * o.m_nPointCount);
  // The counts are set only when the block was copied; otherwise they keep the 0 from Clear and do
  // not describe points that are absent.
  if (m_pPoints) {
    m_nPointCount = o.m_nPointCount;
    m_nByteSize = o.m_nByteSize;
  }
  m_arrPieces.Copy(o.m_arrPieces);
  m_arrIds.Copy(o.m_arrIds);
  return *this;
}

int CKVDBGeoMArcLable::AddPiece(const CKVDBID* id, CKVDBGeoObj* piece) {
  if (!id || !piece) return 0;
  // The two lists run in parallel, entry i of one belonging to entry i of the other. Both hold
  // pointers, so piece and identity must live until Build has run.
  m_arrPieces.Add(piece);
  m_arrIds.Add(id);
  return 1;
}

namespace {

// Points of a line or 3D line piece; 0 for other objects.
uint32_t PiecePoints(const CKVDBGeoObj* piece, const _VPoint3U16** points) {
  // The type field decides the cast, so it must match the object's real class.
  if (piece->m_nType == kVGeoArc) {
    auto* a = static_cast<const CKVDBGeoBArc*>(piece);
    *points = a->m_pPoints;
    return a->m_pPoints ? a->GetPointCount() : 0;
  }
  if (piece->m_nType == kVGeoArc3D) {
    auto* a = static_cast<const CKVDBGeoBArc3D*>(piece);
    *points = a->m_pPoints;
    return a->m_pPoints ? a->GetPointCount() : 0;
  }
  return 0;
}

// Single-precision world coordinate, truncated toward zero to signed 32
// bits and kept as its two's-complement word: the world square is centred
// on 0, so half of it lies at negative coordinates.
uint32_t WorldWord(int32_t origin, float scale, uint16_t v) {
  // With origin -1000, scale 0.5 and v 3 the sum is -998.5, which truncates to -998 and is kept as
  // 0xFFFFFC1A.
  float f = static_cast<float>(origin) + scale * static_cast<float>(v);
  int32_t w = 0;
  // The limits are tested before the cast, which is undefined outside the 32-bit range. NaN fails
  // all three tests and leaves 0.
  if (f >= 2147483647.0f) w = INT32_MAX;
  else if (f <= -2147483648.0f) w = INT32_MIN;
  else if (f == f) w = static_cast<int32_t>(f);
  return static_cast<uint32_t>(w);
}

}  // namespace

// Works in two passes: the first counts the points to size the block, the second converts them to
// world coordinates. It answers 0, with the old points and the pieces kept, when there are no
// pieces, the lists differ in length or memory runs out.
int CKVDBGeoMArcLable::Build() {
  int k = m_arrPieces.GetSize();
  if (k < 1 || k != m_arrIds.GetSize()) return 0;
  uint64_t total = 0;
  for (int i = 0; i < k; ++i) {
    const _VPoint3U16* pts = nullptr;
    uint32_t n = m_arrPieces[i] ? PiecePoints(m_arrPieces[i], &pts) : 0;
    if (n == 0) continue;
    // Neighbouring pieces share their joint, so each piece after the first adds one point less: 5,
    // 4 and 3 points give 5 + 3 + 2 = 10.
    total += total == 0 ? n : n - 1;
  }
  // The point count is a 16-bit field; points past the limit are cut off by the bounds on the
  // loops below.
  if (total > 0xFFFF) total = 0xFFFF;
  _VPoint3U32* out = nullptr;
  if (total > 0) {
    out = static_cast<_VPoint3U32*>(CVMem::Allocate(static_cast<uint32_t>(total) * 12, __FILE__, __LINE__));
    if (!out) return 0;
  }
  uint32_t at = 0;  // points written
  for (int i = 0; i < k && at < total; ++i) {
    const _VPoint3U16* pts = nullptr;
    const CKVDBID* id = m_arrIds[i];
    uint32_t n = m_arrPieces[i] && id ? PiecePoints(m_arrPieces[i], &pts) : 0;
    if (n == 0) continue;
    // World coordinates are in units of level 18, so one unit of data level 16 spans 4 of them.
    float scale = static_cast<float>(std::ldexp(1.0, 18 - id->m_cDataLevel));
    if (at > 0) --at;  // the first point replaces the previous piece's last
    for (uint32_t j = 0; j < n && at < total; ++j, ++at)
      out[at] = {WorldWord(id->m_rcBound.left, scale, pts[j].x), WorldWord(id->m_rcBound.bottom, scale, pts[j].y), 0};
  }
  CVMem::Deallocate(m_pPoints);
  m_pPoints = out;
  // The count comes from the points written, not from the estimate, which can be higher when a
  // piece has no identity.
  m_nPointCount = static_cast<uint16_t>(at);
  m_nByteSize = 12 * at;
  m_arrPieces.SetSize(0, 16);
  m_arrIds.SetSize(0, 16);
  return 1;
}

int CKVDBGeoMArcLable::Simplify(int32_t tol2, CVMemBuffer* scratch) {
  // Size and count must agree for the 12-byte layout to be recognised: 10 points take 120 bytes,
  // and 120 / 8 is 15, not 10, so the stride becomes 12. Both are rewritten together, while the
  // block keeps its allocated size.
  return DPSimplifier().Simplify32(m_pPoints, &m_nByteSize, &m_nPointCount, tol2, scratch);
}

// Traffic-event label ------------------------------------------------------

void CKVDBGeoMEventLable::ReleasePath() {
  CVMem::Deallocate(m_pPath);
  m_pPath = nullptr;
  m_nPathCount = 0;
}

CKVDBGeoMEventLable& CKVDBGeoMEventLable::operator=(const CKVDBGeoMEventLable& o) {
  if (this == &o) return *this;
  ReleasePath();
  CopyBase(o);
  m_nCityCode = o.m_nCityCode;
  m_nTime = o.m_nTime;
  m_strTitle = o.m_strTitle;
  m_strDesc = o.m_strDesc;
  m_nX = o.m_nX;
  m_nY = o.m_nY;
  m_nValue = o.m_nValue;
  m_pPath = VDupBlock(o.m_pPath, 8u * o.m_nPathCount);
  // ReleasePath has set the count to 0, and it stays so when there is no path or the copy fails.
  if (m_pPath) m_nPathCount = o.m_nPathCount;
  m_nEventType = o.m_nEventType;
  m_nStyle = o.m_nStyle;
  m_nStartTime = o.m_nStartTime;
  m_nEndTime = o.m_nEndTime;
  std::memcpy(m_szId, o.m_szId, sizeof m_szId);
  return *this;
}

namespace {

// A decimal integer at the start of the text (optional sign), saturated.
int32_t DecimalInt(const char* s) {
  // Text without leading digits gives 0. The value is read as 64 bits wide so that the clamps
  // below can see what lies outside 32 bits.
  long long v = std::strtoll(s, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rounded half away from zero, saturated at the 32-bit range.
int32_t RoundHalfAway(double d) {
  if (d != d) return 0;
  // The cast below truncates toward zero, so the half is added away from zero: 2.5 becomes 3 and
  // -2.5 becomes -3.
  d = d >= 0 ? d + 0.5 : d - 0.5;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// "kind|x,y": 1 with kind and the two texts split off, 0 when a separator is
// missing or the kind is longer than 31 characters.
bool SplitGeo(const char* geo, char kind[32], const char** x, char** y, char* scratch, size_t scratchSize) {
  // From "1|12.5,7" come kind "1", x "12.5" and y "7". The x text is copied to the scratch buffer
  // to end it at the comma; y already ends with the source string and points into it, so that
  // string must outlive its use.
  const char* bar = std::strchr(geo, '|');
  if (!bar || bar - geo > 31) return false;
  std::memcpy(kind, geo, static_cast<size_t>(bar - geo));
  kind[bar - geo] = 0;
  const char* comma = std::strchr(bar + 1, ',');
  if (!comma) return false;
  size_t xl = static_cast<size_t>(comma - (bar + 1));
  if (xl + 1 > scratchSize) return false;
  std::memcpy(scratch, bar + 1, xl);
  scratch[xl] = 0;
  *x = scratch;
  *y = const_cast<char*>(comma + 1);
  return true;
}

}  // namespace

// Answers 0, or -1 with an error code: 3 for a missing or mistyped field, 102 when the id cannot
// be made. Fields are stored as they are read, so a failed call can leave the label partly filled.
// The city code and m_nValue must be set beforehand, since the id is built from them too.
int CKVDBGeoMEventLable::ReadJson(const VJsonItem* item, int* error) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return -1;
  };
  if (!item || item->type != VJson_Object) return fail(3);
  const VJsonItem* title = VJsonGetObjectItem(item, "title");
  if (!title || title->type != VJson_String || !title->valuestring) return fail(3);
  m_strTitle = title->valuestring;
  const VJsonItem* des = VJsonGetObjectItem(item, "des");
  if (!des || des->type != VJson_String || !des->valuestring) return fail(3);
  m_strDesc = des->valuestring;
  const VJsonItem* geo = VJsonGetObjectItem(item, "geo");
  if (!geo || geo->type != VJson_String || !geo->valuestring) return fail(3);
  {
    char kind[32];
    const char* x = nullptr;
    char* y = nullptr;
    // The whole geo text and its zero fit in this size, so the x part does as well.
    size_t room = std::strlen(geo->valuestring) + 1;
    char* xs = static_cast<char*>(CVMem::Allocate(static_cast<unsigned int>(room), __FILE__, __LINE__));
    if (!xs) return fail(3);
    bool ok = SplitGeo(geo->valuestring, kind, &x, &y, xs, room);
    // Another kind is accepted too, but leaves the position as it was.
    if (ok && DecimalInt(kind) == 1) {
      m_nX = RoundHalfAway(std::strtod(x, nullptr));
      m_nY = RoundHalfAway(std::strtod(y, nullptr));
    }
    // Freed before the result is checked, so that both outcomes release it.
    CVMem::Deallocate(xs);
    if (!ok) return fail(3);
  }
  const VJsonItem* type = VJsonGetObjectItem(item, "type");
  if (!type || type->type != VJson_String || !type->valuestring) return fail(3);
  m_nEventType = DecimalInt(type->valuestring);
  const char* numbers[] = {"style", "starttime", "endtime"};
  // Names and targets are paired by index, so the two arrays must keep the same order. Unlike
  // "type", these must be JSON numbers.
  uint32_t* fields[] = {&m_nStyle, &m_nStartTime, &m_nEndTime};
  for (int i = 0; i < 3; ++i) {
    const VJsonItem* v = VJsonGetObjectItem(item, numbers[i]);
    if (!v || v->type != VJson_Number) return fail(3);
    *fields[i] = static_cast<uint32_t>(v->valueint);
  }

  CVString text;
  // The id is a digest over the fields, so the same content in the same city gives the same id,
  // and the order and format here are part of it.
  text.Format("%d,%d,%d,%d,%d,%d,%d", m_nX, m_nY, static_cast<int>(m_nValue), m_nEventType,
              static_cast<int>(m_nStyle), static_cast<int>(m_nStartTime), static_cast<int>(m_nEndTime));
  text += m_strTitle;
  text += m_strDesc;
  int units = text.GetLength();
  auto* bytes = static_cast<unsigned char*>(CVMem::Allocate(static_cast<unsigned int>(units) * 2 + 1, __FILE__, __LINE__));
  if (!bytes) return fail(102);
  for (int i = 0; i < units; ++i) {
    // The low byte goes first whatever the machine's byte order, so 'A' becomes 41 00 and the
    // digest does not depend on the platform.
    bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
  char digest[33] = {};
  _kestu_vi::MD5().DigestHex(digest, bytes, static_cast<unsigned int>(units) * 2);
  CVMem::Deallocate(bytes);
  if (std::strlen(digest) != 32) return fail(102);
  char prefix[16];
  // A 32-bit number has at most 10 digits, so with the underscore and the zero it fits in 16
  // bytes.
  int p = std::snprintf(prefix, sizeof prefix, "%u_", m_nCityCode);
  std::memcpy(m_szId, prefix, static_cast<size_t>(p));
  // Prefix and digest together fill 32 bytes, and the last is then replaced by the zero. City code
  // 131 gives "131_" and the first 27 digest characters, 31 in all.
  std::memcpy(m_szId + p, digest, static_cast<size_t>(32 - p));
  m_szId[31] = 0;
  return 0;
}

}  // namespace _kestu_framework
