#include "map/engine/dev/inc/vi/vos/VFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"

namespace _kestu_vi {
namespace {

const char kModule[] = "vi/vos/vsi/VFile";

void Report(const char* message, int line) { VErrorLog(CVString(message), kModule, __FILE__, line); }

// UTF-8 form of a path with "\" as "/"; false when empty or longer than
// 255 bytes (a cut path would name another file).
bool ToSystemPath(const CVString& path, std::string& out) {
  if (path.IsEmpty()) return false;
  CVString p(path);
  p.Replace('\\', '/');
  char buf[256];
  int n = CVCMMap::UnicodeToUtf8Buffer(p, buf, sizeof buf);
  if (n <= 1) return false;
  out.assign(buf, static_cast<size_t>(n - 1));
  return true;
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // Level by level, every prefix ending at "/".
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    std::string prefix = path.substr(0, i);
    if (::stat(prefix.c_str(), &st) == 0) continue;
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int CVFile::Open(const CVString& path, uint64_t flags) {
  Close();
  const char* mode = nullptr;
  switch (flags & 7) {
    case modeRead: mode = "rb"; break;
    case modeWrite:
    case modeReadWrite: mode = (flags & modeCreate) ? "w+b" : "r+b"; break;
    default: break;
  }
  if (!mode) {
    Report("invalid share mode", __LINE__);
    return 0;
  }
  std::string p;
  if (!ToSystemPath(path, p)) {
    Report("m_hHandle is invalid", __LINE__);
    return 0;
  }
  m_hHandle = std::fopen(p.c_str(), mode);
  if (!m_hHandle) {
    Report("m_hHandle is invalid", __LINE__);
    return 0;
  }
  std::fseek(m_hHandle, 0, SEEK_SET);
  m_nFlags = flags;
  return 1;
}

void CVFile::Close() {
  if (m_hHandle) std::fclose(m_hHandle);
  m_hHandle = nullptr;
}

unsigned int CVFile::Read(void* buffer, unsigned int n) {
  if (!m_hHandle || n == 0) return 0;
  if (!buffer) {
    Report("pBuffer is null", __LINE__);
    return 0;
  }
  size_t got = std::fread(buffer, 1, n, m_hHandle);
  if (got == 0 && std::ferror(m_hHandle)) {
    Report("Read fail", __LINE__);
    std::clearerr(m_hHandle);
  }
  return static_cast<unsigned int>(got);
}

unsigned int CVFile::Write(const void* buffer, unsigned int n) {
  if (!m_hHandle || n == 0) return 0;
  if (!buffer) {
    Report("pBuffer is null", __LINE__);
    return 0;
  }
  size_t put = std::fwrite(buffer, 1, n, m_hHandle);
  if (put != n) Report("Write fail", __LINE__);
  return static_cast<unsigned int>(put);
}

void CVFile::Flush() {
  if (m_hHandle) std::fflush(m_hHandle);
}

unsigned int CVFile::Seek(int offset, int origin) {
  if (!m_hHandle) return 0xFFFFFFFF;
  int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  if (std::fseek(m_hHandle, offset, whence) != 0) return 0xFFFFFFFF;
  long pos = std::ftell(m_hHandle);
  return pos < 0 ? 0xFFFFFFFF : static_cast<unsigned int>(pos);
}

unsigned int CVFile::SeekToEnd() {
  if (!m_hHandle) return 0;
  unsigned int pos = Seek(0, 2);
  return pos == 0xFFFFFFFF ? 0 : pos;
}

unsigned int CVFile::GetLength() {
  if (!m_hHandle) return 0;
  long here = std::ftell(m_hHandle);
  if (here < 0) return 0;
  unsigned int end = SeekToEnd();
  std::fseek(m_hHandle, here, SEEK_SET);
  return end;
}

int CVFile::Rename(const CVString& source, const CVString& target) {
  std::string from, to;
  if (!ToSystemPath(source, from) || !ToSystemPath(target, to)) {
    Report("path is invalid", __LINE__);
    return 0;
  }
  size_t slash = to.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(to.substr(0, slash))) return 0;
  // A second name for the same file appears whole at once (readers never see
  // a partial copy) and fails when the target exists; across file systems,
  // or where links are refused, the bytes are copied.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 1;
  }
  if (errno == EEXIST) return 0;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return 0;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return 0;
  }
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(to.c_str());
    Report("copy fail", __LINE__);
    return 0;
  }
  ::unlink(from.c_str());
  return 1;
}

int CVFile::Remove(const CVString& path) {
  std::string p;
  if (!ToSystemPath(path, p)) return 0;
  return ::remove(p.c_str()) == 0 ? 1 : 0;
}

int CVFile::CreateDirectory(const CVString& path) {
  if (path.IsEmpty() || path.GetLength() > 256) return 0;
  std::string p;
  if (!ToSystemPath(path, p)) return 0;
  if (p.back() != '/') p += '/';
  std::string folder = p.size() > 1 ? p.substr(0, p.size() - 1) : p;
  return MakeDirs(folder) ? 1 : 0;
}

int CVFile::IsFileExist(const CVString& path) {
  std::string p;
  if (!ToSystemPath(path, p)) return 0;
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 ? 1 : 0;
}

int CVFile::IsDirExist(const CVString& path) {
  if (path.IsEmpty() || path.GetLength() > 256) return 0;
  std::string p;
  if (!ToSystemPath(path, p)) return 0;
  if (p.back() != '/') p += '/';
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int CVFile::EnumFiles(const CVString& folder, const CVString& extension, CVArray<CVString, CVString&>& names) {
  if (folder.GetLength() > 255 || extension.GetLength() > 31 || names.GetSize() != 0) {
    Report("params illegal", __LINE__);
    return 0;
  }
  std::string dir;
  if (!ToSystemPath(folder, dir)) return 0;
  if (dir.back() != '/') dir += '/';
  std::string ext;
  if (!extension.IsEmpty()) {
    char buf[128];
    int n = CVCMMap::UnicodeToUtf8Buffer(extension, buf, sizeof buf);
    if (n > 1) ext.assign(buf, static_cast<size_t>(n - 1));
    if (!ext.empty() && ext[0] != '.') ext.insert(ext.begin(), '.');
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  int found = 0;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (!ext.empty() && (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0))
      continue;
    CVString n = CVCMMap::Utf8ToUnicode(name.data(), static_cast<int>(name.size()));
    names.Add(n);
    ++found;
  }
  ::closedir(d);
  return found;
}

}  // namespace _kestu_vi
