// Fixture files of the configuration tests: ".cfg" texts built with
// nlohmann-json and converted to code page 936 by ICU, style files, packs
// and city package headers with their MD5 digests (whole or sampled).
#pragma once

#include <unicode/ucnv.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/map/engine/app/map/data/storage/storage_fixture.h"

namespace fqtest {

using nlohmann::json;

inline Bytes Cp936(const std::string& utf8) {
  UErrorCode err = U_ZERO_ERROR;
  std::string out(utf8.size() * 2 + 8, '\0');
  int32_t n = ucnv_convert("windows-936", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                           static_cast<int32_t>(utf8.size()), &err);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(n) : 0);
  return Bytes(out.begin(), out.end());
}

inline std::string Utf8From936(const Bytes& b) {
  UErrorCode err = U_ZERO_ERROR;
  std::string out(b.size() * 3 + 8, '\0');
  int32_t n = ucnv_convert("UTF-8", "windows-936", out.data(), static_cast<int32_t>(out.size()),
                           reinterpret_cast<const char*>(b.data()), static_cast<int32_t>(b.size()), &err);
  out.resize(U_SUCCESS(err) ? static_cast<size_t>(n) : 0);
  return out;
}

// A ".cfg" file: the JSON text in code page 936 and one zero byte.
inline void WriteCfg(const std::string& path, const json& j, bool zero = true) {
  Bytes b = Cp936(j.dump());
  if (zero) b.push_back(0);
  WriteAll(path, b);
}

// The digest over [spanStart, end), sampled above 1 MiB when asked.
inline std::string SpanDigest(const Bytes& file, size_t spanStart, bool sampled) {
  size_t span = file.size() - spanStart;
  if (!sampled || span <= 1048576) return Md5Hex(file.data() + spanStart, span);
  Bytes s;
  auto add = [&](size_t at) { s.insert(s.end(), file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 204800)); };
  add(spanStart);
  add(file.size() / 2);
  add(file.size() - 204800);
  return Md5Hex(s.data(), s.size());
}

inline void StoreDigest(Bytes& file, size_t at, size_t spanStart, bool sampled) {
  std::string d = SpanDigest(file, spanStart, sampled);
  std::copy(d.begin(), d.end(), file.begin() + static_cast<long>(at));
}

// A style file of `size` bytes carrying the type code at 68.
inline Bytes StyleFile(size_t size, uint32_t typeCode) {
  Bytes f(size, 0);
  for (size_t i = 64; i < size; ++i) f[i] = static_cast<uint8_t>(i * 13);
  if (size >= 72) PutU32(f, 68, typeCode);
  if (size > 64) StoreDigest(f, 0, 64, false);
  return f;
}

// A resource pack with data of `dataSize` bytes after offset 46.
inline Bytes PackFile(size_t dataSize, uint32_t version, uint32_t format = 1) {
  Bytes f(46 + dataSize, 0);
  f[0] = 'R';
  f[1] = 'S';
  PutU32(f, 2, version);
  PutU32(f, 6, format);
  for (size_t i = 46; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
  StoreDigest(f, 14, 46, true);
  return f;
}

// An offline city package: the 256-byte header and `bodySize` bytes.
inline Bytes PackageFile(uint32_t cityId, uint32_t version, int32_t l, int32_t b, int32_t r, int32_t t, size_t bodySize = 512,
                         uint32_t format = 1000) {
  Bytes f(256 + bodySize, 0);
  PutU32(f, 52, cityId);
  PutU32(f, 56, format);
  PutU32(f, 60, version);
  const char* magic = "KESTU";
  std::copy(magic, magic + 5, f.begin() + 64);
  PutU32(f, 96, static_cast<uint32_t>(l));
  PutU32(f, 100, static_cast<uint32_t>(b));
  PutU32(f, 104, static_cast<uint32_t>(r));
  PutU32(f, 108, static_cast<uint32_t>(t));
  for (size_t i = 256; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i);
  StoreDigest(f, 0, 32, true);
  return f;
}

// A directory record with every required key.
inline json City(int id, const std::string& n, const std::string& p, const std::string& h, int cl, int bl, int bt, int br,
                 int bb, int its = 0, int dom = 0) {
  return json{{"i", id}, {"n", n},   {"p", p},   {"h", h},   {"l", 12},    {"x", 100 * id}, {"y", -100 * id}, {"v", 3},
              {"s", 4096}, {"bl", bl}, {"bt", bt}, {"br", br}, {"bb", bb}, {"its", its},    {"dom", dom},     {"cl", cl}};
}

}  // namespace fqtest
