#include "map/engine/dev/inc/vi/vos/VBundle.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/vi/vos/vbase/VJsonWriter.h"

namespace _kestu_vi {
namespace {

using DoubleArray = CVArray<double, double&>;
using StringArray = CVArray<CVString, CVString&>;
using BundleArray = CVArray<CVBundle, CVBundle&>;

void EmptyInOrder(BundleArray& a);

// A value whose bundle or array lives in the same block: one allocation
// and one release for both. The payload goes with the value, so the base
// destructor finds nothing to delete.
template <class T>
struct ValueWith final : CVBundleValue {
  T payload;
  ~ValueWith() override {
    if constexpr (std::is_same_v<T, BundleArray>) EmptyInOrder(payload);
    m_pData = nullptr;
  }
};

template <class T>
CVBundleValue* NewValueWith(unsigned int kind) {
  auto* v = VNEW(ValueWith<T>);
  if (!v) return nullptr;
  v->m_nType = kind;
  v->m_pData = &v->payload;
  return v;
}

CVBundleValue* NewValue(unsigned int kind) {
  switch (kind) {
    case CVBundleValue::kBundle: return NewValueWith<CVBundle>(kind);
    case CVBundleValue::kDoubleArray: return NewValueWith<DoubleArray>(kind);
    case CVBundleValue::kStringArray: return NewValueWith<StringArray>(kind);
    case CVBundleValue::kBundleArray: return NewValueWith<BundleArray>(kind);
    default: break;
  }
  CVBundleValue* v = VNEW(CVBundleValue);
  if (!v) return nullptr;
  v->m_nType = kind;
  switch (kind) {
    case CVBundleValue::kBool: v->m_pData = &v->m_uBool; break;
    case CVBundleValue::kNumber: v->m_pData = &v->m_dNumber; break;
    case CVBundleValue::kString: v->m_pData = &v->m_strText; break;
    default: break;
  }
  if (!v->m_pData) {
    VDELETE(v);
    return nullptr;
  }
  return v;
}

// Code-page-0 text of a JSON string as a CVString.
CVString FromCodePage0(const char* text) { return CVString(text); }

// Links items as the children of a parent in order, keeping a tail.
struct ChildList {
  VJsonItem* parent;
  VJsonItem* tail = nullptr;
  void Add(VJsonItem* item) {
    if (tail) {
      tail->next = item;
      item->prev = tail;
    } else {
      parent->child = item;
    }
    tail = item;
  }
};

VJsonItem* StringItem(const CVString& s) {
  char* text = VStringToCodePage0(s);
  if (!text) return nullptr;
  VJsonItem* item = VJsonCreateString(text);
  CVMem::Deallocate(text);
  return item;
}

// What a UTF-16 unit becomes in a JSON text that passes through code page 0
// and back (the reader's and the writer's text form): itself below 0x80, the
// unit its code reads back as (best-fit mappings change some), 0 when it has
// no code. Every code of the tables is a lead byte 0x81..0xFE with a
// non-zero trail byte, so a unit's code never splits or joins another's.
const unsigned short* CodePage0RoundTrip() {
  static const unsigned short* table = [] {
    auto* t = new unsigned short[0x10000];
    for (unsigned u = 0; u < 0x10000; ++u) {
      t[u] = 0;
      if (u < 0x80) {
        t[u] = static_cast<unsigned short>(u);
        continue;
      }
      unsigned short code = CVCMMap::UnitToCodePage0(static_cast<unsigned short>(u));
      if (code == 0xFFFF || (code >> 8) == 0 || (code >= 0x80 && code <= 0xFF)) continue;
      unsigned short back = CVCMMap::CodePage0ToUnit(static_cast<unsigned short>((code & 0xFF) << 8 | code >> 8));
      if (back != 0xFFFF) t[u] = back;
    }
    return t;
  }();
  return table;
}

// A growing buffer of UTF-16 units.
struct UnitBuffer {
  unsigned short* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  bool ok = true;

  UnitBuffer() = default;
  UnitBuffer(const UnitBuffer&) = delete;
  UnitBuffer& operator=(const UnitBuffer&) = delete;
  ~UnitBuffer() { CVMem::Deallocate(data); }

