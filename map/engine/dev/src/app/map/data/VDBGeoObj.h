// Geometric objects of map data units: lines, 3D lines, areas, extruded
// areas and images. Each reads its own record (little-endian, unaligned),
// copies itself deeply and thins its points. Readers answer the bytes they
// consumed, 0 on failure, and then leave the object empty. Not thread-safe.
#pragma once

#include <cstdint>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

// Object type codes (also the types of layers and sets).
enum : uint16_t {
  kVGeoPointLable = 3,
  kVGeoArc = 4,
  kVGeoArcLable = 5,
  kVGeoMergedArcLable = 6,
  kVGeoRegion2D = 7,
  kVGeoRegion3D = 8,
  kVGeoImage = 9,
  kVGeoEventLable = 10,
  kVGeoArc3D = 12,
  kVGeoArc3DLable = 13,
};

// A point of a unit: three unsigned 16-bit unit coordinates.
struct _VPoint3U16 {
  uint16_t x;
  uint16_t y;
  uint16_t z;
};
static_assert(sizeof(_VPoint3U16) == 6);

class CKVDBGeoObj : public CKVDBBase {
 public:
  explicit CKVDBGeoObj(uint16_t type) : m_nType(type) {}
  ~CKVDBGeoObj() override = default;

  // Reads one record; answers the bytes consumed, 0 on failure.
  virtual uint32_t Read(const unsigned char* record, uint32_t length, int version) = 0;
  // Thins the points with the squared tolerance; 1 when a thinning pass ran.
  virtual int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) { return 0; }

  uint16_t m_nType;
  uint8_t m_cLevelMask = 0xFF;
  uint8_t m_cReserved = 0;

 protected:
  void CopyBase(const CKVDBGeoObj& o) {
    m_nType = o.m_nType;
    m_cLevelMask = o.m_cLevelMask;
    m_cReserved = o.m_cReserved;
  }
};

// Base of the point label: a position in unit coordinates.
class CKVDBGeoMPoint : public CKVDBGeoObj {
 public:
  explicit CKVDBGeoMPoint(uint16_t type) : CKVDBGeoObj(type) {}
  // The point part of a record: level mask, x and y as u32 at 1 and 5.
  // Answers 9, or 0 (position 0) for 8 bytes or less.
  uint32_t ReadPoint(const unsigned char* record, uint32_t length);

  int32_t m_nX = 0;
  int32_t m_nY = 0;
};

// Line (type 4): record = level mask, then (x, y) u16 pairs.
class CKVDBGeoBArc : public CKVDBGeoObj {
 public:
  CKVDBGeoBArc() : CKVDBGeoObj(kVGeoArc) {}
  CKVDBGeoBArc(const CKVDBGeoBArc& o) : CKVDBGeoObj(kVGeoArc) { *this = o; }
  ~CKVDBGeoBArc() override { Release(); }
  CKVDBGeoBArc& operator=(const CKVDBGeoBArc& o);

  // Answers 1 + 4n for n whole points (less than a length that is not 1 + 4n).
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;
  // The reader of line-label pieces (the same record).
  uint32_t ReadPiece(const unsigned char* record, uint32_t length) { return Read(record, length, 0); }
  // Records without a level-mask byte: n = length / 4 points from offset 0;
  // answers 4n (0 for no point).
  uint32_t ReadPlain(const unsigned char* record, uint32_t length);
  int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) override;

  uint16_t GetPointCount() const { return static_cast<uint16_t>(m_nPointCount); }
  _VPoint3U16* GetPoints() const { return m_pPoints; }

  uint32_t m_nValue = 0;
  uint32_t m_nPointCount = 0;
  uint32_t m_nByteSize = 0;  // 6 per point
  _VPoint3U16* m_pPoints = nullptr;

 private:
  void Release();
};

// 3D line (type 12): record = level mask, then (x, y, z) u16 triples.
class CKVDBGeoBArc3D : public CKVDBGeoObj {
 public:
  CKVDBGeoBArc3D() : CKVDBGeoObj(kVGeoArc3D) {}
  CKVDBGeoBArc3D(const CKVDBGeoBArc3D& o) : CKVDBGeoObj(kVGeoArc3D) { *this = o; }
  ~CKVDBGeoBArc3D() override { Release(); }
  CKVDBGeoBArc3D& operator=(const CKVDBGeoBArc3D& o);

