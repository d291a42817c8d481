// The request operation, the token store and the server API against the
// social peer on loopback.
#include <gtest/gtest.h>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialRequestOperation.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/security/crypto.h"
#include "tests/kits/social/social_test_support.h"
#include "tools/peer/town_search.h"

namespace {

using platform::foundation::Value;
using socialtest::PeerKit;
using socialtest::recorder;
using socialtest::Result;
using socialtest::waitFor;

// Drives single operations directly, without the API object and its queue. run() starts one and
// waits for its result, and last() then shows what the peer received, so a test can check both
// ends of the same request.
class SocialRequestTest : public PeerKit {
 protected:
  // Runs one operation to its end.
  std::shared_ptr<Result> run(const std::string& path, const std::string& method,
                              std::optional<KSSocialParams> params) {
    // The callback shares ownership of the result, so an answer that arrives after a timed-out
    // wait still has somewhere to go.
    auto r = std::make_shared<Result>();
    auto op = KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
        "sinaweibo", peer_.url("KS_API_HOST", path), method, std::move(params), recorder(r));
    op->start();
    EXPECT_TRUE(waitFor(r));
    return r;
  }
  fqtest::RecordedRequest last() {
    auto all = peer_.requests("KS_API_HOST");
    // With nothing recorded this gives an empty request, so a test fails on a comparison instead
    // of reading past the end.
    return all.empty() ? fqtest::RecordedRequest() : all.back();
  }
};

TEST_F(SocialRequestTest, QueryOfAGet) {
  auto pic = platform::ui::ImagePtr(platform::ui::Image::blank(2, 2));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The address already has a query, so the parameters are joined with "&" and not with a second
  // "?". The text is fully escaped, down to %20 for the space. The picture cannot go into a query:
  // it is left out with a message, and the request is still sent.
  run("/social/api/2.0/user/info?x=1", "GET", KSSocialParams{{"ab", std::string("中&=/+ ")}, {"pic", pic}});
  std::string console = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("can not use GET to upload a file"), std::string::npos);
  auto req = last();
  EXPECT_EQ(req.target, "/social/api/2.0/user/info?x=1&ab=%E4%B8%AD%26%3D%2F%2B%20");
  EXPECT_EQ(req.header("User-Agent"), "Kestu Social SDK");
  // Even without parameters a GET address gets its question mark.
  EXPECT_EQ(KSSocialRequestOperation::serializeURL_params_httpMethod("http://h/p", {}, "GET"), "http://h/p?");
}

TEST_F(SocialRequestTest, FormAndMultipartBodies) {
  run("/social/api/statistics/activate_widget", "POST",
      KSSocialParams{{"client_id", std::string("a b&c")}, {"k", std::string("x=y")}});
  auto form = last();
  // Text alone makes an ordinary form. The "=" and "&" inside the values are escaped, so they
  // cannot be taken for separators.
  EXPECT_EQ(form.body, "client_id=a%20b%26c&k=x%3Dy");
  EXPECT_EQ(form.header("Content-Type").find("multipart"), std::string::npos);

  auto pic = platform::ui::ImagePtr(platform::ui::Image::blank(2, 2));
  // One picture or block of bytes switches the body to multipart. Text parts are written before
  // file parts: "title" is given second here but comes first in the expected body.
  KSSocialParams p{{"pic", pic}, {"title", std::string("t")}, {"raw", KSBytes{'G', 'I', 'F', '8'}}};
  std::string b = "3i2ndDfv2rTHiSisAbouNdArYfORhtTPEefj3";
  KSBytes body = KSSocialRequestOperation::generateFilePostBody(p);
  auto png = pic->pngData();
  // An image is sent as PNG under "file.png", raw bytes as "file" with an unknown type. Each part
  // ends with a line break before the next boundary, and the closing boundary has two more dashes
  // and nothing after them.
  std::string expected = "--" + b + "\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nt\r\n--" + b +
                         "\r\nContent-Disposition: form-data; name=\"pic\";filename=\"file.png\"\r\n"
                         "Content-Type: image/png\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
                         std::string(png.begin(), png.end()) + "\r\n--" + b +
                         "\r\nContent-Disposition: form-data; name=\"raw\";filename=\"file\"\r\n"
                         "Content-Type: content/unknown\r\nContent-Transfer-Encoding: binary\r\n\r\nGIF8\r\n--" +
                         b + "--";
  EXPECT_EQ(std::string(body.begin(), body.end()), expected);

  // Sends the same parameters over the network, to show that the operation uses the body checked
  // above and names the same boundary in its header.
  run("/social/api/statistics/activate_widget", "POST", p);
  auto sent = last();
  EXPECT_EQ(sent.header("Content-Type"), "multipart/form-data; boundary=" + b);
  EXPECT_EQ(sent.body, expected);
  // Reads the body back with the peer's own parser. Index 1 is the picture, because the text part
  // went first.
  fqpeer::Request parsed("KS_API_HOST", sent);
  ASSERT_EQ(parsed.parts().size(), 3u);
  EXPECT_EQ(parsed.parts()[1].filename, "file.png");
  EXPECT_EQ(parsed.parts()[1].data, std::string(png.begin(), png.end()));
}

