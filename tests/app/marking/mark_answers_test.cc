// Page answers: the answer object of every question kind, the answer files
// uploaded to the peer and their URLs written back, the submit read back
// from the peer, and uploads that overlap reporting to their own pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/biz_facade.h"
#include "app/core/util/strings.h"
#include "app/marking/mark_answer_view_model.h"
#include "app/marking/web_service_mark_task.h"
#include "mark_test_support.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"

namespace marktest {
namespace {

using pf::Value;

// Keeps only the parsed value and drops the parse status, so a typo in a test's literal shows up
// in later expectations and not here.
Value json(const std::string& text) { return pf::parseJson(text).value; }

std::shared_ptr<CMarkPage> pageFrom(const std::string& text) { return CMarkPage::buildWithDic(json(text)); }

// Walks the steps in order and returns the page's own object, so setting its answer changes the
// page. An id that no step lists gives null, and the tests dereference the result unchecked: ask
// only for ids placed in a step.
std::shared_ptr<CMarkQuestion> question(const CMarkPage& page, int32_t id) {
  for (const auto& step : page.stepArray)
    for (const auto& q : step)
      if (q->queId == id) return q;
  return nullptr;
}

// Writes a real file into the sandbox and returns its path. The stream is a temporary, closed at
// the end of its statement, so the bytes are on disk before the path is handed out. A name used
// twice overwrites the earlier file.
std::string makeFile(const std::string& name, const std::string& bytes = "jpeg-bytes") {
  const std::string dir = pf::Sandbox::documentsPath();
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// With no URL given the key is left out altogether, not set to an empty text: a missing "url" is
// what marks an item as still to be uploaded.
Value fileItem(const std::string& name, const std::string& url = "") {
  Value item = Value::dict({{"filePath", makeFile(name)}, {"fileName", name}});
  if (!url.empty()) item.set("url", url);
  return item;
}

// The answer's "content" holds the list as JSON text, not as an array value. A list that cannot be
// written as JSON leaves an empty text.
void setFiles(CMarkQuestion& q, std::initializer_list<Value> items) {
  q.answer.set("content", QWJSONString::QWJSONString(Value::array(items)).value_or(""));
}

// Choice questions (4, 5) name their entries by choice id. The others have no choices, and their
// single entry is the question id followed by 01: 12 gives 1201, 7 gives 701, 8 gives 801.
constexpr const char* kPage = R"({"page_id": "p1", "steps": [[4, 5, 12], [7, 8]], "questions": {
  "4": {"id": 4, "type": "single", "choices": {
     "41": {"id": 41, "type": "single", "content": "甲"},
     "42": {"id": 42, "type": "single", "content": "乙"},
     "43": {"id": 43, "type": "singleplus", "content": "其他"}}},
  "5": {"id": 5, "type": "single", "choices": {
     "51": {"id": 51, "type": "singleplus", "content": "说明"}, "52": {"id": 52, "type": "single", "content": "否"}}},
  "12": {"id": 12, "type": "text"},
  "7": {"id": 7, "type": "app_picture"},
  "8": {"id": 8, "type": "app_audio"}}})";

