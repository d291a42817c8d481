// Geocoding (35), reverse geocoding (44) and keyword suggestions (506): URL
// building, the suggestion cache, answers parsed into result slots and the
// result messages. Requests on the caller's thread, answers on the socket
// thread; results published under a lock and read as snapshots.
#pragma once

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"

namespace _kestu_framework {

class CSuggestionUrlBuilder {
 public:
  CSuggestionUrlBuilder();
  // Empty when the host setting is.
  CVString BuildReverseGeocodeUrl(int x, int y, const CVBundle& options);
  CVString BuildGeocodeUrl(const CVString& address, const CVString& city);
  // Empty for an empty keyword.
  CVString BuildSuggestionUrl(const CVBundle& request);

 private:
  CVString m_strBase;  // suggestion host + "/su"
  CSearchCommonParams m_common;
};

class CSuggestionSearch : public CSuggestionSearchInterface {
 public:
  CSuggestionSearch() = default;
  ~CSuggestionSearch() override = default;
  SEARCH_COMPONENT_REFCOUNT(KESTU_SUGGESTIONSEARCH_CONTROL)

  int Init(CVHttpClient* reverse, CVHttpClient* geocode, CVHttpClient* suggestion, void* owner) override;
  int UnInit() override;
  CVBundle* GetResult(int type) override;
  int ClearResult(int type) override;
  int Cancel(int type) override;
  int OnSearchResult(int* type, const VJsonItem* root, void* flag) override;
  int ReverseGeocode(RequestId* id, int x, int y, const CVBundle& options) override;
  int Geocode(RequestId* id, const CVString& address, const CVString& city) override;
  int Suggestion(RequestId* id, const CVBundle& request) override;
  int GetRequestUrl(int type, CVString& out) override;
  int SetResultCaches(IVDataStorageInterface* first, IVDataStorageInterface* second,
                      IVDataStorageInterface* suggestion) override;

 private:
  CSearchResultSlot* Slot(int type);

  CVComRefCount m_ref;
  std::atomic<CVHttpClient*> m_pReverse{nullptr};
  std::atomic<CVHttpClient*> m_pGeocode{nullptr};
  std::atomic<CVHttpClient*> m_pSuggestion{nullptr};
  CSuggestionUrlBuilder m_builder;
  CVString m_strReverseUrl, m_strGeocodeUrl, m_strSuggestionUrl;
  CSearchResultSlot m_reverse, m_geocode, m_suggestion;
  IVDataStorageInterface* m_pCaches[3] = {nullptr, nullptr, nullptr};
  std::atomic<void*> m_pOwner{nullptr};
};

}  // namespace _kestu_framework
