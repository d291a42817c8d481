// Bundles read from JSON text (UTF-8 input, as answers arrive) must equal
// the bundles of the text's JSON tree; a bundle that was read is written (as
// its tree prints) and must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "tests/map/engine/vi/vbundle_tree.h"

using namespace _kestu_vi;

using vtest::ReadThroughTree;
using vtest::TreeText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVString json = CVCMMap::Utf8ToUnicode(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CVBundle bundle, tree;
  int ok = bundle.InitWithString(json);
  if (ok != ReadThroughTree(tree, json) || !(TreeText(bundle) == TreeText(tree))) abort();
  if (!ok) return 0;
  CVString key("result");
  bundle.GetInt(key);
  bundle.GetString(key);
  bundle.GetBundle(key);
  bundle.GetBundleArray(key);
  bundle.GetStringArray(key);
  bundle.GetDoubleArray(key);
  CVString out;
  bundle.SerializeToString(out);
  if (!(out == TreeText(bundle))) abort();
  CVBundle again;
  if (!again.InitWithString(out)) abort();  // written text that does not read back
  return 0;
}
