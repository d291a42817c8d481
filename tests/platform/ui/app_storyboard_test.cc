/*
 * Checks how screens are built, joined and driven: storyboard scenes and segues, nibs, tab bars,
 * page views, and the application's life cycle and remote registration. Small controllers and
 * delegates defined here record the calls they receive, and the tests compare those records with
 * the expected order. Storyboards, nibs, the application object and the device profile are global
 * state, so tests reset the registries before filling them, and the profile test removes its file
 * at the end. Work answered on the run loop needs a drv::pump() before its result can be read.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdio>
#include <fstream>

#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/page_view_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using ui::Rect;

namespace {
// Serves as both the source and the destination of the "next" segue. It records each segue it
// prepares and passes a step number on, so a chain of pages can be followed from the first one.
class StepPage : public ui::ViewController {
 public:
  int stepIndex = 0;
  bool allowNext = true;
  std::vector<std::string> prepared;
  std::shared_ptr<ui::Button> next;
  void viewDidLoad() override {
    // The button exists only once the view has loaded, and it must exist before it can be
    // connected. The connection makes a tap on it start the segue with this identifier.
    next = std::make_shared<ui::Button>(Rect(10, 400, 100, 40));
    next->setTitle_forState("下一步", ui::ControlStateNormal);
    view()->addSubview(next);
    connectSegueToControl(*next, "next");
  }
  bool shouldPerformSegueWithIdentifier_sender(const std::string&, const std::any&) override { return allowNext; }
  void prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any& sender) override {
    prepared.push_back(segue.identifier());
    auto* dest = dynamic_cast<StepPage*>(segue.destinationViewController().get());
    // Runs before the destination is shown, which is the moment to hand data over: page 0 gives
    // its successor 1.
    if (dest) dest->stepIndex = stepIndex + 1;
    // any_cast needs the exact type stored, so the sender must be held as a ui::Control* and not
    // as a ui::Button*. Any other content makes it throw std::bad_any_cast.
    EXPECT_EQ(std::any_cast<ui::Control*>(sender), next.get());
  }
};
}  // namespace

TEST_F(UiTest, StoryboardScenesAndSeguesByIdentifier) {
  // The registry outlives a single test, so leftovers are cleared before scenes are registered,
  // and again at the end.
  ui::Storyboard::resetRegistry();
  // The last argument marks the scene that instantiateInitialViewController builds. The segue
  // registered next leads from this scene back to the same scene, so each page can push another of
  // its kind.
  ui::Storyboard::registerScene("TaskStep_iPhone", "KQWStepContinousViewController",
                                [] { return std::make_shared<StepPage>(); }, true);
  ui::Storyboard::registerSegue("TaskStep_iPhone", "KQWStepContinousViewController", "next",
                                ui::SegueKind::push, "KQWStepContinousViewController");
  // Unknown storyboard names and unknown scene identifiers both give null, which callers have to
  // check for.
  EXPECT_EQ(ui::Storyboard::storyboardWithName_bundle("Nope"), nullptr);
  auto sb = ui::Storyboard::storyboardWithName_bundle("TaskStep_iPhone");
  ASSERT_TRUE(sb);
  EXPECT_EQ(sb->instantiateViewControllerWithIdentifier("Missing"), nullptr);
  auto first = std::dynamic_pointer_cast<StepPage>(sb->instantiateInitialViewController());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->storyboard(), sb);
  auto nav = std::make_shared<ui::NavigationController>(first);
  window->setRootViewController(nav);

  // A tap on the wired button asks shouldPerform, prepares and pushes.
  first->allowNext = false;
  // The first tap is refused by shouldPerform, so the stack keeps its single page. The later check
  // of prepared finds one entry, which shows that a refused segue is not prepared either.
  drv::tap(*first->next);
  EXPECT_EQ(nav->viewControllers().size(), 1u);
  first->allowNext = true;
  drv::tap(*first->next);
  ASSERT_EQ(nav->viewControllers().size(), 2u);
  auto* second = dynamic_cast<StepPage*>(nav->topViewController());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->stepIndex, 1);
  EXPECT_EQ(first->prepared, (std::vector<std::string>{"next"}));
  // performSegue skips shouldPerform; unknown identifiers do nothing.
  second->allowNext = false;
  // The cast stores the sender in the type that prepareForSegue_sender reads back. The refusal set
  // just above has no effect on this path, and a third page is pushed.
  EXPECT_TRUE(second->performSegueWithIdentifier_sender("next", std::any(static_cast<ui::Control*>(second->next.get()))));
  EXPECT_EQ(nav->viewControllers().size(), 3u);
  EXPECT_FALSE(second->performSegueWithIdentifier_sender("nowhere", {}));

  // Nibs: the first top-level view, with the owner handed in.
  ui::Nib::registerNib("KQWSubTitleCom", [](ui::Responder* owner) {
    auto v = std::make_shared<ui::View>(Rect(0, 0, 320, 30));
    // The tag tells whether an owner reached the builder: 5 with one, 6 without.
    v->setTag(owner ? 5 : 6);
    return std::vector<std::shared_ptr<ui::View>>{v};
  });
  auto objs = ui::Nib::loadNibNamed_owner("KQWSubTitleCom", first.get());
  ASSERT_EQ(objs.size(), 1u);
  EXPECT_EQ(objs[0]->tag(), 5);
  // An unregistered nib gives an empty list, so callers must check the size before taking the
  // first view.
  EXPECT_TRUE(ui::Nib::loadNibNamed_owner("Absent", nullptr).empty());
  ui::Nib::resetRegistry();
  ui::Storyboard::resetRegistry();
}

TEST_F(UiTest, TabBarSelectsAndAsksItsDelegate) {
  // Refuses one tab by its title and logs the selections that went through, so a refused tap must
  // leave no entry.
  struct Guard : ui::TabBarControllerDelegate {
    std::vector<std::string> log;
    bool tabBarController_shouldSelectViewController(ui::TabBarController&, ui::ViewController& vc) override {
      return vc.title() != "锁定";
    }
    void tabBarController_didSelectViewController(ui::TabBarController&, ui::ViewController& vc) override {
      log.push_back(vc.title());
    }
  } guard;
  auto tab = std::make_shared<ui::TabBarController>();
  std::vector<ui::ViewControllerPtr> vcs;
  for (const char* t : {"任务", "锁定", "我的"}) {
    auto vc = std::make_shared<ui::ViewController>();
    vc->setTitle(t);
    vcs.push_back(std::make_shared<ui::NavigationController>(vc));
    // The title is set on the navigation controller as well as on the screen inside it. The tab
    // bar holds the outer one and hands it to the delegate, so that is the title Guard compares
    // and logs.
    vcs.back()->setTitle(t);
  }
  tab->setViewControllers_animated(vcs);
  tab->delegate = &guard;
  window->setRootViewController(tab);
  drv::pump();
  EXPECT_EQ(tab->selectedIndex(), 0u);
  EXPECT_TRUE(vcs[0]->isVisible());
  ASSERT_TRUE(drv::tapText("我的"));
  EXPECT_EQ(tab->selectedIndex(), 2u);
  EXPECT_TRUE(vcs[2]->isVisible());
  EXPECT_FALSE(vcs[0]->isVisible());
  // The tap's own result is not checked; the unchanged index shows the refusal.
  drv::tapText("锁定");
  EXPECT_EQ(tab->selectedIndex(), 2u);
  // One entry only: neither the initial selection of tab 0 nor the refused tap is reported as a
  // selection.
  EXPECT_EQ(guard.log, (std::vector<std::string>{"我的"}));
  // Pushing a screen that hides the bar hides it.
  auto detail = std::make_shared<ui::ViewController>();
  // Has to be set before the push, since the bar already counts as not shown when the push
  // returns. The bar's own view is checked after a turn of the loop.
  detail->hidesBottomBarWhenPushed = true;
  static_cast<ui::NavigationController*>(vcs[2].get())->pushViewController_animated(detail, true);
  EXPECT_FALSE(tab->isTabBarShown());
  drv::pump();
  EXPECT_TRUE(tab->tabBar()->isHidden());
}

TEST_F(UiTest, PageViewControllerTurnsPagesBySwipe) {
  // Keeps the pages in a fixed order and answers neighbour requests by finding the current page in
  // it. A null answer means there is no page on that side, so the swipe leaves the current page in
  // place.
  struct Pages : ui::PageViewControllerDataSource {
    std::vector<ui::ViewControllerPtr> all;
    long indexOf(ui::ViewController& vc) {
      for (size_t i = 0; i < all.size(); ++i)
        if (all[i].get() == &vc) return long(i);
      return -1;
    }
    ui::ViewControllerPtr pageViewController_viewControllerBeforeViewController(ui::PageViewController&, ui::ViewController& vc) override {
      long i = indexOf(vc);
      // Both page 0 and the -1 of an unknown page fail this test and give null, so the index never
      // goes below zero.
      return i > 0 ? all[size_t(i - 1)] : nullptr;
    }
    ui::ViewControllerPtr pageViewController_viewControllerAfterViewController(ui::PageViewController&, ui::ViewController& vc) override {
      long i = indexOf(vc);
      // The size is cast to long to keep the comparison signed. For the last of three pages, i = 2
      // and 3 < 3 is false, so the answer is null.
      return i + 1 < long(all.size()) ? all[size_t(i + 1)] : nullptr;
    }
  } pages;
  for (int i = 0; i < 3; ++i) pages.all.push_back(std::make_shared<ui::ViewController>());
  auto pvc = std::make_shared<ui::PageViewController>(ui::PageViewControllerTransitionStyle::scroll,
                                                      ui::PageViewControllerNavigationOrientation::horizontal);
  pvc->dataSource = &pages;
  // The first page is set directly; the data source is asked for neighbours of the page on show. A
  // swipe to the left then moves forward to page 1.
  pvc->setViewControllers_direction_animated_completion({pages.all[0]}, ui::PageViewControllerNavigationDirection::forward, false, nullptr);
  window->setRootViewController(pvc);
  drv::swipe(*pvc->view(), ui::SwipeDirectionLeft);
  EXPECT_EQ(pvc->viewControllers().front(), pages.all[1]);
  EXPECT_TRUE(pages.all[1]->isVisible());
  EXPECT_FALSE(pages.all[0]->isVisible());
  drv::swipe(*pvc->view(), ui::SwipeDirectionRight);
  drv::swipe(*pvc->view(), ui::SwipeDirectionRight);  // no page before the first
  EXPECT_EQ(pvc->viewControllers().front(), pages.all[0]);
}

TEST_F(UiTest, ApplicationLifeCycleUrlsAndRemoteRegistration) {
  // Writes each life cycle call into one log, so the test can compare the whole sequence at the
  // end.
  struct Delegate : ui::ApplicationDelegate {
    std::vector<std::string> log;
    std::vector<uint8_t> token;
    int errorCode = 0;
    bool application_didFinishLaunchingWithOptions(ui::Application&, const platform::foundation::Value&) override {
      log.push_back("launch");
      return true;
    }
    void applicationDidBecomeActive(ui::Application&) override { log.push_back("active"); }
    void applicationWillResignActive(ui::Application&) override { log.push_back("resign"); }
    void applicationDidEnterBackground(ui::Application&) override { log.push_back("background"); }
    void applicationWillEnterForeground(ui::Application&) override { log.push_back("foreground"); }
    void applicationWillTerminate(ui::Application&) override { log.push_back("terminate"); }
    bool application_handleOpenURL(ui::Application&, const std::string& url) override {
      log.push_back("open " + url);
      return url.rfind("wx", 0) == 0;
    }
    void application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application&, const std::vector<uint8_t>& t) override { token = t; }
    void application_didFailToRegisterForRemoteNotificationsWithError(ui::Application&, const ui::AppError& e) override { errorCode = e.code; }
  };
  auto& app = ui::Application::sharedApplication();
  auto d = std::make_shared<Delegate>();
  app.setDelegate(d);
  EXPECT_TRUE(app.launchWithOptions(platform::foundation::Value::dictionary()));
  // Going to the background makes two calls, resign and then background. Coming back makes
  // foreground and then active, so "active" stands twice in the expected log.
  app.enterBackground();
  EXPECT_EQ(app.applicationState(), ui::ApplicationState::background);
  app.enterForeground();
  // The result is the delegate's own answer. A refused URL has still been delivered, so the log
  // contains both.
  EXPECT_TRUE(app.openURLFromOutside("wx123://pay", "com.tencent.xin"));
  EXPECT_FALSE(app.openURLFromOutside("other://x", ""));
  app.terminate();
  EXPECT_EQ(d->log, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active",
                                              "open wx123://pay", "open other://x", "terminate"}));

  // An https address can be opened without any setup, while another scheme must first be enabled.
  // The scheme is compared without regard to case, as the WEIXIN query shows.
  EXPECT_TRUE(app.canOpenURL("https://example.com"));
  EXPECT_FALSE(app.canOpenURL("weixin://"));
  app.setCanOpenScheme("weixin", true);
  EXPECT_TRUE(app.canOpenURL("WEIXIN://app"));
  EXPECT_TRUE(app.openURL("weixin://app"));
  EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"weixin://app"}));
  // Counts the three canOpenURL calls above, the refused one included. The openURL call is kept in
  // its own list and does not add a query.
  EXPECT_EQ(app.canOpenQueries().size(), 3u);
  app.setApplicationIconBadgeNumber(3);
  EXPECT_EQ(app.applicationIconBadgeNumber(), 3);

  app.registerForRemoteNotifications();
  EXPECT_TRUE(d->token.empty());  // answered on the run loop
  drv::pump();
  EXPECT_EQ(d->token.size(), 32u);
  EXPECT_TRUE(app.isRegisteredForRemoteNotifications());
  // Starts from the current answer and changes only granted, so the error code delivered below is
  // the one the answer already carried.
  ui::RemoteNotificationAnswer refused = ui::Application::remoteNotificationAnswer();
  refused.granted = false;
  ui::Application::setRemoteNotificationAnswer(refused);
  app.registerForRemoteNotifications();
  drv::pump();
  EXPECT_EQ(d->errorCode, 3010);
  EXPECT_EQ(ui::Window::keyWindow(), window.get());
}

// The registration is answered as the sandbox's profile file says.
TEST_F(UiTest, RemoteRegistrationIsAnsweredFromTheProfileFile) {
  // Keeps every answer instead of the latest one, so the counts show that each registration gets
  // exactly one reply, on the expected side.
  struct Answers : ui::ApplicationDelegate {
    std::vector<std::vector<uint8_t>> tokens;
    std::vector<ui::AppError> errors;
    void application_didRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application&, const std::vector<uint8_t>& t) override {
      tokens.push_back(t);
    }
    void application_didFailToRegisterForRemoteNotificationsWithError(
        ui::Application&, const ui::AppError& e) override {
      errors.push_back(e);
    }
  };
  auto& app = ui::Application::sharedApplication();
  auto d = std::make_shared<Answers>();
  app.setDelegate(d);
  std::string profilePath =
      platform::foundation::Sandbox::libraryPath() + "/device-profile.json";
  auto useProfile = [&](const char* json) {
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // in the file before reload() reads it. Truncating keeps nothing of a longer earlier profile.
    std::ofstream(profilePath, std::ios::trunc) << json;
    platform::device::DeviceProfile::reload();
    // ASSERT leaves only this lambda, not the test that called it. The JSON is printed so a
    // failure shows which profile was rejected.
    ASSERT_TRUE(platform::device::DeviceProfile::loadProblems().empty()) << json;
  };

  useProfile(R"({"remoteNotifications": {"answer": "error", "errorCode": 3000,
                 "errorDescription": "no valid aps-environment"}})");
  app.registerForRemoteNotifications();
  drv::pump();
  ASSERT_EQ(d->errors.size(), 1u);
  EXPECT_EQ(d->errors[0].code, 3000);
  EXPECT_EQ(d->errors[0].domain, "NSCocoaErrorDomain");  // built in
  EXPECT_EQ(d->errors[0].localizedDescription, "no valid aps-environment");
  EXPECT_TRUE(d->tokens.empty());
  EXPECT_FALSE(app.isRegisteredForRemoteNotifications());

  // Two hex digits make one byte, in either case: "0A0b00ff" becomes four bytes, and the zero byte
  // does not end the token.
  useProfile(R"({"remoteNotifications": {"answer": "token", "token": "0A0b00ff"}})");
  app.registerForRemoteNotifications();
  drv::pump();
  ASSERT_EQ(d->tokens.size(), 1u);
  EXPECT_EQ(d->tokens[0], (std::vector<uint8_t>{0x0a, 0x0b, 0x00, 0xff}));
  EXPECT_TRUE(app.isRegisteredForRemoteNotifications());

  // The built-in answer: the 32-byte token.
  useProfile("{}");
  // An empty profile falls back to the built-in answer, which is compared with a
  // default-constructed one. The earlier four-byte token must not linger.
  app.registerForRemoteNotifications();
  drv::pump();
  ASSERT_EQ(d->tokens.size(), 2u);
  EXPECT_EQ(d->tokens[1], ui::RemoteNotificationAnswer().deviceToken);
  // The file goes first and the reload follows; the other way round, the loaded profile would
  // still come from the deleted file.
  std::remove(profilePath.c_str());
  platform::device::DeviceProfile::reload();
}

namespace {
// A pager scene holding an inner navigation controller through an embed
// segue, as the task screens' storyboards do.
struct Pager : ui::ViewController, ui::NavigationControllerDelegate {
  // Holds the order of prepare and viewDidLoad, which is the point of the embed test.
  std::vector<std::string> order;
  std::shared_ptr<ui::NavigationController> inner;
  std::vector<ui::ViewController*> shown;
  void loadView() override {
    ui::ViewController::loadView();
    // The container is made in loadView because the embed segue is filled before viewDidLoad runs;
    // created there, it would come too late. Its tag 7 is how the segue definition finds it.
    auto container = std::make_shared<ui::View>(Rect(0, 100, 320, 300));
    container->setTag(7);
    view()->addSubview(container);
  }
  void viewDidLoad() override { order.push_back("viewDidLoad"); }
  void prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) override {
    order.push_back("prepare " + segue.identifier());
    inner = std::dynamic_pointer_cast<ui::NavigationController>(segue.destinationViewController());
    // The delegate is set while the segue is being prepared, so the pager hears of pages pushed on
    // the inner stack later.
    if (inner) inner->delegate = this;
  }
  void navigationController_willShowViewController_animated(ui::NavigationController&, ui::ViewController& vc,
                                                            bool) override {
    // Plain pointers, used only to compare identity; they do not keep the pages alive.
    shown.push_back(&vc);
  }
};
struct Appearing : ui::ViewController {
  // A count instead of a flag, so that a second viewWillAppear for the same showing would be
  // noticed.
  int appeared = 0;
  void viewWillAppear(bool) override { ++appeared; }
};
}  // namespace

TEST_F(UiTest, EmbedSeguesFillTheirContainerBeforeViewDidLoad) {
  ui::Storyboard::resetRegistry();
  ui::Storyboard::registerScene("TaskStep_iPhone", "TaskStepViewController", [] { return std::make_shared<Pager>(); });
  ui::Storyboard::registerScene("TaskStep_iPhone", "inner", [] {
    return std::make_shared<ui::NavigationController>(std::make_shared<Appearing>());
  });
  // The full definition is used here because an embed segue also needs the tag of its container
  // and a factory for its destination.
  ui::SegueDefinition embed;
  embed.identifier = "embed";
  embed.kind = ui::SegueKind::embed;
  embed.containerViewTag = 7;
  // Runs when the segue needs its destination, not at registration, so the "inner" scene is looked
  // up at that time and must be registered by then.
  embed.destination = [] {
    return ui::Storyboard::storyboardWithName_bundle("TaskStep_iPhone")->instantiateViewControllerWithIdentifier("inner");
  };
  ui::Storyboard::registerSegueDefinition("TaskStep_iPhone", "TaskStepViewController", embed);
  auto pager = std::dynamic_pointer_cast<Pager>(
      ui::Storyboard::storyboardWithName_bundle("TaskStep_iPhone")->instantiateViewControllerWithIdentifier("TaskStepViewController"));
  ASSERT_TRUE(pager);
  auto outer = std::make_shared<ui::NavigationController>(pager);
  window->setRootViewController(outer);
  drv::pump();
  // Loading the pager's view prepares the embed segue first, so viewDidLoad can already use the
  // inner controller.
  EXPECT_EQ(pager->order, (std::vector<std::string>{"prepare embed", "viewDidLoad"}));
  ASSERT_TRUE(pager->inner);
  EXPECT_EQ(pager->inner->parentViewController(), pager.get());
  EXPECT_EQ(pager->inner->view()->superview(), pager->view()->viewWithTag(7));
  // The inner view fills the container's bounds, not its frame: the origin is (0, 0) although the
  // container itself starts at y = 100.
  EXPECT_EQ(pager->inner->view()->frame(), Rect(0, 0, 320, 300));
  auto* first = dynamic_cast<Appearing*>(pager->inner->topViewController());
  ASSERT_NE(first, nullptr);
  // The page sits inside two nested navigation controllers and must still be told only once that
  // it appears.
  EXPECT_EQ(first->appeared, 1);
  // The inner stack tells the pager about its pages.
  pager->inner->pushViewController_animated(std::make_shared<Appearing>(), false);
  EXPECT_EQ(pager->shown.back(), pager->inner->topViewController());
  // An embed segue is not performed again by identifier.
  pager->performSegueWithIdentifier_sender("embed", {});
  // Still one child and two entries in order: asking for the embed by identifier neither adds a
  // second inner controller nor prepares the segue again.
  EXPECT_EQ(pager->childViewControllers().size(), 1u);
  EXPECT_EQ(pager->order.size(), 2u);
}
