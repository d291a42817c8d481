/*
 * Builds the query URLs of the cloud searches and runs them through the shared CloudSearcher. Each
 * info class extends the query string of its base, and the outermost one puts the host and path in
 * front; a missing required value gives no URL at all. The service notes the search type and page
 * size before it starts a request. The answer callbacks use both to choose the delegate method,
 * fill in its arguments and work out the page count.
 */
#include "map/sdk/src/KMKCloudSearch.h"

#include <atomic>
#include <utility>

#include "map/sdk/src/search/KMSerailRead.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"

using namespace kmread;
namespace text = platform::foundation::text;
using platform::foundation::Value;

namespace {

// The order matters: onGetExceptionInfo treats the range kLocal to kBound as the searches that
// answer with a list. The delegate receives these numbers as well.
constexpr int kLocal = 1, kNearby = 2, kBound = 3, kDetail = 4;
constexpr int kFailed = 100;

// Constructing a KMKCloudSearch puts it back to 10, and a detail search sets it to 1.
std::atomic<int> g_pageSize{10};  // process-wide; the last search started decides

size_t Units(const std::string& s) { return text::utf16Length(s); }
bool Given(const std::optional<std::string>& s) { return s && !s->empty(); }
bool Within(const std::optional<std::string>& s, size_t most) { return Given(s) && Units(*s) <= most; }

// A value as UTF-8 percent escapes: unreserved characters and , : ; | ( )
// stay, a blank is "%20".
std::string Enc(const std::string& v) { return text::percentEncode(v, "-._~,:;|()"); }

// "&key=value" when the value is given.
void Append(std::string& url, const char* key, const std::optional<std::string>& v) {
  // Null and empty values are both left out, so no bare "&key=" is sent.
  if (Given(v)) url += std::string("&") + key + "=" + Enc(*v);
}

// The cloud service's address (scheme and host) followed by the path; none
// without the setting.
std::optional<std::string> Address(const std::string& path) {
  // Trailing slashes are cut because each path starts with one: a host ending in "//" would
  // otherwise give "///geosearch".
  std::string host = platform::foundation::Settings::stringForKey("MAP_CLOUD_SEARCH_HOST");
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty()) return std::nullopt;
  return host + path;
}

// The address and path followed by the query; none when either is.
std::optional<std::string> Url(const std::string& path, const std::optional<std::string>& query) {
  auto address = Address(path);
  if (!address || !query) return std::nullopt;
  return *address + *query;
}

// Several engine codes share one reported code. Those not listed, 0 included, become kFailed, so a
// failure is not reported as 0, the code for success.
int ErrorCode(int engine) {
  switch (engine) {
    case 2: case 5: case 8: return 2;
    case 3: return 3;
    case 14: return 4;
    case 102: return 310;
    default: return kFailed;
  }
}

}  // namespace

// ---- URLs ----

std::optional<std::string> KMKBaseCloudSearchInfo::getUrlString() const {
  // The key and a non-zero table are required, while an sn that is missing or over 50 units is
  // just left out. The result starts with "?", so subclasses can append "&" parts directly.
  if (!Within(ak, 50) || geoTableId == 0) return std::nullopt;
  std::string q = "?ak=" + Enc(*ak) + "&geotable_id=" + std::to_string(geoTableId);
  if (Within(sn, 50)) q += "&sn=" + Enc(*sn);
  return q;
}

std::optional<std::string> KMKCloudSearchInfo::getUrlString() const {
  std::optional<std::string> q = KMKBaseCloudSearchInfo::getUrlString();
  // The keyword is required, at most 45 units. A page index or size out of range is only omitted:
  // a size of 51 sends no page_size, and the URL is still built.
  if (!q || !Within(keyword, 45)) return std::nullopt;
  *q += "&q=" + Enc(*keyword);
  Append(*q, "tags", tags);
  Append(*q, "sortby", sortby);
  Append(*q, "filter", filter);
  if (pageIndex >= 0) *q += "&page_index=" + std::to_string(pageIndex);
  if (pageSize >= 0 && pageSize <= 50) *q += "&page_size=" + std::to_string(pageSize);
  return q;
}

std::optional<std::string> KMKCloudLocalSearchInfo::getUrlString() const {
  std::optional<std::string> q = KMKCloudSearchInfo::getUrlString();
  // A region over 25 units is dropped without failing the search. A missing q passes on to Url,
  // which then returns none.
  if (q && Within(region, 25)) *q += "&region=" + Enc(*region);
  return Url("/geosearch/v2/local", q);
}

std::optional<std::string> KMKCloudNearbySearchInfo::getUrlString() const {
  std::optional<std::string> q = KMKCloudSearchInfo::getUrlString();
  if (q) {
    Append(*q, "location", location);
    if (radius >= 0) *q += "&radius=" + std::to_string(radius);
  }
  return Url("/geosearch/v2/nearby", q);
}

std::optional<std::string> KMKCloudBoundSearchInfo::getUrlString() const {
  std::optional<std::string> q = KMKCloudSearchInfo::getUrlString();
  if (q) Append(*q, "bounds", bounds);
  return Url("/geosearch/v2/bound", q);
}

std::optional<std::string> KMKCloudDetailSearchInfo::getUrlString() const {
  // The uid is part of the path, not the query, so it has to be there. Enc also escapes a "/"
  // inside it, which keeps it one path segment. Only the base query follows; no keyword is needed.
  if (!Given(uid)) return std::nullopt;
  return Url("/geosearch/v2/detail/" + Enc(*uid), KMKBaseCloudSearchInfo::getUrlString());
}

