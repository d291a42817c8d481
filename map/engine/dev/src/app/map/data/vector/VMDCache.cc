/*
 * Keeps shared engine objects in one vector ordered from least to most recently used. Add appends
 * and evicts near the front, Find moves its hit to the back, and one mutex guards the vector and
 * the capacity.
 */
#include "map/engine/dev/src/app/map/data/vector/VMDCache.h"

namespace _kestu_framework {

int CKVMDCache::Init(int capacity) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_arrElements.clear();
  m_nCapacity = capacity;
  return 1;
}

int CKVMDCache::Add(const CKVDBID& id, std::shared_ptr<CKVDBBase> object) {
  std::shared_ptr<CKVDBBase> evicted;  // released after the lock
  std::lock_guard<std::mutex> guard(m_lock);
  if (!object || m_nCapacity < 1) return 0;
  m_arrElements.emplace_back(id, object);
  if (static_cast<int>(m_arrElements.size()) <= m_nCapacity) return 1;
  // The scan stops before the last entry, the one just added. With capacity 2 holding A and B,
  // adding C drops A and leaves B, C.
  for (size_t i = 0; i + 1 < m_arrElements.size(); ++i) {
    if (m_arrElements[i].second && m_arrElements[i].second != object) {
      evicted = std::move(m_arrElements[i].second);
      m_arrElements.erase(m_arrElements.begin() + static_cast<long>(i));
      break;
    }
  }
  return 1;
}

std::shared_ptr<CKVDBBase> CKVMDCache::Find(const CKVDBID& id) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Searching from the back lets the newest entry win when one id was added twice.
  for (size_t i = m_arrElements.size(); i-- > 0;) {
    if (m_arrElements[i].first == id) {
      auto element = std::move(m_arrElements[i]);
      m_arrElements.erase(m_arrElements.begin() + static_cast<long>(i));
      m_arrElements.push_back(std::move(element));
      return m_arrElements.back().second;
    }
  }
  return nullptr;
}

void CKVMDCache::Clear() {
  // Declared before the guard, so the objects are destroyed after unlocking.
  std::vector<std::pair<CKVDBID, std::shared_ptr<CKVDBBase>>> dropped;
  std::lock_guard<std::mutex> guard(m_lock);
  dropped.swap(m_arrElements);
}

int CKVMDCache::GetCount() {
  std::lock_guard<std::mutex> guard(m_lock);
  return static_cast<int>(m_arrElements.size());
}

int CKVMDCache::GetCapacity() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_nCapacity;
}

}  // namespace _kestu_framework