  bool Grow(size_t n) {
    size_t want = capacity ? capacity : 1024;
    while (want < size + n) want *= 2;
    if (want > 0x3FFFFFF0) return ok = false;
    auto* grown = static_cast<unsigned short*>(CVMem::Reallocate(data, static_cast<unsigned int>(want * 2)));
    if (!grown) return ok = false;
    data = grown;
    capacity = want;
    return true;
  }
  void Put(unsigned short u) {
    if (size == capacity && !Grow(1)) return;
    data[size++] = u;
  }
  void Put(const char* ascii, size_t n) {
    if (size + n > capacity && !Grow(n)) return;
    for (size_t i = 0; i < n; ++i) data[size + i] = static_cast<unsigned char>(ascii[i]);
    size += n;
  }
  void Put(const char* ascii) { Put(ascii, std::strlen(ascii)); }
  void Swap(UnitBuffer& other) {
    std::swap(data, other.data);
    std::swap(size, other.size);
    std::swap(capacity, other.capacity);
    std::swap(ok, other.ok);
  }
};

}  // namespace

CVBundleValue* CVBundleValue::Clone() const {
  CVBundleValue* v = NewValue(m_nType);
  if (!v) return nullptr;
  switch (m_nType) {
    case kBool: *static_cast<uint32_t*>(v->m_pData) = *static_cast<uint32_t*>(m_pData); break;
    case kNumber: std::memcpy(v->m_pData, m_pData, 8); break;
    case kString: *static_cast<CVString*>(v->m_pData) = *static_cast<CVString*>(m_pData); break;
    case kBundle: *static_cast<CVBundle*>(v->m_pData) = *static_cast<CVBundle*>(m_pData); break;
    case kDoubleArray: static_cast<DoubleArray*>(v->m_pData)->Copy(*static_cast<DoubleArray*>(m_pData)); break;
    case kStringArray: static_cast<StringArray*>(v->m_pData)->Copy(*static_cast<StringArray*>(m_pData)); break;
    case kBundleArray: static_cast<BundleArray*>(v->m_pData)->Copy(*static_cast<BundleArray*>(m_pData)); break;
    default: break;
  }
  return v;
}

CVBundleValue* CVBundleValue::FromJsonItem(const VJsonItem* item) {
  if (!item) return nullptr;
  switch (item->type) {
    case VJson_False:
    case VJson_True: {
      CVBundleValue* v = NewValue(kBool);
      if (v) *static_cast<uint32_t*>(v->m_pData) = item->type == VJson_True ? 1 : 0;
      return v;
    }
    case VJson_Number: {
      CVBundleValue* v = NewValue(kNumber);
      if (v) *static_cast<double*>(v->m_pData) = item->valuedouble;
      return v;
    }
    case VJson_String: {
      CVBundleValue* v = NewValue(kString);
      if (v) *static_cast<CVString*>(v->m_pData) = FromCodePage0(item->valuestring);
      return v;
    }
    case VJson_Object: {
      CVBundleValue* v = NewValue(kBundle);
      if (v) static_cast<CVBundle*>(v->m_pData)->InitWithJsonItem(item);
      return v;
    }
    case VJson_Array: {
      const VJsonItem* first = item->child;
      if (!first) return nullptr;
      int type = first->type;
      unsigned int kind = type == VJson_Object   ? kBundleArray
                          : type == VJson_Number ? kDoubleArray
                          : type == VJson_String ? kStringArray
                                                 : 0;
      if (!kind) return nullptr;
      int count = 0;
      for (const VJsonItem* c = first; c; c = c->next) {
        if (c->type != type) return nullptr;
        ++count;
      }
      CVBundleValue* v = NewValue(kind);
      if (!v) return nullptr;
      int i = 0;
      if (kind == kDoubleArray) {
        auto* a = static_cast<DoubleArray*>(v->m_pData);
        a->SetSize(0, count);
        a->SetSize(count);
        for (const VJsonItem* c = first; c && i < a->GetSize(); c = c->next) (*a)[i++] = c->valuedouble;
      } else if (kind == kStringArray) {
        auto* a = static_cast<StringArray*>(v->m_pData);
        a->SetSize(0, count);
        a->SetSize(count);
        for (const VJsonItem* c = first; c && i < a->GetSize(); c = c->next) (*a)[i++] = FromCodePage0(c->valuestring);
      } else {
        auto* a = static_cast<BundleArray*>(v->m_pData);
        a->SetSize(0, count);
        a->SetSize(count);
        for (const VJsonItem* c = first; c && i < a->GetSize(); c = c->next) (*a)[i++].InitWithJsonItem(c);
      }
      return v;
    }
    default: return nullptr;
  }
}

VJsonItem* CVBundleValue::ToJsonItem() const {
  if (!m_pData) return m_nType == kNumber ? VJsonCreateNumber(0) : nullptr;
  switch (m_nType) {
    case kBool: return *static_cast<uint32_t*>(m_pData) ? VJsonCreateTrue() : VJsonCreateFalse();
    case kNumber: return VJsonCreateNumber(*static_cast<double*>(m_pData));
    case kString: return StringItem(*static_cast<CVString*>(m_pData));
    case kBundle: return static_cast<CVBundle*>(m_pData)->ToJsonObject();
    case kDoubleArray: {
      auto* a = static_cast<DoubleArray*>(m_pData);
      if (a->GetSize() == 0) return nullptr;
      return VJsonCreateDoubleArray(a->GetData(), a->GetSize());
    }
    case kStringArray:
    case kBundleArray: {
      int size = m_nType == kStringArray ? static_cast<StringArray*>(m_pData)->GetSize()
                                         : static_cast<BundleArray*>(m_pData)->GetSize();
      if (size == 0) return nullptr;
      VJsonItem* array = VJsonCreateArray();
      if (!array) return nullptr;
      ChildList list{array};
      for (int i = 0; i < size; ++i) {
        VJsonItem* e = m_nType == kStringArray ? StringItem((*static_cast<StringArray*>(m_pData))[i])
                                               : (*static_cast<BundleArray*>(m_pData))[i].ToJsonObject();
        if (!e) {
          VJsonDelete(array);
          return nullptr;
        }
        list.Add(e);
      }
      return array;
    }
    default: return nullptr;
  }
}

CVBundle::CVBundle() : m_map(10) {}

CVBundle::CVBundle(const CVBundle& other) : m_map(10) { CopyFrom(other); }

CVBundle& CVBundle::operator=(const CVBundle& other) {
  if (this == &other) return *this;
  Clear();
  CopyFrom(other);
  return *this;
}

CVBundle::~CVBundle() { Clear(); }

void CVBundle::CopyFrom(const CVBundle& other) {
  // Inserted in reverse iteration order, so that each bucket keeps the
  // other's newest-first order and the copy iterates in the source's order.
  CVArray<CVString, CVString&> keys;
  CVArray<void*> values;
  VPOSITION pos = other.m_map.GetStartPosition();
  while (pos) {
    CVString k;
    void* v = nullptr;
    other.m_map.GetNextAssoc(pos, k, v);
    keys.Add(k);
    values.Add(v);
  }
  for (int i = keys.GetSize() - 1; i >= 0; --i) {
    CVBundleValue* copy = static_cast<CVBundleValue*>(values[i])->Clone();
    if (copy) m_map.SetAt(keys[i], copy);
  }
}

void CVBundle::Clear() {
  // Values in batches, each fetched from memory together before any is freed.
  constexpr int kBatch = 16;
  void* values[kBatch];
  VPOSITION pos = m_map.GetStartPosition();
  while (pos) {
    int n = 0;
    for (; pos && n < kBatch; ++n) {
      const CVString* k = nullptr;
      values[n] = nullptr;
      m_map.GetNextAssocPtr(pos, k, values[n]);
      __builtin_prefetch(values[n]);
    }
    for (int i = 0; i < n; ++i) VDELETE(static_cast<CVBundleValue*>(values[i]));
  }
  m_map.RemoveAll();
}

void CVBundle::Remove(const CVString& key) {
  void* v = nullptr;
  if (!m_map.Lookup(key, v)) return;
  VDELETE(static_cast<CVBundleValue*>(v));
  m_map.RemoveKey(key);
}

CVBundleValue* CVBundle::Find(const CVString& key, unsigned int kind) const {
  void* v = nullptr;
  if (!m_map.Lookup(key, v) || !v) return nullptr;
  auto* value = static_cast<CVBundleValue*>(v);
  if (kind && value->m_nType != kind) return nullptr;
  return value;
}

bool CVBundle::ContainsKey(const CVString& key) const { return Find(key, 0) != nullptr; }

int CVBundle::GetType(const CVString& key) const {
  CVBundleValue* v = Find(key, 0);
  return v ? static_cast<int>(v->m_nType) : 0;
}

void CVBundle::GetKeys(CVArray<CVString, CVString&>& keys) const {
  VPOSITION pos = m_map.GetStartPosition();
  while (pos) {
    CVString k;
    void* v = nullptr;
    m_map.GetNextAssoc(pos, k, v);
    keys.Add(k);
  }
}

bool CVBundle::GetBool(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kBool);
  return v && *static_cast<uint32_t*>(v->m_pData) != 0;
}

