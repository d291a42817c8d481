// The engine's UTF-16 string and the C functions on zero-terminated UTF-16
// unit arrays. Units are 16-bit; surrogate pairs are not interpreted.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMem.h"

// C functions on zero-terminated unit arrays; none checks for null.
int vi_wcslen(const unsigned short* s);
unsigned short* vi_wcscpy(unsigned short* dst, const unsigned short* src);
unsigned short* vi_wcscat(unsigned short* dst, const unsigned short* src);
// -1, 0 or 1, units compared as unsigned 16-bit values.
int vi_wcscmp(const unsigned short* a, const unsigned short* b);
// Difference of the first differing units among the first n (0 for n = 0).
int vi_wcsncmp(const unsigned short* a, const unsigned short* b, int n);
// Difference of the first differing units with ASCII letters folded.
int vi_wcsicmp(const unsigned short* a, const unsigned short* b);
unsigned short* vi_wcschr(const unsigned short* s, unsigned short c);
unsigned short* vi_wcsrchr(const unsigned short* s, unsigned short c);
// First occurrence of `sub`; an empty sub matches at the start, an empty
// text gives null.
unsigned short* vi_wcsstr(const unsigned short* s, const unsigned short* sub);
unsigned short* vi_wcsupr(unsigned short* s);
unsigned short* vi_wcslwr(unsigned short* s);
char* vi_strlwr(char* s);
// True only for the space U+0020.
int vi_iswspace(unsigned short c);
// Optional "-", then decimal digits up to the first other unit.
int vi_wcstoi(const unsigned short* s);
// Formats a UTF-16 format (converted through code page 0) with the C
// library's formatting into at most `size` units of `out` (terminator
// included; the formatted text is cut at 511 bytes). "%s" arguments are
// code-page-0 byte texts. Returns the number of units written.
int vi_vswprintf(unsigned short* out, int size, const unsigned short* format, va_list args);

namespace _kestu_vi {

// UTF-16 string: m_pchData points to the units of an engine block that holds
// a 32-bit length word before them and a zero unit after them. The empty
// string has no block. Byte texts convert through code page 0. Every change
// allocates a block of the exact size. Not thread-safe.
//
// Units lent by their owner (a bundle keeps short texts in its own blocks)
// carry kLent in the length word: the string reads and changes them in
// place like its own, never releases them, and a change of size or a move
// gives it a block of its own.
class CVString {
 public:
  static constexpr uint32_t kLent = 0x80000000u;

  CVString() = default;
  CVString(const CVString& other);
  CVString(CVString&& other) noexcept : m_pchData(other.m_pchData) {
    other.m_pchData = nullptr;
    if (IsLent()) TakeOwnCopy();
  }
  CVString(const char* text);            // code page 0; null or "" gives the empty string
  CVString(const unsigned short* text);  // zero-terminated UTF-16
  // The first `count` units of `text` (no terminator needed).
  CVString(const unsigned short* text, int count);
  virtual ~CVString();

  CVString& operator=(const CVString& other);
  CVString& operator=(CVString&& other) noexcept;
  CVString& operator=(const char* text);
  CVString& operator=(const unsigned short* text);

  CVString& operator+=(const CVString& other);
  CVString& operator+=(const char* text);
  CVString& operator+=(const unsigned short* text);
  CVString& operator+=(unsigned short unit);

  int GetLength() const;
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty();

  unsigned short* GetBuffer() const { return m_pchData; }
  // Pointer to the unit at the index, without a range check.
  unsigned short* GetBuffer(int index) const { return m_pchData ? m_pchData + index : nullptr; }
  operator const unsigned short*() const { return m_pchData; }
  unsigned short GetAt(int index) const;
  unsigned short operator[](int index) const { return m_pchData ? m_pchData[index] : 0; }
  void SetAt(int index, unsigned short unit);

  // -1, 0 or 1; the empty string orders first.
  int Compare(const CVString& other) const;
  // 0 when equal; 1 when exactly one side is empty; else the vi_wcscmp order.
  int Compare(const char* text) const;
  int Compare(const unsigned short* text) const;
  int CompareNoCase(const CVString& other) const;
  bool operator==(const CVString& other) const { return Compare(other) == 0; }
  bool operator!=(const CVString& other) const { return Compare(other) != 0; }

  CVString Mid(int start, int count) const;
  CVString Left(int count) const { return Mid(0, count); }
  CVString Right(int count) const;

  int Find(unsigned short unit, int start = 0) const;
  int Find(const unsigned short* sub, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(unsigned short unit) const;
  int Replace(unsigned short oldUnit, unsigned short newUnit);
  int Delete(int index, int count = 1);
  void TrimLeft();
  void TrimRight();
  void MakeUpper();
  void MakeLower();

  // printf-style formatting into the string (at most 511 units).
  void Format(const unsigned short* format, ...);
  void Format(const char* format, ...);

  unsigned short* m_pchData = nullptr;

  // Whether the units are lent (see kLent).
  bool IsLent() const {
    return m_pchData && (reinterpret_cast<const uint32_t*>(m_pchData)[-1] & kLent) != 0;
  }

 private:
  // Lent units replaced by a copy in a block of the string's own (empty
  // when memory runs out).
  void TakeOwnCopy();
  void Assign(const unsigned short* units, int count);
  void AppendUnits(const unsigned short* units, int count);
};

CVString operator+(const CVString& a, const CVString& b);
CVString operator+(const CVString& a, const char* b);
CVString operator+(const char* a, const CVString& b);

}  // namespace _kestu_vi
