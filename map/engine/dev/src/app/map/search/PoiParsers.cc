/*
 * Turns parsed search answers into result bundles, with one parser for each kind of answer. The
 * list parsers copy counters from "result", add the current city and corrections, and read their
 * records through ParsePoiRecord, which passes place details on to ParsePlaceDetail. For an
 * address choice ParseRouteEnds first gathers flags, and RouteEnd then reads each end as cities or
 * as points accordingly. Optional members that are missing are skipped. A return of 0 means a
 * required part is absent, and by then the bundle may already hold some keys.
 */
#include "map/engine/dev/src/app/map/search/PoiParsers.h"

#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/app/map/search/JsonUtil.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

namespace _kestu_framework {

using _kestu_vi::CVArray;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using Bundles = CVArray<CVBundle, CVBundle&>;

namespace {

constexpr auto Obj = JsonUtil_Object;
constexpr auto Arr = JsonUtil_Array;
const VJsonItem* Num(const VJsonItem* o, const char* n) { return JsonUtil_Member(o, n, VJson_Number); }
// The cache behind this looks names up by address, so literals and static tables find their entry
// again; a text built at run time could add an entry for each new address.
const CVString& K(const char* k) { return JsonUtil_Key(k); }

constexpr auto Strings = JsonUtil_CopyStrings;
constexpr auto Ints = JsonUtil_CopyInts;

void CurrentCity(const VJsonItem* root, CVBundle& b) {
  CVBundle city;
  // The local city is not read again after it is handed over; later code fetches it from b by key,
  // as ParseEspecialPoiResult does for the level.
  if (JsonUtil_CopyCurrentCity(VJsonGetObjectItem(root, "current_city"), city)) b.TakeBundle(K("current_city"), city);
}

int ParseCorrectionList(const VJsonItem* item, CVBundle& out) {
  if (!item || item->type != VJson_Object) return 0;
  // Written before "SEResult" is checked, so out may hold "num" although the answer is 0;
  // Corrections then discards the whole bundle.
  JsonUtil_CopyInt(item, "SENum", "num", out);
  const VJsonItem* r = Arr(item, "SEResult");
  if (!r) return 0;
  CVArray<CVString, CVString&> texts;
  for (const VJsonItem* e = r->child; e; e = e->next)
    if (e->type == VJson_String) {
      CVString s(e->valuestring);
      texts.Add(s);
    }
  // An array without strings still counts as a correction list: the key is left out but the
  // function returns 1.
  if (texts.GetSize()) out.SetStringArray(K("result"), texts);
  return 1;
}

int ParseSuggestQuery(const VJsonItem* item, CVBundle& out) {
  if (!item || item->type != VJson_Array) return 0;
  // Counts every element, while "result" below takes just those with a "query" string: three
  // elements of which one has no query give num 3 and two texts.
  out.SetInt(K("num"), VJsonGetArraySize(item));
  CVArray<CVString, CVString&> texts;
  for (const VJsonItem* e = item->child; e; e = e->next) {
    CVString s;
    if (JsonUtil_GetString(e, "query", s)) texts.Add(s);
  }
  if (texts.GetSize()) out.SetStringArray(K("result"), texts);
  return 1;
}

// "py_correct" (from "psrs", or with fallback the suggested queries) and
// "suggest_query".
void Corrections(const VJsonItem* root, CVBundle& b, bool fallback) {
  CVBundle py;
  if (ParseCorrectionList(VJsonGetObjectItem(root, "psrs"), py)) {
    b.SetBundle(K("py_correct"), py);
  } else if (fallback) {
    CVBundle sq;
    if (ParseSuggestQuery(VJsonGetObjectItem(root, "suggest_query"), sq)) b.SetBundle(K("py_correct"), sq);
  }
  // Parsed once more for its own key, so with fallback and no usable "psrs" the bundle carries the
  // same queries under both "py_correct" and "suggest_query".
  CVBundle sq;
  if (ParseSuggestQuery(VJsonGetObjectItem(root, "suggest_query"), sq)) b.SetBundle(K("suggest_query"), sq);
}

void PlaceParam(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* info = VJsonGetObjectItem(root, "place_info");
  if (!info) return;
  CVBundle p;
  JsonUtil_CopyString(info, "d_data_type", "type", p);
  JsonUtil_CopyString(info, "d_sort_type", "sortkey", p);
  CVString rule;
  // The rule arrives as text and is stored as a number, "1" as 1. An empty text sets no key, so it
  // can't be mistaken for rule 0.
  if (JsonUtil_GetString(info, "d_sort_rule", rule) && !rule.IsEmpty())
    p.SetInt(K("sortrule"), vi_wcstoi(rule.GetBuffer()));
  // Set as soon as "place_info" exists, even if none of the three members was found.
  b.SetBundle(K("placeparam"), p);
}

// "count" (every item of the array) and "pois" (the object items).
void Pois(const VJsonItem* array, CVBundle& b, const char* key, bool writeCount) {
  Bundles pois;
  // Stays 0 for a null or non-array item, and is then still written as "count" if asked for.
  int count = 0;
  if (array && array->type == VJson_Array) {
    // One list for every item, each record read in its place; the slots of
    // items that are no record are given back at the end.
    count = VJsonGetArraySize(array);
    pois.SetSize(count);
    int kept = 0;
    // kept moves on only after a record was read, so the next item reuses the slot of one that
    // failed. That slot is still untouched, because ParsePoiRecord returns 0 before it writes
    // anything. For an object, a string and an object, count is 3 and slots 0 and 1 are filled.
    for (const VJsonItem* e = array->child; e && kept < pois.GetSize(); e = e->next)
      if (ParsePoiRecord(e, pois[kept])) ++kept;
    pois.SetSize(kept);
  }
  if (writeCount) b.SetInt(K("count"), count);
  // An empty list sets no key, so a reader must expect the array to be missing even where "count"
  // is above 0.
  if (pois.GetSize()) b.TakeBundleArray(K(key), pois);
}

// The members of an object item that carry names of a fixed list, read in
// one pass: for each name the first member so named (ASCII case ignored),
// the member VJsonGetObjectItem finds.
class MemberNames {
 public:
  // Enters each name in a small hash table, stepping to the next slot on a collision. A slot holds
  // the index plus 1, so that 0 can mean free. The probe loops stop at a free slot, so a list must
  // stay below 64 names; the longest here has 22. The names are kept as pointers and must outlive
  // the object.
  MemberNames(std::initializer_list<const char*> names) : names_(names) {
    for (size_t i = 0; i < names_.size(); ++i) {
      unsigned h = Hash(names_[i]) % kSlots;
      while (slots_[h]) h = (h + 1) % kSlots;
      slots_[h] = static_cast<unsigned char>(i + 1);
    }
  }
  // Fills at[0..size) for the object; the number of its children.
  int Pick(const VJsonItem* object, const VJsonItem** at) const {
    int children = 0;
    // Callers pass an uninitialized array, so names that don't occur have to be set to null here.
    for (size_t i = 0; i < names_.size(); ++i) at[i] = nullptr;
    for (const VJsonItem* c = object->child; c; c = c->next) {
      // Unnamed and unknown children count too: the result serves as a size for Reserve, not as
      // the number of names found.
      ++children;
      if (!c->string) continue;
      // The same probe order as in the constructor. Reaching a free slot proves that the name is
      // not in the list, as entries are never removed.
      for (unsigned h = Hash(c->string) % kSlots; slots_[h]; h = (h + 1) % kSlots) {
        const int i = slots_[h] - 1;
        if (SameNoCase(c->string, names_[i])) {
          if (!at[i]) at[i] = c;
          break;
        }
      }
    }
    return children;
  }

