#include "platform/device/device_profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <fstream>

#include "platform/foundation/console.h"
#include "platform/foundation/sandbox.h"

namespace platform::device {
namespace {

namespace fs = std::filesystem;
using foundation::Sandbox;

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Each test starts from an empty bundle folder and no sandbox profile.
class DeviceProfileTest : public testing::Test {
 protected:
  void SetUp() override {
    bundle_ = (fs::path(Sandbox::home()).parent_path() /
               (std::string("bundle-") +
                testing::UnitTest::GetInstance()->current_test_info()->name()))
                  .string();
    fs::remove_all(bundle_);
    fs::create_directories(bundle_);
    fs::remove(sandboxProfile());
    fs::remove(Sandbox::libraryPath() + "/device-vendor-id");
    DeviceProfile::setBundlePath(bundle_);
    DeviceProfile::reload();
  }
  void TearDown() override {
    fs::remove(sandboxProfile());
    DeviceProfile::setBundlePath("");
    DeviceProfile::reload();
  }
  static std::string sandboxProfile() { return Sandbox::libraryPath() + "/device-profile.json"; }
  std::string bundle_;
};

TEST_F(DeviceProfileTest, BuiltInDefaultsWithoutFiles) {
  DeviceProfile p = DeviceProfile::current();
  EXPECT_EQ(p, DeviceProfile{});
  EXPECT_EQ(p.machine, "iPhone6,1");
  EXPECT_EQ(p.screenBounds, (Rect{0, 0, 320, 568}));
  EXPECT_EQ(p.scale, 2);
  EXPECT_EQ(p.nativeScale, 2);
  EXPECT_EQ(p.networkType, NetworkType::wifi);
  ASSERT_TRUE(p.carrier.has_value());
  EXPECT_EQ(p.carrier->carrierName, "中国移动");
  EXPECT_TRUE(DeviceProfile::loadProblems().empty());
}

// The shipped profile is the built-in defaults plus the bundle's photo
// library, camera picture and camera clip, which are there.
TEST_F(DeviceProfileTest, ShippedBundleProfileMatchesTheBuiltInDefaults) {
  const std::string resources = std::string(FQ_SOURCE_ROOT) + "/resources";
  DeviceProfile::setBundlePath(resources);
  DeviceProfile::reload();
  EXPECT_TRUE(DeviceProfile::loadProblems().empty());
  DeviceProfile expected;
  expected.photoLibraryPath = resources + "/device/library";
  expected.cameraSource = resources + "/device/camera.jpg";
  // The camera's clip is a file of the bundle, named relative to it.
  expected.cameraMovieSource = resources + "/camera-clip.mp4";
  EXPECT_EQ(DeviceProfile::current(), expected);
  EXPECT_TRUE(fs::is_regular_file(expected.cameraSource));
  EXPECT_TRUE(fs::is_regular_file(expected.cameraMovieSource));
  EXPECT_FALSE(fs::is_empty(expected.photoLibraryPath));
}

TEST_F(DeviceProfileTest, SandboxFileOverBundleOverDefaults) {
  writeFile(bundle_ + "/device-profile.json", R"({
    "machine": "iPad4,7", "interfaceIdiom": "pad", "systemVersion": "8.1.2",
    "cameraSource": "camera/shot.jpg", "carrier": {"carrierName": "中国联通"}
  })");
  writeFile(sandboxProfile(), R"({
    "systemVersion": "10.0.1", "networkType": "cellular", "carrier": null,
    "photoLibraryPath": "photos", "microphoneSource": {"file": "/data/voice.wav"},
    "positionSource": {"trackFile": "tracks/walk.gpx", "latitude": 31.23},
    "interfaces": [{"name": "pdp_ip0", "ipv4": ["10.1.2.3", "10.1.2.4"]}],
    "freeDiskBytes": 1024
  })");
  DeviceProfile::reload();
  EXPECT_TRUE(DeviceProfile::loadProblems().empty());
  DeviceProfile p = DeviceProfile::current();
  EXPECT_EQ(p.machine, "iPad4,7");                   // bundle
  EXPECT_EQ(p.interfaceIdiom, InterfaceIdiom::pad);  // bundle
  EXPECT_EQ(p.systemVersion, "10.0.1");              // sandbox over bundle
  EXPECT_EQ(p.model, "iPhone");                      // built in
  EXPECT_EQ(p.networkType, NetworkType::cellular);
  EXPECT_FALSE(p.carrier.has_value());  // null removes the bundle's carrier
  // Relative paths are taken from the folder of the file naming them.
  EXPECT_EQ(p.cameraSource, bundle_ + "/camera/shot.jpg");
  EXPECT_EQ(p.photoLibraryPath, Sandbox::libraryPath() + "/photos");
  EXPECT_EQ(p.microphoneSource.file, "/data/voice.wav");
  EXPECT_EQ(p.positionSource.trackFile, Sandbox::libraryPath() + "/tracks/walk.gpx");
  EXPECT_DOUBLE_EQ(p.positionSource.latitude, 31.23);
  EXPECT_DOUBLE_EQ(p.positionSource.longitude, 116.3975);  // kept from below
  auto cell = DeviceProfile::interfaceNamed("pdp_ip0");
  ASSERT_TRUE(cell.has_value());
  EXPECT_EQ(cell->ipv4, (std::vector<std::string>{"10.1.2.3", "10.1.2.4"}));
  EXPECT_FALSE(DeviceProfile::interfaceNamed("en0").has_value());  // list replaced
  EXPECT_EQ(DeviceProfile::freeDiskSpace(), 1024);
}

