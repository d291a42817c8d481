// The marking module over loopback: each questionnaire its own pages, the
// counts of the list, the detail and every page agreeing and moving with each
// accepted page, per account, kept across a restart; "no questions left"
// only once the task's pages are used up.
#include "tools/peer/mark_module.h"

#include "tools/peer/account_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/foundation/settings.h"
#include "tests/tools/peer/peer_http.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Settings;

using testing::fetch;
using testing::sessionCookie;

// GET with the query, or a form POST of it, on the marking host (or
// another), with the session of the account the query names (as a
// signed-in client sends both), or else of the account `as`.
nlohmann::json call(const Peer& peer, const std::string& path, const std::string& query, bool post = false,
                    const std::string& host = "FERNQUILL_MARK_HOST", std::string as = {}) {
  std::string cookie;
  const std::string url = peer.url(host, path) + (post ? "" : "?" + query);
  const size_t named = query.find("wendrel_uid=");
  if (named != std::string::npos) as = query.substr(named + 12, query.find('&', named) - named - 12);
  if (!as.empty()) cookie = sessionCookie(peer, as);
  return fetch(url, {post ? query : std::string(), {}, cookie}).json();
}

std::string as(const std::string& uid, long long mark) {
  return "wendrel_uid=" + uid + "&mark_id=" + std::to_string(mark);
}

// An uploaded file's URL on the peer's upload host.
std::string uploaded(const Peer& peer) {
  const std::string t = "1700000000123";
  const std::string token = md5Hex(Settings::stringForKey("FQ_UPLOAD_TOKEN_WORD") +
                                   Settings::stringForKey("FQ_TOKEN_SEPARATOR") + t);
  const std::string url = peer.url("RW_HOST", "/app/appFile/upload?time=" + t + "&token=" + token);
  // Uploads are a signed-in user's.
  const std::string cookie = sessionCookie(peer, "10001");
  const testing::Answer a = fetch(url, {{}, {}, cookie, {{"file", {}, "1700000000123.jpg", std::string("\xff\xd8\xff", 3)}}});
  return a.json()["result"]["data"][0].value("url", "");
}

