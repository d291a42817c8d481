/*
 * Fetches, stores and serves heat-map units. An answer is parsed as it grows, and each finished
 * unit is stored behind a 16-byte header that LoadUnit reads back to judge version, expiry and
 * content. The data set puts a memory cache of decoded units before that store, and the front asks
 * it first for drawing and then for what is missing or expired. One HTTP client serves two kinds
 * of download, told apart by m_nState: 26 for units, 27 for the hot-map list.
 */
#include "map/engine/dev/src/app/map/data/heatmap/VDHHeatmap.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/satellite/VDDSatellite.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;

namespace {

const char kPlaceholder[] = "kestu";
constexpr int kBlockSize = 204800;

}  // namespace

// ---- the store ----

void CKVDHDataTMP::PrepareClient(_kestu_vi::CVHttpClient* client) {
  client->SetMultiSocketDownload(m_bMultiSocket, kBlockSize);
  CKVDImageDataTMP::PrepareClient(client);
}

void CKVDHDataTMP::BeforeSend(_kestu_vi::CVHttpClient* client) {
  // The list download uses a single socket whatever the setting; unit requests follow
  // m_bMultiSocket.
  client->SetMultiSocketDownload(m_nState == 27 ? 0 : m_bMultiSocket.load(), kBlockSize);
}

int CKVDHDataTMP::BuildUrl(int level, const CVString& keys, CVString& url) {
  // The user id is one parameter of the inner request, whatever it holds.
  CVString c = keys + CVString("&uid=") + _kestu_vi::CVCMMap::UrlEncode(m_strUid);
  CDataUrlBuilder builder;
  return builder.GetHeatmapUrl(url, level, c, m_nType);
}

// Holds unit requests back while a list download is under way, but for ten seconds at most, so a
// lost list answer cannot block units for good. With a start at 1000, sending is refused at 1009
// and allowed at 1010.
bool CKVDHDataTMP::MaySend() { return !(m_nState == 27 && m_nCityListStart + 10 > VTime_GetEpochSeconds()); }

void CKVDHDataTMP::OnNoRanges(_kestu_vi::CVHttpClient*, const VDAnswerEvent&) {
  // Stays off for later requests too, since BeforeSend reads this flag each time.
  m_bMultiSocket = 0;
  RequestRest();
}

void CKVDHDataTMP::OnAnswer(bool complete) {
  if (m_nState == 26) {
    // Runs for unfinished answers as well, so units can be stored before the whole batch has
    // arrived.
    StoreUnits();
  } else if (m_nState == 27 && complete) {
    if (!m_bufResponse.empty() && m_pConfig)
      m_pConfig->m_hotMap.Load(CVString(), reinterpret_cast<const char*>(m_bufResponse.data()),
                               static_cast<int>(m_bufResponse.size()));
    // Set back before RequestRest, because in state 27 MaySend may still refuse and BeforeSend
    // would force a single socket.
    m_nState = 26;
    RequestRest();
  }
}

void CKVDHDataTMP::StoreUnits() {
  const unsigned char* bytes = m_bufResponse.data();
  int64_t length = static_cast<int64_t>(m_bufResponse.size());
  if (!bytes || length == 0) return;
  m_batch.Parse(bytes, length);
  if (!m_batch.HasNewUnits()) return;
  uint32_t now = VTime_GetEpochSeconds();
  uint32_t version = m_batch.m_nVersion;
  int lastPut = 0;
  // Starts behind the units already delivered. The size test keeps the index inside the id list
  // whatever count the parsed answer gives.
  for (int i = m_batch.m_nDelivered; i < m_batch.m_nCompleted && i < static_cast<int>(m_batch.m_arrIDs.size()); ++i) {
    int32_t len = m_batch.m_nUnitLength[i];
    if (len < 0 || (len >= 1 && m_batch.m_nUnitStart[i] < 0)) continue;
    CKVDBID& id = m_batch.m_arrIDs[static_cast<size_t>(i)];
    id.m_nVersion = version;
    // Expiry is an absolute time in epoch seconds: received at 1000 with a lifetime of 600, the
    // unit is stale from 1601 on.
    id.m_nAux1 = now + m_batch.m_nLifetime;
    CVString key;
    if (!id.GetHeatMapKey(key, m_nType) || (len == 0 && !m_pConfig)) continue;
    CKVDStoredValue image;
    const unsigned char* body = bytes + (len >= 1 ? m_batch.m_nUnitStart[i] : 0);
    size_t bodyLength = static_cast<size_t>(len);
    // A length of 0 means a unit without an image of its own. It gets the hot map's image, or the
    // five-byte marker text if there is none. body may point into image, which is why image is
    // declared outside this branch and lives until the copy.
    if (len == 0) {
      if (m_pConfig->m_hotMap.m_image.Copy(reinterpret_cast<unsigned char**>(&image.bytes), &image.length)) {
        body = image.data();
        bodyLength = static_cast<size_t>(image.length);
      } else {
        body = reinterpret_cast<const unsigned char*>(kPlaceholder);
        bodyLength = 5;
      }
    }
    // Header layout, four bytes each: version, expiry, tag, and 1 for a unit that came without an
    // image. The body starts at 16, so a marker unit takes 21 bytes. LoadUnit depends on these
    // offsets.
    m_bufValue.resize(16 + bodyLength);
    VDWriteU32(m_bufValue.data(), version);
    VDWriteU32(m_bufValue.data() + 4, id.m_nAux1);
    VDWriteU32(m_bufValue.data() + 8, kVDHeatmapTag);
    VDWriteU32(m_bufValue.data() + 12, len == 0 ? 1 : 0);
    std::memcpy(m_bufValue.data() + 16, body, bodyLength);
    bool emptied = false;
    {
      CVMutexLock guard(m_mutexStore);
      // The store holds units of one version only. The first unit of another version empties the
      // store and the cache before it is written; the units after it find the version equal and
      // are just added.
      if (m_nStoreVersion != version) {
        if (m_pStore) m_pStore->Clear();
        if (m_pCache) m_pCache->Clear();
        m_nStoreVersion = version;
        emptied = true;
      }
    }
    // Posted after the lock is released. The third argument is 1 when the store was emptied and 0,
    // below, when a unit was stored.
    if (emptied) _kestu_vi::CVMsg::PostMessage(65289, 32, 1, nullptr);
    lastPut = StorePut(key, m_bufValue.data(), static_cast<int>(m_bufValue.size()));
  }
  if (m_batch.m_nCompleted == m_batch.m_nUnitCount) {
    // An answer may cover only part of the batch: with 50 units requested and 30 in this complete
    // answer, the other 20 are asked for now.
    if (m_batch.m_nRequested > m_batch.m_nCompleted)
      RequestRest();
    else if (m_batch.m_nRequested == m_batch.m_nCompleted)
      m_batch.Reset();
  }
  if (lastPut) _kestu_vi::CVMsg::PostMessage(65289, 32, 0, nullptr);
}

