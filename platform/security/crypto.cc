/*
 * Computes digests, HMACs, AES and random bytes with OpenSSL, and converts hex, base64 and UUID
 * text with its own code. The named hash functions share one digest and one hmac helper, while
 * aesEncrypt and aesDecrypt are thin fronts for aesCrypt, which checks sizes before it touches a
 * cipher context. The GCM pair runs its own fixed sequence of key and nonce, additional data, text
 * and tag, and agrees on one layout: ciphertext followed by the tag. Each cipher call makes its
 * own context, so nothing carries over from one call to the next.
 */
#include "platform/security/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace platform::security {

namespace {

// OpenSSL's exit-time cleanup frees its locks and tables while threads that
// outlive main() (uploads, keychain writes on kit queues) may still call it;
// OpenSSL is left as it is until the process ends.
[[maybe_unused]] const bool kOpenSSLKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Frees the context on every return path of the cipher functions, including the failing ones.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The buffer has room for the longest digest and is cut to the length reported: 16 bytes for MD5,
// 32 for SHA-256. An empty result can only mean failure, since no digest used here has length 0.
Bytes digest(const EVP_MD* md, ByteView data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1) return {};
  out.resize(len);
  return out;
}

Bytes hmac(const EVP_MD* md, ByteView key, ByteView data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  // HMAC() wants a non-null key pointer even for an empty key.
  static const uint8_t kEmpty = 0;
  const uint8_t* k = key.empty() ? &kEmpty : key.data();
  if (!HMAC(md, k, static_cast<int>(key.size()), data.data(), data.size(), out.data(), &len)) {
    return {};
  }
  out.resize(len);
  return out;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Accepts both cases; -1 marks a character that is not a hex digit, which hexDecode and
// isUuidString test for.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64Alphabet. '=' gives -1 like any foreign character, so base64Decode has to
// look for padding before it calls this.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The key length alone picks the AES variant. A length other than 16, 24 or 32 gives nullptr,
// which aesCrypt turns into paramError.
const EVP_CIPHER* aesCipher(CipherMode mode, size_t keyLen) {
  switch (keyLen) {
    case 16: return mode == CipherMode::cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return mode == CipherMode::cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return mode == CipherMode::cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
  }
}

}  // namespace

std::string hexLower(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0xF]);
  }
  return out;
}

// One bad character or an odd length refuses the whole text; an empty text is valid and gives
// empty Bytes. For example "4f" gives 4 << 4 | 15 = 79.
std::optional<Bytes> hexDecode(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hexValue(text[i]);
    int lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

Bytes md5(ByteView data) { return digest(EVP_md5(), data); }
Bytes sha1(ByteView data) { return digest(EVP_sha1(), data); }
Bytes sha256(ByteView data) { return digest(EVP_sha256(), data); }
std::string md5Hex(std::string_view text) { return hexLower(md5(view(text))); }
std::string sha1Hex(std::string_view text) { return hexLower(sha1(view(text))); }
std::string sha256Hex(std::string_view text) { return hexLower(sha256(view(text))); }

Bytes hmacSha1(ByteView key, ByteView data) { return hmac(EVP_sha1(), key, data); }
Bytes hmacSha256(ByteView key, ByteView data) { return hmac(EVP_sha256(), key, data); }

std::string base64Encode(ByteView data, Base64Lines lines, LineEnding ending) {
  std::string flat;
  // Every started group of 3 bytes makes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  flat.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes form one 24-bit number that is read as four 6-bit indexes. "Man" is 0x4D616E,
    // giving 19, 22, 5, 46 and so "TWFu".
    uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    flat.push_back(kBase64Alphabet[v >> 18]);
    flat.push_back(kBase64Alphabet[(v >> 12) & 63]);
    flat.push_back(kBase64Alphabet[(v >> 6) & 63]);
    flat.push_back(kBase64Alphabet[v & 63]);
  }
  // One or two bytes are left over. Their missing bits count as zero and '=' fills the group: the
  // single byte "M" gives indexes 19 and 16, so "TQ==".
  size_t rest = data.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
    flat.push_back(kBase64Alphabet[v >> 18]);
    flat.push_back(kBase64Alphabet[(v >> 12) & 63]);
    flat.push_back(rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=');
    flat.push_back('=');
  }
  if (lines == Base64Lines::none) return flat;
  size_t width = lines == Base64Lines::every64 ? 64 : 76;
  const char* eol = ending == LineEnding::crlf ? "\r\n" : ending == LineEnding::lf ? "\n" : "\r";
  std::string out;
  out.reserve(flat.size() + flat.size() / width * 2);
  for (size_t pos = 0; pos < flat.size(); pos += width) {
    // The line ending goes before each line except the first, so the result does not end with one:
    // 100 characters at width 76 become 76, a line ending, then 24.
    if (pos > 0) out += eol;
    out.append(flat, pos, width);
  }
  return out;
}

