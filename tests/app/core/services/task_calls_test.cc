// Apply, submit and the whole submission chain against the loopback server.
#include <gtest/gtest.h>

#include "app/core/services/file_upload_manager.h"
#include "app/core/services/service_tokens.h"
#include "app/core/services/web_service_calls.h"
#include "platform/foundation/files.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "tests/app/core/services/services_fixture.h"

using platform::foundation::FileManager;
using platform::foundation::Sandbox;
using platform::foundation::Value;

namespace fqtest {
namespace {

Value parse(const std::string& text) { return platform::foundation::parseJson(text).value; }

Reply storeAll(const RecordedRequest& request) {
  Value data = Value::array();
  for (const auto& part : multipartParts(request.body))
    if (!part.filename.empty())
      data.append(Value::dict({{"name", part.filename}, {"url", "http://files.test/up/9_" + part.filename}}));
  return Reply::json(platform::foundation::toJson(
      Value::dict({{"result", Value::dict({{"result", "Success"}, {"data", data}})}})));
}

class TaskCallsTest : public ServicesTest {
 protected:
  std::string media(const std::string& folder, const std::string& name) {
    std::string dir = Sandbox::cachesPath() + "/" + folder;
    FileManager::createDirectory(dir);
    EXPECT_TRUE(FileManager::writeAtomically(dir + "/" + name, "bytes"));
    return dir + "/" + name;
  }
  std::shared_ptr<TaskManageDelegate> shared(Recorder& r) {
    return std::shared_ptr<TaskManageDelegate>(&r, [](auto*) {});
  }
  RecordedRequest only(const std::string& path) {
    std::vector<RecordedRequest> found;
    for (auto& r : server().requests())
      if (r.path == path) found.push_back(r);
    EXPECT_EQ(found.size(), 1u) << path;
    return found.empty() ? RecordedRequest() : found[0];
  }
  size_t count(const std::string& path) {
    size_t n = 0;
    for (auto& r : server().requests()) n += r.path == path;
    return n;
  }
};

TEST_F(TaskCallsTest, TokensOfEveryRequestKind) {
  const std::string ms = FQServiceToken::nowMilliseconds();
  EXPECT_EQ(ms, "1700000000123");
  EXPECT_EQ(FQServiceToken::nowSeconds(), "1700000000");
  EXPECT_EQ(FQServiceToken::applyToken(42, ms), "44122eef841b5312bdb96fcbd6bfc167");
  EXPECT_EQ(FQServiceToken::checkInToken(ms), "3d731636e4681794be02a30cc0cf4402");
  EXPECT_EQ(FQServiceToken::uploadToken(ms), "6978b583d6afde69d42f09a9d41e0bcb");
  EXPECT_EQ(FQServiceToken::submitToken("777", "1699990000000", "1700000000"),
            "1f1169bdb46e422b4abfd0f54b2fd1bb");
}

TEST_F(TaskCallsTest, ApplySendsIdTimeAndTokenAndAnswersTen) {
  server().on("/app/appTaskV2/apply", Reply::json(R"({"result":{"result":"Success","task_id":"9"}})"));
  Recorder recorder;
  WebService_Task::callServiceWithApplyTask_withDelegate(42, shared(recorder));
  ASSERT_TRUE(waitFor(recorder));
  EXPECT_EQ(recorder.calls[0].state, 10);
  EXPECT_EQ(WebService_Task::appliedTaskId(recorder.value()), 9);
  auto request = only("/app/appTaskV2/apply");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(formValue(request.body, "task_info_id"), "42");
  EXPECT_EQ(formValue(request.body, "time"), "1700000000123");
  EXPECT_EQ(formValue(request.body, "token"), "44122eef841b5312bdb96fcbd6bfc167");
  EXPECT_EQ(formValue(request.body, "app_id"), "1000");
  EXPECT_EQ(request.queryParam("version_code"), "27");
}

TEST_F(TaskCallsTest, SubmitBodyInputsAndFiles) {
  std::vector<FQSubmitInput> inputs = {
      {10, "照片", R"([{"photo":"http://f/u/1_a.png","file":"http://f/u/1_a.png"}])", R"({"page":0})",
       1699990000.5},
      {8, "v", R"([{"video":"http://f/u/2_b.mov"}])", "e8", 1699990001},
      {9, "录音", R"([{"audio":"http://f/u/3_c.wav"}])", "e9", 1699990002},
      {7, "附件", R"([{"photo":"http://f/u/4_d.pdf"}])", "e7", 1699990003},
      {0, "gps", R"([{"photo":"http://f/nounderscore.png"}])", "e0", 1699990004},
      {1, "备注", "some text", "e1", 1699990005},
  };
  Value body = FQTaskSubmit::submitBody(777, 1699990000, inputs, 1700000000.9);
  EXPECT_EQ(body["task_id"].stringValue(), "777");
  EXPECT_EQ(body["complete_time"].stringValue(), "1699990000000");
  EXPECT_EQ(body["time"].stringValue(), "1700000001");  // whole seconds
  EXPECT_EQ(body["token"].stringValue(),
            FQServiceToken::submitToken("777", "1699990000000", "1700000001"));
  const Value& list = body["input_list"];
  ASSERT_EQ(list.count(), 6u);
  struct Expect {
    const char* name;
    bool files;
  } expect[] = {{"PhotoUrlList", true}, {"VideoUrlList", true}, {"录音", false},
                {"附件", false},        {"GPSPhotoUrlList", true}, {"备注", false}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i]["name"].stringValue(), expect[i].name);
    EXPECT_EQ(list[i].contains("files"), expect[i].files);
    EXPECT_EQ(list[i]["content"].stringValue(), inputs[i].detail);
    EXPECT_EQ(list[i]["extra"].stringValue(), inputs[i].extraDesc);
  }
  EXPECT_EQ(list[0]["complete_time"].stringValue(), "1699990000500");
  EXPECT_EQ(list[0]["files"][0]["url"].stringValue(), "http://f/u/1_a.png");
  EXPECT_EQ(list[0]["files"][0]["name"].stringValue(), "a.png");
  EXPECT_EQ(list[1]["files"][0]["url"].stringValue(), "http://f/u/2_b.mov");
  EXPECT_EQ(list[1]["files"][0]["name"].stringValue(), "b.mov");
  // No "_": the whole URL is the name.
  EXPECT_EQ(list[4]["files"][0]["name"].stringValue(), "http://f/nounderscore.png");
}

TEST_F(TaskCallsTest, MediaNamesFromTheServerStayInsideTheirFolders) {
  std::string outside = Sandbox::documentsPath() + "/keep.txt";
  FileManager::createDirectory(Sandbox::documentsPath());
  ASSERT_TRUE(FileManager::writeAtomically(outside, "keep"));
  std::string photo = media("photo", "ok.png");
  std::vector<FQSubmitInput> inputs = {
      {10, "", R"([{"photo":"http://x/1_../../../Documents/keep.txt"},{"photo":"http://x/a_/..%2F"},)"
               R"({"photo":"http://x/1_.."},{"photo":"http://x/1_"},{"photo":"http://x/1_ok.png"}])",
       "", 0},
      {8, "", R"([{"video":"http://x/1_../photo"}])", "", 0},
  };
  EXPECT_EQ(FQTaskSubmit::deleteLocalMedia(inputs), 1);
  EXPECT_FALSE(FileManager::fileExists(photo));
  EXPECT_TRUE(FileManager::fileExists(outside));
  EXPECT_TRUE(FileManager::isDirectory(Sandbox::cachesPath() + "/photo"));
  EXPECT_EQ(FQTaskSubmit::mediaPath("photo", "http://x/1_a/b.png"), Sandbox::cachesPath() + "/photo/b.png");
}

// The chain end to end: apply, two upload batches, submit; the local media
// of the submitted answers are gone afterwards, the attachment and other
// folders' files stay, the draft is removed and TASK_COMPLETE is posted.
TEST_F(TaskCallsTest, ApplyUploadSubmitEndToEnd) {
  server().on("/app/appTaskV2/apply", Reply::json(R"({"result":{"result":"Success","task_id":555}})"));
  server().on("/app/appFile/upload", storeAll);
  server().on("/app/appTaskV2/submit",
              Reply::json(R"({"result":{"result":"Success","score_result":{"score":12}}})"));
  std::vector<std::string> photos;
  Value photoList = Value::array();
  for (int i = 0; i < 17; ++i) {
    photos.push_back(media("photo", "2024-01-01-10-00-00-" + std::to_string(100 + i) + ".png"));
    photoList.append(Value::dict({{"photo", photos.back()}}));
  }
  std::string video = media("video", "clip.mov");
  std::string audio = media("audio", "voice.wav");
  std::string attachment = media("files", "report.pdf");
  std::string unrelated = media("photo", "other.png");

  FQSubmission submission;
  submission.taskInfoServerId = 42;
  submission.mid = 7;
  submission.completeDate = 1699990000;
  submission.inputs = {
      {10, "photos", platform::foundation::toJson(photoList), R"({"page":0,"index":0,"name":"p"})", 1699990001},
      {8, "video", platform::foundation::toJson(Value::array({Value::dict({{"photo", video}})})), "e", 1699990002},
      {9, "audio", platform::foundation::toJson(Value::array({Value::dict({{"photo", audio}})})), "e", 1699990003},
      {7, "att", platform::foundation::toJson(Value::array({Value::dict({{"photo", attachment}})})), "e", 1699990004},
      {1, "remark", "备注 text", "e", 1699990005},
  };
  std::vector<int64_t> removedDrafts;
  submission.removeDraft = [&](int64_t mid) { removedDrafts.push_back(mid); };
  Value completed;
  auto center = platform::foundation::NotificationCenter::defaultCenter();
  auto observation = center->addObserverForName(
      "TASK_COMPLETE", nullptr,
      [&](const platform::foundation::Notification& n) { completed = n.userInfo; });

  Recorder recorder;
  const auto original = submission.inputs;
  WebService_Task::callServiceWithSumbitTask3to1WithSubmission_WithDelegate(submission, shared(recorder));
  ASSERT_TRUE(waitFor(recorder));
  settle();
  center->removeObserver(observation);

  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0].state, 0);
  EXPECT_EQ(recorder.value()["score"].intValue(), 12);
  EXPECT_EQ(count("/app/appTaskV2/apply"), 1u);
  EXPECT_EQ(count("/app/appFile/upload"), 2u);  // 20 files: 16, then 4
  auto submit = only("/app/appTaskV2/submit");
  Value body = parse(submit.body);
  EXPECT_EQ(body["task_id"].stringValue(), "555");
  EXPECT_EQ(body["time"].stringValue(), "1700000000");
  const Value& list = body["input_list"];
  ASSERT_EQ(list.count(), 5u);
  EXPECT_EQ(list[0]["files"].count(), 17u);
  EXPECT_EQ(list[0]["files"][16]["url"].stringValue(),
            "http://files.test/up/9_2024-01-01-10-00-00-116.png");
  EXPECT_EQ(list[1]["files"][0]["url"].stringValue(), "http://files.test/up/9_clip.mov");
  EXPECT_NE(list[2]["content"].stringValue().find("\"audio\""), std::string::npos);
  EXPECT_NE(list[3]["content"].stringValue().find("9_report.pdf"), std::string::npos);
  EXPECT_EQ(list[4]["content"].stringValue(), "备注 text");

  for (const auto& p : photos) EXPECT_FALSE(FileManager::fileExists(p)) << p;
  EXPECT_FALSE(FileManager::fileExists(video));
  EXPECT_FALSE(FileManager::fileExists(audio));
  EXPECT_TRUE(FileManager::fileExists(attachment));
  EXPECT_TRUE(FileManager::fileExists(unrelated));
  EXPECT_EQ(removedDrafts, std::vector<int64_t>{7});
  EXPECT_EQ(completed["task_info_id"].intValue(), 42);
  // The caller's answers keep their local paths.
  EXPECT_EQ(submission.inputs[0].detail, original[0].detail);
}

TEST_F(TaskCallsTest, AFailedStepEndsTheChainOnceAndKeepsEverything) {
  struct Case {
    const char* what;
    Reply apply, upload, submit;
    size_t uploads, submits;
  } cases[] = {
      {"apply error message", Reply::json(R"({"errMsg":"已领取"})"), storeAll(RecordedRequest()),
       Reply::json("{}"), 0, 0},
      {"apply status Fail without a message", Reply::json(R"({"result":{"result":"Fail"}})"),
       storeAll(RecordedRequest()), Reply::json("{}"), 0, 0},
      {"apply unreachable", Reply::code(503), storeAll(RecordedRequest()), Reply::json("{}"), 0, 0},
      {"upload fails", Reply::json(R"({"result":{"result":"Success","task_id":1}})"), Reply::code(500),
       Reply::json("{}"), 1, 0},
      {"submit fails", Reply::json(R"({"result":{"result":"Success","task_id":1}})"),
       Reply::json(R"({"result":{"result":"Success","data":[{"name":"a.png","url":"http://f/1_a.png"}]}})"),
       Reply::json(R"({"result":{"result":"Fail","errMsg":"重复提交"}})"), 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server().clearRequests();
    server().on("/app/appTaskV2/apply", c.apply);
    server().on("/app/appFile/upload", c.upload);
    server().on("/app/appTaskV2/submit", c.submit);
    std::string photo = media("photo", "a.png");
    FQSubmission submission;
    submission.taskInfoServerId = 3;
    submission.inputs = {
        {10, "p", platform::foundation::toJson(Value::array({Value::dict({{"photo", photo}})})), "", 0}};
    bool removed = false;
    submission.removeDraft = [&](int64_t) { removed = true; };
    Recorder recorder;
    WebService_Task::callServiceWithSumbitTask3to1WithSubmission_WithDelegate(submission, shared(recorder));
    ASSERT_TRUE(waitFor(recorder));
    settle();
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].state, 1);
    EXPECT_FALSE(recorder.calls[0].data.has_value());
    EXPECT_EQ(count("/app/appFile/upload"), c.uploads);
    EXPECT_EQ(count("/app/appTaskV2/submit"), c.submits);
    EXPECT_TRUE(FileManager::fileExists(photo));
    EXPECT_FALSE(removed);
    EXPECT_FALSE(FileUploadManager::sharedFileUploadManager()->isUploading());
  }
}

TEST_F(TaskCallsTest, NewInfoAnswersItsResult) {
  server().on("/app/RecentUserQWInfo/detail",
              Reply::json(R"({"result":{"result":"Success","title":"hi"}})"));
  Recorder recorder;
  WebService_Task::callServiceWithNewInfoWithDelegate(shared(recorder));
  ASSERT_TRUE(waitFor(recorder));
  EXPECT_EQ(recorder.calls[0].state, 7);
  EXPECT_EQ(recorder.value()["title"].stringValue(), "hi");
  auto request = only("/app/RecentUserQWInfo/detail");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.queryParam("app_id"), "1000");
}

}  // namespace
}  // namespace fqtest
