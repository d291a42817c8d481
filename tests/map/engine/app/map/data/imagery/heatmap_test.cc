// Heat maps on loopback: the stored value byte for byte, a new data
// version, expiry, a server without ranges, the heat-map type and user id,
// heat-map messages and the wait for a city list.
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/data/heatmap/VDHHeatmap.h"
#include "tests/map/engine/app/map/data/imagery/tiles_fixture.h"

namespace fqtest {
namespace {

std::vector<CKVDBID> Units(int count, int level = 16) {
  return RowUnits(EnumHeatmapUnits, level, count, 1 << (26 - level));
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

class Heatmap : public TilesEnv {
 protected:
  HeatmapQueryFront& Front() {
    if (!front_) {
      front_ = std::make_unique<HeatmapQueryFront>();
      EXPECT_EQ(1, front_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), &config_, &buf_, 0, 1, 2, 2000, -1));
    }
    return *front_;
  }
  CKVDHDataset& Set() { return Front().Dataset(); }
  CKVDHDataTMP& Tmp() { return Set().m_tmp; }
  void Feed(const std::string& bytes, unsigned id, int event = 1003) {
    _kestu_vi::tagHttpRequestInfo info{0, 16, id};
    Tmp().Update(nullptr, event, const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()), &info);
  }
  void HoldAnswers() { peer_->fault("MAP_PROXY_HOST", "/*", fqpeer::Fault::delay(10000)); }
  bool Stored(const CKVDBID& id) { return Tmp().IsStoredUnit(id) == 1; }
  std::string StoredHex(const CKVDBID& id) {
    Tmp().Command(802, nullptr, nullptr);
    CVString key;
    id.GetHeatMapKey(key, 0);
    RawDb db(tmp_ / "HMTempdat.sdb");
    auto v = db.Column("SELECT hex(value) FROM HMTempdat WHERE key='" + U8(key) + "'");
    return v.empty() ? std::string() : v[0];
  }
  void TearDown() override {
    front_.reset();
    TilesEnv::TearDown();
  }
  std::unique_ptr<HeatmapQueryFront> front_;
};

