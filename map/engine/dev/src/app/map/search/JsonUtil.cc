/*
 * Reads parsed JSON items by kind, copies them into bundles, tidies texts and builds URL parts.
 * Lookups of object members go through JsonUtil_Member, which gives null for a null parent, a
 * missing member or another kind; calls can therefore be nested without checks between them. The
 * copy functions set no key when the member is missing, so a reader of the bundle can tell absent
 * from zero. Bundle keys come from JsonUtil_Key, whose per-thread cache is the one thing that
 * changes between calls.
 */
#include "map/engine/dev/src/app/map/search/JsonUtil.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/engine/dev/src/app/map/search/SearchCommon.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

namespace _kestu_framework {

const VJsonItem* JsonUtil_Member(const VJsonItem* object, const char* name, int kind) {
  if (!object || object->type != VJson_Object) return nullptr;
  const VJsonItem* m = VJsonGetObjectItem(object, name);
  return m && m->type == kind ? m : nullptr;
}

int JsonUtil_GetInt(const VJsonItem* object, const char* name, int* out) {
  *out = 0;
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_Number);
  if (!m) return 0;
  *out = m->valueint;
  return 1;
}

// On failure out keeps the caller's value, whereas JsonUtil_GetResultError sets it to 0 first.
int JsonUtil_GetResultType(const VJsonItem* root, int* out) {
  const VJsonItem* t = JsonUtil_Member(JsonUtil_Member(root, "result", VJson_Object), "type", VJson_Number);
  if (!t) return 0;
  *out = t->valueint;
  return 1;
}

int JsonUtil_GetResultError(const VJsonItem* root, int* out) {
  *out = 0;
  const VJsonItem* e = JsonUtil_Member(JsonUtil_Member(root, "result", VJson_Object), "error", VJson_Number);
  if (!e) return 0;
  *out = e->valueint;
  return 1;
}

int JsonUtil_GetArrayInt(const VJsonItem* array, int index, int* out) {
  if (!array || array->type != VJson_Array) return 0;
  const VJsonItem* e = VJsonGetArrayItem(array, index);
  if (!e || e->type != VJson_Number) return 0;
  *out = e->valueint;
  return 1;
}

int JsonUtil_GetString(const VJsonItem* object, const char* name, CVString& out) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_String);
  if (!m) return 0;
  out = CVString(m->valuestring);
  return 1;
}

int JsonUtil_GetStringToBuffer(const VJsonItem* object, const char* name, char* buffer, int size, int collapse) {
  // Two bytes are the least that hold one character and the closing zero.
  if (!buffer || size < 2) return 0;
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_String);
  if (!m || !m->valuestring) return 0;
  std::string text = m->valuestring;
  if (collapse) {
    // The collapse works in place, so it gets a writable, zero-terminated copy and the parsed tree
    // stays unchanged.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    JsonUtil_CollapseRepeatedItems(copy.data());
    text = copy.data();
  }
  // Zeroing all size bytes supplies the terminator, as the copy below stops at size - 1: with size
  // 8, "abcdefghij" ends as "abcdefg" and a zero.
  std::memset(buffer, 0, static_cast<size_t>(size));
  std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(size - 1)));
  return 1;
}

int JsonUtil_GetComplexPt(const VJsonItem* object, const char* name, _kestu_vi::CComplexPt& pt) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_String);
  // A text under 15 bytes is refused before the point parser sees it, and pt stays as it was.
  if (!m || !m->valuestring || std::strlen(m->valuestring) < 15) return 0;
  pt.FromChars(m->valuestring);
  return 1;
}

namespace {
// Compares one 16-bit unit with one byte at a time, and both texts must end together. A key
// without a buffer never matches, which makes JsonUtil_Key fill it.
bool SameText(const CVString& key, const char* name) {
  const unsigned short* u = key.GetBuffer();
  const char* c = name;
  if (!u || !c) return false;
  while (*c && *u == static_cast<unsigned char>(*c)) ++c, ++u;
  return !*c && !*u;
}
}  // namespace

