// Every screen a person reaches from the task centre, the own page and the
// settings, on the local service peer with the repository's fixtures, passes
// the ui driver's audit (readable text, controls in view and not covered, no
// clipped text, a way back). The screens walked are printed; a PNG of each
// goes to FQ_ARTIFACTS_DIR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/storyboards.h"
#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/shell/audio_util.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/testing/audit.h"
#include "platform/ui/testing/driver.h"
#include "tests/app/support/app_session.h"
#include "tests/support/program_peer.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace fs = std::filesystem;

// The peer is stopped once, after the last test of the binary, and not by the single tests that
// use it.
class PeerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { fqtest::programPeer().stop(); }
};
// Registered while statics are initialised, before the tests run. Googletest takes ownership of
// the object and deletes it.
const auto* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

// An empty FQ_ARTIFACTS_DIR counts as unset, and the pictures then go to fq-screen-audit in the
// temporary directory. Creating a folder that exists already does nothing, so each call may repeat
// it.
std::string artifactPath(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (fs::temp_directory_path() / "fq-screen-audit").string();
  fs::create_directories(folder);
  return folder + "/" + name;
}

// ---- The audit's checks on small screens of their own.

class AuditChecks : public ::testing::Test {
 public:
  // The white ground gives the cases a known colour to set their text against.
  void SetUp() override {
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    root_ = std::make_shared<ui::ViewController>();
    root_->view()->setBackgroundColor(ui::Color::whiteColor());
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
  }
  // Can run more than once for a test: EachFaultIsFound calls it by hand and googletest calls it
  // again at the end. The null check turns the extra call into nothing.
  void TearDown() override {
    if (!window_) return;
    window_->setRootViewController(nullptr);
    window_.reset();
    uit::pump();
  }
  // Adds the label to the root view and returns it, so that a case can still change its font or
  // ground.
  std::shared_ptr<ui::Label> label(const std::string& text, ui::Rect frame, ui::Color colour) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    l->setTextColor(colour);
    root_->view()->addSubview(l);
    return l;
  }
  // Reduces findings to their check names, so a fault reported for several elements appears once
  // and count() gives 0 or 1.
  static std::set<std::string> checks(const std::vector<uit::AuditFinding>& f) {
    std::set<std::string> out;
    for (const auto& x : f) out.insert(x.check);
    return out;
  }
  // Public because the case lambdas reach root_ through an AuditChecks reference; from inside a
  // derived test class the language refuses a protected member reached that way.
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> root_;
};

TEST_F(AuditChecks, ReadableFittingTextInViewPasses) {
  label("任务中心", {20, 100, 200, 30}, ui::Color::black());
  auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
  b->setFrame({20, 200, 120, 44});
  b->setTitle_forState("提交", ui::ControlStateNormal);
  // With the button's default white title, this orange gives a contrast of about 3.8 to 1, which
  // the audit must accept.
  b->setBackgroundColor(ui::Color::rgb255(228, 83, 20));
  root_->view()->addSubview(b);
  auto f = uit::auditScreen();
  EXPECT_TRUE(f.empty()) << uit::describe(f);
}

