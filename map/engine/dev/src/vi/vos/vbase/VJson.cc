/*
 * Reads JSON text in code-page-0 bytes into a tree of VJsonItem nodes, prints such a tree back to
 * text, and builds, searches and frees trees. Containers hold their elements as a doubly linked
 * sibling list starting at child, and object members also carry their key in string. Parsing runs
 * through Reader, whose Value and Members call each other for nested input; printing is handed to
 * VJsonWriter. Nodes and texts come from CVMem, and the root owns everything below it, so one
 * VJsonDelete on the root releases the tree.
 */
#include "map/engine/dev/inc/vi/vos/VJson.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/vi/vos/vbase/VJsonWriter.h"

using _kestu_vi::CVCMMap;
using _kestu_vi::CVMem;
using _kestu_vi::VJsonWriter;

namespace {

// The same limit bounds the writer, so a tree nested as deep as the reader accepts can also be
// printed.
constexpr int kMaxDepth = _kestu_vi::kVJsonMaxDepth;

VJsonItem* NewItem() {
  // The zero fill gives null links and texts, so VJsonDelete can take an item at any stage of
  // being built.
  auto* item = static_cast<VJsonItem*>(CVMem::Allocate(sizeof(VJsonItem), __FILE__, __LINE__));
  if (item) std::memset(item, 0, sizeof(VJsonItem));
  return item;
}

char* CopyText(const char* s) {
  size_t n = std::strlen(s);
  // The allocator takes a 32-bit size, and n + 1 would wrap to 0 at this length.
  if (n >= 0xFFFFFFFFu) return nullptr;
  auto* copy = static_cast<char*>(CVMem::Allocate(static_cast<unsigned int>(n + 1), __FILE__, __LINE__));
  if (copy) std::memcpy(copy, s, n + 1);
  return copy;
}


// White space: bytes 1 to 0x20 and every byte from 0x80 up.
const unsigned char* Skip(const unsigned char* p) {
  while (*p && (*p < 0x21 || *p >= 0x80)) ++p;
  return p;
}

// State of one parse. Its methods take the position to read from and answer the position after
// what they read, or null on failure. They free nothing on failure: whatever was built is already
// linked under the root, and VJsonParse deletes that.
struct Reader {
  int depth = 0;
  const unsigned char* Value(VJsonItem* item, const unsigned char* p);
  const unsigned char* Number(VJsonItem* item, const unsigned char* p);
  const unsigned char* String(VJsonItem* item, const unsigned char* p, char** out);
  // An array, or with `object` an object whose members carry their keys.
  const unsigned char* Members(VJsonItem* item, const unsigned char* p, bool object);
};

const unsigned char* Reader::Value(VJsonItem* item, const unsigned char* p) {
  if (!p || !*p) return nullptr;
  const char* s = reinterpret_cast<const char*>(p);
  // The literals are matched by prefix only. What follows is left to the caller: in an array,
  // "nullx" fails because Members finds neither a comma nor the closing bracket after the null.
  if (!std::strncmp(s, "null", 4)) {
    item->type = VJson_NULL;
    return p + 4;
  }
  if (!std::strncmp(s, "false", 5)) {
    item->type = VJson_False;
    return p + 5;
  }
  if (!std::strncmp(s, "true", 4)) {
    item->type = VJson_True;
    item->valueint = 1;
    return p + 4;
  }
  if (*p == '-' || (*p >= '0' && *p <= '9')) return Number(item, p);
  if (*p == '"') {
    item->type = VJson_String;
    return String(item, p, &item->valuestring);
  }
  if (*p == '[') return Members(item, p, false);
  if (*p == '{') return Members(item, p, true);
  return nullptr;
}

const unsigned char* Reader::Number(VJsonItem* item, const unsigned char* p) {
  double n = 0;
  // For "-12.5e1" the digits collect to 125 with scale -1, the exponent adds 1, and the result is
  // -125 times 10 to the power 0, so valuedouble and valueint are both -125.
  p = _kestu_vi::VJsonReadNumber(p, &n);
  item->type = VJson_Number;
  item->valuedouble = n;
  item->valueint = _kestu_vi::VJsonTruncate(n);
  return p;
}

// Reads a quoted string at p into a new text; returns the byte after the
// closing quote, null when the text ends first.
const unsigned char* Reader::String(VJsonItem*, const unsigned char* p, char** out) {
  if (*p != '"') return nullptr;
  const unsigned char* q = p + 1;
  size_t len = 0;
  // Bound the output: no escape grows its text.
  while (*q && *q != '"') {
    // A byte from 0x80 up is taken together with the one after it, so a second byte that happens
    // to equal a quote or a backslash does not end the string or start an escape.
    if (*q >= 0x80) {
      if (!q[1]) return nullptr;
      q += 2;
      len += 2;
    } else if (*q == '\\') {
      if (!q[1]) return nullptr;
      // A backslash before a lead byte stays, with the whole character.
      if (q[1] >= 0x80) {
        if (!q[2]) return nullptr;
        q += 3;
        len += 3;
        continue;
      }
      q += 2;
      len += 2;
    } else {
      ++q;
      ++len;
    }
  }
  if (*q != '"') return nullptr;
  if (len + 1 >= 0xFFFFFFFFu) return nullptr;
  // The allocation waits until the closing quote is found, so the failures above have nothing to
  // release.
  auto* text = static_cast<char*>(CVMem::Allocate(static_cast<unsigned int>(len + 1), __FILE__, __LINE__));
  if (!text) return nullptr;
  char* o = text;
  const unsigned char* r = p + 1;
  // The second pass steps over the same pairs as the first, which keeps r[1] inside the string for
  // lead bytes and backslashes.
  while (r < q) {
    unsigned char c = *r;
    if (c >= 0x80) {
      *o++ = static_cast<char>(c);
      *o++ = static_cast<char>(r[1]);
      r += 2;
      continue;
    }
    if (c != '\\') {
      *o++ = static_cast<char>(c);
      ++r;
      continue;
    }
    unsigned char e = r[1];
    r += 2;
    if (int simple = _kestu_vi::VJsonSimpleEscape(e); simple >= 0) {
      *o++ = static_cast<char>(simple);
      continue;
    }
    switch (e) {
      case 'u': {
        unsigned value = 0;
        const unsigned char* digits = r;
        r = _kestu_vi::VJsonReadHex4(r, q, &value);
        if (r == digits) {
          *o++ = '\\';
          *o++ = 'u';
          break;
        }
        // The character in the text's own code page (code page 0).
        if (value == 0) break;
        if (value < 0x80) {
          *o++ = static_cast<char>(value);
          break;
        }
        unsigned short code = CVCMMap::UnitToCodePage0(static_cast<unsigned short>(value));
        // Only two-byte codes are written, low byte first; a result of 0xFFFF or one with an empty
        // high byte adds nothing to the text.
        if (code != 0xFFFF && (code >> 8) != 0 && !(code >= 0x80 && code <= 0xFF)) {
          *o++ = static_cast<char>(code & 0xFF);
          *o++ = static_cast<char>(code >> 8);
        }
        break;
      }
      default:
        *o++ = '\\';
        *o++ = static_cast<char>(e);
        if (e >= 0x80) *o++ = static_cast<char>(*r++);  // the lead byte's trail
        break;
    }
  }
  *o = 0;
  *out = text;
  return q + 1;
}

// Reads the elements up to the closing bracket and appends each to the sibling list. A trailing
// comma fails: after "[1," a further child is made, and Value cannot read "]" as its value.
const unsigned char* Reader::Members(VJsonItem* item, const unsigned char* p, bool object) {
  item->type = object ? VJson_Object : VJson_Array;
  const unsigned char close = object ? '}' : ']';
  // The count goes down again only on success. A failure ends the whole parse, so the Reader is
  // not used afterwards. The 513th nested container is the first to be refused.
  if (++depth > kMaxDepth) return nullptr;
  p = Skip(p + 1);
  if (*p == close) {
    --depth;
    return p + 1;
  }
  VJsonItem* last = nullptr;
  for (;;) {
    VJsonItem* child = NewItem();
    if (!child) return nullptr;
    // The child is linked before its key and value are read, so a failure further down still
    // leaves it reachable from the root for deletion.
    if (last) {
      last->next = child;
      child->prev = last;
    } else {
      item->child = child;
    }
    last = child;
    p = Skip(p);
    if (object) {
      if (*p != '"') return nullptr;
      p = String(child, p, &child->string);
      if (!p) return nullptr;
      p = Skip(p);
      if (*p != ':') return nullptr;
      p = Skip(p + 1);
    }
    p = Value(child, p);
    if (!p) return nullptr;
    p = Skip(p);
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == close) break;
    return nullptr;
  }
  --depth;
  return p + 1;
}

