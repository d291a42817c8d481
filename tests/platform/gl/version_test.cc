/*
 * Runs a table of GL version strings through parseESVersion and hasBufferObjects. Both must accept
 * or refuse the same strings, and the answer must come from the number right after the profile
 * word, whatever driver version follows it.
 */
#include <gtest/gtest.h>

#include "platform/gl/version.h"

namespace platform::gl {
namespace {

struct VersionCase {
  const char* text;
  bool parsed;
  // Profile, numbers and bufferObjects are compared only when parsed is true; in refused rows they
  // are fillers.
  ESVersion::Profile profile;
  int major;
  int minor;
  bool bufferObjects;
};

TEST(ESVersionTest, ReadsTheVersionAfterTheProfileWordOnly) {
  const VersionCase cases[] = {
      {"OpenGL ES-CM 1.1 Mesa 22.3.6", true, ESVersion::kCommon, 1, 1, true},
      {"OpenGL ES-CM 1.1 Mesa 21.0.3", true, ESVersion::kCommon, 1, 1, true},  // "1.0" inside
      {"OpenGL ES-CM 1.1 Mesa 1.0.0", true, ESVersion::kCommon, 1, 1, true},
      {"OpenGL ES-CM 1.0", true, ESVersion::kCommon, 1, 0, false},
      {"OpenGL ES-CL 1.0 vendor 2.1", true, ESVersion::kCommonLite, 1, 0, false},
      {"OpenGL ES-CL 1.1", true, ESVersion::kCommonLite, 1, 1, true},
      {"OpenGL ES 2.0 Mesa 22.3.6", true, ESVersion::kES, 2, 0, true},
      {"OpenGL ES 3.2", true, ESVersion::kES, 3, 2, true},
      {"OpenGL ES-CM 2.0", false, ESVersion::kCommon, 0, 0, false},
      {"OpenGL ES 1.1", false, ESVersion::kCommon, 0, 0, false},
      {"OpenGL ES-CM 1.", false, ESVersion::kCommon, 0, 0, false},
      {"OpenGL ES-CM 1.1x", false, ESVersion::kCommon, 0, 0, false},
      {"OpenGL ES-XY 1.1", false, ESVersion::kCommon, 0, 0, false},
      {"4.6 (Core Profile) Mesa 22.3.6", false, ESVersion::kCommon, 0, 0, false},
      {"", false, ESVersion::kCommon, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = parseESVersion(c.text);
    // Ends the test on a mismatch, so the reads through v below cannot touch an empty optional.
    ASSERT_EQ(v.has_value(), c.parsed);
    // An empty optional means the text could not be read. That differs from a present false, which
    // "OpenGL ES-CM 1.0" gives.
    EXPECT_EQ(hasBufferObjects(c.text).has_value(), c.parsed);
    if (!c.parsed) continue;
    EXPECT_EQ(v->profile, c.profile);
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(*hasBufferObjects(c.text), c.bufferObjects);
  }
  EXPECT_FALSE(parseESVersion(nullptr));
  EXPECT_FALSE(hasBufferObjects(nullptr));
}

}  // namespace
}  // namespace platform::gl
