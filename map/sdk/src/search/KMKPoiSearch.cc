/*
 * Searches for places by city, by rectangle or around a point, fetches the details of one place,
 * and reports the answers to the delegate. The three list searches pass through accept, which
 * checks the option and then stores the page index and search kind. These fields describe the
 * latest accepted request: deliverList copies the page index into its result, and the failure and
 * city list callbacks consult the kind. A list search may be answered with places or with cities,
 * and both arrive at the same delegate method through reportList.
 */
#include "map/sdk/src/KMKPoiSearch.h"

#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/search/KMSerail.h"
#include "platform/foundation/text.h"

namespace {

constexpr int kListSearch = 1;
constexpr int kDetailSearch = 11;
constexpr int kLevel = 12;

// Length limits count UTF-16 units, not bytes: a common Chinese character is 1 unit but 3 bytes in
// UTF-8, and an emoji outside the basic plane is 2 units but 4 bytes.
size_t Units(const std::string& s) { return platform::foundation::text::utf16Length(s); }

KMPoint MapPoint(const KMKCoordinate& c) { return GeoToMercator(KMPoint{c.longitude, c.latitude}); }

}  // namespace

void KMKPoiSearch::setDelegate(std::shared_ptr<KMKPoiSearchDelegate> delegate) {
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

int KMKPoiSearch::getPageNum_withCount(int total, int count) {
  // A zero count would divide by zero below, so it means one page holding everything, or no page
  // when the total isn't positive.
  if (count == 0) return total > 0 ? 1 : 0;
  // Rounds up: 23 items at 10 a page give 2 full pages plus 1 for the remaining 3, so 3. The
  // 64-bit division also covers INT32_MIN / -1, whose quotient 2147483648 doesn't fit an int and
  // is clamped below.
  const int64_t pages = int64_t(total) / count + (int64_t(total) % count > 0 ? 1 : 0);
  return static_cast<int>(pages > INT32_MAX ? INT32_MAX : pages);
}

// The fields are written only after all checks pass, so a refused option leaves the page and kind
// of an earlier search untouched. Searches without a radius pass 1 to satisfy the radius test, and
// those without a city pass a null city pointer.
bool KMKPoiSearch::accept(const KMKBasePoiSearchOption* option, int radius, const std::optional<std::string>* city) {
  if (!option || !option->keyword || radius < 1 || option->pageIndex < 0) return false;
  // The outer pointer says whether the search has a city at all, the optional whether the caller
  // filled it in. A missing city is accepted.
  if (city && *city && Units(**city) > 16) return false;
  if (Units(*option->keyword) > 99) return false;
  currentPageIndex_ = option->pageIndex;
  searchType_ = kListSearch;
  return true;
}

bool KMKPoiSearch::poiSearchInCity(const std::shared_ptr<KMKCitySearchOption>& option) {
  // The option may still be null here, so its city address is taken only when it exists; accept
  // then refuses the null option.
  if (!accept(option.get(), 1, option ? &option->city : nullptr)) return false;
  // An empty city name is handled like a missing one: the searcher gets 0 and no city instead of
  // -1 and the name.
  const bool inCity = option->city && !option->city->empty();
  Searcher* s = link_.searcher();
  return link_.sent(s && s->forceSearchWithKey(option->keyword, inCity ? -1 : 0,
                                               inCity ? option->city : std::nullopt, option->pageIndex,
                                               option->pageCapacity, nullptr, kLevel, nullptr));
}

bool KMKPoiSearch::poiSearchInbounds(const std::shared_ptr<KMKBoundSearchOption>& option) {
  if (!accept(option.get(), 1, nullptr)) return false;
  const KMPoint lb = MapPoint(option->leftBottom), rt = MapPoint(option->rightTop);
  // The edges go in as left, right, upper, lower. Mercator y grows northward, so the right top
  // corner supplies the upper edge.
  const KMRect bound = KMRectMake(KMTrunc64(lb.x), KMTrunc64(rt.x), KMTrunc64(rt.y), KMTrunc64(lb.y));
  Searcher* s = link_.searcher();
  return link_.sent(s && s->mapBoundSearchWithKey(option->keyword, 0, option->pageCapacity, kLevel,
                                                  option->pageIndex, bound, nullptr));
}

bool KMKPoiSearch::poiSearchNearBy(const std::shared_ptr<KMKNearbySearchOption>& option) {
  // A null option yields radius 0, which accept refuses along with any other radius below 1.
  if (!accept(option.get(), option ? option->radius : 0, nullptr)) return false;
  const KMPoint c = MapPoint(option->location);
  const double r = option->radius;
  // The bound is the square around the circle, in projected units: centre (1000, 2000) with radius
  // 500 gives x from 500 to 1500 and y from 1500 to 2500. Its corners lie outside the circle; the
  // radius itself travels in the "distance" entry below.
  const KMRect bound = KMRectMake(KMTrunc64(c.x - r), KMTrunc64(c.x + r), KMTrunc64(c.y + r), KMTrunc64(c.y - r));
  const std::vector<std::pair<std::string, std::string>> place = {{"distance", std::to_string(option->radius)},
                                                                  {"center_rank", "3"}};
  Searcher* s = link_.searcher();
  return link_.sent(s && s->areaSearchWithKey(option->keyword, 1, option->pageCapacity, option->pageIndex, bound,
                                              &place));
}

bool KMKPoiSearch::poiDetailSearch(const std::shared_ptr<KMKPoiDetailSearchOption>& option) {
  if (!option || !option->poiUid || option->poiUid->empty()) return false;
  // A detail search has no pages, so currentPageIndex_ keeps the value of the last list search.
  searchType_ = kDetailSearch;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->poiDetailSearch(option->poiUid));
}

