/*
 * Answers map queries for traffic units and event labels from the stores and fetches what is
 * missing or out of date. TrafficQueryFront lists the units in view, loads each through
 * CKVIDDataset and hands those it lacks to RequestUnits. One HTTP client carries both kinds of
 * mission, 13 for units and 12 for events, one request at a time. Every request gets a new serial,
 * and events with another serial are dropped. The batch, the response buffer and the current
 * mission belong to that request and are guarded by m_mutex. New units set m_bNewData, which makes
 * the front query again instead of repeating its last list.
 */
#include "map/engine/dev/src/app/map/data/traffic/VIDDataset.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"
#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/app/map/data/VDBSorter.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/answer/VDAnswer.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/satellite/VDImageFront.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/com/util/MD5.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVMutexLock;
using _kestu_vi::CVRect;

// The statistics request is the map control's traffic switch flag: set when
// traffic is switched on, cleared by the unit request that carries them.
void CKVIDDataset::RequestStatistics() { TrafficSwitchedOnFlag.store(1); }
bool CKVIDDataset::StatisticsPending() { return TrafficSwitchedOnFlag.load() != 0; }

CKVIDDataset::CKVIDDataset() {
  m_mutex.Create();
  VDPooledClient c = VDTakePooledClient();
  m_pHttpClient = c.client;
  m_pHttpClientPool = c.pool;
}

// The client is given back first, so no event can reach Update while Clear empties the stores.
CKVIDDataset::~CKVIDDataset() {
  VDPooledClient c{m_pHttpClient, m_pHttpClientPool};
  VDReturnPooledClient(c, this);  // waits for a broadcast under way
  m_pHttpClient = nullptr;
  m_pHttpClientPool = nullptr;
  Clear();
}

// Returns 1 when every part is ready. A failure in one part clears them all, so no
// half-initialised set remains.
int CKVIDDataset::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                       const CVString& tmpPast, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int eventCapacity,
                       int unitCapacity, int storeMemory, int storeEntries, int storeSize) {
  if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !holder || !buffer || eventCapacity < 0 ||
      unitCapacity < 0)
    return 0;
  Clear();
  m_pConfig = holder;
  m_pSharedBuf = buffer;
  // The caches are sized before the parts below receive a pointer to the unit cache.
  m_eventCache.Init(eventCapacity);
  m_unitCache.Init(unitCapacity);
  if (!m_events.Init(vmpRoot, holder, buffer, eventCapacity, &m_unitCache) ||
      !m_tmp.Init(tmpRoot, tmpPast, holder, buffer, &m_unitCache, storeMemory, storeEntries, storeSize) ||
      !m_vmp.Init(vmpRoot, holder) || !m_tmp.SetVmp(&m_vmp)) {
    Clear();
    return 0;
  }
  // Taken this late because Clear, called above, locks the same mutex.
  CVMutexLock guard(m_mutex);
  if (m_pHttpClient) {
    m_pHttpClient->SetKeepAlive(1);
    // Update accepts events of this request type and no other.
    m_pHttpClient->SetRequestType(17);
    m_pHttpClient->SetTimeOut(10000);
    m_pHttpClient->SetMultiSocketDownload(0, 204800);
    // Detaching first keeps a repeated Init from registering the observer twice.
    m_pHttpClient->DetachHttpEventObserver(this);
    m_pHttpClient->AttachHttpEventObserver(this);
    m_pHttpClient->SetUseGzip(0);
  }
  // SendNext counts up before sending, so the first request carries serial 1.
  m_nReqSerial = 0;
  m_curMission.Clear();
  m_nWeek = m_nHour = 0;
  return 1;
}

void CKVIDDataset::Clear() {
  m_events.Clear();
  {
    CVMutexLock guard(m_mutex);
    // With the config gone, Update ignores answers that still arrive.
    m_pConfig = nullptr;
    m_pSharedBuf = nullptr;
    m_tmp.Reset();
    m_arrPending.clear();
  }
  m_eventCache.Clear();
  m_unitCache.Clear();
}

