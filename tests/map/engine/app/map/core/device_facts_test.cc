#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/core/KMSDKUDID.h"
#include "map/engine/dev/src/app/map/core/systemConfigModel.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/settings.h"
#include "platform/security/crypto.h"
#include "platform/security/keychain.h"
#include "platform/ui/window.h"
#include "tests/support/fresh_sandbox.h"

namespace {

namespace pd = platform::device;
namespace pf = platform::foundation;

class DeviceFactsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = pd::DeviceProfile::current(); }
  void TearDown() override {
    pd::DeviceProfile::setCurrent(saved_);
    pf::Bundle::setMainBundlePath("");
    platform::ui::Screen::useDeviceProfile();
    pf::setCurrentClock(nullptr);
    KMSDKUDID::setRandomForTesting(nullptr);
    systemConfigModel::releaseInstance();
  }
  static void Device(const std::string& model, const std::string& machine) {
    pd::DeviceProfile::update([&](pd::DeviceProfile& p) {
      p.model = model;
      p.machine = machine;
    });
  }
  // A bundle folder of this test with an Info settings file and, when given,
  // a channel file.
  std::string Bundle(const std::optional<std::string>& channel) {
    const std::string dir = sandbox_.root() + "/bundle";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.example.maps</string></dict></plist>";
    std::filesystem::remove(dir + "/channel");
    if (channel) std::ofstream(dir + "/channel", std::ios::binary) << *channel;
    pf::Bundle::setMainBundlePath(dir);
    return dir;
  }
  fqtest::FreshSandbox sandbox_{"device-facts"};
  pd::DeviceProfile saved_;
};

TEST_F(DeviceFactsTest, ModelsDevicesAndNames) {
  struct Case {
    const char* model;    // the device's model name
    const char* machine;  // the hardware model
    int detectModel;
    int detectDevice;
    const char* name;  // returnDeviceName(false)
    bool iPod;
    bool os4;
  };
  const Case cases[] = {
      {"iPhone", "iPhone1,1", 6, 6, "iPhone", false, false},
      {"iPhone", "iPhone1,2", 7, 7, "iPhone 3G", false, false},
      {"iPhone", "iPhone2,1", 8, 8, "Unknown", false, false},
      {"iPhone", "iPhone3,1", 9, 9, "Unknown", false, false},
      {"iPhone", "iPhone4,1", 0, 0, "Unknown", false, true},
      {"iPod touch", "iPod4,1", 5, 2, "iPod Touch", true, true},
      {"iPod Touch", "iPhone1,1", 6, 2, "iPod Touch", true, false},
      {"iPod", "iPod1,1", 2, 2, "iPod Touch", true, false},
      {"iPad", "iPad1,1", 10, 10, "Unknown", true, false},
      {"iPhone Simulator", "x86_64", 1, 1, "iPhone Simulator", false, false},
      {"iPhone", "i386", 1, 0, "Unknown", false, false},
      {"iPhone", "iPhone7,2", 0, 0, "Unknown", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.machine);
    Device(c.model, c.machine);
    EXPECT_EQ(c.machine, KMSDKDeviceInfo::platform());
    EXPECT_EQ(c.detectModel, KMSDKDeviceInfo::detectModel());
    EXPECT_EQ(c.detectDevice, KMSDKDeviceInfo::detectDevice());
    EXPECT_EQ(c.name, KMSDKDeviceInfo::returnDeviceName(false));
    EXPECT_EQ(c.iPod, KMSDKDeviceInfo::isIPodTouch());
    EXPECT_EQ(c.os4, KMSDKDeviceInfo::isOS4());
    EXPECT_EQ(c.detectModel == 1, KMSDKDeviceInfo::isEmulator());
  }
  Device("iPhone Simulator", "x86_64");
  EXPECT_EQ("iPhone 4G", KMSDKDeviceInfo::returnDeviceName(true));
}

