/*
 * Joins the search components behind one object that holds their HTTP clients, passes requests on
 * and turns client events into results, cache entries and messages. Init creates the components
 * and hands them clients and caches, so it comes before the requests. A slot's id names its newest
 * request: Update drops events with another id, OnClientEvent gathers the body, Finish parses it
 * and RouteAnswer picks the component. The request URL is kept together with that id under a lock,
 * which lets Finish store an answer under the right key. The two caches belong to the process and
 * go with the last live control.
 */
#include "map/engine/dev/src/app/map/search/SearchControl.h"

#include <cstring>
#include <mutex>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"

namespace _kestu_framework {

namespace {

using _kestu_vi::CVComRegistry;

// The two result caches and the live controls, shared by the process.
std::mutex& SharedLock() {
  // Allocated and not deleted, so that a control destroyed while the program exits can still take
  // the lock.
  static std::mutex* m = new std::mutex;
  return *m;
}
// Guarded by SharedLock. Index 0 keeps answers of the main client, index 1 suggestion answers.
IVDataStorageInterface* g_caches[2] = {nullptr, nullptr};
int g_live = 0;

// Returns an opened store with one reference, or null after releasing a store that would not open.
// Null means no caching: Finish and SearchCacheGet both test for it.
IVDataStorageInterface* OpenCache() {
  void* p = nullptr;
  if (CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE), CVString(KESTU_DATASTORAGE_SQLITE_ENGINE),
                                    &p) != 0 ||
      !p)
    return nullptr;
  auto* store = static_cast<IVDataStorageInterface*>(p);
  if (!store->Open(CVString(), CVString(), CVString("fifo"), 20, 0, 0)) {
    store->Release();
    return nullptr;
  }
  return store;
}

bool KeptInFirstCache(int type) {
  switch (type) {
    case 11: case 12: case 14: case 20: case 21: case 31: case 46: return true;
    default: return false;
  }
}

template <class I>
I* MakeSub(const char* instance, VComFactory factory, const char* component, unsigned int* result) {
  CVComRegistry::RegisterComponent(CVString(instance), factory);
  void* p = nullptr;
  *result = CVComRegistry::CreateInstance(CVString(instance), CVString(component), &p);
  return *result == 0 ? static_cast<I*>(p) : nullptr;
}

}  // namespace

CSearchControl::CSearchControl() {
  std::lock_guard<std::mutex> g(SharedLock());
  ++g_live;
}

CSearchControl::~CSearchControl() {
  // Cancel and detach first: an event running now finishes before the
  // detach returns, and none comes afterwards.
  for (Slot& s : m_slots) {
    if (!s.client) continue;
    s.client->DetachHttpEventObserver(this);
    s.client->CancelRequest();
  }
  if (m_pPool) {
    for (Slot& s : m_slots)
      if (s.client) m_pPool->ReleaseClient(s.client);
    m_pPool->Release();
  }
  // Released after the clients are detached, because an event still running could call into these
  // components.
  for (IVInterface* sub : std::initializer_list<IVInterface*>{m_pPoi, m_pRoute, m_pDetail, m_pSuggestion, m_pTool})
    if (sub) sub->Release();
  {
    std::lock_guard<std::mutex> g(SharedLock());
    // The last control releases the stores, after its components, which were lent them without a
    // reference. Setting the entries to null lets a later Init open new ones.
    if (--g_live == 0) {
      for (IVDataStorageInterface*& c : g_caches) {
        if (c) c->Release();
        c = nullptr;
      }
    }
  }
  for (Slot& s : m_slots) _kestu_vi::CVMem::Deallocate(s.buffer);
}

// The pointer is cast to CSearchInterface before it becomes a void pointer, so a caller must read
// it back as that type; another base of this class may lie at a different address.
unsigned int CSearchControl::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_SEARCH_CONTROL)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<CSearchInterface*>(this);
  return VI_S_OK;
}

int CSearchControl::AddRef() { return VComAddRef(m_ref); }
int CSearchControl::Release() { return VComRelease(this, m_ref); }

