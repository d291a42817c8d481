// Offline city archives placed in Documents: the entry listing and the unzip
// of any bytes into a folder. Nothing may be written beside that folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"
#include "tests/fuzz/fuzz_home.h"

namespace {
_kestu_vi::CVString Cv(const std::string& s) {
  return _kestu_vi::CVCMMap::Utf8ToUnicode(s.c_str(), static_cast<int>(s.size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzHome();
  const std::string base = platform::foundation::Sandbox::documentsDir() + "fuzz/";
  const std::string inside = base + "in/";
  std::filesystem::create_directories(inside);
  const std::string archive = base + "a.zip";
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<LocalMapZipEntry> entries;
  ListZipEntries(archive, &entries);
  UnzipToFolder(Cv(archive), Cv(inside), "KestuMap/vmp/h/");
  for (const auto& e : std::filesystem::directory_iterator(base))
    if (e.path() != archive && e.path() != std::filesystem::path(inside).parent_path()) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(inside, ec);
  return 0;
}
