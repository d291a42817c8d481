// The temporary unit store on a real SQLite file: record checks and what
// is removed, the empty marker, zlib records, stamps and commands 300 to
// 303.
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

// Fixture for tests that feed the store by hand: Answer sends a real request and then plays its
// reply, and Present looks for the bare key.
class VectorStore : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    // Holding back the peer's own replies leaves the records passed to Answer as the data that
    // arrives for the request.
    peer_->fault("MAP_DATA_HOST", "/*", fqpeer::Fault::delay(10000));
  }
  // Sends one request for ids and feeds the answer as its data.
  void Answer(std::vector<CKVDBID>& ids, const std::vector<AnswerRecord>& records) {
    // Although the pointers go in reversed, records[i] still belongs to ids[i], which the first
    // test relies on when it pairs ids[i] with cases[i].
    std::vector<CKVDBID*> p;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) p.push_back(&*it);  // asked last to first
    ASSERT_EQ(1, Set().RequestUnits(p.data(), static_cast<int>(p.size()), 1));
    Bytes a = UnitAnswer(records);
    // The serial rises by one per call, in step with the one request sent above.
    _kestu_vi::tagHttpRequestInfo info{0, 14, ++serial_};
    Set().m_tmp.Update(nullptr, 1002, a.data(), static_cast<unsigned>(a.size()), &info);
  }
  // Tells whether a record exists whatever its stamp: command 300 with 0 lifts the stamp check and
  // 1 brings it back. A copy is passed because IsUnitStored writes the found version into the id.
  int Present(const CKVDBID& id) {
    int off = 0, on = 1;
    Set().Command(300, &off, nullptr);
    CKVDBID copy = id;
    int r = Set().m_tmp.IsUnitStored(&copy);
    Set().Command(300, &on, nullptr);
    return r;
  }
  unsigned serial_ = 0;
};

// Builds a record whose head may lie: u is the claimed unit length, c the claimed packed length (0
// for a plain unit), and data follows uncut whatever they say.
Bytes WithHead(uint32_t format, uint32_t u, uint32_t c, const Bytes& data) {
  Bytes b;
  PutU32(b, 7);
  PutU32(b, format);
  PutU32(b, u);
  PutU32(b, c);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(VectorStore, RecordChecksDecideWhatIsPresentReadAndRemoved) {
  Bytes unit = DemoUnit(30, 3);
  Bytes packed = UnitRecord(unit, true, 7);
  Bytes junk(40, 0x5A);
  // IsUnitStored judges the head and ReadUnit the content. Forty junk bytes under a head claiming
  // 40 count as stored, then fail to decode and are removed (1, false, 0). A head claiming 100
  // over 10 bytes is refused at once (0, false, 0). Equal lengths of 24 and 24 are refused too,
  // but that key stays.
  struct Case {
    const char* name;
    AnswerRecord record;
    int stored;   // IsUnitStored with stamps
    bool reads;   // ReadUnit yields an entity
    int kept;     // the key is there after ReadUnit
  } cases[] = {
      {"plain", AnswerRecord::Of(UnitRecord(unit, false, 7)), 1, true, 1},
      {"packed", AnswerRecord::Of(packed), 1, true, 1},
      {"empty marker", AnswerRecord::Code(-1), 1, true, 1},
      {"packed length equals unit length", AnswerRecord::Of(WithHead(1000, 24, 24, Bytes(24, 1))), 0, false, 1},
      {"unit length past the record", AnswerRecord::Of(WithHead(1000, 100, 0, Bytes(10, 1))), 0, false, 0},
      {"packed length past the record", AnswerRecord::Of(WithHead(1000, 400, 90, Bytes(10, 1))), 0, false, 0},
      {"unit length past the answer cap", AnswerRecord::Of(WithHead(1000, 0x40000000u, 20, Bytes(20, 1))), 0, false, 0},
      {"damaged zlib", AnswerRecord::Of(WithHead(1000, 400, 40, junk)), 1, false, 0},
      {"bytes that do not decode", AnswerRecord::Of(WithHead(1000, 40, 0, junk)), 1, false, 0},
      {"other format", AnswerRecord::Of(WithHead(999, 40, 0, junk)), 0, false, 0},
      {"record under 16 bytes", AnswerRecord::Of(Bytes(10, 0)), 0, false, 0},
      {"nothing", AnswerRecord::Code(0), 0, false, 0},
  };
  constexpr size_t n = sizeof(cases) / sizeof(cases[0]);
  std::vector<CKVDBID> ids = ViewUnits(n);
  ASSERT_EQ(n, ids.size());
  std::vector<AnswerRecord> records;
  for (const Case& c : cases) records.push_back(c.record);
  Answer(ids, records);
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    CKVDBID id = ids[i];
    // The order matters: ReadUnit may remove the record, so the stamp check goes before it and the
    // look at the key after it.
    EXPECT_EQ(c.stored, Set().m_tmp.IsUnitStored(&id)) << c.name;
    auto e = Set().m_tmp.ReadUnit(CKVMDDataset::LookupKey(ids[i]));
    EXPECT_EQ(c.reads, e != nullptr) << c.name;
    EXPECT_EQ(c.kept, Present(ids[i])) << c.name;
    if (e) {
      EXPECT_EQ(ids[i].m_nBlock[3], e->GetID()->m_nBlock[3]) << c.name;
    }
  }
  // The third case is the empty marker. It reads as an entity with no layers, not as null, so
  // m_nEmptyMark is what tells an empty unit from a missing one.
  auto marker = Set().m_tmp.ReadUnit(ids[2]);
  ASSERT_TRUE(marker);
  EXPECT_EQ(1u, marker->m_nEmptyMark);
  EXPECT_EQ(0, marker->GetLayerCount());
}