TEST_F(Heatmap, StoredValuesByteForByteAndTheirLoads) {
  HoldAnswers();
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  std::string png = PngTile(4, 4);
  uint32_t now = static_cast<uint32_t>(platform::foundation::nowEpochSeconds());
  // Unit order: nearest (the last) first.
  Feed(fqpeer::MapTilesModule::ImageAnswer({{png, int(png.size())}, {"", 0}}, 16, 5, 60), Tmp().RequestId());
  EXPECT_EQ(Hex(U32(5) + U32(now + 60) + U32(0x02223344) + U32(0) + png), StoredHex(ids[1]));
  EXPECT_EQ(Hex(U32(5) + U32(now + 60) + U32(0x02223344) + U32(1) + "kestu"), StoredHex(ids[0]));
  EXPECT_EQ(5u, Tmp().StoreVersion());
  int found = 0, stale = 0;
  CKVDBID a = ids[1], b = ids[0];
  auto image = Set().GetUnit(&a, &found, &stale, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(1, found);
  EXPECT_EQ(0, stale);
  EXPECT_EQ(1, image->GetLayerCount());
  EXPECT_EQ(5u, a.m_nVersion);
  EXPECT_EQ(now + 60, a.m_nAux1);
  auto none = Set().GetUnit(&b, &found, &stale, 1);
  ASSERT_TRUE(none);
  EXPECT_EQ(0, none->GetLayerCount());
  EXPECT_EQ(0xFFFFFFFFu, b.m_nDataKind);  // a placeholder
  // A value of another format is missing (and fetched again).
  {
    RawDb db(tmp_ / "HMTempdat.sdb");
    CVString key;
    ids[1].GetHeatMapKey(key, 0);
    sqlite3_exec(db.get(),
                 ("UPDATE HMTempdat SET value = X'" + Hex(U32(5) + U32(now + 60) + U32(7) + U32(0) + png) +
                  "' WHERE key='" + U8(key) + "'")
                     .c_str(),
                 nullptr, nullptr, nullptr);
  }
  front_.reset();
  CKVDBID fresh = ids[1];
  found = 0;
  EXPECT_FALSE(Set().GetUnit(&fresh, &found, &stale, 1));
  EXPECT_EQ(0, found);
}

// The data engine opens the heat-map store with the satellite limit: with a
// byte limit of one the store's table keeps no unit, and the last limit of
// Init has no effect on it.
TEST_F(Heatmap, TheEngineGivesTheHeatMapStoreTheSatelliteLimit) {
  TempFolder sty, imp;
  void* p = nullptr;
  ASSERT_EQ(0u, CreateMapDataEngineInstance(CVString(KESTU_MAPDATA_ENGINE), &p));
  auto* engine = static_cast<CKVDEQuery*>(static_cast<IVMapDataengineInterface*>(p));
  HoldAnswers();
  std::string png = PngTile();
  struct Case {
    int satelliteLimit, lastLimit;
    const char* rows;
  };
  for (const Case& c : {Case{-1, -1, "1"}, Case{-1, 1, "1"}, Case{1, -1, "0"}, Case{1, 1, "0"}}) {
    SCOPED_TRACE(testing::Message() << c.satelliteLimit << " " << c.lastLimit);
    TempFolder tmpRoot;
    ASSERT_EQ(1, engine->Init(cfg_.cv(), sty.cv(), vmp_.cv(), tmpRoot.cv(), past_.cv(), imp.cv(), {256, 256}, 1, -1,
                              c.satelliteLimit, -1, c.lastLimit));
    CKVDHDataTMP& tmp = engine->GetHeatmapFront()->Dataset().m_tmp;
    std::vector<CKVDBID> ids = Units(1);
    auto units = Pointers(ids);
    ASSERT_EQ(1, engine->GetHeatmapFront()->Dataset().Request(units.data(), 1));
    _kestu_vi::tagHttpRequestInfo info{0, 16, tmp.RequestId()};
    std::string answer = fqpeer::MapTilesModule::ImageAnswer({{png, int(png.size())}}, 16, 5, 600);
    tmp.Update(nullptr, 1003, answer.data(), static_cast<unsigned>(answer.size()), &info);
    tmp.Command(802, nullptr, nullptr);
    auto rows = RawDb(tmpRoot / "HMTempdat.sdb").Column("SELECT count(*) FROM HMTempdat");
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(c.rows, rows[0]);
    engine->Uninit();
  }
  engine->Release();
}

TEST_F(Heatmap, ANewDataVersionEmptiesStoreAndCache) {
  HoldAnswers();
  std::vector<CKVDBID> ids = Units(2);
  std::vector<CKVDBID> first{ids[0]}, second{ids[1]};
  auto p1 = Pointers(first), p2 = Pointers(second);
  std::string png = PngTile();
  ASSERT_EQ(1, Set().Request(p1.data(), 1));
  Feed(fqpeer::MapTilesModule::ImageAnswer({{png, int(png.size())}}, 16, 5, 600), Tmp().RequestId());
  int found, stale;
  CKVDBID cached = ids[0];
  ASSERT_TRUE(Set().GetUnit(&cached, &found, &stale, 1));
  EXPECT_EQ(1, Set().m_cache.GetCount());
  RunLoop::main().runFor(10);
  DataMessages msgs;
  ASSERT_EQ(1, Set().Request(p2.data(), 1));
  Feed(fqpeer::MapTilesModule::ImageAnswer({{png, int(png.size())}}, 16, 7, 600), Tmp().RequestId());
  EXPECT_FALSE(Stored(ids[0]));
  EXPECT_TRUE(Stored(ids[1]));
  EXPECT_EQ(0, Set().m_cache.GetCount());
  EXPECT_EQ(7u, Tmp().StoreVersion());
  ASSERT_TRUE(Eventually([&] { return msgs.seen.size() >= 2; }));
  EXPECT_EQ((std::vector<std::pair<unsigned, unsigned>>{{32, 1}, {32, 0}}), msgs.seen);
}

TEST_F(Heatmap, StaleUnitsAreAskedForAgainAndRangesFallBackToOneSocket) {
  tiles_->setHeatmapVersion(3, 60);
  Quad q(_kestu_vi::CVRect(kVWorldLeft, kVWorldBottom + 2048, kVWorldLeft + 2048, kVWorldBottom));
  _kestu_vi::CVArray<CKVDBID> out;
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));
  ASSERT_EQ(4, out.GetSize());
  ASSERT_TRUE(Eventually([&] {
    for (int i = 0; i < out.GetSize(); ++i)
      if (!Stored(out[i])) return false;
    return true;
  }));
  EXPECT_EQ(1u, InnerRequests().size());
  EXPECT_EQ(0, Tmp().MultiSocket());  // the peer takes no ranges: 1008 asked again with one socket
  // Requests for the level-16 units, the repeat with one socket included (the
  // level-17 queries below ask for units of their own).
  auto level16 = [&] {
    size_t n = 0;
    for (auto& r : peer_->requests("MAP_PROXY_HOST"))
      if (r.queryParam("url").find("&l=16&") != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(2u, level16());
  // Within the lifetime the same view asks nothing.
  out.SetSize(0);
  Front().Query(17, q.p, out, 1);
  out.SetSize(0);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));
  RunLoop::main().runFor(50);
  EXPECT_EQ(2u, level16());
  // 61 seconds on, every unit is stale.
  clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 61);
  out.SetSize(0);
  Front().Query(17, q.p, out, 1);
  out.SetSize(0);
  ASSERT_EQ(1, Front().Query(16, q.p, out, 1));
  ASSERT_TRUE(Eventually([&] { return level16() == 3; }));
}

