/*
 * Parses the GL_VERSION text in three steps, prefix, profile mark and number, and derives feature
 * checks from the result.
 */
#include "platform/gl/version.h"

#include <cctype>
#include <cstring>

namespace platform::gl {

namespace {

// Reads "<digits>.<digits>" at p, followed by the end or a space.
bool readNumber(const char* p, int* major, int* minor) {
  // Moves the caller's pointer past the digits, and fails when there are none.
  auto digits = [](const char*& q, int* out) {
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    int v = 0;
    while (std::isdigit(static_cast<unsigned char>(*q))) {
      // Stops before v can overflow an int: at most 1000 is multiplied, giving 10009 or less.
      if (v > 1000) return false;
      v = v * 10 + (*q++ - '0');
    }
    *out = v;
    return true;
  };
  if (!digits(p, major) || *p++ != '.' || !digits(p, minor)) return false;
  // Accepts "1.1" and "1.1 Mesa" but refuses "1.1x" and "1.1.2".
  return *p == '\0' || *p == ' ';
}

}  // namespace

std::optional<ESVersion> parseESVersion(const char* text) {
  if (!text) return std::nullopt;
  static const char kPrefix[] = "OpenGL ES";
  // The size less one leaves out the terminator, so text may follow the prefix.
  if (std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0) return std::nullopt;
  const char* p = text + sizeof kPrefix - 1;
  ESVersion v;
  if (std::strncmp(p, "-CM ", 4) == 0) {
    v.profile = ESVersion::kCommon;
    p += 4;
  } else if (std::strncmp(p, "-CL ", 4) == 0) {
    v.profile = ESVersion::kCommonLite;
    p += 4;
  } else if (*p == ' ') {
    v.profile = ESVersion::kES;
    p += 1;
  } else {
    return std::nullopt;
  }
  if (!readNumber(p, &v.major, &v.minor)) return std::nullopt;
  // The profile words name ES 1; the plain form, ES 2 and later.
  if ((v.profile != ESVersion::kES) != (v.major == 1)) return std::nullopt;
  return v;
}

std::optional<bool> hasBufferObjects(const char* versionText) {
  auto v = parseESVersion(versionText);
  if (!v) return std::nullopt;
  // 1.0 answers false, 1.1 true, and 3.0 true through its major number.
  return v->major > 1 || v->minor >= 1;
}

}  // namespace platform::gl