int CSearchControl::LiveCount() {
  std::lock_guard<std::mutex> g(SharedLock());
  return g_live;
}

// Lends the store without adding a reference, so the pointer is good while some control is alive.
// An index other than 0 or 1 gives null.
IVDataStorageInterface* CSearchControl::SharedCache(int index) {
  std::lock_guard<std::mutex> g(SharedLock());
  return index >= 0 && index < 2 ? g_caches[index] : nullptr;
}

unsigned int CSearchControl::Init() {
  {
    std::lock_guard<std::mutex> g(SharedLock());
    for (IVDataStorageInterface*& c : g_caches)
      if (!c) c = OpenCache();
  }
  void* p = nullptr;
  if (CVComRegistry::CreateInstance(CVString("kestu_base_httpclientpool_0"), CVString("kestu_base_httpclientpool_control"),
                                    &p) == 0 &&
      p) {
    m_pPool = static_cast<IVHttpClientPoolInterface*>(p);
    for (Slot& s : m_slots) s.client = m_pPool->GetClient();
  }
  for (Slot& s : m_slots) {
    if (!s.client) continue;
    s.client->AttachHttpEventObserver(this);
    s.client->SetRequestType(0);
    s.client->SetUseGzip(1);
    s.client->SetMultiSocketDownload(0, 204800);
    s.client->SetTimeOut(20000);
  }
  unsigned int r = 0;
  m_pPoi = MakeSub<CPoiSearchInterface>("kestu_map_poisearch_0", CreatePoiSearchInstance, KESTU_POISEARCH_CONTROL, &r);
  m_pRoute = MakeSub<CRoutePlanSearchInterface>("kestu_map_routeplansearch_0", CreateRoutePlanSearchInstance,
                                                KESTU_ROUTEPLANSEARCH_CONTROL, &r);
  m_pDetail = MakeSub<CDetailSearchInterface>("kestu_map_detailsearch_0", CreateDetailSearchInstance,
                                              KESTU_DETAILSEARCH_CONTROL, &r);
  m_pSuggestion = MakeSub<CSuggestionSearchInterface>("kestu_map_suggestionsearch_0", CreateSuggestionSearchInstance,
                                                      KESTU_SUGGESTIONSEARCH_CONTROL, &r);
  m_pTool = MakeSub<CCommonToolSearchInterface>("kestu_map_commontoolsearch_0", CreateCommonToolSearchInstance,
                                                KESTU_COMMONTOOLSEARCH_CONTROL, &r);
  IVDataStorageInterface* first = SharedCache(0);
  IVDataStorageInterface* second = SharedCache(1);
  // Place, route, detail and tool searches share the main client and its id, so a new request from
  // one of them replaces a running request of another. Suggestion, geocoding and reverse geocoding
  // have a client each.
  if (m_pPoi) {
    m_pPoi->Init(m_slots[kMain].client, Sender());
    m_pPoi->SetResultCache(first);
  }
  if (m_pRoute) {
    m_pRoute->Init(m_slots[kMain].client, Sender());
    m_pRoute->SetResultCache(first);
  }
  if (m_pDetail) {
    m_pDetail->Init(m_slots[kMain].client, Sender());
    m_pDetail->SetResultCache(first);
  }
  if (m_pSuggestion) {
    m_pSuggestion->Init(m_slots[kReverse].client, m_slots[kGeocode].client, m_slots[kSuggestion].client, Sender());
    m_pSuggestion->SetResultCaches(nullptr, nullptr, second);
  }
  if (m_pTool) m_pTool->Init(m_slots[kMain].client, Sender());
  return r;
}

CVBundle* CSearchControl::GetResult(int type) {
  switch (type) {
    case 2: case 7: case 11: case 12: case 21: case 23: case 26: case 28:
      return m_pPoi ? m_pPoi->GetResult(type) : nullptr;
    case 6: case 18: return m_pDetail ? m_pDetail->GetResult(type) : nullptr;
    case 14: case 20: case 31: return m_pRoute ? m_pRoute->GetResult(type) : nullptr;
    case 33: case 500: return m_pTool ? m_pTool->GetResult(type) : nullptr;
    case 35: case 44: case 506: return m_pSuggestion ? m_pSuggestion->GetResult(type) : nullptr;
    default: return nullptr;
  }
}

