// Small text helpers of the HTTP code: code-page-0 bytes of engine strings
// and an insertion-ordered string map (wire order of headers, fields, parts).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VString.h"

namespace _kestu_vi {

// Code-page-0 bytes of the string (ASCII unchanged).
std::string VHttpBytes(const CVString& s);
// The string of code-page-0 bytes.
CVString VHttpString(const std::string& bytes);

// Name → value in insertion order; a set of an existing name replaces its
// value in place. Names compare exactly.
template <class V>
class CVOrderedMap {
 public:
  V* Find(const CVString& name) {
    for (auto& e : m_items)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  const V* Find(const CVString& name) const {
    for (auto& e : m_items)
      if (e.first == name) return &e.second;
    return nullptr;
  }
  void Set(const CVString& name, V value) {
    if (V* v = Find(name)) {
      *v = std::move(value);
      return;
    }
    m_items.emplace_back(name, std::move(value));
  }
  bool Remove(const CVString& name) {
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
      if (it->first == name) {
        m_items.erase(it);
        return true;
      }
    return false;
  }
  void Clear() { m_items.clear(); }
  int GetCount() const { return static_cast<int>(m_items.size()); }
  std::vector<std::pair<CVString, V>>& Items() { return m_items; }
  const std::vector<std::pair<CVString, V>>& Items() const { return m_items; }

 private:
  std::vector<std::pair<CVString, V>> m_items;
};

}  // namespace _kestu_vi
