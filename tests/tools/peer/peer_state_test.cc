// The files where the service keeps what clients changed, as the user's
// home holds them: damaged ones (members of another type, a record the
// service cannot read, no JSON) are kept aside and the service goes on from
// the rest; the folder and files are the user's alone and written through
// files of their own, never through a link; passwords are kept as salted
// digests of many rounds, and an older peer's digests are replaced at the
// next sign-in.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>

#include "platform/foundation/settings.h"
#include "tests/fuzz/peer_state_fuzz_one.h"
#include "tests/support/seeded_mutation.h"
#include "tests/tools/peer/peer_http.h"
#include "tools/peer/account_module.h"
#include "tools/peer/mark_module.h"
#include "tools/peer/service_module.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;
using platform::foundation::Settings;
using testing::fetch;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class PeerStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::freshStateDir("peer-state");
    options_.stateDir = dir_.string();
    options_.passwordRoundsForTesting = 1000;  // but where the rounds are what is tested
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Peer> start() { return testing::startPeer(options_); }
  // The score answer of an account's session on a peer.
  static nlohmann::json score(Peer& p, const std::string& uid) {
    const std::string cookie = testing::sessionCookie(p, uid);
    return fetch(p.url("FERNQUILL_HOST", "/app/appService/getCurrentScore"), {{}, {}, cookie}).json()["result"];
  }
  // A task handed in by an account: the points of its records grow by 5.
  static void earn(Peer& p, const std::string& uid) {
    const std::string cookie = testing::sessionCookie(p, uid);
    const std::string sep = Settings::stringForKey("FQ_TOKEN_SEPARATOR");
    nlohmann::json applied = fetch(p.url("FERNQUILL_HOST", "/app/appTaskV2/apply"),
                                   {"task_info_id=193&time=5&token=" + md5Hex("193" + sep + "5"), {}, cookie})
                                 .json();
    const std::string task = std::to_string(applied["result"].value("task_id", 0));
    nlohmann::json b = {{"task_id", task}, {"complete_time", "1"}, {"time", "2"},
                        {"input_list", {{{"name", "Remark"}, {"content", "好"}, {"extra", "{}"}}}}};
    b["token"] = md5Hex(task + sep + "1" + sep + "2");
    fetch(p.url("FERNQUILL_HOST", "/app/appTaskV2/submit"), {b.dump(), "application/json", cookie});
  }
  fs::path dir_;
  Options options_;
};

// Members of another type in each state file: the peer starts, the file is
// kept aside whole with one line on the console, and every other account,
// user and record goes on as before, also after the next restart.
TEST_F(PeerStateTest, DamagedFilesAreKeptAsideAndTheRestGoesOn) {
  std::string li, wang;
  {
    auto p = start();
    auto accounts = p->module<AccountModule>("account");
    li = accounts->registerAccount("xiaoli01", "xiaoli001")->uid;
    wang = accounts->registerAccount("xiaowang1", "xiaowang1")->uid;
    earn(*p, li);
    earn(*p, li);
    earn(*p, wang);
    ASSERT_EQ(score(*p, li)["gift_score"], 10);
  }
  struct Case {
    const char* what;
    const char* file;
    std::function<void(nlohmann::json&)> damage;
    bool wangSignsIn;
    int liPoints, wangPoints;  // the points each one's user answers
  } cases[] = {
      {"an account's user name a number", "account.json",
       [&](nlohmann::json& s) {
         for (auto& a : s["accounts"])
           if (a["uid"] == wang) a["username"] = 5;
       },
       false, 10, 5},
      {"a user's account a number", "service.json",
       [&](nlohmann::json& s) {
         for (auto& u : s["user"]["users"])
           if (u["account_uid"] == wang) u["account_uid"] = std::stoi(wang);
       },
       true, 10, 0},
      {"a kept record's scene a number", "service.json",
       [&](nlohmann::json& s) {
         for (auto& u : s["user"]["users"])
           if (u["account_uid"] == li) u["records"][0]["scene"] = 4;
       },
       true, 5, 5},
      {"a list of another type", "account.json", [&](nlohmann::json& s) { s["sessions"] = 7; }, true, 10, 5},
      {"a questionnaire's progress of another type", "mark.json",
       [&](nlohmann::json& s) { s["accounts"]["10001"] = "x"; }, true, 10, 5},
  };
  const fs::path kept = dir_ / "kept";
  fs::create_directories(kept);
  for (const char* f : {"account.json", "service.json"}) fs::copy_file(dir_ / f, kept / f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"account.json", "service.json"}) fs::copy_file(kept / f, dir_ / f, fs::copy_options::overwrite_existing);
    std::ofstream(dir_ / "mark.json") << R"({"accounts":{"10001":{"21":{"accepted":1,"returned":0}}}})";
    nlohmann::json state = nlohmann::json::parse(slurp(dir_ / c.file));
    c.damage(state);
    const std::string damaged = state.dump();
    std::ofstream(dir_ / c.file, std::ios::trunc) << damaged;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      ::testing::internal::CaptureStderr();
      auto p = start();
      const std::string console = ::testing::internal::GetCapturedStderr();
      if (run == 0) {
        EXPECT_EQ(slurp(dir_ / (std::string(c.file) + ".damaged-1")), damaged);
        EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
        EXPECT_NE(console.find(std::string(c.file) + " is damaged"), std::string::npos) << console;
      } else {
        EXPECT_EQ(console.find("damaged"), std::string::npos) << console;  // the rest was written whole
      }
      auto accounts = p->module<AccountModule>("account");
      EXPECT_TRUE(accounts->checkPassword("demo", "fern2026"));
      EXPECT_TRUE(accounts->checkPassword("xiaoli01", "xiaoli001"));
      EXPECT_EQ(accounts->checkPassword("xiaowang1", "xiaowang1").has_value(), c.wangSignsIn);
      EXPECT_EQ(score(*p, li)["gift_score"], c.liPoints);
      EXPECT_EQ(score(*p, "10001")["gift_score"], 35);
      if (c.wangSignsIn) {
        EXPECT_EQ(score(*p, wang)["gift_score"], c.wangPoints);
      }
      EXPECT_EQ(p->module<MarkModule>("mark")->donePages("10001", 21), std::string(c.file) == "mark.json" ? 2 : 3);
    }
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().string().find(".damaged-") != std::string::npos) fs::remove(e.path());
  }
}

