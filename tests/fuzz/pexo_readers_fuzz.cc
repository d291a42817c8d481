// The account kit's readers of outside bytes: XML result pages, JSON
// answers (and the login models built from them) and certificate texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "kits/account/PEXOLib/Classes/RSA.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto tree = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(text);
  if (!tree.isNull()) {
    NSDictionary_PEXOXmlDictionary::innerText(tree);
    NSDictionary_PEXOXmlDictionary::childNodes(tree);
  }
  auto json = PEXOJSONUtility::objectFromJSONString(text);
  if (json.isDictionary()) PEXOTOLoginModel::initWithDictionary(json);
  RSA rsa;
  rsa.syncPublicKeyWithInfo(text);
  if (rsa.hasKey()) rsa.encryptToString(std::string("x"));
  return 0;
}