TEST_F(DeviceFactsTest, RetinaScaleIsNativePlusAHalfElseTheScale) {
  using platform::ui::Screen;
  Screen::setScale(2);
  EXPECT_DOUBLE_EQ(2.5, KMSDKDeviceInfo::retinaScreenScale());
  EXPECT_EQ(2, KMSDKDeviceInfo::pixelScale());
  Screen::setScale(3);
  EXPECT_DOUBLE_EQ(3.5, KMSDKDeviceInfo::retinaScreenScale());
  Screen::setNativeScale(std::nullopt);
  EXPECT_DOUBLE_EQ(3.0, KMSDKDeviceInfo::retinaScreenScale());
  Screen::setScale(1);  // a new screen: natively 1
  EXPECT_DOUBLE_EQ(1.5, KMSDKDeviceInfo::retinaScreenScale());
  Screen::setNativeScale(std::nullopt);
  EXPECT_DOUBLE_EQ(1.0, KMSDKDeviceInfo::retinaScreenScale());
  Screen::useDeviceProfile();
  pd::DeviceProfile::update([](pd::DeviceProfile& p) {
    p.scale = 2;
    p.nativeScale = 0;  // a screen that answers no native scale
  });
  EXPECT_DOUBLE_EQ(2.0, KMSDKDeviceInfo::retinaScreenScale());
  pd::DeviceProfile::update([](pd::DeviceProfile& p) {
    p.screenBounds = {0, 0, 320, 568};
    p.nativeScale = 2;
  });
  EXPECT_DOUBLE_EQ(640, KMSDKDeviceInfo::getScreenSize().width);
  EXPECT_DOUBLE_EQ(1136, KMSDKDeviceInfo::getScreenSize().height);
}

TEST_F(DeviceFactsTest, ChannelFileAndBundleId) {
  struct Case {
    std::optional<std::string> file;
    const char* channel;
  };
  const Case cases[] = {
      {std::nullopt, "faild"}, {std::string(""), "faild"}, {std::string("\r\n"), "faild"},
      {std::string("appstore\r\n"), "appstore"}, {std::string("a\rb\nc"), "abc"}, {std::string("渠道"), "渠道"},
  };
  for (const Case& c : cases) {
    Bundle(c.file);
    EXPECT_EQ(c.channel, KMSDKDeviceInfo::getChannelID()) << c.file.value_or("(none)");
  }
  EXPECT_EQ("com.example.maps", KMSDKDeviceInfo::getBundleID());
}

