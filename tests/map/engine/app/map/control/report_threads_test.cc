// The usage report on a loopback server standing for the map client
// endpoint, and the data thread meeting the main thread: layers prepared
// while frames draw, statuses change, layers come and go and styles reload.
#include <thread>

#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/support/test_server.h"

namespace fqtest {
namespace {

TEST_F(ControlTest, UsageReportGoesToTheMapClientEndpoint) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  TestServer server;
  server.on("/imap/sdk/tj", Reply::text("ok"));
  platform::foundation::Settings::override("MAP_CLIENT_HOST", platform::foundation::Value(server.baseURL()));
  CVMapControl* c = Ready();
  void* p = nullptr;
  ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE),
                                                         CVString(KESTU_COMMONMEMCACHE_INTERFACE), &p));
  auto* cache = static_cast<IVCommonMemCacheInterface*>(p);
  cache->SetString(CVString("cuid"), CVString("device-1"));
  CVString params;
  cache->GetURLParams(params, 1, 0);
  c->SendUsageReport();
  // Nothing is posted to the main loop when the report arrives: look every 10 ms.
  bool arrived = false;
  for (int waited = 0; waited < 9000 && !(arrived = server.requestCount() >= 1); waited += 10)
    RunLoop::main().runUntil([] { return false; }, 10);
  ASSERT_TRUE(arrived);
  RecordedRequest r = server.requests()[0];
  EXPECT_EQ("GET", r.method);
  // The same parameters, the time stamp "ctm" taken when the report went.
  auto withoutTime = [](std::string t) { return t.substr(0, t.find("&ctm=")); };
  EXPECT_EQ(withoutTime("/imap/sdk/tj?qt=vmap" + U8(params)), withoutTime(r.target));
  EXPECT_NE(std::string::npos, r.target.find("&ctm="));
  EXPECT_NE(std::string::npos, r.target.find("device-1"));
  cache->Release();
  platform::foundation::Settings::removeOverride("MAP_CLIENT_HOST");
}

TEST_F(ControlTest, DataThreadMeetsFramesStatusesAndLayerChanges) {
  CVMapControl* c = Ready(64, 64);
  CVMapControl* d = Further(c);
  d->Init(InitBundle(64, 64));
  for (CVMapControl* m : {c, d}) {
    m->AddLayer(nullptr, 2 | 4, 50, CVString("map"));
    m->AddLayer(nullptr, 2, 0, CVString("mappoi"));
    CMapStatus s = StatusAt(0, 0, 15, 64, 64);
    m->SetMapStatus(s, 0, 0);
  }
  for (int frame = 0; frame < 120; ++frame) {
    CMapStatus s = StatusAt(frame * 37.0, frame * 11.0, 15 + (frame % 3), 64, 64);
    c->SetMapStatus(s, frame % 2, 30);
    d->MoveMap(_kestu_vi::VPackPoint(10, 10), _kestu_vi::VPackPoint(12, 9), 0, 0, 0);
    c->GetCamera()->BeginFrame(ctx_.get());
    c->Draw();
    d->Draw();
    if (frame % 20 == 5) {
      int64_t g = c->AddLayer(nullptr, 2, 0, CVString("ground"));
      c->ShowLayer(g, 1);
      c->UpdateAllLayers();
      c->RemoveLayer(g);
    }
    if (frame % 30 == 7) c->Update(nullptr, 65289, 11, 1);
    if (frame % 40 == 9) c->Update(nullptr, 65289, 13, 1);  // a style swap
    if (frame % 25 == 3) c->ReleaseGLResources();
    Advance(16);
    RunLoop::main().runUntilIdle();
    if (frame % 10 == 0) RunLoop::main().runUntil([] { return false; }, 5);
  }
  d->OnPause();
  // The data thread runs on its own: on a loaded machine it may not have
  // published twice yet; frames go on until it has (bounded).
  auto* base = static_cast<RecordingLayer*>(c->GetBaseLayer());
  for (int frame = 0; frame < 500 && base->generation.load() <= 1; ++frame) {
    CMapStatus s = StatusAt(frame * 29.0, frame * 7.0, 15 + (frame % 3), 64, 64);
    c->SetMapStatus(s, 0, 0);
    c->GetCamera()->BeginFrame(ctx_.get());
    c->Draw();
    Advance(16);
    RunLoop::main().runUntil([] { return false; }, 10);
  }
  EXPECT_GT(base->generation.load(), 1);
}

}  // namespace
}  // namespace fqtest
