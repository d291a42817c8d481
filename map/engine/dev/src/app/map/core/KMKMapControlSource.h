// How the kit core reaches the map view manager above it: the offline maps
// ask the installed source for the offline map control. The map SDK
// installs its source when the kit starts, before the first offline
// operation, also when no map view exists. Main thread.
#pragma once

#include <memory>

namespace _kestu_framework {
class IVMapbaseInterface;
}

class KMKMapControlSource {
 public:
  virtual ~KMKMapControlSource() = default;
  // The control of the first map view, or the kit's first control (made on
  // demand) when there is no view; null when none can be made. Not owned:
  // valid on the main thread until a view goes.
  virtual _kestu_framework::IVMapbaseInterface* offlineMapControl() = 0;

  // Replaces the installed source (null removes it).
  static void install(std::shared_ptr<KMKMapControlSource> source);
  // The installed source, or null.
  static std::shared_ptr<KMKMapControlSource> installed();
};