 private:
  static constexpr unsigned kSlots = 64;
  // Adds 32 to the ASCII capitals, so 'T' (84) becomes 't' (116). Going through unsigned char
  // keeps bytes from 0x80 up out of the negative range.
  static unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
  }
  // FNV-1a over the folded bytes, with the unsigned wraparound it relies on. It must fold as
  // SameNoCase does: otherwise "poiType" and "POITYPE" would start at different slots and an equal
  // name could be missed.
  static unsigned Hash(const char* s) {
    unsigned h = 2166136261u;
    for (; *s; ++s) h = (h ^ Fold(*s)) * 16777619u;
    return h;
  }
  static bool SameNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
      if (Fold(*a) != Fold(*b)) return false;
      // Both texts end here, since the folded bytes were just found equal. A shorter text fails
      // the line above, where its zero meets a letter.
      if (!*a) return true;
    }
  }
  std::vector<const char*> names_;
  unsigned char slots_[kSlots] = {};
};

// Accepts null, so an entry that Pick left empty can be passed straight on.
const VJsonItem* OfKind(const VJsonItem* m, int kind) { return m && m->type == kind ? m : nullptr; }

// The JsonUtil copies from a member found already.
void StringAt(const VJsonItem* m, const char* key, CVBundle& b) {
  if ((m = OfKind(m, VJson_String))) b.SetString(K(key), m->valuestring);
}
void IntAt(const VJsonItem* m, const char* key, CVBundle& b) {
  if ((m = OfKind(m, VJson_Number))) b.SetInt(K(key), m->valueint);
}
void BoolAt(const VJsonItem* m, const char* key, CVBundle& b) {
  if ((m = OfKind(m, VJson_Number))) b.SetBool(K(key), m->valueint != 0);
}
void StringArrayAt(const VJsonItem* m, const char* key, CVBundle& b) {
  if (!(m = OfKind(m, VJson_Array))) return;
  CVArray<CVString, CVString&> texts;
  for (const VJsonItem* e = m->child; e; e = e->next)
    if (e->type == VJson_String) {
      CVString s(e->valuestring);
      texts.Add(s);
    }
  if (texts.GetSize()) b.SetStringArray(K(key), texts);
}