// Strict decoding wants whole groups of four, no foreign characters and exact padding. Otherwise
// characters outside the alphabet, such as line breaks, are skipped and the text ends at the first
// '='.
std::optional<Bytes> base64Decode(std::string_view text, Base64Decoding rules) {
  bool strict = rules == Base64Decoding::strict;
  if (strict && text.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  size_t pos = 0;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '=') break;
    int v = base64Value(c);
    if (v < 0) {
      if (strict) return std::nullopt;
      continue;
    }
    // acc collects 6 bits per character and gives up a byte once 8 are there. For "TQ", 19 << 6 |
    // 16 = 1232 holds 12 bits; 1232 >> 4 = 77 is the byte "M", and 4 bits remain.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<uint8_t>(acc >> bits));
      // Drops the bits already written, so acc stays small however long the text is.
      acc &= (1u << bits) - 1;
    }
  }
  // Six bits left over cannot be a whole byte: a truncated text.
  if (bits >= 6) return std::nullopt;
  // pos stands at the first '=', and everything from there on must be padding.
  if (strict && pos < text.size()) {
    size_t pads = text.size() - pos;
    if (pads > 2) return std::nullopt;
    for (size_t k = pos; k < text.size(); ++k) {
      if (text[k] != '=') return std::nullopt;
    }
    // The padding must match the bytes missing from the last group.
    size_t dataChars = pos % 4;
    // For "TQ==" pos is 2 and pads is 2, which makes a full group of 4.
    if (dataChars + pads != 4 || dataChars < 2) return std::nullopt;
  }
  return out;
}

CryptStatus aesCrypt(CryptOperation op, CipherMode mode, Padding padding, ByteView key,
                     ByteView iv, ByteView input, Bytes* out) {
  if (!out) return CryptStatus::paramError;
  // Cleared before the checks, so a failure leaves *out empty. For the same reason key, iv and
  // input must not be views into *out.
  out->clear();
  const EVP_CIPHER* cipher = aesCipher(mode, key.size());
  if (!cipher) return CryptStatus::paramError;
  if (mode == CipherMode::cbc && !iv.empty() && iv.size() != kAesBlockSize) {
    return CryptStatus::paramError;
  }
  // Leaves room for one extra block, so that both the input length and the padded output length
  // fit OpenSSL's int.
  if (input.size() > size_t(INT_MAX) - kAesBlockSize) return CryptStatus::paramError;
  if (padding == Padding::none && input.size() % kAesBlockSize != 0) {
    return CryptStatus::alignmentError;
  }
  // PKCS #7 adds at least one byte, so even an empty plain text encrypts to one whole block. Empty
  // or uneven input therefore cannot be its ciphertext.
  if (op == CryptOperation::decrypt && padding == Padding::pkcs7 &&
      (input.empty() || input.size() % kAesBlockSize != 0)) {
    return CryptStatus::alignmentError;
  }
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return CryptStatus::memoryFailure;
  uint8_t zeroIv[kAesBlockSize] = {};
  const uint8_t* ivBytes = nullptr;
  // In CBC mode an empty iv means a block of zero bytes. In ECB mode the pointer stays null and an
  // iv passed by the caller is ignored.
  if (mode == CipherMode::cbc) ivBytes = iv.empty() ? zeroIv : iv.data();
  if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), ivBytes,
                        op == CryptOperation::encrypt ? 1 : 0) != 1) {
    return CryptStatus::paramError;
  }
  // OpenSSL pads unless told otherwise; without this call Padding::none would still add a block
  // when encrypting.
  EVP_CIPHER_CTX_set_padding(ctx.get(), padding == Padding::pkcs7 ? 1 : 0);
  // Padding can lengthen the output by up to one block: 16 bytes in give 32 out, 5 bytes give 16.
  Bytes buffer(input.size() + kAesBlockSize);
  int len1 = 0;
  int len2 = 0;
  if (EVP_CipherUpdate(ctx.get(), buffer.data(), &len1, input.data(),
                       static_cast<int>(input.size())) != 1) {
    return CryptStatus::paramError;
  }
  // When decrypting with padding, the last block is held back until here, where its padding is
  // checked and removed. 32 bytes that hold 20 bytes of text give len1 = 16 and len2 = 4. Bad
  // padding, as a wrong key usually leaves, becomes decodeError.
  if (EVP_CipherFinal_ex(ctx.get(), buffer.data() + len1, &len2) != 1) {
    return op == CryptOperation::decrypt ? CryptStatus::decodeError : CryptStatus::paramError;
  }
  buffer.resize(size_t(len1) + size_t(len2));
  *out = std::move(buffer);
  return CryptStatus::success;
}

