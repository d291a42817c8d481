// What the trace log shows of values, URLs, form bodies and replies: only the
// values of harmless names.
#include "app/core/log_mask.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/foundation/json.h"

using platform::foundation::parseJson;
using platform::foundation::toJson;

namespace {

// Checks what FQLogMask lets into the log, mostly with tables that pair an input with its exact
// masked text. The JSON cases go through maskedJson, which parses, masks and serialises again, so
// they also rely on members keeping their order. URLs, replies, form bodies and file paths are
// passed to their own masking calls directly. A last test mutates three seed texts at random and
// checks that the secrets of the JSON seed stay hidden.
std::string maskedJson(const char* json) {
  auto parsed = parseJson(json);
  EXPECT_TRUE(parsed.ok()) << json;
  return toJson(FQLogMask::masked(parsed.value));
}

// Masking works from a list of harmless names, so an unknown name is masked by default: task_id
// and scene_id pass, plain id does not. Array items follow the name of their array, which is why
// count keeps [5,6] and counts does not. Items of a top-level array have no name and are masked.
// Even a harmless name such as errMsg is masked inside when its text is JSON.
TEST(LogMaskTest, ValuesAreMaskedUnlessTheirNameIsHarmless) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"result":{"result":"Success","errMsg":"已领取","task_id":7,"total":3,"page_no":"2"}})",
       R"({"result":{"result":"Success","errMsg":"已领取","task_id":7,"total":3,"page_no":"2"}})"},
      // Secrets under any name, also ones no list of secrets would know.
      {R"({"phone":"13800000000","sign":"ab","signature":"cd","ticket":"t","sid":"s","sessionid":"x",
          "authorization":"Bearer q","api_key":"k","code":"1234","pin":"0000","imei":"35","device_id":"d",
          "push_user_id":"u","push_channel_id":"c","taskToken":"tt"})",
       R"({"phone":"******","sign":"******","signature":"******","ticket":"******","sid":"******","sessionid":"******","authorization":"******","api_key":"******","code":"******","pin":"******","imei":"******","device_id":"******","push_user_id":"******","push_channel_id":"******","taskToken":"******"})"},
      // Numbers and booleans too; nulls and empty texts stay.
      {R"({"uid":123456,"vip":true,"nick":null,"note":""})",
       R"({"uid":"******","vip":"******","nick":null,"note":""})"},
      // Structure is kept, leaves take their own names; array items their member's.
      {R"({"list":[{"id":1,"scene_id":4,"title":"a"}],"counts":[1,2],"count":[5,6]})",
       R"({"list":[{"id":"******","scene_id":4,"title":"******"}],"counts":["******","******"],"count":[5,6]})"},
      // JSON held as text is masked inside.
      {R"({"detail":"{\"token\":\"T\",\"task_id\":3}","errMsg":"[{\"mobile\":\"139\"}]"})",
       R"({"detail":"{\"token\":\"******\",\"task_id\":3}","errMsg":"[{\"mobile\":\"******\"}]"})"},
      // Letter case and underscores do not count.
      {R"({"TaskInfoId":9,"TASK_INFO_ID":10,"task_info":"x"})",
       R"({"TaskInfoId":9,"TASK_INFO_ID":10,"task_info":"******"})"},
      {R"(["a",1])", R"(["******","******"])"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskedJson(c.in), c.out) << c.in;
}

// Masked are the user info, the fragment, values of unlisted names in query and path parameters,
// and the path segment of 32 hex digits. An empty value stays empty, while a query item without
// "=" is masked whole. An escaped name such as %74oken is printed as it came, with its value
// masked.
TEST(LogMaskTest, URLs) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/app/list?page=2&token=abc&mobile=139&task_id=5#frag",
       "http://h/app/list?page=2&token=******&mobile=******&task_id=5#******"},
      {"https://bob:secret@h:8080/a?x=1", "https://******@h:8080/a?x=******"},
      {"http://h/a;jsessionid=S1;type=2/b;token=T2?x=", "http://h/a;jsessionid=******;type=2/b;token=******?x="},
      {"http://h/files/3f9a2b7c1d4e5f60718293a4b5c6d7e8/get", "http://h/files/******/get"},
      {"http://h/user/v2/update-profile-photo/12", "http://h/user/v2/update-profile-photo/12"},
      {"http://h/a?%74oken=x&flag", "http://h/a?%74oken=******&******"},
      {"/relative/path", "/relative/path"},
  };
  for (const auto& c : cases) EXPECT_EQ(FQLogMask::maskedURL(c.in), c.out) << c.in;
}

