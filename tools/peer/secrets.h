// Where the peer's secret values come from: session tokens, states, codes,
// tickets, access tokens, session keys and secrets. By default the system's
// cryptographic random source (OpenSSL's RAND_bytes): nothing a client saw
// tells anything about the next value. A test that names a seed
// (Options::seedForTesting) gets a seeded stream instead, the same values on
// every run; no other caller can ask for one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace fqpeer {

class Secrets {
 public:
  // The system's random source.
  static std::shared_ptr<Secrets> system();
  // A seeded stream, for tests only.
  static std::shared_ptr<Secrets> seededForTesting(uint64_t seed);

  // `bytes` random bytes as 2 x bytes lower-case hexadecimal digits.
  std::string hex(size_t bytes = 16);
  // `count` random decimal digits (uniform: no modulo bias).
  std::string digits(size_t count);
  bool seeded() const { return seeded_.has_value(); }

  Secrets(const Secrets&) = delete;
  Secrets& operator=(const Secrets&) = delete;

 private:
  Secrets() = default;
  // Fills `out`; aborts the process when the system source fails (no secret
  // is ever made of anything weaker).
  void fill(unsigned char* out, size_t n);

  std::mutex mu_;                         // guards seeded_
  std::optional<std::mt19937_64> seeded_;  // set for a test's seed only
};

}  // namespace fqpeer
