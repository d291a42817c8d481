#include <gtest/gtest.h>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/IphoneGPSMan.h"
#include "map/engine/dev/src/app/map/core/LocationEngine.h"
#include "tests/map/engine/app/map/core/location_fixture.h"

namespace {

namespace loc = platform::location;
using _kestu_framework::CLocationEngine;
using _kestu_framework::IVLocationInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

class LocationComponentTest : public fqtest::DeviceLocation {
 protected:
  void SetUp() override {
    DeviceLocation::SetUp();
    _kestu_vi::CVComRegistry::Init();
  }
  void TearDown() override {
    while (users_-- > 0) LocationComponentRelease(&state_);
    EXPECT_FALSE(LocationComponentExists());
    DeviceLocation::TearDown();
  }
  void Init() {
    LocationComponentInit(&state_);
    ++users_;
  }
  CVBundle Data() {
    CVBundle b;
    EXPECT_EQ(1, LocationComponentGetData(&state_, b));
    return b;
  }
  // The qx09 position of the fixed point, as the engine converts it.
  static KMPoint Qx09OfFix() {
    KMPoint gcj, q;
    EXPECT_TRUE(WgsToGcjDegrees(static_cast<float>(kLon), static_cast<float>(kLat), &gcj));
    GcjToQx09(gcj, &q);
    return q;
  }
  // A component of the registry's own, started with a location type.
  IVLocationInterface* Direct(int locType) {
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_LOCATION_INSTANCE),
                                                _kestu_framework::CreateLocationInstance);
    void* p = nullptr;
    EXPECT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_LOCATION_INSTANCE),
                                                           CVString(KESTU_LOCATION_CONTROL), &p));
    auto* c = static_cast<IVLocationInterface*>(p);
    CVBundle config;
    config.SetInt(CVString("nServiceMode"), 2);
    config.SetInt(CVString("nScanSpan"), 1000);
    config.SetInt(CVString("nLocType"), locType);
    config.SetInt(CVString("nLocAccessype"), 2);
    c->Start(config);
    return c;
  }
  int state_ = 0;
  int users_ = 0;
};

