// Satellite images on loopback: the proxied request in its wire form,
// chained batches, answers in pieces, tiles without imagery, damaged
// tiles, coverage, substitutes, the commands, the faults of the answer
// reader and handed-out entities.
#include <algorithm>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/data/config/DataUrlBuilder.h"
#include "map/engine/dev/src/app/map/data/satellite/VDDSatellite.h"
#include "tests/map/engine/app/map/data/imagery/tiles_fixture.h"

namespace fqtest {
namespace {

// Runs satellite tile queries against a loopback peer and checks both what goes out on the wire
// and what ends up in the store. A test either lets the peer answer and waits with Eventually, or
// holds the peer's answer back and feeds bytes into m_tmp under the current request ID. Units come
// from RowUnits with the nearest last, while requests and answers run nearest first, so answer
// entry 0 belongs to the last ID of the vector. Front() builds the query front on first use, and
// the dataset, store and cache seen by the tests all hang off that one object.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t e = s.find(by, at);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(at, e - at));
    at = e + 1;
  }
  return out;
}

// The unit side halves with each level: 1 << (26 - 19) = 128 world units at level 19, so a row of
// 60 units is 7680 wide and stays within the 2^20 test area.
std::vector<CKVDBID> Units(int count, int level = 19) {
  return RowUnits(EnumSatelliteUnits, level, count, 1 << (26 - level));
}

// Returns 0 for a missing entity, layer, object set or undecoded image, so one comparison with the
// expected width proves the whole chain down to the pixels. Tests tell tiles apart by giving them
// different widths.
uint32_t ImageWidth(CKVDBEntiy* e) {
  if (!e || e->GetLayerCount() < 1) return 0;
  CKVDBGeoObjSet** sets = nullptr;
  if ((*e->GetLayers())[0]->GetData(&sets) < 1 || sets[0]->GetData()->GetSize() < 1) return 0;
  auto* image = static_cast<CKVDBGeoImage*>((*sets[0]->GetData())[0]);
  uint32_t w = 0, h = 0, bpp = 0;
  return image->GetImageData(&w, &h, &bpp) ? w : 0;
}

class Satellite : public TilesEnv {
 protected:
  // The capacity counts on the first call alone; later calls return the existing front whatever
  // they pass. A test that needs another capacity must ask for it before anything else touches
  // Set() or Front().
  SatelliteQueryFront& Front(int capacity = 1) {
    if (!front_) {
      front_ = std::make_unique<SatelliteQueryFront>();
      EXPECT_EQ(1, front_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), &config_, &buf_, 0, capacity, 2, 2000,
                                -1));
    }
    return *front_;
  }
  CKVDDDataset& Set() { return Front().Dataset(); }
  // Plays the HTTP client's part: event 1002 delivers a piece, 1003 the last piece and 1007 a
  // failure. The ID has to be the one from RequestId(), read after Request, or the bytes are
  // dropped.
  int Feed(const std::string& bytes, unsigned id, int event = 1002) {
    _kestu_vi::tagHttpRequestInfo info{0, 15, id};
    return Set().m_tmp.Update(nullptr, event, const_cast<char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                              &info);
  }
  // Delays the peer's own answer so that it does not mix with the bytes a test feeds by hand. Call
  // it before Request.
  void HoldAnswers() { peer_->fault("MAP_PROXY_HOST", "/*", fqpeer::Fault::delay(10000)); }
  bool Stored(const CKVDBID& id) { return Set().m_tmp.IsStoredUnit(id) == 1; }
  // The front holds pointers to config_ and buf_ and may have requests under way, so it goes
  // first, while the host settings and the manual clock are still in place.
  void TearDown() override {
    front_.reset();
    TilesEnv::TearDown();
  }
  std::unique_ptr<SatelliteQueryFront> front_;
};

