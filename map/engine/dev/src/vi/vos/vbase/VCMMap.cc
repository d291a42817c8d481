/*
 * Converts text between 16-bit units, UTF-8 and a table-driven double-byte code page; any codePage
 * value other than 65001 takes the table route. Two flat lookup arrays, filled once on first need
 * and only read afterwards, are the shared state. Both core converters run twice for most callers:
 * with a null output to measure, then with a buffer to write. The wrappers add allocation,
 * termination and percent-encoding on top. The size returned for UTF-8 output counts a terminator,
 * the other sizes do not, and the wrappers' arithmetic depends on that.
 */
#include "map/engine/dev/inc/vi/vos/VCMMap.h"

#include <cstdint>
#include <cstring>
#include <mutex>

namespace _kestu_vi {
namespace {

#include "map/engine/dev/src/vi/vos/vbase/VCMMapTables.inc"

// Flat forms of the two range tables, built once; 0xFFFF = no mapping.
unsigned short g_toUnit[0x10000];
unsigned short g_toCode[0x10000];
std::once_flag g_tablesOnce;

// Expands a range table (tag, 512, range count, 0, heads, values).
void LoadTable(const unsigned short* data, unsigned short* flat) {
  // Filled first, so that every index outside the ranges reads as unmapped.
  for (int i = 0; i < 0x10000; ++i) flat[i] = 0xFFFF;
  int ranges = data[2];
  const unsigned short* heads = data + 4;
  const unsigned short* values = heads + 2 * ranges;
  for (int r = 0; r < ranges; ++r) {
    // A head is a pair of first index and length: (0x4E00, 3) would fill flat[0x4E00] to
    // flat[0x4E02] from the next three values.
    unsigned first = heads[2 * r];
    unsigned count = heads[2 * r + 1];
    for (unsigned k = 0; k < count && first + k < 0x10000; ++k) flat[first + k] = values[k];
    values += count;
  }
}

// Every read of the flat tables must come after this call. Threads arriving during the first fill
// wait in call_once, so none sees a half-filled table.
void EnsureTables() {
  std::call_once(g_tablesOnce, [] {
    LoadTable(kCodePage0Table1, g_toUnit);
    LoadTable(kCodePage0Table2, g_toCode);
  });
}

constexpr unsigned int kUtf8 = 65001;

// The lead byte's count of following bytes and its own bits of the value
// (bytes 0x80-0xBF stand for themselves).
inline int Utf8Lead(unsigned c, unsigned* value) {
  if (c < 0xC0) {
    *value = c;
    return 0;
  }
  if (c < 0xE0) {
    *value = c & 0x1F;
    return 1;
  }
  if (c < 0xF0) {
    *value = c & 0x0F;
    return 2;
  }
  if (c < 0xF8) {
    *value = c & 0x07;
    return 3;
  }
  if (c < 0xFC) {
    *value = c & 0x03;
    return 4;
  }
  *value = c & 0x01;
  return 5;
}

// Adds the `extra` bytes after the lead at p to the value; false at a zero
// byte among them.
inline bool Utf8Trail(const unsigned char* p, int extra, unsigned* value) {
  for (int k = 1; k <= extra; ++k) {
    if (p[k] == 0) return false;
    *value = (*value << 6) | (p[k] & 0x3F);
  }
  return true;
}

// UTF-8 to UTF-16 units, one unit a character (its value cut to 16 bits).
// Stops at a zero byte, at a sequence cut by the end or by a zero byte, and
// when `out` is full; without kWrite only counts.
template <bool kWrite>
int DecodeUtf8(const unsigned char* b, int length, unsigned short* out, int outSize) {
  int i = 0;
  int n = 0;
  // While six bytes remain no sequence reaches past the end: the end is
  // checked for only in the last few bytes.
  while (i + 6 <= length) {
    if (kWrite && n >= outSize) return n;
    unsigned c = b[i];
    if (c < 0x80) {
      if (c == 0) return n;
      // Eight ASCII bytes, none of them zero, at a time.
      if (i + 8 <= length && (!kWrite || n + 8 <= outSize)) {
        uint64_t word;
        std::memcpy(&word, b + i, 8);
        // A byte of 0x80 or more shows its top bit in word itself. Subtracting 1 from each byte
        // turns 0x41 into 0x40 but makes a zero byte borrow and become 0xFF, which sets the top
        // bit too. Byte order does not matter to the test.
        if (((word | (word - 0x0101010101010101ull)) & 0x8080808080808080ull) == 0) {
          if (kWrite)
            for (int k = 0; k < 8; ++k) out[n + k] = b[i + k];
          n += 8;
          i += 8;
          continue;
        }
      }
      if (kWrite) out[n] = static_cast<unsigned short>(c);
      ++n;
      ++i;
      continue;
    }
    if ((c & 0xF0) == 0xE0) {  // three bytes: most Chinese text
      unsigned c1 = b[i + 1], c2 = b[i + 2];
      if (c1 == 0 || c2 == 0) return n;
      // E4 B8 AD gives 0x4000 | 0x0E00 | 0x2D = 0x4E2D.
      if (kWrite) out[n] = static_cast<unsigned short>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
      ++n;
      i += 3;
      continue;
    }
    unsigned value;
    // At most five bytes follow a lead, so b[i + 5] is the furthest read, within the six known to
    // remain.
    int extra = Utf8Lead(c, &value);
    if (!Utf8Trail(b + i, extra, &value)) return n;
    if (kWrite) out[n] = static_cast<unsigned short>(value);
    ++n;
    i += extra + 1;
  }
  // The last bytes, each sequence checked against the end.
  while (i < length && b[i] != 0) {
    if (kWrite && n >= outSize) return n;
    unsigned value;
    int extra = Utf8Lead(b[i], &value);
    // A sequence cut by the end of the input or by a zero byte ends the text.
    if (i + extra >= length || !Utf8Trail(b + i, extra, &value)) return n;
    if (kWrite) out[n] = static_cast<unsigned short>(value);
    ++n;
    i += extra + 1;
  }
  return n;
}

}  // namespace

int CVCMMap::LoadTables() {
  EnsureTables();
  return 1;
}

// The tables stay for the life of the process: other threads may be
// converting at any time.
void CVCMMap::FreeTables() {}

// The first byte of a pair is the high byte of code, the reverse of what UnitToCodePage0 returns.
unsigned short CVCMMap::CodePage0ToUnit(unsigned short code) {
  EnsureTables();
  return g_toUnit[code];
}

// The low byte of the result is the one written first to the output; 0xFFFF means no mapping.
unsigned short CVCMMap::UnitToCodePage0(unsigned short unit) {
  EnsureTables();
  return g_toCode[unit];
}

// Returns the number of units, with no terminator written or counted. A null out only counts, and
// outSize is then ignored. Length must be positive; there is no "up to the zero" form as in
// WideCharToMultiByte.
int CVCMMap::MultiByteToWideChar(unsigned int codePage, const char* bytes, int length, unsigned short* out,
                                 int outSize) {
  if (!bytes || length < 1) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  int n = 0;
  if (codePage != kUtf8) {
    if (out) EnsureTables();
    int i = 0;
    while (i < length && b[i] != 0) {
      unsigned c = b[i];
      if (c < 0x81) {
        if (out) {
          if (n >= outSize) break;
          out[n] = c == 0x80 ? 0x20AC : static_cast<unsigned short>(c);
        }
        ++n;
        ++i;
      } else if (c == 0xFF) {
        ++i;
      } else {
        if (i + 1 >= length || b[i + 1] == 0) break;  // lead byte without its trail
        if (!out) {
          // Counted without a lookup, so the measured size is an upper bound: the writing pass
          // drops unmapped pairs.
          ++n;
        } else {
          unsigned short u = g_toUnit[c * 256 + b[i + 1]];
          if (u != 0xFFFF) {
            if (n >= outSize) break;
            out[n++] = u;
          }
        }
        i += 2;
      }
    }
    return n;
  }
  return out ? DecodeUtf8<true>(b, length, out, outSize) : DecodeUtf8<false>(b, length, nullptr, 0);
}

// A negative count means the units run up to a zero unit. Output stops before a character that
// does not fit whole, so no partial sequence is left at the end.
int CVCMMap::WideCharToMultiByte(unsigned int codePage, const unsigned short* units, int count, char* out,
                                 int outSize) {
  if (!units) return 0;
  auto* o = reinterpret_cast<unsigned char*>(out);
  int n = 0;
  if (codePage != kUtf8) {
    // Needed even when only counting: unmapped units are skipped in both passes, so the two sizes
    // agree.
    EnsureTables();
    for (int i = 0; count < 0 || i < count; ++i) {
      unsigned short u = units[i];
      if (u == 0) break;
      if (u < 0x80) {
        if (o) {
          if (n + 1 > outSize) break;
          o[n] = static_cast<unsigned char>(u);
        }
        n += 1;
        continue;
      }
      unsigned short v = g_toCode[u];
      // A value with a zero high byte would put a zero after its first byte and end the text
      // early.
      if (v == 0xFFFF || (v >= 0x80 && v <= 0xFF) || (v >> 8) == 0) continue;
      if (o) {
        if (n + 2 > outSize) break;
        o[n] = static_cast<unsigned char>(v & 0xFF);
        o[n + 1] = static_cast<unsigned char>(v >> 8);
      }
      n += 2;
    }
    return n;
  }
  for (int i = 0; count < 0 || i < count; ++i) {
    unsigned u = units[i];
    if (u == 0) break;
    // A unit is below 0x10000, so three bytes suffice: 0x20AC becomes E2 82 AC.
    int len = u < 0x80 ? 1 : (u < 0x800 ? 2 : 3);
    if (o) {
      if (n + len > outSize) break;
      if (len == 1) {
        o[n] = static_cast<unsigned char>(u);
      } else if (len == 2) {
        o[n] = static_cast<unsigned char>(0xC0 | (u >> 6));
        o[n + 1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      } else {
        o[n] = static_cast<unsigned char>(0xE0 | (u >> 12));
        o[n + 1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
        o[n + 2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      }
    }
    n += len;
  }
  // The extra one makes room for a terminator that is not written here; "A" returns 2, empty text
  // 0.
  return n == 0 ? 0 : n + 1;
}

CVString CVCMMap::Utf8ToUnicode(const char* bytes, int length) {
  CVString s;
  int n = MultiByteToWideChar(kUtf8, bytes, length, nullptr);
  if (n <= 0) return s;
  auto* tmp = static_cast<unsigned short*>(CVMem::Allocate(static_cast<unsigned int>(n) * 2, __FILE__, __LINE__));
  if (!tmp) return s;
  int m = MultiByteToWideChar(kUtf8, bytes, length, tmp, n);
  s = CVString(tmp, m);
  CVMem::Deallocate(tmp);
  return s;
}

// Returns the size including the terminator, also when buf is null or size is below 1. A buffer
// that is too small gives 0 and stays untouched.
int CVCMMap::UnicodeToUtf8(const unsigned short* units, int count, char* buf, int size) {
  if (!units || count == 0) return 0;
  int needed = WideCharToMultiByte(kUtf8, units, count, nullptr);
  if (needed == 0) return 0;
  if (!buf || size < 1) return needed;
  if (needed > size) return 0;
  for (int i = 0; i < needed; ++i) buf[i] = 0;
  // The limit of needed - 1 leaves the last zeroed byte as the terminator.
  WideCharToMultiByte(kUtf8, units, count, buf, needed - 1);
  return needed;
}

int CVCMMap::UnicodeToUtf8Buffer(const CVString& s, char* buf, int size) {
  return UnicodeToUtf8(s.GetBuffer(), s.GetLength(), buf, size);
}

std::string CVCMMap::UnicodeToUtf8String(const CVString& s) {
  if (s.IsEmpty()) return {};
  const int need = UnicodeToUtf8(s.GetBuffer(), s.GetLength(), nullptr, 0);
  if (need <= 0) return {};
  std::string out(static_cast<size_t>(need) + 1, '\0');
  if (UnicodeToUtf8(s.GetBuffer(), s.GetLength(), out.data(), need + 1) <= 0) return {};
  // Cuts off the terminator and the spare byte: "AB" needs 3, is held in 4 and ends with length 2.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// The caller releases the result with FreeCodePage0. outSize receives the length plus the
// terminator, so input that decodes to nothing gives an empty string and size 1, not null.
char* CVCMMap::Utf8ToCodePage0(const char* bytes, int length, int* outSize) {
  if (outSize) *outSize = 0;
  if (!bytes || length <= 0) return nullptr;
  CVString s = Utf8ToUnicode(bytes, length);
  int n = WideCharToMultiByte(0, s.GetBuffer(), s.GetLength(), nullptr);
  char* text = VNewArray<char>(n + 1, __FILE__, __LINE__);
  if (!text) return nullptr;
  if (n > 0) WideCharToMultiByte(0, s.GetBuffer(), s.GetLength(), text, n);
  text[n] = 0;
  if (outSize) *outSize = n + 1;
  return text;
}

void CVCMMap::FreeCodePage0(char* text) { VDelete(text); }

CVString CVCMMap::UrlEncode(const CVString& s) {
  CVString result;
  int needed = UnicodeToUtf8Buffer(s, nullptr, 0);
  if (needed <= 0) return result;
  auto* utf8 = static_cast<char*>(CVMem::Allocate(static_cast<unsigned int>(needed), __FILE__, __LINE__));
  if (!utf8) return result;
  UnicodeToUtf8Buffer(s, utf8, needed);
  // Leaves out the terminator, which would otherwise be encoded as %00.
  int bytes = needed - 1;
  // Each byte may grow to three units of two bytes, hence six; the unit 0x4E2D, three bytes in
  // UTF-8, ends as %E4%B8%AD.
  auto* units = static_cast<unsigned short*>(
      CVMem::Allocate(static_cast<unsigned int>(bytes) * 6 + 2, __FILE__, __LINE__));
  if (!units) {
    CVMem::Deallocate(utf8);
    return result;
  }
  static const char kHex[] = "0123456789ABCDEF";
  int n = 0;
  for (int i = 0; i < bytes; ++i) {
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes of 0x80 and above.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~';
    if (keep) {
      units[n++] = c;
    } else {
      units[n++] = '%';
      units[n++] = static_cast<unsigned short>(kHex[c >> 4]);
      units[n++] = static_cast<unsigned short>(kHex[c & 15]);
    }
  }
  result = CVString(units, n);
  CVMem::Deallocate(units);
  CVMem::Deallocate(utf8);
  return result;
}

}  // namespace _kestu_vi

// The buffer comes from CVMem::Allocate, unlike the VNewArray one of Utf8ToCodePage0, so the two
// need different release calls. Null is returned only when allocation fails.
char* VStringToCodePage0(const _kestu_vi::CVString& s) {
  using _kestu_vi::CVCMMap;
  int n = CVCMMap::WideCharToMultiByte(0, s.GetBuffer(), s.GetLength(), nullptr);
  auto* text = static_cast<char*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned int>(n) + 1, __FILE__, __LINE__));
  if (!text) return nullptr;
  if (n > 0) CVCMMap::WideCharToMultiByte(0, s.GetBuffer(), s.GetLength(), text, n);
  text[n] = 0;
  return text;
}
