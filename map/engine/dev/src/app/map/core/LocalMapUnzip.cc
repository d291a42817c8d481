#include "map/engine/dev/src/app/map/core/LocalMapUnzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kUnzipBufferSize = 204800;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;
// Files being written carry this prefix until they are moved into place;
// each is made exclusively (a name that exists, the user's or a link, is
// skipped) and only the names made are removed again. Nothing else in the
// folder is touched.
constexpr char kStagePrefix[] = ".fqunzip-";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The name's components without empty and "." ones.
std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && !IsSeparator(name[i])) continue;
    std::string part = name.substr(start, i - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = i + 1;
  }
  return parts;
}

uint64_t Little(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The zip64 sizes of a central extra field: 8 bytes for each of the
// uncompressed and the compressed size (in that order) whose 32-bit field
// reads 0xFFFFFFFF. minizip leaves them unread on 64-bit hosts.
void Zip64Sizes(const std::string& extra, uint64_t* uncompressed, uint64_t* compressed) {
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  size_t at = 0;
  while (at + 4 <= extra.size()) {
    const uint64_t id = Little(p + at, 2), size = Little(p + at + 2, 2);
    at += 4;
    if (size > extra.size() - at) return;
    if (id == 0x0001) {
      size_t field = at;
      const size_t end = at + size;
      for (uint64_t* value : {uncompressed, compressed}) {
        if (*value != kMax32) continue;
        if (field + 8 > end) return;
        *value = Little(p + field, 8);
        field += 8;
      }
      return;
    }
    at += size;
  }
}

// The current entry's facts with its whole name; false when they cannot be
// read.
bool CurrentEntry(unzFile zip, LocalMapZipEntry* entry) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  std::string name(info.size_filename, '\0'), extra(info.size_file_extra, '\0');
  if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), extra.data(),
                              static_cast<uLong>(extra.size()), nullptr, 0) != UNZ_OK)
    return false;
  entry->name = std::move(name);
  entry->compressedSize = info.compressed_size;
  entry->uncompressedSize = info.uncompressed_size;
  Zip64Sizes(extra, &entry->uncompressedSize, &entry->compressedSize);
  entry->encrypted = (info.flag & 1u) != 0;
  entry->recordSize = 46u + info.size_filename + info.size_file_extra + info.size_file_comment;
  return true;
}

struct DirectoryEnd {
  uint64_t entries = 0;
  uint64_t size = 0;  // bytes of the central directory
};

// Reads `n` bytes at `offset`; false when the file holds fewer.
bool ReadAt(std::FILE* f, uint64_t offset, size_t n, std::string* out) {
  if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  out->assign(n, '\0');
  return std::fread(out->data(), 1, n, f) == n;
}

// The end record the way minizip finds it: the last end signature of the
// file's final 64 KiB, and a zip64 end record when a zip64 locator names
// one.
bool ReadDirectoryEnd(const std::string& path, DirectoryEnd* end) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = false;
  std::string tail, record;
  if (fseeko(f, 0, SEEK_END) == 0) {
    const off_t size = ftello(f);
    const uint64_t length = size < 0 ? 0 : std::min<uint64_t>(static_cast<uint64_t>(size), 0xFFFF + 22);
    const uint64_t start = static_cast<uint64_t>(size < 0 ? 0 : size) - length;
    if (length >= 22 && ReadAt(f, start, static_cast<size_t>(length), &tail)) {
      const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
      auto last = [&](const char* sig, size_t record) -> size_t {
        for (size_t i = tail.size() - record + 1; i-- > 0;)
          if (std::equal(sig, sig + 4, tail.data() + i)) return i;
        return std::string::npos;
      };
      const size_t eocd = last("PK\x05\x06", 22);
      if (eocd != std::string::npos) {
        end->entries = Little(p + eocd + 8, 2);
        end->size = Little(p + eocd + 12, 4);
        ok = true;
        const size_t locator = tail.size() >= 20 ? last("PK\x06\x07", 20) : std::string::npos;
        if (locator != std::string::npos &&
            ReadAt(f, Little(p + locator + 8, 8), 56, &record) && record.compare(0, 4, "PK\x06\x06", 4) == 0) {
          const auto* r = reinterpret_cast<const unsigned char*>(record.data());
          end->entries = Little(r + 24, 8);
          end->size = Little(r + 40, 8);
        }
      }
    }
  }
  std::fclose(f);
  return ok;
}

