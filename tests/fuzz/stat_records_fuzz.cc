// The usage statistics' stored crash record file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kits/stats/KestuMobStatExceptionHandler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KestuMobStatExceptionHandler::parseRecords(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
