// The URL encoder that the application and the kits share.
#include "kits/common/NSString_UrlEncode.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlEncodeTest, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a b&c=d/中", "a%20b%26c%3Dd%2F%E4%B8%AD"},
      {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
      {"\"#$+,:;<>?@[]^`{}\\|", "%22%23%24%2B%2C%3A%3B%3C%3E%3F%40%5B%5D%5E%60%7B%7D%5C%7C"},
      {"100%", "100%25"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NSString_UrlEncode::urlEncode(c.in), c.out) << c.in;
}

}  // namespace