// The files and folders one archive writes below a root folder: every path
// is walked from the root without following a link; files are written under
// a stage name and moved into place by Commit. Unless committed, everything
// made is removed when it goes.
class Stage {
 public:
  explicit Stage(int root) : root_(root) {}
  ~Stage() {
    if (!committed_) Undo();
    Forget();
    ::close(root_);
  }
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  bool Entry(unzFile zip, const LocalMapZipEntry& entry, std::vector<unsigned char>& buffer);
  bool Commit();

 private:
  struct Staged {
    std::vector<std::string> folder;
    std::string temp, name;
    bool placed = false;
  };
  // The folder of the first n parts (made when asked), or -1; the answer
  // belongs to the stage.
  int Folder(const std::vector<std::string>& parts, size_t n, bool make);
  void Forget() {
    if (cachedFd_ >= 0) ::close(cachedFd_);
    cachedFd_ = -1;
    cachedKey_.clear();
  }
  void Undo();

  const int root_;
  std::string cachedKey_;
  int cachedFd_ = -1;
  std::vector<std::vector<std::string>> made_;  // folders made, in order
  std::vector<Staged> staged_;
  unsigned counter_ = 0;
  bool committed_ = false;
};

int Stage::Folder(const std::vector<std::string>& parts, size_t n, bool make) {
  if (n == 0) return root_;
  std::string key;
  for (size_t i = 0; i < n; ++i) key += parts[i] + '/';
  if (cachedFd_ >= 0 && key == cachedKey_) return cachedFd_;
  Forget();
  int at = root_;
  for (size_t i = 0; i < n; ++i) {
    const char* part = parts[i].c_str();
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(at, part, kFlags);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(at, part, 0755) == 0)
        made_.emplace_back(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i + 1));
      else if (errno != EEXIST) {
        if (at != root_) ::close(at);
        return -1;
      }
      next = ::openat(at, part, kFlags);
    }
    if (at != root_) ::close(at);
    if (next < 0) return -1;
    at = next;
  }
  cachedFd_ = at;
  cachedKey_ = key;
  return at;
}

bool Stage::Entry(unzFile zip, const LocalMapZipEntry& entry, std::vector<unsigned char>& buffer) {
  const std::vector<std::string> parts = Components(entry.name);
  if (entry.name.empty() || IsSeparator(entry.name.back()) || parts.empty())  // a folder entry
    return Folder(parts, parts.size(), true) >= 0;
  const std::string& name = parts.back();
  if (name.compare(0, sizeof kStagePrefix - 1, kStagePrefix) == 0) return false;
  const int folder = Folder(parts, parts.size() - 1, true);
  if (folder < 0) return false;
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return false;  // a link, a folder, a device
  } else if (errno != ENOENT) {
    return false;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  int fd = -1;
  std::string temp;
  for (int tries = 0; fd < 0 && tries < 100; ++tries) {
    temp = kStagePrefix + std::to_string(counter_++);
    fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    unzCloseCurrentFile(zip);
    return false;
  }
  staged_.push_back(Staged{std::vector<std::string>(parts.begin(), parts.end() - 1), temp, name});
  uint64_t total = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  bool ok = false;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n < 0) break;
    if (n == 0) {
      ok = true;
      break;
    }
    total += static_cast<uint64_t>(n);
    // Bytes past the declared size are never written.
    if (total > entry.uncompressedSize) break;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    if (done != static_cast<size_t>(n)) break;
  }
  unz_file_info64 info{};
  const bool described = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  const bool closed = ::close(fd) == 0;
  const bool checked = unzCloseCurrentFile(zip) == UNZ_OK;
  return ok && closed && checked && described && total == entry.uncompressedSize && crc == info.crc;
}

bool Stage::Commit() {
  for (auto& s : staged_) {
    const int folder = Folder(s.folder, s.folder.size(), false);
    // A link that took the place meanwhile is replaced, never written
    // through.
    if (folder < 0 || ::renameat(folder, s.temp.c_str(), folder, s.name.c_str()) != 0) return false;
    s.placed = true;
  }
  committed_ = true;
  return true;
}

void Stage::Undo() {
  for (auto it = staged_.rbegin(); it != staged_.rend(); ++it) {
    const int folder = Folder(it->folder, it->folder.size(), false);
    if (folder >= 0) ::unlinkat(folder, (it->placed ? it->name : it->temp).c_str(), 0);
  }
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    Forget();
    const int parent = Folder(*it, it->size() - 1, false);
    if (parent >= 0) ::unlinkat(parent, it->back().c_str(), AT_REMOVEDIR);
  }
  Forget();
}

}  // namespace