TEST_F(LocationComponentTest, FixAnnouncedOncePerScanSpan) {
  Init();
  ASSERT_TRUE(LocationComponentExists());
  ASSERT_EQ(1, LocationComponentStart(&state_));
  EXPECT_EQ(2, state_);
  Advance(500);  // the bridge starts and the device reports; no tick yet
  EXPECT_EQ(0, Posted(KMKNotificationLocationUpdate));
  Advance(500);
  EXPECT_EQ(1, Posted(KMKNotificationLocationUpdate));
  Advance(3000);
  EXPECT_EQ(4, Posted(KMKNotificationLocationUpdate));
  CVBundle b = Data();
  EXPECT_EQ(4, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(3, b.GetInt(CVString("Signalstate")));
  EXPECT_EQ(30, b.GetInt(CVString("Radius")));
  EXPECT_FLOAT_EQ(12.0f, b.GetFloat(CVString("Direction")));
  EXPECT_FLOAT_EQ(1.5f, b.GetFloat(CVString("Veloctiy")));
  EXPECT_EQ(0, b.GetInt(CVString("Satllitenum")));
  EXPECT_NEAR(clock_->epochSeconds(), b.GetDouble(CVString("TimeInterval")), 5);
  const KMPoint geo = MercatorToGeo(KMPoint{b.GetDouble(CVString("Locationptx")), b.GetDouble(CVString("Locationpty"))});
  const KMPoint q = Qx09OfFix();
  EXPECT_NEAR(q.x, geo.x, 1e-4);  // the shift's own drift stays below ten metres
  EXPECT_NEAR(q.y, geo.y, 1e-4);
  EXPECT_GT(std::abs(geo.x - kLon) + std::abs(geo.y - kLat), 1e-3);  // shifted from WGS-84

  // Access denied: from the next tick on no fix; type 2 answers the
  // last-known record.
  const double x = b.GetDouble(CVString("Locationptx"));
  loc::LocationSimulator::setAuthorizationStatus(loc::AuthorizationStatus::Denied);
  Advance(100);
  EXPECT_EQ(1, Posted(KMKLocationErrorNotification));
  const int before = Posted(KMKNotificationLocationUpdate);
  Advance(2000);
  EXPECT_EQ(before, Posted(KMKNotificationLocationUpdate));
  b = Data();
  EXPECT_EQ(0, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(3, b.GetInt(CVString("Signalstate")));
  EXPECT_EQ(0, b.GetInt(CVString("Radius")));
  EXPECT_NEAR(x, b.GetDouble(CVString("Locationptx")), 20);
}

TEST_F(LocationComponentTest, StartsAndStopsAreCounted) {
  EXPECT_EQ(0, LocationComponentStart(&state_));  // no component yet
  Init();
  Init();  // a second service: the same component
  ASSERT_EQ(1, LocationComponentStart(&state_));
  ASSERT_EQ(1, LocationComponentStart(&state_));
  EXPECT_EQ(1, LocationComponentStop(&state_));
  EXPECT_EQ(2, LocationComponentServiceState());
  Advance(1000);
  EXPECT_EQ(1, Posted(KMKNotificationLocationUpdate));
  EXPECT_EQ(1, LocationComponentStop(&state_));
  EXPECT_EQ(1, LocationComponentServiceState());
  EXPECT_EQ(1, state_);
  EXPECT_EQ(1, LocationComponentStop(&state_));  // no matching start
  EXPECT_EQ(1, LocationComponentServiceState());
  Advance(2000);  // the timer runs on without reporting
  EXPECT_EQ(1, Posted(KMKNotificationLocationUpdate));
  CVBundle b = Data();
  EXPECT_EQ(1, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(2, b.GetInt(CVString("Signalstate")));
  LocationComponentRelease(&state_);
  --users_;
  EXPECT_TRUE(LocationComponentExists());  // one user left
}

TEST_F(LocationComponentTest, EachTypeWithAndWithoutAFix) {
  // The device's first fix is coarse.
  platform::device::DeviceProfile::update(
      [](platform::device::DeviceProfile& d) { d.positionSource.horizontalAccuracy = 2500; });
  // Type 4 before any fix: the empty device-fix record.
  IVLocationInterface* c = Direct(4);
  CVBundle b;
  c->GetLocation(b);
  EXPECT_EQ(0, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(2, b.GetInt(CVString("Signalstate")));
  // A fix of 2500 m is answered as it is while it lasts.
  Advance(200);
  c->GetLocation(b);
  EXPECT_EQ(4, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(3, b.GetInt(CVString("Signalstate")));
  EXPECT_EQ(2500, b.GetInt(CVString("Radius")));
  // Lost under type 4: the same record, the radius capped.
  loc::LocationSimulator::setAuthorizationStatus(loc::AuthorizationStatus::Denied);
  Advance(100);
  c->GetLocation(b);
  EXPECT_EQ(4, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(2, b.GetInt(CVString("Signalstate")));
  EXPECT_EQ(2000, b.GetInt(CVString("Radius")));
  // Type 7 leaves the type; type 1 answers no service; type 3 the
  // last-known record (nothing reported while the timer ran under 4).
  CVBundle config;
  config.SetInt(CVString("nScanSpan"), 1000);
  config.SetInt(CVString("nLocType"), 7);
  c->Start(config);
  EXPECT_EQ(4, static_cast<CLocationEngine*>(c)->feeder().type());
  EXPECT_EQ(7, static_cast<CLocationEngine*>(c)->locType());
  config.SetInt(CVString("nLocType"), 1);
  c->Start(config);
  c->GetLocation(b);
  EXPECT_EQ(1, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(2, b.GetInt(CVString("Signalstate")));
  config.SetInt(CVString("nLocType"), 3);
  c->Start(config);
  c->GetLocation(b);
  EXPECT_EQ(0, b.GetInt(CVString("Locationtype")));
  EXPECT_EQ(0, b.GetInt(CVString("Signalstate")));
  EXPECT_EQ(0, c->Release());
}

TEST_F(LocationComponentTest, OneInstanceAndPointConversions) {
  IVLocationInterface* a = Direct(1);
  IVLocationInterface* b = Direct(1);
  EXPECT_EQ(a, b);
  void* other = nullptr;
  EXPECT_EQ(0x80004001u, a->QueryInterface(CVString("kestu_base_other_control"), &other));
  EXPECT_EQ(0, a->SetLocationCallback(nullptr));
  CVBundle gcj, qx;
  a->GetXY(gcj, CVString("gcj02"), 116.4f, 39.9f);
  KMPoint q;
  GcjToQx09(KMPoint{116.4f, 39.9f}, &q);
  a->GetXY(qx, CVString("qx09ll"), static_cast<float>(q.x), static_cast<float>(q.y));
  EXPECT_NEAR(gcj.GetDouble(CVString("x")), qx.GetDouble(CVString("x")), 2.0);  // float inputs
  EXPECT_NEAR(gcj.GetDouble(CVString("y")), qx.GetDouble(CVString("y")), 2.0);
  CVBundle plain;
  a->GetXY(plain, CVString(""), static_cast<float>(q.x), static_cast<float>(q.y));
  EXPECT_DOUBLE_EQ(qx.GetDouble(CVString("x")), plain.GetDouble(CVString("x")));
  EXPECT_EQ(1, b->Release());
  EXPECT_EQ(0, a->Release());
  // Gone: the next creation makes a fresh one.
  IVLocationInterface* c = Direct(1);
  EXPECT_EQ(0, c->Release());
}

}  // namespace
