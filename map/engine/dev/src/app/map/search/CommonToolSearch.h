// Short share links (500): a location share and a place detail share.
// Requests on the caller's thread, answers on the socket thread.
#pragma once

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

namespace _kestu_framework {

class CCommonToolUrlBuilder {
 public:
  // Empty without a share host.
  CVString BuildLocationShareUrl(double x, double y, CVString& name, CVString& address);
  // The request URL (short-URL host) and the form field "url" (the detail
  // page on the mobile map host, without the device's parameters); 0 for
  // an empty uid or without a host.
  int BuildPoiDetailShareUrl(const CVString& uid, CVString& url, CVString& field);

 private:
  CSearchCommonParams m_common;
};

class CCommonToolSearch : public CCommonToolSearchInterface {
 public:
  CCommonToolSearch() = default;
  ~CCommonToolSearch() override = default;
  SEARCH_COMPONENT_REFCOUNT(KESTU_COMMONTOOLSEARCH_CONTROL)

  int Init(CVHttpClient* client, void* owner) override;
  int UnInit() override;
  CVBundle* GetResult(int type) override;
  int Cancel() override;
  int OnSearchResult(int* type, const VJsonItem* root, void* flag) override;
  int RgcShareUrl(RequestId* id, double x, double y, const CVString& name, const CVString& address) override;
  int PoiDetailShareUrl(RequestId* id, const CVString& uid) override;

 private:
  CVComRefCount m_ref;
  std::atomic<CVHttpClient*> m_pClient{nullptr};
  CCommonToolUrlBuilder m_builder;
  CVString m_strUrl;
  CSearchResultSlot m_result;
  std::atomic<void*> m_pOwner{nullptr};
};

}  // namespace _kestu_framework
