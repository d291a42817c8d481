// What the kit core would register for the vector data (storage, HTTP pool,
// engine messages, a stand-in map settings component for "flaxsave"), the
// local peer's map data module on its own port, temporary folders and units
// written by the unit builder.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/storage/VDataStorage.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataset.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"
#include "tests/support/map_data_files.h"
#include "tests/support/map_unit_builder.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/peer.h"

namespace fqtest {

using namespace _kestu_framework;
using _kestu_vi::CVString;
using platform::foundation::RunLoop;

// The map settings stand-in: integers by key, shared by every instance.
class FakeSysConfig : public IVMapSysConfigInterface {
 public:
  static std::mutex& Lock() {
    static std::mutex m;
    return m;
  }
  static std::map<std::string, unsigned>& Values() {
    static std::map<std::string, unsigned> v;
    return v;
  }
  unsigned int QueryInterface(const CVString& name, void** out) override {
    if (name != CVString(KESTU_MAP_SYSCONFIG_ENGINE)) return VI_E_NOINTERFACE;
    AddRef();
    *out = this;
    return 0;
  }
  int AddRef() override { return VComAddRef(ref_); }
  int Release() override { return VComRelease(this, ref_); }
  int GetInt(const CVString& key, int& value) override {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Values().find(U8(key));
    if (it == Values().end()) return 0;
    value = static_cast<int>(it->second);
    return 1;
  }
  int SetUInt(const CVString& key, unsigned value) override {
    std::lock_guard<std::mutex> g(Lock());
    Values()[U8(key)] = value;
    return 1;
  }
  static unsigned Get(const std::string& key) {
    std::lock_guard<std::mutex> g(Lock());
    return Values()[key];
  }
  static void Set(const std::string& key, unsigned v) {
    std::lock_guard<std::mutex> g(Lock());
    Values()[key] = v;
  }
  static unsigned int Create(const CVString& name, void** out) {
    return VComCreate<FakeSysConfig>(name, KESTU_MAP_SYSCONFIG_ENGINE, out);
  }

 private:
  CVComRefCount ref_;
};

// Counts engine messages 65289 by (wparam, lparam).
class NewDataWatch : public _kestu_vi::CVMsgObserver {
 public:
  NewDataWatch() { _kestu_vi::CVMsg::AttachMsgObserver(kVMsgNewData, this); }
  ~NewDataWatch() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  int Update(void*, unsigned, unsigned w, unsigned l) override {
    if (w == 11 && l == 1) ++units;
    return 0;
  }
  int units = 0;
};

inline void RegisterKitParts() {
  _kestu_vi::CVComRegistry::Init();
  _kestu_vi::CVMsg::InitMsg();
  _kestu_vi::CVHttpClient::GlobalInit();
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_SYSCONFIG_INSTANCE), FakeSysConfig::Create);
}

// A small unit: one line layer with `lines` lines of two points.
inline Bytes DemoUnit(int lines = 1, uint16_t seed = 1) {
  MapUnitBuilder b;
  int layer = b.AddLayer(4);
  b.AddSet(layer, 11);
  for (int i = 0; i < lines; ++i)
    b.AddRecord(layer, 0,
                LineRecord(0xFF, {{static_cast<uint16_t>(seed + i), 2}, {static_cast<uint16_t>(seed + 40 + i), 50}}));
  return b.Build();
}

// Unit identities of a view: row 1 (level 14) units from the world's lower
// left corner, count of them in one row.
inline std::vector<CKVDBID> ViewUnits(int count, int level = 14) {
  _kestu_vi::CVArray<CKVDBID> out;
  int side = 8192;
  _kestu_vi::CVRect r(kVWorldLeft + side * 100, kVWorldBottom + side * 201, kVWorldLeft + side * (100 + count),
                      kVWorldBottom + side * 200);
  EnumVectorUnits(level, &r, out, 0, 0, 0, nullptr);
  std::vector<CKVDBID> ids;
  for (int i = 0; i < out.GetSize(); ++i) ids.push_back(out[i]);
  return ids;
}

