/*
 * Reads the cloud search's JSON answers into result objects. The list parser takes the counters
 * from the top level and hands the "contents" array on; each element becomes text again and goes
 * through the single-entry parser. That parser empties its own bundle key by key, so whatever
 * remains can be collected as custom fields.
 */
#include <utility>

#include "map/sdk/src/KMKCloudSearch.h"
#include "map/sdk/src/search/KMSerailRead.h"

using namespace kmread;
using platform::foundation::Value;

// True means only that an answer and a list were given. A missing "contents" array leaves POIs
// empty, so callers test for that as well.
bool KMCloudSerail::parseCloudPOIListSearchResult_outPutResult(const std::optional<std::string>& answer,
                                                               KMKCloudPOIList* list) {
  if (!answer || !list) return false;
  CVBundle b;
  Read(*answer, b);
  list->status = Int(&b, "status");
  list->total = Int(&b, "total");
  list->size = Int(&b, "size");
  std::vector<std::shared_ptr<KMKCloudPOIInfo>> pois;
  parsingCloudPOIListWithBundle_Result(b.GetBundleArray(K("contents")), &pois);
  list->POIs = std::move(pois);
  return true;
}

// Appends one entry per element, in order. Going through text gives the entry parser a bundle of
// its own, from which it can remove keys without touching the array.
void KMCloudSerail::parsingCloudPOIListWithBundle_Result(const _kestu_vi::CVArray<CVBundle, CVBundle&>* array,
                                                         std::vector<std::shared_ptr<KMKCloudPOIInfo>>* out) {
  if (!array || !out) return;
  for (int i = 0; i < array->GetSize(); ++i) {
    CVString json;
    (*array)[i].SerializeToString(json);
    auto info = std::make_shared<KMKCloudPOIInfo>();
    parsingCloudPOIInfoWithJsonString_Result(Utf8(json), info.get());
    out->push_back(std::move(info));
  }
}

void KMCloudSerail::parsingCloudPOIInfoWithJsonString_Result(const std::optional<std::string>& json,
                                                             KMKCloudPOIInfo* info) {
  if (!info) return;
  CVBundle b;
  if (json) Read(*json, b);
  // Each known key is read, then taken out: what is left are custom fields.
  auto take = [&](const char* key, auto read) {
    read(key);
    b.Remove(K(key));
  };
  take("uid", [&](const char* k) { info->uid = Int(&b, k); });
  take("geotable_id", [&](const char* k) { info->geotableId = Int(&b, k); });
  take("title", [&](const char* k) { info->title = Text(&b, k); });
  take("address", [&](const char* k) { info->address = Text(&b, k); });
  take("province", [&](const char* k) { info->province = Text(&b, k); });
  take("city", [&](const char* k) { info->city = Text(&b, k); });
  take("district", [&](const char* k) { info->district = Text(&b, k); });
  // The coordinates are set only from an array of exactly two numbers; otherwise info keeps its
  // earlier values. The key is removed either way, so a malformed location does not turn up as a
  // custom field.
  take("location", [&](const char* k) {
    if (auto* a = b.GetDoubleArray(K(k)); a && a->GetSize() == 2) {
      info->latitude = static_cast<float>((*a)[0]);
      info->longitude = static_cast<float>((*a)[1]);
    }
  });
  take("tags", [&](const char* k) { info->tags = Text(&b, k); });
  take("distance", [&](const char* k) { info->distance = static_cast<float>(Int(&b, k)); });
  take("weight", [&](const char* k) { info->weight = static_cast<float>(Int(&b, k)); });
  take("create_time", [&](const char* k) { info->creattime = Int(&b, k); });
  take("modify_time", [&](const char* k) { info->modifytime = Int(&b, k); });
  take("type", [&](const char* k) { info->type = Int(&b, k); });
  _kestu_vi::CVArray<CVString, CVString&> keys;
  // Must come after the last take, or known keys would be listed as custom ones. With no key left,
  // customDict is not touched.
  b.GetKeys(keys);
  if (keys.GetSize() == 0) return;
  Value custom = Value::dictionary();
  for (int i = 0; i < keys.GetSize(); ++i) {
    // Kind 2 is read as a double and kind 3 as a string; other kinds are dropped. If only those
    // remain, customDict becomes an empty dictionary.
    const int kind = b.GetType(keys[i]);
    if (kind == 2) custom.set(Utf8(keys[i]), Value(b.GetDouble(keys[i])));
    else if (kind == 3) custom.set(Utf8(keys[i]), Value(Utf8(*b.GetString(keys[i]))));
  }
  info->customDict = std::move(custom);
}
