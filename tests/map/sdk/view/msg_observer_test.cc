/*
 * Checks what KMMapMsgObserver answers to engine messages and what it reposts as boxed _MsgParam_t
 * on the notification centre. The answer steers the chain of observers: 1 ends a message there, 0
 * lets observers attached later have it. Messages reach it by a direct Update call, or through
 * PostMessage, after which the test runs the main run loop before it looks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/view/KMMapMsgObserver.h"
#include "platform/foundation/run_loop.h"

namespace {

// Attached after the kit's observer, so an id in its list shows that the kit's observer answered
// 0.
class Counting : public _kestu_vi::CVMsgObserver {
 public:
  std::vector<unsigned> ids;
  int Update(void*, unsigned id, unsigned, unsigned) override {
    ids.push_back(id);
    return 1;
  }
};

// The boxed messages reposted on the kit's centre while it lives.
struct Reposted {
  std::vector<_MsgParam_t> seen;
  std::shared_ptr<platform::foundation::Observation> observation =
      KMKNotificationCenter::sharedInstance().defaultCenter()->addObserverForName(
          kKMKEngineMessageNotification, nullptr, [this](const platform::foundation::Notification& n) {
            if (auto p = n.objectAs<_MsgParam_t>()) seen.push_back(*p);
          });
  // The block holds a plain this pointer, so it has to be unregistered before seen is destroyed.
  ~Reposted() { KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(observation); }
};

TEST(KMMapMsgObserverTest, RepostsEngineMessagesAndPassesDataArrivalOn) {
  _kestu_vi::CVMsg::InitMsg();
  Reposted reposted;
  std::vector<_MsgParam_t>& seen = reposted.seen;
  int control = 0;
  {
    KMMapMsgObserver observer;
    Counting later;
    for (unsigned id : {39u, 65289u}) _kestu_vi::CVMsg::AttachMsgObserver(id, &later);
    EXPECT_EQ(observer.Update(&control, 41, 1, 0), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].sender, &control);
    EXPECT_EQ(seen[0].msg, 41u);
    EXPECT_EQ(seen[0].wParam, 1u);

    _kestu_vi::CVMsg::PostMessage(65289, 11, 0, &control);
    _kestu_vi::CVMsg::PostMessage(39, 1, 1000, &control);
    _kestu_vi::CVMsg::PostMessage(4000, 1, 0, &control);  // not observed
    platform::foundation::RunLoop::main().runUntilIdle();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].msg, 65289u);
    EXPECT_EQ(seen[1].wParam, 11u);
    EXPECT_EQ(seen[2].msg, 39u);
    EXPECT_EQ(seen[2].lParam, 1000);
    // 65289 goes on to later observers; 39 ends with the kit's observer.
    EXPECT_EQ(later.ids, (std::vector<unsigned>{65289u}));
    // A local of this block attached by address, so it must be detached before the brace ends its
    // life.
    _kestu_vi::CVMsg::DetachMsgObserver(&later);
  }
  // The observer died with the block above, so this 39 is not reposted and the count stays at 3.
  _kestu_vi::CVMsg::PostMessage(39, 0, 0, &control);
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(seen.size(), 3u);
}

TEST(KMMapMsgObserverTest, OnlyItsFiveIdsAndOnly65289GoesOn) {
  _kestu_vi::CVMsg::InitMsg();
  Reposted reposted;
  std::vector<_MsgParam_t>& seen = reposted.seen;
  int control = 0;
  KMMapMsgObserver observer;
  struct Case {
    unsigned id;
    int answer;
    bool posted;
  };
  const Case cases[] = {{39, 1, true},  {41, 1, true}, {999, 1, true}, {65299, 1, true},
                        {65289, 0, true}, {2000, 0, false}, {17, 0, false}};
  for (const Case& c : cases) {
    const size_t before = seen.size();
    EXPECT_EQ(c.answer, observer.Update(&control, c.id, 2, 0xFFFFFFFFu)) << c.id;
    EXPECT_EQ(c.posted ? before + 1 : before, seen.size()) << c.id;
  }
  ASSERT_FALSE(seen.empty());
  // The last entry comes from 65289, as 2000 and 17 add none; 0xFFFFFFFF passed in as unsigned
  // reads back as -1.
  EXPECT_EQ(-1, seen.back().lParam);
}

}  // namespace