// Sets its key in every case, as text: the number in decimal, one default for a missing member and
// another for a member of the wrong kind.
void DecimalAt(const VJsonItem* m, const char* name, CVBundle& b, const char* absent, const char* notNumber) {
  if (m && m->type == VJson_Number) {
    // The longest int, "-2147483648", takes 11 characters. to_chars writes no terminator, so one
    // byte is held back for the zero added after the last digit.
    char digits[16];
    *std::to_chars(digits, digits + sizeof digits - 1, m->valueint).ptr = 0;
    b.SetString(K(name), digits);
  } else {
    b.SetString(K(name), m ? notNumber : absent);
  }
}

// A string member whose text gives at least one unit, under its own name;
// whether it was set.
bool NonEmptyAt(const VJsonItem* m, const char* n, CVBundle& b) {
  if (!(m = OfKind(m, VJson_String)) || !m->valuestring || !*m->valuestring) return false;
  const char* p = m->valuestring;
  while (*p && static_cast<unsigned char>(*p) < 0x80) ++p;
  if (!*p) {
    b.SetString(K(n), m->valuestring);  // plain ASCII: one unit a byte
    return true;
  }
  CVString s(m->valuestring);
  // Tested again after the conversion, because bytes that are not ASCII might yield no unit at
  // all; then no key is set.
  if (s.IsEmpty()) return false;
  b.SetString(K(n), std::move(s));
  return true;
}

}  // namespace

