#include "map/engine/dev/src/app/map/search/SuggestionParsers.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/app/map/search/SearchCommon.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

namespace {

constexpr auto Obj = JsonUtil_Object;
const VJsonItem* Str(const VJsonItem* o, const char* n) { return JsonUtil_Member(o, n, VJson_String); }

CVBundle PointOf(const VJsonItem* x, const VJsonItem* y, bool integer) {
  CVBundle p;
  if (integer) {
    p.SetInt(CVString("x"), std::atoi(x->valuestring));
    p.SetInt(CVString("y"), std::atoi(y->valuestring));
  } else {
    p.SetDouble(CVString("x"), std::atof(x->valuestring));
    p.SetDouble(CVString("y"), std::atof(y->valuestring));
  }
  return p;
}

int ParsePlace(const VJsonItem* item, CVBundle& place) {
  if (!item || item->type != VJson_Object) return 0;
  for (const char* n : {"name", "addr", "tel", "zip", "uid", "distance"})
    if (!Str(item, n)) return 0;
  const VJsonItem* pt = Obj(item, "point");
  const VJsonItem* x = Str(pt, "x");
  const VJsonItem* y = Str(pt, "y");
  if (!x || !y) return 0;
  JsonUtil_CopyString(item, "name", "name", place);
  JsonUtil_CopyString(item, "addr", "addr", place);
  JsonUtil_CopyString(item, "zip", "zip", place);
  JsonUtil_CopyString(item, "uid", "uid", place);
  char tel[80];
  if (JsonUtil_GetStringToBuffer(item, "tel", tel, sizeof tel, 0)) {
    JsonUtil_CutAtNonAscii(tel);
    place.SetString(CVString("tel"), CVString(tel));
  }
  // "nan" reads as 0; beyond the 32-bit range the limits.
  place.SetInt(CVString("distance"), SearchTrunc32(std::atof(Str(item, "distance")->valuestring)));
  place.SetBundle(CVString("point"), PointOf(x, y, false));
  if (const VJsonItem* ext = Obj(item, "ext")) {
    JsonUtil_CopyInt(ext, "pano", "pano", place);
    JsonUtil_CopyString(ext, "indoor_pano", "indoor_pano", place);
    JsonUtil_CopyString(ext, "street_id", "street_id", place);
  }
  return 1;
}

}  // namespace

int ParseReverseGeocodeResult(const VJsonItem* root, CVBundle& bundle) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  if (const VJsonItem* e = JsonUtil_Member(result, "error", VJson_Number))
    if (e->valueint != 0) return 0;
  const VJsonItem* content = Obj(root, "content");
  if (!content) return 0;
  bundle.SetBool(CVString("rgcRst"), false);
  if (VJsonGetObjectItem(content, "qsdata")) {
    CVString id;
    JsonUtil_GetString(Obj(content, "qsdata"), "id", id);
    bundle.SetInt(CVString("pano"), id.IsEmpty() ? 0 : 1);
    if (!id.IsEmpty()) bundle.SetString(CVString("id"), id);
  }
  if (!JsonUtil_CopyString(content, "address", "address", bundle)) return 0;
  JsonUtil_CopyString(content, "business", "business", bundle);
  if (const VJsonItem* ad = VJsonGetObjectItem(content, "address_detail")) {
    CVBundle detail;
    for (const char* n : {"city", "district", "province", "street", "street_number"})
      JsonUtil_CopyString(ad, n, n, detail);
    JsonUtil_CopyInt(ad, "city_code", "city_code", detail);
    bundle.SetBundle(CVString("addr_detail"), detail);
  }
  const VJsonItem* pt = Obj(content, "point");
  const VJsonItem* x = Str(pt, "x");
  const VJsonItem* y = Str(pt, "y");
  if (!x || !y) return 0;
  bundle.SetBundle(CVString("point"), PointOf(x, y, true));
  const VJsonItem* pois = JsonUtil_Member(content, "surround_poi", VJson_Array);
  if (!pois) return 0;
  CVArray<CVBundle, CVBundle&> places;
  for (const VJsonItem* e = pois->child; e; e = e->next) {
    CVBundle place;
    if (!ParsePlace(e, place)) return 0;
    places.Add(place);
  }
  if (places.GetSize() > 0) bundle.SetBundleArray(CVString("surround_poi"), places);
  return 1;
}

