// The demo town's traffic as the peer's map tiles module serves it on
// loopback, read with the engine's batch and unit readers: every piece of a
// unit lies on a main or ring road with the congestion of its stretch,
// congestion varies along a road and between hours, a unit away from the
// roads is empty, and the events lie on main roads.

#include <cmath>
#include <map>
#include <set>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "tests/support/http_get.h"
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"
#include "tools/peer/town_traffic.h"

namespace fqtest {
namespace {

std::string Get(const std::string& url) {
  CURLcode rc = CURLE_OK;
  std::string body = fqtest::HttpGet(url, &rc);
  EXPECT_EQ(CURLE_OK, rc) << url;
  return body;
}

struct Piece {
  std::vector<KMPoint> points;  // map units
  uint32_t value;
};

// Metres from a map point to a polyline of degrees and along it to the
// nearest point, on the sphere of the service.
struct OnRoad {
  double off = INFINITY, along = 0;
};
OnRoad Locate(const std::vector<fqpeer::TownPoint>& line, KMPoint m) {
  OnRoad best;
  double start = 0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const KMPoint a = GeoToMercator({line[i].lon, line[i].lat}), b = GeoToMercator({line[i + 1].lon, line[i + 1].lat});
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = std::fmin(1, std::fmax(0, ((m.x - a.x) * dx + (m.y - a.y) * dy) / l2));
    const double off = std::hypot(a.x + t * dx - m.x, a.y + t * dy - m.y);
    const double length = fqpeer::TownDistance(line[i], line[i + 1]);
    if (off < best.off) best = {off, start + t * length};
    start += length;
  }
  return best;
}

class TownTraffic : public TrafficEnv {
 protected:
  void SetUp() override {
    TrafficEnv::SetUp();
    fqpeer::Fixtures own({std::string(FQ_SOURCE_ROOT) + "/tests/tools/peer/town_data"});
    auto town = fqpeer::Town::load(own);
    ASSERT_TRUE(town);
    town_ = std::make_shared<const fqpeer::Town>(std::move(*town));
    tiles_->setTown(town_);
  }

  // The units of a level over a road's extent.
  std::vector<CKVDBID> UnitsOver(const fqpeer::Town::Road& road, int level) {
    double l = INFINITY, r = -INFINITY, b = INFINITY, t = -INFINITY;
    for (auto& p : road.points) {
      KMPoint m = GeoToMercator({p.lon, p.lat});
      l = std::fmin(l, m.x), r = std::fmax(r, m.x), b = std::fmin(b, m.y), t = std::fmax(t, m.y);
    }
    _kestu_vi::CVRect rect(int(l) - 1, int(t) + 1, int(r) + 1, int(b) - 1);
    _kestu_vi::CVArray<CKVDBID> out;
    EXPECT_EQ(1, EnumTrafficUnits(level, &rect, out, 0));
    std::vector<CKVDBID> ids;
    for (int i = 0; i < out.GetSize(); ++i) ids.push_back(out[i]);
    return ids;
  }

  // The pieces of each asked unit, read as the engine reads an answer.
  std::vector<std::vector<Piece>> Fetch(const std::vector<CKVDBID>& ids, const std::string& when) {
    std::string idv;
    for (auto& id : ids) idv += (idv.empty() ? "" : "|") + TrafficServerKey(id) + ",0,0";
    std::string body = Get(Base("MAP_TRAFFIC_HOST") + "/its.php?qt=" + when + "&fv=12&stv=4&idv=" + idv);
    CKVIDUnitBatch batch;
    batch.m_arrIDs = ids;
    batch.m_nExpected = int(ids.size());
    auto bytes = reinterpret_cast<const unsigned char*>(body.data());
    batch.Read(bytes, int64_t(body.size()));
    EXPECT_TRUE(batch.IsReady());
    EXPECT_EQ(int(ids.size()), batch.m_nEnd);
    std::vector<std::vector<Piece>> units;
    for (size_t i = 0; i < ids.size() && int(i) < batch.m_nEnd; ++i) {
      units.emplace_back();
      CKVIDDataTMPEntity e;
      const unsigned char* record = bytes + batch.m_nPosition[i];
      const int64_t length = batch.m_nTotal[i];
      if (e.ReadGeometry(record, length) != 0) continue;  // no road here
      EXPECT_EQ(0, e.ReadStatus(record, length));
      EXPECT_TRUE(e.m_rcBound == ids[i].m_rcBound);
      const double scale = std::ldexp(1.0, ids[i].m_cDataLevel - 18);
      for (auto& block : e.m_arrBlocks)
        for (auto& arc : block->m_arrPieces) {
          Piece p{{}, arc->m_nValue};
          const auto* pts = arc->GetPoints();
          for (int k = 0; k < arc->GetPointCount(); ++k)
            p.points.push_back({ids[i].m_rcBound.left + pts[k].x / scale, ids[i].m_rcBound.bottom + pts[k].y / scale});
          units.back().push_back(std::move(p));
        }
    }
    return units;
  }

