#pragma once

#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"

namespace _kestu_vi {

// A GET: request line and headers only.
class CVHttpGet : public CVHttpRequestBase {
 public:
  CVHttpGet();
  int GetRequestSize() override;
  int ReadRequestData(unsigned char* out, int offset, int max) override;
  CVHttpRequestBase* Clone() override;
};

}  // namespace _kestu_vi