TEST_F(SocialRequestTest, Answers) {
  const std::string path = "/social/api/2.0/share/statistics";
  // The body decides, not the HTTP status: readable JSON with status 500 is a success, while an
  // error_code fails even with status 200. Text that is not JSON and an empty body both give 3840.
  // An errorCode of 0 in a row stands for an expected success.
  struct Case {
    fqtest::Reply reply;
    KSSocialResultCode code;
    const char* result;
    long errorCode;
  } cases[] = {
      {fqtest::Reply::json("[]"), KSSocialResultSuccess, "[]", 0},
      {fqtest::Reply::json(R"({"error_code":110,"error_msg":"x"})"), KSSocialResultFailed, "", 110},
      {fqtest::Reply::json(R"({"a":1})", 500), KSSocialResultSuccess, R"({"a":1})", 0},
      {fqtest::Reply::text("<html>busy</html>", 502), KSSocialResultFailed, "", 3840},
      {fqtest::Reply::code(200), KSSocialResultFailed, "", 3840},
  };
  for (auto& c : cases) {
    social_->script(path, c.reply);
    auto r = run(path, "POST", KSSocialParams{{"k", std::string("v")}});
    EXPECT_EQ(r->code, c.code) << c.result;
    EXPECT_EQ(r->platform, "sinaweibo");
    if (c.errorCode) {
      ASSERT_TRUE(r->error);
      EXPECT_EQ(r->error->code(), c.errorCode);
      // A failure carries an error and a null value, a success the reverse, so a callback can rely
      // on exactly one of them.
      EXPECT_TRUE(r->value.isNull());
    } else {
      EXPECT_FALSE(r->error);
      EXPECT_EQ(platform::foundation::toJson(r->value), c.result);
    }
  }
  // No reply is scripted any more, so this is the peer's own refusal. The server's message becomes
  // the description, under the kit's error domain.
  auto err = run(path, "POST", KSSocialParams{{"k", std::string("v")}});
  EXPECT_EQ(err->error->domain(), "Kestu Social SDK");
  EXPECT_EQ(err->error->localizedDescription(), "invalid client_id");

  // A picture is handed over as bytes and does not fail as unreadable JSON.
  auto raw = run("/social/media/pic.gif", "GET", std::nullopt);
  EXPECT_EQ(raw->code, KSSocialResultSuccess);
  EXPECT_TRUE(KSSocialUtility::isGifImage(raw->value.bytes()));
}

TEST_F(SocialRequestTest, FailureAndCancel) {
  auto r = std::make_shared<Result>();
  auto op = KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
      "", "http://127.0.0.1:1/x", "GET", std::nullopt, recorder(r));
  op->start();
  ASSERT_TRUE(waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultFailed);
  // No server was reached, so the error keeps the transport's domain; refusals by the server use
  // the kit's own.
  EXPECT_EQ(r->error->domain(), "NSURLErrorDomain");

  peer_.fault("KS_API_HOST", "/social/media/pic.png", fqpeer::Fault::delay(800));
  auto c = std::make_shared<Result>();
  auto slow = KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
      "", peer_.url("KS_API_HOST", "/social/media/pic.png"), "GET", std::nullopt, recorder(c));
  slow->start();
  // Lets the request get under way, so that cancel() meets a running operation and not one still
  // waiting to start.
  platform::foundation::RunLoop::main().runUntilIdle();
  slow->cancel();
  // Cancelling finishes the operation at once, without waiting for the delayed reply.
  EXPECT_TRUE(slow->isFinished());
  EXPECT_FALSE(slow->isExecuting());
  // The reply is due after 800 ms, so 1000 ms is long enough for a late callback to show up.
  platform::foundation::RunLoop::main().runFor(1000);
  EXPECT_EQ(c->calls, 0);
}

