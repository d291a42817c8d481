// Offline packages against the peer on loopback: queueing, downloads with
// resume and their failures, progress messages, the version check with its
// configuration and style files, the import in both modes, and every
// package command with its states, messages and "DVUserdat.cfg".
#include <filesystem>
#include <thread>

#include "platform/foundation/clock.h"
#include "tests/map/engine/app/map/data/vector/packages_fixture.h"

namespace fqtest {
namespace {

namespace fs = std::filesystem;

CKVDBMission PackageMission(const char* name) {
  CKVDBMission m;
  m.m_nKind = 8;
  m.m_strName = name;
  m.m_strUrl = "http://127.0.0.1:1/none";
  return m;
}

class Packages : public PackageEnv {
 protected:
  // Installs the demo package and reads one of its units, which leaves the
  // package open in the reader.
  CKVDBID InstallDemo(CKVMDDataVMP& vmp) {
    EXPECT_EQ(1, Cmd(202, 131));
    EXPECT_TRUE(Eventually([&] { return State(131) == 4 && Idle(); }, 8000));
    CKVDBID unit = DemoViewUnits(1)[0];
    EXPECT_TRUE(vmp.ReadOfflineUnit(unit.m_cLevel, unit.m_rcBound, 1));
    return unit;
  }
  // Once the start's version check is done: packages held in the queue, city
  // 140 listed, the progress interval set and a download of "third" adopted.
  unsigned HeldDownload(CKVMDDataVMP& vmp, int interval) {
    EXPECT_TRUE(Eventually([&] { return Idle() && Requests("vVer").size() == 1; }, 8000));
    EXPECT_EQ(1, vmp.Command(211, nullptr, nullptr));
    EXPECT_EQ(1, Cmd(202, 140));
    EXPECT_EQ(1, Cmd(215, interval));
    return vmp.AdoptMission(PackageMission("third"));
  }
  // The percentages of the progress messages of city 140.
  static std::vector<int> Progress(const PackageMessages& msgs) {
    std::vector<int> progress;
    for (auto& m : msgs.list)
      if (m.first == 8) progress.push_back(m.second - 140 * 65536);
    return progress;
  }
};

TEST_F(Packages, QueueDownloadInstallAndReadOffline) {
  PackageMessages msgs;
  CKVMDDataVMP& vmp = Start();
  EXPECT_EQ(0, Cmd(202, 999));
  ASSERT_EQ(1, Cmd(202, 130));  // the province: both its cities
  ASSERT_TRUE(Eventually([&] { return State(131) == 4 && State(132) == 4 && Idle(); }, 8000));
  EXPECT_TRUE(msgs.Has(9, 132));
  // Received and installed at once.
  auto demo = *peer_->fixtures().bytes("mapdata", "demo.dat");
  EXPECT_EQ(demo, Text(ReadAll(vmp_ / "demo.dat")));
  EXPECT_FALSE(fs::exists(vmp_ / "demo.dat_svc"));
  CKVDCUserdatRecord r = Rec(131);
  EXPECT_EQ(8192, r.m_local.s);
  EXPECT_EQ(100, r.m_local.r);
  EXPECT_EQ(4, r.m_local.d);
  EXPECT_EQ(1, r.m_local.v);
  auto asked = Requests("vCity");
  ASSERT_EQ(2u, asked.size());
  EXPECT_EQ("131", asked[0].queryParam("c"));
  EXPECT_EQ("0", asked[0].queryParam("v"));
  EXPECT_EQ("bytes=0-", asked[0].header("Range"));
  EXPECT_NE(std::string::npos, asked[0].target.find("Range=bytes%3D0-"));

  int32_t mode = 0, removeBad = 1;
  EXPECT_EQ(0, vmp.Command(210, &mode, &removeBad));  // nothing left to install
  EXPECT_EQ(4, State(132));
  EXPECT_EQ((std::vector<int>{131, 132}), SavedIds());
  EXPECT_EQ(1, Cmd(202, 131));  // installed: untouched
  EXPECT_EQ(4, State(131));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(msgs.Has(0, 131));

  // Units of the demo view now come from the package, not the servers.
  for (auto& id : DemoViewUnits(4)) {
    EXPECT_EQ(1, set_->IsUnitReady(&id, 1, 0));
    EXPECT_TRUE(set_->GetUnit(&id)) << ServerKey(id);
  }
  EXPECT_TRUE(UnitRequests().empty());
}

TEST_F(Packages, CommandsMoveStatesAndSaveTheList) {
  PackageMessages msgs;
  CKVMDDataVMP& vmp = Start();
  ASSERT_EQ(1, vmp.Command(211, nullptr, nullptr));  // packages held in the queue
  ASSERT_EQ(1, Cmd(202, 130));
  ASSERT_EQ(1, Cmd(202, 140));
  EXPECT_EQ(2, State(131));
  EXPECT_EQ(2, State(140));
  EXPECT_EQ(3, QueuedPackages());
  EXPECT_EQ((std::vector<int>{131, 132, 140}), SavedIds());
  ASSERT_EQ(1, Cmd(202, 131));  // waiting: to the end of the list, one mission
  EXPECT_EQ((std::vector<int>{132, 140, 131}), SavedIds());
  EXPECT_EQ(3, QueuedPackages());

  EXPECT_EQ(1, Cmd(206, 132));
  EXPECT_EQ(3, State(132));
  EXPECT_EQ(2, QueuedPackages());
  EXPECT_EQ(0, Cmd(206, 999));

  CVArray<CKVDCUserdatElement, CKVDCUserdatElement&> news;
  CKVDCUserdatElement e;
  e.i = 140;
  e.v = 5;
  e.s = 12000;
  news.Add(e);
  EXPECT_EQ(1, vmp.Command(203, &news, nullptr));
  EXPECT_EQ(1, Rec(140).m_local.u);
  EXPECT_EQ(0, Cmd(204, 140));  // a pending update is started by 205
  EXPECT_EQ(1, Cmd(205, 140));
  CKVDCUserdatRecord updated = Rec(140);
  EXPECT_EQ(0, updated.m_local.u);
  EXPECT_EQ(5, updated.m_local.v);
  EXPECT_EQ(12000, updated.m_local.s);
  EXPECT_EQ(2, updated.m_local.d);
  EXPECT_EQ(0, Cmd(205, 140));
  EXPECT_EQ(1, Cmd(204, 132));
  EXPECT_EQ(2, State(132));

  // Stop all with mode 1 suspends, start all with mode 2 resumes exactly those.
  EXPECT_EQ(1, Cmd(206, 131));
  EXPECT_EQ(1, Cmd(214, 1));
  EXPECT_EQ(8, State(132));
  EXPECT_EQ(8, State(140));
  EXPECT_EQ(3, State(131));
  EXPECT_EQ(0, QueuedPackages());
  EXPECT_EQ(1, Cmd(213, 2));
  EXPECT_EQ(2, State(132));
  EXPECT_EQ(2, State(140));
  EXPECT_EQ(3, State(131));
  EXPECT_EQ(2, QueuedPackages());
  EXPECT_EQ(0, Cmd(213, 2));
  EXPECT_EQ(1, Cmd(214, 2));
  EXPECT_EQ(7, State(140));
  EXPECT_EQ(1, Cmd(213, 0));  // 3 and 7 wait again
  EXPECT_EQ(2, State(131));
  EXPECT_EQ(2, State(140));
  EXPECT_EQ(3, QueuedPackages());

  EXPECT_EQ(0, vmp.Command(208, nullptr, nullptr));  // nothing received yet
  EXPECT_EQ(1, Cmd(215, 250));
  EXPECT_EQ(250u, vmp.m_nProgressInterval.load());
  EXPECT_EQ(1, Cmd(216, 7));
  EXPECT_EQ(0, Cmd(102, 0));
  EXPECT_EQ(0, Cmd(217, 0));
  for (int code : {202, 204, 205, 206, 207, 210, 213, 214, 215}) EXPECT_EQ(0, vmp.Command(code, nullptr, nullptr)) << code;

  WriteAll(vmp_ / "demo.dat_seg", Bytes(100, 1));
  EXPECT_EQ(1, Cmd(207, 130));
  EXPECT_FALSE(fs::exists(vmp_ / "demo.dat_seg"));
  EXPECT_EQ((std::vector<int>{140}), SavedIds());
  EXPECT_EQ(1, QueuedPackages());
  EXPECT_EQ(0, Cmd(207, 130));
  EXPECT_EQ(1, vmp.Command(209, nullptr, nullptr));
  EXPECT_TRUE(SavedIds().empty());
  EXPECT_EQ(0, QueuedPackages());
  RunLoop::main().runUntilIdle();
  for (auto m : {std::pair{9, 132}, {9, 140}, {0, 132}, {4, 0}, {0, 140}, {0, -1}, {0, 130}, {0, 0}})
    EXPECT_TRUE(msgs.Has(m.first, m.second)) << m.first << " " << m.second;
  EXPECT_EQ(1, vmp.Command(212, nullptr, nullptr));
}

TEST_F(Packages, ResumeAsksFromTheSegmentAndCountsHeldBytes) {
  PackageMessages msgs;
  Bytes pkg = SimplePackage(140, 1, 20000);
  pkg[300] ^= 1;  // not installed after the download: its record keeps what the download set
  module_->putCity(140, {Text(pkg), 1});
  // The answer names no whole length: it is the held bytes and the part.
  fqpeer::Fault part;
  part.apply = [&](const fqpeer::Request& r, fqtest::Reply reply) {
    if (r.paramOr("qt") != "vCity") return reply;
    fqtest::Reply p = fqtest::Reply::bytes(Text(Bytes(pkg.begin() + 5000, pkg.end())));
    p.status = 206;
    p.header("Content-Range", "bytes 5000-19999/*");
    return p;
  };
  peer_->fault("MAP_DATA_HOST", "*", part);
  CKVMDDataVMP& vmp = Start();
  ASSERT_EQ(1, vmp.Command(211, nullptr, nullptr));
  ASSERT_EQ(1, Cmd(202, 140));
  WriteAll(vmp_ / "third.dat_seg", Bytes(pkg.begin(), pkg.begin() + 5000));
  ASSERT_EQ(1, vmp.Command(212, nullptr, nullptr));
  ASSERT_TRUE(Eventually([&] { return State(140) == 5 && Idle(); }, 8000));
  auto asked = Requests("vCity");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("bytes=5000-", asked[0].header("Range"));
  EXPECT_EQ(pkg, ReadAll(vmp_ / "third.dat_svc"));
  EXPECT_EQ(20000, Rec(140).m_local.s);
  EXPECT_EQ(100, Rec(140).m_local.r);
  EXPECT_EQ(5, State(140));  // damaged
}

TEST_F(Packages, FailedAnswersMarkThePackageAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    int status;
    size_t size;
    int state;
    std::vector<std::pair<int, int>> messages;
  } cases[] = {
      {"3000 bytes with 200", 200, 3000, 6, {{10, 140}}},
      {"404", 404, 9000, 6, {{10, 140}}},
      {"204", 204, 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageMessages msgs;
    fqpeer::Fault odd;
    odd.apply = [&](const fqpeer::Request& r, fqtest::Reply reply) {
      if (r.paramOr("qt") != "vCity" || r.paramOr("c") != "140") return reply;
      fqtest::Reply p = fqtest::Reply::bytes(std::string(c.size, 'x'));
      p.status = c.status;
      return p;
    };
    peer_->clearFaults();
    peer_->fault("MAP_DATA_HOST", "*", odd);
    CKVMDDataVMP& vmp = Start();
    ASSERT_EQ(1, vmp.Command(211, nullptr, nullptr));
    ASSERT_EQ(1, Cmd(202, 140));
    ASSERT_EQ(1, Cmd(202, 132));
    ASSERT_EQ(1, vmp.Command(212, nullptr, nullptr));
    ASSERT_TRUE(Eventually([&] { return State(132) == 4 && Idle(); }, 8000));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(c.state, State(140));
    EXPECT_EQ(4, State(132));  // the next package came all the same
    EXPECT_FALSE(fs::exists(vmp_ / "third.dat"));
    for (auto& m : c.messages) EXPECT_TRUE(msgs.Has(m.first, m.second)) << m.first;
    if (c.messages.empty()) {
      EXPECT_FALSE(msgs.Has(10, 140));
    }
    vmp.Command(209, nullptr, nullptr);
  }
}

TEST_F(Packages, FailureEventsAndRedirectsEndOrFollowTheMission) {
  PackageMessages msgs;
  std::string target = peer_->baseURL("MAP_DATA_HOST") + "/low/?qt=vCity&c=140&v=0&fv=1000&again=1";
  peer_->fault("MAP_DATA_HOST", "*", fqpeer::Fault::redirect(302, target).once());
  CKVMDDataVMP& vmp = Start();
  ASSERT_TRUE(Eventually([&] { return Idle(); }, 8000));
  ASSERT_EQ(1, Cmd(202, 140));  // the redirect is followed
  ASSERT_TRUE(Eventually([&] { return State(140) == 4 && Idle(); }, 8000));
  EXPECT_EQ(SimplePackage(140, 1), ReadAll(vmp_ / "third.dat"));

  // An event that reports no memory ends the mission like any failure.
  ASSERT_EQ(1, vmp.Command(211, nullptr, nullptr));
  ASSERT_EQ(1, Cmd(202, 132));
  unsigned serial = vmp.AdoptMission(PackageMission("other"));
  _kestu_vi::tagHttpRequestInfo info{0, CKVMDDataVMP::kRequestType, serial};
  _kestu_vi::tagHttpRequestInfo other{0, 14, serial};
  EXPECT_EQ(0, vmp.Update(nullptr, 1007, nullptr, 0, &other));
  EXPECT_FALSE(Idle());
  EXPECT_EQ(1, vmp.Update(nullptr, 1007, nullptr, 0, &info));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(6, State(132));

  // A segment that cannot be written stops the package and ends the mission.
  fs::create_directories(vmp_ / "other.dat_seg");
  WriteAll(vmp_ / "other.dat_seg/x", Bytes(1, 0));
  serial = vmp.AdoptMission(PackageMission("other"));
  Bytes chunk(500, 1);
  EXPECT_EQ(0, vmp.HandleMissionData(1002, chunk.data(), 500, serial, 206, 10000));
  EXPECT_TRUE(Idle());
  EXPECT_EQ(7, State(132));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(msgs.Has(10, 132));
  EXPECT_TRUE(msgs.Has(0, 132));
  EXPECT_TRUE(msgs.Has(-1, 0));
}

TEST_F(Packages, ProgressMessagesAreThrottledAndSavesSpaced) {
  PackageMessages msgs;
  CKVMDDataVMP& vmp = Start();
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  unsigned serial = HeldDownload(vmp, 1000);
  platform::foundation::setCurrentClock(clock);
  Bytes chunk(500, 3);
  for (int k = 0; k < 20; ++k) {  // 5 % more every 100 ms
    EXPECT_EQ(0, vmp.HandleMissionData(1002, chunk.data(), 500, serial, 206, 10000));
    clock->advanceMs(100);
  }
  EXPECT_EQ(-1, vmp.HandleMissionData(1002, chunk.data(), 500, serial - 1, 206, 10000));  // an old serial
  platform::foundation::setCurrentClock(nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<int>{5, 55, 100}), Progress(msgs));
  CKVDCUserdat list;
  list.Load(vmp_.cv(), cfg_.cv());
  ASSERT_EQ(1, list.m_arrRecords.GetSize());
  EXPECT_EQ(5, list.m_arrRecords[0].m_local.r);  // saved right after the start only
  EXPECT_EQ(10000u, ReadAll(vmp_ / "third.dat_seg").size());
}

TEST_F(Packages, StartNeedsBothFoldersTheHolderAndTheBuffer) {
  CKVMDDataVMP vmp;
  EXPECT_EQ(0, vmp.Init(vmp_.cv(), CVString(), &config_, &buf_, 4));
  EXPECT_EQ(0, vmp.Init(CVString(), imp_.cv(), &config_, &buf_, 4));
  EXPECT_EQ(0, vmp.Init(vmp_.cv(), imp_.cv(), nullptr, &buf_, 4));
  EXPECT_EQ(0, vmp.Init(vmp_.cv(), imp_.cv(), &config_, nullptr, 4));
}

// The interval is an unsigned count of milliseconds: -1 is the longest one,
// so only the end of the download is reported.
TEST_F(Packages, TheLongestIntervalReportsOnlyTheEnd) {
  PackageMessages msgs;
  CKVMDDataVMP& vmp = Start();
  auto clock = std::make_shared<platform::foundation::ManualClock>();
  unsigned serial = HeldDownload(vmp, -1);
  platform::foundation::setCurrentClock(clock);
  Bytes chunk(2500, 3);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(0, vmp.HandleMissionData(1002, chunk.data(), 2500, serial, 206, 10000));
    clock->advanceMs(60000);
  }
  platform::foundation::setCurrentClock(nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<int>{100}), Progress(msgs));
}

