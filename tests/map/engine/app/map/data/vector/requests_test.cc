// The vector units' road on loopback and the answer handling: requests in
// their wire form, chained batches of 30, short and split answers, stale
// stamps and renewals, failures, redirects, old serials and clearing while
// an answer arrives.
#include <algorithm>
#include <thread>

#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

std::vector<CKVDBID*> Pointers(std::vector<CKVDBID>& ids) {
  std::vector<CKVDBID*> p;
  for (auto& id : ids) p.push_back(&id);
  return p;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t comma = s.find(',', at);
    if (comma == std::string::npos) comma = s.size();
    out.push_back(s.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// Layer, set and object counts with styles: what a layer draws.
std::string Summary(CKVDBEntiy& e) {
  std::string s;
  for (int i = 0; i < e.GetLayerCount(); ++i) {
    auto* sets = (*e.GetLayers())[i]->GetSets();
    s += "L" + std::to_string(sets->GetSize());
    for (int k = 0; k < sets->GetSize(); ++k)
      s += ":" + std::to_string((*sets)[k]->GetStyle()) + "/" + std::to_string((*sets)[k]->GetData()->GetSize());
  }
  return s;
}

std::string Summary(const Bytes& unit) {
  CKVDBEntiy e;
  EXPECT_EQ(unit.size(), e.Read(unit.data(), static_cast<uint32_t>(unit.size()), 1000));
  return Summary(e);
}

class VectorRequests : public VectorEnv {
 protected:
  // Holds every answer back so that a test feeds the store by hand.
  void HoldAnswers() { peer_->fault("MAP_DATA_HOST", "/*", fqpeer::Fault::delay(10000)); }
  int Feed(const Bytes& bytes, unsigned serial, int event = 1002) {
    _kestu_vi::tagHttpRequestInfo info{0, 14, serial};
    return Set().m_tmp.Update(nullptr, event, const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                              &info);
  }
};

TEST_F(VectorRequests, RoadFromTheServerToMemoryAndTheStoreAfterARestart) {
  std::vector<CKVDBID> ids = ViewUnits(3);
  ASSERT_EQ(3u, ids.size());
  Bytes plain = DemoUnit(2, 1), packed = DemoUnit(5, 9);
  Serve(ids[0], plain, 7, false);
  Serve(ids[1], packed, 7, true);
  module_->putUnit(ServerKey(ids[2]), {std::string(), 0, false, true});
  NewDataWatch watch;
  auto p = Pointers(ids);
  for (auto* id : p) EXPECT_EQ(0, Set().IsUnitReady(id, 1, 0));
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 3, 1));
  ASSERT_TRUE(WaitUnits(watch, 1));
  auto reqs = UnitRequests();
  ASSERT_EQ(1u, reqs.size());
  EXPECT_EQ("/low/", reqs[0].path);
  EXPECT_EQ("qt=vUnit&c=" + ServerKey(ids[2]) + "," + ServerKey(ids[1]) + "," + ServerKey(ids[0]) +
                "&v=0,0,0&fv=1000",
            reqs[0].query);
  EXPECT_EQ("1" + std::string("14") + "0", ServerKey(ids[0]).substr(0, 4));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return Set().IsUnitReady(&ids[0], 1, 0) == 1; }, 8000));
  for (auto* id : p) EXPECT_EQ(1, Set().IsUnitReady(id, 1, 0));
  auto a = Set().GetUnit(&ids[0]);
  auto b = Set().GetUnit(&ids[1]);
  auto c = Set().GetUnit(&ids[2]);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Summary(plain), Summary(*a));
  EXPECT_EQ(Summary(packed), Summary(*b));
  EXPECT_EQ(1u, c->m_nEmptyMark);
  EXPECT_EQ(0, c->GetLayerCount());
  // From memory, the same shared entity; after a restart from the store.
  EXPECT_EQ(a, Set().FindCached(&ids[0]));
  EXPECT_EQ(1, Set().IsUnitReady(&ids[0], 1, 1));
  Restart();
  EXPECT_EQ(nullptr, Set().FindCached(&ids[0]));
  EXPECT_EQ(0, Set().IsUnitReady(&ids[1], 1, 1));
  auto again = Set().GetUnit(&ids[1]);
  ASSERT_TRUE(again);
  EXPECT_EQ(Summary(packed), Summary(*again));
  EXPECT_EQ(1u, UnitRequests().size());
}

