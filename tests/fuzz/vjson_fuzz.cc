// The engine's JSON reader on code-page-0 text; what it reads is written and
// must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  VJsonItem* root = VJsonParse(text.c_str());
  if (!root) return 0;
  VJsonGetArraySize(root);
  VJsonGetArrayItem(root, 0);
  VJsonGetObjectItem(root, "result");
  char* printed = VJsonPrint(root);
  VJsonDelete(root);
  if (!printed) return 0;
  VJsonItem* again = VJsonParse(printed);
  _kestu_vi::CVMem::Deallocate(printed);
  if (!again) abort();  // written text that does not read back
  VJsonDelete(again);
  return 0;
}