// Changes A to Z only and does not depend on the locale.
int FoldLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

bool SameNoCase(const char* a, const char* b) {
  // The bytes that are equal as they stand first (names are mostly written
  // alike), then the rest with letters folded.
  while (*a && *a == *b) ++a, ++b;
  for (;; ++a, ++b) {
    int x = FoldLower(static_cast<unsigned char>(*a)), y = FoldLower(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (!x) return true;
  }
}

}  // namespace

// Answers the root, which the caller releases with VJsonDelete, or null when the text is null,
// malformed or memory runs out. Reading stops after the first value, and text behind it is not
// examined.
VJsonItem* VJsonParse(const char* text) {
  if (!text) return nullptr;
  VJsonItem* root = NewItem();
  if (!root) return nullptr;
  Reader reader;
  if (!reader.Value(root, Skip(reinterpret_cast<const unsigned char*>(text)))) {
    VJsonDelete(root);
    return nullptr;
  }
  return root;
}

// Answers a new text for the caller to release through CVMem::Deallocate, or null on failure,
// including an item type the writer does not know.
char* VJsonPrint(const VJsonItem* item) {
  if (!item) return nullptr;
  VJsonWriter w;
  w.Value(item, 0);
  // The terminator goes through the buffer too, so GetSize already counts it in the allocation and
  // the copy.
  w.PutChar('\0');
  if (!w.ok) return nullptr;
  auto* text = static_cast<char*>(CVMem::Allocate(w.out.GetSize(), __FILE__, __LINE__));
  if (!text) return nullptr;
  std::memcpy(text, w.out.GetData(), w.out.GetSize());
  return text;
}

