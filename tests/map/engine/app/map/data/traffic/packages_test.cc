// Offline traffic packages: slots of the level table, the national package,
// the digest rule at its boundary, downloads with resume, retries, error
// answers, at most five packages, older generations and invalidation by a
// fresher server unit.
#include <filesystem>
#include <fstream>

#include "map/engine/dev/src/app/map/data/satellite/VDImageTMP.h"
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"

namespace fqtest {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TrafficPackages : public TrafficEnv {
 protected:
  void SetUp() override {
    TrafficEnv::SetUp();
    Front();
    folder_ = vmp_ / "traffic/";
    config_.m_traffic.m_strFolder = S(folder_);
  }
  CKVIDDataVMP& Vmp() { return Set().m_vmp; }
  std::string Read(const std::string& key) {
    CKVDStoredValue v;
    Vmp().ReadUnit(S(key), &v.bytes, &v.length);
    return v.bytes ? std::string(static_cast<const char*>(v.bytes), static_cast<size_t>(v.length)) : std::string();
  }
  void List(int id, int gv = 1, int flag = 1) {
    CKVDCTrafficRecord r;
    r.id = id;
    r.name = S("c" + std::to_string(id));
    r.bound = _kestu_vi::CVRect(0, 1 << 20, 1 << 20, 0);
    r.flag = flag;
    r.gv = gv;
    config_.m_traffic.m_arrRecords.Add(r);
  }
  std::string Svc(int city) { return folder_ + std::to_string(city) + ".dat_svc"; }
  std::string Seg(int city) { return folder_ + std::to_string(city) + ".dat_seg"; }
  std::vector<fqtest::RecordedRequest> Geo(int city) {
    std::vector<fqtest::RecordedRequest> out;
    for (auto& r : peer_->requests("MAP_TRAFFIC_HOST"))
      if (r.queryParam("qt") == "geovtra" && r.queryParam("city") == std::to_string(city)) out.push_back(r);
    return out;
  }
  int Flag(int city) {
    CKVDCTrafficRecord r;
    return Vmp().FindRecord(city, r) ? r.flag : -1;
  }
  CVString Name(int city) {
    CKVDCTrafficRecord r;
    return Vmp().FindRecord(city, r) ? r.name : CVString();
  }
  bool Listed(int city) {
    CKVDCTrafficRecord r;
    return Vmp().FindRecord(city, r) != 0;
  }
  std::string folder_;
};

// A package of city level 10 with one level entry x0 10, y0 20, w 4, h 3.
TPackage CityPackage() {
  TPackage p;
  p.levels = {{10, 20, 4, 3}};
  p.slots.resize(12);
  p.slots[7] = "record-12-21";  // X 12, Y 21: 2 x 3 + 1
  p.slots[9] = "record-13-20";  // X 13, Y 20: the next column's first
  p.slots[11] = "last-record";
  return p;
}

TEST_F(TrafficPackages, SlotsOfTheLevelTableAndTheNationalPackage) {
  WriteFile(Svc(131), CityPackage().Bytes());
  List(131);
  EXPECT_EQ("record-12-21", Read("10_12_21"));
  EXPECT_EQ("", Read("10_12_23"));  // Y - y0 = h lies outside the column
  EXPECT_EQ("", Read("10_14_21"));  // X - x0 = w
  EXPECT_EQ("", Read("10_12_20"));  // an empty slot
  EXPECT_EQ("", Read("11_12_21"));  // no such level
  EXPECT_EQ("record-13-20", Read("10_13_20"));
  EXPECT_EQ("last-record", Read("10_13_22"));  // runs to the end of the file
  TPackage national;
  national.firstLevel = 8;
  national.levels = {{0, 0, 2, 2}};
  national.slots = {"", "", "", "n-1-1"};
  WriteFile(Svc(0), national.Bytes());
  EXPECT_EQ("n-1-1", Read("8_1_1"));  // levels 6 to 9: the national package, listed or not
  EXPECT_EQ("", Read("5_1_1"));
  EXPECT_EQ("", Read("21_1_1"));
  // A package shorter than its tables is no package.
  WriteFile(Svc(132), CityPackage().Bytes().substr(0, 160));
  config_.m_traffic.m_arrRecords.SetSize(0);
  List(132);
  EXPECT_EQ("", Read("10_12_21"));
}

TEST_F(TrafficPackages, DigestCoversTheBodyOrThreeSlicesAbove614400Bytes) {
  for (size_t pad : {size_t{614400}, size_t{614401}}) {
    TPackage p;
    p.pad = pad;
    std::string file = p.Bytes();
    WriteFile(Svc(40), file);
    EXPECT_EQ(1, Vmp().Verify(40)) << pad;
    std::string whole = file;
    whole.replace(120, 32, fqpeer::md5Hex(file.substr(152)));
    WriteFile(Svc(40), whole);
    EXPECT_EQ(pad <= 614400 ? 1 : 0, Vmp().Verify(40)) << pad;
  }
  std::string upper = TPackage().Bytes();
  for (size_t i = 120; i < 152; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
  WriteFile(Svc(41), upper);
  EXPECT_EQ(1, Vmp().Verify(41));  // any case
}

TEST_F(TrafficPackages, ChosenCityAndTheNationalPackageDownloadAndResume) {
  std::string city = CityPackage().Bytes();
  TPackage nationalPackage;
  nationalPackage.firstLevel = 8;
  std::string national = nationalPackage.Bytes();
  tiles_->putPackage(131, city);
  tiles_->putPackage(0, national);
  int id = 131;
  EXPECT_EQ(0, Set().Command(102, &id, nullptr));
  ASSERT_TRUE(Eventually([&] { return Flag(131) == 1 && Flag(0) == 1; }));
  EXPECT_EQ(city, ReadFile(Svc(131)));
  EXPECT_EQ(national, ReadFile(Svc(0)));
  ASSERT_FALSE(Geo(131).empty());
  EXPECT_EQ("bytes=0-", Geo(131)[0].header("Range"));
  EXPECT_EQ(S("city"), Name(131));
  EXPECT_EQ("record-12-21", Read("10_12_21"));
  // A segment of 200 bytes is resumed from there.
  Set().Command(401, nullptr, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Svc(131)));
  EXPECT_FALSE(Listed(131));
  EXPECT_FALSE(Listed(0));
  WriteFile(Seg(131), city.substr(0, 200));
  ASSERT_EQ(1, Vmp().Download(131));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(Svc(131)); }));
  EXPECT_EQ("bytes=200-", Geo(131).back().header("Range"));
  EXPECT_EQ(city, ReadFile(Svc(131)));
  // Choosing a city without real-time traffic downloads nothing.
  AddCity(config_, 500, area_, 2, 0);
  id = 500;
  // (The national package, unlisted by 401, may still be fetched meanwhile.)
  EXPECT_EQ(0, Vmp().SelectCity(500));
  RunLoop::main().runFor(20);
  EXPECT_TRUE(Geo(500).empty());
}