const char* CSearchControl::GetResultText(int type) {
  return type == 46 && m_pDetail ? m_pDetail->GetResultText(46) : nullptr;
}

int CSearchControl::ClearResult(int type) {
  switch (type) {
    case 2: case 7: case 11: case 12: case 21: case 23: case 26: case 28:
      return m_pPoi ? m_pPoi->ClearResult(type) : 0;
    case 14: case 20: case 31: return m_pRoute ? m_pRoute->ClearResult(type) : 0;
    case 4: case 44: case 506: case 510: return m_pSuggestion ? m_pSuggestion->ClearResult(type) : 0;
    default: return 0;
  }
}

int CSearchControl::Cancel() {
  // With the code back at -1, a main answer that carries no type can no longer borrow one in
  // Finish.
  m_nCode = -1;
  return m_slots[kMain].client ? m_slots[kMain].client->CancelRequest() : 0;
}

// The stores are shared, so this empties them for the other controls too; they stay open.
int CSearchControl::ClearCache() {
  std::lock_guard<std::mutex> g(SharedLock());
  for (IVDataStorageInterface* c : g_caches)
    if (c) c->Clear();
  return 1;
}

// The kind is the first value of a failure message (see Fail). The code is the type Finish gives
// to a main answer without one; it accepts 46 and 500, and -1 stands for none.
void CSearchControl::Begin(int kind, int code) {
  m_nKind = kind;
  m_nCode = code;
}

// The id is read after the request has advanced it, so it belongs to this URL. The request methods
// already hold m_urlLock when they call, so the same thread must be able to take it twice.
void CSearchControl::KeepUrl(int which, CVString url) {
  unsigned int id = static_cast<unsigned int>(m_slots[which].id.load());
  _kestu_vi::CVMutexLock guard(m_urlLock);
  (which == kSuggestion ? m_strSuggestionUrl : m_strMainUrl) = std::move(url);
  (which == kSuggestion ? m_nSuggestionUrlId : m_nMainUrlId) = id;
}

// The key is given only if the kept URL belongs to the same request: for an answer with id 7 when
// the URL was kept for id 8 the key is empty, and Finish does not cache it. The time stamp is cut
// as in the components' lookup, or a repeat would miss. Geocoding clients have no kept URL and get
// an empty key.
CVString CSearchControl::CacheKey(int which, unsigned int callerId) {
  _kestu_vi::CVMutexLock guard(m_urlLock);
  if (which == kMain && m_nMainUrlId == callerId) return SearchRemoveTimeStamp(m_strMainUrl);
  if (which == kSuggestion && m_nSuggestionUrlId == callerId) return SearchRemoveTimeStamp(m_strSuggestionUrl);
  return CVString();
}

// The URL lock is held from the start of the request until its URL is
// kept, so that an answer arriving at once finds its own cache key.
#define SEARCH_MAIN_REQUEST(SUB, CALL, KIND, CODE)       \
  if (!SUB) return 0;                                    \
  Begin(KIND, CODE);                                     \
  _kestu_vi::CVMutexLock guard(m_urlLock);               \
  int r = SUB->CALL;                                     \
  if (r != 1) return r;                                  \
  CVString url;                                          \
  SUB->GetRequestUrl(url);                               \
  KeepUrl(kMain, url);                                   \
  return 1;

int CSearchControl::City(const CVBundle& q) { SEARCH_MAIN_REQUEST(m_pPoi, City(&m_slots[kMain].id, q), 1, -1) }
int CSearchControl::Area(const CVBundle& q) { SEARCH_MAIN_REQUEST(m_pPoi, Area(&m_slots[kMain].id, q), 1, -1) }
int CSearchControl::MultiKey(const CVBundle& q) {
  SEARCH_MAIN_REQUEST(m_pPoi, MultiKey(&m_slots[kMain].id, q), 11, -1)
}
int CSearchControl::Bound(const CVBundle& q) { SEARCH_MAIN_REQUEST(m_pPoi, Bound(&m_slots[kMain].id, q), 1, -1) }

