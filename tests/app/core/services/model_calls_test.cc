// The calls on the service models: request parameters and defaults, states,
// and the submission of a stored draft end to end (store and media folder).
#include <gtest/gtest.h>

#include "app/core/fq_models.h"
#include "app/core/io_util.h"
#include "app/core/kqw_dao.h"
#include "app/core/managers.h"
#include "app/core/qw_parser_calls.h"
#include "app/core/services/file_upload_manager.h"
#include "app/core/services/web_service_calls.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "tests/app/core/services/services_fixture.h"

using platform::foundation::FileManager;
using platform::foundation::Value;

namespace fqtest {
namespace {

// Runs the calls of the task, user and upload managers against the loopback server and checks both
// ends: the request that went out and the answer the delegate received. Simple calls go through
// the call helper, which scripts a reply, starts the call, waits on the main run loop and hands
// back the recorded request, leaving the answer in recorder_. The draft tests script apply, upload
// and submit themselves and also look into the local store and the media folders. This constant is
// the helper's default reply, a successful list with one entry.
constexpr const char* kList = R"({"result":{"result":"Success","list":[{"id":3,"name":"a"}]}})";

class ModelCallsTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // The source of the user_id=5 that the requests below are expected to carry.
    FQUser::currentUser()->serverId = 5;
  }
  // Tests that do not use call() pass this first recorder as their delegate; call() puts a new one
  // in its place.
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  // Makes one call and returns its request. The fresh recorder and the cleared request list let a
  // test use this several times and still find its own answer at calls[0]. Replacing the recorder
  // also means that pointers any_cast took from the previous answer must not be used after the
  // next call.
  RecordedRequest call(const std::string& path, const std::function<void(std::shared_ptr<TaskManageDelegate>)>& f,
                       const std::string& reply = kList) {
    recorder_ = std::make_shared<Recorder>();
    server().clearRequests();
    server().on(path, Reply::json(reply));
    f(recorder_);
    EXPECT_TRUE(waitFor(*recorder_)) << path;
    // Runs what is still queued, so that a second, unwanted answer would be there for the count
    // below to catch.
    settle();
    EXPECT_EQ(recorder_->calls.size(), 1u);
    return server().lastRequest(path);
  }
};

