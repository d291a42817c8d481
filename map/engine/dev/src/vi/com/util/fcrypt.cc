#include "map/engine/dev/src/vi/com/util/fcrypt.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/foundation/settings.h"

namespace {

using platform::foundation::Settings;

inline unsigned int Unit(const void* table, unsigned int index) {
  const auto* b = static_cast<const unsigned char*>(table) + 2 * (index & 0xFF);
  return static_cast<unsigned int>(b[0]) | (static_cast<unsigned int>(b[1]) << 8);
}

bool AdditiveTableFromSettings(uint32_t out[kFcryptAdditiveWords]) {
  platform::foundation::Value v = Settings::valueForKey("MAP_FCRYPT_ADDITIVE_TABLE");
  if (!v.isArray()) return false;
  const auto& items = v.arrayItems();
  if (items.size() != static_cast<size_t>(kFcryptAdditiveWords)) return false;
  for (int i = 0; i < kFcryptAdditiveWords; ++i) {
    if (!items[i].isNumber()) return false;
    out[i] = static_cast<uint32_t>(items[i].integerValue());
  }
  return true;
}

// XOR of the bytes from `start` on with units from index k, k growing by one
// per unit.
void XorFrom(const void* table, const unsigned char* in, unsigned char* out, int count, unsigned int k) {
  int i = 0;
  for (; i + 1 < count; i += 2, ++k) {
    unsigned int u = (static_cast<unsigned int>(in[i]) | (static_cast<unsigned int>(in[i + 1]) << 8)) ^ Unit(table, k);
    out[i] = static_cast<unsigned char>(u & 0xFF);
    out[i + 1] = static_cast<unsigned char>(u >> 8);
  }
  if (i < count) out[i] = static_cast<unsigned char>(in[i] ^ (Unit(table, k) & 0xFF));
}

}  // namespace

unsigned int fcrypt_sum(const void* bytes, int length) {
  if (!bytes || length <= 0) return 0;
  const auto* b = static_cast<const unsigned char*>(bytes);
  unsigned int sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<unsigned int>(b[i]) | (static_cast<unsigned int>(b[i + 1]) << 8);
  if (i < length) sum += b[i];
  return sum;
}

void __fcrypt_init_with(void* table, const char* key, const uint32_t additive[kFcryptAdditiveWords]) {
  assert(table && key && *key);
  if (!table || !key || !*key || !additive) return;
  // The C library's random_r of type 3: degree 31, separation 3.
  int32_t state[31];
  uint32_t seed = fcrypt_sum(key, static_cast<int>(std::strlen(key)));
  if (seed == 0) seed = 1;
  int64_t word = seed;
  state[0] = static_cast<int32_t>(seed);
  for (int i = 1; i < 31; ++i) {
    int64_t hi = word / 127773;
    int64_t lo = word % 127773;
    word = 16807 * lo - 2836 * hi;
    if (word < 0) word += 2147483647;
    state[i] = static_cast<int32_t>(word);
  }
  int front = 3, rear = 0;
  auto next = [&]() -> uint32_t {
    uint32_t sum = static_cast<uint32_t>(state[front]) + static_cast<uint32_t>(state[rear]);
    state[front] = static_cast<int32_t>(sum);
    front = front == 30 ? 0 : front + 1;
    rear = rear == 30 ? 0 : rear + 1;
    return sum >> 1;
  };
  for (int i = 0; i < 310; ++i) next();
  auto* out = static_cast<unsigned char*>(table);
  for (int i = 0; i < kFcryptAdditiveWords; ++i) {
    uint32_t w = next() + additive[i];
    out[4 * i] = static_cast<unsigned char>(w);
    out[4 * i + 1] = static_cast<unsigned char>(w >> 8);
    out[4 * i + 2] = static_cast<unsigned char>(w >> 16);
    out[4 * i + 3] = static_cast<unsigned char>(w >> 24);
  }
}

int __fcrypt_init(void* table, const char* key) {
  if (!table || !key || !*key) return 0;
  uint32_t additive[kFcryptAdditiveWords];
  if (!AdditiveTableFromSettings(additive)) return 0;
  __fcrypt_init_with(table, key, additive);
  return 1;
}

void* fcrypt_create(const char* key) {
  if (!key || !*key) return nullptr;
  void* table = std::malloc(kFcryptTableBytes);
  if (!table) return nullptr;
  if (!__fcrypt_init(table, key)) {
    std::free(table);
    return nullptr;
  }
  return table;
}

int fcrypt_encrypt(const void* table, const void* in, int length, void* out, int outSize) {
  if (!table || length < 0 || outSize < length || (length > 0 && (!in || !out))) return -1;
  const auto* src = static_cast<const unsigned char*>(in);
  auto* dst = static_cast<unsigned char*>(out);
  unsigned int n = static_cast<unsigned int>(length);
  unsigned int k = n;
  int head = length;
  if (length >= 2) {
    unsigned int p = static_cast<unsigned int>(src[n - 2]) | (static_cast<unsigned int>(src[n - 1]) << 8);
    unsigned int c = Unit(table, n) ^ p;
    k = p + n;
    head = length - 2;
    XorFrom(table, src, dst, head, k);
    dst[n - 2] = static_cast<unsigned char>(c & 0xFF);
    dst[n - 1] = static_cast<unsigned char>(c >> 8);
    return length;
  }
  XorFrom(table, src, dst, head, k);
  return length;
}