// A route request drops a pending suggestion answer: its id goes on (a
// cancel of the client could drop the next suggestion request).
void CSearchControl::DropSuggestion() { ++m_slots[kSuggestion].id; }

int CSearchControl::Bus(const CVBundle& q) {
  DropSuggestion();
  SEARCH_MAIN_REQUEST(m_pRoute, Bus(&m_slots[kMain].id, q), 2, -1)
}
int CSearchControl::Car(const CVBundle& q) {
  DropSuggestion();
  SEARCH_MAIN_REQUEST(m_pRoute, Car(&m_slots[kMain].id, q), 2, -1)
}
int CSearchControl::Walk(const CVBundle& q) {
  DropSuggestion();
  SEARCH_MAIN_REQUEST(m_pRoute, Walk(&m_slots[kMain].id, q), 2, -1)
}
// Code 46 lets Finish accept a detail answer that has no type of its own.
int CSearchControl::PoiDetail(const CVString& uid) {
  SEARCH_MAIN_REQUEST(m_pDetail, PoiDetail(&m_slots[kMain].id, uid), 12, 46)
}
int CSearchControl::BusLineDetail(const CVString& city, const CVString& uid, const CVBundle* extra) {
  SEARCH_MAIN_REQUEST(m_pDetail, BusLineDetail(&m_slots[kMain].id, city, uid, extra), 3, -1)
}

#undef SEARCH_MAIN_REQUEST

int CSearchControl::Suggestion(const CVBundle& q) {
  if (!m_pSuggestion) return 0;
  m_nKind = 4;
  m_nSuggestionType = 506;
  // Same order as the main requests: the lock covers both the start and KeepUrl, so Finish on
  // another thread waits for the URL.
  _kestu_vi::CVMutexLock guard(m_urlLock);
  int r = m_pSuggestion->Suggestion(&m_slots[kSuggestion].id, q);
  if (r != 1) return r;
  CVString url;
  m_pSuggestion->GetRequestUrl(506, url);
  KeepUrl(kSuggestion, url);
  return 1;
}

// No URL is kept here or in Geocode, so these answers are not cached. The type set above the call
// serves as substitute when the answer has none.
int CSearchControl::ReverseGeocode(int x, int y, const CVBundle& options) {
  if (!m_pSuggestion) return 0;
  m_nKind = 5;
  m_nReverseType = 44;
  return m_pSuggestion->ReverseGeocode(&m_slots[kReverse].id, x, y, options);
}

int CSearchControl::Geocode(const CVString& address, const CVString& city) {
  if (!m_pSuggestion) return 0;
  m_nKind = 13;
  m_nGeocodeType = 35;
  return m_pSuggestion->Geocode(&m_slots[kGeocode].id, address, city);
}

int CSearchControl::RgcShareUrl(double x, double y, const CVString& name, const CVString& address) {
  if (!m_pTool) return 0;
  Begin(6, 500);
  return m_pTool->RgcShareUrl(&m_slots[kMain].id, x, y, name, address);
}

int CSearchControl::PoiDetailShareUrl(const CVString& uid) {
  if (!m_pTool) return 0;
  Begin(6, 500);
  return m_pTool->PoiDetailShareUrl(&m_slots[kMain].id, uid);
}

int CSearchControl::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                           _kestu_vi::tagHttpRequestInfo* info) {
  if (info && info->requestType != 0) return 0;
  for (int i = 0; i < kClients; ++i) {
    if (!client || client != m_slots[i].client) continue;
    unsigned int caller = info ? info->callerId : 0;
    // The id may have moved on since the event's request started: with the slot at 5, an event of
    // request 4 is dropped here and cannot mix into the new answer.
    if (caller != static_cast<unsigned int>(m_slots[i].id.load())) return 0;
    OnClientEvent(i, event, data, length, caller);
    return 1;
  }
  return 1;
}

