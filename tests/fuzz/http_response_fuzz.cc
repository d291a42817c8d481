// The engine's HTTP answer parser and chunk decoder, fed in pieces whose
// sizes come from the first input byte, with the body read as it arrives.
#include <cstddef>
#include <cstdint>

#include "map/engine/dev/src/vi/com/http/VHttpResponse.h"

using _kestu_vi::CVHttpResponse;
using _kestu_vi::CVString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int step = 1 + data[0] % 64;
  const unsigned char* p = data + 1;
  int left = static_cast<int>(size - 1);
  CVHttpResponse response;
  unsigned char body[512];
  while (left > 0) {
    int n = left < step ? left : step;
    if (response.Feed(p, n) != 0) break;
    p += n;
    left -= n;
    while (response.ReadBody(body, sizeof body) > 0) {
    }
  }
  CVString name("content-type"), value;
  response.GetHeader(name, value);
  if (response.IsCloseDelimited()) response.SetPeerClosed();
  response.IsComplete();
  const unsigned char* rest = nullptr;
  response.PeekBody(&rest);
  return 0;
}
