#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/foundation/bundle.h"
#include "platform/foundation/console.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "tests/platform/foundation/nul_texts.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A small bundle in the sandbox, made the main bundle for the test.
class BundleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = Sandbox::tmpPath() + "/bundle-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/resources";
    fs::create_directories(root_);
  }
  void TearDown() override {
    Bundle::setMainBundlePath("");
    Bundle::setPreferredLocalizations({"zh-Hans", "en"});
    Settings::resetForTesting();
    fs::remove_all(fs::path(root_).parent_path());
  }
  void writeInfo(const Value& info) {
    ASSERT_TRUE(writePlistFile(root_ + "/Info.plist", info, PlistFormat::Xml));
  }
  void writeSecrets(const Value& secrets) {
    ASSERT_TRUE(writePlistFile(root_ + "/Secrets.plist", secrets, PlistFormat::Xml));
  }
  void useAsMain() {
    Bundle::setMainBundlePath(root_);
    Settings::reload();
  }
  std::string root_;
};

TEST(RepositoryBundle, InfoPlistHoldsTheApplicationKeys) {
  auto main = Bundle::main();
  EXPECT_EQ(main->bundlePath(), FQ_SOURCE_ROOT "/resources");  // no bundle beside a test program
  EXPECT_TRUE(main->infoError().empty()) << main->infoError();
  EXPECT_EQ(main->bundleIdentifier(), "com.fernquill.app");
  for (const char* key : {"Auto Update App ID", "Auto Update Version Code", "Offline Debug",
                          "CFBundleShortVersionString", "CFBundleVersion", "CFBundleDisplayName"}) {
    EXPECT_FALSE(main->objectForInfoDictionaryKey(key).isNull()) << key;
  }
  EXPECT_TRUE(main->objectForInfoDictionaryKey("Offline Debug").isBool());
  EXPECT_EQ(Settings::loadErrors(), "");
}

