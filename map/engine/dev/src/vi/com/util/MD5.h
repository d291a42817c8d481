// MD5 digests (RFC 1321) as lowercase hexadecimal text.
#pragma once

#include <cstdint>

namespace _kestu_vi {

// Holds no state of its own; every operation is thread-safe.
class MD5 {
 public:
  struct Context {
    uint32_t state[4];
    uint32_t count[2];  // bit count, low word first
    unsigned char buffer[64];
  };

  MD5() = default;
  virtual ~MD5() = default;

  // When out, bytes and a non-zero length are all given, writes the digest
  // as 32 lowercase hexadecimal characters and a zero byte (out must hold 33
  // bytes); otherwise writes nothing.
  void DigestHex(char* out, const unsigned char* bytes, unsigned int length);

  static void Init(Context* context);
  static void Update(Context* context, const unsigned char* input, unsigned int length);
  // Writes the 16-byte digest and clears the context.
  static void Final(unsigned char digest[16], Context* context);
  static void Transform(uint32_t state[4], const unsigned char block[64]);
  static void Encode(unsigned char* output, const uint32_t* input, unsigned int length);
  static void Decode(uint32_t* output, const unsigned char* input, unsigned int length);
};

}  // namespace _kestu_vi
