// Vote, app-test and photo tasks on the peer.
#include "lists_test_support.h"

#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "tools/peer/service_module.h"
#include "tests/app/support/phone_width.h"
#include "tests/app/support/typing_checks.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

// Replaces the peer's answer with a fixed one. The choices argument is pasted into the reply as it
// stands, so it must be a complete JSON array. The count is today's remaining votes: 3 lets a test
// vote three times, 0 puts the screen in its no-votes state, where the hint text is shown instead
// of a countdown.
fqpeer::Fault votes(const std::string& choices, int count) {
  return fqpeer::Fault::replace(fqpeer::Reply::json(R"({"choices":)" + choices +
                                                    R"(,"user_vote_quota":{"hint":"每人每天可投3票","count":)" +
                                                    std::to_string(count) + "}}"));
}

class KindsTest : public ListScreenTest {
 protected:
  // Goes through the buildView factory, so the cast also checks that the task's kind leads to the
  // expected screen class. The function returns a value, which rules out ASSERT here; a mismatch
  // is recorded and null returned, and the caller has to assert on the result before using it.
  template <class T>
  std::shared_ptr<T> open(int32_t scene, int32_t id) {
    auto screen = std::dynamic_pointer_cast<T>(KQWTaskBaseStepViewController::buildView(taskOfScene(scene, id)));
    EXPECT_TRUE(screen);
    if (screen) show(screen);
    return screen;
  }
};

TEST_F(KindsTest, VotesCountDownTheDailyQuota) {
  auto screen = open<KQWTaskVoteViewController>(35, 351);
  ASSERT_TRUE(screen);
  // The choices arrive with the service's answer, so the count and the hint mean nothing until the
  // raw list is filled.
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->rawVoteChoiceArray.empty(); }));
  EXPECT_EQ(screen->count, 3);
  EXPECT_EQ(screen->lbHint->text(), "今日还有3次投票机会！");
  EXPECT_TRUE(screen->imgHeadView->isHidden());  // no head image: the bars move up
  EXPECT_EQ(screen->searchView->frame().origin.y, 0);
  shot("vote-list.png");
  auto* row = dynamic_cast<KQWVoteTableViewCell*>(screen->myTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->lbName->text(), "蓝色图标");
  EXPECT_EQ(row->lbNum->text(), "10");
  uit::tap(*row->btnVote);
  uit::tap(*row->btnVote);  // a vote under way: asked once
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->count == 2; }));
  // The condition never holds, so the loop runs for the whole timeout. A second request wrongly
  // sent by the second tap would have time to reach the peer before the votes are compared.
  uit::pumpUntil([] { return false; }, 100);
  auto service = peer().module<fqpeer::ServiceModule>("service");
  // Two taps left one entry. The detail's vote further down appends 2, which shows that the swipe
  // changed the choice being voted for and not only the texts.
  EXPECT_EQ(service->votes(), (std::vector<int>{1}));
  EXPECT_EQ(screen->lbHint->text(), "今日还有2次投票机会！");
  EXPECT_EQ(ui::ProgressDisplay::status(), "投票成功");
  // The detail: neighbours by swipes, none before the first.
  uit::tapRow(*screen->myTableView, {0, 0});
  uit::pump();
  auto detail = std::dynamic_pointer_cast<KQWVoteDetailController>(nav_->viewControllers().back());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->lbName->text(), "蓝色图标");
  detail->handleSwipeFrom(ui::SwipeDirectionRight);
  EXPECT_EQ(ui::ProgressDisplay::status(), "没有更多选项啦~");
  EXPECT_EQ(detail->lbName->text(), "蓝色图标");
  detail->handleSwipeFrom(ui::SwipeDirectionLeft);
  EXPECT_EQ(detail->lbName->text(), "绿色图标");
  shot("vote-detail.png");
  detail->vote();
  // The detail draws on the list screen's quota: its vote takes the list's count from 2 to 1.
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->count == 1; }));
  EXPECT_EQ(service->votes(), (std::vector<int>{1, 2}));
}

