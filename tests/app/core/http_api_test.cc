// The request layer on the wire against the loopback server: fixed headers,
// default parameters, form, JSON and multipart bodies, time-outs, failures,
// cookies kept in the keychain and what the log shows of a request.
#include <gtest/gtest.h>

#include "app/core/fq_http_api.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/cookie_storage.h"
#include "platform/security/keychain.h"
#include "tests/support/test_server.h"

using platform::foundation::FileManager;
using platform::foundation::RunLoop;
using platform::foundation::Settings;
using platform::foundation::UserDefaults;
using platform::foundation::Value;

namespace {

// Pins everything the default parameters and headers are built from, so that tests can compare
// whole queries and bodies. Settings, user defaults, keychain root and cookies are process-wide,
// which is why SetUp fixes them and TearDown puts them back or clears them.
class HTTPApiTest : public testing::Test {
 protected:
  void SetUp() override {
    Settings::override("Auto Update App ID", Value("1000"));
    Settings::override("Auto Update Version Code", Value("27"));
    // The id contains a space and an ampersand on purpose. Unescaped, the ampersand would split
    // the query into two parameters; escaped, the id reads u%201%26x.
    UserDefaults::standard()->setObject_forKey(Value("u 1&x"), "wendrel_uid");
    platform::device::DeviceProfile::update([](auto& p) {
      // The X-FERNQUILL-APP-CLIENT-OS header is built from this version, giving "iOS 9.3".
      p.systemVersion = "9.3";
      p.networkType = platform::device::NetworkType::wifi;
    });
    // The root lies inside the sandbox so that saved cookies are written to a folder of the tests.
    platform::security::Keychain::setSharedRoot(platform::foundation::Sandbox::home() + "/keychain");
    // Cookies left in the shared store would be sent along and would upset the counts in the
    // cookie tests.
    platform::network::CookieStorage::shared().deleteAllCookies();
    server_.on("/ok", fqtest::Reply::json(R"({"result":{"result":"Success"}})"));
  }
  void TearDown() override {
    Settings::clearOverrides();
    UserDefaults::standard()->removeObjectForKey("wendrel_uid");
    platform::security::Keychain::setSharedRoot("");
    platform::network::CookieStorage::shared().deleteAllCookies();
  }

  // Two fields are needed because a missing reply is a valid result: done with no reply means the
  // request failed, while not done means the callback never came.
  struct Outcome {
    bool done = false;
    std::optional<std::string> reply;
  };

  // Sends through the entry, releases the request object at once, as the
  // service calls do, and pumps the run loop until the finish step ran.
  Outcome send(const std::string& url, int type, const Value& data, const Value& files, bool json,
               bool modifier, std::shared_ptr<FQHTTPApi> api = nullptr) {
    // A test passes its own object when it has to set a time-out or delegate first, or look at the
    // request afterwards.
    if (!api) api = FQHTTPApi::create();
    // The outcome is shared with the callback, so a callback that arrives after the wait below has
    // given up still writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    api->getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
        url, type, data, files, json, modifier, [outcome](const std::optional<std::string>& r) {
          outcome->reply = r;
          outcome->done = true;
        });
    // This drops only the reference held here. An object created by this function then has no
    // owner left in the test, so the request must keep itself alive until its callback has run; a
    // caller that passed one in still has its own reference.
    api.reset();
    // Giving up is reported but does not end the test; the outcome then goes back with done still
    // false.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return outcome->done; }, 10000));
    return *outcome;
  }

  // GoogleTest builds a new fixture object for every test, so registered paths and recorded
  // requests do not carry over.
  fqtest::TestServer server_;
};