int CVBundle::GetInt(const CVString& key) const {
  double d = GetDouble(key);
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return 2147483647;
  if (d <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(d);
}

float CVBundle::GetFloat(const CVString& key) const { return static_cast<float>(GetDouble(key)); }

double CVBundle::GetDouble(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kNumber);
  return v ? *static_cast<double*>(v->m_pData) : 0.0;
}

uint64_t CVBundle::GetHandle(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kNumber);
  uint64_t bits = 0;
  if (v) std::memcpy(&bits, v->m_pData, 8);
  return bits;
}

CVString* CVBundle::GetString(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kString);
  return v ? static_cast<CVString*>(v->m_pData) : nullptr;
}

CVBundle* CVBundle::GetBundle(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kBundle);
  return v ? static_cast<CVBundle*>(v->m_pData) : nullptr;
}

CVArray<double, double&>* CVBundle::GetDoubleArray(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kDoubleArray);
  return v ? static_cast<DoubleArray*>(v->m_pData) : nullptr;
}

CVArray<CVString, CVString&>* CVBundle::GetStringArray(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kStringArray);
  return v ? static_cast<StringArray*>(v->m_pData) : nullptr;
}

CVArray<CVBundle, CVBundle&>* CVBundle::GetBundleArray(const CVString& key) const {
  CVBundleValue* v = Find(key, CVBundleValue::kBundleArray);
  return v ? static_cast<BundleArray*>(v->m_pData) : nullptr;
}

