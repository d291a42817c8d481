// Readers of parsed search answers (engine JSON items in code page 0), the
// bound and location URL parts and two answer code mappings. Stateless; any
// thread.
#pragma once

#include <initializer_list>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {
class CComplexPt;
}

namespace _kestu_framework {

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

// The member of an object item with that kind, or null.
const VJsonItem* JsonUtil_Member(const VJsonItem* object, const char* name, int kind);
inline const VJsonItem* JsonUtil_Object(const VJsonItem* o, const char* name) {
  return JsonUtil_Member(o, name, VJson_Object);
}
inline const VJsonItem* JsonUtil_Array(const VJsonItem* o, const char* name) {
  return JsonUtil_Member(o, name, VJson_Array);
}
// String (number) members copied under their own names.
void JsonUtil_CopyStrings(const VJsonItem* object, CVBundle& bundle, std::initializer_list<const char*> names);
void JsonUtil_CopyInts(const VJsonItem* object, CVBundle& bundle, std::initializer_list<const char*> names);

int JsonUtil_GetInt(const VJsonItem* object, const char* name, int* out);
int JsonUtil_GetResultType(const VJsonItem* root, int* out);
int JsonUtil_GetResultError(const VJsonItem* root, int* out);
int JsonUtil_GetArrayInt(const VJsonItem* array, int index, int* out);
int JsonUtil_GetString(const VJsonItem* object, const char* name, CVString& out);
// At most size - 1 bytes, zero-filled to size - 1; needs size >= 2.
int JsonUtil_GetStringToBuffer(const VJsonItem* object, const char* name, char* buffer, int size, int collapse);
int JsonUtil_GetComplexPt(const VJsonItem* object, const char* name, _kestu_vi::CComplexPt& pt);

// The bundle key of a name, made once per thread and name: result bundles
// set the same few dozen keys for every record.
const CVString& JsonUtil_Key(const char* name);
int JsonUtil_CopyInt(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle);
int JsonUtil_CopyBool(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle);
int JsonUtil_CopyString(const VJsonItem* object, const char* name, const char* key, CVBundle& bundle,
                        int collapse = 0);
int JsonUtil_CopyStringArray(const VJsonItem* object, const char* name, CVBundle& bundle);
int JsonUtil_CopyCurrentCity(const VJsonItem* city, CVBundle& bundle);

// Ends the text at its first byte that is 0 or 128 and above; the length before.
int JsonUtil_CutAtNonAscii(char* text);
// Items on ";": a repeat of the item before and an empty first item dropped.
void JsonUtil_CollapseRepeatedItems(char* text);

// "&l=%d&b=(%d,%d;%d,%d)": corners x100, saturated to 32 bits, /100.
CVString JsonUtil_BuildBoundParam(const CVBundle& mapBound);
// "&loc=(%d,%d)" of "loc_x" and "loc_y".
CVString JsonUtil_BuildLocParam(const CVBundle& bundle);

int JsonUtil_PoiTypeFromAnswer(int value);
int JsonUtil_PlanKindFromAnswer(int kind, int value);

// A code-page-0 byte text as an engine string.
inline CVString JsonUtil_Text(const char* bytes) { return CVString(bytes); }

}  // namespace _kestu_framework