class SocialTokenTest : public PeerKit {};

TEST_F(SocialTokenTest, RecordsValidityAndKeychain) {
  // Validity depends on the current time, so the clock is fixed and moved by hand.
  auto clock = std::make_shared<platform::foundation::ManualClock>(1.7e9);
  platform::foundation::setCurrentClock(clock);
  registerKit({"sinaweibo", "renren"});
  auto store = KSSocialUserVector::defaultUserVector();
  // A registered platform has a record from the start, but without a token it is not valid.
  ASSERT_TRUE(store->getUserInfoWithPlatformType("sinaweibo"));
  EXPECT_FALSE(store->getUserInfoWithPlatformType("sinaweibo")->isTokenInfoValid());

  // Has everything but an expiry. The steps below add to this one value and store it again each
  // time.
  auto full = Value::dict({{"access_token", "a"}, {"session_key", "k"}, {"session_secret", "s"}, {"name", "n"}});
  auto info = std::make_shared<KSSocialUserInfo>();
  info->storeTokenInfo(full);
  EXPECT_FALSE(info->isTokenInfoValid());  // no expiry
  // The lifetime may come as text or as a number. Zero makes the expiry equal to now, which
  // already counts as expired.
  full.set("expires_in", "0");
  info->storeTokenInfo(full);
  EXPECT_FALSE(info->isTokenInfoValid());  // expires now
  full.set("expires_in", 3600);
  info->storeTokenInfo(full);
  EXPECT_TRUE(info->isTokenInfoValid());
  // Storing an incomplete answer treats fields differently. The missing expires_in keeps its old
  // value, but the missing session is cleared, so the record is no longer valid.
  info->storeTokenInfo(Value::dict({{"access_token", "b"}}));  // keeps the expiry, loses the session
  EXPECT_TRUE(info->expires_in);
  EXPECT_FALSE(info->isTokenInfoValid());
  info->storeTokenInfo(full);
  store->updateUserInfo_platformType(info, "sinaweibo");
  // A null record is accepted here and must not disturb the others.
  store->updateUserInfo_platformType(nullptr, "renren");

  // A restart reads the keychain; a platform outside the list is not loaded.
  auto other = std::make_shared<KSSocialUserInfo>(*info);
  store->updateUserInfo_platformType(other, "kaixin");
  // Dropping the store stands for a restart: the next one has to be built from the keychain.
  KSSocialUserVector::destroyUserVector();
  store = KSSocialUserVector::defaultUserVector();
  auto back = store->getUserInfoWithPlatformType("sinaweibo");
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->isTokenInfoValid());
  EXPECT_EQ(back->userName, "n");
  // The expiry is kept as a point in time, 1700000000 + 3600 = 1700003600. Reloading the record
  // later does not extend it.
  EXPECT_DOUBLE_EQ(*back->expires_in, 1.7e9 + 3600);
  EXPECT_FALSE(store->getUserInfoWithPlatformType("kaixin"));
  // Moves the clock exactly onto the expiry, where the token stops being valid.
  clock->advanceMs(3600 * 1000);
  EXPECT_FALSE(back->isTokenInfoValid());

  store->clearUserInfoWithPlatformType("sinaweibo");
  // The record handed out earlier is the store's own, so clearing empties it for everyone who
  // holds it.
  EXPECT_FALSE(back->access_token);
  KSSocialUserVector::destroyUserVector();
  // A fresh store finds no token either, which shows that the keychain copy was cleared along with
  // the one in memory.
  EXPECT_FALSE(KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo")->access_token);

  // The item is filed under "share_sdk_" + platform, never in clear text.
  platform::security::KeychainQuery q;
  q.match.account = "share_sdk_kaixin";
  q.returnData = true;
  platform::security::KeychainItem item;
  // "kaixin" was not registered, yet its item exists: saving is open to any platform, and only
  // loading goes by the registered list.
  EXPECT_EQ(platform::security::Keychain::shared()->copyMatchingOne(q, &item), platform::security::KeychainStatus::success);
  platform::foundation::setCurrentClock(nullptr);
}

