// The data query engine over the vector front: Init and the cache size of
// the view, queries by kind, command routing and -1, the component's
// interface and references.
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

// Each test gets its own engine, created through the component registry and holding one reference.
// Tests must call Init themselves before they query.
class DataEngine : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAPDATA_INSTANCE), CreateMapDataEngineInstance);
    void* p = nullptr;
    ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAPDATA_INSTANCE), CVString(KESTU_MAPDATA_ENGINE), &p));
    engine_ = static_cast<IVMapDataengineInterface*>(p);
  }
  void TearDown() override {
    // Releasing until the count is zero also drops references left by a test that stopped early,
    // and the engine goes before the environment beneath it. If creation failed, the pointer is
    // null and the loop is skipped.
    while (engine_ && engine_->Release() > 0) {
    }
    VectorEnv::TearDown();
  }
  int Init(int w, int h) {
    return engine_->Init(cfg_.cv(), sty_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), imp_.cv(), {w, h}, 1, -1, -1, -1, -1);
  }
  TempFolder sty_, imp_;
  IVMapDataengineInterface* engine_ = nullptr;
};

TEST_F(DataEngine, InitSizesTheUnitCacheFromTheView) {
  struct Case {
    int w, h, capacity;
  } cases[] = {{256, 256, 36}, {640, 1136, 144}, {100, 100, 16}};
  for (const Case& c : cases) {
    // All cases run on one engine, so the later ones also check that a repeated Init resizes the
    // cache.
    ASSERT_EQ(1, Init(c.w, c.h));
    EXPECT_EQ(c.capacity, engine_->GetVectorFront()->Dataset().m_cache.GetCapacity()) << c.w;
  }
  VectorQueryFront* before = engine_->GetVectorFront();
  EXPECT_EQ(0, Init(0, 100));
  EXPECT_EQ(before, engine_->GetVectorFront());  // kept
  void* same = nullptr;
  EXPECT_EQ(VI_E_NOINTERFACE, engine_->QueryInterface(CVString("kestu_map_other"), &same));
  EXPECT_EQ(nullptr, same);
  // The count was 1 before this, so the refused interface query added no reference.
  EXPECT_EQ(2, engine_->AddRef());
  EXPECT_EQ(1, engine_->Release());
  // Uninit drops the front but not the object, which still answers calls and is released in
  // TearDown.
  engine_->Uninit();
  EXPECT_EQ(nullptr, engine_->GetVectorFront());
  EXPECT_EQ(-1, engine_->Command(302, nullptr, nullptr));
}

TEST_F(DataEngine, QueriesByKindAndCommands) {
  ASSERT_EQ(1, Init(512, 512));
  std::vector<CKVDBID> ids = ViewUnits(2);
  for (auto& id : ids) Serve(id, DemoUnit(2));
  // Turns unit numbers, counted from the world's lower left corner in steps of 8192, into
  // coordinates. The quad from 100 to 102 and 200 to 201 covers exactly two units.
  auto px = [](int u) { return kVWorldLeft + u * 8192; };
  auto py = [](int u) { return kVWorldBottom + u * 8192; };
  _kestu_vi::_VPoint quad[4] = {{px(100), py(201)}, {px(102), py(201)}, {px(102), py(200)}, {px(100), py(200)}};
  _kestu_vi::CVArray<CKVDBID> out;
  EXPECT_EQ(0, engine_->Query(-1, 14, quad, out, 1, 0, 0, nullptr));
  EXPECT_EQ(0, engine_->Query(256, 14, quad, out, 1, 0, 0, nullptr));
  EXPECT_EQ(1, engine_->Query(257, 14, quad, out, 1, 0, 0, nullptr));  // no imagery: the vector units
  EXPECT_EQ(2, out.GetSize());
  // A query refuses a filled array, so the result of the previous one must go first.
  out.SetSize(0);
  ASSERT_EQ(1, engine_->Query(1, 14, quad, out, 1, 0, 0, nullptr));
  ASSERT_EQ(2, out.GetSize());
  EXPECT_EQ(0, engine_->Query(1, 14, quad, out, 1, 0, 0, nullptr));  // out not empty
  // Query returns the unit ids at once, but their data arrives later, so the test has to wait
  // before it reads any.
  ASSERT_TRUE(Eventually([&] { return engine_->HasUnits(1, out) == 1; }));
  EXPECT_EQ(0, engine_->HasUnits(16, out));
  CKVDBEntiySet* set = engine_->QueryByIDs(1, &out[0], 1, 0);
  ASSERT_TRUE(set);
  EXPECT_EQ(1, set->GetData()->GetSize());
  EXPECT_FALSE(engine_->QueryByIDs(-1, &out[0], 1, 0));
  EXPECT_FALSE(engine_->QueryByIDs(16, &out[0], 1, 0));
  EXPECT_TRUE(engine_->QueryByIDs(257, &out[0], 1, 0));
  EXPECT_FALSE(engine_->QueryLabels(1, 14, quad, 5));
  // Kind 257 is accepted for units but not for labels.
  EXPECT_FALSE(engine_->QueryLabels(257, 14, quad, 0));
  EXPECT_TRUE(engine_->QueryLabels(1, 14, quad, 0));
  for (int n : {112, 403, 99, 804}) EXPECT_EQ(-1, engine_->Command(n, nullptr, nullptr)) << n;
  EXPECT_EQ(0, engine_->Command(102, nullptr, nullptr));
  // The size must be read before 302 empties the cache.
  EXPECT_GT(engine_->Command(301, nullptr, nullptr), 0);
  EXPECT_EQ(1, engine_->Command(302, nullptr, nullptr));
  EXPECT_EQ(0, engine_->HasUnits(1, out));
  _kestu_vi::CVArray<CKVDBID> none;
  // An empty list counts as complete, so a result of 1 does not prove that any unit is loaded.
  EXPECT_EQ(1, engine_->HasUnits(1, none));
}

}  // namespace
}  // namespace fqtest