TEST_F(TrafficPackages, BadDigestsAndErrorAnswersAreRetriedTwice) {
  // A package whose digest never matches: sent three times, then dropped.
  std::string bad = CityPackage().Bytes();
  bad[bad.size() - 1] ^= 1;
  tiles_->putPackage(132, bad);
  int two = 2;
  Set().Command(213, &two, nullptr);
  ASSERT_EQ(1, Vmp().Download(132));
  ASSERT_TRUE(Eventually([&] { return Geo(132).size() == 3 && Vmp().Retries() == 0; }));
  RunLoop::main().runFor(50);
  EXPECT_EQ(3u, Geo(132).size());
  EXPECT_FALSE(std::filesystem::exists(Svc(132)));
  EXPECT_FALSE(Listed(132));
  // An error page is a failed transfer: nothing of it reaches the list.
  peer_->fault("MAP_TRAFFIC_HOST", "/its.php", fqpeer::Fault::replace(Reply::text(std::string(300, 'e'), 500)).once());
  tiles_->putPackage(131, CityPackage().Bytes());
  tiles_->putPackage(0, TPackage().Bytes());
  ASSERT_EQ(1, Vmp().SelectCity(131));
  ASSERT_TRUE(Eventually([&] { return Flag(131) == 1 && Flag(0) == 1; }))
      << Flag(131) << " " << Flag(0) << " " << Geo(131).size() << " " << Geo(0).size() << " " << Vmp().Retries();
  EXPECT_EQ(S("city"), Name(131));
  EXPECT_EQ(2u, Geo(131).size());
}