Bytes StyleBytes(size_t size, uint32_t code) {
  Bytes f(size, 0);
  for (size_t i = 64; i < size; ++i) f[i] = static_cast<uint8_t>(i * 13);
  PutU32(f, 68, code);
  std::string d = Md5Hex(f.data() + 64, size - 64);
  std::copy(d.begin(), d.end(), f.begin());
  return f;
}

TEST_F(Packages, VersionCheckInstallsNewFilesDirectoryFirstThenStyles) {
  PackageMessages msgs;
  CKVMDDataVMP& first = Start();
  ASSERT_EQ(1, first.Command(211, nullptr, nullptr));
  ASSERT_EQ(1, Cmd(202, 140));
  versionChecks_ = true;
  module_->setVersion({{"v_dat", 3}, {"v_note", 0}, {"v_msty", 5}, {"v_isty", 0}, {"v_ssty", 0}, {"v_date", 20261224},
                       {"v_cdx", 2}, {"v_hot", 0}, {"v_rsc", 0}});
  std::string directory = "{\"fver\":1,\"dver\":2,\"cities\":[" + DirectoryCity(140, "third", 9000, 2) + "]}";
  module_->putFile("cityidx", directory + std::string(1, '\0'));
  Bytes style = StyleBytes(300, 102);
  module_->putFile("mstyle", Text(style));
  Start();  // a new run checks the versions first
  // Between its missions (the files, then the city's check) the engine is idle.
  ASSERT_TRUE(Eventually([&] { return msgs.Count(13) == 1 && Requests("vVer").size() == 2 && Idle(); }, 8000));
  RunLoop::main().runUntilIdle();
  auto checks = Requests("vVer");
  ASSERT_EQ(2u, checks.size());
  EXPECT_EQ("140", checks[1].queryParam("c"));
  EXPECT_EQ("0", checks[1].queryParam("v"));
  auto files = Requests("vFile");
  ASSERT_EQ(2u, files.size());
  EXPECT_EQ("cityidx", files[0].queryParam("c"));
  EXPECT_EQ("1", files[0].queryParam("v"));
  EXPECT_EQ("mstyle", files[1].queryParam("c"));
  EXPECT_EQ(style, ReadAll(sty_ / "mapstyle.sty"));
  EXPECT_EQ(2, config_.m_directory.m_nDver);
  EXPECT_EQ(2, config_.m_version.m_local.c);
  EXPECT_EQ(5, config_.m_version.m_local.maps);
  EXPECT_EQ(3, config_.m_version.m_local.d);
  EXPECT_NE(std::string::npos, Text(ReadAll(cfg_ / "DVVersion.cfg")).find("\"maps\":5"));
  // The server's newer package of the listed city is noted.
  EXPECT_TRUE(msgs.Has(4, 20261224));
  EXPECT_EQ(1, Rec(140).m_local.u);
  EXPECT_EQ(1, Rec(140).m_server.v);
  EXPECT_EQ(3, State(140));  // paused by the restart
}