TEST_F(HTTPApiTest, GetCarriesFixedHeadersAndDefaultParameters) {
  auto api = FQHTTPApi::create();
  // This reference is for looking at the finished request after send has released its own.
  auto keep = api;
  auto out = send(server_.url("/ok"), 1, Value(), Value(), false, true, api);
  EXPECT_EQ(keep->request().cachePolicy(),
            platform::network::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
  // 30 is the time-out in force when setTimeOut was not called.
  EXPECT_EQ(keep->request().timeoutInterval(), 30);
  EXPECT_EQ(out.reply, R"({"result":{"result":"Success"}})");
  auto req = server_.lastRequest("/ok");
  EXPECT_EQ(req.method, "GET");
  // A call with no parameters of its own still sends the three defaults, since the modifier flag
  // is set. Spaces are written as %20 and not as a plus sign.
  EXPECT_EQ(req.query, "app_id=1000&version_code=27&wendrel_uid=u%201%26x");
  EXPECT_EQ(req.header("X-Requested-With"), "XMLHttpRequest");
  EXPECT_EQ(req.header("X-FERNQUILL-APP-ID"), "1000");
  EXPECT_EQ(req.header("X-FERNQUILL-APP-VERSION"), "27");
  EXPECT_EQ(req.header("X-FERNQUILL-APP-CLIENT-OS"), "iOS 9.3");
  EXPECT_EQ(req.header("X-FERNQUILL-APP-API-VERSION"), "1.0");
}

TEST_F(HTTPApiTest, GetQueryForms) {
  // A present but empty dictionary leaves a bare "?" (the transport drops it on the wire).
  auto api = FQHTTPApi::create();
  auto keep = api;
  // An empty dictionary is not the same as a null value: it counts as having parameters, so the
  // question mark is added even though nothing follows it. The modifier is off here, otherwise
  // defaults would fill the query.
  send(server_.url("/ok"), 1, Value::dictionary(), Value(), false, false, api);
  EXPECT_EQ(keep->request().URLString(), server_.url("/ok") + "?");
  EXPECT_EQ(server_.lastRequest("/ok").path, "/ok");
  // No parameters: the URL as given.
  send(server_.url("/ok"), 1, Value(), Value(), false, false);
  // The target is compared and not just the path, so a stray question mark would be noticed.
  EXPECT_EQ(server_.lastRequest("/ok").target, "/ok");
  // The caller's app_id gives way to the setting; order is the dictionary's.
  send(server_.url("/ok"), 1,
       Value::dict({{"action", "TaskInfo"}, {"app_id", "9"}, {"q", "a b/中"}}), Value(), false, true);
  // The value 9 is replaced by 1000 at the position the caller gave app_id, and the defaults that
  // were missing go to the end. The slash becomes %2F and the Chinese character its three UTF-8
  // bytes.
  EXPECT_EQ(server_.lastRequest("/ok").query,
            "action=TaskInfo&app_id=1000&q=a%20b%2F%E4%B8%AD&version_code=27&wendrel_uid=u%201%26x");
}

TEST_F(HTTPApiTest, SignedOutUserSendsNoUserId) {
  // SetUp stored an id, so it has to be removed to get the signed-out state.
  UserDefaults::standard()->removeObjectForKey("wendrel_uid");
  send(server_.url("/ok"), 2, Value::dict({{"k", "v"}}), Value(), false, true);
  auto req = server_.lastRequest("/ok");
  EXPECT_EQ(req.query, "app_id=1000&version_code=27");
  EXPECT_EQ(req.body, "k=v&app_id=1000&version_code=27");
  // The raw request is searched so that headers are covered too. A missing id must leave the
  // parameter out and not be printed as the text "(null)".
  EXPECT_EQ(req.raw.find("(null)"), std::string::npos);
}

TEST_F(HTTPApiTest, FormPostCarriesDefaultsInQueryAndBody) {
  // The content holds characters with a meaning in forms: left as they are, the ampersand would
  // start a new field and the equals sign a new value.
  send(server_.url("/ok"), 2, Value::dict({{"content", "好 & =?"}, {"n", 3}}), Value(), false, true);
  auto req = server_.lastRequest("/ok");
  EXPECT_EQ(req.method, "POST");
  // The query has the defaults only; the caller's own fields travel in the body, ahead of a second
  // copy of the defaults.
  EXPECT_EQ(req.query, "app_id=1000&version_code=27&wendrel_uid=u%201%26x");
  EXPECT_EQ(req.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(req.body,
            "content=%E5%A5%BD%20%26%20%3D%3F&n=3&app_id=1000&version_code=27&wendrel_uid=u%201%26x");
  EXPECT_EQ(req.header("X-Requested-With"), "XMLHttpRequest");
}

TEST_F(HTTPApiTest, JsonWinsOverFiles) {
  std::string file = platform::foundation::Sandbox::tmpPath() + "/a.png";
  // The file really exists, so the JSON body below is due to the flag and not to a file that could
  // not be read.
  ASSERT_TRUE(FileManager::writeAtomically(file, "PNG"));
  send(server_.url("/ok"), 2, Value::dict({{"page", 1}, {"answers", Value::array({"x"})}}),
       Value::dict({{"f", file}}), true, false);
  auto req = server_.lastRequest("/ok");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  // Numbers and arrays keep their JSON types, and the keys keep the order of the dictionary.
  EXPECT_EQ(req.body, R"({"page":1,"answers":["x"]})");
  // With the modifier off, no defaults are added to the query or to the JSON.
  EXPECT_EQ(req.query, "");
}

TEST_F(HTTPApiTest, MultipartBytesTypesAndTimeOut) {
  std::string dir = platform::foundation::Sandbox::tmpPath();
  FileManager::createDirectory(dir);
  // The length is given because the bytes include a zero. Without it the text would end after four
  // bytes, and the test could not show that binary content survives.
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/log.zip", std::string("PK\x03\x04\0z", 6)));
  // The upper-case ending checks that the content type is chosen without regard to case.
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/B.RAR", "rar"));
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/p.png", "png"));
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/n.txt", "txt"));
  ASSERT_TRUE(FileManager::writeAtomically(dir + "/v.wav", "wav"));
  auto api = FQHTTPApi::create();
  EXPECT_EQ(api->request().timeoutInterval(), 30);
  // The value must be set before the request is sent, and building a multipart request must not
  // put it back to 30.
  api->setTimeOut(300);
  auto files = Value::dict({{"zip", dir + "/log.zip"},
                            {"rar", dir + "/B.RAR"},
                            {"png", dir + "/p.png"},
                            {"txt", dir + "/n.txt"},
                            {"wav", dir + "/v.wav"}});
  auto keep = api;
  send(server_.url("/ok"), 2, Value::dict({{"time", "1"}, {"token", "abc"}}), files, false, true, api);
  EXPECT_EQ(keep->request().timeoutInterval(), 300);
  // The cache policy differs from the one of the plain GET above, so the two paths have to be
  // checked apart.
  EXPECT_EQ(keep->request().cachePolicy(),
            platform::network::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);

  auto req = server_.lastRequest("/ok");
  // The boundary is a fixed text, which makes it possible to compare the whole body byte for byte.
  const std::string b = "BoundaryuwYcfA2AIgxqIxA0278";
  auto text = [&](const std::string& name, const std::string& value) {
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
  };
  auto file = [&](const std::string& field, const std::string& name, const std::string& type,
                  const std::string& bytes) {
    // The spelling is exact, including the missing space between the semicolon and filename;
    // changing it here or in the request code breaks the comparison.
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + field + "\";filename=\"" + name +
           "\"\r\nContent-Type: " + type + "\r\n\r\n" + bytes + "\r\n";
  };
  // Text parts come first, the caller's and then the defaults, followed by the files in dictionary
  // order. The user id stands as "u 1&x", since values in a multipart body are not
  // percent-encoded, while the query of the same request has it escaped.
  std::string expected = text("time", "1") + text("token", "abc") + text("app_id", "1000") +
                         text("version_code", "27") + text("wendrel_uid", "u 1&x") +
                         file("zip", "log.zip", "application/x-zip-compressed", std::string("PK\x03\x04\0z", 6)) +
                         file("rar", "B.RAR", "application/octet-stream ", "rar") +
                         file("png", "p.png", "image/png", "png") +
                         file("txt", "n.txt", "text/plain", "txt") +
                         file("wav", "v.wav", "(null)", "wav") + "--" + b + "--\r\n";
  EXPECT_EQ(req.body, expected);
  EXPECT_EQ(req.header("Content-Type"), "multipart/form-data; boundary=" + b);
  // The length is counted in bytes, including the zero byte inside the zip.
  EXPECT_EQ(req.header("Content-Length"), std::to_string(expected.size()));
  // Multipart requests go out without the fixed headers that GET and form requests carry, though
  // the default parameters are still in the query.
  EXPECT_FALSE(req.hasHeader("X-Requested-With"));
  EXPECT_FALSE(req.hasHeader("X-FERNQUILL-APP-ID"));
  EXPECT_FALSE(req.hasHeader("X-FERNQUILL-APP-API-VERSION"));
  EXPECT_EQ(req.query, "app_id=1000&version_code=27&wendrel_uid=u%201%26x");
}

TEST_F(HTTPApiTest, FailuresAndErrorStatuses) {
  // A port with no listener makes the connection fail at once, without waiting for a time-out.
  auto refused = send("http://127.0.0.1:" + std::to_string(fqtest::TestServer::unusedPort()) + "/x",
                      1, Value(), Value(), false, true);
  EXPECT_TRUE(refused.done);
  // The callback must run on failure too, with no value; callers rely on that to end their wait.
  EXPECT_EQ(refused.reply, std::nullopt);

  // This text cannot be turned into a usable URL, so nothing can be sent, yet the finish step
  // still has to come.
  auto bad = send("not a url", 2, Value::dict({{"a", 1}}), Value(), false, false);
  EXPECT_EQ(bad.reply, std::nullopt);

  server_.on("/err", fqtest::Reply::json(R"({"errMsg":"boom"})", 500));
  // An error status is not a failure at this level: the body of a 500 reply is handed on so the
  // caller can read the message in it.
  EXPECT_EQ(send(server_.url("/err"), 1, Value(), Value(), false, false).reply, R"({"errMsg":"boom"})");

  server_.on("/latin1", fqtest::Reply::bytes("caf\xe9", "text/plain"));
  // The byte E9 alone at the end is not valid UTF-8, so the reply cannot become a text and is
  // reported like a failed request.
  EXPECT_EQ(send(server_.url("/latin1"), 1, Value(), Value(), false, false).reply, std::nullopt);
}

TEST_F(HTTPApiTest, TimeOutSetBeforeTheEntryEndsASlowExchangeWithNil) {
  // For the form request this reply comes later than the time-out set below, so the missing reply
  // there results from the time-out.
  server_.on("/slow", fqtest::Reply::json("{}").withDelay(2500));
  for (bool multipart : {false, true}) {
    auto api = FQHTTPApi::create();
    api->setTimeOut(1);
    auto files = multipart ? Value::dict({{"f", platform::foundation::Sandbox::tmpPath() + "/none.log"}})
                           : Value();
    auto out = send(server_.url("/slow"), 2, Value::dict({{"a", 1}}), files, false, false, api);
    EXPECT_TRUE(out.done) << multipart;
    EXPECT_EQ(out.reply, std::nullopt) << multipart;
  }
}

TEST_F(HTTPApiTest, RequestsInFlightTogetherKeepTheirOwnReplies) {
  // The first request is held back and both replies arrive in pieces, so the exchanges overlap and
  // a shared receive buffer would mix their bytes.
  server_.on("/a", fqtest::Reply::json(R"({"n":"a"})").withChunked(3).withDelay(50));
  server_.on("/b", fqtest::Reply::json(R"({"n":"bbbbbbbb"})").withChunked(2));
  std::vector<std::optional<std::string>> replies(2);
  int done = 0;
  for (int i = 0; i < 2; ++i) {
    // The new object is a temporary, so the test drops its reference as soon as the call returns,
    // with two requests under way.
    FQHTTPApi::create()
        ->getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
            server_.url(i ? "/b" : "/a"), 1, Value(), Value(), false, false,
            [&, i](const std::optional<std::string>& r) {
              // The index is captured by value because the loop has moved on when the callback
              // runs; each reply goes to its own slot whatever the order of arrival.
              replies[i] = r;
              ++done;
            });
  }
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return done == 2; }, 10000));
  EXPECT_EQ(replies[0], R"({"n":"a"})");
  EXPECT_EQ(replies[1], R"({"n":"bbbbbbbb"})");
}

