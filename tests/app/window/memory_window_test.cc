// What the program holds in memory in its window against headless, on the
// same screens: the task centre, and a task's page with its map once the
// map has settled. Each run is a child process of its own (this program
// again, one test of it), reached from a first start on the local service
// peer with the test driver, as the program starts: in the window the web
// engine is installed, headless there is neither window nor engine. The
// child reports its resident set (/proc/self/smaps_rollup) and that of the
// web engine's processes it started; the parent prints both runs with the
// ratio. A third child plays a person's session five times on the window
// and reports after each.
//
// FQ_MEMORY_SMAPS_DIR, when set, receives each child's /proc/self/smaps at
// each screen (to see which mappings grew); FQ_MEMORY_SESSION_COUNT plays
// that many sessions in place of five.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_radio_button.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/window.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tests/app/support/app_session.h"
#include "tests/support/process_memory.h"
#include "tests/support/x_server.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;

constexpr const char* kModeVariable = "FQ_MEMORY_CHILD";
constexpr const char* kChildTest = "MemoryChild.Run";

struct Figures {
  long rssKb = -1, engineKb = -1, heapKb = 0, toplevels = -1;
};

// Resident kilobytes of the web engine's page and network processes.
long engineProcessesKb() {
  long kb = 0;
  for (long pid : fqtest::descendantsNamed("WebKit")) kb += fqtest::residentKbOfProcess(pid);
  return kb;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the program holds allocated (AddressSanitizer's allocator, or the C
// library's in its arenas and mapped blocks).
size_t heapBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The child: one run of the program to the two screens, reporting a line
// "memory <screen>: rss <kB> engine <kB>" at each.
class MemoryChild : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* mode = std::getenv(kModeVariable);
    if (!mode) GTEST_SKIP() << "run by MemoryWindowTest in a process of its own";
    window_ = std::string(mode) == "window";
    std::string error;
    if (window_) {
      ASSERT_TRUE(fqtest::XServer::forProgram(&error)) << error;
    } else {
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
    }
    ASSERT_TRUE(peer_.start(&error)) << error;
    fqpeer::pointSettingsAtPeer(peer_);
    ASSERT_TRUE(apptest::keepSignedInAccount(peer_));
  }
  void TearDown() override {
    if (!std::getenv(kModeVariable)) return;
    apptest::endAppSession(delegate_);
    ui::Application::sharedApplication().terminate();
    if (window_) ui::web::uninstallWebEngine();
    shown_.reset();
    pf::RunLoop::main().runUntilIdle();
    peer_.stop();
  }

  // As the program starts: the window at the display's scale with the web
  // engine, or nothing.
  void Launch() {
    if (window_) {
      std::string error;
      shown_ = ui::display::DisplayWindow::open(ui::display::WindowOptions{}, &error);
      ASSERT_TRUE(shown_) << error;
      ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    }
    apptest::launchApp(delegate_);
  }

  bool Until(const std::function<bool()>& pred, int64_t ms = 15000) {
    return pf::RunLoop::main().runUntil(pred, ms);
  }
  void Pump(int64_t ms) { pf::RunLoop::main().runFor(ms); }
  std::string Texts() {
    std::string all;
    for (const auto& t : uit::visibleTexts()) all += "[" + t + "] ";
    return all;
  }
  ui::NavigationController* Nav() {
    return dynamic_cast<ui::NavigationController*>(delegate_->window->rootViewController().get());
  }

  // Lets the screen settle (two seconds of the run loop: loads, pictures
  // and the engine's timers come in), then reports.
  void Report(const std::string& screen) {
    Pump(2000);
    if (const char* dir = std::getenv("FQ_MEMORY_SMAPS_DIR")) {
      std::ifstream in("/proc/self/smaps");
      std::ofstream out(std::string(dir) + "/" + (window_ ? "window" : "headless") + "-" + screen + ".smaps");
      out << in.rdbuf();
    }
    // The toolkit's windows: each web view's engine draws in one of its own.
    GList* tops = gtk_window_list_toplevels();
    const unsigned toplevels = g_list_length(tops);
    g_list_free(tops);
    std::printf("memory %s: rss %ld engine %ld heap %zu toplevels %u\n", screen.c_str(), fqtest::rollupKb("Rss:"),
                engineProcessesKb(), heapBytes() / 1024, toplevels);
    std::fflush(stdout);
  }

  // Launched, the guide swiped through and skipped, the start screen
  // entered, the terms accepted and the phone binding left: the main screen.
  void LaunchToMain(KQWMainViewController*& main) {
    ASSERT_NO_FATAL_FAILURE(Launch());
    KQWStartPageViewController* guide = nullptr;
    ASSERT_TRUE(Until([&] {
      return (guide = dynamic_cast<KQWStartPageViewController*>(delegate_->window->rootViewController().get()));
    }));
    // Right to left across the middle of the screen.
    const ui::Rect screen = ui::Screen::bounds();
    const ui::Point from{screen.width() * 0.8, screen.height() / 2}, to{screen.width() / 6, screen.height() / 2};
    for (long page = 1; page < guide->presentationCountForPageViewController(); ++page) {
      uit::drag(*delegate_->window, from, to, 6);
      ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
    }
    ASSERT_TRUE(uit::tap(*guide->pageviews().back()->skipButtonView()));
    KQWStartViewController* start = nullptr;
    ASSERT_TRUE(Until([&] {
      return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
    }));
    ASSERT_TRUE(Until([&] { return start->enterButton()->window() != nullptr; }));
    ASSERT_TRUE(uit::tap(*start->enterButton()));
    ASSERT_TRUE(Until([&] {
      main = apptest::mainScreenIn(Nav());
      return main && main->lawView();
    })) << Texts();
    ASSERT_TRUE(uit::tap(*main->btnAccetp()));
    ASSERT_TRUE(Until([&] { return !main->lawView(); }));
    ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() == 3; })) << Texts();
    ASSERT_TRUE(uit::tap(*Nav()->navigationBar()->backButton()));
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main; })) << Texts();
  }

  // The program's embedded peer keeps a short record of its exchanges.
  // A task page on top, its map's units loaded and its position's alert
  // answered.
  void TaskPageMapLoaded(KMKMapView*& map) {
    ASSERT_TRUE(Until([&] {
      return dynamic_cast<KQWTaskBaseStepViewController*>(Nav()->topViewController()) != nullptr;
    })) << Texts();
    map = uit::findFirst<KMKMapView>(Nav()->topViewController()->view().get());
    ASSERT_TRUE(map) << Texts();
    auto* grid = maptest::gridOf(*map);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(Until([&] { return maptest::unitsLoaded(*grid); }));
    ASSERT_TRUE(Until([] { return uit::findByText("确定") != nullptr; }));
    ASSERT_TRUE(uit::answerAlert("确定"));
    ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
  }
  static fqpeer::Options ProgramPeerOptions() {
    fqpeer::Options options;
    options.recordLimit = 64;
    options.recordBytes = 1u << 20;
    return options;
  }

  bool window_ = false;
  fqpeer::Peer peer_{ProgramPeerOptions()};
  std::shared_ptr<KQWAppDelegate> delegate_;
  std::unique_ptr<ui::display::DisplayWindow> shown_;
};

