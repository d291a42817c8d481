/*
 * Runs the device, time and start-up calls of the engine against platform state that the tests
 * replace: bundle path, device profile, location manager and clock. That state is shared by the
 * whole process, so a test that changes it puts it back or clears it before it ends. Work meant
 * for the main thread is queued on the main run loop and takes effect once the test drains that
 * loop. The location test follows a fix from the manager through the stored last location to an
 * observer, which is called when a compared field changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VOS.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
namespace pf = platform::foundation;
using platform::device::DeviceProfile;

namespace {

// Converts by length through the engine's own UTF-8 decoder, so expected paths and engine results
// can be compared as UTF-16.
std::u16string U16(const std::string& s) {
  return vtest::Str(CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())));
}

}  // namespace

TEST(VDeviceAPI, FoldersAndScreen) {
  CVString s;
  EXPECT_EQ(VDeviceAPI::GetDocumentPath(s), 1);
  EXPECT_EQ(vtest::Str(s), U16(pf::Sandbox::documentsPath() + "/"));
  VDeviceAPI::GetCachePath(s);
  EXPECT_EQ(vtest::Str(s), U16(pf::Sandbox::cachesPath() + "/"));
  std::string bundle = pf::Sandbox::tmpPath() + "/App.app";
  std::filesystem::create_directories(bundle);
  pf::Bundle::setMainBundlePath(bundle);
  VDeviceAPI::GetBundlePath(s);
  EXPECT_EQ(vtest::Str(s), U16(bundle + "/"));
  VDeviceAPI::GetResourcePath(s);
  EXPECT_EQ(vtest::Str(s), U16(bundle + "/mapapi.bundle/files/"));
  pf::Bundle::setMainBundlePath("");

  // The profile is global; the copy is put back at the end so that later tests see the original
  // screen.
  DeviceProfile saved = DeviceProfile::current();
  DeviceProfile::update([](DeviceProfile& p) {
    p.screenBounds = {0, 0, 414, 736};
    p.scale = 3;
    p.systemVersion = "10.2";
  });
  int w = 0, h = 0;
  EXPECT_EQ(VDeviceAPI::GetScreenSize(w, h), 1);
  // Points times scale: 414 * 3 = 1242 and 736 * 3 = 2208.
  EXPECT_EQ(w, 1242);
  EXPECT_EQ(h, 2208);
  float scale = 0;
  VDeviceAPI::GetScreenScale(scale);
  EXPECT_EQ(scale, 3.0f);
  VDeviceAPI::GetSystemVersion(s);
  EXPECT_EQ(vtest::Str(s), u"10.2");
  // A scale of 0 is read as 1, so the width falls back to the 414 points instead of becoming 0.
  DeviceProfile::update([](DeviceProfile& p) { p.scale = 0; });
  VDeviceAPI::GetScreenScale(scale);
  EXPECT_EQ(scale, 1.0f);
  VDeviceAPI::GetScreenSize(w, h);
  EXPECT_EQ(w, 414);
  DeviceProfile::setCurrent(saved);
}

namespace {

// Counts starts and stops, and checks that both arrive on the main thread. The fixed accuracy of
// 65 lets the test tell a value that came from the manager from one passed in with an update.
class FakeManager : public IVLocationManager {
 public:
  void initializeLocation() override {
    EXPECT_TRUE(pf::RunLoop::isMainThread());
    ++started;
  }
  void unInitializeLocation() override {
    EXPECT_TRUE(pf::RunLoop::isMainThread());
    ++stopped;
  }
  void getLastLocation(CVGpsDetailInfo* info) override { info->fAccuracy = 65; }
  void setLocationAccessType(int type) override { accessType = type; }
  int started = 0, stopped = 0, accessType = -1;
};

class CountingObserver : public CVGpsObserver {
 public:
  void Update(const CVGpsDetailInfo* info) override {
    ++calls;
    last = *info;
  }
  int calls = 0;
  CVGpsDetailInfo last{};
};

}  // namespace

TEST(VDeviceAPI, LocationBridge) {
  std::vector<std::string> reports;
  static std::vector<std::string>* sink = &reports;
  VErrorLog_SetSink([](const CVString& m, const char* module, const char*, int) {
    std::u16string s = vtest::Str(m);
    sink->push_back(std::string(s.begin(), s.end()) + "|" + module);
  });
  // Without a factory there is no manager: InitLocation reports an error and returns 0, and the
  // access type cannot be set either.
  VDeviceAPI::SetLocationManagerFactory(nullptr);
  EXPECT_EQ(VDeviceAPI::InitLocation(), 0);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "Error:cannot create IphoneGPSMan|vi/vos/vsi/CVDeviceAPI");
  EXPECT_EQ(VDeviceAPI::SetLocationAccessType(1), 0);
  VErrorLog_SetSink(nullptr);

  auto manager = std::make_shared<FakeManager>();
  // The lambda holds its own reference to the manager, while the test keeps another to read the
  // counters after UninitLocation.
  VDeviceAPI::SetLocationManagerFactory([manager] { return manager; });
  EXPECT_EQ(VDeviceAPI::InitLocation(), 1);
  EXPECT_EQ(manager->started, 0);  // asked on the main thread, without waiting
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(manager->started, 1);
  // Unlike the start, the access type reaches the manager within the call, without a turn of the
  // run loop.
  EXPECT_EQ(VDeviceAPI::SetLocationAccessType(2), 1);
  EXPECT_EQ(manager->accessType, 2);

  CountingObserver obs;
  VDeviceAPI::AddGpsObserver(&obs);
  // Besides returning the manager's fix, this call sets the stored location that later updates are
  // compared with.
  CVGpsDetailInfo fix = VDeviceAPI::GetLastLocation();
  EXPECT_EQ(fix.fAccuracy, 65.0f);
  // Equal in every compared field: no call. The accuracy is not compared.
  fix.fAccuracy = 3;
  VDeviceAPI::OnLocationUpdate(&fix);
  EXPECT_EQ(obs.calls, 0);
  fix.nState = 3;
  fix.fLongitude = 116.4f;
  fix.fLatitude = 39.9f;
  // State, longitude and latitude now differ from the stored fix, so the observer is called once.
  // It receives the stored record with accuracy 65, not the 3 set above.
  VDeviceAPI::OnLocationUpdate(&fix);
  EXPECT_EQ(obs.calls, 1);
  EXPECT_EQ(obs.last.fLongitude, 116.4f);
  EXPECT_EQ(obs.last.fAccuracy, 65.0f);  // kept from the last GetLastLocation
  // The previous update became the stored fix, so repeating it is no change and calls nobody.
  VDeviceAPI::OnLocationUpdate(&fix);
  EXPECT_EQ(obs.calls, 1);

  EXPECT_EQ(VDeviceAPI::UninitLocation(), 1);
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(manager->stopped, 1);
  // The new latitude would count as a change, so the unchanged call count shows that the missing
  // manager is what stops the update.
  fix.fLatitude = 1;
  VDeviceAPI::OnLocationUpdate(&fix);  // ignored without a manager
  EXPECT_EQ(obs.calls, 1);
  VDeviceAPI::SetLocationManagerFactory(nullptr);
}

TEST(VTime, TickFollowsTheMonotonicClock) {
  // 0xFFFFFE00 lies 512 ms before 2^32. After 1500 ms the low 32 bits read 988, which is less than
  // t0, yet the unsigned difference is still 1500. Callers must therefore subtract ticks rather
  // than compare them.
  auto clock = std::make_shared<pf::ManualClock>(1.7e9, 0xFFFFFE00ll);  // just before the 32-bit wrap
  pf::setCurrentClock(clock);
  uint32_t t0 = VTime_GetTickCount();
  clock->advanceMs(1500);
  EXPECT_EQ(VTime_GetTickCount() - t0, 1500u);
  EXPECT_LT(VTime_GetTickCount(), t0);  // wrapped
  // Setting the device's time back does not move the tick.
  uint32_t t1 = VTime_GetTickCount();
  clock->setEpochSeconds(1.6e9);
  EXPECT_EQ(VTime_GetTickCount(), t1);
  EXPECT_EQ(VTime_GetEpochSeconds(), 1600000000u);
  pf::setCurrentClock(nullptr);
}

TEST(VTime, CalendarAndEpoch) {
  struct tm tm {};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 11;
  tm.tm_mday = 31;
  tm.tm_hour = 23;
  tm.tm_min = 59;
  tm.tm_sec = 58;
  // A negative value lets mktime work out whether daylight saving applies, so the test does not
  // depend on the machine's time zone.
  tm.tm_isdst = -1;
  time_t when = mktime(&tm);
  // The fraction 0.25 is exact in binary, so the expected 250 milliseconds cannot suffer from
  // rounding.
  auto clock = std::make_shared<pf::ManualClock>(static_cast<double>(when) + 0.25);
  pf::setCurrentClock(clock);
  tagVTime t{};
  // A marker: VTime_GetLocalTime must leave this field as the caller set it.
  t.f.extra = 5;
  EXPECT_EQ(VTime_GetLocalTime(&t), 1);
  EXPECT_EQ(t.f.year, 2026u);
  // The month counts from 1 here, while tm_mon counts from 0, so 11 becomes 12.
  EXPECT_EQ(t.f.month, 12u);
  EXPECT_EQ(t.f.day, 31u);
  EXPECT_EQ(t.f.hour, 23u);
  EXPECT_EQ(t.f.minute, 59u);
  EXPECT_EQ(t.f.second, 58u);
  EXPECT_EQ(t.f.extra, 5u);
  tagVEpochTime e{};
  EXPECT_EQ(VTime_GetEpochTime(&e), 1);
  EXPECT_EQ(e.seconds, static_cast<uint32_t>(when));
  EXPECT_EQ(e.milliseconds, 250);
  pf::setCurrentClock(nullptr);
}

TEST(VOSGlobalInit, CountsAndLoadsOnce) {
  // Other tests in the same process may already have initialised the engine, so the count is
  // checked relative to this value.
  int before = VOSGlobalInitCount();
  VOSGlobalInit();
  VOSGlobalInit();
  EXPECT_EQ(VOSGlobalInitCount(), before + 2);
  // Shows that the code page table is loaded: the bytes C4 E3 give U+4F60.
  EXPECT_EQ(CVCMMap::CodePage0ToUnit(0xC4E3), 0x4F60);
  EXPECT_NE(CVMsg::GetRelay(), nullptr);
  EXPECT_EQ(CVMsg::PostMessage(100, 0, 0, nullptr), 1);
  // Delivers the message just posted, so that it does not stay queued for a later test.
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(CVThreadControlMan::GetInstance()->Control(302)->GetState(), 3);
}
