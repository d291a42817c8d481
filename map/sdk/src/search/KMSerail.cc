/*
 * Parses an answer text into an engine bundle and copies its keys into a model. The readers of
 * whole answers hand nested bundles and arrays to the part readers; those for lists append to the
 * vector they get, and the callers here pass a fresh one and move it into the model, so a reused
 * model has that list replaced. The suggestion reader instead appends to the result it is given.
 * The place list, city list, suggestion and station line readers go on when the text is not JSON,
 * while both geocoding readers and parsePlaceDetail stop there. No state is kept between calls.
 */
#include "map/sdk/src/search/KMSerail.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/sdk/src/search/KMSerailRead.h"

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using platform::foundation::Value;
using namespace kmread;

namespace {

// The non-empty pieces between the commas.
std::vector<std::string> Phones(const std::string& tel) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the last character so that the end closes a piece just as a comma does.
  // "010,,020" gives "010" and "020": at the second comma start equals at, so the empty piece is
  // skipped. An empty text gives no pieces.
  for (size_t at = 0; at <= tel.size(); ++at)
    if (at == tel.size() || tel[at] == ',') {
      if (at > start) out.push_back(tel.substr(start, at - start));
      start = at + 1;
    }
  return out;
}

// "py_correct" and "suggest_query": a count and its texts, when present.
void Corrections(const CVBundle& b, const char* key, int64_t& count, std::vector<std::string>& texts) {
  const CVBundle* o = Object(&b, key);
  if (!o) return;
  // The count is the answer's own "num", not the size of the list, so the two can differ. When the
  // object is absent, both keep what the model held before.
  count = Int(o, "num");
  texts = Texts(o, "result");
}

// A place of the "place" object's "flag" list.
int FlagNumber(const std::string& flag) {
  // The place in this table is the number stored in the model, counted from 1: "venue" at index 2
  // gives 3. Reordering would change the stored numbers; a new name goes at the end, with the loop
  // bound raised to match.
  static const char* const names[] = {"oril", "ktv", "venue", "rebate", "groupon", "premium"};
  for (int i = 0; i < 6; ++i)
    if (flag == names[i]) return i + 1;
  return 0;
}

// Walks the keys the answer holds, not a fixed list, so a key unknown here still reaches the
// model. A value that is not a text is stored as the empty text.
Value PlaceInfo(const CVBundle& place) {
  Value info = Value::dictionary();
  _kestu_vi::CVArray<CVString, CVString&> keys;
  place.GetKeys(keys);
  for (int i = 0; i < keys.GetSize(); ++i) {
    const std::string key = Utf8(keys[i]);
    if (key != "flag") {
      info.set(key, Text(&place, key.c_str()));
      continue;
    }
    if (!place.GetStringArray(keys[i])) continue;
    Value flags = Value::array();
    // Numbers keep the answer's order and unknown names drop out, as their number is 0: "venue",
    // "x", "ktv" gives 3, 2.
    for (const std::string& f : Texts(&place, "flag"))
      if (int n = FlagNumber(f)) flags.append(n);
    // An entry under "flag" therefore has at least one number; a list of unknown names alone
    // leaves no entry.
    if (!flags.empty()) info.set(key, flags);
  }
  return info;
}

// A place of the reverse geocoding answer's "surround_poi".
std::shared_ptr<KMPOIInfo> SurroundPlace(const CVBundle& e) {
  auto p = std::make_shared<KMPOIInfo>();
  p->address = Text(&e, "addr");
  p->distance = Int(&e, "distance");
  p->name = Text(&e, "name");
  // This point is already geographic, so it is not converted from map units as a list place's
  // "geo" is.
  if (const CVBundle* pt = Object(&e, "point")) p->GEO = GeoOf(Number(pt, "x"), Number(pt, "y"));
  p->tel = Phones(Text(&e, "tel"));
  p->UID = Text(&e, "uid");
  // A missing zip becomes a set but empty optional here, while the reader of list places leaves
  // zip unset.
  p->zip = Text(&e, "zip");
  return p;
}

}  // namespace

