// A person's whole session with the program in its window, on an Xvfb of the
// test's own, with real X input (XTest): the program started as its entry
// starts it (the shell, a fresh home, the embedded service peer), then the
// guide, the web sign-in (a wrong password, then the right one), a located
// step task filled with every kind of answer and submitted, a draft saved
// and submitted from the pending list, a marking questionnaire answered,
// feedback sent, the share menu's SMS composer opened and cancelled, a task
// page's map dragged, zoomed and pinched, and the window closed. Each step
// writes a PNG of the window and checks what it changed on screen or in the
// program's state.
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/marking/kqw_mark_q_text_view.h"
#include "app/ViewControllers/TaskViewController/kqw_radio_button.h"
#include "app/ViewControllers/TaskViewController/kqw_base_com.h"
#include "app/ViewControllers/TaskViewController/kqw_choice_com.h"
#include "app/ViewControllers/TaskViewController/kqw_file_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_image_chooser.h"
#include "app/ViewControllers/TaskViewController/kqw_photo_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/screens/base/kqw_view_controller.h"
#include "app/screens/user/kqw_settings_screens.h"
#include "app/screens/user/kqw_user_screens.h"
#include "app/screens/getin/kqw_start_view_controllers.h"
#include "app/screens/getin/kqw_wendrel_login_view_controller.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/shell.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOMainWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/gl/image.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/pickers/assets_picker_controller.h"
#include "platform/ui/pickers/compose_view_controller.h"
#include "platform/ui/pickers/image_picker_controller.h"
#include "platform/ui/pickers/picker_chrome.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/audit.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/window.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/x_server.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/service_module.h"

namespace {

namespace fs = std::filesystem;
namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

class SessionWindowTest : public fqtest::ShellRunWindowTest {
 protected:
  void SetUp() override {
    // Each of the file's two test programs writes a folder of its own (they
    // may run at the same time).
#ifdef FQ_SECOND_VISIT
    const char* folder = "/second-visit";
#else
    const char* folder = "/session";
#endif
    ASSERT_NO_FATAL_FAILURE(SetUpRun("session-home", "fq-session-window", folder));
  }

  // The program's run: its entry's hooks (the embedded peer keeping its
  // state in the home, the application's delegate), the session played once
  // the application is launched, then the window closed by its close
  // button's request. Answers the program's exit status.
  int RunProgram(const std::function<void()>& session) {
    return fqtest::RunProgramInWindow(*x_, home_, xid_, delegate_, [this](std::ostream& err) {
      fqpeer::Options options;
      options.stateDir = pf::Sandbox::home() + "/peer";
      // A later run in this process keeps the ports the program's URLs
      // were made with, as the service keeps its addresses.
      options.ports = ports_;
      if (!fqtest::StartRunPeer(peer_, options, err)) return false;
      for (const std::string& key : peer_->keys()) {
        const std::string base = peer_->baseURL(key);
        ports_[key] = std::atoi(base.c_str() + base.rfind(':') + 1);
      }
      fqpeer::pointSettingsAtPeer(*peer_);
      return true;
    }, session);
  }

  // ---- Input, in screen points (the window is at scale 1).
  void MoveTo(Point p) { x_->moveTo(xid_, int(std::lround(p.x)), int(std::lround(p.y))); }
  void Click(Point p) {
    // A person waits for the screen a click brought before touching it.
    pace_.waitBeforePress();
    MoveTo(p);
    Pump(16);
    pace_.pressed();
    x_->button(1, true);
    Pump(30);
    x_->button(1, false);
    pace_.released();
    Pump(30);
  }
  void ClickView(ui::View& v) { Click(Centre(v)); }
  // Clicks the shown view holding `text`; false when there is none.
  bool ClickText(const std::string& text, ui::View* root = nullptr) {
    ui::View* v = uit::findByText(text, root);
    if (!v) return false;
    ClickView(*v);
    return true;
  }
  // Clicks the shown view whose text begins with `prefix` ("完成 (1)").
  bool ClickTextStarting(const std::string& prefix) {
    auto found = uit::findAll([&](ui::View& v) { return uit::textOf(v).rfind(prefix, 0) == 0; });
    if (found.empty()) return false;
    ClickView(*found.front());
    return true;
  }
  void Drag(Point from, Point to, int steps = 8, unsigned long modifier = 0) {
    pace_.waitBeforePress();
    if (modifier) x_->key(modifier, true);
    pace_.pressed();
    fqtest::DragButton(*x_, [this](Point p) { MoveTo(p); }, from, to, steps);
    pace_.released();
    if (modifier) x_->key(modifier, false);
    Pump(30);
  }
  // Keys as typed: ASCII by its keysym, other characters by their Unicode
  // keysym (the input method's result).
  void Type(const std::u32string& text) {
    for (char32_t c : text) {
      x_->tapKey(c < 0x80 ? static_cast<unsigned long>(c) : 0x1000000ul + c);
      Pump(10);
    }
  }

  // ---- What the window shows.
  size_t DifferingPixels(std::vector<uint32_t>* window = nullptr) {
    auto snap = ui::snapshotScreen(1);
    auto pixels = x_->windowPixels(xid_, ScreenWidth(), ScreenHeight());
    if (window) *window = pixels;
    return fqtest::DifferingPixels(pixels, snap, ScreenWidth(), ScreenHeight());
  }
  // The step's picture: once the window shows what the screen holds (it
  // settled), its pixels as a PNG in the test's output folder.
  void Shot(const std::string& step) {
    std::vector<uint32_t> pixels;
    size_t differ = 0;
    for (int i = 0; i < 120; ++i) {
      Pump(50);
      differ = DifferingPixels(&pixels);
      if (differ == 0) break;
    }
    EXPECT_EQ(0u, differ) << step << ": " << Texts();
    ASSERT_EQ(pixels.size(), size_t(ScreenWidth()) * ScreenHeight()) << step;
    char name[16];
    std::snprintf(name, sizeof name, "%02d-", ++shotCount_);
    EXPECT_TRUE(fqtest::WriteWindowPNG(pixels, ScreenWidth(), ScreenHeight(), shots_ + "/" + name + step + ".png"))
        << step;
  }

  ui::ViewController* Root() {
    return delegate_ && delegate_->window ? delegate_->window->rootViewController().get() : nullptr;
  }
  ui::NavigationController* Nav() { return dynamic_cast<ui::NavigationController*>(Root()); }
  template <typename T>
  T* Top() {
    return Nav() ? dynamic_cast<T*>(Nav()->topViewController()) : nullptr;
  }

  // ---- The web sign-in page.
  std::string Js(const std::string& script) { return web_->stringByEvaluatingJavaScriptFromString(script); }
  Point ElementCentre(const std::string& id) { return fqtest::PageElementCentre(*web_, id).value_or(Point{}); }
  void ClickElement(const std::string& id) {
    Click(ElementCentre(id));
    ASSERT_TRUE(Until([&] { return Js("document.activeElement.id") == id; }, 5000)) << id;
  }
  std::string Value(const std::string& id) { return Js("document.getElementById('" + id + "').value"); }
  // The login screen's web page, once it shows its password form.
  void WaitForLoginForm(KQWWendrelLoginViewController& login) {
    web_ = login.mainWebView();
    ASSERT_TRUE(web_ && web_->engine());
    ASSERT_TRUE(Until([&] {
      return web_->viewLoaded() && Js("document.getElementById('login_form') ? "
                                      "getComputedStyle(document.getElementById('login')).display : ''") == "block";
    }, 20000)) << web_->pageURL();
  }
  // A name and password typed into the form, then its button clicked.
  void SignInOnPage(const std::u32string& user, const std::string& plainUser, const std::u32string& password,
                    const std::string& plainPassword) {
    ASSERT_NO_FATAL_FAILURE(ClickElement("username"));
    Type(user);
    ASSERT_NO_FATAL_FAILURE(ClickElement("password"));
    Type(password);
    ASSERT_TRUE(Until([&] { return Value("username") == plainUser && Value("password") == plainPassword; }, 5000));
    Click(ElementCentre("login_btn"));
  }

  // Scrolls `scroll` with the wheel over it until `v` lies inside its
  // visible part (its middle, for a view taller than that).
  void Reveal(ui::ScrollView& scroll, ui::View& v) {
    for (int i = 0; i < 80; ++i) {
      const ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
      ui::Rect s = scroll.convertRect_toView(scroll.bounds(), nullptr);
      const double top = std::max(0.0, s.minY()), bottom = std::min(double(ScreenHeight()), s.maxY());
      const bool fits = r.height() <= bottom - top ? r.minY() >= top && r.maxY() <= bottom
                                                   : r.midY() >= top + 20 && r.midY() <= bottom - 20;
      if (fits) return;
      MoveTo(Point{s.midX(), (top + bottom) / 2});
      const int wheel = r.minY() < top ? 4 : 5;
      x_->button(wheel, true);
      x_->button(wheel, false);
      Pump(40);
    }
    ADD_FAILURE() << "not scrolled into view: " << v.className();
  }
  // The step page on screen.
  KQWStepContinousViewController* Page() {
    auto* pager = Top<KQWTaskStepPageViewController>();
    return pager && pager->innerPageViewController
               ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
               : nullptr;
  }
  template <typename T>
  static T* Answering(KQWStepContinousViewController& p, const std::string& category, size_t n = 0) {
    for (const auto& c : p.comArray)
      if (auto* t = dynamic_cast<T*>(c.get()); t && (category.empty() || (c->com() && c->com()->category == category)) &&
                                               n-- == 0)
        return t;
    return nullptr;
  }

