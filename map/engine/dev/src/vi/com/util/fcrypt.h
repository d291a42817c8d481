// fcrypt: the engine's small keyed stream cipher and the request token of
// the point-of-interest mark layer.
//
// A key table is 600 bytes: 150 32-bit words made from the key text by an
// additive feedback generator plus the additive table, read as 16-bit units.
// The key of the token, its 32-bit constant and the additive table are
// settings: "MAP_FCRYPT_KEY", "MAP_FCRYPT_TOKEN_CONSTANT" and
// "MAP_FCRYPT_ADDITIVE_TABLE" (150 integers). All functions are thread-safe.
#pragma once

#include <cstdint>

constexpr int kFcryptTableBytes = 600;
constexpr int kFcryptAdditiveWords = 150;

// Sum of the bytes read as little-endian 16-bit units, plus the last byte
// when the length is odd.
unsigned int fcrypt_sum(const void* bytes, int length);

// A new key table (release it with free), or null for a null or empty key,
// a missing additive table setting or a failed allocation.
void* fcrypt_create(const char* key);

// Fills a 600-byte key table from the key and the additive table of the
// settings: 1, or 0 when the destination or key is missing or empty or the
// setting is missing or not 150 words.
int __fcrypt_init(void* table, const char* key);
// The same with an explicit additive table of 150 words.
void __fcrypt_init_with(void* table, const char* key, const uint32_t additive[kFcryptAdditiveWords]);

// Encrypts `length` bytes into out (may be the input): the length, or -1 when
// the table or a buffer is missing or out is smaller than the input.
int fcrypt_encrypt(const void* table, const void* in, int length, void* out, int outSize);
// The inverse of fcrypt_encrypt, with the same results.
int fcrypt_decrypt(const void* table, const void* in, int length, void* out, int outSize);
// Input followed by its checksum word, encrypted: length + 4, or -1.
int fcrypt_encrypt_checked(const void* table, const void* in, int length, void* out, int outSize);
// Decrypts a checked buffer and verifies its checksum: the plain length
// (length - 4) written to out, -1 for missing arguments or a small output,
// -2 when the checksum does not match.
int fcrypt_decrypt_checked(const void* table, const void* in, int length, void* out, int outSize);
// The checked encryption as lowercase hexadecimal with a terminating zero:
// 2 * (length + 4); -1 missing argument or no room for the zero, -2 the
// encryption failed, -3 length above 1024 or out shorter than the text.
int fcrypt_encrypt_hex(const void* table, const void* in, int length, char* out, int outSize);

// The 24-character request token of values a and b with the settings' key
// and constant. Writes the token and zero bytes up to `size` (a size of 24
// leaves no terminator); answers 24, or -1 (no output, too small, or the
// settings are missing).
int fcrypt_make_token(char* out, int size, uint32_t a, uint32_t b);