// Lists the cities under a tile that have the given traffic bit: 1 is asked for with units, 2 with
// events. Ids are copied out because the record pointers belong to the directory, whose lock ends
// with this call.
std::vector<int> CKVIDDataset::Cities(const CKVDBID& id, int bit) {
  std::vector<int> ids;
  CKVDCConfig* config = m_pConfig;
  if (!config) return ids;
  CVMutexLock guard(config->m_directory.m_mutex);
  CKVDCRecordPtrList cities;
  config->m_directory.QueryCities(kVDataKindTraffic, static_cast<uint16_t>(id.m_cLevel), &id.m_rcBound, cities);
  for (int i = 0; i < cities.GetSize(); ++i)
    if (cities[i] && (cities[i]->m_nTraffic & bit)) ids.push_back(cities[i]->m_nId);
  return ids;
}

// Passes each code to the part that handles it. Just 401 touches several: the batch, the temporary
// store and the packages.
int CKVIDDataset::Command(int code, void* in, void* out) {
  switch (code) {
    case 102:
    case 213:
    case 214:
      return m_vmp.Command(code, in);
    case 400:
    case 405:
      return m_tmp.Command(code);
    case 401: {
      {
        CVMutexLock guard(m_mutex);
        m_tmp.m_batch.m_nExpected = 0;  // an answer still arriving is not stored
      }
      m_tmp.Command(401);
      // Makes the front drop its last list, whose units have been cleared from the store.
      m_bNewData = 1;
      m_vmp.Command(401, nullptr);
      return 1;
    }
    case 402:
      return m_events.Command(402, static_cast<const char*>(in), static_cast<void**>(out));
    case 404:
      return m_events.Command(404, nullptr, nullptr);
    default:
      return 0;
  }
}

// Builds one request for the given units and puts it in place of whatever was queued. Returns 0
// when there is nothing to ask.
int CKVIDDataset::RequestUnits(CKVDBID** ids, int count) {
  if (!ids || count < 1) return 0;
  std::vector<CKVDBID> list;
  CKVDBMission mission;
  int week = m_nWeek, hour = m_nHour;
  // Week 0 with hour 0 stands for real time; any other pair asks for history.
  int made = week == 0 && hour == 0 ? m_tmp.MakeRequest(ids, count, list, mission)
                                    : m_tmp.MakeHistoryRequest(ids, count, week, hour, list, mission);
  if (!made) return 0;
  if (StatisticsPending()) {
    std::vector<int> cities = Cities(list[0], 1);
    // The flag is looked at first to spare the city lookup. The exchange then lets one request
    // alone carry the statistics, even when two are built at once.
    if (!cities.empty() && TrafficSwitchedOnFlag.exchange(0)) {
      CVString stat;
      stat.Format("&stat=%d&c=%d", 1, cities[0]);
      mission.m_strUrl += stat;
    }
  }
  {
    CVMutexLock guard(m_mutex);
    // The list must change together with the mission, because SendNext copies it into the batch
    // that reads the answer.
    m_arrPending = list;
    // This drops queued event requests too; LoadEvents asks again for cities it has no element of.
    m_missions.Clear();
    bool busy = m_pHttpClient && m_pHttpClient->IsBusy();
    // The same request already under way is not sent a second time.
    if (!busy || m_curMission.m_strUrl != mission.m_strUrl) m_missions.AddFront(mission);
  }
  SendNext();
  return 1;
}

// Sends the next valid mission if the client is idle, and otherwise leaves the queue alone. The
// end of a request calls it again.
int CKVIDDataset::SendNext() {
  CVMutexLock guard(m_mutex);
  if (!m_pHttpClient || m_pHttpClient->IsBusy()) return 0;
  CKVDBMission m;
  do {
    if (!m_missions.PopNext(m)) return 0;
  } while (!m.IsValid());
  // These allowances count per mission, so a new one starts with all of them.
  m_bRetried = m_bRedirected = m_bRepeated = 0;
  // From here on, late events of earlier requests no longer match.
  ++m_nReqSerial;
  // The batch is set up before the request leaves, since StoreAnswer matches the records against
  // it.
  if (m.m_nKind == 13) {
    m_tmp.m_batch.Reset();
    m_tmp.m_batch.m_arrIDs = m_arrPending;
    m_tmp.m_batch.m_nExpected = static_cast<int>(m_arrPending.size());
  }
  m_curMission = m;
  // Event answers may come compressed; unit answers are asked for plain.
  m_pHttpClient->SetUseGzip(m.m_nKind == 12 ? 1 : 0);
  m_bufResponse.clear();
  m_bufResponse.reserve(1024);
  // The client is idle: a cancel now could reach the new request.
  return m_pHttpClient->RequestGet(m.m_strUrl, m_nReqSerial, 1, 1);
}

