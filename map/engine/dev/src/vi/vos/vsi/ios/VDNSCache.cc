#include "map/engine/dev/src/vi/vos/vsi/ios/VDNSCache.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstring>


namespace _kestu_vi {

namespace {

CVString Key(const char* host) { return CVString(host); }

}  // namespace

CVDNSCache::CVDNSCache() { m_lock.Create(); }

CVDNSCache* CVDNSCache::GetInstance() {
  static CVDNSCache* cache = new CVDNSCache();  // lives for the process
  return cache;
}

int CVDNSCache::SetAt(const char* host, unsigned int address) {
  if (!host || !*host) return 0;
  CVString key = Key(host);
  CVMutexLock guard(m_lock);
  void* slot = nullptr;
  Entry* e;
  if (m_index.Lookup(key.GetBuffer(), slot)) {
    e = static_cast<Entry*>(slot);
  } else {
    e = new Entry();
    m_index.SetAt(key.GetBuffer(), e);
  }
  e->address = address;
  return 1;
}

int CVDNSCache::Lookup(const char* host, unsigned int& address) {
  if (!host || !*host) return 0;
  CVString key = Key(host);
  CVMutexLock guard(m_lock);
  void* slot = nullptr;
  if (!m_index.Lookup(key.GetBuffer(), slot)) return 0;
  address = static_cast<Entry*>(slot)->address;
  return 1;
}

void CVDNSCache::RemoveAll() {
  CVMutexLock guard(m_lock);
  VPOSITION pos = m_index.GetStartPosition();
  while (pos) {
    CVString key;
    void* value = nullptr;
    m_index.GetNextAssoc(pos, key, value);
    delete static_cast<Entry*>(value);
  }
  m_index.RemoveAll();
}

CVDNSParser::CVDNSParser() { m_lock.Create(); }

CVDNSParser* CVDNSParser::GetInstance() {
  static CVDNSParser* parser = new CVDNSParser();  // lives for the process
  return parser;
}

void CVDNSParser::AddDomain(const tag_DomainParam& param) {
  if (!param.host[0]) return;
  CVMutexLock guard(m_lock);
  if (!m_thread.IsRunning()) {
    m_bStop = 0;
    m_thread.Close();
    m_thread.CreateThread(&CVDNSParser::ThreadProc, this);
  }
  CVString key(param.host);
  CVString mark;
  if (m_pending.Lookup(key.GetBuffer(), mark)) return;
  m_pending.SetAt(key.GetBuffer(), key);
  m_queue.Add(param);
  CVThreadControlMan::GetInstance()->Resume(200, 0);
}

void CVDNSParser::Stop() {
  CVMutexLock guard(m_lock);
  m_bStop = 1;
  CVThreadControlMan::GetInstance()->Resume(200, 0);
}

int CVDNSParser::GetLookupCount() const {
  CVMutexLock guard(m_lock);
  return m_nLookups;
}

void* CVDNSParser::ThreadProc(void* arg) {
  CVThread::SetThreadName(CVString("Razuv-Dns").GetBuffer());
  static_cast<CVDNSParser*>(arg)->Run();
  return nullptr;
}

void CVDNSParser::Run() {
  CVThreadControlMan* controls = CVThreadControlMan::GetInstance();
  controls->CheckPoint(200);
  for (;;) {
    tag_DomainParam entry;
    std::memset(&entry, 0, sizeof entry);
    {
      CVMutexLock guard(m_lock);
      if (m_bStop) break;
      if (m_queue.GetSize() > 0)
        entry = m_queue[0];
      else
        controls->Pause(200);
    }
    if (entry.host[0]) {
      addrinfo hints;
      std::memset(&hints, 0, sizeof hints);
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* result = nullptr;
      int rc = getaddrinfo(entry.host, nullptr, &hints, &result);
      {
        CVMutexLock guard(m_lock);
        ++m_nLookups;
        if (m_bStop) {
          if (result) freeaddrinfo(result);
          break;
        }
      }
      if (rc == 0 && result) {
        for (addrinfo* a = result; a; a = a->ai_next) {
          if (a->ai_family == AF_INET) {
            CVDNSCache::GetInstance()->SetAt(entry.host,
                                             reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            break;
          }
        }
      }
      if (result) freeaddrinfo(result);
      CVMutexLock guard(m_lock);
      if (m_queue.GetSize() > 0) m_queue.RemoveAt(0);
      CVString key(entry.host);
      m_pending.RemoveKey(key.GetBuffer());
    }
    controls->CheckPoint(200);
  }
}

}  // namespace _kestu_vi
