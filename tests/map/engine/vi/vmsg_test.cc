/*
 * Checks the path of a message: any thread may post it, the main run loop delivers it through the
 * relay, and registered observers receive it on the main thread. Registrations, the relay and its
 * background and navigation flags are global, so the fixture detaches its observers, drains the
 * loop and resets the flags after each test. Posting alone shows nothing; a test has to run the
 * loop before it looks at what was seen. The last test covers the separate network state
 * observable, which calls its observers directly inside Notify.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"
#include "platform/foundation/run_loop.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using platform::foundation::RunLoop;

namespace {

// Guards g_log, because the sink may be called on whichever thread posts a message.
std::mutex g_logLock;
std::vector<std::string> g_log;

void CaptureLog(const CVString& message, const char* module, const char*, int) {
  std::lock_guard<std::mutex> guard(g_logLock);
  std::u16string m = vtest::Str(message);
  g_log.push_back(std::string(m.begin(), m.end()) + "|" + module);
}

struct Seen {
  std::string name;
  unsigned int id, wParam, lParam;
  void* data;
};

// Records what it sees into a shared list; answers `stop`.
class Recorder : public CVMsgObserver {
 public:
  // The list is borrowed and must outlive the recorder. A nonzero stop makes Update end the
  // delivery of that message.
  Recorder(std::string name, std::vector<Seen>* seen, int stop = 0) : name_(std::move(name)), seen_(seen), stop_(stop) {}
  int Update(void* data, unsigned int id, unsigned int w, unsigned int l) override {
    EXPECT_TRUE(RunLoop::isMainThread());
    seen_->push_back(Seen{name_, id, w, l, data});
    // Runs after the message is recorded, so a test can change registrations in the middle of a
    // delivery without losing the record.
    if (onUpdate) onUpdate();
    return stop_;
  }
  std::function<void()> onUpdate;

 private:
  std::string name_;
  std::vector<Seen>* seen_;
  int stop_;
};

class MsgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CVMsg::InitMsg();
    VErrorLog_SetSink(CaptureLog);
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.clear();
  }
  void TearDown() override {
    // Observers are detached while the recorders still exist, since the registrations hold bare
    // pointers. Detaching one that is no longer registered just returns 0.
    for (Recorder* r : attached_) CVMsg::DetachMsgObserver(r);
    // Drains messages still queued, now without this test's observers, so that none of them
    // reaches the next test.
    RunLoop::main().runUntilIdle();
    CVMsg::GetRelay()->setAppRunBackGround(false);
    CVMsg::GetRelay()->setBEnterNavi(false);
    VErrorLog_SetSink(nullptr);
  }
  // Creates a recorder but does not register it; the test picks the ids. The recorder lives on the
  // heap, so its address stays valid when the vector grows.
  Recorder* Make(const std::string& name, int stop = 0) {
    recorders_.push_back(std::make_unique<Recorder>(name, &seen_, stop));
    attached_.push_back(recorders_.back().get());
    return recorders_.back().get();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const Seen& s : seen_) n.push_back(s.name + ":" + std::to_string(s.id));
    return n;
  }
  std::vector<Seen> seen_;
  std::vector<std::unique_ptr<Recorder>> recorders_;
  std::vector<Recorder*> attached_;
};

}  // namespace

// Runs first in this binary, before any test set the message state up.
TEST(MsgBeforeInit, PostIsRefused) {
  // The refusal can be seen only while no relay exists, and the state cannot be taken back once
  // made, so the test skips itself in that case.
  if (CVMsg::GetRelay()) GTEST_SKIP() << "message state already made";
  VErrorLog_SetSink(CaptureLog);
  EXPECT_EQ(CVMsg::PostMessage(100, 0, 0, nullptr), 0);
  EXPECT_EQ(CVMsg::AttachMsgObserverAll(nullptr), 0);
  VErrorLog_SetSink(nullptr);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.back(), "Error: not initialized|vi/vos/vsi/VMsg");
}

TEST_F(MsgTest, ReservedIdsAndDelivery) {
  Recorder* r = Make("r");
  ASSERT_EQ(CVMsg::AttachMsgObserverAll(r), 1);
  // 16 is the last reserved id and is refused; 17 below is the first one accepted.
  EXPECT_EQ(CVMsg::PostMessage(16, 1, 2, nullptr), 0);
  EXPECT_EQ(g_log.back(), "Error: invalid paramters|vi/vos/vsi/VMsg");
  int data = 0;
  // The values check that both parameters keep their full 32 bits and that the data pointer
  // arrives unchanged.
  EXPECT_EQ(CVMsg::PostMessage(17, 5, 0xFFFFFFFF, &data), 1);
  EXPECT_TRUE(seen_.empty());  // delivered by the main run loop only
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].id, 17u);
  EXPECT_EQ(seen_[0].wParam, 5u);
  EXPECT_EQ(seen_[0].lParam, 0xFFFFFFFFu);
  EXPECT_EQ(seen_[0].data, &data);
  EXPECT_EQ(CVMsg::AttachMsgObserver(16, r), 0);
  EXPECT_EQ(CVMsg::DispatchMessage(3, nullptr, 0), 0);
}

TEST_F(MsgTest, Registrations) {
  // Registrations made elsewhere in the process may exist, so counts are compared with this
  // starting value.
  int base = CVMsg::GetRegistrationCount();
  Recorder* r = Make("r");
  EXPECT_EQ(CVMsg::AttachMsgObserver(39, r), 1);
  // The same observer cannot be registered twice for one id, so it never gets a message twice.
  EXPECT_EQ(CVMsg::AttachMsgObserver(39, r), 0);
  EXPECT_EQ(CVMsg::AttachMsgObserver(41, r), 1);
  EXPECT_EQ(CVMsg::GetRegistrationCount(), base + 2);
  EXPECT_EQ(CVMsg::AttachMsgObserverAll(r), 1);
  // Registering for everything replaces the two entries for 39 and 41 by a single one, so the
  // count drops from base + 2 to base + 1.
  EXPECT_EQ(CVMsg::GetRegistrationCount(), base + 1);
  EXPECT_EQ(CVMsg::AttachMsgObserver(2000, r), 0);  // already has every id
  EXPECT_EQ(CVMsg::DetachMsgObserverId(39, r), 0);  // never registered for 39 alone
  EXPECT_EQ(CVMsg::GetRegistrationCount(), base + 1);
  EXPECT_EQ(CVMsg::AttachMsgObserver(10, r), 0);
  EXPECT_EQ(CVMsg::AttachMsgObserver(50, nullptr), 0);
  EXPECT_EQ(CVMsg::DetachMsgObserver(r), 1);
  EXPECT_EQ(CVMsg::DetachMsgObserver(r), 0);
  EXPECT_EQ(CVMsg::GetRegistrationCount(), base);
}

TEST_F(MsgTest, OrderAndStopping) {
  Recorder* first = Make("first", 1);
  Recorder* second = Make("second");
  CVMsg::AttachMsgObserver(2000, first);
  CVMsg::AttachMsgObserver(2000, second);
  Recorder* all = Make("all");
  Recorder* data = Make("data");
  CVMsg::AttachMsgObserverAll(all);
  CVMsg::AttachMsgObserver(65289, data);
  CVMsg::PostMessage(2000, 0, 0, nullptr);
  CVMsg::PostMessage(65289, 11, 1, nullptr);
  CVMsg::PostMessage(39, 1, 0, nullptr);
  RunLoop::main().runUntilIdle();
  // Observers are called in the order they registered. For 2000, first answers 1, so neither
  // second nor all is called. For 65289, all registered before data and answers 0, so both see it.
  // For 39, all is the one match.
  EXPECT_EQ(Names(), (std::vector<std::string>{"first:2000", "all:65289", "data:65289", "all:39"}));
}

TEST_F(MsgTest, ChangesDuringDelivery) {
  Recorder* a = Make("a");
  Recorder* b = Make("b");
  Recorder* late = Make("late");
  CVMsg::AttachMsgObserver(500, a);
  CVMsg::AttachMsgObserver(500, b);
  // a detaches b and attaches late while the message is being delivered.
  a->onUpdate = [&] {
    CVMsg::DetachMsgObserver(b);
    CVMsg::AttachMsgObserver(500, late);
  };
  CVMsg::PostMessage(500, 0, 0, nullptr);
  RunLoop::main().runUntilIdle();
  // b was registered when the message was posted, yet it is skipped once detached. late joined
  // during the delivery and has to wait for the next message.
  EXPECT_EQ(Names(), (std::vector<std::string>{"a:500"}));
  // Without this, the second delivery would run the same changes again.
  a->onUpdate = nullptr;
  CVMsg::PostMessage(500, 0, 0, nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a:500", "a:500", "late:500"}));
}

TEST_F(MsgTest, MutedInTheBackground) {
  Recorder* r = Make("r");
  CVMsg::AttachMsgObserver(999, r);
  EnvPostMsg* relay = CVMsg::GetRelay();
  relay->setAppRunBackGround(true);
  CVMsg::PostMessage(999, 1, 0, nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(seen_.empty());
  // The navigation flag lifts the muting although the app is still in the background.
  relay->setBEnterNavi(true);
  CVMsg::PostMessage(999, 2, 0, nullptr);
  RunLoop::main().runUntilIdle();
  // The single entry carries wParam 2: the message posted while muted was dropped, not kept for
  // later.
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].wParam, 2u);
  // Reserved ids reaching the relay are dropped too.
  relay->onUserCommand(EnvMsgRecord{5, VNEW(tagVMsgParam), 0});
  // The call goes straight to the relay, because PostMessage would already refuse id 5; the relay
  // has a check of its own.
  EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(MsgTest, RelayFollowsTheKitNotifications) {
  EnvPostMsg* relay = CVMsg::GetRelay();
  auto center = EnvPostMsg::kitNotificationCenter();
  center->postNotificationName("KMKNotificationDidEnterBackground");
  EXPECT_TRUE(relay->appRunBackGround());
  center->postNotificationName("KMKNotificationEnterNavi");
  EXPECT_TRUE(relay->bEnterNavi());
  center->postNotificationName("KMKNotificationExitNavi");
  EXPECT_FALSE(relay->bEnterNavi());
  center->postNotificationName("KMKNotificationDidEnterForeground");
  EXPECT_FALSE(relay->appRunBackGround());

  // The kit installs its own centre: the relay moves over to it.
  auto kit = std::make_shared<platform::foundation::NotificationCenter>();
  EnvPostMsg::setNotificationCenter(kit);
  EXPECT_EQ(EnvPostMsg::kitNotificationCenter(), kit);
  // One observer for each of the four notifications used above.
  EXPECT_EQ(kit->observerCount(), 4u);
  // The old centre no longer reaches the relay, so posting there must leave the flag false.
  center->postNotificationName("KMKNotificationDidEnterBackground");
  EXPECT_FALSE(relay->appRunBackGround());
  kit->postNotificationName("KMKNotificationDidEnterBackground");
  EXPECT_TRUE(relay->appRunBackGround());
  // Null brings back the default centre and takes the relay off the kit's one.
  EnvPostMsg::setNotificationCenter(nullptr);
  EXPECT_EQ(kit->observerCount(), 0u);
  EXPECT_EQ(EnvPostMsg::kitNotificationCenter(), center);
}

// Messages posted from several threads all arrive on the main thread, in
// the order each thread posted them.
TEST_F(MsgTest, PostsFromManyThreads) {
  constexpr int kThreads = 4, kEach = 500;
  Recorder* r = Make("r");
  CVMsg::AttachMsgObserver(3000, r);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // wParam carries the sequence number and lParam the posting thread, so the order can be
      // checked per thread.
      for (int i = 0; i < kEach; ++i) CVMsg::PostMessage(3000, static_cast<unsigned>(i), static_cast<unsigned>(t), nullptr);
    });
  }
  // Joining before the loop runs works because a post only queues the message and does not wait
  // for its delivery.
  for (auto& th : threads) th.join();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return seen_.size() == kThreads * kEach; }, 10000));
  std::vector<int> next(kThreads, 0);
  for (const Seen& s : seen_) {
    // Threads may interleave freely, but the numbers of one thread must come as 0, 1, 2 and so on;
    // a lost, repeated or swapped message fails here.
    ASSERT_EQ(static_cast<int>(s.wParam), next[s.lParam]);
    ++next[s.lParam];
  }
}

namespace {
// Appends its id to a shared list, then runs an optional hook that can change the registrations
// while Notify is still going.
struct NetObserver : CVObserver {
  std::vector<int>* calls;
  int id;
  std::function<void()> onUpdate;
  NetObserver(std::vector<int>* c, int i) : calls(c), id(i) {}
  void Update() override {
    calls->push_back(id);
    if (onUpdate) onUpdate();
  }
};
}  // namespace

TEST(NetStateObservable, NewestFirstAndRemovalWhileNotifying) {
  std::vector<int> calls;
  NetObserver a(&calls, 1), b(&calls, 2), c(&calls, 3);
  CVNetStateObservable* o = CVNetStateObservable::GetInstance();
  o->AddObserver(&a);
  o->AddObserver(&b);
  o->AddObserver(&c);
  c.onUpdate = [&] { o->RemoveObserver(&b); };
  o->Notify();
  // Without the hook the order would be 3, 2, 1. c is called first and removes b, so Notify must
  // pass over b and still reach a.
  EXPECT_EQ(calls, (std::vector<int>{3, 1}));
  o->RemoveObserver(&c);
  calls.clear();
  o->Notify();
  EXPECT_EQ(calls, (std::vector<int>{1}));
  // The observable is a shared instance that outlives this test, so the local observers must be
  // gone from it before they are destroyed.
  o->RemoveAll();
  calls.clear();
  o->Notify();
  EXPECT_TRUE(calls.empty());
}
