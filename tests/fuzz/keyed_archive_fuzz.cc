// Keyed archives (binary and XML plists of the archiver's object table), as
// Value trees, as records of the registered cookie class and as the cookie
// archive.
#include <cstddef>
#include <cstdint>

#include "platform/foundation/keyed_archive.h"
#include "platform/network/cookie_storage.h"

namespace pf = platform::foundation;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = (platform::network::CookieRecord::registerArchiveClass(), true);
  (void)registered;
  pf::Bytes bytes(data, data + size);
  std::string error;
  pf::Value tree = pf::KeyedUnarchiver::unarchiveObjectWithData(bytes, &error);
  if (!tree.isNull()) pf::KeyedArchiver::archivedDataWithRootObject(tree, &error);
  pf::KeyedUnarchiver::unarchiveRecordWithData(bytes, &error);
  auto records = pf::KeyedUnarchiver::unarchiveRecordsWithData(bytes, &error);
  if (!records.empty()) pf::KeyedArchiver::archivedDataWithRootRecords(records, &error);
  platform::network::CookieStorage cookies;
  cookies.loadArchivedCookies(bytes);
  return 0;
}
