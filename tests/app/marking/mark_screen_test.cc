// The answering screen on the peer: pages one after another, titles and
// buttons, save and commit with the page's files, refused calls, returns,
// leaving (files deleted), and late answers after leaving.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"
#include "app/marking/kqw_mark_do_task_view_controller.h"
#include "app/marking/kqw_mark_q_image_view.h"
#include "app/marking/kqw_mark_q_single_view.h"
#include "app/marking/kqw_mark_q_text_view.h"
#include "app/marking/mark_answer_view_model.h"
#include "mark_test_support.h"
#include "mark_view_support.h"
#include "platform/device/device_profile.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/app/support/navigation_window.h"

namespace marktest {
namespace {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using pf::Value;

std::shared_ptr<CMarkTask> task(int32_t id) {
  auto t = std::make_shared<CMarkTask>();
  t->markId = id;
  t->proName = "门店巡检问卷";
  return t;
}

class MarkScreenTest : public PeerTest {
 protected:
  void SetUp() override {
    PeerTest::SetUp();
    profile_ = platform::device::DeviceProfile::current();
    ui::WebView::setPageProvider([](const std::string&) { return std::make_shared<SetHeightPage>(); });
    newWindow();
  }
  void TearDown() override {
    ui::ProgressDisplay::dismiss();
    ui::WebView::setPageProvider(nullptr);
    window_->setRootViewController(nullptr);
    window_.reset();
    uit::pump();
    platform::device::DeviceProfile::setCurrent(profile_);
    ui::Screen::useDeviceProfile();
    PeerTest::TearDown();
  }
  // A window of the screen's size with a navigation controller.
  void newWindow() {
    if (window_) window_->setRootViewController(nullptr);
    apptest::showNavigationWindow(root_, nav_, window_);
    uit::pump();
  }
  // Pushes the pager of a task and waits for its first answer.
  void open(int32_t markId, bool waitPage = true) {
    pager_ = KQWMarkDoTaskViewController::buildViewWith(task(markId));
    ASSERT_TRUE(pager_);
    nav_->pushViewController_animated(pager_, false);
    uit::pump();
    ASSERT_TRUE(pager_->innerPageViewController);
    step_ = std::dynamic_pointer_cast<KQWMarkDoTaskStepViewController>(
        pager_->innerPageViewController->topViewController()->shared_from_this());
    ASSERT_TRUE(step_);
    if (waitPage) {
      ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage != nullptr; }, 10000));
    }
    uit::pump();
  }
  std::string title() const { return pager_->navigationItem()->title(); }
  KQWMarkQuestionView* questionView(int32_t id) {
    auto* page = step_->pageView();
    if (!page) return nullptr;
    for (auto& v : page->qViewList) {
      auto q = v->question.lock();
      if (q && q->queId == id) return v.get();
    }
    return nullptr;
  }
  // Chooses the first choice and stores one picture: the page is complete.
  std::string completeFirstPage() {
    auto* single = dynamic_cast<KQWMarkQSingleView*>(questionView(1));
    EXPECT_NE(single, nullptr);
    if (!single) return {};
    single->radioButtonSelectedAtIndex_inGroup(11, "1");
    auto* pictures = dynamic_cast<KQWMarkQImageView*>(questionView(3));
    std::vector<uint8_t> px(size_t(64) * 48 * 4, 180);
    EXPECT_EQ(pictures->appendImageItem(ui::Image::fromRGBA(64, 48, px, false)), KQWMarkQImageView::kStored);
    uit::pump();
    return pictures->answer[0]["filePath"].stringValue();
  }
  std::vector<bool> enabled() const {
    return {step_->btnSave->isEnabled(), step_->btnCommit->isEnabled(), step_->nextStepButton->isEnabled(),
            step_->btnReject->isEnabled()};
  }
  void shot(const std::string& name) {
    uit::pump();
    EXPECT_TRUE(uit::screenshot(artifact(name)));
  }

  platform::device::DeviceProfile profile_;
  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<KQWMarkDoTaskViewController> pager_;
  std::shared_ptr<KQWMarkDoTaskStepViewController> step_;
};