TEST_F(DeviceProfileTest, BadFilesAreReportedAndTheLayerBelowKept) {
  writeFile(bundle_ + "/device-profile.json", R"({"machine": "iPhone6,2"})");
  const std::pair<std::string, std::string> cases[] = {
      {"{ not json", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {R"({"scale": "two"})", "scale: expected a number"},
      {R"({"networkType": "5g"})", "networkType"},
      {R"({"screenBounds": {"width": true}})", "screenBounds.width"},
      {R"({"interfaces": [{"name": 7}]})", "interfaces.name"},
      {R"({"freeDiskBytes": 1.5})", "freeDiskBytes"},
      {R"({"recordPermission": "asked"})", "recordPermission: expected one of"},
      {R"({"locationAuthorization": "always"})", "locationAuthorization"},
      {R"({"headingAvailable": 1})", "headingAvailable: expected true or false"},
      {R"({"remoteNotifications": {"answer": "maybe"}})", "remoteNotifications.answer"},
      {R"({"remoteNotifications": {"token": "abc"}})", "remoteNotifications.token"},
      {R"({"remoteNotifications": {"token": "zz00"}})", "remoteNotifications.token"},
      {R"({"remoteNotifications": {"errorCode": "3010"}})", "remoteNotifications.errorCode"},
  };
  for (const auto& [text, message] : cases) {
    writeFile(sandboxProfile(), text);
    foundation::ConsoleCapture console;
    DeviceProfile::reload();
    EXPECT_TRUE(console.contains(message)) << text;
    auto problems = DeviceProfile::loadProblems();
    ASSERT_EQ(problems.size(), 1u) << text;
    EXPECT_NE(problems[0].find(message), std::string::npos) << problems[0];
    EXPECT_EQ(DeviceProfile::current().machine, "iPhone6,2") << text;
    EXPECT_TRUE(fs::exists(sandboxProfile()));  // the user's file is left alone
  }
  // A folder where the file should be is reported the same way.
  fs::remove(sandboxProfile());
  fs::create_directories(sandboxProfile());
  DeviceProfile::reload();
  auto problems = DeviceProfile::loadProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("is a folder"), std::string::npos) << problems[0];
  EXPECT_EQ(DeviceProfile::current().machine, "iPhone6,2");
  fs::remove(sandboxProfile());
}

