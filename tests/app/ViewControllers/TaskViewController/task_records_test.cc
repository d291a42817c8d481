// Drafts, history and the detail screens of filled-in tasks, on the peer and
// the sandbox's store.
#include "lists_test_support.h"

#include <sqlite3.h>

#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/core/io_util.h"
#include "tests/app/support/phone_width.h"
#include "app/core/kqw_dao.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "tests/platform/media/make_video.h"
#include "tests/support/silent_wav.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

// Builds a successful submit answer that carries n as its score and replaces one reply. Queue it
// once per expected submission; a request beyond those gets the peer's ordinary answer.
fqpeer::Fault scored(int n) {
  return fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Success","score_result":{"score_num":)" +
                                                    std::to_string(n) + "}}}"))
      .once();
}

// The numbers a notification carries while it lives.
class Numbers {
 public:
  // Listening starts here, so the object has to exist before the action whose notifications it
  // should see. The observer is registered under this address and its closure writes through it,
  // so an instance must stay where it was built. Notifications whose object is not a Value are
  // passed over.
  explicit Numbers(const std::string& name) {
    pf::NotificationCenter::defaultCenter()->addObserver(this, [this](const pf::Notification& n) {
      if (auto v = n.objectAs<Value>()) seen.push_back(v->integerValue());
    }, name);
  }
  // Needed because the closure holds this pointer: a notification posted after the end of the test
  // scope would write into a dead object.
  ~Numbers() { pf::NotificationCenter::defaultCenter()->removeObserver(this); }
  std::vector<int64_t> seen;
};

// Works on drafts as the app does, through the shared task manager. Task descriptions come from
// the peer once and are kept for the test, while drafts() asks the manager again on each call and
// so shows what a screen has just changed.
class RecordsTest : public ListScreenTest {
 protected:
  // Looks a task up by its server id. The first call fetches the list and waits for the answer;
  // later ones search the kept copy. The result is null if the fetch fails or the id is not in the
  // list, and saveDraft dereferences it at once, so ids given there must be ones that the peer
  // lists.
  std::shared_ptr<FQTaskInfo> info(int32_t id) {
    if (infos_.empty()) {
      auto r = std::make_shared<Recorder>();
      BizFacade::sharedBizFacade()->taskManager()->getTaskInfoWithDelegate_andSceneId(r, 31);
      EXPECT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
      if (r->calls.empty()) return nullptr;
      // The cast throws if the recorder was handed something other than a list of task infos,
      // which stops the test here and not at a later lookup.
      infos_ = std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second);
    }
    for (const auto& i : infos_)
      if (i->serverId == id) return i;
    return nullptr;
  }
  // A draft of the task with one remark.
  void saveDraft(int32_t id, const std::string& remark) {
    auto t = FQTask::buildTaskWithTaskId_andUserIputList(
        0, {FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, remark)});
    // The draft is tied to its task by the local mid, not by the server id that the tests use.
    BizFacade::sharedBizFacade()->taskManager()->saveTask_andTaskInfoId(*t, info(id)->mid);
  }
  std::vector<std::shared_ptr<FQTask>> drafts() { return BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList(); }
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

TEST_F(RecordsTest, SubmitAllAnnouncesTheScoresOfTheRun) {
  saveDraft(320, "一");
  saveDraft(321, "二");
  saveDraft(322, "三");
  // Three one-time answers for three drafts. The middle score is 0, to show that a draft without
  // points neither ends the run nor gets an announcement of its own.
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/submit", scored(3));
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/submit", scored(0));
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/submit", scored(5));
  // Set up before the run starts, since a score announced earlier would be missed.
  Numbers announced_("ADD-SCORE");
  auto& announced = announced_.seen;
  auto screen = show(std::make_shared<KQWPendingTaskViewController>());
  EXPECT_EQ(screen->mainTableView->numberOfRowsInSection(0), 3);
  EXPECT_TRUE(screen->submitAllButton->isEnabled());
  auto* row = dynamic_cast<KQWPendingTaskTableViewCell*>(screen->mainTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(row);
  EXPECT_EQ(row->descriptionLabel->text(), "价值5礼券");
  shot("drafts.png");
  uit::tap(*screen->submitAllButton);
  screen->onSubmitAllButtonClick();  // a run is under way: nothing more
  ASSERT_TRUE(uit::pumpUntil([&] { return drafts().empty() && !screen->isSubmitting(); }, 8000));
  // A further wait with a condition that stays false, so that a late extra request or announcement
  // would still be caught by the counts below.
  uit::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit").size(), 3u);
  // One announcement with the total, 3 + 0 + 5 = 8, and not one for each draft.
  EXPECT_EQ(announced, (std::vector<int64_t>{8}));
  EXPECT_EQ(ui::ProgressDisplay::status(), "恭喜您获得8礼券!");
  EXPECT_FALSE(screen->submitAllButton->isEnabled());
}

TEST_F(RecordsTest, AFirstFailureEndsTheRun) {
  saveDraft(323, "一");
  saveDraft(324, "二");
  // Refuses the first application once. A second one would get the peer's ordinary answer, so the
  // count of 1 below shows that the run stopped by itself.
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/apply",
               fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"忙"}})")).once());
  auto screen = show(std::make_shared<KQWPendingTaskViewController>());
  screen->onSubmitAllButtonClick();
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->isSubmitting(); }));
  uit::pumpUntil([] { return false; }, 200);
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size(), 1u);
  // Both drafts stay: the refused one, and the one whose turn did not come.
  EXPECT_EQ(drafts().size(), 2u);
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());  // no score: dismissed
}

