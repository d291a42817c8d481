#include "map/engine/dev/inc/vi/vos/VCom.h"

#include "map/engine/dev/inc/vi/vos/VMapTempl.h"

namespace _kestu_vi {
namespace {

struct Registry {
  CVMutex lock;
  CVMapStringToPtr* names = nullptr;  // name → factory
  Registry() { lock.Create(); }
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // lives for the process
  return *registry;
}

// Created at load time, before main() runs.
[[maybe_unused]] Registry& g_registryAtStart = TheRegistry();

}  // namespace

unsigned int CVComRegistry::Init() {
  Registry& r = TheRegistry();
  CVMutexLock guard(r.lock);
  if (!r.names) r.names = new CVMapStringToPtr(10);
  r.names->RemoveAll();
  return 0;
}

unsigned int CVComRegistry::RegisterComponent(const CVString& name, VComFactory factory) {
  Registry& r = TheRegistry();
  CVMutexLock guard(r.lock);
  if (!r.names || name.IsEmpty() || !factory) return VI_E_UNEXPECTED;
  void* existing = nullptr;
  if (r.names->Lookup(name, existing)) return VI_E_UNEXPECTED;
  r.names->SetAt(name, reinterpret_cast<void*>(factory));
  return 0;
}

unsigned int CVComRegistry::CreateInstance(const CVString& name, const CVString& interfaceName, void** out) {
  Registry& r = TheRegistry();
  void* factory = nullptr;
  {
    CVMutexLock guard(r.lock);
    if (!r.names || !r.names->Lookup(name, factory) || !factory) return VI_E_UNEXPECTED;
  }
  // Called outside the registry's lock: a factory may take locks of its own
  // (the socket manager's) that other threads hold while they create.
  return reinterpret_cast<VComFactory>(factory)(interfaceName, out);
}

}  // namespace _kestu_vi