// A double tap on a vote button (a double click in the window) is one vote,
// also when the first vote is answered before the second press: in the list
// and in the detail.
TEST_F(KindsTest, ADoubleTapOnVoteCastsOneVote) {
  // A fresh day's quota; the votes are answered as taken (and counted here).
  peer().fault("FERNQUILL_HOST", "/app/appVote/detail", votes(R"([{"id":7,"title":"甲"},{"id":8,"title":"乙"}])", 3));
  // With this answer replaced, the count is lowered by the screen alone, and the votes are counted
  // from the peer's request records, not from the service module.
  peer().fault("FERNQUILL_HOST", "/app/appVoteUserChoice",
               fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Success"}})")));
  // The number is a running total for the whole test, so the expected values climb 1, 2, 3 over
  // the three real votes.
  auto asked = [&] { return peer().requests("FERNQUILL_HOST", "/app/appVoteUserChoice").size(); };
  auto screen = open<KQWTaskVoteViewController>(35, 351);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->rawVoteChoiceArray.size() == 2; }));
  ASSERT_EQ(screen->count, 3);
  auto* row = dynamic_cast<KQWVoteTableViewCell*>(screen->myTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  // The second argument is the position of the press in a multiple tap: 1 for a first press, 2 for
  // the repeat of a double tap.
  uit::tap(*row->btnVote, 1);
  // Waiting for isVoting to clear matters. While a vote is under way a second press is turned down
  // for that reason alone; here it has to be turned down because it is the second of a double tap.
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->count == 2 && !screen->isVoting(); }));
  uit::tap(*row->btnVote, 2);  // the double tap's second press, after the answer
  uit::pumpUntil([] { return false; }, 200);
  EXPECT_EQ(screen->count, 2);
  EXPECT_EQ(asked(), 1u);
  // A later single tap is a vote of its own.
  uit::tap(*row->btnVote, 1);
  // The count goes from 2 to 1, so refusing the repeat did not leave the button blocked.
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->count == 1 && !screen->isVoting(); }));
  EXPECT_EQ(asked(), 2u);

  uit::tapRow(*screen->myTableView, {0, 1});
  uit::pump();
  auto detail = std::dynamic_pointer_cast<KQWVoteDetailController>(nav_->viewControllers().back());
  ASSERT_TRUE(detail);
  ui::View* button = nullptr;
  // Views other than the button may carry the same text, so the matches are narrowed to a
  // ui::Button.
  for (ui::View* v : uit::findAll([](ui::View& v) { return uit::textOf(v) == "投票"; }, detail->view().get()))
    if (dynamic_cast<ui::Button*>(v)) button = v;
  ASSERT_TRUE(button);
  uit::tap(*button, 1);
  // This takes the last vote of the day: the count is 0 when the repeated press follows.
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->count == 0 && !screen->isVoting(); }));
  uit::tap(*button, 2);
  uit::pumpUntil([] { return false; }, 200);
  EXPECT_EQ(asked(), 3u);
  // In the list, a tap with no votes left puts up "投票次数已用完". The status still reading "投票成功"
  // therefore shows that the repeat was dropped before the quota was looked at.
  EXPECT_EQ(ui::ProgressDisplay::status(), "投票成功");  // the repeat was no tap of its own
}

TEST_F(KindsTest, NoVotesLeftAndACaseSensitiveSearch) {
  peer().fault("FERNQUILL_HOST", "/app/appVote/detail",
               votes(R"([{"id":7,"title":"apple"},{"id":8,"title":"Apricot"},{"id":9,"title":"banana"}])", 0));
  auto screen = open<KQWTaskVoteViewController>(35, 351);
  ASSERT_TRUE(screen);
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->rawVoteChoiceArray.size() == 3; }));
  EXPECT_FALSE(screen->canVote);
  // With a count of 0 the label carries the hint from the reply instead of the "今日还有…" countdown.
  EXPECT_EQ(screen->lbHint->text(), "每人每天可投3票");
  // Reads the filtered array the table shows. The raw array keeps the three choices, which is how
  // an empty search can bring them back.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& c : screen->voteChoiceArray) out.push_back(c->name);
    return out;
  };
  // "a" finds "banana" as well as "apple", so the search matches anywhere in a name, not just at
  // its start. "Apricot" holds a capital A and no small one, so it drops out.
  uit::typeText(*screen->tfdSearch, "a");
  uit::pressReturn(*screen->tfdSearch);
  EXPECT_EQ(names(), (std::vector<std::string>{"apple", "banana"}));
  screen->tfdSearch->setText("A");
  screen->search();
  EXPECT_EQ(names(), (std::vector<std::string>{"Apricot"}));
  // An empty text lifts the filter and restores the order of the reply.
  screen->tfdSearch->setText("");
  screen->search();
  EXPECT_EQ(names(), (std::vector<std::string>{"apple", "Apricot", "banana"}));
  auto* row = dynamic_cast<KQWVoteTableViewCell*>(screen->myTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  uit::tap(*row->btnVote);
  EXPECT_EQ(ui::ProgressDisplay::status(), "投票次数已用完");
  // The refusal is decided on the screen from its own count; the service is not asked.
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appVoteUserChoice").empty());
}