TEST_F(AuditChecks, EachFaultIsFound) {
  // One fault to put on a bare screen, and the name of the check that must report it.
  struct Case {
    const char* name;
    std::function<void(AuditChecks&)> build;
    const char* check;
  };
  const Case cases[] = {
      {"grey on green", [](AuditChecks& t) {
         // These two colours are about 1.3 to 1 in contrast, though they differ clearly in hue.
         auto l = t.label("任务中心", {20, 100, 200, 30}, ui::Color::rgb255(150, 150, 150));
         l->setBackgroundColor(ui::Color::rgb255(135, 187, 125));
       }, "contrast"},
      {"white on white button", [](AuditChecks& t) {
         auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
         b->setFrame({20, 200, 120, 44});
         b->setTitle_forState("提交", ui::ControlStateNormal);
         t.root_->view()->addSubview(b);
       }, "contrast"},
      {"text wider than its label", [](AuditChecks& t) {
         // Fifteen characters in 60 points leave 4 points for each, far less than the text needs.
         t.label("一段很长很长很长很长很长的文字", {20, 100, 60, 30}, ui::Color::black());
       }, "clipped"},
      {"control past the window's edge", [](AuditChecks& t) {
         auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
         // The button starts 40 points before the right edge and is 120 wide, so 80 points of it
         // lie outside.
         b->setFrame({ui::Screen::bounds().width() - 40, 200, 120, 44});
         b->setTitle_forState("好", ui::ControlStateNormal);
         // A black title keeps the colour in order, so that the place is the fault under test.
         b->setTitleColor_forState(ui::Color::black(), ui::ControlStateNormal);
         t.root_->view()->addSubview(b);
       }, "outside"},
      {"control under another view", [](AuditChecks& t) {
         auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
         b->setFrame({20, 200, 120, 44});
         b->setTitle_forState("好", ui::ControlStateNormal);
         b->setTitleColor_forState(ui::Color::black(), ui::ControlStateNormal);
         t.root_->view()->addSubview(b);
         // The cover spans x 0 to 300 and y 150 to 300, which takes in the whole button at x 20 to
         // 140 and y 200 to 244. At an opacity of 0.2 the button still shows through, and it must
         // be reported all the same.
         auto cover = std::make_shared<ui::View>(ui::Rect{0, 150, 300, 150});
         cover->setBackgroundColor(ui::Color::rgba(1, 1, 1, 0.2));
         t.root_->view()->addSubview(cover);
       }, "covered"},
      {"button showing nothing", [](AuditChecks& t) {
         // Neither a title nor a picture is set; a ground colour alone does not tell what the
         // button does.
         auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
         b->setFrame({20, 200, 30, 30});
         b->setBackgroundColor(ui::Color::rgb255(200, 200, 200));
         t.root_->view()->addSubview(b);
       }, "unlabelled"},
      {"presented screen without a way back", [](AuditChecks& t) {
         // The presented view holds no control at all, so nothing on it can close it.
         auto shown = std::make_shared<ui::ViewController>();
         shown->view()->setBackgroundColor(ui::Color::whiteColor());
         t.root_->presentViewController_animated_completion(shown, false, nullptr);
       }, "no way back"},
  };
  // Googletest has already run SetUp for this test. That window goes first, so that each case gets
  // a window of its own and no fault carries over to the next.
  TearDown();
  for (const auto& c : cases) {
    SetUp();
    c.build(*this);
    auto f = uit::auditScreen();
    // Asks only that the expected check is among the findings; a case may bring others as well.
    EXPECT_EQ(1u, checks(f).count(c.check)) << c.name << "\n" << uit::describe(f);
    TearDown();
  }
}

// A look given to an element is listed, not failed, while the element has
// it; the same element in a look of the code's own choosing fails.
TEST_F(AuditChecks, AGivenLookIsListedWhileTheElementHasItAndFailsOtherwise) {
  uit::AuditOptions options;
  // An entry holds a screen name, a text, a check, a colour, a ground, a frame and a note. The
  // empty screen name does not tie it to one screen, and an absent value leaves that property
  // open: this look still fits after the button moves from y 200 to y 300 below.
  options.given.push_back({"", "提交", "contrast", ui::Color::whiteColor(), std::nullopt, std::nullopt,
                           "a white title on a white ground"});
  // Here the frame is stated and the colours are open, so the look fits only a button at exactly
  // this place.
  options.given.push_back({"", "好", "outside", std::nullopt, std::nullopt,
                           ui::Rect{ui::Screen::bounds().width() - 40, 200, 120, 44}, "placed past the edge"});
  auto white = ui::Button::buttonWithType(ui::ButtonType::custom);
  white->setFrame({20, 200, 120, 44});
  white->setTitle_forState("提交", ui::ControlStateNormal);
  white->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  root_->view()->addSubview(white);
  auto past = ui::Button::buttonWithType(ui::ButtonType::custom);
  // The same x and size as the given look, but y is 300 where the look says 200, so it must fail.
  past->setFrame({ui::Screen::bounds().width() - 40, 300, 120, 44});
  past->setTitle_forState("好", ui::ControlStateNormal);
  past->setTitleColor_forState(ui::Color::black(), ui::ControlStateNormal);
  root_->view()->addSubview(past);
  // The white title is given; the button past the edge is not where its
  // look puts it.
  std::vector<uit::AuditFinding> given;
  auto f = uit::auditScreen(options, &given);
  ASSERT_EQ(1u, given.size()) << uit::describe(given);
  EXPECT_EQ("contrast", given[0].check);
  EXPECT_NE(std::string::npos, given[0].detail.find("given: a white title on a white ground"));
  EXPECT_EQ(std::set<std::string>{"outside"}, checks(f)) << uit::describe(f);
  // Where its look puts it: listed too.
  past->setFrame({ui::Screen::bounds().width() - 40, 200, 120, 44});
  white->setFrame({20, 300, 120, 44});
  // Emptied before each run, so that the counts speak for that run alone.
  given.clear();
  f = uit::auditScreen(options, &given);
  EXPECT_TRUE(f.empty()) << uit::describe(f);
  EXPECT_EQ(2u, given.size()) << uit::describe(given);
  // A grey title is the code's choice: it fails.
  white->setTitleColor_forState(ui::Color::rgb255(240, 240, 240), ui::ControlStateNormal);
  // The new title colour is 240 in each channel, close to white but not the white that was given,
  // and a near match must not do.
  given.clear();
  f = uit::auditScreen(options, &given);
  EXPECT_EQ(std::set<std::string>{"contrast"}, checks(f)) << uit::describe(f);
  // The one left is the button past the edge, which still stands where its look puts it.
  EXPECT_EQ(1u, given.size()) << uit::describe(given);
  // A given text ending in "*" stands for every text that begins so.
  options.given.push_back({"", "恭喜您分得*", "contrast", ui::Color::whiteColor(), std::nullopt, std::nullopt,
                           "a title of a given beginning"});
  white->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  white->setTitle_forState("恭喜您分得5", ui::ControlStateNormal);
  given.clear();
  f = uit::auditScreen(options, &given);
  EXPECT_TRUE(f.empty()) << uit::describe(f);
  // The two are the title, matched by its beginning, and the button past the edge.
  EXPECT_EQ(2u, given.size()) << uit::describe(given);
  // Without the leading 恭喜 the text no longer begins as the pattern does; the star stands only for
  // what follows.
  white->setTitle_forState("您分得5", ui::ControlStateNormal);
  given.clear();
  f = uit::auditScreen(options, &given);
  EXPECT_EQ(std::set<std::string>{"contrast"}, checks(f)) << uit::describe(f);
}

