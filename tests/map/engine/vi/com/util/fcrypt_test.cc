#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/src/vi/com/util/fcrypt.h"
#include "platform/foundation/settings.h"

using platform::foundation::Settings;
using platform::foundation::Value;

namespace {

// Settings of one test; removed afterwards.
class FcryptTest : public testing::Test {
 protected:
  void SetUp() override { UseTable(std::vector<uint32_t>(kFcryptAdditiveWords, 0)); }
  void TearDown() override { Settings::clearOverrides(); }

  static void UseTable(const std::vector<uint32_t>& words) {
    Value::Array a;
    for (uint32_t w : words) a.push_back(Value(static_cast<int64_t>(w)));
    Settings::override("MAP_FCRYPT_ADDITIVE_TABLE", Value(a));
  }

  static unsigned int U(const void* table, unsigned int i) {
    const auto* b = static_cast<const unsigned char*>(table);
    return b[2 * i] | (b[2 * i + 1] << 8);
  }
};


std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace

TEST_F(FcryptTest, ChecksumOfAbc) {
  EXPECT_EQ(fcrypt_sum("abc", 3), 25284u);
  EXPECT_EQ(fcrypt_sum("ab", 2), 0x6261u);
  EXPECT_EQ(fcrypt_sum("", 0), 0u);
}

// The generator is the C library's random_r of type 3: with a zero additive
// table the key table is its output.
TEST_F(FcryptTest, KeyTableFollowsTheCLibraryGenerator) {
  for (const char* key : {"test-abcdefghijk", "k", "\x01"}) {
    void* table = fcrypt_create(key);
    ASSERT_NE(table, nullptr);
    char state[128];
    random_data data;
    std::memset(&data, 0, sizeof data);
    initstate_r(fcrypt_sum(key, static_cast<int>(std::strlen(key))), state, sizeof state, &data);
    const auto* words = static_cast<const uint32_t*>(table);
    for (int i = 0; i < kFcryptAdditiveWords; ++i) {
      int32_t r = 0;
      random_r(&data, &r);
      ASSERT_EQ(words[i], static_cast<uint32_t>(r)) << key << " word " << i;
    }
    std::free(table);
  }
  std::vector<uint32_t> additive(kFcryptAdditiveWords);
  for (int i = 0; i < kFcryptAdditiveWords; ++i) additive[i] = 0xF0000000u + static_cast<uint32_t>(i);
  void* plain = fcrypt_create("k");
  UseTable(additive);
  void* shifted = fcrypt_create("k");
  ASSERT_NE(shifted, nullptr);
  for (int i = 0; i < kFcryptAdditiveWords; ++i)
    EXPECT_EQ(static_cast<const uint32_t*>(shifted)[i], static_cast<const uint32_t*>(plain)[i] + additive[i]);
  std::free(plain);
  std::free(shifted);
}

TEST_F(FcryptTest, CreateRefusals) {
  EXPECT_EQ(fcrypt_create(nullptr), nullptr);
  EXPECT_EQ(fcrypt_create(""), nullptr);
  UseTable(std::vector<uint32_t>(149, 0));  // not 150 words
  EXPECT_EQ(fcrypt_create("k"), nullptr);
  Settings::override("MAP_FCRYPT_ADDITIVE_TABLE", Value("zeros"));
  EXPECT_EQ(fcrypt_create("k"), nullptr);
}

TEST_F(FcryptTest, EncryptUsesTheDocumentedUnits) {
  void* t = fcrypt_create("test-abcdefghijk");
  ASSERT_NE(t, nullptr);
  unsigned char one = 0x5a, out1 = 0;
  EXPECT_EQ(fcrypt_encrypt(t, &one, 1, &out1, 1), 1);
  EXPECT_EQ(out1, 0x5a ^ (U(t, 1) & 0xFF));
  unsigned char two[2] = {0x34, 0x12}, out2[2];
  EXPECT_EQ(fcrypt_encrypt(t, two, 2, out2, 2), 2);
  EXPECT_EQ(out2[0] | (out2[1] << 8), 0x1234u ^ U(t, 2));
  // Three bytes: the last unit first with U[3], then the first byte with
  // the low byte of U[(p + 3) mod 256].
  unsigned char three[3] = {0x01, 0x02, 0x03}, out3[3];
  EXPECT_EQ(fcrypt_encrypt(t, three, 3, out3, 3), 3);
  unsigned int p = 0x0302;
  EXPECT_EQ(out3[1] | (out3[2] << 8), p ^ U(t, 3));
  EXPECT_EQ(out3[0], 0x01 ^ (U(t, (p + 3) & 0xFF) & 0xFF));

  // Changing only the last two bytes changes every other byte's units.
  std::vector<unsigned char> a(40, 7), b(40, 7), ea(40), eb(40);
  b[38] = 8;  // the low byte: k moves by one (a high-byte change moves it by 256)
  fcrypt_encrypt(t, a.data(), 40, ea.data(), 40);
  fcrypt_encrypt(t, b.data(), 40, eb.data(), 40);
  int same = 0;
  for (int i = 0; i < 38; i += 2) same += ea[i] == eb[i] && ea[i + 1] == eb[i + 1];
  EXPECT_LT(same, 3);
  std::vector<unsigned char> again(40);
  fcrypt_encrypt(t, a.data(), 40, again.data(), 40);
  EXPECT_EQ(again, ea);
  std::free(t);
}

TEST_F(FcryptTest, RoundTripsOfEveryLength) {
  void* t = fcrypt_create("test-abcdefghijk");
  ASSERT_NE(t, nullptr);
  std::mt19937 rng(153);
  for (int n = 0; n <= 70; ++n) {
    std::vector<unsigned char> in(n), enc(n + 4), dec(n + 4);
    for (auto& b : in) b = static_cast<unsigned char>(rng());
    ASSERT_EQ(fcrypt_encrypt(t, in.data(), n, enc.data(), n), n);
    ASSERT_EQ(fcrypt_decrypt(t, enc.data(), n, dec.data(), n), n);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), dec.begin())) << n;
    // In place.
    std::vector<unsigned char> buf = in;
    fcrypt_encrypt(t, buf.data(), n, buf.data(), n);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), enc.begin())) << n;
    // Checked form.
    ASSERT_EQ(fcrypt_encrypt_checked(t, in.data(), n, enc.data(), n + 4), n + 4);
    ASSERT_EQ(fcrypt_decrypt_checked(t, enc.data(), n + 4, dec.data(), n + 4), n);
    EXPECT_TRUE(std::equal(in.begin(), in.end(), dec.begin())) << n;
    enc[rng() % (n + 4)] ^= 0x40;
    EXPECT_EQ(fcrypt_decrypt_checked(t, enc.data(), n + 4, dec.data(), n + 4), -2) << n;
  }
  std::free(t);
}

