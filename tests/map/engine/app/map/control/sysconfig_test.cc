// The map settings: replace-on-write, defaults, the one instance, and the
// take-over of old settings files (binary record and JSON), the session
// token kept in the keychain only.
#include "map/engine/dev/src/app/map/control/VSysConfig.h"

#include <cstring>

#include "platform/security/keychain.h"
#include "tests/map/engine/app/map/control/control_fixture.h"

namespace fqtest {
namespace {

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterControlParts();
    clock_ = std::make_shared<platform::foundation::ManualClock>(1710460800.0 + 43200);  // 15 March 2024
    platform::foundation::setCurrentClock(clock_);
    config_ = CVSysConfig::GetInstance();
    config_->AddRef();
  }
  void TearDown() override {
    while (config_ && config_->Release() > 0) {
    }
    platform::foundation::setCurrentClock(nullptr);
  }
  int Open(const std::string& old = "") {
    return config_->Init(dir_.cv(), CVString("sysconfig"), CVString("fifo"), 100, 100, 1 << 20,
                         old.empty() ? CVString() : S(old));
  }
  int Int(const char* key) {
    int v = -12345;
    EXPECT_EQ(1, config_->GetInt(CVString(key), v)) << key;
    return v;
  }
  float Float(const char* key) {
    float v = -1;
    EXPECT_EQ(1, config_->GetFloat(CVString(key), v)) << key;
    return v;
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_;
  CVSysConfig* config_ = nullptr;
  TempFolder dir_;
};

TEST_F(Settings, WritesReplaceAndDefaultsFillTheTable) {
  int v = 0;
  EXPECT_EQ(0, config_->SetInt(CVString("a"), 1));  // not open
  EXPECT_EQ(0, config_->GetInt(CVString("a"), v));
  ASSERT_EQ(1, Open());
  ASSERT_EQ(1, config_->SetString(CVString("k"), CVString("text")));
  ASSERT_EQ(1, config_->SetInt(CVString("k"), 42));
  EXPECT_EQ(42, Int("k"));
  EXPECT_EQ(1, config_->GetCount());
  ASSERT_EQ(1, config_->ResetDefaults());
  EXPECT_EQ(3, Int("month"));
  EXPECT_EQ(131, Int("cityid"));
  EXPECT_EQ(-1, Int("netiapid"));
  EXPECT_EQ(4800, Int("bund"));
  CVString city;
  ASSERT_EQ(1, config_->GetString(CVString("cityname"), city));
  EXPECT_EQ(2, city.GetLength());
  EXPECT_EQ(23, config_->GetCount());
  unsigned char bytes[3] = {1, 2, 3};
  ASSERT_EQ(1, config_->SetData(CVString("blob"), bytes, 3));
  void* out = nullptr;
  int n = 0;
  ASSERT_EQ(1, config_->GetData(CVString("blob"), &out, &n));
  EXPECT_EQ(3, n);
  _kestu_vi::CVMem::Deallocate(out);
  EXPECT_EQ(1, config_->Save());
  // Through the registry: the same instance.
  void* p = nullptr;
  ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_SYSCONFIG_INSTANCE),
                                                         CVString(KESTU_MAP_SYSCONFIG_ENGINE), &p));
  EXPECT_EQ(static_cast<IVSysConfigInterface*>(config_), p);
  static_cast<IVSysConfigInterface*>(p)->Release();
  // The last reference ends it; the next is new and not open.
  config_->Release();
  config_ = CVSysConfig::GetInstance();
  config_->AddRef();
  EXPECT_EQ(0, config_->GetInt(CVString("k"), v));
}

