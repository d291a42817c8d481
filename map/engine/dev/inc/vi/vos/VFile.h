// The engine's file handle and its path operations. Paths are UTF-16
// (converted to UTF-8 for the system, at most 255 bytes).
#pragma once

#include <cstdint>
#include <cstdio>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"

namespace _kestu_vi {

// One open stream; used by one thread at a time.
class CVFile {
 public:
  enum : uint64_t {
    modeRead = 0x0001,       // "rb"
    modeWrite = 0x0002,      // "r+b" (the file must exist)
    modeReadWrite = 0x0004,  // "r+b"
    modeCreate = 0x1000,     // with write or read-write: "w+b" (create or truncate)
  };

  CVFile() = default;
  virtual ~CVFile() { Close(); }
  CVFile(const CVFile&) = delete;
  CVFile& operator=(const CVFile&) = delete;

  // 1 when open, at the start. Closes an open stream first; "\" counts as
  // "/". An access other than read, write or read-write is refused
  // ("invalid share mode"), never opened as a new empty file.
  int Open(const CVString& path, uint64_t flags);
  void Close();
  int IsOpened() const { return m_hHandle ? 1 : 0; }

  // Bytes moved; 0 at the end, on error, for n = 0 or without a stream.
  unsigned int Read(void* buffer, unsigned int n);
  unsigned int Write(const void* buffer, unsigned int n);
  void Flush();
  // The new position; 0xFFFFFFFF without a stream or on error. Origin 0
  // start, 1 current, 2 end.
  unsigned int Seek(int offset, int origin);
  void SeekToBegin() { Seek(0, 0); }
  // The length (position at the end); 0 without a stream.
  unsigned int SeekToEnd();
  // The length, keeping the position; 0 without a stream.
  unsigned int GetLength();

  // Moves a file: makes the target's folder, copies (failing when the target
  // exists) and removes the source only when the copy succeeded. 1 on success.
  static int Rename(const CVString& source, const CVString& target);
  static int Remove(const CVString& path);
  // 1 when the folder exists afterwards (parents are created).
  static int CreateDirectory(const CVString& path);
  static int IsFileExist(const CVString& path);
  static int IsDirExist(const CVString& path);
  // Appends the names (not paths) in the folder that end with the extension
  // (".dat" or "dat"; every entry when empty); the out array must be empty.
  // Answers the number found.
  static int EnumFiles(const CVString& folder, const CVString& extension, CVArray<CVString, CVString&>& names);

 private:
  FILE* m_hHandle = nullptr;
  uint64_t m_nFlags = 0;
};

}  // namespace _kestu_vi