TEST(MarkAnswers, EveryQuestionKindBecomesItsEntries) {
  auto page = pageFrom(kPage);
  // A choice answer is an object with the chosen choice's id: 42 here, so entry 42 gets
  // select_value 1 while 41 and 43 get 0.
  question(*page, 4)->answer.set("content", R"({"id": 42, "text": ""})");
  question(*page, 5)->answer.set("content", R"({"id": 51, "text": "门店已搬迁"})");
  setFiles(*question(*page, 7), {fileItem("a", "http://peer/files/1_a"), fileItem("b", "http://peer/files/2_b")});
  const Value answers = MarkAnswerViewModel::constructAnswerWithPage(*page);
  // Unanswered questions count too: 4, 5, 12, 7 and 8 make five, although 12 and 8 were given no
  // content.
  ASSERT_EQ(answers.count(), 5u);

  struct Row {
    const char* question;
    const char* entry;
    const char* type;
    int value;
    const char* text;
  } rows[] = {
      {"4", "41", "single", 0, "甲"},        {"4", "42", "single", 1, "乙"},
      {"4", "43", "singleplus", 0, "其他"},  {"5", "51", "singleplus", 1, "说明"},
      {"5", "52", "single", 0, "否"},        {"12", "1201", "text", 1, ""},
  };
  // The row for 12 shows that a text question has select_value 1 even when nothing was typed; only
  // its select_text is empty.
  for (const Row& r : rows) {
    const Value& e = answers[r.question]["answer"][r.entry];
    SCOPED_TRACE(std::string(r.question) + "/" + r.entry);
    EXPECT_EQ(answers[r.question]["tip"].stringValue(), "");
    EXPECT_EQ(e["select_id"].stringValue(), r.entry);
    EXPECT_EQ(e["type"].stringValue(), r.type);
    // The type is checked apart from the number, because the value goes out as JSON and has to be
    // written there as an integer.
    EXPECT_TRUE(e["select_value"].isInteger());
    EXPECT_EQ(e["select_value"].intValue(), r.value);
    EXPECT_EQ(e["select_text"].stringValue(), r.text);
  }
  EXPECT_EQ(answers["4"]["answer"].count(), 3u);
  // Choice 43 could carry a typed text but was not chosen, so the key is absent. Choice 51 is of
  // the same type and was chosen, so its text appears as plus_text.
  EXPECT_FALSE(answers["4"]["answer"]["43"].contains("plus_text"));
  EXPECT_EQ(answers["5"]["answer"]["51"]["plus_text"].stringValue(), "门店已搬迁");
  EXPECT_EQ(answers["12"]["type"].stringValue(), "text");

  EXPECT_EQ(answers["7"]["type"].stringValue(), "app_picture");
  // The file list travels as JSON text inside select_text, so it has to be parsed a second time
  // before its items can be read.
  const Value files = json(answers["7"]["answer"]["701"]["select_text"].stringValue());
  ASSERT_EQ(files.count(), 2u);
  // File ids count from 1 in list order: "a" is 1 and "b" is 2.
  EXPECT_EQ(files[0]["id"].intValue(), 1);
  EXPECT_TRUE(files[1]["id"].isInteger());
  EXPECT_EQ(files[1]["id"].intValue(), 2);
  EXPECT_EQ(files[1]["name"].stringValue(), "b");
  EXPECT_EQ(files[1]["url"].stringValue(), "http://peer/files/2_b");
  EXPECT_EQ(answers["8"]["type"].stringValue(), "app_audio");
  // With no files the text is empty, not an empty JSON list.
  EXPECT_EQ(answers["8"]["answer"]["801"]["select_text"].stringValue(), "");
}

TEST(MarkAnswers, UnansweredChoicesAreAllZero) {
  auto page = pageFrom(kPage);
  const Value answers = MarkAnswerViewModel::constructAnswerWithPage(*page);
  for (const char* id : {"41", "42", "43"}) EXPECT_EQ(answers["4"]["answer"][id]["select_value"].intValue(), 0) << id;
  // The answer text is JSON whatever the models hold.
  question(*page, 4)->answer.set("content", "{not json");
  // Each content has the wrong shape for its question: a broken object for a choice, a list for a
  // text, an object where a file list belongs.
  question(*page, 12)->answer.set("content", "[1,2]");
  question(*page, 7)->answer.set("content", R"({"a": 1})");
  auto text = QWJSONString::QWJSONString(MarkAnswerViewModel::constructAnswerWithPage(*page));
  ASSERT_TRUE(text);
  EXPECT_TRUE(pf::parseJson(*text).ok());
}

