// One fuzz input for the package manager's handling of downloaded bytes:
// the first byte picks the mission (version answer, city directory, hot
// cities or a package), the second the chunk size; the rest arrives as
// chunks (event 1002) and the end of the answer (1003). The directory and
// hot cities installed from one input are read by the commands after it.
// Shared by the seeded loop and the libFuzzer target; no HTTP client is
// made when no client pool is registered.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/vector/VMDDataVMP.h"

namespace vmpfuzz {

using namespace _kestu_framework;

struct Env {
  std::string root;
  CKVDCConfig config;
  _kestu_vi::CVMemBuffer buf;
  CKVMDDataVMP vmp;

  static _kestu_vi::CVString Folder(const std::string& path) {
    std::filesystem::create_directories(path);
    return _kestu_vi::CVCMMap::Utf8ToUnicode(path.data(), static_cast<int>(path.size()));
  }
  Env() {
    std::string t = (std::filesystem::temp_directory_path() / "fq-fuzz-packages-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    root = t + "/";
    config.Init(Folder(root + "cfg/"), Folder(root + "sty/"), Folder(root + "vmp/"), Folder(root + "tmp/"));
    if (!vmp.Init(Folder(root + "vmp/"), Folder(root + "imp/"), &config, &buf, 4)) std::abort();
    vmp.Command(211, nullptr, nullptr);  // packages are never fetched
  }
};

inline Env& Get() {
  static Env* env = new Env();  // lives to the end of the process
  return *env;
}

inline void One(const uint8_t* data, size_t size) {
  if (size < 2) return;
  static const int kKinds[] = {1, 2, 3, 8};
  static const char* kNames[] = {"DVVersion", "DVDirectory", "DVHotcity", "fuzz"};
  int which = data[0] % 4;
  size_t chunk = 1 + (static_cast<size_t>(data[1]) * 97) % 4096;
  data += 2;
  size -= 2;
  Env& e = Get();
  CKVDBMission m;
  m.m_nKind = kKinds[which];
  m.m_strName = kNames[which];
  m.m_strUrl = "http://127.0.0.1:1/";
  unsigned serial = e.vmp.AdoptMission(m);
  for (size_t at = 0; at < size; at += chunk) {
    size_t n = std::min(chunk, size - at);
    e.vmp.HandleMissionData(1002, data + at, static_cast<unsigned>(n), serial, 206, static_cast<int64_t>(size) + 5000);
  }
  e.vmp.HandleMissionData(1003, nullptr, 0, serial, 200, static_cast<int64_t>(size) + 5000);
  CKVDCRecordList found;
  _kestu_vi::CVString key("a");
  e.vmp.Command(100, &key, &found);
  e.vmp.Command(101, nullptr, &found);
  for (int32_t id : {1, 2, 131}) {
    e.vmp.Command(202, &id, nullptr);
    e.vmp.Command(206, &id, nullptr);
  }
  e.vmp.Command(209, nullptr, nullptr);
  e.vmp.m_missions.Clear();
  e.vmp.Command(211, nullptr, nullptr);
}

}  // namespace vmpfuzz