void CVBundle::Put(const CVString& key, CVBundleValue* value) {
  if (key.IsEmpty()) {
    VDELETE(value);
    return;
  }
  Remove(key);
  if (value) m_map.SetAt(key, value);
}

void CVBundle::SetBool(const CVString& key, bool value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBool);
  if (v) *static_cast<uint32_t*>(v->m_pData) = value ? 1 : 0;
  Put(key, v);
}

void CVBundle::SetInt(const CVString& key, int value) { SetDouble(key, static_cast<double>(value)); }

void CVBundle::SetFloat(const CVString& key, float value) { SetDouble(key, static_cast<double>(value)); }

void CVBundle::SetDouble(const CVString& key, double value) {
  CVBundleValue* v = NewValue(CVBundleValue::kNumber);
  if (v) *static_cast<double*>(v->m_pData) = value;
  Put(key, v);
}

void CVBundle::SetHandle(const CVString& key, uint64_t value) {
  CVBundleValue* v = NewValue(CVBundleValue::kNumber);
  if (v) std::memcpy(v->m_pData, &value, 8);
  Put(key, v);
}

void CVBundle::SetString(const CVString& key, const CVString& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kString);
  if (v) *static_cast<CVString*>(v->m_pData) = value;
  Put(key, v);
}

void CVBundle::SetBundle(const CVString& key, const CVBundle& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBundle);
  if (v) *static_cast<CVBundle*>(v->m_pData) = value;  // copied before the old value goes
  Put(key, v);
}

void CVBundle::SetDoubleArray(const CVString& key, const CVArray<double, double&>& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kDoubleArray);
  if (v) static_cast<DoubleArray*>(v->m_pData)->Copy(value);
  Put(key, v);
}

void CVBundle::SetStringArray(const CVString& key, const CVArray<CVString, CVString&>& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kStringArray);
  if (v) static_cast<StringArray*>(v->m_pData)->Copy(value);
  Put(key, v);
}

void CVBundle::SetBundleArray(const CVString& key, const CVArray<CVBundle, CVBundle&>& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBundleArray);
  if (v) static_cast<BundleArray*>(v->m_pData)->Copy(value);
  Put(key, v);
}

// Reads JSON text of UTF-16 units into a bundle with the result of the long
// way (the text in code page 0, its JSON tree, InitWithJsonItem), without the
// two copies of the text and the tree between. Two passes: the first checks
// the text and notes, per array in order, its length and the kind of value
// it gives; the second builds. A text whose code-page-0 form reads otherwise
// than its units (a unit from 0x80 up outside a string, where its code's
// trail byte could be read as a character of its own, or after a backslash;
// a unit without a code) is left to the long way.
struct CVBundleTextReader {
  enum Outcome { kFailed, kRead, kLongWay };
  struct ArrayNote {
    int count;
    unsigned int kind;  // of the value it gives; 0 for none
  };

  const unsigned short* roundTrip = CodePage0RoundTrip();
  bool second = false;  // the building pass
  bool build = false;   // values are made (off inside arrays that give none)
  Outcome outcome = kRead;
  int depth = 0;
  std::vector<ArrayNote> notes;
  size_t nextNote = 0;
  UnitBuffer text;  // the last string's units (with `build`)
  UnitBuffer key;   // the last member name

