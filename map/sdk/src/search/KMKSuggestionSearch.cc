/*
 * Sends a keyword for suggestions and gives the delegate the matches as three parallel lists of
 * city, name and district. An unreadable answer, an empty one and a failed request all reach it as
 * a null result with "not found".
 */
#include "map/sdk/src/KMKSuggestionSearch.h"

#include "map/sdk/src/search/KMSerail.h"
#include "platform/foundation/text.h"

namespace {
constexpr int kSuggestion = 5;
constexpr int kLevel = 12;
}  // namespace

void KMKSuggestionSearch::setDelegate(std::shared_ptr<KMKSuggestionSearchDelegate> delegate) {
  delegate_.set(std::move(delegate), link_, weak_from_this());
}

bool KMKSuggestionSearch::suggestionSearch(const std::shared_ptr<KMKSuggestionSearchOption>& option) {
  if (!option || !option->keyword) return false;
  const size_t units = platform::foundation::text::utf16Length(*option->keyword);
  // Counted in UTF-16 units, not bytes, so 99 Chinese characters of one unit each still pass.
  if (units == 0 || units > 99) return false;
  searchType_ = kSuggestion;
  Searcher* s = link_.searcher();
  // Only a missing city is replaced by "1"; an empty one is passed on as given.
  const std::optional<std::string> city = option->cityname ? option->cityname : std::string("1");
  return link_.sent(s && s->suggestionSearch(option->keyword, 0, city, nullptr, kLevel, nullptr));
}

void KMKSuggestionSearch::report(const std::shared_ptr<KMKSuggestionResult>& result, int code) {
  auto d = delegate_.get();
  if (d && d->responds(KMKSuggestionSearchDelegate::Operation::GetSuggestionResult)) d->onGetSuggestionResult_result_errorCode(*this, result, code);
}

void KMKSuggestionSearch::onGetExceptionInfo(int64_t) {
  if (searchType_ == kSuggestion) report(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
}

void KMKSuggestionSearch::onGetSuggestionSearchResult(const std::optional<std::string>& text) {
  SuggestionResult record;
  if (!KMSerail::parseSuggestionResult_outPutResult(text, &record) || record.suggestionDataArray().empty()) {
    report(nullptr, KMK_SEARCH_RESULT_NOT_FOUND);
    return;
  }
  auto result = std::make_shared<KMKSuggestionResult>();
  KMKSuggestionResult& r = *result;
  for (const auto& e : record.suggestionDataArray()) {
    // Each suggestion adds one entry to all three lists, so the same index describes the same
    // match. Skipping a blank value in one list would shift its later entries.
    r.cityList.push_back(e->cityName());
    r.keyList.push_back(e->poiName());
    r.districtList.push_back(e->districtName());
  }
  report(result, KMK_SEARCH_NO_ERROR);
}