int ParsePlaceDetail(const VJsonItem* d, CVBundle& b) {
  if (!d || d->type != VJson_Object) return 0;
  // The enumerators index m, which Pick fills in the order of the names below. A new member needs
  // its place in both lists, and kNames has to stay last because it sizes the array.
  enum {
    kFlag, kOverallRating, kImage, kPrice, kPriceText, kTag, kOtaPrice, kWiseFlag, kWisePrice, kShowInfo,
    kPremiumFlag, kDiscountTotal, kGrouponTotal, kPremiumInfo, kCommentNum, kMovieFlag, kMovieFilmCount,
    kGrouponFlag, kGrouponInfo, kOrilInfo, kWapBookable, kBookInfo, kNames
  };
  // Built on the first call and only read afterwards; C++ makes that first construction safe
  // against concurrent calls.
  static const MemberNames names{"flag", "overall_rating", "image", "price", "price_text", "tag", "ota_price",
                                 "wise_realtime_price_flag", "wise_realtime_price", "show_info", "premium_flag",
                                 "discount_total", "groupon_total", "premium_info", "comment_num", "movie_flag",
                                 "movie_film_count", "groupon_flag", "groupon_info", "oril_info", "wap_bookable",
                                 "book_info"};
  const VJsonItem* m[kNames];
  b.Reserve(names.Pick(d, m) + 6);  // room for the members and the decimal texts of absent ones
  StringArrayAt(m[kFlag], "flag", b);
  static const char* const texts[] = {"overall_rating", "image", "price", "price_text", "tag", "ota_price",
                                      "wise_realtime_price_flag", "wise_realtime_price", "show_info"};
  // Relies on these enumerators being consecutive and in the order of texts: kPrice is 3 and
  // kOverallRating 1, so it takes texts[2], "price".
  for (int i = kOverallRating; i <= kShowInfo; ++i) NonEmptyAt(m[i], texts[i - kOverallRating], b);
  DecimalAt(m[kPremiumFlag], "premium_flag", b, "0", "0");
  DecimalAt(m[kDiscountTotal], "discount_total", b, "0", "0");
  DecimalAt(m[kGrouponTotal], "groupon_total", b, "0", "0");
  // The members of "premium_info" land directly in b, not in a bundle of their own; the same goes
  // for "groupon_info" below.
  if (const VJsonItem* pi = OfKind(m[kPremiumInfo], VJson_Object))
    Strings(pi, b, {"discount_content", "discount_dl", "discount_id", "name"});
  NonEmptyAt(m[kCommentNum], "comment_num", b);
  DecimalAt(m[kMovieFlag], "movie_flag", b, "0", "0");
  // The one decimal with two defaults: a missing member gives "-1", the number 3 gives "3", and a
  // member that is a string gives "0".
  DecimalAt(m[kMovieFilmCount], "movie_film_count", b, "-1", "0");
  DecimalAt(m[kGrouponFlag], "groupon_flag", b, "0", "0");
  if (const VJsonItem* gi = OfKind(m[kGrouponInfo], VJson_Object)) {
    static const char* const groupon[] = {"groupon_num",   "groupon_price", "groupon_title",
                                          "groupon_image", "regular_price", "groupon_url_mobile"};
    static const MemberNames grouponNames{groupon[0], groupon[1], groupon[2], groupon[3], groupon[4], groupon[5]};
    const VJsonItem* g[std::size(groupon)];
    grouponNames.Pick(gi, g);
    for (size_t i = 0; i < std::size(groupon); ++i) StringAt(g[i], groupon[i], b);
  }
  if (const VJsonItem* od = Arr(OfKind(m[kOrilInfo], VJson_Object), "oril_detail")) {
    Bundles list;
    for (const VJsonItem* e = od->child; e; e = e->next) {
      // Elements that aren't objects are passed over, while an object with neither member still
      // adds an empty bundle to the list.
      if (e->type != VJson_Object) continue;
      CVBundle one;
      Strings(e, one, {"oril_price", "oril_type"});
      list.Add(one);
    }
    if (list.GetSize()) b.TakeBundleArray(K("oril_detail"), list);
  }
  NonEmptyAt(m[kWapBookable], "wap_bookable", b);
  // Any "book_info" member sets the key. Obj gives null unless the part is an object, so the
  // bundle may hold "tel", "web", both or neither.
  if (const VJsonItem* bi = m[kBookInfo]) {
    CVBundle book;
    for (const char* n : {"tel", "web"})
      if (const VJsonItem* part = Obj(bi, n)) {
        CVBundle one;
        Strings(part, one, {"title", "content"});
        book.TakeBundle(K(n), one);
      }
    b.TakeBundle(K("book_info"), book);
  }
  return 1;
}

