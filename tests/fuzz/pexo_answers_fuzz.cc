// The native login answers: the frame's reading of a body, the decrypted
// "userinfo" cut after its last "}" and read as the login information.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginService.h"
#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  bool parsed = false;
  auto answer = PEXOServiceSupport::frameAnswer(platform::foundation::Bytes(data, data + size), std::nullopt, &parsed);
  if (parsed) PEXOLoginModel::initWithDictionary(answer);
  auto helper = PEXOEncryptionHelper::sharedInstance();
  helper->setAESKey("fuzzfuzzfuzzfuzz");
  auto plain = helper->AES128Decrypt(text);
  for (const auto& candidate : {std::optional<std::string>(text), plain}) {
    auto trimmed = PEXOLoginService::trim4JSON(candidate);
    if (!trimmed) continue;
    auto info = PEXOJSONUtility::objectFromJSONString(*trimmed);
    if (info.isDictionary()) PEXOLoginModel::initWithDictionary(info);
  }
  return 0;
}