  static bool IsDigit(unsigned short c) { return c >= '0' && c <= '9'; }
  static bool Is(const unsigned short* p, const char* word) {
    for (; *word; ++p, ++word)
      if (*p != static_cast<unsigned char>(*word)) return false;
    return true;
  }
  const unsigned short* Fail(Outcome o) {
    outcome = o;
    return nullptr;
  }
  const unsigned short* Skip(const unsigned short* p) {
    while (*p && *p < 0x21) ++p;
    return *p >= 0x80 ? Fail(kLongWay) : p;
  }
  // A quoted string at p; with `build` its units are left in `text`.
  const unsigned short* String(const unsigned short* p) {
    const unsigned short* q = p + 1;
    while (*q && *q != '"') {
      if (*q != '\\') {
        // A unit without a code leaves nothing, joining what is around it.
        if (*q >= 0x80 && !roundTrip[*q]) return Fail(kLongWay);
        ++q;
        continue;
      }
      if (!q[1]) return Fail(kFailed);
      if (q[1] >= 0x80) return Fail(kLongWay);
      q += 2;
    }
    if (*q != '"') return Fail(kFailed);
    if (!build) return q + 1;
    // No escape writes more units than it reads.
    text.size = 0;
    if (static_cast<size_t>(q - p) > text.capacity && !text.Grow(static_cast<size_t>(q - p))) return Fail(kFailed);
    unsigned short* o = text.data;
    for (const unsigned short* r = p + 1; r < q;) {
      unsigned short c = *r++;
      if (c >= 0x80) {
        if (unsigned short u = roundTrip[c]) *o++ = u;
        continue;
      }
      if (c != '\\') {
        *o++ = c;
        continue;
      }
      unsigned short e = *r++;
      if (int simple = VJsonSimpleEscape(e); simple >= 0) {
        *o++ = static_cast<unsigned short>(simple);
        continue;
      }
      switch (e) {
        case 'u': {
          unsigned value = 0;
          const unsigned short* digits = r;
          r = VJsonReadHex4(r, q, &value);
          if (r == digits) {
            *o++ = '\\';
            *o++ = 'u';
          } else if (value != 0) {
            if (unsigned short u = value < 0x80 ? static_cast<unsigned short>(value) : roundTrip[value]) *o++ = u;
          }
          break;
        }
        default:
          *o++ = '\\';
          *o++ = e;
          break;
      }
    }
    text.size = static_cast<size_t>(o - text.data);
    return q + 1;
  }
  CVString Text() const { return CVString(text.data, static_cast<int>(text.size)); }

  static const unsigned short* Number(const unsigned short* p, double* out) { return VJsonReadNumber(p, out); }

  // The value at p (after white space): its JSON item type in *type and,
  // with `build`, the bundle value it gives in *value (null for none).
  const unsigned short* Value(const unsigned short* p, int* type, CVBundleValue** value) {
    *value = nullptr;
    if (!*p) return Fail(kFailed);
    // A unit from 0x80 up right after a number or word could join it with
    // what follows (a unit without a code leaves nothing).
    const unsigned short* end = p;
    while ((*end >= '0' && *end <= '9') || (*end >= 'a' && *end <= 'z') || (*end >= 'A' && *end <= 'Z') ||
           *end == '+' || *end == '-' || *end == '.')
      ++end;
    if (*end >= 0x80) return Fail(kLongWay);
    if (Is(p, "null")) {
      *type = VJson_NULL;
      return p + 4;
    }
    bool no = Is(p, "false");
    if (no || Is(p, "true")) {
      *type = no ? VJson_False : VJson_True;
      if (build && (*value = NewValue(CVBundleValue::kBool))) *static_cast<uint32_t*>((*value)->m_pData) = !no;
      return p + (no ? 5 : 4);
    }
    if (*p == '-' || IsDigit(*p)) {
      *type = VJson_Number;
      double d = 0;
      p = Number(p, &d);
      if (build && (*value = NewValue(CVBundleValue::kNumber))) *static_cast<double*>((*value)->m_pData) = d;
      return p;
    }
    if (*p == '"') {
      *type = VJson_String;
      p = String(p);
      if (p && build && (*value = NewValue(CVBundleValue::kString))) *static_cast<CVString*>((*value)->m_pData) = Text();
      return p;
    }
    if (*p == '{') {
      *type = VJson_Object;
      CVBundle* bundle = nullptr;
      if (build && (*value = NewValue(CVBundleValue::kBundle))) bundle = static_cast<CVBundle*>((*value)->m_pData);
      return Object(p, bundle);
    }
    if (*p == '[') {
      *type = VJson_Array;
      return Array(p, value);
    }
    return Fail(kFailed);
  }

  // Whether the value after the name at p (past white space and ":") is an
  // object or an array.
  static bool IsContainerAhead(const unsigned short* p) {
    while (*p && (*p < 0x21 || *p == ':')) ++p;
    return *p == '{' || *p == '[';
  }

  // CVBundle::Put with a zero-terminated name, looking a new name up once.
  // A new name's entry takes over `owned` (the name's own copy) when given.
  static void Put(CVBundle& bundle, const unsigned short* name, CVString* owned, CVBundleValue* value) {
    void*& slot = owned ? bundle.m_map.Adopt(name, *owned) : bundle.m_map[name];
    if (!slot) {
      slot = value;
      return;
    }
    VDELETE(static_cast<CVBundleValue*>(slot));
    bundle.m_map.RemoveKey(name);
    bundle.m_map.SetAt(name, value);
  }