TEST_F(AuditChecks, AProgressBoxHidesTheTextUnderIt) {
  const ui::Rect sb = ui::Screen::bounds();
  auto l = label("加载更多加载更多", {sb.midX() - 60, sb.midY() - 15, 120, 30}, ui::Color::black());
  // Large bold type puts solid black strokes in the middle of the screen, where the pixels are
  // sampled; thin strokes could blur to grey and hide a failure.
  l->setFont(ui::Font::boldSystemFontOfSize(24));
  auto hud = ui::ProgressHUD::showHUDAddedTo_animated(root_->view().get(), false);
  // Text mode shows the caption alone, with no activity picture in the sampled area.
  hud->mode = ui::ProgressHUDMode::text;
  hud->labelText = "好";
  uit::pump();
  // At scale 1 a point is one pixel, so the screen coordinates below index the picture directly.
  auto shot = ui::snapshotScreen(1);
  ASSERT_TRUE(shot);
  // Black text shows as black through a box that lets it through; the box
  // itself is dark grey and its caption white.
  int black = 0;
  // Looks at 20 by 24 pixels around the centre, inside the label's 120 by 30.
  for (int y = int(sb.midY()) - 12; y < int(sb.midY()) + 12; ++y)
    for (int x = int(sb.midX()) - 10; x < int(sb.midX()) + 10; ++x) {
      // Rows follow one another with four bytes a pixel, red first, so pixel (x, y) starts at (y *
      // width + x) * 4.
      const uint8_t* p = &shot->rgba()[(size_t(y) * shot->pixelWidth() + x) * 4];
      if (p[0] < 30 && p[1] < 30 && p[2] < 30) ++black;
    }
  EXPECT_EQ(0, black);
}

TEST_F(AuditChecks, ContrastRatioIsTheOneOfRelativeLuminances) {
  // Black has luminance 0 and white 1, and 0.05 is added to each: 1.05 / 0.05 = 21, the largest
  // ratio there is. Equal colours give 1, the smallest.
  EXPECT_NEAR(21.0, uit::contrastRatio(0, 0, 0, 1, 1, 1), 1e-9);
  EXPECT_NEAR(1.0, uit::contrastRatio(0.5, 0.5, 0.5, 0.5, 0.5, 0.5), 1e-9);
  // #777777 on white: 4.48.
  EXPECT_NEAR(4.48, uit::contrastRatio(0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 1, 1, 1), 0.01);
}

// ---- The walk.

class ScreenWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    fqtest::programPeer();
    // The standard defaults carry over from one test to the next, while launchToMain waits for the
    // first-run screens. Removing these keys before each launch makes it a first run again.
    for (const std::string& key : {std::string("EVER-USE"), std::string("login_already"),
                                   KQWMainViewController::phoneBindKey()})
      pf::UserDefaults::standard()->removeObjectForKey(key);
    ASSERT_TRUE(apptest::keepSignedInAccount());
  }
  // Printing here brings out the lists even when an assertion ended the test body early.
  void TearDown() override {
    std::cout << "screens walked (" << order_.size() << "):\n";
    for (size_t i = 0; i < order_.size(); ++i) std::cout << "  " << i + 1 << ". " << order_[i] << "\n";
    if (!given_.empty()) std::cout << "elements with a given look:\n" << given_;
    if (!failures_.empty()) std::cout << "audit findings:\n" << failures_;
    apptest::endAppSession(delegate_);
  }

  // Null when the window's root is not a navigation controller. The delegate and its window must
  // exist, so it can be called only after the app is launched.
  ui::NavigationController* nav() {
    return dynamic_cast<ui::NavigationController*>(delegate_->window->rootViewController().get());
  }

  // Audits the screen shown, once per screen name; keeps its picture.
  void visit(const std::string& how) {
    uit::pump();
    std::string name = uit::screenName();
    // An alert is named by its title and message, so two different alerts over one screen are
    // audited separately, and neither is taken for the screen beneath.
    if (auto a = uit::topAlert()) name = "alert '" + a->title + "' '" + a->message + "'";
    // A name seen before ends the visit here, before a picture is taken or a finding is added.
    if (!walked_.insert(name).second) return;
    order_.push_back(name + "  <- " + how);
    // The file's number is the screen's place in the printed list: the third screen walked is
    // 3.png.
    std::string file = std::to_string(order_.size()) + ".png";
    uit::screenshot(artifactPath(file));
    uit::AuditOptions options;
    // The first run's start picture leads only on.
    options.rootScreens = {"KQWStartViewController"};
    options.given = givenLooks();
    std::vector<uit::AuditFinding> given;
    // Findings that fit a given look go to the second list, and the rest come back in f.
    auto f = uit::auditScreen(options, &given);
    // The terms' panel stands where it is given: 15 points from the left.
    bool termsGiven = false;
    if (ui::View* accept = uit::findByText("接受协议"); accept && accept->superview()) {
      // The height leaves 70 points above the panel and 70 below it.
      const ui::Rect stated{15, 70, 290, ui::Screen::bounds().height() - 140};
      termsGiven = accept->superview()->frame() == stated;
      // Centring is checked by this walk and not by the audit, so the exception is listed by hand.
      if (termsGiven) given.push_back({"off-centre", "the terms' panel", "at x 15 (given)"});
    }
    if (!given.empty()) given_ += name + " (" + file + ")\n" + uit::describe(given);
    // Layouts of a fixed width sit in the middle of a wider screen.
    if (ui::ViewController* shown = uit::shownController())
      // The invite screen and the terms.
      if (shown->className() == "KQWTaskChannelViewController" || (uit::findByText("接受协议") && !termsGiven)) {
          // Start values that any real control replaces. If no control counts, right stays below
          // left and the comparison further down is skipped.
          double left = 1e9, right = -1e9;
          ui::Window* w = uit::frontWindow();
          for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Control*>(&v) != nullptr; }, w)) {
            bool inBar = false;
            for (ui::View* p = v; p; p = p->superview())
              inBar |= dynamic_cast<ui::NavigationBar*>(p) != nullptr || dynamic_cast<ui::TabBar*>(p) != nullptr;
            // Bars and controls as wide as the window are centred whatever the layout does, and
            // would hide a shift of the rest.
            if (inBar || v->bounds().width() >= w->bounds().width()) continue;
            ui::Rect r = v->convertRect_toView(v->bounds(), nullptr);
            left = std::min(left, r.x());
            right = std::max(right, r.maxX());
          }
          // Two points of difference are allowed. In a window 375 wide, controls from 15 to 305
          // have their middle at 160 against 187.5 and would be reported.
          if (right > left && std::abs((left + right) / 2 - w->bounds().midX()) > 2)
            f.push_back({"off-centre", name, "controls span " + std::to_string(int(left)) + " to " +
                                                 std::to_string(int(right))});
        }
    // Findings are collected and do not stop the walk, so one run reports on each screen it
    // reaches.
    if (!f.empty()) failures_ += name + " (" + file + ", " + how + ")\n" + uit::describe(f);
  }

  // What a finger can tap on the screen shown: titled controls outside the
  // bars, and table rows.
  struct Target {
    // Targets are kept by text and occurrence instead of by pointer, because a tap may replace the
    // views; resolve finds the view again just before it is tapped.
    std::string text;
    int occurrence = 0;
  };
  std::vector<Target> targets() {
    std::vector<Target> out;
    std::map<std::string, int> seen;
    ui::Window* w = uit::frontWindow();
    if (!w) return out;
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Control*>(&v) != nullptr ||
                                                             dynamic_cast<ui::TableViewCell*>(&v) != nullptr; },
                                    w)) {
      // The bars' own buttons are walked elsewhere, but for the items on the
      // right of the navigation bar.
      bool inBar = false;
      // Climbs through the parents to see whether the view sits in a bar. In the navigation bar
      // only the left half counts as such, since a way back there would leave the screen being
      // walked.
      for (ui::View* p = v->superview(); p; p = p->superview()) {
        if (dynamic_cast<ui::TabBar*>(p)) inBar = true;
        if (dynamic_cast<ui::NavigationBar*>(p) &&
            v->convertRect_toView(v->bounds(), nullptr).midX() < w->bounds().width() / 2)
          inBar = true;
      }
      if (inBar) continue;
      std::string t = label(*v);
      // A view that cannot be named could not be found again by resolve.
      if (t.empty()) continue;
      bool denied = false;
      // Signing out, taking photos, recording, submitting, deleting and clearing are not tapped,
      // as they could end the session or change what later screens show. The words match anywhere
      // in a label, so a longer title that contains one is passed over too.
      for (const char* d : {"退出", "注销", "拍照", "录音", "提交", "删除", "清除"})
        if (t.find(d) != std::string::npos) denied = true;
      if (denied) continue;
      // Equal texts are numbered in the order found: the first gets 0, the second 1.
      out.push_back({t, seen[t]++});
    }
    return out;
  }
  // Names a view by the first source that gives anything: its own text, a button's title label,
  // the texts visible inside it, and last the place of its picture. The result is empty when none
  // does.
  static std::string label(ui::View& v) {
    std::string t = uit::textOf(v);
    if (auto* b = dynamic_cast<ui::Button*>(&v); b && t.empty() && b->titleLabel()) t = b->titleLabel()->text();
    if (t.empty()) {
      auto texts = uit::visibleTexts(&v);
      // Joins the inner texts from the last to the first. The limit counts bytes, and a Chinese
      // character takes three in UTF-8, so joining stops after about eight characters; it is
      // tested before each addition, so the last text is kept whole.
      for (auto it = texts.rbegin(); it != texts.rend() && t.size() < 24; ++it) t += (t.empty() ? "" : "/") + *it;
    }
    // A picture button: named by its place.
    if (auto* b = dynamic_cast<ui::Button*>(&v); t.empty() && b && b->currentImage()) {
      // The centre is taken in window coordinates and cut to whole points, as in "picture at
      // 342,42". A picture that moves gets another name and is then not found again.
      ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
      t = "picture at " + std::to_string(int(r.midX())) + "," + std::to_string(int(r.midY()));
    }
    return t;
  }
  // Labels the views afresh and counts matches; n rises only where the text is equal. Null means
  // that the target has gone from the screen, and walk then passes it over.
  ui::View* resolve(const Target& t) {
    int n = 0;
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Control*>(&v) != nullptr ||
                                                             dynamic_cast<ui::TableViewCell*>(&v) != nullptr; },
                                    uit::frontWindow()))
      if (label(*v) == t.text && n++ == t.occurrence) return v;
    return nullptr;
  }

  // What a tap may change, noted before and after. restore only compares the noted pointers or
  // tests them for null, so a controller that has since gone is not touched through them.
  struct Where {
    size_t stack;
    ui::ViewController* presented;
    ui::ViewController* shown;
    size_t alerts;
    // A rise in this count, with the same controller shown, is how walk notices a pop-up laid over
    // the screen.
    size_t subviews;
  };
  Where where() {
    ui::ViewController* shown = uit::shownController();
    // Alerts and action sheets share one count. An unloaded view counts as 0 subviews, so that
    // asking does not load it.
    return {nav()->viewControllers().size(), nav()->presentedViewController().get(), shown,
            ui::AlertView::visibleAlerts().size() + ui::ActionSheet::visibleSheets().size(),
            shown && shown->isViewLoaded() ? shown->view()->subviews().size() : 0};
  }
  // Back to `w`: alerts and sheets answered with their cancel, presented
  // screens dismissed, pushed ones popped.
  void restore(const Where& w) {
    // Closing one layer can uncover another, so the steps repeat until the starting screen shows.
    // Six rounds are the limit, which keeps a screen that will not close from holding up the walk
    // for ever.
    for (int i = 0; i < 6; ++i) {
      if (ui::ModalPopupView::shared().isShowing()) ui::ModalPopupView::shared().hide(false);
      ui::ProgressDisplay::dismiss();
      for (const auto& s : ui::ActionSheet::visibleSheets()) s->dismissWithClickedButtonIndex_animated(s->cancelButtonIndex(), false);
      // Closes the newest alert first and leaves those that were up at the start. A negative
      // cancel index is raised to 0, so an alert without a cancel button is answered with its
      // first one.
      while (ui::AlertView::visibleAlerts().size() > w.alerts)
        ui::AlertView::visibleAlerts().back()->dismissWithClickedButtonIndex_animated(
            std::max(0L, ui::AlertView::visibleAlerts().back()->cancelButtonIndex()), false);
      uit::pump();
      if (auto* shown = uit::shownController(); shown && shown != w.shown && shown->presentingViewController())
        shown->presentingViewController()->dismissViewControllerAnimated_completion(false, nullptr);
      // A presentation that was already there when the place was noted belongs to the starting
      // state and stays.
      if (nav()->presentedViewController() && !w.presented)
        nav()->dismissViewControllerAnimated_completion(false, nullptr);
      while (nav()->viewControllers().size() > w.stack) nav()->popViewControllerAnimated(false);
      // Lets the closings take effect before the shown controller is compared.
      uit::pump();
      if (uit::shownController() == w.shown) break;
    }
    // Windows a screen left behind (menus, pop-ups).
    for (ui::Window* x : ui::Window::allWindows())
      if (x != delegate_->window.get() && !x->isHidden() && ui::AlertView::visibleAlerts().size() <= w.alerts) {
        // Whatever the window's root presents is dismissed first, so that it does not stay
        // presented in a hidden window.
        if (auto root = x->rootViewController(); root && root->presentedViewController())
          root->dismissViewControllerAnimated_completion(false, nullptr);
        x->setHidden(true);
      }
    uit::pump();
  }

  // Goes depth first: taps each target, audits what appears, walks on from there, and comes back
  // before the next target. The caller audits the screen itself beforehand.
  void walk(const std::string& path, int depth) {
    // A depth of 3 taps through the tab and two levels below it. The screens that the last level
    // opens are still audited, but nothing on them is tapped.
    if (depth == 0) return;
    const std::string here = uit::screenName();
    // Kept apart from walked_, since visit has already entered this name there. It also ends
    // loops, where two screens lead to each other.
    if (!expanded_.insert(here).second) return;
    const Where start = where();
    for (const Target& t : targets()) {
      // A status display left from the previous target could lie over the control to be tapped.
      ui::ProgressDisplay::dismiss();
      uit::pump();
      ui::View* v = resolve(t);
      if (!v) continue;
      uit::tap(*v);
      uit::pump();
      // Gives animations and delayed work 300 ms to bring up their result before the screen is
      // compared.
      pf::RunLoop::main().runFor(300);
      uit::pump();
      // A status display the tap brought: audited, then out of the way.
      if (ui::ProgressDisplay::isVisible()) {
        visit(path + " > " + t.text + " (status)");
        ui::ProgressDisplay::dismiss();
        uit::pump();
      }
      // Noted after the status display has gone, so that only lasting changes count.
      Where now = where();
      // A pop-up over the screen: a view the tap added to the screen's view.
      if (now.shown == start.shown && now.alerts == start.alerts && now.shown && now.shown->isViewLoaded() &&
          now.shown->view()->subviews().size() > start.subviews) {
        // The last subview lies on top and is the newest. It is audited and taken out directly,
        // without being walked, so its own closing code does not run.
        auto added = now.shown->view()->subviews().back();
        visit(path + " > " + t.text + " (pop-up)");
        added->removeFromSuperview();
        uit::pump();
        continue;
      }
      // A tap that changed neither the controller nor the count of alerts needs no visit and no
      // way back.
      if (now.shown != start.shown || now.alerts != start.alerts) {
        visit(path + " > " + t.text);
        // An alert is audited but not walked; restore answers it. Only a new screen is followed,
        // one level less deep.
        if (now.alerts == start.alerts) walk(path + " > " + t.text, depth - 1);
        restore(start);
      }
    }
  }

  // The first run to the main screen, each first-run screen audited.
  ui::TabBarController* launchToMain() {
    // Fills delegate_, which nav() needs. From here each step waits for its screen, and null is
    // returned at the first one that does not come, so callers must test the result.
    apptest::launchApp(delegate_);
    uit::pump();
    // The first run: the guide, the start picture, the terms, the phone binding.
    if (!uit::pumpUntil([] { return uit::findByText("跳过"); })) return nullptr;
    visit("start");
    if (!uit::tapText("跳过")) return nullptr;
    if (!uit::pumpUntil([] { return uit::findByText("立即进入"); })) return nullptr;
    visit("guide > 跳过");
    if (!uit::tapText("立即进入")) return nullptr;
    if (!uit::pumpUntil([] { return uit::findByText("接受协议"); })) return nullptr;
    visit("立即进入");
    // The terms' panel stands 15 points from the left, whatever the width.
    if (ui::View* accept = uit::findByText("接受协议"); accept && accept->superview()) {
      // visit only lists this placement as given; here a different frame fails the test.
      EXPECT_EQ(accept->superview()->frame(), (ui::Rect{15, 70, 290, ui::Screen::bounds().height() - 140}));
    }
    if (!uit::tapText("接受协议")) return nullptr;
    if (!uit::pumpUntil([] { return uit::findByText("绑定手机号"); })) return nullptr;
    visit("接受协议");
    // The binding screen counts as arrived once it is on the navigation stack. It is popped
    // without a number being entered, which leads on to the main screen.
    if (!uit::pumpUntil([&] { return nav() && nav()->viewControllers().size() > 1; })) return nullptr;
    nav()->popViewControllerAnimated(false);
    if (!uit::pumpUntil([] { return uit::findByText("门店任务"); })) return nullptr;

    ui::TabBarController* main = nullptr;
    for (const auto& vc : nav()->viewControllers())
      if (auto* t = dynamic_cast<ui::TabBarController*>(vc.get())) main = t;
    // Without a tab controller on the stack the loop below would have nothing to stop at.
    if (!main) return nullptr;
    while (nav()->topViewController() != main) nav()->popViewControllerAnimated(false);
    return main;
  }

  std::shared_ptr<KQWAppDelegate> delegate_;
  // Elements whose colour, size or place their screens are given.
  static std::vector<uit::GivenLook> givenLooks() {
    // An entry excuses only the colours it states. If a screen takes another colour, its entry no
    // longer fits and the element fails the audit again. The entries with a screen name hold for
    // that screen alone.
    const ui::Color orange = ui::Color::rgb255(255, 127, 0);
    return {
        {"KQWFeedbackViewController", "提交", "contrast", ui::Color::whiteColor(), ui::Color::clear(), std::nullopt,
         "the bar's submit title is white on a clear ground"},
        {"KQWBaseHelpViewController", "使用帮助", "contrast", ui::Color::whiteColor(), ui::Color::clear(), std::nullopt,
         "the help page's bar title is white"},
        // The tab bar: its tint colours the selected item's title, the
        // others keep the bar's own grey.
        {"", "通知", "contrast", ui::Color::rgb255(135, 187, 125), std::nullopt, std::nullopt, "the tab bar's tint"},
        {"", "任务中心", "contrast", ui::Color::rgb255(135, 187, 125), std::nullopt, std::nullopt, "the tab bar's tint"},
        {"", "自宅", "contrast", ui::Color::rgb255(135, 187, 125), std::nullopt, std::nullopt, "the tab bar's tint"},
        {"", "设置", "contrast", ui::Color::rgb255(135, 187, 125), std::nullopt, std::nullopt, "the tab bar's tint"},
        {"", "通知", "contrast", ui::Color::white(0.57), std::nullopt, std::nullopt, "an unselected tab's grey"},
        {"", "任务中心", "contrast", ui::Color::white(0.57), std::nullopt, std::nullopt, "an unselected tab's grey"},
        {"", "自宅", "contrast", ui::Color::white(0.57), std::nullopt, std::nullopt, "an unselected tab's grey"},
        {"", "设置", "contrast", ui::Color::white(0.57), std::nullopt, std::nullopt, "an unselected tab's grey"},
        // The award and help pop-ups' orange.
        {"", "恭喜您分得*", "contrast", orange, std::nullopt, std::nullopt, "the award's title is orange on white"},
        {"", "我知道了", "contrast", ui::Color::whiteColor(), orange, std::nullopt, "white on the pop-up's orange"},
        {"", "关闭", "contrast", ui::Color::whiteColor(), orange, std::nullopt, "white on the pop-up's orange"},
        {"", "知道了", "contrast", ui::Color::whiteColor(), orange, std::nullopt, "white on the pop-up's orange"},
    };
  }

  // walked_ holds the names already audited, and expanded_ those whose controls have been tapped
  // through.
  std::set<std::string> walked_, expanded_;
  std::vector<std::string> order_;
  // Text gathered by visit and printed by TearDown; an empty failures_ is what the long walk asks
  // for at its end.
  std::string failures_, given_;
};

