#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "platform/foundation/settings.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <random>

#include <filesystem>
#include <fstream>

namespace fqpeer {
namespace {

namespace fs = std::filesystem;

struct Got {
  long status = 0;
  std::string body;
  CURLcode code = CURLE_OK;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// One request with libcurl (a client outside the system under test).
Got fetch(const std::string& url, const std::string& post = {}, const std::string& type = {},
          const std::string& caFile = {}) {
  Got got;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &got.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 5000L);
  curl_slist* headers = nullptr;
  if (!post.empty()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post.c_str());
    headers = curl_slist_append(headers, ("Content-Type: " + type).c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  }
  if (!caFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caFile.c_str());
  got.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &got.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(c);
  return got;
}

// A module of two hosts that echoes what it read and serves a fixture.
class EchoModule : public Module {
 public:
  std::string name() const override { return "echo"; }
  std::vector<Host> hosts() const override { return {Host("ECHO_HOST"), Host("ECHO_LOOKUP_URL", "/lookup")}; }
  Reply answer(const Request& r) override {
    if (r.path() == "/fixture") {
      nlohmann::json j = context_.fixtures->json("echo", "answer.json");
      return j.is_null() ? Reply::json(R"({"errMsg":"no fixture"})", 404) : Reply::json(j.dump());
    }
    nlohmann::json out;
    out["host"] = r.host;
    out["a"] = r.paramOr("a");
    out["files"] = nlohmann::json::array();
    for (const FormPart& p : r.parts())
      if (!p.filename.empty()) out["files"].push_back({p.name, p.filename, p.data});
    return Reply::json(out.dump());
  }
};

class PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("peer-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "echo");
    std::ofstream(dir_ / "echo" / "answer.json") << R"({"result":{"status":"Success"}})";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::unique_ptr<Peer> makePeer(Options options = {}) {
    options.dataDirs.push_back(dir_.string());
    auto peer = std::make_unique<Peer>(options, false);
    peer->add(std::make_shared<EchoModule>());
    std::string error;
    EXPECT_TRUE(peer->start(&error)) << error;
    return peer;
  }
  fs::path dir_;
};

TEST_F(PeerTest, OneListenerPerHostWithSettingValues) {
  auto peer = makePeer();
  auto settings = peer->settings();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_NE(peer->baseURL("ECHO_HOST"), peer->baseURL("ECHO_LOOKUP_URL"));
  EXPECT_EQ(settings["ECHO_LOOKUP_URL"], peer->baseURL("ECHO_LOOKUP_URL") + "/lookup");
  EXPECT_EQ(peer->baseURL("OTHER"), "");

  Got q = fetch(peer->url("ECHO_HOST", "/x?a=b%20c"));
  EXPECT_EQ(nlohmann::json::parse(q.body)["a"], "b c");
  Got other = fetch(settings["ECHO_LOOKUP_URL"] + "?a=1");
  EXPECT_EQ(nlohmann::json::parse(other.body)["host"], "ECHO_LOOKUP_URL");
  // Form fields win over the query; multipart files are parts.
  Got form = fetch(peer->url("ECHO_HOST", "/y?a=q"), "a=f%2B1+2", "application/x-www-form-urlencoded");
  EXPECT_EQ(nlohmann::json::parse(form.body)["a"], "f+1 2");
  std::string multipart =
      "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nfield\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x01\x02\r\n--\r\n--XyZ--\r\n";
  Got parts = fetch(peer->url("ECHO_HOST", "/z"), multipart, "multipart/form-data; boundary=XyZ");
  auto j = nlohmann::json::parse(parts.body);
  EXPECT_EQ(j["a"], "field");
  ASSERT_EQ(j["files"].size(), 1u);
  EXPECT_EQ(j["files"][0][1], "p.png");
  EXPECT_EQ(j["files"][0][2], std::string("\x01\x02\r\n--"));

  ASSERT_TRUE(peer->waitFor("ECHO_HOST", "/z", 1));
  EXPECT_EQ(peer->requests("ECHO_HOST").size(), 3u);
  EXPECT_EQ(peer->requests("ECHO_HOST", "/y")[0].body, "a=f%2B1+2");
  EXPECT_EQ(peer->exchanges().size(), 4u);
}

TEST_F(PeerTest, FixturesOfTheTestFolderFirst) {
  auto peer = makePeer();
  Got got = fetch(peer->url("ECHO_HOST", "/fixture"));
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(nlohmann::json::parse(got.body)["result"]["status"], "Success");
  EXPECT_FALSE(peer->fixtures().bytes("echo", "../echo/answer.json"));
  EXPECT_TRUE(peer->fixtures().json("echo", "missing.json").is_null());
}

TEST_F(PeerTest, ScriptedFaultsPerRoute) {
  auto peer = makePeer();
  peer->fault("ECHO_HOST", "/refused", Fault::refuse());
  peer->fault("ECHO_HOST", "/short*", Fault::wrongLength(10));
  peer->fault("ECHO_HOST", "/gone", Fault::status(503).once());
  peer->fault("ECHO_HOST", "/moved", Fault::redirect(302, "/fixture"));
  peer->fault("ECHO_LOOKUP_URL", "/gone", Fault::refuse());  // another host, not met

  EXPECT_EQ(fetch(peer->url("ECHO_HOST", "/refused")).code, CURLE_GOT_NOTHING);
  EXPECT_EQ(fetch(peer->url("ECHO_HOST", "/short/1")).code, CURLE_PARTIAL_FILE);
  EXPECT_EQ(fetch(peer->url("ECHO_HOST", "/gone")).status, 503);
  EXPECT_EQ(fetch(peer->url("ECHO_HOST", "/gone")).status, 200);  // once only
  Got moved = fetch(peer->url("ECHO_HOST", "/moved"));
  EXPECT_EQ(moved.status, 302);
  peer->clearFaults();
  EXPECT_EQ(fetch(peer->url("ECHO_HOST", "/refused")).status, 200);
  EXPECT_EQ(peer->exchanges().front().status, 200);  // what the module answered is recorded
}

TEST_F(PeerTest, FixedPortsAndTakenPorts) {
  auto first = makePeer();
  Options options;
  int taken = std::stoi(first->baseURL("ECHO_HOST").substr(first->baseURL("ECHO_HOST").rfind(':') + 1));
  options.ports["ECHO_HOST"] = taken;
  Peer second(options, false);
  second.add(std::make_shared<EchoModule>());
  std::string error;
  EXPECT_FALSE(second.start(&error));
  EXPECT_NE(error.find("ECHO_HOST"), std::string::npos) << error;
  EXPECT_TRUE(second.settings().empty());
}

TEST_F(PeerTest, StoreFolderPerModuleRemovedWithThePeer) {
  std::string store;
  {
    auto peer = makePeer();
    store = peer->storeDir();
    EXPECT_TRUE(fs::is_directory(fs::path(store) / "echo"));
  }
  EXPECT_FALSE(fs::exists(store));
}

// Requests on several connections at once while the peer stops.
TEST_F(PeerTest, StopsWhileServing) {
  auto peer = makePeer();
  peer->fault("ECHO_HOST", "/slow", Fault::delay(5000));
  std::string url = peer->url("ECHO_HOST", "/slow");
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) clients.emplace_back([url] { fetch(url); });
  ASSERT_TRUE(peer->waitFor("ECHO_HOST", "/slow", 4));
  peer->stop();
  for (auto& t : clients) t.join();
  EXPECT_FALSE(peer->running());
  EXPECT_EQ(peer->requests("ECHO_HOST").size(), 4u);
}

}  // namespace
}  // namespace fqpeer