TEST(MarkAnswers, MissingNameLeavesItsItemWithoutUrl) {
  auto page = pageFrom(kPage);
  auto q = question(*page, 7);
  setFiles(*q, {fileItem("n1"), fileItem("n2"), fileItem("n3")});
  const Value dic = Value::dict({{"n1", "http://peer/files/n1"}, {"n3", "http://peer/files/n3"}});
  // The dictionary maps file names to URLs. The missing n2 makes the result false, yet n3 after it
  // is still filled in: a gap does not end the pass.
  EXPECT_FALSE(MarkAnswerViewModel::updateMarkPage_AnswerWithFileDic(*page, dic));
  const Value items = MarkAnswerFileItems(*q);
  EXPECT_EQ(items[0]["url"].stringValue(), "http://peer/files/n1");
  EXPECT_FALSE(items[1].contains("url"));
  EXPECT_EQ(items[2]["url"].stringValue(), "http://peer/files/n3");
  // Only items without a URL are listed, which is what lets a repeated upload send just the files
  // that are left.
  const Value left = MarkAnswerViewModel::getAllFilePathFromAnswerWithPage(*page);
  ASSERT_EQ(left.count(), 1u);
  EXPECT_EQ(left[0]["fileName"].stringValue(), "n2");
  // A page without file questions is complete at once.
  auto plain = pageFrom(R"({"steps": [[1]], "questions": {"1": {"id": 1, "type": "text"}}})");
  EXPECT_TRUE(MarkAnswerViewModel::updateMarkPage_AnswerWithFileDic(*plain, Value::dictionary()));
}

class MarkAnswersPeerTest : public PeerTest {
 protected:
  std::shared_ptr<CMarkPage> fetchPage(int32_t markId) {
    auto r = std::make_shared<MarkRecorder>();
    BizFacade::sharedBizFacade()->markTaskManager()->getTaskPageWithDelegate_andData(
        r, Value::dict({{"debug", 1}, {"mark_id", markId}}));
    EXPECT_TRUE(r->waitFor());
    // The pointer form of any_cast gives null when the data has another type, so a failed call
    // returns a null page instead of throwing. Tests assert the page before using it.
    auto* page = r->calls.empty() ? nullptr : std::any_cast<std::shared_ptr<CMarkPage>>(&r->calls[0].data);
    return page ? *page : nullptr;
  }
  // Runs one upload to its report and returns the report's data. The URLs are written into the
  // page passed in, so callers look there for them; "result" is 1 when every file has its URL and
  // 0 otherwise.
  Value upload(const std::shared_ptr<CMarkPage>& page) {
    auto r = std::make_shared<MarkRecorder>();
    MarkAnswerViewModel::sharedMarkTaskManager()->uploadFileWithDelegate_andWithMarkPage(r, page);
    EXPECT_TRUE(r->waitFor());
    EXPECT_EQ(r->calls.size(), 1u);
    return r->value();
  }
  // Reads the names from the recorded multipart requests in the order they came. Parts without a
  // file name are plain form fields and are skipped. Records pile up until clearRecords.
  std::vector<std::string> uploadedNames() {
    std::vector<std::string> names;
    for (const auto& req : peer().requests("RW_HOST", "/app/appFile/upload")) {
      fqpeer::Request r("RW_HOST", req);
      for (const auto& part : r.parts())
        if (!part.filename.empty()) names.push_back(part.filename);
    }
    return names;
  }
};

TEST_F(MarkAnswersPeerTest, UploadedFilesAndAnswersReachThePeer) {
  auto page = fetchPage(31);
  ASSERT_TRUE(page);
  question(*page, 1)->answer.set("content", R"({"id": 13, "text": "装修中"})");
  setFiles(*question(*page, 3), {fileItem("1700000000001"), fileItem("1700000000002")});
  // The upload has to come before the answer is built: it writes the URLs into the page, and
  // constructAnswerWithPage takes them from there.
  EXPECT_EQ(upload(page)["result"].intValue(), 1);
  EXPECT_EQ(uploadedNames(), (std::vector<std::string>{"1700000000001", "1700000000002"}));

  auto r = std::make_shared<MarkRecorder>();
  const Value answers = MarkAnswerViewModel::constructAnswerWithPage(*page);
  BizFacade::sharedBizFacade()->markTaskManager()->submitTaskPageWithDelegate_andData(
      r, Value::dict({{"mark_id", 31}, {"page_id", page->pageId}, {"answer", *QWJSONString::QWJSONString(answers)}}));
  ASSERT_TRUE(r->waitFor());
  ASSERT_EQ(r->calls[0].state, MarkManageStateSubmitted) << r->value()["log"].stringValue();
  auto accepted = markModule()->accepted();
  ASSERT_EQ(accepted.size(), 1u);
  const nlohmann::json& a = accepted[0].answer;
  EXPECT_EQ(a["1"]["answer"]["13"]["plus_text"], "装修中");
  EXPECT_EQ(a["1"]["answer"]["13"]["select_value"], 1);
  EXPECT_EQ(a["1"]["answer"]["11"]["select_value"], 0);
  // Two layers of JSON again: the submitted answer is a text, and select_text inside it is
  // another.
  const auto files = nlohmann::json::parse(a["3"]["answer"]["301"]["select_text"].get<std::string>());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1]["id"], 2);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the URL begins with the peer's own address.
  EXPECT_EQ(files[0]["url"].get<std::string>().rfind(peer().baseURL("RW_HOST") + "/files/", 0), 0u);
  EXPECT_EQ(a["2"]["answer"]["201"]["select_text"], "");
  EXPECT_EQ(a["9"]["type"], "text");
}

