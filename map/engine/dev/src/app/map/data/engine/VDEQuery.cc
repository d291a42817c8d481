/*
 * Routes each call to the query front of its data kind and combines two fronts for kind 257. Init
 * builds the shared buffer and configuration first, then the fronts that hold plain pointers to
 * them; Uninit takes them down in the opposite sense. Callers normally come in through
 * CreateMapDataEngineInstance, which hands out a counted reference to the single instance, and the
 * last Release destroys it. The instance lock guards only the global pointer, not the fronts, so
 * Init and Uninit must not overlap a query.
 */
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"

#include <mutex>

#include "map/engine/dev/src/app/map/data/ImageQuality.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;

namespace {

std::mutex g_instanceLock;
CKVDEQuery* g_instance = nullptr;

bool QuadUsable(const _kestu_vi::_VPoint* quad) { return quad && !_kestu_vi::GeoQuadBound(quad).IsEmpty(); }

}  // namespace

// Adds no reference: a caller that keeps the pointer must go through QueryInterface or AddRef, or
// another holder's Release can delete the object under it.
CKVDEQuery* CKVDEQuery::GetInstance() {
  std::lock_guard<std::mutex> guard(g_instanceLock);
  if (!g_instance) g_instance = new CKVDEQuery();
  return g_instance;
}

unsigned int CKVDEQuery::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAPDATA_ENGINE)) return VI_E_NOINTERFACE;
  // The reference taken here belongs to the caller, who gives it back with Release.
  m_ref.Increment();
  *out = static_cast<IVMapDataengineInterface*>(this);
  return 0;
}

int CKVDEQuery::AddRef() { return m_ref.Increment(); }

int CKVDEQuery::Release() {
  int n = m_ref.Decrement();
  if (n > 0) return n;
  {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    // Cleared before the delete, so that a later GetInstance makes a new engine and does not hand
    // out the dead one.
    if (g_instance == this) g_instance = nullptr;
  }
  delete this;
  return 0;
}

// A 1080 x 1920 view gives 4 * 2 + 4 = 12 and 7 * 2 + 4 = 18, so the side is 18 and Init passes 18
// * 18 = 324 as the vector cache size.
int CKVDEQuery::CacheSide(tagVDEViewSize viewSize) {
  return std::max((viewSize.width >> 8) * 2 + 4, (viewSize.height >> 8) * 2 + 4);
}

// All or nothing: when one part fails, Uninit drops the others too, and queries then answer 0 or
// null. tmpPast is the one path that may be empty as far as this check goes.
int CKVDEQuery::Init(const CVString& cfgRoot, const CVString& styleResPath, const CVString& vmpRoot,
                     const CVString& tmpRoot, const CVString& tmpPast, const CVString& importRoot,
                     tagVDEViewSize viewSize, int quality, int vectorTmpMax, int imageTmpMax, int trafficTmpMax,
                     int /*heatmapTmpMax*/) {
  if (cfgRoot.IsEmpty() || styleResPath.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() ||
      importRoot.IsEmpty() || viewSize.width < 1 || viewSize.height < 1)
    return 0;
  // Comes after the argument check, so a call with bad arguments leaves a running engine as it
  // was, while a valid one replaces it.
  Uninit();
  SetImageQuality(quality);
  int n = CacheSide(viewSize);
  m_pBuffer = std::make_unique<_kestu_vi::CVMemBuffer>();
  m_pConfig = std::make_unique<CKVDCConfig>();
  m_pVector = std::make_unique<VectorQueryFront>();
  // The fronts receive raw pointers to the configuration and the buffer, so both must be ready
  // before this point and outlive every front.
  if (!m_pBuffer->Reserve(0x40000) || !m_pConfig->Init(cfgRoot, styleResPath, vmpRoot, tmpRoot) ||
      !m_pVector->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, importRoot, m_pConfig.get(), m_pBuffer.get(), n * n, n * n,
                       2, 2000, vectorTmpMax)) {
    Uninit();
    return 0;
  }
  m_pSatellite = std::make_unique<SatelliteQueryFront>();
  m_pHeatmap = std::make_unique<HeatmapQueryFront>();
  m_pTraffic = std::make_unique<TrafficQueryFront>();
  if (!m_pSatellite->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, m_pConfig.get(), m_pBuffer.get(), 0, 1, 2, 2000,
                          imageTmpMax) ||
      !m_pHeatmap->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, m_pConfig.get(), m_pBuffer.get(), 0, 1, 2, 2000,
                        imageTmpMax) ||
      !m_pTraffic->Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, m_pConfig.get(), m_pBuffer.get(), 10, 1, 2, 2000,
                        trafficTmpMax)) {
    Uninit();
    return 0;
  }
  return 1;
}