TEST_F(KindsTest, AppTestShowsItsExtraAndStartsThePager) {
  auto screen = open<KQWAppTestViewController>(36, 361);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->lbTitle->text(), "应用测试");
  EXPECT_TRUE(screen->lbDesc->isHidden());  // no participants
  EXPECT_TRUE(screen->lbParticipate->isHidden());
  EXPECT_EQ(screen->lbScore->text(), "0");  // no awards
  EXPECT_EQ(screen->tfdRule->text(), "规则：完整试用");
  EXPECT_EQ(screen->tfdIntro->text(), "介绍：一款应用");
  shot("app-test.png");
  screen->clickStart();
  uit::pump();
  auto pager = std::dynamic_pointer_cast<KQWTaskStepPageViewController>(nav_->viewControllers().back());
  ASSERT_TRUE(pager);
  // One page is enough for the pager to open. Task 362 in a later test has none and gets an alert
  // instead.
  EXPECT_EQ(pager->taskInfo()->viewArray.size(), 1u);
}

// Only a step task's pager asks the service whether the user may still do
// it: a trial's pager asks nothing and stays, whatever the service would say.
TEST_F(KindsTest, AnAppTestsPagerAsksNoStatus) {
  // The replaced answer is a refusal, so a pager that did ask would not pass unnoticed: the
  // request would be on record.
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/verify",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","verify":0,"error_code":2}})")));
  auto screen = open<KQWAppTestViewController>(36, 361);
  ASSERT_TRUE(screen);
  // Opening the screen makes requests of its own. Clearing the records here leaves just those that
  // follow the start button.
  peer().clearRecords();
  screen->clickStart();
  // Runs for the full timeout, since the absence of a request can only be judged after one has had
  // time to be sent.
  uit::pumpUntil([] { return false; }, 300);
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/verify").empty());
  EXPECT_FALSE(uit::topAlert());
  EXPECT_TRUE(std::dynamic_pointer_cast<KQWTaskStepPageViewController>(nav_->viewControllers().back()));
}

TEST_F(KindsTest, AnAppTestWithoutPagesShowsTheAlertAndPushesNothing) {
  auto screen = open<KQWAppTestViewController>(36, 362);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->lbDesc->text(), "12人");
  EXPECT_EQ(screen->lbScore->text(), "8");
  screen->clickStart();
  uit::pump();
  // The screen itself is still on top of the stack, so the check for pages comes before the push
  // and not inside a pager already shown.
  EXPECT_EQ(nav_->viewControllers().back(), screen);
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->message, "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试");
}

// ---- the photo task ----

