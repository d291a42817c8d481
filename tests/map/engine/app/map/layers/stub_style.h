// A style engine for layer tests that answers nothing: no styles, images or
// overlay entries, textures the size of their image. Test doubles derive
// from it and answer what their tests need.
#pragma once

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"

namespace fqtest {

class StubStyle : public _kestu_framework::IVStyleInterface {
 public:
  using CVString = _kestu_vi::CVString;

  unsigned int QueryInterface(const CVString&, void**) override { return VI_E_NOINTERFACE; }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
  void SetOption(uint32_t) override {}
  int Init(const CVString&, const CVString&) override { return 1; }
  int LoadStyle(const CVString&, int, int, float) override { return 1; }
  int ApplyPendingStyle() override { return 0; }
  void Unload() override {}
  _kestu_framework::tagStyleEntry* GetStyle(uint32_t, uint32_t, int, uint32_t) override { return nullptr; }
  void GetStyleColor(int, float*) override {}
  int GetEmptyHeatMapImage(unsigned char**, uint32_t*) override { return 0; }
  int GetEmptySatelliteImage(unsigned char**, uint32_t*) override { return 0; }
  void GetTextureSize(uint32_t w, uint32_t h, uint32_t* tw, uint32_t* th) override {
    *tw = w;
    *th = h;
  }
  int GetImageRes(_kestu_framework::tagImageRes*) override { return 0; }
  int GetIconRes(_kestu_framework::tagImageRes*) override { return 0; }
  int LoadOverlayStyles() override { return 0; }
  void ClearStyleCache() override {}
  _kestu_framework::tagImageRes* GetOverlayStyle(int) override { return nullptr; }
  _kestu_framework::tagLineStyle* GetStyleEntry32(int) override { return nullptr; }
  void* GetStyleEntry48(int) override { return nullptr; }
  void* GetStyleEntry28(int) override { return nullptr; }
};

}  // namespace fqtest
