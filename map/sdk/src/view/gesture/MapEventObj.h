// What a single tap on the map hit: its elements, and the traffic event or
// street-scape element among them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/sdk/src/KMKMapElements.h"
#include "map/sdk/src/view/gesture/MapGesture.h"

class MapEventObj {
 public:
  // Null when the records are empty. Reads from the first record on while
  // each record read has type 4 (further elements follow); the first record
  // of another type ends the chain.
  static std::shared_ptr<MapEventObj> FromAttributes(const PaoPaoAttributes& records);

  const std::vector<std::shared_ptr<KMGeoElement>>& dataset() const { return dataset_; }
  const std::shared_ptr<KMItsEvent>& itsEvent() const { return itsEvent_; }
  const std::shared_ptr<KMStreetScapeEvent>& streetScapeEvent() const { return streetScapeEvent_; }
  // Type of the last record read (17 a map mark, 20 street scape, 22 traffic event).
  int32_t nodeKind() const { return nodeKind_; }

 private:
  std::vector<std::shared_ptr<KMGeoElement>> dataset_;
  std::shared_ptr<KMItsEvent> itsEvent_;
  std::shared_ptr<KMStreetScapeEvent> streetScapeEvent_;
  int32_t nodeKind_ = 0;
};
