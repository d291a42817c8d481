/*
 * Checks the digest, HMAC, Base64, AES, random and hex functions against fixed answers, against
 * their own inverses and against input they must refuse. Test vectors are kept as hex text; the
 * hex helper turns them into bytes for the calls, and most results are turned back into lowercase
 * hex for comparison. Failures show up as empty optionals or, from aesCrypt, as a CryptStatus. The
 * tests share no state and can run in any order.
 */
#include "platform/security/crypto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace platform::security {
namespace {

// A mistyped vector is reported with its text and then yields empty bytes, so the calling test
// goes on and other cases still run.
Bytes hex(std::string_view text) {
  auto bytes = hexDecode(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(Bytes{});
}

// The expected digests are compared as strings, so they must be lowercase hex, as md5Hex and its
// siblings produce it.
struct DigestCase {
  std::string input;
  std::string md5;
  std::string sha1;
  std::string sha256;
};

TEST(DigestTest, KnownAnswers) {
  // 1000000 bytes are exactly 15625 blocks of 64, so the closing padding needs a block of its own.
  const std::string million(1000000, 'a');
  // The empty input is padding alone. The 56-letter case fits in one 64-byte block by itself, but
  // the marker byte and the 8-byte length bring it to 65, which forces a second block.
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // Cut to 20 characters so that a failure of the million-letter case does not print it whole.
    SCOPED_TRACE(c.input.substr(0, 20));
    EXPECT_EQ(md5Hex(c.input), c.md5);
    EXPECT_EQ(sha1Hex(c.input), c.sha1);
    EXPECT_EQ(sha256Hex(c.input), c.sha256);
    // The functions that return raw bytes must agree with the text forms, so the same expected
    // value is decoded and compared again.
    EXPECT_EQ(md5(view(c.input)), hex(c.md5));
    EXPECT_EQ(sha256(view(c.input)), hex(c.sha256));
  }
}

TEST(DigestTest, Md5Rfc1321Suite) {
  // The lengths vary around the 64-byte block: 62 characters spill into a second block through the
  // padding, and 80 digits do so by their own length.
  const std::pair<std::string, std::string> cases[] = {
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
      // Chinese text hashes its UTF-8 bytes.
      {"中文", "a7bac2239fcdcb3a067903d8077c4a07"},
  };
  for (const auto& [input, want] : cases) EXPECT_EQ(md5Hex(input), want) << input;
}

// One key and message serve both hashes, so each row holds two expected codes.
struct HmacCase {
  Bytes key;
  Bytes data;
  std::string sha1;
  std::string sha256;
};

TEST(HmacTest, Rfc2202AndRfc4231) {
  // These keys, of 20 and 4 bytes, are shorter than the 64-byte hash block, so HMAC fills them up
  // with zeros.
  const HmacCase cases[] = {
      {Bytes(20, 0x0b), toBytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {toBytes("Jefe"), toBytes("what do ya want for nothing?"),
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexLower(hmacSha1(c.key, c.data)), c.sha1);
    EXPECT_EQ(hexLower(hmacSha256(c.key, c.data)), c.sha256);
  }
  // Keys longer than the block are hashed first.
  Bytes data = toBytes("Test Using Larger Than Block-Size Key - Hash Key First");
  // Both hashes use 64-byte blocks, so keys of 80 and 131 bytes are too long. They shrink to 20
  // bytes under SHA-1 and to 32 under SHA-256 before use.
  EXPECT_EQ(hexLower(hmacSha1(Bytes(80, 0xaa), data)), "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  EXPECT_EQ(hexLower(hmacSha256(Bytes(131, 0xaa), data)),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Base64Test, Rfc4648RoundTrip) {
  // The lengths run through each remainder of a division by 3: one byte left over gives two
  // padding signs, two bytes give one, and none gives no padding.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(view(plain)), encoded);
    // The lenient rules must accept everything the strict ones do. Empty text decodes to empty
    // bytes, which is a present value and not a failure.
    for (auto rules : {Base64Decoding::strict, Base64Decoding::ignoreUnknownCharacters}) {
      auto back = base64Decode(encoded, rules);
      ASSERT_TRUE(back.has_value()) << encoded;
      EXPECT_EQ(toString(*back), plain);
    }
  }
  // Covers each byte value once and with them the characters + and / of the alphabet. 256 is 85
  // times 3 plus 1, so the text also ends in padding.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64Test, LineBreaks) {
  // 33 full groups and one spare byte make 34 groups of 4 characters, which is 136.
  Bytes data(100, 0x41);  // 136 characters of Base64
  std::string flat = base64Encode(data);
  ASSERT_EQ(flat.size(), 136u);
  std::string every64 = base64Encode(data, Base64Lines::every64);
  // Lines of 64, 64 and 8 characters. The break is CR LF unless another ending is passed, and it
  // goes between lines, not after the last.
  EXPECT_EQ(every64, flat.substr(0, 64) + "\r\n" + flat.substr(64, 64) + "\r\n" + flat.substr(128));
  std::string every76 = base64Encode(data, Base64Lines::every76, LineEnding::lf);
  // At this width the text splits into 76 and 60 characters.
  EXPECT_EQ(every76, flat.substr(0, 76) + "\n" + flat.substr(76));
  // An exact multiple of the width has no trailing break.
  EXPECT_EQ(base64Encode(Bytes(48, 1), Base64Lines::every64).find('\n'), std::string::npos);

  // Line breaks fail the strict decoder and pass the lenient one.
  EXPECT_FALSE(base64Decode(every64).has_value());
  EXPECT_EQ(base64Decode(every64, Base64Decoding::ignoreUnknownCharacters), data);
  // Breaks before the first and after the last character are skipped as well.
  EXPECT_EQ(base64Decode("\n" + every76 + "\n", Base64Decoding::ignoreUnknownCharacters), data);
}

TEST(Base64Test, MalformedText) {
  // Strict: anything but the alphabet with proper final padding fails.
  for (std::string bad : {"Zg=", "Zg", "Z===", "Zm9v!", "Zg==Zg==", "Zm9 v", "=Zg="}) {
    // The cases cover too little padding (Zg=), none (Zg), a single character that carries just 6
    // bits (Z===), padding followed by more data (Zg==Zg==), padding in front, and characters
    // outside the alphabet.
    EXPECT_FALSE(base64Decode(bad).has_value()) << bad;
  }
  // Lenient: missing padding and stray characters are accepted ...
  EXPECT_EQ(base64Decode("Zm9vYg", Base64Decoding::ignoreUnknownCharacters), toBytes("foob"));
  // Dropping the space, the asterisk and the tab leaves Zm9vYmFy, a complete encoding of foobar.
  EXPECT_EQ(base64Decode("Zm 9v*Ym\tFy", Base64Decoding::ignoreUnknownCharacters),
            toBytes("foobar"));
  // ... but a lone trailing character is no byte at all.
  EXPECT_FALSE(base64Decode("Zm9vY", Base64Decoding::ignoreUnknownCharacters).has_value());
}

// Key, iv, plain and cipher are hex text. An empty iv stands for none, as in the ECB rows.
struct AesVector {
  const char* name;
  CipherMode mode;
  std::string key;
  std::string iv;
  std::string plain;
  std::string cipher;
};

TEST(AesTest, KnownAnswersWithoutPadding) {
  // 128 hex digits, which is 64 bytes or four AES blocks. The ECB row takes the first 32 digits, a
  // single block.
  const std::string sp80038aPlain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  const AesVector vectors[] = {
      {"FIPS-197 C.1", CipherMode::ecb, "000102030405060708090a0b0c0d0e0f", "",
       "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"FIPS-197 C.3", CipherMode::ecb,
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"SP 800-38A F.1.1", CipherMode::ecb, "2b7e151628aed2a6abf7158809cf4f3c", "",
       sp80038aPlain.substr(0, 32), "3ad77bb40d7a3660a89ecaf32466ef97"},
      {"SP 800-38A F.2.1", CipherMode::cbc, "2b7e151628aed2a6abf7158809cf4f3c", iv, sp80038aPlain,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"SP 800-38A F.2.5", CipherMode::cbc,
       "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", iv, sp80038aPlain,
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.name);
    // Without padding the cipher text is as long as the input, so the plain text in each row must
    // be whole 16-byte blocks.
    auto enc = aesEncrypt(v.mode, Padding::none, hex(v.key), hex(v.iv), hex(v.plain));
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(hexLower(*enc), v.cipher);
    // Decrypts the published cipher text and not the value just computed, so an error made the
    // same way in both directions cannot cancel out.
    auto dec = aesDecrypt(v.mode, Padding::none, hex(v.key), hex(v.iv), hex(v.cipher));
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(hexLower(*dec), v.plain);
  }
}

TEST(AesTest, EmptyIvIsZeroIv) {
  Bytes key = hex("2b7e151628aed2a6abf7158809cf4f3c");
  // CBC mixes the IV into the first block and chains that block into the second, so another
  // default IV would change both.
  Bytes plain(32, 0x20);
  EXPECT_EQ(aesEncrypt(CipherMode::cbc, Padding::none, key, {}, plain),
            aesEncrypt(CipherMode::cbc, Padding::none, key, Bytes(16, 0), plain));
}

TEST(AesTest, Pkcs7Padding) {
  Bytes key(32, 7);
  Bytes iv(16, 9);
  for (size_t len : {0u, 1u, 15u, 16u, 17u, 100u}) {
    Bytes plain(len, 0x5a);
    auto enc = aesEncrypt(CipherMode::cbc, Padding::pkcs7, key, iv, plain);
    ASSERT_TRUE(enc.has_value());
    // Padding always adds 1 to 16 bytes: 15 bytes become 16, 16 become 32 because a full block is
    // appended, and 100 become 112.
    EXPECT_EQ(enc->size(), (len / 16 + 1) * 16) << len;
    EXPECT_EQ(aesDecrypt(CipherMode::cbc, Padding::pkcs7, key, iv, *enc), plain) << len;
  }
  // A block whose last byte is 0 is never valid PKCS #7.
  Bytes zeros(16, 0);
  // Encrypting without padding gives full control over the last decrypted byte. PKCS #7 stores its
  // length there, from 1 to 16, so 0 cannot be right.
  auto raw = aesEncrypt(CipherMode::ecb, Padding::none, key, {}, zeros);
  ASSERT_TRUE(raw.has_value());
  // Filled beforehand to show that a failed decryption clears the output and leaves no stale or
  // partial bytes for the caller.
  Bytes out{1, 2, 3};
  EXPECT_EQ(aesCrypt(CryptOperation::decrypt, CipherMode::ecb, Padding::pkcs7, key, {}, *raw,
                     &out),
            CryptStatus::decodeError);
  EXPECT_TRUE(out.empty());
}

TEST(AesTest, ParameterErrors) {
  Bytes out;
  Bytes block(16, 1);
  // Keys must be 16, 24 or 32 bytes, so 15 and 33 fail. An IV is either empty or a full 16-byte
  // block, so 8 bytes fail. Unpadded input of 15 bytes is an alignment error, a status apart from
  // bad parameters, and the 24-byte key with two blocks succeeds.
  struct Case {
    Bytes key;
    Bytes iv;
    Bytes input;
    Padding padding;
    CryptStatus want;
  } cases[] = {
      {Bytes(15, 1), {}, block, Padding::none, CryptStatus::paramError},
      {Bytes(33, 1), {}, block, Padding::none, CryptStatus::paramError},
      {Bytes(16, 1), Bytes(8, 1), block, Padding::none, CryptStatus::paramError},
      {Bytes(16, 1), {}, Bytes(15, 1), Padding::none, CryptStatus::alignmentError},
      {Bytes(24, 1), {}, Bytes(32, 1), Padding::none, CryptStatus::success},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aesCrypt(CryptOperation::encrypt, CipherMode::cbc, c.padding, c.key, c.iv, c.input,
                       &out),
              c.want);
  }
  // PKCS #7 lifts the length rule for encryption but not here: cipher text is whole blocks, and 20
  // bytes are not.
  EXPECT_EQ(aesCrypt(CryptOperation::decrypt, CipherMode::cbc, Padding::pkcs7, Bytes(16, 1), {},
                     Bytes(20, 1), &out),
            CryptStatus::alignmentError);
}

TEST(AesTest, GcmDetectsEveryChange) {
  // Key and nonce differ from run to run, so the test relies on round trips and refusals, not on
  // fixed answers.
  Bytes key = randomBytes(32);
  Bytes nonce = randomBytes(kGcmNonceSize);
  Bytes aad = toBytes("group-a");
  Bytes plain = toBytes("secret token");
  auto sealed = aesGcmSeal(key, nonce, aad, plain);
  ASSERT_TRUE(sealed.has_value());
  // GCM adds no padding: the 12 bytes of text stay 12, and the tag is the only growth.
  EXPECT_EQ(sealed->size(), plain.size() + kGcmTagSize);
  EXPECT_EQ(aesGcmOpen(key, nonce, aad, *sealed), plain);

  Bytes flipped = *sealed;
  // Flips a single bit; the authentication tag has to catch even the smallest change.
  flipped[0] ^= 1;
  Bytes otherKey = key;
  otherKey[31] ^= 1;
  EXPECT_FALSE(aesGcmOpen(key, nonce, aad, flipped).has_value());
  EXPECT_FALSE(aesGcmOpen(otherKey, nonce, aad, *sealed).has_value());
  // The additional data is not part of the sealed bytes, so the opener must supply the same value,
  // or the tag does not match.
  EXPECT_FALSE(aesGcmOpen(key, nonce, toBytes("group-b"), *sealed).has_value());
  EXPECT_FALSE(aesGcmOpen(key, nonce, aad, ByteView(*sealed).first(10)).has_value());
  // Empty plain text still carries a tag.
  auto empty = aesGcmSeal(key, nonce, {}, {});
  // Opening it must give present but empty bytes, which a caller can tell apart from the missing
  // value of a failed check.
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(aesGcmOpen(key, nonce, {}, *empty), Bytes{});
}

TEST(RandomTest, UuidsAndBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string u = uuidString();
    ASSERT_TRUE(isUuidString(u)) << u;
    // Position 14 holds the version digit, after 8 digits, a hyphen, 4 digits and another hyphen.
    // Position 19 opens the next group and holds the variant, which limits it to 8, 9, A or B.
    EXPECT_EQ(u[14], '4');
    EXPECT_NE(std::string("89AB").find(u[19]), std::string::npos);
    for (char c : u) EXPECT_FALSE(c >= 'a' && c <= 'f') << u;
    seen.insert(u);
  }
  // The set drops duplicates, so 200 entries mean that no id came up twice.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_FALSE(isUuidString("6ba7b810-9dad-11d1-80b4-00c04fd430c"));
  // The length is right, but an x stands where the first hyphen belongs. The id before it is one
  // digit short.
  EXPECT_FALSE(isUuidString("6ba7b810x9dad-11d1-80b4-00c04fd430c8"));
  // Lowercase digits and a version 1 id pass: isUuidString checks the form, not the version or the
  // letter case that uuidString itself produces.
  EXPECT_TRUE(isUuidString("6ba7b810-9dad-11d1-80b4-00c04fd430c8"));
  EXPECT_EQ(randomBytes(32).size(), 32u);
  // Two random 16-byte values coincide with a chance of 1 in 2 to the power of 128, so equality
  // here would mean a broken source.
  EXPECT_NE(randomBytes(16), randomBytes(16));
}

TEST(HexTest, DecodeRejectsBadText) {
  // Upper and lower case may be mixed. The two refusals that follow are an odd number of digits
  // and letters outside the hex range.
  EXPECT_EQ(hexDecode("00fFa0"), (Bytes{0x00, 0xff, 0xa0}));
  EXPECT_FALSE(hexDecode("abc").has_value());
  EXPECT_FALSE(hexDecode("zz").has_value());
}

}  // namespace
}  // namespace platform::security
