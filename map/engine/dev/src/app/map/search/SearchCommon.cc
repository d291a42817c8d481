/*
 * Supplies the URL, cache, result and message helpers that the search components build on. A
 * component makes its URL with SearchEncode and SearchExtParams, looks it up without the time
 * stamp through SearchServeFromCache, and on a miss calls SearchStartGet. Both a hit and a start
 * advance the same request id, which marks events of the earlier request as stale. Answers are
 * handed between threads through the locked result slot, while SearchPost and CSearchDeferredPosts
 * share a thread-local pointer that decides whether a message goes out now or later.
 */
#include "map/engine/dev/src/app/map/search/SearchCommon.h"

#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/foundation/settings.h"

namespace _kestu_framework {

CVString SearchHostSetting(const char* key) {
  std::string host = platform::foundation::Settings::stringForKey(key);
  while (!host.empty() && host.back() == '/') host.pop_back();
  return _kestu_vi::CVCMMap::Utf8ToUnicode(host.data(), static_cast<int>(host.size()));
}

CVString SearchRemoveTimeStamp(const CVString& url) {
  int n = url.GetLength();
  const unsigned short* u = url.GetBuffer();
  for (int i = 1; i + 3 < n; ++i) {
    if ((u[i - 1] != '&' && u[i - 1] != '?') || u[i] != 'c' || u[i + 1] != 't' || u[i + 2] != 'm' || u[i + 3] != '=')
      continue;
    int end = i;
    while (end < n && u[end] != '&') ++end;
    CVString out;
    // With "?a=1&ctm=5&b=2" the "&" before the name goes too and the rest starts at the next "&",
    // giving "?a=1&b=2". The first match ends the search.
    if (u[i - 1] == '&') {
      out = url.Left(i - 1) + url.Mid(end, n - end);
    } else {
      int next = end < n ? end + 1 : end;  // "?ctm=..&x": keep "?x"
      out = url.Left(i) + url.Mid(next, n - next);
    }
    return out;
  }
  return url;
}

std::string SearchUtf8(const CVString& s) { return _kestu_vi::CVCMMap::UnicodeToUtf8String(s); }

std::string SearchMaskedUrl(const CVString& url) {
  std::string s = SearchUtf8(url);
  for (const char* name : {"ak=", "token="}) {
    size_t at = 0;
    while ((at = s.find(name, at)) != std::string::npos) {
      // The name must start a parameter: "&tak=5" contains "ak=" but follows a "t", so it stays.
      // The position moves past the name before this is tested, or the same match would be found
      // forever.
      bool start = at == 0 || s[at - 1] == '?' || s[at - 1] == '&';
      at += std::char_traits<char>::length(name);
      if (!start) continue;
      size_t end = s.find('&', at);
      if (end == std::string::npos) end = s.size();
      s.replace(at, end - at, "***");
    }
  }
  return s;
}

void SearchLogRequest(const char* who, const CVString& url) {
  platform::foundation::Console::logf("%s: GET %s", who, SearchMaskedUrl(url).c_str());
}

CVString SearchEncode(const CVString& s) {
  // UTF-8 of the whole text, surrogate pairs as the one character they make.
  const auto* units = reinterpret_cast<const char16_t*>(s.GetBuffer());
  const std::string utf8 = platform::foundation::text::utf16ToUtf8(
      std::u16string_view(units ? units : u"", units ? static_cast<size_t>(s.GetLength()) : 0));
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The byte is unsigned so that the shift below yields an index from 0 to 15 for bytes above 127
  // too. A space, 0x20, becomes "%20".
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return CVString(out.c_str());
}

CVString SearchUnicode(const std::string& utf8) {
  const std::u16string units = platform::foundation::text::utf8ToUtf16(utf8);
  return CVString(reinterpret_cast<const unsigned short*>(units.data()), static_cast<int>(units.size()));
}

CVString SearchExtParams(const CVBundle* ext, bool skipEmpty, const char* rawKeys) {
  CVString out;
  if (!ext) return out;
  _kestu_vi::CVArray<CVString, CVString&> keys;
  ext->GetKeys(keys);
  // Commas around both the list and the key make the match exact: with "wp" in the list, a key "w"
  // is looked up as ",w," and not found.
  std::string raw = std::string(",") + rawKeys + ",";
  for (int i = 0; i < keys.GetSize(); ++i) {
    CVString* v = ext->GetString(keys[i]);
    if (!v) continue;
    if (skipEmpty && v->IsEmpty()) continue;
    bool keep = raw.find("," + SearchUtf8(keys[i]) + ",") != std::string::npos;
    out += "&";
    out += SearchEncode(keys[i]);
    out += "=";
    out += keep ? *v : SearchEncode(*v);
  }
  return out;
}

CSearchCommonParams::CSearchCommonParams() {
  void* p = nullptr;
  // Success hands over one reference, which the destructor releases. On failure the pointer stays
  // null and the getters return empty strings.
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE),
                                               CVString(KESTU_COMMONMEMCACHE_INTERFACE), &p) == 0)
    m_pCache = static_cast<IVCommonMemCacheInterface*>(p);
}

