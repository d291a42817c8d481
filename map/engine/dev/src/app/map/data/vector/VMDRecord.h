// The packed unit record shared by the temporary store and the offline city
// files: a 16-byte head {u32 stamp (unused in files), u32 format 1000, u32
// unit length U, u32 packed length C} and C zlib bytes (C < U), or U plain
// bytes when C is 0. Lengths above the answer cap (MAP_HTTP_MAX_ANSWER_BYTES)
// are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"

namespace _kestu_vi {
class CVHttpClient;
class CVHttpEventObserver;
}

namespace _kestu_framework {

class IVHttpClientPoolInterface;

constexpr uint32_t kVMDRecordFormat = 1000;
constexpr size_t kVMDRecordHead = 16;

struct CKVMDRecordHead {
  uint32_t stamp = 0;
  uint32_t format = 0;
  uint32_t unitLength = 0;
  uint32_t packedLength = 0;
  // The bytes that follow the head.
  uint32_t StoredLength() const { return packedLength ? packedLength : unitLength; }
};

inline uint32_t VMDReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void VMDWriteU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Format 1000, U not 0, C either 0 or below U.
inline bool VMDRecordShapeOk(const CKVMDRecordHead& h) {
  return h.format == kVMDRecordFormat && h.unitLength != 0 && (h.packedLength == 0 || h.packedLength < h.unitLength);
}

// Reads the head of n >= 16 bytes; true when its shape is sound and U is
// within the answer cap.
bool VMDReadRecordHead(const unsigned char* p, size_t n, CKVMDRecordHead& head);

// Builds the entity of a record whose StoredLength() bytes are at data:
// inflates into scratch when packed (exactly U bytes), then decodes
// consuming exactly U bytes. Null on any failure.
std::shared_ptr<CKVDBEntiy> VMDDecodeRecord(const CKVMDRecordHead& head, const unsigned char* data,
                                            std::vector<unsigned char>& scratch, const CKVDBID& id);

// An entity carrying id with no layers and its empty mark set.
std::shared_ptr<CKVDBEntiy> VMDEmptyEntity(const CKVDBID& id);

// A client lent by the engine's pool ("kestu_base_httpclientpool_0"); both
// stay null when the pool is not registered.
void VMDBorrowClient(IVHttpClientPoolInterface*& pool, _kestu_vi::CVHttpClient*& client);
// Detaches the observer, gives the client back and releases the pool.
void VMDReturnClient(IVHttpClientPoolInterface*& pool, _kestu_vi::CVHttpClient*& client,
                     _kestu_vi::CVHttpEventObserver* observer);

}  // namespace _kestu_framework
