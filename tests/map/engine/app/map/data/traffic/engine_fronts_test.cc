// The data query engine over the image and traffic fronts: the fronts made
// at Init with their cache and store numbers, queries of kinds 16, 256,
// 257 and 0x1000001, the label query of traffic events and the commands.
#include "tests/map/engine/app/map/data/traffic/engine_fixture.h"

namespace fqtest {
namespace {

using EngineFronts = EngineEnv;

TEST_F(EngineFronts, KindsAndCommandsReachTheirFronts) {
  ASSERT_TRUE(engine_->GetSatelliteFront());
  ASSERT_TRUE(engine_->GetHeatmapFront());
  ASSERT_TRUE(engine_->GetTrafficFront());
  EXPECT_EQ(1, engine_->GetSatelliteFront()->Dataset().m_cache.GetCapacity());
  EXPECT_EQ(1, engine_->GetTrafficFront()->Dataset().m_unitCache.GetCapacity());
  EXPECT_EQ(10, engine_->GetTrafficFront()->Dataset().m_eventCache.GetCapacity());
  // The engine's holder has an empty directory: the view has no imagery.
  _kestu_vi::CVRect view(kVWorldLeft, kVWorldBottom + 16384, kVWorldLeft + 16384, kVWorldBottom);
  Quad q(view);
  _kestu_vi::CVArray<CKVDBID> out;
  EXPECT_EQ(0, engine_->Query(256, 16, q.p, out, 1, 0, 0, nullptr));
  ASSERT_EQ(1, engine_->Query(0x1000001, 16, q.p, out, 1, 0, 0, nullptr));
  EXPECT_EQ(256, out.GetSize());
  ASSERT_TRUE(Eventually([&] { return InnerRequests().size() >= 1; }));
  out.SetSize(0);
  ASSERT_EQ(1, engine_->Query(16, 16, q.p, out, 1, 0, 0, nullptr));
  EXPECT_EQ(0, out.GetSize());  // nothing held: asked for
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("vtra").size() == 1; }));
  _kestu_vi::CVArray<CKVDBID> none, subs;
  EXPECT_EQ(1, engine_->QueryUnitIDs(16, 16, q.p, none, subs));
  EXPECT_EQ(1, engine_->QueryUnitIDs(256, 16, q.p, none, subs));
  EXPECT_EQ(1, engine_->QueryUnitIDs(257, 16, q.p, none, subs));
  CKVDBEntiySet* events = engine_->QueryLabels(16, 16, q.p, 256);
  ASSERT_TRUE(events);
  EXPECT_EQ(0, events->GetData()->GetSize());
  EXPECT_EQ(nullptr, engine_->QueryLabels(16, 16, q.p, 1));
  for (int n : {400, 500, 800}) EXPECT_GE(engine_->Command(n, nullptr, nullptr), 0) << n;
  for (int n : {401, 501, 801}) EXPECT_EQ(1, engine_->Command(n, nullptr, nullptr)) << n;
  EXPECT_EQ(300, engine_->Command(404, nullptr, nullptr));
  EXPECT_EQ(-1, engine_->Command(403, nullptr, nullptr));
  EXPECT_EQ(-1, engine_->Command(503, nullptr, nullptr));
  EXPECT_EQ(-1, engine_->Command(804, nullptr, nullptr));
  int type = 2;
  EXPECT_EQ(0, engine_->Command(803, &type, nullptr));
  int city = 131;
  EXPECT_EQ(0, engine_->Command(102, &city, nullptr));  // the traffic front, then the vector data set
  engine_->Uninit();
  EXPECT_EQ(nullptr, engine_->GetTrafficFront());
  EXPECT_EQ(-1, engine_->Command(500, nullptr, nullptr));
}

}  // namespace
}  // namespace fqtest
