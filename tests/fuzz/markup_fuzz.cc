// The markup tree builder on UTF-8 input (as pages arrive), walked whole.
#include <cstddef>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/vi/com/util/Markup.h"

using namespace _kestu_vi;

namespace {

// Parses the input into a markup tree, visits the nodes so that their texts and links are read,
// then frees the tree.
int Walk(const MarkupNode* node, int depth) {
  int n = 0;
  for (; node; node = node->m_pNext) {
    n += node->m_strText.GetLength() + MarkupIsNotElement(node);
    // Siblings loop and only children recurse, so this limit bounds the stack on deep nesting.
    if (depth < 10000) n += Walk(node->m_pFirstChild, depth + 1);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVString text = CVCMMap::Utf8ToUnicode(reinterpret_cast<const char*>(data), static_cast<int>(size));
  MarkupNode* root = MarkupParse(text);
  // volatile keeps the walk from being optimised away as an unused result.
  volatile int n = Walk(root, 0);
  (void)n;
  MarkupFreeTree(root);
  return 0;
}