  // ---- The steps (each binary plays some of them).
  [[maybe_unused]] void GuideAndSignIn();
  [[maybe_unused]] void GuideToLoginForm();
  [[maybe_unused]] void RegisterOnLoginPage(const std::u32string& user, const std::string& plainUser, const std::u32string& password);
  [[maybe_unused]] void TermsAndPhoneLeft();
  [[maybe_unused]] void FindMain();
  [[maybe_unused]] void OwnPageShows(const std::string& name, const std::string& gift);
  [[maybe_unused]] void ScoresShow(const std::string& total);
  [[maybe_unused]] void SignOutAndInAsDemo();
  [[maybe_unused]] void VoteAndReenter();
  [[maybe_unused]] void OpenStoreTask();
  [[maybe_unused]] void StoreTaskPageOne(KQWStepContinousViewController& p);
  [[maybe_unused]] void ClickFirstItem(KQWStepContinousViewController& p, ui::CollectionView& items);
  [[maybe_unused]] void ClickAddItem(KQWStepContinousViewController& p, ui::CollectionView& items);
  [[maybe_unused]] void PickBeyondTheLimit(KQWStepContinousViewController& p, KQWImageChooser& chooser);
  [[maybe_unused]] void RecordClip(KQWStepContinousViewController& p, KQWAudioList& audio);
  [[maybe_unused]] void StorePageOneAnswered(const std::u32string& address,
                                            const std::optional<std::string>& plainAddress);
  [[maybe_unused]] void StorePageOneBriefly(const std::u32string& address, const std::string& plainAddress);
  [[maybe_unused]] void ManyMediaDraftSaved();
  [[maybe_unused]] void OpenTheDraft(KQWPendingTaskViewController** pending);
  [[maybe_unused]] void DraftDetailToItsEndAndHandedIn();
  [[maybe_unused]] void PhotoTaskDraftHandedIn();
  [[maybe_unused]] void ResumeOrSignIn(const std::u32string& user, const std::string& plainUser,
                                       const std::u32string& password, const std::string& plainPassword);
  [[maybe_unused]] void SignOutToTheLoginPage();
  [[maybe_unused]] void AppTrialDoneOnce(const std::string& name);
  [[maybe_unused]] void NoticesReadOnceOpened();
  [[maybe_unused]] ui::Label* GiftPointsLabel();
  [[maybe_unused]] void StoreTaskPageTwo(KQWStepContinousViewController& p);
  [[maybe_unused]] void TakePhoto(KQWStepContinousViewController& p, KQWPhotoList& photos, bool shoot);
  [[maybe_unused]] void ChooseLibraryPicture(KQWStepContinousViewController& p, KQWImageChooser& chooser, bool shoot);
  [[maybe_unused]] std::string ShownGiftPoints();
  [[maybe_unused]] void DraftSavedAndSubmitted();
  [[maybe_unused]] void BackToMain();
  [[maybe_unused]] void MarkQuestionnaire();
  [[maybe_unused]] void OpenMarkDetail(const std::string& name, int* total, int* done);
  [[maybe_unused]] void QuestionnaireToItsEnd();
  [[maybe_unused]] void Feedback();
  [[maybe_unused]] void ShareBySmsCancelled();
  [[maybe_unused]] void MapGestures();

  fqtest::ClickPace pace_;
  std::shared_ptr<PEXOMainWebView> web_;
  int shotCount_ = 0;
  KQWMainViewController* main_ = nullptr;
  int giftPointsAtSignIn_ = 0;
  std::map<std::string, int> ports_;  // the peer's ports of the first run
  // The store task's image chooser gets more album photos than it takes.
  bool pickBeyondLimit_ = false;
};

// The guide swiped through and skipped, the start screen entered, the web
// sign-in page: a wrong password is refused on the page, the right one signs
// the demo account in; the terms accepted and the phone binding left lead to
// the task centre.
void SessionWindowTest::GuideAndSignIn() {
  KQWStartPageViewController* guide = nullptr;
  ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
  ASSERT_NO_FATAL_FAILURE(Shot("guide"));
  const long pages = guide->presentationCountForPageViewController();
  ASSERT_GT(pages, 1);
  for (long page = 1; page < pages; ++page) {
    Drag(fqtest::NextPageSwipe().from, fqtest::NextPageSwipe().to);
    ASSERT_TRUE(Until([&] { return guide->presentationIndexForPageViewController() == page; })) << page;
  }
  ASSERT_NO_FATAL_FAILURE(Shot("guide-last-page"));
  ClickView(*guide->pageviews().back()->skipButtonView());
  KQWStartViewController* start = nullptr;
  ASSERT_TRUE(Until([&] {
    return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
  }));
  ASSERT_NO_FATAL_FAILURE(Shot("start"));
  ClickView(*start->enterButton());

  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_TRUE(Until([&] { return (login = Top<KQWWendrelLoginViewController>()) != nullptr; })) << Texts();
  ASSERT_NO_FATAL_FAILURE(WaitForLoginForm(*login));
  ASSERT_NO_FATAL_FAILURE(SignInOnPage(U"demo", "demo", U"wrong1", "wrong1"));
  ASSERT_TRUE(Until([&] { return Js("document.getElementById('login_error').textContent") == "帐号或密码错误"; },
                    10000));
  ASSERT_NO_FATAL_FAILURE(Shot("sign-in-wrong-password"));
  EXPECT_FALSE(PEXOMainManager::sharedManager()->currentLoginModel());
  EXPECT_EQ(login, Top<KQWWendrelLoginViewController>());

  ASSERT_NO_FATAL_FAILURE(ClickElement("password"));
  for (int i = 0; i < 6; ++i) x_->tapKey(XK_BackSpace);
  Type(U"fern2026");
  ASSERT_TRUE(Until([&] { return Value("password") == "fern2026"; }, 5000)) << Value("password");
  Click(ElementCentre("login_btn"));
  ASSERT_TRUE(Until([&] {
    main_ = nullptr;
    if (Nav())
      for (const auto& vc : Nav()->viewControllers())
        if (auto* m = dynamic_cast<KQWMainViewController*>(vc.get())) main_ = m;
    return main_ && main_->lawView();
  }, 20000)) << Texts();
  web_.reset();
  auto model = PEXOMainManager::sharedManager()->currentLoginModel();
  ASSERT_TRUE(model);
  EXPECT_EQ("demo", model->uname);
  ASSERT_NO_FATAL_FAILURE(Shot("terms"));
  ClickView(*main_->btnAccetp());
  ASSERT_TRUE(Until([&] { return !main_->lawView(); }));
  // The demo account has no phone bound: the binding screen is offered once.
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() != main_; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("phone-binding"));
  ui::Button* back = Nav()->navigationBar()->backButton();
  ASSERT_TRUE(back && !back->isHidden());
  ClickView(*back);
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; })) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("task-centre"));
  ASSERT_TRUE(Env::sharedEnv()->currentUser());
  giftPointsAtSignIn_ = Env::sharedEnv()->currentUser()->giftScore;
}

// The guide swiped through and skipped, the start screen entered: the web
// sign-in page shows its password form.
void SessionWindowTest::GuideToLoginForm() {
  KQWStartPageViewController* guide = nullptr;
  ASSERT_TRUE(Until([&] { return (guide = dynamic_cast<KQWStartPageViewController*>(Root())) != nullptr; }));
  ClickView(*guide->pageviews().front()->skipButtonView());
  KQWStartViewController* start = nullptr;
  ASSERT_TRUE(Until([&] {
    return (start = dynamic_cast<KQWStartViewController*>(guide->presentedViewController().get())) != nullptr;
  }));
  ClickView(*start->enterButton());
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_TRUE(Until([&] { return (login = Top<KQWWendrelLoginViewController>()) != nullptr; })) << Texts();
  ASSERT_NO_FATAL_FAILURE(WaitForLoginForm(*login));
}

// The page's registration form: a new account, signed in by it.
void SessionWindowTest::RegisterOnLoginPage(const std::u32string& user, const std::string& plainUser,
                                            const std::u32string& password) {
  auto shown = [&] { return Js("getComputedStyle(document.getElementById('reg')).display") == "block"; };
  // A person taps "注册" again when the page did not take the first tap.
  for (int tap = 0; tap < 3 && !shown(); ++tap) {
    Click(ElementCentre("to_reg"));
    Until(shown, 3000);
  }
  ASSERT_TRUE(shown()) << Js("location.href");
  // Each field emptied of what an earlier visit of the page left in it.
  auto typeInto = [&](const std::string& id, const std::u32string& text) {
    ASSERT_NO_FATAL_FAILURE(ClickElement(id));
    for (size_t i = Value(id).size(); i > 0; --i) x_->tapKey(XK_BackSpace);
    Type(text);
  };
  ASSERT_NO_FATAL_FAILURE(typeInto("reg_username", user));
  ASSERT_NO_FATAL_FAILURE(typeInto("reg_password", password));
  ASSERT_NO_FATAL_FAILURE(typeInto("reg_password2", password));
  ASSERT_TRUE(Until([&] { return Value("reg_username") == plainUser; }, 5000)) << Value("reg_username");
  ASSERT_NO_FATAL_FAILURE(Shot("register"));
  Click(ElementCentre("reg_btn"));
  ASSERT_NO_FATAL_FAILURE(FindMain());
}

// The main screen among the navigation's screens.
void SessionWindowTest::FindMain() {
  ASSERT_TRUE(Until([&] {
    main_ = nullptr;
    if (Nav())
      for (const auto& vc : Nav()->viewControllers())
        if (auto* m = dynamic_cast<KQWMainViewController*>(vc.get())) main_ = m;
    return main_ != nullptr;
  }, 20000)) << Texts();
  web_.reset();
}

// The terms accepted when asked, the phone binding left: the task centre.
void SessionWindowTest::TermsAndPhoneLeft() {
  if (Until([&] { return main_->lawView() != nullptr; }, 3000)) {
    ClickView(*main_->btnAccetp());
    ASSERT_TRUE(Until([&] { return !main_->lawView(); }));
  }
  if (Until([&] { return Nav()->topViewController() != main_; }, 5000)) {
    ui::Button* back = Nav()->navigationBar()->backButton();
    ASSERT_TRUE(back && !back->isHidden()) << Texts();
    ClickView(*back);
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; })) << Texts();
  }
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
}

// The own tab: the user's name and gift points, the points shown whole (their
// label as wide as their text, not cut to dots).
void SessionWindowTest::OwnPageShows(const std::string& name, const std::string& gift) {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText(name, main_->view().get()) != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(Until([&] { return ShownGiftPoints() == gift; }, 8000)) << ShownGiftPoints() << " " << Texts();
  ui::Label* points = GiftPointsLabel();
  ASSERT_TRUE(points);
  EXPECT_GE(points->frame().width() + 0.5, points->sizeThatFits(ui::Size(1000, 1000)).width)
      << gift << " in " << points->frame().width() << " points";
  ASSERT_NO_FATAL_FAILURE(Shot("own-page-" + name + "-" + gift));
}

// 我的礼券 from the own tab: its total, by task and by month; back to the tab.
void SessionWindowTest::ScoresShow(const std::string& total) {
  ASSERT_TRUE(ClickText("我的礼券")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText(total + "礼券") != nullptr; }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("scores-by-task"));
  auto* scores = Top<KQWScoreViewController>();
  ASSERT_TRUE(scores) << Texts();
  scores->changeShowType();
  if (total != "0") {
    ASSERT_TRUE(Until([&] { return uit::findByText("收益" + total + "礼券") != nullptr; }, 8000)) << Texts();
    ASSERT_NO_FATAL_FAILURE(Shot("scores-by-month"));
  }
  ASSERT_NO_FATAL_FAILURE(BackToMain());
}

