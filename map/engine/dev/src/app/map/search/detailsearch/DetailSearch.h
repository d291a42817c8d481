// Place detail (46, the answer text kept as received) and bus-line detail
// (18, parsed). Requests on the caller's thread, answers on the socket
// thread; results published under a lock and read as snapshots.
#pragma once

#include <string>

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

namespace _kestu_framework {

class CDetailUrlBuilder {
 public:
  CDetailUrlBuilder();
  // Empty without a host.
  CVString BuildPoiDetailUrl(const CVString& uid);
  CVString BuildBusLineUrl(const CVString& city, const CVString& uid, const CVBundle* extra);

 private:
  CVString m_strBase;
  CVString m_strPlaceUrl;
  CSearchCommonParams m_common;
};

int ParseBusLineResult(const VJsonItem* root, CVBundle& bundle);

class CDetailSearch : public CDetailSearchInterface {
 public:
  CDetailSearch() = default;
  ~CDetailSearch() override = default;
  SEARCH_COMPONENT_REFCOUNT(KESTU_DETAILSEARCH_CONTROL)

  int Init(CVHttpClient* client, void* owner) override;
  int UnInit() override;
  CVBundle* GetResult(int type) override;
  const char* GetResultText(int type) override;
  int Cancel() override;
  int OnSearchResult(int* type, const VJsonItem* root, void* flag) override;
  int PoiDetail(RequestId* id, const CVString& uid) override;
  int BusLineDetail(RequestId* id, const CVString& city, const CVString& uid, const CVBundle* extra) override;
  int OnPlaceResult(int* type, const char* bytes, int count) override;
  int GetRequestUrl(CVString& out) override;
  int SetResultCache(IVDataStorageInterface* cache) override;

 private:
  CVComRefCount m_ref;
  _kestu_vi::CVMutex m_mutex;  // the place text
  std::atomic<CVHttpClient*> m_pClient{nullptr};
  CDetailUrlBuilder m_builder;
  CVString m_strUrl;
  CSearchResultSlot m_busLine;
  std::string m_place;      // under m_mutex
  bool m_bHasPlace = false;  // under m_mutex
  std::string m_placeCopy;  // main thread
  IVDataStorageInterface* m_pCache = nullptr;
  std::atomic<void*> m_pOwner{nullptr};
};

}  // namespace _kestu_framework
