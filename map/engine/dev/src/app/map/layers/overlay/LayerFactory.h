// What every layer component shares: the answer to its own interface name
// (Self::kInterfaceName), its reference count, no event handling; and the
// body of a layer's registry factory: one layer made with the engine
// allocator and asked for the interface; on refusal it is destroyed and out
// stays null.
#pragma once

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace _kestu_framework {

template <class Self, class Interface>
class TLayerComponent : public Interface {
 public:
  unsigned int QueryInterface(const CVString& name, void** out) override {
    if (!out || name != CVString(Self::kInterfaceName)) return VI_E_NOINTERFACE;
    AddRef();
    *out = static_cast<IVInterface*>(this);
    return 0;
  }
  int AddRef() override { return VComAddRef(m_ref); }
  int Release() override { return VComRelease(static_cast<Self*>(this), m_ref); }
  void OnEvent(int, int, int) override {}

 private:
  CVComRefCount m_ref;
};

template <class Layer>
unsigned int MakeLayerInstance(const CVString& name, void** out) {
  if (!out) return VI_E_NOINTERFACE;
  *out = nullptr;
  auto* layer = VNEW(Layer);
  if (!layer) return VI_E_NOINTERFACE;
  unsigned int rc = layer->QueryInterface(name, out);
  if (rc != 0) VDELETE(layer);
  return rc;
}

}  // namespace _kestu_framework
