#include "map/sdk/src/standin/search_fixture.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/bundle.h"
#include "platform/foundation/json.h"

namespace kmk_standin {

namespace {
std::string& fixturePath() {
  static std::string path;
  return path;
}
}  // namespace

void setSearchFixtureFile(const std::string& path) { fixturePath() = path; }

platform::foundation::Value searchFixture() {
  std::string path = fixturePath();
  if (path.empty()) {
    path = platform::foundation::Bundle::main()->pathForResource_ofType("mapapi.bundle/standin_search", "json");
    if (path.empty()) return platform::foundation::Value();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return platform::foundation::Value();
  std::stringstream text;
  text << in.rdbuf();
  return platform::foundation::parseJson(text.str()).value;
}

}  // namespace kmk_standin