TEST_F(Satellite, ProxiedRequestCarriesTheWholeInnerRequestEncoded) {
  struct Case {
    int quality, level;
    const char* type;
    // Level 20 is asked for as level 19, while qualities 2 and 3 both select the rawsateH type.
    int sentLevel;
  } cases[] = {{1, 19, "rawsate", 19}, {2, 19, "rawsateH", 19}, {3, 20, "rawsateH", 19}};
  for (const Case& c : cases) {
    SetImageQuality(c.quality);
    CDataUrlBuilder b;
    CVString url;
    ASSERT_EQ(1, b.GetSatelliteUrl(url, c.level, S("853_212,854_212")));
    std::string text = U8(url);
    std::string prefix = Base("MAP_PROXY_HOST") + "/?qt=rg&mmproxyver=1&url=";
    ASSERT_EQ(prefix, text.substr(0, prefix.size()));
    std::string encoded = text.substr(prefix.size());
    // A bare & or = from the inner request would be read as part of the outer query and cut the
    // url parameter short, so the separators must all be escaped.
    EXPECT_EQ(std::string::npos, encoded.find_first_of("&=?:/,")) << encoded;
    EXPECT_EQ(Base("MAP_SATELLITE_HOST") + "/?type=" + c.type + "&l=" + std::to_string(c.sentLevel) +
                  "&c=853_212,854_212",
              fqpeer::formDecode(encoded));
  }
  SetImageQuality(1);
  std::vector<CKVDBID> ids = Units(3);
  auto p = Pointers(ids);
  DataMessages msgs;
  ASSERT_EQ(1, Set().Request(p.data(), 3));
  // ids[0] is the farthest unit and comes last in the answer, so once it is stored the two before
  // it have been handled as well.
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]) && msgs.Count(31, 0) > 0; }));
  auto inner = InnerRequests();
  ASSERT_EQ(1u, inner.size());
  // Nearest (last) first; keys "col_row".
  std::string keys = std::to_string(ids[2].m_nCol) + "_" + std::to_string(ids[2].m_nRow) + "," +
                     std::to_string(ids[1].m_nCol) + "_" + std::to_string(ids[1].m_nRow) + "," +
                     std::to_string(ids[0].m_nCol) + "_" + std::to_string(ids[0].m_nRow);
  EXPECT_EQ(Base("MAP_SATELLITE_HOST") + "/?type=rawsate&l=19&c=" + keys, inner[0]);
  EXPECT_EQ(0, Set().Request(p.data(), 3));  // all in the batch already
}

TEST_F(Satellite, FortyFiveTilesGoAsThirtyThenFifteenAndAreDrawnFromTheStore) {
  std::vector<CKVDBID> ids = Units(45);
  ASSERT_EQ(45u, ids.size());
  auto p = Pointers(ids);
  DataMessages msgs;
  // One call hands over all 45 units. The second batch has to leave by itself when the first is
  // answered, since nothing here calls Request again.
  ASSERT_EQ(1, Set().Request(p.data(), 45));
  ASSERT_TRUE(Eventually([&] {
    for (auto& id : ids)
      if (!Stored(id)) return false;
    return true;
  }));
  auto inner = InnerRequests();
  ASSERT_EQ(2u, inner.size());
  // The last parameter is "c=" and the keys; substr(2) drops the "c=" and the commas then separate
  // one key per tile.
  EXPECT_EQ(30u, Split(Split(inner[0], '&').back().substr(2), ',').size());
  EXPECT_EQ(15u, Split(Split(inner[1], '&').back().substr(2), ',').size());
  EXPECT_TRUE(Eventually([&] { return msgs.Count(31, 0) >= 2; }));
  // Two IDs with a one-unit cache: the first entity stays valid.
  CKVDBEntiySet* set = nullptr;
  // Loading the second unit pushes the first out of the one-unit cache, so the result set must
  // keep its entities alive by itself. Both widths are read after the query to show that.
  ASSERT_EQ(1, Front().QueryByIDs(ids.data(), 2, &set));
  ASSERT_EQ(2, set->GetData()->GetSize());
  EXPECT_EQ(32u, ImageWidth((*set->GetData())[0]));  // the peer's fixture tile
  EXPECT_EQ(32u, ImageWidth((*set->GetData())[1]));
  EXPECT_EQ(3, (*set->GetData())[0]->GetLayerCount());
}

