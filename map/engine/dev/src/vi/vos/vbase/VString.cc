/*
 * Implements zero-terminated 16-bit string functions and the CVString class built on them. A
 * CVString holds one pointer to its units, null when empty, with a length word just before them
 * that may also carry the kLent flag for units owned elsewhere. Most changes build a new block of
 * the exact size, copy into it and only then release the old one. Byte text is converted through
 * code page 0 on the way in, and formatting passes through bytes in both directions.
 */
#include "map/engine/dev/inc/vi/vos/VString.h"

#include <cstdio>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using _kestu_vi::CVCMMap;
using _kestu_vi::CVMem;

// Counts 16-bit units before the zero; s must not be null.
int vi_wcslen(const unsigned short* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Copies the terminator as well, so dst needs room for vi_wcslen(src) + 1 units.
unsigned short* vi_wcscpy(unsigned short* dst, const unsigned short* src) {
  unsigned short* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

unsigned short* vi_wcscat(unsigned short* dst, const unsigned short* src) {
  vi_wcscpy(dst + vi_wcslen(dst), src);
  return dst;
}

// Compares by unit value and answers exactly -1, 0 or 1, whereas vi_wcsncmp and vi_wcsicmp answer
// the difference of the units.
int vi_wcscmp(const unsigned short* a, const unsigned short* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  if (*a == *b) return 0;
  return *a < *b ? -1 : 1;
}

int vi_wcsncmp(const unsigned short* a, const unsigned short* b, int n) {
  for (int i = 0; i < n; ++i) {
    // Stopping at a shared zero keeps the loop from reading past the end of strings shorter than
    // n.
    if (a[i] != b[i] || a[i] == 0) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

namespace {
unsigned short FoldLower(unsigned short c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned short>(c + 32) : c; }
}  // namespace

int vi_wcsicmp(const unsigned short* a, const unsigned short* b) {
  for (;; ++a, ++b) {
    int ca = FoldLower(*a), cb = FoldLower(*b);
    if (ca != cb || ca == 0) return ca - cb;
  }
}

unsigned short* vi_wcschr(const unsigned short* s, unsigned short c) {
  for (;; ++s) {
    // Testing for a match before the end means that c == 0 finds the terminator.
    if (*s == c) return const_cast<unsigned short*>(s);
    if (*s == 0) return nullptr;
  }
}

unsigned short* vi_wcsrchr(const unsigned short* s, unsigned short c) {
  const unsigned short* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (*s == 0) break;
  }
  return const_cast<unsigned short*>(found);
}

// An empty s gives null even for an empty sub; otherwise an empty sub matches at the start.
unsigned short* vi_wcsstr(const unsigned short* s, const unsigned short* sub) {
  if (*s == 0) return nullptr;
  if (*sub == 0) return const_cast<unsigned short*>(s);
  int m = vi_wcslen(sub);
  for (; *s; ++s) {
    // The first-unit test saves most calls. vi_wcsncmp stops at the terminator of s, so a match
    // attempt near the end does not read beyond it.
    if (*s == *sub && vi_wcsncmp(s, sub, m) == 0) return const_cast<unsigned short*>(s);
  }
  return nullptr;
}

unsigned short* vi_wcsupr(unsigned short* s) {
  for (unsigned short* p = s; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned short>(*p - 32);
  return s;
}

unsigned short* vi_wcslwr(unsigned short* s) {
  for (unsigned short* p = s; *p; ++p) *p = FoldLower(*p);
  return s;
}

char* vi_strlwr(char* s) {
  for (char* p = s; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  return s;
}

// Only the space counts; tabs and line breaks do not.
int vi_iswspace(unsigned short c) { return c == 0x20; }

// Reads an optional minus and then digits up to the first other unit: "12a" gives 12, and no
// digits give 0. Leading spaces or a plus are not skipped.
int vi_wcstoi(const unsigned short* s) {
  bool neg = false;
  if (*s == '-') {
    neg = true;
    ++s;
  }
  unsigned int v = 0;  // wraps modulo 2^32; no overflow check
  for (; *s >= '0' && *s <= '9'; ++s) v = v * 10 + (*s - '0');
  // Negating as unsigned also covers the lowest int: for "-2147483648" v is 0x80000000, and 0 - v
  // is the same bits.
  return static_cast<int>(neg ? 0u - v : v);
}

// Formats in bytes and widens the result, so the arguments must fit the byte printf: "%s" takes a
// char text in code page 0. The result is cut to what fits in work (511 bytes) and to size - 1
// units. Failures leave out empty and answer 0.
int vi_vswprintf(unsigned short* out, int size, const unsigned short* format, va_list args) {
  if (!out || size < 1) return 0;
  out[0] = 0;
  if (!format) return 0;
  char* fmt = VStringToCodePage0(_kestu_vi::CVString(format));
  if (!fmt) return 0;
  char work[512];
  // Formatting uses up the copy, and args remains for the caller to end.
  va_list copy;
  va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int r = std::vsnprintf(work, sizeof(work), fmt, copy);
#pragma GCC diagnostic pop
  va_end(copy);
  CVMem::Deallocate(fmt);
  if (r < 0) return 0;
  // r is the length of the uncut result, so it cannot be used here: for 600 bytes it would be 600
  // while work holds 511.
  int bytes = static_cast<int>(std::strlen(work));
  int n = CVCMMap::MultiByteToWideChar(0, work, bytes, out, size - 1);
  out[n] = 0;
  return n;
}

namespace _kestu_vi {
namespace {

// Makes a zeroed block for count units and answers the address of the first unit, 4 bytes into the
// allocation. Such a pointer must go back through FreeBlock, which undoes the offset.
unsigned short* NewBlock(int count) {
  if (count <= 0 || count > 0x3FFFFFF0) return nullptr;
  // Four bytes for the length word and two for the terminator: 3 units take 12 bytes. The limit
  // above keeps this sum within 31 bits.
  unsigned int bytes = static_cast<unsigned int>(count) * 2 + 6;
  auto* block = static_cast<unsigned char*>(CVMem::Allocate(bytes, __FILE__, __LINE__));
  if (!block) return nullptr;
  std::memset(block, 0, bytes);
  *reinterpret_cast<uint32_t*>(block) = static_cast<uint32_t>(count);
  return reinterpret_cast<unsigned short*>(block + 4);
}

// Valid only for a non-null pointer to units that have a length word in front; BlockLength and
// FreeBlock check for null first.
uint32_t LengthWord(const unsigned short* data) {
  return *reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(data) - 4);
}

// Lent units are their owner's to release.
void FreeBlock(unsigned short* data) {
  if (data && !(LengthWord(data) & CVString::kLent)) CVMem::Deallocate(reinterpret_cast<unsigned char*>(data) - 4);
}

int BlockLength(const unsigned short* data) {
  return data ? static_cast<int>(LengthWord(data) & ~CVString::kLent) : 0;
}

// Units of a code-page-0 byte text in a fresh block (null for empty).
unsigned short* FromCodePage0(const char* text, int* outCount) {
  *outCount = 0;
  if (!text || !*text) return nullptr;
  // Plain ASCII (keys, numbers, most names of fields) is widened at once.
  int len = 0;
  unsigned char high = 0;
  while (text[len]) high |= static_cast<unsigned char>(text[len++]);
  // The bytes were combined with OR, so a result below 0x80 proves that none of them has the high
  // bit set.
  if (high < 0x80) {
    unsigned short* data = NewBlock(len);
    if (!data) return nullptr;
    for (int i = 0; i < len; ++i) data[i] = static_cast<unsigned char>(text[i]);
    *outCount = len;
    return data;
  }
  // Without an output buffer the call only answers the number of units needed.
  int upper = CVCMMap::MultiByteToWideChar(0, text, len, nullptr);
  if (upper <= 0) return nullptr;
  unsigned short* data = NewBlock(upper);
  if (!data) return nullptr;
  int n = CVCMMap::MultiByteToWideChar(0, text, len, data, upper);
  if (n == 0) {
    FreeBlock(data);
    return nullptr;
  }
  // The length word was set from the first count, so a shorter result moves to a block whose
  // length word is right.
  if (n != upper) {
    unsigned short* exact = NewBlock(n);
    if (exact) std::memcpy(exact, data, static_cast<size_t>(n) * 2);
    FreeBlock(data);
    data = exact;
    if (!data) return nullptr;
  }
  *outCount = n;
  return data;
}

}  // namespace

// Assign releases the old pointer, so this relies on m_pchData starting out as null.
CVString::CVString(const CVString& other) { Assign(other.m_pchData, other.GetLength()); }

CVString::CVString(const char* text) {
  int n;
  m_pchData = FromCodePage0(text, &n);
}

CVString::CVString(const unsigned short* text) {
  if (text) Assign(text, vi_wcslen(text));
}

// Takes exactly count units without looking for a zero among them.
CVString::CVString(const unsigned short* text, int count) {
  if (text && count > 0) Assign(text, count);
}

CVString::~CVString() { FreeBlock(m_pchData); }

void CVString::TakeOwnCopy() {
  unsigned short* lent = m_pchData;
  // Cleared first so that a failed allocation leaves the string empty rather than still pointing
  // at units it does not own.
  m_pchData = nullptr;
  Assign(lent, BlockLength(lent));
}

// Replaces the content with a copy; no units or a count below 1 empties the string. The old block
// is freed after the copy, so units may point into this string.
void CVString::Assign(const unsigned short* units, int count) {
  unsigned short* data = nullptr;
  if (units && count > 0) {
    data = NewBlock(count);
    if (!data) return;  // unchanged on failure
    std::memcpy(data, units, static_cast<size_t>(count) * 2);
  }
  FreeBlock(m_pchData);
  m_pchData = data;
}

void CVString::AppendUnits(const unsigned short* units, int count) {
  if (!units || count <= 0) return;
  int len = GetLength();
  if (len == 0) {
    Assign(units, count);
    return;
  }
  // Each append allocates a block of the exact new size and copies everything, so building a long
  // text unit by unit is costly. If it fails the string stays as it was.
  unsigned short* data = NewBlock(len + count);
  if (!data) return;
  std::memcpy(data, m_pchData, static_cast<size_t>(len) * 2);
  std::memcpy(data + len, units, static_cast<size_t>(count) * 2);
  FreeBlock(m_pchData);
  m_pchData = data;
}

CVString& CVString::operator=(const CVString& other) {
  if (this != &other) Assign(other.m_pchData, other.GetLength());
  return *this;
}

CVString& CVString::operator=(CVString&& other) noexcept {
  if (this != &other) {
    FreeBlock(m_pchData);
    m_pchData = other.m_pchData;
    other.m_pchData = nullptr;
    // Lent units may not outlive their owner, so a lent pointer taken over from other is replaced
    // by a copy of its own.
    if (IsLent()) TakeOwnCopy();
  }
  return *this;
}

CVString& CVString::operator=(const char* text) {
  int n;
  // Unlike Assign, a failed conversion here leaves the string empty, not unchanged.
  unsigned short* data = FromCodePage0(text, &n);
  FreeBlock(m_pchData);
  m_pchData = data;
  return *this;
}

CVString& CVString::operator=(const unsigned short* text) {
  if (text == m_pchData) return *this;
  Assign(text, text ? vi_wcslen(text) : 0);
  return *this;
}

CVString& CVString::operator+=(const CVString& other) {
  if (&other == this) {
    CVString copy(other);
    AppendUnits(copy.m_pchData, copy.GetLength());
  } else {
    AppendUnits(other.m_pchData, other.GetLength());
  }
  return *this;
}

CVString& CVString::operator+=(const char* text) {
  CVString other(text);
  AppendUnits(other.m_pchData, other.GetLength());
  return *this;
}

CVString& CVString::operator+=(const unsigned short* text) {
  if (!text) return *this;
  CVString other(text);  // text may point into this string
  AppendUnits(other.m_pchData, other.GetLength());
  return *this;
}

CVString& CVString::operator+=(unsigned short unit) {
  // A zero unit would be counted in the length while ending the text for the vi_wcs functions.
  if (unit == 0) return *this;
  AppendUnits(&unit, 1);
  return *this;
}

int CVString::GetLength() const { return BlockLength(m_pchData); }

void CVString::Empty() {
  FreeBlock(m_pchData);
  m_pchData = nullptr;
}

unsigned short CVString::GetAt(int index) const {
  if (index < 0 || index >= GetLength()) return 0;
  return m_pchData[index];
}

void CVString::SetAt(int index, unsigned short unit) {
  if (index < 0 || index >= GetLength()) return;
  m_pchData[index] = unit;
}

// An empty string sorts before any other. Its data may be null, so it must not reach vi_wcscmp.
int CVString::Compare(const CVString& other) const {
  bool e1 = IsEmpty(), e2 = other.IsEmpty();
  if (e1 && e2) return 0;
  if (e1) return -1;
  if (e2) return 1;
  return vi_wcscmp(m_pchData, other.m_pchData);
}

int CVString::Compare(const unsigned short* text) const {
  bool e1 = IsEmpty(), e2 = !text || !*text;
  if (e1 && e2) return 0;
  // An empty side against a non-empty one answers 1 whichever side it is, so here the sign gives
  // no order.
  if (e1 || e2) return 1;
  return vi_wcscmp(m_pchData, text);
}

int CVString::Compare(const char* text) const {
  CVString other(text);
  // An empty other passes null, which the overload above treats as empty.
  return Compare(other.m_pchData);
}

int CVString::CompareNoCase(const CVString& other) const {
  bool e1 = IsEmpty(), e2 = other.IsEmpty();
  if (e1 && e2) return 0;
  if (e1) return -1;
  if (e2) return 1;
  return vi_wcsicmp(m_pchData, other.m_pchData);
}

// Clips the range to the string: with 5 units, Mid(3, 10) gives the last 2. A negative start
// becomes 0 with count unchanged, so Mid(-2, 3) gives the first 3.
CVString CVString::Mid(int start, int count) const {
  int len = GetLength();
  if (len == 0 || count <= 0 || start >= len) return CVString();
  if (start < 0) start = 0;  // never read before the string
  // Comparing with len - start avoids the overflow that start + count could have for a huge count.
  if (count > len - start) count = len - start;
  return CVString(m_pchData + start, count);
}

CVString CVString::Right(int count) const {
  int len = GetLength();
  if (count < 0) count = 0;
  // With 5 units, Right(2) becomes Mid(3, 2); a count of 5 or more gives the whole string.
  if (count < len) return Mid(len - count, count);
  return Mid(0, count);
}

int CVString::Find(unsigned short unit, int start) const {
  int len = GetLength();
  if (len == 0) return -1;
  if (start < 0) start = 0;
  if (start >= len) return -1;
  for (int i = start; i < len; ++i)
    if (m_pchData[i] == unit) return i;
  return -1;
}

int CVString::Find(const unsigned short* sub, int start) const {
  int len = GetLength();
  if (len == 0 || !sub) return -1;
  if (start < 0) start = 0;
  // start == len is let through: it points at the terminator, where vi_wcsstr finds nothing.
  if (start > len) return -1;
  if (*sub == 0) return start < len ? start : -1;
  unsigned short* p = vi_wcsstr(m_pchData + start, sub);
  // The index counts from the beginning of the string, not from start.
  return p ? static_cast<int>(p - m_pchData) : -1;
}

int CVString::Find(const char* sub, int start) const {
  if (!sub) return -1;
  CVString other(sub);
  // An empty CVString has null data, which the other overload answers with -1; a real empty text
  // gets its empty-sub rule instead.
  static const unsigned short kEmpty[1] = {0};
  return Find(other.IsEmpty() ? kEmpty : other.m_pchData, start);
}

int CVString::ReverseFind(unsigned short unit) const {
  for (int i = GetLength() - 1; i >= 0; --i)
    if (m_pchData[i] == unit) return i;
  return -1;
}

// Changes the units in place and answers how many were replaced.
int CVString::Replace(unsigned short oldUnit, unsigned short newUnit) {
  if (oldUnit == newUnit || IsEmpty()) return 0;
  int len = GetLength(), n = 0;
  for (int i = 0; i < len; ++i) {
    if (m_pchData[i] == oldUnit) {
      m_pchData[i] = newUnit;
      ++n;
    }
  }
  // A zero unit put into the string ends it, as the length word would lie.
  if (newUnit == 0 && n > 0) {
    // Replacing b by zero in "abc" leaves "a" with length 1.
    CVString cut(m_pchData, vi_wcslen(m_pchData));
    *this = static_cast<CVString&&>(cut);
  }
  return n;
}

// Answers the length after the call, which is the old length when nothing was removed or memory
// ran out. With 6 units, Delete(2, 3) copies the first 2 and the last 1 and answers 3.
int CVString::Delete(int index, int count) {
  int len = GetLength();
  if (len == 0) return 0;
  if (count < 1 || index >= len) return len;
  if (index < 0) index = 0;
  if (count > len - index) count = len - index;
  int remain = len - count;
  // NewBlock refuses a count of 0, which would look like a failed allocation below.
  if (remain == 0) {
    Empty();
    return 0;
  }
  unsigned short* data = NewBlock(remain);
  if (!data) return len;
  std::memcpy(data, m_pchData, static_cast<size_t>(index) * 2);
  std::memcpy(data + index, m_pchData + index + count, static_cast<size_t>(len - index - count) * 2);
  FreeBlock(m_pchData);
  m_pchData = data;
  return remain;
}

void CVString::TrimLeft() {
  int len = GetLength(), i = 0;
  while (i < len && m_pchData[i] == 0x20) ++i;
  // Returning here saves a new block when there is nothing to trim. A string of spaces only
  // reaches Mid with count 0 and becomes empty.
  if (i == 0) return;
  *this = Mid(i, len - i);
}

void CVString::TrimRight() {
  int len = GetLength(), end = len;
  while (end > 0 && m_pchData[end - 1] == 0x20) --end;
  if (end == len) return;
  *this = Mid(0, end);
}

void CVString::MakeUpper() {
  if (m_pchData) vi_wcsupr(m_pchData);
}

void CVString::MakeLower() {
  if (m_pchData) vi_wcslwr(m_pchData);
}

void CVString::Format(const unsigned short* format, ...) {
  unsigned short out[512];
  va_list args;
  va_start(args, format);
  int n = vi_vswprintf(out, 512, format, args);
  va_end(args);
  // The old content is replaced only after formatting has finished. An n of 0 empties the string.
  Assign(out, n);
}

void CVString::Format(const char* format, ...) {
  CVString f(format);
  unsigned short out[512];
  va_list args;
  va_start(args, format);
  // An empty format has null data and gives an empty result without formatting.
  int n = f.IsEmpty() ? 0 : vi_vswprintf(out, 512, f.m_pchData, args);
  va_end(args);
  Assign(out, n);
}

// The operators work on a copy of the left side, so neither operand changes.
CVString operator+(const CVString& a, const CVString& b) {
  CVString r(a);
  r += b;
  return r;
}

CVString operator+(const CVString& a, const char* b) {
  CVString r(a);
  r += b;
  return r;
}

CVString operator+(const char* a, const CVString& b) {
  CVString r(a);
  r += b;
  return r;
}

}  // namespace _kestu_vi