bool KMSerail::parsePOIListSearchResult_outPutResult(const KMSearchText& text, KMPOIList* list) {
  if (!text || !list) return false;
  CVBundle b;
  Read(*text, b);
  list->resultType = Int(&b, "result_type");
  list->rpstrategy = Int(&b, "rp_strategy");
  list->totalCount = Int(&b, "total");
  list->currentCount = Int(&b, "count");
  list->jumpToMapOrList = Int(&b, "loc_attr") != 0;
  list->opgel = Bool(&b, "op_gel");
  list->QID = Text(&b, "qid");
  list->keyword = Text(&b, "keyword");
  // A new object each time: without "current_city" the model gets the default city, not one left
  // from an earlier answer, and whoever shares the old object sees no change.
  auto city = std::make_shared<KMCityInfo>();
  parsingCurrentCityBundle_Result(Object(&b, "current_city"), city.get());
  list->currentCityInfo = city;
  list->opAddress = Bool(&b, "op_addr");
  // Without the flag "addrinfo" is not read, and addressInfo stays as the model had it.
  if (list->opAddress) {
    auto address = std::make_shared<KMAddressInfo>();
    parsingAddressInfoWithBundle_Result(Object(&b, "addrinfo"), address.get());
    list->addressInfo = address;
  }
  std::vector<std::shared_ptr<KMPOIInfo>> pois;
  parsingPOIListWithBundle_Result(b.GetBundleArray(K("pois")), &pois);
  list->POIs = std::move(pois);
  Corrections(b, "py_correct", list->pyCorrectCount, list->pyCorrectResult);
  Corrections(b, "suggest_query", list->suggestQueryCount, list->suggestQueryResult);
  return true;
}

void KMSerail::parsingPOIListWithBundle_Result(const KMBundleArray* array,
                                               std::vector<std::shared_ptr<KMPOIInfo>>* out) {
  if (!array || !out) return;
  for (int i = 0; i < array->GetSize(); ++i) {
    // Each element is written out as JSON and parsed again, because the reader of a single place
    // takes a text. One place is added per element, so order and number match the array.
    CVString json;
    (*array)[i].SerializeToString(json);
    auto poi = std::make_shared<KMPOIInfo>();
    parsingPOIInfoWithJsonString_Result(Utf8(json), poi.get());
    out->push_back(std::move(poi));
  }
}

void KMSerail::parsingPOIInfoWithJsonString_Result(const std::string& json, KMPOIInfo* poi) {
  if (!poi) return;
  CVBundle b;
  Read(json, b);
  // The answer gives map units and the model wants longitude and latitude, so this is converted;
  // the city and address readers below keep map units.
  poi->GEO = MercatorToGeo(MapPointOf(&b, "geo"));
  poi->name = Text(&b, "name");
  poi->accFlag = Int(&b, "acc_flag") != 0;
  poi->type = Int(&b, "type");
  poi->UID = Text(&b, "uid");
  poi->address = Text(&b, "addr");
  poi->rpdes = Text(&b, "rp_des");
  poi->tel = Phones(Text(&b, "tel"));
  poi->isContainDeepDetail = Bool(&b, "detail");
  // Read as a real number and cut to 64 bits, since Int would stop at the 32-bit limits.
  poi->distance = KMTrunc64(Number(&b, "distance"));
  if (const CVBundle* place = Object(&b, "place")) poi->placeInfo = PlaceInfo(*place);
}

void KMSerail::parsingCurrentCityBundle_Result(const CVBundle* b, KMCityInfo* city) {
  // With no bundle the defaults survive, such as -1 for iType and level.
  if (!b || !city) return;
  city->iType = Int(b, "type");
  city->iCityID = Int(b, "code");
  city->cityName = Text(b, "name");
  city->level = Int(b, "level");
  city->bSupBus = Bool(b, "sup_bus");
  city->bSupSubway = Bool(b, "sup_subway");
  city->bSupLuKuang = Bool(b, "sup_lukuang");
  city->pt = MapPointOf(b, "geo");
}

void KMSerail::parsingAddressInfoWithBundle_Result(const CVBundle* b, KMAddressInfo* address) {
  if (!b || !address) return;
  address->name = Text(b, "name");
  address->address = Text(b, "address");
  address->precise = Int(b, "precise");
  address->GEO = MapPointOf(b, "geo");
}