TEST_F(RecordsTest, ADraftThatSurvivesItsSubmissionIsNotSentAgain) {
  saveDraft(325, "一");
  saveDraft(326, "二");
  auto screen = show(std::make_shared<KQWPendingTaskViewController>());
  screen->onSubmitAllButtonClick();
  // An answer of state 0 while the first draft is still stored.
  screen->completeWithState_andData(TaskManageStateSuccess, std::any());
  ASSERT_TRUE(uit::pumpUntil([&] { return drafts().empty() && !screen->isSubmitting(); }, 8000));
  uit::pumpUntil([] { return false; }, 200);
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size(), 2u);  // each draft once
}

TEST_F(RecordsTest, DeletingTheLastDraftDisablesSubmitAll) {
  saveDraft(327, "一");
  // Watches from before the screen opens until after it is left, so that the list below covers the
  // whole visit.
  Numbers counts_("refresh-num");
  auto& counts = counts_.seen;
  auto screen = show(std::make_shared<KQWPendingTaskViewController>());
  ASSERT_TRUE(screen->mainTableView->showDeleteConfirmationForRow({0, 0}));
  EXPECT_EQ(screen->mainTableView->cellForRowAtIndexPath({0, 0})->deleteConfirmationButton()->currentTitle(), "删除");
  screen->mainTableView->commitDeleteForRow({0, 0});
  uit::pump();
  EXPECT_TRUE(drafts().empty());
  EXPECT_FALSE(screen->submitAllButton->isEnabled());
  // Called directly because the button is disabled and a tap would not reach the handler; the
  // handler has to cope with an empty list by itself.
  screen->onSubmitAllButtonClick();  // nothing to do
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
  nav_->popViewControllerAnimated(false);
  uit::pump();
  // Over the deletion, the idle submit and the leaving of the screen, one number is posted: 0, the
  // count of drafts left.
  EXPECT_EQ(counts, (std::vector<int64_t>{0}));
}