TEST_F(ModelCallsTest, TaskListQueries) {
  auto tm = TaskManager::sharedTaskManager();
  // Scene 0 stands for no scene: task_scene_id is left out of the query. For the geo call it also
  // changes the action, GeoTaskInfo for scene 0 and TaskInfo for scene 2.
  struct Case {
    const char* what;
    std::function<void(std::shared_ptr<TaskManageDelegate>)> f;
    std::string query;  // without the default parameters
  } cases[] = {
      {"scene 0", [&](auto d) { tm->getTaskInfoWithDelegate_andSceneId(d, 0); }, "action=TaskInfo"},
      {"scene 3 paged", [&](auto d) { tm->getTaskInfoWithDelegate_andSceneId_andOffset_andLimit(d, 3, 20, 10); },
       "action=TaskInfo&task_scene_id=3&offset=20&limit=10"},
      {"geo scene 0",
       [&](auto d) { tm->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(d, 0, 116.5f, 39.25f, 0, 10); },
       "action=GeoTaskInfo&x=116.5&y=39.25&offset=0&limit=10"},
      {"geo scene 2",
       [&](auto d) { tm->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(d, 2, 116.5f, 39.25f, 0, 10); },
       "action=TaskInfo&task_scene_id=2&x=116.5&y=39.25&offset=0&limit=10"},
      // x and y go as boxed floats: 7 significant digits, not the double's.
      {"geo float digits",
       [&](auto d) { tm->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(d, 0, 116.404f, 39.915f, 0, 10); },
       "action=GeoTaskInfo&x=116.404&y=39.915&offset=0&limit=10"},
      {"scenes", [&](auto d) {
         // Only the paging values are taken over: "other" is dropped, and offset goes before limit
         // whatever the order given here.
         tm->getTaskSceneList_andData(d, Value::dict({{"limit", 10}, {"other", 1}, {"offset", 0}}));
       },
       "action=TaskScene&offset=0&limit=10"},
      {"scenes without paging", [&](auto d) { tm->getTaskSceneList_andData(d, Value::dictionary()); },
       "action=TaskScene"},
      {"history", [&](auto d) { tm->getHistoryTaskListWithDelegate_andOffset_andLimit(d, 0, 5); },
       "action=Task&order=-complete_time&offset=0&limit=5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto request = call("/app/appTaskV2/querylist", c.f);
    EXPECT_EQ(request.method, "GET");
    // Default parameters follow the call's own and begin with app_id, so the cut leaves just the
    // part that this call built, compared in exact order.
    EXPECT_EQ(request.query.substr(0, request.query.find("&app_id=")), c.query);
    EXPECT_EQ(request.queryParam("app_id"), "1000");
    EXPECT_EQ(recorder_->calls[0].state, 0);
  }
  // The pointer form of any_cast gives null on another type instead of throwing, so it can test
  // which type the answer holds.
  auto infos = std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(&recorder_->calls[0].data);
  EXPECT_EQ(infos, nullptr);  // the last case was the history: tasks
  // The same kList reply becomes FQTask objects here, so the type of the list follows from the
  // call and not from the reply.
  auto tasks = std::any_cast<std::vector<std::shared_ptr<FQTask>>>(&recorder_->calls[0].data);
  ASSERT_NE(tasks, nullptr);
  EXPECT_EQ(tasks->size(), 1u);
}

TEST_F(ModelCallsTest, UserCallsWithoutDefaultParameters) {
  auto um = UserManager::sharedUserManager();
  // The state depends on the call too: a success is 9 for the bound phone and 12 for the share
  // link, but 0 for the score calls.
  struct Case {
    const char* path;
    std::function<void(std::shared_ptr<TaskManageDelegate>)> f;
    std::string query;
    int32_t state;
  } cases[] = {
      {"/app/appUserScore/project/list", [&](auto d) { um->getScoreByTask(d); }, "user_id=5", 0},
      {"/app/appUserScore/project", [&](auto d) { um->getScoreDetailByTask_andTaskInfoId(d, 8); },
       "detail=8&user_id=5", 0},
      {"/app/appUserScore/month/list", [&](auto d) { um->getScoreByMonth(d); }, "user_id=5", 0},
      {"/app/appUserScore/month", [&](auto d) { um->getScoreDetailByMonth_andMonth(d, "2024-01"); },
       "detail=2024-01&user_id=5", 0},
      {"/app/appUserPhone/Binded", [&](auto d) { um->getUserBindPhoneInfo(d); }, "user_id=5", 9},
      {"/app/appCrowdSpread/getShareLink", [&](auto d) { um->getShareInfo(d); }, "user_id=5", 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto request = call(c.path, c.f);
    EXPECT_EQ(request.query, c.query);  // no app_id, version_code, wendrel_uid
    EXPECT_EQ(recorder_->calls[0].state, c.state);
  }

  // A parent id of 0 is sent as the word null, while 9 in the second call goes out as a number.
  // Both ids travel in the form body and the query stays empty.
  auto request = call("/app/appUserLevel/add",
                      [&](auto d) { um->bindUserRelationWithDelegate_andUserId_andParentId(d, 5, 0); },
                      R"({"result":{"result":"Success","title":"t"}})");
  EXPECT_EQ(request.body, "user_id=5&parent_user_id=null");
  EXPECT_EQ(request.query, "");
  EXPECT_NE(std::any_cast<std::shared_ptr<FQRelation>>(&recorder_->calls[0].data), nullptr);
  request = call("/app/appUserLevel/add",
                 [&](auto d) { um->bindUserRelationWithDelegate_andUserId_andParentId(d, 5, 9); });
  EXPECT_EQ(request.body, "user_id=5&parent_user_id=9");
}

TEST_F(ModelCallsTest, UserScoreAndRankWithDefaultParameters) {
  auto um = UserManager::sharedUserManager();
  auto request = call("/app/appService/getCurrentScore", [&](auto d) { um->getUserInfoWithDelegate(d); },
                      R"({"result":{"result":"Success","id":5,"user_name":"小李","score":88}})");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.queryParam("app_id"), "1000");
  ASSERT_EQ(recorder_->calls[0].state, 0);
  auto user = std::any_cast<std::shared_ptr<FQUser>>(&recorder_->calls[0].data);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ((*user)->score, 88);
  // The reply reaches the shared current user as well as the delegate: its name now comes from
  // this answer.
  EXPECT_EQ(FQUser::currentUser()->name, "小李");
  EXPECT_GT(FQUser::currentUser()->mid, 0);  // stored locally

  // The reply mixes paging values, an unknown member and entries of which the second has no
  // user_name, to show what is kept of each.
  request = call("/app/appRank/listV2", [&](auto d) { um->getUserRank(d); },
                 R"({"result":{"result":"Success","rank":4,"total_page":2,"other":1,)"
                 R"("list":[{"rank":1,"user_id":9,"user_name":"a"},{"rank":2,"user_id":8}]}})");
  EXPECT_EQ(request.queryParam("version_code"), "27");
  ASSERT_EQ(recorder_->calls[0].state, 0);
  auto rank = std::any_cast<QWRankList>(&recorder_->calls[0].data);
  ASSERT_NE(rank, nullptr);
  ASSERT_EQ(rank->list.size(), 2u);
  // The user_id of a rank entry ends up as the server id of the user object inside it.
  EXPECT_EQ(rank->list[0]->user->serverId, 9);
  // Only rank and total_page are passed on beside the list; "other" and the result word are left
  // out.
  EXPECT_EQ(rank->extra.keys(), (std::vector<std::string>{"rank", "total_page"}));
}

TEST_F(ModelCallsTest, VotesChannelAndStatus) {
  auto tm = TaskManager::sharedTaskManager();
  auto request = call("/app/appVoteUserChoice", [&](auto d) { tm->getVoteAdd_andChoiceId(d, 4); },
                      R"({"result":{"result":"Success"}})");
  EXPECT_EQ(formValue(request.body, "user_id"), "5");
  EXPECT_EQ(formValue(request.body, "choice_id"), "4");
  // A vote is reported as state 6 with an empty any, so a delegate must not expect data with it.
  EXPECT_EQ(recorder_->calls[0].state, 6);
  EXPECT_FALSE(recorder_->calls[0].data.has_value());

  // The task info id goes out under the plain name id, together with the current user.
  request = call("/app/appVote/detail", [&](auto d) { tm->getVoteList_andTaskInfoId(d, 12); });
  EXPECT_EQ(request.queryParam("id"), "12");
  EXPECT_EQ(request.queryParam("user_id"), "5");
  EXPECT_NE(std::any_cast<QWVoteList>(&recorder_->calls[0].data), nullptr);

  request = call("/app/appTaskV2/verify", [&](auto d) { tm->getTaskInfoStatus_withId(d, 12); },
                 R"({"result":{"result":"Success","ok":true}})");
  EXPECT_EQ(request.queryParam("task_info_id"), "12");
  // State 11 hands over the result as a plain Value, not a model object, which is why value() can
  // read it.
  EXPECT_EQ(recorder_->calls[0].state, 11);
  EXPECT_TRUE(recorder_->value()["ok"].boolValue());

  request = call("/app/appTaskV2/queryDetail", [&](auto d) { tm->getChannelTask(d); },
                 R"({"result":{"result":"Success","id":77}})");
  // The channel call takes no arguments from its caller; the category is fixed in the request.
  EXPECT_EQ(request.query.substr(0, request.query.find("&app_id=")), "action=TaskInfo&category=IOS_CHANNEL");
  EXPECT_EQ(recorder_->calls[0].state, 3);
  auto info = std::any_cast<std::shared_ptr<FQTaskInfo>>(&recorder_->calls[0].data);
  ASSERT_NE(info, nullptr);

  // A failed reply is 1 with nothing.
  request = call("/app/appCrowdSpread/detail", [&](auto d) { tm->getChannelDetail_andTaskInfoId(d, 3); },
                 R"({"errMsg":"x"})");
  EXPECT_EQ(request.queryParam("task_info_id"), "3");
  // The reply is readable JSON but has no result, and that is enough to count as a failure.
  EXPECT_EQ(recorder_->calls[0].state, 1);
  EXPECT_FALSE(recorder_->calls[0].data.has_value());
}

// A draft stored in the local store goes through apply, upload and submit;
// afterwards the draft is gone from the store and its media from the photo
// and video folders.
TEST_F(ModelCallsTest, StoredDraftSubmittedEndToEnd) {
  // The task id comes as text here, while the failing test below sends a number. It must end up as
  // the number 555 in the task.
  server().on("/app/appTaskV2/apply", Reply::json(R"({"result":{"result":"Success","task_id":"555"}})"));
  // Answers from what was really sent: one entry for each part that has a file name, while plain
  // form fields are skipped. The 9_ in front makes the returned address differ from the local
  // name, so the submit checks can tell an uploaded URL from a local one.
  server().on("/app/appFile/upload", [](const RecordedRequest& request) {
    Value data = Value::array();
    for (const auto& part : multipartParts(request.body))
      if (!part.filename.empty())
        data.append(Value::dict({{"name", part.filename}, {"url", "http://files.test/up/9_" + part.filename}}));
    return Reply::json(platform::foundation::toJson(
        Value::dict({{"result", Value::dict({{"result", "Success"}, {"data", data}})}})));
  });
  server().on("/app/appTaskV2/submit",
              Reply::json(R"({"result":{"result":"Success","score_result":{"score":3}}})"));

  auto write = [](const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    EXPECT_TRUE(FileManager::writeAtomically(path, "media"));
    return path;
  };
  std::string photo1 = write(AppFolderHelper::getPhotoCachePath(), "2024-01-01-00-00-00-001.png");
  std::string photo2 = write(AppFolderHelper::getPhotoCachePath(), "2024-01-01-00-00-00-002.png");
  std::string video = write(AppFolderHelper::getVideoCachePath(), "2024-01-01-00-00-00-003.mov");
  // Lies in the same folder as the photos and belongs to no answer, so it shows that the clean-up
  // removes single files and does not empty the folder.
  std::string keep = write(AppFolderHelper::getPhotoCachePath(), "unrelated.png");

  auto info = std::make_shared<FQTaskInfo>();
  info->serverId = 42;
  info->name = "门店拍照";
  // This is the id in the local store, not the server id 42. Saving and submitting take the local
  // one, and the checks below expect 42 to be found through it.
  const int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*info);
  ASSERT_GT(infoId, 0);

  // The detail of a media answer is JSON text: an array of objects whose "photo" member is a local
  // path. The video answer below uses the same member name.
  auto photos = FQUserInput::buildUserInputWithType_andDetail(
      10, platform::foundation::toJson(Value::array({Value::dict({{"photo", photo1}}), Value::dict({{"photo", photo2}})})));
  photos->extraDesc = R"({"page":0,"index":0,"name":"photos"})";
  auto movie = FQUserInput::buildUserInputWithType_andDetail(
      8, platform::foundation::toJson(Value::array({Value::dict({{"photo", video}})})));
  auto remark = FQUserInput::buildUserInputWithType_andDetail(1, "干净整洁");
  // Id 0 marks a task the server has not numbered yet; the apply step supplies the real id.
  auto draft = FQTask::buildTaskWithTaskId_andUserIputList(0, {photos, movie, remark});
  auto tm = TaskManager::sharedTaskManager();
  // The store may already hold drafts of other tests, so the checks compare with this count
  // instead of assuming zero.
  const size_t before = tm->getDraftTaskList().size();
  tm->saveTask_andTaskInfoId(*draft, infoId);
  auto drafts = tm->getDraftTaskList();
  ASSERT_EQ(drafts.size(), before + 1);
  // Relies on the list putting the draft just saved at the front. The test goes on with this
  // loaded object, not with the one it built.
  auto stored = drafts.front();
  ASSERT_GT(stored->mid, 0);
  ASSERT_EQ(stored->userinputList.size(), 3u);

  Value completed;
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  // The block writes to a local variable by reference, so the observer has to be removed before
  // this test returns.
  auto observation = center->addObserverForName(
      "TASK_COMPLETE", nullptr, [&](const platform::foundation::Notification& n) { completed = n.userInfo; });
  tm->submitTask_andTaskInfoId_andDelegate(stored, infoId, recorder_);
  ASSERT_TRUE(waitFor(*recorder_));
  // The delegate's answer need not be the last piece of work; the queue is drained before store
  // and folders are looked at.
  settle();
  center->removeObserver(observation);

  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].state, 0);
  EXPECT_EQ(recorder_->value()["score"].intValue(), 3);
  // The submission updates the object passed in: it now carries the id from apply and, below, the
  // cached task info.
  EXPECT_EQ(stored->serverId, 555);
  ASSERT_TRUE(stored->taskInfo);
  EXPECT_EQ(stored->taskInfo->serverId, 42);
  // Listeners get the server id 42, not the local id that the submission was called with.
  EXPECT_EQ(completed["task_info_id"].intValue(), 42);

  // Submit sends a JSON body, unlike apply, whose body is read as a form further down.
  Value body = platform::foundation::parseJson(server().lastRequest("/app/appTaskV2/submit").body).value;
  EXPECT_EQ(body["task_id"].stringValue(), "555");
  EXPECT_EQ(body["input_list"].count(), 3u);
  // Entries keep the order of the answers, and files the order of the photos: index 1 is the photo
  // ending in 002, now with the address the upload returned.
  EXPECT_EQ(body["input_list"][0]["files"][1]["url"].stringValue(),
            "http://files.test/up/9_2024-01-01-00-00-00-002.png");
  EXPECT_EQ(body["input_list"][1]["files"][0]["url"].stringValue(),
            "http://files.test/up/9_2024-01-01-00-00-00-003.mov");
  // A text answer travels as content, without an upload.
  EXPECT_EQ(body["input_list"][2]["content"].stringValue(), "干净整洁");

  // The store no longer holds the draft; the media are gone, other files stay.
  for (const auto& t : tm->getDraftTaskList()) EXPECT_NE(t->mid, stored->mid);
  EXPECT_EQ(tm->getDraftTaskList().size(), before);
  // Answers are stored apart from their task, so their removal needs its own check.
  EXPECT_TRUE(KQWUserInputDAO::sharedDAO()->getUserInputListByTaskId(stored->mid).empty());
  EXPECT_FALSE(FileManager::fileExists(photo1));
  EXPECT_FALSE(FileManager::fileExists(photo2));
  EXPECT_FALSE(FileManager::fileExists(video));
  EXPECT_TRUE(FileManager::fileExists(keep));
  // The caller's answers keep their local paths (URLs went into a copy).
  EXPECT_NE(stored->userinputList[0]->detail.find(photo1), std::string::npos);
}