// Folds every failure into nullopt; a caller that needs the reason calls aesCrypt.
std::optional<Bytes> aesEncrypt(CipherMode mode, Padding padding, ByteView key, ByteView iv,
                                ByteView input) {
  Bytes out;
  if (aesCrypt(CryptOperation::encrypt, mode, padding, key, iv, input, &out) !=
      CryptStatus::success) {
    return std::nullopt;
  }
  return out;
}

// Decrypting to an empty text is a success and gives empty Bytes, so test the optional and not the
// size.
std::optional<Bytes> aesDecrypt(CipherMode mode, Padding padding, ByteView key, ByteView iv,
                                ByteView input) {
  Bytes out;
  if (aesCrypt(CryptOperation::decrypt, mode, padding, key, iv, input, &out) !=
      CryptStatus::success) {
    return std::nullopt;
  }
  return out;
}

// The nonce is not part of the result, so the caller must keep it for aesGcmOpen. GCM requires a
// different nonce for each message under the same key.
std::optional<Bytes> aesGcmSeal(ByteView key, ByteView nonce, ByteView aad, ByteView plain) {
  if (key.size() != 32 || nonce.size() != kGcmNonceSize) return std::nullopt;
  if (plain.size() > size_t(INT_MAX) || aad.size() > size_t(INT_MAX)) return std::nullopt;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    return std::nullopt;
  }
  int len = 0;
  // A null output pointer marks the bytes as additional data: they are covered by the tag but not
  // encrypted. They must go in before the plain text.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  Bytes out(plain.size() + kGcmTagSize);
  int n = 0;
  if (!plain.empty() && EVP_EncryptUpdate(ctx.get(), out.data(), &n, plain.data(),
                                          static_cast<int>(plain.size())) != 1) {
    return std::nullopt;
  }
  int fin = 0;
  // GCM writes no further bytes here, but this call completes the tag, so the tag can only be
  // fetched afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &fin) != 1) return std::nullopt;
  size_t cipherLen = size_t(n) + size_t(fin);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize,
                          out.data() + cipherLen) != 1) {
    return std::nullopt;
  }
  out.resize(cipherLen + kGcmTagSize);
  return out;
}

std::optional<Bytes> aesGcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView sealed) {
  // The shortest valid input is a bare tag, which is what sealing an empty text gives.
  if (key.size() != 32 || nonce.size() != kGcmNonceSize || sealed.size() < kGcmTagSize) {
    return std::nullopt;
  }
  if (sealed.size() > size_t(INT_MAX) || aad.size() > size_t(INT_MAX)) return std::nullopt;
  size_t cipherLen = sealed.size() - kGcmTagSize;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) {
    return std::nullopt;
  }
  int len = 0;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) {
    return std::nullopt;
  }
  Bytes out(cipherLen + kAesBlockSize);
  int n = 0;
  // The bytes written to out are not yet verified at this point; they may be returned only after
  // EVP_DecryptFinal_ex has accepted the tag.
  if (cipherLen > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &n, sealed.data(),
                                         static_cast<int>(cipherLen)) != 1) {
    return std::nullopt;
  }
  uint8_t tag[kGcmTagSize];
  // Copied because the control call takes a non-const pointer, while sealed is a read-only view.
  std::copy(sealed.begin() + long(cipherLen), sealed.end(), tag);
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize, tag) != 1) {
    return std::nullopt;
  }
  int fin = 0;
  // Compares the tag set above, and so fails if the key, nonce, additional data or ciphertext
  // differs from what was sealed.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &fin) != 1) return std::nullopt;
  out.resize(size_t(n) + size_t(fin));
  return out;
}

// An empty span succeeds without asking OpenSSL. On false the contents of out must not be used.
bool randomBytes(std::span<uint8_t> out) {
  if (out.empty()) return true;
  if (out.size() > size_t(INT_MAX)) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

// Empty means failure unless count was 0, so callers should check the size before using the bytes.
Bytes randomBytes(size_t count) {
  Bytes out(count);
  if (!randomBytes(std::span<uint8_t>(out))) return {};
  return out;
}

std::string uuidString() {
  uint8_t b[16];
  if (!randomBytes(std::span<uint8_t>(b))) return {};
  // Keeps the low four random bits and fixes the high ones: 0xA7 becomes 0x47, so the third group
  // starts with '4'.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  // Fixes the top two bits to 10, so the fourth group starts with 8, 9, A or B: 0xFF becomes 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kUpper[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 land at text positions 8, 13, 18 and 23, the places
    // isUuidString checks.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kUpper[b[i] >> 4]);
    out.push_back(kUpper[b[i] & 0xF]);
  }
  return out;
}

// Checks the shape only: 36 characters, dashes in place and hex digits of either case elsewhere.
// Version and variant digits are not looked at.
bool isUuidString(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : hexValue(text[i]) < 0) return false;
  }
  return true;
}

}  // namespace platform::security
