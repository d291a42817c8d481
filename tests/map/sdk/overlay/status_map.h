// A map view answering a fixed status, for drawing overlay views without a
// map control (conversions answer nothing).
#pragma once

#include "map/sdk/src/overlay/KMKOverlayView.h"

namespace fqtest {

class StatusMap : public KMKBaseView {
 public:
  KMMapStatus status;
  KMMapStatus getIntenalMapStatus() const override { return status; }
  KMKLocationCoordinate convertPoint_toCoordinateFromView(platform::ui::Point, const platform::ui::View*) const override {
    return {};
  }
  platform::ui::Point convertCoordinate_toPointToView(KMKLocationCoordinate, const platform::ui::View*) const override {
    return {};
  }
  KMKMapRect convertRect_toMapRectFromView(const platform::ui::Rect&, const platform::ui::View*) const override {
    return {};
  }
  platform::ui::Rect convertMapRect_toRectToView(const KMKMapRect&, const platform::ui::View*) const override {
    return {};
  }
};

}  // namespace fqtest
