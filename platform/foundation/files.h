// Files and folders: the file manager's operations, file handles, free disk
// space, and a safe join for names that come from outside the program.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// Static operations on paths. Every operation is safe for concurrent use by
// multiple threads (as safe as the file system itself). On failure an
// operation answers false / empty and, when `error` is given, stores a short
// text of the form "<operation> <path>: <reason>" in *error.
class FileManager {
 public:
  // True when something (file, folder, other) exists at path; a dangling
  // symbolic link does not count.
  static bool fileExists(const std::string& path);
  // As fileExists; stores in *isDirectory whether it is a folder.
  static bool fileExists_isDirectory(const std::string& path, bool* isDirectory);
  static bool isDirectory(const std::string& path);

  // Size in bytes of a regular file; empty for a folder or a missing path.
  static std::optional<uint64_t> fileSize(const std::string& path);
  // Last modification, seconds since 1970 with a fraction.
  static std::optional<double> modificationDate(const std::string& path);
  // Sets the modification time (used by caches that age their files).
  static bool setModificationDate(const std::string& path, double epochSeconds,
                                  std::string* error = nullptr);

  // Names (not paths) of the entries of a folder, sorted, without "." and
  // "..". Empty with *error set when the folder cannot be read.
  static std::vector<std::string> contentsOfDirectory(const std::string& path,
                                                      std::string* error = nullptr);
  // Paths relative to `path` of everything below it, depth first, sorted
  // within each folder.
  static std::vector<std::string> subpathsOfDirectory(const std::string& path,
                                                      std::string* error = nullptr);

  // Creates a folder; with intermediates, also its missing parents, and an
  // existing folder is success. Without intermediates an existing item fails.
  static bool createDirectory(const std::string& path, bool withIntermediates = true,
                              std::string* error = nullptr);
  // Removes a file, a link or a whole folder tree. A missing path fails.
  static bool removeItem(const std::string& path, std::string* error = nullptr);
  // Moves (renames) an item; across file systems it copies then removes.
  // Fails when `to` already exists.
  static bool moveItem(const std::string& from, const std::string& to,
                       std::string* error = nullptr);
  // Copies a file or a whole folder tree. Fails when `to` already exists.
  static bool copyItem(const std::string& from, const std::string& to,
                       std::string* error = nullptr);

  // Replaces the file at path with `bytes` so that a reader sees either the
  // old or the new contents, never a part: a temporary file beside it is
  // written, flushed to disk and renamed over path; on failure the temporary
  // file is removed and the old file is untouched. `mode` < 0 keeps the mode
  // of an existing file, else 0644.
  static bool writeAtomically(const std::string& path, std::string_view bytes,
                              std::string* error = nullptr, int mode = -1);
  // The whole contents of a regular file. Empty, with *error set and errno
  // telling why, when path is missing, is a folder (EISDIR) or anything else
  // that is not a regular file (EINVAL; a device or pipe is never waited
  // on), cannot be read, or holds more than `maxBytes` bytes (EFBIG). With
  // followLinks false a symbolic link at path is refused (ELOOP). Never throws.
  static std::optional<std::string> contentsAtPath(const std::string& path,
                                                   std::string* error = nullptr,
                                                   uint64_t maxBytes = UINT64_MAX,
                                                   bool followLinks = true);

  // Whether the item at path is under the user's sole control: no symbolic
  // link, a folder (a regular file when `folder` is false), owned by the
  // effective user and writable neither by its group nor by others. False,
  // with *error saying what is wrong, otherwise; nothing is changed.
  static bool isPrivateItem(const std::string& path, bool folder, std::string* error = nullptr);

  // Bytes available to the user on the file system of `path` (the sandbox
  // home when empty); empty when it cannot be asked.
  static std::optional<uint64_t> freeDiskSpace(const std::string& path = "");
  // Total size of that file system.
  static std::optional<uint64_t> totalDiskSpace(const std::string& path = "");

  // Extended attributes (the backup exclusion flag the application sets on
  // its folders), kept in the file system's "user." namespace. Set answers
  // false for a missing path or a file system without them; read answers
  // nullopt when the attribute is not set.
  static bool setExtendedAttribute(const std::string& path, const std::string& name,
                                   std::string_view value);
  static std::optional<std::string> extendedAttribute(const std::string& path, const std::string& name);
  // Marks the item as excluded from device backup: "com.apple.MobileBackup"
  // set to the one byte 1.
  static bool addSkipBackupAttribute(const std::string& path);
  static constexpr const char* kSkipBackupAttribute = "com.apple.MobileBackup";

  // Joins `folder` and a relative `name` taken from outside input (a server
  // answer, a zip entry, a URL part). Answers empty when the name is empty,
  // absolute, holds a NUL byte or has a ".." component, so that the result
  // always lies inside `folder`. "." and empty components are dropped;
  // "a/b/c.txt" gives folder + "/a/b/c.txt".
  static std::optional<std::string> safeJoin(const std::string& folder, std::string_view name);
};

// An open file. Not safe for concurrent use; close() or destruction releases
// the descriptor. Offsets are in bytes from the start of the file.
class FileHandle {
 public:
  // Opens an existing file for reading; empty when it cannot be opened.
  static std::unique_ptr<FileHandle> openForReading(const std::string& path);
  // Opens an existing file for writing (not truncated, offset 0); empty when
  // the file does not exist, as the platform does.
  static std::unique_ptr<FileHandle> openForWriting(const std::string& path);
  // Opens an existing file for reading and writing.
  static std::unique_ptr<FileHandle> openForUpdating(const std::string& path);
  // Creates (or truncates) a file and opens it for writing.
  static std::unique_ptr<FileHandle> createForWriting(const std::string& path, mode_t mode = 0644);

  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Moves to the end and answers the new offset (the file's size).
  uint64_t seekToEndOfFile();
  bool seekToFileOffset(uint64_t offset);
  uint64_t offsetInFile() const;
  // Writes all of `bytes` at the current offset; false on a failed write.
  bool writeData(std::string_view bytes);
  // Seeks to the end, then writes.
  bool appendData(std::string_view bytes);
  // Up to `length` bytes from the current offset (fewer at the end).
  std::string readDataOfLength(size_t length);
  std::string readDataToEndOfFile();
  bool truncateFileAtOffset(uint64_t offset);
  // Flushes written data to disk.
  bool synchronizeFile();
  void closeFile();
  bool isOpen() const { return fd_ >= 0; }

 private:
  explicit FileHandle(int fd) : fd_(fd) {}
  static std::unique_ptr<FileHandle> open(const std::string& path, int flags, mode_t mode);
  int fd_;
};

}  // namespace platform::foundation
