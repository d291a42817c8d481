/*
 * Runs cloud searches over HTTP and keeps the latest list answer and the latest detail answer as
 * text. The control takes a client from a pool and lends it, with the store, to a search object,
 * which builds the URL and starts the GET. HTTP events return to the control, which drops those of
 * other requests, gathers the body in one fixed buffer and files it with the search object under
 * the current request type. It then posts kCloudMessage, and GetResult hands out the text. No
 * search can start before Init has created these objects.
 */
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudControl.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/SearchCommon.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"

namespace _kestu_framework {

using _kestu_vi::CVComRegistry;

// ---- the cloud search ----

CCloudSearch::~CCloudSearch() {
  if (m_pCommon) m_pCommon->Release();
}

unsigned int CCloudSearch::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_CLOUDSEARCH_CONTROL)) return VI_E_NOINTERFACE;
  AddRef();
  *out = this;
  return VI_S_OK;
}

int CCloudSearch::AddRef() { return VComAddRef(m_ref); }

int CCloudSearch::Release() {
  // UnInit runs before the delete, while the object is still whole. A count below zero is reported
  // as 0.
  int n = m_ref.Decrement();
  if (n == 0) {
    UnInit();
    _kestu_vi::VDelete(this);
  }
  return n < 0 ? 0 : n;
}

// The client is borrowed: no reference is taken here, and the control gives it back to the pool.
// The cache object is created on the first call and kept for later ones; the answer is 0 when it
// cannot be had.
int CCloudSearch::SetHttpClient(_kestu_vi::CVHttpClient* client) {
  m_pClient = client;
  CVComRegistry::RegisterComponent(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CreateCommonMemCacheInstance);
  if (!m_pCommon) {
    void* p = nullptr;
    if (CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CVString(KESTU_COMMONMEMCACHE_INTERFACE),
                                      &p) == 0)
      m_pCommon = static_cast<IVCommonMemCacheInterface*>(p);
  }
  return m_pCommon ? 1 : 0;
}

int CCloudSearch::UnInit() { return 1; }

int CCloudSearch::Cancel() {
  _kestu_vi::CVHttpClient* c = m_pClient;
  return c ? c->CancelRequest() : 0;
}

// `size` counts the terminator, so "hello" comes with size 6 and five bytes are kept. A null text
// or a size of 0 or less stores an empty result, which still counts as present. The copy is made
// before the lock is taken, so the lock covers just the move.
int CCloudSearch::SetResult(int type, const char* text, int size) {
  if (type != kCloudListRequest && type != kCloudDetailRequest) return 0;
  std::string copy(text ? text : "", text && size > 0 ? static_cast<size_t>(size - 1) : 0);
  _kestu_vi::CVMutexLock guard(m_mutex);
  (type == kCloudDetailRequest ? m_detail : m_list) = std::move(copy);
  (type == kCloudDetailRequest ? m_bDetail : m_bList) = true;
  return 1;
}

// Null until a result of that type was stored; any type other than detail reads the list. The text
// is copied to m_copy under the lock, so a new answer cannot change it under the reader, but the
// pointer holds only until the next GetResult call, of either type.
const char* CCloudSearch::GetResult(int type) {
  _kestu_vi::CVMutexLock guard(m_mutex);
  bool detail = type == kCloudDetailRequest;
  if (!(detail ? m_bDetail : m_bList)) return nullptr;
  m_copy = detail ? m_detail : m_list;
  return m_copy.c_str();
}

int CCloudSearch::SetStore(IVDataStorageInterface* store) {
  m_pStore = store;
  return 1;
}

int CCloudSearch::Search(std::atomic<int>* id, const _kestu_vi::CVBundle& request) {
  if (CVString* url = request.GetString(CVString("url"))) m_strUrl = *url;
  _kestu_vi::CVHttpClient* client = m_pClient;
  if (!client || m_strUrl.IsEmpty() || !id) return 0;
  CVString url = m_strUrl;
  // Without the cache object the URL goes out with no common parameters added.
  if (m_pCommon) {
    CVString params;
    m_pCommon->GetURLParams(params, 1, 0);
    url += params;
  }
  m_strUrl = url;
  return SearchStartGet(client, id, url, "Cloud search");
}

// List and detail requests are sent alike; the control's m_nType alone decides where the answer is
// filed.
int CCloudSearch::DetailSearch(std::atomic<int>* id, const _kestu_vi::CVBundle& request) { return Search(id, request); }

// ---- the control ----

CCloudControl::CCloudControl() = default;

