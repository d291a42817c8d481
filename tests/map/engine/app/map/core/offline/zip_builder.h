// Zip archives written with minizip's writer: entries deflated by zlib and
// stored raw, so a test may declare a checksum or a size other than the
// bytes' own (a damaged or lying archive). Also archives written by Info-ZIP
// ("zip") from a folder tree.
#pragma once

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fqtest {

struct ZipItem {
  ZipItem(std::string n, std::string b, std::optional<uint32_t> c = std::nullopt,
               std::optional<uint64_t> s = std::nullopt)
      : name(std::move(n)), bytes(std::move(b)), crc(c), size(s) {}
  std::string name;
  std::string bytes;  // a folder entry: empty, name ending in "/"
  std::optional<uint32_t> crc;   // declared in place of the bytes' own
  std::optional<uint64_t> size;  // declared uncompressed size
};

inline std::string RawDeflate(const std::string& in) {
  z_stream s{};
  deflateInit2(&s, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, in.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// True when the archive was written.
inline bool WriteZip(const std::string& path, const std::vector<ZipItem>& entries) {
  zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!z) return false;
  bool ok = true;
  for (const auto& e : entries) {
    zip_fileinfo info{};
    const std::string packed = RawDeflate(e.bytes);
    if (zipOpenNewFileInZip2_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1, 0) !=
        ZIP_OK) {
      ok = false;
      break;
    }
    zipWriteInFileInZip(z, packed.data(), static_cast<unsigned>(packed.size()));
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(e.bytes.data()), static_cast<uInt>(e.bytes.size()));
    zipCloseFileInZipRaw64(z, e.size.value_or(e.bytes.size()), e.crc.value_or(static_cast<uint32_t>(crc)));
  }
  zipClose(z, nullptr);
  return ok;
}

// Bytes of a city file of n bytes (a pattern that does not compress away).
inline std::string CityBytes(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Runs Info-ZIP in `tree` (made from the items: name to bytes, a name
// ending in "/" a folder) over its top folders, recursively, with the
// options ("-fz" zip64 records, "-0" stored, "-P secret" encrypted); true
// when the archive was written. The tree is removed again.
inline bool InfoZip(const std::string& archive, const std::string& tree, const std::vector<ZipItem>& entries,
                    const std::string& options) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(tree, ec);
  std::vector<std::string> tops;
  for (const auto& e : entries) {
    const fs::path path = fs::path(tree) / e.name;
    const std::string top = e.name.substr(0, e.name.find('/'));
    if (std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
    if (!e.name.empty() && e.name.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(e.bytes.data(), static_cast<std::streamsize>(e.bytes.size()));
  }
  std::string command = "cd '" + tree + "' && /usr/bin/zip -q -X -r " + options + " '" + archive + "'";
  for (const auto& t : tops) command += " '" + t + "'";
  const int rc = std::system(command.c_str());
  fs::remove_all(tree, ec);
  return rc == 0 && fs::exists(archive);
}

}  // namespace fqtest
