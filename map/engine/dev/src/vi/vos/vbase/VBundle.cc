#include "map/engine/dev/inc/vi/vos/VBundle.h"

#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // For a buffer that began with two units of room (the length word of a
  // string block): hands the units after them to `s` as its block, shrunk
  // to the exact size, without a copy. The buffer is left empty.
  void MoveIntoString(CVString& s) {
    size_t count = size - 2;
    if (count == 0 || count > 0x3FFFFFF0) {
      s = count ? CVString(data + 2, static_cast<int>(count)) : CVString();
      return;
    }
    auto* block = static_cast<unsigned short*>(CVMem::Reallocate(data, static_cast<unsigned int>(count * 2 + 6)));
    if (!block) return;
    data = nullptr;
    size = capacity = 0;
    *reinterpret_cast<uint32_t*>(block) = static_cast<uint32_t>(count);
    block[count + 2] = 0;
    s.Empty();
    s.m_pchData = block + 2;
  }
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

// A key's text (zero-terminated units; short ones kept in the entry) and its
// value: bools, numbers and strings live in the entry, bundles and arrays
// in a block of their own.
struct CVBundle::Entry {
  static constexpr int kInlineUnits = 20;
  Entry* next;
  unsigned int chain;
  int length;
  CVBundleValue* value;
  alignas(CVBundleValue) unsigned char space[sizeof(CVBundleValue)];
  // The key's units and their zero: here when shorter than kInlineUnits,
  // else in a block of their own.
  union {
    unsigned short inlineKey[kInlineUnits];
    unsigned short* longKey;
  };

  const unsigned short* Key() const { return length < kInlineUnits ? inlineKey : longKey; }
  bool Holds(const unsigned short* k, int n) const {
    return length == n && std::memcmp(Key(), k, static_cast<size_t>(n) * 2) == 0;
  }
  bool InPlace() const { return value == reinterpret_cast<const CVBundleValue*>(space); }
  void DropValue() {
    if (InPlace()) {
      // A bool, a number or a kept text owns nothing.
      if (value->m_strText.m_pchData && !value->m_strText.IsLent()) value->~CVBundleValue();
    } else {
      VDELETE(value);
    }
    value = nullptr;
  }
  // Copies n units and the terminating zero; false when memory runs out.
  bool StoreKey(const unsigned short* k, int n) {
    unsigned short* to = inlineKey;
    if (n >= kInlineUnits) {
      to = static_cast<unsigned short*>(CVMem::Allocate(static_cast<unsigned int>(n + 1) * 2, __FILE__, __LINE__));
      if (!to) {
        length = 0;
        return false;
      }
    }
    std::memmove(to, k, static_cast<size_t>(n + 1) * 2);
    if (n >= kInlineUnits) longKey = to;
    length = n;
    return true;
  }
  void DropKey() {
    if (length >= kInlineUnits) CVMem::Deallocate(longKey);
    length = 0;
  }
  // A bool, number or string value made in the entry.
  CVBundleValue* Place(unsigned int kind) {
    auto* v = new (space) CVBundleValue;
    v->m_nType = kind;
    v->m_pData = kind == CVBundleValue::kBool     ? static_cast<void*>(&v->m_uBool)
                 : kind == CVBundleValue::kNumber ? static_cast<void*>(&v->m_dNumber)
                                                  : static_cast<void*>(&v->m_strText);
    value = v;
    return v;
  }
  // A copy of another entry's value (texts kept in `owner` when it has
  // room); false when it cannot be had. The other bundle may be read by
  // other threads meanwhile.
  bool CopyValue(const Entry& other, CVBundle& owner) {
    const CVBundleValue* o = other.value;
    if (!other.InPlace()) return (value = o->Clone()) != nullptr;
    CVBundleValue* v = Place(o->m_nType);
    v->m_uBool = o->m_uBool;
    v->m_dNumber = o->m_dNumber;
    if (const int n = o->m_strText.GetLength()) {
      if (unsigned short* units = owner.KeepText(n)) {
        std::memcpy(units, o->m_strText.GetBuffer(), static_cast<size_t>(n) * 2);
        v->m_strText.m_pchData = units;
      } else {
        v->m_strText = o->m_strText;
      }
    }
    return true;
  }
};