CCloudControl::~CCloudControl() {
  // Order matters: detaching first keeps the events of the cancelled request away from an object
  // being destroyed, and the client goes back before the pool is released. The buffer is freed
  // last because Update writes into it. Each pointer may be null after an Init that failed
  // halfway.
  if (m_pClient) {
    m_pClient->DetachHttpEventObserver(this);
    m_pClient->CancelRequest();
    if (m_pPool) m_pPool->ReleaseClient(m_pClient);
  }
  if (m_pPool) m_pPool->Release();
  if (m_pStore) m_pStore->Release();
  if (m_pSearch) {
    m_pSearch->UnInit();
    m_pSearch->Release();
  }
  _kestu_vi::CVMem::Deallocate(m_pBuffer);
}

// The cast fixes which base the void pointer stands for; this object also serves as the HTTP
// observer, so the bases may have different addresses.
unsigned int CCloudControl::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_CLOUD_CONTROL)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<CCloudInterface*>(this);
  return VI_S_OK;
}

int CCloudControl::AddRef() { return VComAddRef(m_ref); }
int CCloudControl::Release() { return VComRelease(this, m_ref); }

// Returns 0 on success. A missing pool or client is tolerated here, and Search then answers 0. On
// an error, what was already made stays in the members for the destructor.
unsigned int CCloudControl::Init() {
  m_nHeld = 0;
  m_nCounter = 0;
  m_pBuffer = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(kBufferSize, __FILE__, __LINE__));
  if (!m_pBuffer) return VI_E_UNEXPECTED;
  CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
  void* p = nullptr;
  if (CVComRegistry::CreateInstance(CVString("kestu_base_httpclientpool_0"), CVString("kestu_base_httpclientpool_control"),
                                    &p) == 0 &&
      p) {
    m_pPool = static_cast<IVHttpClientPoolInterface*>(p);
    m_pClient = m_pPool->GetClient();
  }
  CVComRegistry::RegisterComponent(CVString(KESTU_CLOUDSEARCH_INSTANCE), CreateCloudSearchInstance);
  p = nullptr;
  unsigned int r = CVComRegistry::CreateInstance(CVString(KESTU_CLOUDSEARCH_INSTANCE), CVString(KESTU_CLOUDSEARCH_CONTROL), &p);
  if (r != 0) return r;
  m_pSearch = static_cast<CCloudSearchInterface*>(p);
  CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE), CreateSqliteDataStorageInstance);
  p = nullptr;
  r = CVComRegistry::CreateInstance(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE), CVString(KESTU_DATASTORAGE_SQLITE_ENGINE), &p);
  if (r != 0) {
    m_pSearch->Release();
    // Cleared so that the destructor does not release it a second time.
    m_pSearch = nullptr;
    return r;
  }
  m_pStore = static_cast<IVDataStorageInterface*>(p);
  m_pStore->Open(CVString(), CVString(), CVString("fifo"), 20, 0, 0);
  if (m_pClient) {
    m_pClient->AttachHttpEventObserver(this);
    m_pClient->SetUseGzip(1);
    m_pClient->SetMMProxyMode(1);
    // Pool clients fetch in ranged blocks through the proxy host; a cloud
    // answer is one plain GET to the cloud host.
    m_pClient->SetMultiSocketDownload(0, 204800);
    m_pClient->SetTimeOut(30000);
    m_pSearch->SetHttpClient(m_pClient);
  }
  m_pSearch->SetStore(m_pStore);
  return 0;
}

const char* CCloudControl::GetResult(int type) { return m_pSearch ? m_pSearch->GetResult(type) : nullptr; }

int CCloudControl::Cancel() { return m_pClient ? m_pClient->CancelRequest() : 0; }

int CCloudControl::ClearStore() { return m_pStore ? m_pStore->Clear() : 0; }

int CCloudControl::Search(const _kestu_vi::CVBundle& request) {
  if (!m_pSearch) return 0;
  // Set before the request starts, so that even a quick answer is filed under the right type.
  m_nType = kCloudListRequest;
  return m_pSearch->Search(&m_nCounter, request);
}

int CCloudControl::DetailSearch(const _kestu_vi::CVBundle& request) {
  if (!m_pSearch) return 0;
  m_nType = kCloudDetailRequest;
  return m_pSearch->DetailSearch(&m_nCounter, request);
}