int CKVDEQuery::CloseStores() {
  if (m_pTraffic) m_pTraffic->Dataset().m_tmp.CloseStore();
  if (m_pVector) m_pVector->Dataset().m_tmp.CloseStore();
  if (m_pSatellite) m_pSatellite->Dataset().m_tmp.CloseStore();
  return 1;
}

int CKVDEQuery::ReopenStores() {
  int traffic = m_pTraffic ? m_pTraffic->Dataset().m_tmp.ReopenStore() : 0;
  int satellite = m_pSatellite ? m_pSatellite->Dataset().m_tmp.ReopenStore() : 0;
  int vector = m_pVector ? m_pVector->Dataset().m_tmp.ReopenStore() : 0;
  // Each store is tried whatever the others answered. A non-zero result therefore says that at
  // least one answered non-zero, not that all are open.
  return traffic | satellite | vector;
}

// The fronts go first because they still point at the buffer and the configuration. Calling it
// twice does no harm, as resetting an empty pointer does nothing; the destructor relies on this
// after a failed Init.
void CKVDEQuery::Uninit() {
  m_pVector.reset();
  m_pSatellite.reset();
  m_pHeatmap.reset();
  m_pTraffic.reset();
  m_pBuffer.reset();
  m_pConfig.reset();
}

int CKVDEQuery::Query(int kind, int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs, int request,
                      int, uint32_t margins, _kestu_vi::CVRect* outRect) {
  if (kind == -1 || !QuadUsable(quad)) return 0;
  if (kind == static_cast<int>(kVDataKindVector))
    return m_pVector ? m_pVector->Query(level, quad, outIDs, request, margins, outRect) : 0;
  if (kind == static_cast<int>(kVDataKindTraffic))
    return m_pTraffic ? m_pTraffic->Query(level, quad, outIDs, request) : 0;
  if (kind == static_cast<int>(kVDataKindSatellite))
    return m_pSatellite ? m_pSatellite->Query(level, quad, outIDs, request) : 0;
  if (kind == static_cast<int>(kVDataKindHeatmap))
    return m_pHeatmap ? m_pHeatmap->Query(level, quad, outIDs, request) : 0;
  if (kind == 257) {
    if (!m_pSatellite || !m_pVector) return 0;
    // Only the satellite part gets the caller's request value; the vector part runs with request
    // 0, no margins and no outRect. Its ids are collected apart and appended, which keeps the
    // satellite ids in front. One part with a non-zero answer is enough for 1.
    int images = m_pSatellite->Query(level, quad, outIDs, request);
    CVArray<CKVDBID> vector;
    int lines = m_pVector->Query(level, quad, vector, 0, 0, nullptr);
    outIDs.Append(vector);
    return images || lines ? 1 : 0;
  }
  return 0;  // another kind, or its front was not made
}

// Answers 1 only if every id is ready, and also for an empty list. Kinds other than vector answer
// 0, which does not tell whether their units are present.
int CKVDEQuery::HasUnits(int kind, CVArray<CKVDBID>& ids) {
  if (kind != static_cast<int>(kVDataKindVector) || !m_pVector) return 0;
  for (int i = ids.GetSize() - 1; i >= 0; --i)
    if (!m_pVector->Dataset().IsUnitReady(&ids[i], 1, 0)) return 0;
  return 1;
}

int CKVDEQuery::QueryAndLoad(int kind, int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs, int) {
  if (kind != static_cast<int>(kVDataKindVector) || !m_pVector) return 0;
  return m_pVector->QueryAndLoad(level, quad, outIDs);
}

int CKVDEQuery::QueryUnitIDs(int kind, int level, const _kestu_vi::_VPoint* quad, const CVArray<CKVDBID>& wanted,
                             CVArray<CKVDBID>& outIDs) {
  if (kind == static_cast<int>(kVDataKindTraffic))
    return m_pTraffic ? m_pTraffic->QueryUnitIDs(level, quad, wanted, outIDs) : 0;
  if (kind == static_cast<int>(kVDataKindSatellite))
    return m_pSatellite ? m_pSatellite->QueryUnitIDs(level, quad, wanted, outIDs) : 0;
  if (kind == static_cast<int>(kVDataKindHeatmap))
    return m_pHeatmap ? m_pHeatmap->QueryUnitIDs(level, quad, wanted, outIDs) : 0;
  if (kind == 257) {
    if (!m_pSatellite || !m_pVector) return 0;
    // For the combined kind only satellite ids are looked up: vector ids in wanted are left out,
    // and the result is the satellite front's alone.
    outIDs.SetSize(0, 500);
    CVArray<CKVDBID> images, found;
    for (int i = 0; i < wanted.GetSize(); ++i)
      if (wanted[i].m_nDataKind == kVDataKindSatellite) images.Add(wanted[i]);
    int r = m_pSatellite->QueryUnitIDs(level, quad, images, found);
    outIDs.Append(found);
    return r;
  }
  if (kind != static_cast<int>(kVDataKindVector) || !m_pVector) return 0;
  return m_pVector->QueryUnitIDs(level, quad, wanted, outIDs);
}