// 设置 › 退出登录, confirmed: the sign-in page, where the demo account signs in.
void SessionWindowTest::SignOutAndInAsDemo() {
  ASSERT_NO_FATAL_FAILURE(SignOutToTheLoginPage());
  ASSERT_NO_FATAL_FAILURE(SignInOnPage(U"demo", "demo", U"fern2026", "fern2026"));
  ASSERT_TRUE(Until([&] {
    auto model = PEXOMainManager::sharedManager()->currentLoginModel();
    return model && model->uname == "demo";
  }, 20000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(FindMain());
  ASSERT_NO_FATAL_FAILURE(TermsAndPhoneLeft());
}

// The vote scene: a vote counts (its choice's count rises, a chance goes),
// and entered again the screen shows the same count and chances.
void SessionWindowTest::VoteAndReenter() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  KQWTaskVoteViewController* vote = nullptr;
  auto enter = [&] {
    ASSERT_TRUE(Until([&] { return uit::findByText("投票") != nullptr; }, 8000)) << Texts();
    ASSERT_TRUE(ClickText("投票")) << Texts();
    ASSERT_TRUE(Until([&] { return (vote = Top<KQWTaskVoteViewController>()) && !vote->rawVoteChoiceArray.empty(); },
                      10000))
        << Texts();
  };
  ASSERT_NO_FATAL_FAILURE(enter());
  const int chances = vote->count, before = vote->rawVoteChoiceArray[0]->voteNum;
  ASSERT_GE(chances, 1);
  auto* row = dynamic_cast<KQWVoteTableViewCell*>(vote->myTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  auto service = peer_->module<fqpeer::ServiceModule>("service");
  const size_t votes = service->votes().size();
  // A double click, as a person's (two clicks 120 ms apart): one vote.
  Until([] { return !ui::Application::sharedApplication().isIgnoringInteractionEvents(); }, 2000);
  MoveTo(Centre(*row->btnVote));
  Pump(16);
  for (int click = 0; click < 2; ++click) {
    x_->button(1, true);
    Pump(30);
    x_->button(1, false);
    Pump(90);
  }
  ASSERT_TRUE(Until([&] { return vote->count == chances - 1 && !vote->isVoting(); }, 8000)) << Texts();
  Pump(500);
  EXPECT_EQ(chances - 1, vote->count);
  EXPECT_EQ(votes + 1, service->votes().size());
  ASSERT_NO_FATAL_FAILURE(Shot("voted"));
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_NO_FATAL_FAILURE(enter());
  EXPECT_EQ(vote->count, chances - 1);
  EXPECT_EQ(vote->rawVoteChoiceArray[0]->voteNum, before + 1);
  ASSERT_NO_FATAL_FAILURE(Shot("vote-entered-again"));
  ASSERT_NO_FATAL_FAILURE(BackToMain());
}

// From the task centre to the store task's step page, its position's alert
// answered.
void SessionWindowTest::OpenStoreTask() {
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
  ASSERT_TRUE(ClickText("门店任务"));
  ASSERT_TRUE(Until([&] { return Top<KQWBaseHelpViewController>() || Top<KQWTaskInfoListViewController>(); }))
      << Texts();
  if (Top<KQWBaseHelpViewController>()) {
    // The scene's help opens by itself on the first visit.
    ASSERT_NO_FATAL_FAILURE(Shot("scene-help"));
    ClickView(*Nav()->navigationBar()->backButton());
  }
  ASSERT_TRUE(Until([&] { return Top<KQWTaskInfoListViewController>() && uit::findByText("门店调研"); })) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("store-scene"));
  ASSERT_TRUE(ClickText("门店调研"));
  ASSERT_TRUE(Until([&] { return Page() != nullptr; })) << Texts();
  ASSERT_TRUE(Until([] { return uit::topAlert() != nullptr; })) << Texts();
  EXPECT_EQ("GPS定位成功！", uit::topAlert()->title);
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-located"));
  ASSERT_TRUE(ClickText("确定"));
  ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
}

// Page one: the grid's choice, two of the several choices, "其他" with its
// text, a remark and the address's detail typed; then the next page.
void SessionWindowTest::StoreTaskPageOne(KQWStepContinousViewController& p) {
  ui::ScrollView& scroll = *p.scrollView;
  EXPECT_FALSE(p.nextStepButton->isEnabled());  // the choices are required
  auto* grid = Answering<KQWChoiceCom>(p, "");
  auto* multi = Answering<KQWMultiChoice>(p, "");
  auto* vertical = Answering<KQWVerticalChoice>(p, "");
  auto* remark = Answering<KQWRemarkCom>(p, "");
  auto* address = Answering<KQWAddressCom>(p, "");
  ASSERT_TRUE(grid && multi && vertical && remark && address);
  ui::CollectionViewCell* first = grid->myCollectionView->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(Reveal(scroll, *first));
  ClickView(*first);
  for (size_t i : {1, 2}) {
    ASSERT_NO_FATAL_FAILURE(Reveal(scroll, *multi->chocieArray[i]->btnChoice));
    ClickView(*multi->chocieArray[i]->btnChoice);
  }
  ASSERT_NO_FATAL_FAILURE(Reveal(scroll, *vertical->chocieArray[1]->btnChoice));
  ClickView(*vertical->chocieArray[1]->btnChoice);
  ui::TextField& other = *vertical->chocieArray[1]->tfInput;
  ASSERT_NO_FATAL_FAILURE(Reveal(scroll, other));
  ClickView(other);
  ASSERT_TRUE(Until([&] { return other.isFirstResponder(); }, 8000));
  Type(U"招牌褪色");
  ASSERT_TRUE(Until([&] { return other.text() == "招牌褪色"; }, 8000)) << other.text();
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-typing"));
  ASSERT_NO_FATAL_FAILURE(Reveal(scroll, *remark->tvRemark));
  ClickView(*remark->tvRemark);
  ASSERT_TRUE(Until([&] { return remark->tvRemark->isFirstResponder(); }, 8000));
  Type(U"店员很热情");
  ASSERT_TRUE(Until([&] { return remark->tvRemark->text() == "店员很热情"; }, 8000)) << remark->tvRemark->text();
  ASSERT_NO_FATAL_FAILURE(Reveal(scroll, *address->tfAddress));
  ClickView(*address->tfAddress);
  ASSERT_TRUE(Until([&] { return address->tfAddress->isFirstResponder(); }, 8000));
  Type(U"东长安街1号");
  ASSERT_TRUE(Until([&] { return address->tfAddress->text() == "东长安街1号"; }, 8000));
  x_->tapKey(XK_Return);
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-page-1-filled"));
  EXPECT_FALSE(address->lbAutoAddress->text().empty());
  ASSERT_TRUE(p.nextStepButton->isEnabled()) << Texts();
  ClickView(*p.nextStepButton);
  ASSERT_TRUE(Until([&] { return Page() && Page() != &p; })) << Texts();
  // The next page asks for the position again.
  if (Until([] { return uit::topAlert() != nullptr; }, 8000)) {
    ASSERT_TRUE(ClickText("确定"));
  }
  ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
}

// The first cell of a component's collection view, scrolled into view and
// clicked.
void SessionWindowTest::ClickFirstItem(KQWStepContinousViewController& p, ui::CollectionView& items) {
  ui::CollectionViewCell* cell = items.cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(cell);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p.scrollView, *cell));
  ClickView(*cell);
}

// The add tile (the last cell) of a component's collection view, scrolled
// into view and clicked.
void SessionWindowTest::ClickAddItem(KQWStepContinousViewController& p, ui::CollectionView& items) {
  const long n = items.numberOfItemsInSection(0);
  ASSERT_GT(n, 0);
  ui::CollectionViewCell* cell = items.cellForItemAtIndexPath({0, n - 1});
  ASSERT_TRUE(cell);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p.scrollView, *cell));
  ClickView(*cell);
}

// A photo taken for `photos`: its "拍照", the camera's shutter, then
// "使用照片".
void SessionWindowTest::TakePhoto(KQWStepContinousViewController& p, KQWPhotoList& photos, bool shoot) {
  const size_t before = photos.capturedCount();
  ASSERT_NO_FATAL_FAILURE(ClickAddItem(p, *photos.myCollectionView));
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("拍照")) << Texts();
  ASSERT_TRUE(Until([&] { return photos.picker && uit::findFirst<ui::CAMShutterButton>(); }, 8000)) << Texts();
  if (shoot) {
    ASSERT_NO_FATAL_FAILURE(Shot("camera"));
  }
  ClickView(*uit::findFirst<ui::CAMShutterButton>());
  ASSERT_TRUE(Until([] { return uit::findByText("使用照片") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("使用照片"));
  ASSERT_TRUE(Until([&] { return !p.presentedViewController() && photos.capturedCount() == before + 1; }, 5000))
      << Texts();
}

// A library picture in the album picker: "选择照片", a tile, then "完成".
void SessionWindowTest::ChooseLibraryPicture(KQWStepContinousViewController& p, KQWImageChooser& chooser, bool shoot) {
  ASSERT_NO_FATAL_FAILURE(ClickAddItem(p, *chooser.myCollectionView));
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("选择照片")) << Texts();
  ASSERT_TRUE(Until([&] { return chooser.assetsPicker && uit::findFirst<ui::LibraryTile>(); }, 8000)) << Texts();
  ClickView(*uit::findFirst<ui::LibraryTile>());
  if (shoot) {
    ASSERT_NO_FATAL_FAILURE(Shot("album-picker"));
  }
  ASSERT_TRUE(ClickTextStarting("完成")) << Texts();
  ASSERT_TRUE(Until([&] { return !p.presentedViewController() && chooser.capturedCount() == 1; }, 5000)) << Texts();
}

