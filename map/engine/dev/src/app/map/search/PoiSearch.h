// Point-of-interest search by keyword: in a city ("qt=con"), around a
// place ("qt=bd2"), in a bound ("qt=bd") and with several keywords
// ("qt=bda"). Requests on the caller's thread, answers on the socket thread.
#pragma once

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

namespace _kestu_framework {

class CPoiUrlBuilder {
 public:
  CPoiUrlBuilder();
  // Each 0 (and `out` unchanged) for a negative count or without a host.
  int BuildCityUrl(const CVBundle& request, CVString& out);
  int BuildAreaUrl(const CVBundle& request, CVString& out);
  int BuildBoundUrl(const CVBundle& request, CVString& out);
  int BuildMultiKeyUrl(const CVBundle& request, CVString& out);

 private:
  int BuildAround(const char* qt, const CVBundle& request, CVString& out);
  CVString m_strBase;  // search host + "/"
  CSearchCommonParams m_common;
};

class CPoISearch : public CPoiSearchInterface {
 public:
  CPoISearch() = default;
  ~CPoISearch() override = default;
  SEARCH_COMPONENT_REFCOUNT(KESTU_POISEARCH_CONTROL)

  int Init(CVHttpClient* client, void* owner) override;
  int UnInit() override;
  CVBundle* GetResult(int type) override;
  int ClearResult(int type) override;
  int Cancel() override;
  int City(RequestId* id, const CVBundle& request) override;
  int Area(RequestId* id, const CVBundle& request) override;
  int MultiKey(RequestId* id, const CVBundle& request) override;
  int Bound(RequestId* id, const CVBundle& request) override;
  int OnSearchResult(int* type, const VJsonItem* root, void* flag) override;
  int GetRequestUrl(CVString& out) override;
  int SetResultCache(IVDataStorageInterface* cache) override;

 private:
  int Request(RequestId* id, const CVBundle& request, int (CPoiUrlBuilder::*build)(const CVBundle&, CVString&),
              bool needsMbr, bool keyWithTime = false);
  CSearchResultSlot* Slot(int type);

  CVComRefCount m_ref;
  std::atomic<CVHttpClient*> m_pClient{nullptr};
  CPoiUrlBuilder m_builder;
  CVString m_strUrl;
  CSearchResultSlot m_list, m_place, m_point;
  IVDataStorageInterface* m_pCache = nullptr;
  std::atomic<void*> m_pOwner{nullptr};
};

}  // namespace _kestu_framework
