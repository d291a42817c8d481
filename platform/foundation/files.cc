/*
 * Wraps POSIX calls and std::filesystem for whole-file work in FileManager and for positioned
 * reads and writes in FileHandle. Failures come back as false, nullopt, null or a short result,
 * and many FileManager calls also fill an optional error string through one helper. Existence
 * tests differ on purpose: the plain queries follow symbolic links, while remove, move and copy
 * look at the link itself. FileHandle owns one descriptor, and its methods check that it is still
 * open before they use it.
 */
#include "platform/foundation/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/foundation/sandbox.h"

namespace platform::foundation {

namespace fs = std::filesystem;

namespace {

// Answers false so that callers can report and return in one statement. The text reads like
// "moveItem /a/b: already exists"; a null error pointer is accepted.
bool fail(std::string* error, const char* op, const std::string& path, const std::string& why) {
  if (error) *error = std::string(op) + " " + path + ": " + why;
  return false;
}

// Takes the code as a value because cleanup calls made before reporting, such as unlink, may
// overwrite errno.
bool failErrno(std::string* error, const char* op, const std::string& path, int err) {
  return fail(error, op, path, std::strerror(err));
}

// Works on the text alone: "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// write may accept only part of the bytes or be interrupted by a signal, so it is repeated until
// nothing is left. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Depth first, each folder's entries sorted; links are not followed.
void collectSubpaths(const std::string& root, const std::string& rel,
                     std::vector<std::string>& out) {
  std::string full = rel.empty() ? root : root + "/" + rel;
  // Errors below the top folder are not reported; a subfolder that cannot be opened is listed
  // without entries.
  for (const std::string& name : FileManager::contentsOfDirectory(full, nullptr)) {
    std::string sub = rel.empty() ? name : rel + "/" + name;
    out.push_back(sub);
    std::error_code ec;
    // Testing the link rather than its target keeps a link to a parent folder from causing endless
    // recursion.
    if (fs::is_directory(fs::symlink_status(root + "/" + sub, ec))) collectSubpaths(root, sub, out);
  }
}

// A rename is recorded in the folder, so the folder needs its own fsync to survive a crash. This
// is best effort: failures are not passed on.
void syncFolder(const std::string& folder) {
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

// stat follows links, so a link whose target is gone counts as missing here, although removeItem
// can still delete it.
bool FileManager::fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileManager::fileExists_isDirectory(const std::string& path, bool* isDirectory) {
  struct stat st;
  bool exists = !path.empty() && ::stat(path.c_str(), &st) == 0;
  // The && matters: st is filled only when stat succeeded. A missing path sets the flag to false.
  if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
  return exists;
}

bool FileManager::isDirectory(const std::string& path) {
  bool dir = false;
  return fileExists_isDirectory(path, &dir) && dir;
}

// Only regular files have a size here, so 0 means an empty file and nullopt a folder, a device or
// a missing path.
std::optional<uint64_t> FileManager::fileSize(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<double> FileManager::modificationDate(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  // For present-day times a double resolves about a quarter of a microsecond, so the nanoseconds
  // do not survive exactly.
  return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

bool FileManager::setModificationDate(const std::string& path, double epochSeconds,
                                      std::string* error) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // Rounds down, not towards zero, because tv_nsec must not be negative: -1.25 becomes -2 seconds
  // plus 750000000 nanoseconds.
  double whole = std::floor(epochSeconds);
  times[1].tv_sec = static_cast<time_t>(whole);
  times[1].tv_nsec = static_cast<long>((epochSeconds - whole) * 1e9);
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    return failErrno(error, "setModificationDate", path, errno);
  }
  return true;
}

// An empty result may mean an empty folder or a failure; only the error string tells them apart.
// If reading breaks off midway, the names found so far are still returned.
std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path,
                                                          std::string* error) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) {
    fail(error, "contentsOfDirectory", path, ec.message());
    return names;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  // A failed increment turns the iterator into the end iterator, so the loop can stop without
  // reaching its own check.
  if (ec) fail(error, "contentsOfDirectory", path, ec.message());
  // Directory order is arbitrary; sorting by bytes makes it repeatable, with "B" before "a".
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> FileManager::subpathsOfDirectory(const std::string& path,
                                                          std::string* error) {
  std::vector<std::string> out;
  // This test follows links, so a link to a folder is accepted as the starting point although
  // links below it are not entered.
  if (!isDirectory(path)) {
    fail(error, "subpathsOfDirectory", path, "not a folder");
    return out;
  }
  collectSubpaths(path, "", out);
  return out;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates,
                                  std::string* error) {
  if (path.empty()) return fail(error, "createDirectory", path, "empty path");
  std::error_code ec;
  // With intermediates an existing folder counts as success; without them mkdir fails if anything
  // has that name or the parent is missing.
  if (withIntermediates) {
    fs::create_directories(path, ec);
    if (ec) return fail(error, "createDirectory", path, ec.message());
    if (!isDirectory(path)) return fail(error, "createDirectory", path, "exists and is not a folder");
    return true;
  }
  if (::mkdir(path.c_str(), 0755) != 0) return failErrno(error, "createDirectory", path, errno);
  return true;
}

bool FileManager::removeItem(const std::string& path, std::string* error) {
  std::error_code ec;
  // Looks at the link itself, so a dangling link can be removed; remove_all then deletes the link
  // and not its target.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) {
    return fail(error, "removeItem", path, "no such file or folder");
  }
  fs::remove_all(path, ec);
  if (ec) return fail(error, "removeItem", path, ec.message());
  return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    return fail(error, "moveItem", from, "no such file or folder");
  }
  // Checked first because rename would silently replace an existing file.
  if (fs::exists(fs::symlink_status(to, ec))) return fail(error, "moveItem", to, "already exists");
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // rename cannot cross file systems and reports EXDEV; only then is the item copied and the
  // source removed. A failed copy leaves the source in place, and a failed removal answers false
  // with the copy already made.
  if (errno != EXDEV) return failErrno(error, "moveItem", from, errno);
  if (!copyItem(from, to, error)) return false;
  return removeItem(from, error);
}