TEST(RepositoryBundle, EverySettingHasATestDefaultAndSecretsStayInTheSecretsFile) {
  Settings::resetForTesting();
  const char* plain[] = {
      "FERNQUILL_HOST", "RW_HOST", "FERNQUILL_MARK_HOST", "FQ_APP_STORE_ID", "FQ_APP_STORE_LOOKUP_URL",
      "FQ_NET_PROBE_HOST", "siteHost", "sessionCookieDomain", "shareLinkUrl", "storePageUrl",
      "contactMail", "contactQQGroup", "PEXO_PACKAGE_SIGN", "PEXO_PACKAGE_SIGN_DEFAULT",
      "PEXO_FAST_REG_SMS_NUMBER_DEFAULT", "PEXO_REG_SMS_NUMBER", "PEXO_ACCOUNT_HOST", "PEXO_MOBILE_HOST",
      "PEXO_DEVICE_HOST", "PEXO_AVATAR_HOST", "PEXO_CONFIG_HOST", "PEXO_CERT_HOST", "PEXO_STATS_HOST",
      "PEXO_FALLBACK_IPS", "PEXO_MAKER_HOME_URL", "PEXO_MOBILE_HOME_HOST", "PEXO_MAIN_COOKIE_DOMAIN",
      "PEXO_USERINFO_CERT", "PEXO_LOGIN_ACTION_CERT", "PEXO_BLACKLIST_QQ_OAUTH_HOST",
      "PEXO_BLACKLIST_RENREN_OAUTH_HOST", "PEXO_BLACKLIST_QQWEIBO_OAUTH_HOST",
      "PEXO_BLACKLIST_QQ_LOGIN_HOST", "PEXO_BLACKLIST_WEIBO_OAUTH_HOST", "MAP_CLIENT_HOST",
      "MAP_PROXY_HOST", "MAP_DATA_HOST", "MAP_TRAFFIC_HOST", "MAP_SATELLITE_HOST", "MAP_HEATMAP_HOST",
      "MAP_REACHABILITY_HOST", "MAP_UDID_SEED_TEXT", "MAP_SEARCH_HOST", "MAP_OPENAPI_HOST",
      "MAP_SUGGESTION_HOST", "MAP_SHARE_HOST", "MAP_SHORTURL_HOST", "MAP_MOBILE_MAP_HOST",
      "MAP_CLOUD_SEARCH_HOST", "KS_QQ_APP_ID", "KS_WECHAT_APP_ID", "KS_API_HOST", "KS_GEOCODER_HOST",
      "MOBSTAT_HOST", "MOBSTAT_KEY_SITE_URL", "KPUSH_DEFAULT_HOST", "KPUSH_PRODUCTION_MODE",
      "KPUSH_DEBUG", "KPUSH_STATS_HOST", "KPUSH_STATS_GZIP_MAGIC", "KPUSH_HOST",
  };
  const Value& info = Bundle::main()->infoDictionary();
  for (const char* key : plain) {
    EXPECT_TRUE(Settings::has(key)) << key;
    EXPECT_FALSE(Settings::isSecret(key)) << key;
  }
  const char* secret[] = {
      "FQ_TOKEN_SEPARATOR", "FQ_CHECKIN_TOKEN_WORD", "FQ_UPLOAD_TOKEN_WORD", "PEXO_APP_KEY",
      "PEXO_DEVICE_ID_ENCRYPT_KEY", "PEXO_DEVICE_ID_ENCRYPT_KEY_DEFAULT", "PEXO_WEIBO_APP_KEY",
      "PEXO_WEIBO_APP_SECRET", "PEXO_FALLBACK_AES_KEY", "PEXO_VOICE_AES_KEY", "PEXO_DI_AES_KEY",
      "PEXO_SHARE_AES_KEY", "PEXO_SHARE_AES_IV", "MAP_FCRYPT_KEY", "MAP_FCRYPT_TOKEN_CONSTANT",
      "MAP_FCRYPT_ADDITIVE_TABLE", "MAP_KIT_KEY", "MAP_CLOUD_AK", "KS_API_KEY", "KS_GEOCODER_AK",
      "KS_WEIBO_APP_KEY", "MOBSTAT_APP_KEY", "KPUSH_API_KEY", "KPUSH_VCODE_CONSTANT",
  };
  for (const char* key : secret) {
    EXPECT_TRUE(Settings::has(key)) << key;
    EXPECT_TRUE(Settings::isSecret(key)) << key;
    EXPECT_FALSE(info.contains(key)) << key << " is in Info.plist";
  }
  // Forms of a few test defaults.
  EXPECT_EQ(Settings::stringForKey("PEXO_APP_KEY"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(Settings::stringForKey("PEXO_SHARE_AES_IV"), "00000000-0000-4000-test-testtesttest");
  EXPECT_EQ(Settings::valueForKey("MAP_FCRYPT_ADDITIVE_TABLE").count(), 150u);
  EXPECT_EQ(Settings::valueForKey("PEXO_FALLBACK_IPS").count(), 3u);
  EXPECT_EQ(Settings::dataForKey("KPUSH_STATS_GZIP_MAGIC").size(), 2u);
  EXPECT_EQ(Settings::stringForKey("MAP_TRAFFIC_HOST"), "http://127.0.0.1:8003");
  EXPECT_EQ(Settings::stringForKey("FQ_CHECKIN_TOKEN_WORD").size(), 9u);
}

TEST(RepositoryBundle, DerivedDefaultsFollowTheirSource) {
  Settings::resetForTesting();
  Settings::setProduction(false);
  EXPECT_EQ(Settings::stringForKey("RW_HOST"), Settings::stringForKey("FERNQUILL_HOST.test"));
  EXPECT_EQ(Settings::stringForKey("FERNQUILL_MARK_HOST.prod"), Settings::stringForKey("FERNQUILL_HOST.prod"));
  Settings::override("FERNQUILL_HOST.test", "http://127.0.0.1:5555");
  EXPECT_EQ(Settings::stringForKey("RW_HOST"), "http://127.0.0.1:5555");
  EXPECT_EQ(Settings::stringForKey("sessionCookieDomain"),
            "." + Settings::stringForKey("PEXO_MAIN_COOKIE_DOMAIN"));
  Settings::setEnvironment(2);
  EXPECT_EQ(Settings::stringForKey("PEXO_AVATAR_HOST"), Settings::stringForKey("PEXO_ACCOUNT_HOST.env1"));
  Settings::resetForTesting();
}

TEST_F(BundleFixture, VariantsOverridesAndReferences) {
  writeInfo(Value::dict({
      {"Offline Debug", true},
      {"HOST.prod", "https://prod"},
      {"HOST.test", "http://test"},
      {"KIT.env1", "one"},
      {"KIT.env2", "two"},
      {"PLAIN", "p"},
      {"REF", "${HOST}/x"},
      {"LOOP", "${LOOP}"},
      {"NUM", "42"},
  }));
  writeSecrets(Value::dict({{"TOKEN", "s3cret"}}));
  useAsMain();

  // Offline Debug true: test variants until the switch is set.
  EXPECT_FALSE(Settings::isProduction());
  EXPECT_EQ(Settings::stringForKey("HOST"), "http://test");
  Settings::setProduction(true);
  EXPECT_EQ(Settings::stringForKey("HOST"), "https://prod");
  EXPECT_EQ(Settings::stringForKey("REF"), "https://prod/x");
  EXPECT_EQ(Settings::stringForKey("HOST.test"), "http://test");  // an explicit variant
  Settings::setProduction(false);

  EXPECT_EQ(Settings::stringForKey("KIT"), "one");
  Settings::setEnvironment(2);
  EXPECT_EQ(Settings::stringForKey("KIT"), "two");
  Settings::setEnvironment(3);
  EXPECT_FALSE(Settings::has("KIT"));
  Settings::setEnvironment(1);

  // Overrides: of the plain name beat every variant; of a variant only that one.
  Settings::override("HOST.test", "http://127.0.0.1:9");
  EXPECT_EQ(Settings::stringForKey("HOST"), "http://127.0.0.1:9");
  EXPECT_EQ(Settings::stringForKey("REF"), "http://127.0.0.1:9/x");
  Settings::override("HOST", "http://all");
  EXPECT_EQ(Settings::stringForKey("HOST"), "http://all");
  Settings::override("LITERAL", "${HOST}");
  EXPECT_EQ(Settings::stringForKey("LITERAL"), "${HOST}");
  Settings::clearOverrides();
  EXPECT_EQ(Settings::stringForKey("HOST"), "http://test");

  EXPECT_EQ(Settings::integerForKey("NUM"), 42);
  EXPECT_EQ(Settings::stringForKey("TOKEN"), "s3cret");
  EXPECT_TRUE(Settings::isSecret("TOKEN"));
  (void)Settings::stringForKey("LOOP");  // a self reference ends
  EXPECT_NE(Settings::loadErrors().find("LOOP"), std::string::npos);
}

// A reader that keeps values (the network engine keeps its transport
// settings) reads them again when the generation moves: every change that can
// alter a lookup moves it, a lookup does not.
TEST_F(BundleFixture, GenerationMovesWithEveryChangeOfWhatAKeyReads) {
  writeInfo(Value::dict({{"HOST", "http://file"}}));
  writeSecrets(Value::dict({}));
  useAsMain();
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"override", [] { Settings::override("HOST", "http://o"); }},
      {"removeOverride", [] { Settings::removeOverride("HOST"); }},
      {"applySetOption", [] { Settings::applySetOption("HOST=http://set"); }},
      {"clearOverrides", [] { Settings::clearOverrides(); }},
      {"setProduction", [] { Settings::setProduction(true); }},
      {"setEnvironment", [] { Settings::setEnvironment(2); }},
      {"setSecretsPath", [] { Settings::setSecretsPath(""); }},
      {"reload", [] { Settings::reload(); }},
      {"resetForTesting", [] { Settings::resetForTesting(); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    uint64_t before = Settings::generation();
    (void)Settings::stringForKey("HOST");
    EXPECT_EQ(Settings::generation(), before);
    change();
    EXPECT_NE(Settings::generation(), before);
  }
}

TEST_F(BundleFixture, CommandLineOverrides) {
  writeInfo(Value::dict({{"Offline Debug", false}, {"HOST.prod", "https://prod"}}));
  writeSecrets(Value::dict({}));
  useAsMain();
  EXPECT_TRUE(Settings::isProduction());
  const char* argv[] = {"fernquill", "--seconds", "3", "--set", "HOST=http://cli", "--set=Offline Debug=true",
                        "--set", "EMPTY="};
  std::vector<std::string> rest;
  std::string error;
  ASSERT_TRUE(Settings::applyCommandLine(8, argv, &rest, &error)) << error;
  EXPECT_EQ(rest, (std::vector<std::string>{"fernquill", "--seconds", "3"}));
  EXPECT_EQ(Settings::stringForKey("HOST"), "http://cli");
  EXPECT_TRUE(Settings::boolForKey("Offline Debug"));
  EXPECT_TRUE(Settings::has("EMPTY"));
  EXPECT_EQ(Settings::stringForKey("EMPTY"), "");

  const std::vector<std::vector<const char*>> bad = {
      {"fernquill", "--set"}, {"fernquill", "--set", "novalue"}, {"fernquill", "--set", "=v"}};
  for (const auto& args : bad) {
    EXPECT_FALSE(Settings::applyCommandLine(static_cast<int>(args.size()), args.data(), &rest, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(BundleFixture, SecretsAreMaskedInTheLog) {
  writeInfo(Value::dict({{"HOST", "http://h"}, {"FQ_TOKEN_SEPARATOR", "leaked?"}}));
  writeSecrets(Value::dict({{"MY_SECRET", "hunter2"}, {"KS_API_KEY.test", "k3y"}}));
  ConsoleCapture console;
  useAsMain();
  Settings::override("PEXO_APP_KEY", "abc123secret");
  std::string log = Settings::describeForLog();
  EXPECT_NE(log.find("HOST = http://h"), std::string::npos) << log;
  EXPECT_NE(log.find("MY_SECRET = <secret>"), std::string::npos) << log;
  for (const char* value : {"hunter2", "k3y", "abc123secret", "leaked?"}) {
    EXPECT_EQ(log.find(value), std::string::npos) << value;
    EXPECT_FALSE(console.contains(value)) << value;
  }
  EXPECT_TRUE(Settings::isSecret("KS_API_KEY"));
  EXPECT_TRUE(Settings::isSecret("MY_SECRET.prod"));
}

TEST_F(BundleFixture, DeploymentSecretsFileReplacesTheBundleOne) {
  writeInfo(Value::dict({}));
  writeSecrets(Value::dict({{"K", "test value"}}));
  std::string deployed = fs::path(root_).parent_path().string() + "/deploy.plist";
  ASSERT_TRUE(writePlistFile(deployed, Value::dict({{"K", "deployed"}}), PlistFormat::Binary, nullptr, 0600));
  useAsMain();
  EXPECT_EQ(Settings::stringForKey("K"), "test value");
  Settings::setSecretsPath(deployed);
  EXPECT_EQ(Settings::stringForKey("K"), "deployed");
  Settings::setSecretsPath(root_ + "/none.plist");
  EXPECT_FALSE(Settings::has("K"));
  EXPECT_NE(Settings::loadErrors().find("none.plist"), std::string::npos);
}

// A secrets file with a text that cannot be read is reported, not fatal.
TEST_F(BundleFixture, DamagedSecretsFileIsReported) {
  writeInfo(Value::dict({}));
  useAsMain();
  std::string deployed = fs::path(root_).parent_path().string() + "/deploy.plist";
  for (const Bytes& b : nul_texts::plistsWithNulTexts()) {
    writeText(deployed, std::string(b.begin(), b.end()));
    ConsoleCapture console;
    Settings::setSecretsPath(deployed);
    EXPECT_FALSE(Settings::has("K"));
    EXPECT_NE(Settings::loadErrors().find("NUL"), std::string::npos) << Settings::loadErrors();
    EXPECT_TRUE(console.contains("secrets unavailable"));
  }
}

TEST_F(BundleFixture, ResourcesAndSubBundles) {
  writeInfo(Value::dict({{"CFBundleIdentifier", "com.example"}}));
  writeText(root_ + "/mapstyle.sty", "style");
  writeText(root_ + "/images/pin.png", "png");
  writeText(root_ + "/images/flag.png", "png");
  writeText(root_ + "/zh-Hans.lproj/Main.nib", "nib");
  writeText(root_ + "/mapapi.bundle/images/icon.png", "png");
  writeText(root_ + "/mapapi.bundle/Info.plist", "corrupt");
  useAsMain();
  auto b = Bundle::main();
  EXPECT_EQ(b->bundlePath(), root_);
  EXPECT_EQ(b->pathForResource_ofType("mapstyle", "sty"), root_ + "/mapstyle.sty");
  EXPECT_EQ(b->pathForResource_ofType("mapstyle.sty", ""), root_ + "/mapstyle.sty");
  EXPECT_EQ(b->pathForResource_ofType("missing", "sty"), "");
  EXPECT_EQ(b->pathForResource_ofType_inDirectory("pin", "png", "images"), root_ + "/images/pin.png");
  EXPECT_EQ(b->pathForResource_ofType("Main", "nib"), root_ + "/zh-Hans.lproj/Main.nib");
  EXPECT_EQ(b->pathsForResourcesOfType_inDirectory("png", "images"),
            (std::vector<std::string>{root_ + "/images/flag.png", root_ + "/images/pin.png"}));

  std::string subPath = b->pathForResource_ofType("mapapi", "bundle");
  ASSERT_EQ(subPath, root_ + "/mapapi.bundle");
  auto sub = Bundle::bundleWithPath(subPath);
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->pathForResource_ofType_inDirectory("icon", "png", "images"), subPath + "/images/icon.png");
  EXPECT_FALSE(sub->infoError().empty());  // a corrupt Info.plist is reported
  EXPECT_TRUE(sub->infoDictionary().empty());
  EXPECT_FALSE(Bundle::bundleWithPath(root_ + "/nothing.bundle"));
}

TEST_F(BundleFixture, LocalizedStrings) {
  writeInfo(Value::dict({}));
  writeText(root_ + "/zh-Hans.lproj/Localizable.strings",
            "/* 中文 */\n\"Signal %d was raised.\\n%@\" = \"收到信号 %d。\\n%@\";\n"
            "// a line comment\n\"only.zh\" = \"中\";\nbare_key = bare-value;\n"
            "\"escaped\" = \"\\\"q\\\" \\u4e2d \\UD83D\\uDE00\";\n");
  writeText(root_ + "/en.lproj/Localizable.strings", "\"only.en\" = \"English\";\n\"only.zh\" = \"en\";\n");
  fs::create_directories(root_ + "/Base.lproj");
  ASSERT_TRUE(writePlistFile(root_ + "/Base.lproj/Errors.strings", Value::dict({{"E1", "错误"}}), PlistFormat::Xml));
  useAsMain();
  auto b = Bundle::main();
  EXPECT_EQ(b->localizedStringForKey_value_table("Signal %d was raised.\n%@"), "收到信号 %d。\n%@");
  EXPECT_EQ(b->localizedStringForKey_value_table("only.zh"), "中");
  EXPECT_EQ(b->localizedStringForKey_value_table("only.en"), "English");
  EXPECT_EQ(b->localizedStringForKey_value_table("bare_key"), "bare-value");
  EXPECT_EQ(b->localizedStringForKey_value_table("escaped"), "\"q\" 中 \xF0\x9F\x98\x80");
  EXPECT_EQ(b->localizedStringForKey_value_table("E1", "", "Errors"), "错误");
  EXPECT_EQ(b->localizedStringForKey_value_table("absent", "fallback"), "fallback");
  EXPECT_EQ(b->localizedStringForKey_value_table("absent"), "absent");
  Bundle::setPreferredLocalizations({"en"});
  EXPECT_EQ(b->localizedStringForKey_value_table("only.zh"), "en");
}

TEST(StringsFile, MalformedFilesKeepWhatCameBefore) {
  struct Case {
    const char* text;
    size_t entries;
  };
  const Case cases[] = {
      {"\"a\" = \"1\";\n\"b\" = \"2\"", 1},     // missing ';'
      {"\"a\" = \"1\";\n\"b\" \"2\";", 1},      // missing '='
      {"\"a\" = \"1\";\n\"b\" = \"unterminated", 1},
      {"\"a\" = \"1\"; /* open comment", 1},
      {"\"a\" = \"\\uD800\";", 0},              // lone surrogate
      {"= \"x\";", 0},
  };
  for (const auto& c : cases) {
    std::string error;
    Dictionary d = parseStringsFile(c.text, &error);
    EXPECT_EQ(d.size(), c.entries) << c.text;
    EXPECT_FALSE(error.empty()) << c.text;
  }
  std::string error = "stale";
  EXPECT_EQ(parseStringsFile("\xEF\xBB\xBF\"k\" = \"v\";", &error).size(), 1u);
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace platform::foundation
