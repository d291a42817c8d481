// Sessions, page views and events as the controller records them.
#include "kits/stats/KestuMobStatViewController.h"
#include "tests/kits/stats/stats_support.h"

namespace statstest {
namespace {

using SessionTest = StatsTest;

// The resume interval is 60 s, and a stay away of exactly 60000 ms already counts as over, while
// 59900 ms resumes the old session.
TEST_F(SessionTest, ForegroundResumesWithinTheIntervalAndStartsANewSessionAtIt) {
  struct Case {
    int64_t awayMs;
    bool newSession;
  } cases[] = {{60000, true}, {59900, false}};
  for (const auto& c : cases) {
    KestuMobStat::resetForTesting();
    clearDefaults();
    auto stat = startQuiet(60);
    stat->pageviewStartWithName("Home");
    // The id is copied because the controller may hold another session after the return.
    const std::string firstId = controller()->session()->Id();
    post(platform::ui::ApplicationDidEnterBackgroundNotification);
    // The background record is written by the worker. Coming back relies on that stored session,
    // so it must be in place before the foreground is posted.
    ASSERT_TRUE(manager()->flush());
    advanceMs(c.awayMs);
    post(platform::ui::ApplicationWillEnterForegroundNotification);
    EXPECT_EQ(controller()->session()->Id() != firstId, c.newSession) << c.awayMs;
    // The last page starts again either way.
    EXPECT_EQ(controller()->currentPageView()["n"].stringValue(), "Home") << c.awayMs;
  }
}

TEST_F(SessionTest, BackgroundRecordsTheOpenPageAndStoresTheSessionOnce) {
  auto stat = startQuiet();
  stat->pageviewStartWithName("Home");
  advanceMs(1500);
  post(platform::ui::ApplicationDidEnterBackgroundNotification);
  ASSERT_TRUE(manager()->flush());
  const Value sessions = pending()["pr"];
  ASSERT_EQ(sessions.count(), 1u);
  const Value& s = sessions.at(0);
  // The end is the start plus the 1.5 s, in milliseconds. The id is the start stamp as text, so it
  // does not change when the end does.
  EXPECT_EQ(s["e"].doubleValue(), (kTenOClock + 1.5) * 1000);
  EXPECT_EQ(s["i"].stringValue(), "1705312800000");
  ASSERT_EQ(s["p"].count(), 1u);
  EXPECT_EQ(s["p"].at(0), Value::dict({{"n", "Home"}, {"d", 1500}, {"ps", 0}}));
  EXPECT_TRUE(controller()->currentPageView().isNull());
}

TEST_F(SessionTest, ForegroundAfterTheLogWasClearedStartsNothing) {
  auto stat = startQuiet();
  stat->pageviewStartWithName("Home");
  post(platform::ui::ApplicationDidEnterBackgroundNotification);
  ASSERT_TRUE(manager()->flush());
  // A blank log takes the place of the one with the session, as after an upload. The hour away is
  // far over the resume interval and would otherwise bring a new session and restart the page.
  pf::UserDefaults::standard()->setObject_forKey(KestuMobStatLogManager::createBlankLog(), "KestuMobStatLogKey");
  const std::string id = controller()->session()->Id();
  advanceMs(3600 * 1000);
  post(platform::ui::ApplicationWillEnterForegroundNotification);
  EXPECT_EQ(controller()->session()->Id(), id);
  EXPECT_TRUE(controller()->currentPageView().isNull());
}

TEST_F(SessionTest, EventsBeforeTheStartAreRefusedExceptThoseWithADuration) {
  auto stat = KestuMobStat::defaultStat();
  stat->logEvent_eventLabel("tap", "home");  // logged and refused, no error raised
  stat->pageviewStartWithName("Home");
  stat->logEventWithDurationTime_eventLabel_durationTime("load", "map", 250);
  // An empty key leaves the kit unstarted, yet the duration event put before it is still in the
  // pending log.
  stat->startWithAppId("");
  EXPECT_FALSE(controller()->started());
  ASSERT_TRUE(manager()->flush());
  const Value events = pending()["ev"];
  ASSERT_EQ(events.count(), 1u);
  EXPECT_EQ(events.at(0), Value::dict({{"i", "load"}, {"l", "map"}, {"c", 1}, {"t", kTenOClock * 1000},
                                       {"d", 250}, {"s", "0"}}));
  // A kit never started ignores the foreground.
  post(platform::ui::ApplicationWillEnterForegroundNotification);
  EXPECT_EQ(controller()->session(), nullptr);
}

TEST_F(SessionTest, StartingAnEventTwiceEndsTheFirstAndPageViewsReplaceEachOther) {
  auto stat = startQuiet();
  stat->eventStart_eventLabel("play", "song");
  advanceMs(400);
  // The second start closes the first run of the event with its 400 ms and opens a new one. So one
  // record is stored and one event remains open in eventArray(). The call with the empty label
  // changes neither.
  stat->eventStart_eventLabel("play", "song");
  stat->eventStart_eventLabel("play", "");  // ignored
  ASSERT_TRUE(manager()->flush());
  const Value events = pending()["ev"];
  ASSERT_EQ(events.count(), 1u);
  EXPECT_EQ(events.at(0)["d"].integerValue(), 400);
  EXPECT_EQ(controller()->eventArray().count(), 1u);

  stat->pageviewStartWithName("A");
  // B takes the place of the open page A, and A leaves no page record. Ending A afterwards finds
  // another page open and does nothing, so B is the one page stored.
  stat->pageviewStartWithName("B");
  stat->pageviewEndWithName("A");  // not the open one: nothing
  stat->pageviewEndWithName("B");
  ASSERT_TRUE(manager()->flush());
  const Value pages = pending()["pr"].at(0)["p"];
  ASSERT_EQ(pages.count(), 1u);
  EXPECT_EQ(pages.at(0)["n"].stringValue(), "B");
}

struct HomeScreen : KestuMobStatViewController {};

TEST_F(SessionTest, ABaseScreenReportsItsAppearanceAsAPageView) {
  startQuiet();
  auto screen = std::make_shared<HomeScreen>();
  // The name is derived from the type of the screen. It may carry more than the bare class name,
  // such as its namespace, so the test searches for HomeScreen in it.
  EXPECT_NE(screen->kestuMobStatViewName().find("HomeScreen"), std::string::npos);
  screen->viewDidAppear(false);
  advanceMs(700);
  screen->viewDidDisappear(false);
  ASSERT_TRUE(manager()->flush());
  const Value pages = pending()["pr"].at(0)["p"];
  ASSERT_EQ(pages.count(), 1u);
  EXPECT_EQ(pages.at(0)["n"].stringValue(), screen->kestuMobStatViewName());
  EXPECT_EQ(pages.at(0)["d"].integerValue(), 700);
}

TEST_F(SessionTest, StrategiesOneAndTwoSendWhenDue) {
  StatsPeer peer;
  // Strategy 1: an attempt 86399 s ago is not old enough, 86400 s is.
  struct Case {
    double agoSeconds;
    size_t uploads;
  } cases[] = {{86399, 0}, {86400, 1}};
  for (const auto& c : cases) {
    KestuMobStat::resetForTesting();
    clearDefaults();
    // The peer lives through all cases while the kit is reset for each, so its uploads have to be
    // emptied by hand.
    peer.stats->clear();
    // The last attempt is stored in milliseconds and has to be there before the start, because the
    // start decides whether to send.
    pf::UserDefaults::standard()->setDouble_forKey((kTenOClock - c.agoSeconds) * 1000, "KestuMobStatLogLastTS");
    auto stat = KestuMobStat::defaultStat();
    stat->setLogStrategy(1);
    stat->startWithAppId("0123456789");
    ASSERT_TRUE(manager()->flush());
    EXPECT_EQ(peer.stats->uploads().size(), c.uploads) << c.agoSeconds;
  }
  // Strategy 2 with an interval below one hour sends at once, then hourly.
  KestuMobStat::resetForTesting();
  peer.stats->clear();
  auto stat = KestuMobStat::defaultStat();
  stat->setLogStrategy(2);
  stat->setLogSendInterval(0);
  stat->startWithAppId("0123456789");
  ASSERT_TRUE(manager()->flush());
  EXPECT_EQ(peer.stats->uploads().size(), 1u);
  ASSERT_NE(controller()->timerSendStats(), nullptr);
  // The interval of 0 is raised to one hour. Running the main loop for 3600 s then fires the timer
  // once and makes the second upload.
  EXPECT_EQ(controller()->timerSendStats()->interval(), 3600.0);
  pf::RunLoop::main().runFor(3600 * 1000);
  ASSERT_TRUE(manager()->flush());
  EXPECT_EQ(peer.stats->uploads().size(), 2u);
}

}  // namespace
}  // namespace statstest
