#include "map/engine/dev/src/vi/vos/vsi/ios/VNetworkDetect.h"

#include <algorithm>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "platform/foundation/settings.h"
#include "platform/network/reachability.h"

namespace _kestu_framework {

using _kestu_vi::CVBundle;
using _kestu_vi::CVHttpClient;
using _kestu_vi::CVMutexLock;

namespace {
const char* kInterface = "kestu_base_networkdetect_interface";
std::mutex g_singletonMutex;
CNetworkDetectEngine* g_detector = nullptr;
std::mutex g_providerMutex;
VURLParamsProvider g_provider;
}  // namespace

void CNetworkDetectEngine::SetURLParamsProvider(VURLParamsProvider provider) {
  std::lock_guard<std::mutex> lock(g_providerMutex);
  g_provider = std::move(provider);
}

CNetworkDetectEngine::CNetworkDetectEngine() {
  m_answerLock.Create();
  m_clientsLock.Create();
  void* pool = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString("kestu_base_httpclientpool_0"),
                                               CVString("kestu_base_httpclientpool_control"), &pool) == 0 &&
      pool) {
    m_pPool = static_cast<IVHttpClientPoolInterface*>(pool);
    m_pClient = m_pPool->GetClient();
  }
}

CNetworkDetectEngine::~CNetworkDetectEngine() {
  if (m_pClient) {
    m_pClient->CancelRequest();
    m_pClient->DetachHttpEventObserver(this);
    if (m_pPool) m_pPool->ReleaseClient(m_pClient);
  }
  if (m_pPool) m_pPool->Release();
}

unsigned int CNetworkDetectEngine::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(kInterface)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVNetworkDetectInterface*>(this);
  return VI_S_OK;
}

int CNetworkDetectEngine::AddRef() { return m_ref.Increment(); }

int CNetworkDetectEngine::Release() {
  int n;
  {
    std::lock_guard<std::mutex> lock(g_singletonMutex);
    n = m_ref.Decrement();
    if (n == 0 && g_detector == this) g_detector = nullptr;
  }
  if (n == 0) delete this;
  return n < 0 ? 0 : n;
}

int CNetworkDetectEngine::GetState() const {
  CVMutexLock guard(const_cast<_kestu_vi::CVMutex&>(m_clientsLock));
  return m_nState;
}

int CNetworkDetectEngine::SetNetworkState(int state) {
  CVMutexLock guard(m_clientsLock);
  for (CVHttpClient* c : m_clients) c->SetNetworkOverride(1, state, -1);
  return 1;
}

int CNetworkDetectEngine::AddHttpClient(CVHttpClient* client) {
  if (!client) return 0;
  CVMutexLock guard(m_clientsLock);
  if (std::find(m_clients.begin(), m_clients.end(), client) != m_clients.end()) return 1;
  m_clients.push_back(client);
  client->SetNetworkOverride(1, m_nState, -1);
  return 1;
}

int CNetworkDetectEngine::RemoveHttpClient(CVHttpClient* client) {
  if (!client) return 0;
  CVMutexLock guard(m_clientsLock);
  auto it = std::find(m_clients.begin(), m_clients.end(), client);
  if (it == m_clients.end()) return 0;
  m_clients.erase(it);
  client->SetNetworkOverride(0, -1, -1);
  return 1;
}

int CNetworkDetectEngine::StartDetect() {
  {
    CVMutexLock guard(m_clientsLock);
    m_nState = 0;
  }
  SetNetworkState(0);
  if (!m_pClient) return 0;
  m_pClient->CancelRequest();
  m_pClient->SetRequestType(26);
  m_pClient->AttachHttpEventObserver(this);
  m_pClient->SetUseGzip(1);
  m_pClient->SetMMProxyMode(1);
  m_pClient->SetMultiSocketDownload(1, 50);
  unsigned int id;
  {
    CVMutexLock guard(m_answerLock);
    id = ++m_nRequestId;
    m_answer.clear();
  }
  std::string host = platform::foundation::Settings::stringForKey("MAP_CLIENT_HOST");
  CVString url((host + "/rchksdk.dat?").c_str());
  {
    std::lock_guard<std::mutex> lock(g_providerMutex);
    if (g_provider) {
      CVString params;
      g_provider(params, 1, 0);
      url += params;
    }
  }
  return m_pClient->RequestGet(url, id, 1, 1);
}

int CNetworkDetectEngine::Update(CVHttpClient* client, int event, void* data, unsigned int length,
                                 _kestu_vi::tagHttpRequestInfo* info) {
  return OnHttpEvent(client, event, data, length, info);
}

int CNetworkDetectEngine::OnHttpEvent(CVHttpClient* client, int event, void* data, unsigned int length,
                                      _kestu_vi::tagHttpRequestInfo* info) {
  if (client != m_pClient || !info) return 0;
  {
    CVMutexLock guard(m_answerLock);
    if (info->requestType != 26 || info->callerId != m_nRequestId) return 1;
  }
  switch (event) {
    case 1120: {
      {
        CVMutexLock guard(m_answerLock);
        m_answer.clear();
      }
      client->RepeatRequest(1, 0);
      return 1;
    }
    case 1000:
    case 1001:
      return 1;
    case 1002:
      if (client->IsWholeBodyMode()) return 1;
      if (data && length) {
        CVMutexLock guard(m_answerLock);
        m_answer.append(static_cast<const char*>(data), length);
      }
      return 1;
    case 1003: {
      std::string text;
      {
        CVMutexLock guard(m_answerLock);
        if (data && length) m_answer.append(static_cast<const char*>(data), length);
        text.swap(m_answer);
      }
      if (text.empty()) return 1;
      _kestu_vi::CVString json = _kestu_vi::CVCMMap::Utf8ToUnicode(text.data(), static_cast<int>(text.size()));
      CVBundle bundle;
      if (json.IsEmpty() || !bundle.InitWithString(json)) return 0;
      CVBundle* result = bundle.GetBundle(CVString("result"));
      if (!result) return 0;
      if (result->GetType(CVString("err_no")) == 2) {
        {
          CVMutexLock guard(m_clientsLock);
          m_nState = 1;
        }
        SetNetworkState(1);
      }
      return 1;
    }
    default: {
      CVMutexLock guard(m_answerLock);
      m_answer.clear();
      return 1;
    }
  }
}

unsigned int CreateNetworkDetectInstance(const CVString& name, void** out) {
  if (!out || name != CVString(kInterface)) return VI_E_NOINTERFACE;
  std::lock_guard<std::mutex> lock(g_singletonMutex);
  if (!g_detector) g_detector = new CNetworkDetectEngine();
  return g_detector->QueryInterface(name, out);
}

}  // namespace _kestu_framework

CVNetworkStatusMonitor* CVNetworkStatusMonitor::sharedInstance() {
  static CVNetworkStatusMonitor* monitor = new CVNetworkStatusMonitor();  // never destroyed
  return monitor;
}

std::shared_ptr<platform::network::Reachability> CVNetworkStatusMonitor::reachability() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_reachability;
}

void CVNetworkStatusMonitor::setReachability(std::shared_ptr<platform::network::Reachability> reachability) {
  std::shared_ptr<platform::network::Reachability> old;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    old = std::move(m_reachability);
    m_reachability = reachability;
  }
  if (old) old->stopNotifier();
  if (reachability) reachability->startNotifier([](platform::network::Reachability&) {
    CVNetworkStatusMonitor::sharedInstance()->reachabilityChanged();
  });
}

void CVNetworkStatusMonitor::reachabilityChanged() { _kestu_vi::CVNetStateObservable::GetInstance()->Notify(); }
