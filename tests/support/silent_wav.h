// A silent mono 16-bit PCM WAV file for tests that need a recording.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace fqtest {

// Writes `samples` silent samples at `rate` to `path`; returns the path.
inline std::string writeSilentWav(const std::string& path, uint32_t samples, uint32_t rate = 8000) {
  const uint32_t bytes = samples * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
  out << "data";
  u32(bytes);
  out << std::string(bytes, '\0');
  return path;
}

}  // namespace fqtest
