// The public map view: the engine's map drawn by the map glue view, with
// its camera, gestures and clicks reported to a delegate, annotations with
// their views and callouts, the user's position with its accuracy circle and
// heading, the compass, logo and scale bar. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/sdk/src/KMKAnnotationView.h"
#include "map/sdk/src/KMKLocationService.h"
#include "map/sdk/src/KMKMapStatus.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/geometry/KMKGeometry.h"
#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "map/sdk/src/shape/KMKShape.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/view.h"

namespace _kestu_framework {
class IVMapbaseInterface;
}
class MapView;
class CompassOverlay;
class BaseMapScaleView;
class GroundOverlay;
class LocationView;
class SingleCircleView;
class KMKMapView;
class KMHeatMapOverlay;
class KMKHeatMap;

// A shape at a coordinate of its own.
class KMKPointAnnotation : public KMKShape {
 public:
  KMKCoordinate coordinate() const override { return coordinate_; }
  void setCoordinate(KMKCoordinate c) override { coordinate_ = c; }

 private:
  KMKCoordinate coordinate_{0, 0};
};

// Receiver of the map view's events. Every operation is optional: it is
// sent only when respondsTo answers true for it.
class KMKMapViewDelegate {
 public:
  enum class Callback {
    regionWillChangeAnimated,
    regionDidChangeAnimated,
    viewForAnnotation,
    didAddAnnotationViews,
    didSelectAnnotationView,
    didDeselectAnnotationView,
    annotationView_didChangeDragState_fromOldState,
    annotationViewForBubble,
    onClickedMapPoi,
    onClickedMapBlank,
    onDoubleClick,
    onLongClick,
    mapStatusDidChanged,
    viewForOverlay,
    didAddOverlayViews,
  };
  virtual ~KMKMapViewDelegate() = default;
  virtual bool respondsTo(Callback) const { return false; }
  virtual void mapView_regionWillChangeAnimated(KMKMapView*, bool) {}
  virtual void mapView_regionDidChangeAnimated(KMKMapView*, bool) {}
  // Null for the default view.
  virtual std::shared_ptr<KMKAnnotationView> mapView_viewForAnnotation(KMKMapView*, const std::shared_ptr<KMKShape>&) {
    return nullptr;
  }
  virtual void mapView_didAddAnnotationViews(KMKMapView*, const std::vector<std::shared_ptr<KMKAnnotationView>>&) {}
  virtual void mapView_didSelectAnnotationView(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&) {}
  virtual void mapView_didDeselectAnnotationView(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&) {}
  virtual void mapView_annotationView_didChangeDragState_fromOldState(KMKMapView*,
                                                                      const std::shared_ptr<KMKAnnotationView>&,
                                                                      uint64_t, uint64_t) {}
  virtual void mapView_annotationViewForBubble(KMKMapView*, const std::shared_ptr<KMKAnnotationView>&) {}
  virtual void mapView_onClickedMapPoi(KMKMapView*, const KMKMapPoi&) {}
  virtual void mapView_onClickedMapBlank(KMKMapView*, KMKCoordinate) {}
  virtual void mapview_onDoubleClick(KMKMapView*, KMKCoordinate) {}
  virtual void mapview_onLongClick(KMKMapView*, KMKCoordinate) {}
  virtual void mapStatusDidChanged(KMKMapView*) {}
  // Null leaves the overlay without a view until the next frame.
  virtual std::shared_ptr<KMKOverlayView> mapView_viewForOverlay(KMKMapView*, const std::shared_ptr<KMKOverlay>&) {
    return nullptr;
  }
  // The views made in one frame; the list is the map view's own.
  virtual void mapView_didAddOverlayViews(KMKMapView*, const std::vector<std::shared_ptr<KMKOverlayView>>&) {}
};

enum KMKUserTrackingMode : int { KMKUserTrackingModeNone = 0, KMKUserTrackingModeFollow = 1, KMKUserTrackingModeFollowWithHeading = 2 };

enum KMKMapType : uint64_t {
  KMKMapTypeStandard = 1,
  KMKMapTypeTrafficOn = 2,
  KMKMapTypeSatellite = 4,
  KMKMapTypeTrafficAndSatellite = 8,
};

struct KMKEdgeInsets {
  double top = 0, left = 0, bottom = 0, right = 0;
};

