// A style engine for layer tests that answers nothing: no styles, images or
// overlay entries, textures the size of their image. Test doubles derive
// from it and answer what their tests need.
#pragma once

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMem.h"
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

 protected:
  // A 20 x 20 blue icon in a 32 x 32 texture, its first `darkRows` rows
  // dark; the pixels are made on the first call. Answers 1.
  static int BlueIcon(_kestu_framework::tagImageRes* image, int darkRows) {
    image->m_nWidth = image->m_nHeight = 20;
    image->m_nTexWidth = image->m_nTexHeight = 32;
    image->m_nBitsPerPixel = 32;
    if (!image->m_pPixels) {
      auto* px = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(32 * 32 * 4, __FILE__, __LINE__));
      std::memset(px, 0, 32 * 32 * 4);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          unsigned char* p = px + (y * 32 + x) * 4;
          p[2] = y < darkRows ? 60 : 230;
          p[3] = 255;
        }
      image->m_pPixels = px;
    }
    return 1;
  }
};

}  // namespace fqtest
