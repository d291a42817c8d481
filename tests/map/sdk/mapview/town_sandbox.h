// The sandbox of a map view test program: a fresh home, a scale-2 320 x 480
// screen, the town's style folder and map data version (or, with
// `bundleStyles`, the kit's own resources as the kit installs them), and the
// map data peer on its own port with MAP_DATA_HOST pointing at it, serving
// the repository's map data; further units are the program's to put in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/ui/window.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tools/peer/mapclient_module.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/peer.h"

namespace fqtest {

struct TownSandbox {
  // False, with the failure reported, when the home or the peer cannot be made.
  bool Start() {
    home = std::make_unique<TempFolder>();
    if (!platform::foundation::Sandbox::setHome(home->path() + "home")) {
      ADD_FAILURE() << platform::foundation::Sandbox::lastError();
      return false;
    }
    platform::ui::Screen::setBounds(platform::ui::Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    const std::string docs = platform::foundation::Sandbox::documentsDir();
    std::filesystem::create_directories(docs + "cfg/a");
    std::filesystem::create_directories(docs + "cfg/h");
    if (bundleStyles) {
      int level = 0;
      if (!CAppMan::InstallResources(&level)) {
        ADD_FAILURE() << "the kit's resources do not install";
        return false;
      }
    } else {
      WritePlaceStyleFolder(docs + "cfg/a/");
      WritePlaceDataVersion(docs + "cfg/h/");
    }
    module = std::make_shared<fqpeer::MapDataModule>();
    peer = std::make_unique<fqpeer::Peer>(fqpeer::Options(), false);
    peer->add(module);
    peer->add(std::make_shared<fqpeer::MapClientModule>());
    if (!peer->start()) {
      ADD_FAILURE() << "the map data peer does not start";
      return false;
    }
    platform::foundation::Settings::override("MAP_DATA_HOST",
                                             platform::foundation::Value(peer->baseURL("MAP_DATA_HOST")));
    platform::foundation::Settings::override("MAP_CLIENT_HOST",
                                             platform::foundation::Value(peer->baseURL("MAP_CLIENT_HOST")));
    return true;
  }
  void Stop() {
    platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
    platform::foundation::Settings::removeOverride("MAP_CLIENT_HOST");
    peer.reset();
  }

  bool bundleStyles = false;
  std::unique_ptr<TempFolder> home;
  std::shared_ptr<fqpeer::MapDataModule> module;
  std::unique_ptr<fqpeer::Peer> peer;
};

}  // namespace fqtest