// A state file that is no JSON, or nests deeper than the service reads, is
// kept aside too; the peer starts afresh.
TEST_F(PeerStateTest, FilesThatAreNoStateAreKeptAside) {
  fs::create_directories(dir_);
  for (const std::string& text : {std::string("{\"accounts\": "), std::string(100000, '[') + std::string(100000, ']'),
                                std::string("\xff\xfe")}) {
    std::ofstream(dir_ / "account.json", std::ios::binary | std::ios::trunc) << text;
    ::testing::internal::CaptureStderr();
    auto p = start();
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(p->module<AccountModule>("account")->checkPassword("demo", "fern2026"));
    EXPECT_EQ(slurp(dir_ / "account.json.damaged-1"), text);
    fs::remove(dir_ / "account.json.damaged-1");
  }
}

// The folder is the user's alone (0700), each file too (0600), also those
// an older peer left readable; a link planted where the peer writes is
// replaced, never written through.
TEST_F(PeerStateTest, FilesAreTheUsersAloneAndNoLinkIsFollowed) {
  fs::create_directories(dir_);
  ::chmod(dir_.c_str(), 0755);
  std::ofstream(dir_ / "mark.json") << R"({"accounts":{}})";
  ::chmod((dir_ / "mark.json").c_str(), 0644);
  const fs::path victim = dir_.string() + "-victim";
  std::ofstream(victim) << "the user's own";
  fs::create_symlink(victim, dir_ / "service.json.new");
  fs::create_symlink(victim, dir_ / "account.json.new");
  {
    auto p = start();
    EXPECT_EQ(modeOf(dir_), 0700u);
    EXPECT_EQ(modeOf(dir_ / "mark.json"), 0600u);
    p->module<AccountModule>("account")->registerAccount("xiaoli01", "xiaoli001");
    earn(*p, "10001");
  }
  for (const char* f : {"account.json", "service.json"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(modeOf(dir_ / f), 0600u);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / f)));
  }
  EXPECT_EQ(slurp(victim), "the user's own");
  // The state file itself a link: replaced by the file, the target left alone.
  fs::remove(dir_ / "service.json");
  fs::create_symlink(victim, dir_ / "service.json");
  {
    ::testing::internal::CaptureStderr();
    auto p = start();
    ::testing::internal::GetCapturedStderr();
    earn(*p, "10001");
  }
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "service.json")));
  EXPECT_EQ(slurp(victim), "the user's own");
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << e.path();
  fs::remove(victim);
}

// PBKDF2-HMAC-SHA256 of the older peer: 2,000 rounds, salted with the uid.
std::string olderDigest(const std::string& uid, const std::string& password) {
  const std::string salt = "fqpeer-account:" + uid;
  unsigned char key[32];
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 2000,
                    EVP_sha256(), sizeof key, key);
  static const char* hex = "0123456789abcdef";
  std::string out = "pbkdf2-sha256:2000:";
  for (unsigned char c : key) (out += hex[c >> 4]) += hex[c & 15];
  return out;
}

