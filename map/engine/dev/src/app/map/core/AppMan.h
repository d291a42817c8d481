// The engine's application manager: prepares the component registry, makes
// the process-wide base components (data storage and HTTP pool factories,
// the common memory cache with the phone facts every map request carries,
// network detection), starts and stops the HTTP layer, installs the
// engine's resource files and relays request failures (engine message 2000)
// to KMKNotifier. One per process, made on first use and never destroyed.
// Main thread, except SetMemCacheValue (any thread: the cache locks itself).
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"

namespace _kestu_framework {
class IVCommonMemCacheInterface;
class IVNetworkDetectInterface;
}  // namespace _kestu_framework

class CAppMan : public _kestu_vi::CVMsgObserver, public _kestu_vi::CVHttpEventObserver {
 public:
  // The search control's result message; lparam 2, 3, 5 and 404 are network
  // failures.
  static constexpr unsigned kResultMessage = 2000;
  // The installed-resource level after a complete install.
  static constexpr int kInstalledLevel = 250;

  static CAppMan* GetInstance();

  // Base library, timers and an emptied registry; the two base factories;
  // the phone facts with network kind "0"; the network detector. 1, or 0
  // (memory cache and detector released) when the facts cannot be stored.
  unsigned Init();
  // The data storage (SQLite) and HTTP client pool factories; a name
  // registered before keeps its factory.
  static void RegisterBaseComponents();
  // True once Init ran (whatever its result).
  bool Initialised() const { return m_bInitialised; }
  // Makes the memory cache when missing and gives it the phone facts. 1/0.
  unsigned BuildPhoneInfo(const _kestu_vi::CVString& net);
  // The phone-info bundle, keys in their fixed order.
  static _kestu_vi::CVBundle PhoneInfoBundle(const _kestu_vi::CVString& net);
  // 1 when the detector exists afterwards.
  unsigned StartNetworkDetect();
  // HTTP layer on and message 2000 observed: 1. On failure the memory cache
  // and detector are released: 0.
  unsigned Start();
  // HTTP layer refuses new requests; message 2000 no longer observed.
  void Stop();
  // Stores a string in the memory cache (made when missing); 1/0.
  unsigned SetMemCacheValue(const _kestu_vi::CVString& key, const _kestu_vi::CVString& value);
  // Releases the memory cache and the detector; 1.
  unsigned ReleaseComponents();

  // Engine message delivery (main thread): 2000 with lparam 2, 3, 5 or 404
  // reaches KMKNotifier as message 7. Always 0, so later observers (the
  // searches) still get the message.
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;
  int OnMessage(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam);
  // HTTP events: nothing, 0.
  int Update(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
             _kestu_vi::tagHttpRequestInfo* info) override;
  int OnHttpEvent(_kestu_vi::CVHttpClient* client, int event, void* data, unsigned int length,
                  _kestu_vi::tagHttpRequestInfo* info);

  // Replaces the destination by the source's whole content (an empty file
  // when the source does not open). True only when the source opened and
  // all of it was written.
  static bool CopyFile(const _kestu_vi::CVString& source, const _kestu_vi::CVString& destination);
  // Creates the style folder (Documents/cfg/a/) and the configuration
  // folder (cfg/h/ on a high-resolution screen, else cfg/l/); below level
  // 250 copies the resource pack, the three styles and the three
  // configuration files from the bundle's "mapapi.bundle/files", deletes the
  // pack's merged and pending server copies and sets the level to 250. True
  // when every copy wrote its whole source (also when nothing was due).
  static bool InstallResources(int* level);

  _kestu_framework::IVCommonMemCacheInterface* memCache() const { return m_pMemCache; }
  _kestu_framework::IVNetworkDetectInterface* networkDetector() const { return m_pNetworkDetect; }

  CAppMan(const CAppMan&) = delete;
  CAppMan& operator=(const CAppMan&) = delete;

 private:
  CAppMan() = default;
  ~CAppMan() override = default;
  unsigned EnsureMemCache();

  _kestu_framework::IVCommonMemCacheInterface* m_pMemCache = nullptr;
  _kestu_framework::IVNetworkDetectInterface* m_pNetworkDetect = nullptr;
  bool m_bInitialised = false;
};