bool FileManager::copyItem(const std::string& from, const std::string& to, std::string* error) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) {
    return fail(error, "copyItem", from, "no such file or folder");
  }
  if (fs::exists(fs::symlink_status(to, ec))) return fail(error, "copyItem", to, "already exists");
  // Links are copied as links, so the copy does not pull in what they point to.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return fail(error, "copyItem", from, ec.message());
  return true;
}

// Writes a temporary file and renames it over the target, so a reader opening the path finds the
// old contents or the new, not a mixture. If path is a symbolic link, the rename replaces the link
// itself.
bool FileManager::writeAtomically(const std::string& path, std::string_view bytes,
                                  std::string* error, int mode) {
  if (path.empty() || path.back() == '/') return fail(error, "writeAtomically", path, "bad path");
  mode_t fileMode = 0644;
  struct stat st;
  // An explicit mode wins, then the mode of the file being replaced, then 0644. It is applied with
  // fchmod, which the umask does not reduce; mkstemp alone would leave 0600.
  if (mode >= 0) {
    fileMode = static_cast<mode_t>(mode) & 07777;
  } else if (::stat(path.c_str(), &st) == 0) {
    fileMode = st.st_mode & 07777;
  }
  std::string folder = parentOf(path);
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
  std::string base = path.substr(path.find_last_of('/') + 1);
  // Placed in the target's folder because rename needs the same file system: "/data/a.json" is
  // written as "/data/.a.json.tmp-" plus six characters chosen by mkstemp.
  std::string temp = folder + "/." + base + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return failErrno(error, "writeAtomically", path, errno);
  // Keeps the first error: later steps are skipped once it is set, but the descriptor is closed in
  // every case.
  int err = 0;
  if (::fchmod(fd, fileMode) != 0) err = errno;
  if (!err && !writeAll(fd, bytes)) err = errno ? errno : EIO;
  // Must precede the rename, or a crash could leave the new name pointing at contents that never
  // reached the disk.
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    return failErrno(error, "writeAtomically", path, err);
  }
  syncFolder(folder);
  return true;
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path,
                                                       std::string* error, uint64_t maxBytes,
                                                       bool followLinks) {
  // Shared exit for refusals: closes the descriptor if there is one, fills the error text, and
  // sets errno last because close may change it. Callers can therefore read errno after a nullopt.
  auto refuse = [&](int fd, int err, const std::string& why) {
    if (fd >= 0) ::close(fd);
    fail(error, "contentsAtPath", path, why.empty() ? std::strerror(err) : why);
    errno = err;
    return std::nullopt;
  };
  if (path.empty()) return refuse(-1, ENOENT, "");
  // O_NONBLOCK: opening a pipe without a writer would otherwise wait forever;
  // it is refused below as not a regular file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
  if (fd < 0) return refuse(-1, errno, errno == ELOOP && !followLinks ? "is a symbolic link" : "");
  struct stat st;
  // Asks the open descriptor, not the path, so the checks apply to the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0) return refuse(fd, errno, "");
  if (S_ISDIR(st.st_mode)) return refuse(fd, EISDIR, "is a folder");
  if (!S_ISREG(st.st_mode)) return refuse(fd, EINVAL, "not a regular file");
  const std::string tooLarge = "larger than " + std::to_string(maxBytes) + " bytes";
  // The limit is inclusive: with maxBytes 10, a 10-byte file is read and an 11-byte one refused
  // with EFBIG. Checking here also bounds the reserve below.
  if (static_cast<uint64_t>(st.st_size) > maxBytes) return refuse(fd, EFBIG, tooLarge);
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return refuse(fd, errno, "");
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (out.size() + static_cast<uint64_t>(n) > maxBytes) return refuse(fd, EFBIG, tooLarge);
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

// Requires a real file or folder, not a link, owned by the effective user and writable by nobody
// else. Read permission is not examined: mode 0644 passes, 0664 fails for its group, 0666 for
// others.
bool FileManager::isPrivateItem(const std::string& path, bool folder, std::string* error) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
    return failErrno(error, "isPrivateItem", path, path.empty() ? ENOENT : errno);
  }
  if (S_ISLNK(st.st_mode)) return fail(error, "isPrivateItem", path, "is a symbolic link");
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
    return fail(error, "isPrivateItem", path, folder ? "not a folder" : "not a regular file");
  }
  if (st.st_uid != ::geteuid()) {
    return fail(error, "isPrivateItem", path,
                "owned by uid " + std::to_string(st.st_uid) + ", not by this user");
  }
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    return fail(error, "isPrivateItem", path,
                std::string("writable by ") + (st.st_mode & S_IWOTH ? "others" : "its group"));
  }
  return true;
}