// Page two: two photos taken with the camera (its shutter, then
// "使用照片"), a movie recorded with it, a library picture chosen in the album
// picker, a video and a shelf photo attached from the library, a voice
// clip; then submitted.
void SessionWindowTest::StoreTaskPageTwo(KQWStepContinousViewController& p) {
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-page-2"));
  auto* located = Answering<KQWPhotoList>(p, "GPSPhotoUrlList");
  auto* inside = Answering<KQWPhotoList>(p, "PhotoUrlList");
  auto* video = Answering<KQWPhotoList>(p, "VideoUrlList");
  auto* chooser = Answering<KQWImageChooser>(p, "ShootUploadUrlList");
  auto* attachedVideo = Answering<KQWFileChooser>(p, "AttachmentUrlList", 0);
  auto* shelf = Answering<KQWFileChooser>(p, "AttachmentUrlList", 1);
  auto* audio = Answering<KQWAudioList>(p, "");
  ASSERT_TRUE(located && inside && video && chooser && attachedVideo && shelf && audio);
  for (auto* photos : {located, inside}) ASSERT_NO_FATAL_FAILURE(TakePhoto(p, *photos, photos == located));
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-photos-taken"));

  // The movie: the camera in video mode records the profile's movie source
  // between two presses of the shutter.
  ASSERT_NO_FATAL_FAILURE(ClickFirstItem(p, *video->myCollectionView));
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("录像")) << Texts();
  ASSERT_TRUE(Until([&] { return video->picker && uit::findFirst<ui::CAMShutterButton>(); }, 8000)) << Texts();
  ClickView(*uit::findFirst<ui::CAMShutterButton>());
  ASSERT_TRUE(Until([&] { return video->picker->isCapturingVideo(); }, 8000));
  // The camera shows the recording and its time.
  ASSERT_TRUE(video->picker->recordingTimeLabel());
  ASSERT_TRUE(Until([&] { return video->picker->recordingTimeLabel()->text() == "00:01"; }, 8000))
      << video->picker->recordingTimeLabel()->text();
  EXPECT_FALSE(video->picker->recordingTimeLabel()->isHidden());
  ASSERT_NO_FATAL_FAILURE(Shot("camera-recording"));
  ClickView(*uit::findFirst<ui::CAMShutterButton>());
  ASSERT_TRUE(Until([&] { return !p.presentedViewController() && video->capturedCount() == 1; }, 10000)) << Texts();

  if (pickBeyondLimit_) {
    ASSERT_NO_FATAL_FAILURE(PickBeyondTheLimit(p, *chooser));
  } else {
    ASSERT_NO_FATAL_FAILURE(ChooseLibraryPicture(p, *chooser, true));
  }

  // The attachments: the library's video for the first, a shelf photo
  // (its kind chosen in the sheet) for the second.
  for (auto* files : {attachedVideo, shelf}) {
    ASSERT_NO_FATAL_FAILURE(ClickFirstItem(p, *files->myCollectionView));
    if (files == shelf) {
      ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
      ASSERT_TRUE(ClickText("货架")) << Texts();
    }
    ASSERT_TRUE(Until([&] { return files->assetsPicker && uit::findFirst<ui::LibraryTile>(); }, 8000)) << Texts();
    ClickView(*uit::findFirst<ui::LibraryTile>());
    ASSERT_NO_FATAL_FAILURE(Shot(files == shelf ? "album-picker-shelf-photo" : "album-picker-video"));
    ASSERT_TRUE(ClickTextStarting("完成")) << Texts();
    ASSERT_TRUE(Until([&] { return !p.presentedViewController() && files->capturedCount() == 1; }, 5000))
        << (files == shelf ? "shelf " : "video ") << files->capturedCount() << Texts();
  }

  // The voice clip: recording from a click on its item to "说完了".
  ASSERT_NO_FATAL_FAILURE(ClickFirstItem(p, *audio->myCollectionView));
  ASSERT_TRUE(Until([&] { return audio->isRecording; }, 8000)) << Texts();
  Pump(1500);
  ASSERT_NO_FATAL_FAILURE(Shot("recording"));
  ASSERT_TRUE(ClickText("说完了")) << Texts();
  ASSERT_TRUE(Until([&] { return audio->clips.size() == 1; }, 8000));
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-page-2-filled"));

  // Submitted: the peer has the answers, the page leaves, the points come.
  auto service = peer_->module<fqpeer::ServiceModule>("service");
  const size_t before = service->submissions().size();
  ASSERT_TRUE(p.btnCommit->isEnabled());
  ClickView(*p.btnCommit);
  ASSERT_TRUE(Until([&] { return service->submissions().size() == before + 1; }, 20000)) << Texts();
  const nlohmann::json submitted = service->submissions().back();
  std::vector<std::string> names;
  for (const auto& input : submitted["input_list"]) names.push_back(input.value("name", ""));
  EXPECT_EQ(names, (std::vector<std::string>{"Choice", "MultiChoice", "Choice", "Remark", "Address", "GPS",
                                             "DeviceInfo", "GPSPhotoUrlList", "PhotoUrlList", "ShootUploadUrlList",
                                             "VideoUrlList", "AudioUrlList", "AttachmentUrlList",
                                             "AttachmentUrlList"}))
      << submitted.dump();
  EXPECT_NE(submitted.dump().find("招牌褪色"), std::string::npos);
  EXPECT_NE(submitted.dump().find("东长安街1号"), std::string::npos);
  EXPECT_NE(submitted.dump().find("货架"), std::string::npos);
  ASSERT_TRUE(Until([&] { return uit::findByText("恭喜您获得20礼券!") != nullptr; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("store-task-submitted"));
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
}

// The album picker with one photo more ticked than the image chooser takes
// (the store task's price list takes 1): as many as it takes are added and
// its limit's error shows; the add tile then says the limit is reached and
// offers nothing.
void SessionWindowTest::PickBeyondTheLimit(KQWStepContinousViewController& p, KQWImageChooser& chooser) {
  const size_t room = size_t(chooser.max) - chooser.capturedCount();
  ASSERT_GE(room, 1u);
  ASSERT_NO_FATAL_FAILURE(ClickAddItem(p, *chooser.myCollectionView));
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("选择照片")) << Texts();
  ASSERT_TRUE(Until([&] { return chooser.assetsPicker && uit::findFirst<ui::LibraryTile>(); }, 8000)) << Texts();
  auto tiles = uit::findAll([](ui::View& v) { return dynamic_cast<ui::LibraryTile*>(&v) != nullptr; });
  ASSERT_GE(tiles.size(), room + 1);
  for (size_t i = 0; i <= room; ++i) ClickView(*tiles[i]);
  ASSERT_TRUE(Until([&] { return chooser.assetsPicker->selectedIndexes().size() == room + 1; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("album-picker-beyond-the-limit"));
  ASSERT_TRUE(ClickTextStarting("完成")) << Texts();
  const std::string over = "个数已经超过了" + std::to_string(chooser.max);
  ASSERT_TRUE(Until([&] { return !p.presentedViewController() && ui::ProgressDisplay::status() == over; }, 5000))
      << ui::ProgressDisplay::status() << " " << Texts();
  EXPECT_EQ(size_t(chooser.max), chooser.capturedCount());
  EXPECT_TRUE(ui::ProgressDisplay::isVisible()) << "the error is on the screen";
  ASSERT_NO_FATAL_FAILURE(Shot("album-picked-to-the-limit"));
  ASSERT_TRUE(Until([] { return !ui::ProgressDisplay::isVisible(); }, 8000));
  ASSERT_NO_FATAL_FAILURE(ClickAddItem(p, *chooser.myCollectionView));
  ASSERT_TRUE(Until([] { return ui::ProgressDisplay::status() == "数量已达到上限"; }, 5000)) << Texts();
  EXPECT_FALSE(uit::topSheet());
  ASSERT_NO_FATAL_FAILURE(Shot("album-add-at-the-limit"));
  EXPECT_EQ(size_t(chooser.max), chooser.capturedCount());
}

// A voice clip: recording from a click on the add tile to "说完了".
void SessionWindowTest::RecordClip(KQWStepContinousViewController& p, KQWAudioList& audio) {
  const size_t before = audio.clips.size();
  ASSERT_NO_FATAL_FAILURE(ClickAddItem(p, *audio.myCollectionView));
  ASSERT_TRUE(Until([&] { return audio.isRecording; }, 8000)) << Texts();
  Pump(1200);
  ASSERT_TRUE(ClickText("说完了")) << Texts();
  ASSERT_TRUE(Until([&] { return audio.clips.size() == before + 1; }, 8000));
}

// The store task opened and its first page given its required answers and
// `address` (the field showing `plainAddress`, when given): the second page,
// its position's alert answered.
void SessionWindowTest::StorePageOneAnswered(const std::u32string& address,
                                             const std::optional<std::string>& plainAddress) {
  ASSERT_NO_FATAL_FAILURE(OpenStoreTask());
  KQWStepContinousViewController* p = Page();
  ASSERT_TRUE(p);
  auto* grid = Answering<KQWChoiceCom>(*p, "");
  auto* vertical = Answering<KQWVerticalChoice>(*p, "");
  auto* where = Answering<KQWAddressCom>(*p, "");
  ASSERT_TRUE(grid && vertical && where);
  ui::CollectionViewCell* first = grid->myCollectionView->cellForItemAtIndexPath({0, 0});
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *first));
  ClickView(*first);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *vertical->chocieArray[0]->btnChoice));
  ClickView(*vertical->chocieArray[0]->btnChoice);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *where->tfAddress));
  ClickView(*where->tfAddress);
  ASSERT_TRUE(Until([&] { return where->tfAddress->isFirstResponder(); }, 8000));
  Type(address);
  ASSERT_TRUE(Until([&] {
    return (!plainAddress || where->tfAddress->text() == *plainAddress) && p->nextStepButton->isEnabled();
  }, 8000)) << Texts();
  ClickView(*p->nextStepButton);
  ASSERT_TRUE(Until([&] { return Page() && Page() != p; })) << Texts();
  if (Until([] { return uit::topAlert() != nullptr; }, 8000)) {
    ASSERT_TRUE(ClickText("确定"));
  }
}

// The store task's first page with its required answers and an address: the
// second page, its position's alert answered, the alert gone.
void SessionWindowTest::StorePageOneBriefly(const std::u32string& address, const std::string& plainAddress) {
  ASSERT_NO_FATAL_FAILURE(StorePageOneAnswered(address, plainAddress));
  ASSERT_TRUE(Until([] { return ui::AlertView::visibleAlerts().empty(); }));
}

