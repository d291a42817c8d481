// Route plans: transit ("qt=bus", 14), driving ("qt=car", 20) and walking
// ("qt=walk2", 31). Requests on the caller's thread, answers on the socket
// thread; one result shared by the three kinds.
#pragma once

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

namespace _kestu_framework {

class CRoutePlanUrlBuilder {
 public:
  CRoutePlanUrlBuilder();
  // The node as JSON text without spaces; 0 for a type other than 0, 1, 2.
  static int BuildNode(const CVBundle& node, CVString& out);
  // 0 when a node cannot be written or there is no host.
  int BuildBusUrl(const CVBundle& request, CVString& out);
  int BuildCarUrl(const CVBundle& request, CVString& out);
  int BuildWalkUrl(const CVBundle& request, CVString& out);

 private:
  int Nodes(const CVBundle& request, CVString& out);
  CVString CityPart(const CVBundle& request);
  CVString EndCities(const CVBundle& request);
  CVString m_strBase;
  CSearchCommonParams m_common;
};

class CRoutePlanSearch : public CRoutePlanSearchInterface {
 public:
  CRoutePlanSearch() = default;
  ~CRoutePlanSearch() override = default;
  SEARCH_COMPONENT_REFCOUNT(KESTU_ROUTEPLANSEARCH_CONTROL)

  int Init(CVHttpClient* client, void* owner) override;
  int UnInit() override;
  CVBundle* GetResult(int type) override;
  int ClearResult(int type) override;
  int Cancel(int type) override;
  int Bus(RequestId* id, const CVBundle& request) override;
  int Car(RequestId* id, const CVBundle& request) override;
  int Walk(RequestId* id, const CVBundle& request) override;
  int OnSearchResult(int* type, const VJsonItem* root, void* flag) override;
  int GetRequestUrl(CVString& out) override;
  int SetResultCache(IVDataStorageInterface* cache) override;

 private:
  int Request(RequestId* id, const CVBundle& request,
              int (CRoutePlanUrlBuilder::*build)(const CVBundle&, CVString&));

  CVComRefCount m_ref;
  std::atomic<CVHttpClient*> m_pClient{nullptr};
  CRoutePlanUrlBuilder m_builder;
  CVString m_strUrl;
  CSearchResultSlot m_result;
  IVDataStorageInterface* m_pCache = nullptr;
  std::atomic<void*> m_pOwner{nullptr};
};

}  // namespace _kestu_framework
