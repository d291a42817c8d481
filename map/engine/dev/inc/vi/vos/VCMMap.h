// Byte text ⇄ UTF-16: code page 0 (code page 936 with the Windows private-use
// and best-fit mappings, from built-in tables) and 65001 (UTF-8).
#pragma once

#include <string>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {

class CVCMMap {
 public:
  // Frees any loaded tables and loads both from the built-in data; 1.
  // Conversions load the tables on first use when nobody did. Thread-safe.
  static int LoadTables();
  static void FreeTables();

  // Bytes to UTF-16 units; with a null output only counts (for code page 0
  // an upper bound). Stops at a zero byte or after `length` bytes.
  static int MultiByteToWideChar(unsigned int codePage, const char* bytes, int length,
                                 unsigned short* out, int outSize = 0x7FFFFFFF);
  // UTF-16 units to bytes; count < 0 runs to the terminator. Code page 0
  // answers the bytes written; UTF-8 the bytes + 1 (room for a terminator,
  // not written), 0 when nothing was converted. Null output only counts;
  // with an output at most outSize bytes are written.
  static int WideCharToMultiByte(unsigned int codePage, const unsigned short* units, int count,
                                 char* out, int outSize = 0x7FFFFFFF);

  static CVString Utf8ToUnicode(const char* bytes, int length);
  // UTF-8 of the units into buf: null buf or size < 1 answers the size
  // needed; 0 when it does not fit (nothing written); otherwise zeroes the
  // needed size, writes and answers it. Empty input answers 0.
  static int UnicodeToUtf8(const unsigned short* units, int count, char* buf, int size);
  static int UnicodeToUtf8Buffer(const CVString& s, char* buf, int size);
  // UTF-8 of the text up to its first zero unit; empty when it does not convert.
  static std::string UnicodeToUtf8String(const CVString& s);
  // New zero-terminated code-page-0 text with a 32-bit length word in front
  // (free with FreeCodePage0); outSize gets bytes + 1. Null for null or empty input.
  static char* Utf8ToCodePage0(const char* bytes, int length, int* outSize);
  static void FreeCodePage0(char* text);
  // Letters, digits, "-", ".", "_", "~" kept; every other UTF-8 byte as %XX.
  static CVString UrlEncode(const CVString& s);

  // Code page 0 lookups (0xFFFF when unmapped); used by the JSON reader.
  static unsigned short CodePage0ToUnit(unsigned short code);
  static unsigned short UnitToCodePage0(unsigned short unit);
};

}  // namespace _kestu_vi

// New zero-terminated code-page-0 text of the string (CVMem::Deallocate it);
// null on failure.
char* VStringToCodePage0(const _kestu_vi::CVString& s);
