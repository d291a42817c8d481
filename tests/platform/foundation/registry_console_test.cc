/*
 * Exercises the registry that creates objects by name and the console log with its capture. The
 * registry tests put factories under string names and check that creation works only for the type
 * given at registration. The console test pins the clock, captures output in an inner scope, and
 * checks that the earlier sink returns when the scope ends. The shared registry, the sink and the
 * clock outlive a test, so each test that changes one undoes it before returning.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/class_registry.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"

using namespace platform::foundation;

namespace {

struct ShareTarget {
  virtual ~ShareTarget() = default;
  virtual std::string name() const = 0;
};
struct WeChatTarget : ShareTarget {
  std::string name() const override { return "wechat"; }
};
struct Unrelated {
  int value = 7;
};

TEST(ClassRegistryTest, AbsentNamesAreNotAvailable) {
  ClassRegistry registry;
  EXPECT_FALSE(registry.isAvailable("WXApi"));
  EXPECT_EQ(registry.create<ShareTarget>("WXApi"), nullptr);

  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  ASSERT_TRUE((registry.registerDefault<ShareTarget, WeChatTarget>("WXApi")));
  EXPECT_FALSE((registry.registerDefault<ShareTarget, WeChatTarget>("WXApi")));  // taken
  EXPECT_TRUE(registry.isAvailable("WXApi"));
  EXPECT_TRUE(registry.isAvailableAs<ShareTarget>("WXApi"));
  auto a = registry.create<ShareTarget>("WXApi");
  auto b = registry.create<ShareTarget>("WXApi");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "wechat");
  // Both results are still held here, so unequal pointers cannot come from a reused address.
  EXPECT_NE(a, b);  // a new instance each time

  // Asking for another type than the one registered gives nothing.
  EXPECT_FALSE(registry.isAvailableAs<Unrelated>("WXApi"));
  EXPECT_EQ(registry.create<Unrelated>("WXApi"), nullptr);

  // The factory sets 9 where the member default is 7, which tells its result from a plain
  // default-built object.
  ASSERT_TRUE(registry.registerClass<Unrelated>("Plain", [] {
    auto u = std::make_shared<Unrelated>();
    u->value = 9;
    return u;
  }));
  EXPECT_EQ(registry.create<Unrelated>("Plain")->value, 9);
  EXPECT_EQ(registry.names(), (std::vector<std::string>{"Plain", "WXApi"}));
  EXPECT_TRUE(registry.unregisterClass("WXApi"));
  EXPECT_FALSE(registry.unregisterClass("WXApi"));
  EXPECT_EQ(registry.create<ShareTarget>("WXApi"), nullptr);
  EXPECT_FALSE(registry.registerClass<Unrelated>("", [] { return std::make_shared<Unrelated>(); }));
}

TEST(ClassRegistryTest, FactoryMayUseTheRegistry) {
  ClassRegistry& registry = ClassRegistry::shared();
  // This factory calls create while create("Outer") is still running, so a plain mutex held across
  // the factory call would deadlock. "Inner" is registered later, since it is looked up only when
  // the factory runs.
  ASSERT_TRUE(registry.registerClass<ShareTarget>("Outer", [&registry] {
    return registry.create<ShareTarget>("Inner");
  }));
  ASSERT_TRUE((registry.registerDefault<ShareTarget, WeChatTarget>("Inner")));
  EXPECT_EQ(registry.create<ShareTarget>("Outer")->name(), "wechat");
  registry.unregisterClass("Outer");
  registry.unregisterClass("Inner");
}

TEST(ConsoleTest, CaptureCollectsTimestampedLinesAndRestores) {
  setCurrentClock(std::make_shared<ManualClock>(1394841909.007));
  std::vector<std::string> outer;
  Console::setSink([&outer](const std::string& line) { outer.push_back(line); });
  {
    ConsoleCapture capture;
    Console::log("hello 中文");
    Console::logf("%s=%d", "count", 3);
    std::thread worker([] { Console::log("from a worker"); });
    // Joining first makes sure the worker's line is recorded, and recorded third, before the
    // messages are compared.
    worker.join();
    EXPECT_EQ(capture.messages(),
              (std::vector<std::string>{"hello 中文", "count=3", "from a worker"}));
    std::string stamp = text::formatDate(1394841909.007, "yyyy-MM-dd HH:mm:ss.SSS");
    std::string line = capture.lines().at(0);
    EXPECT_EQ(line.rfind(stamp + " fernquill[", 0), 0u) << line;
    EXPECT_TRUE(text::regexMatchesWhole(line, ".* fernquill\\[[0-9]+:[0-9]+\\] hello 中文"));
    EXPECT_TRUE(capture.contains("count="));
    capture.clear();
    EXPECT_TRUE(capture.lines().empty());
  }
  Console::log("after");  // the sink from before the capture is back
  // A size of one also shows that no captured line leaked through to this sink.
  ASSERT_EQ(outer.size(), 1u);
  EXPECT_NE(outer[0].find("] after"), std::string::npos);
  // The sink refers to the local vector, so it must be gone before the test returns.
  Console::setSink(nullptr);
  setCurrentClock(nullptr);
}

}  // namespace