// A block of entries, then room for kept texts; a block made for texts
// alone has no entries.
struct CVBundle::Block {
  Block* next;
  int count;
  int used;
  Entry* entries;
  unsigned char* text;
  int textRoom;  // bytes
  int textUsed;
};

namespace {
constexpr unsigned int kChains = 17;
// Bytes of kept text made room for beside each entry of a block, and allowed
// per entry made in all (so that overwriting a key again and again cannot
// grow the blocks; later texts get blocks of their own).
constexpr int kTextPerEntry = 32;
constexpr int kTextAllowedPerEntry = 64;
// The least room of a block made for texts alone.
constexpr int kTextBlock = 512;
// Longer texts get blocks of their own.
constexpr int kLongestKept = 256;
// Bytes a kept text of n units takes: its length word, the units and their
// zero, rounded up to the next length word's alignment.
constexpr int KeptBytes(int n) { return (4 + 2 * n + 2 + 3) & ~3; }

// h = h * 33 + unit over the units, two units a step (33 * 33 = 1089).
unsigned int KeyHash(const unsigned short* k, int* length) {
  unsigned int h = 0;
  int n = 0;
  for (; k[n] && k[n + 1]; n += 2) h = h * 1089u + k[n] * 33u + k[n + 1];
  if (k[n]) h = h * 33u + k[n++];
  *length = n;
  return h;
}
}  // namespace

template <class Each>
void CVBundle::ForEach(Each each) const {
  if (!m_pChains) return;
  for (unsigned int c = 0; c < kChains; ++c)
    for (const Entry* e = m_pChains[c]; e; e = e->next) each(*e);
}

CVBundle::CVBundle() = default;

CVBundle::CVBundle(const CVBundle& other) { CopyFrom(other); }

CVBundle& CVBundle::operator=(const CVBundle& other) {
  if (this == &other) return *this;
  Clear();
  CopyFrom(other);
  return *this;
}

CVBundle::~CVBundle() { Clear(); }