// A crafted store: a saved draft's answers are rewritten to name files
// outside the program's home, directly and through "..". Handed in from the
// drafts screen, the upload to the peer carries only the draft's own photo
// and clip; deleted from the screen, the draft takes only its own photo with
// it. The files outside stay.
TEST_F(RecordsTest, ACraftedStoreNeitherDeletesNorSendsFilesOutsideTheHome) {
  // A folder beside the program's home, reachable from it through "..".
  const std::string outside = pf::Sandbox::home() + "/../outside-of-home";
  std::filesystem::create_directories(outside);
  const std::string secret = outside + "/secret.png", voice = outside + "/voice.wav";
  // Distinct texts, so that a search through the upload bodies can tell whether either file was
  // sent.
  const std::string secretBytes = "SECRET-BYTES-NOT-TO-LEAVE", voiceBytes = "VOICE-BYTES-NOT-TO-LEAVE";
  ASSERT_TRUE(pf::FileManager::writeAtomically(secret, secretBytes));
  ASSERT_TRUE(pf::FileManager::writeAtomically(voice, voiceBytes));
  const std::string photos = AppFolderHelper::getPhotoCachePath();
  // Starts with the photo cache's own path and then climbs four folders up, to the same picture
  // that secret names. Comparing the beginning of the text would take it for a cached photo; the
  // path has to be resolved before it is judged.
  const std::string climbing = photos + "/../../../../outside-of-home/secret.png";
  // The file's name is part of its content, which lets the upload check below look for this very
  // photo.
  auto ownPhoto = [&](const std::string& name) {
    const std::string path = photos + "/" + name;
    EXPECT_TRUE(pf::FileManager::writeAtomically(path, "OWN-PHOTO-" + name));
    return path;
  };
  const std::string clip = AppFolderHelper::getAudioCachePath() + "/own.wav";
  ASSERT_TRUE(pf::FileManager::writeAtomically(clip, "OWN-CLIP"));
  // A draft of the task with its own photo, whose store is then rewritten:
  // the photo answer also names the outside file, twice, and the clip answer
  // names the outside clip before its own.
  auto craftedDraft = [&](int32_t id, const std::string& photo) {
    // Saves an ordinary draft through the task manager first, so that the rows for the photo and
    // the clip answer exist, and then changes their text in the database file. A failed ASSERT in
    // here leaves the lambda and not the test, which is why the callers check the number of drafts
    // or rows afterwards.
    auto gps = Value::dict({{"x", 116.4}, {"y", 39.9}, {"radius", 5}, {"type", "IOS"}, {"direction", 0}});
    auto t = FQTask::buildTaskWithTaskId_andUserIputList(
        0, {FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, "备注"),
            FQUserInput::buildUserInputWithType_andDetail(
                FQInputKindGPSPhotoUrlList, pf::toPrettyJson(Value::array({Value::dict({{"gps", gps}, {"photo", photo}})}))),
            FQUserInput::buildUserInputWithType_andDetail(FQInputKindAudioUrlList, "[]")});
    BizFacade::sharedBizFacade()->taskManager()->saveTask_andTaskInfoId(*t, info(id)->mid);
    // The order counts: save, reset the data manager, and then open its file by hand. The drafts
    // are read again after the rewrite.
    KQWCDataManager::sharedCDataManager()->resetForTesting();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(KQWCDataManager::storePath().c_str(), &db), SQLITE_OK);
    // Replaces the detail of the one stored answer of this kind. The update selects by kind alone,
    // so the store may hold just one such answer at a time; the second draft is therefore crafted
    // after the first has been handed in.
    auto rewrite = [&](int kind, const Value& detail) {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE \"UserInput\" SET \"detail\" = ? WHERE \"type\" = ?", -1, &st, nullptr),
                SQLITE_OK);
      const std::string text = pf::toPrettyJson(detail);
      // SQLITE_TRANSIENT makes SQLite copy the text during the bind, so the statement does not
      // depend on the lifetime of the local string.
      sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, kind);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      // Exactly one changed row proves that the draft had an answer of this kind and that no other
      // draft was touched.
      EXPECT_EQ(sqlite3_changes(db), 1);
      sqlite3_finalize(st);
    };
    rewrite(FQInputKindGPSPhotoUrlList, Value::array({Value::dict({{"gps", gps}, {"photo", photo}}),
                                                      Value::dict({{"gps", gps}, {"photo", secret}}),
                                                      Value::dict({{"gps", gps}, {"photo", climbing}})}));
    // The outside clip comes first, so that leaving it out must not cost the draft its own clip
    // behind it.
    rewrite(FQInputKindAudioUrlList, Value::array({Value::dict({{"photo", voice}, {"description", ""}}),
                                                   Value::dict({{"photo", clip}, {"description", ""}})}));
    sqlite3_close(db);
  };

  // Handed in: the upload holds the draft's own photo and clip only.
  craftedDraft(328, ownPhoto("sent.png"));
  ASSERT_EQ(drafts().size(), 1u);
  auto screen = show(std::make_shared<KQWPendingTaskViewController>());
  // The counts from before the run mark where the new requests begin; earlier ones are left out of
  // the checks.
  const size_t uploads = peer().requests("RW_HOST", "/app/appFile/upload").size();
  const size_t submits = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit").size();
  screen->onSubmitAllButtonClick();
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->isSubmitting(); }, 8000));
  const auto sentUploads = peer().requests("RW_HOST", "/app/appFile/upload");
  ASSERT_GT(sentUploads.size(), uploads);
  std::string bodies;
  // Joined into one text, since the own files may arrive in one upload or in several.
  for (size_t i = uploads; i < sentUploads.size(); ++i) bodies += sentUploads[i].body;
  EXPECT_NE(bodies.find("OWN-PHOTO-sent.png"), std::string::npos);
  EXPECT_NE(bodies.find("OWN-CLIP"), std::string::npos);
  EXPECT_EQ(bodies.find(secretBytes), std::string::npos);
  EXPECT_EQ(bodies.find(voiceBytes), std::string::npos);
  const auto submitted = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit");
  ASSERT_EQ(submitted.size(), submits + 1);
  // The submitted answer must not even mention the outside folder: dropping the bytes but sending
  // the path would fail here.
  EXPECT_EQ(submitted.back().body.find("outside-of-home"), std::string::npos);
  // The entries that were left out do not hold the draft back; it is handed in and gone.
  EXPECT_TRUE(drafts().empty());
  EXPECT_TRUE(pf::FileManager::fileExists(secret));
  EXPECT_TRUE(pf::FileManager::fileExists(voice));

  // Deleted from the drafts screen: the draft's own photo goes, nothing else.
  const std::string kept = ownPhoto("kept.png");
  craftedDraft(329, kept);
  // The screen is already showing, so its appearance is called by hand to make it load the new
  // draft.
  screen->viewWillAppear(false);
  ASSERT_EQ(screen->mainTableView->numberOfRowsInSection(0), 1);
  ASSERT_TRUE(screen->mainTableView->showDeleteConfirmationForRow({0, 0}));
  screen->mainTableView->commitDeleteForRow({0, 0});
  uit::pump();
  EXPECT_TRUE(drafts().empty());
  // The draft's own photo has to go, which shows that the deletion does clean up files and that
  // the outside ones were spared by choice.
  EXPECT_FALSE(pf::FileManager::fileExists(kept));
  EXPECT_TRUE(pf::FileManager::fileExists(secret));
  EXPECT_TRUE(pf::FileManager::fileExists(voice));
  // The folder lies outside the sandbox's home, so the test takes it away itself.
  std::filesystem::remove_all(outside);
}

