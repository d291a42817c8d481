// The two upload singletons against the loopback server: batching, field
// names, tokens, URL write-back, failures, the two passes and queueing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/core/services/file_upload_manager.h"
#include "app/core/services/upload_file_service.h"
#include "app/core/services/upload_request.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "tests/app/core/services/services_fixture.h"

using platform::foundation::FileManager;
using platform::foundation::Sandbox;
using platform::foundation::Value;

namespace fqtest {
namespace {

// Stores every received file at "http://files.test/up/9_<filename>".
Reply storeAll(const RecordedRequest& request) {
  Value data = Value::array();
  for (const auto& part : multipartParts(request.body))
    if (!part.filename.empty())
      data.append(Value::dict({{"name", part.filename}, {"url", "http://files.test/up/9_" + part.filename}}));
  Value reply = Value::dict({{"result", Value::dict({{"result", "Success"}, {"data", data}})}});
  return Reply::json(platform::foundation::toJson(reply));
}

std::vector<std::string> fileFields(const RecordedRequest& request) {
  std::vector<std::string> names;
  for (const auto& part : multipartParts(request.body))
    if (!part.filename.empty()) names.push_back(part.name);
  return names;
}

class UploadTest : public ServicesTest {
 protected:
  std::string makeFile(const std::string& name, size_t size = 10) {
    std::string dir = Sandbox::cachesPath() + "/photo";
    FileManager::createDirectory(dir);
    std::string path = dir + "/" + name;
    EXPECT_TRUE(FileManager::writeAtomically(path, std::string(size, 'x')));
    return path;
  }
  // A photo-list answer over the paths.
  static FileUploadAnswer photos(int32_t kind, const std::vector<std::string>& paths) {
    Value list = Value::array();
    for (const auto& p : paths) list.append(Value::dict({{"photo", p}, {"gps", "1,2"}}));
    return {kind, platform::foundation::toJson(list)};
  }
  std::vector<RecordedRequest> uploads() {
    std::vector<RecordedRequest> out;
    for (auto& r : server().requests())
      if (r.path == "/app/appFile/upload") out.push_back(r);
    return out;
  }
  // Runs one upload; answers what reached submit (empty when none).
  std::optional<FileUploadManager::Answers> run(FileUploadManager& manager,
                                                FileUploadManager::Answers answers, Recorder& recorder) {
    std::optional<FileUploadManager::Answers> submitted;
    auto paths = FileUploadManager::collectFilePaths(answers);
    manager.uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
        paths, answers, [&](FileUploadManager::Answers a) { submitted = std::move(a); },
        std::shared_ptr<TaskManageDelegate>(&recorder, [](auto*) {}));
    platform::foundation::RunLoop::main().runUntil(
        [&] { return submitted.has_value() || !recorder.calls.empty(); }, 10000);
    settle();
    return submitted;
  }
};

TEST_F(UploadTest, SeventeenSmallFilesGoAsSixteenAndOne) {
  server().on("/app/appFile/upload", storeAll);
  std::vector<std::string> paths;
  for (int i = 0; i < 17; ++i) paths.push_back(makeFile("p" + std::to_string(i) + ".png"));
  auto manager = std::make_shared<FileUploadManager>();
  Recorder recorder;
  auto submitted = run(*manager, {photos(10, paths)}, recorder);
  ASSERT_TRUE(submitted);
  EXPECT_TRUE(recorder.calls.empty());
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 2u);
  std::vector<std::string> first = {"file"};
  for (int i = 2; i <= 16; ++i) first.push_back("file" + std::to_string(i));
  EXPECT_EQ(fileFields(requests[0]), first);
  EXPECT_EQ(fileFields(requests[1]), std::vector<std::string>{"file"});
  // time in milliseconds, token of the upload word, defaults on, 300 s.
  auto parts = multipartParts(requests[0].body);
  EXPECT_EQ(partValue(parts, "time"), "1700000000123");
  EXPECT_EQ(partValue(parts, "token"), "6978b583d6afde69d42f09a9d41e0bcb");
  EXPECT_EQ(partValue(parts, "app_id"), "1000");
  EXPECT_EQ(requests[0].queryParam("app_id"), "1000");

