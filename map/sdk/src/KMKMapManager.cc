#include "map/sdk/src/KMKMapManager.h"

namespace {

struct Seat {
  std::function<bool(const std::string&)> start;
  std::function<void()> stop;
};

Seat& seat() {
  static Seat* s = new Seat;
  return *s;
}

}  // namespace

KMKMapManager::KMKMapManager() = default;

bool KMKMapManager::start_generalDelegate(const std::string& key, std::weak_ptr<KMKGeneralDelegate> delegate) {
  if (key.empty()) return false;
  if (seat().start && !seat().start(key)) return false;
  delegate_ = std::move(delegate);
  started_ = true;
  return true;
}

void KMKMapManager::stop() {
  if (!started_) return;
  if (seat().stop) seat().stop();
  started_ = false;
}

void KMKMapManager::setEngineStarter(std::function<bool(const std::string&)> start, std::function<void()> stop) {
  seat().start = std::move(start);
  seat().stop = std::move(stop);
}