int ParsePoiRecord(const VJsonItem* item, CVBundle& r) {
  // This is the only failure, and it comes before the first write to r; Pois needs that to reuse
  // the slot. All members are optional.
  if (!item || item->type != VJson_Object) return 0;
  enum {
    kGeo, kName, kUid, kDis, kAccFlag, kAddr, kRpDes, kSepChar, kRecReason, kAoi, kShow, kTel, kDetail, kPoiType,
    kIndoorPano, kPano, kExt, kNames
  };
  static const MemberNames names{"geo", "name", "uid", "dis", "acc_flag", "addr", "rp_des", "sep_char", "rec_reason",
                                 "aoi", "show", "tel", "detail", "poiType", "indoor_pano", "pano", "ext"};
  const VJsonItem* m[kNames];
  // The extra entry is for "type", which is set below even when the answer has no "poiType".
  r.Reserve(names.Pick(item, m) + 1);
  StringAt(m[kGeo], "geo", r);
  StringAt(m[kName], "name", r);
  StringAt(m[kUid], "uid", r);
  IntAt(m[kDis], "distance", r);
  IntAt(m[kAccFlag], "acc_flag", r);
  StringAt(m[kAddr], "addr", r);
  StringAt(m[kRpDes], "rp_des", r);
  StringAt(m[kSepChar], "sep_char", r);
  StringArrayAt(m[kRecReason], "rec_reason", r);
  StringAt(m[kAoi], "aoi", r);
  if (const VJsonItem* show = OfKind(m[kShow], VJson_Object)) {
    static const MemberNames flagNames{"image",   "name",      "icon",         "distance",   "address",   "overall_rating",
                                       "price",   "ep_char",   "ec_reason",    "phone_button", "map_button", "book_info"};
    // Has to repeat the order of flagNames, as both are indexed by the same i through f.
    static const char* const flagKeys[] = {"image",   "name",      "icon",         "distance",   "address",   "overall_rating",
                                           "price",   "ep_char",   "ec_reason",    "phone_button", "map_button", "book_info"};
    const VJsonItem* f[std::size(flagKeys)];
    CVBundle flags;
    flags.Reserve(flagNames.Pick(show, f));
    for (size_t i = 0; i < std::size(flagKeys); ++i) IntAt(f[i], flagKeys[i], flags);
    r.TakeBundle(K("show"), flags);
  }
  if (const VJsonItem* t = OfKind(m[kTel], VJson_String); t && t->valuestring) {
    // At most 79 bytes, cut at the first byte from 0x80 up.
    char tel[80] = {0};
    // The buffer is zeroed and one byte is left out of the copy, so the text is terminated even at
    // full length.
    std::memcpy(tel, t->valuestring, std::min<size_t>(std::strlen(t->valuestring), sizeof tel - 1));
    // Everything from the first byte above 127 is lost, including digits after it: "010-123"
    // followed by a Chinese remark and a second number leaves "010-123".
    JsonUtil_CutAtNonAscii(tel);
    r.SetString(K("tel"), tel);
  }
  BoolAt(m[kDetail], "detail", r);
  const VJsonItem* poiType = OfKind(m[kPoiType], VJson_Number);
  // Set for every record. A 4 stays 4, while 9, a missing member or one of another kind gives 0.
  r.SetInt(K("type"), JsonUtil_PoiTypeFromAnswer(poiType ? poiType->valueint : 0));
  StringAt(m[kIndoorPano], "indoor_pano", r);
  IntAt(m[kPano], "pano", r);
  if (const VJsonItem* ext = OfKind(m[kExt], VJson_Object)) {
    // Its kind is not checked here, because ParsePlaceDetail does so and simply adds nothing for a
    // non-object.
    const VJsonItem* detail = VJsonGetObjectItem(ext, "detail_info");
    CVBundle place;
    place.Reserve(VJsonGetArraySize(detail) + 7);
    // A non-empty "src_name" decides whether there is a place at all. Without it "detail_info" is
    // not read; with it alone the place holds just that name.
    if (NonEmptyAt(JsonUtil_Member(ext, "src_name", VJson_String), "src_name", place)) {
      ParsePlaceDetail(detail, place);
      r.TakeBundle(K("place"), place);
    }
  }
  return 1;
}

int ParsePoiListResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  b.SetInt(K("search_type"), 0);
  JsonUtil_CopyInt(result, "total", "total", b);
  JsonUtil_CopyBool(result, "op_gel", "op_gel", b);
  JsonUtil_CopyString(result, "wd", "keyword", b);
  JsonUtil_CopyInt(result, "loc_attr", "loc_attr", b);
  Strings(result, b, {"strategy", "qid"});
  JsonUtil_CopyInt(result, "rp_strategy", "rp_strategy", b);
  JsonUtil_CopyBool(result, "op_addr", "op_addr", b);
  // The key exists only if the answer had a number there, so its presence is tested before its
  // value.
  if (b.GetType(K("op_addr")) && b.GetBool(K("op_addr"))) {
    const VJsonItem* addrs = Arr(root, "addrs");
    // An address answer must carry "addrs". On this 0 the keys copied above are already in b, so
    // the caller has to go by the return value.
    if (!addrs) return 0;
    const VJsonItem* first = VJsonGetArrayItem(addrs, 0);
    if (first && first->type == VJson_Object) {
      CVBundle a;
      JsonUtil_CopyString(first, "addr", "address", a);
      Strings(first, a, {"geo", "name"});
      JsonUtil_CopyInt(first, "precise", "precise", a);
      b.SetBundle(K("addrinfo"), a);
    }
  }
  // The only parser that asks for the fallback: without usable "psrs" the suggested queries also
  // appear as "py_correct".
  Corrections(root, b, true);
  CurrentCity(root, b);
  PlaceParam(root, b);
  Pois(Arr(root, "content"), b, "pois", true);
  return 1;
}

