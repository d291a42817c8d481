#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"

#include <mutex>

namespace _kestu_framework {

using _kestu_vi::CVHttpClient;
using _kestu_vi::CVMutexLock;

namespace {
const char* kInterface = "kestu_base_httpclientpool_control";
std::mutex g_singletonMutex;
CVHttpClientPool* g_pool = nullptr;
}  // namespace

CVHttpClientPool::CVHttpClientPool() {
  m_lock.Create(CVString("HttpClientPool_Mutex"));
  Grow(30);
}

CVHttpClientPool::~CVHttpClientPool() {
  // Lent clients may be mid-download: nothing more reaches their borrowers,
  // and each client leaves the socket thread before it is deleted.
  for (auto& item : m_items) {
    item.client->DetachHttpEventObserver(nullptr);
    item.client->CancelRequest();
  }
  for (auto& item : m_items) delete item.client;
  m_items.clear();
}

void CVHttpClientPool::Grow(int n) {
  for (int i = 0; i < n; ++i) {
    auto* client = new CVHttpClient();
    client->Init(3, 204800);
    m_items.push_back(tagHttpClientItem{client, 0});
  }
}

unsigned int CVHttpClientPool::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(kInterface)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVHttpClientPoolInterface*>(this);
  return VI_S_OK;
}

int CVHttpClientPool::AddRef() { return m_ref.Increment(); }

int CVHttpClientPool::Release() {
  int n;
  {
    std::lock_guard<std::mutex> lock(g_singletonMutex);
    n = m_ref.Decrement();
    if (n == 0 && g_pool == this) g_pool = nullptr;
  }
  if (n == 0) delete this;
  return n < 0 ? 0 : n;
}

CVHttpClient* CVHttpClientPool::GetClient() {
  CVMutexLock guard(m_lock);
  for (auto& item : m_items)
    if (!item.inUse && item.client) {
      item.inUse = 1;
      return item.client;
    }
  size_t first = m_items.size();
  Grow(10);
  if (first >= m_items.size()) return nullptr;
  m_items[first].inUse = 1;
  return m_items[first].client;
}

int CVHttpClientPool::ReleaseClient(CVHttpClient* client) {
  if (!client) return 0;
  CVMutexLock guard(m_lock);
  for (auto& item : m_items) {
    if (item.client != client) continue;
    // A request still running ends here: its events must not reach the
    // next borrower.
    client->DetachHttpEventObserver(nullptr);
    client->CancelRequest();
    client->SetMultiSocketDownload(1, 204800);
    client->m_bRangeInQuery = 0;
    client->SetMMProxyMode(0);
    client->EnableMMProxy(0);
    client->SetUseGzip(0);
    client->SetKeepAlive(0);
    client->SetTimeOut(10000);
    client->DetachHttpEventObserver(nullptr);
    client->SetDetailedError(0);
    // The next borrower starts clean: no headers, form or request type of the last one.
    client->ClearHeaders();
    client->ClearPostParams();
    client->ClearPostData();
    client->SetRequestType(-1);
    item.inUse = 0;
    return 1;
  }
  return 0;
}

int CVHttpClientPool::GetItemCount() {
  CVMutexLock guard(m_lock);
  return static_cast<int>(m_items.size());
}

int CVHttpClientPool::GetInUseCount() {
  CVMutexLock guard(m_lock);
  int n = 0;
  for (auto& item : m_items) n += item.inUse;
  return n;
}

unsigned int CreateHttpClientPoolInstance(const CVString& name, void** out) {
  if (!out || name != CVString(kInterface)) return VI_E_NOINTERFACE;
  std::lock_guard<std::mutex> lock(g_singletonMutex);
  if (!g_pool) g_pool = new CVHttpClientPool();
  return g_pool->QueryInterface(name, out);
}

}  // namespace _kestu_framework