// The peer's own data: its version answer brings the directory and hot
// cities of the demo city, whose package then downloads and serves units.
TEST_F(Packages, PeerDemoCityFromItsVersionAnswer) {
  PackageMessages msgs;
  versionChecks_ = true;
  module_->setVersion(peer_->fixtures().json("mapdata", "version.json")["content"]);
  fs::remove(cfg_ / "DVDirectory.cfg");
  CKVMDDataVMP& vmp = Start();
  ASSERT_TRUE(Eventually([&] { return Requests("vFile").size() == 2 && Idle(); }, 8000));
  EXPECT_EQ(1, config_.m_version.m_local.c);
  EXPECT_EQ(1, config_.m_version.m_local.h);
  CKVDCRecordList hot;
  ASSERT_EQ(1, vmp.Command(101, nullptr, &hot));
  ASSERT_EQ(1, hot.GetSize());
  EXPECT_EQ(S("演示城"), hot[0].m_strName);
  CKVDCRecordList found;
  CVString key = S("演示");
  ASSERT_EQ(1, vmp.Command(100, &key, &found));
  ASSERT_GE(found.GetSize(), 1);
  ASSERT_EQ(1, Cmd(202, 131));
  ASSERT_TRUE(Eventually([&] { return State(131) == 4 && Idle(); }, 8000));
  EXPECT_EQ(4, State(131));
  for (auto& id : DemoViewUnits(4)) EXPECT_TRUE(set_->GetUnit(&id)) << ServerKey(id);
  EXPECT_TRUE(UnitRequests().empty());
}