// ---- history ----

TEST_F(RecordsTest, HistoryPagesByEight) {
  auto screen = show(std::make_shared<KQWHistoryTaskViewController>());
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->historyTasks.size() == 8; }));
  // Eight tasks and one more row, the one that loads the next page.
  EXPECT_EQ(screen->historyTaskTableView->numberOfRowsInSection(0), 9);
  shot("history.png");
  ASSERT_TRUE(tapLoadMore(*screen->historyTaskTableView));
  // The second tap falls into the running request. Without a guard it would ask for the same
  // offset again and the list would hold tasks twice.
  ASSERT_TRUE(tapLoadMore(*screen->historyTaskTableView));  // under way: asked once
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->historyTasks.size() == 15; }));
  uit::pumpUntil([] { return false; }, 150);
  auto pages = listQueries("Task");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0]["offset"], "0");
  EXPECT_EQ(pages[0]["limit"], "8");
  // The next offset is the number of tasks already held.
  EXPECT_EQ(pages[1]["offset"], "8");
  // Seven tasks are fewer than the limit of 8, which marks the end. The loading row then goes, so
  // the 15 rows below are 8 + 7 tasks and nothing else.
  EXPECT_TRUE(screen->isEnd);  // a page of 7
  EXPECT_EQ(screen->historyTaskTableView->numberOfRowsInSection(0), 15);
  // Rows: statuses 0, 1, 2, 5 and each award kind.
  struct Row {
    const char *reward, *status, *icon;
  } rows[] = {{"价值12礼券", "待审核", "alarm"}, {"价值:一张电影票", "已通过", "accept"}, {"价值0礼券", "未通过", "deny"},
              {"价值0礼券", "", nullptr}};
  // Cells are built and rendered on their own here, so the check does not depend on which rows the
  // table has on screen. The fourth status has neither text nor icon.
  for (size_t i = 0; i < 4; ++i) {
    KQWHistoryTableViewCell cell;
    cell.render(screen->historyTasks[i]);
    EXPECT_EQ(cell.rewardLabel->text(), rows[i].reward) << i;
    EXPECT_EQ(cell.statusLabel->text(), rows[i].status) << i;
    EXPECT_EQ(cell.statusIcon->image(), rows[i].icon ? KQWResourceImage(rows[i].icon) : nullptr) << i;
    EXPECT_EQ(cell.dateTimeLabel->text().size(), 16u);  // yyyy-MM-dd HH:mm
  }
  // A row opens the read-only detail: no submit, the https picture loads,
  // a server path outside the caches is not read. The first row is
  // scrolled back into view from under the bar (the screen may be short).
  screen->historyTaskTableView->scrollToRowAtIndexPath_atScrollPosition_animated(
      {0, 0}, ui::TableViewScrollPosition::middle, false);
  uit::tapRow(*screen->historyTaskTableView, {0, 0});
  uit::pump();
  auto detail = std::dynamic_pointer_cast<KQWTaskStepDetailViewController>(nav_->viewControllers().back());
  ASSERT_TRUE(detail);
  // A read-only detail has no submit button, so a task from the history cannot be handed in again
  // from here.
  EXPECT_FALSE(detail->navigationItem()->rightBarButtonItem());
  ASSERT_EQ(detail->photos.size(), 2u);
  EXPECT_EQ(detail->address, "北京 东城");
  auto* first = dynamic_cast<KQWTaskDetailCollectionViewCell*>(detail->photoCollectionView->cellForItemAtIndexPath({0, 0}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->photoImageView->imageUrl(), "https://127.0.0.1:9/p0.png");
  auto* second = dynamic_cast<KQWTaskDetailCollectionViewCell*>(detail->photoCollectionView->cellForItemAtIndexPath({0, 1}));
  ASSERT_TRUE(second);
  // The picture is left out, but the cell stays and still carries its address.
  EXPECT_FALSE(second->photoImageView->image());
  EXPECT_EQ(second->addressLabel->text(), "北京 东城");
  shot("history-detail.png");
}