  // An object; with `build` its members go into `bundle`.
  const unsigned short* Object(const unsigned short* p, CVBundle* bundle) {
    if (++depth > kVJsonMaxDepth) return Fail(kFailed);
    if (!(p = Skip(p + 1))) return nullptr;
    if (*p == '}') {
      --depth;
      return p + 1;
    }
    for (;;) {
      if (!(p = Skip(p))) return nullptr;
      if (*p != '"') return Fail(kFailed);
      if (!(p = String(p))) return nullptr;
      // The name waits in `key` (zero-terminated) while a string, number or
      // word is read; names of objects and arrays are copied (the copy
      // becomes the entry's key).
      CVString copied;
      const unsigned short* name = nullptr;
      if (build && text.size) {
        text.data[text.size] = 0;
        text.Swap(key);
        name = key.data;
        if (IsContainerAhead(p)) name = copied = CVString(key.data, static_cast<int>(key.size));
      }
      if (!(p = Skip(p))) return nullptr;
      if (*p != ':') return Fail(kFailed);
      if (!(p = Skip(p + 1))) return nullptr;
      int type = 0;
      CVBundleValue* value = nullptr;
      p = Value(p, &type, &value);
      if (value) {
        if (p && bundle && name)
          Put(*bundle, name, copied.IsEmpty() ? nullptr : &copied, value);
        else
          VDELETE(value);
      }
      if (!p || !(p = Skip(p))) return nullptr;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == '}') break;
      return Fail(kFailed);
    }
    --depth;
    return p + 1;
  }

  // An array: noted in the first pass; in the second, with `build`, the
  // value it gives in *value.
  const unsigned short* Array(const unsigned short* p, CVBundleValue** value) {
    if (++depth > kVJsonMaxDepth) return Fail(kFailed);
    size_t note = second ? nextNote++ : notes.size();
    if (!second) notes.push_back(ArrayNote{0, 0});
    const ArrayNote noted = notes[note];
    void* items = nullptr;
    if (build && noted.kind && (*value = NewValue(noted.kind))) items = (*value)->m_pData;
    if (items) {
      if (noted.kind == CVBundleValue::kDoubleArray) {
        static_cast<DoubleArray*>(items)->SetSize(0, noted.count);
        static_cast<DoubleArray*>(items)->SetSize(noted.count);
      } else if (noted.kind == CVBundleValue::kStringArray) {
        static_cast<StringArray*>(items)->SetSize(0, noted.count);
        static_cast<StringArray*>(items)->SetSize(noted.count);
      } else {
        static_cast<BundleArray*>(items)->SetSize(0, noted.count);
        static_cast<BundleArray*>(items)->SetSize(noted.count);
      }
    }
    int count = 0, first = -1;
    bool same = true;
    if (!(p = Skip(p + 1))) return nullptr;
    for (bool more = *p != ']'; more;) {
      if (!(p = Skip(p))) return nullptr;
      // The first pass found every element of the kind noted.
      int type = 0;
      if (items && noted.kind == CVBundleValue::kBundleArray) {
        type = VJson_Object;
        p = Object(p, &(*static_cast<BundleArray*>(items))[count]);
      } else if (items && noted.kind == CVBundleValue::kDoubleArray) {
        type = VJson_Number;
        p = Number(p, &(*static_cast<DoubleArray*>(items))[count]);
      } else if (items) {
        type = VJson_String;
        if ((p = String(p))) (*static_cast<StringArray*>(items))[count] = Text();
      } else {
        // Elements of an array that gives no value give none either.
        bool building = build;
        build = false;
        CVBundleValue* none = nullptr;
        p = Value(p, &type, &none);
        build = building;
      }
      if (!p) return nullptr;
      if (first < 0) first = type;
      same = same && type == first;
      ++count;
      if (!(p = Skip(p))) return nullptr;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p != ']') return Fail(kFailed);
      more = false;
    }
    if (!second) {
      unsigned int kind = !same || count == 0     ? 0
                          : first == VJson_Object ? CVBundleValue::kBundleArray
                          : first == VJson_Number ? CVBundleValue::kDoubleArray
                          : first == VJson_String ? CVBundleValue::kStringArray
                                                  : 0;
      notes[note] = ArrayNote{count, kind};
    }
    --depth;
    return p + 1;
  }

  // Reads the text into `bundle` when its root is an object.
  Outcome Read(const CVString& json, CVBundle* bundle) {
    const unsigned short* start = json.GetBuffer();
    if (!start) return kFailed;
    for (int pass = 0; pass < 2; ++pass) {
      second = build = pass == 1;
      depth = 0;
      const unsigned short* p = Skip(start);
      if (!p) return outcome;
      if (*p != '{') {
        int type = 0;
        CVBundleValue* none = nullptr;
        return Value(p, &type, &none) ? kFailed : outcome;  // no object at the root
      }
      if (!Object(p, bundle)) return outcome;
    }
    return kRead;
  }
};

