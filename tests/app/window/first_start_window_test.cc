// The program in a window on an Xvfb of the test's own, driven by real X
// input (XTest) from a first start on the local service peer: the guide
// swiped through, the start screen entered, the kept account signed in, the
// terms answered, the task centre shown, a scene opened and a task's page
// reached. At each step the window's pixels, read from the X server, equal
// the headless snapshot of the screen. Then ten idle seconds on the task
// centre cost little CPU.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/console.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tests/app/support/app_session.h"
#include "tests/support/x_server.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "tests/app/window/window_fixture.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class FirstStartWindowTest : public fqtest::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // The account kept from an earlier sign-in, which the sign-in host resumes.
    ASSERT_TRUE(apptest::keepSignedInAccount(peer_));
  }
};

TEST_F(FirstStartWindowTest, FromTheGuideToATaskPageByMouseWithTheWindowShowingEachScreen) {
  ASSERT_NO_FATAL_FAILURE(Launch());
  // The guide: swiped through its pages.
  KQWStartPageViewController* guide = nullptr;
  ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
  ExpectWindowShowsTheScreen("guide page 1");
  const long pages = guide->presentationCountForPageViewController();
  ASSERT_GT(pages, 1);
  for (long page = 1; page < pages; ++page) {
    Drag(fqtest::NextPageSwipe().from, fqtest::NextPageSwipe().to);
    ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
    ExpectWindowShowsTheScreen("guide page " + std::to_string(page + 1));
  }
  ClickView(*guide->pageviews().back()->skipButtonView());
  KQWStartViewController* start = nullptr;
  ASSERT_TRUE(Until([&] {
    return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
  }));
  ExpectWindowShowsTheScreen("start screen");

  // Entered: the sign-in host resumes the kept account and the main screen
  // comes with the terms overlay.
  ClickView(*start->enterButton());
  KQWMainViewController* main = nullptr;
  ASSERT_TRUE(Until([&] {
    main = apptest::mainScreenIn(Nav());
    return main && main->lawView();
  })) << Texts();
  ExpectWindowShowsTheScreen("terms overlay");
  ClickView(*main->btnAccetp());
  ASSERT_TRUE(Until([&] { return !main->lawView(); }));
  // The peer's user has no phone bound: the binding screen is pushed once;
  // its back button leads to the task centre.
  ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() == 3; })) << Texts();
  ExpectWindowShowsTheScreen("phone binding");
  ui::Button* back = Nav()->navigationBar()->backButton();
  ASSERT_TRUE(back && !back->isHidden());
  ClickView(*back);
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main; })) << Texts();

  auto* centre = dynamic_cast<KQWTaskCenterViewController*>(main->selectedViewController());
  ASSERT_TRUE(centre) << Texts();
  ASSERT_TRUE(Until([&] { return apptest::taskListShown(*centre); })) << Texts();
  ExpectWindowShowsTheScreen("task centre");

  // Ten seconds with nothing changing.
  uint64_t drawn = shown_->repaintCount();
  double before = cpuSeconds();
  Pump(10000);
  double idle = cpuSeconds() - before;
  std::printf("idle on the task centre: %.3f s of CPU in 10 s, %llu screen drawings\n", idle,
              static_cast<unsigned long long>(shown_->repaintCount() - drawn));
  EXPECT_LT(idle, 0.2);

  // A scene (its help opens by itself on the first visit; back leaves it),
  // then one of its tasks.
  const size_t depth = Nav()->viewControllers().size();
  ClickView(*centre->taskListTableView->visibleCells().front());
  ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() > depth; })) << Texts();
  if (dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController())) {
    ExpectWindowShowsTheScreen("scene help");
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return !dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController()); }));
  }
  if (auto* list = dynamic_cast<KQWTaskInfoListViewController*>(Nav()->topViewController())) {
    ASSERT_TRUE(Until([&] { return !list->taskListTableView->visibleCells().empty(); })) << Texts();
    ExpectWindowShowsTheScreen("scene");
    ClickView(*list->taskListTableView->visibleCells().front());
  }
  ASSERT_TRUE(Until([&] {
    return dynamic_cast<KQWTaskBaseStepViewController*>(Nav()->topViewController()) != nullptr;
  })) << Texts() << " on " << Nav()->topViewController()->className();
  ExpectWindowShowsTheScreen("task page");

  // The page's map in the window: the peer's map drawn (never the black of
  // an uncleared frame) under the task's pin and the user's marker.
  auto* map = uit::findFirst<KMKMapView>(Nav()->topViewController()->view().get());
  ASSERT_TRUE(map) << Texts();
  auto* grid = maptest::gridOf(*map);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(Until([&] { return maptest::unitsLoaded(*grid); }));
  // The position's alert answered as a user does.
  ASSERT_TRUE(Until([] { return uit::findByText("确定") != nullptr; }));
  ClickView(*uit::findByText("确定"));
  ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
  Pump(300);
  ExpectWindowShowsTheScreen("task page with its map");
  const int w = shown_->pixelWidth(), h = shown_->pixelHeight();
  const auto pixels = x_->windowPixels(xid_, w, h);
  ASSERT_EQ(pixels.size(), size_t(w) * h);
  const ui::Rect r = map->convertRect_toView(map->bounds(), nullptr);
  const double scale = shown_->scale();
  int black = 0, total = 0;
  for (int y = int(r.minY() * scale); y < int(r.maxY() * scale) && y < h; y += 2)
    for (int x = int(r.minX() * scale); x < int(r.maxX() * scale) && x < w; x += 2) {
      ++total;
      if ((pixels[size_t(y) * w + x] & 0xffffff) == 0) ++black;
    }
  EXPECT_GT(total, 1000);
  EXPECT_EQ(black, 0);
  EXPECT_TRUE(fqtest::WriteWindowPNG(pixels, w, h, "first-start-task-page-window.png"));

  // The map page left alone: the device does not move, so nothing is
  // drawn, neither the map nor the window, though every fix (once a second)
  // is still logged and posted as "LOADING" to the page's map. The kit's
  // positions of a device at rest wander by about a metre, under a point at
  // the page's level. First the page settles: its units and labels come in
  // and are drawn (slower on a loaded machine).
  const auto& gl = map->glueView()->context();
  ASSERT_TRUE(gl);
  for (uint64_t last = gl->framesPresented(), waited = 0; waited < 20000; waited += 1000) {
    Pump(1000);
    if (gl->framesPresented() == last) break;
    last = gl->framesPresented();
  }
  const uint64_t frames = gl->framesPresented(), screens = shown_->repaintCount();
  const double cpu = cpuSeconds();
  pf::ConsoleCapture console;
  int loadings = 0;
  auto loading = pf::NotificationCenter::defaultCenter()->addObserverForName(
      "LOADING", nullptr, [&](const pf::Notification&) { ++loadings; });
  Pump(5000);
  const double used = cpuSeconds() - cpu;
  pf::NotificationCenter::defaultCenter()->removeObserver(loading);
  const uint64_t mapFrames = gl->framesPresented() - frames, drawings = shown_->repaintCount() - screens;
  std::printf("idle on the map page: %.1f %% of a core over 5 s, %llu map frames, %llu screen drawings\n",
              100.0 * used / 5.0, static_cast<unsigned long long>(mapFrames),
              static_cast<unsigned long long>(drawings));
  EXPECT_EQ(mapFrames, 0u);
  EXPECT_EQ(drawings, 0u);
  int positionLines = 0;
  for (const auto& m : console.messages()) positionLines += m.find("loacation is") != std::string::npos ? 1 : 0;
  EXPECT_GT(loadings, 0);
  EXPECT_EQ(positionLines, loadings);
}

}  // namespace