// Close to ParsePoiListResult, but "op_addr" is just copied here: it neither requires "addrs" nor
// leads to an "addrinfo".
int ParseAreaResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  JsonUtil_CopyInt(result, "total", "total", b);
  JsonUtil_CopyBool(result, "op_gel", "op_gel", b);
  JsonUtil_CopyString(result, "from", "from", b);
  JsonUtil_CopyBool(result, "op_addr", "op_addr", b);
  JsonUtil_CopyInt(result, "loc_attr", "loc_attr", b);
  Strings(result, b, {"strategy", "qid"});
  JsonUtil_CopyInt(result, "rp_strategy", "rp_strategy", b);
  CurrentCity(root, b);
  Corrections(root, b, false);
  PlaceParam(root, b);
  Pois(Arr(root, "content"), b, "pois", true);
  return 1;
}

int ParseCenterPoiResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  JsonUtil_CopyInt(result, "total", "total", b);
  JsonUtil_CopyBool(result, "op_gel", "op_gel", b);
  JsonUtil_CopyBool(result, "op_addr", "op_addr", b);
  CurrentCity(root, b);
  Corrections(root, b, false);
  // Without "content" no "count" is written here, whereas the list and area parsers then write 0.
  if (const VJsonItem* content = Arr(root, "content")) Pois(content, b, "pois", true);
  const VJsonItem* centre = Arr(Obj(root, "center"), "poi");
  if (!centre) return 0;
  // No count is written for the centre, as that would replace the "count" of the content list.
  Pois(centre, b, "center_points", false);
  return 1;
}

int ParseCityResult(const VJsonItem* root, CVBundle& b) {
  // The kind of root is checked by hand because VJsonGetObjectItem is called directly, without the
  // check in JsonUtil_Member.
  const VJsonItem* c = root && root->type == VJson_Object ? VJsonGetObjectItem(root, "content") : nullptr;
  if (!c) return 0;
  int cityType = 0;
  // JsonUtil_GetInt sets 0 when the member is missing, so "type" is written in any case and such a
  // city is treated as type 0.
  JsonUtil_GetInt(c, "city_type", &cityType);
  b.SetInt(K("type"), cityType);
  JsonUtil_CopyInt(c, "code", "code", b);
  JsonUtil_CopyString(c, "cname", "name", b);
  Strings(c, b, {"geo", "uid"});
  JsonUtil_CopyInt(c, "pccode", "pccode", b);
  JsonUtil_CopyString(c, "pcname", "pcname", b);
  int level = 0;
  JsonUtil_GetInt(c, "level", &level);
  // A level that is missing or 0 is derived from the city type: type 2 gives 12, and a type
  // outside 0 to 3 gives 0. A non-zero level from the answer is kept.
  if (level == 0) {
    static const int byType[] = {4, 11, 12, 13};
    level = cityType >= 0 && cityType <= 3 ? byType[cityType] : 0;
  }
  b.SetInt(K("level"), level);
  for (const char* n : {"sup_bus", "sup_business_area", "sup_subway", "sup_lukuang"}) JsonUtil_CopyBool(c, n, n, b);
  CurrentCity(root, b);
  return 1;
}