bool CVBundle::Grow(int count) {
  bool first = !m_pChains;
  size_t head = sizeof(Block) + (first ? kChains * sizeof(Entry*) : 0);
  size_t entries = sizeof(Entry) * static_cast<size_t>(count);
  size_t bytes = head + entries + static_cast<size_t>(count) * kTextPerEntry;
  if (count < 1 || bytes > 0x7FFFFFFF) return false;
  auto* raw = static_cast<unsigned char*>(CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  if (!raw) return false;
  auto* block = reinterpret_cast<Block*>(raw);
  block->next = m_pBlocks;
  block->count = count;
  block->used = 0;
  block->entries = reinterpret_cast<Entry*>(raw + head);
  block->text = raw + head + entries;
  block->textRoom = count * kTextPerEntry;
  block->textUsed = 0;
  if (first) {
    m_pChains = reinterpret_cast<Entry**>(raw + sizeof(Block));
    std::memset(m_pChains, 0, kChains * sizeof(Entry*));
  }
  m_pBlocks = block;
  if (m_nTextLeft < 0x3FFFFFFF - count * kTextAllowedPerEntry) m_nTextLeft += count * kTextAllowedPerEntry;
  return true;
}

unsigned short* CVBundle::KeepText(int units) {
  if (units < 1 || units > kLongestKept || !m_pBlocks) return nullptr;
  const int bytes = KeptBytes(units);
  if (bytes > m_nTextLeft) return nullptr;
  // The newest block, else the one behind it (where a block for texts alone
  // goes, so that the newest stays the one entries come from).
  Block* b = m_pBlocks;
  if (b->textRoom - b->textUsed < bytes) b = b->next;
  if (!b || b->textRoom - b->textUsed < bytes) {
    const int room = bytes < kTextBlock ? kTextBlock : bytes;
    auto* raw = static_cast<unsigned char*>(
        CVMem::Allocate(static_cast<unsigned int>(sizeof(Block) + static_cast<size_t>(room)), __FILE__, __LINE__));
    if (!raw) return nullptr;
    b = reinterpret_cast<Block*>(raw);
    b->count = b->used = 0;
    b->entries = nullptr;
    b->text = raw + sizeof(Block);
    b->textRoom = room;
    b->textUsed = 0;
    b->next = m_pBlocks->next;
    m_pBlocks->next = b;
  }
  unsigned char* at = b->text + b->textUsed;
  b->textUsed += bytes;
  m_nTextLeft -= bytes;
  const uint32_t word = static_cast<uint32_t>(units) | CVString::kLent;
  std::memcpy(at, &word, 4);
  auto* text = reinterpret_cast<unsigned short*>(at + 4);
  text[units] = 0;
  return text;
}

void CVBundle::GiveBackText(unsigned short* text, int units, int kept) {
  const int unused = KeptBytes(units) - KeptBytes(kept);
  auto* at = reinterpret_cast<unsigned char*>(text) - 4;
  const uint32_t word = static_cast<uint32_t>(kept) | CVString::kLent;
  std::memcpy(at, &word, 4);
  text[kept] = 0;
  for (Block* b : {m_pBlocks, m_pBlocks->next})
    if (b && b->text + b->textUsed == at + KeptBytes(units)) {
      b->textUsed -= unused;
      m_nTextLeft += unused;
      return;
    }
}

void CVBundle::Reserve(int count) {
  if (count > 0 && (!m_pBlocks || m_pBlocks->count - m_pBlocks->used < count)) Grow(count);
}

CVBundle::Entry* CVBundle::NewEntry() {
  if (Entry* e = m_pFree) {
    m_pFree = e->next;
    return e;
  }
  if (!m_pBlocks || m_pBlocks->used == m_pBlocks->count) {
    if (!Grow(m_nCount < 4 ? 4 : m_nCount)) return nullptr;
  }
  Entry* e = &m_pBlocks->entries[m_pBlocks->used++];
  e->value = nullptr;  // a free entry holds no value
  return e;
}

CVBundle::Entry* CVBundle::FindEntry(const unsigned short* key) const {
  if (!key || !m_pChains) return nullptr;
  int n = 0;
  unsigned int chain = KeyHash(key, &n) % kChains;
  for (Entry* e = m_pChains[chain]; e; e = e->next)
    if (e->Holds(key, n)) return e;
  return nullptr;
}

CVBundle::Entry* CVBundle::Claim(const unsigned short* key) {
  if (!key) return nullptr;
  int n = 0;
  unsigned int chain = KeyHash(key, &n) % kChains;
  if (m_pChains) {
    for (Entry** link = &m_pChains[chain]; *link; link = &(*link)->next) {
      Entry* e = *link;
      if (!e->Holds(key, n)) continue;
      e->DropValue();
      *link = e->next;
      e->next = m_pChains[chain];
      m_pChains[chain] = e;
      return e;
    }
  }
  Entry* e = NewEntry();
  if (!e) return nullptr;
  if (!e->StoreKey(key, n)) {
    e->next = m_pFree;
    m_pFree = e;
    return nullptr;
  }
  e->chain = chain;
  e->value = nullptr;
  e->next = m_pChains[chain];
  m_pChains[chain] = e;
  ++m_nCount;
  return e;
}

void CVBundle::CopyFrom(const CVBundle& other) {
  // Appended at the tails of the chains, so the copy keeps the other's order.
  if (!other.m_nCount) return;
  Reserve(other.m_nCount);
  if (!m_pChains) return;
  Entry* tails[kChains] = {};
  other.ForEach([&](const Entry& o) {
    Entry* e = NewEntry();
    if (!e) return;
    if (!e->StoreKey(o.Key(), o.length)) {
      e->next = m_pFree;
      m_pFree = e;
      return;
    }
    if (!e->CopyValue(o, *this)) {
      e->DropKey();
      e->next = m_pFree;
      m_pFree = e;
      return;
    }
    e->chain = o.chain;
    e->next = nullptr;
    (tails[o.chain] ? tails[o.chain]->next : m_pChains[o.chain]) = e;
    tails[o.chain] = e;
    ++m_nCount;
  });
}

void CVBundle::Clear() {
  // Block by block in memory order; a free entry holds neither value nor key.
  // Every value goes before any block: a text kept in one block may belong
  // to an entry of another.
  for (Block* b = m_pBlocks; b; b = b->next) {
    for (int i = 0; i < b->used; ++i) {
      Entry& e = b->entries[i];
      e.DropValue();
      e.DropKey();
    }
  }
  for (Block* b = m_pBlocks; b;) {
    Block* next = b->next;
    CVMem::Deallocate(b);
    b = next;
  }
  m_pBlocks = nullptr;
  m_pChains = nullptr;
  m_pFree = nullptr;
  m_nCount = 0;
  m_nTextLeft = 0;
}

void CVBundle::Remove(const CVString& key) {
  const unsigned short* k = key.GetBuffer();
  Entry* e = FindEntry(k);
  if (!e) return;
  for (Entry** link = &m_pChains[e->chain]; *link; link = &(*link)->next) {
    if (*link != e) continue;
    *link = e->next;
    break;
  }
  e->DropValue();
  e->DropKey();
  e->next = m_pFree;
  m_pFree = e;
  --m_nCount;
}

CVBundleValue* CVBundle::Find(const CVString& key, unsigned int kind) const {
  Entry* e = FindEntry(key.GetBuffer());
  if (!e || !e->value) return nullptr;
  if (kind && e->value->m_nType != kind) return nullptr;
  return e->value;
}

bool CVBundle::ContainsKey(const CVString& key) const { return Find(key, 0) != nullptr; }

int CVBundle::GetType(const CVString& key) const {
  CVBundleValue* v = Find(key, 0);
  return v ? static_cast<int>(v->m_nType) : 0;
}

void CVBundle::GetKeys(CVArray<CVString, CVString&>& keys) const {
  ForEach([&](const Entry& e) {
    CVString k(e.Key(), e.length);
    keys.Add(k);
  });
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
  if (key.IsEmpty() || !value) {
    VDELETE(value);
    Remove(key);
    return;
  }
  Entry* e = Claim(key.GetBuffer());
  if (e)
    e->value = value;
  else
    VDELETE(value);
}

void CVBundle::SetBool(const CVString& key, bool value) {
  if (Entry* e = key.IsEmpty() ? nullptr : Claim(key.GetBuffer())) e->Place(CVBundleValue::kBool)->m_uBool = value;
}

void CVBundle::SetInt(const CVString& key, int value) { SetDouble(key, static_cast<double>(value)); }

void CVBundle::SetFloat(const CVString& key, float value) { SetDouble(key, static_cast<double>(value)); }

void CVBundle::SetDouble(const CVString& key, double value) {
  if (Entry* e = key.IsEmpty() ? nullptr : Claim(key.GetBuffer())) e->Place(CVBundleValue::kNumber)->m_dNumber = value;
}

void CVBundle::SetHandle(const CVString& key, uint64_t value) {
  if (Entry* e = key.IsEmpty() ? nullptr : Claim(key.GetBuffer()))
    std::memcpy(e->Place(CVBundleValue::kNumber)->m_pData, &value, 8);
}

// Copied before the old value goes: the value may be it.
void CVBundle::SetString(const CVString& key, const CVString& value) {
  const int n = value.GetLength();
  unsigned short* units = n && !key.IsEmpty() ? KeepText(n) : nullptr;
  if (!units) return SetString(key, CVString(value));
  std::memcpy(units, value.GetBuffer(), static_cast<size_t>(n) * 2);
  if (Entry* e = Claim(key.GetBuffer())) e->Place(CVBundleValue::kString)->m_strText.m_pchData = units;
}

void CVBundle::SetString(const CVString& key, CVString&& value) {
  CVString taken(static_cast<CVString&&>(value));  // taken before the old value goes
  if (Entry* e = key.IsEmpty() ? nullptr : Claim(key.GetBuffer()))
    e->Place(CVBundleValue::kString)->m_strText = static_cast<CVString&&>(taken);
}

void CVBundle::SetString(const CVString& key, const char* text) {
  Entry* e = key.IsEmpty() ? nullptr : Claim(key.GetBuffer());
  if (!e) return;
  CVBundleValue* v = e->Place(CVBundleValue::kString);
  int bytes = 0;
  unsigned char high = 0;
  if (text)
    while (text[bytes]) high |= static_cast<unsigned char>(text[bytes++]);
  if (bytes == 0) return;
  // Code page 0 never gives more units than bytes.
  unsigned short* units = KeepText(bytes);
  if (!units) {
    v->m_strText = CVString(text);
    return;
  }
  if (high < 0x80) {
    for (int i = 0; i < bytes; ++i) units[i] = static_cast<unsigned char>(text[i]);
  } else {
    int n = CVCMMap::MultiByteToWideChar(0, text, bytes, units, bytes);
    if (n < bytes) GiveBackText(units, bytes, n);
    if (n <= 0) return;  // nothing converts: the empty string
  }
  v->m_strText.m_pchData = units;
}

void CVBundle::SetBundle(const CVString& key, const CVBundle& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBundle);
  if (v) *static_cast<CVBundle*>(v->m_pData) = value;  // copied before the old value goes
  Put(key, v);
}