std::optional<uint64_t> FileManager::freeDiskSpace(const std::string& path) {
  struct statvfs vfs;
  std::string where = path.empty() ? Sandbox::home() : path;
  if (::statvfs(where.c_str(), &vfs) != 0) return std::nullopt;
  // Counts the blocks open to unprivileged users. Widening before the product keeps large disks
  // from overflowing where the fields are 32 bits: 2,000,000 blocks of 4096 bytes make
  // 8,192,000,000.
  return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

std::optional<uint64_t> FileManager::totalDiskSpace(const std::string& path) {
  struct statvfs vfs;
  std::string where = path.empty() ? Sandbox::home() : path;
  if (::statvfs(where.c_str(), &vfs) != 0) return std::nullopt;
  // Includes blocks reserved for the superuser, so total minus free can exceed what files really
  // use.
  return static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
}

bool FileManager::setExtendedAttribute(const std::string& path, const std::string& name,
                                       std::string_view value) {
  if (name.empty()) return false;
  // Linux lets ordinary processes store their own attributes under the "user." prefix;
  // extendedAttribute adds the same one.
  const std::string key = "user." + name;
  return ::setxattr(path.c_str(), key.c_str(), value.data(), value.size(), 0) == 0;
}

std::optional<std::string> FileManager::extendedAttribute(const std::string& path, const std::string& name) {
  const std::string key = "user." + name;
  // A null buffer asks for the size only; the second call reads the value.
  ssize_t n = ::getxattr(path.c_str(), key.c_str(), nullptr, 0);
  if (n < 0) return std::nullopt;
  std::string value(static_cast<size_t>(n), '\0');
  n = ::getxattr(path.c_str(), key.c_str(), value.data(), value.size());
  if (n < 0) return std::nullopt;
  // The value may have shrunk between the two calls. If it grew beyond a non-empty buffer, the
  // second call fails and the answer is nullopt.
  value.resize(static_cast<size_t>(n));
  return value;
}

bool FileManager::addSkipBackupAttribute(const std::string& path) {
  return setExtendedAttribute(path, kSkipBackupAttribute, std::string_view("\x01", 1));
}

// Joins by text alone and never looks at the disk, so links inside the folder are not resolved.
// With folder "/data/", the name "a//./b" gives "/data/a/b", "a/../b" is refused, and "..a" is an
// ordinary name.
std::optional<std::string> FileManager::safeJoin(const std::string& folder,
                                                 std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  // C calls end a path at the first NUL, so the path opened would differ from the one checked.
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (folder.find('\0') != std::string::npos) return std::nullopt;
  std::string rel;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") {
      if (!rel.empty()) rel += '/';
      rel.append(part);
    }
    start = end + 1;
  }
  // Names such as "." or "./" leave nothing, so the folder itself is not returned.
  if (rel.empty()) return std::nullopt;
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") return "/" + rel;
  return base + "/" + rel;
}