TEST_F(DeviceProfileTest, JsonRoundTrip) {
  DeviceProfile p;
  p.machine = "iPhone5,3";
  p.screenBounds = {0, 0, 320, 568};
  p.networkType = NetworkType::none;
  p.carrier.reset();
  p.cameraSource = "/abs/cam.png";
  p.interfaces = {{"en0", "aa:bb:cc:dd:ee:ff", {"192.168.0.2"}, {}}};
  p.totalDiskBytes = 64LL << 30;
  p.microphoneAvailable = false;
  p.recordPermission = RecordPermissionState::denied;
  p.userGrantsRecordPermission = false;
  p.locationAuthorization = LocationAuthorization::authorizedWhenInUse;
  p.userAllowsLocation = false;
  p.locationServicesEnabled = false;
  p.headingAvailable = false;
  p.positionAvailable = false;
  p.magneticDeclination = -6.5;
  p.headingAccuracy = 3;
  p.loopTrack = true;
  p.remoteNotifications = {false, "00ff", "example", 7, "no service"};
  std::string error;
  auto back = DeviceProfile::fromJson(p.toJson(), DeviceProfile{}, "/elsewhere", &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(*back, p);
}

TEST_F(DeviceProfileTest, PermissionEntriesFromAFile) {
  writeFile(sandboxProfile(), R"({
    "recordPermission": "granted", "locationAuthorization": "restricted",
    "remoteNotifications": {"answer": "error", "token": "ABCDEF", "errorCode": -1}
  })");
  DeviceProfile::reload();
  EXPECT_TRUE(DeviceProfile::loadProblems().empty());
  DeviceProfile p = DeviceProfile::current();
  EXPECT_EQ(p.recordPermission, RecordPermissionState::granted);
  EXPECT_TRUE(p.userGrantsRecordPermission);  // built in
  EXPECT_EQ(p.locationAuthorization, LocationAuthorization::restricted);
  EXPECT_FALSE(p.remoteNotifications.answerToken);
  EXPECT_EQ(p.remoteNotifications.token, "abcdef");  // kept in lowercase
  EXPECT_EQ(p.remoteNotifications.errorCode, -1);
  EXPECT_EQ(p.remoteNotifications.errorDomain, "NSCocoaErrorDomain");  // built in
}

TEST_F(DeviceProfileTest, TestsChangeTheProfileDirectly) {
  DeviceProfile p;
  p.systemVersion = "7.1";
  DeviceProfile::setCurrent(p);
  EXPECT_EQ(DeviceProfile::current().systemVersion, "7.1");
  DeviceProfile::update([](DeviceProfile& d) {
    d.scale = 3;
    d.canSendText = false;
  });
  EXPECT_EQ(DeviceProfile::current().scale, 3);
  EXPECT_FALSE(DeviceProfile::current().canSendText);
  EXPECT_EQ(DeviceProfile::current().systemVersion, "7.1");
  // A new profile is a new device; a change in place is not.
  uint64_t generation = DeviceProfile::generation();
  DeviceProfile::update([](DeviceProfile& d) { d.scale = 2; });
  EXPECT_EQ(DeviceProfile::generation(), generation);
  DeviceProfile::reload();
  EXPECT_EQ(DeviceProfile::generation(), generation + 1);
  DeviceProfile::setCurrent(p);
  EXPECT_EQ(DeviceProfile::generation(), generation + 2);
}

TEST_F(DeviceProfileTest, SystemVersionAsFloat) {
  const std::pair<const char*, float> cases[] = {
      {"8.1.2", 8.1f}, {"9.3", 9.3f}, {"10.0.1", 10.0f}, {"11", 11.0f}, {"", 0.0f}};
  for (const auto& [text, want] : cases) {
    DeviceProfile::update([&](DeviceProfile& d) { d.systemVersion = text; });
    EXPECT_EQ(DeviceProfile::systemVersionNumber(), want) << text;
  }
}