// A detail's grid of pictures is two columns of 140 points, 13 points from
// either edge of the screen, on the 320-point phone and on a wider one; it
// is as wide as its view and scrolls only downwards.
TEST_F(RecordsTest, TheDetailsGridSpansTheScreen) {
  for (const double width : {320.0, 375.0}) {
    SCOPED_TRACE(width);
    // Created inside the loop, so the phone size is set up anew for each width before the detail
    // is built.
    apptest::PhoneWidth phone(width, *window_, width == 320 ? 568 : 667);
    auto detail = std::make_shared<KQWTaskStepDetailViewController>();
    // Set before the task and before the screen is shown, so the detail is already read-only when
    // its view is built.
    detail->setReadonly(true);
    detail->setTask(FQTask::buildTaskWithTaskId_andUserIputList(
        0, {FQUserInput::buildUserInputWithType_andDetail(FQInputKindGPSPhotoUrlList,
                                                          R"([{"photo":"a.png"},{"photo":"b.png"},{"photo":"c.png"}])")}));
    show(detail);
    uit::pump();
    ui::CollectionView& grid = *detail->photoCollectionView;
    ASSERT_EQ(grid.numberOfItemsInSection(0), 3);
    EXPECT_EQ(grid.frame().width(), width);
    // Content as wide as the grid leaves nothing to scroll sideways.
    EXPECT_EQ(grid.contentSize().width, width);
    EXPECT_EQ(grid.frameForItemAtIndexPath({0, 0}), ui::Rect(13, 10, 140, 186));
    // The second column is placed from the right edge: x is 167 at a width of 320 and 222 at 375.
    // The first one ends at 153, so the extra width goes into the gap, which grows from 14 to 69
    // points.
    EXPECT_EQ(grid.frameForItemAtIndexPath({0, 1}), ui::Rect(width - 13 - 140, 10, 140, 186));
    EXPECT_EQ(grid.frameForItemAtIndexPath({0, 2}).origin.x, 13);  // the next row
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST(MediaPaths, UrlsAndCachePaths) {
  EXPECT_TRUE(KQWIsPictureUrl("http://a/b.png"));
  EXPECT_TRUE(KQWIsPictureUrl("https://a/b.png"));
  // The scheme alone is not enough; something has to follow it in the form of a web address.
  EXPECT_FALSE(KQWIsPictureUrl("https:"));
  EXPECT_FALSE(KQWIsPictureUrl("a.png"));
  const std::string photos = AppFolderHelper::getPhotoCachePath();
  EXPECT_TRUE(KQWIsCachedMediaPath(photos + "/x.png"));
  EXPECT_TRUE(KQWIsCachedMediaPath(AppFolderHelper::getVideoCachePath() + "/x.mov"));
  EXPECT_TRUE(KQWIsCachedMediaPath(AppFolderHelper::getAudioCachePath() + "/x.wav"));
  // This path begins with the cache folder but leaves it through "..", so it is refused although
  // its beginning matches.
  EXPECT_FALSE(KQWIsCachedMediaPath(photos + "/../../x.png"));
  // The folder itself is not a media file. Accepting it would let an answer name the whole cache
  // where one file is meant.
  EXPECT_FALSE(KQWIsCachedMediaPath(photos));
  EXPECT_FALSE(KQWIsCachedMediaPath("/etc/passwd"));
  EXPECT_FALSE(KQWIsCachedMediaPath("abc"));
}

// ---- details ----

TEST_F(RecordsTest, StepDetailShowsPhotosAndVideosAndAnnouncesTheScore) {
  // The photos are 8 pixels wide and the clip's frames 64, so the width checked further down tells
  // which of them a cell shows.
  auto photo = ui::Image::fromRGBA(8, 8, std::vector<uint8_t>(8 * 8 * 4, 200), false);
  FQMediaItem a, b;
  a.photo = photo;
  a.gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4f, 39.9f, 5);
  b = a;
  const std::string video = AppFolderHelper::getVideoCachePath() + "/detail.mov";
  test_media::VideoSpec spec;
  spec.codec = "mjpeg";
  ASSERT_TRUE(test_media::makeVideo(video, spec));
  auto list = FQUserInput::buildGPSPhotoUrlListWithArray({a, b});
  ASSERT_TRUE(list);
  auto videos = FQUserInput::buildUserInputWithType_andDetail(
      FQInputKindVideoUrlList, pf::toJson(Value::array({Value::dict({{"photo", video}, {"path", video}})})));
  // Not valid JSON, on purpose: an answer that cannot be parsed must add no cells and must leave
  // the others alone.
  auto broken = FQUserInput::buildUserInputWithType_andDetail(FQInputKindAttachmentUrlList, "[not json");
  auto address = FQUserInput::buildUserInputWithType_andDetail(FQInputKindAddress, "北京 东城 二楼");
  auto task = FQTask::buildTaskWithTaskId_andUserIputList(0, std::vector<std::shared_ptr<FQUserInput>>{list, videos, broken, address});
  task->taskInfo = info(328);
  BizFacade::sharedBizFacade()->taskManager()->saveTask_andTaskInfoId(*task, task->taskInfo->mid);
  // Shown from the store and not from the object built above, so the answers pass through saving
  // and loading on their way to the screen.
  auto draft = drafts().front();
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(draft, false));
  ASSERT_TRUE(detail);
  show(detail);
  // Two photos and one video; the broken attachment list and the address give no cells.
  EXPECT_EQ(detail->photoCollectionView->numberOfItemsInSection(0), 3);
  auto* movie = dynamic_cast<KQWTaskDetailCollectionViewCell*>(detail->photoCollectionView->cellForItemAtIndexPath({0, 2}));
  ASSERT_TRUE(movie);
  ASSERT_TRUE(movie->photoImageView->image());  // the first frame
  EXPECT_EQ(movie->photoImageView->image()->pixelWidth(), 64);
  // The detail was built as not read-only, and so offers the submit button that the history detail
  // lacks.
  ASSERT_TRUE(detail->navigationItem()->rightBarButtonItem());
  shot("step-detail.png");
  // A draft of one remark is handed in from its detail.
  nav_->popViewControllerAnimated(false);
  // The first draft has to go, because the next lines take the front of the list and expect the
  // remark there.
  BizFacade::sharedBizFacade()->taskManager()->delTask(draft->mid);
  saveDraft(329, "备注");
  detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(drafts().front(), false));
  ASSERT_TRUE(detail);
  show(detail);
  EXPECT_EQ(detail->photoCollectionView->numberOfItemsInSection(0), 0);
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/submit", scored(5));
  Numbers announced_("ADD-SCORE");
  auto& announced = announced_.seen;
  detail->onSubmitBarButtonClick();
  detail->onSubmitBarButtonClick();  // under way: handed in once
  ASSERT_TRUE(uit::pumpUntil([&] { return !detail->isSubmitting(); }, 8000));
  uit::pumpUntil([] { return false; }, 100);
  // Two clicks lead to one application, and below to one announcement of 5 rather than two.
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size(), 1u);
  EXPECT_EQ(announced, (std::vector<int64_t>{5}));
  EXPECT_EQ(ui::ProgressDisplay::status(), "恭喜您获得5礼券!");
  // A successful hand-in leaves the detail and returns to the root screen.
  EXPECT_EQ(nav_->topViewController(), root_.get());
}