// Under the application's opaque bar the answering screen starts below the
// bar and its bottom buttons lie whole in the window, where touches reach
// them.
TEST_F(MarkScreenTest, TheBottomButtonsLieInTheWindowUnderAnOpaqueBar) {
  nav_->navigationBar()->translucent = false;
  open(31);
  const ui::Rect content = pager_->view()->convertRect_toView(pager_->view()->bounds(), nullptr);
  const ui::Rect bar = nav_->navigationBar()->frame();
  EXPECT_GE(content.origin.y, bar.origin.y + bar.height());
  int shown = 0;
  for (auto* b : {step_->btnSave.get(), step_->btnCommit.get(), step_->nextStepButton.get(), step_->btnReject.get()}) {
    if (b->isHidden()) continue;
    ++shown;
    const ui::Rect r = b->convertRect_toView(b->bounds(), nullptr);
    SCOPED_TRACE(uit::textOf(*b) + " " + toString(r));
    EXPECT_EQ(r.intersection(window_->bounds()), r);
    if (!b->isEnabled()) continue;  // a disabled button takes no touches
    ui::View* hit = window_->hitTest_withEvent(ui::Point{r.midX(), r.midY()}, nullptr);
    EXPECT_TRUE(hit && hit->isDescendantOfView(b));
  }
  EXPECT_GE(shown, 2);
  const ui::Rect container = pager_->view()->viewWithTag(KQWMarkDoTaskViewController::kContainerTag)->frame();
  EXPECT_EQ(container.origin.y, 0);  // nothing to leave room for
  shot("mark_screen_opaque_bar.png");
}

// On phones of 320, 375 and 414 points the list spans the screen's width
// and its height is the device height less 140; the content is 320 wide,
// the brief 320 (pictures at most 300), the page 280 at x 20, its question
// views 280 with titles of pictures at most 300, the text field 278 and the
// choice rows 280 (texts 250, fields 240).
TEST_F(MarkScreenTest, ThePageKeepsItsSizesOnEveryScreen) {
  auto maxWidth = [](const ui::View* v) {
    auto* web = dynamic_cast<const ui::WebView*>(v);
    const std::string html = web ? web->html() : std::string();
    const size_t at = html.find("max-width: ");
    return at == std::string::npos ? -1 : std::atoi(html.c_str() + at + 11);
  };
  for (const ui::Size screen : {ui::Size{320, 568}, ui::Size{375, 667}, ui::Size{414, 736}}) {
    const double W = screen.width;
    SCOPED_TRACE(W);
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.screenBounds = {0, 0, screen.width, screen.height};
    });
    newWindow();
    open(31);
    ui::ScrollView& list = *step_->scrollView;
    EXPECT_EQ(list.frame(), ui::Rect(0, 0, W, screen.height - 140));
    EXPECT_EQ(list.contentSize().width, 320);
    EXPECT_EQ(step_->keyboardControl->frame().width(), W);
    const ui::Rect brief = step_->briefView->frame();
    EXPECT_EQ(brief.origin.x, 0);
    EXPECT_EQ(brief.width(), 320);
    EXPECT_EQ(maxWidth(step_->briefView.get()), 300);
    // Where a view lies in the list.
    auto inList = [&](ui::View& v) { return v.convertRect_toView(v.bounds(), &list); };
    auto* page = step_->pageView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(inList(*page).origin.x, 20);
    EXPECT_EQ(inList(*page).width(), 280);
    ASSERT_EQ(page->qViewList.size(), 5u);
    for (auto& q : page->qViewList) {
      SCOPED_TRACE(q->tag());
      EXPECT_EQ(inList(*q).origin.x, 20);
      EXPECT_EQ(inList(*q).width(), 280);
      ASSERT_TRUE(q->titleView);
      EXPECT_EQ(q->titleView->frame().width(), 280);
      EXPECT_EQ(maxWidth(q->titleView.get()), 300);
    }
    auto* text = dynamic_cast<KQWMarkQTextView*>(questionView(2));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(inList(*text->textCom).origin.x, 21);
    EXPECT_EQ(inList(*text->textCom).width(), 278);
    auto* single = dynamic_cast<KQWMarkQSingleView*>(questionView(1));
    ASSERT_NE(single, nullptr);
    ASSERT_EQ(single->choiceViews.size(), 3u);
    for (auto& [id, row] : single->choiceViews) {
      SCOPED_TRACE(id);
      EXPECT_EQ(inList(*row).origin.x, 20);
      EXPECT_EQ(inList(*row).width(), 280);
      ui::View* choiceText = row->viewWithTag(std::atoi(id.c_str()));
      ASSERT_NE(choiceText, nullptr);
      EXPECT_EQ(inList(*choiceText).origin.x, 50);
      EXPECT_EQ(inList(*choiceText).width(), 250);
      EXPECT_EQ(maxWidth(choiceText), 250);
      if (ui::View* field = row->viewWithTag(std::atoi(id.c_str()) + 1000)) {
        EXPECT_EQ(inList(*field).origin.x, 50);
        EXPECT_EQ(inList(*field).width(), 240);
      }
    }
    shot("mark_screen_width_" + std::to_string(int(W)) + ".png");
    nav_->popViewControllerAnimated(false);
    uit::pump();
  }
}

