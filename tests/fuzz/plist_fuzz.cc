// Property lists, XML and binary: what is read is written in both forms and
// must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/plist.h"

namespace pf = platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pf::PlistResult r = pf::parsePlist(data, size);
  if (!r.ok()) return 0;
  for (pf::PlistFormat format : {pf::PlistFormat::Xml, pf::PlistFormat::Binary}) {
    std::string error;
    pf::Bytes written = pf::writePlist(r.value, format, &error);
    if (!error.empty()) continue;
    if (!pf::parsePlist(written).ok()) abort();  // written plist that does not read back
  }
  return 0;
}