// With kind 257 the first id alone picks the front, so a caller has to split a mixed list and pass
// the ids of one data kind per call. The vector front must exist even when another front will
// answer.
CKVDBEntiySet* CKVDEQuery::QueryByIDs(int kind, const CKVDBID* ids, int count, int) {
  if (kind == -1 || !ids || count < 1 || !m_pVector) return nullptr;
  CKVDBEntiySet* set = nullptr;
  if (kind == static_cast<int>(kVDataKindVector)) return m_pVector->QueryByIDs(ids, count, &set, 1) ? set : nullptr;
  if (kind == static_cast<int>(kVDataKindTraffic))
    return m_pTraffic && m_pTraffic->QueryByIDs(ids, count, &set) ? set : nullptr;
  if (kind == static_cast<int>(kVDataKindSatellite) || (kind == 257 && ids[0].m_nDataKind == kVDataKindSatellite))
    return m_pSatellite && m_pSatellite->QueryByIDs(ids, count, &set) ? set : nullptr;
  if (kind == static_cast<int>(kVDataKindHeatmap))
    return m_pHeatmap && m_pHeatmap->QueryByIDs(ids, count, &set) ? set : nullptr;
  // The last argument differs from the plain vector case: 257 here, 1 there.
  if (kind == 257 && ids[0].m_nDataKind == kVDataKindVector)
    return m_pVector->QueryByIDs(ids, count, &set, 257) ? set : nullptr;
  return nullptr;
}

CKVDBEntiySet* CKVDEQuery::QueryLabels(int kind, int level, const _kestu_vi::_VPoint* quad, int subKind) {
  if (kind == -1 || subKind == -1 || !QuadUsable(quad) || !m_pVector) return nullptr;
  if (kind == static_cast<int>(kVDataKindVector)) return m_pVector->QueryLabels(level, quad, subKind);
  if (kind == static_cast<int>(kVDataKindTraffic)) {
    if (!m_pTraffic || subKind != 256) return nullptr;
    // Events are asked for by unit id, so the view is wrapped in a made-up id that carries only
    // its level and bounding rectangle. The level is narrowed to 8 bits.
    CKVDBID view;
    view.m_cLevel = view.m_cViewLevel = static_cast<int8_t>(level);
    view.m_rcBound = _kestu_vi::GeoQuadBound(quad);
    return m_pTraffic->QueryEvents(&view, 1);
  }
  if (kind == 257 && (subKind == 1 || subKind == 16)) return m_pVector->QueryLabels(level, quad, subKind);
  return nullptr;
}

int CKVDEQuery::Command(int number, void* in, void* out) {
  bool config = (number >= 103 && number <= 107) || (number >= 109 && number <= 111) || number == 115 ||
                number == 116;
  if (config) return m_pConfig ? m_pConfig->Command(number, in, out) : -1;
  // These three numbers concern two fronts. Traffic is told first and its answer dropped; control
  // then falls through to the vector test below, which supplies the result. Returning here would
  // keep the command from the vector front.
  if ((number == 102 || number == 213 || number == 214) && m_pTraffic) m_pTraffic->Command(number, in, out);
  // 403 is left out on purpose of the range and ends at the final -1.
  if ((number >= 400 && number <= 405) && number != 403) return m_pTraffic ? m_pTraffic->Command(number, in, out) : -1;
  if (number >= 500 && number <= 502) return m_pSatellite ? m_pSatellite->Command(number, in, out) : -1;
  if (number >= 800 && number <= 803) return m_pHeatmap ? m_pHeatmap->Command(number, in, out) : -1;
  bool vector = number == 100 || number == 101 || number == 102 || number == 108 ||
                (number >= 200 && number <= 216) || (number >= 300 && number <= 303);
  if (vector) return m_pVector ? m_pVector->Command(number, in, out) : -1;
  return -1;  // 112-114, the traffic, satellite and heat-map numbers, any other
}

unsigned int CreateMapDataEngineInstance(const CVString& name, void** out) {
  // The name is tested before GetInstance, so a wrong name does not create the engine.
  if (!out || name != CVString(KESTU_MAPDATA_ENGINE)) return VI_E_NOINTERFACE;
  return CKVDEQuery::GetInstance()->QueryInterface(name, out);
}

}  // namespace _kestu_framework