// A window made wider after the page came: the list follows the window, the
// page keeps its sizes.
TEST_F(MarkScreenTest, AWiderWindowKeepsThePagesSizes) {
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.screenBounds = {0, 0, 320, 568}; });
  newWindow();
  open(31);
  window_->setFrame(ui::Rect(0, 0, 414, 568));
  window_->layoutIfNeeded();
  uit::pump();
  ASSERT_EQ(step_->scrollView->bounds().width(), 414);
  EXPECT_EQ(step_->scrollView->contentSize().width, 320);
  EXPECT_EQ(step_->briefView->frame().width(), 320);
  auto* page = step_->pageView();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->frame().origin.x, 20);
  EXPECT_EQ(page->frame().width(), 280);
  for (auto& q : page->qViewList) EXPECT_EQ(q->frame().width(), 280);
  EXPECT_DOUBLE_EQ(step_->btnReject->frame().origin.x + step_->btnReject->frame().width(), 414 - 15);
}

TEST_F(MarkScreenTest, PagesOneAfterAnotherWithTheirTitlesAndButtons) {
  open(31);
  const auto get = peer().requests("FERNQUILL_MARK_HOST", "/mark/app/getPage");
  ASSERT_EQ(get.size(), 1u);
  EXPECT_EQ(get[0].queryParam("debug"), "1");
  EXPECT_EQ(get[0].queryParam("mark_id"), "31");
  // done 5 of units of 3: the third of its unit, the last.
  EXPECT_EQ(title(), "当前进度  3 / 3");
  EXPECT_EQ(step_->btnCommit->titleForState(ui::ControlStateNormal), "提交");
  EXPECT_EQ(step_->pageCount->text(), "当前已答题量 1 题");
  EXPECT_FALSE(step_->btnCommit->isHidden());
  EXPECT_FALSE(step_->btnSave->isHidden());
  EXPECT_FALSE(step_->btnReject->isHidden());
  EXPECT_TRUE(step_->nextStepButton->isHidden());
  // Only the first step's questions; "rating" became a text question.
  ASSERT_NE(step_->pageView(), nullptr);
  EXPECT_EQ(step_->pageView()->qViewList.size(), 5u);
  EXPECT_EQ(questionView(5), nullptr);
  EXPECT_EQ(step_->pageView()->frame().origin.y, step_->briefView->frame().height());
  // Incomplete: only reject.
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, true}));
  shot("mark_screen_incomplete.png");

  const std::string file = completeFirstPage();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
  shot("mark_screen_complete.png");
  uit::tap(*step_->btnCommit);
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(ui::ProgressDisplay::status(), "提交数据中，请等待一下~");
  ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage && step_->markPage->pageId == "31-6"; }, 10000));
  // The first page went in with its picture; its file is gone.
  auto accepted = markModule()->accepted();
  ASSERT_EQ(accepted.size(), 1u);
  EXPECT_EQ(accepted[0].pageId, "31-5");
  EXPECT_EQ(accepted[0].answer["1"]["answer"]["11"]["select_value"], 1);
  EXPECT_FALSE(accepted[0].answer["3"]["answer"]["301"]["select_text"].get<std::string>().empty());
  // The second step's question goes out unanswered.
  EXPECT_EQ(accepted[0].answer["5"]["answer"]["501"]["select_text"], "");
  EXPECT_FALSE(std::filesystem::exists(file));
  // done 6: the first of the next unit.
  EXPECT_EQ(title(), "当前进度  1 / 3");
  EXPECT_EQ(step_->btnCommit->titleForState(ui::ControlStateNormal), "下一步");
  EXPECT_EQ(step_->pageCount->text(), "当前已答题量 2 题");
  shot("mark_screen_next_page.png");
}

