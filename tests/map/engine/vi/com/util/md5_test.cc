#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/src/vi/com/util/MD5.h"

using _kestu_vi::MD5;

namespace {

std::string Digest(const std::string& s) {
  char out[33];
  std::memset(out, 'x', sizeof out);
  MD5().DigestHex(out, reinterpret_cast<const unsigned char*>(s.data()), static_cast<unsigned int>(s.size()));
  return std::string(out, strnlen(out, 33));
}

std::string OpenSslDigest(const std::vector<unsigned char>& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (unsigned int i = 0; i < n; ++i) {
    s += hex[md[i] >> 4];
    s += hex[md[i] & 15];
  }
  return s;
}

}  // namespace

TEST(MD5Test, Rfc1321Vectors) {
  struct Case {
    std::string in;
    const char* digest;
  } cases[] = {
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Digest(c.in), c.digest) << c.in;
}

TEST(MD5Test, EmptyOrMissingInputLeavesOutputUntouched) {
  char out[33];
  std::memset(out, 'x', sizeof out);
  const unsigned char byte = 'a';
  MD5 md5;
  md5.DigestHex(out, &byte, 0);
  md5.DigestHex(out, nullptr, 1);
  md5.DigestHex(nullptr, &byte, 1);
  for (char c : out) EXPECT_EQ(c, 'x');
}

TEST(MD5Test, AgreesWithOpenSslAcrossBlockBoundaries) {
  std::mt19937 rng(1321);
  for (unsigned int len = 1; len <= 300; ++len) {
    std::vector<unsigned char> data(len);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    char out[33];
    MD5().DigestHex(out, data.data(), len);
    ASSERT_EQ(std::string(out), OpenSslDigest(data)) << len;
  }
  // Feeding in pieces gives the same digest as one call.
  std::vector<unsigned char> data(1000, 0x5a);
  MD5::Context c;
  MD5::Init(&c);
  MD5::Update(&c, data.data(), 63);
  MD5::Update(&c, data.data() + 63, 1);
  MD5::Update(&c, data.data() + 64, 936);
  unsigned char digest[16];
  MD5::Final(digest, &c);
  unsigned char expected[16];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), expected, &n, EVP_md5(), nullptr);
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
}
