#include "kits/account/PEXOLib/Classes/NSData_AES.h"

#include <algorithm>

#include "platform/security/crypto.h"

namespace sec = platform::security;

namespace NSData_AES {

platform::foundation::Bytes block16(const std::string& text) {
  platform::foundation::Bytes b(16, 0);
  std::copy_n(text.begin(), std::min<size_t>(16, text.size()), b.begin());
  return b;
}

std::optional<std::string> AES128Operation_key_iv(const platform::foundation::Bytes& data, uint32_t operation,
                                                  const std::string& key, const std::string& iv) {
  if (operation > 1) return std::nullopt;
  sec::Bytes out;
  auto status = sec::aesCrypt(operation == 0 ? sec::CryptOperation::encrypt : sec::CryptOperation::decrypt,
                              sec::CipherMode::cbc, sec::Padding::none, block16(key), block16(iv), data, &out);
  if (status != sec::CryptStatus::success) return std::nullopt;
  return sec::base64Encode(out);
}

}  // namespace NSData_AES
