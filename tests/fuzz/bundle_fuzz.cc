// Bundles read from JSON text (UTF-8 input, as answers arrive); a bundle
// that was read is written and must read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using namespace _kestu_vi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVString json = CVCMMap::Utf8ToUnicode(reinterpret_cast<const char*>(data), static_cast<int>(size));
  CVBundle bundle;
  if (!bundle.InitWithString(json)) return 0;
  CVString key("result");
  bundle.GetInt(key);
  bundle.GetString(key);
  bundle.GetBundle(key);
  bundle.GetBundleArray(key);
  bundle.GetStringArray(key);
  bundle.GetDoubleArray(key);
  CVString out;
  bundle.SerializeToString(out);
  CVBundle again;
  if (!again.InitWithString(out)) abort();  // written text that does not read back
  return 0;
}
