// Temporary folders, engine strings and raw reads of the store files for
// the storage tests.
#pragma once

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VString.h"

namespace fqtest {

using Bytes = std::vector<uint8_t>;

// The length goes along with the bytes, so the conversion does not depend on a terminator in the
// text.
inline _kestu_vi::CVString S(const std::string& utf8) {
  return _kestu_vi::CVCMMap::Utf8ToUnicode(utf8.data(), static_cast<int>(utf8.size()));
}

// Gives one byte for each 16-bit unit, with "?" for every unit from 0x80 up. The result suits
// comparisons of ASCII text only: two different Chinese strings of equal length come out the same.
inline std::string U8(const _kestu_vi::CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) {
    unsigned short c = s[i];
    if (c < 0x80) out += static_cast<char>(c);
    else out += "?";
  }
  return out;
}

// A fresh folder (with a trailing "/"), removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "fq-mds-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, so it needs the string's own writable
    // buffer.
    if (!mkdtemp(t.data())) std::abort();
    path_ = t + "/";
  }
  // A test declares the folder before its store. Locals are destroyed in reverse order, so the
  // store is released before its files are removed.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  _kestu_vi::CVString cv() const { return S(path_); }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  // A file that cannot be opened gives empty bytes, the same as an empty file.
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Reads four bytes, lowest first: 01 02 00 00 gives 0x0201, or 513. The caller must make sure that
// at + 4 lies within the bytes.
inline uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline void PutU32(Bytes& b, size_t at, uint32_t v) {
  // Writing past the end grows the buffer, and a gap before the value is filled with zeros.
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lowercase hexadecimal MD5 of the bytes.
inline std::string Md5Hex(const void* data, size_t n) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data, n, md, &len, EVP_md5(), nullptr);
  char hex[33] = {};
  // Each round writes two digits and a terminator that the next round overwrites. The sixteenth
  // terminator lands in hex[32], the last place of the array.
  for (unsigned int i = 0; i < len && i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", md[i]);
  return hex;
}

// A second connection on a database file, for what another reader sees.
class RawDb {
 public:
  explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  // The first column of every row, as text.
  std::vector<std::string> Column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // A statement that cannot be prepared, for instance on a missing table, gives the same empty
    // list as a query without rows.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return out;
    // Any result but a row ends the loop, so a lock met here also returns just the rows read so
    // far.
    while (sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* t = sqlite3_column_text(st, 0);
      out.push_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    sqlite3_finalize(st);
    return out;
  }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace fqtest