int CVBundle::InitWithString(const CVString& json) {
  CVBundleTextReader reader;
  switch (reader.Read(json, this)) {
    case CVBundleTextReader::kRead: return 1;
    case CVBundleTextReader::kFailed: return 0;
    case CVBundleTextReader::kLongWay: break;
  }
  char* text = VStringToCodePage0(json);
  if (!text) return 0;
  VJsonItem* root = VJsonParse(text);
  CVMem::Deallocate(text);
  if (!root) return 0;
  int ok = root->type == VJson_Object ? InitWithJsonItem(root) : 0;
  VJsonDelete(root);
  return ok;
}

int CVBundle::InitWithJsonItem(const VJsonItem* item) {
  if (!item || item->type != VJson_Object) return 0;
  for (const VJsonItem* c = item->child; c; c = c->next) {
    if (!c->string || !c->string[0]) continue;
    CVString name(c->string);
    if (name.IsEmpty()) continue;
    CVBundleValue* v = CVBundleValue::FromJsonItem(c);
    if (v) Put(name, v);
  }
  return 1;
}

VJsonItem* CVBundle::ToJsonObject() const {
  VJsonItem* object = VJsonCreateObject();
  if (!object) return nullptr;
  ChildList list{object};
  VPOSITION pos = m_map.GetStartPosition();
  while (pos) {
    CVString k;
    void* v = nullptr;
    m_map.GetNextAssoc(pos, k, v);
    VJsonItem* item = static_cast<CVBundleValue*>(v)->ToJsonItem();
    if (!item) continue;
    char* name = VStringToCodePage0(k);
    if (!name) {
      VJsonDelete(item);
      VJsonDelete(object);
      return nullptr;
    }
    CVMem::Deallocate(item->string);
    item->string = name;
    list.Add(item);
  }
  return object;
}

// Writes a bundle's JSON text straight into one buffer of UTF-16 units, with
// the same result as printing the tree of ToJsonObject and reading the text
// back into a string.
struct CVBundleTextWriter {
  UnitBuffer out;
  const unsigned short* roundTrip = CodePage0RoundTrip();

  void Number(double d) {
    char buf[64];
    out.Put(buf, VJsonFormatNumber(d, buf));
  }

  // Quotes, backslashes and the control characters 8, 9, 10, 12, 13
  // escaped, other units below 0x20 left out; the text ends at a NUL unit.
  void String(const CVString& s) {
    out.Put('"');
    const unsigned short* p = s.GetBuffer();
    for (int i = 0, n = s.GetLength(); i < n; ++i) {
      unsigned short u = p[i];
      if (u >= 0x80) {
        if (unsigned short r = roundTrip[u]) out.Put(r);
        continue;
      }
      if (u >= 0x20 && u != '"' && u != '\\') {
        out.Put(u);
        continue;
      }
      switch (u) {
        case 0: i = n; break;
        case '"': out.Put("\\\"", 2); break;
        case '\\': out.Put("\\\\", 2); break;
        case '\b': out.Put("\\b", 2); break;
        case '\t': out.Put("\\t", 2); break;
        case '\n': out.Put("\\n", 2); break;
        case '\f': out.Put("\\f", 2); break;
        case '\r': out.Put("\\r", 2); break;
        default: break;  // other control characters are left out
      }
    }
    out.Put('"');
  }

  // False for a value that gives no JSON item.
  static bool GivesItem(const CVBundleValue* v) {
    if (!v->m_pData) return v->m_nType == CVBundleValue::kNumber;
    switch (v->m_nType) {
      case CVBundleValue::kBool:
      case CVBundleValue::kNumber:
      case CVBundleValue::kString:
      case CVBundleValue::kBundle: return true;
      case CVBundleValue::kDoubleArray: return static_cast<DoubleArray*>(v->m_pData)->GetSize() > 0;
      case CVBundleValue::kStringArray: return static_cast<StringArray*>(v->m_pData)->GetSize() > 0;
      case CVBundleValue::kBundleArray: return static_cast<BundleArray*>(v->m_pData)->GetSize() > 0;
      default: return false;
    }
  }