// Each entry shows its "photo" only: entries that carry their file under
// another key show no picture, and the introduction label stays hidden.
TEST_F(RecordsTest, StepDetailReadsThePhotoOfEachEntry) {
  const std::string cached = AppFolderHelper::getVideoCachePath() + "/kept.mov";
  test_media::VideoSpec spec;
  spec.codec = "mjpeg";
  ASSERT_TRUE(test_media::makeVideo(cached, spec));
  auto videos = FQUserInput::buildUserInputWithType_andDetail(
      FQInputKindVideoUrlList,
      pf::toJson(Value::array({Value::dict({{"video", "https://127.0.0.1:9/files/v0.mov"}}),
                               Value::dict({{"photo", cached}})})));
  auto files = FQUserInput::buildUserInputWithType_andDetail(
      FQInputKindAttachmentUrlList,
      pf::toJson(Value::array({Value::dict({{"audio", "https://127.0.0.1:9/files/a0.wav"}, {"file", "a0.wav"}})})));
  auto task = FQTask::buildTaskWithTaskId_andUserIputList(0, std::vector<std::shared_ptr<FQUserInput>>{videos, files});
  task->taskInfo = info(328);
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(task, true));
  ASSERT_TRUE(detail);
  show(detail);
  // Two videos and one attachment: an entry without a "photo" still takes up a cell, so the cells
  // stay in step with the entries.
  ASSERT_EQ(detail->photoCollectionView->numberOfItemsInSection(0), 3);
  auto cell = [&](long i) {
    return dynamic_cast<KQWTaskDetailCollectionViewCell*>(detail->photoCollectionView->cellForItemAtIndexPath({0, i}));
  };
  ASSERT_TRUE(cell(0) && cell(1) && cell(2));
  EXPECT_FALSE(cell(0)->photoImageView->image());
  // An empty address shows that nothing was even requested for this cell, beyond the picture being
  // absent.
  EXPECT_EQ(cell(0)->photoImageView->imageUrl(), "");
  ASSERT_TRUE(cell(1)->photoImageView->image());
  EXPECT_EQ(cell(1)->photoImageView->image()->pixelWidth(), 64);  // the video's first frame
  EXPECT_FALSE(cell(2)->photoImageView->image());
  for (long i : {0, 1, 2}) EXPECT_TRUE(cell(i)->introductionLabel->isHidden()) << i;
  shot("step-detail-media.png");
}

