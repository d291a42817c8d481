/*
 * Looks up one bus line by city and uid and reports it to the delegate. The search checks its
 * option, notes the search type and sends the request through the link's searcher. The answer
 * comes back later through one of two callbacks, for text or for an exception, and both end in
 * report. A failure is reported as a null result with the not-found code.
 */
#include "map/sdk/src/KMKBusLineSearch.h"

#include <utility>

#include "map/sdk/src/search/KMPathPoints.h"
#include "map/sdk/src/search/KMRouteModels.h"
#include "map/sdk/src/search/KMSerail.h"
#include "platform/foundation/text.h"

namespace {
constexpr int kBusLine = 6;
// Lengths are counted in UTF-16 units, not bytes: a Chinese character of three UTF-8 bytes counts
// as 1, an emoji outside the basic plane as 2.
size_t Units(const std::string& s) { return platform::foundation::text::utf16Length(s); }
}  // namespace

void KMKBusLineSearch::setDelegate(std::shared_ptr<KMKBusLineSearchDelegate> delegate) {
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

bool KMKBusLineSearch::busLineSearch(const std::shared_ptr<KMKBusLineSearchOption>& option) {
  if (!option || !option->city || option->city->empty() || !option->busLineUid || option->busLineUid->empty())
    return false;
  if (Units(*option->city) > 16 || Units(*option->busLineUid) > 99) return false;
  // Set before sending, because onGetExceptionInfo reports only while this type is noted. An
  // option refused above leaves it unchanged.
  searchType_ = kBusLine;
  Searcher* s = link_.searcher();
  return link_.sent(s && s->busLineDetailSearch(option->city, option->busLineUid));
}

void KMKBusLineSearch::report(const std::shared_ptr<KMKBusLineResult>& result, int code) {
  const auto& d = delegate_.get();
  if (d && d->responds(KMKBusLineSearchDelegate::Operation::GetBusDetailResult)) d->onGetBusDetailResult_result_errorCode(*this, result, code);
}

void KMKBusLineSearch::onGetExceptionInfo(int64_t) {
  if (searchType_ == kBusLine) report(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
}

// Uses only the first line of the model and returns null when there is none. The whole path goes
// into a single step, whatever the number of stations.
std::shared_ptr<KMKBusLineResult> KMKBusLineSearch::lineResult(const KMBusLine& model) {
  if (model.content.empty()) return nullptr;
  const KMBusLineDetail& line = *model.content.front();
  auto r = std::make_shared<KMKBusLineResult>();
  r->busCompany = line.company;
  r->busLineName = line.busLineName;
  r->isMonTicket = line.isMonTicket ? 1 : 0;
  r->startTime = line.startTime;
  r->endTime = line.endTime;
  r->uid = line.busLineUid;
  for (const auto& s : line.busStations) {
    auto station = std::make_shared<KMKBusStation>();
    station->title = s->name;
    station->uid = s->uid;
    station->location = KMPathPoints::coordinate(s->point);
    r->busStations.push_back(std::move(station));
  }
  auto step = std::make_shared<KMKBusStep>();
  KMPathPoints::set(*step, line.linePath);
  r->busSteps.push_back(std::move(step));
  return r;
}

void KMKBusLineSearch::onGetBusLineDetail(const std::optional<std::string>& text) {
  KMBusLine line;
  std::shared_ptr<KMKBusLineResult> result;
  // Both the count and the content must be there: a total of 1 with empty content still gives null
  // from lineResult, and so the not-found code.
  if (KMSerail::parseBusLineDetailResult_outPutResult(text, &line) && line.total >= 1) result = lineResult(line);
  report(result, result ? KMK_SEARCH_NO_ERROR : KMK_SEARCH_RESULT_NOT_FOUND);
}