// Writes every delegate call into one list of texts, so a single comparison checks which calls
// came, with what content and in which order.
struct RecordingDelegate : FQHTTPApiDelegate {
  std::vector<std::string> events;
  void apiReceivedHTTPStatusCode(int64_t code) override { events.push_back("status " + std::to_string(code)); }
  void apiReceivedWithRawString(const std::optional<std::string>& raw) override {
    // A missing raw text is recorded as "(nil)" to keep it apart from an empty one.
    events.push_back("raw " + raw.value_or("(nil)"));
  }
  void apiReceivedWithJSONObject(const Value& object) override {
    events.push_back("json " + object["errMsg"].string());
  }
  void apiReceivedError(const platform::network::URLError& error) override {
    events.push_back("error " + std::to_string(error.code));
  }
};

TEST_F(HTTPApiTest, DelegateHearsStatusRawAndJsonInOrder) {
  server_.on("/err", fqtest::Reply::json(R"({"errMsg":"boom"})", 500));
  RecordingDelegate delegate;
  auto api = FQHTTPApi::create();
  // The delegate is a local object passed by address, so it must outlive the exchange; send does
  // not normally return before the finish step.
  api->setDelegate(&delegate);
  send(server_.url("/err"), 1, Value(), Value(), false, false, api);
  std::vector<std::string> expected = {"status 500", R"(raw {"errMsg":"boom"})", "json boom"};
  // The list is read as soon as send returns, so all three calls must have been made by then.
  EXPECT_EQ(delegate.events, expected);

  RecordingDelegate failing;
  auto api2 = FQHTTPApi::create();
  api2->setDelegate(&failing);
  send("http://127.0.0.1:" + std::to_string(fqtest::TestServer::unusedPort()) + "/x", 1, Value(),
       Value(), false, false, api2);
  // A request that never reached a server reports the error alone, with no status and no raw text
  // before it.
  ASSERT_EQ(failing.events.size(), 1u);
  // -1004 is the platform's code for being unable to connect to the host.
  EXPECT_EQ(failing.events[0], "error -1004");
}