// Events can be asked for by several tiles of one city in turn, so a URL that was sent last or is
// already queued is not added again.
void CKVIDDataset::QueueEventRequest(const CKVDBMission& m) {
  {
    CVMutexLock guard(m_mutex);
    if (m_curMission.m_strUrl == m.m_strUrl || m_missions.ContainsUrl(m.m_strUrl)) return;
    m_missions.Add(m);
  }
  // Called after the lock is released, as SendNext takes it too.
  SendNext();
}

// Adds a piece to the response buffer. False means the piece is not to be parsed: it belongs to an
// older request, or the answer has grown too long.
bool CKVIDDataset::OnData(const unsigned char* data, unsigned length, unsigned serial, bool replace) {
  CVMutexLock guard(m_mutex);
  if (serial != m_nReqSerial) {
    m_bufResponse.clear();
    return false;
  }
  VDAnswerEvent e;
  e.data = data;
  e.length = length;
  e.replace = replace;
  if (!VDAppendAnswer(m_bufResponse, e)) {
    m_tmp.m_batch.m_nExpected = 0;  // past the answer cap: given up
    return false;
  }
  return true;
}

// Asks for the units the server left out of its answer. With 100 expected and 30 read, a new
// request names the 70 from index 30 on.
void CKVIDDataset::RequestRemaining() {
  {
    CVMutexLock guard(m_mutex);
    CKVIDUnitBatch& b = m_tmp.m_batch;
    // Nothing is left, or the batch was given up. The last test keeps the iterators below inside
    // the id list.
    if (b.m_nExpected < 1 || b.m_nExpected <= b.m_nEnd || b.m_nExpected != static_cast<int>(b.m_arrIDs.size())) return;
    std::vector<CKVDBID> rest(b.m_arrIDs.begin() + b.m_nEnd, b.m_arrIDs.begin() + b.m_nExpected);
    std::vector<CKVDBID> list;
    CKVDBMission m;
    if (!m_tmp.MakeRequestFromList(rest.data(), static_cast<int>(rest.size()), list, m)) return;
    m_arrPending = list;
    m_missions.AddFront(m);
    // SendNext refuses while the client is busy, so the finished request is cancelled first.
    if (m_pHttpClient) m_pHttpClient->CancelRequest();
  }
  SendNext();
}

// Sends a failed mission once more; a second failure drops it and moves on to the next.
void CKVIDDataset::Retry(unsigned serial) {
  {
    CVMutexLock guard(m_mutex);
    // The serial is tested again, because a newer request may have gone out since Update looked.
    if (serial != m_nReqSerial) return;
    if (m_pHttpClient && m_curMission.IsValid() && !m_bRetried) {
      m_bRetried = 1;
      m_bufResponse.clear();
      m_bufResponse.reserve(1024);
      // A new serial shuts out what is left of the failed attempt.
      ++m_nReqSerial;
      // The same ids are asked for, so the batch keeps them and reads from the start.
      if (m_curMission.m_nKind == 13) m_tmp.m_batch.RestartReading();
      m_pHttpClient->RequestGet(m_curMission.m_strUrl, m_nReqSerial, 1, 1);
      return;
    }
    // Sent twice: the mission is dropped and the queue goes on.
    if (m_curMission.m_nKind == 13) m_tmp.m_batch.m_nExpected = 0;
    // Once cleared, QueueEventRequest no longer takes the dropped URL for a request already sent.
    m_curMission.Clear();
    if (m_pHttpClient) m_pHttpClient->CancelRequest();
  }
  SendNext();
}