// ---- FileHandle

std::unique_ptr<FileHandle> FileHandle::open(const std::string& path, int flags, mode_t mode) {
  // The mode matters only when the flags create a file, and the umask then reduces it. O_CLOEXEC
  // keeps the descriptor from programs started by exec.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a folder read-only succeeds, so folders have to be refused explicitly.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FileHandle>(new FileHandle(fd));
}

std::unique_ptr<FileHandle> FileHandle::openForReading(const std::string& path) {
  return open(path, O_RDONLY, 0);
}
// Needs an existing file and keeps its contents; writing begins at offset 0 and overwrites from
// there.
std::unique_ptr<FileHandle> FileHandle::openForWriting(const std::string& path) {
  return open(path, O_WRONLY, 0);
}
std::unique_ptr<FileHandle> FileHandle::openForUpdating(const std::string& path) {
  return open(path, O_RDWR, 0);
}
std::unique_ptr<FileHandle> FileHandle::createForWriting(const std::string& path, mode_t mode) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

FileHandle::~FileHandle() { closeFile(); }

// Answers 0 for a closed handle or a failed seek as well as for an empty file.
uint64_t FileHandle::seekToEndOfFile() {
  if (fd_ < 0) return 0;
  off_t at = ::lseek(fd_, 0, SEEK_END);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

// An offset beyond the end is allowed; a later write there leaves a gap that reads as zeros.
bool FileHandle::seekToFileOffset(uint64_t offset) {
  return fd_ >= 0 && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t FileHandle::offsetInFile() const {
  if (fd_ < 0) return 0;
  off_t at = ::lseek(fd_, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

bool FileHandle::writeData(std::string_view bytes) { return fd_ >= 0 && writeAll(fd_, bytes); }

// Moves the shared file offset, so reads and writes that follow continue from the new end.
bool FileHandle::appendData(std::string_view bytes) {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0) return false;
  return writeAll(fd_, bytes);
}

std::string FileHandle::readDataOfLength(size_t length) {
  std::string out;
  if (fd_ < 0) return out;
  char buf[65536];
  while (out.size() < length) {
    // Asks for no more than is still missing: a length of 100000 is read as up to 65536 bytes,
    // then the remaining 34464.
    size_t want = std::min(sizeof buf, length - out.size());
    ssize_t n = ::read(fd_, buf, want);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, so a short result does not tell which it was.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string FileHandle::readDataToEndOfFile() {
  std::string out;
  if (fd_ < 0) return out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool FileHandle::truncateFileAtOffset(uint64_t offset) {
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(offset)) != 0) return false;
  // ftruncate leaves the offset alone; without this seek, a write after shortening the file could
  // start beyond its end.
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileHandle::synchronizeFile() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void FileHandle::closeFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Marks the handle closed, so a second call or the destructor cannot close a descriptor number
    // that has since been reused.
    fd_ = -1;
  }
}

}  // namespace platform::foundation
