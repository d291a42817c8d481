// Map data files: the first byte picks the reader, the rest is the file:
// 0 a block-cache index, 1 its data file, 2 the version answer, 3-8 the
// ".cfg" loaders (directory, hot cities, version, heat map, Wi-Fi list,
// downloaded cities), 9 a style copy, 10 a resource pack copy, 11 a city
// package for the rebuild.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/config/VDCConfig.h"
#include "map/engine/dev/src/app/map/data/storage/GridDataCache.h"

using namespace _kestu_framework;

namespace {

// Made on the first call and kept for the whole process, so later inputs meet the files of earlier
// ones unless their branch clears or overwrites them. The returned path ends in a slash, and
// callers append names directly.
const std::string& Folder() {
  static std::string folder;
  if (folder.empty()) {
    std::string t = (std::filesystem::temp_directory_path() / "fq-fuzz-mapdata-XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    folder = t + "/";
    for (const char* sub : {"cfg", "sty", "vmp", "tmp"}) std::filesystem::create_directories(folder + sub);
  }
  return folder;
}

CVString S(const std::string& s) { return _kestu_vi::CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())); }

// Truncation matters because paths are reused: a short input must not keep the tail of a longer
// earlier one.
void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A small valid pair, rewritten before each block-cache input.
void SeedPair(const std::string& idx, const std::string& dat) {
  // Both files go, so the seed does not open what an earlier input left behind.
  std::filesystem::remove(idx);
  std::filesystem::remove(dat);
  // A local, so it is destroyed before the caller overwrites one of its files.
  CGridDataCache seed;
  seed.Init(S(idx), S(dat), 2, 8, 32 * 2048);
  unsigned char v[3000] = {};
  // Keys k0, k1 and k2 get 1000, 2000 and 3000 bytes; the last uses the whole buffer.
  for (int i = 0; i < 3; ++i) seed.Put(S("k" + std::to_string(i)), v, 1000 * (i + 1), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string& root = Folder();
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  // Every first byte lands on a reader: 14 gives 2, the version answer.
  int pick = data[0] % 12;
  if (pick <= 1) {
    std::string idx = root + "tmp/c.idx", dat = root + "tmp/c.dat";
    SeedPair(idx, dat);
    // Only one file of the pair is replaced, so the input meets a valid partner.
    Write(pick == 0 ? idx : dat, body, n);
    CGridDataCache cache;
    // The same sizes as in the seed, so the untouched file fits this cache's settings.
    if (!cache.Init(S(idx), S(dat), 2, 8, 32 * 2048)) return 0;
    for (int i = 0; i < 3; ++i) {
      int len = 0;
      // The caller owns the block that is returned and frees it here.
      if (void* p = cache.Get(S("k" + std::to_string(i)), &len)) _kestu_vi::CVMem::Deallocate(p);
    }
    unsigned char v[2500] = {};
    cache.Put(S("n"), v, 2500, 1);
    cache.Remove(S("k1"), 1);
    return 0;
  }
  if (pick == 2) {
    CKVDCVersion v;
    _kestu_vi::CVArray<CKVDCUserdatElement, CKVDCUserdatElement&> extend;
    v.ParseServerAnswer(reinterpret_cast<const char*>(body), static_cast<int>(n), extend);
    return 0;
  }
  if (pick <= 8) {
    static const char* const files[] = {"cfg/DVDirectory.cfg", "cfg/DVHotcity.cfg", "cfg/DVVersion.cfg",
                                        "cfg/DVHotMap.cfg",    "vmp/DVWifilog.cfg", "vmp/DVUserdat.cfg"};
    // One Init is given all the folders, so the other five files are removed too; otherwise a file
    // from an earlier input could be loaded beside this one.
    for (const char* f : files) std::filesystem::remove(root + f);
    // Picks 3 to 8 map to entries 0 to 5: pick 5 writes cfg/DVVersion.cfg.
    Write(root + files[pick - 3], body, n);
    CKVDCConfig c;
    c.Init(S(root + "cfg/"), S(root + "sty/"), S(root + "vmp/"), S(root + "tmp/"));
    c.m_directory.SearchByName(S("b"));
    return 0;
  }
  if (pick == 9) {
    Write(root + "sty/mapstyle.sty_svc", body, n);
    CKVDCMapStyle style;
    style.SetFolder(S(root + "sty/"));
    style.UpdateFromServer();
    return 0;
  }
  if (pick == 10) {
    Write(root + "sty/ResPack.rs_svc", body, n);
    CKVDCResPack pack;
    pack.SetFolder(S(root + "sty/"));
    pack.VerifyServerCopy();
    return 0;
  }
  // Only pick 11 gets here. The list's folder is set directly, and the package is written there
  // before the rebuild.
  Write(root + "vmp/x.dat", body, n);
  CKVDCUserdat list;
  list.m_strFolder = S(root + "vmp/");
  list.Rebuild(S(root + "cfg/"));
  return 0;
}
