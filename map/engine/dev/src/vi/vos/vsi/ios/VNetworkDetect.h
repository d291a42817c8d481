// Network detection: the component "kestu_base_networkdetect_interface" sends
// a connectivity check ("/rchksdk.dat?" on MAP_CLIENT_HOST) as a parallel
// ranged GET through the proxy query; a well-formed answer switches every
// registered client to parallel downloads through the proxy query, otherwise
// they use plain requests. CVNetworkStatusMonitor forwards reachability
// changes to the engine's network-state observers.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"

namespace platform::network {
class Reachability;
}

namespace _kestu_framework {

class IVNetworkDetectInterface : public IVInterface {
 public:
  virtual int StartDetect() = 0;
  virtual int AddHttpClient(_kestu_vi::CVHttpClient* client) = 0;
  virtual int RemoveHttpClient(_kestu_vi::CVHttpClient* client) = 0;
};

// Builds the common URL parameters of map requests (flags 1 and 0 for the
// check); supplied by the common memory cache when it is present.
typedef std::function<void(CVString& out, int first, int second)> VURLParamsProvider;

class CNetworkDetectEngine : public IVNetworkDetectInterface, public _kestu_vi::CVHttpEventObserver {
 public:
  CNetworkDetectEngine();
  ~CNetworkDetectEngine() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  // Any thread; the result of RequestGet, 0 without a client.
  int StartDetect() override;
  int AddHttpClient(_kestu_vi::CVHttpClient* client) override;
  int RemoveHttpClient(_kestu_vi::CVHttpClient* client) override;
  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;
  int OnHttpEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                  _kestu_vi::tagHttpRequestInfo* info);
  int SetNetworkState(int state);

  int GetState() const;
  _kestu_vi::CVHttpClient* GetClient() const { return m_pClient; }
  // Sets the provider of the common URL parameters (the common memory cache).
  static void SetURLParamsProvider(VURLParamsProvider provider);

 private:
  CVComRefCount m_ref;
  unsigned int m_nRequestId = 0;
  _kestu_vi::CVHttpClient* m_pClient = nullptr;
  IVHttpClientPoolInterface* m_pPool = nullptr;
  _kestu_vi::CVMutex m_answerLock;
  std::string m_answer;
  std::vector<_kestu_vi::CVHttpClient*> m_clients;
  _kestu_vi::CVMutex m_clientsLock;
  int m_nState = 0;
};

// Factory of the process's one detector ("kestu_base_networkdetect_interface").
unsigned int CreateNetworkDetectInstance(const CVString& name, void** out);

}  // namespace _kestu_framework

// Forwards reachability changes to the engine's network-state observers
// (CVNetStateObservable::Notify, on the main thread). One shared instance.
class CVNetworkStatusMonitor {
 public:
  static CVNetworkStatusMonitor* sharedInstance();
  // The watcher, owned by the monitor; setting one starts its notifier with
  // reachabilityChanged as handler.
  std::shared_ptr<platform::network::Reachability> reachability();
  void setReachability(std::shared_ptr<platform::network::Reachability> reachability);
  void reachabilityChanged();

 private:
  CVNetworkStatusMonitor() = default;
  std::mutex m_mutex;
  std::shared_ptr<platform::network::Reachability> m_reachability;
};
