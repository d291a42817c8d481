// The marking module over loopback: each questionnaire its own pages, the
// counts of the list, the detail and every page agreeing and moving with each
// accepted page, per account, kept across a restart; "no questions left"
// only once the task's pages are used up.
#include "tools/peer/mark_module.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

namespace fqpeer {
namespace {

namespace fs = std::filesystem;

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// GET with the query, or a form POST of it.
nlohmann::json call(const Peer& peer, const std::string& path, const std::string& query, bool post = false) {
  std::string body;
  const std::string url = peer.url("FERNQUILL_MARK_HOST", path) + (post ? "" : "?" + query);
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  if (post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, query.c_str());
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  return nlohmann::json::parse(body, nullptr, false);
}

std::string as(const std::string& uid, long long mark) {
  return "wendrel_uid=" + uid + "&mark_id=" + std::to_string(mark);
}

// An answer with one entry per question of the page (files none).
std::string answerOf(const nlohmann::json& page) {
  nlohmann::json answer = nlohmann::json::object();
  for (const auto& [id, q] : page["questions"].items()) {
    const std::string type = q.value("type", "text");
    nlohmann::json entry = {{"select_id", id + "01"}, {"select_text", type == "text" ? "好" : ""},
                            {"type", "text"}, {"select_value", 1}};
    answer[id] = {{"tip", ""}, {"type", type}, {"answer", {{id + "01", entry}}}};
  }
  return percentEncode(answer.dump());
}

struct Counts {
  long long available, done, unit;
};

// The task as the detail call answers it.
Counts detail(const Peer& peer, const std::string& uid, long long mark) {
  nlohmann::json t = call(peer, "/mark/app/View", as(uid, mark))["result"];
  return {t.value("page_available_count", -1LL), t.value("done_page_count", -1LL), t.value("unit_page_count", 1LL)};
}

// The task as the list answers it.
Counts listed(const Peer& peer, const std::string& uid, long long mark) {
  const nlohmann::json reply = call(peer, "/mark/app/getList", "wendrel_uid=" + uid);
  for (const nlohmann::json& t : reply["result"]["list"])
    if (t.value("mark_id", 0LL) == mark)
      return {t.value("page_available_count", -1LL), t.value("done_page_count", -1LL),
              t.value("unit_page_count", 1LL)};
  return {-1, -1, -1};
}

// Submits the account's current page; its id.
std::string submitCurrent(const Peer& peer, const std::string& uid, long long mark) {
  nlohmann::json page = call(peer, "/mark/app/getPage", as(uid, mark))["result"];
  const std::string id = page.value("page_id", "");
  nlohmann::json r = call(peer, "/mark/app/submit",
                          as(uid, mark) + "&page_id=" + percentEncode(id) + "&answer=" + answerOf(page), true);
  EXPECT_TRUE(r["result"].value("valid", false)) << r.dump();
  return id;
}

class MarkModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer_.start()); }
  Peer peer_;
};

// Through every questionnaire to its end as one account: every page carries
// the detail's counts, and the detail and the list move with each accepted
// page; the end comes after the task's last whole unit, and only then.
TEST_F(MarkModuleTest, CountsAgreeOnEveryAnswerAndMoveWithEachPageToTheEnd) {
  for (long long mark : {11LL, 21LL, 22LL, 23LL, 31LL, 33LL}) {
    SCOPED_TRACE(mark);
    const Counts start = detail(peer_, "10001", mark);
    ASSERT_GE(start.available, 0);
    const long long pages = start.unit > 0 ? start.available / start.unit * start.unit : 0;
    const bool enterable = call(peer_, "/mark/app/enter", as("10001", mark), true)["result"].value("valid", false);
    EXPECT_EQ(enterable, start.done < pages);
    std::set<std::string> ids;
    for (long long done = start.done; done < pages; ++done) {
      nlohmann::json page = call(peer_, "/mark/app/getPage", as("10001", mark))["result"];
      ASSERT_TRUE(page.value("valid", false)) << done << " " << page.dump();
      EXPECT_EQ(page.value("done_page_count", -1LL), done);
      EXPECT_EQ(page.value("unit_page_count", -1LL), start.unit);
      EXPECT_TRUE(ids.insert(page.value("page_id", "")).second) << "page handed out twice: " << page["page_id"];
      submitCurrent(peer_, "10001", mark);
      EXPECT_EQ(detail(peer_, "10001", mark).done, done + 1);
      EXPECT_EQ(listed(peer_, "10001", mark).done, done + 1);
    }
    nlohmann::json end = call(peer_, "/mark/app/getPage", as("10001", mark))["result"];
    EXPECT_FALSE(end.value("valid", true));
    EXPECT_EQ(end.value("log", ""), MarkModule::kNoMorePages);
    nlohmann::json enter = call(peer_, "/mark/app/enter", as("10001", mark), true)["result"];
    EXPECT_FALSE(enter.value("valid", true));
    EXPECT_EQ(enter.value("log", ""), MarkModule::kNoMorePages);
  }
}