// Handles the client's events. Units are stored while the answer is still arriving, events once it
// is complete. After the last piece it asks for the rest or frees the client for the next mission.
int CKVIDDataset::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                         _kestu_vi::tagHttpRequestInfo* info) {
  if (!info || info->requestType != 17) return 0;
  VDAnswerEvent e = VDReadAnswerEvent(client, event, data, length);
  unsigned serial = info->callerId;
  {
    // The lock is held just for this test, since OnData, Retry and SendNext take it themselves.
    CVMutexLock guard(m_mutex);
    if (serial != m_nReqSerial || !m_pConfig) return 1;
  }
  switch (e.step) {
    case VDAnswerStep::kData:
    case VDAnswerStep::kComplete: {
      bool final = e.step == VDAnswerStep::kComplete;
      bool ok = OnData(e.data, e.length, serial, e.replace);
      bool rest = false;
      if (ok) {
        CVMutexLock guard(m_mutex);
        if (m_curMission.m_nKind == 13) {
          CVString code;
          if (client) client->GetCheckCode(code);
          bool checked = true;
          // Without a check code each piece is stored as it comes. With one, the test fails until
          // the last piece is in, so the units appear together at the end.
          if (!code.IsEmpty()) {
            // The digest matches only once the whole answer is in.
            char hex[33] = {}, text[40] = {};
            _kestu_vi::MD5 md5;
            if (!m_bufResponse.empty())
              md5.DigestHex(hex, m_bufResponse.data(), static_cast<unsigned>(m_bufResponse.size()));
            _kestu_vi::CVCMMap::UnicodeToUtf8Buffer(code, text, sizeof(text));
            checked = std::strlen(hex) == 32 && std::string(hex) == text;
          }
          if (checked && m_tmp.StoreAnswer(m_bufResponse.data(), static_cast<int64_t>(m_bufResponse.size())) == 1)
            m_bNewData = 1;
          // A mismatch also keeps rest false, so no further request is built on an answer that
          // failed its check.
          if (!checked) ok = false;
          CKVIDUnitBatch& b = m_tmp.m_batch;
          // True when the answer was read to its own record count, yet more units were asked for
          // than it held.
          rest = final && ok && b.m_nEnd == b.m_nCount && b.m_nExpected > b.m_nEnd;
        } else if (m_curMission.m_nKind == 12 && final) {
          // Copied in order to add a terminating zero for the text parser; the length passed
          // leaves the zero out.
          std::vector<char> text(m_bufResponse.begin(), m_bufResponse.end());
          text.push_back('\0');
          int error = 0;
          m_events.OnData(m_curMission.m_strName, text.data(), static_cast<int>(m_bufResponse.size()), &error);
        }
      }
      if (!final) return 1;
      if (rest) {
        RequestRemaining();
      } else {
        {
          CVMutexLock guard(m_mutex);
          if (m_curMission.m_nKind == 13 && m_tmp.m_batch.m_nEnd < m_tmp.m_batch.m_nExpected)
            m_tmp.m_batch.m_nExpected = 0;  // an answer short of its records
          // Frees the client, unless a request sent meanwhile has taken it.
          if (client && serial == m_nReqSerial) client->CancelRequest();
        }
        SendNext();
      }
      return 1;
    }
    case VDAnswerStep::kFailure:
      Retry(serial);
      return 1;
    case VDAnswerStep::kOther:
      // Among the other events, 1009 counts as a failure and the rest are ignored.
      if (event == 1009) Retry(serial);
      return 1;
    case VDAnswerStep::kNoRanges:  // asked again in one piece
    case VDAnswerStep::kRedirect: {
      bool followed;
      {
        CVMutexLock guard(m_mutex);
        // The answer begins anew, so bytes from the first attempt must not precede it. The serial
        // stays, as it is still the same request.
        m_bufResponse.clear();
        if (m_curMission.m_nKind == 13) m_tmp.m_batch.RestartReading();
        // Redirect and one-piece repeat have separate flags, so a request may use each of them
        // once.
        followed = VDRepeatOnce(client, e, e.step == VDAnswerStep::kRedirect ? m_bRedirected : m_bRepeated);
      }
      // The lock has been released by now; Retry takes it again.
      if (!followed) Retry(serial);
      return 1;
    }
    default:
      return 1;
  }
}

// Loads from the temporary store each time and notes the unit in the cache.
std::shared_ptr<CKVDBEntiy> CKVIDDataset::LoadUnit(const CKVDBID* id) {
  if (!id) return nullptr;
  auto unit = m_tmp.LoadUnit(id);
  if (unit) m_unitCache.Add(*id, unit);
  return unit;
}

