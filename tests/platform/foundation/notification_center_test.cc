/*
 * Tests how notifications are matched to observers, delivered and unsubscribed. Observers are
 * registered with a handler, a name and optionally a sender, and a post calls the matching ones in
 * the order they were added, on the posting thread, before it returns. The remaining tests cover
 * what may change while a post is running, and observers whose target object has died. Most use a
 * center of their own; the last also touches the shared default center and has to clean up after
 * itself.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace platform::foundation;

namespace {

struct MsgParam {
  int msgId = 0;
};

struct Listener {
  std::vector<std::string> got;
  void onNote(const Notification& n) { got.push_back(n.name); }
};

TEST(NotificationCenterTest, FiltersByNameAndSender) {
  NotificationCenter center;
  int senderA = 0, senderB = 0;
  std::vector<std::string> log;
  // Builds a handler that logs who:name, so one log shows both which observers ran and in what
  // order.
  auto record = [&log](const char* who) {
    return [&log, who](const Notification& n) { log.push_back(std::string(who) + ":" + n.name); };
  };
  int o1 = 0, o2 = 0, o3 = 0, o4 = 0;
  // An empty name matches any name, and a sender left out matches any sender, including a post
  // that has none.
  center.addObserver(&o1, record("nameAny"), "ADD-SCORE");
  center.addObserver(&o2, record("nameA"), "ADD-SCORE", &senderA);
  center.addObserver(&o3, record("anyA"), "", &senderA);
  center.addObserver(&o4, record("all"), "");

  // The four posts reach 4, 2, 2 and 1 observers. The last has no sender, so the two observers
  // bound to senderA stay silent and only "all" is called.
  center.postNotificationName("ADD-SCORE", &senderA);
  center.postNotificationName("ADD-SCORE", &senderB);
  center.postNotificationName("refresh-num", &senderA);
  center.postNotificationName("refresh-num");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "nameAny:ADD-SCORE", "nameA:ADD-SCORE", "anyA:ADD-SCORE", "all:ADD-SCORE",
                     "nameAny:ADD-SCORE", "all:ADD-SCORE",
                     "anyA:refresh-num", "all:refresh-num",
                     "all:refresh-num"}));

  // Removing one name of an observer keeps its others; removing all clears it.
  log.clear();
  // o3 was registered for any name, not for ADD-SCORE, so this removes nothing and the next post
  // still reaches it. Its entry goes only when the empty name is given with the sender.
  center.removeObserver(&o3, "ADD-SCORE");
  center.postNotificationName("ADD-SCORE", &senderA);
  center.removeObserver(&o4);
  center.removeObserver(&o3, "", &senderA);
  center.postNotificationName("refresh-num", &senderA);
  EXPECT_EQ(log, (std::vector<std::string>{"nameAny:ADD-SCORE", "nameA:ADD-SCORE",
                                           "anyA:ADD-SCORE", "all:ADD-SCORE"}));
  EXPECT_EQ(center.observerCount(), 2u);
}

TEST(NotificationCenterTest, CarriesObjectAndUserInfoSynchronously) {
  NotificationCenter center;
  auto param = std::make_shared<MsgParam>();
  param->msgId = 2000;
  int seenId = 0;
  std::string taskId;
  std::thread::id ranOn;
  // Starts true so that the final check also fails if the handler never ran.
  bool wrongType = true;
  // The filter is the address of param, which must therefore be the very object that is posted.
  auto token = center.addObserverForName("TASK_COMPLETE", param.get(), [&](const Notification& n) {
    if (auto p = n.objectAs<MsgParam>()) seenId = p->msgId;
    wrongType = n.objectAs<Listener>() != nullptr;
    taskId = n.userInfo.dictionaryItems().find("task_info_id")->stringValue();
    ranOn = std::this_thread::get_id();
  });
  std::thread poster([&] {
    center.postNotificationName("TASK_COMPLETE", param, Value::dict({{"task_info_id", "42"}}));
    EXPECT_EQ(seenId, 2000);  // delivered before the post returns
  });
  // The handler writes these locals on the poster thread without a lock; the join is what makes
  // reading them here valid.
  poster.join();
  EXPECT_EQ(taskId, "42");
  EXPECT_FALSE(wrongType);
  EXPECT_NE(ranOn, std::this_thread::get_id());

  // Another object of the same type is another sender.
  seenId = 0;
  center.postNotificationName("TASK_COMPLETE", std::make_shared<MsgParam>());
  EXPECT_EQ(seenId, 0);
  center.removeObserver(token);
  EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, RemovingDuringAPostIsSafe) {
  NotificationCenter center;
  std::vector<std::string> calls;
  int a = 0, c = 0;
  // Declared ahead of the first handler, which captures it by reference, and filled in before
  // anything is posted.
  std::shared_ptr<Observation> b;
  center.addObserver(&a, [&](const Notification&) {
    calls.push_back("a");
    center.removeObserver(&a);  // itself
    center.removeObserver(b);   // a later one: not called by this post
    center.addObserver(&c, [&](const Notification&) { calls.push_back("c"); }, "HIDE-REFRESH");
  }, "HIDE-REFRESH");
  b = center.addObserverForName("HIDE-REFRESH", nullptr, [&](const Notification&) {
    calls.push_back("b");
  });
  // Observers owned by the posting handler's captures die with the entry.
  auto owned = std::make_shared<int>(5);
  std::weak_ptr<int> watch = owned;
  int d = 0;
  // owned is captured by value, and the reset below leaves the handler's copy as the last owner.
  // Reading it after removeObserver works only if the center keeps a running handler alive until
  // it returns.
  center.addObserver(&d, [owned, &center, &d, &calls](const Notification&) {
    calls.push_back("d");
    center.removeObserver(&d);  // releases this very handler's entry
    calls.push_back("d still here " + std::to_string(*owned));
  }, "HIDE-REFRESH");
  owned.reset();

  center.postNotificationName("HIDE-REFRESH");
  // b was removed before its turn and c was added during the post, so neither is called. The
  // second post finds c alone.
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "d", "d still here 5"}));
  EXPECT_TRUE(watch.expired());
  calls.clear();
  center.postNotificationName("HIDE-REFRESH");
  EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

TEST(NotificationCenterTest, WeakTargetsAndSeparateCenters) {
  auto center = std::make_shared<NotificationCenter>();
  auto listener = std::make_shared<Listener>();
  center->addObserver(listener, &Listener::onNote, "map-event");
  NotificationCenter::defaultCenter()->addObserver(listener, &Listener::onNote, "map-event");
  center->postNotificationName("map-event");
  EXPECT_EQ(listener->got.size(), 1u);
  NotificationCenter::defaultCenter()->postNotificationName("map-event");
  EXPECT_EQ(listener->got.size(), 2u);
  // The default center is shared by the whole process, so the listener is taken off it to leave
  // nothing behind for other tests.
  NotificationCenter::defaultCenter()->removeObserver(listener.get());

  // The center must not own its target: if it did, gone would not expire after the reset.
  std::weak_ptr<Listener> gone = listener;
  listener.reset();
  center->postNotificationName("map-event");  // no call into a freed target
  EXPECT_TRUE(gone.expired());
  EXPECT_EQ(center->observerCount(), 0u);
  EXPECT_EQ(NotificationCenter::defaultCenter(), NotificationCenter::defaultCenter());
}

}  // namespace
