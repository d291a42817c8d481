#include "map/engine/dev/src/app/map/search/SuggestionSearch.h"

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/app/map/search/SuggestionParsers.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

CSuggestionUrlBuilder::CSuggestionUrlBuilder() {
  CVString host = SearchHostSetting("MAP_SUGGESTION_HOST");
  if (!host.IsEmpty()) m_strBase = host + "/su";
}

CVString CSuggestionUrlBuilder::BuildReverseGeocodeUrl(int x, int y, const CVBundle& options) {
  CVString host = SearchHostSetting("MAP_OPENAPI_HOST");
  if (host.IsEmpty()) return CVString();
  CVString q;
  q.Format("/api?x=%d&y=%d&qt=rgc&bt=%d&extf=%d", x, y, options.GetInt(CVString("bt")),
           options.GetInt(CVString("extf")));
  return host + q + m_common.Get(1, 0);
}

CVString CSuggestionUrlBuilder::BuildGeocodeUrl(const CVString& address, const CVString& city) {
  CVString host = SearchHostSetting("MAP_SEARCH_HOST");
  if (host.IsEmpty()) return CVString();
  return host + "/?qt=gc&cn=" + SearchEncode(city) + "&ie=utf-8&oue=0&wd=" + SearchEncode(address) +
         m_common.Get(1, 0);
}

CVString CSuggestionUrlBuilder::BuildSuggestionUrl(const CVBundle& request) {
  CVString* keyword = request.GetString(CVString("keyword"));
  if (!keyword || keyword->IsEmpty() || m_strBase.IsEmpty()) return CVString();
  CVString url = m_strBase + "?wd=" + SearchEncode(*keyword) + "&cid=";
  if (CVString* cid = request.GetString(CVString("cityid"))) url += SearchEncode(*cid);
  CVString type;
  type.Format("&type=%d", request.GetInt(CVString("type")));
  url += type;
  if (CVBundle* bound = request.GetBundle(CVString("mapbound"))) url += JsonUtil_BuildBoundParam(*bound);
  // "loc" comes from the front end in wire form.
  url += SearchExtParams(request.GetBundle(CVString("extparams")), false, "loc");
  return url + m_common.Get(1, 1);
}

int CSuggestionSearch::Init(CVHttpClient* reverse, CVHttpClient* geocode, CVHttpClient* suggestion, void* owner) {
  m_pReverse = reverse;
  m_pGeocode = geocode;
  m_pSuggestion = suggestion;
  m_pOwner = owner;
  return 1;
}

int CSuggestionSearch::UnInit() {
  m_reverse.Clear();
  m_geocode.Clear();
  m_suggestion.Clear();
  m_pOwner = nullptr;
  m_pReverse = m_pGeocode = m_pSuggestion = nullptr;
  return 1;
}

CSearchResultSlot* CSuggestionSearch::Slot(int type) {
  switch (type) {
    case 506: return &m_suggestion;
    case 44: return &m_reverse;
    case 35: return &m_geocode;
    default: return nullptr;
  }
}

CVBundle* CSuggestionSearch::GetResult(int type) {
  CSearchResultSlot* s = Slot(type);
  return s ? s->Snapshot() : nullptr;
}

int CSuggestionSearch::ClearResult(int type) {
  CSearchResultSlot* s = Slot(type);
  if (s) s->Clear();
  return s ? 1 : 0;
}

int CSuggestionSearch::Cancel(int type) {
  CVHttpClient* c = type == 506 ? m_pSuggestion.load() : type == 44 ? m_pReverse.load()
                                                       : type == 35 ? m_pGeocode.load() : nullptr;
  if (type == 506 || type == 44 || type == 35) return c ? c->CancelRequest() : 0;
  for (CVHttpClient* each : {m_pGeocode.load(), m_pReverse.load(), m_pSuggestion.load()})
    if (each) each->CancelRequest();
  return 1;
}

int CSuggestionSearch::OnSearchResult(int* type, const VJsonItem* root, void*) {
  int t = type ? *type : 0;
  int (*parser)(const VJsonItem*, CVBundle&) = nullptr;
  unsigned int kind = 4;
  switch (t) {
    case 44: parser = ParseReverseGeocodeResult; kind = 5; break;
    case 35: parser = ParseGeocodeResult; kind = 13; break;
    case 506: parser = ParseSuggestionResult; kind = 4; break;
    default: break;
  }
  void* owner = m_pOwner.load();
  if (!parser) {
    SearchPost(owner, 4, 3);
    return 0;
  }
  CVBundle fresh;
  fresh.SetInt(CVString("result_type"), t);
  int ok = parser(root, fresh);
  Slot(t)->Publish(fresh);
  SearchPost(owner, ok ? static_cast<unsigned int>(t) : kind, ok ? 0 : 3);
  return ok;
}

int CSuggestionSearch::ReverseGeocode(RequestId* id, int x, int y, const CVBundle& options) {
  if (!m_pReverse) return 0;
  m_strReverseUrl = m_builder.BuildReverseGeocodeUrl(x, y, options);
  if (m_strReverseUrl.IsEmpty()) return 0;
  return SearchStartGet(m_pReverse, id, m_strReverseUrl, "Reverse geocoding");
}

int CSuggestionSearch::Geocode(RequestId* id, const CVString& address, const CVString& city) {
  if (!m_pGeocode) return 0;
  m_strGeocodeUrl = m_builder.BuildGeocodeUrl(address, city);
  if (m_strGeocodeUrl.IsEmpty()) return 0;
  return SearchStartGet(m_pGeocode, id, m_strGeocodeUrl, "Geocoding");
}

int CSuggestionSearch::Suggestion(RequestId* id, const CVBundle& request) {
  CVString* keyword = request.GetString(CVString("keyword"));
  if (!keyword || keyword->IsEmpty() || !m_pSuggestion) return 0;
  CVString url = m_builder.BuildSuggestionUrl(request);
  if (url.IsEmpty()) return 0;
  m_strSuggestionUrl = url;
  void* data = nullptr;
  int length = 0;
  if (SearchCacheGet(m_pCaches[2], SearchRemoveTimeStamp(url), &data, &length)) {
    SearchSupersede(m_pSuggestion, id);
    std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
    _kestu_vi::CVMem::Deallocate(data);
    VJsonItem* root = VJsonParse(text.c_str());
    if (!root) return 0;
    int type = 506;
    OnSearchResult(&type, root, nullptr);
    VJsonDelete(root);
    return 1;
  }
  return SearchStartGet(m_pSuggestion, id, url, "Suggestion");
}

int CSuggestionSearch::GetRequestUrl(int type, CVString& out) {
  if (type == 506) out = m_strSuggestionUrl;
  else if (type == 44) out = m_strReverseUrl;
  else if (type == 35) out = m_strGeocodeUrl;
  else return 0;
  return 1;
}

int CSuggestionSearch::SetResultCaches(IVDataStorageInterface* first, IVDataStorageInterface* second,
                                       IVDataStorageInterface* suggestion) {
  m_pCaches[0] = first;
  m_pCaches[1] = second;
  m_pCaches[2] = suggestion;
  return 1;
}

unsigned int CreateSuggestionSearchInstance(const CVString& name, void** out) {
  return VComCreate<CSuggestionSearch>(name, KESTU_SUGGESTIONSEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
