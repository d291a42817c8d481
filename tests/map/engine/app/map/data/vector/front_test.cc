// The vector query front on the peer: margins by movement, the repeat
// shortcut, requests from a query, QueryByIDs (kinds 1 and 257),
// substitutes and labels.
#include "map/engine/dev/src/app/map/data/vector/VMDQueryFront.h"
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

using _kestu_vi::_VPoint;

class VectorFront : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    frontPtr_ = std::make_unique<VectorQueryFront>();  // after the kit's parts are registered
    ASSERT_EQ(1, frontPtr_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), import_.cv(), &config_, &buf_, 64, 64, 2,
                             2000, -1));
  }
  // A view of w x h row-1 units with its lower left corner at unit (x, y).
  static std::vector<_VPoint> View(double x, double y, double w, double h) {
    auto px = [](double u) { return static_cast<int>(kVWorldLeft + u * 8192); };
    auto py = [](double u) { return static_cast<int>(kVWorldBottom + u * 8192); };
    return {{px(x), py(y + h)}, {px(x + w), py(y + h)}, {px(x + w), py(y)}, {px(x), py(y)}};
  }
  static int Expected(int level, const std::vector<_VPoint>& q, uint8_t l, uint8_t t, uint8_t r, uint8_t b) {
    _kestu_vi::CVRect rect = _kestu_vi::GeoQuadBound(q.data());
    uint32_t word = 0;
    PackUnitMargins(&word, l, t, r, b);
    _kestu_vi::CVArray<CKVDBID> out;
    EnumVectorUnits(level, &rect, out, 0, 0, word, nullptr);
    return out.GetSize();
  }
  int Count(int level, const std::vector<_VPoint>& q, uint32_t margins = 0) {
    _kestu_vi::CVArray<CKVDBID> out;
    frontPtr_->Query(level, q.data(), out, 0, margins, nullptr);
    return out.GetSize();
  }
  std::unique_ptr<VectorQueryFront> frontPtr_;
};