// Works through the shared API object with four platforms registered. bind() gives a platform a
// session in the store. Tests that leave it out see what is sent without one.
class SocialAPITest : public PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    registerKit({"sinaweibo", "qqweibo", "renren", "kaixin"});
    api_ = KSSocialAPIRequest::shareAPIRequest();
  }
  std::vector<fqpeer::SocialModule::Call> calls() { return social_->calls(); }
  std::shared_ptr<KSSocialAPIRequest> api_;
};

TEST_F(SocialAPITest, OnePlatformSignedAndEncoded) {
  // Requests for a single platform are signed only when it has a session, so this has to come
  // first.
  bind("sinaweibo");
  platform::location::Location where;
  where.coordinate = {39.9, 116.4};
  auto r = std::make_shared<Result>();
  api_->singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      "sinaweibo", "标题", "http://x/y?a=b", "内容 +", std::string("http://p/1.png"), where, "light", std::nullopt,
      recorder(r));
  ASSERT_TRUE(waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultSuccess) << (r->error ? r->error->localizedDescription() : "");
  EXPECT_EQ(r->value["success"].string(), "sinaweibo");
  ASSERT_EQ(calls().size(), 1u);
  auto call = calls()[0];
  EXPECT_EQ(call.path, "/social/api/2.0/share");
  EXPECT_TRUE(call.signedCall);
  // The call list holds the parameters after the peer has decoded them, so the original text is
  // back, plus sign and space included.
  EXPECT_EQ(call.params["content"], "内容 +");
  EXPECT_EQ(call.params["pic_url"], "http://p/1.png");
  // Coordinates are sent as text with six decimals: 39.9 becomes "39.900000".
  EXPECT_EQ(call.params["lat"], "39.900000");
  EXPECT_EQ(call.params["long"], "116.400000");
  EXPECT_EQ(call.params["statis_client_id"], "light");
  // An optional argument without a value is left out of the request instead of being sent empty.
  EXPECT_FALSE(call.params.count("ksuss"));
  // The stamp of a single share has a fraction. The batch call below sends whole seconds.
  EXPECT_NE(call.params["timestamp"].find('.'), std::string::npos);
  // On the wire every text but "encode" is Base64.
  fqpeer::Request wire("KS_API_HOST", peer_.requests("KS_API_HOST").back());
  EXPECT_EQ(wire.paramOr("encode"), "base64");
  // Base64 of the UTF-8 bytes of "标题": E6 A0 87 gives "5qCH" and E9 A2 98 gives "6aKY".
  EXPECT_EQ(wire.paramOr("title"), "5qCH6aKY");
}

TEST_F(SocialAPITest, UnsignedWithoutASecretAndPictureUpload) {
  auto r = std::make_shared<Result>();
  auto pic = platform::ui::ImagePtr(platform::ui::Image::blank(3, 3));
  // "renren" is registered but has no session here. The request goes out all the same, and the
  // refusal comes from the server, not from a check on the device.
  api_->singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      "renren", "t", "u", "d", pic, std::nullopt, std::nullopt, "ks", recorder(r));
  ASSERT_TRUE(waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultFailed);
  EXPECT_EQ(r->error->code(), 110);
  auto wire = peer_.requests("KS_API_HOST").back();
  // A picture held in memory goes to the upload address. One given by its URL, as in the test
  // above, uses the plain share address with pic_url.
  EXPECT_EQ(wire.path, "/social/api/2.0/share/upload");
  fqpeer::Request req("KS_API_HOST", wire);
  EXPECT_EQ(req.paramOr("title"), "t");
  EXPECT_EQ(req.paramOr("ksuss"), "ks");
  // Without a session the whole signing set is missing. "encode" is missing with it, which is why
  // the title above is readable as it stands.
  for (const char* absent : {"session_key", "timestamp", "encode", "sign"}) EXPECT_FALSE(req.param(absent)) << absent;
  EXPECT_TRUE(req.param("cuid"));

  // The same call with a session is signed and accepted, so the missing session was the only
  // reason for the refusal.
  bind("renren");
  auto ok = std::make_shared<Result>();
  api_->singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      "renren", "t", "u", "d", pic, std::nullopt, std::nullopt, std::nullopt, recorder(ok));
  ASSERT_TRUE(waitFor(ok));
  EXPECT_EQ(ok->code, KSSocialResultSuccess) << ok->error->localizedDescription();
  ASSERT_EQ(calls().back().files.size(), 1u);
  // A PNG file starts with one non-text byte followed by the letters "PNG", hence the offset of 1.
  EXPECT_EQ(calls().back().files[0].data.substr(1, 3), "PNG");
}