const CVString& JsonUtil_Key(const char* name) {
  // By the name's address, checked against its text: names are literals,
  // but a buffer that held another name at the same address is no hit.
  // Entries stay (a key lent out is never replaced by another address's);
  // the last key found at each of 256 slots by address is looked at first.
  struct Slot {
    const char* name;
    CVString* key;
  };
  // An unordered_map keeps its elements in place when it grows; the slots' pointers and the
  // references handed out depend on that. Being per thread, it needs no lock, but a reference must
  // not outlive its thread.
  thread_local std::unordered_map<const char*, CVString> kept;
  thread_local Slot recent[256] = {};
  // The multiplication spreads the address bits and the shift by 56 leaves the top 8 of 64, so the
  // index is 0 to 255.
  Slot& slot = recent[(reinterpret_cast<uintptr_t>(name) * 0x9E3779B97F4A7C15ull) >> 56];
  if (slot.name == name && SameText(*slot.key, name)) return *slot.key;
  CVString& key = kept[name];
  // If other text now stands at a known address, the entry is assigned anew in place, so a
  // reference lent earlier for this address shows the new text as well.
  if (!SameText(key, name)) key = CVString(name);
  slot = Slot{name, &key};
  return key;
}

int JsonUtil_CopyInt(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_Number);
  if (!m) return 0;
  bundle.SetInt(JsonUtil_Key(key), m->valueint);
  return 1;
}

void JsonUtil_CopyStrings(const VJsonItem* o, CVBundle& b, std::initializer_list<const char*> names) {
  for (const char* n : names) JsonUtil_CopyString(o, n, n, b);
}

void JsonUtil_CopyInts(const VJsonItem* o, CVBundle& b, std::initializer_list<const char*> names) {
  for (const char* n : names) JsonUtil_CopyInt(o, n, n, b);
}

int JsonUtil_CopyBool(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_Number);
  if (!m) return 0;
  bundle.SetBool(JsonUtil_Key(key), m->valueint != 0);
  return 1;
}

int JsonUtil_CopyString(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle,
                        int collapse) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_String);
  if (!m) return 0;
  if (!collapse) {
    bundle.SetString(JsonUtil_Key(key), m->valuestring);
    return 1;
  }
  // The + 1 takes the terminator along, which the collapse needs to find the end.
  std::vector<char> copy(m->valuestring, m->valuestring + std::strlen(m->valuestring) + 1);
  JsonUtil_CollapseRepeatedItems(copy.data());
  bundle.SetString(JsonUtil_Key(key), CVString(copy.data()));
  return 1;
}

int JsonUtil_CopyStringArray(const VJsonItem* object, const char* name, CVBundle& bundle) {
  const VJsonItem* m = JsonUtil_Member(object, name, VJson_Array);
  if (!m) return 0;
  _kestu_vi::CVArray<CVString, CVString&> texts;
  for (const VJsonItem* e = m->child; e; e = e->next)
    if (e->type == VJson_String) {
      CVString s(e->valuestring);
      texts.Add(s);
    }
  // Elements of other kinds were skipped; if no string is left, no key is set and the answer is
  // the same as for a missing array.
  if (texts.GetSize() == 0) return 0;
  bundle.SetStringArray(JsonUtil_Key(name), texts);
  return 1;
}

// Returns 1 for any object, even an empty one, so a caller can't conclude from it that a given
// member was copied.
int JsonUtil_CopyCurrentCity(const VJsonItem* city, CVBundle& bundle) {
  if (!city || city->type != VJson_Object) return 0;
  JsonUtil_CopyInt(city, "code", "code", bundle);
  JsonUtil_CopyString(city, "geo", "geo", bundle);
  JsonUtil_CopyInt(city, "level", "level", bundle);
  JsonUtil_CopyString(city, "name", "name", bundle);
  JsonUtil_CopyBool(city, "sup_bus", "sup_bus", bundle);
  JsonUtil_CopyBool(city, "sup_subway", "sup_subway", bundle);
  JsonUtil_CopyBool(city, "sup_lukuang", "sup_lukuang", bundle);
  JsonUtil_CopyInt(city, "type", "type", bundle);
  return 1;
}

