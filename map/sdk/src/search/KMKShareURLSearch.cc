/*
 * Asks for a short share URL for a place or a map position. Neither the answer nor the failure
 * callback says which request it belongs to, so both go to report, which picks the delegate method
 * from the searchType_ set by the latest accepted request.
 */
#include "map/sdk/src/KMKShareURLSearch.h"

#include "map/engine/dev/src/app/map/geom/VProjection.h"

namespace {
constexpr int kPoiPage = 9;
constexpr int kPosition = 10;
}  // namespace

void KMKShareURLSearch::setDelegate(std::shared_ptr<KMKShareURLSearchDelegate> delegate) {
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

bool KMKShareURLSearch::requestPoiDetailShareURL(const std::shared_ptr<KMKPoiDetailShareURLOption>& option) {
  if (!option || !option->uid) return false;
  searchType_ = kPoiPage;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->poiDetailShareUrlSearch(option->uid));
}

bool KMKShareURLSearch::requestLocationShareURL(const std::shared_ptr<KMKLocationShareURLOption>& option) {
  // Name and snippet must be present but may be empty.
  if (!option || !option->name || !option->snippet) return false;
  searchType_ = kPosition;
  const KMPoint p = GeoToMercator(KMPoint{option->location.longitude, option->location.latitude});
  Searcher* s = link_.searcher();
  return link_.sent(s && s->poiRGCShareUrlSearch(p, option->name, option->snippet));
}

// A failed request is answered too: no URL, code "no result".
void KMKShareURLSearch::onGetExceptionInfo(int64_t) { report(std::nullopt); }

void KMKShareURLSearch::onGetShortUrlResult(const std::optional<std::string>& url) { report(url); }

void KMKShareURLSearch::report(const std::optional<std::string>& url) {
  using Op = KMKShareURLSearchDelegate::Operation;
  // Without a known kind there is no method to call. The check also lets the next line treat
  // anything but kPoiPage as a position.
  if (searchType_ != kPoiPage && searchType_ != kPosition) return;
  const Op op = searchType_ == kPoiPage ? Op::GetPoiDetailShareURLResult : Op::GetLocationShareURLResult;
  auto d = delegate_.get();
  if (!d || !d->responds(op)) return;
  // An empty URL counts as none: the delegate then gets a null result with the "not found" code,
  // so it must check before reading the URL.
  const bool found = url && !url->empty();
  std::shared_ptr<KMKShareURLResult> result;
  if (found) {
    result = std::make_shared<KMKShareURLResult>();
    result->url = *url;
  }
  const int code = found ? KMK_SEARCH_NO_ERROR : KMK_SEARCH_RESULT_NOT_FOUND;
  if (op == Op::GetPoiDetailShareURLResult) d->onGetPoiDetailShareURLResult_result_errorCode(*this, result, code);
  else d->onGetLocationShareURLResult_result_errorCode(*this, result, code);
}