TEST_F(Packages, ImportChecksFilesInBothModes) {
  PackageMessages msgs;
  CKVMDDataVMP& vmp = Start();
  ASSERT_TRUE(Eventually([&] { return Idle(); }, 8000));
  RunLoop::main().runUntilIdle();
  msgs.list.clear();
  Bytes good = SimplePackage(140, 4);
  Bytes bad = SimplePackage(132, 1);
  bad[5] = bad[5] == 'a' ? 'b' : 'a';
  WriteAll(imp_ / "a.dat_svc", good);
  WriteAll(imp_ / "bad.dat_svc", bad);
  WriteAll(imp_ / "short.dat_svc", Bytes(100, 0));
  WriteAll(imp_ / "nocity.dat_svc", SimplePackage(150, 1));
  int32_t mode = 1, removeBad = 0;
  EXPECT_EQ(1, vmp.Command(210, &mode, &removeBad));
  CKVDCUserdatRecord r = Rec(140);
  EXPECT_EQ(4, r.m_local.d);
  EXPECT_EQ(4, r.m_local.v);
  EXPECT_EQ(9000, r.m_local.s);
  EXPECT_EQ(100, r.m_local.r);
  EXPECT_EQ(good, ReadAll(vmp_ / "third.dat"));
  EXPECT_FALSE(fs::exists(imp_ / "a.dat_svc"));
  for (const char* kept : {"bad.dat_svc", "short.dat_svc", "nocity.dat_svc"}) EXPECT_TRUE(fs::exists(imp_ / kept)) << kept;
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<std::pair<int, int>>{{101, 4}, {102, 1}, {6, 1}}), msgs.list);

  removeBad = 1;
  EXPECT_EQ(0, vmp.Command(210, &mode, &removeBad));
  EXPECT_FALSE(fs::exists(imp_ / "bad.dat_svc"));
  EXPECT_FALSE(fs::exists(imp_ / "short.dat_svc"));
  EXPECT_TRUE(fs::exists(imp_ / "nocity.dat_svc"));  // no such city: kept

  // The package folder: finished downloads are installed, a damaged one
  // of a listed city marks it.
  msgs.list.clear();
  WriteAll(vmp_ / "other.dat_svc", SimplePackage(132, 2));
  Bytes spoiled = SimplePackage(140, 6);
  spoiled[300] ^= 1;
  WriteAll(vmp_ / "x.dat_svc", spoiled);
  mode = 0;
  removeBad = 0;
  EXPECT_EQ(1, vmp.Command(210, &mode, &removeBad));
  EXPECT_EQ(4, State(132));
  EXPECT_EQ(5, State(140));
  EXPECT_EQ(132, SavedIds().front());  // new records go to the head
  EXPECT_TRUE(fs::exists(vmp_ / "x.dat_svc"));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(msgs.Has(0, 132));
  EXPECT_TRUE(msgs.Has(0, 140));
  mode = 1;
  fs::remove(imp_ / "nocity.dat_svc");
  msgs.list.clear();
  EXPECT_EQ(0, vmp.Command(210, &mode, &removeBad));
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(msgs.Has(6, 0));
}