// The next step moves the pager's index on and shows the page's first step
// again; the title keeps the screen's own index, the commit button's title
// follows the pager's; past the unit's size the page view stays as it is.
TEST_F(MarkScreenTest, NextStepMovesThePagersIndexAndShowsTheFirstStepAgain) {
  open(32);
  ASSERT_EQ(title(), "当前进度  1 / 3");
  struct Case {
    int32_t pagerIndex;
    const char* commitTitle;
    bool rebuilt;
  };
  for (const Case& c : {Case{2, "下一步", true}, Case{3, "提交", true}, Case{4, "提交", false}}) {
    SCOPED_TRACE(c.pagerIndex);
    KQWMarkPageView* before = step_->pageView();
    ASSERT_NE(before, nullptr);
    step_->clickToNext(*step_->nextStepButton);
    EXPECT_EQ(pager_->stepIndex, c.pagerIndex);
    EXPECT_EQ(title(), "当前进度  1 / 3");
    EXPECT_EQ(step_->btnCommit->titleForState(ui::ControlStateNormal), c.commitTitle);
    EXPECT_FALSE(step_->btnCommit->isHidden());
    EXPECT_FALSE(step_->btnReject->isHidden());
    EXPECT_TRUE(step_->nextStepButton->isHidden());
    ASSERT_NE(step_->pageView(), nullptr);
    EXPECT_EQ(step_->pageView() != before, c.rebuilt);
    auto shown = step_->pageView()->getData();
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, step_->markPage->stepArray[0]);
  }
}

TEST_F(MarkScreenTest, SubmitSuccessShowsItsTextAndAFailedFileKeepsThePage) {
  open(31);
  const std::string file = completeFirstPage();
  // The upload host refuses: the file gets no URL.
  peer().fault("RW_HOST", "/app/appFile/upload", fqpeer::Fault::refuse());
  uit::tap(*step_->btnSave);
  EXPECT_EQ(ui::ProgressDisplay::status(), "保存中。。。");
  ASSERT_TRUE(uit::pumpUntil([] { return ui::ProgressDisplay::status() == "提交失败，请重新提交~"; }, 10000));
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::error);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(markModule()->accepted().empty());
  peer().clearFaults();
  // The success text stays up while the next page comes.
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getPage", fqpeer::Fault::delay(300));
  uit::tap(*step_->btnSave);
  ASSERT_TRUE(uit::pumpUntil([] { return ui::ProgressDisplay::status() == "提交成功~"; }, 10000));
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::success);
  ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage && step_->markPage->pageId == "31-6"; }, 10000));
}

