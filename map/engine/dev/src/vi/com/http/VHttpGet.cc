#include "map/engine/dev/src/vi/com/http/VHttpGet.h"

#include <cstring>

namespace _kestu_vi {

CVHttpGet::CVHttpGet() { m_strMethod = "GET"; }

int CVHttpGet::GetRequestSize() { return static_cast<int>(HeaderText().size()); }

int CVHttpGet::ReadRequestData(unsigned char* out, int offset, int max) {
  if (!out || offset < 0 || max < 1) return -1;
  const std::string& text = HeaderText();
  if (static_cast<size_t>(offset) >= text.size()) return 0;
  size_t n = text.size() - static_cast<size_t>(offset);
  if (n > static_cast<size_t>(max)) n = static_cast<size_t>(max);
  std::memcpy(out, text.data() + offset, n);
  return static_cast<int>(n);
}

CVHttpRequestBase* CVHttpGet::Clone() {
  auto* copy = new CVHttpGet();
  CopyBaseTo(copy);
  return copy;
}

}  // namespace _kestu_vi