// The two-page questionnaire's pages come at their places in its units of
// two: its first page (its brief says so) where the client's title reads
// 1 / 2, its second at 2 / 2, for the fixture's accounts with earlier work
// and for a new one, to the end.
TEST_F(MarkModuleTest, ATwoPageUnitShowsItsPagesAtTheirPlaces) {
  for (const char* uid : {"10001", "4242", "5555"}) {
    SCOPED_TRACE(uid);
    for (int answered = 0;; ++answered) {
      nlohmann::json page = call(peer_, "/mark/app/getPage", as(uid, 23))["result"];
      if (!page.value("valid", false)) break;
      const long long place = page.value("done_page_count", -1LL) % page.value("unit_page_count", 1LL);
      const std::string brief = page.value("brief", "");
      EXPECT_NE(brief.find(place == 0 ? "第一页" : "第二页"), std::string::npos) << place << " " << brief;
      submitCurrent(peer_, uid, 23);
      ASSERT_LT(answered, 10);
    }
  }
}

// No two questionnaires ask the same question: their first pages' contents
// differ.
TEST_F(MarkModuleTest, EachQuestionnaireHasItsOwnQuestions) {
  std::map<std::string, long long> seen;  // question content -> task
  const nlohmann::json list = call(peer_, "/mark/app/getList", "wendrel_uid=5");
  for (const nlohmann::json& t : list["result"]["list"]) {
    const long long mark = t.value("mark_id", 0LL);
    nlohmann::json page = call(peer_, "/mark/app/getPage", as("5", mark))["result"];
    if (!page.value("valid", false)) continue;
    for (const auto& [id, q] : page["questions"].items()) {
      auto [it, fresh] = seen.emplace(q.value("content", ""), mark);
      EXPECT_TRUE(fresh || it->second == mark) << q["content"] << " in " << it->second << " and " << mark;
    }
  }
  EXPECT_GE(seen.size(), 8u);
}

// Each account its own counts: one account's pages move neither another's
// nor a new account's, which starts from nothing.
TEST_F(MarkModuleTest, EachAccountHasItsOwnCounts) {
  EXPECT_EQ(detail(peer_, "10001", 21).done, 2);
  EXPECT_EQ(detail(peer_, "777", 21).done, 0);
  submitCurrent(peer_, "10001", 21);
  submitCurrent(peer_, "10001", 21);
  EXPECT_EQ(detail(peer_, "10001", 21).done, 4);
  EXPECT_EQ(detail(peer_, "777", 21).done, 0);
  nlohmann::json page = call(peer_, "/mark/app/getPage", as("777", 21))["result"];
  EXPECT_EQ(page.value("done_page_count", -1LL), 0);
  submitCurrent(peer_, "777", 21);
  EXPECT_EQ(detail(peer_, "777", 21).done, 1);
  EXPECT_EQ(detail(peer_, "10001", 21).done, 4);
  EXPECT_EQ(peer_.module<MarkModule>("mark")->donePages("777", 21), 1);
}

// Accounts answering at once on the listeners' threads: each account's
// pages counted once, its own.
TEST_F(MarkModuleTest, AccountsAnsweringAtOnceKeepTheirOwnCounts) {
  constexpr int kAccounts = 4, kPages = 6;
  std::vector<std::thread> threads;
  for (int a = 0; a < kAccounts; ++a)
    threads.emplace_back([&, a] {
      const std::string uid = "90" + std::to_string(a);
      for (int i = 0; i < kPages; ++i) {
        submitCurrent(peer_, uid, 11);
        listed(peer_, uid, 11);
      }
    });
  for (auto& t : threads) t.join();
  for (int a = 0; a < kAccounts; ++a) EXPECT_EQ(detail(peer_, "90" + std::to_string(a), 11).done, kPages);
  EXPECT_EQ(peer_.module<MarkModule>("mark")->accepted().size(), size_t(kAccounts * kPages));
}

// With a state folder a later peer goes on from the counts and the pages
// where the earlier one stopped, each account its own.
TEST(MarkModuleState, ARestartGoesOnWhereTheLastPeerStopped) {
  const fs::path dir = fs::temp_directory_path() / ("fq-mark-state-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  Options o;
  o.stateDir = dir.string();
  std::string next;
  {
    Peer peer(o);
    ASSERT_TRUE(peer.start());
    submitCurrent(peer, "10001", 23);
    call(peer, "/mark/app/return",
         as("777", 23) + "&page_id=" +
             call(peer, "/mark/app/getPage", as("777", 23))["result"].value("page_id", ""),
         true);
    next = call(peer, "/mark/app/getPage", as("10001", 23))["result"].value("page_id", "");
  }
  Peer later(o);
  ASSERT_TRUE(later.start());
  EXPECT_EQ(detail(later, "10001", 23).done, 5);
  EXPECT_EQ(detail(later, "777", 23).done, 0);
  nlohmann::json page = call(later, "/mark/app/getPage", as("10001", 23))["result"];
  EXPECT_EQ(page.value("page_id", ""), next);
  EXPECT_EQ(page.value("done_page_count", -1LL), 5);
  // The returned page is not handed to its account again.
  EXPECT_EQ(call(later, "/mark/app/getPage", as("777", 23))["result"].value("page_id", ""), "23-2");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fqpeer
