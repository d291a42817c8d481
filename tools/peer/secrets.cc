/*
 * Turns random bytes from OpenSSL or a seeded generator into hexadecimal or decimal text; both
 * conversions draw through fill, so the source chosen at creation serves every value.
 */
#include "tools/peer/secrets.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fqpeer {

// The constructor is private, so std::make_shared could not reach it.
std::shared_ptr<Secrets> Secrets::system() { return std::shared_ptr<Secrets>(new Secrets()); }

std::shared_ptr<Secrets> Secrets::seededForTesting(uint64_t seed) {
  std::shared_ptr<Secrets> s(new Secrets());
  s->seeded_.emplace(seed);
  return s;
}

void Secrets::fill(unsigned char* out, size_t n) {
  if (seeded_) {
    // Each draw advances the generator, so concurrent callers must take turns.
    std::lock_guard<std::mutex> lock(mu_);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((*seeded_)() & 0xff);
    return;
  }
  while (n > 0) {
    // RAND_bytes takes its length as an int, so a larger request is drawn in pieces.
    const int chunk = n > INT_MAX ? INT_MAX : static_cast<int>(n);
    if (RAND_bytes(out, chunk) != 1) {
      std::fprintf(stderr, "fernquill-peer: the system's random source failed\n");
      std::abort();
    }
    out += chunk;
    n -= static_cast<size_t>(chunk);
  }
}

std::string Secrets::hex(size_t bytes) {
  static const char* digits = "0123456789abcdef";
  std::vector<unsigned char> raw(bytes);
  fill(raw.data(), raw.size());
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char c : raw) {
    // High half first: byte 0xa7 becomes "a7".
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Secrets::digits(size_t count) {
  std::string out;
  out.reserve(count);
  while (out.size() < count) {
    unsigned char c = 0;
    fill(&c, 1);
    // 249 gives the digit 9; 250 adds nothing and another byte is drawn.
    if (c >= 250) continue;  // 250 = 25 x 10: the rest would favour low digits
    out += static_cast<char>('0' + c % 10);
  }
  return out;
}

}  // namespace fqpeer