namespace {

// Returns how many objects were kept, not the length of the array, so callers can use it both as
// the count and as the test for an empty list.
int ParseCityList(const VJsonItem* array, Bundles& out) {
  if (!array || array->type != VJson_Array) return 0;
  for (const VJsonItem* e = array->child; e; e = e->next) {
    if (e->type != VJson_Object) continue;
    CVBundle c;
    Ints(e, c, {"code", "num"});
    JsonUtil_CopyString(e, "name", "name", c);
    out.Add(c);
  }
  return out.GetSize();
}

// Each candidate starts from an empty bundle.
int ParsePointCandidates(const VJsonItem* array, Bundles& out) {
  if (!array || array->type != VJson_Array) return 0;
  for (const VJsonItem* e = array->child; e; e = e->next) {
    if (e->type != VJson_Object) continue;
    CVBundle c;
    Strings(e, c, {"uid", "name", "addr", "geo"});
    out.Add(c);
  }
  return out.GetSize();
}

// One end of a route: candidates (or cities) of `item` into the result.
void RouteEnd(const VJsonItem* item, bool cityList, CVBundle& info, CVBundle& target, const char* countKey,
              const char* prioKey, const char* pointsKey, const char* citiesKey) {
  Bundles list;
  // The flag tells how to read item, since points and cities both come as arrays of objects. The
  // count goes to info even when it is 0, the list goes to target only when it has entries.
  if (!cityList) {
    int n = ParsePointCandidates(item, list);
    info.SetInt(K(countKey), n);
    // A single candidate sets the priority flag in info; with none or several the flag already
    // there stays.
    if (n == 1) info.SetBool(K(prioKey), true);
    if (n > 0) target.SetBundleArray(K(pointsKey), list);
  } else {
    int n = ParseCityList(item, list);
    info.SetInt(K(countKey), n);
    if (n > 0) target.SetBundleArray(K(citiesKey), list);
  }
}

// The arrays run along the route: entry 0 is the start, the last one the end and those between are
// waypoints. A city_list of [1, 0, 1] means cities for the start and end and points for the one
// waypoint.
void ParseRouteEnds(const VJsonItem* root, CVBundle& info) {
  const VJsonItem* result = Obj(root, "result");
  if (const VJsonItem* cities = Arr(result, "city_list")) {
    const VJsonItem* prio = Arr(result, "prio_flag");
    const VJsonItem* wpwd = Arr(result, "wp_wd");
    int n = VJsonGetArraySize(cities);
    int p = 0;
    Bundles wps;
    for (int i = 0; i < n; ++i) {
      int c = 0;
      if (!JsonUtil_GetArrayInt(cities, i, &c)) continue;
      JsonUtil_GetArrayInt(prio, i, &p);
      if (i == 0) {
        info.SetBool(K("have_stcitylist"), c == 1);
        info.SetBool(K("have_stprio"), p == 1);
      } else if (i == n - 1 && n > 1) {
        info.SetBool(K("have_encitylist"), c == 1);
        info.SetBool(K("have_enprio"), p == 1);
        // Handed over at the last entry, when all waypoints have been gathered; a route without
        // any gets no "wplist".
        if (wps.GetSize()) info.SetBundleArray(K("wplist"), wps);
      } else {
        CVBundle w;
        w.SetBool(K("have_wpcitylist"), c == 1);
        w.SetBool(K("have_wpprio"), p == 1);
        // The keywords cover waypoints only, so they lag one behind: route entry 1 has its keyword
        // at index 0.
        const VJsonItem* kw = VJsonGetArrayItem(wpwd, i - 1);
        if (kw && kw->type == VJson_String) w.SetString(K("wp_keyword"), CVString(kw->valuestring));
        wps.Add(w);
      }
    }
  }
  if (result) {
    JsonUtil_CopyString(result, "s_wd", "st_keyword", info);
    JsonUtil_CopyString(result, "e_wd", "en_keyword", info);
    JsonUtil_CopyBool(result, "if_nav", "is_incity", info);
    // A missing city object needs no test, as the copy functions find nothing in a null item.
    JsonUtil_CopyString(Obj(result, "start_city"), "cname", "st_cityname", info);
    JsonUtil_CopyInt(Obj(result, "start_city"), "code", "st_citycode", info);
    JsonUtil_CopyString(Obj(result, "end_city"), "cname", "en_cityname", info);
    JsonUtil_CopyInt(Obj(result, "end_city"), "code", "en_citycode", info);
  }
}

}  // namespace

int ParseCityListResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* result = Obj(root, "result");
  if (!result) return 0;
  CurrentCity(root, b);
  const VJsonItem* cn = Num(result, "current_null");
  // Set in every case: true for the number 1, false for another value, another kind or a missing
  // member.
  b.SetBool(K("current_null"), cn && cn->valueint == 1);
  Bundles cities;
  int n = ParseCityList(Arr(root, "content"), cities);
  b.SetInt(K("count"), n);
  if (n) b.SetBundleArray(K("citys"), cities);
  return 1;
}