TEST_F(VectorRequests, BatchesOfThirtyChainAndShortAnswersAskForTheRest) {
  struct Case {
    int units, maxRecords;
    std::vector<size_t> keysPerRequest;
  } cases[] = {{45, -1, {30, 15}}, {5, 3, {5, 2}}};
  for (const Case& c : cases) {
    peer_->clearRecords();
    module_->setMaxRecords(c.maxRecords);
    Set().Command(302, nullptr, nullptr);
    std::vector<CKVDBID> ids = ViewUnits(c.units);
    ASSERT_EQ(static_cast<size_t>(c.units), ids.size());
    for (auto& id : ids) Serve(id, DemoUnit(1, static_cast<uint16_t>(id.m_nBlock[3])));
    auto p = Pointers(ids);
    ASSERT_EQ(1, Set().RequestUnits(p.data(), c.units, 1));
    ASSERT_TRUE(RunLoop::main().runUntil(
        [&] {
          for (auto& id : ids)
            if (!Set().IsUnitReady(&id, 1, 0)) return false;
          return true;
        },
        8000))
        << c.units;
    auto reqs = UnitRequests();
    ASSERT_EQ(c.keysPerRequest.size(), reqs.size()) << c.units;
    std::set<std::string> asked;
    std::vector<std::vector<std::string>> keys;
    for (size_t i = 0; i < reqs.size(); ++i) {
      keys.push_back(Split(reqs[i].queryParam("c")));
      EXPECT_EQ(c.keysPerRequest[i], keys[i].size()) << c.units;
      EXPECT_EQ(keys[i].size(), Split(reqs[i].queryParam("v")).size());
      asked.insert(keys[i].begin(), keys[i].end());
    }
    // A cut answer is followed by the keys it did not carry.
    if (c.maxRecords > 0) {
      EXPECT_EQ(std::vector<std::string>(keys[0].begin() + c.maxRecords, keys[0].end()), keys[1]);
    }
    EXPECT_EQ(static_cast<size_t>(c.units), asked.size());
  }
}

TEST_F(VectorRequests, PendingUnitsAreNotAskedAgainUntilTheBatchEnds) {
  HoldAnswers();
  std::vector<CKVDBID> ids = ViewUnits(4);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 4, 1));
  EXPECT_EQ(0, Set().RequestUnits(p.data(), 4, 1));
  EXPECT_EQ(0, Set().RequestUnits(p.data() + 1, 2, 1));
  // A failure of the request drops the batch: the units may be asked again.
  Bytes none;
  Feed(none, 1, 1007);
  EXPECT_EQ(1, Set().RequestUnits(p.data(), 2, 1));
  Feed(none, 2, 1004);
  EXPECT_EQ(1, Set().RequestUnits(p.data(), 2, 1));
  // A failure of an old serial changes nothing.
  Feed(none, 2, 1006);
  EXPECT_EQ(0, Set().RequestUnits(p.data(), 2, 1));
}

TEST_F(VectorRequests, RecordsAreStoredOnlyWhenCompleteAndOldSerialsAreIgnored) {
  HoldAnswers();
  std::vector<CKVDBID> ids = ViewUnits(3);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 3, 1));  // serial 1: ids 2, 1, 0
  Bytes r2 = UnitRecord(DemoUnit(3), true, 1), r1 = UnitRecord(DemoUnit(1), false, 9);
  Bytes answer = UnitAnswer({AnswerRecord::Of(r2), AnswerRecord::Of(r1), AnswerRecord::Code(-1)});
  NewDataWatch watch;
  // Byte by byte through the first record: nothing until its last byte.
  size_t firstEnd = 4 + 24 + r2.size();
  for (size_t i = 0; i < firstEnd - 1; ++i) Feed(Bytes(answer.begin() + i, answer.begin() + i + 1), 1);
  EXPECT_EQ(0, Set().IsUnitReady(&ids[2], 1, 0));
  Feed(Bytes(answer.begin() + firstEnd - 1, answer.begin() + firstEnd), 1);
  EXPECT_EQ(1, Set().IsUnitReady(&ids[2], 1, 0));
  EXPECT_EQ(0, Set().IsUnitReady(&ids[1], 1, 0));
  // An old serial is not appended.
  Feed(Bytes(answer.begin() + firstEnd, answer.end()), 0);
  EXPECT_EQ(0, Set().IsUnitReady(&ids[1], 1, 0));
  Feed(Bytes(answer.begin() + firstEnd, answer.end()), 1);
  EXPECT_EQ(1, Set().IsUnitReady(&ids[1], 1, 0));
  EXPECT_EQ(1, Set().IsUnitReady(&ids[0], 1, 0));
  // The stored stamp was raised to the data version 7; 9 stays.
  auto e = Set().GetUnit(&ids[2]);
  ASSERT_TRUE(e);
  config_.m_version.m_local.d = 8;
  CKVDBID stale = ids[2], current = ids[1];
  EXPECT_EQ(0, Set().m_tmp.IsUnitStored(&stale));
  EXPECT_EQ(7u, stale.m_nVersion);
  EXPECT_EQ(1, Set().m_tmp.IsUnitStored(&current));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return watch.units >= 2; }, 2000));
}