// A refused return shows the server's log and keeps the page with its
// buttons off; the next change of an answer sets them again.
TEST_F(MarkScreenTest, ReturnRefusedKeepsThePageAndReturnFetchesTheNext) {
  open(32);
  EXPECT_EQ(title(), "当前进度  1 / 3");
  uit::tap(*step_->btnReject);
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在退题，请等待一下~");
  ASSERT_TRUE(uit::pumpUntil([] { return ui::ProgressDisplay::status() == "本页不能退回"; }, 10000));
  EXPECT_EQ(step_->markPage->pageId, "32-1");
  // The buttons stay off until an answer changes (nothing is required here).
  EXPECT_EQ(enabled(), (std::vector<bool>{false, false, false, false}));
  EXPECT_TRUE(markModule()->returned().empty());
  auto* text = dynamic_cast<KQWMarkQTextView*>(step_->pageView()->qViewList.at(0).get());
  ASSERT_NE(text, nullptr);
  text->textCom->setText("无");
  text->textViewDidChange(*text->textCom);
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));
}

TEST_F(MarkScreenTest, ReturnedPageIsHandedBackAndTheEndLeavesTheTask) {
  open(31);
  const std::string file = completeFirstPage();
  uit::tap(*step_->btnReject);
  ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage && step_->markPage->pageId == "31-6"; }, 10000));
  EXPECT_EQ(markModule()->returned(), (std::vector<std::pair<long long, std::string>>{{31, "31-5"}}));
  EXPECT_FALSE(std::filesystem::exists(file));
  // The task's further pages, each handed back, to its last (9 pages, 5
  // done before): then no page is left, the server's log shows and the pager
  // leaves the stack.
  for (const char* next : {"31-5.2", "31-6.2"}) {
    uit::tap(*step_->btnReject);
    ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage && step_->markPage->pageId == next; }, 10000)) << next;
  }
  uit::tap(*step_->btnReject);
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }, 10000));
  EXPECT_EQ(ui::ProgressDisplay::status(), fqpeer::MarkModule::kNoMorePages);
  EXPECT_EQ(pager_->markTask, nullptr);
}

TEST_F(MarkScreenTest, RefusedSubmitLeavesWithTheServerLogAndDeletesTheFiles) {
  open(31);
  const std::string file = completeFirstPage();
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/submit",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","valid":false,"log":"本页已被他人提交"}})")));
  uit::tap(*step_->btnCommit);
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }, 10000));
  EXPECT_EQ(ui::ProgressDisplay::status(), "本页已被他人提交");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(step_->scrollView, nullptr);
  // A failure without a server text.
  peer().clearFaults();
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getPage", fqpeer::Fault::refuse());
  open(31, false);
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }, 10000));
  EXPECT_EQ(ui::ProgressDisplay::status(), "系统错误，请重新进入答题页");
}

TEST_F(MarkScreenTest, UnitOfZeroBuildsNoPageView) {
  // A page in units of 0 (the peer hands none out: a page scripted here).
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getPage",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","page_id":"0-1","valid":true,"brief":"",)"
                   R"("done_page_count":0,"unit_page_count":0,"steps":[[1]],)"
                   R"("questions":{"1":{"id":1,"type":"text","content":"<p>意见</p>"}}}})")));
  open(33);
  EXPECT_EQ(step_->stepIndex, 1);
  EXPECT_EQ(step_->stepCount, 0);
  EXPECT_EQ(step_->pageView(), nullptr);
  EXPECT_TRUE(step_->btnCommit->isHidden());
  EXPECT_TRUE(step_->btnReject->isHidden());
  EXPECT_TRUE(step_->nextStepButton->isHidden());
  EXPECT_EQ(step_->pageCount->text(), "当前已答题量 0 题");
}

TEST_F(MarkScreenTest, BackButtonDeletesThePagesFiles) {
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.systemVersion = "7.1"; });
  open(31);
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) { p.systemVersion = "9.3"; });
  const std::string file = completeFirstPage();
  // The pager's own back button (before system 8).
  auto item = pager_->navigationItem()->leftBarButtonItem();
  ASSERT_TRUE(item && item->customView);
  ASSERT_TRUE(uit::tap(*item->customView));
  uit::pump();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_EQ(pager_->markTask, nullptr);
}