void KMKPoiSearch::reportList(const std::shared_ptr<KMKPoiResult>& result, int code) {
  auto d = delegate_.get();
  if (d && d->responds(KMKPoiSearchDelegate::Operation::GetPoiResult))
    d->onGetPoiResult_result_errorCode(*this, result, code);
}

void KMKPoiSearch::reportDetail(const std::shared_ptr<KMKPoiDetailResult>& result, int code) {
  auto d = delegate_.get();
  if (d && d->responds(KMKPoiSearchDelegate::Operation::GetPoiDetailResult))
    d->onGetPoiDetailResult_result_errorCode(*this, result, code);
}

void KMKPoiSearch::onGetExceptionInfo(int64_t) {
  if (searchType_ == kListSearch) reportList(nullptr, kSearchFailed);
  else if (searchType_ == kDetailSearch) reportDetail(nullptr, kSearchFailed);
}

void KMKPoiSearch::deliverList(const std::string& text) {
  KMPOIList list;
  // A readable answer without places counts as a failure, so a successful result from here holds
  // at least one place.
  if (!KMSerail::parsePOIListSearchResult_outPutResult(text, &list) || list.POIs.empty()) {
    reportList(nullptr, kSearchFailed);
    return;
  }
  auto result = std::make_shared<KMKPoiResult>();
  for (const auto& p : list.POIs) {
    auto info = std::make_shared<KMKPoiInfo>();
    info->uid = p->UID;
    info->name = p->name;
    info->address = p->address;
    info->city = list.currentCityInfo->cityName;
    if (!p->tel.empty()) info->phone = p->tel.front();
    info->postcode = p->zip;
    info->epoitype = static_cast<int>(p->type);
    info->pt = {p->GEO.y, p->GEO.x};
    result->poiInfoList.push_back(std::move(info));
  }
  result->totalPoiNum = static_cast<int>(list.totalCount);
  result->currPoiNum = static_cast<int>(list.currentCount);
  result->pageIndex = currentPageIndex_;
  result->pageNum = getPageNum_withCount(result->totalPoiNum, 10);
  reportList(result, KMK_SEARCH_NO_ERROR);
}

void KMKPoiSearch::onPOIListSearchResult(const std::string& text) { deliverList(text); }

void KMKPoiSearch::onAreaSearchResult(const std::string& text) { deliverList(text); }

void KMKPoiSearch::onCityListSearchResult(const std::string& text) {
  KMCityList list;
  const bool read = KMSerail::parseCityListSearchResult_outPutResult(text, &list) && !list.cities.empty();
  // A city list that arrives after a detail search has begun is dropped without a report, even if
  // it couldn't be read.
  if (searchType_ != kListSearch) return;
  if (!read) {
    reportList(nullptr, kSearchFailed);
    return;
  }
  auto result = std::make_shared<KMKPoiResult>();
  for (const auto& c : list.cities) {
    auto info = std::make_shared<KMKCityListInfo>();
    info->city = c->name;
    info->num = static_cast<int>(c->count);
    result->cityList.push_back(std::move(info));
  }
  reportList(result, KMK_SEARCH_NO_ERROR);
}

void KMKPoiSearch::onPoiDetailPlaceSearchResult(const std::string& text) {
  // The parser builds the public detail type directly, so nothing is copied here; a null pointer
  // means the text gave no detail.
  auto detail = KMSerail::parsePlaceDetail(text);
  if (detail) reportDetail(detail, KMK_SEARCH_NO_ERROR);
  else reportDetail(nullptr, kSearchFailed);
}
