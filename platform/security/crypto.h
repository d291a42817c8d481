// Digests, HMAC, Base64, AES, secure random and UUIDs on OpenSSL.
//
// Every function is thread-safe and keeps no state. None throws; failures
// are reported by an empty optional, an empty result or a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::security {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline Bytes toBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string toString(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }
inline ByteView view(std::string_view text) {
  return ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Lowercase hexadecimal text of the bytes ("" for none).
std::string hexLower(ByteView bytes);
// Bytes of a hexadecimal text (either case); nullopt for an odd length or a
// character that is not a hex digit.
std::optional<Bytes> hexDecode(std::string_view text);

// ---- Digests: raw bytes, and lowercase hex of the bytes of a text.
Bytes md5(ByteView data);          // 16 bytes
Bytes sha1(ByteView data);         // 20 bytes
Bytes sha256(ByteView data);       // 32 bytes
std::string md5Hex(std::string_view text);
std::string sha1Hex(std::string_view text);
std::string sha256Hex(std::string_view text);

// ---- HMAC (any key length).
Bytes hmacSha1(ByteView key, ByteView data);    // 20 bytes
Bytes hmacSha256(ByteView key, ByteView data);  // 32 bytes

// ---- Base64 (RFC 4648 alphabet, "=" padding).
enum class Base64Lines {
  none,      // one line
  every64,   // a line break after every 64 characters
  every76,   // a line break after every 76 characters
};
enum class LineEnding { crlf, lf, cr };
// No line break follows the last line.
std::string base64Encode(ByteView data, Base64Lines lines = Base64Lines::none,
                         LineEnding ending = LineEnding::crlf);

enum class Base64Decoding {
  // Only alphabet characters and final padding; the length must be a
  // multiple of 4. Anything else (also a line break) fails.
  strict,
  // Skips every character outside the alphabet (line breaks, blanks, ...),
  // stops at the first "=", and accepts missing padding.
  ignoreUnknownCharacters,
};
// nullopt for text that is not Base64 under the chosen rules. "" gives no bytes.
std::optional<Bytes> base64Decode(std::string_view text,
                                  Base64Decoding rules = Base64Decoding::strict);

// ---- AES. Statuses carry the numbers of the platform's cipher library.
enum class CryptStatus : int32_t {
  success = 0,
  paramError = -4300,      // bad key or IV length, unknown option
  bufferTooSmall = -4301,
  memoryFailure = -4302,
  alignmentError = -4303,  // input not a multiple of the block without padding
  decodeError = -4304,     // bad padding on decryption
  unimplemented = -4305,
};
enum class CryptOperation { encrypt, decrypt };
enum class CipherMode { cbc, ecb };
enum class Padding { none, pkcs7 };

constexpr size_t kAesBlockSize = 16;

// AES with a 16-, 24- or 32-byte key (AES-128/192/256). In CBC mode the IV
// is 16 bytes, or empty for an all-zero IV; ECB ignores it. Without padding
// the input must be a whole number of blocks. On failure *out is cleared.
CryptStatus aesCrypt(CryptOperation op, CipherMode mode, Padding padding, ByteView key,
                     ByteView iv, ByteView input, Bytes* out);

// Shorthands of aesCrypt; nullopt on any failure.
std::optional<Bytes> aesEncrypt(CipherMode mode, Padding padding, ByteView key, ByteView iv,
                                ByteView input);
std::optional<Bytes> aesDecrypt(CipherMode mode, Padding padding, ByteView key, ByteView iv,
                                ByteView input);

// AES-256-GCM with a 32-byte key and a 12-byte nonce. seal answers
// ciphertext followed by the 16-byte tag; open answers nullopt when the tag,
// key, nonce or associated data do not match.
constexpr size_t kGcmNonceSize = 12;
constexpr size_t kGcmTagSize = 16;
std::optional<Bytes> aesGcmSeal(ByteView key, ByteView nonce, ByteView aad, ByteView plain);
std::optional<Bytes> aesGcmOpen(ByteView key, ByteView nonce, ByteView aad, ByteView sealed);

// ---- Secure random and UUIDs.
// Fills `out` from the system's secure generator; false when it cannot.
bool randomBytes(std::span<uint8_t> out);
// `count` secure random bytes; empty when the generator fails.
Bytes randomBytes(size_t count);
// A new random (version 4) UUID as the platform writes it: 36 characters,
// upper-case hex in the 8-4-4-4-12 layout.
std::string uuidString();
// True for text in that layout (hex digits of either case).
bool isUuidString(std::string_view text);

}  // namespace platform::security