TEST_F(MemoryChild, Run) {
  KQWMainViewController* main = nullptr;
  ASSERT_NO_FATAL_FAILURE(LaunchToMain(main));
  auto* centre = dynamic_cast<KQWTaskCenterViewController*>(main->selectedViewController());
  ASSERT_TRUE(centre) << Texts();
  ASSERT_TRUE(Until([&] { return apptest::taskListShown(*centre); })) << Texts();
  Report("task-centre");

  const size_t depth = Nav()->viewControllers().size();
  ASSERT_TRUE(uit::tap(*centre->taskListTableView->visibleCells().front()));
  ASSERT_TRUE(Until([&] { return Nav()->viewControllers().size() > depth; })) << Texts();
  if (dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController())) {
    Pump(500);
    ASSERT_TRUE(uit::tap(*Nav()->navigationBar()->backButton()));
    ASSERT_TRUE(Until([&] { return !dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController()); }));
  }
  if (auto* list = dynamic_cast<KQWTaskInfoListViewController*>(Nav()->topViewController())) {
    ASSERT_TRUE(Until([&] { return !list->taskListTableView->visibleCells().empty(); })) << Texts();
    Pump(500);
    ASSERT_TRUE(uit::tap(*list->taskListTableView->visibleCells().front()));
  }
  KMKMapView* map = nullptr;
  ASSERT_NO_FATAL_FAILURE(TaskPageMapLoaded(map));
  // The map settles: its units and labels come in and are drawn.
  const auto& gl = map->glueView()->context();
  ASSERT_TRUE(gl);
  for (uint64_t last = gl->framesPresented(), waited = 0; waited < 20000; waited += 1000) {
    Pump(1000);
    if (gl->framesPresented() == last) break;
    last = gl->framesPresented();
  }
  Report("task-page-map");
}