// The standard back item of the navigation bar (system 8 on) leaves as the
// pager's own back does.
TEST_F(MarkScreenTest, TheStandardBackItemDeletesThePagesFiles) {
  open(31);
  const std::string file = completeFirstPage();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_FALSE(pager_->navigationItem()->leftBarButtonItem());
  window_->layoutIfNeeded();
  auto* back = nav_->navigationBar()->backButton();
  ASSERT_TRUE(back);
  ASSERT_TRUE(uit::tap(*back));
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(pager_->markTask, nullptr);
  EXPECT_EQ(step_->scrollView, nullptr);
}

// Once the user has left by the standard back button, a late page answer
// neither submits nor fetches nor pops the screen below.
TEST_F(MarkScreenTest, LateAnswersAfterLeavingHaveNoEffect) {
  auto below = std::make_shared<ui::ViewController>();
  nav_->pushViewController_animated(below, false);
  // The refusal comes after the user has left.
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getPage",
               fqpeer::Fault::replace(
                   fqpeer::Reply::json(R"({"result":{"result":"Success","valid":false,"log":"晚到"}})").withDelay(300)));
  open(31, false);
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在获取题目");
  nav_->popViewControllerAnimated(false);
  ASSERT_EQ(nav_->topViewController(), below.get());
  ASSERT_TRUE(peer().waitFor("FERNQUILL_MARK_HOST", "/mark/app/getPage", 1));
  // The answer has arrived and been handled by the run loop.
  pf::RunLoop::main().runUntil([] { return false; }, 600);
  EXPECT_EQ(nav_->topViewController(), below.get());
  EXPECT_NE(ui::ProgressDisplay::status(), "晚到");
  EXPECT_EQ(peer().requests("FERNQUILL_MARK_HOST", "/mark/app/getPage").size(), 1u);
}

// A memory warning while the pager shows keeps its task: the next submit
// still names it.
TEST_F(MarkScreenTest, MemoryWarningKeepsTheTaskOnScreen) {
  open(31);
  completeFirstPage();
  pager_->didReceiveMemoryWarning();
  ASSERT_NE(pager_->markTask, nullptr);
  uit::tap(*step_->btnCommit);
  ASSERT_TRUE(uit::pumpUntil(
      [] { return !peer().requests("FERNQUILL_MARK_HOST", "/mark/app/submit").empty(); }, 10000));
  const auto submit = peer().requests("FERNQUILL_MARK_HOST", "/mark/app/submit");
  EXPECT_EQ(fqpeer::Request("FERNQUILL_MARK_HOST", submit[0]).paramOr("mark_id"), "31");
  ASSERT_TRUE(uit::pumpUntil([&] { return step_->markPage && step_->markPage->pageId == "31-6"; }, 10000));
}

// The detail screen enters the task on the peer and, its entry being valid,
// pushes the pager installed at start-up.
TEST_F(MarkScreenTest, DetailScreenEntersIntoThePager) {
  KQWInstallMarkTaskScreens();
  auto detail = std::make_shared<KQWTaskDetailViewController>();
  detail->setTaskInfo(task(31));
  nav_->pushViewController_animated(detail, false);
  uit::pump();
  detail->doPage();
  ASSERT_TRUE(uit::pumpUntil(
      [&] { return dynamic_cast<KQWMarkDoTaskViewController*>(nav_->topViewController()) != nullptr; }, 10000));
  auto* pager = dynamic_cast<KQWMarkDoTaskViewController*>(nav_->topViewController());
  ASSERT_TRUE(pager->markTask);
  EXPECT_EQ(pager->markTask->markId, 31);
  ASSERT_TRUE(uit::pumpUntil([&] { return pager->navigationItem()->title() == "当前进度  3 / 3"; }, 10000));
  EXPECT_EQ(peer().requests("FERNQUILL_MARK_HOST", "/mark/app/enter").size(), 1u);
}

