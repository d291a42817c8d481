/*
 * Turns unaligned little-endian records into point arrays or decoded pixels that the objects own,
 * and copies, thins and frees them. The point readers release the old block, decode into a fresh
 * one and set the counts last, so a failed allocation leaves a null block with counts of 0.
 * Assignment works the same way from another object. The extruded area takes its height first and
 * leaves the ring to the flat area's reader, while Simplify hands the block, byte size and count
 * to DPSimplifier.
 */
#include "map/engine/dev/src/app/map/data/VDBGeoObj.h"

#include <cstring>

#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

using _kestu_vi::CVMem;
using _kestu_vi::CVMemBuffer;

namespace _kestu_framework {

namespace {

// The points come back unset. Null also answers a count of 0, so callers sort out the empty case
// before they take null for lack of memory.
_VPoint3U16* AllocPoints(uint32_t count) {
  if (count == 0) return nullptr;
  return static_cast<_VPoint3U16*>(CVMem::Allocate(count * 6, __FILE__, __LINE__));
}

// A fresh copy of `count` points (null for none or when memory is short).
_VPoint3U16* CopyPoints(const _VPoint3U16* src, uint32_t count) { return VDupBlock(src, count * 6); }

// Thins points held with a 32-bit count field.
int SimplifyPoints(_VPoint3U16* pts, uint32_t* size, uint32_t* count, int32_t tol2, CVMemBuffer* scratch) {
  // Simplify16 works on a 16-bit count, so a longer line is left as it is rather than cut: 65536
  // would turn into 0.
  if (*count > 0xFFFF) return 0;
  uint16_t c = static_cast<uint16_t>(*count);
  int r = DPSimplifier().Simplify16(pts, size, &c, tol2, scratch);
  *count = c;
  return r;
}

}  // namespace

// The level mask changes only when the record is long enough. The casts keep the bit pattern, so
// the bytes FF FF FF FF give -1.
uint32_t CKVDBGeoMPoint::ReadPoint(const unsigned char* rec, uint32_t len) {
  if (!rec || len <= 8) {
    m_nX = m_nY = 0;
    return 0;
  }
  m_cLevelMask = rec[0];
  m_nX = static_cast<int32_t>(VReadU32(rec + 1));
  m_nY = static_cast<int32_t>(VReadU32(rec + 5));
  return 9;
}

// Line ---------------------------------------------------------------------

void CKVDBGeoBArc::Release() {
  CVMem::Deallocate(m_pPoints);
  m_pPoints = nullptr;
  m_nValue = m_nPointCount = m_nByteSize = 0;
}

CKVDBGeoBArc& CKVDBGeoBArc::operator=(const CKVDBGeoBArc& o) {
  // Without this test, self-assignment would free the points it is about to copy.
  if (this == &o) return *this;
  Release();
  CopyBase(o);
  m_nValue = o.m_nValue;
  m_pPoints = CopyPoints(o.m_pPoints, o.m_nPointCount);
  if (m_pPoints) {
    m_nPointCount = o.m_nPointCount;
    m_nByteSize = o.m_nByteSize;
  }
  return *this;
}

uint32_t CKVDBGeoBArc::Read(const unsigned char* rec, uint32_t len, int) {
  if (!rec || len == 0) return 0;
  Release();
  m_cLevelMask = rec[0];
  // Bytes behind the last whole pair are ignored: length 12 gives n = 2 and the answer 9. A lone
  // mask byte reads as a line of no points and answers 1.
  uint32_t n = (len - 1) / 4;
  if (n > 0) {
    m_pPoints = AllocPoints(n);
    if (!m_pPoints) return 0;
    for (uint32_t i = 0; i < n; ++i)
      m_pPoints[i] = {VReadU16(rec + 1 + 4 * i), VReadU16(rec + 3 + 4 * i), 0};
  }
  m_nByteSize = 6 * n;
  m_nPointCount = n;
  return 1 + 4 * n;
}

// The level mask keeps its earlier value, as these records carry none.
uint32_t CKVDBGeoBArc::ReadPlain(const unsigned char* rec, uint32_t len) {
  Release();
  if (!rec) return 0;
  uint32_t n = len / 4;
  if (n == 0) return 0;
  m_pPoints = AllocPoints(n);
  if (!m_pPoints) return 0;
  for (uint32_t i = 0; i < n; ++i) m_pPoints[i] = {VReadU16(rec + 4 * i), VReadU16(rec + 2 + 4 * i), 0};
  m_nByteSize = 6 * n;
  m_nPointCount = n;
  return 4 * n;
}

int CKVDBGeoBArc::Simplify(int32_t tol2, CVMemBuffer* scratch) {
  return SimplifyPoints(m_pPoints, &m_nByteSize, &m_nPointCount, tol2, scratch);
}

// 3D line ------------------------------------------------------------------

void CKVDBGeoBArc3D::Release() {
  CVMem::Deallocate(m_pPoints);
  m_pPoints = nullptr;
  m_nPointCount = m_nByteSize = 0;
}

CKVDBGeoBArc3D& CKVDBGeoBArc3D::operator=(const CKVDBGeoBArc3D& o) {
  if (this == &o) return *this;
  Release();
  CopyBase(o);
  // The byte size need not be a multiple of 6 (it is the record's).
  m_pPoints = CopyPoints(o.m_pPoints, (o.m_nByteSize + 5) / 6);
  if (m_pPoints) {
    m_nPointCount = o.m_nPointCount;
    m_nByteSize = o.m_nByteSize;
  }
  return *this;
}

uint32_t CKVDBGeoBArc3D::ReadPoints(const unsigned char* rec, uint32_t len, bool keepZ) {
  if (!rec || len == 0) return 0;
  Release();
  m_cLevelMask = rec[0];
  uint32_t bytes = len - 1;
  if (bytes > 0) {
    // Rounded up so that a broken last triple still fits: length 15 leaves 14 bytes, room for 3
    // points (18 bytes) and a point count of 2. The memset zeroes the 4 bytes the record does not
    // fill.
    uint32_t room = (bytes + 5) / 6;
    m_pPoints = AllocPoints(room);
    if (!m_pPoints) return 0;
    std::memset(m_pPoints, 0, room * 6);
    // Copies the coordinates as they lie in the record, which relies on a little-endian host,
    // unlike the VReadU16 readers.
    std::memcpy(m_pPoints, rec + 1, bytes);
  }
  m_nByteSize = bytes;
  m_nPointCount = bytes / 6;
  if (!keepZ)
    for (uint32_t i = 0; i < m_nPointCount; ++i) m_pPoints[i].z = 0;
  return len;
}

int CKVDBGeoBArc3D::Simplify(int32_t tol2, CVMemBuffer* scratch) {
  return SimplifyPoints(m_pPoints, &m_nByteSize, &m_nPointCount, tol2, scratch);
}

// Areas --------------------------------------------------------------------

void CKVDBGeoBRegion2D::Release() {
  CVMem::Deallocate(m_pPoints);
  m_pPoints = nullptr;
  m_nPointCount = 0;
  m_nByteSize = 0;
}

CKVDBGeoBRegion2D& CKVDBGeoBRegion2D::operator=(const CKVDBGeoBRegion2D& o) {
  if (this == &o) return *this;
  Release();
  CopyBase(o);
  m_nHeight = o.m_nHeight;
  m_pPoints = CopyPoints(o.m_pPoints, o.m_nPointCount);
  if (m_pPoints) {
    m_nPointCount = o.m_nPointCount;
    m_nByteSize = o.m_nByteSize;
  }
  return *this;
}

uint32_t CKVDBGeoBRegion2D::Read(const unsigned char* rec, uint32_t len, int) {
  if (!rec || len == 0) return 0;
  Release();
  m_cLevelMask = rec[0];
  uint32_t n = (len - 1) / 4;
  // A record holds at most 16383 points (its size is 16-bit); the closing
  // point makes one more.
  if (n == 0) return 1;
  // Leaves space for the closing point in the 16-bit count: 65534 + 1 is still 65535.
  if (n > 0xFFFE) return 0;
  m_pPoints = AllocPoints(n + 1);
  if (!m_pPoints) return 0;
  for (uint32_t i = 0; i < n; ++i)
    m_pPoints[i] = {VReadU16(rec + 1 + 4 * i), VReadU16(rec + 3 + 4 * i), m_nHeight};
  m_nByteSize = 6 * n;
  m_nPointCount = static_cast<uint16_t>(n);
  // Four distinct corners (length 17) become 5 points and 30 bytes, yet the answer stays 17
  // because the added point is not in the record. A ring already closed leaves the spare slot
  // uncounted.
  if (m_pPoints[0].x != m_pPoints[n - 1].x || m_pPoints[0].y != m_pPoints[n - 1].y) {
    m_pPoints[n] = m_pPoints[0];
    m_nByteSize += 6;
    m_nPointCount = static_cast<uint16_t>(n + 1);
  }
  return 1 + 4 * n;
}

int CKVDBGeoBRegion2D::Simplify(int32_t tol2, CVMemBuffer* scratch) {
  return DPSimplifier().Simplify16(m_pPoints, &m_nByteSize, &m_nPointCount, tol2, scratch);
}

uint32_t CKVDBGeoBRegion3D::Read(const unsigned char* rec, uint32_t len, int version) {
  if (!rec || len == 0) return 0;
  Release();
  if (len > 1) {
    // Must come before the area reader, which writes the height into every z; Release leaves it
    // alone.
    m_nHeight = VReadU16(rec);
    // The area has to use up the rest exactly: length 11 passes with 2 points, but length 12
    // leaves one byte over and fails.
    if (CKVDBGeoBRegion2D::Read(rec + 2, len - 2, version) == len - 2) return len;
  }
  Release();
  return 0;
}

// Image --------------------------------------------------------------------

void CKVDBGeoImage::Clear() {
  CVMem::Deallocate(m_pPixels);
  m_pPixels = nullptr;
  m_nValue1 = m_nValue2 = 0;
  m_nImageInfo = m_nPixelBytes = m_nWidth = m_nHeight = m_nBitsPerPixel = 0;
  m_strName.Empty();
}

CKVDBGeoImage& CKVDBGeoImage::operator=(const CKVDBGeoImage& o) {
  if (this == &o) return *this;
  Clear();
  CopyBase(o);
  m_nValue1 = o.m_nValue1;
  m_nValue2 = o.m_nValue2;
  m_nImageInfo = o.m_nImageInfo;
  m_nWidth = o.m_nWidth;
  m_nHeight = o.m_nHeight;
  m_nBitsPerPixel = o.m_nBitsPerPixel;
  m_strName = o.m_strName;
  m_pPixels = VDupBlock(o.m_pPixels, o.m_nPixelBytes);
  // The dimensions are copied even when the pixel block is not, so test the pixels, not the width.
  if (m_pPixels) m_nPixelBytes = o.m_nPixelBytes;
  return *this;
}

uint32_t CKVDBGeoImage::Read(const unsigned char* rec, uint32_t len, int) {
  if (!rec || len == 0) return 0;
  Clear();
  if (len <= 8) return 0;
  m_cLevelMask = rec[0];
  m_nValue1 = VReadU16(rec + 1);
  m_nValue2 = VReadU16(rec + 3);
  m_nImageInfo = VReadU32(rec + 5);
  uint32_t png = m_nImageInfo >> 4;
  // The length is at least 9 here, so the subtraction cannot wrap. An info of 0x640 means 100 PNG
  // bytes and needs a record of 109.
  if (len - 9 < png) {
    Clear();
    return 0;
  }
  // Goes in as the PNG length and is kept afterwards as the size of the decoded pixels.
  unsigned int bytes = png;
  int w = 0, h = 0, depth = 0;
  unsigned char* pixels = png ? DecodePngFromMemory(rec + 9, &bytes, &w, &h, &depth) : nullptr;
  if (!pixels) {
    Clear();
    return 0;
  }
  m_pPixels = pixels;
  m_nPixelBytes = bytes;
  m_nWidth = static_cast<uint32_t>(w);
  m_nHeight = static_cast<uint32_t>(h);
  m_nBitsPerPixel = static_cast<uint32_t>(depth);
  return 9 + png;
}

// The object keeps ownership: the pointer is good only until the next Read, SetImage, Clear or
// assignment.
unsigned char* CKVDBGeoImage::GetImageData(uint32_t* width, uint32_t* height, uint32_t* bits) const {
  if (!width || !height || !bits) return nullptr;
  *width = m_nWidth;
  *height = m_nHeight;
  *bits = m_nBitsPerPixel;
  return m_pPixels;
}

int CKVDBGeoImage::SetImage(unsigned char* pixels, uint32_t bytes, uint32_t width, uint32_t height, uint32_t bits) {
  if (!pixels || bytes == 0) return 0;
  // Frees the current pixels, so the new block must not be the one already held. It also empties
  // the name and zeroes both values and the info, so set those after this call.
  Clear();
  m_pPixels = pixels;
  m_nPixelBytes = bytes;
  m_nWidth = width;
  m_nHeight = height;
  m_nBitsPerPixel = bits;
  return 1;
}

}  // namespace _kestu_framework