// A city chosen while the last answer ends: the end of that answer must not
// cancel the new request.
TEST_F(TrafficPackages, ACityChosenAsTheLastAnswerEndsIsDownloaded) {
  tiles_->putPackage(0, TPackage().Bytes());
  tiles_->putPackage(131, CityPackage().Bytes());
  tiles_->putPackage(132, CityPackage().Bytes());
  int two = 2;
  Set().Command(213, &two, nullptr);
  for (int round = 0; round < 24; ++round) {
    Set().Command(401, nullptr, nullptr);  // no packages: both cities download again
    size_t asked = Geo(131).size();
    ASSERT_EQ(1, Vmp().Download(131));
    ASSERT_TRUE(Eventually([&] { return Geo(131).size() > asked; })) << "round " << round;
    RunLoop::main().runFor(round % 4);  // the answer to 131 is on its way or ending
    ASSERT_EQ(1, Vmp().Download(132));
    ASSERT_TRUE(Eventually([&] { return Flag(132) == 1; }))
        << "round " << round << ": " << Flag(131) << " " << Flag(0) << " " << Geo(132).size();
  }
}

TEST_F(TrafficPackages, AtMostFivePackagesAndOlderGenerationsGo) {
  std::filesystem::create_directories(folder_);
  for (int id = 1; id <= 6; ++id) {
    List(id, id == 3 ? 0 : 1);
    WriteFile(Svc(id), "old");
  }
  tiles_->putPackage(131, CityPackage().Bytes());
  int two = 2;
  EXPECT_EQ(0, Set().Command(213, &two, nullptr));  // downloads allowed
  ASSERT_EQ(1, Vmp().Download(131));
  ASSERT_TRUE(Eventually([&] { return Flag(131) == 1; }));
  EXPECT_FALSE(std::filesystem::exists(Svc(6)));  // the last listed of six
  EXPECT_FALSE(Listed(6));
  EXPECT_FALSE(std::filesystem::exists(Svc(3)));  // generation 0 below the new 1
  EXPECT_FALSE(Listed(3));
  EXPECT_TRUE(std::filesystem::exists(Svc(1)));
}

TEST_F(TrafficPackages, AFresherServerUnitInvalidatesThePackages) {
  // Level 10, X 12, Y 21: slot 7 of the city package.
  CKVDBID unit;
  unit.m_cFirstLevel = 10;
  unit.m_cLevel = 10;
  unit.m_nCol = 12;
  unit.m_nRow = 21;
  TPackage city = CityPackage();
  city.slots[7] = SampleRecord().Bytes();
  WriteFile(Svc(131), city.Bytes());
  List(131);
  tiles_->putPackage(131, city.Bytes());
  tiles_->putPackage(0, TPackage().Bytes());
  auto e = Set().m_tmp.LoadUnit(&unit);
  ASSERT_TRUE(e);  // from the package, whose own status (received at 0) is long over
  EXPECT_EQ(0, e->GetLayerCount());
  EXPECT_EQ(7u, e->GetID()->m_nAux2);
  Vmp().SelectCity(131);  // chosen (already there: only the national package sent)
  ASSERT_TRUE(Eventually([&] { return Flag(0) == 1; }));
  size_t before = Geo(131).size();
  // The server sends the unit with geometry: the packages are outdated.
  Set().m_tmp.m_batch.Reset();
  Set().m_tmp.m_batch.m_arrIDs = {unit};
  Set().m_tmp.m_batch.m_nExpected = 1;
  std::string body = fqpeer::MapTilesModule::TrafficAnswer({SampleRecord().Bytes()});
  ASSERT_EQ(1, Set().m_tmp.StoreAnswer(reinterpret_cast<const unsigned char*>(body.data()), int64_t(body.size())));
  EXPECT_FALSE(Listed(0));
  ASSERT_TRUE(Eventually([&] { return Geo(131).size() > before && Flag(131) == 1; }));
}

}  // namespace
}  // namespace fqtest
