#include "map/engine/dev/inc/vi/vos/VBundle.h"

#include <cmath>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/src/vi/vos/vbase/VJsonWriter.h"

namespace _kestu_vi {
namespace {

using DoubleArray = CVArray<double, double&>;
using StringArray = CVArray<CVString, CVString&>;
using BundleArray = CVArray<CVBundle, CVBundle&>;

CVBundleValue* NewValue(unsigned int kind) {
  CVBundleValue* v = VNEW(CVBundleValue);
  if (!v) return nullptr;
  v->m_nType = kind;
  switch (kind) {
    case CVBundleValue::kBool: v->m_pData = VNEW(uint32_t); break;
    case CVBundleValue::kNumber: v->m_pData = VNEW(double); break;
    case CVBundleValue::kString: v->m_pData = VNEW(CVString); break;
    case CVBundleValue::kBundle: v->m_pData = VNEW(CVBundle); break;
    case CVBundleValue::kDoubleArray: v->m_pData = VNEW(DoubleArray); break;
    case CVBundleValue::kStringArray: v->m_pData = VNEW(StringArray); break;
    case CVBundleValue::kBundleArray: v->m_pData = VNEW(BundleArray); break;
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

}  // namespace

CVBundleValue::~CVBundleValue() {
  switch (m_nType) {
    case kBool: VDELETE(static_cast<uint32_t*>(m_pData)); break;
    case kNumber: VDELETE(static_cast<double*>(m_pData)); break;
    case kString: VDELETE(static_cast<CVString*>(m_pData)); break;
    case kBundle: VDELETE(static_cast<CVBundle*>(m_pData)); break;
    case kDoubleArray: VDELETE(static_cast<DoubleArray*>(m_pData)); break;
    case kStringArray: VDELETE(static_cast<StringArray*>(m_pData)); break;
    case kBundleArray: VDELETE(static_cast<BundleArray*>(m_pData)); break;
    default: break;
  }
  m_pData = nullptr;
}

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
  VPOSITION pos = m_map.GetStartPosition();
  while (pos) {
    CVString k;
    void* v = nullptr;
    m_map.GetNextAssoc(pos, k, v);
    VDELETE(static_cast<CVBundleValue*>(v));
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

int CVBundle::InitWithString(const CVString& json) {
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

// Writes a bundle's JSON text straight into one buffer, with the same result
// as printing the tree of ToJsonObject.
struct CVBundleTextWriter {
  VJsonWriter w;
  CVMemBuffer scratch;

  // Zero-terminated code-page-0 bytes of s in the scratch buffer.
  const char* CodePage0(const CVString& s) {
    int len = s.GetLength();
    auto* p = static_cast<char*>(scratch.Allocate(static_cast<unsigned int>(len) * 2 + 1));
    if (!p) {
      w.ok = false;
      return "";
    }
    int n = len ? CVCMMap::WideCharToMultiByte(0, s.GetBuffer(), len, p, len * 2) : 0;
    p[n] = 0;
    return p;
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
      w.ok = false;
      return;
    }
    bool array = v->m_nType >= CVBundleValue::kDoubleArray && v->m_nType <= CVBundleValue::kBundleArray;
    if (array && depth + 1 > kVJsonMaxDepth) {
      w.ok = false;
      return;
    }
    if (!v->m_pData) {
      w.Number(0);
      return;
    }
    switch (v->m_nType) {
      case CVBundleValue::kBool: w.Put(*static_cast<uint32_t*>(v->m_pData) ? "true" : "false"); break;
      case CVBundleValue::kNumber: w.Number(*static_cast<double*>(v->m_pData)); break;
      case CVBundleValue::kString: w.String(CodePage0(*static_cast<CVString*>(v->m_pData))); break;
      case CVBundleValue::kBundle: Bundle(*static_cast<CVBundle*>(v->m_pData), depth); break;
      case CVBundleValue::kDoubleArray: {
        auto* a = static_cast<DoubleArray*>(v->m_pData);
        w.PutChar('[');
        for (int i = 0; i < a->GetSize(); ++i) {
          if (i) w.PutChar(',');
          w.Number((*a)[i]);
        }
        w.PutChar(']');
        break;
      }
      case CVBundleValue::kStringArray: {
        auto* a = static_cast<StringArray*>(v->m_pData);
        w.PutChar('[');
        for (int i = 0; i < a->GetSize(); ++i) {
          if (i) w.PutChar(',');
          w.String(CodePage0((*a)[i]));
        }
        w.PutChar(']');
        break;
      }
      case CVBundleValue::kBundleArray: {
        auto* a = static_cast<BundleArray*>(v->m_pData);
        w.PutChar('[');
        for (int i = 0; i < a->GetSize(); ++i) {
          if (i) w.PutChar(',');
          Bundle((*a)[i], depth + 1);
        }
        w.PutChar(']');
        break;
      }
      default: break;
    }
  }

  void Bundle(const CVBundle& b, int depth) {
    if (depth > kVJsonMaxDepth) {
      w.ok = false;
      return;
    }
    w.PutChar('{');
    bool first = true;
    VPOSITION pos = b.m_map.GetStartPosition();
    while (pos && w.ok) {
      const CVString* key = nullptr;
      void* v = nullptr;
      b.m_map.GetNextAssocPtr(pos, key, v);
      auto* value = static_cast<const CVBundleValue*>(v);
      if (!value || !GivesItem(value)) continue;
      if (!first) w.PutChar(',');
      first = false;
      w.String(CodePage0(*key));
      w.PutChar(':');
      Value(value, depth + 1);
    }
    w.PutChar('}');
  }
};

void CVBundle::SerializeToString(CVString& out) const {
  CVBundleTextWriter writer;
  writer.Bundle(*this, 0);
  writer.w.PutChar('\0');
  if (!writer.w.ok) return;
  out = static_cast<const char*>(writer.w.out.GetData());
}

}  // namespace _kestu_vi
