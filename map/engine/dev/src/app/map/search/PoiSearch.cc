#include "map/engine/dev/src/app/map/search/PoiSearch.h"

#include <string>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/app/map/search/PoiParsers.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

namespace {

CVString K(const char* k) { return CVString(k); }

constexpr auto Trunc = SearchTrunc32;

CVString Corners(const CVBundle& b) {
  CVString s;
  s.Format("(%d,%d;%d,%d)", Trunc(b.GetDouble(K("ll_x"))), Trunc(b.GetDouble(K("ll_y"))),
           Trunc(b.GetDouble(K("ru_x"))), Trunc(b.GetDouble(K("ru_y"))));
  return s;
}

CVString PageAndCount(const CVBundle& r) {
  CVString s;
  s.Format("&ie=utf-8&pn=%d&rn=%d", r.GetInt(K("pagenum")), r.GetInt(K("count")));
  return s;
}

}  // namespace

CPoiUrlBuilder::CPoiUrlBuilder() {
  CVString host = SearchHostSetting("MAP_SEARCH_HOST");
  if (!host.IsEmpty()) m_strBase = host + "/";
}

int CPoiUrlBuilder::BuildCityUrl(const CVBundle& r, CVString& out) {
  if (r.GetInt(K("count")) < 0 || m_strBase.IsEmpty()) return 0;
  CVString url = m_strBase + "?qt=con&c=";
  int kind = r.GetType(K("cityid"));
  if (kind == _kestu_vi::CVBundleValue::kString) {
    url += SearchEncode(*r.GetString(K("cityid")));
  } else if (kind == _kestu_vi::CVBundleValue::kNumber) {
    CVString n;
    n.Format("%lld", static_cast<long long>(r.GetDouble(K("cityid"))));
    url += n;
  }
  if (CVBundle* bound = r.GetBundle(K("mapbound"))) url += JsonUtil_BuildBoundParam(*bound);
  url += PageAndCount(r) + "&lc=0&oue=0&wd=";
  if (CVString* kw = r.GetString(K("keyword"))) url += SearchEncode(*kw);
  url += SearchExtParams(r.GetBundle(K("extparams")), false);
  out = url + m_common.Get(1, 0);
  return 1;
}

int CPoiUrlBuilder::BuildAround(const char* qt, const CVBundle& r, CVString& out) {
  CVBundle* mbr = r.GetBundle(K("mbr"));
  if (!mbr || r.GetInt(K("count")) < 0 || m_strBase.IsEmpty()) return 0;
  CVString url = m_strBase + "?qt=" + qt + PageAndCount(r) + "&oue=0&ar=" + Corners(*mbr) + "&wd=";
  if (CVString* kw = r.GetString(K("keyword"))) url += SearchEncode(*kw);
  if (CVBundle* bound = r.GetBundle(K("mapbound"))) url += JsonUtil_BuildBoundParam(*bound);
  else url += CVString("&b=") + Corners(*mbr) + "&l=12";
  url += SearchExtParams(r.GetBundle(K("extparams")), false);
  if (CVBundle* loc = r.GetBundle(K("location"))) url += JsonUtil_BuildLocParam(*loc);
  out = url + m_common.Get(1, 0);
  return 1;
}

int CPoiUrlBuilder::BuildAreaUrl(const CVBundle& r, CVString& out) { return BuildAround("bd2", r, out); }
int CPoiUrlBuilder::BuildBoundUrl(const CVBundle& r, CVString& out) { return BuildAround("bd", r, out); }

int CPoiUrlBuilder::BuildMultiKeyUrl(const CVBundle& r, CVString& out) {
  CVBundle* mbr = r.GetBundle(K("mbr"));
  if (!mbr || r.GetInt(K("count")) < 0 || m_strBase.IsEmpty()) return 0;
  CVString n;
  n.Format("&l=12&wdn=%d&wd=", r.GetInt(K("key_num")));
  CVString url = m_strBase + "?qt=bda" + PageAndCount(r) + "&oue=0&ar=" + Corners(*mbr) + "&b=" + Corners(*mbr) + n;
  if (CVString* kw = r.GetString(K("keyword"))) url += SearchEncode(*kw);
  out = url + m_common.Get(1, 0);
  return 1;
}

int CPoISearch::Init(CVHttpClient* client, void* owner) {
  m_pClient = client;
  m_pOwner = owner;
  return 1;
}