bool KMSerail::parseCityListSearchResult_outPutResult(const KMSearchText& text, KMCityList* list) {
  if (!text || !list) return false;
  CVBundle b;
  Read(*text, b);
  list->resultType = Int(&b, "result_type");
  // Taken from "count" as sent; it is not checked against the number of "citys" elements read
  // below.
  list->cityCount = Int(&b, "count");
  list->currentNull = Bool(&b, "current_null");
  auto city = std::make_shared<KMCityInfo>();
  parsingCurrentCityBundle_Result(Object(&b, "current_city"), city.get());
  list->currentCityInfo = city;
  std::vector<std::shared_ptr<KMCityElement>> cities;
  if (const KMBundleArray* a = b.GetBundleArray(K("citys")))
    for (int i = 0; i < a->GetSize(); ++i) {
      auto e = std::make_shared<KMCityElement>();
      e->code = Int(&(*a)[i], "code");
      e->count = Int(&(*a)[i], "num");
      e->name = Text(&(*a)[i], "name");
      cities.push_back(std::move(e));
    }
  list->cities = std::move(cities);
  return true;
}

bool KMSerail::parseGeoCodeResult_outPutResult(const KMSearchText& text, KMGEOResult* result) {
  if (!text || !result) return false;
  CVBundle b;
  if (!Read(*text, b)) return false;  // not JSON: no position at all
  // Both refusals must stay above the first assignment, or a refused answer would leave the model
  // half filled.
  if (b.ContainsKey(K("error")) && Int(&b, "error") != 0) return false;
  result->address = Text(&b, "addr");
  result->cityName = Text(&b, "city");
  result->error = Int(&b, "error");
  result->resultType = Int(&b, "result_type");
  // Here x and y arrive as texts, whereas the reverse answer's "point" holds them as numbers.
  result->point = GeoOf(LeadingNumber(Text(&b, "x")), LeadingNumber(Text(&b, "y")));
  return true;
}

bool KMSerail::parseReverseGEOSearchResult_outPutResult(const KMSearchText& text, KMReverseGEOResult* result) {
  if (!text || !result) return false;
  CVBundle b;
  if (!Read(*text, b)) return false;  // not JSON: no address at all
  result->resultType = Int(&b, "result_type");
  result->address = Text(&b, "address");
  if (const CVBundle* pt = Object(&b, "point")) result->point = GeoOf(Number(pt, "x"), Number(pt, "y"));
  // Without this object the city, street and district fields keep their earlier values. With it, a
  // missing key sets its text to empty, not to unset.
  if (const CVBundle* d = Object(&b, "addr_detail")) {
    result->cityId = Int(d, "city_code");
    result->cityName = Text(d, "city");
    result->streetName = Text(d, "street");
    result->streetNumber = Text(d, "street_number");
    result->province = Text(d, "province");
    result->district = Text(d, "district");
  }
  std::vector<std::shared_ptr<KMPOIInfo>> places;
  if (const KMBundleArray* a = b.GetBundleArray(K("surround_poi")))
    for (int i = 0; i < a->GetSize(); ++i) places.push_back(SurroundPlace((*a)[i]));
  result->surroundPOIList = std::move(places);
  return true;
}

bool KMSerail::parseSuggestionResult_outPutResult(const KMSearchText& text, SuggestionResult* result) {
  if (!result || !text || text->empty()) return false;
  CVBundle b;
  Read(*text, b);
  if (auto keyword = TextIf(&b, "keyword")) result->setSuggestionKeyWord(*keyword);
  // The answer holds parallel lists: entry e of each describes the same suggestion. The order here
  // must match the indexes 0 to 5 passed to at() below.
  static const char* const keys[6] = {"poiname", "poiaddr", "cityname", "districtname", "roadname", "cityid"};
  const _kestu_vi::CVArray<CVString, CVString&>* lists[6];
  for (int i = 0; i < 6; ++i) lists[i] = b.GetStringArray(K(keys[i]));
  if (lists[0]) {
    const int n = lists[0]->GetSize();
    // The loop below indexes each list up to n, so a list of another length is refused before a
    // suggestion is added: 3 names with 2 cities returns false. An absent list is allowed and
    // gives empty texts.
    for (int i = 1; i < 6; ++i)
      if (lists[i] && lists[i]->GetSize() != n) return false;
    for (int e = 0; e < n; ++e) {
      auto d = std::make_shared<SuggestionData>();
      auto at = [&](int list) { return lists[list] ? Utf8((*lists[list])[e]) : std::string(); };
      d->setPoiName(at(0));
      d->setPoiAddr(at(1));
      d->setCityName(at(2));
      d->setDistrictName(at(3));
      d->setRoadName(at(4));
      d->setCityID(at(5));
      result->suggestionDataArray().push_back(std::move(d));
    }
  }
  result->setBPinYin(Bool(&b, "ispinyin"));
  result->setType(Int(&b, "type"));
  return true;
}