// A store task saved as a draft with many media on its second page: two
// located photos, two more, the price list's photo, two voice clips.
void SessionWindowTest::ManyMediaDraftSaved() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_NO_FATAL_FAILURE(StorePageOneBriefly(U"王府井3号", "王府井3号"));
  KQWStepContinousViewController* p = Page();
  ASSERT_TRUE(p);
  auto* located = Answering<KQWPhotoList>(*p, "GPSPhotoUrlList");
  auto* inside = Answering<KQWPhotoList>(*p, "PhotoUrlList");
  auto* chooser = Answering<KQWImageChooser>(*p, "ShootUploadUrlList");
  auto* audio = Answering<KQWAudioList>(*p, "");
  ASSERT_TRUE(located && inside && chooser && audio);
  for (auto* photos : {located, located, inside, inside}) ASSERT_NO_FATAL_FAILURE(TakePhoto(*p, *photos, false));
  ASSERT_NO_FATAL_FAILURE(ChooseLibraryPicture(*p, *chooser, false));
  for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(RecordClip(*p, *audio));
  ASSERT_NO_FATAL_FAILURE(Shot("many-media-filled"));
  auto tasks = BizFacade::sharedBizFacade()->taskManager();
  const size_t before = tasks->getDraftTaskList().size();
  ClickView(*p->btnSave);
  ASSERT_TRUE(Until([&] { return uit::findByText("任务已保存至自宅-待提交任务") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
  ASSERT_EQ(before + 1, tasks->getDraftTaskList().size());
}

// 自宅's 待提交任务 with its one draft: the draft's row opened.
void SessionWindowTest::OpenTheDraft(KQWPendingTaskViewController** pending) {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("待提交任务") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("待提交任务"));
  ASSERT_TRUE(Until([&] { return (*pending = Top<KQWPendingTaskViewController>()) != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(Until([&] { return (*pending)->mainTableView->visibleCells().size() == 1; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("pending-draft"));
  ClickView(*(*pending)->mainTableView->visibleCells().front());
  ASSERT_TRUE(Until([&] { return Top<KQWTaskRecordDetailViewController>() != nullptr; }, 8000)) << Texts();
}

// The draft of many media opened from 待提交任务: its grid shows the located
// photos and the shot picture (chosen photos and clips are no picture kind of
// the detail); scrolled with the wheel to its end it shows its last row whole
// above the window's bottom; handed in by its 提交, its points announced.
void SessionWindowTest::DraftDetailToItsEndAndHandedIn() {
  KQWPendingTaskViewController* pending = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTheDraft(&pending));
  auto* detail = Top<KQWTaskRecordDetailViewController>();
  ui::CollectionView& grid = *detail->photoCollectionView;
  const long n = grid.numberOfItemsInSection(0);
  ASSERT_EQ(n, 3);
  ASSERT_NO_FATAL_FAILURE(Shot("draft-detail"));
  const ui::Rect shown = grid.convertRect_toView(grid.bounds(), nullptr);
  EXPECT_LE(shown.maxY(), double(ScreenHeight())) << "the grid runs below the window";
  MoveTo(Point{shown.midX(), (shown.minY() + std::min(shown.maxY(), double(ScreenHeight()))) / 2});
  double last = -1;
  for (int i = 0; i < 40 && grid.contentOffset().y != last; ++i) {
    last = grid.contentOffset().y;
    x_->button(5, true);
    x_->button(5, false);
    Pump(60);
  }
  ui::CollectionViewCell* end = grid.cellForItemAtIndexPath({0, n - 1});
  ASSERT_TRUE(end);
  const ui::Rect r = end->convertRect_toView(end->bounds(), nullptr);
  const ui::Rect visible = grid.convertRect_toView(grid.bounds(), nullptr);
  EXPECT_GE(r.minY(), visible.minY());
  EXPECT_LE(r.maxY(), std::min(visible.maxY(), double(ScreenHeight()))) << "the last row is cut off";
  for (long i = 0; i < n; ++i) {
    auto* cell = dynamic_cast<KQWTaskDetailCollectionViewCell*>(grid.cellForItemAtIndexPath({0, i}));
    ASSERT_TRUE(cell) << i;
    EXPECT_TRUE(cell->photoImageView->image()) << i;
    EXPECT_TRUE(cell->introductionLabel->isHidden()) << i;
  }
  ASSERT_NO_FATAL_FAILURE(Shot("draft-detail-end"));
  ui::View* submit = nullptr;
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "提交"; }, Nav()->navigationBar()))
    submit = v;
  ASSERT_TRUE(submit) << Texts();
  auto service = peer_->module<fqpeer::ServiceModule>("service");
  const size_t before = service->submissions().size();
  ClickView(*submit);
  ASSERT_TRUE(Until([&] { return service->submissions().size() == before + 1; }, 20000)) << Texts();
  ASSERT_TRUE(Until([&] { return ui::ProgressDisplay::status() == "恭喜您获得20礼券!"; }, 8000)) << Texts();
  ASSERT_TRUE(Until([&] { return Top<KQWPendingTaskViewController>() == pending; }, 8000)) << Texts();
  ASSERT_TRUE(Until([&] { return pending->mainTableView->visibleCells().empty(); }, 8000)) << Texts();
}

// The store scene's photo task (发现新店, 5 points) through its three steps
// and saved; handed in from 待提交任务 by its detail's 提交: "提交成功".
void SessionWindowTest::PhotoTaskDraftHandedIn() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("门店任务") != nullptr; })) << Texts();
  ASSERT_TRUE(ClickText("门店任务"));
  ASSERT_TRUE(Until([&] { return Top<KQWTaskInfoListViewController>() && uit::findByText("发现新店"); })) << Texts();
  ASSERT_TRUE(ClickText("发现新店"));
  KQWTaskPhotoStepPageViewController* pager = nullptr;
  auto step = [&]() -> ui::ViewController* {
    return pager && pager->innerPageViewController ? pager->innerPageViewController->topViewController() : nullptr;
  };
  ASSERT_TRUE(Until([&] { return (pager = Top<KQWTaskPhotoStepPageViewController>()) && step(); }, 8000)) << Texts();
  auto* one = dynamic_cast<KQWPhotoStepOneViewController*>(step());
  ASSERT_TRUE(one);
  ui::CollectionViewCell* type = nullptr;
  ASSERT_TRUE(Until([&] { return (type = one->typeCollectionView->cellForItemAtIndexPath({0, 0})) != nullptr; }, 8000));
  ClickView(*type);
  KQWPhotoStepTwoViewController* two = nullptr;
  ASSERT_TRUE(Until([&] { return (two = dynamic_cast<KQWPhotoStepTwoViewController*>(step())) && two->isMapSucc; }, 10000))
      << Texts();
  ClickView(*two->addressTextField);
  ASSERT_TRUE(Until([&] { return two->addressTextField->isFirstResponder(); }, 8000));
  Type(U"二楼");
  ASSERT_TRUE(Until([&] { return two->nextStepButton->isEnabled(); }, 8000)) << Texts();
  ClickView(*two->nextStepButton);
  KQWPhotoStepThreeViewController* three = nullptr;
  ASSERT_TRUE(Until([&] { return (three = dynamic_cast<KQWPhotoStepThreeViewController*>(step())) != nullptr; }, 8000))
      << Texts();
  ui::CollectionViewCell* add = nullptr;
  ASSERT_TRUE(Until([&] { return (add = three->photoContainerCollectionView->cellForItemAtIndexPath({0, 0})) != nullptr; },
                    8000));
  ClickView(*add);
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr || uit::topAlert() != nullptr; }, 8000)) << Texts();
  if (uit::topAlert()) {
    ASSERT_TRUE(ClickTextStarting("继续")) << Texts();
  }
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("拍照")) << Texts();
  ASSERT_TRUE(Until([&] { return three->picker && uit::findFirst<ui::CAMShutterButton>(); }, 8000)) << Texts();
  ClickView(*uit::findFirst<ui::CAMShutterButton>());
  ASSERT_TRUE(Until([] { return uit::findByText("使用照片") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("使用照片"));
  ASSERT_TRUE(Until([&] { return !pager->presentedViewController() && three->btnSave->isEnabled(); }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("photo-task-photo-taken"));
  auto tasks = BizFacade::sharedBizFacade()->taskManager();
  ClickView(*three->btnSave);
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskPhotoStepPageViewController>(); }, 8000)) << Texts();
  ASSERT_EQ(1u, tasks->getDraftTaskList().size());

  KQWPendingTaskViewController* pending = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenTheDraft(&pending));
  ASSERT_TRUE(dynamic_cast<KQWTaskPhotoDetailViewController*>(Top<KQWTaskRecordDetailViewController>())) << Texts();
  ui::View* submit = nullptr;
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "提交"; }, Nav()->navigationBar()))
    submit = v;
  ASSERT_TRUE(submit) << Texts();
  ClickView(*submit);
  ASSERT_TRUE(Until([&] { return ui::ProgressDisplay::status() == "提交成功"; }, 20000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("photo-draft-handed-in"));
  ASSERT_TRUE(Until([&] { return Top<KQWPendingTaskViewController>() == pending && tasks->getDraftTaskList().empty(); },
                    8000))
      << Texts();
}

// After a restart: the kept account resumes, or the sign-in page takes it
// again; then the main screen.
void SessionWindowTest::ResumeOrSignIn(const std::u32string& user, const std::string& plainUser,
                                       const std::u32string& password, const std::string& plainPassword) {
  ASSERT_TRUE(Until([&] {
    if (auto* login = Top<KQWWendrelLoginViewController>(); login && login->mainWebView() &&
                                                            login->mainWebView()->viewLoaded())
      return true;
    for (const auto& vc : Nav() ? Nav()->viewControllers() : std::vector<std::shared_ptr<ui::ViewController>>())
      if (dynamic_cast<KQWMainViewController*>(vc.get())) return true;
    return false;
  }, 20000)) << Texts();
  if (auto* login = Top<KQWWendrelLoginViewController>()) {
    ASSERT_NO_FATAL_FAILURE(WaitForLoginForm(*login));
    ASSERT_NO_FATAL_FAILURE(SignInOnPage(user, plainUser, password, plainPassword));
  }
  ASSERT_NO_FATAL_FAILURE(FindMain());
  ASSERT_NO_FATAL_FAILURE(TermsAndPhoneLeft());
}

// 设置 › 退出登录, confirmed: the sign-in page with its form.
void SessionWindowTest::SignOutToTheLoginPage() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("设置")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("退出登录") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("退出登录")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("退出") != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText("退出")) << Texts();
  KQWWendrelLoginViewController* login = nullptr;
  ASSERT_TRUE(Until([&] { return (login = Top<KQWWendrelLoginViewController>()) != nullptr; }, 15000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(WaitForLoginForm(*login));
}

// The app trial (10 points) tried and handed in, then started again: only a
// step task's pager asks the service about the task, so the trial's page
// opens again with no alert; left without a draft.
void SessionWindowTest::AppTrialDoneOnce(const std::string& name) {
  auto open = [&](KQWAppTestViewController** trial) {
    ASSERT_NO_FATAL_FAILURE(BackToMain());
    ASSERT_TRUE(ClickText("任务中心")) << Texts();
    ASSERT_TRUE(Until([&] { return uit::findByText("应用试用") != nullptr; }, 8000)) << Texts();
    ASSERT_TRUE(ClickText("应用试用"));
    ASSERT_TRUE(Until([&] { return (*trial = Top<KQWAppTestViewController>()) != nullptr; }, 8000)) << Texts();
    ui::View* start = nullptr;
    ASSERT_TRUE(Until([&] { return (start = uit::findByText("开始测试", (*trial)->view().get())) != nullptr; }, 8000));
    ASSERT_NO_FATAL_FAILURE(Reveal(*(*trial)->myScrollView, *start));
    ClickView(*start);
  };
  KQWAppTestViewController* trial = nullptr;
  ASSERT_NO_FATAL_FAILURE(open(&trial));
  ASSERT_TRUE(Until([&] { return Page() != nullptr; }, 8000)) << Texts();
  KQWStepContinousViewController* p = Page();
  auto* remark = Answering<KQWRemarkCom>(*p, "");
  ASSERT_TRUE(remark);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *remark->tvRemark));
  ClickView(*remark->tvRemark);
  ASSERT_TRUE(Until([&] { return remark->tvRemark->isFirstResponder(); }, 8000));
  Type(U"很好用");
  ASSERT_TRUE(Until([&] { return remark->tvRemark->text() == "很好用" && p->btnCommit->isEnabled(); }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("app-trial-filled"));
  ClickView(*p->btnCommit);
  ASSERT_TRUE(Until([&] { return uit::findByText("恭喜您获得10礼券!") != nullptr; }, 20000)) << Texts();
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(OwnPageShows(name, "10"));

  ASSERT_NO_FATAL_FAILURE(open(&trial));
  ASSERT_TRUE(Until([&] { return Page() != nullptr; }, 8000)) << Texts();
  Pump(500);
  EXPECT_FALSE(uit::topAlert()) << uit::topAlert()->message;
  EXPECT_TRUE(Top<KQWTaskStepPageViewController>());
  ASSERT_NO_FATAL_FAILURE(Shot("app-trial-again"));
  EXPECT_TRUE(BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList().empty());
  ASSERT_NO_FATAL_FAILURE(BackToMain());
}