// With decode 0 the result is null even for a stored unit, so such callers must look at found. The
// id is updated with the stored version, expiry and data kind.
std::shared_ptr<CKVDBEntiy> CKVDHDataTMP::LoadUnit(CKVDBID* id, int* found, int* stale, int decode) {
  if (!id) return nullptr;
  CVString key;
  if (!id->GetHeatMapKey(key, m_nType)) return nullptr;
  CKVDStoredValue v;
  // 17 is the header plus at least one byte of content.
  if (!StoreGet(key, &v.bytes, &v.length) || !v.bytes || v.length < 17) return nullptr;
  if (VDReadU32(v.data() + 8) != kVDHeatmapTag) return nullptr;
  uint32_t version = VDReadU32(v.data()), expiry = VDReadU32(v.data() + 4);
  bool placeholder = VDReadU32(v.data() + 12) != 0;
  if (stale) *stale = expiry < VTime_GetEpochSeconds() ? 1 : 0;
  {
    CVMutexLock guard(m_mutexStore);
    // After a start the version is unknown (0). Taking it from the first unit read lets an answer
    // of the same version add to the store, where StoreUnits would otherwise clear it.
    if (m_nStoreVersion == 0) m_nStoreVersion = version;
  }
  id->m_nVersion = version;
  id->m_nAux1 = expiry;
  id->m_nDataKind = placeholder ? 0xFFFFFFFFu : kVDataKindHeatmap;
  if (found) *found = 1;
  if (!decode) return nullptr;
  // The marker text yields an entity that has an id but no image, so the unit counts as loaded and
  // is not decoded as a PNG.
  if (v.length >= 21 && std::memcmp(v.data() + 16, kPlaceholder, 5) == 0) {
    auto entity = std::make_shared<CKVDBEntiy>();
    entity->SetID(*id);
    return entity;
  }
  unsigned int size = static_cast<unsigned int>(v.length - 16);
  int w = 0, h = 0, depth = 0;
  unsigned char* pixels = ::DecodePngFromMemory(v.data() + 16, &size, &w, &h, &depth);
  if (!pixels) {
    // Content that does not decode is removed, so that a later lookup misses and the unit can be
    // requested again.
    StoreRemove(key);
    return nullptr;
  }
  return VDImageEntity(*id, pixels, size, w, h, depth, 0);
}

int CKVDHDataTMP::IsStoredUnit(const CKVDBID& id) {
  CVString key;
  return id.GetHeatMapKey(key, m_nType) ? IsStored(key) : 0;
}

uint32_t CKVDHDataTMP::StoreVersion() {
  CVMutexLock guard(m_mutexStore);
  return m_nStoreVersion;
}

