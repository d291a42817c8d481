// The pooled HTTP client component "kestu_base_httpclientpool_control": one
// process-wide set of ready clients (30 at first, 10 more whenever all are
// lent; each with 3 connections and 204800-byte blocks) that the engine
// borrows and gives back. Thread-safe.
#pragma once

#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

struct tagHttpClientItem {
  _kestu_vi::CVHttpClient* client;
  int inUse;
};

class IVHttpClientPoolInterface : public IVInterface {
 public:
  // A client marked in use; null only when none can be made.
  virtual _kestu_vi::CVHttpClient* GetClient() = 0;
  // Cancels the client's request, resets its settings and takes it back; 0
  // for null or a client of another pool.
  virtual int ReleaseClient(_kestu_vi::CVHttpClient* client) = 0;
};

class CVHttpClientPool : public IVHttpClientPoolInterface {
 public:
  CVHttpClientPool();
  ~CVHttpClientPool() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  _kestu_vi::CVHttpClient* GetClient() override;
  int ReleaseClient(_kestu_vi::CVHttpClient* client) override;

  int GetItemCount();
  int GetInUseCount();

 private:
  void Grow(int n);

  _kestu_vi::CVMutex m_lock;
  std::vector<tagHttpClientItem> m_items;
  CVComRefCount m_ref;
};

// Factory of the pool (registered by the kit under "kestu_base_httpclientpool_0").
unsigned int CreateHttpClientPoolInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