TEST_F(ScreenWalk, EveryScreenFromTheTaskCentreTheOwnPageAndTheSettingsPassesTheAudit) {
  ui::TabBarController* main = launchToMain();
  ASSERT_TRUE(main) << uit::screenName();
  for (size_t tab = 0; tab < main->viewControllers().size(); ++tab) {
    const std::string title = main->viewControllers()[tab]->title();
    ui::ProgressDisplay::dismiss();
    uit::pump();
    ASSERT_TRUE(uit::tap(*main->tabBar()->tabButtons()[tab])) << title;
    uit::pump();
    pf::RunLoop::main().runFor(300);
    visit("tab " + title);
    walk("tab " + title, 3);
    // The walk must have undone its steps. A screen left on top would cover the tab bar and spoil
    // the next tab.
    ASSERT_EQ(main, nav()->topViewController()) << "back on the tab " << title;
  }

  // Guards against a walk that passes because it reached almost nothing. The first-run screens are
  // counted too.
  EXPECT_GE(order_.size(), 20u);
  EXPECT_TRUE(failures_.empty()) << "see the audit findings above";
}

}  // namespace

namespace {

TEST_F(ScreenWalk, TheTaskFilterShowsOnlyWithTheTaskCentre) {
  ui::TabBarController* main = launchToMain();
  ASSERT_TRUE(main);
  // Finds a picture button in the bar whose middle lies to the right of x 187, and gives null when
  // there is none. It searches anew at each call, since the bar's items change with the tab.
  auto filter = [&]() -> ui::View* {
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Button*>(&v) != nullptr; },
                                    nav()->navigationBar()))
      if (auto* b = dynamic_cast<ui::Button*>(v); b && b->currentImage() && v->convertRect_toView(v->bounds(), nullptr).midX() > 187)
        return v;
    return nullptr;
  };
  main->setSelectedIndex(1);
  uit::pump();
  ASSERT_TRUE(uit::tap(*main->tabBar()->tabButtons()[1]));
  uit::pump();
  EXPECT_TRUE(filter()) << "the task centre's filter";
  // Tab 0 follows directly on the task centre, so this first switch must take away a filter that
  // was showing; the others must not bring it back.
  for (size_t tab : {size_t(0), size_t(2), size_t(3)}) {
    ASSERT_TRUE(uit::tap(*main->tabBar()->tabButtons()[tab]));
    uit::pump();
    EXPECT_FALSE(filter()) << "on the tab " << main->viewControllers()[tab]->title();
    // The bar names the tab shown.
    EXPECT_EQ(main->navigationItem()->title(), main->viewControllers()[tab]->tabBarItem()->title);
  }
}

}  // namespace

