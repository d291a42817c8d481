// The body of a layer's registry factory: one layer made with the engine
// allocator and asked for the interface; on refusal it is destroyed and out
// stays null.
#pragma once

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"

namespace _kestu_framework {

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