// The step detail's picture kinds are the located photos, files, videos and
// shot pictures: chosen photos and clips show no cell.
TEST_F(RecordsTest, StepDetailShowsItsPictureKindsOnly) {
  auto located = FQUserInput::buildUserInputWithType_andDetail(
      FQInputKindGPSPhotoUrlList, R"([{"photo":"https://127.0.0.1:9/files/1.png"},{"photo":"https://127.0.0.1:9/files/2.png"}])");
  auto shot1 = FQUserInput::buildUserInputWithType_andDetail(FQInputKindShootUploadUrlList,
                                                            R"([{"photo":"https://127.0.0.1:9/files/4.png"}])");
  auto chosen = FQUserInput::buildUserInputWithType_andDetail(FQInputKindPhotoUrlList,
                                                             R"([{"photo":"https://127.0.0.1:9/files/3.png"}])");
  auto clips = FQUserInput::buildUserInputWithType_andDetail(FQInputKindAudioUrlList,
                                                            R"([{"photo":"https://127.0.0.1:9/files/a.wav"}])");
  auto task =
      FQTask::buildTaskWithTaskId_andUserIputList(0, std::vector<std::shared_ptr<FQUserInput>>{located, chosen, clips, shot1});
  task->taskInfo = info(328);
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(task, true));
  ASSERT_TRUE(detail);
  show(detail);
  // Two located photos and one shot picture.
  ASSERT_EQ(detail->photoCollectionView->numberOfItemsInSection(0), 3);
  // The shot picture follows the located ones directly: the skipped kinds leave no gaps in photos.
  EXPECT_EQ(FQRead::textOf(detail->photos[2]["photo"]), "https://127.0.0.1:9/files/4.png");
}

// A draft of many photos: the grid fills the laid-out screen, so its last row
// scrolls fully into view above the window's bottom.
TEST_F(RecordsTest, ADraftOfManyPhotosScrollsToItsLastRow) {
  // In two columns nine photos make five rows, with a single photo in the last one.
  std::vector<FQMediaItem> shots(9);
  for (auto& p : shots) {
    p.photo = ui::Image::fromRGBA(8, 8, std::vector<uint8_t>(8 * 8 * 4, 120), false);
    p.gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4f, 39.9f, 5);
  }
  auto photos = FQUserInput::buildGPSPhotoUrlListWithArray(shots);
  ASSERT_TRUE(photos);
  auto task = FQTask::buildTaskWithTaskId_andUserIputList(0, std::vector<std::shared_ptr<FQUserInput>>{photos});
  task->taskInfo = info(328);
  BizFacade::sharedBizFacade()->taskManager()->saveTask_andTaskInfoId(*task, task->taskInfo->mid);
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(drafts().front(), false));
  ASSERT_TRUE(detail);
  show(detail);
  ui::CollectionView& grid = *detail->photoCollectionView;
  ASSERT_EQ(grid.numberOfItemsInSection(0), 9);
  // The grid takes its size from the laid-out view. A grid taller than the view would reach below
  // the window, and its last row could not be scrolled into sight.
  EXPECT_EQ(grid.frame(), detail->view()->bounds());
  const ui::Rect window = window_->bounds();
  const ui::Rect shown = grid.convertRect_toView(grid.bounds(), nullptr);
  EXPECT_LE(shown.maxY(), window.maxY());
  // Scrolled to its end: the last cell lies inside the grid's part of the
  // window.
  grid.setContentOffset({0, std::max(0.0, grid.contentSize().height - grid.bounds().height())});
  uit::pump();
  // Asked for after the scroll and the pump, since the last row's cell need not exist while it is
  // out of sight.
  auto* last = grid.cellForItemAtIndexPath({0, 8});
  ASSERT_TRUE(last);
  const ui::Rect r = last->convertRect_toView(last->bounds(), nullptr);
  const ui::Rect visible = grid.convertRect_toView(grid.bounds(), nullptr);
  EXPECT_GE(r.minY(), visible.minY());
  // Checks against the nearer of the two lower edges, so a grid that reached below the window
  // could not pass.
  EXPECT_LE(r.maxY(), std::min(visible.maxY(), window.maxY()));
  shot("draft-many-media-end.png");
  auto* photo = dynamic_cast<KQWTaskDetailCollectionViewCell*>(last);
  ASSERT_TRUE(photo);
  EXPECT_TRUE(photo->photoImageView->image());
  EXPECT_TRUE(photo->introductionLabel->isHidden());
}

// A draft whose application the service refuses hands nothing in (no upload,
// no submit of a task never applied for). One the user has done enough of
// (code 1) can never be handed in and leaves the drafts; one whose places
// are taken now (code 2) stays for a later try.
TEST_F(RecordsTest, ARefusedApplicationHandsInNothingAndADoneTaskLeavesTheDrafts) {
  // The two ids are tasks whose application the peer refuses, 312 with the final answer and 313
  // with the one that may change.
  struct Case {
    int32_t id;
    bool kept;
  } cases[] = {{312, false}, {313, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Starts each round without drafts, because the draft is taken from the front of the list and
    // counted below; 313 leaves its draft behind.
    for (const auto& d : drafts()) BizFacade::sharedBizFacade()->taskManager()->delTask(d->mid);
    saveDraft(c.id, "备注");
    ASSERT_EQ(drafts().size(), 1u);
    auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
        KQWTaskBaseDetailViewController::buildView_andReadonly(drafts().front(), false));
    ASSERT_TRUE(detail);
    show(detail);
    // Cleared after the draft is made and shown, so the request counts cover the submission alone.
    peer().clearRecords();
    detail->onSubmitBarButtonClick();
    ASSERT_TRUE(uit::pumpUntil([&] { return !detail->isSubmitting(); }, 8000));
    // The user reads the same text in both cases; the difference lies in whether the draft is
    // still there.
    EXPECT_EQ(ui::ProgressDisplay::status(), "提交失败");
    EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size(), 1u);
    EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit").empty());
    EXPECT_TRUE(peer().requests("RW_HOST", "/app/appFile/upload").empty());
    EXPECT_EQ(drafts().size(), c.kept ? 1u : 0u);
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

// A photo task's draft handed in from its detail: "提交成功", and the points
// it earned are announced to the user's figures.
TEST_F(RecordsTest, PhotoDetailAnnouncesThePointsItsTaskEarned) {
  // A copy, so that the new category does not change the shared entry that info() hands out.
  auto photoInfo = std::make_shared<FQTaskInfo>(*info(328));
  // The category decides which detail buildView_andReadonly makes: this one gives the photo detail
  // that is checked below.
  photoInfo->category = "IOS_DISCOVERY";
  FQMediaItem a;
  a.photo = ui::Image::fromRGBA(8, 8, std::vector<uint8_t>(8 * 8 * 4, 90), false);
  a.gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4f, 39.9f, 5);
  auto task = FQTask::buildTaskWithTaskId_andUserIputList(
      0, std::vector<std::shared_ptr<FQUserInput>>{FQUserInput::buildGPSPhotoUrlListWithArray({a})});
  task->taskInfo = photoInfo;
  // The task goes to the detail directly, without having been saved as a draft before.
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(task, false));
  ASSERT_TRUE(std::dynamic_pointer_cast<KQWTaskPhotoDetailViewController>(detail));
  show(detail);
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/submit", scored(5));
  Numbers announced("ADD-SCORE");
  detail->onSubmitBarButtonClick();
  ASSERT_TRUE(uit::pumpUntil([&] { return !detail->isSubmitting(); }, 8000));
  // The step detail names the points in its status text; this one does not, so the announcement is
  // where the 5 shows.
  EXPECT_EQ(ui::ProgressDisplay::status(), "提交成功");
  EXPECT_EQ(announced.seen, (std::vector<int64_t>{5}));
}