// The person's session, played five times in one run on the window: the
// task centre, a store task's page with its map, back; a marking
// questionnaire opened and one page answered, back; the own tab and
// settings' "通知", back to the task centre. A line "memory signed-in: ..."
// on the task centre before the first, "memory session-N: ..." after each.
TEST_F(MemoryChild, Sessions) {
  if (!std::getenv("FQ_MEMORY_SESSIONS")) GTEST_SKIP() << "run by MemoryWindowTest in a process of its own";
  KQWMainViewController* main = nullptr;
  ASSERT_NO_FATAL_FAILURE(LaunchToMain(main));

  auto idle = [] { return !ui::Application::sharedApplication().isIgnoringInteractionEvents(); };
  auto tapText = [&](const std::string& text) {
    Until(idle, 3000);
    return Until([&] { return uit::findByText(text) != nullptr; }) && uit::tapText(text);
  };
  auto backToMain = [&] {
    while (Nav()->topViewController() != main) {
      ui::ViewController* was = Nav()->topViewController();
      Until(idle, 3000);
      ASSERT_TRUE(uit::tap(*Nav()->navigationBar()->backButton())) << Texts();
      ASSERT_TRUE(Until([&] { return Nav()->topViewController() != was; })) << Texts();
    }
    Until(idle, 3000);
  };
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
  Report("signed-in");
  const char* count = std::getenv("FQ_MEMORY_SESSION_COUNT");
  for (int session = 1, sessions = count ? std::atoi(count) : 5; session <= sessions; ++session) {
    SCOPED_TRACE(session);
    ASSERT_TRUE(tapText("任务中心")) << Texts();
    ASSERT_TRUE(tapText("任务列表")) << Texts();
    // 门店任务 → 门店调研, its map loaded, its position's alert answered.
    ASSERT_TRUE(tapText("门店任务")) << Texts();
    ASSERT_TRUE(Until([&] {
      return dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController()) ||
             dynamic_cast<KQWTaskInfoListViewController*>(Nav()->topViewController());
    })) << Texts();
    if (dynamic_cast<KQWBaseHelpViewController*>(Nav()->topViewController())) {
      Until(idle, 3000);
      ASSERT_TRUE(uit::tap(*Nav()->navigationBar()->backButton()));
    }
    ASSERT_TRUE(Until([&] { return dynamic_cast<KQWTaskInfoListViewController*>(Nav()->topViewController()); }));
    ASSERT_TRUE(tapText("门店调研")) << Texts();
    KMKMapView* map = nullptr;
    ASSERT_NO_FATAL_FAILURE(TaskPageMapLoaded(map));
    Pump(1500);
    ASSERT_NO_FATAL_FAILURE(backToMain());

    // 标注任务 → 图片标注 → 开始答题, one page answered.
    ASSERT_TRUE(tapText("任务中心")) << Texts();
    ASSERT_TRUE(tapText("标注任务")) << Texts();
    ASSERT_TRUE(tapText("图片标注")) << Texts();
    ASSERT_TRUE(tapText("开始答题")) << Texts();
    KQWMarkQSingleView* single = nullptr;
    ASSERT_TRUE(Until([&] {
      return dynamic_cast<KQWMarkDoTaskViewController*>(Nav()->topViewController()) &&
             (single = uit::findFirst<KQWMarkQSingleView>()) && !single->choiceViews.empty();
    })) << Texts();
    auto* task = dynamic_cast<KQWMarkDoTaskViewController*>(Nav()->topViewController());
    auto* step = dynamic_cast<KQWMarkDoTaskStepViewController*>(task->innerPageViewController->topViewController());
    ASSERT_TRUE(step);
    const std::string pageId = step->markPage ? step->markPage->pageId : "";
    Pump(1000);
    auto* radio = uit::findFirst<KQWRadioButton>(single->choiceViews.front().second.get());
    ASSERT_TRUE(radio);
    Until(idle, 3000);
    ASSERT_TRUE(uit::tap(*radio));
    ASSERT_TRUE(Until([&] { return step->btnCommit->isEnabled() && !step->btnCommit->isHidden(); })) << Texts();
    ASSERT_TRUE(uit::tap(*step->btnCommit));
    ASSERT_TRUE(Until([&] { return step->markPage && step->markPage->pageId != pageId; })) << Texts();
    Pump(1000);
    ASSERT_NO_FATAL_FAILURE(backToMain());

    // The own tab, then settings' 通知, back to the task centre.
    ASSERT_TRUE(tapText("自宅")) << Texts();
    Pump(1000);
    ASSERT_TRUE(tapText("设置")) << Texts();
    // The settings' own row (the tab bar has a "通知" too).
    ASSERT_TRUE(Until([&] { return uit::findByText("通知", main->selectedViewController()->view().get()); }));
    Until(idle, 3000);
    ASSERT_TRUE(uit::tapText("通知", main->selectedViewController()->view().get()));
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() != main; })) << Texts();
    Pump(500);
    ASSERT_NO_FATAL_FAILURE(backToMain());
    ASSERT_TRUE(tapText("任务中心")) << Texts();
    Report("session-" + std::to_string(session));
  }
}