TEST_F(DeviceFactsTest, SystemTimeInTheLocalCalendar) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  // 2015-02-02 16:30 UTC is 3 February 00:30 in Beijing.
  auto clock = std::make_shared<pf::ManualClock>(1422894600.25);
  pf::setCurrentClock(clock);
  EXPECT_EQ(20150203, KMSDKDeviceInfo::getSystemTime());
  EXPECT_EQ("1422894600250.000000", KMSDKDeviceInfo::getSystemTimeStamp());
  EXPECT_EQ(KMSDKDeviceInfo::getSystemTimeStamp(), KMSDKUDID::getSystemTimeStamp());
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(20150202, KMSDKDeviceInfo::getSystemTime());
  if (saved)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(DeviceFactsTest, DeviceIdFromTheVendorIdKeptInTheKeychain) {
  Bundle(std::nullopt);
  auto clock = std::make_shared<pf::ManualClock>(1422894600.0);
  pf::setCurrentClock(clock);
  KMSDKUDID::setRandomForTesting([] { return 142u; });  // 42 below 100
  const std::string stamp = KMSDKDeviceInfo::getSystemTimeStamp();
  pf::Settings::override("MAP_UDID_SEED_TEXT", pf::Value("abcdefghijklmnopqrstuvwxyza"));
  struct Case {
    const char* what;
    std::string version;
    std::optional<std::string> vendor;  // nullopt: the device answers none
    std::string source;                 // what the id digests
  };
  const std::string zero = "00000000-0000-0000-0000-000000000000";
  const Case cases[] = {
      {"vendor id", "9.3", std::string("6F1C3E2A-1111-2222-3333-444455556666"),
       "6F1C3E2A-1111-2222-3333-444455556666"},
      {"zero vendor id", "7.0", zero, zero + stamp + "42"},
      {"no vendor id", "6.0", std::nullopt, "abcdefghijklmnopqrstuvwxyza" + stamp + "42"},
      {"before 6.0: MAC and bundle id", "5.1.1", std::string("ignored"), "02:00:00:00:00:00com.example.maps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::security::KeychainAttributes item;
    item.service = KMSDKUDID::kKeychainIdentifier;
    platform::security::Keychain::shared()->remove(item);
    pd::DeviceProfile::update([&](pd::DeviceProfile& p) {
      p.systemVersion = c.version;
      p.vendorId = c.vendor.value_or("");
      p.vendorIdAvailable = c.vendor.has_value();
    });
    const std::string id = KMSDKUDID::KMSDKUDID_();
    EXPECT_EQ(platform::security::md5Hex(c.source), id);
    // Kept: a changed device still answers the stored id.
    pd::DeviceProfile::update([](pd::DeviceProfile& p) { p.vendorId = "7A000000-0000-0000-0000-000000000001"; });
    EXPECT_EQ(id, KMSDKUDID::KMSDKUDID_());
  }
}

TEST_F(DeviceFactsTest, MacAddressAndDigests) {
  Bundle(std::nullopt);
  pd::DeviceProfile::update([](pd::DeviceProfile& p) { p.interfaces = {{"en0", "0a:1b:2c:3d:4e:5f", {}, {}}}; });
  EXPECT_EQ("0A:1B:2C:3D:4E:5F", KMSDKUDID::macaddress());
  pd::DeviceProfile::update([](pd::DeviceProfile& p) { p.interfaces = {{"lo0", "", {"127.0.0.1"}, {}}}; });
  EXPECT_FALSE(KMSDKUDID::macaddress());
  // No address: the bundle id alone.
  EXPECT_EQ(platform::security::md5Hex("com.example.maps"), KMSDKUDID::uniqueGlobalDeviceIdentifier());
  EXPECT_FALSE(KMSDKUDID::stringFromMD5(""));
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", KMSDKUDID::stringFromMD5("abc"));
}

TEST_F(DeviceFactsTest, SettingsFileKeepsOnlyTheLastKey) {
  auto model = systemConfigModel::getInstance();
  EXPECT_EQ(model, systemConfigModel::getInstance());
  const std::string folder = pf::Sandbox::documentsDir() + "kestuplist";
  EXPECT_EQ(folder + "/config_kestumapsdk.plist", model->path());
  EXPECT_EQ(std::string("\x01", 1), pf::FileManager::extendedAttribute(folder, pf::FileManager::kSkipBackupAttribute));
  EXPECT_FLOAT_EQ(0.0f, model->getStringValuebyKey("respackversion"));
  ASSERT_TRUE(model->setStringValue_byKey("1.000000", "respackversion"));
  EXPECT_FLOAT_EQ(1.0f, model->getStringValuebyKey("respackversion"));
  ASSERT_TRUE(model->setStringValue_byKey("2.5", "other"));
  EXPECT_FLOAT_EQ(2.5f, model->getStringValuebyKey("other"));
  EXPECT_FLOAT_EQ(0.0f, model->getStringValuebyKey("respackversion"));
  // A damaged file reads as 0; a new model leaves an existing file alone.
  pf::FileManager::writeAtomically(model->path(), "not a plist");
  EXPECT_FLOAT_EQ(0.0f, model->getStringValuebyKey("other"));
  systemConfigModel::releaseInstance();
  auto again = systemConfigModel::getInstance();
  EXPECT_NE(model, again);
  EXPECT_EQ("not a plist", pf::FileManager::contentsAtPath(again->path()));
}

}  // namespace
