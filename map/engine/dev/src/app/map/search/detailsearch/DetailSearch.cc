/*
 * Builds the URLs for place detail and bus-line detail, starts the requests and turns the answers
 * into results the caller can fetch. PoiDetail and BusLineDetail take the client, build and
 * remember the URL and start a GET, except that a place found in the cache goes straight to
 * OnPlaceResult. A bus-line answer comes in through OnSearchResult, is parsed into a fresh bundle
 * and published to m_busLine; a place answer is stored as text under m_mutex. Both paths store the
 * result before they post the message that announces it.
 */
#include "map/engine/dev/src/app/map/search/detailsearch/DetailSearch.h"

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using Bundles = CVArray<CVBundle, CVBundle&>;

namespace {

CVString K(const char* k) { return CVString(k); }

constexpr auto Strings = JsonUtil_CopyStrings;

// Answers 0 before writing anything to b when the record has no stations array, which makes the
// caller drop the whole line.
int ParseBusLineRecord(const VJsonItem* item, CVBundle& b) {
  const VJsonItem* stations = JsonUtil_Member(item, "stations", VJson_Array);
  if (!stations) return 0;
  JsonUtil_CopyString(item, "geo", "geo", b);
  const VJsonItem* mt = JsonUtil_Member(item, "isMonTicket", VJson_Number);
  // Written even when the field is missing or not a number; the flag is then false.
  b.SetBool(K("ismonticket"), mt && mt->valueint == 1);
  JsonUtil_CopyInt(item, "maxPrice", "maxprice", b);
  JsonUtil_CopyString(item, "name", "name", b);
  JsonUtil_CopyString(item, "startTime", "starttime", b);
  JsonUtil_CopyString(item, "endTime", "endtime", b);
  JsonUtil_CopyString(item, "uid", "uid", b);
  Bundles list;
  for (const VJsonItem* s = stations->child; s; s = s->next) {
    if (s->type != VJson_Object) continue;
    CVBundle st;
    Strings(s, st, {"name", "uid", "geo"});
    // The inner lookup may give null, which JsonUtil_Member is then handed as its parent. The two
    // nested bundles are rebuilt only when next_vehicle is there, so a station without live data
    // has no rt_info key.
    if (const VJsonItem* nv = JsonUtil_Member(JsonUtil_Member(s, "rt_info", VJson_Object), "next_vehicle",
                                              VJson_Object)) {
      CVBundle next, rt;
      for (const char* n : {"remain_time", "remain_dist", "remain_stops"}) JsonUtil_CopyInt(nv, n, n, next);
      rt.SetBundle(K("next_vehicle"), next);
      st.SetBundle(K("rt_info"), rt);
    }
    list.Add(st);
  }
  // With no usable station the key is left out rather than set to an empty array, and the line
  // still counts as parsed.
  if (list.GetSize()) b.SetBundleArray(K("stations"), list);
  return 1;
}

}  // namespace

// The city is copied before the result and content checks, so it can be in the bundle even when
// the answer is 0.
int ParseBusLineResult(const VJsonItem* root, CVBundle& b) {
  CVBundle city;
  if (JsonUtil_CopyCurrentCity(JsonUtil_Member(root, "current_city", VJson_Object), city))
    b.SetBundle(K("current_city"), city);
  const VJsonItem* result = root && root->type == VJson_Object ? VJsonGetObjectItem(root, "result") : nullptr;
  const VJsonItem* content = JsonUtil_Member(root, "content", VJson_Array);
  if (!result || !content) return 0;
  JsonUtil_CopyInt(result, "total", "total", b);
  // Counts the entries as received, not those kept: with 3 entries, one of them lacking stations,
  // count is 3 and details holds 2.
  b.SetInt(K("count"), VJsonGetArraySize(content));
  Bundles lines;
  for (const VJsonItem* e = content->child; e; e = e->next) {
    CVBundle line;
    if (e->type == VJson_Object && ParseBusLineRecord(e, line)) lines.Add(line);
  }
  if (lines.GetSize()) b.SetBundleArray(K("details"), lines);
  return 1;
}

CDetailUrlBuilder::CDetailUrlBuilder() {
  CVString search = SearchHostSetting("MAP_SEARCH_HOST");
  if (!search.IsEmpty()) m_strBase = search + "/";
  CVString open = SearchHostSetting("MAP_OPENAPI_HOST");
  if (!open.IsEmpty()) m_strPlaceUrl = open + "/sdkws/place/v2/detail";
}

CVString CDetailUrlBuilder::BuildPoiDetailUrl(const CVString& uid) {
  if (m_strPlaceUrl.IsEmpty()) return CVString();
  return m_strPlaceUrl + "?uid=" + SearchEncode(uid) + "&token=" + SearchEncode(m_common.GetString("token")) +
         "&output=json&scope=2" + m_common.Get(1, 0);
}