// Gathers the labels inside a tile from every city under it that has events. Cities not loaded yet
// are requested and left out for now, so the result may be incomplete until a later call.
std::shared_ptr<CKVDBEntiy> CKVIDDataset::LoadEvents(const CKVDBID* id) {
  if (!id || !m_pConfig) return nullptr;
  std::vector<int> cities = Cities(*id, 2);
  if (cities.empty()) return nullptr;
  uint32_t now = VTime_GetEpochSeconds();
  uint32_t interval = static_cast<uint32_t>(m_events.Interval());
  CKVDBGeoObjSet set;
  set.SetType(kVGeoEventLable);
  for (int city : cities) {
    CKVIDDataEVTElement element;
    CKVDBMission m;
    if (!m_events.FindElement(city, element)) {
      if (m_events.MakeRequest(city, CVString(), m)) QueueEventRequest(m);
      continue;
    }
    // An outdated element is requested again with its own time, yet its labels are still shown
    // meanwhile. With an interval of 300 and a clock of 10000, elements received at 9700 or
    // earlier are outdated.
    if (element.m_nReceiveTime <= now - interval) {
      CVString time;
      time.Format("%d", element.m_nTime);
      if (m_events.MakeRequest(city, time, m)) QueueEventRequest(m);
    }
    const CVRect& b = id->m_rcBound;
    // All four borders count as inside, so a label on a shared edge appears in both tiles.
    for (const auto& label : element.m_arrLabels)
      if (label->m_nX >= b.left && label->m_nX <= b.right && label->m_nY >= b.bottom && label->m_nY <= b.top)
        set.AddObjectCopy(label.get());
  }
  // An empty tile gives null and is not cached, so the next call looks again.
  if (set.GetData()->GetSize() == 0) return nullptr;
  CKVDBGeoLayer layer;
  layer.m_nType = kVGeoEventLable;
  layer.AddSetCopy(&set);
  auto entity = std::make_shared<CKVDBEntiy>();
  entity->SetID(*id);
  entity->AddLayerCopy(&layer);
  m_eventCache.Add(*id, entity);
  return entity;
}

// ---- the front ----

int TrafficQueryFront::Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot,
                            const CVString& tmpPast, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer,
                            int eventCapacity, int unitCapacity, int storeMemory, int storeEntries, int storeSize) {
  // Checked before anything is dropped, so a refused call leaves the earlier state as it was.
  if (cfgRoot.IsEmpty() || vmpRoot.IsEmpty() || tmpRoot.IsEmpty() || !holder || !buffer || eventCapacity < 0 ||
      unitCapacity < 0)
    return 0;
  m_pConfig = nullptr;
  m_nLastLevel = 0;
  m_rcLast = CVRect();
  m_arrLast.SetSize(0, 16);
  // The set holds plain pointers to the entities kept alive by m_held, so it is emptied first.
  m_set.Clear();
  m_held.clear();
  m_pBuffer = nullptr;
  m_dataset.Clear();
  m_pConfig = holder;
  m_pBuffer = buffer;
  return m_dataset.Init(cfgRoot, vmpRoot, tmpRoot, tmpPast, holder, buffer, eventCapacity, unitCapacity, storeMemory,
                        storeEntries, storeSize);
}