CSearchCommonParams::~CSearchCommonParams() {
  if (m_pCache) m_pCache->Release();
}

CVString CSearchCommonParams::Get(int encode, int shortForm) const {
  CVString out;
  if (m_pCache) m_pCache->GetURLParams(out, encode, shortForm);
  return out;
}

CVString CSearchCommonParams::GetString(const char* key) const {
  CVString out;
  if (m_pCache) m_pCache->GetString(CVString(key), out);
  return out;
}

void CSearchResultSlot::Publish(const CVBundle& bundle) {
  _kestu_vi::CVMutexLock guard(m_mutex);
  m_published = bundle;
  m_bHas = true;
}

void CSearchResultSlot::Clear() {
  _kestu_vi::CVMutexLock guard(m_mutex);
  m_published.Clear();
}

bool CSearchResultSlot::HasResult() {
  _kestu_vi::CVMutexLock guard(m_mutex);
  return m_bHas;
}

// Lends the same object on each call, so a later call changes what an earlier pointer shows.
// Readers use it after the lock is gone, which is why it is kept to one thread.
CVBundle* CSearchResultSlot::Snapshot() {
  _kestu_vi::CVMutexLock guard(m_mutex);
  m_copy = m_published;
  return &m_copy;
}

CVBundle CSearchResultSlot::Copy() {
  _kestu_vi::CVMutexLock guard(m_mutex);
  return m_published;
}

namespace {
thread_local CSearchDeferredPosts* t_deferred = nullptr;
}

CSearchDeferredPosts::CSearchDeferredPosts() : m_pOuter(t_deferred) { t_deferred = this; }

CSearchDeferredPosts::~CSearchDeferredPosts() {
  // The outer deferral is put back before posting. Nested messages thus move on to it, and
  // SearchPost does not append to the list being walked here.
  t_deferred = m_pOuter;
  for (const Post& p : m_posts) SearchPost(p.owner, p.w, p.l);
}

void SearchPost(void* owner, unsigned int wParam, unsigned int lParam) {
  if (t_deferred) {
    t_deferred->m_posts.push_back({owner, wParam, lParam});
    return;
  }
  _kestu_vi::CVMsg::PostMessage(kSearchMessage, wParam, lParam, owner);
}

int SearchTrunc32(double v) {
  // NaN is the one value unequal to itself. The limits are tested before the cast because casting
  // a double outside the int range is undefined; 3e9 gives 2147483647.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

int SearchCacheGet(IVDataStorageInterface* store, const CVString& key, void** data, int* length) {
  *data = nullptr;
  *length = 0;
  if (!store || key.IsEmpty() || !store->IsExist(key)) return 0;
  // An entry without data counts as a miss and its buffer is freed here, so the caller owns a
  // buffer only when 1 is returned.
  if (!store->Get(key, data, length) || !*data || *length <= 0) {
    if (*data) _kestu_vi::CVMem::Deallocate(*data);
    *data = nullptr;
    return 0;
  }
  return 1;
}

}  // namespace _kestu_framework

#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

int SearchServeFromCache(IVDataStorageInterface* store, const CVString& key, _kestu_vi::CVHttpClient* client,
                         RequestId* id, const std::function<int(int*, const VJsonItem*)>& onResult) {
  void* data = nullptr;
  int length = 0;
  if (!SearchCacheGet(store, key, &data, &length)) return -1;
  // Done after a hit alone: on a miss the id is left for SearchStartGet to advance.
  SearchSupersede(client, id);
  std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
  _kestu_vi::CVMem::Deallocate(data);
  VJsonItem* root = VJsonParse(text.c_str());
  if (!root) return 0;
  int type = 0;
  int served = JsonUtil_GetResultType(root, &type);
  // The tree lives just for this call, so the callback must copy what it wants to keep. Its own
  // result is not passed on.
  if (served) onResult(&type, root);
  VJsonDelete(root);
  return served;
}

void SearchSupersede(_kestu_vi::CVHttpClient*, RequestId* id) {
  // A new id makes the running request's events invisible; a cancel here
  // could drop the next request started on the client right after it.
  if (id) ++*id;
}

int SearchStartGet(_kestu_vi::CVHttpClient* client, RequestId* id, const CVString& url, const char* who) {
  if (!client || !id) return 0;
  // The client's start of the new request stops the running one; a cancel
  // just before it could be taken after the start and drop the new request.
  int n = ++*id;
  SearchLogRequest(who, url);
  // The number travels with the request and comes back as the events' callerId, which
  // CSearchControl::Update compares with the slot's current id.
  return client->RequestGet(url, static_cast<unsigned int>(n), 1, 1);
}

}  // namespace _kestu_framework
