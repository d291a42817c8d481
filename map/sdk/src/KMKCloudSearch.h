// Cloud table search: points an application keeps in its own cloud data
// tables, by region (local), around a point (nearby), in a rectangle
// (bound) or by uid (detail). Each option builds its own GET URL on the
// MAP_CLOUD_SEARCH_HOST setting (scheme and host), every value
// percent-encoded as UTF-8. Main thread; every service with a delegate hears
// every cloud answer and error, reported with its own last search kind (1
// local, 2 nearby, 3 bound, 4 detail) and the codes 0 (a result), 2, 3, 4,
// 310 (engine errors 2/5/8, 3, 14, 102) or 100 (anything else).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/src/app/map/cloud/CloudSearch/CloudSearcher.h"
#include "platform/foundation/value.h"

// ---- options ----

// The query every cloud search starts with: none for an access key that is
// missing, empty or over 50 units or a table id of 0; a signature over 50
// units is left out.
class KMKBaseCloudSearchInfo : public CloudSearchUrlSource {
 public:
  std::optional<std::string> ak = std::string();  // supplied by the application
  std::optional<std::string> sn = std::string();  // optional request signature
  int geoTableId = 0;
  std::optional<std::string> getUrlString() const override;
};

// The keyword query: none without a keyword of 1 to 45 units; a page size
// outside 0 to 50 and a negative page index are left out.
class KMKCloudSearchInfo : public KMKBaseCloudSearchInfo {
 public:
  std::optional<std::string> keyword = std::string();
  std::optional<std::string> tags = std::string();
  std::optional<std::string> sortby = std::string();
  std::optional<std::string> filter = std::string();
  int64_t pageIndex = 0;
  int64_t pageSize = 10;
  std::optional<std::string> getUrlString() const override;
};

class KMKCloudLocalSearchInfo : public KMKCloudSearchInfo {
 public:
  std::optional<std::string> region = std::string();  // over 25 units: left out
  std::optional<std::string> getUrlString() const override;
};

class KMKCloudNearbySearchInfo : public KMKCloudSearchInfo {
 public:
  std::optional<std::string> location = std::string();
  int radius = 1000;  // negative: left out
  std::optional<std::string> getUrlString() const override;
};

class KMKCloudBoundSearchInfo : public KMKCloudSearchInfo {
 public:
  std::optional<std::string> bounds = std::string();
  std::optional<std::string> getUrlString() const override;
};

class KMKCloudDetailSearchInfo : public KMKBaseCloudSearchInfo {
 public:
  std::optional<std::string> uid = std::string();  // required; one path segment
  std::optional<std::string> getUrlString() const override;
};

// ---- results ----

class KMKCloudPOIInfo {
 public:
  int uid = 0;
  int geotableId = 0;
  std::string title, address, province, city, district;
  float latitude = 0, longitude = 0;
  std::string tags;
  float distance = 0, weight = 0;
  // The entry's other fields: numbers (as reals) and texts by field name.
  platform::foundation::Value customDict = platform::foundation::Value::dictionary();
  int creattime = 0, modifytime = 0, type = 0;
};

class KMKCloudPOIList {
 public:
  int64_t status = 0, total = 0, size = 0;
  int64_t pageNum = 0;  // page count, of list results handed to the delegate
  std::vector<std::shared_ptr<KMKCloudPOIInfo>> POIs;
};

// Both operations are optional: responds() says which a delegate takes.
class KMKCloudSearchDelegate {
 public:
  enum class Operation { GetCloudPoiResult, GetCloudPoiDetailResult };
  virtual ~KMKCloudSearchDelegate() = default;
  virtual bool responds(Operation) const { return true; }
  // One list with code 0; none with an error code.
  virtual void onGetCloudPoiResult_searchType_errorCode(
      const std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>>& poiResultList, int searchType,
      int errorCode) {}
  virtual void onGetCloudPoiDetailResult_searchType_errorCode(const std::shared_ptr<KMKCloudPOIInfo>& poiDetailResult,
                                                              int searchType, int errorCode) {}
};

class KMKCloudSearch : public CloudSearcherDelegate, public std::enable_shared_from_this<KMKCloudSearch> {
 public:
  // Sets the process-wide page size to 10.
  KMKCloudSearch();
  ~KMKCloudSearch() override;
  // Retained. While it has a delegate the service is registered with the
  // cloud front end, which holds it: set the delegate back to null before
  // letting the service go. A service not held by a shared_ptr cannot
  // register.
  void setDelegate(std::shared_ptr<KMKCloudSearchDelegate> delegate);
  const std::shared_ptr<KMKCloudSearchDelegate>& delegate() const { return delegate_; }

  // Remember the kind and the page size (the option's for local, nearby and
  // bound, 1 for detail) even when refused; NO when the option makes no URL
  // or the request cannot start.
  bool localSearchWithSearchInfo(const KMKCloudLocalSearchInfo* info);
  bool nearbySearchWithSearchInfo(const KMKCloudNearbySearchInfo* info);
  bool boundSearchWithSearchInfo(const KMKCloudBoundSearchInfo* info);
  bool detailSearchWithSearchInfo(const KMKCloudDetailSearchInfo* info);

  // Pages of `count` entries for `total` entries (count 0: 1 for any
  // positive total).
  static int getPageNum_withCount(int total, int count);
  // The process-wide page size of the last search started.
  static int sharedPageSize();

  // The cloud front end's calls.
  void onGetExceptionInfo(int code) override;
  void onCloudSearchResult(const std::optional<std::string>& text) override;
  void onCloudSearchDetailResult(const std::optional<std::string>& text) override;

 private:
  void reportList(const std::optional<std::vector<std::shared_ptr<KMKCloudPOIList>>>& list, int code);
  void reportDetail(const std::shared_ptr<KMKCloudPOIInfo>& info, int code);

  std::shared_ptr<KMKCloudSearchDelegate> delegate_;
  int searchType_ = 0;  // 0 none yet, 1 local, 2 nearby, 3 bound, 4 detail
};

// Reader of the cloud answers (raw service text, escapes decoded). Stateless.
class KMCloudSerail {
 public:
  // False for a missing text or list; else true, an answer that is not
  // JSON giving zeros and no entries.
  static bool parseCloudPOIListSearchResult_outPutResult(const std::optional<std::string>& text,
                                                         KMKCloudPOIList* list);
  static void parsingCloudPOIListWithBundle_Result(const _kestu_vi::CVArray<_kestu_vi::CVBundle, _kestu_vi::CVBundle&>* array,
                                                   std::vector<std::shared_ptr<KMKCloudPOIInfo>>* out);
  static void parsingCloudPOIInfoWithJsonString_Result(const std::optional<std::string>& json, KMKCloudPOIInfo* info);
};