TEST_F(RecordsTest, PhotoDetailTakesTheLastPhotoListOnly) {
  auto photoTask = std::make_shared<FQTask>();
  photoTask->taskInfo = std::make_shared<FQTaskInfo>();
  photoTask->taskInfo->category = "IOS_DISCOVERY";
  photoTask->taskInfo->name = "随手拍";
  auto first = FQUserInput::buildUserInputWithType_andDetail(
      FQInputKindGPSPhotoUrlList, R"([{"photo":"https://a/1.png"},{"photo":"https://a/2.png"}])");
  auto last = FQUserInput::buildUserInputWithType_andDetail(FQInputKindGPSPhotoUrlList, R"([{"photo":"http://a/3.png"}])");
  auto video = FQUserInput::buildUserInputWithType_andDetail(FQInputKindVideoUrlList, R"([{"photo":"https://a/4.mov"}])");
  // The video stands behind the second photo list, so taking simply the last answer of the task
  // would give the wrong one.
  photoTask->userinputList = {first, last, video};
  auto detail = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(
      KQWTaskBaseDetailViewController::buildView_andReadonly(photoTask, true));
  ASSERT_TRUE(std::dynamic_pointer_cast<KQWTaskPhotoDetailViewController>(detail));
  show(detail);
  // The second photo list replaces the first and is not added to it: one entry, where adding up
  // would give three.
  ASSERT_EQ(detail->photos.size(), 1u);
  EXPECT_EQ(FQRead::textOf(detail->photos[0]["photo"]), "http://a/3.png");
  EXPECT_FALSE(detail->navigationItem()->rightBarButtonItem());
  // The title is the task's own name.
  EXPECT_EQ(detail->navigationItem()->title(), "随手拍");
}

}  // namespace