  // Checks every piece against the road it lies on; the levels seen along
  // each road, by stretch.
  std::map<int, std::map<int, int>> Check(const std::vector<std::vector<Piece>>& units, int week, int hour) {
    std::map<int, std::map<int, int>> seen;
    for (const auto& unit : units)
      for (const Piece& p : unit) {
        EXPECT_GE(p.points.size(), 2u);
        if (p.points.size() < 2) continue;
        const KMPoint mid{(p.points[0].x + p.points[1].x) / 2, (p.points[0].y + p.points[1].y) / 2};
        if (std::hypot(p.points[1].x - p.points[0].x, p.points[1].y - p.points[0].y) < 4) continue;
        const fqpeer::Town::Road* road = nullptr;
        OnRoad at;
        for (const auto& r : town_->roads) {
          OnRoad o = Locate(r.points, mid);
          if (o.off < at.off) at = o, road = &r;
        }
        if (!road) continue;
        EXPECT_LT(at.off, 2.0) << "a piece off every road";
        EXPECT_TRUE(road->kind == "main" || road->kind == "ring") << road->name;
        const int stretch = int(at.along / fqpeer::kTownTrafficPiece);
        const int want = fqpeer::TownCongestion(*road, (stretch + 0.5) * fqpeer::kTownTrafficPiece, week, hour);
        EXPECT_EQ(uint32_t(want), p.value) << road->name << " at " << at.along << " m";
        seen[road->id][stretch] = int(p.value);
      }
    return seen;
  }

  std::shared_ptr<const fqpeer::Town> town_;
};

TEST_F(TownTraffic, MainRoadUnitsCarryTheCongestionOfEachStretch) {
  const fqpeer::Town::Road* main = town_->road(2);
  ASSERT_TRUE(main && main->kind == "main");
  for (int level : {16, 13}) {
    SCOPED_TRACE(level);
    std::vector<CKVDBID> ids = UnitsOver(*main, level);
    ASSERT_FALSE(ids.empty());
    ASSERT_LE(ids.size(), 30u);
    auto seen = Check(Fetch(ids, "vtra"), 0, 0);
    // The whole road is covered, stretch by stretch, with more than one level.
    double length = 0;
    for (size_t i = 0; i + 1 < main->points.size(); ++i) length += fqpeer::TownDistance(main->points[i], main->points[i + 1]);
    EXPECT_GE(seen[main->id].size(), size_t(length / fqpeer::kTownTrafficPiece));
    std::set<int> levels;
    for (auto& [stretch, level] : seen[main->id]) levels.insert(level);
    EXPECT_GE(levels.size(), 2u);
  }
  // A unit away from the roads answers an empty record.
  auto far = TrafficUnits(1);
  auto units = Fetch(far, "vtra");
  ASSERT_EQ(1u, units.size());
  EXPECT_TRUE(units[0].empty());
}

TEST_F(TownTraffic, PredictionsFollowTheHourAndTheDay) {
  const fqpeer::Town::Road* ring = town_->road(1);
  ASSERT_TRUE(ring && ring->kind == "ring");
  std::vector<CKVDBID> ids = UnitsOver(*ring, 14);
  ASSERT_LE(ids.size(), 30u);
  auto rush = Check(Fetch(ids, "hisvtra&week=2&hour=8"), 2, 8);
  auto night = Check(Fetch(ids, "hisvtra&week=7&hour=3"), 7, 3);
  int rushSum = 0, nightSum = 0;
  for (auto& [stretch, level] : rush[ring->id]) rushSum += level;
  for (auto& [stretch, level] : night[ring->id]) nightSum += level;
  EXPECT_EQ(rush[ring->id].size(), night[ring->id].size());
  EXPECT_GT(rushSum, nightSum);
}

TEST_F(TownTraffic, EventsLieOnMainRoads) {
  nlohmann::json j = nlohmann::json::parse(Get(Base("MAP_TRAFFIC_HOST") + "/its.php?qt=etra&c=131"));
  ASSERT_EQ("0", j["result"]);
  ASSERT_EQ("131", j["city_code"]);
  ASSERT_GE(j["content"].size(), 2u);
  for (auto& e : j["content"]) {
    std::string geo = e["geo"];
    ASSERT_EQ(0u, geo.rfind("1|", 0));
    const KMPoint m{std::stod(geo.substr(2)), std::stod(geo.substr(geo.find(',') + 1))};
    bool onMain = false;
    for (auto& r : town_->roads)
      if (r.kind == "main" && Locate(r.points, m).off < 2) onMain = e["title"].get<std::string>().rfind(r.name, 0) == 0;
    EXPECT_TRUE(onMain) << geo;
  }
  // The list's own time: nothing new.
  EXPECT_EQ("1", nlohmann::json::parse(Get(Base("MAP_TRAFFIC_HOST") + "/its.php?qt=etra&c=131&time=" +
                                           std::to_string(j["time"].get<int>())))["result"]);
}

}  // namespace
}  // namespace fqtest