// ---- the service ----

KMKCloudSearch::KMKCloudSearch() { g_pageSize = 10; }

KMKCloudSearch::~KMKCloudSearch() = default;

int KMKCloudSearch::sharedPageSize() { return g_pageSize; }

void KMKCloudSearch::setDelegate(std::shared_ptr<KMKCloudSearchDelegate> delegate) {
  if (delegate == delegate_) return;
  const bool had = delegate_ != nullptr, has = delegate != nullptr;
  // The observer is added or removed only when the delegate changes between null and set. Swapping
  // one delegate for another keeps the existing registration rather than adding a second.
  if (had != has) {
    // The lock fails unless a shared_ptr owns this object. The delegate is then stored, but
    // nothing is registered with the searcher.
    if (auto self = weak_from_this().lock()) {
      auto cloud = CloudSearcher::getCloudSearchInstance();
      if (has) cloud->addObserver(self);
      else cloud->removeObserver(self);
    }
  }
  delegate_ = std::move(delegate);
}

bool KMKCloudSearch::localSearchWithSearchInfo(const KMKCloudLocalSearchInfo* info) {
  searchType_ = kLocal;
  // Stored before sending, since onCloudSearchResult divides by it. Without an info the last size
  // stays, and the null goes on to the searcher.
  g_pageSize = info ? static_cast<int>(info->pageSize) : g_pageSize.load();
  return CloudSearcher::getCloudSearchInstance()->localSearchWithSearchInfo(info, weak_from_this().lock());
}

bool KMKCloudSearch::nearbySearchWithSearchInfo(const KMKCloudNearbySearchInfo* info) {
  searchType_ = kNearby;
  g_pageSize = info ? static_cast<int>(info->pageSize) : g_pageSize.load();
  return CloudSearcher::getCloudSearchInstance()->nearbySearchWithSearchInfo(info, weak_from_this().lock());
}

bool KMKCloudSearch::boundSearchWithSearchInfo(const KMKCloudBoundSearchInfo* info) {
  searchType_ = kBound;
  g_pageSize = info ? static_cast<int>(info->pageSize) : g_pageSize.load();
  return CloudSearcher::getCloudSearchInstance()->boundSearchWithSearchInfo(info, weak_from_this().lock());
}

bool KMKCloudSearch::detailSearchWithSearchInfo(const KMKCloudDetailSearchInfo* info) {
  searchType_ = kDetail;
  g_pageSize = 1;
  return CloudSearcher::getCloudSearchInstance()->detailSearchWithSearchInfo(info, weak_from_this().lock());
}

// Number of pages, rounded up: 25 entries at 10 a page give q = 2 with 5 left over, so 3; 20 give
// 2 and 0 give 0. A count of 0 skips the division and gives 1 page for a positive total. The
// 64-bit arithmetic avoids overflow.
int KMKCloudSearch::getPageNum_withCount(int total, int count) {
  const int64_t q = count == 0 ? 0 : int64_t(total) / count;
  return static_cast<int>(int64_t(total) - q * count >= 1 ? q + 1 : q);
}

void KMKCloudSearch::reportList(const std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>>& list,
                                int code) {
  if (delegate_ && delegate_->responds(KMKCloudSearchDelegate::Operation::GetCloudPoiResult))
    delegate_->onGetCloudPoiResult_searchType_errorCode(list, searchType_, code);
}

void KMKCloudSearch::reportDetail(const std::shared_ptr<KMKCloudPOIInfo>& info, int code) {
  if (delegate_ && delegate_->responds(KMKCloudSearchDelegate::Operation::GetCloudPoiDetailResult))
    delegate_->onGetCloudPoiDetailResult_searchType_errorCode(info, searchType_, code);
}

// The type of the last search started picks the callback; with no known type noted, nothing is
// reported.
void KMKCloudSearch::onGetExceptionInfo(int code) {
  if (searchType_ >= kLocal && searchType_ <= kBound) reportList(std::nullopt, ErrorCode(code));
  else if (searchType_ == kDetail) reportDetail(nullptr, ErrorCode(code));
}

void KMKCloudSearch::onCloudSearchResult(const std::optional<std::string>& text) {
  KMKCloudPOIList read;
  // An answer that parses but holds no entries is reported as a failure with no list, not as an
  // empty success.
  if (!KMCloudSerail::parseCloudPOIListSearchResult_outPutResult(text, &read) || read.POIs.empty()) {
    reportList(std::nullopt, kFailed);
    return;
  }
  auto list = std::make_shared<KMKCloudPOIList>();
  for (const auto& p : read.POIs) list->POIs.push_back(std::make_shared<KMKCloudPOIInfo>(*p));
  list->total = read.total;
  list->size = read.size;
  list->status = read.status;
  // Worked out here, not read from the answer: the total entries divided by the page size of the
  // last search started.
  list->pageNum = getPageNum_withCount(static_cast<int>(read.total), g_pageSize);
  reportList(std::vector<std::shared_ptr<KMKCloudPOIList>>{list}, 0);
}

void KMKCloudSearch::onCloudSearchDetailResult(const std::optional<std::string>& text) {
  KMKCloudPOIList read;
  // A detail answer has the same list form, so the list parser is used and the first entry alone
  // is reported. An empty list counts as a failure here too.
  if (!KMCloudSerail::parseCloudPOIListSearchResult_outPutResult(text, &read) || read.POIs.empty()) {
    reportDetail(nullptr, kFailed);
    return;
  }
  reportDetail(read.POIs.front(), 0);
}