int fcrypt_decrypt(const void* table, const void* in, int length, void* out, int outSize) {
  if (!table || length < 0 || outSize < length || (length > 0 && (!in || !out))) return -1;
  const auto* src = static_cast<const unsigned char*>(in);
  auto* dst = static_cast<unsigned char*>(out);
  unsigned int n = static_cast<unsigned int>(length);
  if (length >= 2) {
    unsigned int c = static_cast<unsigned int>(src[n - 2]) | (static_cast<unsigned int>(src[n - 1]) << 8);
    unsigned int p = Unit(table, n) ^ c;
    XorFrom(table, src, dst, length - 2, p + n);
    dst[n - 2] = static_cast<unsigned char>(p & 0xFF);
    dst[n - 1] = static_cast<unsigned char>(p >> 8);
    return length;
  }
  XorFrom(table, src, dst, length, n);
  return length;
}

int fcrypt_encrypt_checked(const void* table, const void* in, int length, void* out, int outSize) {
  if (!table || length < 0 || !out || (length > 0 && !in)) return -1;
  if (length > 0x7FFFFFFF - 4 || outSize < length + 4) return -1;
  auto* dst = static_cast<unsigned char*>(out);
  if (length > 0) std::memmove(dst, in, static_cast<size_t>(length));
  uint32_t sum = fcrypt_sum(dst, length);
  uint32_t word = (sum >> 16) | (sum << 16);
  dst[length] = static_cast<unsigned char>(word);
  dst[length + 1] = static_cast<unsigned char>(word >> 8);
  dst[length + 2] = static_cast<unsigned char>(word >> 16);
  dst[length + 3] = static_cast<unsigned char>(word >> 24);
  return fcrypt_encrypt(table, dst, length + 4, dst, length + 4) < 0 ? -1 : length + 4;
}

int fcrypt_decrypt_checked(const void* table, const void* in, int length, void* out, int outSize) {
  if (!table || !in || !out || length < 4 || outSize < length) return -1;
  auto* dst = static_cast<unsigned char*>(out);
  if (fcrypt_decrypt(table, in, length, dst, outSize) < 0) return -1;
  int n = length - 4;
  uint32_t sum = fcrypt_sum(dst, n);
  uint32_t word = (sum >> 16) | (sum << 16);
  uint32_t stored = static_cast<uint32_t>(dst[n]) | (static_cast<uint32_t>(dst[n + 1]) << 8) |
                    (static_cast<uint32_t>(dst[n + 2]) << 16) | (static_cast<uint32_t>(dst[n + 3]) << 24);
  return stored == word ? n : -2;
}

int fcrypt_encrypt_hex(const void* table, const void* in, int length, char* out, int outSize) {
  if (!table || !out || length < 0 || (length > 0 && !in)) return -1;
  if (length > 1024) return -3;
  int textLength = 2 * (length + 4);
  if (outSize < textLength) return -3;
  if (outSize < textLength + 1) return -1;
  unsigned char work[1040];
  if (fcrypt_encrypt_checked(table, in, length, work, sizeof work) != length + 4) return -2;
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < length + 4; ++i) {
    out[2 * i] = hex[work[i] >> 4];
    out[2 * i + 1] = hex[work[i] & 15];
  }
  out[textLength] = 0;
  return textLength;
}

int fcrypt_make_token(char* out, int size, uint32_t a, uint32_t b) {
  if (!out) return -1;
  std::string key = Settings::stringForKey("MAP_FCRYPT_KEY");
  if (key.empty() || !Settings::has("MAP_FCRYPT_TOKEN_CONSTANT")) return -1;
  uint32_t constant = static_cast<uint32_t>(Settings::integerForKey("MAP_FCRYPT_TOKEN_CONSTANT"));
  void* table = fcrypt_create(key.c_str());
  if (!table) return -1;
  uint64_t s = static_cast<uint64_t>(a) + constant;
  uint32_t w = static_cast<uint32_t>(s + s / 0xFFFFFFFFull);
  unsigned char plain[8] = {static_cast<unsigned char>(b), static_cast<unsigned char>(b >> 8),
                            static_cast<unsigned char>(b >> 16), static_cast<unsigned char>(b >> 24),
                            static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                            static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
  char text[512] = {0};
  int r = fcrypt_encrypt_hex(table, plain, 8, text, sizeof text);
  std::free(table);
  if (r < 0 || r > size) return -1;
  std::memcpy(out, text, static_cast<size_t>(r));
  if (size > r) std::memset(out + r, 0, static_cast<size_t>(size - r));
  return r;
}
