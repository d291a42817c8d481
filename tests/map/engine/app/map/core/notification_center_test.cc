/*
 * Checks the kit's own notification centre, the engine relay and boxed messages that travel over
 * it, and the notifier that tells a delegate of network failures. The centre and the notifier's
 * delegate are shared by the whole process, so the tests take off the observers and the delegate
 * they install. Posts arrive before the posting call returns, so a check can follow its post
 * directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/vi/vos/vsi/ios/EnvPostMsg.h"

namespace {

namespace pf = platform::foundation;

// One name is watched on both centres, so a post that crossed over would move the wrong counter.
TEST(KitNotificationCenterTest, OneCentreApartFromTheDefaultOne) {
  KMKNotificationCenter& kit = KMKNotificationCenter::sharedInstance();
  EXPECT_EQ(&kit, &KMKNotificationCenter::sharedInstance());
  ASSERT_TRUE(kit.defaultCenter());
  EXPECT_NE(kit.defaultCenter(), pf::NotificationCenter::defaultCenter());
  int onKit = 0, onDefault = 0;
  auto a = kit.defaultCenter()->addObserverForName(KMKNotificationLocationUpdate, nullptr,
                                                   [&](const pf::Notification&) { ++onKit; });
  auto b = pf::NotificationCenter::defaultCenter()->addObserverForName(KMKNotificationLocationUpdate, nullptr,
                                                                       [&](const pf::Notification&) { ++onDefault; });
  pf::NotificationCenter::defaultCenter()->postNotificationName(KMKNotificationLocationUpdate);
  EXPECT_EQ(0, onKit);
  EXPECT_EQ(1, onDefault);
  kit.defaultCenter()->postNotificationName(KMKNotificationLocationUpdate);
  EXPECT_EQ(1, onKit);
  EXPECT_EQ(1, onDefault);
  // The callbacks hold references to the local counters and must go before those do.
  kit.defaultCenter()->removeObserver(a);
  pf::NotificationCenter::defaultCenter()->removeObserver(b);
}

TEST(KitNotificationCenterTest, EngineRelayIsMutedThroughTheKitCentre) {
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  EXPECT_EQ(center, EnvPostMsg::kitNotificationCenter());
  auto relay = EnvPostMsg::create();
  // The same name on the default centre must leave the relay's flag alone; only the kit's centre
  // switches it.
  pf::NotificationCenter::defaultCenter()->postNotificationName(EnvPostMsg::kDidEnterBackground);
  EXPECT_FALSE(relay->appRunBackGround());
  center->postNotificationName(EnvPostMsg::kDidEnterBackground);
  EXPECT_TRUE(relay->appRunBackGround());
  center->postNotificationName(EnvPostMsg::kEnterNavi);
  EXPECT_TRUE(relay->bEnterNavi());
  center->postNotificationName(EnvPostMsg::kDidEnterForeground);
  center->postNotificationName(EnvPostMsg::kExitNavi);
  EXPECT_FALSE(relay->appRunBackGround());
  EXPECT_FALSE(relay->bEnterNavi());
}

TEST(KitNotificationCenterTest, BoxedMessageKeepsItsSignsAndLowWords) {
  int sender = 0;
  struct Case {
    uint64_t wParam;
    uint32_t lParam;
    uint32_t wantW;
    int32_t wantL;
  };
  // Boxing keeps the low 32 bits of wParam, so 0x100000005 arrives as 5, and reads lParam as
  // signed, so 0xFFFFFFFF arrives as -1.
  const Case cases[] = {
      {1, 0xFFFFFFFFu, 1, -1},
      {0x1'0000'0005ull, 404, 5, 404},
      {0xFFFFFFFFull, 0x80000000u, 0xFFFFFFFFu, INT32_MIN},
  };
  std::vector<_MsgParam_t> seen;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  auto o = center->addObserverForName(kKMKEngineMessageNotification, nullptr, [&](const pf::Notification& n) {
    // An object of another type is skipped here and shows up as a missing entry in the size check.
    if (auto p = n.objectAs<_MsgParam_t>()) seen.push_back(*p);
  });
  for (const Case& c : cases)
    center->postNotificationName(kKMKEngineMessageNotification, KMKBoxMessage(&sender, 39, c.wParam, c.lParam));
  center->removeObserver(o);
  // Stops the test on a mismatch, since the loop below uses the same index for both lists.
  ASSERT_EQ(std::size(cases), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(&sender, seen[i].sender);
    EXPECT_EQ(39u, seen[i].msg);
    EXPECT_EQ(cases[i].wantW, seen[i].wParam);
    EXPECT_EQ(cases[i].wantL, seen[i].lParam);
  }
}

struct Recorder : KMKGeneralDelegate {
  std::vector<int> states;
  void onGetNetworkState(int errorCode) override { states.push_back(errorCode); }
};

TEST(KMKNotifierTest, NetworkFailureReachesAnInstalledDelegateOnly) {
  auto delegate = std::make_shared<Recorder>();
  KMKNotifier::initDelegate();
  KMKNotifier::msgProc_wParam_lParam(7, 1, 404);  // nobody installed
  KMKNotifier::setGeneralDelegate(delegate);
  KMKNotifier::msgProc_wParam_lParam(7, 1, 404);
  KMKNotifier::msgProc_wParam_lParam(7, 3, 0);
  KMKNotifier::msgProc_wParam_lParam(8, 1, 404);
  // Message 7 reports 2 both times, for (1, 404) as for (3, 0), and message 8 reports nothing.
  EXPECT_EQ((std::vector<int>{2, 2}), delegate->states);
  KMKNotifier::initDelegate();
  // The delegate is still alive here, so the unchanged count shows that initDelegate uninstalled
  // it.
  KMKNotifier::msgProc_wParam_lParam(7, 1, 2);
  EXPECT_EQ(2u, delegate->states.size());
  // Held weakly: a delegate that went is not called.
  KMKNotifier::setGeneralDelegate(delegate);
  std::weak_ptr<Recorder> weak = delegate;
  delegate.reset();
  KMKNotifier::msgProc_wParam_lParam(7, 1, 2);
  // If the notifier held a strong reference, the object would have outlived the reset and this
  // would fail.
  EXPECT_TRUE(weak.expired());
  KMKNotifier::initDelegate();
}

}  // namespace