TEST_F(Packages, ImportThatCannotMoveTheFileKeepsTheInstalledPackage) {
  CKVMDDataVMP& vmp = Start();
  Bytes old = SimplePackage(140, 1);
  WriteAll(imp_ / "a.dat_svc", old);
  int32_t mode = 1, removeBad = 0;
  ASSERT_EQ(1, vmp.Command(210, &mode, &removeBad));
  // Nothing can be put where the new package must go.
  fs::create_directories(vmp_ / "third.dat_svc");
  WriteAll(vmp_ / "third.dat_svc/x", Bytes(1, 0));
  WriteAll(imp_ / "b.dat_svc", SimplePackage(140, 5));
  EXPECT_EQ(0, vmp.Command(210, &mode, &removeBad));
  CKVDCUserdatRecord r = Rec(140);
  EXPECT_EQ(4, r.m_local.d);
  EXPECT_EQ(1, r.m_local.v);
  EXPECT_EQ(old, ReadAll(vmp_ / "third.dat"));
  EXPECT_TRUE(fs::exists(imp_ / "b.dat_svc"));
  CKVDCUserdat saved;
  saved.Load(vmp_.cv(), cfg_.cv());
  ASSERT_EQ(1, saved.m_arrRecords.GetSize());
  EXPECT_EQ(1, saved.m_arrRecords[0].m_local.v);
}

