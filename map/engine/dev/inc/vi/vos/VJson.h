// The engine's JSON module: a tree of items on code-page-0 byte text, a
// lenient reader, a compact writer, lookups and constructors. All memory
// comes from the engine allocator. Not thread-safe per tree.
#pragma once

// Item types.
enum {
  VJson_False = 0,
  VJson_True = 1,
  VJson_NULL = 2,
  VJson_Number = 3,
  VJson_String = 4,
  VJson_Array = 5,
  VJson_Object = 6,
};

struct VJsonItem {
  double valuedouble;
  VJsonItem* next;
  VJsonItem* prev;
  VJsonItem* child;
  int type;
  char* valuestring;  // strings only; owned
  int valueint;       // the number truncated toward zero (saturated), 1 for true
  char* string;       // name of an object's child; owned
};

// Root item of the text, or null when the text is not a JSON value (the
// partial tree is freed). Text after the value is ignored. Nesting deeper
// than 512 levels fails.
VJsonItem* VJsonParse(const char* text);
// New zero-terminated compact text (CVMem::Deallocate it), null on failure.
char* VJsonPrint(const VJsonItem* item);
// Frees the item, its children and every sibling after it.
void VJsonDelete(VJsonItem* item);

int VJsonGetArraySize(const VJsonItem* item);
VJsonItem* VJsonGetArrayItem(const VJsonItem* item, int index);
// First child whose name equals `name` ignoring ASCII case; null when none.
VJsonItem* VJsonGetObjectItem(const VJsonItem* item, const char* name);

void VJsonAddItemToArray(VJsonItem* array, VJsonItem* item);
void VJsonAddItemToObject(VJsonItem* object, const char* name, VJsonItem* item);

VJsonItem* VJsonCreateNull();
VJsonItem* VJsonCreateTrue();
VJsonItem* VJsonCreateFalse();
VJsonItem* VJsonCreateNumber(double value);
VJsonItem* VJsonCreateString(const char* text);
VJsonItem* VJsonCreateArray();
VJsonItem* VJsonCreateObject();
VJsonItem* VJsonCreateDoubleArray(const double* values, int count);
VJsonItem* VJsonCreateStringArray(const char* const* texts, int count);