  // Every element got its URL under "photo" and "file", other members kept.
  auto parsed = platform::foundation::parseJson((*submitted)[0].detail).value;
  ASSERT_EQ(parsed.count(), 17u);
  for (size_t i = 0; i < 17; ++i) {
    std::string url = "http://files.test/up/9_p" + std::to_string(i) + ".png";
    EXPECT_EQ(parsed[i]["photo"].stringValue(), url);
    EXPECT_EQ(parsed[i]["file"].stringValue(), url);
    EXPECT_EQ(parsed[i]["gps"].stringValue(), "1,2");
  }
}

TEST_F(UploadTest, UploadRequestWaitsThreeHundredSeconds) {
  server().on("/app/appFile/upload", storeAll);
  std::optional<std::string> reply;
  bool finished = false;
  auto api = FQUploadRequest::send(Value::dict({{"file", makeFile("t.png")}}),
                                   [&](const std::optional<std::string>& r) {
                                     reply = r;
                                     finished = true;
                                   });
  ASSERT_TRUE(api);
  EXPECT_EQ(api->timeOut(), 300);
  EXPECT_EQ(api->request().timeoutInterval(), 300.0);
  EXPECT_EQ(api->request().HTTPMethod(), "POST");
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil([&] { return finished; }, 10000));
  ASSERT_TRUE(FQUploadRequest::checkReply(reply));
}

TEST_F(UploadTest, LargeFileClosesItsBatch) {
  server().on("/app/appFile/upload", storeAll);
  std::vector<std::string> paths = {makeFile("a.png", 1000000), makeFile("b.png", 4000000),
                                    makeFile("c.png", 1000000)};
  auto manager = std::make_shared<FileUploadManager>();
  Recorder recorder;
  ASSERT_TRUE(run(*manager, {photos(0, paths)}, recorder));
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(fileFields(requests[0]), (std::vector<std::string>{"file", "file2"}));
  EXPECT_EQ(multipartParts(requests[0].body).back().filename, "b.png");
  EXPECT_EQ(fileFields(requests[1]), std::vector<std::string>{"file"});
}

TEST_F(UploadTest, KindsOfFilesAreWrittenBackUnderTheirKeys) {
  Value uploaded = Value::array({Value::dict({{"name", "clip.MOV"}, {"url", "http://s/1_clip.MOV"}}),
                                 Value::dict({{"name", "r.wav"}, {"url", "http://s/1_r.wav"}}),
                                 Value::dict({{"name", "doc.pdf"}, {"url", "http://s/1_doc.pdf"}})});
  std::string detail = R"([{"photo":"/c/video/clip.MOV","tag":"t"},{"photo":"/c/audio/r.wav"},)"
                       R"({"photo":"/c/doc.pdf"},{"photo":"/c/other.png"}])";
  size_t matches = 0;
  ASSERT_TRUE(FileUploadManager::writeBackUrls(detail, uploaded, &matches));
  EXPECT_EQ(matches, 3u);
  auto list = platform::foundation::parseJson(detail).value;
  EXPECT_EQ(list[0]["video"].stringValue(), "http://s/1_clip.MOV");
  EXPECT_FALSE(list[0].contains("photo"));
  EXPECT_EQ(list[0]["tag"].stringValue(), "t");
  EXPECT_EQ(list[1]["audio"].stringValue(), "http://s/1_r.wav");
  EXPECT_FALSE(list[1].contains("photo"));
  EXPECT_EQ(list[2]["photo"].stringValue(), "http://s/1_doc.pdf");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list[i].contains("file")) << i;
  EXPECT_EQ(list[3]["photo"].stringValue(), "/c/other.png");
  EXPECT_FALSE(list[3].contains("file"));

  // An empty URL for a file of the batch fails.
  std::string again = R"([{"photo":"/c/x.png"}])";
  EXPECT_FALSE(FileUploadManager::writeBackUrls(
      again, Value::array({Value::dict({{"name", "x.png"}, {"url", ""}})}), &matches));
}