  // Keeps the bytes behind the mask as they are (size length - 1, (length -
  // 1) / 6 points) with every z set to 0; answers the length.
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override {
    return ReadPoints(record, length, false);
  }
  // The reader of 3D line-label pieces, which keeps z.
  uint32_t ReadPiece(const unsigned char* record, uint32_t length) { return ReadPoints(record, length, true); }
  int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) override;

  uint16_t GetPointCount() const { return static_cast<uint16_t>(m_nPointCount); }
  _VPoint3U16* GetPoints() const { return m_pPoints; }

  uint32_t m_nPointCount = 0;
  uint32_t m_nByteSize = 0;
  _VPoint3U16* m_pPoints = nullptr;

 private:
  uint32_t ReadPoints(const unsigned char* record, uint32_t length, bool keepZ);
  void Release();
};

// Area (type 7): the line record; the ring comes out closed (the last point
// repeats the first), every z the height.
class CKVDBGeoBRegion2D : public CKVDBGeoObj {
 public:
  CKVDBGeoBRegion2D() : CKVDBGeoObj(kVGeoRegion2D) {}
  CKVDBGeoBRegion2D(const CKVDBGeoBRegion2D& o) : CKVDBGeoObj(o.m_nType) { *this = o; }
  ~CKVDBGeoBRegion2D() override { Release(); }
  CKVDBGeoBRegion2D& operator=(const CKVDBGeoBRegion2D& o);

  // Answers 1 + 4n; a record with no whole point (1 to 4 bytes) is an area
  // of no points.
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;
  int Simplify(int32_t tolerance2, _kestu_vi::CVMemBuffer* scratch) override;

  uint16_t GetPointCount() const { return m_nPointCount; }
  _VPoint3U16* GetPoints() const { return m_pPoints; }

  uint16_t m_nHeight = 0;
  uint16_t m_nPointCount = 0;
  uint32_t m_nByteSize = 0;
  _VPoint3U16* m_pPoints = nullptr;

 protected:
  explicit CKVDBGeoBRegion2D(uint16_t type) : CKVDBGeoObj(type) {}
  void Release();
};

// Extruded area (type 8): record = u16 height, then an area record.
class CKVDBGeoBRegion3D : public CKVDBGeoBRegion2D {
 public:
  CKVDBGeoBRegion3D() : CKVDBGeoBRegion2D(kVGeoRegion3D) {}
  CKVDBGeoBRegion3D(const CKVDBGeoBRegion3D& o) : CKVDBGeoBRegion2D(kVGeoRegion3D) { *this = o; }
  CKVDBGeoBRegion3D& operator=(const CKVDBGeoBRegion3D& o) {
    CKVDBGeoBRegion2D::operator=(o);
    return *this;
  }
  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;
};

// Image (type 9): record = level mask, u16 value 1, u16 value 2, u32 info
// (PNG length in its upper 28 bits), the PNG bytes.
class CKVDBGeoImage : public CKVDBGeoObj {
 public:
  CKVDBGeoImage() : CKVDBGeoObj(kVGeoImage) {}
  CKVDBGeoImage(const CKVDBGeoImage& o) : CKVDBGeoObj(kVGeoImage) { *this = o; }
  ~CKVDBGeoImage() override { Clear(); }
  CKVDBGeoImage& operator=(const CKVDBGeoImage& o);

  uint32_t Read(const unsigned char* record, uint32_t length, int version) override;
  // Pixels released, numbers 0, name emptied.
  void Clear();
  // Null when an out pointer is null; else the pixels (rows top first).
  unsigned char* GetImageData(uint32_t* width, uint32_t* height, uint32_t* bitsPerPixel) const;
  // Takes ownership of pixels from CVMem::Allocate; 0 (nothing taken) for
  // null pixels or size 0.
  int SetImage(unsigned char* pixels, uint32_t bytes, uint32_t width, uint32_t height, uint32_t bitsPerPixel);

  uint16_t m_nValue1 = 0;
  uint16_t m_nValue2 = 0;
  uint32_t m_nImageInfo = 0;
  unsigned char* m_pPixels = nullptr;
  uint32_t m_nPixelBytes = 0;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nBitsPerPixel = 0;
  _kestu_vi::CVString m_strName;
};

// A fresh engine block holding the first `bytes` bytes of src; null for
// null src, 0 bytes or no memory.
template <class T>
T* VDupBlock(const T* src, uint32_t bytes) {
  if (!src || bytes == 0) return nullptr;
  void* p = _kestu_vi::CVMem::Allocate(bytes, __FILE__, __LINE__);
  if (p) std::memcpy(p, src, bytes);
  return static_cast<T*>(p);
}

// Little-endian reads of unaligned record fields.
inline uint16_t VReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t VReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace _kestu_framework