void CVBundle::TakeBundle(const CVString& key, CVBundle& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBundle);
  if (v) static_cast<CVBundle*>(v->m_pData)->Swap(value);
  Put(key, v);
}

void CVBundle::TakeBundleArray(const CVString& key, CVArray<CVBundle, CVBundle&>& value) {
  CVBundleValue* v = NewValue(CVBundleValue::kBundleArray);
  if (v) static_cast<BundleArray*>(v->m_pData)->Swap(value);
  Put(key, v);
}

void CVBundle::Swap(CVBundle& other) {
  std::swap(m_pChains, other.m_pChains);
  std::swap(m_pFree, other.m_pFree);
  std::swap(m_pBlocks, other.m_pBlocks);
  std::swap(m_nCount, other.m_nCount);
  std::swap(m_nTextLeft, other.m_nTextLeft);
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
  std::vector<int> members;  // per object in order, its member count
  size_t nextMembers = 0;
  CVBundleValue pending;
  UnitBuffer text;  // the last string's units (with `build`)
  UnitBuffer key;   // the last member name
  const unsigned short* end = nullptr;  // of the text (its terminating zero)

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
  // Past the units from q on that read as themselves (1 to 0x7F, neither a
  // quote nor a backslash), eight at a time while eight lie before `end`;
  // the rest is left to the unit-by-unit reading.
  const unsigned short* PlainRun(const unsigned short* q) const {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\');
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
    while (end - q >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
                                        _mm_cmpeq_epi16(v, zero));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF || _mm_movemask_epi8(stop)) break;
      q += 8;
    }