TEST_F(UploadTest, FailuresReachTheDelegateOnceWithoutSubmit) {
  struct Case {
    const char* what;
    std::function<Reply(const RecordedRequest&)> handler;
    bool emptyAnswer;  // a file-kind answer with an empty list
  } cases[] = {
      {"server error", [](const RecordedRequest&) { return Reply::code(500); }, false},
      {"not JSON", [](const RecordedRequest&) { return Reply::text("<html>"); }, false},
      {"error message",
       [](const RecordedRequest&) { return Reply::json(R"({"errMsg":"no","result":{}})"); }, false},
      {"empty url",
       [](const RecordedRequest&) {
         return Reply::json(R"({"result":{"result":"Success","data":[{"name":"a.png","url":null}]}})");
       },
       false},
      {"fewer matches",
       [](const RecordedRequest&) { return Reply::json(R"({"result":{"result":"Success","data":[]}})"); },
       false},
      {"refused", [](const RecordedRequest&) { return Reply::refuse(); }, false},
      {"empty file list", storeAll, true},
  };
  std::string path = makeFile("a.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server().clearRequests();
    server().on("/app/appFile/upload", c.handler);
    auto manager = std::make_shared<FileUploadManager>();
    Recorder recorder;
    FileUploadManager::Answers answers = {photos(10, {path}), {1, "text"}};
    if (c.emptyAnswer) answers.push_back({8, "[]"});
    auto submitted = run(*manager, answers, recorder);
    EXPECT_FALSE(submitted);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].state, 1);
    EXPECT_FALSE(recorder.calls[0].data.has_value());
    // One batch only (the transport may resend a request whose connection dropped).
    EXPECT_GE(uploads().size(), 1u);
    for (const auto& r : uploads()) EXPECT_EQ(fileFields(r), std::vector<std::string>{"file"});
    EXPECT_FALSE(manager->isUploading());
  }
}

TEST_F(UploadTest, NoFilesSubmitsAtOnce) {
  auto manager = std::make_shared<FileUploadManager>();
  Recorder recorder;
  auto submitted = run(*manager, {{1, "hello"}, {3, "[\"a\"]"}}, recorder);
  ASSERT_TRUE(submitted);
  EXPECT_EQ((*submitted)[0].detail, "hello");
  EXPECT_TRUE(uploads().empty());
}

TEST_F(UploadTest, SecondUploadWaitsForTheFirst) {
  server().on("/app/appFile/upload", storeAll);
  std::string a = makeFile("one.png"), b = makeFile("two.png");
  auto manager = std::make_shared<FileUploadManager>();
  Recorder first, second;
  std::vector<FileUploadManager::Answers> submitted(2);
  int done = 0;
  auto start = [&](const std::string& path, Recorder& recorder, int slot) {
    FileUploadManager::Answers answers = {photos(10, {path})};
    manager->uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
        FileUploadManager::collectFilePaths(answers), answers,
        [&, slot](FileUploadManager::Answers written) {
          submitted[static_cast<size_t>(slot)] = std::move(written);
          ++done;
        },
        std::shared_ptr<TaskManageDelegate>(&recorder, [](auto*) {}));
  };
  start(a, first, 0);
  start(b, second, 1);
  EXPECT_TRUE(manager->isUploading());
  EXPECT_EQ(manager->waitingUploads(), 1u);
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil([&] { return done == 2; }, 10000));
  EXPECT_TRUE(first.calls.empty());
  EXPECT_TRUE(second.calls.empty());
  EXPECT_NE(submitted[0][0].detail.find("9_one.png"), std::string::npos);
  EXPECT_NE(submitted[1][0].detail.find("9_two.png"), std::string::npos);
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(multipartParts(requests[0].body).back().filename, "one.png");
  EXPECT_EQ(multipartParts(requests[1].body).back().filename, "two.png");
}