TEST_F(SocialAPITest, SeveralPlatforms) {
  // Only one of the two platforms below has a session.
  bind("qqweibo");
  auto r = std::make_shared<Result>();
  api_->multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      {"sinaweibo", "qqweibo"}, "t", "u", "d", KSBytes{'G', 'I', 'F', '8', '9', 'a'}, std::nullopt, std::nullopt,
      std::nullopt, recorder(r));
  ASSERT_TRUE(waitFor(r));
  EXPECT_EQ(r->code, KSSocialResultSuccess) << r->error->localizedDescription();
  // The callback names all the requested platforms, joined by commas in the given order. The
  // "success" field lists only the one that had a session.
  EXPECT_EQ(r->platform, "sinaweibo,qqweibo");
  EXPECT_EQ(r->value["success"].string(), "qqweibo");
  auto call = calls().back();
  EXPECT_EQ(call.path, "/social/api/2.0/share_batch/upload");
  // rfind with position 0 asks whether the text starts with "sk", the beginning of the session
  // keys that the peer hands out.
  EXPECT_EQ(call.params["session_keys"].rfind("sk", 0), 0u);
  EXPECT_EQ(call.params["timestamp"].find('.'), std::string::npos);

  // None with a session: still signed (empty secret) and encoded.
  KSSocialParams p = KSSocialAPIRequest::prepareParamsOfAuthorizeAPIWithMultiPlatformTypes_params({"renren", "kaixin"}, {});
  EXPECT_EQ(*p.text("session_keys"), "");
  EXPECT_EQ(*p.text("encode"), "base64");
  auto none = std::make_shared<Result>();
  api_->multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      {"renren", "kaixin"}, "t", "u", "d", {}, std::nullopt, std::nullopt, std::nullopt, recorder(none));
  ASSERT_TRUE(waitFor(none));
  // Without a picture the batch uses its plain address, not the upload one.
  EXPECT_EQ(peer_.requests("KS_API_HOST").back().path, "/social/api/2.0/share_batch");
  EXPECT_EQ(none->code, KSSocialResultSuccess);  // the peer accepts an empty signed batch
  EXPECT_EQ(none->value["success"].string(), "");
}