TEST_F(VectorRequests, StaleUnitsSendTheirStampAndRenewalsRaiseIt) {
  std::vector<CKVDBID> ids = ViewUnits(2);
  for (auto& id : ids) Serve(id, DemoUnit(2), 7);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 2, 1));
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return Set().IsUnitReady(&ids[0], 1, 0) == 1; }, 8000));
  config_.m_version.m_local.d = 9;
  std::vector<CKVDBID> again = ids;
  for (auto& id : again) EXPECT_EQ(0, Set().IsUnitReady(&id, 1, 0));
  EXPECT_EQ(7u, again[0].m_nVersion);
  // The server says unit 0 is current (-2); unit 1 gets a newer record.
  Serve(again[1], DemoUnit(4), 9);
  auto q = Pointers(again);
  ASSERT_EQ(1, Set().RequestUnits(q.data(), 2, 1));
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        CKVDBID a = ids[0], b = ids[1];
        return Set().m_tmp.IsUnitStored(&a) == 1 && Set().m_tmp.IsUnitStored(&b) == 1;
      },
      8000));
  auto reqs = UnitRequests();
  ASSERT_EQ(2u, reqs.size());
  EXPECT_EQ("7,7", reqs[1].queryParam("v"));
  // A renewal for a unit without a record does nothing.
  Set().Command(302, nullptr, nullptr);
  CKVDBID gone = ids[0];
  EXPECT_EQ(0, Set().m_tmp.IsUnitStored(&gone));
}

TEST_F(VectorRequests, FaultsOnTheWire) {
  std::vector<CKVDBID> ids = ViewUnits(3);
  for (auto& id : ids) Serve(id, DemoUnit(3, static_cast<uint16_t>(id.m_nBlock[3])), 7, true);
  auto p = Pointers(ids);
  auto ready = [&] {
    for (auto& id : ids)
      if (!Set().IsUnitReady(&id, 1, 0)) return false;
    return true;
  };
  std::string redirectTo = peer_->baseURL("MAP_DATA_HOST") + "/high/";
  struct Case {
    const char* name;
    fqpeer::Fault fault;
    bool stored;  // all units come
  } cases[] = {
      {"gzip body", fqpeer::Fault::gzip(), true},
      {"refused", fqpeer::Fault::refuse(), false},
      {"status 500", fqpeer::Fault::status(500), false},
      {"short body", fqpeer::Fault::wrongLength(40), false},
      {"early close", fqpeer::Fault::closeAfter(200), false},
  };
  for (const Case& c : cases) {
    Set().Command(302, nullptr, nullptr);
    peer_->clearFaults();
    peer_->clearRecords();
    peer_->fault("MAP_DATA_HOST", "/low/", c.fault);
    ASSERT_EQ(1, Set().RequestUnits(p.data(), 3, 1)) << c.name;
    if (c.stored) {
      ASSERT_TRUE(Eventually(ready)) << c.name;
      for (auto& id : ids) ASSERT_TRUE(Set().GetUnit(&id)) << c.name;
      continue;
    }
    // The batch ends without storing everything and the units may be asked
    // again (never pending for ever).
    ASSERT_TRUE(Eventually([&] { return Set().RequestUnits(p.data(), 3, 1) == 1; })) << c.name;
    EXPECT_FALSE(ready()) << c.name;
  }
  // A redirect is followed once. The last case's request is answered first:
  // a redirect of that request, no longer the store's, would hold the client.
  RunLoop::main().runFor(200);
  Set().Command(302, nullptr, nullptr);
  peer_->clearFaults();
  fqpeer::Fault moved;
  moved.apply = [&](const fqpeer::Request& r, fqtest::Reply) { return fqtest::Reply::redirect(302, redirectTo + "?" + r.http.query); };
  moved.skipsModule = true;
  // Every "/low/" request moves (a request still under way from the case
  // before may come first); the target is not moved again.
  peer_->fault("MAP_DATA_HOST", "/low/", moved);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 3, 1));
  ASSERT_TRUE(Eventually(ready));
}