#endif
    return q;
  }
  // Copies the units from r on that stay as they are (below 0x80, no
  // backslash), eight at a time while eight lie before q; their count.
  static size_t PlainCopy(const unsigned short* r, const unsigned short* q, unsigned short* o) {
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
    while (q - (r + n) >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + n));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF ||
          _mm_movemask_epi8(_mm_cmpeq_epi16(v, backslash)))
        break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n), v);
      n += 8;
    }
#endif
    return n;
  }

  // A quoted string at p; with `build` its units are left in `text`.
  const unsigned short* String(const unsigned short* p) {
    const unsigned short* q = p + 1;
    while ((q = PlainRun(q)), *q && *q != '"') {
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
      size_t plain = PlainCopy(r, q, o);
      r += plain;
      o += plain;
      if (r == q) break;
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
      if (build) (*value = Pending(CVBundleValue::kBool))->m_uBool = !no;
      return p + (no ? 5 : 4);
    }
    if (*p == '-' || IsDigit(*p)) {
      *type = VJson_Number;
      double d = 0;
      p = Number(p, &d);
      if (build) (*value = Pending(CVBundleValue::kNumber))->m_dNumber = d;
      return p;
    }
    if (*p == '"') {
      *type = VJson_String;
      p = String(p);
      if (p && build) *value = Pending(CVBundleValue::kString);  // its units wait in `text`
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

  // A bool, number or string read waits here until its entry takes it.
  CVBundleValue* Pending(unsigned int kind) {
    pending.m_nType = kind;
    return &pending;
  }
  void Drop(CVBundleValue* value) {
    if (value != &pending) VDELETE(value);
  }

  // CVBundle::Put with a zero-terminated name; a pending value is made in
  // the entry (a string from the units in `text`, kept in the bundle's
  // blocks when they have room).
  void Put(CVBundle& bundle, const unsigned short* name, CVBundleValue* value) {
    CVBundle::Entry* e = bundle.Claim(name);
    if (!e) return Drop(value);
    if (value != &pending) {
      e->value = value;
      return;
    }
    CVBundleValue* v = e->Place(pending.m_nType);
    if (pending.m_nType == CVBundleValue::kString) {
      const int n = static_cast<int>(text.size);
      if (unsigned short* units = n ? bundle.KeepText(n) : nullptr) {
        std::memcpy(units, text.data, text.size * 2);
        v->m_strText.m_pchData = units;
      } else {
        v->m_strText = Text();
      }
    } else if (pending.m_nType == CVBundleValue::kBool)
      v->m_uBool = pending.m_uBool;
    else
      v->m_dNumber = pending.m_dNumber;
  }

  // An object; with `build` its members go into `bundle`.
  const unsigned short* Object(const unsigned short* p, CVBundle* bundle) {
    if (++depth > kVJsonMaxDepth) return Fail(kFailed);
    size_t note = second ? nextMembers++ : members.size();
    if (!second) members.push_back(0);
    if (bundle && build) bundle->Reserve(members[note]);
    int count = 0;
    if (!(p = Skip(p + 1))) return nullptr;
    if (*p == '}') {
      --depth;
      return p + 1;
    }
    for (;; ++count) {
      if (!(p = Skip(p))) return nullptr;
      if (*p != '"') return Fail(kFailed);
      if (!(p = String(p))) return nullptr;
      // The name waits in `key` (zero-terminated) while a string, number or
      // word is read; names of objects and arrays are copied.
      unsigned short shortName[32];
      CVString longName;
      const unsigned short* name = nullptr;
      if (build && text.size) {
        text.data[text.size] = 0;
        text.Swap(key);
        name = key.data;
        if (IsContainerAhead(p)) {
          if (key.size < 32)
            name = static_cast<unsigned short*>(std::memcpy(shortName, key.data, (key.size + 1) * 2));
          else
            name = longName = CVString(key.data, static_cast<int>(key.size));
        }
      }
      if (!(p = Skip(p))) return nullptr;
      if (*p != ':') return Fail(kFailed);
      if (!(p = Skip(p + 1))) return nullptr;
      int type = 0;
      CVBundleValue* value = nullptr;
      p = Value(p, &type, &value);
      if (value) {
        if (p && bundle && name)
          Put(*bundle, name, value);
        else
          Drop(value);
      }
      if (!p || !(p = Skip(p))) return nullptr;
      if (*p == ',') {
        ++p;
        continue;
      }
      if (*p == '}') break;
      return Fail(kFailed);
    }
    if (!second) members[note] = count + 1;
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
    end = start + json.GetLength();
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
  bool ok = true;
  ForEach([&](const Entry& e) {
    if (!ok) return;
    VJsonItem* item = e.value->ToJsonItem();
    if (!item) return;
    char* name = VStringToCodePage0(CVString(e.Key(), e.length));
    if (!name) {
      VJsonDelete(item);
      ok = false;
      return;
    }
    CVMem::Deallocate(item->string);
    item->string = name;
    list.Add(item);
  });
  if (ok) return object;
  VJsonDelete(object);
  return nullptr;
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

  // Copies the units from p on that write as they stand (0x20 to 0x7F,
  // neither a quote nor a backslash), eight at a time while eight of the n
  // remain; their count.
  static int PlainRun(const unsigned short* p, int n, unsigned short* o) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi16('"'), backslash = _mm_set1_epi16('\\'), space = _mm_set1_epi16(0x20);
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80)), zero = _mm_setzero_si128();
    while (n - i >= 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
                                        _mm_cmplt_epi16(v, space));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF || _mm_movemask_epi8(stop)) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), v);
      i += 8;
    }