TEST_F(SocialAPITest, TokensLinksStatisticsUserInfoGeocoder) {
  // The steps of this test build on each other: the converted token becomes a stored session, and
  // the user info request then needs that session.
  auto tok = std::make_shared<Result>();
  api_->convertThirdPlatformTokenWithPlatformType_mediaToken_mediaUid_lightApiKey_ksuss_result(
      "sinaweibo", "wbtoken", std::nullopt, std::nullopt, std::nullopt, recorder(tok));
  ASSERT_TRUE(waitFor(tok));
  ASSERT_EQ(tok->code, KSSocialResultSuccess) << tok->error->localizedDescription();
  auto info = std::make_shared<KSSocialUserInfo>();
  info->storeTokenInfo(tok->value);
  EXPECT_TRUE(info->isTokenInfoValid());
  // The API looks up the session in this store, so the record must be filed before the next
  // request.
  KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(info, "sinaweibo");

  auto user = std::make_shared<Result>();
  api_->getUserInfoWithPlatformType_result("sinaweibo", recorder(user));
  ASSERT_TRUE(waitFor(user));
  EXPECT_EQ(user->value["name"].string(), *info->userName);
  EXPECT_EQ(peer_.requests("KS_API_HOST").back().method, "GET");

  // Tells the peer which platforms belong to this ksuss. The exchange answers with an array, one
  // entry per platform in the same order.
  social_->addKsuss("KS1", {"renren", "kaixin"});
  auto ex = std::make_shared<Result>();
  api_->exchangeTokenWithKsuss_result("KS1", recorder(ex));
  ASSERT_TRUE(waitFor(ex));
  ASSERT_EQ(ex->value.count(), 2u);
  EXPECT_EQ(ex->value[1]["media_type"].string(), "kaixin");

  auto link = std::make_shared<Result>(), stat = std::make_shared<Result>(), act = std::make_shared<Result>();
  api_->convertShareUrlWithStatisticsType_url_lightApiKey_ksuss_result("weixin", "http://a", std::nullopt, "k", recorder(link));
  api_->statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result("qqdenglu", "http://a", "l", std::nullopt, recorder(stat));
  api_->statisticsActivateWithresult(recorder(act));
  // Waiting for the last request covers all three, because the queue runs one at a time and these
  // go in the order added. The values of link and stat can then be read without waits of their
  // own.
  ASSERT_TRUE(waitFor(act));
  EXPECT_EQ(link->value["url"].string(), peer_.baseURL("KS_API_HOST") + "/s/1");
  // Converting a link reports no platform to the callback, while the statistics call names its
  // own.
  EXPECT_EQ(link->platform, "");
  EXPECT_EQ(stat->platform, "qqdenglu");
  auto c = calls();
  // The activation was recorded last, so the statistics call is the one before it.
  EXPECT_EQ(c[c.size() - 2].params["media_type"], "qqdenglu");
  EXPECT_EQ(c[c.size() - 2].params["statis_client_id"], "l");

  platform::location::Location where;
  where.coordinate = {39.908, 116.397};
  auto geo = std::make_shared<Result>();
  api_->getGeoPositionInfoWithLocation_result(where, recorder(geo));
  ASSERT_TRUE(waitFor(geo));
  // In the demo town: the place its reverse geocoding names; elsewhere the
  // geocoder's fixture.
  const auto town = fqpeer::Town::load(peer_.fixtures());
  ASSERT_TRUE(town);
  const auto place = fqpeer::TownAddressAt(*town, {116.397, 39.908});
  ASSERT_TRUE(place);
  EXPECT_EQ(geo->value["result"]["formatted_address"].string(), place->formatted);
  // Makes sure that the lookup really fell inside the town; two equal but unrelated texts would
  // otherwise pass.
  EXPECT_EQ(place->formatted.rfind(town->cityName, 0), 0u);
  EXPECT_EQ(geo->value["result"]["addressComponent"]["street"].string(), place->street);
  auto g = peer_.requests("KS_GEOCODER_HOST").back();
  EXPECT_EQ(g.queryParam("location"), "39.908000,116.397000");
  EXPECT_EQ(g.queryParam("pois"), "0");

  // The geocoder has its own key, taken from the settings and sent as a plain query parameter.
  EXPECT_EQ(g.queryParam("ak"), platform::foundation::Settings::stringForKey("KS_GEOCODER_AK"));
  EXPECT_EQ(g.queryParam("output"), "json");
}

TEST_F(SocialAPITest, OneAtATimeLowPriorityLastAndCancelSparesOthers) {
  std::vector<std::string> order;
  auto note = [&](const std::string& name) {
    // The name is copied because the callback outlives this call of note(). The list is held by
    // reference and must last until all four have run.
    return [&order, name](KSSocialResultCode, const std::string&, const Value&, KSErrorPtr) { order.push_back(name); };
  };
  api_->getWebDataWithUrl_result(peer_.url("KS_API_HOST", "/social/media/pic.png"), note("fetch"));
  platform::location::Location where;
  api_->getGeoPositionInfoWithLocation_result(where, note("geo"));
  api_->statisticsActivateWithresult(note("activate"));
  api_->statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result("sms", "u", std::nullopt, std::nullopt, note("stat"));
  // Nothing starts until the main loop turns, so all four are still queued and the order depends
  // on priority, not on which was added first.
  EXPECT_EQ(api_->requestQueue()->operationCount(), 4u);
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil([&] { return order.size() == 4; }, 8000));
  // Downloads and geocoding have low priority. They were added first, yet run after the other two,
  // and each pair keeps its own order.
  EXPECT_EQ(order, (std::vector<std::string>{"activate", "stat", "fetch", "geo"}));

  // The application's own work on the platform's queues is not touched.
  auto mainQueue = platform::foundation::OperationQueue::mainQueue();
  bool appRan = false;
  // Holds the application's block back on the main queue. If cancelRequest() emptied more than the
  // kit's own queue, the block would be lost.
  mainQueue->setSuspended(true);
  mainQueue->addOperationWithBlock([&] { appRan = true; });
  // The delay keeps the first activation running while the second one waits, so the cancel below
  // meets both states.
  peer_.fault("KS_API_HOST", "/social/api/statistics/activate_widget", fqpeer::Fault::delay(1500));
  auto cancelled = std::make_shared<Result>();
  // Both requests share one result, so a callback from either would raise its counter.
  api_->statisticsActivateWithresult(recorder(cancelled));
  api_->statisticsActivateWithresult(recorder(cancelled));
  platform::foundation::RunLoop::main().runUntilIdle();  // the first one is running
  api_->cancelRequest();
  EXPECT_EQ(api_->requestQueue()->operationCount(), 0u);
  mainQueue->setSuspended(false);
  ASSERT_TRUE(platform::foundation::RunLoop::main().runUntil([&] { return appRan; }, 3000));
  // Longer than the 1500 ms delay, so a late reply to the cancelled request has had time to
  // arrive.
  platform::foundation::RunLoop::main().runFor(1700);
  EXPECT_EQ(cancelled->calls, 0);
  api_->cancelRequest();  // empty: nothing
}