TEST_F(Satellite, AnAnswerInPiecesIsStoredUnitByUnit) {
  HoldAnswers();
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  std::string a = JpegTile(16, 16, 10), b = JpegTile(8, 8, 200);
  // The image bytes start at 24: two 4-byte header fields and two table entries of 8 bytes. The
  // cuts below fall at 12, at 23 + a.size(), which is one byte short of the first image's end, and
  // at 24 + a.size().
  std::string body = fqpeer::MapTilesModule::ImageAnswer({{a, int(a.size())}, {b, int(b.size())}}, 8);
  unsigned id = Set().m_tmp.RequestId();
  DataMessages msgs;
  Feed(body.substr(0, 12), id);  // the header and half the table
  EXPECT_FALSE(Stored(ids[1]));
  Feed(body.substr(12, 12 + a.size() - 1), id);  // the table and all but a byte of the first
  EXPECT_FALSE(Stored(ids[1]));
  Feed(body.substr(23 + a.size(), 1), id);
  EXPECT_TRUE(Stored(ids[1]));  // the nearest unit was asked first
  EXPECT_FALSE(Stored(ids[0]));
  Feed(body.substr(24 + a.size()), id, 1003);
  EXPECT_TRUE(Stored(ids[0]));
  Feed(body, id + 7);  // an old or unknown request: dropped
  // Lets the main loop deliver the messages before they are counted. Two are expected, one for
  // each feed that completed a unit; the feed with the unknown ID adds none.
  RunLoop::main().runFor(10);
  EXPECT_EQ(2, msgs.Count(31, 0));
  // Width 16 is image a, the first in the answer, which shows that it went to the nearest unit and
  // not to ids[0].
  EXPECT_EQ(16u, ImageWidth(Set().GetUnit(&ids[1]).get()));
}

TEST_F(Satellite, TilesWithoutImageryDamagedTilesAndCoverage) {
  HoldAnswers();
  std::vector<CKVDBID> ids = Units(3);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().Request(p.data(), 3));
  std::string empty = JpegTile(4, 4, 0);
  unsigned char* copy = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(empty.size(), __FILE__, __LINE__));
  memcpy(copy, empty.data(), empty.size());
  CKVDCImageArg arg{copy, static_cast<int32_t>(empty.size())};
  ASSERT_EQ(1, config_.Command(111, &arg, nullptr));
  std::string broken = JpegTile().substr(0, 40);
  // Entry 0 goes to ids[2], entry 1 to ids[1] and entry 2 to ids[0]. The 40 bytes of the broken
  // tile have a correct length, so the damage shows up at decoding and not while the answer is
  // read.
  Feed(fqpeer::MapTilesModule::ImageAnswer({{"", 0}, {broken, int(broken.size())}, {"", -1}}, 8),
       Set().m_tmp.RequestId(), 1003);
  EXPECT_TRUE(Stored(ids[2]));   // length 0: the empty image
  EXPECT_TRUE(Stored(ids[1]));   // stored as sent
  EXPECT_FALSE(Stored(ids[0]));  // negative: nothing
  EXPECT_EQ(4u, ImageWidth(Set().GetUnit(&ids[2]).get()));
  EXPECT_FALSE(Set().GetUnit(&ids[1]));
  EXPECT_FALSE(Stored(ids[1]));  // removed, to be fetched again
  // Outside every city with imagery: no units, and the empty image stands in.
  _kestu_vi::CVRect far(0, 1024, 1024, 0);
  Quad q(far);
  _kestu_vi::CVArray<CKVDBID> out;
  EXPECT_EQ(0, Front().Query(19, q.p, out, 1));
  EXPECT_EQ(0, out.GetSize());
  CKVDBID outside = ids[0];
  outside.m_rcBound = far;
  // The copy differs from ids[0] in its bound alone, and ids[0] was not stored, so the 4-pixel
  // image can come from the coverage check on m_rcBound and from nowhere else.
  EXPECT_EQ(4u, ImageWidth(Set().m_tmp.LoadUnit(outside).get()));
}

