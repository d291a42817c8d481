// Every include of the sources runs downwards through the layers:
//   platform
//   -> the engine's base library (map/engine/dev/inc/vi, src/vi)
//   -> engine points, status and projection (app/map/geom)
//   -> map data (app/map/data) -> layers (app/map/layers)
//   -> the map control (app/map/control)
//   -> the map kit core with search and cloud search beside it
//      (app/map/core, app/map/search, app/map/cloud)
//   -> the map kit (map/sdk).
// The kits stand on the platform alone; the application's core
// (app/core) on the platform, the kits and the map kit's public headers
// (map/sdk/src/*.h); its screens (the rest of app/) on all of those and the
// core. A layer may include its own files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Layer { Platform, Base, Geom, Data, Layers, Control, MapCore, Sdk, Kits, AppCore, Screens };

bool Under(const std::string& path, const char* prefix) { return path.rfind(prefix, 0) == 0; }

// Files that live in a folder of a higher layer but hold code of a lower
// one.
const std::map<std::string, Layer>& Placed() {
  // The marking models (platform only), which the core's reply parser reads.
  static const std::map<std::string, Layer> placed{{"app/marking/mark_models.h", Layer::AppCore},
                                                   {"app/marking/mark_models.cc", Layer::AppCore}};
  return placed;
}

// The layer of a repository path; none for what the layering does not cover
// (tools, tests, system headers).
std::optional<Layer> LayerOf(const std::string& p) {
  if (auto it = Placed().find(p); it != Placed().end()) return it->second;
  if (Under(p, "platform/")) return Layer::Platform;
  if (Under(p, "map/engine/dev/inc/vi/") || Under(p, "map/engine/dev/src/vi/")) return Layer::Base;
  if (Under(p, "map/engine/dev/src/app/map/geom/")) return Layer::Geom;
  if (Under(p, "map/engine/dev/src/app/map/data/")) return Layer::Data;
  if (Under(p, "map/engine/dev/src/app/map/layers/")) return Layer::Layers;
  if (Under(p, "map/engine/dev/src/app/map/control/")) return Layer::Control;
  if (Under(p, "map/engine/dev/src/app/map/core/") || Under(p, "map/engine/dev/src/app/map/search/") ||
      Under(p, "map/engine/dev/src/app/map/cloud/"))
    return Layer::MapCore;
  if (Under(p, "map/sdk/")) return Layer::Sdk;
  if (Under(p, "kits/")) return Layer::Kits;
  if (Under(p, "app/core/")) return Layer::AppCore;
  if (Under(p, "app/")) return Layer::Screens;
  return std::nullopt;
}

// The map kit's public headers: the top of map/sdk/src.
bool PublicMapHeader(const std::string& p) {
  return Under(p, "map/sdk/src/") && p.find('/', std::string("map/sdk/src/").size()) == std::string::npos;
}

bool MayInclude(Layer from, Layer to, const std::string& target) {
  if (from == to) return true;
  const int f = static_cast<int>(from), t = static_cast<int>(to);
  switch (from) {
    case Layer::Platform: return false;
    case Layer::Base:
    case Layer::Geom:
    case Layer::Data:
    case Layer::Layers:
    case Layer::Control:
    case Layer::MapCore:
    case Layer::Sdk: return t < f;  // the map's own stack, platform at its foot
    case Layer::Kits: return to == Layer::Platform;
    case Layer::AppCore:
      return to == Layer::Platform || to == Layer::Kits || (to == Layer::Sdk && PublicMapHeader(target));
    case Layer::Screens:
      return to == Layer::Platform || to == Layer::Kits || to == Layer::AppCore ||
             (to == Layer::Sdk && PublicMapHeader(target));
  }
  return false;
}

// "file: include" for every include under root (the folders of the layers)
// that runs against them.
std::vector<std::string> UpwardIncludes(const fs::path& root) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  for (const char* top : {"platform", "map", "kits", "app"}) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cc" && ext != ".cpp" && ext != ".hpp") continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      const std::optional<Layer> from = LayerOf(file);
      if (!from) continue;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        if (line.find("include") == std::string::npos) continue;
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        const std::optional<Layer> to = LayerOf(target);
        if (to && !MayInclude(*from, *to, target)) found.push_back(file + ": " + target);
      }
    }
  }
  return found;
}

TEST(IncludeLayers, EveryIncludeRunsDownwards) {
  const std::vector<std::string> upward = UpwardIncludes(FQ_SOURCE_ROOT);
  std::string list;
  for (const auto& u : upward) list += "\n  " + u;
  EXPECT_TRUE(upward.empty()) << upward.size() << " includes run upwards:" << list;
}

// The check itself on a small tree: upward includes of the base library, of
// a kit and of the application's core are found; downward ones, public map
// headers and paths outside the layers pass.
TEST(IncludeLayers, TheCheckFindsUpwardIncludes) {
  const fs::path root = fs::path(::testing::TempDir()) / "include-layers";
  fs::remove_all(root);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"map/engine/dev/src/vi/com/util/A.h", "map/engine/dev/src/app/map/geom/VPointRect.h"},  // up
      {"map/engine/dev/src/app/map/geom/B.h", "map/engine/dev/inc/vi/vos/VString.h"},         // down
      {"map/engine/dev/src/app/map/layers/C.cc", "map/engine/dev/src/app/map/control/X.h"},   // up
      {"map/engine/dev/src/app/map/search/D.cc", "map/engine/dev/src/app/map/core/Y.h"},     // beside
      {"kits/social/E.h", "map/sdk/src/KMKMapView.h"},                                        // up
      {"app/core/F.h", "map/sdk/src/KMKPoiSearch.h"},                                         // public
      {"app/core/G.h", "map/sdk/src/view/MapView.h"},                                         // not public
      {"app/core/H.h", "app/shell/screen.h"},                                                 // up
      {"app/shell/I.cc", "app/core/managers.h"},                                              // down
      {"platform/ui/J.h", "tests/support/test_server.h"},                                     // outside
      {"map/sdk/src/K.cc", "platform/foundation/value.h"},                                    // down
  };
  for (const auto& [file, target] : files) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "#pragma once\n  #  include \"" << target << "\"\n#include <vector>\n";
  }
  std::vector<std::string> found = UpwardIncludes(root);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "app/core/G.h: map/sdk/src/view/MapView.h",
                       "app/core/H.h: app/shell/screen.h",
                       "kits/social/E.h: map/sdk/src/KMKMapView.h",
                       "map/engine/dev/src/app/map/layers/C.cc: map/engine/dev/src/app/map/control/X.h",
                       "map/engine/dev/src/vi/com/util/A.h: map/engine/dev/src/app/map/geom/VPointRect.h",
                   }));
  fs::remove_all(root);
}

}  // namespace