int CKVDHDataTMP::Command(int code, void* in, void* out) {
  switch (code) {
    case 800:
      return StoreSize();
    case 801:
      return Clear();
    case 802:
      return Commit();
    case 803: {
      if (in) {
        int32_t type = *static_cast<int32_t*>(in);
        if (type != m_nType) {
          CKVMDCache* cache;
          {
            CVMutexLock guard(m_mutexData);
            cache = m_pCache;
          }
          // The pointer is copied under the data lock, but the cache is cleared after that lock is
          // released.
          if (cache) cache->Clear();
          m_nType = type;
          CVMutexLock guard(m_mutexStore);
          // 0 marks the version as unknown again; the next unit read or stored sets it.
          m_nStoreVersion = 0;
        }
      }
      // Despite its name, out is an input here: it points to the user id that BuildUrl adds to
      // requests.
      if (out) {
        CVMutexLock guard(m_mutexData);
        m_strUid = *static_cast<CVString*>(out);
      }
      return 0;
    }
    default:
      return 0;
  }
}

int CKVDHDataTMP::OnHeatmapMessage(const CVString& json, int* handled) {
  _kestu_vi::CVBundle message;
  if (!message.InitWithString(json)) return 0;
  CVString* type = message.GetString(CVString("type"));
  if (!type || *type != CVString("heatmap")) return 0;
  CVMutexLock guard(m_mutexData);
  // The start time is never reset here, so once a list download has begun, later messages are
  // answered 1 without setting handled.
  if (m_nCityListStart != 0) return 1;
  if (handled) *handled = 1;
  _kestu_vi::CVBundle* content = message.GetBundle(CVString("content"));
  // Only a higher version is taken; a message with the version already held changes nothing.
  if (!content || !m_pConfig || content->GetInt(CVString("ver")) <= m_pConfig->m_hotMap.m_nVersion) return 1;
  CVString* data = content->GetString(CVString("data"));
  CVString* url = content->GetString(CVString("url"));
  if (data && !data->IsEmpty()) {
    // A 16-bit unit needs at most three bytes in UTF-8, plus one for the end: 100 units reserve
    // 301 bytes.
    std::string text(static_cast<size_t>(data->GetLength()) * 3 + 1, '\0');
    int n = _kestu_vi::CVCMMap::UnicodeToUtf8Buffer(*data, text.data(), static_cast<int>(text.size()));
    if (n > 0) m_pConfig->m_hotMap.Load(CVString(), text.data(), n);
  } else if (url && !url->IsEmpty() && m_pHttpClient) {
    ++m_nRequestId;
    m_nState = 27;
    m_bufResponse.clear();
    m_bufResponse.reserve(1024);
    m_pHttpClient->SetMultiSocketDownload(0, kBlockSize);
    if (!m_pHttpClient->RequestGet(*url, m_nRequestId, 0, 1)) return 0;
    // Noted only once the request was accepted, since this time starts the ten-second hold in
    // MaySend.
    m_nCityListStart = VTime_GetEpochSeconds();
  }
  return 1;
}

// ---- the data set ----

std::shared_ptr<CKVDBEntiy> CKVDHDataset::GetUnit(CKVDBID* id, int* found, int* stale, int decode) {
  if (!id) return nullptr;
  if (auto hit = m_cache.FindAs<CKVDBEntiy>(*id)) {
    if (found) *found = 1;
    if (stale) *stale = id->m_nAux1 < VTime_GetEpochSeconds() ? 1 : 0;
    return hit;
  }
  auto unit = m_tmp.LoadUnit(id, found, stale, decode);
  // Added after LoadUnit has filled in the id. A lookup with decode 0 that misses the cache adds
  // nothing.
  if (unit) m_cache.Add(*id, unit);
  return unit;
}

// ---- the front ----

int HeatmapQueryFront::Enum(int level, const _kestu_vi::CVRect* rect, _kestu_vi::CVArray<CKVDBID>& out, int rowOffset) {
  return EnumHeatmapUnits(level, rect, out, rowOffset);
}

std::shared_ptr<CKVDBEntiy> HeatmapQueryFront::Load(CKVDBID* id) {
  int found = 0, stale = 0;
  // Staleness is ignored: an expired unit is still drawn while RequestMissing asks for a new one.
  return m_dataset.GetUnit(id, &found, &stale, 1);
}

void HeatmapQueryFront::RequestMissing(_kestu_vi::CVArray<CKVDBID>& ids) {
  // The previous list becomes the view's units with their stored versions
  // and expiry times.
  m_arrLast.SetSize(0, 16);
  std::vector<CKVDBID*> missing;
  for (int i = ids.GetSize() - 1; i >= 0; --i) {
    int found = 0, stale = 0;
    m_dataset.GetUnit(&ids[i], &found, &stale, 0);
    // The list keeps pointers into ids, so ids must not grow or shrink before Request returns.
    // Because the walk runs backwards, the units at the end of ids win when there are more than
    // kMaxUnits.
    if ((!found || stale) && missing.size() < kMaxUnits) missing.push_back(&ids[i]);
    // Inserting at the front during the backward walk restores the order of ids.
    m_arrLast.InsertAt(0, ids[i]);
  }
  if (!missing.empty()) m_dataset.Request(missing.data(), static_cast<int>(missing.size()));
}

}  // namespace _kestu_framework