TEST_F(DeviceProfileTest, NetworkObserversHearChangesOnly) {
  std::vector<NetworkType> heard;
  int token = DeviceProfile::addNetworkObserver([&](NetworkType t) { heard.push_back(t); });
  DeviceProfile::setNetworkType(NetworkType::wifi);  // unchanged
  DeviceProfile::setNetworkType(NetworkType::cellular);
  DeviceProfile::setNetworkType(NetworkType::none);
  DeviceProfile::update([](DeviceProfile& d) { d.scale = 1; });  // not the network
  DeviceProfile p = DeviceProfile::current();
  p.networkType = NetworkType::wifi;
  DeviceProfile::setCurrent(p);
  // An observer may read the profile: no lock is held while it runs.
  int nested = DeviceProfile::addNetworkObserver(
      [&](NetworkType t) { EXPECT_EQ(DeviceProfile::current().networkType, t); });
  DeviceProfile::setNetworkType(NetworkType::cellular);
  DeviceProfile::removeNetworkObserver(token);
  DeviceProfile::removeNetworkObserver(nested);
  DeviceProfile::setNetworkType(NetworkType::none);
  EXPECT_EQ(heard, (std::vector<NetworkType>{NetworkType::cellular, NetworkType::none,
                                             NetworkType::wifi, NetworkType::cellular}));
  EXPECT_EQ(parseNetworkType("cellular"), NetworkType::cellular);
  EXPECT_FALSE(parseNetworkType("lte").has_value());
}

TEST_F(DeviceProfileTest, VendorIdIsKeptForTheInstallation) {
  std::string id = DeviceProfile::vendorIdentifier();
  ASSERT_EQ(id.size(), 36u);
  EXPECT_EQ(id, DeviceProfile::vendorIdentifier());
  DeviceProfile::reload();
  EXPECT_EQ(id, DeviceProfile::vendorIdentifier());
  std::ifstream in(Sandbox::libraryPath() + "/device-vendor-id");
  std::string stored;
  in >> stored;
  EXPECT_EQ(stored, id);

  // A damaged file gives a fresh id; a profile's own id wins.
  writeFile(Sandbox::libraryPath() + "/device-vendor-id", "garbage");
  DeviceProfile::reload();
  std::string fresh = DeviceProfile::vendorIdentifier();
  EXPECT_EQ(fresh.size(), 36u);
  EXPECT_NE(fresh, id);
  DeviceProfile::update(
      [](DeviceProfile& d) { d.vendorId = "01234567-89AB-CDEF-0123-456789ABCDEF"; });
  EXPECT_EQ(DeviceProfile::vendorIdentifier(), "01234567-89AB-CDEF-0123-456789ABCDEF");
}