// 设置's 通知: the notice with a link opened twice (its page, then "完成")
// and 欢迎 read in its detail: both lose their dots, and 设置's badge goes.
void SessionWindowTest::NoticesReadOnceOpened() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("设置")) << Texts();
  KQWLogisticsViewController* settings = nullptr;
  ASSERT_TRUE(Until([&] {
    settings = dynamic_cast<KQWLogisticsViewController*>(uit::shownController());
    return settings && settings->noticeCount() && !settings->noticeCount()->isHidden();
  }, 8000)) << Texts();
  EXPECT_EQ("2", uit::textOf(*settings->noticeCount()));
  ASSERT_NO_FATAL_FAILURE(Shot("settings-two-unread"));
  ui::View* row = nullptr;
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "通知"; }, settings->view().get()))
    row = v;
  ASSERT_TRUE(row);
  ClickView(*row);
  KQWNoticesListViewController* list = nullptr;
  ASSERT_TRUE(Until([&] { return (list = Top<KQWNoticesListViewController>()) && list->noticeData().size() == 2; }, 8000))
      << Texts();
  auto rowOf = [&](bool link) -> long {
    for (size_t i = 0; i < list->noticeData().size(); ++i)
      if (list->noticeData()[i]->url.empty() != link) return long(i);
    return -1;
  };
  const long linked = rowOf(true), plain = rowOf(false);
  ASSERT_TRUE(linked >= 0 && plain >= 0);
  for (int twice = 0; twice < 2; ++twice) {
    ui::View* cell = list->noticeList()->cellForRowAtIndexPath({0, linked});
    ASSERT_TRUE(cell);
    ClickView(*cell);
    ui::BrowserViewController* browser = nullptr;
    ASSERT_TRUE(Until([&] {
      browser = dynamic_cast<ui::BrowserViewController*>(uit::shownController(uit::frontWindow()));
      return browser && browser->doneButton();
    }, 8000)) << Texts();
    ASSERT_NO_FATAL_FAILURE(Shot("notice-link-opened"));
    ClickView(*browser->doneButton());
    ASSERT_TRUE(Until([&] { return uit::shownController(uit::frontWindow()) != browser; }, 8000)) << Texts();
    EXPECT_EQ("notice_link", KQWNoticesListViewController::iconName(*list->noticeData()[size_t(linked)])) << twice;
  }
  ClickView(*list->noticeList()->cellForRowAtIndexPath({0, plain}));
  ASSERT_TRUE(Until([&] { return Top<KQWNoticeDetailViewController>() != nullptr; }, 8000)) << Texts();
  ClickView(*Nav()->navigationBar()->backButton());
  ASSERT_TRUE(Until([&] { return Top<KQWNoticesListViewController>() == list; }, 8000)) << Texts();
  EXPECT_EQ("notice", KQWNoticesListViewController::iconName(*list->noticeData()[size_t(plain)]));
  ASSERT_NO_FATAL_FAILURE(Shot("notices-read"));
  ClickView(*Nav()->navigationBar()->backButton());
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; }, 8000)) << Texts();
  // The settings shown again: synchronised, nothing unread.
  Pump(500);
  EXPECT_TRUE(settings->noticeCount()->isHidden()) << uit::textOf(*settings->noticeCount());
  ASSERT_NO_FATAL_FAILURE(Shot("settings-all-read"));
}

// The user's own tab ("自宅"): its gift points' label, right of its caption.
ui::Label* SessionWindowTest::GiftPointsLabel() {
  ui::View* caption = nullptr;
  if (!Until([&] { return (caption = uit::findByText("礼券", main_->view().get())) != nullptr; }, 8000)) return nullptr;
  const ui::Rect c = caption->convertRect_toView(caption->bounds(), nullptr);
  for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Label*>(&v) != nullptr; }, main_->view().get())) {
    const ui::Rect r = v->convertRect_toView(v->bounds(), nullptr);
    if (v != caption && std::abs(r.midY() - c.midY()) < 6 && r.minX() >= c.maxX() - 30 && r.minX() < c.maxX() + 60)
      return static_cast<ui::Label*>(v);
  }
  return nullptr;
}

// Its gift points.
std::string SessionWindowTest::ShownGiftPoints() {
  ui::Label* points = GiftPointsLabel();
  return points ? uit::textOf(*points) : "";
}

// A second store task saved as a draft on its second page, then handed in
// from the user's pending list.
void SessionWindowTest::DraftSavedAndSubmitted() {
  ASSERT_NO_FATAL_FAILURE(StorePageOneAnswered(U"西单2号", std::nullopt));
  KQWStepContinousViewController* p = Page();
  ASSERT_NO_FATAL_FAILURE(TakePhoto(*p, *Answering<KQWPhotoList>(*p, "GPSPhotoUrlList"), false));
  ASSERT_NO_FATAL_FAILURE(ChooseLibraryPicture(*p, *Answering<KQWImageChooser>(*p, "ShootUploadUrlList"), false));
  auto tasks = BizFacade::sharedBizFacade()->taskManager();
  ASSERT_TRUE(tasks->getDraftTaskList().empty());
  ClickView(*p->btnSave);
  ASSERT_TRUE(Until([&] { return uit::findByText("任务已保存至自宅-待提交任务") != nullptr; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("draft-saved"));
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
  ASSERT_EQ(1u, tasks->getDraftTaskList().size());

  // The user's tab: the points of the first task, the pending list.
  while (Nav()->topViewController() != main_) {
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; }, 8000)) << Texts();
  }
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("待提交任务") != nullptr; }, 5000)) << Texts();
  EXPECT_EQ(std::to_string(giftPointsAtSignIn_ + 20), ShownGiftPoints());
  ASSERT_NO_FATAL_FAILURE(Shot("self-tab"));
  ASSERT_TRUE(ClickText("待提交任务"));
  KQWPendingTaskViewController* pending = nullptr;
  ASSERT_TRUE(Until([&] { return (pending = Top<KQWPendingTaskViewController>()) != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(Until([&] { return pending->mainTableView->visibleCells().size() == 1; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("pending-list"));
  auto service = peer_->module<fqpeer::ServiceModule>("service");
  const size_t before = service->submissions().size();
  ASSERT_TRUE(ClickText("全部提交")) << Texts();
  ASSERT_TRUE(Until([&] { return service->submissions().size() == before + 1; }, 20000)) << Texts();
  EXPECT_NE(service->submissions().back().dump().find("西单2号"), std::string::npos);
  ASSERT_TRUE(Until([&] { return pending->mainTableView->visibleCells().empty() && tasks->getDraftTaskList().empty(); },
                    8000))
      << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("pending-list-submitted"));
  ClickView(*Nav()->navigationBar()->backButton());
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; }, 8000)) << Texts();
  EXPECT_EQ(std::to_string(giftPointsAtSignIn_ + 40), ShownGiftPoints());
}

// Back to the main screen by the bar's back button.
void SessionWindowTest::BackToMain() {
  while (Nav()->topViewController() != main_) {
    ui::ViewController* was = Nav()->topViewController();
    ClickView(*Nav()->navigationBar()->backButton());
    ASSERT_TRUE(Until([&] { return Nav()->topViewController() != was; }, 8000)) << Texts();
  }
}

// The task centre's marking tasks: one opened, "开始答题", its single
// choice answered and the page submitted to the marking host.
void SessionWindowTest::MarkQuestionnaire() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("标注任务") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("标注任务"));
  ASSERT_TRUE(Until([&] { return uit::findByText("图片标注") != nullptr; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("mark-tasks"));
  ASSERT_TRUE(ClickText("图片标注"));
  ASSERT_TRUE(Until([&] { return uit::findByText("开始答题") != nullptr; }, 5000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("mark-task-detail"));
  ASSERT_TRUE(ClickText("开始答题"));
  KQWMarkQSingleView* single = nullptr;
  ASSERT_TRUE(Until([&] { return Top<KQWMarkDoTaskViewController>() && (single = uit::findFirst<KQWMarkQSingleView>()); },
                    8000))
      << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("questionnaire"));
  ASSERT_FALSE(single->choiceViews.empty());
  auto* radio = uit::findFirst<KQWRadioButton>(single->choiceViews.front().second.get());
  ASSERT_TRUE(radio);
  ClickView(*radio);
  auto* step = dynamic_cast<KQWMarkDoTaskStepViewController*>(
      Top<KQWMarkDoTaskViewController>()->innerPageViewController->topViewController());
  ASSERT_TRUE(step);
  // The page's one step answered: its submit ("下一步" before the last page).
  ASSERT_TRUE(Until([&] { return step->btnCommit->isEnabled() && !step->btnCommit->isHidden(); }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("questionnaire-answered"));
  auto marks = peer_->module<fqpeer::MarkModule>("mark");
  const size_t before = marks->accepted().size();
  ClickView(*step->btnCommit);
  ASSERT_TRUE(Until([&] { return marks->accepted().size() == before + 1; }, 10000)) << Texts();
  const auto page = marks->accepted().back();
  EXPECT_EQ(11, page.markId);
  // Question 1 answered with its first choice ("是").
  EXPECT_EQ(1, page.answer["1"]["answer"]["1"].value("select_value", -1)) << page.answer.dump();
  EXPECT_EQ(0, page.answer["1"]["answer"]["2"].value("select_value", -1)) << page.answer.dump();
  // The task's next page follows, counted one further in its unit of 10.
  ASSERT_TRUE(Until([&] { return step->markPage && step->markPage->pageId == "11-2"; }, 8000)) << Texts();
  EXPECT_EQ(Top<KQWMarkDoTaskViewController>()->navigationItem()->title(), "当前进度  2 / 10");
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("questionnaire-submitted"));
}

// The task centre's 标注任务, the questionnaire `name`'s detail: its counts
// ("总题量:%d  已完成:%d", in units) once the service's detail is shown.
void SessionWindowTest::OpenMarkDetail(const std::string& name, int* total, int* done) {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("标注任务") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("标注任务"));
  ASSERT_TRUE(Until([&] { return uit::findByText(name) != nullptr; }, 5000)) << Texts();
  ASSERT_TRUE(ClickText(name));
  // The detail's reply writes the counts with ASCII colons.
  std::string counts;
  ASSERT_TRUE(Until([&] {
    auto found = uit::findAll([](ui::View& v) { return uit::textOf(v).rfind("总题量:", 0) == 0; });
    if (!found.empty()) counts = uit::textOf(*found.front());
    return !found.empty() && uit::findByText("开始答题") != nullptr;
  }, 8000)) << Texts();
  const size_t at = counts.find("已完成:");
  ASSERT_NE(std::string::npos, at) << counts;
  *total = std::atoi(counts.c_str() + std::string("总题量:").size());
  *done = std::atoi(counts.c_str() + at + std::string("已完成:").size());
}