int CCloudControl::Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                          _kestu_vi::tagHttpRequestInfo* info) {
  if (client != m_pClient) return 0;
  // Only the latest request counts: a cancelled answer never mixes into the next.
  unsigned int caller = info ? info->callerId : 0;
  // Event 1100 passes without the id check. For the others a missing info counts as id 0.
  if (event != 1100 && caller != static_cast<unsigned int>(m_nCounter.load())) return 0;
  // The first event of a new request empties the buffer. If request 7 was cut off with 3000 bytes
  // held, the first block of request 8 is written at offset 0, not behind them.
  if (event != 1100 && caller != m_nBufferId) {
    m_nBufferId = caller;
    m_nHeld = 0;
    m_bOverflow = false;
  }
  return OnHttpEvent(client, event, data, length);
}

// Posts -1 where a success posts 0, and leaves the buffer ready for the next body. Results stored
// earlier stay readable.
void CCloudControl::Fail() {
  m_nHeld = 0;
  m_bOverflow = false;
  _kestu_vi::CVMsg::PostMessage(kCloudMessage, static_cast<unsigned int>(m_nType.load()), static_cast<unsigned int>(-1),
                                nullptr);
}

int CCloudControl::OnHttpEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length) {
  switch (event) {
    case 1000: case 1001: case 1100: case 1102: case 2002:
      return 0;
    case 1002:
      // In whole-body mode event 1003 brings the full body, so blocks are not gathered here.
      if (client->IsWholeBodyMode() || m_bOverflow) return 0;
      // m_nHeld never exceeds kBufferSize, so the subtraction cannot wrap, whereas adding length
      // to m_nHeld could. With 10 bytes free, a block of 10 fits and one of 11 overflows. The flag
      // then makes later blocks drop, or the tail would pass for a complete answer.
      if (length > kBufferSize - m_nHeld) {
        m_bOverflow = true;  // reported once the request ends
        m_nHeld = 0;
        return 0;
      }
      if (length) std::memcpy(m_pBuffer + m_nHeld, data, length);
      m_nHeld += length;
      return 0;
    case 1003: {
      if (client->IsWholeBodyMode()) {
        if (length == 0 || length > kBufferSize || !data) {
          Fail();
          return 0;
        }
        std::memcpy(m_pBuffer, data, length);
        m_nHeld = length;
      }
      if (m_bOverflow || m_nHeld == 0) {
        Fail();
        return 0;
      }
      int size = 0;
      // The conversion serves only as a test: its text is freed at once, and a body that cannot be
      // converted counts as a failure.
      char* text = _kestu_vi::CVCMMap::Utf8ToCodePage0(reinterpret_cast<const char*>(m_pBuffer),
                                                       static_cast<int>(m_nHeld), &size);
      if (!text) {
        Fail();
        return 0;
      }
      _kestu_vi::CVCMMap::FreeCodePage0(text);
      // The front end reads the kept text as UTF-8: keep the answer's bytes.
      std::string raw(reinterpret_cast<const char*>(m_pBuffer), m_nHeld);
      m_nHeld = 0;
      // Stored before the message is posted, so the receiver finds the new text. The size includes
      // the terminator, as SetResult expects.
      if (m_pSearch) m_pSearch->SetResult(m_nType, raw.c_str(), static_cast<int>(raw.size()) + 1);
      _kestu_vi::CVMsg::PostMessage(kCloudMessage, static_cast<unsigned int>(m_nType.load()), 0, nullptr);
      return 0;
    }
    default:
      // Of the events not handled above, 1004 to 1099, 1101, 1103 to 1120 and those above 2002 end
      // in a failure message. The rest, such as 1500, are ignored.
      if ((event >= 1004 && event <= 1099) || event == 1101 || (event >= 1103 && event <= 1120) || event > 2002) Fail();
      return 0;
  }
}

unsigned int CreateCloudControlInstance(const CVString& interfaceName, void** out) {
  if (!out || interfaceName != CVString(KESTU_CLOUD_CONTROL)) return VI_E_NOINTERFACE;
  CCloudControl* c = VNEW(CCloudControl);
  if (!c) return VI_E_NOINTERFACE;
  unsigned int r = c->QueryInterface(interfaceName, out);
  // QueryInterface has already taken the caller's reference and set `out`, so a failed Init must
  // clear `out` and delete the object directly, whatever its count.
  if (r == 0) r = c->Init();
  if (r != 0) {
    *out = nullptr;
    _kestu_vi::VDelete(c);
  }
  return r;
}

unsigned int CreateCloudSearchInstance(const CVString& interfaceName, void** out) {
  return VComCreate<CCloudSearch>(interfaceName, KESTU_CLOUDSEARCH_CONTROL, out);
}

}  // namespace _kestu_framework
