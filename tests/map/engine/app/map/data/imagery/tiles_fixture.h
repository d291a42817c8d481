// What the image and traffic data tests share: the kit parts registered as
// the kit core would, the peer's map tiles module on its own ports with the
// four host settings pointed at it, temporary folders, a configuration
// holder whose city directory covers the test area, real JPEG tiles, a
// manual wall clock and a watch of the new-data messages.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/ImageQuality.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "platform/foundation/clock.h"
#include "tests/map/engine/app/map/data/imagery/tile_images.h"
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"
#include "tools/peer/maptiles_module.h"

namespace fqtest {

// Counts engine messages 65289 by wparam and lparam, in order.
class DataMessages : public _kestu_vi::CVMsgObserver {
 public:
  DataMessages() { _kestu_vi::CVMsg::AttachMsgObserver(65289, this); }
  ~DataMessages() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  int Update(void*, unsigned, unsigned w, unsigned l) override {
    seen.emplace_back(w, l);
    return 0;
  }
  int Count(unsigned w, unsigned l) const {
    int n = 0;
    for (auto& s : seen) n += s.first == w && s.second == l;
    return n;
  }
  std::vector<std::pair<unsigned, unsigned>> seen;
};

// A city of the directory: class 2 (levels above the kinds' thresholds)
// and class 0 (below) over the bound.
inline void AddCity(CKVDCConfig& config, int id, const _kestu_vi::CVRect& bound, int traffic, int satellite) {
  for (int cls : {0, 2}) {
    CKVDCDirectoryRecord r;
    r.m_nId = id;
    r.m_nClass = cls;
    r.m_nLeft = bound.left;
    r.m_nTop = bound.top;
    r.m_nRight = bound.right;
    r.m_nBottom = bound.bottom;
    r.m_nTraffic = traffic;
    r.m_nSatellite = satellite;
    config.m_directory.m_arrRecords.Add(r);
  }
}

// The quadrangle of a rectangle (y up).
struct Quad {
  explicit Quad(const _kestu_vi::CVRect& r)
      : p{{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}} {}
  _kestu_vi::_VPoint p[4];
};

// The traffic host's requests of one kind ("qt"), each once.
inline std::vector<fqtest::RecordedRequest> TrafficRequestsOf(fqpeer::Peer& peer, const std::string& qt) {
  std::vector<fqtest::RecordedRequest> out;
  std::set<std::string> seen;
  for (auto& r : peer.requests("MAP_TRAFFIC_HOST"))
    if (r.queryParam("qt") == qt && seen.insert(r.target).second) out.push_back(r);
  return out;
}

class TilesEnv : public ::testing::Test {
 protected:
  static constexpr const char* kHosts[] = {"MAP_PROXY_HOST", "MAP_SATELLITE_HOST", "MAP_HEATMAP_HOST",
                                           "MAP_TRAFFIC_HOST"};
  void SetUp() override {
    RegisterKitParts();
    RunLoop::main().runFor(10);  // messages of earlier tests delivered first
    peer_ = std::make_unique<fqpeer::Peer>(fqpeer::Options{}, false);
    peer_->add(std::make_shared<fqpeer::MapTilesModule>());
    ASSERT_TRUE(peer_->start());
    tiles_ = peer_->module<fqpeer::MapTilesModule>("maptiles");
    for (const char* key : kHosts)
      platform::foundation::Settings::override(key, platform::foundation::Value(peer_->baseURL(key)));
    clock_ = std::make_shared<platform::foundation::ManualClock>(1.75e9);
    platform::foundation::setCurrentClock(clock_);
    SetImageQuality(1);
    // The test area: the world's lower left, 2^20 world units square.
    area_ = _kestu_vi::CVRect(kVWorldLeft, kVWorldBottom + (1 << 20), kVWorldLeft + (1 << 20), kVWorldBottom);
    AddCity(config_, 131, area_, 3, 1);
  }
  void TearDown() override {
    platform::foundation::setCurrentClock(nullptr);
    for (const char* key : kHosts) platform::foundation::Settings::removeOverride(key);
  }
  // The proxied requests, each once, with their inner requests decoded.
  std::vector<std::string> InnerRequests() {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& r : peer_->requests("MAP_PROXY_HOST"))
      if (seen.insert(r.target).second) out.push_back(r.queryParam("url"));
    return out;
  }
  std::vector<fqtest::RecordedRequest> TrafficRequests(const std::string& qt) { return TrafficRequestsOf(*peer_, qt); }
  // Drives the main loop in real-time turns (the clock is manual) until
  // pred holds.
  template <class P>
  bool Eventually(P pred, int ms = 8000) {
    for (int waited = 0; waited < ms; waited += 5)
      if (RunLoop::main().runUntil(pred, 5)) return true;
    return pred();
  }
  std::string Base(const char* key) { return peer_->baseURL(key); }

  TempFolder cfg_, vmp_, tmp_, past_;
  CKVDCConfig config_;
  _kestu_vi::CVMemBuffer buf_;
  std::unique_ptr<fqpeer::Peer> peer_;
  std::shared_ptr<fqpeer::MapTilesModule> tiles_;
  std::shared_ptr<platform::foundation::ManualClock> clock_;
  _kestu_vi::CVRect area_;
};

// Identities of `count` image units in one row of the level from the area's
// lower left corner, nearest last (as a front hands them over).
template <class Enum>
std::vector<CKVDBID> RowUnits(Enum e, int level, int count, int side) {
  _kestu_vi::CVArray<CKVDBID> out;
  _kestu_vi::CVRect r(kVWorldLeft, kVWorldBottom + side, kVWorldLeft + side * count, kVWorldBottom);
  e(level, &r, out, 0);
  std::vector<CKVDBID> ids;
  for (int i = 0; i < out.GetSize(); ++i) ids.push_back(out[i]);
  return ids;
}

inline std::vector<CKVDBID*> Pointers(std::vector<CKVDBID>& ids) {
  std::vector<CKVDBID*> p;
  for (auto& id : ids) p.push_back(&id);
  return p;
}

}  // namespace fqtest