void KMSerail::parsingSubwayLinesWithBundle_Result(const KMBundleArray* array,
                                                   std::vector<std::shared_ptr<KMSubwayLineInfo>>* out) {
  if (!array || !out) return;
  for (int i = 0; i < array->GetSize(); ++i) {
    const CVBundle* e = &(*array)[i];
    auto line = std::make_shared<KMSubwayLineInfo>();
    line->color = Text(e, "clr");
    line->number = Text(e, "abb");
    line->UID = Text(e, "uid");
    line->firstTime = Text(e, "firsttime");
    line->lastTime = Text(e, "lasttime");
    line->name = Text(e, "name");
    line->terminal = Text(e, "terminal");
    out->push_back(std::move(line));
  }
}

std::shared_ptr<KMKPoiDetailResult> KMSerail::parsePlaceDetail(const KMSearchText& text) {
  if (!text || text->empty()) return nullptr;
  CVBundle b;
  if (!Read(*text, b) || Int(&b, "status") != 0) return nullptr;
  auto r = std::make_shared<KMKPoiDetailResult>();
  const CVBundle* result = Object(&b, "result");
  // Writes only when the key holds a text, so a missing one keeps the default of the result type.
  auto set = [](std::string& field, const CVBundle* o, const char* key) {
    if (auto t = TextIf(o, key)) field = *t;
  };
  set(r->name, result, "name");
  const CVBundle* location = Object(result, "location");
  // Latitude comes first here, the reverse of the x, y order that GeoOf takes.
  r->pt = {Number(location, "lat"), Number(location, "lng")};
  set(r->address, result, "address");
  set(r->phone, result, "telephone");
  set(r->uid, result, "uid");
  const CVBundle* d = Object(result, "detail_info");
  if (!d) return r;
  set(r->tag, d, "tag");
  set(r->detailUrl, d, "detail_url");
  set(r->type, d, "type");
  // Pairs a key with the member it fills, so a further rating needs only a new row. The values
  // come as texts: "4.5" is stored as 4.5, and an absent key leaves the default.
  struct Real {
    const char* key;
    double KMKPoiDetailResult::*field;
  };
  static const Real reals[] = {{"price", &KMKPoiDetailResult::price},
                               {"overall_rating", &KMKPoiDetailResult::overallRating},
                               {"taste_rating", &KMKPoiDetailResult::tasteRating},
                               {"service_rating", &KMKPoiDetailResult::serviceRating},
                               {"environment_rating", &KMKPoiDetailResult::environmentRating},
                               {"facility_rating", &KMKPoiDetailResult::facilityRating},
                               {"hygiene_rating", &KMKPoiDetailResult::hygieneRating},
                               {"technology_rating", &KMKPoiDetailResult::technologyRating}};
  for (const Real& f : reals)
    if (auto t = TextIf(d, f.key)) (*r).*f.field = LeadingNumber(*t);
  // A second table is needed because a pointer to an int32_t member cannot share a row type with a
  // pointer to a double member.
  struct Count {
    const char* key;
    int32_t KMKPoiDetailResult::*field;
  };
  static const Count counts[] = {{"image_num", &KMKPoiDetailResult::imageNum},
                                 {"groupon_num", &KMKPoiDetailResult::grouponNum},
                                 {"comment_num", &KMKPoiDetailResult::commentNum},
                                 {"favorite_num", &KMKPoiDetailResult::favoriteNum},
                                 {"checkin_num", &KMKPoiDetailResult::checkInNum}};
  for (const Count& f : counts)
    if (auto t = TextIf(d, f.key)) (*r).*f.field = LeadingInteger(*t);
  set(r->shopHours, d, "shop_hours");
  return r;
}

bool KMSerail::parsePOIDetailSearchResult_outPutResult(const KMSearchText& text, KMPOIDetail* detail) {
  if (!text || !detail) return false;
  CVBundle b;
  Read(*text, b);
  const CVBundle* info = Object(Object(&b, "result"), "detail_info");
  std::vector<std::shared_ptr<KMSubwayLineInfo>> lines;
  // Without "detail_info" the part reader gets null and adds nothing, so the model ends with an
  // empty list and the call still answers true.
  parsingSubwayLinesWithBundle_Result(info ? info->GetBundleArray(K("lines")) : nullptr, &lines);
  detail->detailLines = std::move(lines);
  return true;
}
