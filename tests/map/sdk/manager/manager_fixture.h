// A sandbox, a keychain and an application bundle of the test's own with
// the kit's resource files ("mapapi.bundle/files", each holding its own
// name, the "_Retina" configuration files their own), a 320 x 568 screen
// of scale 2 and the main run loop.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/window.h"
#include "tests/support/fresh_sandbox.h"

namespace fqtest {

inline const char* const kKitResources[] = {
    "ResPack.rs",          "mapstyle.sty",   "satellitestyle.sty", "trafficstyle.sty",         "DVDirectory.cfg",
    "DVHotcity.cfg",       "DVVersion.cfg",  "DVDirectory_Retina.cfg", "DVHotcity_Retina.cfg", "DVVersion_Retina.cfg",
};

class KitSandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = platform::device::DeviceProfile::current();
    bundle_ = sandbox_.root() + "/fernquill.app";
    std::filesystem::create_directories(files());
    Write(bundle_ + "/Info.plist",
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
          "<string>com.example.maps</string></dict></plist>");
    for (const char* name : kKitResources) Write(files() + name, name);
    platform::foundation::Bundle::setMainBundlePath(bundle_);
    platform::ui::Screen::setBounds(platform::ui::Rect(0, 0, 320, 568));
    platform::ui::Screen::setScale(2);
  }
  void TearDown() override {
    platform::foundation::RunLoop::main().runUntilIdle();
    platform::foundation::Bundle::setMainBundlePath("");
    platform::ui::Screen::useDeviceProfile();
    platform::device::DeviceProfile::setCurrent(profile_);
  }
  std::string files() const { return bundle_ + "/mapapi.bundle/files/"; }
  static std::string Documents() { return platform::foundation::Sandbox::documentsDir(); }
  static void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::optional<std::string> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  FreshSandbox sandbox_{"map-kit"};
  std::string bundle_;
  platform::device::DeviceProfile profile_;
};

}  // namespace fqtest