TEST_F(SocialAPITest, ForgedSignatureAndValuesAreRefused) {
  bind("sinaweibo");
  // Returns the parameters encoded and signed. The copies below change one value each and keep the
  // old signature.
  KSSocialParams p = KSSocialAPIRequest::prepareParamsOfAuthorizeAPIWithPlatformType_params(
      "sinaweibo", {{"title", std::string("t")}, {"url", std::string("u")}, {"content", std::string("c")}});
  // Posts the given parameters as they are, without signing them again, and gives the error code,
  // or 0 when the request succeeded.
  auto send = [&](KSSocialParams params) {
    auto r = std::make_shared<Result>();
    api_->requestQueue()->addOperation(KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
        "sinaweibo", KSSocialAPIRequest::urlForHost("KS_API_HOST", "/social/api/2.0/share"), "POST", params, recorder(r)));
    EXPECT_TRUE(waitFor(r));
    return r->error ? r->error->code() : 0;
  };
  // Sent unchanged first, so the refusals below can only come from the changed values.
  EXPECT_EQ(send(p), 0);
  KSSocialParams forged = p;
  // Correctly encoded text, so decoding succeeds and only the signature fails to match: code 111.
  forged.set("content", *KSSocialUtility::stringByEncodingData("other"));
  EXPECT_EQ(send(forged), 111);
  KSSocialParams broken = p;
  // The asterisk is not in the Base64 alphabet. The signature is wrong here too, but the peer
  // answers 100 for the value and not 111.
  broken.set("title", std::string("not*base64"));
  EXPECT_EQ(send(broken), 100);
}

// A release of the API during a download, then new requests while the last
// one fails: nothing of the old instance calls back.
TEST_F(SocialAPITest, ReleaseDuringADownloadAndRequestsAfterAFailure) {
  // Holds back the body only, so the download has begun when the API object is released.
  peer_.fault("KS_API_HOST", "/social/media/pic.png", fqpeer::Fault::bodyDelay(300));
  auto old = std::make_shared<Result>();
  api_->getWebDataWithUrl_result(peer_.url("KS_API_HOST", "/social/media/pic.png"), recorder(old));
  platform::foundation::RunLoop::main().runUntilIdle();
  api_->cancelRequest();
  // The fixture's own reference has to go before the shared one is destroyed, or the old instance
  // would live on and the release would not be tested.
  api_.reset();
  KSSocialAPIRequest::destroyAPIRequest();
  // After the destroy this builds a new instance, with a queue that knows nothing of the old
  // download.
  auto api = KSSocialAPIRequest::shareAPIRequest();
  auto failed = std::make_shared<Result>(), next = std::make_shared<Result>();
  api->getWebDataWithUrl_result("http://127.0.0.1:1/none", recorder(failed));
  api->statisticsActivateWithresult(recorder(next));
  // Each is waited for by itself: the download has low priority, so finishing in the order added
  // cannot be assumed.
  ASSERT_TRUE(waitFor(failed));
  ASSERT_TRUE(waitFor(next));
  EXPECT_EQ(failed->code, KSSocialResultFailed);
  // One failed request does not stop the queue; the other one still completes.
  EXPECT_EQ(next->code, KSSocialResultSuccess);
  // The old body was due after 300 ms, so 500 ms would show a callback from the released instance.
  platform::foundation::RunLoop::main().runFor(500);
  EXPECT_EQ(old->calls, 0);
}

}  // namespace
