// The kit overlays drawn over the map every frame: the scale bar and the
// compass, on their common base.
#pragma once

#include <memory>
#include <string>

#include "map/engine/dev/src/app/map/geom/VMapStatus.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

class BaseOverlay;
class TapDetectingView;
namespace _kestu_framework {
class IVMapbaseInterface;
}

// What the overlays ask of the map view they belong to.
class KitOverlayMapView {
 public:
  virtual ~KitOverlayMapView() = default;
  virtual void addOverLay(const std::shared_ptr<BaseOverlay>& overlay) = 0;
  virtual void removeOverLay(const std::shared_ptr<BaseOverlay>& overlay) = 0;
  virtual _kestu_framework::CMapStatus getMapStatus() = 0;
  // The map control; null when none.
  virtual _kestu_framework::IVMapbaseInterface* getCMapControl() = 0;
  virtual std::shared_ptr<TapDetectingView> tapDectectView() = 0;
  // Upright and flat.
  virtual void setMapTo2D() = 0;
};

// Receiver of an overlay's optional calls.
class BaseOverlayDelegate {
 public:
  virtual ~BaseOverlayDelegate() = default;
  virtual void updateScale() {}
  // False when not answered: the compass then sets the map upright itself.
  virtual bool onClickCompass() { return false; }
};

class BaseOverlay {
 public:
  explicit BaseOverlay(std::weak_ptr<KitOverlayMapView> mapView) : mapView_(std::move(mapView)) {}
  virtual ~BaseOverlay() = default;
  void setFocus(int32_t index) { focusIndex_ = index; }
  int32_t getFocus() const { return focusIndex_; }
  int32_t focusIndex() const { return focusIndex_; }
  virtual void draw() {}
  virtual void updateLayer() {}
  bool isShow() const { return show_; }
  void show(bool on) { show_ = on; }
  std::weak_ptr<BaseOverlayDelegate> delegate;
  std::shared_ptr<KitOverlayMapView> mapView() const { return mapView_.lock(); }

 private:
  int32_t focusIndex_ = 0;
  bool show_ = false;
  std::weak_ptr<KitOverlayMapView> mapView_;
};

class MapScaleOverlay : public BaseOverlay {
 public:
  using BaseOverlay::BaseOverlay;
  void draw() override;
};

// The scale bar: a round distance for the current level and a bar of that
// length.
class BaseMapScaleView : public platform::ui::View, public BaseOverlayDelegate {
 public:
  // Create with `create`: the overlay needs the view's shared pointer.
  static std::shared_ptr<BaseMapScaleView> initWithFrame_andMapView(const platform::ui::Rect& frame,
                                                                    const std::shared_ptr<KitOverlayMapView>& map);
  explicit BaseMapScaleView(const platform::ui::Rect& frame) : View(frame) {}
  ~BaseMapScaleView() override;

  void setMapScaleShow(bool on);
  void updateScale() override;
  // Metres per screen unit near the map's origin; false without a control.
  virtual bool GetScaleData(double* metresPerUnit);
  static int getScaleDistance(int index);
  static std::string getScaleText(int index);
  void setFrame(const platform::ui::Rect& frame);
  void drawRect(const platform::ui::Rect& rect) override;

  const std::string& scaleText() const { return scaleText_; }
  const platform::ui::Rect& scaleFrame() const { return scaleFrame_; }
  const std::shared_ptr<MapScaleOverlay>& overlay() const { return scaleLay_; }
  std::weak_ptr<KitOverlayMapView> matchInternalMap;

 private:
  std::shared_ptr<MapScaleOverlay> scaleLay_;
  std::string scaleText_;
  platform::ui::Rect scaleFrame_;
  double fMapLevel_ = 0;
};

class CompassView;

class CompassOverlay : public BaseOverlay, public std::enable_shared_from_this<CompassOverlay> {
 public:
  static std::shared_ptr<CompassOverlay> initWithMapView(const std::shared_ptr<KitOverlayMapView>& map);
  using BaseOverlay::BaseOverlay;
  ~CompassOverlay() override;
  void showCompassView(bool on);
  void setCompassPosition(platform::ui::Point p);
  platform::ui::Point getCompassPosition() const;
  void draw() override;
  const std::shared_ptr<CompassView>& compassView() const { return compass_; }

 private:
  std::shared_ptr<CompassView> compass_;
};

// The compass: shown while the map is rotated or tilted, turning with it.
class CompassView : public platform::ui::View {
 public:
  CompassView() = default;
  void init(const std::shared_ptr<TapDetectingView>& host, std::weak_ptr<KitOverlayMapView> map,
            std::weak_ptr<CompassOverlay> overlay);
  void update();
  void hideCompassAnimation();
  void onClickCompass();
  void touchesBegan_withEvent(const platform::ui::TouchSet& touches, const platform::ui::Event& event) override;
  const std::shared_ptr<platform::ui::ImageView>& needle() const { return compassView_; }
  const std::shared_ptr<platform::ui::ImageView>& dial() const { return compassBackGroundView_; }

 private:
  std::shared_ptr<platform::ui::ImageView> compassView_, compassBackGroundView_;
  std::shared_ptr<TapDetectingView> tapDetectingView_;
  std::weak_ptr<CompassOverlay> compassLay_;
  std::weak_ptr<KitOverlayMapView> matchInternalMap_;
};