// Sends a body through the path of a network answer, one data event and one end event, under the
// slot's current id so that it counts as the running request.
void CSearchControl::ReplayAnswer(Client which, const void* body, unsigned int length) {
  if (which < 0 || which >= kClients) return;
  unsigned int id = static_cast<unsigned int>(m_slots[which].id.load());
  OnClientEvent(which, 1002, const_cast<void*>(body), length, id);
  OnClientEvent(which, 1003, nullptr, 0, id);
}

void CSearchControl::Fail(unsigned int code) {
  SearchPost(Sender(), static_cast<unsigned int>(m_nKind.load()), code);
}

int CSearchControl::Append(Slot& s, const void* data, unsigned int length) {
  if (length == 0 || !data) return 1;
  // Written as a subtraction because the sum of used and length could wrap around. The first test
  // keeps the difference from going below zero. With a limit of 100, 60 bytes used and 50
  // arriving, 60 is greater than 50 and the chunk is refused.
  if (length > kMaxAnswerBytes || s.used > kMaxAnswerBytes - length) return 0;
  unsigned int need = s.used + length;
  if (need > s.capacity) {
    void* grown = _kestu_vi::CVMem::Allocate(need, __FILE__, __LINE__);
    // The old buffer is still in place here, so a failed allocation loses nothing already
    // received.
    if (!grown) return 0;
    if (s.used) std::memcpy(grown, s.buffer, s.used);
    _kestu_vi::CVMem::Deallocate(s.buffer);
    s.buffer = static_cast<unsigned char*>(grown);
    s.capacity = need;
  }
  std::memcpy(s.buffer + s.used, data, length);
  s.used = need;
  return 1;
}

void CSearchControl::OnClientEvent(int which, int event, void* data, unsigned int length, unsigned int callerId) {
  Slot& s = m_slots[which];
  // A new request starts a new answer (chunks of a cancelled one are dropped).
  if (s.bufferId != callerId) {
    s.bufferId = callerId;
    s.used = 0;
    s.overflow = false;
  }
  switch (event) {
    case 1002:
      // In whole-body mode the chunks are ignored because the end event brings the body; adding
      // both would double it.
      if (s.client->IsWholeBodyMode() || s.overflow) return;
      if (!Append(s, data, length)) {
        // The flag stays until an event with a new id arrives. Later chunks and the end event of
        // this answer are then swallowed, so the failure is posted once.
        s.overflow = true;
        s.used = 0;
        s.client->CancelRequest();
        Fail(101);
      }
      return;
    case 1003:
      if (s.overflow) {
        s.used = 0;
        return;
      }
      if (!Append(s, data, length)) {
        s.used = 0;
        Fail(101);
        return;
      }
      Finish(which, s);
      return;
    case 1004: case 1005: case 1006:
      s.used = 0;
      Fail(2);
      return;
    case 1007:
      s.used = 0;
      Fail(101);
      return;
    case 1011:
      s.used = 0;
      Fail(8);
      return;
    case 1100: case 1120:
      // The part received so far is dropped, or the repeated answer would be appended to it.
      s.used = 0;
      s.client->RepeatRequest(event == 1120, 0);
      return;
    default:
      return;
  }
}