// Enters at the upload step with a task that already has server id 31, so no apply is scripted.
TEST_F(ModelCallsTest, UploadOfATaskSubmitsACopy) {
  server().on("/app/appFile/upload",
              Reply::json(R"({"result":{"result":"Success","data":[{"name":"t.png","url":"http://f/1_t.png"}]}})"));
  server().on("/app/appTaskV2/submit", Reply::json(R"({"result":{"result":"Success","score_result":1}})"));
  std::string photo = AppFolderHelper::getPhotoCachePath() + "/t.png";
  ASSERT_TRUE(FileManager::writeAtomically(photo, "x"));
  auto input = FQUserInput::buildUserInputWithType_andDetail(
      0, platform::foundation::toJson(Value::array({Value::dict({{"photo", photo}})})));
  auto task = FQTask::buildTaskWithTaskId_andUserIputList(31, {input});
  // Must be a copy of the text: a reference would change along with the answer and make the later
  // comparison pass whatever happened.
  const std::string before = input->detail;
  // The web service is the next station after the upload, while the recorder hears the final
  // outcome.
  FileUploadManager::sharedFileUploadManager()->uploadBatchFile_andTask_WithDelegate_andTaskManagerDelegate(
      {photo}, task, WebService::sharedWebService(), recorder_);
  ASSERT_TRUE(waitFor(*recorder_));
  settle();
  EXPECT_EQ(recorder_->calls[0].state, 0);
  Value body = platform::foundation::parseJson(server().lastRequest("/app/appTaskV2/submit").body).value;
  EXPECT_EQ(body["task_id"].stringValue(), "31");
  EXPECT_EQ(body["input_list"][0]["name"].stringValue(), "GPSPhotoUrlList");
  EXPECT_EQ(body["input_list"][0]["files"][0]["url"].stringValue(), "http://f/1_t.png");
  // The uploaded address went into the request alone; the caller's answer still holds its local
  // path.
  EXPECT_EQ(task->userinputList[0]->detail, before);
  EXPECT_FALSE(FileManager::fileExists(photo));
}

// Apply and upload succeed and just the submit fails, so the photo is already on the server when
// the error comes. Draft and file must survive even then, or the user could not try again.
TEST_F(ModelCallsTest, FailedSubmitKeepsTheDraftAndItsMedia) {
  server().on("/app/appTaskV2/apply", Reply::json(R"({"result":{"result":"Success","task_id":1}})"));
  server().on("/app/appTaskV2/submit", Reply::code(500));
  std::string photo = AppFolderHelper::getPhotoCachePath() + "/kept.png";
  ASSERT_TRUE(FileManager::writeAtomically(photo, "x"));
  server().on("/app/appFile/upload",
              Reply::json(R"({"result":{"result":"Success","data":[{"name":"kept.png","url":"http://f/1_kept.png"}]}})"));
  auto input = FQUserInput::buildUserInputWithType_andDetail(
      11, platform::foundation::toJson(Value::array({Value::dict({{"photo", photo}})})));
  auto tm = TaskManager::sharedTaskManager();
  tm->saveTask_andTaskInfoId(*FQTask::buildTaskWithTaskId_andUserIputList(0, {input}), 0);
  auto stored = tm->getDraftTaskList().front();
  tm->submitTask_andTaskInfoId_andDelegate(stored, 0, recorder_);
  ASSERT_TRUE(waitFor(*recorder_));
  settle();
  // One failure gives one answer, although two steps before it had succeeded.
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_EQ(recorder_->calls[0].state, 1);
  EXPECT_TRUE(FileManager::fileExists(photo));
  bool found = false;
  // Looks for the draft by its local id, since the list may hold others and its order does not
  // matter here.
  for (const auto& t : tm->getDraftTaskList()) found |= t->mid == stored->mid;
  EXPECT_TRUE(found);
  // Without a cached task info the apply goes out for id 0.
  EXPECT_EQ(formValue(server().lastRequest("/app/appTaskV2/apply").body, "task_info_id"), "0");
  // The fixture resets settings and defaults but not the draft store, so this test takes its own
  // draft away.
  tm->delTask(stored->mid);
}

}  // namespace
}  // namespace fqtest