TEST_F(Satellite, SubstitutesAreCoarsestFirstAndAtMostTwenty) {
  // 25 wanted units of level 19 in one row; the level-18 parents of the
  // first 20 and the level-17 parents of the rest are held.
  std::vector<CKVDBID> wanted = Units(25);
  HoldAnswers();
  std::string tile = JpegTile(4, 4);
  for (size_t i = 0; i < wanted.size(); ++i) {
    _kestu_vi::CVArray<CKVDBID> up;
    // The last argument is the number of levels to go up: 1 gives the level-18 parent for the
    // first 20 units, 2 the level-17 parent for the other five.
    ASSERT_EQ(1, EnumSatelliteUnits(19, &wanted[i].m_rcBound, up, i < 20 ? 1 : 2));
    CKVDBID id = up[0];
    // Neighbours share a parent, so it may be held already; a request for it would then return 0
    // and fail the assertion below.
    if (Stored(id)) continue;
    std::vector<CKVDBID*> one{&id};
    ASSERT_EQ(1, Set().Request(one.data(), 1)) << i;
    Feed(fqpeer::MapTilesModule::ImageAnswer({{tile, int(tile.size())}}, 8), Set().m_tmp.RequestId(), 1003);
    ASSERT_TRUE(Stored(id)) << i;
  }
  _kestu_vi::CVArray<CKVDBID> want, out;
  for (auto& w : wanted) want.Add(w);
  Quad q(area_);
  // Twenty neighbouring units pair up under 10 parents of level 18. Units 20 to 23 share one
  // level-17 parent and unit 24 needs a second, which makes 12.
  ASSERT_EQ(1, Front().QueryUnitIDs(19, q.p, want, out));
  // One parent covers its neighbours: 10 of level 18, then 2 of level 17.
  ASSERT_EQ(12, out.GetSize());
  EXPECT_EQ(17, out[0].m_cLevel);
  EXPECT_EQ(18, out[out.GetSize() - 1].m_cLevel);
  // Twenty at most: every wanted unit apart (every other one of 60).
  std::vector<CKVDBID> many = Units(60);
  want.SetSize(0);
  // Taking every other unit of 60 leaves 30 units with 30 different level-18 parents, all held by
  // the time of the query, so the limit of 20 decides the count.
  for (size_t i = 0; i < many.size(); i += 2) want.Add(many[i]);
  for (size_t i = 0; i < many.size(); i += 2) {
    _kestu_vi::CVArray<CKVDBID> up;
    ASSERT_EQ(1, EnumSatelliteUnits(19, &many[i].m_rcBound, up, 1));
    CKVDBID id = up[0];
    if (Stored(id)) continue;
    std::vector<CKVDBID*> one{&id};
    ASSERT_EQ(1, Set().Request(one.data(), 1));
    Feed(fqpeer::MapTilesModule::ImageAnswer({{tile, int(tile.size())}}, 8), Set().m_tmp.RequestId(), 1003);
  }
  ASSERT_EQ(1, Front().QueryUnitIDs(19, q.p, want, out));
  EXPECT_EQ(20, out.GetSize());
  _kestu_vi::CVArray<CKVDBID> none;
  // out still holds twenty IDs from the query above, so a size of 0 shows that the call empties
  // its output even when nothing is wanted.
  EXPECT_EQ(1, Front().QueryUnitIDs(19, q.p, none, out));
  EXPECT_EQ(0, out.GetSize());
}

TEST_F(Satellite, CommandsSizeClearAndCommit) {
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]); }));
  // Loads the unit into the memory cache, so that the count of 0 after the clear means something.
  ASSERT_TRUE(Set().GetUnit(&ids[0]));
  EXPECT_GT(Front().Command(500, nullptr, nullptr), 0);
  EXPECT_EQ(1, Front().Command(502, nullptr, nullptr));
  std::string idx = past_ / "DMTempidx.tmp", dat = past_ / "DMTempdat.tmp";
  // Command 501 must delete these two files as well as empty the store and the cache, so they are
  // put in place by hand first.
  for (auto& f : {idx, dat}) WriteAll(f, {1, 2, 3});
  EXPECT_EQ(1, Front().Command(501, nullptr, nullptr));
  EXPECT_FALSE(Stored(ids[0]));
  EXPECT_EQ(0, Set().m_cache.GetCount());
  EXPECT_FALSE(std::filesystem::exists(idx));
  EXPECT_FALSE(std::filesystem::exists(dat));
  EXPECT_EQ(0, Front().Command(503, nullptr, nullptr));
  EXPECT_EQ(1, Set().Request(p.data(), 2));  // asked again after the clear
}

