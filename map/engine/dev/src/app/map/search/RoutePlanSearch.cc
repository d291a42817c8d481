/*
 * Turns a route request into a GET URL and its JSON answer into one published result bundle. Bus,
 * Car and Walk share Request, differing in the builder method they pass; it keeps the URL and
 * tries the result cache before the network. A cached answer reaches OnSearchResult on the
 * caller's thread, a network answer through CSearchControl; there it is parsed into a fresh
 * bundle, published, then announced by a message. Init has to supply the client first, since
 * Request returns 0 without one.
 */
#include "map/engine/dev/src/app/map/search/RoutePlanSearch.h"

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/app/map/search/RouteParsers.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

namespace {

CVString K(const char* k) { return CVString(k); }

constexpr auto Trunc = SearchTrunc32;

// Translates the caller's strategy into the "sy" parameter: 3 becomes 0, 4 becomes 2 and 6 becomes
// 4, the value for which BuildBusUrl adds its "f" list. Values not listed fall back to 0.
int BusPolicy(int p) {
  switch (p) {
    case 3: return 0;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
  }
}

int CarPolicy(int p) {
  switch (p) {
    case -1: return 3;
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    default: return 0;
  }
}

const char* kTail = "&ie=utf-8&oue=0&lrn=20&version=3";

}  // namespace

CRoutePlanUrlBuilder::CRoutePlanUrlBuilder() {
  CVString host = SearchHostSetting("MAP_SEARCH_HOST");
  if (!host.IsEmpty()) m_strBase = host + "/";
}

// The output is written on success alone, so the caller's string survives a refused type. Type 1
// with x 12.9 and y -3.9 and no texts gives {"type":1,"xy":"12,-3"}, as Trunc cuts toward zero.
int CRoutePlanUrlBuilder::BuildNode(const CVBundle& node, CVString& out) {
  int type = node.GetInt(K("type"));
  if (type < 0 || type > 2) return 0;
  CVString s;
  s.Format("{\"type\":%d", type);
  CVString* uid = node.GetString(K("uid"));
  // Encoding turns a quote in the text into %22, so it cannot end the JSON string early.
  if (uid && !uid->IsEmpty()) s += CVString(",\"uid\":\"") + SearchEncode(*uid) + "\"";
  CVString* kw = node.GetString(K("keyword"));
  if (kw && !kw->IsEmpty()) s += CVString(",\"keyword\":\"") + SearchEncode(*kw) + "\"";
  if (type == 1) {
    CVString xy;
    xy.Format(",\"xy\":\"%d,%d\"", Trunc(node.GetDouble(K("x"))), Trunc(node.GetDouble(K("y"))));
    s += xy;
  }
  s += "}";
  out = s;
  return 1;
}

int CRoutePlanUrlBuilder::Nodes(const CVBundle& r, CVString& out) {
  CVBundle* st = r.GetBundle(K("start"));
  CVBundle* en = r.GetBundle(K("end"));
  CVString sn, enText;
  if (!st || !en || !BuildNode(*st, sn) || !BuildNode(*en, enText)) return 0;
  out = CVString("&sn=") + sn + "&en=" + enText;
  return 1;
}

CVString CRoutePlanUrlBuilder::CityPart(const CVBundle& r) {
  if (CVString* c = r.GetString(K("cityid"))) return CVString("&c=") + SearchEncode(*c);
  if (CVBundle* b = r.GetBundle(K("mapbound"))) return JsonUtil_BuildBoundParam(*b);
  return CVString();
}

CVString CRoutePlanUrlBuilder::EndCities(const CVBundle& r) {
  CVString s;
  if (CVString* c = r.GetString(K("st_cityid"))) s += CVString("&sc=") + SearchEncode(*c);
  if (CVString* c = r.GetString(K("en_cityid"))) s += CVString("&ec=") + SearchEncode(*c);
  return s;
}

int CRoutePlanUrlBuilder::BuildBusUrl(const CVBundle& r, CVString& out) {
  CVString nodes;
  if (m_strBase.IsEmpty() || !Nodes(r, nodes)) return 0;
  int sy = BusPolicy(r.GetInt(K("strategy")));
  CVString head;
  head.Format("?qt=bus&sy=%d", sy);
  CVString url = m_strBase + head + nodes + CityPart(r);
  if (sy == 4) url += "&f=[0,2,4,7,5,8,9,10,11]";
  url += SearchExtParams(r.GetBundle(K("extparams")), true);
  out = url + kTail + m_common.Get(1, 0);
  return 1;
}