class PhotoTaskTest : public KindsTest {
 protected:
  // The base set-up has to come first, because the peer is used straight after it. The rest gives
  // the photo steps what they wait for: an address for the position, a camera with a picture, and
  // a position fix.
  void SetUp() override {
    KindsTest::SetUp();
    mapsearchtest::searchModule(peer())->put(
        "rgc", "", mapsearchtest::reverseAnswer("北京 东城 王府井", "北京市", "北京", "东城区", "王府井大街"));
    // Four bytes for each pixel: 64 × 48 × 4 = 12288, all of one value, as the tests need a
    // picture and not its content.
    std::vector<uint8_t> px(size_t(64) * 48 * 4, 180);
    camera_ = pf::Sandbox::tmpDir() + "photo-task-camera.jpg";
    ASSERT_TRUE(ui::Image::fromRGBA(64, 48, px, false)->writeToFile(camera_, 0.9));
    // The device's camera takes its picture from this file, so the file is written before the
    // profile names it.
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
      p.cameraAvailable = true;
      p.cameraSource = camera_;
    });
    // The fix is accurate to 10 m, inside the 15 m up to which adding a photo opens the chooser
    // without a warning.
    placeDevice(116.41, 39.92, 10);
  }
  void TearDown() override { KindsTest::TearDown(); }
  template <class T>
  T* step(KQWTaskPhotoStepPageViewController& pager) {
    return dynamic_cast<T*>(pager.innerPageViewController->topViewController());
  }
  // The pager on step three with an address and a detail typed.
  KQWPhotoStepThreeViewController* toStepThree(const std::shared_ptr<KQWTaskPhotoStepPageViewController>& pager) {
    // Each step is looked up anew and checked before use. As the function returns a pointer it
    // cannot use ASSERT, so it records the failure and returns null, which callers must test.
    auto* one = step<KQWPhotoStepOneViewController>(*pager);
    EXPECT_TRUE(one);
    if (!one) return nullptr;
    EXPECT_EQ(pager->stepNumberLabel->text(), "1/3");
    shot("photo-task-step-one.png");
    // Choosing a type is itself the move to step two; there is no next button to press on step
    // one.
    one->typeCollectionView->userSelectItem({0, 0});
    uit::pump();
    auto* two = step<KQWPhotoStepTwoViewController>(*pager);
    EXPECT_TRUE(two);
    if (!two) return nullptr;
    EXPECT_EQ(pager->stepNumberLabel->text(), "2/3");
    // The map's answer is awaited before the button is examined. With the address already filled
    // in, a disabled button can then be put down to the missing detail.
    EXPECT_TRUE(uit::pumpUntil([&] { return two->isMapSucc; }));
    // The line is the province, city and district of the prepared answer joined by spaces; its
    // first and last arguments do not appear in it.
    EXPECT_EQ(two->addressLocationTextField->text(), "北京市 北京 东城区");
    EXPECT_FALSE(two->nextStepButton->isEnabled());  // no detail yet
    uit::typeText(*two->addressTextField, "二楼");
    EXPECT_TRUE(two->nextStepButton->isEnabled());
    // The button was enabled before this text was typed, so the note is optional.
    uit::typeText(*two->noteTextView, "新开的店");
    shot("photo-task-step-two.png");
    uit::tap(*two->nextStepButton);
    uit::pump();
    auto* three = step<KQWPhotoStepThreeViewController>(*pager);
    EXPECT_TRUE(three);
    if (three) {
      EXPECT_EQ(pager->stepNumberLabel->text(), "3/3");
    }
    return three;
  }
  std::string camera_;
};