TEST_F(MarkAnswersPeerTest, AFailedFileIsSentAloneNextTime) {
  auto page = fetchPage(31);
  ASSERT_TRUE(page);
  setFiles(*question(*page, 3), {fileItem("f1"), fileItem("f2"), fileItem("f3")});
  // The server stores every file but "f2", on both passes.
  fqpeer::Fault drop;
  // Works on the finished reply: the request is handled as usual, and only the returned list loses
  // f2, so the app gets no URL for that name.
  drop.apply = [](const fqpeer::Request&, fqpeer::Reply reply) {
    nlohmann::json body = nlohmann::json::parse(reply.body);
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& f : body["result"]["data"])
      if (f["name"] != "f2") kept.push_back(f);
    body["result"]["data"] = kept;
    reply.body = body.dump();
    return reply;
  };
  peer().fault("RW_HOST", "/app/appFile/upload", drop);
  EXPECT_EQ(upload(page)["result"].intValue(), 0);
  peer().clearFaults();
  // Without this, uploadedNames would also report the files of the first upload.
  peer().clearRecords();
  EXPECT_EQ(upload(page)["result"].intValue(), 1);
  // f1 and f3 got their URLs in the first upload, so only f2 goes out again.
  EXPECT_EQ(uploadedNames(), std::vector<std::string>{"f2"});
  for (const Value& item : MarkAnswerFileItems(*question(*page, 3))) EXPECT_TRUE(item.contains("url"));
}

// Two pages' uploads started back to back: the second waits in the upload
// service's line, and each report reaches its own screen with its own page.
TEST_F(MarkAnswersPeerTest, OverlappingUploadsFillTheirOwnPages) {
  // Both pages come from the same text and share all their ids, so a report applied to the wrong
  // page would find matching questions there. Filling question 7 in one and 8 in the other tells
  // them apart.
  auto first = pageFrom(kPage), second = pageFrom(kPage);
  setFiles(*question(*first, 7), {fileItem("o1"), fileItem("o2")});
  setFiles(*question(*second, 8), {fileItem("o3")});
  // Slows only the first request, so that the second upload is started while the first is still
  // under way.
  peer().fault("RW_HOST", "/app/appFile/upload", fqpeer::Fault::delay(50).once());
  auto a = std::make_shared<MarkRecorder>(), b = std::make_shared<MarkRecorder>();
  auto model = MarkAnswerViewModel::sharedMarkTaskManager();
  model->uploadFileWithDelegate_andWithMarkPage(a, first);
  model->uploadFileWithDelegate_andWithMarkPage(b, second);
  // Waits on the sum, so two reports sent to one recorder also end the wait. Draining the loop
  // afterwards lets a surplus report arrive before the counts are checked for each recorder.
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return a->calls.size() + b->calls.size() >= 2; }, 10000));
  pf::RunLoop::main().runUntilIdle();
  ASSERT_EQ(a->calls.size(), 1u);
  ASSERT_EQ(b->calls.size(), 1u);
  EXPECT_EQ(a->value()["result"].intValue(), 1);
  EXPECT_EQ(b->value()["result"].intValue(), 1);
  for (const Value& item : MarkAnswerFileItems(*question(*first, 7))) EXPECT_TRUE(item.contains("url"));
  EXPECT_TRUE(MarkAnswerFileItems(*question(*second, 8))[0].contains("url"));
  // The second page never had files in question 7; a list here would have come from the first
  // page.
  EXPECT_TRUE(MarkAnswerFileItems(*question(*second, 7)).empty());
}

}  // namespace
}  // namespace marktest