TEST_F(VectorStore, StampsAgainstTheDataVersion) {
  std::vector<CKVDBID> ids = ViewUnits(1);
  Answer(ids, {AnswerRecord::Of(UnitRecord(DemoUnit(2), false, 3))});
  // Stored with the stamp raised to the version 7.
  config_.m_version.m_local.d = 12;
  CKVDBID id = ids[0];
  // The record came with version 3 while the data version was 7, so it carries 7. That is below 12
  // and counts as not stored, yet the stamp found is still handed back in id.
  EXPECT_EQ(0, Set().m_tmp.IsUnitStored(&id));
  EXPECT_EQ(7u, id.m_nVersion);
  EXPECT_TRUE(Set().m_tmp.ReadUnit(ids[0]));  // read whatever its stamp
  int off = 0;
  EXPECT_EQ(1, Set().Command(300, &off, nullptr));
  EXPECT_EQ(1, Set().m_tmp.IsUnitStored(&id));
}

TEST_F(VectorStore, CommandsSizeCommitAndClear) {
  std::vector<CKVDBID> ids = ViewUnits(2);
  Answer(ids, {AnswerRecord::Of(UnitRecord(DemoUnit(8), true)), AnswerRecord::Code(-1)});
  EXPECT_EQ(1, Set().Command(303, nullptr, nullptr));
  // Two records are in by now, so the size must be positive; 304 below is no command of the store
  // and yields 0.
  EXPECT_GT(Set().Command(301, nullptr, nullptr), 0);
  EXPECT_EQ(0, Set().Command(304, nullptr, nullptr));
  // GetUnit also leaves the entity in the memory cache, which the clear has to empty along with
  // the records.
  auto held = Set().GetUnit(&ids[0]);
  ASSERT_TRUE(held);
  ASSERT_TRUE(Set().FindCached(&ids[0]));
  // Files of an earlier installation go with the clear; an entity held by
  // a caller outlives it.
  for (const char* f : {"DTTempidx.tmp", "DTTempdat.tmp", "DTTempdat.sdb", "other.sdb"}) WriteAll(past_ / f, Bytes(3, 1));
  EXPECT_EQ(1, Set().Command(302, nullptr, nullptr));
  EXPECT_FALSE(Set().FindCached(&ids[0]));
  for (auto& id : ids) EXPECT_EQ(0, Present(id));
  for (const char* f : {"DTTempidx.tmp", "DTTempdat.tmp", "DTTempdat.sdb"}) EXPECT_FALSE(std::filesystem::exists(past_ / f)) << f;
  EXPECT_TRUE(std::filesystem::exists(past_ / "other.sdb"));
  EXPECT_EQ(1, held->GetLayerCount());
  EXPECT_TRUE(std::filesystem::exists(tmp_ / "DTTempdat.sdb"));
}

}  // namespace
}  // namespace fqtest