TEST_F(VectorFront, MarginsFollowTheMovement) {
  struct Case {
    const char* name;
    int level;
    double dx, dy;  // movement as parts of the view
    uint32_t margins;
    uint8_t l, t, r, b;
  } cases[] = {
      {"right 30%", 14, 0.3, 0, 0, 0, 0, 1, 0},
      {"down 30%", 14, 0, -0.3, 0, 0, 0, 0, 1},
      {"left and up", 14, -0.3, 0.3, 0, 1, 1, 0, 0},
      {"5% both ways", 14, 0.05, 0.05, 0, 0, 0, 0, 0},
      {"level changed", 15, 0.3, 0, 0, 0, 0, 0, 0},
      {"level changed, margins 1", 15, 0.3, 0, 1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    auto before = View(100, 200, 10, 8);
    Count(14, View(0, 0, 3, 3));  // forget the last view
    Count(14, before);
    auto after = View(100 + 10 * c.dx, 200 + 8 * c.dy, 10, 8);
    EXPECT_EQ(Expected(c.level, after, c.l, c.t, c.r, c.b), Count(c.level, after, c.margins)) << c.name;
  }
  // Moved right: nearest first to a point half a view right of the old
  // centre.
  Count(14, View(100, 200, 10, 8));
  _kestu_vi::CVArray<CKVDBID> out;
  auto moved = View(103, 200, 10, 8);
  ASSERT_EQ(1, frontPtr_->Query(14, moved.data(), out, 0, 0, nullptr));
  _kestu_vi::CVRect old = _kestu_vi::GeoQuadBound(View(100, 200, 10, 8).data());
  EXPECT_EQ(_kestu_vi::VPackedX(old.CenterPoint()) + old.Width() / 2, frontPtr_->m_ptReference.x);
  for (int i = 1; i < out.GetSize(); ++i)
    EXPECT_LE(CompareUnitDistance(&out[i - 1], &out[i], &frontPtr_->m_ptReference), 0);
  // The same view again: the last list, no new enumeration.
  _kestu_vi::CVArray<CKVDBID> again;
  ASSERT_EQ(1, frontPtr_->Query(14, moved.data(), again, 0, 0, nullptr));
  ASSERT_EQ(out.GetSize(), again.GetSize());
  for (int i = 0; i < out.GetSize(); ++i) EXPECT_TRUE(out[i] == again[i]);
  std::vector<_VPoint> flat = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(0, Count(14, flat));
  EXPECT_EQ(0, frontPtr_->Query(14, nullptr, out, 0, 0, nullptr));
}

TEST_F(VectorFront, QueriesRequestUnitsAndQueryByIDsServesThem) {
  auto view = View(100, 200, 2, 1);
  std::vector<CKVDBID> ids = ViewUnits(2);
  MapUnitBuilder b;
  int lines = b.AddLayer(4);
  b.AddSet(lines, 11);
  b.AddRecord(lines, 0, LineRecord(0xFF, {{1, 1}, {9, 9}}));
  int areas = b.AddLayer(7);
  b.AddSet(areas, 12);
  b.AddRecord(areas, 0, AreaRecord(0xFF, {{0, 0}, {100, 0}, {100, 100}}));
  for (auto& id : ids) Serve(id, b.Build());
  NewDataWatch watch;
  _kestu_vi::CVArray<CKVDBID> out;
  ASSERT_EQ(1, frontPtr_->Query(14, view.data(), out, 1, 0, nullptr));
  ASSERT_EQ(2, out.GetSize());
  ASSERT_TRUE(Eventually([&] { return frontPtr_->Dataset().IsUnitReady(&out[0], 1, 0) && frontPtr_->Dataset().IsUnitReady(&out[1], 1, 0); }));
  EXPECT_EQ(1u, UnitRequests().size());
  // Asked again while all are held: no request.
  _kestu_vi::CVArray<CKVDBID> again;
  frontPtr_->Query(14, View(0, 0, 1, 1).data(), again, 0, 0, nullptr);
  again.SetSize(0);
  ASSERT_EQ(1, frontPtr_->Query(14, view.data(), again, 1, 0, nullptr));
  EXPECT_EQ(1u, UnitRequests().size());
  CKVDBEntiySet* set = nullptr;
  ASSERT_EQ(1, frontPtr_->QueryByIDs(&out[0], 1, &set));
  ASSERT_EQ(1, set->GetData()->GetSize());
  CKVDBEntiy* e = (*set->GetData())[0];
  EXPECT_EQ(2, e->GetLayerCount());
  // A stamp the base map leaves in an answer (a substitute's display level)
  // stays with that answer: the next answer and query know the unit as the
  // view names it.
  e->GetID()->m_cAux = 16;
  ASSERT_EQ(1, frontPtr_->QueryByIDs(&out[0], 1, &set));
  e = (*set->GetData())[0];
  EXPECT_EQ(0, e->GetID()->m_cAux);
  EXPECT_TRUE(*e->GetID() == out[0]);
  _kestu_vi::CVArray<CKVDBID> later;
  ASSERT_EQ(1, frontPtr_->Query(14, view.data(), later, 1, 0, nullptr));
  for (int i = 0; i < 2; ++i) {
    bool listed = false;
    for (int k = 0; k < later.GetSize(); ++k) listed = listed || later[k] == out[i];
    EXPECT_TRUE(listed) << i;
  }
  // Kind 257: an image layer, then only the lines.
  ASSERT_EQ(1, frontPtr_->QueryByIDs(&out[0], 1, &set, 257));
  e = (*set->GetData())[0];
  ASSERT_EQ(2, e->GetLayerCount());
  EXPECT_EQ(9, (*e->GetLayers())[0]->m_nType);
  EXPECT_EQ(4, (*e->GetLayers())[1]->m_nType);
  // Command 302 while the answer is held: it stays readable.
  EXPECT_EQ(1, frontPtr_->Command(302, nullptr, nullptr));
  EXPECT_EQ(2, e->GetLayerCount());
  EXPECT_EQ(0, frontPtr_->QueryByIDs(&out[0], 1, &set));
  EXPECT_EQ(nullptr, frontPtr_->QueryLabels(14, view.data(), 5));
  EXPECT_TRUE(frontPtr_->QueryLabels(14, view.data(), 0));
}

TEST_F(VectorFront, HeldCoarserUnitsStandInForMissingOnes) {
  // A level-12 unit (row 2) over the view, held in the store.
  auto view = View(100, 200, 2, 1);
  _kestu_vi::CVRect r = _kestu_vi::GeoQuadBound(view.data());
  _kestu_vi::CVArray<CKVDBID> coarse;
  ASSERT_EQ(1, EnumVectorUnits(14, &r, coarse, 1, 1, 0, nullptr));
  ASSERT_EQ(1, coarse.GetSize());
  Serve(coarse[0], DemoUnit(3));
  CKVDBID* p = &coarse[0];
  ASSERT_EQ(1, frontPtr_->Dataset().RequestUnits(&p, 1, 1));
  ASSERT_TRUE(Eventually([&] { return frontPtr_->Dataset().IsUnitReady(&coarse[0], 1, 0) == 1; }));
  _kestu_vi::CVArray<CKVDBID> out;
  ASSERT_EQ(1, frontPtr_->QueryAndLoad(14, view.data(), out));
  ASSERT_EQ(1, out.GetSize());
  EXPECT_TRUE(out[0].IsSameUnit(&coarse[0]));
  EXPECT_EQ(2, out[0].m_cTableRow);
  // Nothing held: no substitute.
  frontPtr_->Command(302, nullptr, nullptr);
  out.SetSize(0);
  EXPECT_EQ(0, frontPtr_->QueryAndLoad(15, View(300, 300, 2, 1).data(), out));
}

}  // namespace
}  // namespace fqtest
