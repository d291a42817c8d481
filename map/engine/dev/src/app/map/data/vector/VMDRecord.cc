/*
 * Checks and decodes packed unit records, and borrows and returns pooled HTTP clients. A reader
 * passes the first 16 bytes through VMDReadRecordHead and goes on to VMDDecodeRecord only when
 * that returned true, because the decoder takes the head's lengths as already checked.
 * VMDBorrowClient and VMDReturnClient form a pair around each use of a client.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDRecord.h"

#include <zlib.h>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

namespace _kestu_framework {

bool VMDReadRecordHead(const unsigned char* p, size_t n, CKVMDRecordHead& head) {
  if (!p || n < kVMDRecordHead) return false;
  head.stamp = VMDReadU32(p);
  head.format = VMDReadU32(p + 4);
  head.unitLength = VMDReadU32(p + 8);
  head.packedLength = VMDReadU32(p + 12);
  // The cap has to hold before decoding, since scratch grows to whatever unitLength says.
  return VMDRecordShapeOk(head) && head.unitLength <= VHttpMaxAnswerBytes();
}

std::shared_ptr<CKVDBEntiy> VMDDecodeRecord(const CKVMDRecordHead& head, const unsigned char* data,
                                            std::vector<unsigned char>& scratch, const CKVDBID& id) {
  const unsigned char* unit = data;
  if (head.packedLength) {
    // Scratch grows but never shrinks, so one buffer can serve many records and may be longer than
    // the unit.
    if (scratch.size() < head.unitLength) scratch.resize(head.unitLength);
    uLongf out = head.unitLength;
    if (uncompress(scratch.data(), &out, data, head.packedLength) != Z_OK || out != head.unitLength) return nullptr;
    unit = scratch.data();
  }
  auto entity = std::make_shared<CKVDBEntiy>();
  entity->SetID(id);
  if (entity->Read(unit, head.unitLength, kVUnitFormatVersion) != head.unitLength) return nullptr;
  return entity;
}

std::shared_ptr<CKVDBEntiy> VMDEmptyEntity(const CKVDBID& id) {
  auto entity = std::make_shared<CKVDBEntiy>();
  entity->SetID(id);
  entity->m_nEmptyMark = 1;
  return entity;
}

void VMDBorrowClient(IVHttpClientPoolInterface*& pool, _kestu_vi::CVHttpClient*& client) {
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(_kestu_vi::CVString("kestu_base_httpclientpool_0"),
                                               _kestu_vi::CVString("kestu_base_httpclientpool_control"), &p) != 0 ||
      !p)
    return;
  pool = static_cast<IVHttpClientPoolInterface*>(p);
  client = pool->GetClient();
}

void VMDReturnClient(IVHttpClientPoolInterface*& pool, _kestu_vi::CVHttpClient*& client,
                     _kestu_vi::CVHttpEventObserver* observer) {
  // A borrow can leave the pool set and the client null, so each is tested by itself. The pool
  // reference goes last because ReleaseClient still needs it.
  if (client) {
    client->DetachHttpEventObserver(observer);
    if (pool) pool->ReleaseClient(client);
    client = nullptr;
  }
  if (pool) pool->Release();
  pool = nullptr;
}

}  // namespace _kestu_framework
