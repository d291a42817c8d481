/*
 * Computes MD5 digests from 64-byte blocks. DigestHex drives the rest: Init sets the starting
 * state, Update feeds bytes and runs Transform on full blocks, and Final pads, appends the bit
 * count and writes out the state. The context carries the state, the bit count and the waiting
 * tail of the input between calls, so they must come in that order, with a new Init after Final.
 * Decode and Encode assemble words byte by byte, low byte first, so the host's byte order does not
 * matter.
 */
#include "map/engine/dev/src/vi/com/util/MD5.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {

namespace {

// T[i] = floor(|sin(i + 1)| * 2^32).
struct SineTable {
  uint32_t t[64];
  SineTable() {
    for (int i = 0; i < 64; ++i) t[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
  }
};

const SineTable& Sines() {
  static const SineTable table;
  return table;
}

// s must be 1 to 31, since at 0 the right shift would be by 32, which is undefined; the shifts in
// kShift run from 4 to 23.
inline uint32_t Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

}  // namespace

void MD5::Init(Context* c) {
  c->count[0] = c->count[1] = 0;
  c->state[0] = 0x67452301u;
  c->state[1] = 0xefcdab89u;
  c->state[2] = 0x98badcfeu;
  c->state[3] = 0x10325476u;
  std::memset(c->buffer, 0, sizeof c->buffer);
}

void MD5::Update(Context* c, const unsigned char* input, unsigned int length) {
  // Bytes already waiting in the buffer: after 70 bytes the count is 560, 560 >> 3 is 70, and 70 &
  // 63 leaves 6.
  unsigned int index = (c->count[0] >> 3) & 0x3F;
  uint32_t bits = length << 3;
  c->count[0] += bits;
  // A sum below what was added has wrapped, so one is carried; length >> 29 then adds the bits
  // that length << 3 pushed out.
  if (c->count[0] < bits) ++c->count[1];
  c->count[1] += length >> 29;
  unsigned int partLen = 64 - index;
  unsigned int i = 0;
  if (length >= partLen) {
    std::memcpy(&c->buffer[index], input, partLen);
    Transform(c->state, c->buffer);
    for (i = partLen; i + 63 < length; i += 64) Transform(c->state, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&c->buffer[index], &input[i], length - i);
}

void MD5::Final(unsigned char digest[16], Context* c) {
  unsigned char bits[8];
  // Saved before padding, because the Update that pads raises the count too.
  Encode(bits, c->count, 8);
  unsigned int index = (c->count[0] >> 3) & 0x3F;
  // Pads to 56 modulo 64, so that the 8 count bytes complete a block: 3 waiting bytes take 53,
  // while 60 take 60 and spill into a second block.
  unsigned int padLen = index < 56 ? 56 - index : 120 - index;
  static const unsigned char padding[64] = {0x80};
  Update(c, padding, padLen);
  Update(c, bits, 8);
  Encode(digest, c->state, 16);
  std::memset(c, 0, sizeof *c);
}

void MD5::Transform(uint32_t state[4], const unsigned char block[64]) {
  uint32_t x[16];
  Decode(x, block, 64);
  const uint32_t* t = Sines().t;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
    }
    uint32_t next = b + Rotl(a + f + x[k] + t[i], kShift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void MD5::Encode(unsigned char* output, const uint32_t* input, unsigned int length) {
  for (unsigned int i = 0, j = 0; j < length; ++i, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xFF);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xFF);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xFF);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xFF);
  }
}

void MD5::Decode(uint32_t* output, const unsigned char* input, unsigned int length) {
  for (unsigned int i = 0, j = 0; j < length; ++i, j += 4)
    output[i] = static_cast<uint32_t>(input[j]) | (static_cast<uint32_t>(input[j + 1]) << 8) |
                (static_cast<uint32_t>(input[j + 2]) << 16) | (static_cast<uint32_t>(input[j + 3]) << 24);
}

void MD5::DigestHex(char* out, const unsigned char* bytes, unsigned int length) {
  if (!out || !bytes || length == 0) return;
  Context c;
  Init(&c);
  Update(&c, bytes, length);
  unsigned char digest[16];
  Final(digest, &c);
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02X", digest[i]);
  vi_strlwr(out);
}

}  // namespace _kestu_vi
