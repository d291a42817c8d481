// Traffic events: the newest event list of each city asked for ("?qt=etra"
// answers {"result": "0" | "1" | "-1", "time", "city_code", "content",
// "Interval" (minutes)}), at most the element limit + 1 lists, oldest
// first, and one event found by its id text (31 characters, the city before
// "_"). Threads: OnData on the socket thread, lookups and commands on the
// data or main thread; m_mutex guards the lists and the found event.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/data/config/VDBMission.h"

namespace _kestu_vi {
class CVMemBuffer;
}

namespace _kestu_framework {

class CKVDCConfig;
class CKVMDCache;

class CKVIDDataEVTElement {
 public:
  CKVIDDataEVTElement() = default;
  CKVIDDataEVTElement(const CKVIDDataEVTElement& o) { *this = o; }
  CKVIDDataEVTElement& operator=(const CKVIDDataEVTElement& o);

  void Clear();
  // 0 a new list, 1 unchanged, -1 with *error (3; 102 for text that does
  // not convert).
  int ParseJson(const char* utf8, int length, int* error);
  const CKVDBGeoMEventLable* FindLabel(const char* id) const;

  int32_t m_nCityCode = -1;
  int32_t m_nTime = 0;
  uint32_t m_nReceiveTime = 0;
  int32_t m_nInterval = 0;
  std::vector<std::unique_ptr<CKVDBGeoMEventLable>> m_arrLabels;
};

class CKVIDDataEVT {
 public:
  CKVIDDataEVT() { m_mutex.Create(); }
  ~CKVIDDataEVT() { Clear(); }

  int Init(const CVString& name, CKVDCConfig* holder, _kestu_vi::CVMemBuffer* buffer, int maxElements,
           CKVMDCache* cache);
  void Clear();
  int MakeRequest(int city, const CVString& time, CKVDBMission& out);
  // 0 when a new list was stored (65289 (21, 0) posted), else -1.
  int OnData(const CVString& name, const char* bytes, int length, int* error);
  int FindElement(int city, CKVIDDataEVTElement& out);
  // 404 the interval; 402 the event of the id text (const char*), *out
  // set to the found copy.
  int Command(int code, const char* text, void** out);
  int Interval() const { return m_nInterval; }
  int ElementCount();

 private:
  CVString m_strName;
  CKVDCConfig* m_pConfig = nullptr;
  int m_nMaxElements = 0;
  CKVMDCache* m_pCache = nullptr;
  std::atomic<int> m_nInterval{300};
  _kestu_vi::CVMutex m_mutex;
  std::vector<std::unique_ptr<CKVIDDataEVTElement>> m_arrElements;
  CKVDBGeoMEventLable m_lastFound;
};

}  // namespace _kestu_framework
