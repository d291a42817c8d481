/*
 * Sends the two share-link requests and turns their JSON answer into a result bundle of type 500.
 * A request method asks the builder for the URL and then starts a GET for a location or a form
 * POST for a place. The answer arrives in OnSearchResult, which publishes the bundle to m_result
 * and then posts to the owner, so that GetResult(500) has it when the owner reacts. Init has to
 * supply the client first: without one the request methods return 0.
 */
#include "map/engine/dev/src/app/map/search/CommonToolSearch.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

namespace {

CVString K(const char* k) { return CVString(k); }

constexpr auto Trunc = SearchTrunc32;

}  // namespace

CVString CCommonToolUrlBuilder::BuildLocationShareUrl(double x, double y, CVString& name, CVString& address) {
  CVString host = SearchHostSetting("MAP_SHARE_HOST");
  CVString params = m_common.Get(1, 0);
  // Both arguments are overwritten with their encoded form, also when the host turns out to be
  // empty, so a caller hands in copies as RgcShareUrl does.
  name = SearchEncode(name);
  address = SearchEncode(address);
  if (host.IsEmpty()) return CVString();
  CVString geo;
  geo.Format("/ps?qt=cs&geo=%d|%d", Trunc(x), Trunc(y));
  return host + geo + "&t=" + name + "&cnt=" + address + params;
}

int CCommonToolUrlBuilder::BuildPoiDetailShareUrl(const CVString& uid, CVString& url, CVString& field) {
  CVString shortHost = SearchHostSetting("MAP_SHORTURL_HOST");
  CVString mobile = SearchHostSetting("MAP_MOBILE_MAP_HOST");
  // Tested before either output is written: on 0 both url and field are as the caller left them.
  if (uid.IsEmpty() || shortHost.IsEmpty() || mobile.IsEmpty()) return 0;
  url = shortHost + "/" + m_common.Get(1, 0);
  // The shared link goes to other people: it ends at "&smsf=3" and carries
  // none of this device's parameters.
  field = mobile + "/s?tn=Detail&pid=" + SearchEncode(uid) + "&smsf=3";
  return 1;
}

int CCommonToolSearch::Init(CVHttpClient* client, void* owner) {
  m_pClient = client;
  m_pOwner = owner;
  return 1;
}

int CCommonToolSearch::UnInit() {
  m_result.Clear();
  m_pClient = nullptr;
  m_pOwner = nullptr;
  return 1;
}

CVBundle* CCommonToolSearch::GetResult(int type) { return type == 500 ? m_result.Snapshot() : nullptr; }

int CCommonToolSearch::Cancel() {
  // The atomic pointer is read once, so the test and the call use the same value even if UnInit
  // sets it to null in between. The request methods do the same.
  CVHttpClient* c = m_pClient;
  return c ? c->CancelRequest() : 0;
}

int CCommonToolSearch::OnSearchResult(int* type, const VJsonItem* root, void*) {
  // A null type counts as 0 and so ends in the failure post below.
  int t = type ? *type : 0;
  const VJsonItem* state = JsonUtil_Member(root, "state", VJson_String);
  const VJsonItem* url = JsonUtil_Member(root, "url", VJson_String);
  if (t == 500 && state && state->valuestring && std::strcmp(state->valuestring, "success") == 0 && url) {
    CVBundle fresh;
    fresh.SetInt(K("result_type"), 500);
    fresh.SetString(K("url"), CVString(url->valuestring));
    // Published before the post, since the owner may fetch the result as soon as it is told.
    m_result.Publish(fresh);
    SearchPost(m_pOwner, 500, 0);
    return 1;
  }
  // The failure goes out under the type that came in, with 3 in place of 0 as the last argument;
  // m_result is left as it was.
  SearchPost(m_pOwner, static_cast<unsigned int>(t), 3);
  return 0;
}

int CCommonToolSearch::RgcShareUrl(RequestId* id, double x, double y, const CVString& name,
                                   const CVString& address) {
  CVHttpClient* client = m_pClient;
  if (!client) return 0;
  CVString n = name, a = address;
  CVString url = m_builder.BuildLocationShareUrl(x, y, n, a);
  if (url.IsEmpty()) return 0;
  m_strUrl = url;
  return SearchStartGet(client, id, url, "Location share");
}

int CCommonToolSearch::PoiDetailShareUrl(RequestId* id, const CVString& uid) {
  CVHttpClient* client = m_pClient;
  if (!client || !id) return 0;
  CVString url, field;
  if (!m_builder.BuildPoiDetailShareUrl(uid, url, field)) return 0;
  m_strUrl = url;
  client->ClearPostParams();
  client->AddPostParam(CVString("url"), field);
  // Raised only once the URL is built, so a refused request uses up no number: an id of 6 becomes
  // 7, and 7 goes with the POST.
  int n = ++*id;
  SearchLogRequest("Detail share", url);
  return client->RequestPost(url, static_cast<unsigned int>(n), 1);
}

unsigned int CreateCommonToolSearchInstance(const CVString& name, void** out) {
  return VComCreate<CCommonToolSearch>(name, KESTU_COMMONTOOLSEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
