// Unzipping a 50 MB city package into a folder (names checked, checksums
// and sizes verified, files written) against inflating the same entries
// into memory with zlib alone, on tmpfs when there is one. Counter
// "unzip_per_inflate": the ratio of the two times.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "bench/temp_folder.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"
#include "tests/map/engine/app/map/core/offline/zip_builder.h"

namespace {

_kestu_vi::CVString Cv(const std::string& s) {
  return _kestu_vi::CVCMMap::Utf8ToUnicode(s.c_str(), static_cast<int>(s.size()));
}

// Every entry's raw deflate stream inflated into one buffer.
size_t InflateAll(const std::string& archive, std::vector<unsigned char>& out) {
  unzFile z = unzOpen64(archive.c_str());
  size_t total = 0;
  std::vector<unsigned char> packed;
  for (int r = unzGoToFirstFile(z); r == UNZ_OK; r = unzGoToNextFile(z)) {
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    int method = 0, level = 0;
    unzOpenCurrentFile2(z, &method, &level, 1);
    packed.resize(info.compressed_size);
    unzReadCurrentFile(z, packed.data(), static_cast<unsigned>(packed.size()));
    unzCloseCurrentFile(z);
    out.resize(info.uncompressed_size);
    z_stream s{};
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = packed.data();
    s.avail_in = static_cast<uInt>(packed.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    inflate(&s, Z_FINISH);
    total += s.total_out;
    inflateEnd(&s);
  }
  unzClose(z);
  return total;
}

void BM_ImportPackage(benchmark::State& state) {
  const fqbench::TempFolder folder("fq-offline-bench", fqbench::TempFolder::Where::kMemory);
  const std::string dir = folder.slashed();
  const std::string archive = dir + "city.zip";
  std::vector<fqtest::ZipItem> entries;
  for (int i = 0; i < 5; ++i) {
    // Half patterned, half repeated: compresses as map data roughly does.
    std::string bytes = fqtest::CityBytes(5 * 1000 * 1000, static_cast<uint32_t>(i + 1));
    bytes += std::string(5 * 1000 * 1000, static_cast<char>('a' + i));
    entries.emplace_back("KestuMap/vmp/h/city" + std::to_string(i) + ".dat_svc", std::move(bytes));
  }
  if (!fqtest::WriteZip(archive, entries)) std::abort();
  const std::string into = dir + "out/";
  std::vector<unsigned char> memory;
  fqbench::Alternate(
      state, "unzip_per_inflate",
      [&] {
        if (!UnzipToFolder(Cv(archive), Cv(into), "KestuMap/vmp/h/")) std::abort();
      },
      [&] { benchmark::DoNotOptimize(InflateAll(archive, memory)); });
}
BENCHMARK(BM_ImportPackage)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
