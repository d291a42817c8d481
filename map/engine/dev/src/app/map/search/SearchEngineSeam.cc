#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"

namespace {
KMSearchEngineHooks& SearchHooks() {
  static KMSearchEngineHooks* h = new KMSearchEngineHooks;
  return *h;
}
KMCloudEngineHooks& CloudHooks() {
  static KMCloudEngineHooks* h = new KMCloudEngineHooks;
  return *h;
}
}  // namespace

void KMSearchEngineHooks::Install(KMSearchEngineHooks hooks) { SearchHooks() = std::move(hooks); }
const KMSearchEngineHooks& KMSearchEngineHooks::Installed() { return SearchHooks(); }
void KMCloudEngineHooks::Install(KMCloudEngineHooks hooks) { CloudHooks() = std::move(hooks); }
const KMCloudEngineHooks& KMCloudEngineHooks::Installed() { return CloudHooks(); }