TEST_F(HTTPApiTest, CookiesRoundTripThroughTheKeychain) {
  // One cookie has no lifetime and ends with the session, the other lasts an hour, so the round
  // trip covers both kinds.
  server_.on("/login", fqtest::Reply::json("{}").setCookie("KSUSS=secret1; Path=/").setCookie(
                           "keep=2; Path=/; Max-Age=3600"));
  send(server_.url("/login"), 1, Value(), Value(), false, false);
  auto& store = platform::network::CookieStorage::shared();
  ASSERT_EQ(store.cookies().size(), 2u);
  FQHTTPApi::saveCookies();
  // Emptying the store proves that the cookies found after loading came from the saved copy.
  store.deleteAllCookies();
  FQHTTPApi::loadCookies();
  auto restored = store.cookies();
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0].name, "KSUSS");
  EXPECT_EQ(restored[0].value, "secret1");
  // Being session-only must survive saving: a restored cookie may not gain an expiry, nor the
  // lasting one lose its own.
  EXPECT_TRUE(restored[0].isSessionOnly());
  EXPECT_FALSE(restored[1].isSessionOnly());

  // The next request sends them.
  send(server_.url("/ok"), 1, Value(), Value(), false, false);
  // Both cookies share a single header in the order in which they were restored.
  EXPECT_EQ(server_.lastRequest("/ok").header("Cookie"), "KSUSS=secret1; keep=2");

  // The copy lives in the keychain item, not in the user defaults.
  platform::security::KeychainQuery q;
  q.match.service = "FQ_COOKIES";
  platform::security::KeychainItem item;
  EXPECT_EQ(platform::security::Keychain::shared()->copyMatchingOne(q, &item),
            platform::security::KeychainStatus::success);
  // This keeps the login cookie from also being written to the plain user defaults under the same
  // name.
  EXPECT_TRUE(UserDefaults::standard()->objectForKey("FQ_COOKIES").isNull());

  // An empty store saved and loaded stays empty.
  store.deleteAllCookies();
  // Saving an empty store has to replace or remove the earlier item. If it did nothing, the load
  // that follows would bring back the two cookies saved above.
  FQHTTPApi::saveCookies();
  FQHTTPApi::loadCookies();
  EXPECT_TRUE(store.cookies().empty());
}

