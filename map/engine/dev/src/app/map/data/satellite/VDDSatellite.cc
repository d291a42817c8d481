/*
 * Takes satellite units from a server answer to the screen entity in two separate steps. While
 * Update of the base class holds m_mutexData, OnAnswer cuts the answer into units, puts them into
 * the store and posts message 65289. Later GetUnit asks the memory cache, then reads the store by
 * the same image key and decodes. The front passes its queries on to the data set.
 */
#include "map/engine/dev/src/app/map/data/satellite/VDDSatellite.h"

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

// ---- the store ----

int CKVDDDataTMP::BuildUrl(int level, const CVString& keys, CVString& url) {
  CDataUrlBuilder builder;
  return builder.GetSatelliteUrl(url, level, keys);
}

void CKVDDDataTMP::OnAnswer(bool) {
  if (m_nState == 11) StoreUnits();
}

void CKVDDDataTMP::StoreUnits() {
  const unsigned char* bytes = m_bufResponse.data();
  int64_t length = static_cast<int64_t>(m_bufResponse.size());
  if (!bytes || length == 0) return;
  // Parse reads the buffer from its start on every call, so the loop begins at m_nDelivered: with
  // 5 units handled before and 8 whole now, it stores 5, 6 and 7.
  m_batch.Parse(bytes, length);
  if (!m_batch.HasNewUnits()) return;
  int lastPut = 0;
  for (int i = m_batch.m_nDelivered; i < m_batch.m_nCompleted && i < static_cast<int>(m_batch.m_arrIDs.size()); ++i) {
    int32_t len = m_batch.m_nUnitLength[i];
    if (len < 0) continue;
    CVString key;
    if (!m_batch.m_arrIDs[static_cast<size_t>(i)].GetImageKey(key)) continue;
    if (len >= 1) {
      if (m_batch.m_nUnitStart[i] < 0) continue;
      lastPut = StorePut(key, bytes + m_batch.m_nUnitStart[i], len);
    } else {
      // The holder owns the copied style image and frees it at the end of this scope.
      CKVDStoredValue empty;
      if (m_pConfig &&
          m_pConfig->m_satelliteStyle.m_image.Copy(reinterpret_cast<unsigned char**>(&empty.bytes), &empty.length))
        lastPut = StorePut(key, empty.data(), empty.length);
    }
  }
  // One URL carries 30 units, so a batch of 70 goes out as 30, 30 and 10. This must follow the
  // loop, because sending resets m_batch and clears the buffer that bytes points into.
  if (m_batch.m_nCompleted == m_batch.m_nUnitCount && m_batch.m_nCompleted < m_batch.m_nRequested) RequestRest();
  if (lastPut) _kestu_vi::CVMsg::PostMessage(65289, 31, 0, nullptr);
}

std::shared_ptr<CKVDBEntiy> CKVDDDataTMP::LoadUnit(const CKVDBID& id) {
  CVString key;
  if (!id.GetImageKey(key)) return nullptr;
  CKVDCConfig* config;
  {
    // The lock covers just the pointer copy, so reading and decoding do not hold up an arriving
    // answer.
    CVMutexLock guard(m_mutexData);
    config = m_pConfig;
  }
  if (!config) return nullptr;
  CKVDStoredValue v;
  bool stored = config->m_directory.HasSatellite(static_cast<uint16_t>(id.m_cViewLevel), id.m_rcBound) != 0;
  if (stored) {
    if (!StoreGet(key, &v.bytes, &v.length) || !v.bytes || v.length < 1) return nullptr;
  } else if (!config->m_satelliteStyle.m_image.Copy(reinterpret_cast<unsigned char**>(&v.bytes), &v.length)) {
    return nullptr;
  }
  unsigned int size = static_cast<unsigned int>(v.length);
  int w = 0, h = 0, depth = 0;
  // size goes in as the JPEG length and is handed on below as the byte count of the pixels.
  unsigned char* pixels = ::DecodeJpegFromMemory(v.data(), &size, &w, &h, &depth);
  if (!pixels) {
    // Without the key the unit no longer counts as stored. The style image has no entry of its own
    // to remove here.
    if (stored) StoreRemove(key);
    return nullptr;
  }
  return VDImageEntity(id, pixels, size, w, h, depth, 2);
}

int CKVDDDataTMP::IsStoredUnit(const CKVDBID& id) {
  CVString key;
  return id.GetImageKey(key) ? IsStored(key) : 0;
}

int CKVDDDataTMP::Command(int code) {
  switch (code) {
    case 500:
      return StoreSize();
    case 501:
      return Clear();
    case 502:
      return Commit();
    default:
      return 0;
  }
}

// ---- the data set ----

std::shared_ptr<CKVDBEntiy> CKVDDDataset::GetUnit(const CKVDBID* id) {
  if (!id) return nullptr;
  if (auto hit = m_cache.FindAs<CKVDBEntiy>(*id)) return hit;
  auto unit = m_tmp.LoadUnit(*id);
  // A miss is not cached, so a unit that arrives later is found by the next call.
  if (unit) m_cache.Add(*id, unit);
  return unit;
}

// ---- the front ----

int SatelliteQueryFront::Enum(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out,
                              int rowOffset) {
  return EnumSatelliteUnits(level, rect, out, rowOffset);
}

bool SatelliteQueryFront::Covered(int level, const _kestu_vi::CVRect& rect) {
  return m_pConfig && m_pConfig->m_directory.HasSatellite(static_cast<uint16_t>(level), rect);
}

void SatelliteQueryFront::RequestMissing(_kestu_vi::CVArray<CKVDBID>& ids) {
  VDRequestMissing(
      ids, [&](CKVDBID* id) { return m_dataset.IsAvailable(id) != 0; },
      [&](CKVDBID** p, int n) { m_dataset.Request(p, n); });
}

}  // namespace _kestu_framework