// The demo account's 双页问卷 (pages in units of 2) answered to its end:
// each page's title agrees with the detail's counts and the service's, each
// page answered by X input (a choice for each single question, a text for a
// text question) and accepted by the service, the next page shown while any
// is left; after the last the service has none and the pager leaves. The
// detail opened again counts the units done.
void SessionWindowTest::QuestionnaireToItsEnd() {
  constexpr long long kMarkId = 23;
  constexpr int kUnit = 2;
  const std::string account = "10001";
  auto marks = peer_->module<fqpeer::MarkModule>("mark");
  int total = 0, doneUnits = 0;
  ASSERT_NO_FATAL_FAILURE(OpenMarkDetail("双页问卷", &total, &doneUnits));
  ASSERT_NO_FATAL_FAILURE(Shot("two-page-detail"));
  long long done = marks->donePages(account, kMarkId);
  // The detail counts whole units of the service's pages.
  EXPECT_EQ(done / kUnit, doneUnits);
  ASSERT_LT(doneUnits, total) << "nothing left to answer";
  const long long pagesLeft = static_cast<long long>(total) * kUnit - done;
  ASSERT_GT(pagesLeft, 0);
  ASSERT_TRUE(ClickText("开始答题"));
  for (long long answered = 0; answered < pagesLeft; ++answered) {
    KQWMarkDoTaskStepViewController* step = nullptr;
    ASSERT_TRUE(Until([&] {
      auto* pager = Top<KQWMarkDoTaskViewController>();
      step = pager && pager->innerPageViewController
                 ? dynamic_cast<KQWMarkDoTaskStepViewController*>(pager->innerPageViewController->topViewController())
                 : nullptr;
      return step && step->markPage && (uit::findFirst<KQWMarkQSingleView>(step->view().get()) ||
                                        uit::findFirst<KQWMarkQTextView>(step->view().get()));
    }, 10000)) << answered << ": " << Texts();
    // Questions are left: the screen does not say there are none.
    EXPECT_EQ(nullptr, uit::findByText(fqpeer::MarkModule::kNoMorePages)) << answered;
    const std::string title = "当前进度  " + std::to_string(done % kUnit + 1) + " / " + std::to_string(kUnit);
    EXPECT_EQ(title, Top<KQWMarkDoTaskViewController>()->navigationItem()->title()) << answered;
    const std::string pageId = step->markPage->pageId;
    // The page opens at its top, its brief loaded above its questions.
    ASSERT_TRUE(Until([&] {
      ui::View* brief = uit::findByTag(111, step->scrollView.get());
      return brief && brief->frame().height() > 16 && brief->frame().height() < 1000 &&
             step->scrollView->contentOffset().y == 0;
    }, 10000)) << answered << ": " << step->scrollView->contentOffset().y;
    // The unit's first page (its brief says so) where the title reads 1 / 2,
    // its second at 2 / 2.
    ASSERT_TRUE(step->briefView);
    const std::string brief = step->briefView->stringByEvaluatingJavaScriptFromString("document.body.textContent");
    EXPECT_NE(brief.find(done % kUnit == 0 ? "第一页" : "第二页"), std::string::npos) << title << " " << brief;
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<KQWMarkQSingleView*>(&v) != nullptr; },
                                    step->view().get())) {
      auto* single = static_cast<KQWMarkQSingleView*>(v);
      ASSERT_FALSE(single->choiceViews.empty());
      auto* radio = uit::findFirst<KQWRadioButton>(single->choiceViews.front().second.get());
      ASSERT_TRUE(radio);
      ASSERT_NO_FATAL_FAILURE(Reveal(*step->scrollView, *radio));
      ClickView(*radio);
    }
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<KQWMarkQTextView*>(&v) != nullptr; },
                                    step->view().get())) {
      auto* text = static_cast<KQWMarkQTextView*>(v);
      ASSERT_TRUE(text->textCom);
      ASSERT_NO_FATAL_FAILURE(Reveal(*step->scrollView, *text->textCom));
      ClickView(*text->textCom);
      ASSERT_TRUE(Until([&] { return text->textCom->isFirstResponder(); }, 8000));
      Type(U"5");
      ASSERT_TRUE(Until([&] { return text->textCom->text() == "5"; }, 8000)) << text->textCom->text();
    }
    ASSERT_TRUE(Until([&] { return step->btnCommit->isEnabled() && !step->btnCommit->isHidden(); }, 8000)) << Texts();
    // Its submit: "下一步" before the unit's last page, then "提交".
    EXPECT_EQ(done % kUnit + 1 < kUnit ? "下一步" : "提交", step->btnCommit->currentTitle());
    ASSERT_NO_FATAL_FAILURE(Shot("two-page-" + std::to_string(answered + 1)));
    const size_t before = marks->accepted().size();
    ClickView(*step->btnCommit);
    ASSERT_TRUE(Until([&] { return marks->accepted().size() == before + 1; }, 10000)) << Texts();
    EXPECT_EQ(kMarkId, marks->accepted().back().markId);
    EXPECT_EQ(pageId, marks->accepted().back().pageId);
    EXPECT_EQ(account, marks->accepted().back().account);
    ++done;
    EXPECT_EQ(done, marks->donePages(account, kMarkId));
    if (answered + 1 < pagesLeft) {
      ASSERT_TRUE(Until([&] { return step->markPage && step->markPage->pageId != pageId; }, 10000)) << Texts();
    }
  }
  // None left: the pager leaves for the detail.
  ASSERT_TRUE(Until([&] { return !Top<KQWMarkDoTaskViewController>(); }, 10000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("two-page-ended"));
  int totalAfter = 0, doneAfter = 0;
  ASSERT_NO_FATAL_FAILURE(OpenMarkDetail("双页问卷", &totalAfter, &doneAfter));
  EXPECT_EQ(total, totalAfter);
  // Risen by the units the pages answered completed.
  EXPECT_EQ(done / kUnit, doneAfter);
  EXPECT_EQ(doneUnits + (done / kUnit - (done - pagesLeft) / kUnit), doneAfter);
  EXPECT_EQ(totalAfter, doneAfter);
  ASSERT_NO_FATAL_FAILURE(Shot("two-page-detail-again"));
  ASSERT_NO_FATAL_FAILURE(BackToMain());
}

// Settings' "意见反馈": a text typed and sent; the peer takes it and the
// screen thanks the user.
void SessionWindowTest::Feedback() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("设置")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("意见反馈") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("意见反馈"));
  ui::TextView* field = nullptr;
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() != main_ && (field = uit::findFirst<ui::TextView>(Nav()->topViewController()->view().get())); }, 8000))
      << Texts();
  ClickView(*field);
  ASSERT_TRUE(Until([&] { return field->isFirstResponder(); }, 8000));
  Type(U"地图很好用");
  ASSERT_TRUE(Until([&] { return field->text() == "地图很好用"; }, 8000)) << "[" << field->text() << "] " << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("feedback-typed"));
  ui::View* send = nullptr;
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "提交"; }, Nav()->navigationBar()))
    send = v;
  ASSERT_TRUE(send) << Texts();
  ClickView(*send);
  ASSERT_TRUE(Until([&] { return uit::topAlert() && uit::topAlert()->title == "反馈成功"; }, 8000)) << Texts();
  bool taken = false;
  for (const auto& e : peer_->exchanges())
    taken |= e.request.path == "/app/appFeedback/add" && e.body.find("反馈内容不能为空") == std::string::npos;
  EXPECT_TRUE(taken);
  ASSERT_NO_FATAL_FAILURE(Shot("feedback-sent"));
  ASSERT_TRUE(ClickText("OK"));
  ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; }, 8000)) << Texts();
}

// The own tab's "分享": the share menu, its SMS composer opened and
// cancelled, nothing sent.
void SessionWindowTest::ShareBySmsCancelled() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("自宅")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("分享") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("分享"));
  ASSERT_TRUE(Until([] { return uit::topSheet() != nullptr; }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("share-sheet"));
  // The sheet's "分享", below the page's own.
  ui::View* share = nullptr;
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "分享"; }))
    if (!share || Centre(*v).y > Centre(*share).y) share = v;
  ASSERT_TRUE(share);
  ClickView(*share);
  ASSERT_TRUE(Until([&] { return uit::findByText("短信") != nullptr; }, 8000)) << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("share-menu"));
  ASSERT_TRUE(ClickText("短信"));
  // The composer, with the share's text (the user's points) as its message.
  const std::string message = "已经拥有了 " + std::to_string(giftPointsAtSignIn_ + 40) + "的礼券了";
  ASSERT_TRUE(Until([&] { return uit::findByText("新信息") && Texts().find(message) != std::string::npos; }, 5000))
      << Texts();
  ASSERT_NO_FATAL_FAILURE(Shot("sms-composer"));
  const size_t sent = ui::MessageComposeViewController::sentMessages().size();
  // The composer's own "取消" (the share's window behind it has one too).
  ASSERT_TRUE(ClickText("取消", uit::findByText("新信息")->window()));
  // The composer and then the share's own window go: the program's window
  // is the key one again.
  ASSERT_TRUE(Until([&] { return !uit::findByText("新信息") && !uit::findByText("短信") &&
                                 ui::Window::keyWindow() == delegate_->window.get(); },
                    5000))
      << Texts();
  EXPECT_EQ(sent, ui::MessageComposeViewController::sentMessages().size());
  EXPECT_EQ(main_, Nav()->topViewController());
  ASSERT_NO_FATAL_FAILURE(Shot("sms-cancelled"));
}