namespace fqpeer {
namespace {

// Request bodies are outside bytes: mutated form and multipart bodies never
// crash the readers and never give a part beyond the body.
TEST(RequestFuzzTest, MutatedBodiesAreReadSafely) {
  const std::string seeds[] = {
      "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nv\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x.png\"\r\nContent-Type: image/png\r\n\r\n"
      "\x89PNG\r\n--B--\r\n",
      "a=1&b=%41%4&c=+&&=&d",
  };
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string body = seeds[i % 2];
    int edits = 1 + next() % 6;
    for (int e = 0; e < edits && !body.empty(); ++e) {
      size_t at = next() % body.size();
      switch (next() % 3) {
        case 0: body[at] = static_cast<char>(next()); break;
        case 1: body.erase(at, 1 + next() % 4); break;
        default: body.insert(at, body.substr(next() % body.size(), 1 + next() % 8)); break;
      }
    }
    Request r;
    r.http.body = body;
    r.http.query = body.substr(0, std::min<size_t>(body.size(), 16));
    r.http.headers = {{"Content-Type", i % 2 ? "application/x-www-form-urlencoded" : "multipart/form-data; boundary=B"}};
    size_t total = 0;
    for (const FormPart& p : r.parts()) total += p.data.size();
    EXPECT_LE(total, body.size());
    (void)r.params();
    (void)r.param("a");
  }
}

}  // namespace
}  // namespace fqpeer