int ParseAddressChoiceResult(const VJsonItem* root, CVBundle& b) {
  if (!root) return 0;
  CVBundle info;
  // Comes first because the flags it leaves in info decide below whether the start and end are
  // read as cities or as points.
  ParseRouteEnds(root, info);
  CurrentCity(root, b);
  const VJsonItem* content = Obj(root, "content");
  // An answer without "content" is still a success; the caller then gets the flags and keywords
  // without any lists.
  if (!content) {
    b.SetBundle(K("address_info"), info);
    return 1;
  }
  RouteEnd(VJsonGetObjectItem(content, "start"), info.GetBool(K("have_stcitylist")), info, b, "st_count",
           "have_stprio", "startpoints", "startcitys");
  RouteEnd(VJsonGetObjectItem(content, "end"), info.GetBool(K("have_encitylist")), info, b, "en_count",
           "have_enprio", "endpoints", "endcitys");
  // A pointer into info, and w below refers to its elements, so the list must not be removed or
  // replaced until the loop is done.
  if (Bundles* wplist = info.GetBundleArray(K("wplist"))) {
    const VJsonItem* wps = Arr(content, "waypoints");
    Bundles results;
    // Waypoint i of the content belongs to entry i of the gathered list. Without a "waypoints"
    // array the loop doesn't run and no results are set.
    for (int i = 0; wps && i < wplist->GetSize(); ++i) {
      CVBundle& w = (*wplist)[i];
      CVBundle p;
      bool cityList = w.GetBool(K("have_wpcitylist"));
      p.SetBool(K("have_wpcitylist"), cityList);
      // p serves as both info and target, so the count and the list of one waypoint end up in the
      // same bundle.
      RouteEnd(VJsonGetArrayItem(wps, i), cityList, p, p, "wp_count", "have_wpprio", "waypoints", "waypointcitys");
      p.SetBool(K("have_wpprio"), w.GetBool(K("have_wpprio")));
      if (CVString* kw = w.GetString(K("wp_keyword"))) p.SetString(K("wp_keyword"), *kw);
      results.Add(p);
    }
    if (results.GetSize()) b.SetBundleArray(K("waypoints_result"), results);
    // The list was only carried from ParseRouteEnds to the loop above; it goes before info is put
    // into the result.
    info.Remove(K("wplist"));
  }
  b.SetBundle(K("address_info"), info);
  return 1;
}

int ParseEspecialResult(const VJsonItem* root, CVBundle& b) {
  const VJsonItem* content = Arr(root, "content");
  // Two entries are needed: the point as "x,y" and the level, both as strings. From "120.5,30.25"
  // and "17" come x 120.5, y 30.25 and level 17.
  if (!content || VJsonGetArraySize(content) < 2) return 0;
  const VJsonItem* first = VJsonGetArrayItem(content, 0);
  const VJsonItem* second = VJsonGetArrayItem(content, 1);
  if (!first || first->type != VJson_String || !first->valuestring) return 0;
  // A comma and a string level are required; the x text is read from at
  // most 19 bytes.
  const char* comma = std::strchr(first->valuestring, ',');
  if (!comma || !second || second->type != VJson_String || !second->valuestring) return 0;
  char xText[20] = {0};
  // At most 19 of the 20 zeroed bytes are filled, so atof finds a terminator however long the text
  // before the comma is.
  std::memcpy(xText, first->valuestring, std::min<size_t>(static_cast<size_t>(comma - first->valuestring), 19));
  b.SetDouble(K("x"), std::atof(xText));
  // Read straight from the answer's text, as atof stops by itself after the number. A text that is
  // no number gives 0 and does not count as a failure.
  b.SetDouble(K("y"), std::atof(comma + 1));
  int level = std::atoi(second->valuestring);
  b.SetInt(K("level"), level);
  return 1;
}

int ParseEspecialPoiResult(const VJsonItem* root, CVBundle& b) {
  if (!Obj(root, "result")) return 0;
  CurrentCity(root, b);
  const VJsonItem* content = Arr(root, "content");
  const VJsonItem* first = content ? VJsonGetArrayItem(content, 0) : nullptr;
  CVBundle record;
  if (!first || !ParsePoiRecord(first, record)) return 0;
  _kestu_vi::CComplexPt pt;
  if (!JsonUtil_GetComplexPt(first, "geo", pt)) return 0;
  // Part 0 and its first point are read below without further checks, so a geometry with no part
  // or an empty first part has to end here.
  if (pt.GetPartSize() < 1 || pt.GetPartPtCount(0) < 1) return 0;
  int level = 0;
  // The level comes from the city that CurrentCity stored in b above, so that call must precede
  // this one. Without a current city it is 0.
  if (CVBundle* city = b.GetBundle(K("current_city"))) level = city->GetInt(K("level"));
  const _kestu_vi::_VPoint& p0 = (*pt.GetPart(0))[0];
  b.SetInt(K("level"), level);
  // Integer division drops the last two digits towards zero: 12345 becomes 123 and -12345 becomes
  // -123. Here x and y are stored as ints, whereas ParseEspecialResult stores doubles under the
  // same keys.
  b.SetInt(K("x"), p0.x / 100);
  b.SetInt(K("y"), p0.y / 100);
  return 1;
}

}  // namespace _kestu_framework