// The answer's H, offsets and lengths come from outside: every unit must
// lie within the bytes received.
TEST_F(Satellite, HostileOffsetsReadNothingOutsideTheAnswer) {
  HoldAnswers();
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  struct Case {
    int32_t h, offset, length;
  } cases[] = {{-8, 0, 16}, {0x7FFFFFF0, 0x20, 16}, {24, 0x7FFFFFF8, 0x7FFFFFF8}, {24, -1, 16}, {24, 4, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    // Drops the previous case's batch and units, so that Request returns 1 again and gives a fresh
    // request ID.
    Set().m_tmp.Clear();
    ASSERT_EQ(1, Set().Request(p.data(), 2));
    std::string body;
    auto put = [&](int32_t v) {
      // Writes the low byte first. The cast to unsigned makes the shift well defined for the
      // negative values.
      for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(c.h);
    put(2);
    put(c.offset);
    put(c.length);
    put(0);
    put(-1);
    body += std::string(32, 'x');
    Feed(body, Set().m_tmp.RequestId(), 1003);
    EXPECT_FALSE(Stored(ids[1])) << c.h << " " << c.offset << " " << c.length;
  }
}

TEST_F(Satellite, AnswersPastTheCapAreGivenUp) {
  HoldAnswers();
  platform::foundation::Settings::override("MAP_HTTP_MAX_ANSWER_BYTES", platform::foundation::Value(int64_t{4096}));
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  std::string big(5000, 'j'), small = JpegTile(4, 4);
  std::string body = fqpeer::MapTilesModule::ImageAnswer({{small, int(small.size())}, {big, int(big.size())}}, 8);
  unsigned id = Set().m_tmp.RequestId();
  // 3000 bytes are under the cap of 4096; the next piece takes the total past 5000. The small
  // first image may already be complete here, so the checks below look at ids[0], whose image is
  // the big one.
  Feed(body.substr(0, 3000), id);
  Feed(body.substr(3000), id, 1003);
  platform::foundation::Settings::removeOverride("MAP_HTTP_MAX_ANSWER_BYTES");
  EXPECT_FALSE(Stored(ids[0]));
  EXPECT_EQ(1, Set().Request(p.data(), 2));  // the batch was given up
}

TEST_F(Satellite, FailedAnswersLeaveNoBatchPending) {
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  // 1007 (and an error page) give the batch up: the next query asks again.
  peer_->fault("MAP_PROXY_HOST", "/*", fqpeer::Fault::status(503).once());
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  ASSERT_TRUE(Eventually([&] { return peer_->requests("MAP_PROXY_HOST").size() >= 1; }));
  // Request returns 0 as long as the failed batch is pending and 1 once it has been given up, so
  // polling it both waits for the failure and sends the new request.
  ASSERT_TRUE(Eventually([&] { return Set().Request(p.data(), 2) == 1; }));
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]) && Stored(ids[1]); }));
  Set().m_tmp.Clear();
  HoldAnswers();
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  EXPECT_EQ(0, Set().Request(p.data(), 2));
  Feed("", Set().m_tmp.RequestId(), 1007);
  EXPECT_EQ(1, Set().Request(p.data(), 2));
}

TEST_F(Satellite, ARedirectIsFollowedOnce) {
  std::vector<CKVDBID> ids = Units(2);
  auto p = Pointers(ids);
  fqpeer::Fault back;
  // Redirects to the very target that was asked for. The fault applies once, so the followed
  // request reaches the tiles module and gets a real answer.
  back.apply = [](const fqpeer::Request& r, Reply) { return Reply::redirect(302, r.http.target); };
  back.times = 1;
  back.skipsModule = true;
  peer_->fault("MAP_PROXY_HOST", "/*", back);
  ASSERT_EQ(1, Set().Request(p.data(), 2));
  ASSERT_TRUE(Eventually([&] { return Stored(ids[0]) && Stored(ids[1]); }));
  // The redirect, then its target asked for once more (by ranges, and with
  // one socket after the peer's no-ranges answer).
  std::vector<int> statuses;
  for (const auto& e : peer_->exchanges())
    if (e.host == "MAP_PROXY_HOST") statuses.push_back(e.status);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(302, statuses.front());
  EXPECT_EQ(1, std::count(statuses.begin(), statuses.end(), 302));
  EXPECT_EQ(200, statuses.back());
}

}  // namespace
}  // namespace fqtest
