// What the kit would start for the search engine (registry, messages, the
// HTTP layer, storage, pool and common memory cache factories), and the
// peer's search module on its own ports with the search host settings
// pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudControl.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/search/SearchControl.h"
#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "tools/peer/peer.h"
#include "tools/peer/search_module.h"

namespace fqtest {

using namespace _kestu_framework;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using platform::foundation::RunLoop;

// The byte count is passed along, so the conversion does not rely on a terminating zero; it is an
// int, which bounds the length of the text.
inline CVString W(const std::string& utf8) {
  return _kestu_vi::CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size()));
}
inline std::string U8(const CVString& s) { return SearchUtf8(s); }

// SetUp calls this for every test, so the whole sequence runs many times in one process. The
// registry is initialised before the three factories are registered in it, and the components are
// found by these exact names.
inline void RegisterSearchParts() {
  _kestu_vi::CVComRegistry::Init();
  _kestu_vi::CVMsg::InitMsg();
  _kestu_vi::CVHttpClient::GlobalInit();
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CreateCommonMemCacheInstance);
}

// Records every message 2000 (sender, wparam, lparam) on the main thread.
class MessageLog : public _kestu_vi::CVMsgObserver {
 public:
  // The sender is kept as a bare pointer for comparing identities; the log neither owns it nor
  // keeps it alive.
  struct Entry {
    void* sender;
    unsigned int w, l;
  };
  // The log attaches itself by address, so it must stay where it was built until the destructor
  // detaches it.
  explicit MessageLog(unsigned int id = 2000) : id_(id) { _kestu_vi::CVMsg::AttachMsgObserver(id, this); }
  ~MessageLog() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  // Returning 0 leaves the message to the observers attached after this one, so a log can listen
  // without taking anything from them.
  int Update(void* data, unsigned int msgId, unsigned int w, unsigned int l) override {
    if (msgId == id_) entries.push_back({data, w, l});
    return 0;
  }
  // Counts entries since construction, not since the call: after one message has been logged,
  // waiting for the next one takes n = 2. The main loop runs meanwhile, which is what lets the
  // messages arrive, and the result has to be checked because the wait also ends after ms.
  bool WaitFor(size_t n, int ms = 8000) {
    return RunLoop::main().runUntil([&] { return entries.size() >= n; }, ms);
  }
  std::vector<Entry> entries;

 private:
  unsigned int id_;
};

// SetUp and TearDown both walk this list, so a host added here is overridden and restored
// together.
inline const char* const kSearchHosts[] = {"MAP_SEARCH_HOST",   "MAP_OPENAPI_HOST",   "MAP_SUGGESTION_HOST",
                                           "MAP_SHARE_HOST",    "MAP_SHORTURL_HOST",  "MAP_MOBILE_MAP_HOST",
                                           "MAP_CLOUD_SEARCH_HOST"};

// Gives each test a peer of its own, so request counts start from zero. The peer is started before
// its base URLs are written into the settings, and controls should be made only after SetUp has
// done so.
class SearchEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSearchParts();
    fqpeer::Options o;
    peer_ = std::make_unique<fqpeer::Peer>(o, false);
    peer_->add(std::make_shared<fqpeer::SearchModule>());
    // A fatal failure leaves SetUp at once, before module_ is set and before any host is
    // overridden. The test body is then skipped, but TearDown still runs and uses peer_, which
    // exists by this point.
    ASSERT_TRUE(peer_->start());
    module_ = peer_->module<fqpeer::SearchModule>("search");
    module_->setTown(nullptr);  // the readers meet the fixtures' own answers
    for (const char* key : kSearchHosts)
      platform::foundation::Settings::override(key, platform::foundation::Value(peer_->baseURL(key)));
  }
  void TearDown() override {
    // Work still queued on the main loop is finished while the peer is up and the host overrides
    // hold; later it would meet a stopped server.
    RunLoop::main().runUntilIdle();
    peer_->stop();
    // The overrides are process-wide, so one left behind would point the next user of the setting
    // at a peer that is gone.
    for (const char* key : kSearchHosts) platform::foundation::Settings::removeOverride(key);
  }

  // A control made the way a searcher makes one.
  CSearchInterface* NewControl() {
    void* p = nullptr;
    // EXPECT is used because an ASSERT cannot return from a function that has a result. p starts
    // as null for the case where the factory stores nothing. The caller gets a reference and has
    // to call Release on the control.
    EXPECT_EQ(0u, CreateSearchControlInstance(CVString(KESTU_SEARCH_CONTROL), &p));
    return static_cast<CSearchInterface*>(p);
  }

  // The common URL parameters with "ctm" masked, as the peer's targets show them.
  static std::string Common() {
    // Create hands out a counted reference, which the Release below gives back once the parameters
    // are in s.
    CVCommonMemCacheEngine* c = CVCommonMemCacheEngine::Create();
    CVString s;
    c->GetURLParams(s, 1, 0);
    c->Release();
    return fqpeer::SearchModule::masked(U8(s));
  }
  // Differs from Common only in the last argument of GetURLParams, 1 instead of 0.
  static std::string CommonSuggestion() {
    CVCommonMemCacheEngine* c = CVCommonMemCacheEngine::Create();
    CVString s;
    c->GetURLParams(s, 1, 1);
    c->Release();
    return fqpeer::SearchModule::masked(U8(s));
  }

  std::vector<std::string> Targets(const std::string& key) { return fqpeer::SearchModule::targets(*peer_, key); }
  // The count covers all requests for the key since the peer started, so a second wait must ask
  // for the running total.
  bool WaitRequests(const std::string& key, size_t n, int ms = 5000) {
    return RunLoop::main().runUntil([&] { return peer_->requests(key).size() >= n; }, ms);
  }

  std::unique_ptr<fqpeer::Peer> peer_;
  std::shared_ptr<fqpeer::SearchModule> module_;
};

// A bundle of map corners.
inline CVBundle Rect(double llx, double lly, double rux, double ruy, int level = -1) {
  CVBundle b;
  b.SetDouble(CVString("ll_x"), llx);
  b.SetDouble(CVString("ll_y"), lly);
  b.SetDouble(CVString("ru_x"), rux);
  b.SetDouble(CVString("ru_y"), ruy);
  // A negative level leaves the key out altogether, which differs from level 0: Rect(1, 2, 3, 4)
  // has four keys, Rect(1, 2, 3, 4, 0) has five.
  if (level >= 0) b.SetInt(CVString("level"), level);
  return b;
}

}  // namespace fqtest