LocalMapZipListing ListZipEntries(const std::string& archive, std::vector<LocalMapZipEntry>* entries) {
  DirectoryEnd end;
  if (!ReadDirectoryEnd(archive, &end)) return LocalMapZipListing::kUnopened;
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return LocalMapZipListing::kUnopened;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return LocalMapZipListing::kUnopened;
  }
  // A record that cannot be read is damage; records that read but disagree
  // with the end record leave the archive unread.
  LocalMapZipListing result = LocalMapZipListing::kUnopened;
  // minizip reads a count of 65,535 as "more may follow".
  const bool countOverflows = global.number_entry == 0xFFFF;
  if (global.number_entry == 0) {
    if (end.size == 0) result = LocalMapZipListing::kRead;
  } else {
    uint64_t bytes = 0, count = 0;
    for (;;) {
      LocalMapZipEntry e;
      if (!CurrentEntry(zip, &e)) {
        result = LocalMapZipListing::kDamaged;
        break;
      }
      bytes = SaturatingAdd(bytes, e.recordSize);
      ++count;
      entries->push_back(std::move(e));
      if (bytes > end.size) break;
      if (bytes == end.size) {
        // The directory is full: the count must agree.
        if (count == global.number_entry || (countOverflows && count >= global.number_entry))
          result = LocalMapZipListing::kRead;
        break;
      }
      const int next = unzGoToNextFile(zip);
      if (next == UNZ_END_OF_LIST_OF_FILE) break;  // fewer records than the directory holds
      if (next != UNZ_OK) {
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

bool ZipEntryWithin(const std::string& name, const std::string& within) {
  if (!ZipEntryStaysInside(name)) return false;
  const std::vector<std::string> parts = Components(name), folder = Components(within);
  return parts.size() >= folder.size() && std::equal(folder.begin(), folder.end(), parts.begin());
}

int UnzipToFolder(const _kestu_vi::CVString& archive, const _kestu_vi::CVString& folder, const std::string& within) {
  const std::string path = _kestu_vi::CVCMMap::UnicodeToUtf8String(archive);
  const std::string into = _kestu_vi::CVCMMap::UnicodeToUtf8String(folder);
  // Every name and size is checked before anything is written.
  std::vector<LocalMapZipEntry> entries;
  if (ListZipEntries(path, &entries) != LocalMapZipListing::kRead) return 0;
  std::error_code ec;
  const uint64_t archiveSize = fs::file_size(path, ec);
  if (ec) return 0;
  std::vector<bool> write(entries.size());
  uint64_t packed = 0, packedWritten = 0, unpackedWritten = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const LocalMapZipEntry& e = entries[i];
    if (!ZipEntryStaysInside(e.name)) return 0;
    packed = SaturatingAdd(packed, e.compressedSize);
    write[i] = ZipEntryWithin(e.name, within);
    if (!write[i]) continue;
    if (e.encrypted) return 0;
    packedWritten = SaturatingAdd(packedWritten, e.compressedSize);
    unpackedWritten = SaturatingAdd(unpackedWritten, e.uncompressedSize);
  }
  // Entries that share their bytes, or sizes no deflate stream reaches.
  if (packed > archiveSize) return 0;
  if (unpackedWritten > packedWritten * kZipMaxRatio + kZipRatioSlack) return 0;

  fs::create_directories(into, ec);
  if (ec) return 0;
  const int root = ::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return 0;
  Stage stage(root);
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return 0;
  std::vector<unsigned char> buffer(kUnzipBufferSize);
  bool ok = entries.empty() || unzGoToFirstFile(zip) == UNZ_OK;
  for (size_t i = 0; ok && i < entries.size(); ++i) {
    if (i > 0 && unzGoToNextFile(zip) != UNZ_OK) {
      ok = false;
      break;
    }
    LocalMapZipEntry e;
    // The archive is read again: it must still be the one checked.
    ok = CurrentEntry(zip, &e) && e.name == entries[i].name && e.uncompressedSize == entries[i].uncompressedSize &&
         e.encrypted == entries[i].encrypted && (!write[i] || stage.Entry(zip, e, buffer));
  }
  unzClose(zip);
  return ok && stage.Commit() ? 1 : 0;
}
