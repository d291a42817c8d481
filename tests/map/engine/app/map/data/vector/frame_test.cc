// Offline city files written by the builder, read by the reader and by the
// vector data set: header checks, layers by level, the index cache, empty
// parcels, "flaxsave", and the order memory, files, store.
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

// A city of 120 x 144 units of 8192 (row 1 units) at x 96.., y 192.. of
// the world grid: levels 10 to 16 in two layers. The upper layer's grid
// bytes all differ: b0 5 and b1 6 cut the city into 24 x 24-unit cells,
// b3 3, b5 4 and b7 2 cut those into 8, 2 and 1 units; the tables hold
// b2 x b3 = 21, b4 x b5 = 36 and b6 x b7 = 22 entries. A unit at column x,
// row y lies at i0 = (y / 24) * 5 + x / 24, i1 = (y % 24 / 8) * 3 +
// x % 24 / 8, i2 = (y % 8 / 2) * 4 + x % 8 / 2, i3 = (y % 2) * 2 + x % 2;
// the tests give those indices as numbers worked out by hand.
struct DemoCity {
  static constexpr int32_t kSide = 8192;
  int32_t left = kVWorldLeft + kSide * 96, bottom = kVWorldBottom + kSide * 192;
  CityFileBuilder b;
  DemoCity() {
    b.cityId = 131;
    b.left = left;
    b.bottom = bottom;
    b.right = left + 120 * kSide;
    b.top = bottom + 144 * kSide;
    b.minLevel = 10;
    b.maxLevel = 16;
    CityFileBuilder::Layer high{15, 3, {5, 6, 7, 3, 9, 4, 11, 2}, 30};
    CityFileBuilder::Layer low{12, 4, {1, 1, 2, 2, 2, 2, 2, 2}, 1};
    b.AddLayer(high);
    b.AddLayer(low);
  }
  _kestu_vi::CVRect Rect(int x, int y) const {
    return {left + x * kSide, bottom + (y + 1) * kSide, left + (x + 1) * kSide, bottom + y * kSide};
  }
  // A unit record of the upper layer at index path i0 .. i3.
  void Add(int i0, int i1, int i2, int i3, const Bytes& record) { b.AddUnit(0, i0, i1, i2, i3, record); }
};

class OfflineFiles : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    frame_.m_bEnabled = 1;
    ASSERT_EQ(1, frame_.Init(vmp_.cv(), 64, &buf_));
  }
  void Write(const std::string& name, const Bytes& file) { WriteAll(vmp_ / (name + ".dat"), file); }
  CKVMDFrame frame_;
};

