// Errors, utilities, configuration, share content and themes of the social kit.
#include <gtest/gtest.h>

#include <fstream>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareTheme.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/location/location_manager.h"
#include "platform/security/crypto.h"
#include "platform/ui/window.h"
#include "tests/kits/social/social_test_support.h"

namespace {

using platform::foundation::Value;
using socialtest::FreshKit;

// Reads the whole file in binary mode so that picture bytes arrive unchanged. A file that cannot
// be opened gives an empty string and no exception.
std::string peerData(const std::string& file) {
  std::ifstream in(fqpeer::Peer::repositoryDataDir() + "/social/" + file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SocialError, CodesMessagesAndDescriptions) {
  // Without a message there is no user info at all, and the description falls back to the system's
  // sentence built from the domain and the code.
  auto plain = KSSocialError::errorWithErrorCode_errorMsg(1000, std::nullopt);
  EXPECT_EQ(plain->domain(), "Kestu Social SDK");
  EXPECT_TRUE(plain->userInfo().isNull());
  EXPECT_EQ(plain->localizedDescription(), "The operation couldn\u2019t be completed. (Kestu Social SDK error 1000.)");

  // The server may send the code as text, and "21330" must become the number 21330.
  auto text = KSSocialError::errorWithResponseInfo(platform::foundation::parseJson(R"({"error_code":"21330"})").value);
  EXPECT_EQ(text->code(), 21330);
  EXPECT_FALSE(text->devErrorDescription());
  // A server answer without a message gives an empty dictionary, unlike the null user info above.
  // Code that tests for null sees the two cases differently.
  EXPECT_TRUE(text->userInfo().isDictionary());
  EXPECT_EQ(text->userInfo().count(), 0u);

  auto x = KSSocialError::errorWithResponseInfo(Value::dict({{"error_code", 6}, {"error_msg", "x"}}));
  EXPECT_EQ(x->code(), 6);
  EXPECT_EQ(x->localizedDescription(), "x");
  EXPECT_EQ(x->userInfo()["error_msg"].string(), "x");
}

TEST(SocialUtility, SignatureSortsByLowerCaseAndSkipsPictures) {
  auto pic = platform::ui::Image::blank(2, 2);
  KSSocialParams p{{"b", std::string("2")}, {"pic", platform::ui::ImagePtr(pic)}, {"A", std::string("1")},
                   {"data", KSBytes{1, 2}}};
  // Picture and byte values are left out, and the rest is joined as key=value without separators:
  // "A=1" and "b=2" give "A=1b=2", followed by the secret. Keys keep their own case in the text.
  EXPECT_EQ(KSSocialUtility::generateSig_andSessionSecret(p, "s3cr3t"), platform::security::md5Hex("A=1b=2s3cr3t"));
  // The digest takes its input as a C string: of these five bytes only the "ab" before the zero
  // counts. Binary data must not be hashed this way.
  EXPECT_EQ(KSSocialUtility::md5HexDigest(std::string("ab\0cd", 5)), platform::security::md5Hex("ab"));
}

TEST(SocialUtility, Base64OfOneTwoThreeBytes) {
  // One byte left over gives two characters and "==", two bytes give three and "=", and three
  // bytes fill a group of four without padding.
  EXPECT_EQ(KSSocialUtility::stringByEncodingData("a"), "YQ==");
  EXPECT_EQ(KSSocialUtility::stringByEncodingData("ab"), "YWI=");
  EXPECT_EQ(KSSocialUtility::stringByEncodingData("abc"), "YWJj");
  EXPECT_EQ(KSSocialUtility::stringByEncodingData("中文"), "5Lit5paH");
  // Empty input gives no value, not an empty string, so callers have to test the result before
  // using it.
  EXPECT_FALSE(KSSocialUtility::stringByEncodingData(""));
  const uint8_t one = 0xff;
  char small[3];
  // One byte needs four characters with padding. The buffer has three, so the encoder returns 0 to
  // say that it did not fit.
  EXPECT_EQ(KSSocialUtility::baseEncode_srcLen_destBytes_destLen_charset_padded(&one, 1, small, 3, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true), 0u);
}

TEST(SocialUtility, FormEncoderReplacesInOrder) {
  // A space becomes %20 and not "+", and "+" itself is escaped. A percent sign is escaped once:
  // were it replaced after the others, "&" would end as "%2526". The marks -_.!~*'() and "$" stay
  // as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"a&b=c/d", "a%26b%3Dc%2Fd"}, {"a b", "a%20b"}, {"+", "%2B"},  {",", "%2C"}, {":", "%3A"},
      {";", "%3B"},  {"?", "%3F"},  {"@", "%40"},  {"\t", "%09"}, {"#", "%23"},   {"<", "%3C"},
      {">", "%3E"},  {"\"", "%22"}, {"\n", "%0A"}, {"中", "%E4%B8%AD"}, {"-_.!~*'()", "-_.!~*'()"},
      {"%", "%25"}, {"[x]#{y}|", "%5Bx%5D%23%7By%7D%7C"}, {"\\^`$", "%5C%5E%60$"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(KSSocialUtility::encodeString_urlEncode(in), out) << in;
}

TEST(SocialUtility, QueryParser) {
  auto p = KSSocialUtility::parseURLParams("a=x%20y&bad&k=v=w");
  // A part must have exactly one "=". "bad" has none and "k=v=w" has two, so both are dropped and
  // only "a" remains.
  EXPECT_EQ(p, (std::map<std::string, std::string>{{"a", "x y"}}));
  p = KSSocialUtility::parseURLParams("a=1&a=2&b=%E4%B8%AD&c=%ZZ&d=%FF&=e");
  // The last value of a repeated key wins. "%ZZ" is no valid escape and "%FF" is not valid UTF-8,
  // so "c" and "d" vanish, while an empty key is kept.
  EXPECT_EQ(p, (std::map<std::string, std::string>{{"", "e"}, {"a", "2"}, {"b", "中"}}));
  EXPECT_TRUE(KSSocialUtility::parseURLParams("").empty());
}

TEST(SocialUtility, ModelAndDensityTables) {
  // Each row goes from machine name to model to pixels per inch. The part before the comma is not
  // enough: "iPad2,4" is an iPad2 with 132, while "iPad2,5" is an iPadmini with 163. Names not in
  // the table give "other" and density 0.
  const std::tuple<const char*, const char*, int> rows[] = {
      {"x86_64", "Simulator", 0},  {"iPhone2,1", "iPhone3GS", 163}, {"iPhone3,1", "iPhone4", 326},
      {"iPhone4,1", "iPhone4s", 326}, {"iPhone5,2", "iPhone5", 326}, {"iPhone6,1", "iPhone5s", 326},
      {"iPod4,1", "iPodTouch4", 326}, {"iPod5,1", "iPodTouch5", 326}, {"iPad2,4", "iPad2", 132},
      {"iPad2,5", "iPadmini", 163}, {"iPad3,4", "iPad4", 264},     {"iPad3,3", "iPad3", 264},
      {"iPad4,2", "iPad5", 264},    {"iPad4,5", "iPadmini2", 326}, {"iPad4,3", "other", 0},
      {"iPhone7,2", "other", 0}};
  for (const auto& [machine, model, ppi] : rows) {
    EXPECT_EQ(KSSocialUtility::machineModel(machine), model) << machine;
    EXPECT_EQ(KSSocialUtility::ppiForModel(model), ppi) << machine;
  }
}

TEST(SocialUtility, GifTestAndBundlePictures) {
  auto bytes = [](const std::string& s) { return KSBytes(s.begin(), s.end()); };
  EXPECT_TRUE(KSSocialUtility::isGifImage(bytes(peerData("pic.gif"))));
  EXPECT_TRUE(KSSocialUtility::isGifImage(bytes(peerData("pic87.gif"))));
  EXPECT_FALSE(KSSocialUtility::isGifImage(bytes(peerData("pic.png"))));
  // The three letters alone are not accepted as a GIF.
  EXPECT_FALSE(KSSocialUtility::isGifImage(bytes("GIF")));
  EXPECT_TRUE(platform::ui::Image::fromData(peerData("pic.gif")));

  const std::string bundle = "KestuSocialShareSource.bundle";
  auto icon = KSSocialUtility::getSourceImage_inBundle("platform_icon/KSSocialSharePlatformIcon_sinaweibo.png", bundle);
  // An assertion and not an expectation, because the icon is scaled further down and must not be
  // null there.
  ASSERT_TRUE(icon);
  EXPECT_FALSE(KSSocialUtility::getSourceImage_inBundle("nosuch.png", bundle));
  EXPECT_FALSE(KSSocialUtility::getSourceImage_inBundle("editmodal/KSSocialShareEditSwitch.png", "Nosuch.bundle"));
  EXPECT_FALSE(KSSocialUtility::getSourceImage_inBundle("", bundle));
  // This path leads back to a file that does exist, as the plain name below proves, yet it gives
  // no picture. The same holds for the absolute path: only names inside the bundle are accepted.
  EXPECT_FALSE(KSSocialUtility::getSourceImage_inBundle("../KestuSocialShareSource.bundle/common/KSSocialAuthSplitLine.png", bundle));
  EXPECT_FALSE(KSSocialUtility::getSourceImage_inBundle(
      platform::foundation::Bundle::main()->resourcePath() + "/" + bundle + "/common/KSSocialAuthSplitLine.png", bundle));
  EXPECT_TRUE(KSSocialUtility::getSourceImage_inBundle("common/KSSocialAuthSplitLine.png", bundle));
  auto scaled = KSSocialUtility::imageWithImageSimple_scaledToSize(icon, {20, 10});
  EXPECT_EQ(scaled->pixelWidth(), 20);
  EXPECT_EQ(scaled->pixelHeight(), 10);
}

TEST(SocialUtility, NetworkTestFollowsTheDevice) {
  using platform::device::DeviceProfile;
  // The profile is shared by the process and this test has no fixture to restore it, so it is
  // saved here and put back at the end.
  auto saved = DeviceProfile::current();
  EXPECT_TRUE(KSSocialUtility::isExistenceNetwork());
  DeviceProfile::update([](DeviceProfile& p) { p.networkType = platform::device::NetworkType::none; });
  EXPECT_FALSE(KSSocialUtility::isExistenceNetwork());
  DeviceProfile::setCurrent(saved);
}

class SocialConfigTest : public FreshKit {};

TEST_F(SocialConfigTest, IdentifiersAcrossRestarts) {
  using platform::device::DeviceProfile;
  auto saved = DeviceProfile::current();
  DeviceProfile::update([](DeviceProfile& p) { p.machine = "iPhone5,2"; p.systemVersion = "7.1"; });
  auto screen = platform::ui::Screen::bounds();
  double scale = platform::ui::Screen::scale();
  // cua reports pixels, not points: 320 by 568 at scale 2 gives 640_1136. The 326 after it is the
  // density of the iPhone5 that "iPhone5,2" stands for.
  platform::ui::Screen::setBounds({0, 0, 320, 568});
  platform::ui::Screen::setScale(2);

  auto config = KSSocialConfig::currentConfig();
  EXPECT_FALSE(config->isSDKAvailable());
  config->apiKey = "k";
  // The API key alone does not make the kit available.
  EXPECT_FALSE(config->isSDKAvailable());
  config->initStatisticsConfigWithComponentName_vesionInfo("share_i", "2.4.3");
  std::string bundleId = platform::foundation::Bundle::main()->bundleIdentifier();
  EXPECT_EQ(config->cua, "640_1136_326_ios_share_i_2.4.3_" + bundleId);
  EXPECT_EQ(config->cut, "iPhone5_7.1_7.1_Apple");
  std::string cuid = config->cuid;
  EXPECT_FALSE(cuid.empty());
  // Kept to show that a second component changes cua but goes on using the timer of the first, so
  // two components do not ask for the position twice.
  auto timer = config->timerForUpdateCoordinate;
  config->initStatisticsConfigWithComponentName_vesionInfo("login_i", "1.0");
  EXPECT_EQ(config->cua, "640_1136_326_ios_login_i_1.0_" + bundleId);
  EXPECT_EQ(config->timerForUpdateCoordinate, timer);  // one timer
  EXPECT_DOUBLE_EQ(timer->interval(), 1800);

  // A new launch reads the stored identifier.
  KSSocialConfig::destroyConfig();
  // The local pointer keeps the timer object alive after the configuration is destroyed, so it can
  // be seen that it was stopped and not just dropped.
  EXPECT_FALSE(timer->isValid());
  // Drops the defaults object held in memory, so the identifier below has to come from what was
  // stored, as after a real launch.
  platform::foundation::UserDefaults::resetStandard();
  auto again = KSSocialConfig::currentConfig();
  // The identifier is not loaded with the configuration, only when the statistics are set up.
  EXPECT_TRUE(again->cuid.empty());
  again->initStatisticsConfigWithComponentName_vesionInfo("share_i", "2.4.3");
  EXPECT_EQ(again->cuid, cuid);
  EXPECT_EQ(platform::foundation::UserDefaults::standard()->stringForKey("share_sdk_cuid"), cuid);

  platform::ui::Screen::setBounds(screen);
  platform::ui::Screen::setScale(scale);
  DeviceProfile::setCurrent(saved);
}

TEST_F(SocialConfigTest, PositionOncePerHalfHour) {
  using platform::device::DeviceProfile;
  auto saved = DeviceProfile::current();
  // Changes the simulated position in the device profile. The kit is not told and notices it only
  // when it next asks.
  auto moveTo = [](double lat, double lon) {
    DeviceProfile::update([&](DeviceProfile& p) {
      p.positionSource.latitude = lat;
      p.positionSource.longitude = lon;
      p.positionSource.horizontalAccuracy = 65;
    });
  };
  moveTo(39.5, 116.25);
  // The fixed start time makes the last part of crd predictable: 1.7e9 seconds prints as
  // 1700000000.000000.
  auto clock = std::make_shared<platform::foundation::ManualClock>(1.7e9);
  platform::foundation::setCurrentClock(clock);
  platform::location::LocationSimulator::setAuthorizationStatus(platform::location::AuthorizationStatus::AuthorizedWhenInUse);
  auto config = KSSocialConfig::currentConfig();
  auto content0 = KSSocialShareContent::shareContentWithDescription_url_title("t", "u", "x");
  // Content copies the position known when it is created; before the first fix there is none.
  EXPECT_FALSE(content0->location);
  config->initStatisticsConfigWithComponentName_vesionInfo("share_i", "2.4.3");
  EXPECT_TRUE(config->isLocationAvailable);
  auto& loop = platform::foundation::RunLoop::main();
  ASSERT_TRUE(loop.runUntil([&] { return !config->crd.empty(); }, 3000));
  // Longitude comes first, then latitude, accuracy and time, each with six decimals.
  EXPECT_EQ(config->crd, "116.250000_39.500000_65.000000_1700000000.000000");
  auto content = KSSocialShareContent::shareContentWithDescription_url_title("t", "u", "x");
  ASSERT_TRUE(content->location);
  EXPECT_EQ(content->location->coordinate.latitude, 39.5);

  // Moving is seen only at the next half-hour tick.
  moveTo(40.0, 117.0);
  loop.runFor(1000);
  EXPECT_EQ(config->crd.substr(0, 10), "116.250000");
  // Together with the second before it this makes 1801 s, just past the timer's 1800.
  loop.runFor(1800 * 1000);
  // The tick only starts a new request, so the answer is waited for. rfind with position 0 tests
  // whether the text begins with "117.0".
  ASSERT_TRUE(loop.runUntil([&] { return config->crd.rfind("117.0", 0) == 0; }, 3000)) << config->crd;
  KSSocialConfig::destroyConfig();
  platform::location::LocationSimulator::reset();
  platform::foundation::setCurrentClock(nullptr);
  DeviceProfile::setCurrent(saved);
}

TEST_F(SocialConfigTest, ShareContent) {
  auto c = KSSocialShareContent::shareContentWithDescription_url_title(std::nullopt, std::nullopt, std::nullopt);
  // The joined text is empty only if all three are, so a missing argument becomes an empty string.
  EXPECT_EQ(c->description + c->url + c->title, "");
  EXPECT_TRUE(c->imageObjects.empty());
  EXPECT_EQ(c->contentType, 0);
  // Ignored while there is no picture; the same call works further down, once pictures have been
  // added.
  c->setShareToAPPContentType(1);
  EXPECT_EQ(c->contentType, 0);
  auto thumb = platform::ui::Image::blank(4, 4);
  // A thumbnail alone is not a picture: without a source or an address nothing is added.
  c->addImageWithThumbImage_imageSource(thumb, nullptr);
  c->addImageWithThumbImage_imageUrl(thumb, std::nullopt);
  EXPECT_TRUE(c->imageObjects.empty());
  c->addImageWithThumbImage_imageUrl(thumb, "http://a/1.png");
  c->addImageWithThumbImage_imageData(nullptr, KSBytes{1, 2, 3});
  ASSERT_EQ(c->imageObjects.size(), 2u);
  // lastImage gives the newest entry, here the one added from bytes without a thumbnail.
  EXPECT_FALSE(c->lastImage()->thumb_image);
  EXPECT_EQ(std::get<KSBytes>(c->lastImage()->source_image), (KSBytes{1, 2, 3}));
  c->setShareToAPPContentType(1);
  EXPECT_EQ(c->contentType, 1);
  c->addApikey("light");
  // A missing key leaves the earlier one in place and does not clear it.
  c->addApikey(std::nullopt);
  c->addKsuss(std::nullopt);
  EXPECT_EQ(c->lightApiKey, "light");
  EXPECT_FALSE(c->ksuss);
}

TEST_F(SocialConfigTest, Themes) {
  // Called before any platform is registered, so the setter shows error 1000 and stores nothing.
  // After registerKit the same call succeeds.
  KSSocialShareTheme::setShareMenuStyle(2);  // not registered: alert, no entry
  auto config = KSSocialConfig::currentConfig();
  EXPECT_FALSE(config->themeValue<std::string>("kss_style_menu"));
  ASSERT_EQ(platform::ui::AlertView::visibleAlerts().size(), 1u);
  EXPECT_EQ(platform::ui::AlertView::topAlert()->message, "错误ID:1000\n错误信息:组件还没有进行初始化");
  registerKit({"sinaweibo"});
  KSSocialShareTheme::buildDefaultTheme();
  // value_or(nullptr) makes a missing entry and a stored null picture fail alike.
  EXPECT_TRUE(config->themeValue<platform::ui::ImagePtr>("kss_image_headerButton").value_or(nullptr));
  EXPECT_TRUE(config->themeValue<platform::ui::ImagePtr>("kss_image_goBack").value_or(nullptr));
  EXPECT_EQ(config->themeValue<platform::ui::Color>("kss_color_headerBackground")->r, 246.0 / 255);
  KSSocialShareTheme::setShareMenuStyle(2);
  // The style is passed as a number but stored as text, so it has to be read back as a string.
  EXPECT_EQ(config->themeValue<std::string>("kss_style_menu"), "2");
  KSSocialShareTheme::setHeaderThemeWithBackgroundColor_headerTitleColor_buttonImage_buttonTitleColor(
      std::nullopt, platform::ui::Color::whiteColor(), nullptr, std::nullopt);
  EXPECT_EQ(config->themeValue<platform::ui::Color>("kss_color_headerTitle")->r, 1);
  // Only the title colour was given as white. The button title was left out and does not take that
  // white.
  EXPECT_EQ(config->themeValue<platform::ui::Color>("kss_color_headerButtonTitle")->r, 0);
  KSSocialShareTheme::setShadeLayerAlpha(0);
  KSSocialLoginTheme::buildDefaultTheme();
  // Both themes write to the same configuration. Building the login defaults replaces the alpha of
  // 0 and the white title set above, but leaves the menu style alone, so the order of these calls
  // decides what remains.
  EXPECT_EQ(config->themeValue<double>("kss_shade_layer_alpha"), 0.26);
  EXPECT_EQ(config->themeValue<std::string>("kss_style_menu"), "2");
  EXPECT_EQ(config->themeValue<platform::ui::Color>("kss_color_headerTitle")->r, 0);
}

}  // namespace