TEST_F(DeviceProfileTest, SharedDeviceIdOutlivesTheSandbox) {
  std::string folder = fs::path(bundle_).parent_path().string() + "/shared-device";
  DeviceProfile::setSharedDeviceFolder(folder);
  std::string id = DeviceProfile::sharedDeviceIdentifier();
  ASSERT_EQ(id.size(), 40u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(folder + "/shared-device-id").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  // Another application (another sandbox) gets the same id.
  std::string oldHome = Sandbox::home();
  Sandbox::setHome(oldHome + "-other-app");
  DeviceProfile::reload();
  EXPECT_EQ(DeviceProfile::sharedDeviceIdentifier(), id);
  Sandbox::setHome(oldHome);
  DeviceProfile::update([](DeviceProfile& d) { d.sharedDeviceId = std::string(40, 'a'); });
  EXPECT_EQ(DeviceProfile::sharedDeviceIdentifier(), std::string(40, 'a'));
  DeviceProfile::setSharedDeviceFolder("");
}

// Sets environment variables for one scope and puts them back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(DeviceProfileTest, SharedDeviceFolderTakesOnlyAbsolutePaths) {
  struct Case {
    const char *device, *xdg, *home, *folder;
  } cases[] = {
      {"/d", "/x", "/h", "/d"},
      {"rel/d", "/x", "/h", "/x/fernquill-device"},
      {nullptr, "rel/x", "/h", "/h/.local/share/fernquill-device"},
      {nullptr, nullptr, "/h", "/h/.local/share/fernquill-device"},
      {nullptr, nullptr, "h", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    env.set("FQ_DEVICE_HOME", c.device);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    EXPECT_EQ(DeviceProfile::sharedDeviceFolder(), c.folder)
        << (c.device ? c.device : "-") << " " << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
  }
}

// Another local user must not plant or read the id: a folder that is a link,
// open to others' writes or someone else's is not used, the file is never
// read through a link, and without a folder the id lasts for the run.
TEST_F(DeviceProfileTest, SharedDeviceIdNeedsAPrivateFolderAndNoLinks) {
  const std::string base = fs::path(bundle_).parent_path().string() + "/planted";
  fs::remove_all(base);
  fs::create_directories(base + "/theirs");
  const std::string planted(40, 'b');
  writeFile(base + "/theirs/shared-device-id", planted + "\n");
  auto idIn = [](const std::string& folder) {
    DeviceProfile::setSharedDeviceFolder(folder);
    return DeviceProfile::sharedDeviceIdentifier();
  };

  // The folder is a link to theirs.
  fs::create_directory_symlink(base + "/theirs", base + "/linked");
  std::string first = idIn(base + "/linked");
  EXPECT_NE(first, planted);
  EXPECT_EQ(first.size(), 40u);
  // Open to others' writes.
  fs::permissions(base + "/theirs", fs::perms::all, fs::perm_options::replace);
  EXPECT_NE(idIn(base + "/theirs"), planted);
  EXPECT_EQ(idIn(base + "/theirs"), first) << "the run's one id";
  // Someone else's folder (only root can hand one over).
  if (::geteuid() == 0) {
    fs::create_directories(base + "/nobody");
    writeFile(base + "/nobody/shared-device-id", planted + "\n");
    fs::permissions(base + "/nobody", fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::chown((base + "/nobody").c_str(), 65534, 65534), 0);
    EXPECT_NE(idIn(base + "/nobody"), planted);
  }
  // In a private folder, a file that is a link to theirs is not read but replaced.
  fs::create_directories(base + "/mine");
  fs::permissions(base + "/mine", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(base + "/theirs/shared-device-id", base + "/mine/shared-device-id");
  std::string mine = idIn(base + "/mine");
  EXPECT_NE(mine, planted);
  EXPECT_FALSE(fs::is_symlink(base + "/mine/shared-device-id"));
  EXPECT_EQ(idIn(base + "/mine"), mine);
  std::ifstream theirs(base + "/theirs/shared-device-id");
  std::string kept;
  theirs >> kept;
  EXPECT_EQ(kept, planted) << "their file is left alone";

  // No absolute folder at all: nothing written under /tmp, one id for the run.
  {
    ScopedEnv env;
    env.set("FQ_DEVICE_HOME", nullptr);
    env.set("XDG_DATA_HOME", "relative");
    env.set("HOME", nullptr);
    std::string none = idIn("");
    EXPECT_EQ(none, first);
  }
  DeviceProfile::setSharedDeviceFolder("");
  fs::remove_all(base);
}

TEST_F(DeviceProfileTest, HardwareAddressOfAnInterface) {
  DeviceProfile::update([](DeviceProfile& d) {
    d.interfaces = {{"en0", "a4:5E:60:0b:1c:ff", {}, {}},
                    {"en1", "a4:5e:60", {}, {}},
                    {"en2", "a4-5e-60-0b-1c-ff", {}, {}},
                    {"en3", "", {}, {}}};
  });
  auto mac = DeviceProfile::hardwareAddress("en0");
  ASSERT_TRUE(mac.has_value());
  EXPECT_EQ(*mac, (std::array<uint8_t, 6>{0xa4, 0x5e, 0x60, 0x0b, 0x1c, 0xff}));
  for (const char* name : {"en1", "en2", "en3", "pdp_ip0"}) {
    EXPECT_FALSE(DeviceProfile::hardwareAddress(name).has_value()) << name;
  }
}

TEST_F(DeviceProfileTest, DiskSpaceOfTheSandbox) {
  int64_t free = DeviceProfile::freeDiskSpace();
  int64_t total = DeviceProfile::totalDiskSpace();
  EXPECT_GT(free, 0);
  EXPECT_GE(total, free);
  DeviceProfile::update([](DeviceProfile& d) {
    d.freeDiskBytes = 5;
    d.totalDiskBytes = 10;
  });
  EXPECT_EQ(DeviceProfile::freeDiskSpace(), 5);
  EXPECT_EQ(DeviceProfile::totalDiskSpace(), 10);
}

}  // namespace
}  // namespace platform::device