int ParseGeocodeResult(const VJsonItem* root, CVBundle& bundle) {
  if (!root || root->type != VJson_Object) return 0;
  const VJsonItem* result = Obj(root, "result");
  if (!result) {
    bundle.SetInt(CVString("error"), -1);
    return 0;
  }
  int error = 0;
  JsonUtil_GetInt(result, "error", &error);
  if (error != 0) {
    bundle.SetInt(CVString("error"), error);
    return 1;
  }
  bundle.SetBool(CVString("gcRst"), false);
  const VJsonItem* content = Obj(root, "content");
  if (!content) return 0;
  JsonUtil_CopyString(content, "cn", "city", bundle);
  JsonUtil_CopyString(content, "wd", "addr", bundle);
  const VJsonItem* coord = Obj(content, "coord");
  if (!coord) return 0;
  JsonUtil_CopyString(coord, "x", "x", bundle);
  JsonUtil_CopyString(coord, "y", "y", bundle);
  bundle.SetInt(CVString("error"), 0);
  return 1;
}

namespace {

using U16 = std::u16string;

U16 ToU16(const CVString& s) {
  U16 out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char16_t>(s[i]);
  return out;
}

CVString FromU16(const U16& s) {
  return CVString(reinterpret_cast<const unsigned short*>(s.data()), static_cast<int>(s.size()));
}

}  // namespace

int ParseSuggestionResult(const VJsonItem* root, CVBundle& bundle) {
  if (!root || root->type != VJson_Object) return 0;
  const VJsonItem* q = Str(root, "q");
  if (!q) return 1;
  CVString keyword(q->valuestring);
  bundle.SetString(CVString("keyword"), keyword);
  JsonUtil_CopyInt(root, "p", "ispinyin", bundle);
  JsonUtil_CopyInt(root, "t", "type", bundle);
  const VJsonItem* s = JsonUtil_Member(root, "s", VJson_Array);
  if (!s) return 1;
  const U16 k = ToU16(keyword);
  CVArray<CVString, CVString&> lists[6];
  for (const VJsonItem* e = s->child; e; e = e->next) {
    if (e->type != VJson_String) continue;
    U16 entry = ToU16(CVString(e->valuestring));
    std::vector<U16> f;
    size_t start = 0;
    for (size_t i = 0; i < entry.size() && f.size() < 4; ++i)
      if (entry[i] == u'$') {
        f.push_back(entry.substr(start, i - start));
        start = i + 1;
      }
    if (f.size() < 4) continue;
    U16 cut = entry.substr(0, entry.rfind(u'$'));
    size_t last = cut.rfind(u'$');
    U16 cityId = last == U16::npos ? cut : cut.substr(last + 1);
    U16 name, addr;
    auto has = [&](const U16& field) { return !field.empty() && field.find(k) != U16::npos; };
    if (has(f[3])) {
      name = f[3];
      addr = f[0] + f[1] + f[2];
    } else if (has(f[2])) {
      name = f[2] + f[3];
      addr = f[0] + f[1];
    } else if (has(f[1])) {
      name = f[1] + f[2] + f[3];
      addr = f[0];
    } else if (has(f[0])) {
      name = f[0] + f[1] + f[2] + f[3];
    } else if (!f[3].empty()) {
      name = f[3];
      addr = f[0] + f[1] + f[2];
    } else {
      continue;
    }
    const U16* values[6] = {&name, &addr, &f[0], &f[1], &f[2], &cityId};
    for (int i = 0; i < 6; ++i) {
      CVString v = FromU16(*values[i]);
      lists[i].Add(v);
    }
  }
  static const char* keys[6] = {"poiname", "poiaddr", "cityname", "districtname", "roadname", "cityid"};
  for (int i = 0; i < 6; ++i)
    if (lists[i].GetSize() > 0) bundle.SetStringArray(CVString(keys[i]), lists[i]);
  return 1;
}

}  // namespace _kestu_framework