TEST_F(UploadTest, WaitingUploadStartsAfterTheFirstFails) {
  int served = 0;
  server().on("/app/appFile/upload", [&served](const RecordedRequest& r) {
    return served++ == 0 ? Reply::code(500) : storeAll(r);
  });
  auto manager = std::make_shared<FileUploadManager>();
  Recorder first, second;
  std::optional<FileUploadManager::Answers> submitted;
  FileUploadManager::Answers a = {photos(10, {makeFile("one.png")})};
  FileUploadManager::Answers b = {photos(10, {makeFile("two.png")})};
  manager->uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
      FileUploadManager::collectFilePaths(a), a, [&](FileUploadManager::Answers) { ADD_FAILURE(); },
      std::shared_ptr<TaskManageDelegate>(&first, [](auto*) {}));
  manager->uploadBatchFile_andAnswers_andSubmit_andTaskManagerDelegate(
      FileUploadManager::collectFilePaths(b), b, [&](FileUploadManager::Answers w) { submitted = std::move(w); },
      std::shared_ptr<TaskManageDelegate>(&second, [](auto*) {}));
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil([&] { return submitted.has_value(); }, 10000));
  settle();
  ASSERT_EQ(first.calls.size(), 1u);
  EXPECT_EQ(first.calls[0].state, 1);
  EXPECT_TRUE(second.calls.empty());
  EXPECT_NE((*submitted)[0].detail.find("9_two.png"), std::string::npos);
  EXPECT_FALSE(manager->isUploading());
}

// The marking answers' queue.
struct MarkRecorder : MarkManageDelegate {
  std::vector<std::pair<int32_t, Value>> calls;
  void completeMarkWithState_andData(int32_t state, const std::any& data) override {
    const Value* v = std::any_cast<Value>(&data);
    calls.emplace_back(state, v ? *v : Value());
  }
};

class UploadFileServiceTest : public UploadTest {
 protected:
  Value entries(const std::vector<std::pair<std::string, std::string>>& files) {
    Value list = Value::array();
    for (const auto& [path, name] : files) list.append(Value::dict({{"filePath", path}, {"fileName", name}}));
    return list;
  }
  std::shared_ptr<MarkRecorder> upload(UploadFileService& service, const Value& list) {
    auto recorder = std::make_shared<MarkRecorder>();
    service.uploadBatchFile_WithDelegate(list, recorder);
    platform::foundation::RunLoop::main().runUntil([&] { return !recorder->calls.empty(); }, 10000);
    settle();
    return recorder;
  }
};

TEST_F(UploadFileServiceTest, EmptyListReportsBeforeReturning) {
  UploadFileService service;
  auto recorder = std::make_shared<MarkRecorder>();
  service.uploadBatchFile_WithDelegate(Value::array(), recorder);
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, 3);
  EXPECT_TRUE(recorder->calls[0].second.isDictionary());
  EXPECT_EQ(recorder->calls[0].second.count(), 0u);
}

TEST_F(UploadFileServiceTest, StoredAtOnceThenSecondPassSendsNothing) {
  server().on("/app/appFile/upload", storeAll);
  LogHelper::stop();
  LogHelper::start();
  auto service = std::make_shared<UploadFileService>();
  auto recorder = upload(*service, entries({{makeFile("a.png"), "a.png"},
                                            {makeFile("b.wav"), "b.wav"},
                                            {makeFile("c.png"), "c.png"}}));
  // The log tells of the batch sent, not of an empty one after it.
  const std::string logPath = LogHelper::currentLogPath();
  LogHelper::stop();
  std::ifstream logFile(logPath, std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("文件个数:3 "), std::string::npos) << log;
  EXPECT_EQ(log.find("文件个数:0 "), std::string::npos) << log;
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].first, 3);
  const Value& dic = recorder->calls[0].second;
  EXPECT_EQ(dic.count(), 3u);
  EXPECT_EQ(dic["b.wav"].stringValue(), "http://files.test/up/9_b.wav");
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 1u);
  // Field names are the files' names; same time and token as the task upload.
  auto parts = multipartParts(requests[0].body);
  EXPECT_EQ(fileFields(requests[0]), (std::vector<std::string>{"a.png", "b.wav", "c.png"}));
  EXPECT_EQ(partValue(parts, "token"), "6978b583d6afde69d42f09a9d41e0bcb");
}

