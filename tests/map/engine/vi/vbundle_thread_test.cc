#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using vtest::Str;

namespace {

std::u16string Json(const CVBundle& b) {
  CVString out;
  b.SerializeToString(out);
  return Str(out);
}

// What one reader sees of every key: the texts, the nested bundle's text,
// the numbers and the whole bundle's JSON.
std::vector<std::u16string> ReadAll(const CVBundle& b, int keys) {
  std::vector<std::u16string> seen;
  for (int i = 0; i < keys; ++i) {
    CVString key;
    key.Format("k%d", i);
    const CVString* s = b.GetString(key);
    seen.push_back(s ? Str(*s) : u"(none)");
  }
  const CVBundle* in = b.GetBundle("in");
  const CVString* inner = in ? in->GetString("name") : nullptr;
  seen.push_back(inner ? Str(*inner) : u"(none)");
  seen.push_back(std::u16string(1, static_cast<char16_t>(u'0' + b.GetInt("n"))));
  seen.push_back(Json(b));
  seen.push_back(Json(CVBundle(b)));  // a copy made while the other thread reads
  return seen;
}

}  // namespace

// Reads of one bundle from two threads at once (strings set from bytes or
// copied in, kept in the bundle's blocks, strings of a nested bundle,
// numbers, the JSON text, copies of the bundle) see the same values as a
// read alone, and change nothing that another read sees (under
// ThreadSanitizer: no write while the other thread reads).
TEST(CVBundleThreads, TwoThreadsReadOneBundle) {
  constexpr int kKeys = 64;
  CVBundle b;
  for (int i = 0; i < kKeys; ++i) {
    CVString key;
    key.Format("k%d", i);
    std::string text = "value " + std::to_string(i);
    b.SetString(key, text.c_str());
  }
  const CVString copiedIn("copied in");
  b.SetString("copied", copiedIn);
  CVBundle nested;
  nested.SetString("name", "inner");
  b.SetBundle("in", nested);
  b.SetInt("n", 7);
  CVBundle parsed;
  ASSERT_EQ(parsed.InitWithString(CVString("{\"a\":\"x\",\"b\":[\"y\",\"z\"],\"c\":{\"d\":\"w\"}}")), 1);
  b.SetBundle("parsed", parsed);

  // The expectation comes from a copy, so that no read of `b` happens
  // before the threads start.
  const std::vector<std::u16string> expected = ReadAll(CVBundle(b), kKeys);
  ASSERT_EQ(expected[0], u"value 0");
  ASSERT_EQ(expected[kKeys], u"inner");

  std::atomic<int> ready{0};
  std::vector<std::u16string> seen[2];
  auto reader = [&](int which) {
    ready.fetch_add(1);
    while (ready.load() < 2) std::this_thread::yield();
    for (int round = 0; round < 20; ++round) seen[which] = ReadAll(b, kKeys);
  };
  std::thread first(reader, 0), second(reader, 1);
  first.join();
  second.join();
  EXPECT_EQ(seen[0], expected);
  EXPECT_EQ(seen[1], expected);
  EXPECT_EQ(ReadAll(b, kKeys), expected);
}