// The answer a client sends for a page (one entry per choice, "<id>01" for
// texts and files): each choice question's first
// choice chosen, each text `text`, each file question one uploaded file.
std::string answerOf(const Peer& peer, const nlohmann::json& page, const std::string& text = "好") {
  nlohmann::json answer = nlohmann::json::object();
  for (const auto& [id, q] : page["questions"].items()) {
    const std::string type = q.value("type", "text");
    nlohmann::json entries = nlohmann::json::object();
    if (type == "single") {
      bool first = true;
      for (const auto& [cid, choice] : q["choices"].items()) {
        entries[cid] = {{"select_id", cid}, {"select_text", choice.value("content", "")},
                        {"type", choice.value("type", "single")}, {"select_value", first ? 1 : 0}};
        first = false;
      }
    } else {
      const bool files = type == "app_audio" || type == "app_picture";
      const std::string list =
          files ? nlohmann::json::array({{{"id", 1}, {"name", "1700000000123.jpg"}, {"url", uploaded(peer)}}}).dump()
                : text;
      entries[id + "01"] = {{"select_id", id + "01"}, {"select_text", list}, {"type", "text"}, {"select_value", 1}};
    }
    answer[id] = {{"tip", ""}, {"type", type == "single" || type == "app_audio" || type == "app_picture" ? type : "text"}, {"answer", entries}};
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

// The reply's "result" of a submit of the account's current page with the
// answer `spoil` leaves of the client's.
nlohmann::json submitAnswered(const Peer& peer, const std::string& uid, long long mark,
                              const std::function<void(nlohmann::json&)>& spoil) {
  nlohmann::json page = call(peer, "/mark/app/getPage", as(uid, mark))["result"];
  nlohmann::json answer = nlohmann::json::parse(formDecode(answerOf(peer, page)));
  spoil(answer);
  return call(peer, "/mark/app/submit",
              as(uid, mark) + "&page_id=" + percentEncode(page.value("page_id", "")) +
                  "&answer=" + percentEncode(answer.dump()),
              true)["result"];
}

// Submits the account's current page; its id.
std::string submitCurrent(const Peer& peer, const std::string& uid, long long mark) {
  nlohmann::json page = call(peer, "/mark/app/getPage", as(uid, mark))["result"];
  const std::string id = page.value("page_id", "");
  nlohmann::json r = call(peer, "/mark/app/submit",
                          as(uid, mark) + "&page_id=" + percentEncode(id) + "&answer=" + answerOf(peer, page), true);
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
  EXPECT_EQ(detail(later, "10001", 23).done, 4);
  EXPECT_EQ(detail(later, "777", 23).done, 0);
  nlohmann::json page = call(later, "/mark/app/getPage", as("10001", 23))["result"];
  EXPECT_EQ(page.value("page_id", ""), next);
  EXPECT_EQ(page.value("done_page_count", -1LL), 4);
  // The returned page is not handed to its account again: a fresh copy of
  // the unit's first page comes, the unit's place being unchanged.
  nlohmann::json fresh = call(later, "/mark/app/getPage", as("777", 23))["result"];
  EXPECT_EQ(fresh.value("page_id", ""), "23-1.2");
  EXPECT_NE(fresh.value("brief", "").find("第一页"), std::string::npos);
  fs::remove_all(dir);
}

// Participation is the account's own: a task shows it joined ("tester_status"
// 1) once the account has answered pages of it, before this peer's record
// or in it, and 0 for every other task, in the list and the detail alike.
TEST_F(MarkModuleTest, ParticipationIsTheAccountsOwn) {
  submitCurrent(peer_, "4711", 21);
  struct Case {
    const char* account;
    long long mark;
    int joined;
  } cases[] = {
      {"4711", 21, 1}, {"4711", 23, 0}, {"4711", 31, 0}, {"4711", 32, 0}, {"4711", 11, 0},
      {"5150", 21, 0}, {"5150", 23, 0}, {"5150", 31, 0}, {"5150", 32, 0},
      {"10001", 21, 1}, {"10001", 23, 1}, {"10001", 31, 1}, {"10001", 32, 0}, {"10001", 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " " + std::to_string(c.mark));
    EXPECT_EQ(call(peer_, "/mark/app/View", as(c.account, c.mark))["result"].value("tester_status", -1), c.joined);
    const nlohmann::json list = call(peer_, "/mark/app/getList", std::string("wendrel_uid=") + c.account);
    for (const nlohmann::json& t : list["result"]["list"])
      if (t.value("mark_id", 0LL) == c.mark) {
        EXPECT_EQ(t.value("tester_status", -1), c.joined);
      }
  }
}

// What a question requires is checked as the page comes in: a required
// text left blank, a required choice none chosen, a required picture
// question without a file is refused ("valid" false, the reason in "log"),
// counts nothing and leaves the page the account's current one; an optional
// question may stay unanswered.
TEST_F(MarkModuleTest, RequiredAnswersAreRefusedWhenMissing) {
  auto blankText = [](const std::string& id, const std::string& text) {
    return [id, text](nlohmann::json& a) { a[id]["answer"][id + "01"]["select_text"] = text; };
  };
  struct Case {
    long long mark;
    std::function<void(nlohmann::json&)> spoil;
    std::string log;  // "" accepted
  } cases[] = {
      {33, blankText("1", ""), "请完成必答题：上次回访之后，门店有什么变化？"},
      {33, blankText("1", " \t\u3000 "), "请完成必答题：上次回访之后，门店有什么变化？"},
      {21, blankText("2", ""), "请完成必答题：路牌上写的路名是什么？"},
      {21,
       [](nlohmann::json& a) {
         for (auto& e : a["1"]["answer"]) e["select_value"] = 0;
       },
       "请完成必答题：图中路口的信号灯是什么颜色？"},
      {31, blankText("3", ""), "请完成必答题：拍摄门头照片"},
      {11, blankText("2", ""), ""},  // optional
      {33, blankText("1", "换了新招牌"), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mark) + " " + c.log);
    const std::string uid = "66" + std::to_string(n++);
    const std::string before = call(peer_, "/mark/app/getPage", as(uid, c.mark))["result"].value("page_id", "");
    nlohmann::json reply = submitAnswered(peer_, uid, c.mark, c.spoil);
    if (c.log.empty()) {
      EXPECT_TRUE(reply.value("valid", false)) << reply.dump();
      EXPECT_EQ(detail(peer_, uid, c.mark).done, 1);
      continue;
    }
    EXPECT_FALSE(reply.value("valid", true)) << reply.dump();
    EXPECT_EQ(reply.value("log", "").rfind(c.log, 0), 0u) << reply.dump();
    EXPECT_EQ(detail(peer_, uid, c.mark).done, 0);
    EXPECT_EQ(call(peer_, "/mark/app/getPage", as(uid, c.mark))["result"].value("page_id", ""), before);
  }
}

// Answered questionnaires pay: each unit of pages an account completes
// earns the task's reward per page, kept by the crowd-testing service as
// the account user's records in whole points as they come together; its
// gift score, its scores by task (the questionnaire's own row) and by month
// hold them.
TEST(MarkRewardsTest, CompletedUnitsPayTheAccountInWholePoints) {
  Options o;
  o.clock = [] { return 1767225600LL; };  // 2026-01-01 08:00 in the service's zone
  Peer peer(o);
  ASSERT_TRUE(peer.start());
  struct Case {
    long long mark;
    int pages;
    int points;
  } cases[] = {
      {11, 9, 0},   // 1 a page in units of 10: no unit completed
      {11, 10, 10},
      {21, 1, 0},   // 0.5 a page: half a point waits
      {21, 2, 1},
      {21, 3, 1},
      {21, 5, 2},
      {23, 2, 1},   // 0.5 a page in units of 2: 1.00 a unit
      {23, 4, 2},
      {31, 3, 4},   // 1.5 a page in units of 3: 4.50 a unit
      {31, 6, 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mark) + " after " + std::to_string(c.pages));
    const std::string uid = "88" + std::to_string(n++);
    for (int i = 0; i < c.pages; ++i) submitCurrent(peer, uid, c.mark);
    const nlohmann::json user = call(peer, "/app/appService/getCurrentScore", "wendrel_uid=" + uid, false, "FERNQUILL_HOST")["result"];
    EXPECT_EQ(user.value("gift_score", -1), c.points);
    EXPECT_EQ(user.value("qw_score", -1), c.points);
    const std::string id = "user_id=" + std::to_string(user.value("id", 0));
    const nlohmann::json byTask = call(peer, "/app/appUserScore/project/list", id, false, "FERNQUILL_HOST", uid)["result"]["list"];
    const nlohmann::json byMonth = call(peer, "/app/appUserScore/month/list", id, false, "FERNQUILL_HOST", uid)["result"]["list"];
    if (c.points == 0) {
      EXPECT_TRUE(byTask.empty()) << byTask.dump();
      continue;
    }
    ASSERT_EQ(byTask.size(), 1u) << byTask.dump();
    EXPECT_EQ(byTask[0].value("id", 0LL), c.mark);
    EXPECT_EQ(byTask[0].value("total_score", -1), c.points);
    EXPECT_EQ(byTask[0].value("is_active", 0), 1);
    ASSERT_EQ(byMonth.size(), 1u) << byMonth.dump();
    EXPECT_EQ(byMonth[0].value("month", ""), "2026-01");
    EXPECT_EQ(byMonth[0].value("total_score", -1), c.points);
    int records = 0;
    const nlohmann::json rows =
        call(peer, "/app/appUserScore/project", id + "&detail=" + std::to_string(c.mark), false, "FERNQUILL_HOST", uid)["result"]["list"];
    for (const auto& r : rows) records += r.value("score", 0);
    EXPECT_EQ(records, c.points);
    const std::string name = byTask[0].value("title", "");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(rows[0].value("description", "").rfind(name + "-", 0), 0u) << rows.dump();
  }
  EXPECT_EQ(peer.module<MarkModule>("mark")->earnedCents("880", 11), 0);
  EXPECT_EQ(peer.module<MarkModule>("mark")->earnedCents("885", 21), 250);
}

// Accounts answering at once on the listeners' threads: each one's rewards
// reach its own user, once per unit.
TEST(MarkRewardsTest, AccountsAnsweringAtOnceArePaidTheirOwn) {
  Peer peer;
  ASSERT_TRUE(peer.start());
  constexpr int kAccounts = 4;
  std::vector<std::thread> threads;
  for (int a = 0; a < kAccounts; ++a)
    threads.emplace_back([&, a] {
      for (int i = 0; i < 4; ++i) submitCurrent(peer, "77" + std::to_string(a), 21);  // 0.5 a page
    });
  for (auto& t : threads) t.join();
  for (int a = 0; a < kAccounts; ++a) {
    const nlohmann::json user =
        call(peer, "/app/appService/getCurrentScore", "wendrel_uid=77" + std::to_string(a), false, "FERNQUILL_HOST");
    EXPECT_EQ(user["result"].value("gift_score", -1), 2) << a;
  }
}

}  // namespace
}  // namespace fqpeer
