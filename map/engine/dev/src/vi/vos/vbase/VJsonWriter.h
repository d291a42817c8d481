// The compact JSON writer and the number and escape readers shared by the
// JSON module and the bundles.
#pragma once

#include <charconv>
#include <cmath>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_vi {

// The number truncated toward zero, saturated at the 32-bit limits.
inline int VJsonTruncate(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

constexpr int kVJsonMaxDepth = 512;

// The text of a number, as printf's "%d" of its truncation when that is the
// number, else "%f" from 1e-6 to 1e12 in size, else "%e"; "null" when not
// finite. buf holds at least 64 bytes; answers the length (no terminator).
inline size_t VJsonFormatNumber(double d, char* buf) {
  char* end = buf + 64;
  if (!std::isfinite(d)) {
    std::memcpy(buf, "null", 4);
    return 4;
  }
  int i = VJsonTruncate(d);
  std::to_chars_result r;
  if (std::fabs(static_cast<double>(i) - d) <= 2.220446049250313e-16) {
    r = std::to_chars(buf, end, i);
  } else if (std::fabs(d) >= 1e-6 && std::fabs(d) <= 1e12) {
    r = std::to_chars(buf, end, d, std::chars_format::fixed, 6);
  } else {
    r = std::to_chars(buf, end, d, std::chars_format::scientific, 6);
  }
  return static_cast<size_t>(r.ptr - buf);
}

// std::pow(10, e), from a table of its own results for small whole e.
inline double VJsonPow10(double e) {
  constexpr int kRange = 32;
  static const double* table = [] {
    auto* t = new double[2 * kRange + 1];
    for (int k = -kRange; k <= kRange; ++k) t[k + kRange] = k == 0 ? 1.0 : std::pow(10.0, static_cast<double>(k));
    return t;
  }();
  if (e >= -kRange && e <= kRange) return table[static_cast<int>(e) + kRange];
  return std::pow(10.0, e);
}

// Reads the number at p (bytes or UTF-16 units) into *out: an optional "-",
// one leading zero or digits, a fraction only with a digit after the ".", an
// exponent with any number of digits; answers the unit after it.
template <typename Unit>
const Unit* VJsonReadNumber(const Unit* p, double* out) {
  auto digit = [](Unit c) { return c >= '0' && c <= '9'; };
  double n = 0, sign = 1, scale = 0;
  int subscale = 0, signsubscale = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  }
  if (*p == '0') ++p;
  if (*p >= '1' && *p <= '9') {
    do n = n * 10.0 + (*p++ - '0');
    while (digit(*p));
  }
  if (*p == '.' && digit(p[1])) {
    ++p;
    do {
      n = n * 10.0 + (*p++ - '0');
      scale--;
    } while (digit(*p));
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+') {
      ++p;
    } else if (*p == '-') {
      signsubscale = -1;
      ++p;
    }
    while (digit(*p)) {
      if (subscale < 100000) subscale = subscale * 10 + (*p - '0');
      ++p;
    }
  }
  *out = sign * n * VJsonPow10(scale + subscale * signsubscale);
  return p;
}

// The value of a hex digit, -1 for another unit.
inline int VJsonHexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// The character of a one-letter escape ("\"", "\\", "/", b, f, n, r, t after
// the backslash); -1 for another.
inline int VJsonSimpleEscape(unsigned e) {
  switch (e) {
    case '"':
    case '\\':
    case '/': return static_cast<int>(e);
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return -1;
  }
}

// The up to four hex digits of a "\u" escape at r, before end, into *value;
// answers the unit after them (r itself when there is no digit).
template <typename Unit>
const Unit* VJsonReadHex4(const Unit* r, const Unit* end, unsigned* value) {
  *value = 0;
  for (int digits = 0; digits < 4 && r < end && VJsonHexValue(*r) >= 0; ++digits, ++r)
    *value = *value * 16 + static_cast<unsigned>(VJsonHexValue(*r));
  return r;
}

// Writes into one growing buffer; `ok` turns false on any failure.
struct VJsonWriter {
  CVMemBuffer out;
  bool ok = true;

  void Put(const char* s, size_t n) {
    if (!ok || n == 0) return;
    if (n > 0x7FFFFFFF) {
      ok = false;
      return;
    }
    char* p = static_cast<char*>(out.Expand(static_cast<unsigned int>(n), out.GetSize() + 1024));
    if (!p) {
      ok = false;
      return;
    }
    std::memcpy(p, s, n);
    out.SetSize(out.GetSize() + static_cast<unsigned int>(n));
  }
  void Put(const char* s) { Put(s, std::strlen(s)); }
  void PutChar(char c) { Put(&c, 1); }

  // A number as the item of that value prints it.
  void Number(double d) {
    char buf[64];
    Put(buf, VJsonFormatNumber(d, buf));
  }

  void NumberOf(const VJsonItem* item) {
    double d = item->valuedouble;
    if (std::isfinite(d) && std::fabs(static_cast<double>(item->valueint) - d) <= 2.220446049250313e-16) {
      char buf[16];
      Put(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, item->valueint).ptr - buf));
      return;
    }
    Number(d);
  }

  // A string of code-page-0 bytes: quotes, backslashes and the control
  // characters 8, 9, 10, 12, 13 escaped, other bytes below 0x20 left out,
  // a lead byte copied with the byte after it.
  void String(const char* s) {
    PutChar('"');
    if (s) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
      const unsigned char* run = p;
      auto flush = [&](const unsigned char* end) {
        if (end > run) Put(reinterpret_cast<const char*>(run), static_cast<size_t>(end - run));
      };
      while (*p) {
        unsigned char c = *p;
        if (c >= 0x80) {
          p += p[1] ? 2 : 1;
          continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
          ++p;
          continue;
        }
        flush(p);
        switch (c) {
          case '"': Put("\\\""); break;
          case '\\': Put("\\\\"); break;
          case '\b': Put("\\b"); break;
          case '\t': Put("\\t"); break;
          case '\n': Put("\\n"); break;
          case '\f': Put("\\f"); break;
          case '\r': Put("\\r"); break;
          default: break;  // other control bytes are left out
        }
        ++p;
        run = p;
      }
      flush(p);
    }
    PutChar('"');
  }

  void Value(const VJsonItem* item, int depth) {
    if (!ok) return;
    if (depth > kVJsonMaxDepth) {
      ok = false;
      return;
    }
    switch (item->type) {
      case VJson_False: Put("false"); break;
      case VJson_True: Put("true"); break;
      case VJson_NULL: Put("null"); break;
      case VJson_Number: NumberOf(item); break;
      case VJson_String: String(item->valuestring); break;
      case VJson_Array: {
        PutChar('[');
        for (const VJsonItem* c = item->child; c; c = c->next) {
          if (c != item->child) PutChar(',');
          Value(c, depth + 1);
        }
        PutChar(']');
        break;
      }
      case VJson_Object: {
        PutChar('{');
        for (const VJsonItem* c = item->child; c; c = c->next) {
          if (c != item->child) PutChar(',');
          String(c->string);
          PutChar(':');
          Value(c, depth + 1);
        }
        PutChar('}');
        break;
      }
      default: ok = false; break;
    }
  }
};

}  // namespace _kestu_vi
