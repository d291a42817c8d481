/*
 * Sends address and coordinate lookups over the shared search link and turns the text answers into
 * public results for the delegate. Both request methods store their kind in searchType_ before
 * sending, because the failure callback brings no kind and onGetExceptionInfo has to pick the
 * delegate method from that field. The two success callbacks know their kind and don't read it.
 * Results and failures leave through reportGeo or reportReverse, which stay silent when the
 * delegate is gone or doesn't answer the operation.
 */
#include "map/sdk/src/KMKGeoCodeSearch.h"

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/search/KMSerail.h"

namespace {
constexpr int kGeocode = 7;
constexpr int kReverse = 8;
}  // namespace

void KMKGeoCodeSearch::setDelegate(std::shared_ptr<KMKGeoCodeSearchDelegate> delegate) {
  // weak_from_this gives an empty pointer until a shared_ptr owns this object, so the delegate
  // can't be set from a constructor.
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

bool KMKGeoCodeSearch::geoCode(const std::shared_ptr<KMKGeoCodeSearchOption>& option) {
  // Only presence is tested: an empty address or city still goes to the searcher.
  if (!option || !option->address || !option->city) return false;
  searchType_ = kGeocode;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->geocode(option->address, option->city));
}

bool KMKGeoCodeSearch::reverseGeoCode(const std::shared_ptr<KMKReverseGeoCodeOption>& option) {
  if (!option) return false;
  // KMPoint holds longitude in x and latitude in y, and the searcher is given the projected point,
  // not degrees.
  const KMPoint p = GeoToMercator(KMPoint{option->reverseGeoPoint.longitude, option->reverseGeoPoint.latitude});
  searchType_ = kReverse;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->reverseGEOCodingSearch(p));
}

void KMKGeoCodeSearch::reportGeo(const std::shared_ptr<KMKGeoCodeResult>& result, int code) {
  auto d = delegate_.get();
  if (d && d->responds(KMKGeoCodeSearchDelegate::Operation::GetGeoCodeResult))
    d->onGetGeoCodeResult_result_errorCode(*this, result, code);
}

void KMKGeoCodeSearch::reportReverse(const std::shared_ptr<KMKReverseGeoCodeResult>& result, int code) {
  auto d = delegate_.get();
  if (d && d->responds(KMKGeoCodeSearchDelegate::Operation::GetReverseGeoCodeResult))
    d->onGetReverseGeoCodeResult_result_errorCode(*this, result, code);
}

void KMKGeoCodeSearch::onGetExceptionInfo(int64_t) {
  // The exception code is dropped, so the delegate sees "not found" whatever the cause.
  if (searchType_ == kReverse) reportReverse(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
  else if (searchType_ == kGeocode) reportGeo(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
}

void KMKGeoCodeSearch::onGeocodeSearchResult(const std::string& text) {
  KMGEOResult m;
  if (!KMSerail::parseGeoCodeResult_outPutResult(text, &m)) {
    reportGeo(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  auto result = std::make_shared<KMKGeoCodeResult>();
  KMKGeoCodeResult& r = *result;
  r.address = m.address.value_or(std::string());
  // The swap puts latitude first: a parsed point with x 116 and y 39 becomes latitude 39,
  // longitude 116.
  r.location = {m.point.y, m.point.x};
  reportGeo(result, KMK_SEARCH_NO_ERROR);
}

void KMKGeoCodeSearch::onReverseGEOSearchResult(const std::string& text) {
  KMReverseGEOResult m;
  // The address is the one text field that must be there; the address details below fall back to
  // empty strings.
  if (!KMSerail::parseReverseGEOSearchResult_outPutResult(text, &m) || !m.address) {
    reportReverse(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  auto result = std::make_shared<KMKReverseGeoCodeResult>();
  KMKReverseGeoCodeResult& r = *result;
  r.addressDetail.streetNumber = m.streetNumber.value_or(std::string());
  r.addressDetail.streetName = m.streetName.value_or(std::string());
  r.addressDetail.district = m.district.value_or(std::string());
  r.addressDetail.city = m.cityName.value_or(std::string());
  r.addressDetail.province = m.province.value_or(std::string());
  r.address = *m.address;
  r.location = {m.point.y, m.point.x};
  for (const auto& e : m.surroundPOIList) {
    auto info = std::make_shared<KMKPoiInfo>();
    info->name = e->name;
    info->address = e->address;
    info->uid = e->UID;
    info->city = m.cityName;
    // Just the first number is kept, and the test is needed because front() on an empty list is
    // undefined.
    if (!e->tel.empty()) info->phone = e->tel.front();
    info->postcode = e->zip;
    info->epoitype = static_cast<int>(e->type);
    info->pt = {e->GEO.y, e->GEO.x};
    r.poiList.push_back(std::move(info));
  }
  reportReverse(result, KMK_SEARCH_NO_ERROR);
}
