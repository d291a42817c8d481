// Offline packages on real folders with the peer's map data module: a city
// directory of a province (130: the demo city 131 and city 132) and a city
// 140, package files with their digests, and the package manager's engine
// messages in order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/config/VDCFile.h"
#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {

// Messages 65289 other than new units, as (wparam, lparam), in order.
class PackageMessages : public _kestu_vi::CVMsgObserver {
 public:
  PackageMessages() { _kestu_vi::CVMsg::AttachMsgObserver(kVMsgNewData, this); }
  ~PackageMessages() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  int Update(void*, unsigned, unsigned w, unsigned l) override {
    if (w != 11) list.emplace_back(static_cast<int>(w), static_cast<int>(l));
    return 0;
  }
  int Count(int w) const {
    int n = 0;
    for (auto& m : list) n += m.first == w;
    return n;
  }
  bool Has(int w, int l) const {
    for (auto& m : list)
      if (m.first == w && m.second == l) return true;
    return false;
  }
  std::vector<std::pair<int, int>> list;
};


// A package file: the header (digest, id, format 1000, version, bound)
// and `size` bytes in all.
inline Bytes SimplePackage(uint32_t id, uint32_t version, size_t size = 9000) {
  Bytes f(size, 0);
  PutU32(f, 52, id);
  PutU32(f, 56, 1000);
  PutU32(f, 60, version);
  int32_t l = DemoLeft() + 16 * kDemoSide * static_cast<int32_t>(id - 130), b = DemoBottom();
  PutU32(f, 96, static_cast<uint32_t>(l));
  PutU32(f, 100, static_cast<uint32_t>(b));
  PutU32(f, 104, static_cast<uint32_t>(l + 16 * kDemoSide));
  PutU32(f, 108, static_cast<uint32_t>(b + 16 * kDemoSide));
  for (size_t i = 256; i < size; ++i) f[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  std::string d = Md5Hex(f.data() + 32, f.size() - 32);
  std::copy(d.begin(), d.end(), f.begin());
  return f;
}

inline std::string DirectoryCity(int id, const std::string& p, int size, int cl, const std::string& children = "") {
  int32_t l = DemoLeft() + 16 * kDemoSide * (id == 131 ? 0 : id - 130), b = DemoBottom();
  return "{\"i\":" + std::to_string(id) + ",\"n\":\"" + p + "\",\"p\":\"" + p + "\",\"h\":\"h\",\"l\":12,\"x\":" +
         std::to_string(l + 1000) + ",\"y\":" + std::to_string(b + 1000) + ",\"v\":1,\"s\":" + std::to_string(size) +
         ",\"bl\":" + std::to_string(l) + ",\"bt\":" + std::to_string(b + 16 * kDemoSide) +
         ",\"br\":" + std::to_string(l + 16 * kDemoSide) + ",\"bb\":" + std::to_string(b) +
         ",\"its\":0,\"dom\":0,\"cl\":" + std::to_string(cl) + children + "}";
}

class PackageEnv : public VectorEnv {
 protected:
  void SetUp() override {
    VectorEnv::SetUp();
    std::string cities = DirectoryCity(130, "sheng", 0, 1,
                                       ",\"c\":[" + DirectoryCity(131, "demo", 8192, 2) + "," +
                                           DirectoryCity(132, "other", 9000, 2) + "]") +
                         "," + DirectoryCity(140, "third", 9000, 2);
    WriteText(cfg_ / "DVDirectory.cfg", "{\"fver\":1,\"dver\":1,\"cities\":[" + cities + "]}");
    // Versions a fresh holder has: the check asks for no file.
    module_->setVersion({{"v_dat", 0}, {"v_note", 0}, {"v_msty", 0}, {"v_isty", 0}, {"v_ssty", 0}, {"v_cdx", 0},
                         {"v_hot", 0}, {"v_rsc", 0}});
    module_->putCity(132, {Text(SimplePackage(132, 1)), 1});
    module_->putCity(140, {Text(SimplePackage(140, 1)), 1});
  }
  static void WriteText(const std::string& path, const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    WriteAll(path, b);
  }
  // The data set over a loaded configuration holder.
  CKVMDDataVMP& Start() {
    set_.reset();
    EXPECT_EQ(1, config_.Init(cfg_.cv(), sty_.cv(), vmp_.cv(), tmp_.cv()));
    set_ = std::make_unique<CKVMDDataset>();
    EXPECT_EQ(1, set_->Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), imp_.cv(), &config_, &buf_, 16, 16, 2, 2000,
                            -1));
    return set_->m_vmp;
  }
  CKVMDDataVMP& Vmp() { return set_->m_vmp; }
  int Cmd(int code, int32_t in) { return Vmp().Command(code, &in, nullptr); }
  // The record of a city; state -99 when it is not listed.
  CKVDCUserdatRecord Rec(int32_t id) {
    CKVDCUserdatRecord r;
    r.m_local.d = -99;
    Vmp().Command(201, &id, &r);
    return r;
  }
  int State(int32_t id) { return Rec(id).m_local.d; }
  // The downloaded-city list as saved.
  std::vector<int> SavedIds() {
    CKVDCUserdat list;
    list.Load(vmp_.cv(), cfg_.cv());
    std::vector<int> ids;
    for (int i = 0; i < list.m_arrRecords.GetSize(); ++i) ids.push_back(list.m_arrRecords[i].m_local.i);
    return ids;
  }
  int QueuedPackages() { return Vmp().m_missions.CountKind(8); }
  std::vector<fqtest::RecordedRequest> Requests(const std::string& qt) {
    std::vector<fqtest::RecordedRequest> out;
    for (auto& r : peer_->requests("MAP_DATA_HOST"))
      if (r.queryParam("qt") == qt) out.push_back(r);
    return out;
  }
  bool Idle() {
    _kestu_vi::CVMutexLock guard(Vmp().m_mutexMission);
    return !Vmp().m_curMission.IsValid();
  }

  TempFolder sty_, imp_;
};

}  // namespace fqtest