// The pager is named after its task, and the photo types fill their lines
// from edge to edge on every phone: the margin after the last of a line is
// the one before the first.
TEST_F(PhotoTaskTest, TheNamedPagersTypesFillTheirLinesOnEveryWidth) {
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    // Set before the pager is opened, so that its views are made and laid out at this width. It
    // has to live until the end of the loop body, as the frames are read further down.
    apptest::PhoneWidth phone(width, *window_);
    auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
    ASSERT_TRUE(pager);
    EXPECT_EQ(pager->navigationItem()->title(), pager->taskInfo()->name);  // not an empty bar
    EXPECT_FALSE(pager->taskInfo()->name.empty());
    auto* one = step<KQWPhotoStepOneViewController>(*pager);
    ASSERT_TRUE(one);
    ui::CollectionView& grid = *one->typeCollectionView;
    // The item frames read below are current only after a layout pass.
    grid.layoutIfNeeded();
    EXPECT_DOUBLE_EQ(grid.frame().width(), width);
    ASSERT_GE(grid.numberOfItemsInSection(0), 3);
    const ui::Rect first = grid.frameForItemAtIndexPath({0, 0});
    ui::Rect last = first;
    // Walks on until an item's top differs from the first one's, which leaves the last item of the
    // first line in last. With fewer than two on a line it would stay the first item.
    for (long i = 1; i < grid.numberOfItemsInSection(0); ++i) {
      const ui::Rect r = grid.frameForItemAtIndexPath({0, i});
      if (r.origin.y != first.origin.y) break;
      last = r;
    }
    // The right margin must equal the left within one point, which allows for rounding. If the
    // first item starts at x = 10 on a 414-point line, the last has to end between 403 and 405.
    EXPECT_NEAR(width - (last.origin.x + last.width()), first.origin.x, 1.0);
    if (width == 414) shot("photo-task-types-414.png");
    // Back to the root, so that the next width starts with a new pager and none laid out for the
    // old width stays on the stack.
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST_F(PhotoTaskTest, ThreePhotosWithOnePositionAreSavedAsADraft) {
  auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  auto* three = toStepThree(pager);
  ASSERT_TRUE(three);
  EXPECT_EQ(pager->task->typeName, "新店开业");
  // Type, address, detail and note are all present by now; what saving still lacks is a photo.
  EXPECT_FALSE(three->btnSave->isEnabled());
  // The add tile with a 10 m fix: the chooser at once; the shutter adds a photo.
  three->photoContainerCollectionView->userSelectItem({0, 0});
  ASSERT_TRUE(uit::answerSheet("拍照"));
  uit::pump();
  ASSERT_TRUE(three->picker);
  ASSERT_TRUE(three->picker->takePicture());
  uit::pumpUntil([&] { return !pager->task->photos.empty(); });
  ASSERT_EQ(pager->task->photos.size(), 1u);
  EXPECT_TRUE(three->btnSave->isEnabled());
  // Two more photos whose positions never come.
  pager->task->photos.push_back(pager->task->photos[0]);
  pager->task->photos.push_back(pager->task->photos[0]);
  // Positions are matched to photos by index. Three photos with one position leave indexes 1 and 2
  // without their own, so they have to fall back on the position found in step two.
  pager->task->photos_gps.resize(1);
  pager->task->photos_gps[0] = FQGPS::buildQuickWithX_andY_andAccuray(116.5f, 39.5f, 3);
  three->photoContainerCollectionView->reloadData();
  shot("photo-task-step-three.png");
  auto made = three->makeTask();
  // The order of the inputs is fixed: type name, address detail, note, and last a JSON text with
  // one entry for each photo.
  ASSERT_EQ(made->userinputList.size(), 4u);
  EXPECT_EQ(made->userinputList[0]->detail, "新店开业");
  EXPECT_EQ(made->userinputList[1]->detail, "二楼");
  EXPECT_EQ(made->userinputList[2]->detail, "新开的店");
  const Value pairs = pf::parseJson(made->userinputList[3]->detail).value;
  ASSERT_EQ(pairs.count(), 3u);
  // The positions are built from floats, and near 116 neighbouring floats lie about 0.000008
  // apart, so an exact comparison with the double could fail while 1e-4 is ample.
  EXPECT_NEAR(pairs[0]["gps"]["x"].doubleValue(), 116.5, 1e-4);
  EXPECT_NEAR(pairs[1]["gps"]["x"].doubleValue(), 116.41, 1e-4);  // step two's position
  EXPECT_NEAR(pairs[2]["gps"]["y"].doubleValue(), 39.92, 1e-4);
  const size_t before = BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList().size();
  three->onSaveButtonClick();
  uit::pump();
  EXPECT_EQ(BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList().size(), before + 1);
  // Saving also leaves the pager and returns to the root.
  EXPECT_EQ(nav_->topViewController(), root_.get());
}

// Saved, opened again from its list: the steps start as new, and saving
// again adds a second draft beside the first, whose photo stays.
TEST_F(PhotoTaskTest, AReopenedPhotoTaskStartsAnewAndEachSaveAddsADraft) {
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  // A failed ASSERT in here ends the lambda, not the test. The number of drafts asserted after
  // each call stops the test if nothing was saved.
  auto saveOnePhoto = [&](const std::shared_ptr<KQWTaskPhotoStepPageViewController>& pager) {
    auto* three = toStepThree(pager);
    ASSERT_TRUE(three);
    three->photoContainerCollectionView->userSelectItem({0, 0});
    ASSERT_TRUE(uit::answerSheet("拍照"));
    uit::pump();
    ASSERT_TRUE(three->picker && three->picker->takePicture());
    ASSERT_TRUE(uit::pumpUntil([&] { return three->btnSave->isEnabled(); }));
    ASSERT_TRUE(uit::tap(*three->btnSave));
    uit::pump();
    ASSERT_EQ(nav_->topViewController(), root_.get());
  };
  auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  saveOnePhoto(pager);
  auto drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), 1u);
  // Keeps the first draft at hand after the list is read again, so its id and inputs can be
  // compared with what is stored then.
  const auto saved = drafts[0];
  ASSERT_EQ(saved->userinputList.size(), 4u);
  // The photo is kept in the draft as a file path inside the JSON of the fourth input. The draft
  // is usable only while that file exists, which is why the file is checked here and again after
  // the second save.
  const std::string firstPhoto = pf::parseJson(saved->userinputList[3]->detail).value[0]["photo"].stringValue();
  ASSERT_TRUE(std::filesystem::exists(firstPhoto));

  pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  auto* one = step<KQWPhotoStepOneViewController>(*pager);
  ASSERT_TRUE(one);
  // Nothing of the first round may show: no type selected, no photos, an empty type name.
  EXPECT_TRUE(one->typeCollectionView->indexPathsForSelectedItems().empty());
  EXPECT_TRUE(pager->task->photos.empty());
  EXPECT_EQ(pager->task->typeName, "");
  saveOnePhoto(pager);
  drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), 2u);
  EXPECT_NE(drafts[0]->mid, saved->mid);  // newest first
  EXPECT_EQ(drafts[1]->mid, saved->mid);
  EXPECT_EQ(drafts[1]->userinputList[3]->detail, saved->userinputList[3]->detail);
  EXPECT_TRUE(std::filesystem::exists(firstPhoto));
}