TEST_F(HTTPApiTest, LoadWithoutItemChangesNothing) {
  platform::network::Cookie c;
  c.name = "a";
  c.value = "1";
  c.domain = "127.0.0.1";
  // The cookie is put in by hand so that there is something to lose: loading with nothing saved
  // must leave the store alone and not clear it.
  platform::network::CookieStorage::shared().setCookie(c);
  FQHTTPApi::loadCookies();
  EXPECT_EQ(platform::network::CookieStorage::shared().cookies().size(), 1u);
}

TEST_F(HTTPApiTest, LogShowsOnlyHarmlessValuesAndFileSizes) {
  // The capture starts before sending because the request is logged while it is under way.
  platform::foundation::ConsoleCapture console;
  send(server_.url("/ok"), 2,
       Value::dict({{"phone", "13800000000"}, {"checknum", "123456"}, {"token", "tk-1"}, {"task_id", 77}}),
       Value(), false, true);
  EXPECT_FALSE(console.contains("123456"));
  EXPECT_FALSE(console.contains("tk-1"));
  EXPECT_FALSE(console.contains("13800000000"));
  // The name of a hidden parameter stays readable and only its value turns into stars, while a
  // plain value such as the task id is shown.
  EXPECT_TRUE(console.contains("checknum=******"));
  EXPECT_TRUE(console.contains("task_id=77"));

  std::string file = platform::foundation::Sandbox::tmpPath() + "/secret.txt";
  ASSERT_TRUE(FileManager::writeAtomically(file, "FILE-CONTENT-XYZ"));
  // Without this the lines of the first request would still be there and could satisfy or break
  // the checks on the second.
  console.clear();
  send(server_.url("/ok"), 2, Value::dict({{"ksuss", "S-1"}, {"type", "ios log"}}),
       Value::dict({{"file", file}}), false, false);
  EXPECT_FALSE(console.contains("FILE-CONTENT-XYZ"));
  EXPECT_FALSE(console.contains("S-1"));
  EXPECT_FALSE(console.contains(file));  // the file parameters too
  EXPECT_TRUE(console.contains("Files is:"));
  // FILE-CONTENT-XYZ is 16 characters long; the log gives that size in place of the content, and
  // the path is left out too.
  EXPECT_TRUE(console.contains("<16 bytes>"));
  EXPECT_TRUE(console.contains("ios log"));
  // The server got the real bytes.
  EXPECT_NE(server_.lastRequest("/ok").body.find("FILE-CONTENT-XYZ"), std::string::npos);

  console.clear();
  send(server_.url("/ok"), 1, Value::dict({{"token", "tk-2"}, {"page", "3"}}), Value(), false, false);
  EXPECT_FALSE(console.contains("tk-2"));
  // In a GET the parameters are part of the URL, so the value has to be masked inside the logged
  // query as well.
  EXPECT_TRUE(console.contains("token=******&page=3"));
}

