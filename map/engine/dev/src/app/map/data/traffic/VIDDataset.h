// Road traffic (data kind 16): the traffic data set (the temporary store,
// the event store, the offline packages, the caches of handed-out
// entities and one HTTP client fetching unit requests and event requests
// one at a time from a queue of missions) and the traffic query front.
// Handed-out entities are shared: an answer keeps alive what it lists.
// Threads: loads, requests and queries on the data thread, events on the
// socket thread, commands on the main thread. m_mutex guards the queue,
// the current mission, the serial, the pending list and the answer; the
// city directory's lock is never taken while it is held.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataEVT.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataTMP.h"
#include "map/engine/dev/src/app/map/data/traffic/VIDDataVMP.h"
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

class CKVIDDataset : public _kestu_vi::CVHttpEventObserver {
 public:
  CKVIDDataset();
  ~CKVIDDataset() override;
  CKVIDDataset(const CKVIDDataset&) = delete;
  CKVIDDataset& operator=(const CKVIDDataset&) = delete;

  int Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot, const CVString& tmpPast,
           CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int eventCapacity, int unitCapacity, int storeMemory,
           int storeEntries, int storeSize);
  void Clear();
  // 102, 213, 214 packages; 400 store size; 401 clear; 402 event by id text
  // (in: const char*, out: void** to the found event); 404 interval; 405
  // commit; others 0.
  int Command(int code, void* in, void* out);
  int RequestUnits(CKVDBID** ids, int count);
  std::shared_ptr<CKVDBEntiy> LoadUnit(const CKVDBID* id);
  std::shared_ptr<CKVDBEntiy> LoadEvents(const CKVDBID* id);
  void SetHistoryTime(int week, int hour) {
    m_nWeek = week;
    m_nHour = hour;
  }
  void GetHistoryTime(int* week, int* hour) const {
    if (week) *week = m_nWeek;
    if (hour) *hour = m_nHour;
  }

  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;

  // Set by the map control when traffic display is switched on: the next
  // unit request carries "&stat=1&c=<city>".
  static void RequestStatistics();
  static bool StatisticsPending();

  CKVIDDataEVT m_events;
  CKVIDDataTMP m_tmp;
  CKVIDDataVMP m_vmp;
  CKVMDCache m_eventCache;
  CKVMDCache m_unitCache;
  std::atomic<int> m_bNewData{0};

 private:
  int SendNext();
  bool OnData(const unsigned char* data, unsigned length, unsigned serial, bool replace);
  void RequestRemaining();
  // The request of that serial failed; nothing when a newer one is under way.
  void Retry(unsigned serial);
  void QueueEventRequest(const CKVDBMission& m);
  // City ids of data kind 16 at the level inside the bound with the traffic flag bit.
  std::vector<int> Cities(const CKVDBID& id, int bit);

  CKVDCConfig* m_pConfig = nullptr;
  _kestu_vi::CVMemBuffer* m_pSharedBuf = nullptr;
  CKVDBMissionQueue m_missions;
  _kestu_vi::CVMutex m_mutex;
  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpClientPool = nullptr;
  unsigned m_nReqSerial = 0;
  CKVDBMission m_curMission;
  int m_bRetried = 0;
  int m_bRedirected = 0;
  int m_bRepeated = 0;
  std::vector<unsigned char> m_bufResponse;
  std::vector<CKVDBID> m_arrPending;
  std::atomic<int> m_nWeek{0};
  std::atomic<int> m_nHour{0};
};

class TrafficQueryFront {
 public:
  enum { kMaxUnits = 400 };
  int Init(const CVString& cfgRoot, const CVString& vmpRoot, const CVString& tmpRoot, const CVString& tmpPast,
           CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int eventCapacity, int unitCapacity, int storeMemory,
           int storeEntries, int storeSize);
  int Command(int number, void* in, void* out) { return m_dataset.Command(number, in, out); }
  // The units of the view whose traffic is held (farthest first); with
  // request, missing and stale ones are asked for.
  int Query(int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& outIDs, int request);
  int QueryUnitIDs(int level, const _kestu_vi::_VPoint* quad, const _kestu_vi::CVArray<CKVDBID>& wanted,
                   _kestu_vi::CVArray<CKVDBID>& outIDs);
  int QueryByIDs(const CKVDBID* ids, int count, CKVDBEntiySet** out);
  // The set of the traffic events inside the units' bounds (also empty).
  CKVDBEntiySet* QueryEvents(const CKVDBID* ids, int count);
  void SetHistoryTime(int week, int hour);
  CKVIDDataset& Dataset() { return m_dataset; }

 private:
  CKVDCConfig* m_pConfig = nullptr;
  uint16_t m_nLastLevel = 0;
  _kestu_vi::CVRect m_rcLast;
  _kestu_vi::CVArray<CKVDBID> m_arrLast;
  CKVDBEntiySet m_set;
  _kestu_vi::CVMemBuffer* m_pBuffer = nullptr;
  std::vector<std::shared_ptr<CKVDBEntiy>> m_held;
  CKVIDDataset m_dataset;
};

// A unit whose status is at least its validity old (now - m_nAux3 >= m_nVersion).
inline bool VIDIsStale(const CKVDBID& id, uint32_t now) { return now - id.m_nAux3 >= id.m_nVersion; }

}  // namespace _kestu_framework
