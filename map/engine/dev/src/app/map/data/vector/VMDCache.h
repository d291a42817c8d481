// The memory cache of decoded engine objects (unit entities, offline index
// tables) under unit identities, least recently used first. Objects are
// shared: a caller keeps what it got alive after eviction or Clear, which
// drop only the cache's share. Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBID.h"

namespace _kestu_framework {

class CKVMDCache {
 public:
  CKVMDCache() = default;
  ~CKVMDCache() { Clear(); }
  CKVMDCache(const CKVMDCache&) = delete;
  CKVMDCache& operator=(const CKVMDCache&) = delete;

  // Clear, then the capacity; 1.
  int Init(int capacity);
  // 0 for null or a capacity below 1; else the object becomes the most
  // recent and, past the capacity, the least recent other object leaves.
  int Add(const CKVDBID& id, std::shared_ptr<CKVDBBase> object);
  // The object under an identity equal to id (it becomes the most recent),
  // or null.
  std::shared_ptr<CKVDBBase> Find(const CKVDBID& id);
  template <class T>
  std::shared_ptr<T> FindAs(const CKVDBID& id) {
    return std::dynamic_pointer_cast<T>(Find(id));
  }
  void Clear();
  int GetCount();
  int GetCapacity();

 private:
  std::mutex m_lock;
  int m_nCapacity = 0;
  std::vector<std::pair<CKVDBID, std::shared_ptr<CKVDBBase>>> m_arrElements;
};

}  // namespace _kestu_framework
