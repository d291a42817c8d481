#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"

#include <unzip.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kUnzipBufferSize = 204800;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The current entry's facts with its whole name; false when they cannot be
// read.
bool CurrentEntry(unzFile zip, LocalMapZipEntry* entry, unz_file_info64* raw) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::string name(info.size_filename, '\0');
  if (info.size_filename > 0 &&
      unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
          UNZ_OK)
    return false;
  entry->name = std::move(name);
  entry->compressedSize = info.compressed_size;
  entry->uncompressedSize = info.uncompressed_size;
  if (raw) *raw = info;
  return true;
}

// Removes the file unless it was never made.
void Discard(std::FILE* file, const std::string& path) {
  if (file) std::fclose(file);
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

LocalMapZipListing ListZipEntries(const std::string& archive, std::vector<LocalMapZipEntry>* entries) {
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return LocalMapZipListing::kUnopened;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return LocalMapZipListing::kUnopened;
  }
  LocalMapZipListing result = LocalMapZipListing::kRead;
  if (global.number_entry > 0) {
    for (uint64_t i = 0;; ++i) {
      LocalMapZipEntry e;
      if (!CurrentEntry(zip, &e, nullptr)) {
        result = LocalMapZipListing::kDamaged;
        break;
      }
      entries->push_back(std::move(e));
      if (i + 1 >= global.number_entry) break;
      if (unzGoToNextFile(zip) != UNZ_OK) {
        result = LocalMapZipListing::kDamaged;
        break;
      }
    }
  }
  unzClose(zip);
  return result;
}

bool ZipEntryStaysInside(const std::string& name) {
  if (name.empty() || IsSeparator(name[0])) return false;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    const std::string part = name.substr(start, i - start);
    if (part == ".." || part.find('\0') != std::string::npos) return false;
    start = i + 1;
  }
  return true;
}

int UnzipCurrentEntry(unzFile zip, const std::string& folder, size_t bufferSize, void* buffer) {
  LocalMapZipEntry entry;
  unz_file_info64 info{};
  if (!CurrentEntry(zip, &entry, &info) || !ZipEntryStaysInside(entry.name)) return 0;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return 0;
  // The folders of the name, one component at a time.
  std::string target = folder;
  size_t start = 0;
  for (size_t i = 0; i < entry.name.size(); ++i) {
    if (!IsSeparator(entry.name[i])) continue;
    const std::string part = entry.name.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    target += part + "/";
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec) {
      unzCloseCurrentFile(zip);
      return 0;
    }
  }
  if (start >= entry.name.size()) {  // a folder entry
    unzCloseCurrentFile(zip);
    return 1;
  }
  target += entry.name.substr(start);
  std::error_code ignored;
  fs::remove(folder + "tmp.dat", ignored);
  std::FILE* file = std::fopen(target.c_str(), "wb");
  if (!file) {
    unzCloseCurrentFile(zip);
    return 0;
  }
  uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer, static_cast<unsigned>(bufferSize));
    if (n < 0) break;
    if (n == 0) {
      const bool whole = total == info.uncompressed_size && crc == info.crc;
      const bool closed = std::fclose(file) == 0;
      file = nullptr;
      if (unzCloseCurrentFile(zip) == UNZ_OK && whole && closed) return 1;
      Discard(nullptr, target);
      return 0;
    }
    total += static_cast<uint64_t>(n);
    // Bytes past the declared size are never written.
    if (total > info.uncompressed_size) break;
    crc = crc32(crc, static_cast<const Bytef*>(buffer), static_cast<uInt>(n));
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), file) != static_cast<size_t>(n)) break;
  }
  unzCloseCurrentFile(zip);
  Discard(file, target);
  return 0;
}

int UnzipToFolder(const _kestu_vi::CVString& archive, const _kestu_vi::CVString& folder) {
  const std::string path = _kestu_vi::CVCMMap::UnicodeToUtf8String(archive);
  std::string into = _kestu_vi::CVCMMap::UnicodeToUtf8String(folder);
  // Every name is checked before anything is written.
  std::vector<LocalMapZipEntry> entries;
  if (ListZipEntries(path, &entries) != LocalMapZipListing::kRead) return 0;
  for (const auto& e : entries)
    if (!ZipEntryStaysInside(e.name)) return 0;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return 0;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return 0;
  }
  std::error_code ec;
  fs::create_directories(into, ec);
  if (ec) {
    unzClose(zip);
    return 0;
  }
  if (into.empty() || into.back() != '/') into += '/';
  std::vector<unsigned char> buffer(kUnzipBufferSize);
  int result = 1;
  for (uint64_t i = 0; i < global.number_entry; ++i) {
    if (!UnzipCurrentEntry(zip, into, buffer.size(), buffer.data())) {
      result = 0;
      break;
    }
    if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) {
      result = 0;
      break;
    }
  }
  unzClose(zip);
  return result;
}
