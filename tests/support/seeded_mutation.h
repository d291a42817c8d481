// Seeded mutation of fuzz seeds (texts or byte strings) and loops bounded in
// time, for the fuzz tests that run under AddressSanitizer.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fqtest {

// Calls f in rounds of `round` calls until `ms` milliseconds have passed.
template <class F>
void ForAWhile(int ms, int round, F f) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end)
    for (int i = 0; i < round; ++i) f();
}

// What one call of Mutate may do to a seed: the edits allowed (an or of
// Edit), how many a call makes at most, and their sizes and bytes.
struct Mutation {
  enum Edit : unsigned {
    kReplace = 1,    // a byte replaced by one of `alphabet`
    kInsert = 2,     // one of `alphabet` inserted
    kErase = 4,      // 1 to maxErase bytes erased
    kRepeat = 8,     // the 0 to maxRepeat bytes from there inserted again
    kFlip = 16,      // one bit flipped
    kPatchU32 = 32,  // a little-endian 32-bit value written: mostly a small length, at times any
    kCut = 64,       // the rest cut off
    kText = 128,     // `text` inserted
    kReplaceAny = 256,  // a byte replaced by any byte
  };
  constexpr Mutation(unsigned edits, int maxEdits, size_t maxErase, std::string_view alphabet = {},
                     size_t maxRepeat = 16, std::string_view text = {})
      : edits(edits), maxEdits(maxEdits), maxErase(maxErase), maxRepeat(maxRepeat), alphabet(alphabet), text(text) {}

  unsigned edits;
  int maxEdits;       // 1 to maxEdits edits a call
  size_t maxErase;
  size_t maxRepeat;
  std::string_view alphabet;  // empty: any byte
  std::string_view text;
};

// The seed with 1 to maxEdits of the allowed edits made at random places.
template <class Seq>
Seq Mutate(Seq s, std::mt19937& rng, const Mutation& m) {
  using T = typename Seq::value_type;
  unsigned kinds[9];
  int count = 0;
  for (unsigned bit = 1; bit <= Mutation::kReplaceAny; bit <<= 1)
    if (m.edits & bit) kinds[count++] = bit;
  if (count == 0) return s;
  auto pick = [&] {
    return static_cast<T>(m.alphabet.empty() ? static_cast<char>(rng()) : m.alphabet[rng() % m.alphabet.size()]);
  };
  const int edits = 1 + static_cast<int>(rng() % static_cast<unsigned>(std::max(1, m.maxEdits)));
  for (int e = 0; e < edits; ++e) {
    const size_t at = s.empty() ? 0 : rng() % s.size();
    const auto here = s.begin() + static_cast<std::ptrdiff_t>(at);
    switch (kinds[rng() % static_cast<unsigned>(count)]) {
      case Mutation::kReplace:
        if (!s.empty()) s[at] = pick();
        break;
      case Mutation::kInsert:
        s.insert(here, pick());
        break;
      case Mutation::kErase:
        if (!s.empty()) s.erase(here, s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), at + 1 + rng() % m.maxErase)));
        break;
      case Mutation::kRepeat: {
        Seq part(here, s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), at + rng() % (m.maxRepeat + 1))));
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), part.begin(), part.end());
        break;
      }
      case Mutation::kFlip:
        if (!s.empty()) s[at] = static_cast<T>(static_cast<uint8_t>(s[at]) ^ (1u << (rng() % 8)));
        break;
      case Mutation::kPatchU32:
        if (s.size() >= at + 4) {
          uint32_t v = static_cast<uint32_t>(rng() % 3 ? rng() % (s.size() + 64) : rng());
          for (size_t i = 0; i < 4; ++i) s[at + i] = static_cast<T>(static_cast<uint8_t>(v >> (8 * i)));
        }
        break;
      case Mutation::kCut:
        s.resize(at);
        break;
      case Mutation::kReplaceAny:
        if (!s.empty()) s[at] = static_cast<T>(static_cast<char>(rng()));
        break;
      default:
        s.insert(here, m.text.begin(), m.text.end());
        break;
    }
  }
  return s;
}

inline std::string Mutate(const char* seed, std::mt19937& rng, const Mutation& m) {
  return Mutate(std::string(seed), rng, m);
}

#ifdef FQ_SOURCE_ROOT
// The files of a corpus folder (tests/fuzz/corpus/<name> of the repository),
// in the order of their contents.
inline std::vector<std::string> CorpusSeeds(const std::string& name) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::string(FQ_SOURCE_ROOT) + "/tests/fuzz/corpus/" + name, ec)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  std::sort(out.begin(), out.end());
  return out;
}
#endif

}  // namespace fqtest
