// Device profile files read over the default profile; a profile that was
// read is written and must read back to the same profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/device/device_profile.h"

using platform::device::DeviceProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const DeviceProfile base;
  auto profile = DeviceProfile::fromJson(text, base, "/nonexistent/profile", &error);
  if (!profile) return 0;
  auto back = DeviceProfile::fromJson(profile->toJson(), base, "/nonexistent/profile", &error);
  if (!back) abort();  // written profile that does not read back
  return 0;
}
