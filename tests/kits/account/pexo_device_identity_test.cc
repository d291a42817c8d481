// Page file naming under the kit folder, the device description, the fixed
// device-token item and the network addresses.
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/KeychainAssistant.h"
#include "kits/account/PEXOLib/Classes/PEXONetworkInfo.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "platform/device/device_profile.h"

namespace {

class DeviceIdentity : public accounttest::FreshStores {
 protected:
  std::string kit() const { return PEXOUtils::defaultPEXOPath(); }
};

TEST_F(DeviceIdentity, PageFilesStayInsideTheKitFolder) {
  struct Case {
    const char* url;
    std::optional<std::string> moduleId;
    std::optional<std::string> path;  // relative to the kit folder
  } cases[] = {
      {"http://m.example.com:8000/wp/page?x=1#a", "m.example.com:8000/wp/page.html", "m.example.com:8000/wp/page.html"},
      {"http://m.example.com/a", "m.example.com/a", "m.example.com/a.html"},
      {"http://m.example.com/a/b.HTML", "m.example.com/a/b.HTML", "m.example.com/a/b.HTML.html"},
      {"http://m.example.com/../../etc/passwd", "m.example.com/../../etc/passwd.html", std::nullopt},
      {"http://m.example.com/a/./b", "m.example.com/a/./b.html", std::nullopt},
      {"http://m.example.com/a//b", "m.example.com/a//b.html", std::nullopt},
      {"http://m.example.com/a%2F..%2Fb", "m.example.com/a%2F..%2Fb.html", "m.example.com/a%2F..%2Fb.html"},
      {"not a url", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(PEXOUtils::moduleIdForURL(c.url), c.moduleId);
    auto path = PEXOUtils::pathForURL(std::string(c.url));
    EXPECT_EQ(path, c.path ? std::optional<std::string>(kit() + "/" + *c.path) : std::nullopt);
  }
  struct Id {
    const char* id;
    std::optional<std::string> path;
  } ids[] = {{"host/folder/page.html", "host/folder/page.html"}, {"host/p", "host/p.html"},
             {"../x", std::nullopt}, {"host/..", std::nullopt}, {"/etc/passwd", std::nullopt},
             {"host\\..\\x", std::nullopt}, {"", std::nullopt}, {"a/./b", std::nullopt}};
  for (const auto& c : ids) {
    auto path = PEXOUtils::pathForModuleId(std::string(c.id));
    EXPECT_EQ(path, c.path ? std::optional<std::string>(kit() + "/" + *c.path) : std::nullopt) << c.id;
  }
  EXPECT_FALSE(PEXOUtils::pathForModuleId(std::string("a\0b", 3)));
  EXPECT_FALSE(PEXOUtils::pathForModuleId(std::nullopt));
}

TEST_F(DeviceIdentity, NamesOfPagesAndAddresses) {
  EXPECT_EQ(PEXOUtils::bundleModuleNameForModuleId("host/folder/page.html"), "host_folder_page");
  EXPECT_EQ(PEXOUtils::bundleModuleNameForURL("http://h/x/Login.HTML?a"), "Login");
  EXPECT_EQ(PEXOUtils::bundleModuleNameForURL("http://h/x/a.b"), "a.b");
  EXPECT_EQ(PEXOUtils::purifyURL("https://h:81/p/q?x=1#f"), "https://h:81/p/q");
  EXPECT_FALSE(PEXOUtils::purifyURL("nothing"));
  EXPECT_TRUE(PEXOUtils::checkPhoneNumberValib("x"));
}

TEST_F(DeviceIdentity, DeviceDescriptionAndAddresses) {
  platform::device::DeviceProfile::update([](auto& p) {
    p.systemVersion = "9.3";
    p.systemName = "iPhone OS";
    p.model = "iPhone";
    p.interfaces = {{"en0", "02:00:00:00:00:01", {"10.0.0.1", "10.0.0.2"}, {}},
                    {"pdp_ip0", "", {"100.64.0.1"}, {}}};
  });
  EXPECT_EQ(PEXOUtils::deviceInfo(), "os_version=9.3&os_type=iPhone%20OS&brand_model=iPhone");
  EXPECT_EQ(PEXONetworkInfo::wiFiIPAddress(), "10.0.0.2");
  EXPECT_EQ(PEXONetworkInfo::currentIPAddress(), "10.0.0.2");
  platform::device::DeviceProfile::update([](auto& p) { p.interfaces = {{"pdp_ip0", "", {"100.64.0.1"}, {}}}; });
  EXPECT_FALSE(PEXONetworkInfo::connectedToWiFi());
  EXPECT_EQ(PEXONetworkInfo::currentIPAddress(), "100.64.0.1");
  platform::device::DeviceProfile::update([](auto& p) { p = platform::device::DeviceProfile(); });
}

TEST_F(DeviceIdentity, DeviceTokenItem) {
  EXPECT_FALSE(KeychainAssistant::readDeviceToken());
  EXPECT_FALSE(KeychainAssistant::writeDeviceToken("t1"));
  EXPECT_EQ(KeychainAssistant::readDeviceToken(), "t1");
  EXPECT_FALSE(KeychainAssistant::writeDeviceToken(""));
  EXPECT_EQ(KeychainAssistant::readDeviceToken(), "t1");
  EXPECT_FALSE(KeychainAssistant::deleteDeviceToken());
  EXPECT_EQ(KeychainAssistant::readDeviceToken(), "");
}

}  // namespace