namespace {

TEST_F(ScreenWalk, SharingToWeChatFromTheOwnPageShowsNoOutcome) {
  ui::TabBarController* main = launchToMain();
  ASSERT_TRUE(main);
  ASSERT_TRUE(uit::tap(*main->tabBar()->tabButtons()[2]));
  uit::pump();
  ui::ProgressDisplay::dismiss();
  ASSERT_TRUE(uit::tapText("分享"));
  uit::pump();
  // The sheet's entry bears the same title as the button that opened it, so it is answered through
  // the sheet and not by a search for the text.
  ASSERT_TRUE(uit::answerSheet("分享"));
  ASSERT_TRUE(uit::pumpUntil([] { return uit::findByText("微信好友"); }));
  // The alerts are counted before the tap, so the checks below hold even if one is already up.
  const size_t alerts = ui::AlertView::visibleAlerts().size();
  ASSERT_TRUE(uit::tapText("微信好友"));
  // WeChat is not installed: the kit's menu says so in its own alert and
  // stays up; the page's result callback hears nothing and shows no status.
  pf::RunLoop::main().runFor(1000);
  uit::pump();
  EXPECT_FALSE(ui::ProgressDisplay::isVisible()) << ui::ProgressDisplay::status();
  ASSERT_EQ(ui::AlertView::visibleAlerts().size(), alerts + 1);
  EXPECT_EQ(uit::topAlert()->message, "该手机还没有安装微信，请您进行确认");
  ASSERT_TRUE(uit::answerAlert("确定"));
  uit::pump();
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), alerts);
  // Answering the alert must leave the menu open.
  EXPECT_TRUE(uit::findByText("微信好友"));
  // The menu is still up at this point and is closed here, so that it does not outlast the test.
  KSSocialBaseViewController::closeAll();
}

}  // namespace