int CPoISearch::UnInit() {
  m_list.Clear();
  m_place.Clear();
  m_point.Clear();
  m_pClient = nullptr;
  m_pOwner = nullptr;
  return 1;
}

CSearchResultSlot* CPoISearch::Slot(int type) {
  switch (type) {
    case 11: case 12: case 21: return &m_list;
    case 2: case 7: case 23: return &m_place;
    case 26: case 28: return &m_point;
    default: return nullptr;
  }
}

CVBundle* CPoISearch::GetResult(int type) {
  CSearchResultSlot* s = Slot(type);
  return s ? s->Snapshot() : nullptr;
}

int CPoISearch::ClearResult(int type) {
  CSearchResultSlot* s = Slot(type);
  if (s) s->Clear();
  return s ? 1 : 0;
}

int CPoISearch::Cancel() {
  CVHttpClient* c = m_pClient;
  return c ? c->CancelRequest() : 0;
}

int CPoISearch::Request(RequestId* id, const CVBundle& request,
                        int (CPoiUrlBuilder::*build)(const CVBundle&, CVString&), bool needsMbr, bool keyWithTime) {
  CVString* kw = request.GetString(K("keyword"));
  if (!kw || kw->IsEmpty()) return 0;
  if (needsMbr && !request.GetBundle(K("mbr"))) return 0;
  CVHttpClient* client = m_pClient;
  if (!client) return 0;
  CVString url;
  if (!(m_builder.*build)(request, url)) return 0;
  m_strUrl = url;
  // The multi-keyword search looks its answer up under the URL with its
  // time stamp, which no stored answer has: it always asks the server.
  const CVString key = keyWithTime ? url : SearchRemoveTimeStamp(url);
  int served = SearchServeFromCache(m_pCache, key, client, id, [&](int* type, const VJsonItem* root) {
    return OnSearchResult(type, root, nullptr);
  });
  if (served >= 0) return served;
  return SearchStartGet(client, id, url, "Place search");
}

int CPoISearch::City(RequestId* id, const CVBundle& r) { return Request(id, r, &CPoiUrlBuilder::BuildCityUrl, false); }
int CPoISearch::Area(RequestId* id, const CVBundle& r) { return Request(id, r, &CPoiUrlBuilder::BuildAreaUrl, true); }
int CPoISearch::Bound(RequestId* id, const CVBundle& r) { return Request(id, r, &CPoiUrlBuilder::BuildBoundUrl, true); }
int CPoISearch::MultiKey(RequestId* id, const CVBundle& r) {
  return Request(id, r, &CPoiUrlBuilder::BuildMultiKeyUrl, true, true);
}

int CPoISearch::OnSearchResult(int* type, const VJsonItem* root, void*) {
  int t = type ? *type : 0;
  int (*parser)(const VJsonItem*, CVBundle&) = nullptr;
  switch (t) {
    case 2: parser = ParseCityResult; break;
    case 7: parser = ParseCityListResult; break;
    case 11: parser = ParsePoiListResult; break;
    case 12: parser = ParseCenterPoiResult; break;
    case 21: parser = ParseAreaResult; break;
    case 23: parser = ParseAddressChoiceResult; break;
    case 26: parser = ParseEspecialResult; break;
    case 28: parser = ParseEspecialPoiResult; break;
    default: break;
  }
  void* owner = m_pOwner;
  if (!parser) {
    SearchPost(owner, 1, 3);
    return 0;
  }
  CVBundle fresh;
  fresh.SetInt(K("result_type"), t);
  int ok = parser(root, fresh);
  Slot(t)->Publish(fresh);
  if (!ok) {
    SearchPost(owner, 1, 3);
    return 0;
  }
  if (t == 11 || t == 21) {
    CVBundle* py = fresh.GetBundle(K("py_correct"));
    bool has = fresh.GetInt(K("count")) > 0 || fresh.GetBool(K("op_addr")) || (py && py->GetInt(K("num")) > 0);
    if (!has) {
      SearchPost(owner, 1, 11);
      return 0;
    }
  }
  SearchPost(owner, static_cast<unsigned int>(t), 0);
  return 1;
}

int CPoISearch::GetRequestUrl(CVString& out) {
  out = m_strUrl;
  return 1;
}

int CPoISearch::SetResultCache(IVDataStorageInterface* cache) {
  m_pCache = cache;
  return 1;
}

unsigned int CreatePoiSearchInstance(const CVString& name, void** out) {
  return VComCreate<CPoISearch>(name, KESTU_POISEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