#endif
    return i;
  }

  // Quotes, backslashes and the control characters 8, 9, 10, 12, 13
  // escaped, other units below 0x20 left out; the text ends at a NUL unit.
  void String(const CVString& s) { String(s.GetBuffer(), s.GetLength()); }
  void String(const unsigned short* p, int n) {
    // Room for the worst case (every unit escaped) at once; then no unit
    // needs a check of its own.
    size_t most = 2 * static_cast<size_t>(n < 0 ? 0 : n) + 2;
    if (out.size + most > out.capacity && !out.Grow(most)) return;
    unsigned short* o = out.data + out.size;
    *o++ = '"';
    for (int i = 0; i < n; ++i) {
      if (const int run = PlainRun(p + i, n - i, o)) {
        i += run;
        o += run;
        if (i >= n) break;
      }
      unsigned short u = p[i];
      if (u >= 0x80) {
        if (unsigned short r = roundTrip[u]) *o++ = r;
        continue;
      }
      if (u >= 0x20 && u != '"' && u != '\\') {
        *o++ = u;
        continue;
      }
      unsigned short escaped = 0;
      switch (u) {
        case 0: i = n; break;
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        case '\b': escaped = 'b'; break;
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\f': escaped = 'f'; break;
        case '\r': escaped = 'r'; break;
        default: break;  // other control characters are left out
      }
      if (escaped) {
        *o++ = '\\';
        *o++ = escaped;
      }
    }
    *o++ = '"';
    out.size = static_cast<size_t>(o - out.data);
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
      case CVBundleValue::kString:
        String(*static_cast<CVString*>(v->m_pData));
        break;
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

  // Starts fetching the bundle's chain heads and the entries behind them
  // (its first block) without reading either.
  static void Touch(const CVBundle& b) {
    const char* p = reinterpret_cast<const char*>(b.m_pChains);
    if (!p) return;
    for (int i = 0; i < 20; ++i) __builtin_prefetch(p + 64 * i);
  }

  // Starts fetching what the entries' values point to: string texts,
  // bundles and arrays.
  static void TouchValues(const CVBundle& b) {
    for (const CVBundle::Block* block = b.m_pBlocks; block; block = block->next) {
      for (int i = 0; i < block->used; ++i) {
        const CVBundle::Entry& e = block->entries[i];
        const CVBundleValue* v = e.value;
        if (!v) continue;
        if (!e.InPlace())
          __builtin_prefetch(v->m_pData);
        else if (v->m_nType == CVBundleValue::kString)
          __builtin_prefetch(v->m_strText.GetBuffer());
      }
    }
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
    TouchValues(b);
    b.ForEach([&](const CVBundle::Entry& e) {
      if (!out.ok || !GivesItem(e.value)) return;
      if (!first) out.Put(',');
      first = false;
      String(e.Key(), e.length);
      out.Put(':');
      Value(e.value, depth + 1);
    });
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
  writer.out.Put(static_cast<unsigned short>(0));  // room for the string's length word
  writer.out.Put(static_cast<unsigned short>(0));
  writer.Bundle(*this, 0);
  if (!writer.out.ok) return;
  writer.out.MoveIntoString(out);
}

}  // namespace _kestu_vi