TEST_F(UploadFileServiceTest, FailedFilesAreSentOnceMoreAndMissingOnesLeftOut) {
  // The first request fails; the second pass stores a.png but gives b.png a
  // null URL and c.png a URL without http.
  int served = 0;
  server().on("/app/appFile/upload", [&served](const RecordedRequest& r) {
    if (served++ == 0) return Reply::code(502);
    return Reply::json(R"({"result":{"result":"Success","data":[{"name":"a.png","url":"http://f/a"},)"
                       R"({"name":"b.png","url":null},{"name":"c.png","url":"ftp://f/c"}]}})");
  });
  auto service = std::make_shared<UploadFileService>();
  auto recorder = upload(*service, entries({{makeFile("a.png"), "a.png"},
                                            {makeFile("b.png"), "b.png"},
                                            {makeFile("c.png"), "c.png"}}));
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].second.count(), 1u);
  EXPECT_EQ(recorder->calls[0].second["a.png"].stringValue(), "http://f/a");
  EXPECT_EQ(uploads().size(), 2u);
}

TEST_F(UploadFileServiceTest, DuplicateNameIsSkippedOnceStored) {
  server().on("/app/appFile/upload", storeAll);
  auto service = std::make_shared<UploadFileService>();
  // 17 entries: the last repeats a name stored by the first batch and is not
  // sent again, in neither pass.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 16; ++i) {
    std::string name = "p" + std::to_string(i) + ".png";
    files.emplace_back(makeFile(name), name);
  }
  files.emplace_back(makeFile("p0.png"), "p0.png");
  auto recorder = upload(*service, entries(files));
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].second.count(), 16u);
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(fileFields(requests[0]).size(), 16u);
}

TEST_F(UploadFileServiceTest, FirstPassEndingOnAStoredNameStillRetriesTheOthers) {
  // The first batch stores only p0; the last entry repeats p0's name and is
  // skipped, which ends the first pass: the second pass sends p1..p15 again.
  int served = 0;
  server().on("/app/appFile/upload", [&served](const RecordedRequest& r) {
    if (served++ == 0)
      return Reply::json(R"({"result":{"result":"Success","data":[{"name":"p0.png","url":"http://f/p0"}]}})");
    return storeAll(r);
  });
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 16; ++i) {
    std::string name = "p" + std::to_string(i) + ".png";
    files.emplace_back(makeFile(name), name);
  }
  files.emplace_back(makeFile("p0.png"), "p0.png");
  auto service = std::make_shared<UploadFileService>();
  auto recorder = upload(*service, entries(files));
  ASSERT_EQ(recorder->calls.size(), 1u);
  EXPECT_EQ(recorder->calls[0].second.count(), 16u);
  auto requests = uploads();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(fileFields(requests[1]).size(), 15u);
  EXPECT_EQ(fileFields(requests[1]).front(), "p1.png");
}

TEST_F(UploadFileServiceTest, SecondPageWaitsAndKeepsItsOwnDelegate) {
  server().on("/app/appFile/upload", storeAll);
  auto service = std::make_shared<UploadFileService>();
  auto first = std::make_shared<MarkRecorder>();
  auto second = std::make_shared<MarkRecorder>();
  service->uploadBatchFile_WithDelegate(entries({{makeFile("x.png"), "x.png"}}), first);
  service->uploadBatchFile_WithDelegate(entries({{makeFile("y.png"), "y.png"}}), second);
  EXPECT_EQ(service->waitingUploads(), 1u);
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil(
      [&] { return !first->calls.empty() && !second->calls.empty(); }, 10000));
  settle();
  ASSERT_EQ(first->calls.size(), 1u);
  ASSERT_EQ(second->calls.size(), 1u);
  EXPECT_EQ(first->calls[0].second.keys(), std::vector<std::string>{"x.png"});
  EXPECT_EQ(second->calls[0].second.keys(), std::vector<std::string>{"y.png"});
  EXPECT_FALSE(service->isUploading());
}

}  // namespace
}  // namespace fqtest
