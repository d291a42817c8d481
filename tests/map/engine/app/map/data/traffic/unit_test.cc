// Traffic answers and unit records: the batch reader on answers in pieces
// and refused bodies, the geometry and status readers with their checks,
// 64-bit lengths, region stamps, and the temporary store's writes, loads
// and request keys.
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"

namespace fqtest {
namespace {

std::string Answer(const std::vector<std::string>& records) { return fqpeer::MapTilesModule::TrafficAnswer(records); }

// Collects m_nValue in piece order. After ReadGeometry this is the group's style; ReadStatus then
// adds the piece's status to it, so the same helper checks both steps.
std::vector<uint32_t> Styles(CKVIDDataTMPEntity& e) {
  std::vector<uint32_t> out;
  for (auto& b : e.m_arrBlocks)
    for (auto& p : b->m_arrPieces) out.push_back(p->m_nValue);
  return out;
}

TEST(TrafficUnits, BatchReadsAnswersAsTheyArrive) {
  CKVIDUnitBatch batch;
  batch.m_arrIDs = TrafficUnits(3);
  batch.m_nExpected = 3;
  std::string r = SampleRecord().Bytes();
  std::string body = Answer({r, r, r});
  auto bytes = reinterpret_cast<const unsigned char*>(body.data());
  // A 38-byte header, three 4-byte offsets and two whole records: the shortest prefix that
  // completes units 0 and 1.
  size_t firstTwo = 38 + 12 + 2 * r.size();
  EXPECT_EQ(int64_t(firstTwo), batch.Read(bytes, int64_t(firstTwo)));
  EXPECT_TRUE(batch.IsReady());
  EXPECT_EQ(0, batch.m_nStart);
  EXPECT_EQ(2, batch.m_nEnd);
  // Ten bytes of the third record complete no unit, so the batch must not report ready a second
  // time for the two it already gave out.
  batch.Read(bytes, int64_t(firstTwo + 10));
  EXPECT_FALSE(batch.IsReady());  // nothing new
  batch.Read(bytes, int64_t(body.size()));
  EXPECT_TRUE(batch.IsReady());
  // m_nStart to m_nEnd is a half-open range of the units new since the last ready state: first 0
  // to 2, now 2 to 3.
  EXPECT_EQ(2, batch.m_nStart);
  EXPECT_EQ(3, batch.m_nEnd);
  // Refused bodies change nothing.
  struct Case {
    const char* what;
    std::string body;
  };
  // Each body has a single kind of damage. tooMany holds four records where the batch expects
  // three, and noZero fills the first 32 bytes so that no zero ends the text there.
  std::string badMagic = body, badVersion = body, tooMany = Answer({r, r, r, r}), noZero = body;
  badMagic[1] = 'X';
  badVersion[32] = 11;
  std::fill(noZero.begin(), noZero.begin() + 32, 'K');
  std::string empty = Answer({});
  for (const Case& c : {Case{"magic", badMagic}, Case{"version", badVersion}, Case{"count", tooMany},
                        Case{"terminator", noZero}, Case{"zero units", empty}}) {
    CKVIDUnitBatch b;
    b.m_arrIDs = TrafficUnits(3);
    b.m_nExpected = 3;
    b.Read(reinterpret_cast<const unsigned char*>(c.body.data()), int64_t(c.body.size()));
    EXPECT_FALSE(b.IsReady()) << c.what;
    EXPECT_EQ(0, b.m_nEnd) << c.what;
  }
  // A record position inside the offset table ends the reading there.
  std::string inside = body;
  // Byte 38 is the first entry of the offset table. Reading stops at the first bad entry, so
  // m_nEnd stays 0 although the other two records are intact.
  Patch32(inside, 38, 20);
  CKVIDUnitBatch b;
  b.m_arrIDs = TrafficUnits(3);
  b.m_nExpected = 3;
  b.Read(reinterpret_cast<const unsigned char*>(inside.data()), int64_t(inside.size()));
  EXPECT_EQ(0, b.m_nEnd);
}

TEST(TrafficUnits, GeometryAndStatusReaders) {
  CKVIDDataTMPEntity e;
  std::string r = SampleRecord({1, 2, 3, 0, 1}).Bytes();
  auto rd = [](const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  // Geometry has to be read first: it creates the pieces and their styles, and ReadStatus only
  // adds to pieces that exist.
  ASSERT_EQ(0, e.ReadGeometry(rd(r), int64_t(r.size())));
  ASSERT_EQ(1u, e.m_arrBlocks.size());
  EXPECT_EQ(5, e.m_arrBlocks[0]->m_nPieceCount);
  EXPECT_EQ((std::vector<uint32_t>{10, 10, 10, 20, 20}), Styles(e));
  EXPECT_EQ(3, e.m_arrBlocks[0]->m_arrPieces[1]->GetPointCount());
  EXPECT_EQ(0, e.m_arrBlocks[0]->m_arrPieces[4]->GetPointCount());  // length 0: empty polyline
  ASSERT_EQ(0, e.ReadStatus(rd(r), int64_t(r.size())));
  // Style plus status: 10+1, 10+2, 10+3, 20+0, 20+1. The empty fifth piece takes a value too.
  EXPECT_EQ((std::vector<uint32_t>{11, 12, 13, 20, 21}), Styles(e));  // 2 bits, five pieces over two bytes
  // 4 bits.
  TRecord four = SampleRecord();
  four.bits = 4;
  four.status = Status({{15, 0, 7, 1, 9}}, 4);
  std::string f = four.Bytes();
  CKVIDDataTMPEntity e4;
  ASSERT_EQ(0, e4.ReadGeometry(rd(f), int64_t(f.size())));
  ASSERT_EQ(0, e4.ReadStatus(rd(f), int64_t(f.size())));
  // Again style plus status, now with the full 4-bit range: 10+15, 10+0, 10+7, 20+1, 20+9.
  EXPECT_EQ((std::vector<uint32_t>{25, 10, 17, 21, 29}), Styles(e4));
  struct Case {
    const char* what;
    TRecord record;
    bool geometry, status;
  };
  // The two flags say which reader accepts the record. A wrong bit width or bound matters only to
  // the status reader, and missing geometry only to the geometry reader.
  TRecord noGeometry = SampleRecord(), six = SampleRecord(), otherBound = SampleRecord(), odd = SampleRecord();
  noGeometry.geometry.clear();
  six.bits = 6;
  odd.bits = 3;
  otherBound.bound = _kestu_vi::CVRect(1, 8192, 8192, 0);
  for (const Case& c : {Case{"no geometry", noGeometry, false, true}, Case{"six bits", six, true, false},
                        Case{"odd bits", odd, true, false}, Case{"other bound", otherBound, true, false}}) {
    CKVIDDataTMPEntity geo;
    // geo starts with good geometry, so a failing ReadStatus can only be due to the case's record.
    // The separate probe tries the geometry of that same record on an empty entity.
    ASSERT_EQ(0, geo.ReadGeometry(rd(r), int64_t(r.size())));
    std::string bytes = c.record.Bytes();
    CKVIDDataTMPEntity probe;
    EXPECT_EQ(c.geometry ? 0 : -1, probe.ReadGeometry(rd(bytes), int64_t(bytes.size()))) << c.what;
    EXPECT_EQ(c.status ? 0 : -1, geo.ReadStatus(rd(bytes), int64_t(bytes.size()))) << c.what;
  }
  // Lengths whose sum wraps in 32 bits, and offsets past their parts.
  std::string wrap = r;
  // The two part lengths, 0xFFFFFFF0 and 0x20, add up to 0x10 in 32 bits and would pass a bounds
  // check. Summed in 64 bits they are far beyond the record.
  Patch32(wrap, 32, 0xFFFFFFF0u);
  Patch32(wrap, 36, 0x20);
  CKVIDDataTMPEntity w;
  EXPECT_EQ(-1, w.ReadGeometry(rd(wrap), int64_t(wrap.size())));
  // Good geometry is loaded again so that the failing ReadStatus below has blocks to clear.
  ASSERT_EQ(0, w.ReadGeometry(rd(r), int64_t(r.size())));
  EXPECT_EQ(-1, w.ReadStatus(rd(wrap), int64_t(wrap.size())));
  EXPECT_TRUE(w.m_arrBlocks.empty());  // cleared
  std::string farBlock = r;
  // Without regions the status starts at byte 44 and the geometry follows it. The patch two bytes
  // into the geometry sends its first block's offset far past the end.
  size_t geometryAt = 44 + SampleRecord().status.size();
  Patch32(farBlock, geometryAt + 2, 0x7FFFFFF0);
  CKVIDDataTMPEntity fb;
  EXPECT_EQ(-1, fb.ReadGeometry(rd(farBlock), int64_t(farBlock.size())));
}

TEST(TrafficUnits, RegionStampsMakeOlderRecordsOutdated) {
  CKVIDUnitBatch keep;  // holds the table
  TRecord old = SampleRecord();
  old.regions = {{-3, 100}, {4, 50}};
  std::string o = old.Bytes();
  CKVIDDataTMPEntity e;
  ASSERT_EQ(0, e.ReadGeometry(reinterpret_cast<const unsigned char*>(o.data()), int64_t(o.size())));
  EXPECT_FALSE(e.IsOutdated());  // unknown regions enter the table
  // The check just above entered stamp 100 for region -3, and an equal stamp is not newer. Raising
  // it to 101 is what makes the record, still at 100, outdated.
  EXPECT_EQ(0, CKVIDStampTable::IsNewer(-3, 100));
  EXPECT_EQ(1, CKVIDStampTable::Raise(-3, 101));  // a newer answer
  EXPECT_TRUE(e.IsOutdated());
  EXPECT_EQ(-1, e.ReadStatus(reinterpret_cast<const unsigned char*>(o.data()), int64_t(o.size())));
  // A lower stamp than the one held is refused with 0.
  EXPECT_EQ(0, CKVIDStampTable::Raise(-3, 90));
}

class TrafficStore : public TrafficEnv {
 protected:
  CKVIDDataTMP& Tmp() { return Set().m_tmp; }
  // Feeds an answer to the store without a request: the batch gets the ids and the expected count
  // by hand. Reset comes first so that positions from an earlier answer do not carry over. The
  // records must be in the order of the ids.
  int Store(const std::vector<CKVDBID>& ids, const std::vector<std::string>& records) {
    Tmp().m_batch.Reset();
    Tmp().m_batch.m_arrIDs = ids;
    Tmp().m_batch.m_nExpected = static_cast<int>(ids.size());
    std::string body = Answer(records);
    return Tmp().StoreAnswer(reinterpret_cast<const unsigned char*>(body.data()), int64_t(body.size()));
  }
  uint32_t Now() { return static_cast<uint32_t>(platform::foundation::nowEpochSeconds()); }
};

TEST_F(TrafficStore, PartsAreStoredReconfirmedAndLoaded) {
  std::vector<CKVDBID> ids = TrafficUnits(3);
  TRecord statusOnly = SampleRecord();
  statusOnly.geometry.clear();
  DataMessages msgs;
  // Unit 0 both parts, unit 1 status only (no stored status: nothing), unit
  // 2 geometry only (no status record: skipped).
  TRecord geometryOnly = SampleRecord();
  geometryOnly.status.clear();
  ASSERT_EQ(1, Store(ids, {SampleRecord().Bytes(), statusOnly.Bytes(), geometryOnly.Bytes()}));
  auto unit = Tmp().LoadUnit(&ids[0]);
  ASSERT_TRUE(unit);
  EXPECT_EQ(1, unit->GetLayerCount());
  // The unit's version is the time it was stored, not a version from the record. The three aux
  // fields carry the record's status version 9, geometry version 7 and validity of 300 seconds.
  EXPECT_EQ(Now(), unit->GetID()->m_nVersion);
  EXPECT_EQ(9u, unit->GetID()->m_nAux1);
  EXPECT_EQ(7u, unit->GetID()->m_nAux2);
  EXPECT_EQ(300u, unit->GetID()->m_nAux3);
  EXPECT_FALSE(Tmp().LoadUnit(&ids[1]));
  EXPECT_FALSE(Tmp().LoadUnit(&ids[2]));
  ASSERT_TRUE(Eventually([&] { return msgs.Count(21, 0) == 1; }));
  // 301 s on the disk record's status has expired; a status-only answer
  // re-confirms the status store and the unit is current again.
  clock_->setEpochSeconds(platform::foundation::nowEpochSeconds() + 301);
  unit = Tmp().LoadUnit(&ids[0]);
  ASSERT_TRUE(unit);
  EXPECT_EQ(uint32_t(Now() - 301), unit->GetID()->m_nVersion);  // the status store's older status
  // Neither part is sent, only the record's header. That is enough to move the stored unit's time
  // forward to Now().
  TRecord neither = SampleRecord();
  neither.status.clear();
  neither.geometry.clear();
  ASSERT_EQ(1, Store({ids[0]}, {neither.Bytes()}));
  unit = Tmp().LoadUnit(&ids[0]);
  ASSERT_TRUE(unit);
  EXPECT_EQ(Now(), unit->GetID()->m_nVersion);
  // Command 401 clears the disk store; the past folder equal to the current
  // one deletes nothing.
  EXPECT_GT(Set().Command(400, nullptr, nullptr), 0);
  EXPECT_EQ(1, Set().Command(405, nullptr, nullptr));
  EXPECT_EQ(1, Set().Command(401, nullptr, nullptr));
  EXPECT_EQ(1, Set().m_bNewData.load());
  EXPECT_FALSE(Tmp().LoadUnit(&ids[0]));
}

TEST_F(TrafficStore, RequestKeys) {
  // One unit more than the 30 keys a live request puts into its address.
  std::vector<CKVDBID> ids = TrafficUnits(31);
  ASSERT_EQ(31u, ids.size());
  auto p = Pointers(ids);
  std::vector<CKVDBID> list;
  CKVDBMission m;
  ASSERT_EQ(1, Tmp().MakeRequest(p.data(), 31, list, m));
  // The list names all 31 units, although only 30 of them get a key in the address.
  EXPECT_EQ(31u, list.size());
  EXPECT_EQ(13, m.m_nKind);
  EXPECT_EQ(S("ITSBack"), m.m_strName);
  std::string url = U8(m.m_strUrl);
  std::string idv = url.substr(url.find("idv=") + 4);
  idv = idv.substr(0, idv.find('&'));
  EXPECT_EQ(30, std::count(idv.begin(), idv.end(), '|') + 1);
  EXPECT_EQ(TrafficServerKey(ids[30]) + ",0,0", idv.substr(0, idv.find('|')));  // the last first
  EXPECT_EQ(Base("MAP_TRAFFIC_HOST") + "/its.php?qt=vtra&idv=" + idv + "&fv=12&stv=4", url);
  // A history request has no such cut: all 31 keys are there. It puts idv last, while the live
  // request has fv and stv after it.
  ASSERT_EQ(1, Tmp().MakeHistoryRequest(p.data(), 31, 3, 17, list, m));
  url = U8(m.m_strUrl);
  EXPECT_EQ(31, std::count(url.begin(), url.end(), '|') + 1);
  EXPECT_NE(std::string::npos, url.find("?qt=hisvtra&fv=12&week=3&hour=17&idv="));
}

}  // namespace
}  // namespace fqtest