class KMKMapView : public platform::ui::View,
                   public KMKActionPaopaoViewDelegate,
                   public KMKBaseView,
                   public platform::foundation::Archivable {
 public:
  static constexpr float kMinZoomLevel = 3.0f;
  static constexpr float kMaxZoomLevel = 19.0f;

  // An empty frame gives a 2 x 2 view.
  explicit KMKMapView(const platform::ui::Rect& frame);
  ~KMKMapView() override;

  // Archives keep the visible map rect (its four doubles x, y, width,
  // height as 32 bytes) under "MapRect" and the map type under "MapType".
  // A view made from an archive (initWithCoder) is set up afresh at the
  // smallest size; it reads neither key back.
  std::string archiveClassName() const override { return "KMKMapView"; }
  platform::foundation::Value encodeWithCoder() const override;
  static std::shared_ptr<KMKMapView> initWithCoder(const platform::foundation::Value& fields);

  // Held weakly.
  void setDelegate(const std::shared_ptr<KMKMapViewDelegate>& delegate) { delegate_ = delegate; }
  std::shared_ptr<KMKMapViewDelegate> delegate() const { return delegate_.lock(); }

  // ---- the view ----
  void setFrame(const platform::ui::Rect& frame);
  void didMoveToWindow() override;
  // To be called by the hosting screen as it appears and disappears.
  void viewWillAppear();
  void viewWillDisappear();
  void setMapType(uint64_t type);
  uint64_t mapType() const { return mapType_; }
  void setShowMapScaleBar(bool on);
  bool showMapScaleBar() const;
  void setMapScaleBarPosition(platform::ui::Point p);
  platform::ui::Point mapScaleBarPosition() const;
  // Without a compass (before the first appearance) nothing and (0, 0).
  void setCompassPosition(platform::ui::Point p);
  platform::ui::Point compassPosition() const;
  // The kit's logo at the bottom left corner (empty without its picture).
  const std::shared_ptr<platform::ui::ImageView>& logoView() const { return logoView_; }
  // The drawn map with the annotation views on top, at the screen's scale.
  platform::ui::ImagePtr takeSnapshot();
  // Lays out the annotation views at once.
  void updateMap();
  void onDrawFrame();
  KMMapStatus getIntenalMapStatus() const override;
  const std::shared_ptr<MapView>& glueView() const { return m_mapView; }

  // ---- camera ----
  std::shared_ptr<KMKMapStatus> getMapStatus() const;
  void setMapStatus(const std::shared_ptr<KMKMapStatus>& st) { setMapStatus_withAnimation_withAnimationTime(st, false, 300); }
  void setMapStatus_withAnimation(const std::shared_ptr<KMKMapStatus>& st, bool animate) {
    setMapStatus_withAnimation_withAnimationTime(st, animate, 300);
  }
  // Fields left unset keep the map's values; rotation is normalised into
  // [0, 360) and written back, overlook limited to [-45, 0], the level to
  // the zoom limits.
  void setMapStatus_withAnimation_withAnimationTime(const std::shared_ptr<KMKMapStatus>& st, bool animate, int32_t ms);
  float zoomLevel() const;
  // Within the zoom limits; animated.
  void setZoomLevel(float level);
  float minZoomLevel() const { return minZoomLevel_; }
  float maxZoomLevel() const { return maxZoomLevel_; }
  // The limits only narrow.
  void setMinZoomLevel(float level);
  void setMaxZoomLevel(float level);
  bool zoomIn();
  bool zoomOut();
  int32_t rotation() const;
  void setRotation(int32_t degrees);
  int32_t overlooking() const;
  // Ignored outside [-45, 0].
  void setOverlooking(int32_t degrees);
  KMKCoordinate centerCoordinate() const;
  void setCenterCoordinate(KMKCoordinate c) { setCenterCoordinate_animated(c, false); }
  void setCenterCoordinate_animated(KMKCoordinate c, bool animate);
  void setChangeWithTouchPointCenterEnabled(bool on);
  bool isChangeWithTouchPointCenterEnabled() const { return changeWithTouchPointCenter_; }
  void setMapCenterToScreenPt(platform::ui::Point p);
  KMKCoordinateRegion region() const;
  void setRegion(const KMKCoordinateRegion& r) { setRegion_animated(r, false); }
  void setRegion_animated(const KMKCoordinateRegion& r, bool animate);
  KMKCoordinateRegion regionThatFits(const KMKCoordinateRegion& r) const;
  KMKMapRect visibleMapRect() const;
  void setVisibleMapRect(const KMKMapRect& m) { setVisibleMapRect_animated(m, false); }
  void setVisibleMapRect_animated(const KMKMapRect& m, bool animate);
  void setVisibleMapRect_edgePadding_animated(const KMKMapRect& m, KMKEdgeInsets insets, bool animate);
  KMKMapRect mapRectThatFits(const KMKMapRect& m) const { return mapRectThatFits_edgePadding(m, {}); }
  // The rect the view shows at the whole zoom that fits m within the
  // padded frame, around m's centre.
  KMKMapRect mapRectThatFits_edgePadding(const KMKMapRect& m, KMKEdgeInsets insets) const;
  KMKCoordinate convertPoint_toCoordinateFromView(platform::ui::Point p, const platform::ui::View* v) const override;
  platform::ui::Point convertCoordinate_toPointToView(KMKCoordinate c, const platform::ui::View* v) const override;
  KMKMapRect convertRect_toMapRectFromView(const platform::ui::Rect& r, const platform::ui::View* v) const override;
  platform::ui::Rect convertMapRect_toRectToView(const KMKMapRect& m, const platform::ui::View* v) const override;
  KMKCoordinateRegion convertRect_toRegionFromView(const platform::ui::Rect& r, const platform::ui::View* v) const;
  platform::ui::Rect convertRegion_toRectToView(const KMKCoordinateRegion& g, const platform::ui::View* v) const;
  // The view point of a coordinate.
  platform::ui::Point convertCoordinate(KMKCoordinate c) const { return convertCoordinate_toPointToView(c, this); }

  // ---- events ----
  void delegateRegionWillChangeAnimated(bool animate);
  void delegateRegionDidChangeAnimated(bool animate);
  void setZoomEnabled(bool on);
  bool isZoomEnabled() const { return zoomEnabled_; }
  void setZoomEnabledWithTap(bool on);
  bool isZoomEnabledWithTap() const { return zoomEnabledWithTap_; }
  void setOverlookEnabled(bool on);
  bool isOverlookEnabled() const { return overlookEnabled_; }
  void setRotateEnabled(bool on);
  bool isRotateEnabled() const { return rotateEnabled_; }
  void setScrollEnabled(bool on);
  bool isScrollEnabled() const { return moveEnabled_; }
  // A change of the shown region was announced and has not ended.
  bool isMoving() const { return isMove_; }

  // ---- annotations ----
  const std::vector<std::shared_ptr<KMKShape>>& annotations() const { return annotations_; }
  void addAnnotation(const std::shared_ptr<KMKShape>& a);
  // The views come with the next drawn frame.
  void addAnnotations(const std::vector<std::shared_ptr<KMKShape>>& list);
  template <class T>
  void addAnnotations(const std::vector<std::shared_ptr<T>>& list) {
    addAnnotations(std::vector<std::shared_ptr<KMKShape>>(list.begin(), list.end()));
  }
  void removeAnnotation(const std::shared_ptr<KMKShape>& a);
  void removeAnnotations(const std::vector<std::shared_ptr<KMKShape>>& list);
  std::shared_ptr<KMKAnnotationView> viewForAnnotation(const std::shared_ptr<KMKShape>& a) const;
  std::shared_ptr<KMKAnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& id);
  void selectAnnotation_animated(const std::shared_ptr<KMKShape>& a, bool animate);
  void deselectAnnotation_animated(const std::shared_ptr<KMKShape>& a, bool animate);
  bool isSelectedAnnotationViewFront() const { return selectedFront_; }
  void setIsSelectedAnnotationViewFront(bool on) { selectedFront_ = on; }
  bool isPaoPaoViewShow() const { return paopaoShown_; }
  void selectAnnotationView_needClear_needNotify(const std::shared_ptr<KMKAnnotationView>& v, bool clear, bool notify);
  void deselectAnnotationView(const std::shared_ptr<KMKAnnotationView>& v);
  // Deselects the first selected view and answers it.
  std::shared_ptr<KMKAnnotationView> clearPaopao();
  void updateAnnotationCoordinate(const std::shared_ptr<KMKAnnotationView>& v);
  void onMoreButtonClicked() override;
  // The reuse identifier of an annotation's default view.
  static std::string AnnotationKey(const KMKShape* a);

  // ---- the user's position ----
  void setShowsUserLocation(bool on);
  bool showsUserLocation() const { return showsUserLocation_; }
  void setUserTrackingMode(int mode);
  int userTrackingMode() const { return trackingMode_; }
  // Copies the record into the user position; follow modes centre the map
  // on it and turn the map or the image with the heading.
  void updateLocationData(const KMKUserLocation& userLocation);
  const KMKUserLocation& userLocation() const { return user_; }
  bool hasUserLocation() const { return userShape_ != nullptr; }
  void updateLocationViewWithParam(const std::optional<KMKLocationViewDisplayParam>& param);
  void updateLocationImageWithImg_forMode(const std::string& name, int mode);
  bool isUserLocationVisible() const;
  void onClickCompass();
  void moveToCancelCompass();
  const std::shared_ptr<LocationView>& locationView() const { return locationView_; }
  const std::shared_ptr<SingleCircleView>& accuracyCircle() const { return circleView_; }
  const std::shared_ptr<platform::ui::ImageView>& headingView() const { return cellphone_; }
  float locationTrueAngle() const { return locationTrueAngle_; }

  // ---- overlays (drawing order, bottom first) ----
  const std::vector<std::shared_ptr<KMKOverlay>>& overlays() const { return overlays_; }
  void addOverlay(const std::shared_ptr<KMKOverlay>& o);
  void addOverlays(const std::vector<std::shared_ptr<KMKOverlay>>& list);
  // Every occurrence, and the overlay's view; the list may be overlays().
  void removeOverlay(const std::shared_ptr<KMKOverlay>& o);
  void removeOverlays(std::vector<std::shared_ptr<KMKOverlay>> list);
  // Beyond the end appends.
  void insertOverlay_atIndex(const std::shared_ptr<KMKOverlay>& o, uint64_t index);
  // A sibling not in the list inserts nothing; drawing wakes either way.
  void insertOverlay_aboveOverlay(const std::shared_ptr<KMKOverlay>& o, const std::shared_ptr<KMKOverlay>& sibling);
  void insertOverlay_belowOverlay(const std::shared_ptr<KMKOverlay>& o, const std::shared_ptr<KMKOverlay>& sibling);
  void exchangeOverlayAtIndex_withOverlayAtIndex(uint64_t i, uint64_t j);
  // The view of an overlay in sight at the last frame, or null.
  std::shared_ptr<KMKOverlayView> viewForOverlay(const std::shared_ptr<KMKOverlay>& o) const;
  // Per frame: views asked for overlays coming into sight, dropped for
  // those that left it, GL views rendered into the frame, others laid out.
  void checkOverlayViews();
  void setOverlayViewFrame_withMapRect(const std::shared_ptr<KMKOverlayView>& v, const KMKMapRect& m);
  // The engine's id of a ground overlay's image while it is there, else 0.
  int32_t groundIdForOverlay(const KMKOverlay* o) const;
  // The heat map: input checked (refused nodes leave `h`'s own list) and
  // handed to the tile service.
  void addHeatMap(const std::shared_ptr<KMKHeatMap>& h);
  void removeHeatMap();
  bool checkInputValid(const std::shared_ptr<KMKHeatMap>& h);
  const std::shared_ptr<KMHeatMapOverlay>& heatMapOverlay() const { return heatMapOverlay_; }

 private:
  class Glue;
  friend class Glue;
  void initSubView();
  void initMapView();
  void uninitMapView();
  bool adjustMapWindowWithFrame(const platform::ui::Rect& frame);
  void registerNotification();
  void unRegisterNotification();
  platform::ui::ImagePtr KitImage(const std::string& name) const;
  _kestu_framework::IVMapbaseInterface* Control() const;
  KMMapStatus Status() const;
  // Applies the status with the level of the zoom limits, animated.
  void ApplyLevel(float level);

  // Annotations.
  bool isAnnotationViewInScreen_center(const KMKShape& a, platform::ui::Point* p) const;
  void setAnnotationViewFrame_center(const std::shared_ptr<KMKAnnotationView>& v, platform::ui::Point p);
  std::shared_ptr<KMKAnnotationView> MakeView(const std::shared_ptr<KMKShape>& a);
  void checkAnnotationViews();
  void removeAnnotationView(const std::shared_ptr<KMKShape>& a);
  void DropPin(const std::shared_ptr<KMKAnnotationView>& v);
  void KeepDrawing();
  void OnSelectNotification(const platform::foundation::Notification& n);
  void OnCoordinateNotification(const platform::foundation::Notification& n);
  // The annotation view posted, when it sits on this map.
  std::shared_ptr<KMKAnnotationView> PostedView(const platform::foundation::Notification& n) const;

  // The user's position.
  void onUpdateMap();
  void onUpdateLocationHeading();
  // `still`: a new position placed on a map that stays as it is; the
  // user's views move only when they would move by a point or more.
  void updateLocationPosition(bool keepOrder, bool still = false);
  void updateCenterImgRotate(float radians);
  void updateLocationImageWithMode(int mode);
  void LoadHeadingImages();
  void playCompassAnimation();
  void stopCompassAnimation();
  void enterToCompass();
  void returnTo2D();
  void HideUserViews(bool hidden);

  // Overlays.
  void initOverlays();
  void uninitOverlays();
  void wakeOverlays();
  void removeOverlayView(const KMKOverlay* o);
  void addGround(const std::shared_ptr<KMKOverlayView>& v);
  void updateGround(const platform::foundation::Notification& n);
  void removeGround(int32_t id);
  void updateHeatMapLayer(const platform::foundation::Notification& n);
  void onHeatMapNeedClean();

  std::weak_ptr<KMKMapViewDelegate> delegate_;
  std::shared_ptr<Glue> glue_;
  std::shared_ptr<MapView> m_mapView;
  std::shared_ptr<platform::ui::View> tapDectectView_;
  std::shared_ptr<platform::ui::View> viewContainer_;
  std::shared_ptr<GroundOverlay> ground_;
  std::shared_ptr<CompassOverlay> compass_;
  std::shared_ptr<BaseMapScaleView> scaleBar_;
  std::shared_ptr<platform::ui::ImageView> logoView_;
  std::vector<std::shared_ptr<platform::foundation::Observation>> observations_;
  bool notificationsRegistered_ = false;
  platform::ui::Rect viewRect_;
  uint64_t mapType_ = KMKMapTypeStandard;
  uint64_t staticMapType_ = KMKMapTypeStandard;
  KMMapStatus status_;
  // Between a viewWillAppear and the next viewWillDisappear.
  bool appeared_ = false;
  float minZoomLevel_ = kMinZoomLevel;
  float maxZoomLevel_ = kMaxZoomLevel;
  bool zoomEnabled_ = true, zoomEnabledWithTap_ = true, overlookEnabled_ = true, rotateEnabled_ = true,
       moveEnabled_ = true;
  bool changeWithTouchPointCenter_ = false;
  bool centerPtReverted_ = false;
  float centerPixelX_ = KMKMapStatus::kUnset, centerPixelY_ = KMKMapStatus::kUnset;
  bool isMove_ = false;
  bool singleTapOnly_ = false;
  bool compassExists_ = false;

  std::vector<std::shared_ptr<KMKShape>> annotations_;
  // Keyed by the annotation object itself.
  std::map<const KMKShape*, std::shared_ptr<KMKAnnotationView>> annotationViews_;
  std::map<std::string, std::shared_ptr<KMKAnnotationView>> reuseAnnotationViews_;
  bool selectedFront_ = false;
  bool paopaoShown_ = false;

  bool showsUserLocation_ = false;
  int trackingMode_ = KMKUserTrackingModeNone;
  KMKUserLocation user_;
  std::shared_ptr<KMKShape> userShape_;
  std::shared_ptr<LocationView> locationView_;
  std::shared_ptr<SingleCircleView> circleView_;
  std::shared_ptr<platform::ui::ImageView> cellphone_;
  KMKLocationViewDisplayParam displayParam_;
  std::string noneImg_ = "icon_center_point", followImg_ = "lumnavi_icon_location_fixed",
              headingImg1_ = "icon_cellphone", headingImg2_ = "icon_cellphone2";
  float lastAngle_ = 0;
  float lastMapAngle_ = 0;
  float locationTrueAngle_ = 0;
  uint32_t compassStart_ = 0;

  std::vector<std::shared_ptr<KMKOverlay>> overlays_;
  // Changes with every change of the list.
  uint64_t overlaysVersion_ = 0;
  // Keyed by the overlay object itself.
  std::map<const KMKOverlay*, std::shared_ptr<KMKOverlayView>> overlayViews_;
  // Ground overlay -> the id of its image in the engine, one per live image.
  std::map<const KMKOverlay*, int32_t> groundIds_;
  int32_t lastGroundId_ = 0;
  std::shared_ptr<KMHeatMapOverlay> heatMapOverlay_;
};
