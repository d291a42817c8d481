// Readers, encoders, login models and error texts of the account kit.
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "kits/account/PEXOLib/Classes/PexoError.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"

using platform::foundation::Value;
namespace xml = NSDictionary_PEXOXmlDictionary;

namespace {

// Comparing serialized text makes an expected tree check key order and value types together: "7"
// and 7 print differently, and so do {"b","c"} and {"c","b"}.
std::string json(const Value& v) { return platform::foundation::toJson(v); }

TEST(PEXOXmlDictionary, ReadsTheDocumentsAsNestedDictionaries) {
  struct Case {
    const char* xml;
    const char* tree;
  } cases[] = {
      {"<client><error_code>0</error_code><data><uid>7</uid><uid>8</uid></data></client>",
       R"({"bodyName":"client","error_code":"0","data":{"bodyName":"data","uid":["7","8"]}})"},
      {"<a>x<b>y</b>z</a>", R"({"bodyName":"a","text":["x","z"],"b":"y"})"},
      {"<a><b></b></a>", R"({"bodyName":"a","b":""})"},
      {"<a/>", R"({"bodyName":"a"})"},
      {"<a>\n  <b>1</b>\n  </a>", R"({"bodyName":"a","b":"1"})"},
      {"<pre>{&quot;k&quot;:1}</pre>", R"({"bodyName":"pre","text":"{\"k\":1}"})"},
      {"<a><b>1</b><c>2</c><b>3</b></a>", R"({"bodyName":"a","b":["1","3"],"c":"2"})"},
      // Not well formed: the tree up to the fault.
      {"<a><b>1</b><c>", R"({"bodyName":"a","b":"1","c":{"bodyName":"c"}})"},
      {"<a><![CDATA[hidden]]></a>", R"({"bodyName":"a"})"},
  };
  // An element holding just text becomes a bare string in its parent, while the root, or an
  // element with children, is a dictionary that keeps its own name under "bodyName". A repeated
  // child turns its entry into a list even when another element stands between: b=1, c=2, b=3
  // gives "b":["1","3"] at the place of the first b.
  for (const auto& c : cases) EXPECT_EQ(json(xml::dictionaryWithXMLString(c.xml)), c.tree) << c.xml;
  // Input without an element gives null rather than an empty dictionary, so it stays distinct from
  // "<a/>", which gives a dictionary holding its name.
  EXPECT_TRUE(xml::dictionaryWithXMLString("no element").isNull());
  EXPECT_TRUE(xml::dictionaryWithXMLString("").isNull());

  Value a = xml::dictionaryWithXMLString("<a>x<b>y</b>z</a>");
  // Text broken up by a child element is stored in pieces, here ["x","z"], and innerText joins the
  // pieces with a newline.
  EXPECT_EQ(xml::innerText(a), "x\nz");
  EXPECT_EQ(xml::nodeName(a), "a");
  // childNodes leaves out the name and the text entries. When nothing remains, as for "<a>t</a>"
  // below, it answers null and not an empty dictionary.
  EXPECT_EQ(json(xml::childNodes(a)), R"({"b":"y"})");
  EXPECT_TRUE(xml::childNodes(xml::dictionaryWithXMLString("<a>t</a>")).isNull());
}

TEST(PEXOJSONUtility, AcceptsOnlyObjectsAndLists) {
  EXPECT_EQ(json(PEXOJSONUtility::objectFromJSONString(R"({"a":[1,"b"]})")), R"({"a":[1,"b"]})");
  EXPECT_TRUE(PEXOJSONUtility::objectFromJSONString("[]").isArray());
  // A bare number or string is refused although it is a JSON value, and text after a complete
  // object refuses the whole input instead of returning the part that parsed.
  for (const char* bad : {"", "5", "\"text\"", "{", "{\"a\":1} x", "nul"})
    EXPECT_TRUE(PEXOJSONUtility::objectFromJSONString(bad).isNull()) << bad;
  EXPECT_EQ(PEXOJSONUtility::stringFromJSONObject(Value::dict({{"a", 1}, {"b", Value::array({"c"})}})),
            R"({"a":1,"b":["c"]})");
  // A string goes through without quotes, so the result is not always JSON text.
  EXPECT_EQ(PEXOJSONUtility::stringFromJSONObject(Value("as is")), "as is");
  EXPECT_FALSE(PEXOJSONUtility::stringFromJSONObject(Value()).has_value());
  // A date has no JSON form; it fails the whole conversion instead of being dropped from the list.
  EXPECT_FALSE(PEXOJSONUtility::stringFromJSONObject(Value::array({Value::date(1)})).has_value());
  // The byte 0xff cannot occur in UTF-8, so these bytes have no string form and the answer is
  // empty.
  EXPECT_FALSE(PEXOJSONUtility::stringFromJSONData({0xff, 0xfe}).has_value());
}

TEST(PEXODictionaryAddition, ReadsLeniently) {
  using namespace NSDictionary_PEXODictionaryAddition;
  Value d = Value::dict({{"null", "(NULL)"}, {"five", 5}, {"text", "12ab"}, {"word", "ab"},
                         {"nsnull", Value::nullObject()}, {"list", Value::array({1})}, {"real", 1.5}});
  // Three kinds of absence read the same: the text "(NULL)", a null object and a key that is not
  // there.
  EXPECT_FALSE(stringForKey(d, "null"));
  EXPECT_FALSE(stringForKey(d, "nsnull"));
  EXPECT_FALSE(stringForKey(d, "missing"));
  EXPECT_EQ(stringForKey(d, "five"), "5");
  EXPECT_EQ(stringForKey(d, "real"), "1.5");
  // Leading digits count and the rest is ignored, so "12ab" reads as 12. "ab" and an absent key
  // both read as 0, which means a caller cannot tell either from a stored zero.
  EXPECT_EQ(integerForKey(d, "text"), 12);
  EXPECT_EQ(integerForKey(d, "word"), 0);
  EXPECT_EQ(integerForKey(d, "missing"), 0);
  // The fallback also serves keys that are present but hold nothing readable as a number, here a
  // null object and a list.
  EXPECT_EQ(integerForKey_fallback(d, "nsnull", 9), 9);
  EXPECT_EQ(integerForKey_fallback(d, "list", 9), 9);
}

TEST(PercentEncoding, KitEncoderBesideTheApplications) {
  struct Case {
    const char* text;
    const char* kit;  // urlencode
    const char* app;  // urlEncode
  } cases[] = {
      {"a b&c", "a+b%26c", "a%20b%26c"},
      {"é", "%C3%A9", "%C3%A9"},
      {"-._~", "-._~", "-._~"},
      {"!*'()", "%21%2A%27%28%29", "!*'()"},
      {"k=v/x?#", "k%3Dv%2Fx%3F%23", "k%3Dv%2Fx%3F%23"},
  };
  // The encoders part ways on the space ("+" against "%20") and on !*'(), which one escapes and
  // the other leaves alone. Both encode other characters byte by byte in UTF-8, so "é" becomes the
  // two escapes %C3%A9.
  for (const auto& c : cases) {
    EXPECT_EQ(NSString_URI::urlencode(c.text), c.kit) << c.text;
    EXPECT_EQ(NSString_UrlEncode::urlEncode(c.text), c.app) << c.text;
  }
}

TEST(PexoError, Tables) {
  struct Case {
    int64_t code;
    const char* general;
    const char* oauth;
    const char* smsReg;
  } cases[] = {
      {4, "登录密码错误", "未知错误", "登录密码错误"},
      {3, "动态密码不存在或已过期", "未知错误", "用户名不存在"},
      {5, "未知错误", "未知错误", "手机号已被注册"},
      {-1, "请求错误", "系统其他错误", "请求错误"},
      {-303, "ptoken失效", "未知错误", "ptoken失效"},
      {119990, "未知错误", "用户未登录", "未知错误"},
      {120502, "未知错误", "未知错误", "未知错误"},
      {0, "成功", "未知错误", "注册成功"},
      {1605003, "用户信息错误", "未知错误", "用户信息错误"},
  };
  // One code can read differently in each table: 3, 5 and 0 have their own registration texts,
  // while the other codes here repeat the general text. In the OAuth table even 0 is an unknown
  // error, so its text must not be used to detect success.
  for (const auto& c : cases) {
    EXPECT_EQ(PexoError::getErrorStrWithCode(c.code), c.general) << c.code;
    EXPECT_EQ(PexoError::getOauthErrorStrWithCode(c.code), c.oauth) << c.code;
    EXPECT_EQ(PexoError::getSmsRegErrorStrWithCode(c.code), c.smsReg) << c.code;
  }
}

// Adds nothing to the shared fixture but a suite name; the tests below write to the standard
// defaults and replace the current clock.
class LoginModels : public accounttest::FreshStores {};

TEST_F(LoginModels, ReadNumbersNullsAndWriteInOrder) {
  // Both models read this same dictionary, so any difference below comes from the models: one
  // drops the text "(NULL)", the other keeps it as a name.
  Value d = Value::dict({{"uid", 123}, {"displayname", "(NULL)"}, {"uname", "u"}, {"os_headimgurl", "h"},
                         {"email", "e"}, {"phonenum", "138"}, {"portrait", "p"}, {"ksuss", 1.5}});
  auto api = PEXOLoginModel::initWithDictionary(d);
  auto transfer = PEXOTOLoginModel::initWithDictionary(d);
  EXPECT_EQ(api->uid, "123");
  EXPECT_EQ(transfer->uid, "123");
  EXPECT_EQ(api->ksuss, "2");  // a number formatter writes whole numbers
  EXPECT_FALSE(api->displayname);
  EXPECT_EQ(transfer->displayname, "(NULL)");
  EXPECT_FALSE(api->oauthType);
  // Keys come out in the model's own order, not the input's, where uid stands first. Unset fields
  // are left out, which is why displayname is absent here and present in the transfer model's
  // list.
  EXPECT_EQ(api->toDictionary().keys(), (std::vector<std::string>{"uname", "ksuss", "uid", "os_headimgurl"}));
  EXPECT_EQ(transfer->toDictionary().keys(),
            (std::vector<std::string>{"uname", "portrait", "ksuss", "uid", "displayname", "phonenum", "email",
                                      "os_headimgurl"}));
  EXPECT_FALSE(PEXOLoginModel::initWithDictionary(Value()));

  // A transfer model through the host's model and back loses what only it has.
  auto back = PEXOUtils::transferLoginModelFromAPIModel(PEXOUtils::apiModelFromTransferLoginModel(transfer));
  // The missing values are unset, not empty strings, while uid makes the round trip unchanged.
  EXPECT_FALSE(back->phonenum);
  EXPECT_FALSE(back->email);
  EXPECT_EQ(back->uid, "123");
}

TEST_F(LoginModels, PortraitCarriesAFreshStampOnTheClock) {
  // The quarter second shows that the stamp is cut to whole seconds: 1700000000.25 gives
  // 1700000000.
  auto clock = std::make_shared<platform::foundation::ManualClock>(1700000000.25);
  platform::foundation::setCurrentClock(clock);
  PEXOTOLoginModel m;
  m.setPortrait("http://img/p.jpg?cdnversion=1");
  // The stamp already in the address is replaced, not followed by a second one.
  EXPECT_EQ(m.portrait(), "http://img/p.jpg?cdnversion=1700000000");
  // Two seconds on, the same model answers another address, because the stamp is made when the
  // portrait is read and not when it is set.
  clock->advanceMs(2000);
  EXPECT_EQ(m.portrait(), "http://img/p.jpg?cdnversion=1700000002");
  EXPECT_EQ(m.copy()->toDictionary()["portrait"].string(), "http://img/p.jpg?cdnversion=1700000002");
  // An empty address stays empty; a stamp alone would look like a portrait.
  m.setPortrait("");
  EXPECT_EQ(m.portrait(), "");
  // The clock is set for the whole process, so a manual one left behind would give later tests a
  // time that stands still.
  platform::foundation::setCurrentClock(nullptr);
}

TEST_F(LoginModels, VoiceInfoAndDeviceLoginMap) {
  auto v = PEXOVoiceInfo::initWithDictionary(Value::dict({{"voice", 1}, {"lucknumber", "42"}, {"uid", "(null)"}}));
  EXPECT_TRUE(v->isVoiceUser);
  EXPECT_EQ(v->luckNumber, 42);
  EXPECT_FALSE(v->voiceUid);
  // The keys written differ from the keys read: "voice" comes back as "isVoiceUser" and
  // "lucknumber" as "luckNumber". The uid "(null)" counted as absent and is left out.
  EXPECT_EQ(json(v->toDictionary()), R"({"voiceNeedverify":0,"isVoiceUser":1,"luckNumber":42})");

  auto m = std::make_shared<PEXOLoginModel>();
  m->uid = "7";
  PEXODeviceLoginMap::registerLoginModel(m);
  // Registering twice must leave one entry, so that the single unregistering below is enough to
  // remove the account.
  PEXODeviceLoginMap::registerLoginModel(m);
  EXPECT_TRUE(PEXODeviceLoginMap::modelFromDeviceLogin(m));
  EXPECT_EQ(platform::foundation::UserDefaults::standard()->arrayForKey("pexo_device_login_map_key").count(), 1u);
  // This model has no uid and so names no entry; the entry for "7" is removed by the call after
  // it.
  PEXODeviceLoginMap::unregisterLoginModel(std::make_shared<PEXOLoginModel>());
  PEXODeviceLoginMap::unregisterLoginModel(m);
  EXPECT_FALSE(PEXODeviceLoginMap::modelFromDeviceLogin(m));
}

// Only a missing uid is ignored: an empty one is an entry like any other.
TEST_F(LoginModels, DeviceLoginMapTakesAnEmptyUid) {
  auto defaults = platform::foundation::UserDefaults::standard();
  auto empty = std::make_shared<PEXOTOLoginModel>();
  empty->uid = "";
  PEXODeviceLoginMap::registerLoginModel(empty);
  EXPECT_TRUE(PEXODeviceLoginMap::modelFromDeviceLogin(empty));
  EXPECT_EQ(defaults->arrayForKey("pexo_device_login_map_key").count(), 1u);
  // A model without a uid adds nothing, and looking one up answers false even while the entry ""
  // exists. Absent and empty must not fall together, or this lookup would find the other account.
  PEXODeviceLoginMap::registerLoginModel(std::make_shared<PEXOTOLoginModel>());
  EXPECT_FALSE(PEXODeviceLoginMap::modelFromDeviceLogin(std::make_shared<PEXOTOLoginModel>()));
  EXPECT_EQ(defaults->arrayForKey("pexo_device_login_map_key").count(), 1u);
  PEXODeviceLoginMap::unregisterLoginModel(empty);
  EXPECT_FALSE(PEXODeviceLoginMap::modelFromDeviceLogin(empty));
  EXPECT_EQ(defaults->arrayForKey("pexo_device_login_map_key").count(), 0u);
}

}  // namespace