// One child run: its report lines by screen, or an empty map with *output.
std::map<std::string, Figures> runChild(const std::string& mode, std::string* output,
                                        const char* test = kChildTest) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    setenv(kModeVariable, mode.c_str(), 1);
    // Under AddressSanitizer its quarantine of freed blocks would count as
    // held: what the window draws often (a web view's snapshots) fills it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                          "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (std::string(test) != kChildTest) setenv("FQ_MEMORY_SESSIONS", "1", 1);
    std::string filter = std::string("--gtest_filter=") + test;
    execl("/proc/self/exe", "memory-child", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *output = text;
  std::map<std::string, Figures> figures;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return figures;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char screen[64] = {};
    Figures f;
    if (std::sscanf(line.c_str(), "memory %63[^:]: rss %ld engine %ld heap %ld toplevels %ld", screen, &f.rssKb,
                    &f.engineKb, &f.heapKb, &f.toplevels) == 5)
      figures[screen] = f;
  }
  return figures;
}

// In the window the program holds at most 1.3 times what it holds headless
// on the task centre and on a task's page with its map. A kept account
// resumes under the sign-in host's cover while the account kit's login page
// loads below it: the web engine's own processes are printed beside.
TEST(MemoryWindowTest, TheWindowHoldsLittleMoreThanHeadlessOnTheSameScreens) {
  if (std::getenv(kModeVariable)) GTEST_SKIP() << "the child runs only its own test";
  std::string headlessOut, windowOut;
  auto headless = runChild("headless", &headlessOut);
  ASSERT_EQ(2u, headless.size()) << headlessOut;
  auto window = runChild("window", &windowOut);
  ASSERT_EQ(2u, window.size()) << windowOut;
  std::printf("%-14s %10s %10s %6s %22s\n", "screen", "headless", "window", "ratio", "web engine processes");
  const std::map<std::string, double> limits = {{"task-centre", 1.3}, {"task-page-map", 1.3}};
  for (const auto& [screen, limit] : limits) {
    const Figures& h = headless[screen];
    const Figures& w = window[screen];
    ASSERT_GT(h.rssKb, 0) << screen;
    const double ratio = double(w.rssKb) / double(h.rssKb);
    std::printf("%-14s %7.1f MB %7.1f MB %6.2f %19.1f MB\n", screen.c_str(), h.rssKb / 1024.0, w.rssKb / 1024.0,
                ratio, w.engineKb / 1024.0);
    EXPECT_LE(ratio, limit) << screen;
  }
}

// Five of the person's sessions in one run on the window: what the program
// holds after the fifth is at most 1.2 times what it held after the first,
// itself and the web engine's processes it started. Pictures, web views,
// map units and the service's records it keeps are bounded or go with
// their screens.
TEST(MemoryWindowTest, FiveSessionsHoldAboutWhatTheFirstHeld) {
  if (std::getenv(kModeVariable)) GTEST_SKIP() << "the child runs only its own test";
  std::string out;
  auto figures = runChild("window", &out, "MemoryChild.Sessions");
  const char* count = std::getenv("FQ_MEMORY_SESSION_COUNT");
  ASSERT_EQ(size_t(count ? std::atoi(count) : 5) + 1, figures.size()) << out;
  std::printf("%-10s %10s %22s %10s %14s %8s\n", "session", "rss", "web engine processes", "together",
              "allocated", "windows");
  std::vector<std::string> order = {"signed-in"};
  for (size_t n = 1; n < figures.size(); ++n) order.push_back("session-" + std::to_string(n));
  for (const std::string& screen : order) {
    const Figures& f = figures[screen];
    std::printf("%-10s %7.1f MB %19.1f MB %7.1f MB %11.1f MB %8ld\n", screen.c_str(), f.rssKb / 1024.0,
                f.engineKb / 1024.0, (f.rssKb + f.engineKb) / 1024.0, f.heapKb / 1024.0, f.toplevels);
  }
  const Figures& first = figures["session-1"];
  const Figures& fifth = figures["session-" + std::to_string(figures.size() - 1)];
  ASSERT_GT(first.rssKb, 0);
  const double ratio = double(fifth.rssKb) / double(first.rssKb);
  const double together = double(fifth.rssKb + fifth.engineKb) / double(first.rssKb + first.engineKb);
  std::printf("fifth / first: rss %.2f, with the web engine %.2f\n", ratio, together);
  EXPECT_LE(ratio, 1.2);
  EXPECT_LE(together, 1.2);
  // The web views of the screens that went are gone with their windows.
  EXPECT_EQ(first.toplevels, fifth.toplevels);
}

}  // namespace
