// Shared set-up of the task screen tests: one peer for the program, a window
// with a navigation controller, positions pushed to the device (placed so
// that the map kit reports the positions the tests name).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "tests/app/ViewControllers/TaskViewController/map_search_support.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/location/location_manager.h"
#include "platform/location/location_settings.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/support/peer_session.h"
#include "tests/support/program_peer.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"
#include "tests/app/support/navigation_window.h"

namespace tasktest {

namespace ui = platform::ui;
namespace uit = platform::ui::testing;
namespace loc = platform::location;

inline fqpeer::Peer& peer() { return fqtest::programPeer(); }

inline std::string artifactPath(const std::string& name) {
  const char* dir = std::getenv("FQ_ARTIFACTS_DIR");
  std::string folder = dir && *dir ? dir : (std::filesystem::temp_directory_path() / "fq-task-artifacts").string();
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

using maptest::deviceSpotFor;

// The profile's fixed position (what the device reports when updates
// start), placed so that the map kit reports (lng, lat).
inline void placeDevice(double lng, double lat, double accuracy = 10) {
  const loc::Coordinate2D spot = deviceSpotFor(lng, lat);
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) {
    p.positionSource.latitude = spot.latitude;
    p.positionSource.longitude = spot.longitude;
    p.positionSource.horizontalAccuracy = accuracy;
    p.positionSource.verticalAccuracy = accuracy;
    p.positionSource.trackFile.clear();
  });
}

// The map kit's location component reports once a scan span (1 s).
inline void waitForKitScan() { uit::pumpUntil([] { return false; }, 1100); }

// The device moves so that the kit reports (lng, lat) at its next scan,
// which this waits for.
inline void pushFix(double lng, double lat, double accuracy = 10) {
  loc::Location l;
  l.coordinate = deviceSpotFor(lng, lat);
  l.horizontalAccuracy = accuracy;
  l.verticalAccuracy = accuracy;
  loc::LocationSimulator::pushLocation(l);
  uit::pump();
  waitForKitScan();
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer();
    fqtest::SignInOnPeer(peer());  // the demo account's session, as after its sign-in
    loc::LocationSettings s = loc::locationSettings();
    s.authorizationStatus = loc::AuthorizationStatus::AuthorizedWhenInUse;
    loc::setLocationSettings(s);
    KQWRegisterTaskStepStoryboard();
    apptest::showNavigationWindow(root_, nav_, window_);
    mapsearchtest::startMapKit();
    mapsearchtest::searchModule(peer())->put("rgc", "",
                                             mapsearchtest::reverseAnswer("纽约 第五大道 350号", "纽约州", "纽约", "曼哈顿"));
    uit::pump();
  }
  void TearDown() override {
    KQWMapManager::sharedManager()->stop();
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    ui::ModalPopupView::shared().hide(false);
    ui::ProgressDisplay::dismiss();
    window_->setRootViewController(nullptr);
    window_.reset();
    uit::pump();
    peer().clearFaults();
    peer().clearRecords();
    mapsearchtest::searchModule(peer())->clear();
  }
  void shot(const std::string& name) {
    uit::pump();
    uit::screenshot(artifactPath(name));
  }

  std::shared_ptr<ui::ViewController> root_;
  std::shared_ptr<ui::NavigationController> nav_;
  std::shared_ptr<ui::Window> window_;
};

}  // namespace tasktest