TEST_F(OfflineFiles, HeaderChecksFailOpenAndTheNextOpenRetries) {
  struct Case {
    const char* name;
    void (*spoil)(CityFileBuilder&);
  } cases[] = {
      {"version 999", [](CityFileBuilder& b) { b.version = 999; }},
      {"magic", [](CityFileBuilder& b) { b.magic = "KESTV"; }},
      {"left equals right", [](CityFileBuilder& b) { b.right = b.left; }},
      {"more layers than levels", [](CityFileBuilder& b) { b.minLevel = b.maxLevel = 1; }},
      {"no levels", [](CityFileBuilder& b) { b.minLevel = 17; }},
  };
  for (const Case& c : cases) {
    DemoCity good, bad;
    c.spoil(bad.b);
    Write("city", bad.b.Build());
    EXPECT_EQ(0, frame_.Open(S("city"), 0)) << c.name;
    Write("city", good.b.Build());
    EXPECT_EQ(1, frame_.Open(S("city"), 0)) << c.name;
    frame_.Close();
  }
  // Truncated files, a missing file, unsafe names.
  Bytes whole = DemoCity().b.Build();
  for (size_t cut : {size_t{0}, size_t{100}, size_t{255}, size_t{300}}) {
    Write("cut", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    EXPECT_EQ(0, frame_.Open(S("cut"), 0)) << cut;
    frame_.Close();
  }
  EXPECT_EQ(0, frame_.Open(S("missing"), 0));
  Write("city", whole);
  for (const char* name : {"../vmp/city", "ci ty", "city.dat"}) EXPECT_EQ(0, frame_.Open(S(name), 0)) << name;
}

TEST_F(OfflineFiles, LayersByLevelAreClamped) {
  Write("city", DemoCity().b.Build());
  ASSERT_EQ(1, frame_.Open(S("city"), 0));
  struct Case {
    int level, index, start;
  } cases[] = {{20, 0, 14}, {16, 0, 14}, {14, 0, 14}, {13, 1, 10}, {10, 1, 10}, {5, 1, 10}};
  for (const Case& c : cases) {
    int index = -1, start = -1, data = -1;
    ASSERT_EQ(1, frame_.m_info.FindLayer(c.level, &index, &start, &data)) << c.level;
    EXPECT_EQ(c.index, index) << c.level;
    EXPECT_EQ(c.start, start) << c.level;
    EXPECT_EQ(c.index == 0 ? 15 : 12, data) << c.level;
  }
}

TEST_F(OfflineFiles, UnitsEmptyParcelsIndexCacheAndSavedBytes) {
  DemoCity city;
  Bytes a = DemoUnit(40, 5), b = DemoUnit(3, 8);
  Bytes ra = UnitRecord(a, true), rb = UnitRecord(b, false);
  city.Add(0, 0, 0, 0, ra);  // unit (0, 0)
  city.Add(0, 0, 0, 1, rb);  // unit (1, 0)
  city.Add(0, 0, 0, 2, {});  // unit (0, 1)
  Bytes bad = UnitRecord(b, false);
  PatchU32(bad, 12, static_cast<uint32_t>(b.size()));  // C = U
  city.Add(0, 0, 0, 3, bad);  // unit (1, 1)
  Write("city", city.b.Build());
  FakeSysConfig::Set("flaxsave", 100);
  ASSERT_EQ(1, frame_.Init(vmp_.cv(), 64, &buf_));
  auto ua = frame_.ReadUnit(S("city"), 0, 14, city.Rect(0, 0));
  ASSERT_TRUE(ua);
  EXPECT_EQ(1, ua->GetLayerCount());
  EXPECT_EQ(100u + ra.size() - 16, FakeSysConfig::Get("flaxsave"));
  int reads = frame_.m_nTableReads;
  EXPECT_EQ(3, reads);
  auto ub = frame_.ReadUnit(S("city"), 0, 14, city.Rect(1, 0));
  ASSERT_TRUE(ub);
  EXPECT_EQ(reads, frame_.m_nTableReads);  // same parcel: no table read
  EXPECT_EQ(100u + ra.size() + rb.size() - 32, FakeSysConfig::Get("flaxsave"));
  EXPECT_EQ(1, frame_.HasUnit(S("city"), 0, 14, city.Rect(0, 0)));
  // Parcel entry 0: an empty unit that HasUnit does not count.
  auto empty = frame_.ReadUnit(S("city"), 0, 14, city.Rect(0, 1));
  ASSERT_TRUE(empty);
  EXPECT_EQ(1u, empty->m_nEmptyMark);
  EXPECT_EQ(0, frame_.HasUnit(S("city"), 0, 14, city.Rect(0, 1)));
  EXPECT_FALSE(frame_.ReadUnit(S("city"), 0, 14, city.Rect(1, 1)));   // C = U
  EXPECT_FALSE(frame_.ReadUnit(S("city"), 0, 14, city.Rect(5, 5)));   // absent
  EXPECT_FALSE(frame_.ReadUnit(S("city"), 0, 14, city.Rect(130, 5)));  // outside
  EXPECT_FALSE(frame_.ReadUnit(S("city"), 0, 14, {city.left, city.bottom + 2 * 8192, city.left + 2 * 8192, city.bottom}));
}

// Units far apart in the city, each under the index path the grid bytes
// give it: every one is found where it was put, and nowhere else.
TEST_F(OfflineFiles, UnitsLieWhereTheGridBytesPlaceThem) {
  struct Case {
    int x, y, i0, i1, i2, i3;
  } cases[] = {
      {4, 8, 0, 3, 2, 0},       {37, 19, 1, 7, 6, 3},      {50, 30, 7, 0, 13, 0},
      {119, 143, 29, 8, 15, 3}, {25, 1, 1, 0, 0, 3},       {2, 48, 10, 0, 1, 0},
  };
  DemoCity city;
  int objects = 2;
  for (const Case& c : cases) city.Add(c.i0, c.i1, c.i2, c.i3, UnitRecord(DemoUnit(objects++, 1), false));
  Write("city", city.b.Build());
  objects = 2;
  for (const Case& c : cases) {
    auto unit = frame_.ReadUnit(S("city"), 0, 14, city.Rect(c.x, c.y));
    ASSERT_TRUE(unit) << c.x << "," << c.y;
    EXPECT_EQ(objects++, (*(*unit->GetLayers())[0]->GetSets())[0]->GetData()->GetSize()) << c.x << "," << c.y;
    EXPECT_EQ(c.i0, unit->GetID()->m_nBlock[0]);
    EXPECT_EQ(c.i3, unit->GetID()->m_nBlock[3]);
    EXPECT_EQ(1, frame_.HasUnit(S("city"), 0, 14, city.Rect(c.x, c.y)));
  }
  // Neighbours of the placed units hold nothing.
  for (auto [x, y] : {std::pair{5, 8}, std::pair{4, 9}, std::pair{36, 19}, std::pair{51, 30}, std::pair{118, 143}})
    EXPECT_EQ(0, frame_.HasUnit(S("city"), 0, 14, city.Rect(x, y))) << x << "," << y;
}

TEST_F(OfflineFiles, DataSetAsksMemoryThenFilesThenTheStore) {
  std::vector<CKVDBID> ids = ViewUnits(2);  // x 100, 101 at y 200: city units (4, 8) and (5, 8)
  DemoCity city;
  Bytes fileUnit = DemoUnit(6, 1);
  city.Add(0, 3, 2, 0, UnitRecord(fileUnit, true));  // unit (4, 8)
  Write("beijing", city.b.Build());
  CKVDCUserdatRecord rec;
  rec.m_local.i = 131;
  rec.m_local.p = S("beijing");
  rec.m_rcBound = {city.b.left, city.b.top, city.b.right, city.b.bottom};
  config_.m_userdat.m_arrRecords.Add(rec);
  // Both units are served; unit 0 comes from the file all the same.
  for (auto& id : ids) Serve(id, DemoUnit(2, 50));
  std::vector<CKVDBID*> p{&ids[1], &ids[0]};
  EXPECT_EQ(1, Set().IsUnitReady(&ids[0], 1, 0));
  EXPECT_EQ(0, Set().IsUnitReady(&ids[0], 1, 1));
  EXPECT_EQ(0, Set().IsUnitReady(&ids[1], 1, 0));
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 2, 1));
  ASSERT_TRUE(Eventually([&] { return Set().IsUnitReady(&ids[1], 1, 0) == 1; }));
  auto fromFile = Set().GetUnit(&ids[0]);
  auto fromStore = Set().GetUnit(&ids[1]);
  ASSERT_TRUE(fromFile && fromStore);
  EXPECT_EQ(1, fromFile->GetLayerCount());
  EXPECT_EQ(6, (*(*fromFile->GetLayers())[0]->GetSets())[0]->GetData()->GetSize());
  EXPECT_EQ(2, (*(*fromStore->GetLayers())[0]->GetSets())[0]->GetData()->GetSize());
  EXPECT_EQ(CKVMDDataset::LookupKey(ids[0]), *fromFile->GetID());
  EXPECT_EQ(1, Set().IsUnitReady(&ids[1], 1, 1));
  // One cache entry per table row whatever the level.
  CKVDBID other = ids[1];
  other.m_cLevel = 13;
  EXPECT_EQ(fromStore, Set().FindCached(&other));
  EXPECT_FALSE(Set().GetUnit(&ids[0], 16));
  EXPECT_EQ(0, Set().IsUnitReady(&ids[0], 256, 0));
  EXPECT_EQ(0, Set().RequestUnits(p.data(), 2, 16));
  // After 302 both come again from their sources; held entities stay.
  EXPECT_EQ(1, Set().Command(302, nullptr, nullptr));
  auto again = Set().GetUnit(&ids[0]);
  ASSERT_TRUE(again);
  EXPECT_NE(fromFile, again);
  EXPECT_EQ(6, (*(*fromFile->GetLayers())[0]->GetSets())[0]->GetData()->GetSize());
  EXPECT_FALSE(Set().GetUnit(&ids[1]));  // the store was cleared too
}

