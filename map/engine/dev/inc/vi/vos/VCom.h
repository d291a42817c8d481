// Engine components: the interface every component derives from, the
// process-wide registry that makes them by name, and helpers for factories.
#pragma once

#include <atomic>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VString.h"

// Results of component calls.
#define VI_S_OK 0u
#define VI_E_NOINTERFACE 0x80004001u
#define VI_E_UNEXPECTED 0x8000FFFFu

namespace _kestu_framework {

using _kestu_vi::CVString;

// Base of every component. A new component has count 0; the factory's
// QueryInterface raises it to 1 and the creator's last Release destroys it.
class IVInterface {
 public:
  // Answers 0 and a referenced pointer for a name the component answers
  // to, else 0x80004001 (the out pointer untouched).
  virtual unsigned int QueryInterface(const CVString& name, void** out) = 0;
  // The count after the decrement; at 0 the component destroys itself.
  virtual int Release() = 0;
  // The count after the increment.
  virtual int AddRef() = 0;
  virtual ~IVInterface() = default;
};

// An atomic reference count for components: references may be taken and
// dropped on different threads.
class CVComRefCount {
 public:
  int Increment() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }
  // The count after the decrement; the caller destroys at 0.
  int Decrement() { return m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1; }
  int Get() const { return m_nRef.load(std::memory_order_relaxed); }

 private:
  std::atomic<int> m_nRef{0};
};

// AddRef and Release for a component made as an engine array of one (VNEW):
//   int AddRef() override { return VComAddRef(m_ref); }
//   int Release() override { return VComRelease(this, m_ref); }
inline int VComAddRef(CVComRefCount& ref) { return ref.Increment(); }
template <class T>
int VComRelease(T* self, CVComRefCount& ref) {
  int n = ref.Decrement();
  if (n == 0) _kestu_vi::VDelete(self);
  return n < 0 ? 0 : n;
}

// A factory: (interface name, out pointer) → result.
typedef unsigned int (*VComFactory)(const CVString& interfaceName, void** out);

// The usual factory: checks the name, makes the component as an engine
// array of one and hands it over through its QueryInterface; on failure
// destroys it, clears the out pointer and answers the failure.
template <class T>
unsigned int VComCreate(const CVString& interfaceName, const char* expected, void** out) {
  if (!out || interfaceName != CVString(expected)) return VI_E_NOINTERFACE;
  T* component = VNEW(T);
  if (!component) return VI_E_NOINTERFACE;
  unsigned int r = component->QueryInterface(interfaceName, out);
  if (r != 0) {
    _kestu_vi::VDelete(component);
    *out = nullptr;
  }
  return r;
}

}  // namespace _kestu_framework

namespace _kestu_vi {

using _kestu_framework::VComFactory;

// Registry of component factories by instance name ("kestu_map_vmap_0").
// Thread-safe: every operation takes the registry's recursive lock, and a
// factory runs with it held (so it may create further components).
class CVComRegistry {
 public:
  // Creates the lock and the name map once; empties the map. 0.
  static unsigned int Init();
  // 0, or 0x8000FFFF when the name is taken (the first stays) or the
  // registry was not initialised.
  static unsigned int RegisterComponent(const CVString& name, VComFactory factory);
  // The factory's result, or 0x8000FFFF when the name is not registered or
  // the registry was not initialised (the out pointer untouched).
  static unsigned int CreateInstance(const CVString& name, const CVString& interfaceName, void** out);
};

}  // namespace _kestu_vi