TEST_F(FcryptTest, ErrorResults) {
  void* t = fcrypt_create("test-abcdefghijk");
  ASSERT_NE(t, nullptr);
  unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  unsigned char out[8];
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(fcrypt_encrypt(t, in, 8, out, 7), -1);
  for (unsigned char c : out) EXPECT_EQ(c, 0xEE);
  EXPECT_EQ(fcrypt_encrypt(nullptr, in, 8, out, 8), -1);
  EXPECT_EQ(fcrypt_encrypt_checked(t, in, 8, out, 11), -1);
  EXPECT_EQ(fcrypt_encrypt_checked(nullptr, in, 4, out, 8), -1);

  std::vector<unsigned char> big(1025, 1);
  std::vector<char> text(4000);
  EXPECT_EQ(fcrypt_encrypt_hex(t, big.data(), 1025, text.data(), 4000), -3);
  EXPECT_EQ(fcrypt_encrypt_hex(t, in, 8, text.data(), 24), -1);  // no room for the zero
  EXPECT_EQ(fcrypt_encrypt_hex(t, in, 8, text.data(), 23), -3);
  EXPECT_EQ(fcrypt_encrypt_hex(nullptr, in, 8, text.data(), 25), -1);
  EXPECT_EQ(fcrypt_encrypt_hex(t, in, 8, nullptr, 25), -1);
  ASSERT_EQ(fcrypt_encrypt_hex(t, in, 8, text.data(), 25), 24);
  std::string hex(text.data());
  EXPECT_EQ(hex.size(), 24u);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  unsigned char checked[12];
  fcrypt_encrypt_checked(t, in, 8, checked, 12);
  EXPECT_EQ(FromHex(hex), std::vector<unsigned char>(checked, checked + 12));
  ASSERT_EQ(fcrypt_encrypt_hex(t, big.data(), 1024, text.data(), 4000), 2056);
  std::free(t);
}

TEST_F(FcryptTest, TokenFromTheSettings) {
  Settings::override("MAP_FCRYPT_KEY", Value("test-abcdefghijk"));
  Settings::override("MAP_FCRYPT_TOKEN_CONSTANT", Value(static_cast<int64_t>(0xFFFFFFFFu)));
  char token[30];
  std::memset(token, 'x', sizeof token);
  ASSERT_EQ(fcrypt_make_token(token, 30, 5, 0x01020304u), 24);
  for (int i = 24; i < 30; ++i) EXPECT_EQ(token[i], 0);
  // Decrypting gives b and a + constant with the end-around carry (5 + 0xFFFFFFFF -> 5).
  void* t = fcrypt_create("test-abcdefghijk");
  std::vector<unsigned char> enc = FromHex(std::string(token, 24)), plain(12);
  ASSERT_EQ(fcrypt_decrypt_checked(t, enc.data(), 12, plain.data(), 12), 8);
  EXPECT_EQ(std::vector<unsigned char>(plain.begin(), plain.begin() + 8),
            (std::vector<unsigned char>{4, 3, 2, 1, 5, 0, 0, 0}));
  std::free(t);

  char exact[24];
  EXPECT_EQ(fcrypt_make_token(exact, 24, 5, 0x01020304u), 24);  // no terminator
  EXPECT_EQ(std::string(exact, 24), std::string(token, 24));
  EXPECT_EQ(fcrypt_make_token(exact, 23, 5, 1), -1);
  EXPECT_EQ(fcrypt_make_token(nullptr, 30, 5, 1), -1);

  Settings::override("MAP_FCRYPT_KEY", Value(""));
  EXPECT_EQ(fcrypt_make_token(token, 30, 5, 1), -1);
}

TEST_F(FcryptTest, BundleSecretsHoldTestValues) {
  Settings::clearOverrides();
  EXPECT_TRUE(Settings::isSecret("MAP_FCRYPT_KEY"));
  char token[25];
  if (!Settings::has("MAP_FCRYPT_KEY")) GTEST_SKIP() << "no secrets file in this bundle";
  EXPECT_EQ(fcrypt_make_token(token, 25, 1, 2), 24);
}
