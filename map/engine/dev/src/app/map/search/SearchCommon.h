// What the search components share: host settings, the cache key rule, the
// common URL parameters, extra-parameter encoding, masked URLs for logs,
// result slots handed out as snapshots, and the result message.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"

struct VJsonItem;

namespace _kestu_vi {
class CVHttpClient;
}

namespace _kestu_framework {

class IVCommonMemCacheInterface;
class IVDataStorageInterface;

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

// The request counter of one HTTP client: written on the caller's thread,
// compared on the socket thread.
using RequestId = std::atomic<int>;

// Engine message of search results and failures.
constexpr unsigned int kSearchMessage = 2000;

// The host setting (scheme and host) without trailing "/", as a string.
CVString SearchHostSetting(const char* key);

// The URL without its "ctm" parameter: only a parameter named "ctm" (after
// "?" or "&") is cut, up to the next "&".
CVString SearchRemoveTimeStamp(const CVString& url);

// The URL with the values of "ak" and "token" replaced by "***", for logs.
std::string SearchMaskedUrl(const CVString& url);
// Logs a request URL (masked) with the component's name.
void SearchLogRequest(const char* who, const CVString& url);

// "&key=value" for every key of the bundle in its key order whose value is
// a string; keys and values percent-encoded, except the values of the keys
// in `rawKeys` (a ","-separated list) which are already in wire form.
// Empty values are left out when skipEmpty is set.
CVString SearchExtParams(const CVBundle* ext, bool skipEmpty, const char* rawKeys = "");

// Percent-encoding of a string's UTF-8 bytes; a surrogate pair is encoded
// as the one character it makes, a lone surrogate as U+FFFD.
CVString SearchEncode(const CVString& s);
// A UTF-8 text as UTF-16 with characters beyond U+FFFF as surrogate pairs
// (so that a request carries every character of a search text).
CVString SearchUnicode(const std::string& utf8);

// Truncated toward zero to 32 bits, saturated at the limits (NaN gives 0).
int SearchTrunc32(double v);

// UTF-8 bytes of a string.
std::string SearchUtf8(const CVString& s);

// The common memory cache, one reference, for the common URL parameters.
class CSearchCommonParams {
 public:
  CSearchCommonParams();
  ~CSearchCommonParams();
  CSearchCommonParams(const CSearchCommonParams&) = delete;
  CSearchCommonParams& operator=(const CSearchCommonParams&) = delete;
  // The parameter string ("...&ctm=..."), empty without the cache.
  CVString Get(int encode, int shortForm) const;
  // The cache's string under the key (empty when none).
  CVString GetString(const char* key) const;
  IVCommonMemCacheInterface* Cache() const { return m_pCache; }

 private:
  IVCommonMemCacheInterface* m_pCache = nullptr;
};

// A result bundle written on the socket thread and read on the main thread:
// answers are parsed into a fresh bundle and published under the slot's
// lock; readers get a copy that later answers do not change.
class CSearchResultSlot {
 public:
  void Publish(const CVBundle& bundle);
  void Clear();
  bool HasResult();
  // Main thread: refreshes the copy from the published bundle and lends it.
  CVBundle* Snapshot();
  // A copy of the published bundle (any thread).
  CVBundle Copy();

 private:
  _kestu_vi::CVMutex m_mutex;
  CVBundle m_published;
  bool m_bHas = false;
  CVBundle m_copy;  // main thread only
};

// Posts message 2000 with the owner as sender, or keeps it for the
// deferral under way on this thread.
void SearchPost(void* owner, unsigned int wParam, unsigned int lParam);

// Holds back the result messages posted on this thread during its life and
// posts them when it ends (an answer is cached before it is announced).
class CSearchDeferredPosts {
 public:
  CSearchDeferredPosts();
  ~CSearchDeferredPosts();
  CSearchDeferredPosts(const CSearchDeferredPosts&) = delete;
  CSearchDeferredPosts& operator=(const CSearchDeferredPosts&) = delete;

  struct Post {
    void* owner;
    unsigned int w, l;
  };

 private:
  CSearchDeferredPosts* m_pOuter;
  std::vector<Post> m_posts;
  friend void SearchPost(void*, unsigned int, unsigned int);
};

// Looks the key up in a store: 1 and a new buffer (CVMem::Deallocate it)
// when an entry with data is there.
int SearchCacheGet(IVDataStorageInterface* store, const CVString& key, void** data, int* length);

// Serves a request from the store when it holds an answer under `key`: the
// client's running request is superseded and the stored text, parsed, goes
// to `onResult` with its result type on the caller's thread. -1 when the
// store has no entry; 1 when served; 0 when the entry does not parse or has
// no type.
int SearchServeFromCache(IVDataStorageInterface* store, const CVString& key, _kestu_vi::CVHttpClient* client,
                         RequestId* id, const std::function<int(int*, const VJsonItem*)>& onResult);

// VComAddRef/VComRelease plus QueryInterface for one name.
#define SEARCH_COMPONENT_REFCOUNT(NAME)                                          \
  unsigned int QueryInterface(const CVString& name, void** out) override {      \
    if (!out || name != CVString(NAME)) return VI_E_NOINTERFACE;                \
    AddRef();                                                                    \
    *out = this;                                                                 \
    return VI_S_OK;                                                              \
  }                                                                              \
  int AddRef() override { return VComAddRef(m_ref); }                            \
  int Release() override {                                                       \
    int n = m_ref.Decrement();                                                   \
    if (n == 0) {                                                                \
      UnInit();                                                                  \
      _kestu_vi::VDelete(this);                                                  \
    }                                                                            \
    return n < 0 ? 0 : n;                                                        \
  }

}  // namespace _kestu_framework

namespace _kestu_framework {
// Increments the id and starts the GET with the new id (flags 1 and 1),
// which replaces the client's running request; the client's result. Logs
// the masked URL.
// A request answered from a cache supersedes the client's running one too
// (its events are no longer taken).
void SearchSupersede(_kestu_vi::CVHttpClient* client, RequestId* id);
int SearchStartGet(_kestu_vi::CVHttpClient* client, RequestId* id, const CVString& url, const char* who);
}  // namespace _kestu_framework