// Frees the item, its children and also every sibling after it. An item still linked in a list
// must therefore be detached before it is deleted alone.
void VJsonDelete(VJsonItem* item) {
  // Iterative over siblings, recursive over children (depth is bounded by
  // the reader and by what the engine builds).
  while (item) {
    // The link has to be read before the item holding it is freed.
    VJsonItem* next = item->next;
    if (item->child) VJsonDelete(item->child);
    CVMem::Deallocate(item->valuestring);
    CVMem::Deallocate(item->string);
    CVMem::Deallocate(item);
    item = next;
  }
}

// Counts the direct children, so it works for the members of an object as well.
int VJsonGetArraySize(const VJsonItem* item) {
  if (!item) return 0;
  int n = 0;
  for (const VJsonItem* c = item->child; c; c = c->next) ++n;
  return n;
}

// Walks the list from the start, so the cost grows with the index; an index past the end gives
// null.
VJsonItem* VJsonGetArrayItem(const VJsonItem* item, int index) {
  if (!item || index < 0) return nullptr;
  VJsonItem* c = item->child;
  while (c && index > 0) {
    c = c->next;
    --index;
  }
  return c;
}

// Finds a member by name with ASCII case ignored. With duplicate keys the first in list order
// wins.
VJsonItem* VJsonGetObjectItem(const VJsonItem* item, const char* name) {
  if (!item || !name) return nullptr;
  // Most members differ from the name in the first byte (in either case).
  const unsigned char first = static_cast<unsigned char>(*name);
  const unsigned char other = static_cast<unsigned char>(
      (first >= 'a' && first <= 'z') ? first - 32 : (first >= 'A' && first <= 'Z') ? first + 32 : first);
  for (VJsonItem* c = item->child; c; c = c->next) {
    // Array elements have no key and cannot match.
    if (!c->string) continue;
    const unsigned char lead = static_cast<unsigned char>(*c->string);
    if ((lead == first || lead == other) && SameNoCase(c->string, name)) return c;
  }
  return nullptr;
}

