// The local service peer's readers of request bodies (query, form and
// multipart fields): the first byte picks the body's type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/peer/peer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fqpeer::Request r;
  r.http.body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  r.http.query = r.http.body.substr(0, 32);
  r.http.headers = {{"Content-Type", data[0] & 1 ? "application/x-www-form-urlencoded"
                                                  : "multipart/form-data; boundary=B"}};
  size_t total = 0;
  for (const fqpeer::FormPart& p : r.parts()) total += p.data.size();
  if (total > r.http.body.size()) __builtin_trap();
  (void)r.params();
  (void)r.json();
  return 0;
}
