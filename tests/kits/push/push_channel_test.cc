// Binding, tags and the channel's answers against the peer over TLS.
#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/text.h"
#include "platform/security/crypto.h"
#include "tests/kits/push/push_support.h"

namespace pushtest {
namespace {

using ChannelTest = PushTest;

// The hex form is "0aff". The first byte needs its leading zero and the second gives two letters,
// so a conversion that drops zeros or writes capitals fails the comparisons below.
const std::vector<uint8_t> kToken = {0x0A, 0xFF};

// The code goes out as a JSON number, not as text. stringValue() turns it into "1", while a
// comparison of the whole dictionary has to name the integer 1.
fqtest::Reply serverError(int code) {
  return fqtest::Reply::json(R"({"request_id":"r9","error_code":)" + std::to_string(code) + R"(,"error_msg":"no"})");
}

// Compares the whole body as one string, so the order of the parameters is pinned as well as their
// values. Only the credentials between head and tail change from case to case.
TEST_F(ChannelTest, TheBindBodyCarriesTheCredentialsInOrder) {
  KPush::setupChannel(Value::dictionary());
  // The manual clock stands at 1705312800, and UTC+8 adds 28800 seconds: 1705312800 + 28800 =
  // 1705341600.
  const std::string stamp = "1705341600";  // ten o'clock UTC in local (UTC+8) seconds
  const std::string common = "method=bind&device_type=4&device_name=fernquill";
  // The vcode is an MD5 over the same stamp that the body sends, followed by "test". Stamp and
  // digest must therefore come from one reading of the time, or they no longer match.
  const std::string tail = "&timestamp=" + stamp + "&v=2&sdk_version=4&vcode=" +
                           platform::security::md5Hex(stamp + "test") + "&device_id=" +
                           KPushUtility::GetUniqueDeviceID() + "&device_token=0aff&bind_name=fernquill&is_product=1";
  // The rows show which credential wins. With nothing set the API key is sent, an access token
  // replaces it, and ksuss with its app id replaces both: the third row sets a token too, yet the
  // body leaves it out. Values are percent-encoded, so "tok en&" becomes "tok%20en%26" and cannot
  // split the form.
  struct Case {
    const char* ksuss;
    const char* appId;
    const char* accessToken;
    std::string credentials;
  } cases[] = {
      {"", "", "", "&apikey=test-abcdefghijklmnopqrs"},
      {"", "", "tok en&", "&access_token=tok%20en%26"},
      {"ks", "a1", "tok", "&ksuss=ks&appid=a1"},
  };
  // One kit serves all the rows, so each row sets both credentials again; an empty string takes
  // back what an earlier row stored.
  for (const auto& c : cases) {
    KPush::setKsuss_forApp(c.ksuss, c.appId);
    KPush::setAccessToken(c.accessToken);
    EXPECT_EQ(KPush::buildBindParams("0aff"), common + c.credentials + tail) << c.credentials;
  }
  // The device id is already on file here, although this test never calls bindChannel().
  EXPECT_EQ(setting("udid_old"), KPushUtility::GetUniqueDeviceID());
  // The first function counts local seconds, the second UTC seconds. The clock does not move
  // between the two calls, so the difference is exactly the zone's 28800.
  EXPECT_EQ(KPushUtility::getCurrentSenconds() - KPushUtility::timeIntervalSince1970(), 8 * 3600);
}

TEST_F(ChannelTest, ABindIsStoredAndAnsweredFromTheCacheUntilUnbound) {
  // The name holds an apostrophe, spaces and an ampersand. Unescaped, the "&" would end
  // device_name early, and the peer would not read back the pair looked for below.
  platform::device::DeviceProfile::update([](auto& p) { p.name = "Li's phone & co"; });
  KPush::setupChannel(Value::dictionary());
  KPush::registerDeviceToken(kToken);
  EXPECT_EQ(KPush::deviceToken(), "0aff");
  KPush::bindChannel();
  // answered() counts all the answers since the start, not the new ones, so its argument climbs
  // through this test: bind 1, cached bind 2, list 3, unbind 4, second bind 5.
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(last()["error_code"].stringValue(), "0");
  const std::string channel = last()["channel_id"].stringValue();
  ASSERT_FALSE(channel.empty());
  EXPECT_EQ(setting("channel_id"), channel);
  EXPECT_EQ(setting("device_token_old"), "0aff");
  ASSERT_EQ(push_->channelCalls().size(), 1u);
  const auto call = push_->channelCalls()[0];
  EXPECT_EQ(call.path, "/rest/2.0/channel/channel");
  EXPECT_EQ(call.errorCode, 0);  // the service accepted vcode and key
  const std::pair<std::string, std::string> name{"device_name", "Li's phone & co"};
  EXPECT_NE(std::find(call.params.begin(), call.params.end(), name), call.params.end());

  // Still good: answered at once, nothing sent.
  KPush::bindChannel();
  // No run loop turns between the call and this check: a cached answer reaches the delegate before
  // bindChannel() returns.
  ASSERT_EQ(recorder_->answers.size(), 2u);
  // The cached answer is put together locally, with a fixed request id, the code as text and the
  // ids taken from the settings file.
  EXPECT_EQ(last(), Value::dict({{"request_id", "88888888"}, {"error_code", "0"}, {"app_id", "push-app-1"},
                                 {"user_id", setting("user_id").value()}, {"channel_id", channel}}));
  EXPECT_EQ(push_->channelCalls().size(), 1u);

  // Bound requests name the channel as one path segment.
  KPush::listTags();
  // Listing works on the bound channel, so the path now ends in the channel id instead of the
  // plain "channel" that the bind used.
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(push_->channelCalls().back().path,
            "/rest/2.0/channel/" + platform::foundation::text::percentEncode(channel, "-._~"));
  // Keeps the check above meaningful: this channel id contains a slash, which has to travel as
  // %2F. Left as it is, it would cut the path into one more segment.
  EXPECT_NE(channel.find('/'), std::string::npos);

  KPush::unbindChannel();
  ASSERT_TRUE(answered(4));
  // Unbinding leaves the entries in place with empty text. A device that has not been bound has no
  // entry at all, and setting() then gives nullopt.
  EXPECT_EQ(setting("channel_id"), "");
  EXPECT_EQ(setting("user_id"), "");
  KPush::bindChannel();
  ASSERT_TRUE(answered(5));
  // Bind, list, unbind and the second bind make four; the cached bind sent nothing. The emptied
  // channel_id is what forces the last one onto the network.
  EXPECT_EQ(push_->channelCalls().size(), 4u);
  EXPECT_EQ(push_->channelCalls().back().path, "/rest/2.0/channel/channel");
}

TEST_F(ChannelTest, ABindBeforeTheTokenWaitsForIt) {
  KPush::setupChannel(Value::dictionary());
  KPush::bindChannel();
  // Runs whatever is queued, so an early request or answer would have shown up by the next two
  // checks.
  pf::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(push_->channelCalls().empty());
  EXPECT_TRUE(recorder_->answers.empty());
  // The token alone releases the waiting bind; bindChannel() is not called a second time.
  KPush::registerDeviceToken(kToken);
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(push_->channelCalls().size(), 1u);
}

TEST_F(ChannelTest, TheFourthUncachedBindWithin61SecondsIsRefused) {
  KPush::setupChannel(Value::dictionary());
  KPush::registerDeviceToken(kToken);
  // Four replies are enough for five binds, because the fourth bind is refused on the device and
  // uses up none.
  push_->scriptChannel({serverError(1), serverError(1), serverError(1), serverError(1)});
  // Seconds since the first bind. At 30 the binds at 0, 10 and 20 all lie within 61 seconds, so
  // that one is refused. At 71 the bind at 0 has left the window and the one at 10 lies exactly 61
  // seconds back, and the request goes out again.
  const int64_t at[] = {0, 10, 20, 30, 71};
  int64_t now = 0;
  for (size_t i = 0; i < 5; ++i) {
    clock_->advanceMs((at[i] - now) * 1000);
    now = at[i];
    KPush::bindChannel();
    ASSERT_TRUE(answered(i + 1));
    EXPECT_EQ(last()["error_code"].stringValue(), i == 3 ? "22" : "1") << at[i];
  }
  // An answer from the service is handed on unchanged, with its integer code. The refusal checked
  // below is made by the kit: its code is text and it has no request id.
  EXPECT_EQ(last(), Value::dict({{"request_id", "r9"}, {"error_code", 1}, {"error_msg", "no"}}));
  EXPECT_EQ(push_->channelCalls().size(), 4u);
  EXPECT_EQ(recorder_->answers[3].second, Value::dict({{"error_code", "22"}, {"error_msg", "Bind too frequence"}}));
}

TEST_F(ChannelTest, FailedAndUnreadableAnswersStoreNothing) {
  KPush::setupChannel(Value::dictionary());
  KPush::registerDeviceToken(kToken);
  const Value network = Value::dict({{"error_code", "10002"}, {"error_msg", "Network invalible"}});
  // A refused connection, a body that is not JSON and JSON that is not a dictionary all end in the
  // same network answer. A readable error is passed on as it came.
  struct Case {
    fqtest::Reply reply;
    Value expected;
  } cases[] = {
      {fqtest::Reply::refuse(), network},
      {fqtest::Reply::text("<html>busy</html>"), network},
      {fqtest::Reply::json("[1,2]"), network},
      {serverError(30607), Value::dict({{"request_id", "r9"}, {"error_code", 30607}, {"error_msg", "no"}})},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    push_->scriptChannel({c.reply});
    // Each bind starts 100 seconds after the last one. Without the gap the fourth would be refused
    // with "22" before it reached the peer.
    clock_->advanceMs(100000);
    KPush::bindChannel();
    ASSERT_TRUE(answered(++n));
    EXPECT_EQ(last(), c.expected) << c.reply.body;
    // Absent, not empty: a failed bind does not even create the entry.
    EXPECT_EQ(setting("channel_id"), std::nullopt);
  }
  // A configured host of its own is used instead of the default one.
  pf::Settings::override("KPUSH_HOST", "https://127.0.0.1:9");
  clock_->advanceMs(100000);
  KPush::bindChannel();
  ASSERT_TRUE(answered(++n));
  EXPECT_EQ(last(), network);
  EXPECT_EQ(push_->channelCalls().size(), std::size(cases));
}

TEST_F(ChannelTest, TagsAreSetDeletedAndListed) {
  KPush::setupChannel(Value::dictionary());
  // An empty list is dropped before any request is built.
  KPush::setTags({});
  KPush::delTags({});
  pf::RunLoop::main().runUntilIdle();
  EXPECT_TRUE(push_->channelCalls().empty());
  KPush::setTags({"北京", "a b"});
  ASSERT_TRUE(answered(1));
  KPush::delTag("a b");
  ASSERT_TRUE(answered(2));
  KPush::listTags();
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(recorder_->answers[2].first, "list_tag");
  EXPECT_EQ(last()["response_params"]["tags"], Value::array({"北京"}));
  EXPECT_EQ(last()["error_code"].stringValue(), "0");
  // This test does not bind, so the requests use the plain "channel" segment and the peer files
  // the tags under that name. "a b" has been deleted again, which leaves one tag.
  EXPECT_EQ(push_->tags("channel"), std::vector<std::string>{"北京"});
}

TEST_F(ChannelTest, TheSettingsFileNeverHoldsTheKeyOrTheTokens) {
  KPush::setupChannel(Value::dictionary());
  KPush::setAccessToken("secret-token");
  auto text = pf::FileManager::contentsAtPath(KPushUtility::documentsPlistPath("settings"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find("API_KEY"), std::string::npos);
  EXPECT_EQ(text->find("secret-token"), std::string::npos);
  // Shows that the file was written and can be searched as text; without this, the two absences
  // above would prove nothing.
  EXPECT_NE(text->find("KPUSH_CHANNEL"), std::string::npos);
  // The caller still reads the token through the settings interface, though the file does not
  // contain it. The API key likewise comes from the application's settings.
  EXPECT_EQ(setting("access_token"), "secret-token");
  EXPECT_EQ(KPushUtility::getBundlePlist_attribute("KPushConfig", "API_KEY").stringValue(),
            pf::Settings::stringForKey("KPUSH_API_KEY"));
}

TEST_F(ChannelTest, ACachedBindLeavesOutWhatTheSettingsFileLacks) {
  KPush::setupChannel(Value::dictionary());
  KPush::registerDeviceToken(kToken);
  // These three entries are enough for a cached answer: a channel, and a device id and token that
  // equal the current ones. No bind has run, so user_id is missing.
  KPushUtility::setPlist_attribute_withValue("settings", "channel_id", "c1");
  KPushUtility::setPlist_attribute_withValue("settings", "udid_old", KPushUtility::GetUniqueDeviceID());
  KPushUtility::setPlist_attribute_withValue("settings", "device_token_old", "0aff");
  ASSERT_EQ(setting("user_id"), std::nullopt);
  KPush::bindChannel();
  ASSERT_EQ(recorder_->answers.size(), 1u);
  // Entries that the file lacks are left out of the answer, not sent as empty text or null.
  EXPECT_EQ(last(), Value::dict({{"request_id", "88888888"}, {"error_code", "0"}, {"channel_id", "c1"}}));
  EXPECT_TRUE(push_->channelCalls().empty());
}

TEST_F(ChannelTest, AnEmptyTokenForAWaitingBindBindsAndWaitsAgain) {
  KPush::setupChannel(Value::dictionary());
  // Capturing has to begin before the first bind, whose waiting line is counted too.
  pf::ConsoleCapture console;
  KPush::bindChannel();
  KPush::registerDeviceToken({});
  size_t waits = 0;
  // Adds one for each line that matches exactly. bindChannel() writes the first, and the empty
  // token writes the second by starting the waiting bind, which finds no token and waits again.
  for (const auto& line : console.messages()) waits += line == "enter bind, device token is null";
  EXPECT_EQ(waits, 2u);
  KPush::registerDeviceToken(kToken);
  ASSERT_TRUE(answered(1));
  // Waiting twice does not queue two binds: the real token sends a single request.
  EXPECT_EQ(push_->channelCalls().size(), 1u);
}

TEST_F(ChannelTest, TokensSetBeforeTheSettingsFileExistsAreDropped) {
  // No settings file exists until setupChannel() has run, so both setters have nowhere to keep
  // their values.
  KPush::setAccessToken("early");
  KPush::setKsuss_forApp("early-ks", "a1");
  KPush::setupChannel(Value::dictionary());
  EXPECT_EQ(setting("access_token"), std::nullopt);
  const std::string body = KPush::buildGeneralParams();
  // With neither token kept, the parameters fall back to the API key.
  EXPECT_NE(body.find("&apikey="), std::string::npos) << body;
  EXPECT_EQ(body.find("early"), std::string::npos) << body;
}

TEST_F(ChannelTest, TraceLinesNameTheVersionsTheAnswerAndTheFailure) {
  // Set before setupChannel(), because the line with the versions is written during the set-up.
  pf::Settings::override("KPUSH_DEBUG", Value(true));
  pf::ConsoleCapture console;
  KPush::setupChannel(Value::dictionary());
  KPush::registerDeviceToken(kToken);
  // Spelled out by hand because the trace prints the body as received, and the check below looks
  // for exactly this text.
  push_->scriptChannel({fqtest::Reply::json(R"({"request_id":"r1","error_code":7,"error_msg":"no"})")});
  KPush::bindChannel();
  ASSERT_TRUE(answered(1));
  pf::Settings::override("KPUSH_HOST", "https://127.0.0.1:9");
  clock_->advanceMs(100000);
  KPush::bindChannel();
  ASSERT_TRUE(answered(2));
  // TearDown() does not take this override back, so it has to go here or later tests would run in
  // debug mode.
  pf::Settings::removeOverride("KPUSH_DEBUG");
  const std::string version =
      platform::foundation::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
  EXPECT_TRUE(console.contains("cur ver: " + version + ", old ver: ")) << version;
  EXPECT_TRUE(console.contains(R"(HTTP Response: {"request_id":"r1","error_code":7,"error_msg":"no"})"));
  EXPECT_TRUE(console.contains("HTTP Response: (null)"));
  EXPECT_TRUE(console.contains("Connection Failed: Error Domain=NSURLErrorDomain Code="));
  // Without debug mode the versions are still written.
  console.clear();
  // Without a stored version the next check counts as a first launch and writes the versions
  // again, this time with debug mode off.
  pf::UserDefaults::standard()->removeObjectForKey("kpush_app_version_old");
  EXPECT_TRUE(KPushUtility::isFirstLaunch());
  EXPECT_TRUE(console.contains("cur ver: " + version + ", old ver: "));
}

}  // namespace
}  // namespace pushtest