TEST_F(PhotoTaskTest, AWeakFixWarnsFirstAndSubmitGoesOnce) {
  auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  auto* three = toStepThree(pager);
  ASSERT_TRUE(three);
  // These two are reached through the class, not through an instance. Setting them by hand takes
  // the place of a tap on the add tile, so that a fix with an exact accuracy can be passed in
  // directly.
  KQWPhotoStepThreeViewController::chooserView() = three->photoContainerCollectionView;
  KQWPhotoStepThreeViewController::photoWanted() = true;
  three->completeLocalGPS(FQGPS::buildQuickWithX_andY_andAccuray(116.41f, 39.92f, 15.0f));
  EXPECT_TRUE(uit::topSheet());  // 15.0 m: the chooser
  EXPECT_FALSE(uit::topAlert());
  // The sheet is closed before the next case, so the one answered later can only come from the
  // warning's continue button.
  uit::answerSheet("取消");
  KQWPhotoStepThreeViewController::photoWanted() = true;
  three->completeLocalGPS(FQGPS::buildQuickWithX_andY_andAccuray(116.41f, 39.92f, 15.1f));
  ASSERT_TRUE(uit::topAlert());  // 15.1 m: the warning first
  // rfind with position 0 tests for a prefix, which leaves the rest of the title free to vary.
  EXPECT_EQ(uit::topAlert()->title.rfind("当前GPS信号较差", 0), 0u);
  ASSERT_TRUE(uit::answerAlert("继续拍照"));
  ASSERT_TRUE(uit::answerSheet("拍照"));
  uit::pump();
  ASSERT_TRUE(three->picker && three->picker->takePicture());
  uit::pumpUntil([&] { return !pager->task->photos.empty(); });
  ASSERT_EQ(pager->task->photos.size(), 1u);
  // Removing the last photo disables save and submit.
  three->photoContainerCollectionView->userSelectItem({0, 0});
  // The same index was the add tile while there were no photos. With one photo, index 0 is that
  // photo and selecting it takes it out.
  EXPECT_TRUE(pager->task->photos.empty());
  EXPECT_FALSE(three->btnSubmit->isEnabled());
  // An 8 × 8 picture needs 8 × 8 × 4 = 256 bytes. It goes straight into the task, past the screen,
  // so submit is called as a method below and not through the button.
  pager->task->photos.push_back(ui::Image::fromRGBA(8, 8, std::vector<uint8_t>(256, 90), false));
  std::vector<int64_t> announced;  // "ADD-SCORE": the points the task earned
  // The vector's address serves as the observer's key, and the block holds the vector by
  // reference. The observer must therefore be removed before the vector goes out of scope.
  pf::NotificationCenter::defaultCenter()->addObserver(&announced, [&](const pf::Notification& n) {
    if (auto v = n.objectAs<Value>()) announced.push_back(v->integerValue());
  }, "ADD-SCORE");
  three->onSubmitButtonClick();
  three->onSubmitButtonClick();  // under way: handed in once
  ASSERT_TRUE(uit::pumpUntil([&] { return !three->isSubmitting(); }, 8000));
  // Leaves time for a second request or a second announcement to turn up before the counts are
  // compared.
  uit::pumpUntil([] { return false; }, 100);
  pf::NotificationCenter::defaultCenter()->removeObserver(&announced);
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size(), 1u);
  auto service = peer().module<fqpeer::ServiceModule>("service");
  ASSERT_FALSE(service->submissions().empty());
  EXPECT_EQ(service->submissions().back()["input_list"].size(), 4u);
  EXPECT_EQ(ui::ProgressDisplay::status(), "提交成功");
  EXPECT_EQ(announced, (std::vector<int64_t>{3}));  // the task's award
}