TEST_F(Packages, LookupsAskTheOpenPackageBeforeTheList) {
  CKVMDDataVMP& vmp = Start();
  CKVDBID id = InstallDemo(vmp);
  // A list command or a progress save holds the list's lock: the open
  // package still answers, at once.
  CKVDCUserdat& list = config_.m_userdat;
  ASSERT_EQ(1, list.m_mutex.Lock());
  int has = -1;
  bool read = false;
  std::thread data([&] {
    has = vmp.HasOfflineUnit(id.m_cLevel, id.m_rcBound, 1);
    read = vmp.ReadOfflineUnit(id.m_cLevel, id.m_rcBound, 1) != nullptr;
  });
  data.join();
  list.m_mutex.Unlock();
  EXPECT_EQ(1, has);
  EXPECT_TRUE(read);
  // Only lookups of kind 1 are answered.
  EXPECT_EQ(0, vmp.HasOfflineUnit(id.m_cLevel, id.m_rcBound, 0));
  EXPECT_FALSE(vmp.ReadOfflineUnit(id.m_cLevel, id.m_rcBound, 2));
}

// The data thread reads units of an installed package while another one
// downloads (progress saves of the list), an import installs a third and
// the main thread lists the cities: every read waits for its locks and
// finds its unit.
TEST_F(Packages, ReadsOfAnInstalledPackageWaitForImportsAndDownloads) {
  module_->putCity(132, {Text(SimplePackage(132, 1, 300000)), 1});
  CKVMDDataVMP& vmp = Start();
  InstallDemo(vmp);
  vmp.m_nProgressInterval = 0;
  std::vector<CKVDBID> ids = DemoViewUnits(4);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, misses{0};
  std::thread data([&] {
    while (!done)
      for (auto& id : ids) ++(vmp.ReadOfflineUnit(id.m_cLevel, id.m_rcBound, 1) ? reads : misses);
  });
  for (int round = 0; round < 12; ++round) {
    Cmd(202, 132);
    WriteAll(imp_ / "a.dat_svc", SimplePackage(140, static_cast<uint32_t>(round + 1)));
    int32_t mode = 1, removeBad = 0;
    EXPECT_EQ(1, vmp.Command(210, &mode, &removeBad)) << round;
    _kestu_vi::CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&> cities;
    vmp.Command(200, nullptr, &cities);
    RunLoop::main().runFor(2);
    if (round % 4 == 3) Cmd(207, 132);
  }
  Cmd(207, 132);
  ASSERT_TRUE(Eventually([&] { return Idle(); }, 8000));
  done = true;
  data.join();
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(0, misses.load());
  EXPECT_EQ(4, State(131));
  EXPECT_EQ(4, State(140));
}

