// The user's position on the map: its annotation view with the position
// icon, and the accuracy circle that tilts and turns with the map.
#pragma once

#include <memory>

#include "map/sdk/src/KMKAnnotationView.h"

class KMKMapView;

class LocationView : public KMKAnnotationView {
 public:
  LocationView(std::shared_ptr<KMKShape> annotation, std::string reuseIdentifier);
  static std::shared_ptr<LocationView> initWithAnnotation_reuseIdentifier(std::shared_ptr<KMKShape> annotation,
                                                                          std::string reuseIdentifier) {
    return std::make_shared<LocationView>(std::move(annotation), std::move(reuseIdentifier));
  }
  // The icon for the map view's tracking mode: 0 the centre point, 1 the
  // fixed navigation arrow, 2 none; other modes keep the icon.
  void updateLocationImageByMode();
  void touchesEnded_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;

  std::weak_ptr<KMKMapView> mapView;
};

class SingleCircleView : public platform::ui::View {
 public:
  explicit SingleCircleView(const platform::ui::Rect& frame);
  void drawRect(const platform::ui::Rect& rect) override;
  void update3DView_overlook(float rotation, float overlook);
};