int CRoutePlanUrlBuilder::BuildCarUrl(const CVBundle& r, CVString& out) {
  CVString nodes;
  if (m_strBase.IsEmpty() || !Nodes(r, nodes)) return 0;
  CVString head;
  head.Format("?qt=car&sy=%d", CarPolicy(r.GetInt(K("strategy"))));
  CVString url = m_strBase + head + nodes + CityPart(r) + EndCities(r);
  CVBundle* ext = r.GetBundle(K("extparams"));
  bool frontWp = ext && ext->GetString(K("wp"));
  // Way points written by the front end travel in "extparams"; a
  // "waypoints" array is only read when they are not there.
  auto* wps = r.GetBundleArray(K("waypoints"));
  if (!frontWp && wps && wps->GetSize()) {
    CVString wpText, cityText;
    for (int i = 0; i < wps->GetSize(); ++i) {
      CVBundle& w = (*wps)[i];
      if (CVString* c = w.GetString(K("wp_cityid"))) cityText += *c;
      CVString node;
      if (BuildNode(w, node)) {
        wpText += node;
        if (i != wps->GetSize() - 1) {
          wpText += "|";
          if (!cityText.IsEmpty()) cityText += "|";
        }
      }
    }
    if (!wpText.IsEmpty()) url += CVString("&wp=") + wpText;
    // The city list is encoded as a whole, so its "|" goes out as %7C, while "wp" keeps a plain
    // "|" between nodes whose texts BuildNode has already encoded.
    if (!cityText.IsEmpty()) url += CVString("&wpc=") + SearchEncode(cityText);
  }
  // "wp" is named as a raw key because its value is already in wire form; encoding it again would
  // turn a "%" into "%25".
  url += SearchExtParams(ext, true, "wp");
  url += kTail;
  if (CVBundle* its = r.GetBundle(K("itsroute"))) {
    int traffic = its->GetInt(K("traffic"));
    if (traffic != 0) {
      CVString t;
      t.Format("&route_traffic=%d&tick=%d", traffic, its->GetInt(K("tick")));
      url += t;
    }
  }
  out = url + m_common.Get(1, 0);
  return 1;
}

int CRoutePlanUrlBuilder::BuildWalkUrl(const CVBundle& r, CVString& out) {
  CVString nodes;
  if (m_strBase.IsEmpty() || !Nodes(r, nodes)) return 0;
  CVString url = m_strBase + "?qt=walk2" + nodes + CityPart(r) + EndCities(r);
  url += SearchExtParams(r.GetBundle(K("extparams")), true);
  out = url + kTail + m_common.Get(1, 0);
  return 1;
}

int CRoutePlanSearch::Init(CVHttpClient* client, void* owner) {
  m_pClient = client;
  m_pOwner = owner;
  return 1;
}

int CRoutePlanSearch::UnInit() {
  m_result.Clear();
  m_pClient = nullptr;
  m_pOwner = nullptr;
  return 1;
}

// The argument is ignored because the three kinds share one slot; the lent bundle is overwritten
// by the next GetResult.
CVBundle* CRoutePlanSearch::GetResult(int) { return m_result.Snapshot(); }

int CRoutePlanSearch::ClearResult(int) {
  m_result.Clear();
  return 1;
}

int CRoutePlanSearch::Cancel(int) {
  // One load of the atomic pointer serves both the test and the call; an UnInit on another thread
  // could set it to null in between.
  CVHttpClient* c = m_pClient;
  return c ? c->CancelRequest() : 0;
}

int CRoutePlanSearch::Request(RequestId* id, const CVBundle& r,
                              int (CRoutePlanUrlBuilder::*build)(const CVBundle&, CVString&)) {
  if (!r.GetBundle(K("start")) || !r.GetBundle(K("end"))) return 0;
  CVHttpClient* client = m_pClient;
  if (!client) return 0;
  CVString url;
  if (!(m_builder.*build)(r, url)) return 0;
  // Kept before the cache lookup so that GetRequestUrl also answers for a request served from the
  // cache.
  m_strUrl = url;
  int served = SearchServeFromCache(m_pCache, SearchRemoveTimeStamp(url), client, id, [&](int* type, const VJsonItem* root) {
    return OnSearchResult(type, root, nullptr);
  });
  if (served >= 0) return served;
  return SearchStartGet(client, id, url, "Route plan");
}

int CRoutePlanSearch::Bus(RequestId* id, const CVBundle& r) { return Request(id, r, &CRoutePlanUrlBuilder::BuildBusUrl); }
int CRoutePlanSearch::Car(RequestId* id, const CVBundle& r) { return Request(id, r, &CRoutePlanUrlBuilder::BuildCarUrl); }
int CRoutePlanSearch::Walk(RequestId* id, const CVBundle& r) {
  return Request(id, r, &CRoutePlanUrlBuilder::BuildWalkUrl);
}

int CRoutePlanSearch::OnSearchResult(int* type, const VJsonItem* root, void*) {
  int t = type ? *type : 0;
  void* owner = m_pOwner;
  if (t != 14 && t != 20 && t != 31) {
    SearchPost(owner, 2, 3);
    return 0;
  }
  int error = 0;
  JsonUtil_GetResultError(root, &error);
  if (error != 0) {
    // Error 1 on a transit answer and error 4 on a driving or walking answer are reported as 14.
    // Other pairs, such as error 4 on transit, become 11.
    bool own = (t == 14 && error == 1) || (t != 14 && error == 4);
    SearchPost(owner, 2, own ? 14 : 11);
    return 0;
  }
  CVBundle fresh;
  fresh.SetInt(K("result_type"), t);
  int ok = t == 14 ? ParseBusRouteResult(root, fresh) : ParseCarRouteResult(root, fresh);
  // Published before the message is posted, so that its receiver finds the new result. A failed
  // parse also replaces the old result, with what was written up to the failure.
  m_result.Publish(fresh);
  SearchPost(owner, ok ? static_cast<unsigned int>(t) : 2, ok ? 0 : 3);
  return ok;
}

int CRoutePlanSearch::GetRequestUrl(CVString& out) {
  out = m_strUrl;
  return 1;
}

// Null switches the cache off, since SearchCacheGet then reports a miss. The pointer is kept
// without taking a reference, so the store must outlive its use here.
int CRoutePlanSearch::SetResultCache(IVDataStorageInterface* cache) {
  m_pCache = cache;
  return 1;
}

unsigned int CreateRoutePlanSearchInstance(const CVString& name, void** out) {
  return VComCreate<CRoutePlanSearch>(name, KESTU_ROUTEPLANSEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