// The demo city's package of the peer (tools/peer/data/mapdata/demo.dat):
// the lower left corner of the 16 x 16 units of 8192 it covers, and count
// level-14 units in a row from the middle of its town.
constexpr int kDemoSide = 8192;
inline int32_t DemoCorner(size_t at) {
  static const Bytes demo = ReadAll(fqpeer::Peer::repositoryDataDir() + "/mapdata/demo.dat");
  if (demo.size() < 112) return 0;
  return static_cast<int32_t>(demo[at] | demo[at + 1] << 8 | demo[at + 2] << 16 | static_cast<uint32_t>(demo[at + 3]) << 24);
}
inline int32_t DemoLeft() { return DemoCorner(96); }
inline int32_t DemoBottom() { return DemoCorner(100); }
inline std::vector<CKVDBID> DemoViewUnits(int count) {
  _kestu_vi::CVArray<CKVDBID> out;
  const int32_t l = DemoLeft() + 7 * kDemoSide, b = DemoBottom() + 8 * kDemoSide;
  _kestu_vi::CVRect r(l, b + kDemoSide, l + kDemoSide * count, b);
  EnumVectorUnits(14, &r, out, 0, 0, 0, nullptr);
  std::vector<CKVDBID> ids;
  for (int i = 0; i < out.GetSize(); ++i) ids.push_back(out[i]);
  return ids;
}

inline std::string ServerKey(const CKVDBID& id) {
  CVString k;
  id.GetUnitName(k);
  return U8(k);
}

// A data set on temporary folders with the peer on its own port.
class VectorEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKitParts();
    fqpeer::Options o;
    peer_ = std::make_unique<fqpeer::Peer>(o, false);
    peer_->add(std::make_shared<fqpeer::MapDataModule>());
    ASSERT_TRUE(peer_->start());
    module_ = peer_->module<fqpeer::MapDataModule>("mapdata");
    // The version check of every data set fails unless a test lets it
    // through, so that it changes no version of these tests.
    fqpeer::Fault noVersions;
    noVersions.apply = [this](const fqpeer::Request& r, fqtest::Reply reply) {
      if (r.paramOr("qt") != "vVer" || versionChecks_) return reply;
      return fqtest::Reply::json("{\"result\":{\"error\":1}}").withRanges();
    };
    peer_->fault("MAP_DATA_HOST", "*", noVersions);
    platform::foundation::Settings::override("MAP_DATA_HOST",
                                             platform::foundation::Value(peer_->baseURL("MAP_DATA_HOST")));
    config_.m_version.m_local.d = 7;
  }
  void TearDown() override {
    set_.reset();
    RunLoop::main().runUntilIdle();  // messages of this test stay with it
    platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
  }
  CKVMDDataset& Set(int capacity = 64) {
    if (!set_) {
      size_t checks = VersionChecks();
      set_ = std::make_unique<CKVMDDataset>();
      EXPECT_EQ(1, set_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), import_.cv(), &config_, &buf_, capacity,
                              capacity, 2, 2000, -1));
      // The version check of the start has its answer chosen before a test
      // adds its faults.
      EXPECT_TRUE(Eventually([&] { return VersionChecks() > checks; }));
    }
    return *set_;
  }
  size_t VersionChecks() {
    size_t n = 0;
    for (auto& r : peer_->requests("MAP_DATA_HOST")) n += r.queryParam("qt") == "vVer";
    return n;
  }
  void Restart() {
    set_.reset();
    Set();
  }
  // Runs the main loop until the data set has no batch awaited and n
  // unit messages came.
  bool WaitUnits(NewDataWatch& w, int n, int ms = 8000) {
    return RunLoop::main().runUntil([&] { return w.units >= n; }, ms);
  }
  // Runs the main loop in short turns until pred holds (for states that
  // post nothing to the main thread).
  template <class P>
  bool Eventually(P pred, int ms = 8000) {
    for (int waited = 0; waited < ms; waited += 5) {
      if (pred()) return true;
      RunLoop::main().runFor(5);
    }
    return pred();
  }
  std::string UnitKey(const CKVDBID& id) { return ServerKey(id); }
  void Serve(const CKVDBID& id, const Bytes& unit, uint32_t version = 7, bool packed = true) {
    fqpeer::MapDataModule::Unit u;
    u.bytes.assign(unit.begin(), unit.end());
    u.version = version;
    u.packed = packed;
    module_->putUnit(ServerKey(id), u);
  }
  // The unit requests, each URL once (ranged blocks and the HTTP client's
  // own retries go out again with the same URL).
  std::vector<fqtest::RecordedRequest> UnitRequests() {
    std::vector<fqtest::RecordedRequest> out;
    std::set<std::string> seen;
    for (auto& r : peer_->requests("MAP_DATA_HOST"))
      if (r.queryParam("qt") == "vUnit" && seen.insert(r.target).second) out.push_back(r);
    return out;
  }

  std::atomic<bool> versionChecks_{false};
  TempFolder cfg_, vmp_, tmp_, past_, import_;
  CKVDCConfig config_;
  _kestu_vi::CVMemBuffer buf_;
  std::unique_ptr<fqpeer::Peer> peer_;
  std::shared_ptr<fqpeer::MapDataModule> module_;
  std::unique_ptr<CKVMDDataset> set_;
};

}  // namespace fqtest