// A store task's page again: its map dragged by the mouse, zoomed with
// Ctrl+wheel and pinched with an Alt-drag, each seen in the map's camera;
// then the task left by the bar's back button.
void SessionWindowTest::MapGestures() {
  ASSERT_NO_FATAL_FAILURE(BackToMain());
  ASSERT_TRUE(ClickText("任务中心")) << Texts();
  ASSERT_TRUE(Until([&] { return uit::findByText("任务列表") != nullptr; }, 8000)) << Texts();
  ASSERT_TRUE(ClickText("任务列表"));
  ASSERT_NO_FATAL_FAILURE(OpenStoreTask());
  KQWStepContinousViewController* p = Page();
  ASSERT_TRUE(p);
  auto* map = uit::findFirst<KMKMapView>(p->view().get());
  ASSERT_TRUE(map);
  ASSERT_NO_FATAL_FAILURE(Reveal(*p->scrollView, *map));
  auto* grid = maptest::gridOf(*map);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(Until([&] { return maptest::unitsLoaded(*grid); }, 10000));
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("task-map"));
  const Point middle = Centre(*map);
  const ui::Point inMap{map->bounds().width() / 2, map->bounds().height() / 2};

  // A drag to the left: the place under the pointer moves left with it, the
  // page stays.
  const KMKCoordinate held = map->centerCoordinate();
  const double scrolledBefore = p->scrollView->contentOffset().y;
  Drag(Point{middle.x + 60, middle.y}, Point{middle.x - 60, middle.y}, 12);
  // On a busy machine the X server and the window hear the pointer late:
  // the map has moved when its last move has come in.
  auto movedNow = [&] { return inMap.x - maptest::project(*map, held.longitude, held.latitude).x; };
  Until([&] { return std::fabs(movedNow() - 120) <= 12; }, 8000);
  Pump(300);
  const double moved = movedNow();
  std::printf("map drag of 120 points moved the map %.1f points, the page %.1f points\n", moved,
              p->scrollView->contentOffset().y - scrolledBefore);
  EXPECT_NEAR(moved, 120, 12);
  EXPECT_EQ(scrolledBefore, p->scrollView->contentOffset().y);
  ASSERT_NO_FATAL_FAILURE(Shot("task-map-dragged"));

  // Ctrl+wheel up: zoomed in about the pointer, the page not scrolled.
  const float zoom = map->zoomLevel();
  const double offset = p->scrollView->contentOffset().y;
  MoveTo(middle);
  x_->key(XK_Control_L, true);
  for (int i = 0; i < 3; ++i) {
    x_->button(4, true);
    x_->button(4, false);
    Pump(60);
  }
  x_->key(XK_Control_L, false);
  ASSERT_TRUE(Until([&] { return map->zoomLevel() > zoom + 0.2f; }, 8000)) << zoom << " -> " << map->zoomLevel();
  EXPECT_EQ(offset, p->scrollView->contentOffset().y);
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("task-map-wheel-zoomed"));

  // An Alt-drag away from the middle: two fingers spreading, zoomed in.
  const float beforePinch = map->zoomLevel();
  Drag(Point{middle.x + 20, middle.y + 10}, Point{middle.x + 70, middle.y + 35}, 10, XK_Alt_L);
  ASSERT_TRUE(Until([&] { return map->zoomLevel() > beforePinch + 0.2f; }, 8000))
      << beforePinch << " -> " << map->zoomLevel();
  EXPECT_EQ(offset, p->scrollView->contentOffset().y);
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("task-map-pinched"));

  // And back towards the middle, level: two fingers closing, zoomed out.
  const float beforeClosing = map->zoomLevel();
  Drag(Point{middle.x - 80, middle.y}, Point{middle.x - 25, middle.y}, 10, XK_Alt_L);
  ASSERT_TRUE(Until([&] { return map->zoomLevel() < beforeClosing - 0.2f; }, 8000))
      << beforeClosing << " -> " << map->zoomLevel();
  EXPECT_EQ(offset, p->scrollView->contentOffset().y);
  Pump(300);
  ASSERT_NO_FATAL_FAILURE(Shot("task-map-pinched-closed"));

  ClickView(*Nav()->navigationBar()->backButton());
  ASSERT_TRUE(Until([&] { return !Top<KQWTaskStepPageViewController>(); }, 8000)) << Texts();
}

// One run of the program per process (its URL table and kept settings are
// made once): each test is a binary of its own.
#ifndef FQ_SECOND_VISIT
TEST_F(SessionWindowTest, APersonsSessionFromAFreshHomeToTheWindowClosed) {
  pf::ConsoleCapture console;
  const int rc = RunProgram([&] {
    ASSERT_NO_FATAL_FAILURE(GuideAndSignIn());
    ASSERT_NO_FATAL_FAILURE(OpenStoreTask());
    ASSERT_NO_FATAL_FAILURE(StoreTaskPageOne(*Page()));
    ASSERT_NO_FATAL_FAILURE(StoreTaskPageTwo(*Page()));
    ASSERT_NO_FATAL_FAILURE(DraftSavedAndSubmitted());
    ASSERT_NO_FATAL_FAILURE(MarkQuestionnaire());
    ASSERT_NO_FATAL_FAILURE(Feedback());
    ASSERT_NO_FATAL_FAILURE(ShareBySmsCancelled());
    ASSERT_NO_FATAL_FAILURE(MapGestures());
    ASSERT_NO_FATAL_FAILURE(Shot("before-closing"));
  });
  // Closed by the window's close request: the run ends with status 0 and
  // the service state of the home holds the two tasks' records, the demo
  // user's, each its task's listed 20 points.
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(console.contains("fernquill stopping (window closed)"));
  std::ifstream in(home_ + "/peer/service.json");
  const nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object());
  int stored = 0;
  for (const auto& user : kept["user"]["users"])
    if (user.value("account_uid", "") == "10001")
      for (const auto& record : user["records"])
        if (record.value("task_info_id", 0) == 101 && record.value("score", 0) == 20 &&
            record.value("time", "").rfind("2014", 0) != 0)
          ++stored;
  EXPECT_EQ(stored, 2) << kept.dump();
}
#else

// Three accounts over two visits on one home. The first registers account
// A. The second, after a restart, signs A in again: a store task handed in
// with more album photos ticked than its chooser takes, a draft of many media
// scrolled to its end and handed in from its detail, a photo task's draft
// handed in ("提交成功"), the own page's points whole at each step, from one
// digit to two. The third, after another restart: A's points whole again; A
// signs out, account B registers, tries the app trial once (a second start is
// refused, nothing saved), reads its notices; then demo signs in, votes with a
// double click (one vote) and answers the two-page questionnaire to its end.
TEST_F(SessionWindowTest, ASecondVisitKeepsANewAccountItsOwnUser) {
  int rc = RunProgram([&] {
    ASSERT_NO_FATAL_FAILURE(GuideToLoginForm());
    ASSERT_NO_FATAL_FAILURE(RegisterOnLoginPage(U"xiaoli01", "xiaoli01", U"xiaoli001"));
    ASSERT_NO_FATAL_FAILURE(TermsAndPhoneLeft());
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "0"));
  });
  EXPECT_EQ(0, rc);
  rc = RunProgram([&] {
    ASSERT_NO_FATAL_FAILURE(ResumeOrSignIn(U"xiaoli01", "xiaoli01", U"xiaoli001", "xiaoli001"));
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "0"));
    ASSERT_NO_FATAL_FAILURE(ScoresShow("0"));
    giftPointsAtSignIn_ = Env::sharedEnv()->currentUser()->giftScore;
    ASSERT_TRUE(ClickText("任务中心")) << Texts();
    ASSERT_NO_FATAL_FAILURE(OpenStoreTask());
    ASSERT_NO_FATAL_FAILURE(StoreTaskPageOne(*Page()));
    pickBeyondLimit_ = true;
    ASSERT_NO_FATAL_FAILURE(StoreTaskPageTwo(*Page()));
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "20"));
    ASSERT_NO_FATAL_FAILURE(ScoresShow("20"));
    ASSERT_NO_FATAL_FAILURE(ManyMediaDraftSaved());
    ASSERT_NO_FATAL_FAILURE(DraftDetailToItsEndAndHandedIn());
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "40"));
    ASSERT_NO_FATAL_FAILURE(PhotoTaskDraftHandedIn());
    // The photo task's points reach the own page as 我的礼券 counts them.
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "45"));
    ASSERT_NO_FATAL_FAILURE(ScoresShow("45"));
  });
  EXPECT_EQ(0, rc);
  rc = RunProgram([&] {
    ASSERT_NO_FATAL_FAILURE(ResumeOrSignIn(U"xiaoli01", "xiaoli01", U"xiaoli001", "xiaoli001"));
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoli01", "45"));
    ASSERT_NO_FATAL_FAILURE(SignOutToTheLoginPage());
    ASSERT_NO_FATAL_FAILURE(RegisterOnLoginPage(U"xiaoming02", "xiaoming02", U"xiaoming002"));
    ASSERT_NO_FATAL_FAILURE(TermsAndPhoneLeft());
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoming02", "0"));
    ASSERT_NO_FATAL_FAILURE(AppTrialDoneOnce("xiaoming02"));
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("xiaoming02", "10"));
    ASSERT_NO_FATAL_FAILURE(ScoresShow("10"));
    ASSERT_NO_FATAL_FAILURE(NoticesReadOnceOpened());
    ASSERT_NO_FATAL_FAILURE(SignOutAndInAsDemo());
    ASSERT_NO_FATAL_FAILURE(OwnPageShows("林小蕨", "35"));
    ASSERT_NO_FATAL_FAILURE(VoteAndReenter());
    ASSERT_NO_FATAL_FAILURE(QuestionnaireToItsEnd());
  });
  EXPECT_EQ(0, rc);
  // The service kept each account's records: A's three tasks, B's trial;
  // the demo user's own task records are untouched, and the questionnaire it
  // answered to its end paid it what the units it completed earned (1.00
  // each unit of 双页问卷).
  std::ifstream in(home_ + "/peer/service.json");
  const nlohmann::json kept = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(kept.is_object());
  std::map<std::string, int> sums, answered;
  for (const auto& user : kept["user"]["users"])
    for (const auto& record : user["records"])
      (record.value("questionnaire", false) ? answered : sums)[user.value("user_name", "")] += record.value("score", 0);
  EXPECT_EQ(sums["xiaoli01"], 45) << kept.dump();
  EXPECT_EQ(sums["xiaoming02"], 10) << kept.dump();
  EXPECT_EQ(sums["林小蕨"], 35) << kept.dump();
  const long long earned = peer_->module<fqpeer::MarkModule>("mark")->earnedCents("10001", 23);
  EXPECT_GE(earned, 100);
  EXPECT_EQ(answered["林小蕨"], earned / 100) << kept.dump();
}
#endif

}  // namespace
