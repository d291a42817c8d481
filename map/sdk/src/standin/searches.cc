// The geocoding and nearby searches answered from the stand-in fixture, one
// run-loop turn after the request.
#include <cmath>
#include <set>

#include "map/sdk/src/KMKGeoCodeSearch.h"
#include "map/sdk/src/KMKPoiSearch.h"
#include "map/sdk/src/standin/search_fixture.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"

using platform::foundation::Value;

namespace {

constexpr int kNotFound = 100;  // no address for the point
constexpr double kTolerance = 0.001;

// Compares each axis by itself, limits included, so the match is a small square in degrees around
// the entry.
bool near(const Value& entry, const KMKCoordinate& p) {
  return std::fabs(entry["lat"].doubleValue() - p.latitude) <= kTolerance &&
         std::fabs(entry["lng"].doubleValue() - p.longitude) <= kTolerance;
}

// Searches waiting for their answer: kept alive until it is delivered.
std::set<std::shared_ptr<void>>& pending() {
  // The void pointers let one set hold both kinds of search. A search with two open requests has a
  // single entry, which the first answer removes; the second closure still holds its own
  // reference.
  static std::set<std::shared_ptr<void>> searches;
  return searches;
}

}  // namespace

bool KMKGeoCodeSearch::reverseGeoCode(const std::shared_ptr<KMKReverseGeoCodeOption>& option) {
  if (!option) return false;
  // Taken now, so changing the option after the call does not alter the request.
  const KMKCoordinate point = option->reverseGeoPoint;
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) return false;
  // Needs the search to be owned by a shared_ptr already; on a stack object this throws.
  std::shared_ptr<KMKGeoCodeSearch> self = shared_from_this();
  if (delegate_) pending().insert(self);
  platform::foundation::RunLoop::main().post([self, point] {
    // Removed before the delegate is called: the delegate may start another request on this
    // search, and erasing afterwards would take out that new entry.
    pending().erase(self);
    // Read at delivery time, so a delegate replaced or cleared since the request is respected.
    auto delegate = self->delegate_;
    if (!delegate) return;
    KMKReverseGeoCodeResult result;
    int code = kNotFound;
    const Value fixture = kmk_standin::searchFixture();
    for (const Value& e : fixture["reverse"]) {
      if (!near(e, point)) continue;
      result.address = e["address"].stringValue();
      result.addressDetail.province = e["province"].stringValue();
      result.addressDetail.city = e["city"].stringValue();
      result.addressDetail.district = e["district"].stringValue();
      result.addressDetail.streetName = e["streetName"].stringValue();
      result.addressDetail.streetNumber = e["streetNumber"].stringValue();
      // The requested point is returned, not the slightly different position of the matching
      // entry.
      result.location = point;
      code = 0;
      break;
    }
    // Called without a match too, then with an empty result and kNotFound.
    delegate->onGetReverseGeoCodeResult_result_errorCode(*self, result, code);
  });
  return true;
}

bool KMKPoiSearch::poiSearchNearBy(const std::shared_ptr<KMKNearbySearchOption>& option) {
  // A refused request returns false and never reaches the delegate. The keyword limit counts
  // UTF-16 units, so a character outside the basic plane counts as two; an empty keyword passes.
  if (!option || !option->keyword || platform::foundation::text::utf16Length(*option->keyword) > 99 ||
      option->radius < 1 || option->pageIndex < 0)
    return false;
  std::shared_ptr<KMKPoiSearch> self = shared_from_this();
  KMKNearbySearchOption copy = *option;
  pending().insert(self);
  platform::foundation::RunLoop::main().post([self, copy] {
    pending().erase(self);
    auto delegate = self->delegate_;
    if (!delegate) return;
    KMKPoiResult result;
    const Value fixture = kmk_standin::searchFixture();
    for (const Value& e : fixture["nearby"]) {
      if (!near(e, copy.location) || e["keyword"].stringValue() != *copy.keyword) continue;
      const auto& places = e["places"];
      // Widened before multiplying, so a large page index does not overflow an int. With pageIndex
      // 2 and pageCapacity 10 the loop takes places 20 to 29; if the entry has 25 places, it stops
      // after 24 and delivers five.
      const int64_t first = int64_t(copy.pageIndex) * copy.pageCapacity;
      for (int64_t i = first; i < int64_t(places.count()) && i < first + copy.pageCapacity; ++i) {
        auto info = std::make_shared<KMKPoiInfo>();
        info->name = places[size_t(i)]["name"].stringValue();
        info->address = places[size_t(i)]["address"].stringValue();
        info->pt = {places[size_t(i)]["lat"].doubleValue(), places[size_t(i)]["lng"].doubleValue()};
        result.poiInfoList.push_back(std::move(info));
      }
      // Only the first entry that matches both point and keyword is paged; later ones are not
      // merged in.
      break;
    }
    // An empty page counts as a failure, so asking for a page past the last one gives
    // kSearchFailed as well.
    delegate->onGetPoiResult_result_errorCode(*self, result, result.poiInfoList.empty() ? KMKPoiSearch::kSearchFailed : 0);
  });
  return true;
}