// Each questionnaire's counts agree between its detail and its pages, and
// move with each accepted page: the street questionnaire (7 pages in units of
// 1, 2 done) opens its third page, its own three questions, and an accepted
// page raises the count that the detail shows on its next visit.
TEST_F(MarkScreenTest, CountsAgreeBetweenTheDetailAndThePagesAndMoveWithEachPage) {
  KQWInstallMarkTaskScreens();
  auto openDetail = [&] {
    auto detail = std::make_shared<KQWTaskDetailViewController>();
    auto t = task(21);
    t->proName = "街景问卷";
    detail->setTaskInfo(t);
    nav_->pushViewController_animated(detail, false);
    uit::pump();
    EXPECT_TRUE(uit::pumpUntil([&] { return detail->labelPageCount->text().find(':') != std::string::npos; }, 10000));
    return detail;
  };
  auto detail = openDetail();
  EXPECT_EQ(detail->labelPageCount->text(), "总题量:7  已完成:2");
  detail->doPage();
  ASSERT_TRUE(uit::pumpUntil(
      [&] { return dynamic_cast<KQWMarkDoTaskViewController*>(nav_->topViewController()) != nullptr; }, 10000));
  auto pager = std::dynamic_pointer_cast<KQWMarkDoTaskViewController>(nav_->topViewController()->shared_from_this());
  auto step = std::dynamic_pointer_cast<KQWMarkDoTaskStepViewController>(
      pager->innerPageViewController->topViewController()->shared_from_this());
  ASSERT_TRUE(step);
  ASSERT_TRUE(uit::pumpUntil([&] { return step->markPage != nullptr; }, 10000));
  EXPECT_EQ(pager->navigationItem()->title(), "当前进度  1 / 1");
  EXPECT_EQ(step->pageCount->text(), "当前已答题量 2 题");
  ASSERT_NE(step->pageView(), nullptr);
  ASSERT_EQ(step->pageView()->qViewList.size(), 3u);  // "每页 3 题"
  auto q = step->pageView()->qViewList[0]->question.lock();
  ASSERT_TRUE(q);
  EXPECT_NE(q->content.find("信号灯"), std::string::npos) << q->content;
  EXPECT_NE(q->content.find("/files/mark-street-1.png"), std::string::npos) << q->content;
  // Answered and submitted: the next page counts one more.
  auto* light = dynamic_cast<KQWMarkQSingleView*>(step->pageView()->qViewList[0].get());
  auto* road = dynamic_cast<KQWMarkQTextView*>(step->pageView()->qViewList[1].get());
  auto* pavement = dynamic_cast<KQWMarkQSingleView*>(step->pageView()->qViewList[2].get());
  ASSERT_TRUE(light && road && pavement);
  light->radioButtonSelectedAtIndex_inGroup(1, "");
  road->textCom->setText("王府井大街");
  road->textViewDidChange(*road->textCom);
  pavement->radioButtonSelectedAtIndex_inGroup(1, "");
  uit::pump();
  ASSERT_TRUE(step->btnCommit->isEnabled());
  const std::string first = step->markPage->pageId;
  uit::tap(*step->btnCommit);
  ASSERT_TRUE(uit::pumpUntil([&] { return step->markPage && step->markPage->pageId != first; }, 10000));
  ASSERT_EQ(markModule()->accepted().size(), 1u);
  EXPECT_EQ(markModule()->accepted()[0].markId, 21);
  EXPECT_EQ(step->pageCount->text(), "当前已答题量 3 题");
  EXPECT_EQ(pager->navigationItem()->title(), "当前进度  1 / 1");
  // The detail of a later visit says so too.
  nav_->popToRootViewControllerAnimated(false);
  uit::pump();
  auto again = openDetail();
  EXPECT_EQ(again->labelPageCount->text(), "总题量:7  已完成:3");
}

}  // namespace
}  // namespace marktest