  // Writes a value whose item lies `depth` levels below the root.
  void Value(const CVBundleValue* v, int depth) {
    if (depth > kVJsonMaxDepth) {
      out.ok = false;
      return;
    }
    bool array = v->m_nType >= CVBundleValue::kDoubleArray && v->m_nType <= CVBundleValue::kBundleArray;
    if (array && depth + 1 > kVJsonMaxDepth) {
      out.ok = false;
      return;
    }
    if (!v->m_pData) {
      Number(0);
      return;
    }
    switch (v->m_nType) {
      case CVBundleValue::kBool: out.Put(*static_cast<uint32_t*>(v->m_pData) ? "true" : "false"); break;
      case CVBundleValue::kNumber: Number(*static_cast<double*>(v->m_pData)); break;
      case CVBundleValue::kString: String(*static_cast<CVString*>(v->m_pData)); break;
      case CVBundleValue::kBundle: Bundle(*static_cast<CVBundle*>(v->m_pData), depth); break;
      case CVBundleValue::kDoubleArray: Array(*static_cast<DoubleArray*>(v->m_pData), [&](double d) { Number(d); }); break;
      case CVBundleValue::kStringArray:
        Array(*static_cast<StringArray*>(v->m_pData), [&](const CVString& e) { String(e); });
        break;
      case CVBundleValue::kBundleArray: {
        // The first entries of the bundles some places ahead are fetched
        // from memory while the nearer ones are written.
        constexpr int kAhead = 16;
        auto& a = *static_cast<BundleArray*>(v->m_pData);
        for (int i = 0; i < kAhead && i < a.GetSize(); ++i) Touch(a[i]);
        int next = 0;
        Array(a, [&](const CVBundle& b) {
          if (next + kAhead < a.GetSize()) Touch(a[next + kAhead]);
          ++next;
          Bundle(b, depth + 1);
        });
        break;
      }
      default: break;
    }
  }

  // Starts fetching the bundle's first entry, its value and key text.
  static void Touch(const CVBundle& b) {
    VPOSITION pos = b.m_map.GetStartPosition();
    if (!pos) return;
    const CVString* key = nullptr;
    void* value = nullptr;
    b.m_map.GetNextAssocPtr(pos, key, value);
    __builtin_prefetch(value);
    if (key) __builtin_prefetch(key->GetBuffer());
  }

  template <typename A, typename Each>
  void Array(A& a, Each each) {
    out.Put('[');
    for (int i = 0; i < a.GetSize() && out.ok; ++i) {
      if (i) out.Put(',');
      each(a[i]);
    }
    out.Put(']');
  }

  void Bundle(const CVBundle& b, int depth) {
    if (depth > kVJsonMaxDepth) {
      out.ok = false;
      return;
    }
    out.Put('{');
    bool first = true;
    VPOSITION pos = b.m_map.GetStartPosition();
    // Entries in batches: the values and key texts of a batch are fetched
    // from memory together before any is written.
    constexpr int kBatch = 16;
    const CVString* keys[kBatch];
    const CVBundleValue* values[kBatch];
    while (pos && out.ok) {
      int n = 0;
      for (; pos && n < kBatch; ++n) {
        void* v = nullptr;
        b.m_map.GetNextAssocPtr(pos, keys[n], v);
        values[n] = static_cast<const CVBundleValue*>(v);
        __builtin_prefetch(v);
        __builtin_prefetch(keys[n]->GetBuffer());
      }
      for (int i = 0; i < n; ++i)
        if (values[i]) __builtin_prefetch(values[i]->m_pData);
      for (int i = 0; i < n; ++i)
        if (values[i] && values[i]->m_nType == CVBundleValue::kString && values[i]->m_pData)
          __builtin_prefetch(static_cast<const CVString*>(values[i]->m_pData)->GetBuffer());
      for (int i = 0; i < n && out.ok; ++i) {
        if (!values[i] || !GivesItem(values[i])) continue;
        if (!first) out.Put(',');
        first = false;
        String(*keys[i]);
        out.Put(':');
        Value(values[i], depth + 1);
      }
    }
    out.Put('}');
  }
};

namespace {
// Empties the bundles in order, each one's first entry fetched from memory
// sixteen places ahead.
void EmptyInOrder(BundleArray& a) {
  for (int i = 0; i < a.GetSize(); ++i) {
    if (i + 16 < a.GetSize()) CVBundleTextWriter::Touch(a[i + 16]);
    a[i].Clear();
  }
}
}  // namespace

CVBundleValue::~CVBundleValue() {
  switch (m_nType) {
    case kBundle: VDELETE(static_cast<CVBundle*>(m_pData)); break;
    case kDoubleArray: VDELETE(static_cast<DoubleArray*>(m_pData)); break;
    case kStringArray: VDELETE(static_cast<StringArray*>(m_pData)); break;
    case kBundleArray:
      if (m_pData) {
        EmptyInOrder(*static_cast<BundleArray*>(m_pData));
        VDELETE(static_cast<BundleArray*>(m_pData));
      }
      break;
    default: break;
  }
  m_pData = nullptr;
}

void CVBundle::SerializeToString(CVString& out) const {
  CVBundleTextWriter writer;
  writer.Bundle(*this, 0);
  if (!writer.out.ok) return;
  out = CVString(writer.out.data, static_cast<int>(writer.out.size));
}

}  // namespace _kestu_vi
