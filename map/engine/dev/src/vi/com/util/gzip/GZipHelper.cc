#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"

#include <zlib.h>

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "platform/foundation/settings.h"

using _kestu_vi::CVMem;

unsigned VHttpMaxAnswerBytes() {
  int64_t v = platform::foundation::Settings::integerForKey("MAP_HTTP_MAX_ANSWER_BYTES");
  if (v <= 0) return 64u * 1024u * 1024u;
  if (v > 0x7FFFFFFF) return 0x7FFFFFFFu;
  return static_cast<unsigned>(v);
}

namespace {

// Output buffer grown in steps of 1024 bytes, always one zero byte behind.
struct GzOutput {
  unsigned char* data = nullptr;
  unsigned length = 0;
  unsigned capacity = 0;
  unsigned max = 0;
  bool overflow = false;

  bool Init() {
    data = static_cast<unsigned char*>(CVMem::Allocate(1025, __FILE__, __LINE__));
    if (!data) return false;
    std::memset(data, 0, 1025);
    capacity = 1024;
    return true;
  }
  bool Append(const unsigned char* p, unsigned n) {
    if (n == 0) return true;
    if (static_cast<uint64_t>(length) + n > max) {
      overflow = true;
      return false;
    }
    if (length + n > capacity) {
      uint64_t want = (static_cast<uint64_t>(length + n) / 1024 + 1) * 1024;
      if (want + 1 > 0xFFFFFFFFu) return false;
      auto* grown = static_cast<unsigned char*>(CVMem::Reallocate(data, static_cast<unsigned>(want + 1)));
      if (!grown) return false;
      data = grown;
      capacity = static_cast<unsigned>(want);
    }
    std::memcpy(data + length, p, n);
    length += n;
    data[length] = 0;
    return true;
  }
};

// Reads a member header at *pos; 1 done, 0 not gzip (pos unchanged), -1 damaged.
int ReadMemberHeader(const unsigned char* in, unsigned len, unsigned* pos) {
  unsigned p = *pos;
  if (len - p < 2 || in[p] != 0x1F || in[p + 1] != 0x8B) return 0;
  if (len - p < 10) return -1;
  unsigned char method = in[p + 2], flags = in[p + 3];
  if (method != 8 || (flags & 0xE0)) return -1;
  p += 10;
  if (flags & 0x04) {
    if (len - p < 2) return -1;
    unsigned xlen = in[p] | (in[p + 1] << 8);
    p += 2;
    if (len - p < xlen) return -1;
    p += xlen;
  }
  for (unsigned char bit : {0x08, 0x10}) {
    if (flags & bit) {
      while (p < len && in[p] != 0) ++p;
      if (p >= len) return -1;
      ++p;
    }
  }
  if (flags & 0x02) {
    if (len - p < 2) return -1;
    p += 2;
  }
  *pos = p;
  return 1;
}

}  // namespace

int GZipDecompressLimited(const unsigned char* data, unsigned length, unsigned char** out, unsigned* outLength,
                          unsigned maxOut) {
  if (out) *out = nullptr;
  if (outLength) *outLength = 0;
  if (!data || length == 0 || !out || !outLength) return 0;
  GzOutput output;
  output.max = maxOut;
  if (!output.Init()) return 0;
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  if (inflateInit2(&zs, -15) != Z_OK) {
    CVMem::Deallocate(output.data);
    return 0;
  }
  bool ok = true;
  unsigned pos = 0;
  int header = ReadMemberHeader(data, length, &pos);
  if (header == 0) {
    ok = output.Append(data, length);  // not gzip: unchanged
  } else if (header < 0) {
    ok = false;
  } else {
    unsigned char piece[4096];
    for (;;) {
      // One member: inflate to its stream end, then check CRC and length.
      uLong crc = crc32(0L, Z_NULL, 0);
      uint64_t memberOut = 0;
      int zr = Z_OK;
      while (zr != Z_STREAM_END) {
        unsigned avail = length - pos;
        unsigned window = avail < 4096 ? avail : 4096;
        zs.next_in = const_cast<unsigned char*>(data + pos);
        zs.avail_in = window;
        zs.next_out = piece;
        zs.avail_out = sizeof piece;
        zr = inflate(&zs, Z_NO_FLUSH);
        pos += window - zs.avail_in;
        unsigned produced = static_cast<unsigned>(sizeof piece - zs.avail_out);
        if (zr != Z_OK && zr != Z_STREAM_END && !(zr == Z_BUF_ERROR && produced > 0)) {
          ok = false;
          break;
        }
        if (produced == 0 && zr != Z_STREAM_END && window == 0) {
          ok = false;  // input ended inside the member
          break;
        }
        crc = crc32(crc, piece, produced);
        memberOut += produced;
        if (!output.Append(piece, produced)) {
          ok = false;
          break;
        }
      }
      if (!ok) break;
      if (length - pos < 8) {
        ok = false;
        break;
      }
      uint32_t wantCrc = data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16) | (uint32_t(data[pos + 3]) << 24);
      uint32_t wantLen =
          data[pos + 4] | (data[pos + 5] << 8) | (data[pos + 6] << 16) | (uint32_t(data[pos + 7]) << 24);
      pos += 8;
      if (wantCrc != static_cast<uint32_t>(crc) || wantLen != static_cast<uint32_t>(memberOut & 0xFFFFFFFFu)) {
        ok = false;
        break;
      }
      if (pos >= length) break;
      header = ReadMemberHeader(data, length, &pos);
      if (header == 0) break;  // trailing bytes that are no member are ignored
      if (header < 0) {
        ok = false;
        break;
      }
      inflateReset(&zs);
    }
  }
  inflateEnd(&zs);
  if (!ok) {
    CVMem::Deallocate(output.data);
    return 0;
  }
  *out = output.data;
  *outLength = output.length;
  return 1;
}

int GZipDecompress(const unsigned char* data, unsigned length, unsigned char** out, unsigned* outLength) {
  return GZipDecompressLimited(data, length, out, outLength, VHttpMaxAnswerBytes());
}