// A JSON object is masked member by member and a form body field by field. Anything else shows
// just its size: the broken {"result": becomes <10 bytes>, and a=b c counts as no form because of
// its space.
TEST(LogMaskTest, RepliesAndFormBodies) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"result":{"result":"Fail","token":"T"}})", R"({"result":{"result":"Fail","token":"******"}})"},
      {"<html>token=abc</html>", "<22 bytes>"},
      {R"("just a text")", "<13 bytes>"},
      {"12345", "<5 bytes>"},
      {"status=ok&access_token=AT&count=3", "status=ok&access_token=******&count=3"},
      {"a=b c", "<5 bytes>"},
      {R"({"result":)", "<10 bytes>"},
  };
  for (const auto& c : cases) EXPECT_EQ(FQLogMask::maskedReply(c.in), c.out) << c.in;
  // The last field has an empty name, which is not a harmless one, so its value is masked.
  EXPECT_EQ(FQLogMask::maskedForm("mobile=139&page=1&=x"), "mobile=******&page=1&=******");
}

// Mutated replies, URLs and bodies: nothing crashes, a masked JSON reply is
// JSON again and its secrets do not come out.
TEST(LogMaskTest, PathsKeepOnlyTheirExtension) {
  // Folders and base name are dropped. An extension survives when short and plain, as png or MOV;
  // one with spaces or of ten letters is dropped as well.
  struct Case {
    const char *path, *logged;
  } cases[] = {{"/home/u/Library/Caches/photo/2015-06-01-10-00-00-000.png", "******.png"},
               {"file:///var/mobile/Media/DCIM/我的婚礼.MOV", "******.MOV"},
               {"/tmp/no-extension", "******"},
               {"/tmp/odd.name with space", "******"},
               {"/tmp/a.toolongext", "******"},
               {"", "******"}};
  for (const auto& c : cases) EXPECT_EQ(FQLogMask::maskedFilePath(c.path), c.logged) << c.path;
}

TEST(LogMaskTest, MutatedInputs) {
  const std::string seeds[] = {
      R"({"result":{"result":"Success","token":"SECRET1","detail":"{\"mobile\":\"SECRET2\",\"l\":[1]}","list":[{"id":1,"task_id":2}]}})",
      "https://u:SECRET3@h:80/a;jsessionid=SECRET4/3f9a2b7c1d4e5f60718293a4b5c6d7e8?page=2&token=SECRET5#f",
      "status=ok&access_token=SECRET6&count=3&%74oken=SECRET7",
  };
  // A fixed seed gives the same mutations on each run, so a failure can be repeated.
  std::mt19937 rng(20261226);
  int checkedJson = 0;
  for (int i = 0; i < 3000; ++i) {
    const size_t seed = static_cast<size_t>(i) % 3;
    std::string text = seeds[seed];
    int edits = 1 + static_cast<int>(rng() % 4);
    // Stops once the text is empty, because the modulo below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = static_cast<char>(rng() % 256); break;
        // The literal holds 15 characters, matching the modulo; change both together.
        case 1: text.insert(at, 1, "{}[]\":,=&;?#@/%"[rng() % 15]); break;
        default: text.erase(at, 1 + rng() % 3); break;
      }
    }
    auto parsed = parseJson(text);
    std::string reply = FQLogMask::maskedReply(text, parsed);
    // The results of these two calls are dropped: the point is that they return at all.
    FQLogMask::maskedURL(text);
    FQLogMask::maskedForm(text);
    // The secret checks need a text that is still a JSON object; other mutations have done their
    // work by not crashing.
    if (seed != 0 || !parsed.ok() || !parsed.value.isDictionary()) continue;
    ++checkedJson;
    EXPECT_TRUE(parseJson(reply).ok()) << text;
    EXPECT_EQ(reply.find("SECRET1"), std::string::npos) << text << " -> " << reply;
    EXPECT_EQ(reply.find("SECRET2"), std::string::npos) << text << " -> " << reply;
  }
  // Guards against a loop that checks nothing: of the 1000 mutated JSON seeds, more than 50 must
  // still parse to an object.
  EXPECT_GT(checkedJson, 50);
}

}  // namespace