TEST_F(Heatmap, TypeAndUserIdShapeTheRequest) {
  std::vector<CKVDBID> ids = Units(1);
  auto p = Pointers(ids);
  int type = 3;
  CVString uid = S("a&b=c d");
  EXPECT_EQ(0, Front().Command(803, &type, &uid));
  ASSERT_EQ(1, Set().Request(p.data(), 1));
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]); }));
  auto inner = InnerRequests();
  ASSERT_EQ(1u, inner.size());
  EXPECT_EQ(Base("MAP_HEATMAP_HOST") + "/heatmap/client?qt=heatmap&l=16&type=3&c=" + std::to_string(ids[0].m_nCol) +
                "_" + std::to_string(ids[0].m_nRow) + "&uid=a%26b%3Dc%20d",
            inner[0]);
  int found, stale;
  CKVDBID id = ids[0];
  ASSERT_TRUE(Set().GetUnit(&id, &found, &stale, 1));
  EXPECT_EQ(1, Set().m_cache.GetCount());
  EXPECT_EQ(0, Front().Command(803, &type, nullptr));  // the same type keeps the cache
  EXPECT_EQ(1, Set().m_cache.GetCount());
  int other = 4;
  EXPECT_EQ(0, Front().Command(803, &other, nullptr));
  EXPECT_EQ(0, Set().m_cache.GetCount());
  EXPECT_EQ(0u, Tmp().StoreVersion());
  EXPECT_FALSE(Stored(ids[0]));  // keys carry the type
  EXPECT_GT(Front().Command(800, nullptr, nullptr), 0);
  EXPECT_EQ(1, Front().Command(801, nullptr, nullptr));
  EXPECT_EQ(0, Front().Command(804, nullptr, nullptr));
}

TEST_F(Heatmap, HeatmapMessagesAndTheWaitForACityList) {
  int handled = 0;
  EXPECT_EQ(0, Tmp().OnHeatmapMessage(S("{\"type\":\"other\"}"), &handled));
  EXPECT_EQ(0, Tmp().OnHeatmapMessage(S("not json"), &handled));
  EXPECT_EQ(0, handled);
  config_.m_hotMap.m_nVersion = 4;
  EXPECT_EQ(1, Tmp().OnHeatmapMessage(S("{\"type\":\"heatmap\",\"content\":{\"ver\":4,\"url\":\"x\"}}"), &handled));
  EXPECT_EQ(1, handled);  // not newer: nothing happens
  EXPECT_EQ(-1, Tmp().State());
  EXPECT_EQ(1, Tmp().OnHeatmapMessage(
                   S("{\"type\":\"heatmap\",\"content\":{\"ver\":5,\"data\":\"{\\\"ver\\\":5,\\\"cities\\\":[]}\"}}"),
                   &handled));
  EXPECT_EQ(5, config_.m_hotMap.m_nVersion);
  // A list from a URL: unit requests wait for it.
  Reply list = Reply::json("{\"ver\":6,\"cities\":[]}");
  list.delayMs = 300;
  peer_->fault("MAP_HEATMAP_HOST", "/list", fqpeer::Fault::replace(list));
  std::string msg = "{\"type\":\"heatmap\",\"content\":{\"ver\":6,\"url\":\"" + Base("MAP_HEATMAP_HOST") + "/list\"}}";
  handled = 0;
  ASSERT_EQ(1, Tmp().OnHeatmapMessage(S(msg), &handled));
  EXPECT_EQ(27, Tmp().State());
  std::vector<CKVDBID> ids = Units(1);
  auto p = Pointers(ids);
  clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 5);
  EXPECT_EQ(0, Set().Request(p.data(), 1));  // waits as the batch
  EXPECT_TRUE(InnerRequests().empty());
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]); }));
  EXPECT_EQ(6, config_.m_hotMap.m_nVersion);
  EXPECT_EQ(26, Tmp().State());
  EXPECT_EQ(1u, InnerRequests().size());
  // A list download starts once per run.
  EXPECT_EQ(1, Tmp().OnHeatmapMessage(S(msg), &handled));
  EXPECT_EQ(26, Tmp().State());
}

}  // namespace
}  // namespace fqtest