void CSearchControl::Finish(int which, Slot& s) {
  // Waits on the URL lock if the request method has not yet kept its URL.
  CVString key = CacheKey(which, s.bufferId);
  // Copied because the slot's buffer is reused, and because type 46 needs the original bytes after
  // the conversion below.
  std::string raw(reinterpret_cast<const char*>(s.buffer ? s.buffer : reinterpret_cast<const unsigned char*>("")),
                  s.used);
  int size = 0;
  char* text = s.used ? _kestu_vi::CVCMMap::Utf8ToCodePage0(raw.data(), static_cast<int>(raw.size()), &size) : nullptr;
  s.used = 0;
  if (!text) {
    Fail(102);
    return;
  }
  VJsonItem* root = VJsonParse(text);
  if (!root) {
    _kestu_vi::CVCMMap::FreeCodePage0(text);
    Fail(3);
    return;
  }
  int type = 0;
  if (!JsonUtil_GetResultType(root, &type)) {
    int substitute = -1;
    switch (which) {
      case kMain: {
        int code = m_nCode;
        // Just these two codes stand in for a missing type on the main client; otherwise the
        // answer fails with 11.
        if (code == 46 || code == 500) substitute = code;
        break;
      }
      case kGeocode: if (m_nGeocodeType == 35) substitute = 35; break;
      case kReverse: if (m_nReverseType == 44) substitute = 44; break;
      case kSuggestion: if (m_nSuggestionType == 506) substitute = 506; break;
      default: break;
    }
    if (substitute < 0) {
      VJsonDelete(root);
      _kestu_vi::CVCMMap::FreeCodePage0(text);
      Fail(11);
      return;
    }
    type = substitute;
  }
  // The answer is cached before its message goes out: a repeat made on
  // the message finds it.
  CSearchDeferredPosts deferred;
  int ok = RouteAnswer(which, &type, root, raw.data(), static_cast<int>(raw.size()));
  // Type 46 counts as good with a result other than 0, the others with exactly 1. Failed answers
  // stay out of the cache, so a repeat asks the server again.
  const bool good = type == 46 ? ok != 0 : ok == 1;
  if (good && !key.IsEmpty()) {
    IVDataStorageInterface* cache = nullptr;
    {
      // Held through the Put, so that ClearCache, which takes the same lock, cannot empty the
      // store halfway.
      std::lock_guard<std::mutex> g(SharedLock());
      if (which == kMain && KeptInFirstCache(type)) cache = g_caches[0];
      if (which == kSuggestion && type == 506) cache = g_caches[1];
      if (cache) {
        // Stored in the form it is read back: OnPlaceResult takes the raw bytes of type 46, while
        // SearchServeFromCache parses the stored text of the others without converting it.
        if (type == 46) cache->Put(key, raw.data(), static_cast<int>(raw.size()));
        else cache->Put(key, text, size);
      }
    }
  }
  // The tree and the text are freed before the deferred messages go out, which happens when this
  // function returns.
  VJsonDelete(root);
  _kestu_vi::CVCMMap::FreeCodePage0(text);
}

// The type must suit the client it came on: a 14 on the suggestion client goes to no component.
// Type 46 is handed over as raw bytes instead of the parsed tree.
int CSearchControl::RouteAnswer(int which, int* type, const VJsonItem* root, const char* raw, int rawLength) {
  const int t = *type;
  if (which == kMain) {
    switch (t) {
      case 2: case 7: case 11: case 12: case 21: case 23: case 26: case 28:
        if (m_pPoi) return m_pPoi->OnSearchResult(type, root, nullptr);
        break;
      case 14: case 20: case 31:
        if (m_pRoute) return m_pRoute->OnSearchResult(type, root, nullptr);
        break;
      case 18:
        if (m_pDetail) return m_pDetail->OnSearchResult(type, root, nullptr);
        break;
      case 46:
        if (m_pDetail) return m_pDetail->OnPlaceResult(type, raw, rawLength);
        break;
      case 33: case 500:
        if (m_pTool) return m_pTool->OnSearchResult(type, root, nullptr);
        break;
      default: break;
    }
  } else if (m_pSuggestion && ((which == kGeocode && t == 35) || (which == kReverse && t == 44) ||
                               (which == kSuggestion && t == 506))) {
    return m_pSuggestion->OnSearchResult(type, root, nullptr);
  }
  // Reached for an unknown type, a type on the wrong client and a component that was not created.
  Fail(11);
  return 0;
}

unsigned int CreateSearchControlInstance(const CVString& interfaceName, void** out) {
  if (!out || interfaceName != CVString(KESTU_SEARCH_CONTROL)) return VI_E_NOINTERFACE;
  CSearchControl* control = VNEW(CSearchControl);
  if (!control) return VI_E_NOINTERFACE;
  unsigned int r = control->QueryInterface(interfaceName, out);
  if (r == 0) r = control->Init();
  // A failed Init gives back the reference taken by QueryInterface and clears the output, so the
  // caller is not left with a pointer to a released control.
  if (r != 0) {
    control->Release();
    *out = nullptr;
  }
  return r;
}

}  // namespace _kestu_framework