// Hands the item over to the array, which frees it from then on. The item's next link is left as
// it is, so it should be null, as in a newly created item. Each append walks the whole list.
void VJsonAddItemToArray(VJsonItem* array, VJsonItem* item) {
  if (!array || !item) return;
  VJsonItem* c = array->child;
  if (!c) {
    array->child = item;
    item->prev = nullptr;
    return;
  }
  while (c->next) c = c->next;
  c->next = item;
  item->prev = c;
}

void VJsonAddItemToObject(VJsonItem* object, const char* name, VJsonItem* item) {
  if (!object || !name || !item) return;
  // Copying before the old key is freed lets name be the item's own key. If the copy fails the
  // item is not added and stays with the caller. An existing member of the same name is kept.
  char* copy = CopyText(name);
  if (!copy) return;
  CVMem::Deallocate(item->string);
  item->string = copy;
  VJsonAddItemToArray(object, item);
}

VJsonItem* VJsonCreateNull() {
  VJsonItem* i = NewItem();
  if (i) i->type = VJson_NULL;
  return i;
}

VJsonItem* VJsonCreateTrue() {
  VJsonItem* i = NewItem();
  if (i) {
    i->type = VJson_True;
    i->valueint = 1;
  }
  return i;
}

VJsonItem* VJsonCreateFalse() {
  VJsonItem* i = NewItem();
  if (i) i->type = VJson_False;
  return i;
}

// valueint holds the truncated, saturated value: 3.9 gives 3, and 1e10 gives 2147483647.
VJsonItem* VJsonCreateNumber(double value) {
  VJsonItem* i = NewItem();
  if (i) {
    i->type = VJson_Number;
    i->valuedouble = value;
    i->valueint = _kestu_vi::VJsonTruncate(value);
  }
  return i;
}

VJsonItem* VJsonCreateString(const char* text) {
  VJsonItem* i = NewItem();
  if (!i) return nullptr;
  i->type = VJson_String;
  // A null text becomes an empty string item.
  i->valuestring = CopyText(text ? text : "");
  if (!i->valuestring) {
    VJsonDelete(i);
    return nullptr;
  }
  return i;
}

VJsonItem* VJsonCreateArray() {
  VJsonItem* i = NewItem();
  if (i) i->type = VJson_Array;
  return i;
}

VJsonItem* VJsonCreateObject() {
  VJsonItem* i = NewItem();
  if (i) i->type = VJson_Object;
  return i;
}

namespace {

// An array of make(values[k]) for each k; nothing when one cannot be made.
template <typename T, typename Make>
VJsonItem* CreateFilledArray(const T* values, int count, Make make) {
  VJsonItem* a = VJsonCreateArray();
  // Null values or a count below 1 give an empty array.
  if (!a || !values) return a;
  for (int k = 0; k < count; ++k) {
    VJsonItem* n = make(values[k]);
    if (!n) {
      // Also frees the elements added so far.
      VJsonDelete(a);
      return nullptr;
    }
    VJsonAddItemToArray(a, n);
  }
  return a;
}

}  // namespace

VJsonItem* VJsonCreateDoubleArray(const double* values, int count) {
  return CreateFilledArray(values, count, VJsonCreateNumber);
}

// A null entry becomes an empty string, as in VJsonCreateString.
VJsonItem* VJsonCreateStringArray(const char* const* texts, int count) {
  return CreateFilledArray(texts, count, VJsonCreateString);
}
