// The program in its window with real X input (XTest) on the local service
// peer, from a first start with an account kept from an earlier sign-in:
// a double click on a row of the task centre opens that row's screen only
// (the second click reaches neither that screen nor the list), a task page's map
// pinched by Alt-drags in every direction (spreading and closing, level,
// upright and slanted, through its centre and from it), and a marking
// questionnaire whose web texts stay on screen second by second.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <vector>
#include <string>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/shell/kqw_main_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/web_view.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tests/app/support/app_session.h"
#include "tests/app/window/window_fixture.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

class WindowInputTest : public fqtest::ProgramWindowTest {
 protected:
  void SetUp() override {
    ProgramWindowTest::SetUp();
    ASSERT_TRUE(apptest::keepSignedInAccount());
    // The pages run in the web engine, as in the program.
    std::string error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
  }
  void TearDown() override {
    ProgramWindowTest::TearDown();
    ui::web::uninstallWebEngine();
  }

  // Launched, the guide skipped, the start entered, the terms accepted and
  // the phone binding left: the task centre with its rows.
  void ToTaskCentre() {
    ASSERT_NO_FATAL_FAILURE(Launch());
    KQWStartPageViewController* guide = nullptr;
    ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
    const long pages = guide->presentationCountForPageViewController();
    for (long page = 1; page < pages; ++page) {
      Drag(fqtest::NextPageSwipe().from, fqtest::NextPageSwipe().to);
      ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
    }
    Pump(400);
    ClickView(*guide->pageviews().back()->skipButtonView());
    KQWStartViewController* start = nullptr;
    ASSERT_TRUE(Until([&] {
      return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
    }));
    Pump(400);
    ClickView(*start->enterButton());
    ASSERT_TRUE(Until([&] {
      main_ = apptest::mainScreenIn(Nav());
      return main_ && main_->lawView();
    })) << Texts();
    Pump(400);
    ClickView(*main_->btnAccetp());
    ASSERT_TRUE(Until([&] { return !main_->lawView(); }));
    ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() == 3; })) << Texts();
    Pump(400);
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; })) << Texts();
    centre_ = dynamic_cast<KQWTaskCenterViewController*>(main_->selectedViewController());
    ASSERT_TRUE(centre_) << Texts();
    ASSERT_TRUE(Until([&] { return apptest::taskListShown(*centre_); })) << Texts();
    Pump(400);
  }

  // Two clicks 120 ms apart, as a person's double click.
  void DoubleClick(Point p) {
    WaitForTransition();
    MoveTo(p);
    Pump(16);
    pace_.pressed();
    for (int i = 0; i < 2; ++i) {
      x_->button(1, true);
      Pump(30);
      x_->button(1, false);
      Pump(90);
    }
    pace_.released();
  }

  // An Alt-drag (Alt pressed before the button) from `from` to `to`.
  void AltDrag(Point from, Point to) {
    x_->key(XK_Alt_L, true);
    Pump(30);
    Drag(from, to, 10);
    Pump(30);
    x_->key(XK_Alt_L, false);
    Pump(100);
  }


  // A double click on the task centre's first row: its screen comes (the
  // scene's list, or its help on a first visit), never a task of the list
  // under the second click; once the screen is in, a click reaches it.
  void DoubleClickOpensOneScreen() {
    const size_t depth = Nav()->viewControllers().size();
    auto cells = centre_->taskListTableView->visibleCells();
    ASSERT_FALSE(cells.empty());
    DoubleClick(Centre(*cells.front()));
    ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() > depth; })) << Texts();
    Pump(1500);
    std::string stack;
    for (const auto& vc : Nav()->viewControllers()) stack += vc->className() + " ";
    for (const auto& vc : Nav()->viewControllers())
      EXPECT_FALSE(dynamic_cast<KQWTaskBaseStepViewController*>(vc.get())) << stack;
    EXPECT_LE(Nav()->viewControllers().size(), depth + 2) << stack;
    EXPECT_FALSE(ui::Application::sharedApplication().isIgnoringInteractionEvents());
    // (A task opened under the second click is left.)
    for (int i = 0; i < 3 && dynamic_cast<KQWTaskBaseStepViewController*>(Nav()->topViewController()); ++i) {
      ClickView(*Nav()->navigationBar()->backButton());
      Pump(600);
      if (uit::topAlert()) {
        uit::answerAlertAtIndex(0);
        Pump(600);
      }
    }
    if (dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController())) {
      ClickView(*Nav()->navigationBar()->backButton());
      ASSERT_TRUE(Until([&] { return !dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController()); }));
      Pump(600);
    }
    list_ = dynamic_cast<KQWTaskInfoListViewController*>(Nav()->topViewController());
    ASSERT_TRUE(list_) << stack;
    ASSERT_TRUE(Until([&] { return !list_->taskListTableView->visibleCells().empty(); })) << Texts();
  }

  // A task of the list: its page's map pinched by Alt-drags, each seen in
  // the map's zoom; then back to the main screen.
  void MapPinches() {
    ClickView(*list_->taskListTableView->visibleCells().front());
    ASSERT_TRUE(Until([&] { return dynamic_cast<KQWTaskBaseStepViewController*>(Nav()->topViewController()) != nullptr; }))
        << Texts();
    auto* map = uit::findFirst<KMKMapView>(Nav()->topViewController()->view().get());
    ASSERT_TRUE(map) << Texts();
    auto* grid = maptest::gridOf(*map);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Until([&] { return maptest::unitsLoaded(*grid); }));
    ASSERT_TRUE(Until([] { return uit::findByText("确定") != nullptr; }));
    ClickView(*uit::findByText("确定"));
    ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
    for (int i = 0; i < 50; ++i) {
      const float was = map->zoomLevel();
      Pump(200);
      if (map->zoomLevel() == was) break;
    }

    const Point c = Centre(*map);
    struct Case {
      const char* name;
      Point from, to;
      bool in;  // spreading: zooms in
    };
    const Case cases[] = {
        {"slanted, spreading", {c.x + 20, c.y + 10}, {c.x + 70, c.y + 35}, true},
        {"slanted, closing", {c.x - 70, c.y - 35}, {c.x - 20, c.y - 10}, false},
        {"level, spreading", {c.x + 20, c.y}, {c.x + 80, c.y}, true},
        {"level, closing", {c.x - 80, c.y}, {c.x - 20, c.y}, false},
        {"upright, spreading", {c.x, c.y - 15}, {c.x, c.y - 60}, true},
        {"upright, closing", {c.x, c.y + 60}, {c.x, c.y + 15}, false},
        {"level, outward through the centre", {c.x - 10, c.y}, {c.x + 70, c.y}, true},
        {"level, inward through the centre", {c.x + 70, c.y}, {c.x - 10, c.y}, false},
        {"from the centre, spreading", {c.x, c.y}, {c.x + 50, c.y + 40}, true},
        {"into the centre, closing", {c.x + 60, c.y - 40}, {c.x, c.y}, false},
    };
    for (const Case& k : cases) {
      const float before = map->zoomLevel();
      AltDrag(k.from, k.to);
      const bool zoomed =
          Until([&] { return k.in ? map->zoomLevel() > before + 0.2f : map->zoomLevel() < before - 0.2f; }, 3000);
      std::printf("%s: zoom %.2f -> %.2f\n", k.name, before, map->zoomLevel());
      EXPECT_TRUE(zoomed) << k.name << ": " << before << " -> " << map->zoomLevel();
      // The map's zoom comes to rest before the next pinch.
      for (int i = 0; i < 50; ++i) {
        const float was = map->zoomLevel();
        Pump(200);
        if (map->zoomLevel() == was) break;
      }
    }
    while (Nav()->topViewController() != main_) {
      ui::ViewController* was = Nav()->topViewController();
      ClickView(*Nav()->navigationBar()->backButton());
      ASSERT_TRUE(Until([&] { return Nav()->topViewController() != was; }, 8000)) << Texts();
      Pump(500);
    }
  }

  // Dark pixels (text, a picture's lines) of the window inside `v`'s part
  // of the screen.
  size_t InkIn(const std::vector<uint32_t>& pixels, ui::View& v) {
    const int w = shown_->pixelWidth(), h = shown_->pixelHeight();
    const double scale = shown_->scale();
    const ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    size_t ink = 0;
    for (int y = std::max(0, int(r.minY() * scale)); y < std::min(h, int(r.maxY() * scale)); ++y)
      for (int x = std::max(0, int(r.minX() * scale)); x < std::min(w, int(r.maxX() * scale)); ++x) {
        const uint32_t p = pixels[size_t(y) * w + x];
        if (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff) < 3 * 110) ++ink;
      }
    return ink;
  }

  // The task centre's marking task opened, "开始答题": for ten seconds,
  // second by second, the window shows the text of every web view of the
  // questionnaire on screen (the question, its choices).
  void QuestionnaireStaysDrawn() {
    ASSERT_TRUE(Until([&] { return uit::findByText("标注任务") != nullptr; }, 8000)) << Texts();
    ASSERT_TRUE(ClickTextView("标注任务"));
    ASSERT_TRUE(Until([&] { return uit::findByText("图片标注") != nullptr; }, 5000)) << Texts();
    Pump(500);
    ASSERT_TRUE(ClickTextView("图片标注"));
    ASSERT_TRUE(Until([&] { return uit::findByText("开始答题") != nullptr; }, 5000)) << Texts();
    Pump(500);
    ASSERT_TRUE(ClickTextView("开始答题"));
    KQWMarkQSingleView* single = nullptr;
    ASSERT_TRUE(Until([&] {
      return dynamic_cast<KQWMarkDoTaskViewController*>(Nav()->topViewController()) &&
             (single = uit::findFirst<KQWMarkQSingleView>());
    }, 8000)) << Texts();
    ui::View* screen = Nav()->topViewController()->view().get();
    const ui::Rect window = delegate_->window->bounds();
    // The page's buttons cover the bottom of the screen: views under them
    // show what the buttons' bar shows.
    double bottom = window.maxY();
    if (ui::View* quit = uit::findByText("退题"))
      bottom = std::min(bottom, quit->convertRect_toView(quit->bounds(), nullptr).minY());
    for (int second = 1; second <= 10; ++second) {
      Pump(1000);
      const auto pixels = x_->windowPixels(xid_, shown_->pixelWidth(), shown_->pixelHeight());
      ASSERT_EQ(pixels.size(), size_t(shown_->pixelWidth()) * shown_->pixelHeight());
      std::string line;
      size_t shown = 0;
      for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::WebView*>(&v) != nullptr; }, screen)) {
        const ui::Rect r = v->convertRect_toView(v->bounds(), nullptr);
        // Those wholly on screen, once laid out at their page's height.
        if (v->isHidden() || r.minY() < 64 || r.maxY() > bottom || r.height() < 20) continue;
        auto* web = dynamic_cast<ui::WebView*>(v);
        if (web->isLoading()) continue;
        ++shown;
        const size_t ink = InkIn(pixels, *v);
        line += " " + std::to_string(ink);
        EXPECT_GT(ink, 20u) << "second " << second << ": the web view at " << r.minX() << "," << r.minY() << " "
                            << r.width() << "x" << r.height() << " shows no text";
      }
      std::printf("questionnaire at %d s: %zu web views, dark pixels%s\n", second, shown, line.c_str());
      if (second == 1 || second == 10) {
        EXPECT_TRUE(fqtest::WriteWindowPNG(pixels, shown_->pixelWidth(), shown_->pixelHeight(),
                                           "questionnaire-window-" + std::to_string(second) + "s.png"));
      }
      // The brief, the question and its choices.
      EXPECT_GE(shown, 5u) << "second " << second;
    }
  }
  bool ClickTextView(const std::string& text) {
    ui::View* v = uit::findByText(text);
    if (!v) return false;
    ClickView(*v);
    return true;
  }

  KQWTaskInfoListViewController* list_ = nullptr;
  KQWMainViewController* main_ = nullptr;
  KQWTaskCenterViewController* centre_ = nullptr;
};

// One session (the program keeps that its guide was seen): each step
// starts where the one before left.
TEST_F(WindowInputTest, DoubleClickDuringAPushMapPinchesAndAQuestionnaireThatStaysDrawn) {
  ASSERT_NO_FATAL_FAILURE(ToTaskCentre());
  ASSERT_NO_FATAL_FAILURE(DoubleClickOpensOneScreen());
  ASSERT_NO_FATAL_FAILURE(MapPinches());
  ASSERT_NO_FATAL_FAILURE(QuestionnaireStaysDrawn());
}

}  // namespace
