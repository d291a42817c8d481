// Cloud table searches: the control "kestu_map_cloud_control" (one HTTP
// client, the answer buffer, the result message 0x20000) and the cloud
// search "kestu_map_cloud_cloudsearch_control" (the request URL and the
// kept answer texts).
//
// Threads: requests and GetResult on the main thread, HTTP events on the
// socket thread. Events of a superseded request are dropped; answer texts
// are kept under a lock and lent as main-thread copies; destruction cancels
// and detaches the client before anything goes.
#pragma once

#include <atomic>
#include <string>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

class IVHttpClientPoolInterface;
class IVDataStorageInterface;
class IVCommonMemCacheInterface;

#define KESTU_CLOUD_CONTROL "kestu_map_cloud_control"
#define KESTU_CLOUD_INSTANCE "kestu_map_cloud_0"
#define KESTU_CLOUDSEARCH_CONTROL "kestu_map_cloud_cloudsearch_control"
#define KESTU_CLOUDSEARCH_INSTANCE "kestu_map_cloud_cloudsearch_0"

constexpr unsigned int kCloudMessage = 0x20000;
constexpr int kCloudListRequest = 10001;
constexpr int kCloudDetailRequest = 10002;

class CCloudInterface : public IVInterface {
 public:
  virtual const char* GetResult(int type) = 0;
  virtual int Cancel() = 0;
  virtual int ClearStore() = 0;
  virtual int Search(const _kestu_vi::CVBundle& request) = 0;
  virtual int DetailSearch(const _kestu_vi::CVBundle& request) = 0;
};

class CCloudSearchInterface : public IVInterface {
 public:
  virtual int SetHttpClient(_kestu_vi::CVHttpClient* client) = 0;
  virtual int UnInit() = 0;
  virtual int Cancel() = 0;
  virtual int SetResult(int type, const char* text, int size) = 0;
  virtual const char* GetResult(int type) = 0;
  virtual int SetStore(IVDataStorageInterface* store) = 0;
  virtual int Search(std::atomic<int>* id, const _kestu_vi::CVBundle& request) = 0;
  virtual int DetailSearch(std::atomic<int>* id, const _kestu_vi::CVBundle& request) = 0;
};

class CCloudSearch : public CCloudSearchInterface {
 public:
  CCloudSearch() = default;
  ~CCloudSearch() override;
  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  int SetHttpClient(_kestu_vi::CVHttpClient* client) override;
  int UnInit() override;
  int Cancel() override;
  // The size counts the terminating zero.
  int SetResult(int type, const char* text, int size) override;
  // Main thread: a copy of the text of the type, null when none.
  const char* GetResult(int type) override;
  int SetStore(IVDataStorageInterface* store) override;
  int Search(std::atomic<int>* id, const _kestu_vi::CVBundle& request) override;
  int DetailSearch(std::atomic<int>* id, const _kestu_vi::CVBundle& request) override;

 private:
  CVComRefCount m_ref;
  std::atomic<_kestu_vi::CVHttpClient*> m_pClient{nullptr};
  CVString m_strUrl;
  _kestu_vi::CVMutex m_mutex;  // the two texts
  std::string m_list, m_detail;
  bool m_bList = false, m_bDetail = false;
  std::string m_copy;  // main thread
  IVDataStorageInterface* m_pStore = nullptr;
  IVCommonMemCacheInterface* m_pCommon = nullptr;
};

class CCloudControl : public CCloudInterface, public _kestu_vi::CVHttpEventObserver {
 public:
  static constexpr unsigned int kBufferSize = 614400;

  CCloudControl();
  ~CCloudControl() override;
  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  const char* GetResult(int type) override;
  int Cancel() override;
  int ClearStore() override;
  int Search(const _kestu_vi::CVBundle& request) override;
  int DetailSearch(const _kestu_vi::CVBundle& request) override;
  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;
  int OnHttpEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length);
  // 0 on success.
  unsigned int Init();

 private:
  void Fail();
  std::atomic<int> m_nType{kCloudListRequest};
  CVComRefCount m_ref;
  IVHttpClientPoolInterface* m_pPool = nullptr;
  _kestu_vi::CVHttpClient* m_pClient = nullptr;
  unsigned char* m_pBuffer = nullptr;  // kBufferSize bytes; socket thread
  unsigned int m_nHeld = 0;
  bool m_bOverflow = false;
  unsigned int m_nBufferId = 0;
  IVDataStorageInterface* m_pStore = nullptr;
  CCloudSearchInterface* m_pSearch = nullptr;
  std::atomic<int> m_nCounter{0};
};

unsigned int CreateCloudControlInstance(const CVString& interfaceName, void** out);
unsigned int CreateCloudSearchInstance(const CVString& interfaceName, void** out);

}  // namespace _kestu_framework