TEST_F(HTTPApiTest, MultipartWithUnsafeNamesOrUnreadableFilesIsNotSent) {
  std::string file = platform::foundation::Sandbox::tmpPath() + "/a.txt";
  ASSERT_TRUE(FileManager::writeAtomically(file, "A"));
  // The quote is in the name of a real, readable file, so the refusal is due to the name and not
  // to a failed read.
  std::string quoted = platform::foundation::Sandbox::tmpPath() + "/a\".txt";
  ASSERT_TRUE(FileManager::writeAtomically(quoted, "Q"));
  // A row gives a label for the failure trace, the text and file parts to send, and a fragment of
  // the message that names the reason for the refusal. A quote in a part name would end the quoted
  // name in the part's header early, and a line break would begin a new header line.
  struct Case {
    const char* what;
    Value params, files;
    const char* logged;
  } cases[] = {
      {"quote in a field", Value::dict({{"a\"; name=\"admin", "1"}}), Value::dict({{"file", file}}),
       "part name holds a quote"},
      {"line break in a field", Value::dict({{"a\r\nX-Admin: 1", "1"}}), Value::dict({{"file", file}}),
       "part name holds a quote"},
      {"line feed in a file field", Value::dictionary(), Value::dict({{"f\n", file}}),
       "file part name holds a quote"},
      {"quote in a file name", Value::dictionary(), Value::dict({{"file", quoted}}),
       "file part name holds a quote"},
      {"unreadable file", Value::dictionary(),
       Value::dict({{"file", platform::foundation::Sandbox::tmpPath() + "/missing.png"}}),
       "file not readable: "},
      {"folder for a file", Value::dictionary(),
       Value::dict({{"file", platform::foundation::Sandbox::tmpPath()}}), "file not readable: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Requests from earlier rows are dropped so that the empty list below speaks for this row
    // alone.
    server_.clearRequests();
    platform::foundation::ConsoleCapture console;
    auto out = send(server_.url("/ok"), 0, c.params, c.files, false, false);
    // The refusal ends like any other failure: the finish step runs and delivers no reply.
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.reply, std::nullopt);
    // The server must not have seen even a part of the request, so names and files have to be
    // checked before anything is sent.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_TRUE(console.contains(c.logged));
    // A general connection error is logged as well as the specific reason, so both texts are
    // expected.
    EXPECT_TRUE(console.contains("connection error! Error message: "));
  }
  // Names without those characters are sent.
  auto out = send(server_.url("/ok"), 0, Value::dict({{"备注 note", "x"}}), Value::dict({{"file", file}}),
                  false, false);
  // A space and Chinese characters in a field name are accepted; the rows above fail on quotes,
  // line breaks and files that cannot be read.
  EXPECT_TRUE(out.reply.has_value());
}

}  // namespace