TEST_F(PhotoTaskTest, TheHelpDecodesTheTaskDescription) {
  auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  // Put into the task info the pager already holds, so the help button has to read the description
  // when pressed, not when the pager was made.
  pager->taskInfo()->extraDesc = "eyJkZXNjIjoi5ouN5LiL6Zeo5bqXIn0=";  // {"desc":"拍下门店"}
  pager->onTaskHelpBarButtonClick();
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "随手拍");
  EXPECT_EQ(uit::topAlert()->message, "拍下门店");
}

// Step two: a focused field's top moves to 16 below the view's top, by at
// most the keyboard's height, and back when the keyboard hides. The note
// starts with its prompt as text, which editing clears; typed text is grey.
TEST_F(PhotoTaskTest, StepTwoMovesTheFocusedFieldUpAndItsNoteStartsWithThePrompt) {
  auto pager = open<KQWTaskPhotoStepPageViewController>(38, 381);
  ASSERT_TRUE(pager);
  auto* one = step<KQWPhotoStepOneViewController>(*pager);
  ASSERT_TRUE(one);
  one->typeCollectionView->userSelectItem({0, 0});
  uit::pump();
  auto* two = step<KQWPhotoStepTwoViewController>(*pager);
  ASSERT_TRUE(two);
  ASSERT_TRUE(uit::pumpUntil([&] { return two->isMapSucc; }));
  EXPECT_EQ(two->noteTextView->text(), "记录你的心情~");
  // An empty placeholder shows that the prompt is real text in the view, which is why the task's
  // note has to be checked separately further down.
  EXPECT_EQ(two->noteTextView->placeholder, "");
  shot("photo-task-step-two-prompt.png");
  const ui::Rect rest = two->view()->frame();
  // Height 0 gives no room to move, 216 is a full keyboard, and 60 makes the keyboard's height the
  // limit for a field that lies lower than 76.
  struct Case {
    double keyboard;
    bool note;
  } cases[] = {{0, false}, {0, true}, {216, false}, {216, true}, {60, true}};
  for (const auto& c : cases) {
    ui::View* field = c.note ? static_cast<ui::View*>(two->noteTextView.get())
                             : static_cast<ui::View*>(two->addressTextField.get());
    SCOPED_TRACE("keyboard " + std::to_string(c.keyboard) + (c.note ? " note" : " address"));
    // A field at y = 200 would move up 184 over a keyboard of 216, but just 60 over one of 60. The
    // inner maximum keeps a field above y = 16 from pushing the view down.
    const double up = std::min(std::max(field->frame().origin.y - 16, 0.0), c.keyboard);
    // The height has to be in place before the tap, because it is the tap that brings the keyboard
    // up.
    apptest::KeyboardHeight height(c.keyboard);
    ASSERT_TRUE(uit::tap(*field));
    uit::pump();
    // With a height of 0 the expected frame is the resting one, so without this check a tap that
    // missed would pass.
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_EQ(two->view()->frame(), ui::Rect(rest.origin.x, -up, rest.width(), rest.height()));
    // Hiding the keyboard brings the view back to 0, so each case starts from the same resting
    // frame.
    two->view()->endEditing(true);
    uit::pump();
    EXPECT_EQ(two->view()->frame().origin.y, 0);
  }
  EXPECT_EQ(two->noteTextView->text(), "");  // the first edit cleared the prompt
  // The prompt was text in the view but never reached the task, so an untouched note is not handed
  // in as the user's words.
  EXPECT_EQ(pager->task->note, "");
  ASSERT_TRUE(uit::typeText(*two->noteTextView, "新开的店"));
  EXPECT_EQ(two->noteTextView->text(), "新开的店");
  EXPECT_EQ(pager->task->note, "新开的店");
  // Takes the darkest value found inside the text view, that is, the typed strokes. Black would
  // come out near 0; the accepted range is 100 to 159.
  const int typed = apptest::darkestInside(*two->noteTextView);
  EXPECT_GE(typed, 100);  // grey, not black
  EXPECT_LT(typed, 160);
  shot("photo-task-step-two-typed.png");
}

}  // namespace