TEST(VectorCache, CapacityEvictionAndUse) {
  CKVMDCache cache;
  CKVDBID k[4];
  for (int i = 0; i < 4; ++i) k[i].m_nBlock[0] = i;
  auto obj = [] { return std::make_shared<CKVDBEntiy>(); };
  EXPECT_EQ(0, cache.Add(k[0], obj()));  // capacity 0
  EXPECT_FALSE(cache.Find(k[0]));
  cache.Init(3);
  EXPECT_EQ(0, cache.Add(k[0], nullptr));
  for (int i = 0; i < 3; ++i) cache.Add(k[i], obj());
  std::weak_ptr<CKVDBBase> first = cache.Find(k[0]);  // k0 becomes the most recent
  cache.Add(k[3], obj());                             // evicts k1
  EXPECT_FALSE(cache.Find(k[1]));
  EXPECT_TRUE(cache.Find(k[0]) && cache.Find(k[2]) && cache.Find(k[3]));
  EXPECT_EQ(3, cache.GetCount());
  auto held = cache.Find(k[0]);
  cache.Clear();
  EXPECT_EQ(0, cache.GetCount());
  EXPECT_FALSE(first.expired());  // held by the caller
  held.reset();
  EXPECT_TRUE(first.expired());
}

TEST(VectorDataSet, DistanceOrder) {
  CKVDBID a, b;
  a.m_rcBound = {0, 20, 20, 0};    // centre (10, 10)
  b.m_rcBound = {-10, 30, 10, 10};  // centre (0, 20)
  _kestu_vi::CVPoint p(0, 10);
  EXPECT_EQ(0, CKVMDDataset::CompareUnitDistance(&a, &b, &p));
  EXPECT_EQ(0, CKVMDDataset::CompareUnitDistance(nullptr, &b, &p));
  b.m_rcBound = {-10, 20, 10, 0};
  EXPECT_EQ(1, CKVMDDataset::CompareUnitDistance(&a, &b, &p));
  EXPECT_EQ(-1, CKVMDDataset::CompareUnitDistance(&b, &a, &p));
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

TEST_F(VectorEnv, ListCommandsFillTheCallersCopies) {
  CKVDCDirectoryRecord beijing;
  beijing.m_nId = 131;
  beijing.m_strName = S("beijing");
  beijing.m_strPinyin = S("beijing");
  config_.m_directory.m_arrRecords.Add(beijing);
  config_.m_hotcity.m_arrRecords.Add(beijing);
  CKVDCUserdatRecord rec;
  rec.m_local.i = 131;
  rec.m_local.p = S("beijing");
  config_.m_userdat.m_arrRecords.Add(rec);
  int32_t id = 131, other = 7;
  CKVDCRecordList found, hot;
  CKVDCDirectoryRecord one;
  CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&> cities;
  CKVDCUserdatRecord city;
  EXPECT_EQ(1, Set().Command(100, nullptr, &found));  // null key: the empty key
  EXPECT_EQ(1, found.GetSize());
  EXPECT_EQ(1, Set().Command(101, nullptr, &hot));
  EXPECT_EQ(1, hot.GetSize());
  EXPECT_EQ(1, Set().Command(108, &id, &one));
  EXPECT_EQ(131, one.m_nId);
  EXPECT_EQ(0, Set().Command(108, &other, &one));
  EXPECT_EQ(1, Set().Command(200, nullptr, &cities));
  EXPECT_EQ(1, Set().Command(201, &id, &city));
  EXPECT_EQ("beijing", U8(city.m_local.p));
  EXPECT_EQ(0, Set().Command(201, &other, &city));
  for (int code : {100, 101, 108, 200, 201}) EXPECT_EQ(0, Set().Command(code, &id, nullptr)) << code;
  // The copies outlive the lists they came from.
  config_.m_directory.m_arrRecords.SetSize(0);
  config_.m_directory.m_arrResult.SetSize(0);
  config_.m_hotcity.m_arrRecords.SetSize(0);
  config_.m_userdat.m_arrRecords.SetSize(0);
  EXPECT_EQ("beijing", U8(found[0].m_strName));
  EXPECT_EQ("beijing", U8(hot[0].m_strName));
  ASSERT_EQ(1, cities.GetSize());
  EXPECT_EQ(131, cities[0].m_local.i);
}

}  // namespace
}  // namespace fqtest
