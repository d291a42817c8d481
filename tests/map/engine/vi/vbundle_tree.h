// The long way of a bundle's JSON text: through its code-page-0 bytes and
// the JSON tree; what the bundle's own reader and writer must agree with.
#pragma once

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VJson.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace vtest {

// InitWithJsonItem of the tree of the text's code-page-0 bytes.
inline int ReadThroughTree(_kestu_vi::CVBundle& b, const _kestu_vi::CVString& json) {
  char* text = VStringToCodePage0(json);
  if (!text) return 0;
  VJsonItem* root = VJsonParse(text);
  _kestu_vi::CVMem::Deallocate(text);
  if (!root) return 0;
  int ok = root->type == VJson_Object ? b.InitWithJsonItem(root) : 0;
  VJsonDelete(root);
  return ok;
}

// The print of the bundle's tree, read back into UTF-16.
inline _kestu_vi::CVString TreeText(const _kestu_vi::CVBundle& b) {
  VJsonItem* tree = b.ToJsonObject();
  char* printed = VJsonPrint(tree);
  VJsonDelete(tree);
  _kestu_vi::CVString s(printed);
  _kestu_vi::CVMem::Deallocate(printed);
  return s;
}

}  // namespace vtest
