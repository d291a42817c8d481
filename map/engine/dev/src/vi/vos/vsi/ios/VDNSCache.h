// Host-name lookup off the socket thread: the socket thread asks CVDNSCache
// and, on a miss, queues the name with CVDNSParser, whose thread ("Razuv-Dns",
// thread control 200) resolves names one after another into the cache.
// Addresses are cached per host name (IPv4, network byte order) and kept
// while the cache lives; the port is never cached, every connection uses its
// own. Both singletons are thread-safe.
#pragma once

#include <string>

#include "map/engine/dev/inc/vi/vos/VMapTempl.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"

namespace _kestu_vi {

// One queued name (code-page-0 text, zero-terminated).
struct tag_DomainParam {
  char host[128];
};

class CVDNSCache {
 public:
  static CVDNSCache* GetInstance();
  // 0 for an empty host; stores or replaces the host's address; 1.
  int SetAt(const char* host, unsigned int address);
  // 1 and the address when the host is known; else 0.
  int Lookup(const char* host, unsigned int& address);
  void RemoveAll();

 private:
  CVDNSCache();
  struct Entry {
    unsigned int address;
  };
  CVMutex m_lock;
  CVMapStringToPtr m_index;  // host → Entry*
};

class CVDNSParser {
 public:
  static CVDNSParser* GetInstance();
  // Queues the host once (while it is pending) and wakes the resolver,
  // starting its thread when it does not run.
  void AddDomain(const tag_DomainParam& param);
  // Asks the thread to stop after its current lookup.
  void Stop();
  // Lookups done since start (tests).
  int GetLookupCount() const;

 private:
  CVDNSParser();
  static void* ThreadProc(void* arg);
  void Run();

  CVArray<tag_DomainParam> m_queue;
  CVMapStringToString m_pending;
  int m_bStop = 0;
  CVThread m_thread;
  mutable CVMutex m_lock;
  int m_nLookups = 0;
};

}  // namespace _kestu_vi