int JsonUtil_CutAtNonAscii(char* text) {
  if (!text) return 0;
  // Measured before the cut, and returned unchanged: three ASCII bytes followed by two bytes above
  // 127 leave three in the text and return 5.
  int length = static_cast<int>(std::strlen(text));
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 128) {
      text[i] = 0;
      break;
    }
  return length;
}

// Splits on ";", filters the items and writes the rest back over the input. ";a;a;b;a" becomes
// "a;b;a": only neighbours are compared, so the later "a" stays. A text without ";" is returned
// untouched.
void JsonUtil_CollapseRepeatedItems(char* text) {
  if (!text || !*text || !std::strchr(text, ';')) return;
  std::vector<std::string> items;
  std::string cur;
  for (const char* p = text;; ++p) {
    if (*p == ';' || *p == 0) {
      items.push_back(cur);
      cur.clear();
      if (*p == 0) break;
    } else {
      cur += *p;
    }
  }
  std::vector<std::string> kept;
  for (size_t i = 0; i < items.size(); ++i) {
    // Just the first item is dropped for being empty. "a;;b" keeps its gap, while "a;;;b" loses
    // one empty item as a repeat.
    if (i == 0 && items[i].empty()) continue;
    if (i > 0 && items[i] == items[i - 1]) continue;
    kept.push_back(items[i]);
  }
  std::string out;
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out += ';';
    out += kept[i];
  }
  std::memcpy(text, out.c_str(), out.size() + 1);  // never longer than the input
}

namespace {

// Truncates to whole hundredths, clamps to 32 bits and divides by 100: 123.456 gives 12345 and
// then 123, while 30000000.0 is clamped to 2147483647 and gives 21474836. The clamp has to precede
// the cast, because converting a double outside the int range is undefined; NaN gets its own test
// since every comparison with it is false.
int Corner(double v) {
  double h = std::trunc(v * 100.0);
  int32_t n;
  if (std::isnan(h)) n = 0;
  else if (h >= 2147483647.0) n = INT32_MAX;
  else if (h <= -2147483648.0) n = INT32_MIN;
  else n = static_cast<int32_t>(h);
  return n / 100;
}

}  // namespace

CVString JsonUtil_BuildBoundParam(const CVBundle& b) {
  CVString s;
  s.Format("&l=%d&b=(%d,%d;%d,%d)", b.GetInt(CVString("level")), Corner(b.GetDouble(CVString("ll_x"))),
           Corner(b.GetDouble(CVString("ll_y"))), Corner(b.GetDouble(CVString("ru_x"))),
           Corner(b.GetDouble(CVString("ru_y"))));
  return s;
}

CVString JsonUtil_BuildLocParam(const CVBundle& b) {
  CVString s;
  s.Format("&loc=(%d,%d)", SearchTrunc32(b.GetDouble(CVString("loc_x"))), SearchTrunc32(b.GetDouble(CVString("loc_y"))));
  return s;
}

int JsonUtil_PoiTypeFromAnswer(int value) { return value >= 0 && value <= 4 ? value : 0; }

// The tables translate (0, 2) to 2, (0, 3) to -1 and (1, 4) to 6. In kind 1 both 0 and 1 give 3,
// and so does any other kind or a value outside its table.
int JsonUtil_PlanKindFromAnswer(int kind, int value) {
  if (kind == 0) {
    static const int car[] = {0, 1, 2, -1};
    if (value >= 0 && value <= 3) return car[value];
  } else if (kind == 1) {
    static const int bus[] = {3, 3, 4, 5, 6};
    if (value >= 0 && value <= 4) return bus[value];
  }
  return 3;
}

}  // namespace _kestu_framework
