// Conversion of 10 MB of Chinese text (UTF-8 and code page 936 to UTF-16)
// against ICU, and bundle JSON parse and write of a 1 MB search answer
// against nlohmann-json, with runs that alternate the two and report their
// time ratio ("bundle_per_nlohmann").
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using namespace _kestu_vi;

namespace {

// About `bytes` of UTF-8: Chinese place names with digits and ASCII.
const std::string& ChineseUtf8(size_t bytes) {
  // The text is built by the first call and shared by later ones, so the size passed first decides
  // its length. The callers here pass the same kTextBytes, which gives the engine and ICU
  // identical input.
  static std::string text;
  if (text.empty()) {
    const char* words[] = {"北京市", "海淀区", "中关村大街", "27号", "地铁站", "餐厅", "酒店", " ", "、",
                           "上海市浦东新区", "世纪大道", "100号", "公交站", "停车场", "银行", "，"};
    // The 16 words repeat in order and are added whole, so no UTF-8 sequence is cut. The longest
    // word is 7 characters of 3 bytes, so the text passes the requested size by at most 20 bytes.
    size_t i = 0;
    while (text.size() < bytes) text += words[i++ % (sizeof words / sizeof *words)];
  }
  return text;
}

// Makes the input of the code page 936 runs from the UTF-8 text. The copy takes size - 1 bytes,
// leaving out the last byte that the conversion counted.
std::string ToCodePage0(const std::string& utf8) {
  int size = 0;
  char* cp0 = CVCMMap::Utf8ToCodePage0(utf8.data(), static_cast<int>(utf8.size()), &size);
  std::string out(cp0, static_cast<size_t>(size - 1));
  // The buffer goes back through the class's own release function, and only after its bytes have
  // been copied into `out`.
  CVCMMap::FreeCodePage0(cp0);
  return out;
}

constexpr size_t kTextBytes = 10 << 20;

void BM_Utf8ToUtf16_Engine(benchmark::State& state) {
  const std::string& in = ChineseUtf8(kTextBytes);
  // One unit per input byte is enough: a 3-byte Chinese character gives one UTF-16 unit, a 4-byte
  // sequence gives two and an ASCII byte gives one. The extra unit leaves room for a terminator.
  std::vector<unsigned short> out(in.size() + 1);
  // Called ahead of the loop so that its cost stays out of the measured time.
  CVCMMap::LoadTables();
  for (auto _ : state) {
    // 65001 is the Windows code page number of UTF-8.
    int n = CVCMMap::MultiByteToWideChar(65001, in.data(), static_cast<int>(in.size()), out.data(),
                                         static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  // Throughput counts input bytes, not the UTF-16 written. The code page runs count their own
  // shorter input, where a Chinese character takes 2 bytes instead of 3, so their rates don't
  // compare directly with the UTF-8 ones.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Utf8ToUtf16_Icu(benchmark::State& state) {
  const std::string& in = ChineseUtf8(kTextBytes);
  std::vector<UChar> out(in.size() + 1);
  for (auto _ : state) {
    // ICU functions return at once when handed a failing status, so each pass needs a fresh one; a
    // leftover error would turn the following passes into empty calls.
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, in.data(), static_cast<int32_t>(in.size()), &err);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Utf8ToUtf16_EnginePerIcu(benchmark::State& state) {
  const std::string& in = ChineseUtf8(kTextBytes);
  std::vector<unsigned short> out(in.size() + 1);
  std::vector<UChar> icuOut(in.size() + 1);
  CVCMMap::LoadTables();
  // The engine's work is passed first and the reference second, in the order of the names in the
  // counter. The other alternating runs below do the same.
  fqbench::Alternate(
      state, "engine_per_icu",
      [&] {
        int n = CVCMMap::MultiByteToWideChar(65001, in.data(), static_cast<int>(in.size()), out.data(),
                                             static_cast<int>(out.size()));
        benchmark::DoNotOptimize(n);
      },
      [&] {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = 0;
        u_strFromUTF8(icuOut.data(), static_cast<int32_t>(icuOut.size()), &n, in.data(),
                      static_cast<int32_t>(in.size()), &err);
        benchmark::DoNotOptimize(n);
      });
}

void BM_Cp936ToUtf16_Engine(benchmark::State& state) {
  // The library may call a benchmark function several times while it settles the iteration count;
  // the static keeps the conversion to a single run.
  static const std::string in = ToCodePage0(ChineseUtf8(kTextBytes));
  std::vector<unsigned short> out(in.size() + 1);
  for (auto _ : state) {
    int n = CVCMMap::MultiByteToWideChar(0, in.data(), static_cast<int>(in.size()), out.data(),
                                         static_cast<int>(out.size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_Cp936ToUtf16_Icu(benchmark::State& state) {
  static const std::string in = ToCodePage0(ChineseUtf8(kTextBytes));
  std::vector<UChar> out(in.size() + 1);
  UErrorCode err = U_ZERO_ERROR;
  // Opening a converter is set-up work, so one converter serves all passes and is closed after the
  // loop.
  UConverter* cnv = ucnv_open("windows-936", &err);
  for (auto _ : state) {
    err = U_ZERO_ERROR;
    // Returns the converter to its initial state, so nothing from the previous pass carries over.
    ucnv_resetToUnicode(cnv);
    int32_t n = ucnv_toUChars(cnv, out.data(), static_cast<int32_t>(out.size()), in.data(),
                              static_cast<int32_t>(in.size()), &err);
    benchmark::DoNotOptimize(n);
  }
  ucnv_close(cnv);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// A point-of-interest search answer of about 1 MB.
const std::string& SearchAnswer() {
  static std::string text;
  if (text.empty()) {
    nlohmann::json content = nlohmann::json::array();
    // `text` changes only after every 200th entry, so the size test can end the loop only at a
    // batch boundary, and the result passes 1 MB by up to one batch. The bound on i caps the loop
    // regardless of size.
    for (int i = 0; text.size() < (1u << 20) && i < 100000; ++i) {
      // nlohmann-json turns a list of string-keyed pairs into an object and other lists into
      // arrays, so "tags" becomes an array of three strings and "detail" an object. For i = 450
      // the address number is 150, the phone ends in 1450, "comments" is 450 and "open" is true.
      nlohmann::json poi = {
          {"name", "北京市海淀区中关村餐厅" + std::to_string(i)},
          {"addr", "海淀区中关村大街" + std::to_string(i % 300) + "号"},
          {"uid", "a1b2c3d4e5f6" + std::to_string(i)},
          {"x", 12958000.25 + i},
          {"y", 4825000.5 + i},
          {"tel", "(010)6275" + std::to_string(1000 + i % 9000)},
          {"type", 1},
          {"open", i % 2 == 0},
          {"tags", {"美食", "中餐", "火锅"}},
          {"detail", {{"price", 85.5}, {"rating", 4.5}, {"comments", i % 500}}},
      };
      content.push_back(poi);
      if (i % 200 == 199) {
        nlohmann::json answer = {{"result", {{"type", 11}, {"error", 0}, {"total", content.size()}}}, {"content", content}};
        // Each batch replaces the text with a complete document of all entries so far, so it is
        // whole JSON wherever the loop stops.
        text = answer.dump();
      }
    }
  }
  return text;
}

void BM_JsonParse_Bundle(benchmark::State& state) {
  const std::string& utf8 = SearchAnswer();
  // The bundle reads UTF-16, so the text is converted before timing starts. nlohmann-json parses
  // the UTF-8 bytes directly, and neither time includes a conversion made beforehand.
  CVString json = CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size()));
  for (auto _ : state) {
    // The bundle is created and destroyed inside the loop, so freeing the parsed tree is part of
    // the time, as it is for the nlohmann-json value.
    CVBundle b;
    benchmark::DoNotOptimize(b.InitWithString(json));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_JsonParse_Nlohmann(benchmark::State& state) {
  const std::string& utf8 = SearchAnswer();
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(utf8);
    benchmark::DoNotOptimize(j.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_JsonWrite_Bundle(benchmark::State& state) {
  const std::string& utf8 = SearchAnswer();
  CVBundle b;
  b.InitWithString(CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size())));
  for (auto _ : state) {
    CVString out;
    b.SerializeToString(out);
    benchmark::DoNotOptimize(out.GetLength());
  }
  // The rate is based on the UTF-8 size of the source answer, not on the length written, which
  // keeps the two writers on one scale.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_JsonWrite_Nlohmann(benchmark::State& state) {
  nlohmann::json j = nlohmann::json::parse(SearchAnswer());
  for (auto _ : state) {
    std::string out = j.dump();
    benchmark::DoNotOptimize(out.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * SearchAnswer().size()));
}

void BM_JsonParse_BundlePerNlohmann(benchmark::State& state) {
  const std::string& utf8 = SearchAnswer();
  CVString json = CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size()));
  fqbench::Alternate(
      state, "bundle_per_nlohmann",
      [&] {
        CVBundle b;
        benchmark::DoNotOptimize(b.InitWithString(json));
      },
      [&] {
        nlohmann::json j = nlohmann::json::parse(utf8);
        benchmark::DoNotOptimize(j.size());
      });
}

void BM_JsonWrite_BundlePerNlohmann(benchmark::State& state) {
  const std::string& utf8 = SearchAnswer();
  CVBundle b;
  b.InitWithString(CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size())));
  nlohmann::json j = nlohmann::json::parse(utf8);
  fqbench::Alternate(
      state, "bundle_per_nlohmann",
      [&] {
        CVString out;
        b.SerializeToString(out);
        benchmark::DoNotOptimize(out.GetLength());
      },
      [&] {
        std::string out = j.dump();
        benchmark::DoNotOptimize(out.size());
      });
}

}  // namespace

BENCHMARK(BM_Utf8ToUtf16_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_Icu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Utf8ToUtf16_EnginePerIcu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp936ToUtf16_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp936ToUtf16_Icu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_Bundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_Bundle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse_BundlePerNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonWrite_BundlePerNlohmann)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