// Downloads stream while the main thread queues, pauses, removes and stops
// cities and the data thread looks units up.
TEST_F(Packages, DownloadsPausesAndRemovalsOverlap) {
  module_->putCity(132, {Text(SimplePackage(132, 1, 300000)), 1});
  module_->putCity(140, {Text(SimplePackage(140, 1, 300000)), 1});
  CKVMDDataVMP& vmp = Start();
  std::atomic<bool> done{false};
  std::thread lookups([&] {
    std::vector<CKVDBID> ids = DemoViewUnits(4);
    while (!done)
      for (auto& id : ids) set_->IsUnitReady(&id, 1, 0);
  });
  for (int round = 0; round < 25; ++round) {
    Cmd(202, round % 2 ? 130 : 140);
    RunLoop::main().runFor(2);
    Cmd(206, 132);
    Cmd(204, 132);
    if (round % 3 == 0) Cmd(207, 140);
    if (round % 5 == 0) {
      vmp.Command(211, nullptr, nullptr);
      vmp.Command(212, nullptr, nullptr);
    }
    if (round % 7 == 0) {
      Cmd(214, 0);
      Cmd(213, 0);
    }
    RunLoop::main().runFor(1);
  }
  vmp.Command(209, nullptr, nullptr);
  ASSERT_TRUE(Eventually([&] { return Idle(); }, 8000));
  done = true;
  lookups.join();
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(SavedIds().empty());
  for (auto& f : fs::directory_iterator(vmp_.path()))
    EXPECT_EQ(std::string::npos, f.path().filename().string().find(".dat")) << f.path();
}

}  // namespace
}  // namespace fqtest
