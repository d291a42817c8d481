// Seeded mutations of queries, answers and token records through the kit's
// readers, bounded in iterations (run under ASan).
#include <gtest/gtest.h>

#include <random>

#include "tests/kits/social/social_fuzz_one.h"

namespace {

// Takes the seeds in turn, gives each copy one to six random edits and hands it to socialFuzzOne,
// which aborts on a broken rule and so ends the whole run. The generator starts from a fixed
// number, so a failing input comes up again on the next run.
TEST(SocialFuzz, MutatedQueriesAnswersAndTokenRecords) {
  const std::vector<std::string> seeds = {
      "access_token=at1&expires_in=3600&session_key=sk&session_secret=s%20s&name=%E4%B8%AD",
      R"({"access_token":"a","expires_in":"2592000","session_key":"k","session_secret":"s","name":"n","social_uid":7,"media_uid":"m"})",
      R"({"error_code":"21330","error_msg":"x"})",
      R"([{"media_type":"renren","expires_in":-5}])",
      R"({"expires_in":99999999999999999999,"name":null})",
      "GIF89a\x01\x00\x01\x00",
  };
  std::mt19937 rng(20261226);
  const char kAlphabet[] = "{}[]\":,=&%0123456789abcdefEFxX\\u+- \x00\xff\xe4";
  // The length is given because the alphabet holds a zero byte, at which a plain C string would
  // end; the minus one drops the closing zero.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int i = 0; i < 4000; ++i) {
    std::string s = seeds[static_cast<size_t>(i) % seeds.size()];
    int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // May equal the size, which is good for inserting at the end but not for erasing or
      // overwriting, hence their checks.
      size_t at = s.empty() ? 0 : rng() % (s.size() + 1);
      char c = alphabet[rng() % alphabet.size()];
      switch (rng() % 4) {
        case 0: s.insert(s.begin() + static_cast<long>(at), c); break;
        case 1: if (at < s.size()) s.erase(at, 1 + rng() % 3); break;
        case 2: if (at < s.size()) s[at] = c; break;
        // Repeats a stretch: with at 6, the first six bytes are followed by everything from byte 3
        // on.
        default: s = s.substr(0, at) + s.substr(at / 2); break;
      }
    }
    socialFuzzOne(s);
  }
}

}  // namespace