std::string digestOf(const fs::path& file, const std::string& name) {
  const nlohmann::json state = nlohmann::json::parse(slurp(file));
  for (const auto& a : state["accounts"])
    if (a["username"] == name) return a["password_digest"];
  return {};
}

// Each password its own salt and 600,000 rounds; an older peer's digest
// signs in and is replaced by one of the current form at that sign-in.
TEST_F(PeerStateTest, PasswordDigestsAreSaltedEachAndOlderOnesReplaced) {
  options_.passwordRoundsForTesting.reset();
  std::string li;
  {
    auto p = start();
    auto accounts = p->module<AccountModule>("account");
    li = accounts->registerAccount("xiaoli01", "same-password")->uid;
    accounts->registerAccount("xiaowang1", "same-password");
  }
  const std::regex current("pbkdf2-sha256:600000:[0-9a-f]{32}:[0-9a-f]{64}");
  const std::string a = digestOf(dir_ / "account.json", "xiaoli01"), b = digestOf(dir_ / "account.json", "xiaowang1");
  EXPECT_TRUE(std::regex_match(a, current)) << a;
  EXPECT_TRUE(std::regex_match(b, current)) << b;
  EXPECT_NE(a.substr(21, 32), b.substr(21, 32));  // the salts
  EXPECT_EQ(slurp(dir_ / "account.json").find("same-password"), std::string::npos);

  // The file of an older peer.
  nlohmann::json state = nlohmann::json::parse(slurp(dir_ / "account.json"));
  for (auto& account : state["accounts"])
    if (account["uid"] == li) account["password_digest"] = olderDigest(li, "same-password");
  std::ofstream(dir_ / "account.json", std::ios::trunc) << state.dump();
  {
    auto p = start();
    auto accounts = p->module<AccountModule>("account");
    EXPECT_FALSE(accounts->checkPassword("xiaoli01", "other-password"));
    EXPECT_EQ(digestOf(dir_ / "account.json", "xiaoli01"), olderDigest(li, "same-password"));
    EXPECT_TRUE(accounts->checkPassword("xiaoli01", "same-password"));
    EXPECT_TRUE(std::regex_match(digestOf(dir_ / "account.json", "xiaoli01"), current));
  }
  auto p = start();
  EXPECT_TRUE(p->module<AccountModule>("account")->checkPassword("xiaoli01", "same-password"));
  EXPECT_FALSE(p->module<AccountModule>("account")->checkPassword("xiaoli01", "other-password"));
}

// A test may ask for fewer rounds by name; a peer of the full count
// replaces such a digest at the next sign-in.
TEST_F(PeerStateTest, FewerRoundsOnlyForATestThatAsksForThem) {
  options_.passwordRoundsForTesting = 1000;
  {
    auto p = start();
    p->module<AccountModule>("account")->registerAccount("xiaoli01", "xiaoli001");
  }
  EXPECT_EQ(digestOf(dir_ / "account.json", "xiaoli01").rfind("pbkdf2-sha256:1000:", 0), 0u);
  options_.passwordRoundsForTesting.reset();
  auto p = start();
  EXPECT_TRUE(p->module<AccountModule>("account")->checkPassword("xiaoli01", "xiaoli001"));
  EXPECT_EQ(digestOf(dir_ / "account.json", "xiaoli01").rfind("pbkdf2-sha256:600000:", 0), 0u);
}

// State files and bodies mutated from the fuzz target's seeds: every one
// read, answered from and written again without a fault.
TEST(PeerStateFuzz, MutatedStateFilesAndBodiesAreReadSafely) {
  const std::vector<std::string> seeds = fqtest::CorpusSeeds("peer_state");
  ASSERT_GE(seeds.size(), 8u);
  std::mt19937 rng(20261229);
  constexpr fqtest::Mutation kMutation(fqtest::Mutation::kReplace | fqtest::Mutation::kInsert |
                                           fqtest::Mutation::kErase | fqtest::Mutation::kRepeat |
                                           fqtest::Mutation::kCut | fqtest::Mutation::kText,
                                       4, 12, "{}[]\",:0123456789.-etrufalsn ", 64, "[[[[[[[[{\"a\":");
  ::testing::internal::CaptureStderr();
  for (size_t i = 0; i < 150; ++i) {
    const std::string input = i < seeds.size() ? seeds[i] : fqtest::Mutate(seeds[i % seeds.size()], rng, kMutation);
    peer_state_fuzz::One(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace fqpeer