CVString CDetailUrlBuilder::BuildBusLineUrl(const CVString& city, const CVString& uid, const CVBundle* extra) {
  if (m_strBase.IsEmpty()) return CVString();
  CVString t;
  // The tick count makes the URL differ from call to call.
  t.Format("&t=%d", static_cast<int>(VTime_GetTickCount()));
  return m_strBase + "?qt=bsl&rt_info=1&ie=utf-8&oue=0&c=" + SearchEncode(city) + "&uid=" + SearchEncode(uid) + t +
         SearchExtParams(extra, false) + m_common.Get(1, 0);
}

int CDetailSearch::Init(CVHttpClient* client, void* owner) {
  m_pClient = client;
  m_pOwner = owner;
  m_mutex.Create(CVString("DetailSearch"));
  return 1;
}

int CDetailSearch::UnInit() {
  m_busLine.Clear();
  m_pClient = nullptr;
  m_pOwner = nullptr;
  return 1;
}

CVBundle* CDetailSearch::GetResult(int type) { return type == 18 ? m_busLine.Snapshot() : nullptr; }

const char* CDetailSearch::GetResultText(int type) {
  if (type != 46) return nullptr;
  _kestu_vi::CVMutexLock guard(m_mutex);
  if (!m_bHasPlace) return nullptr;
  // The copy is made under the lock so that the returned pointer survives a new answer replacing
  // m_place on the socket thread. It holds until the next call that gets this far.
  m_placeCopy = m_place;
  return m_placeCopy.c_str();
}

int CDetailSearch::Cancel() {
  CVHttpClient* c = m_pClient;
  return c ? c->CancelRequest() : 0;
}

int CDetailSearch::OnSearchResult(int* type, const VJsonItem* root, void*) {
  void* owner = m_pOwner;
  if (!type || *type != 18) {
    SearchPost(owner, 3, 3);
    return 0;
  }
  CVBundle fresh;
  fresh.SetInt(K("result_type"), 18);
  int ok = ParseBusLineResult(root, fresh);
  // Published on failure too, so an unreadable answer replaces the previous line instead of
  // leaving it to be taken for the new one.
  m_busLine.Publish(fresh);
  SearchPost(owner, ok ? 18 : 3, ok ? 0 : 3);
  return ok;
}

int CDetailSearch::PoiDetail(RequestId* id, const CVString& uid) {
  CVHttpClient* client = m_pClient;
  if (!client) return 0;
  CVString url = m_builder.BuildPoiDetailUrl(uid);
  if (url.IsEmpty()) return 0;
  m_strUrl = url;
  void* data = nullptr;
  int length = 0;
  // The key is the URL without its time stamp, so that equal requests made at different moments
  // can match.
  if (SearchCacheGet(m_pCache, SearchRemoveTimeStamp(url), &data, &length)) {
    SearchSupersede(client, id);
    int type = 46;
    OnPlaceResult(&type, static_cast<const char*>(data), length);
    // The buffer is freed here, after OnPlaceResult has copied the bytes into m_place.
    _kestu_vi::CVMem::Deallocate(data);
    return 1;
  }
  return SearchStartGet(client, id, url, "Place detail");
}

int CDetailSearch::BusLineDetail(RequestId* id, const CVString& city, const CVString& uid, const CVBundle* extra) {
  CVHttpClient* client = m_pClient;
  if (!client) return 0;
  CVString url = m_builder.BuildBusLineUrl(city, uid, extra);
  if (url.IsEmpty()) return 0;
  m_strUrl = url;
  return SearchStartGet(client, id, url, "Bus line detail");
}

int CDetailSearch::OnPlaceResult(int* type, const char* bytes, int count) {
  {
    _kestu_vi::CVMutexLock guard(m_mutex);
    // Null bytes or a count below 1 store an empty text. It still counts as a result:
    // GetResultText then gives an empty string, not null.
    m_place.assign(bytes ? bytes : "", bytes && count > 0 ? static_cast<size_t>(count) : 0);
    m_bHasPlace = true;
  }
  SearchPost(m_pOwner, type ? static_cast<unsigned int>(*type) : 46, 0);
  return 1;
}

int CDetailSearch::GetRequestUrl(CVString& out) {
  out = m_strUrl;
  return 1;
}

int CDetailSearch::SetResultCache(IVDataStorageInterface* cache) {
  m_pCache = cache;
  return 1;
}

unsigned int CreateDetailSearchInstance(const CVString& name, void** out) {
  return VComCreate<CDetailSearch>(name, KESTU_DETAILSEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