namespace fqpeer {
namespace {

class SecureModule : public Module {
 public:
  std::string name() const override { return "secure"; }
  std::vector<Host> hosts() const override { return {Host::secure("SECURE_HOST")}; }
  Reply answer(const Request&) override { return Reply::json(R"({"ok":1})"); }
};

// A secure host is served with the repository's test certificate, which a
// client trusts through the test CA file only.
TEST(PeerTlsTest, SecureHostsUseTheTestCertificate) {
  Peer peer({}, false);
  peer.add(std::make_shared<SecureModule>());
  ASSERT_TRUE(peer.start());
  const std::string url = peer.url("SECURE_HOST", "/x");
  EXPECT_EQ(url.rfind("https://127.0.0.1:", 0), 0u);
  Got trusted = fetch(url, {}, {}, Peer::repositoryCertDir() + "/test-ca.pem");
  EXPECT_EQ(trusted.code, CURLE_OK);
  EXPECT_EQ(trusted.body, R"({"ok":1})");
  Got untrusted = fetch(url, {}, {}, "/dev/null");
  EXPECT_NE(untrusted.code, CURLE_OK);
  EXPECT_EQ(peer.requests("SECURE_HOST").size(), 1u);
}

// Pointing the settings at the peer also trusts its test CA, unless a CA
// file is set already.
TEST(PeerTlsTest, PointingTheSettingsAtThePeerTrustsItsCA) {
  namespace pf = platform::foundation;
  Peer peer({}, false);
  peer.add(std::make_shared<SecureModule>());
  ASSERT_TRUE(peer.start());
  pf::Settings::override("FQ_HTTP_CA_FILE", std::string());
  pointSettingsAtPeer(peer);
  EXPECT_EQ(pf::Settings::stringForKey("FQ_HTTP_CA_FILE"), Peer::repositoryCertDir() + "/test-ca.pem");
  pf::Settings::override("FQ_HTTP_CA_FILE", std::string("/etc/other-ca.pem"));
  pointSettingsAtPeer(peer);
  EXPECT_EQ(pf::Settings::stringForKey("FQ_HTTP_CA_FILE"), "/etc/other-ca.pem");
  pf::Settings::removeOverride("FQ_HTTP_CA_FILE");
  pf::Settings::removeOverride("SECURE_HOST");
}

}  // namespace
}  // namespace fqpeer

namespace fqpeer {
namespace {

// The account pages' calls as a page makes them, checked as the service
// would: a wrong password refused with its message, a ticket that signs in
// once, SMS codes used up; mutated forms are answered, never trusted.
TEST(AccountPagesTest, ThePagesCallsAreCheckedAndTicketsSignInOnce) {
  Peer peer;
  std::string error;
  ASSERT_TRUE(peer.start(&error)) << error;
  const std::string form = "application/x-www-form-urlencoded";
  auto api = [&](const std::string& path, const std::string& body) {
    Got got = fetch(peer.url("PEXO_MOBILE_HOST", "/wendrel/api/" + path), body, form);
    return nlohmann::json::parse(got.body, nullptr, false);
  };
  auto wrong = api("login", "username=demo&password=nope");
  EXPECT_EQ(4, wrong.value("errno", -1));
  EXPECT_EQ("帐号或密码错误", wrong.value("errmsg", ""));
  auto right = api("login", "username=demo&password=fern2026&tpl=wwdemo");
  ASSERT_EQ(0, right.value("errno", -1)) << right.dump();
  const std::string ticket = right.value("ticket", "");
  Got result = fetch(peer.url("PEXO_MOBILE_HOST", "/wendrel/client?ticket=" + ticket));
  EXPECT_NE(std::string::npos, result.body.find("<ksuid>10001</ksuid>")) << result.body;
  EXPECT_NE(std::string::npos, result.body.find("<wendrel_uname>demo</wendrel_uname>"));
  result = fetch(peer.url("PEXO_MOBILE_HOST", "/wendrel/client?ticket=" + ticket));
  EXPECT_NE(std::string::npos, result.body.find("<error_code>15</error_code>")) << result.body;
  EXPECT_EQ(std::string::npos, result.body.find("<ksuid>"));

  // An SMS code signs in once.
  auto accounts = peer.module<AccountModule>("account");
  ASSERT_EQ(0, api("sendcode", "phone=13955556666").value("errno", -1));
  auto code = accounts->dynamicPassword("13955556666");
  ASSERT_TRUE(code);
  EXPECT_EQ(0, api("smslogin", "phone=13955556666&code=" + *code).value("errno", -1));
  EXPECT_EQ(6, api("smslogin", "phone=13955556666&code=" + *code).value("errno", -1));
  EXPECT_EQ(3, api("sendcode", "phone=12345").value("errno", -1));

  // Mutated forms (seeded): every answer is the service's JSON, and nothing
  // signs in without the password.
  std::mt19937 rng(52);
  const std::string base = "username=demo&password=fern2027&code=1&phone=13900000001";
  const std::string paths[] = {"login", "smslogin", "reg", "resetpass", "sendcode"};
  for (int i = 0; i < 300; ++i) {
    std::string body = base;
    for (int m = 0; m < 4; ++m) body[rng() % body.size()] = char(rng() % 256);
    const std::string& path = paths[rng() % 5];
    auto answer = api(path, body);
    ASSERT_TRUE(answer.is_object()) << path << " " << body;
    if (path == "login" || path == "smslogin") {
      EXPECT_NE(0, answer.value("errno", -1)) << body;
    }
  }
  EXPECT_TRUE(accounts->checkPassword("demo", "fern2026"));
}

}  // namespace
}  // namespace fqpeer
