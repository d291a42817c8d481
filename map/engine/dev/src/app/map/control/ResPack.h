// The resource pack "RS": a 46-byte header ("RS", version, compatibility
// word, index length L, 32 zero bytes), a JSON index {"ua": n, "files":
// [{"n": name, "p": position, "l": length}]} and the entries' bytes from
// 46 + L on. The reader keeps only the index; every read opens the file
// anew. Entries that would reach past the end of the file are refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_framework {

using _kestu_vi::CVString;

constexpr uint32_t kResPackHeaderSize = 46;

// Code-page-0 bytes of a text (entry names as the index holds them).
std::string ResPackName(const CVString& name);

class ResPackReader {
 public:
  struct Entry {
    uint32_t p = 0;
    uint32_t l = 0;
  };

  // 0 opened; 1 the file cannot be opened; 2 not "RS" or a bad index; 3 no
  // memory for the index.
  int Open(const CVString& path);
  // The entry's length, or all ones for an unknown name.
  uint32_t GetEntryLength(const CVString& name) const;
  // 1 when min(l, size) bytes of a known entry were read; 0 otherwise
  // (also for a short read).
  int ReadEntry(const CVString& name, void* buffer, uint32_t size) const;
  int GetEntryCount() const { return static_cast<int>(m_order.size()); }
  bool Has(const std::string& name) const { return m_names.count(name) != 0; }

  CVString m_strPath;
  std::map<std::string, Entry> m_names;
  std::vector<std::string> m_order;  // names in index order, each once
  uint32_t m_nIndexLength = 0;
  uint32_t m_nUa = 0;
  uint32_t m_nVersion = 0;
  uint32_t m_nCompat = 0;
  uint64_t m_nFileLength = 0;
};

// Merges a downloaded pack into a new complete pack: 1 or 0. The new pack
// is written beside its path and moved there only once complete.
int ResPackMerge(const CVString& current, const CVString& downloaded, const CVString& target);

}  // namespace _kestu_framework
