/*
 * Keeps one process-wide set of cloud engine hooks, which Install replaces whole and Installed
 * returns by reference.
 */
#include "map/engine/dev/src/app/map/search/SearchEngineSeam.h"

namespace {
KMCloudEngineHooks& CloudHooks() {
  static KMCloudEngineHooks* h = new KMCloudEngineHooks;
  return *h;
}
}  // namespace

void KMCloudEngineHooks::Install(KMCloudEngineHooks hooks) { CloudHooks() = std::move(hooks); }
const KMCloudEngineHooks& KMCloudEngineHooks::Installed() { return CloudHooks(); }