Bytes BinaryFile(size_t length, int32_t marker = 1010) {
  Bytes b(length, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
  put(8, marker);
  put(64 + 0, 3);      // locationType
  put(64 + 12, 1234);  // x
  put(64 + 40, 289);   // cityid
  put(64 + 52, 777);   // flaxsave
  std::memcpy(&b[64 + 72], "1.2.3", 5);
  std::memcpy(&b[64 + 152], "shanghai", 8);
  return b;
}

TEST_F(Settings, BinaryOldFileIsTakenOverOnce) {
  std::string old = dir_ / "old.cfg";
  WriteFile(old, BinaryFile(316));
  ASSERT_EQ(1, Open(old));
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_EQ(3, Int("locationType"));
  EXPECT_EQ(1234, Int("x"));
  EXPECT_EQ(289, Int("cityid"));
  EXPECT_EQ(0, Int("firststart"));
  unsigned saved = 0;
  ASSERT_EQ(1, config_->GetUInt(CVString("flaxsave"), saved));
  EXPECT_EQ(777u, saved);
  CVString verno, city;
  ASSERT_EQ(1, config_->GetString(CVString("verno"), verno));
  EXPECT_TRUE(verno == CVString("1.2.3"));
  ASSERT_EQ(1, config_->GetString(CVString("cityname"), city));
  EXPECT_TRUE(city == CVString("shanghai"));
}

TEST_F(Settings, OtherSizesOrMarkersAreReadAsJsonAndDeleted) {
  for (size_t size : {size_t(315), size_t(317)}) {
    std::string old = dir_ / "old.cfg";
    WriteFile(old, BinaryFile(size));
    ASSERT_EQ(1, Open(old));
    EXPECT_FALSE(std::filesystem::exists(old)) << size;
    int v;
    EXPECT_EQ(0, config_->GetInt(CVString("x"), v)) << size;
  }
  std::string old = dir_ / "old.cfg";
  WriteFile(old, BinaryFile(316, 1011));
  ASSERT_EQ(1, Open(old));
  EXPECT_FALSE(std::filesystem::exists(old));
}

TEST_F(Settings, JsonOldFile) {
  struct Case {
    std::string json;
    float level;
    int hand3d;
  } cases[] = {
      {R"({"floataccuracy":100,"level":1500,"automatic3d":1})", 15.0f, 0},
      {R"({"FloatAccuracy":0,"automatic3d":0,"center":{"x":5,"y":6}})", 4.0f, 1},  // 0 reads as 1000
      {R"({"floataccuracy":-5,"level":8000,"hand3d":7})", 8.0f, 7},
  };
  for (const Case& c : cases) {
    std::string old = dir_ / "old.json";
    WriteFile(old, Bytes(c.json.begin(), c.json.end()));
    ASSERT_EQ(1, Open(old));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_EQ(c.level, Float("level")) << c.json;
    EXPECT_EQ(c.hand3d, Int("hand3d")) << c.json;
    EXPECT_EQ(0, Int("firststart"));
    EXPECT_EQ(1, Int("salepush"));
    EXPECT_EQ(1, Int("favopen"));
    EXPECT_EQ(131, Int("cityid"));
  }
  EXPECT_EQ(5, Int("x"));
}

TEST_F(Settings, SessionTokenGoesToTheKeychainOnly) {
  std::string old = dir_ / "old.json";
  std::string json = R"({"accountname":"zhang","accountksuss":"SECRET-TOKEN"})";
  WriteFile(old, Bytes(json.begin(), json.end()));
  ASSERT_EQ(1, Open(old));
  CVString name, token;
  ASSERT_EQ(1, config_->GetString(CVString("accountname"), name));
  EXPECT_EQ(0, config_->GetString(CVString("accountksuss"), token));
  platform::security::KeychainQuery q;
  q.match.service = KESTU_MAP_SYSCONFIG_KEYCHAIN_SERVICE;
  q.match.account = "accountksuss";
  q.returnData = true;
  platform::security::KeychainItem item;
  ASSERT_EQ(platform::security::KeychainStatus::success,
            platform::security::Keychain::shared()->copyMatchingOne(q, &item));
  EXPECT_EQ("SECRET-TOKEN", std::string(item.data.begin(), item.data.end()));
  // Nothing of the token in the store's file.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (!e.is_regular_file()) continue;
    Bytes b = ReadFileBytes(e.path().string());
    std::string text(b.begin(), b.end());
    EXPECT_EQ(std::string::npos, text.find("SECRET-TOKEN")) << e.path();
  }
}

TEST_F(Settings, DamagedOldFileIsDeletedWithoutEffect) {
  std::string old = dir_ / "old.cfg";
  WriteFile(old, Bytes{'{', 'x'});
  ASSERT_EQ(1, Open(old));
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_EQ(0, config_->GetCount());
  EXPECT_EQ(0, config_->Init(CVString(), CVString("s"), CVString("fifo"), 1, 1, 1, CVString()));
}

}  // namespace
}  // namespace fqtest
