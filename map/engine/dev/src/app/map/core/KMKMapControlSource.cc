/*
 * Keeps one process-wide source behind a mutex; installed() returns a shared copy, so a source in
 * use stays alive even when install replaces it meanwhile.
 */
#include "map/engine/dev/src/app/map/core/KMKMapControlSource.h"

#include <mutex>

namespace {
std::mutex& SourceMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
std::shared_ptr<KMKMapControlSource>& Source() {
  static auto* s = new std::shared_ptr<KMKMapControlSource>();
  return *s;
}
}  // namespace

void KMKMapControlSource::install(std::shared_ptr<KMKMapControlSource> source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  Source() = std::move(source);
}

std::shared_ptr<KMKMapControlSource> KMKMapControlSource::installed() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return Source();
}
