// The "di" parameter: its twelve fields, IV, cipher and use counter.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <set>
#include <thread>

#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/files.h"
#include "platform/foundation/text.h"
#include "platform/security/crypto.h"
#include "recording_delegate.h"

namespace fnd = platform::foundation;

namespace {

// AES-128-CBC decryption without fill, straight through OpenSSL.
std::string openDi(const std::string& key, const std::string& iv, const std::string& base64) {
  auto cipher = *platform::security::base64Decode(base64);
  std::string out(cipher.size() + 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0, m = 0;
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, cipher.data(), static_cast<int>(cipher.size()));
  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

class DeviceInfo : public accounttest::FreshStores {
 protected:
  void SetUp() override {
    FreshStores::SetUp();
    PEXOMainManager::sharedManager()->setEnvironmentType(1);
    PEXOMainManager::sharedManager()->setTpl("wwdemo");
  }
};

// Without a product template the kit stops, in every build type. The child
// process starts afresh, so the template is not yet set there.
TEST(DeviceInfoDeathTest, NoTemplateStopsTheKit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  if (!PEXOMainManager::sharedManager()->tpl().empty()) GTEST_SKIP() << "the template is set in this process";
  EXPECT_DEATH(PEXODeviceInfoHelper::plainDeviceInfoWithInterface("/v2/pexo/login"), "tpl未配置");
}

TEST_F(DeviceInfo, TwelveFieldsAndTheUseCount) {
  auto store = PEXOLoginShareService::sharedInstance();
  store->addSharedLoginModel(accounttest::account("11"));
  store->addSharedLoginModel(accounttest::account("12"));
  auto fields = fnd::text::split(PEXODeviceInfoHelper::plainDeviceInfoWithInterface("/v2/pexo/login"), "\x01");
  ASSERT_EQ(fields.size(), 12u);
  auto bundle = fnd::Bundle::main();
  auto profile = platform::device::DeviceProfile::current();
  EXPECT_EQ(fields[0], bundle->bundleIdentifier());
  EXPECT_EQ(fields[1], bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue());
  EXPECT_EQ(fields[2], "6.11.0");
  EXPECT_EQ(fields[3], "iPhone 5s(GSM)");  // the profile's "iPhone6,1"
  EXPECT_EQ(fields[4], profile.systemVersion);
  EXPECT_EQ(fields[5], "ios");
  EXPECT_EQ(fields[6], *store->PEXOUDID());
  EXPECT_EQ(fields[7], "wwdemo");
  EXPECT_EQ(fields[8], "2");
  EXPECT_EQ(fields[9], "12,11");
  EXPECT_EQ(fields[10], "/v2/pexo/login");
  EXPECT_EQ(fields[11], "1");

  PEXOMainManager::sharedManager()->setLoginShareMode(0);
  fields = fnd::text::split(PEXODeviceInfoHelper::plainDeviceInfoWithInterface(""), "\x01");
  ASSERT_EQ(fields.size(), 12u);
  EXPECT_EQ(fields[8], "0");
  EXPECT_EQ(fields[9], "");
  EXPECT_EQ(fields[10], "");
  EXPECT_EQ(fields[11], "2");
}

TEST_F(DeviceInfo, IvOnTheClockAndTheCipherOpensWithTheDiKey) {
  fnd::setCurrentClock(std::make_shared<fnd::ManualClock>(1700000000.9));
  std::string di = *PEXODeviceInfoHelper::generateSystemInfoWithInterface("/v2/pexo/getdpass");
  fnd::setCurrentClock(nullptr);
  ASSERT_EQ(di[16], '_');
  std::string iv = di.substr(0, 16);
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(iv[0])) && std::isdigit(static_cast<unsigned char>(iv[1])));
  EXPECT_EQ(iv.substr(2), "17000000000010");
  std::string base64 = di.substr(17);
  EXPECT_EQ(base64.size() % 4, 0u);
  std::string plain = openDi(fnd::Settings::stringForKey("PEXO_DI_AES_KEY"), iv, base64);
  EXPECT_EQ(plain.size() % 16, 0u);
  plain.erase(plain.find_last_not_of(' ') + 1);
  auto fields = fnd::text::split(plain, "\x01");
  ASSERT_EQ(fields.size(), 12u);
  EXPECT_EQ(fields[10], "/v2/pexo/getdpass");
}

TEST_F(DeviceInfo, ModelNames) {
  struct Case {
    const char* machine;
    std::optional<std::string> model;
  } cases[] = {{"iPad3,3", "iPad 3(GSM)"}, {"iPad6,7", "iPad"}, {"iPhone8,1", "iPhone"},
               {"x86_64", "iPhone Simulator"}, {"iPod7,1", std::nullopt}, {"iPad5,4", "iPad Air 2(Cellular)"}};
  for (const auto& c : cases) EXPECT_EQ(PEXODeviceInfoHelper::deviceTypeForMachine(c.machine), c.model) << c.machine;
  // A machine outside the table is named as it is.
  platform::device::DeviceProfile::update([](auto& p) { p.machine = "iPod7,1"; });
  EXPECT_EQ(fnd::text::split(PEXODeviceInfoHelper::plainDeviceInfoWithInterface(""), "\x01")[3], "iPod7,1");
  platform::device::DeviceProfile::update([](auto& p) { p.machine = "iPhone7,2"; });
}

TEST_F(DeviceInfo, UidFromTheHardwareAddressKeptInItsFile) {
  platform::foundation::FileManager::createDirectory(PEXOUtils::defaultPEXOPath());
  auto uid = PexoUIDManager::sharedInstance();
  std::string first = uid->readUIDValue();
  EXPECT_EQ(first, NSString_PEXO::md5Encrypt("020000000000"));  // the profile's en0
  platform::device::DeviceProfile::update([](auto& p) { p.interfaces.clear(); });
  EXPECT_EQ(uid->readUIDValue(), first);
  EXPECT_EQ(uid->createSourceUID(), NSString_PEXO::md5Encrypt("lumovane"));
  platform::device::DeviceProfile::update([](auto& p) { p = platform::device::DeviceProfile(); });
}

TEST_F(DeviceInfo, ConcurrentBuildersNeverShareACount) {
  constexpr int kThreads = 4, kEach = 15;
  std::mutex mu;
  std::set<std::string> counts;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        auto fields = fnd::text::split(PEXODeviceInfoHelper::plainDeviceInfoWithInterface("/x"), "\x01");
        std::lock_guard lock(mu);
        counts.insert(fields.back());
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counts.size(), static_cast<size_t>(kThreads * kEach));
  EXPECT_TRUE(counts.count(std::to_string(kThreads * kEach)));
}

}  // namespace