TEST_F(VectorRequests, ClearingDuringAnAnswerStoresNothingMore) {
  HoldAnswers();
  std::vector<CKVDBID> ids = ViewUnits(2);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 2, 1));
  Bytes answer = UnitAnswer({AnswerRecord::Of(UnitRecord(DemoUnit(2), true)), AnswerRecord::Of(UnitRecord(DemoUnit(1), false))});
  Feed(Bytes(answer.begin(), answer.begin() + 30), 1);
  EXPECT_EQ(1, Set().Command(302, nullptr, nullptr));
  Feed(Bytes(answer.begin() + 30, answer.end()), 1);
  for (auto& id : ids) EXPECT_EQ(0, Set().IsUnitReady(&id, 1, 0));
}

TEST_F(VectorRequests, AnswersBeyondTheCapGiveTheBatchUp) {
  HoldAnswers();
  platform::foundation::Settings::override("MAP_HTTP_MAX_ANSWER_BYTES", platform::foundation::Value(int64_t{4096}));
  std::vector<CKVDBID> ids = ViewUnits(1);
  auto p = Pointers(ids);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 1, 1));
  Bytes big(5000, 1);
  Feed(big, 1);
  EXPECT_EQ(1, Set().RequestUnits(p.data(), 1, 1));
  platform::foundation::Settings::removeOverride("MAP_HTTP_MAX_ANSWER_BYTES");
}

}  // namespace
}  // namespace fqtest

namespace fqtest {
namespace {

TEST_F(VectorEnv, ThePeersDemoCityIsServedAndReadOffline) {
  std::vector<CKVDBID> ids = DemoViewUnits(4);  // a row through the demo town
  std::vector<CKVDBID*> p;
  for (auto& id : ids) p.push_back(&id);
  ASSERT_EQ(1, Set().RequestUnits(p.data(), 4, 1));
  ASSERT_TRUE(Eventually([&] {
    for (auto& id : ids)
      if (!Set().IsUnitReady(&id, 1, 0)) return false;
    return true;
  }));
  std::vector<int> layers;
  for (auto& id : ids) {
    auto e = Set().GetUnit(&id);
    ASSERT_TRUE(e);
    EXPECT_GE(e->GetLayerCount(), 1);
    layers.push_back(e->GetLayerCount());
  }
  EXPECT_GT(*std::max_element(layers.begin(), layers.end()), 3);  // the town's areas, roads and labels
  // The same units from the demo city file.
  std::filesystem::copy_file(fqpeer::Peer::repositoryDataDir() + "/mapdata/demo.dat", vmp_ / "demo.dat");
  CKVDCUserdatRecord rec;
  rec.m_local.i = 131;
  rec.m_local.p = S("demo");
  rec.m_rcBound = {DemoLeft(), DemoBottom() + 16 * kDemoSide, DemoLeft() + 16 * kDemoSide, DemoBottom()};
  config_.m_userdat.m_arrRecords.Add(rec);
  Set().Command(302, nullptr, nullptr);
  for (size_t i = 0; i < ids.size(); ++i) {
    CKVDBID& id = ids[i];
    EXPECT_EQ(1, Set().m_vmp.HasOfflineUnit(id.m_cLevel, id.m_rcBound, 1));
    auto e = Set().GetUnit(&id);
    ASSERT_TRUE(e);
    EXPECT_EQ(layers[i], e->GetLayerCount());
  }
}

}  // namespace
}  // namespace fqtest
