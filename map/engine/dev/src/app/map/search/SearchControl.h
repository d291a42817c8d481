// The engine's search dispatcher "kestu_map_search_control": four pooled
// HTTP clients, the five sub-searches, two in-memory result caches shared
// by every control, answer assembly, conversion, parsing, routing and the
// failure messages (engine message 2000 with the request kind and a code).
//
// Threads: requests, results and Cancel on the main thread; HTTP events on
// the socket thread. Request kind, code, expected types and ids are atomic;
// the latest URLs are under the control's lock; results are published by
// the sub-searches under their own locks. Destruction cancels and detaches
// every client before anything goes, so no event reaches freed memory.
#pragma once

#include <atomic>

#include "map/engine/dev/src/app/map/search/SearchInterfaces.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {

class IVHttpClientPoolInterface;

class CSearchControl : public CSearchInterface, public _kestu_vi::CVHttpEventObserver {
 public:
  enum Client { kMain = 0, kGeocode = 1, kReverse = 2, kSuggestion = 3, kClients = 4 };
  // Largest answer body a client assembles; a longer one fails with 101.
  static constexpr unsigned int kMaxAnswerBytes = 4u * 1024u * 1024u;

  CSearchControl();
  ~CSearchControl() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  CVBundle* GetResult(int type) override;
  const char* GetResultText(int type) override;
  int ClearResult(int type) override;
  int Cancel() override;
  int ClearCache() override;
  int City(const CVBundle& request) override;
  int Area(const CVBundle& request) override;
  int MultiKey(const CVBundle& request) override;
  int Bound(const CVBundle& request) override;
  int Bus(const CVBundle& request) override;
  int Car(const CVBundle& request) override;
  int Walk(const CVBundle& request) override;
  int PoiDetail(const CVString& uid) override;
  int BusLineDetail(const CVString& city, const CVString& uid, const CVBundle* extra) override;
  int Suggestion(const CVBundle& request) override;
  int ReverseGeocode(int x, int y, const CVBundle& options) override;
  int Geocode(const CVString& address, const CVString& city) override;
  int RgcShareUrl(double x, double y, const CVString& name, const CVString& address) override;
  int PoiDetailShareUrl(const CVString& uid) override;

  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;

  // 0 on success, else the failing creation's result.
  unsigned int Init();

  // Takes a complete answer body as if the client had just fetched it for
  // its current request (replay of recorded answers). Socket-thread rules:
  // never while that client has a request running.
  void ReplayAnswer(Client which, const void* body, unsigned int length);

  // Tests: the live controls and the shared caches.
  static int LiveCount();
  static IVDataStorageInterface* SharedCache(int index);

 private:
  struct Slot {
    _kestu_vi::CVHttpClient* client = nullptr;
    RequestId id{0};
    // Socket thread only: the answer being assembled and its request.
    unsigned char* buffer = nullptr;
    unsigned int used = 0;
    unsigned int capacity = 0;
    unsigned int bufferId = 0;
    bool overflow = false;
  };

  void Begin(int kind, int code);
  void DropSuggestion();
  void OnClientEvent(int which, int event, void* data, unsigned int length, unsigned int callerId);
  int Append(Slot& slot, const void* data, unsigned int length);
  void Fail(unsigned int code);
  void Finish(int which, Slot& slot);
  int RouteAnswer(int which, int* type, const VJsonItem* root, const char* raw, int rawLength);
  void KeepUrl(int which, CVString url);
  // The cache key of an answer: the URL kept for that request id, else empty.
  CVString CacheKey(int which, unsigned int callerId);
  void* Sender() { return static_cast<CSearchInterface*>(this); }

  std::atomic<int> m_nKind{0};
  std::atomic<int> m_nCode{-1};
  std::atomic<int> m_nGeocodeType{0};
  std::atomic<int> m_nReverseType{0};
  std::atomic<int> m_nSuggestionType{0};
  CVComRefCount m_ref;
  IVHttpClientPoolInterface* m_pPool = nullptr;
  Slot m_slots[kClients];
  _kestu_vi::CVMutex m_urlLock;
  CVString m_strMainUrl;        // under m_urlLock
  CVString m_strSuggestionUrl;  // under m_urlLock
  unsigned int m_nMainUrlId = 0;        // under m_urlLock
  unsigned int m_nSuggestionUrlId = 0;  // under m_urlLock
  CPoiSearchInterface* m_pPoi = nullptr;
  CRoutePlanSearchInterface* m_pRoute = nullptr;
  CDetailSearchInterface* m_pDetail = nullptr;
  CSuggestionSearchInterface* m_pSuggestion = nullptr;
  CCommonToolSearchInterface* m_pTool = nullptr;
};

}  // namespace _kestu_framework