// Lists the units in view and, when request is set, keeps those with stored data and asks for the
// missing or stale ones. outIDs must be empty on entry.
int TrafficQueryFront::Query(int level, const _kestu_vi::_VPoint* quad, CVArray<CKVDBID>& outIDs, int request) {
  if (!quad || outIDs.GetSize() != 0) return 0;
  CVRect rect = _kestu_vi::GeoQuadBound(quad);
  if (rect.IsEmpty()) return 0;
  uint32_t now = VTime_GetEpochSeconds();
  // The same view gets the same list as long as no new data has come and none of its units has
  // gone stale. An empty list is not reused, so a view without data is tried again.
  if (level == m_nLastLevel && rect == m_rcLast && !m_dataset.m_bNewData && m_arrLast.GetSize() > 0) {
    bool stale = false;
    for (int i = 0; i < m_arrLast.GetSize() && !stale; ++i) stale = VIDIsStale(m_arrLast[i], now);
    if (!stale) {
      outIDs = m_arrLast;
      return 1;
    }
  }
  m_dataset.m_bNewData = 0;
  m_nLastLevel = static_cast<uint16_t>(level);
  m_rcLast = rect;
  m_arrLast.SetSize(0, 16);
  int week = 0, hour = 0;
  m_dataset.GetHistoryTime(&week, &hour);
  // History is answered for levels 10 to 20 and where the directory has traffic.
  if ((week != 0 || hour != 0) && (level < 10 || level > 20 || !m_pConfig ||
                                   !m_pConfig->m_directory.HasTraffic(static_cast<uint16_t>(level), rect)))
    return 0;
  if (!VDViewUnits(EnumTrafficUnits, level, rect, quad, outIDs, kMaxUnits)) return 0;
  // The units in view are returned without a look at the store. m_arrLast stays empty, so the next
  // call lists them afresh.
  if (!request) return 1;
  std::vector<CKVDBID*> missing;
  CVArray<CKVDBID> kept;
  for (int i = outIDs.GetSize() - 1; i >= 0; --i) {
    CKVDBID& unit = outIDs[i];
    std::shared_ptr<CKVDBEntiy> entity = m_dataset.LoadUnit(&unit);
    if (!entity) {
      unit.m_nVersion = now;
      // missing points into outIDs, which must therefore not change until RequestUnits has
      // returned.
      missing.push_back(&unit);
      continue;
    }
    // The stored id brings the version of the data, which the staleness test and the caller need.
    unit = *entity->GetID();
    // A stale unit is requested and still kept, so the old state stays on the map until the new
    // one arrives.
    if (VIDIsStale(unit, now)) missing.push_back(&unit);
    // Version 0 is not shown.
    if (unit.m_nVersion != 0 && kept.GetSize() < kMaxUnits) kept.Add(unit);
  }
  if (!missing.empty()) m_dataset.RequestUnits(missing.data(), static_cast<int>(missing.size()));
  outIDs = kept;
  m_arrLast = kept;
  return 1;
}

// Wants an empty list and returns no ids; its effect is to drop the previous answer.
int TrafficQueryFront::QueryUnitIDs(int, const _kestu_vi::_VPoint* quad, const CVArray<CKVDBID>& wanted,
                                    CVArray<CKVDBID>& outIDs) {
  if (!quad || _kestu_vi::GeoQuadBound(quad).IsEmpty() || wanted.GetSize() != 0) return 0;
  m_set.Clear();
  m_held.clear();
  outIDs.SetSize(0, 16);
  return 1;
}

// Loads the units into the member set. *out points to that set, so it holds until the next query
// on this object.
int TrafficQueryFront::QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out) {
  if (!ids || count < 1) return 0;
  m_set.Clear();
  m_held.clear();
  for (int i = 0; i < count; ++i) {
    m_set.SetLevel(ids[i].m_cViewLevel);
    m_set.UnionBound(ids[i].m_rcBound);
    std::shared_ptr<CKVDBEntiy> entity = m_dataset.LoadUnit(&ids[i]);
    // Units without a layer are skipped, although their bound is already part of the set's.
    if (!entity || entity->GetLayerCount() < 1) continue;
    // Each load builds a new entity: this one is the answer's to change.
    entity->SetID(ids[i]);
    entity->Filter(m_pBuffer);
    m_held.push_back(entity);
    m_set.AddEntity(entity.get());
  }
  if (m_set.GetData()->GetSize() == 0) return 0;
  if (out) *out = &m_set;
  return 1;
}

// Unlike QueryByIDs this returns the set even when it is empty. The set is the same member, so
// either query replaces the other's answer.
CKVDBEntiySet* TrafficQueryFront::QueryEvents(const CKVDBID* ids, int count) {
  if (!ids || count < 1) return nullptr;
  m_set.Clear();
  m_held.clear();
  for (int i = 0; i < count; ++i) {
    m_set.SetLevel(ids[i].m_cViewLevel);
    m_set.UnionBound(ids[i].m_rcBound);
    std::shared_ptr<CKVDBEntiy> entity = m_dataset.LoadEvents(&ids[i]);
    if (!entity) continue;
    // The entity is also handed to the event cache, so it is added here unchanged.
    m_held.push_back(entity);
    m_set.AddEntity(entity.get());
  }
  return &m_set;
}

void TrafficQueryFront::SetHistoryTime(int week, int hour) {
  m_dataset.SetHistoryTime(week, hour);
  // The view may stay the same while its data differs, so the last list must not be reused.
  m_arrLast.SetSize(0, 16);
}

}  // namespace _kestu_framework
