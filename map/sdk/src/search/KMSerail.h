// Readers of the search answers into the kit's models. A whole answer's
// reader takes the answer text (nothing: refused) and the model to fill
// (null: refused), answers false for those and true once read; a part
// reader fills its model from a bundle or array of the answer (null: its
// model stays as it was). Every reader reads the text's JSON into an engine
// bundle: a text that is not JSON reads as an answer without keys, a key
// whose value has another kind than expected reads as missing, integers are
// truncated toward zero (saturating at the 32-bit limits), a missing text is
// the empty text unless a field says otherwise. Stateless; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/src/app/map/search/SuggestionParsers.h"
#include "map/sdk/src/KMKSearchTypes.h"
#include "map/sdk/src/search/KMSearchModels.h"

class KMBusRoute;
class KMCarRoute;
class KMAddressList;
class KMBusLine;

using KMSearchText = std::optional<std::string>;
using KMBundleArray = _kestu_vi::CVArray<_kestu_vi::CVBundle, _kestu_vi::CVBundle&>;

class KMSerail {
 public:
  // Place lists (result types 11 and 21) and city lists (7).
  static bool parsePOIListSearchResult_outPutResult(const KMSearchText& text, KMPOIList* list);
  static bool parseCityListSearchResult_outPutResult(const KMSearchText& text, KMCityList* list);
  static void parsingCurrentCityBundle_Result(const _kestu_vi::CVBundle* bundle, KMCityInfo* city);
  static void parsingAddressInfoWithBundle_Result(const _kestu_vi::CVBundle* bundle, KMAddressInfo* address);
  static void parsingPOIListWithBundle_Result(const KMBundleArray* array,
                                              std::vector<std::shared_ptr<KMPOIInfo>>* out);
  // One place from its JSON text.
  static void parsingPOIInfoWithJsonString_Result(const std::string& json, KMPOIInfo* poi);

  // Geocoding (35): false also for a non-zero "error" and for a text that is
  // not JSON (the model then untouched). Reverse geocoding (44): false also
  // for a text that is not JSON.
  static bool parseGeoCodeResult_outPutResult(const KMSearchText& text, KMGEOResult* result);
  static bool parseReverseGEOSearchResult_outPutResult(const KMSearchText& text, KMReverseGEOResult* result);

  // Suggestions (506): false also for an empty text and for lists of
  // another length than "poiname" (the keyword then already set). A name
  // without a city or district gets the empty text there.
  static bool parseSuggestionResult_outPutResult(const KMSearchText& text, SuggestionResult* result);

  // A station's "lines", one line per element in order; a missing text is
  // the empty text.
  static void parsingSubwayLinesWithBundle_Result(const KMBundleArray* array,
                                                  std::vector<std::shared_ptr<KMSubwayLineInfo>>* out);

  // The place detail answer (46) as received: nothing for a missing or empty
  // text, a text that is not JSON or a non-zero "status".
  static std::shared_ptr<KMKPoiDetailResult> parsePlaceDetail(const KMSearchText& text);
  // The lines of a detail answer ("result", "detail_info", "lines"); false
  // for no text or no model.
  static bool parsePOIDetailSearchResult_outPutResult(const KMSearchText& text, KMPOIDetail* detail);

  // Route answers (KMSerailRoute.cc). Transit (14): false also for an empty
  // text. Driving and walking (20, 31): one route, whatever the text held.
  // End-point choices (23): false also for an empty text and for a text that
  // is not JSON. Bus lines (18): false also for an empty text.
  static bool parseBusRouteResult_outPutResult(const KMSearchText& text, KMBusRoute* route);
  static bool parseCarOrFootRouteResult_outPutResult(const KMSearchText& text, KMCarRoute* route);
  // The same readers for a text at hand, without copying it into a KMSearchText.
  static bool readBusRoute(const std::string& text, KMBusRoute* route);
  static bool readCarOrFootRoute(const std::string& text, KMCarRoute* route);
  static bool parseRouteAddrResult_outPutResult(const KMSearchText& text, KMAddressList* list);
  static bool parseBusLineDetailResult_outPutResult(const KMSearchText& text, KMBusLine* line);
};
