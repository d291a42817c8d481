// The style engine's interface as the layers and the map control use it,
// and the style entries it answers: images (kinds 0 and 5), lines (1), areas
// (2), buildings (3) and texts (4), each beginning with its kind; overlay
// point and line styles. Colours are 32-bit words, red in the lowest byte.
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

namespace _kestu_framework {

#define KESTU_MAP_STYLE_INSTANCE "kestu_map_style_0"
#define KESTU_MAP_STYLE_ENGINE "kestu_map_style_engine"

struct tagStyleEntry {
  uint32_t m_nKind = 0;
};

// An image (kinds 0 and 5). The loader fills sizes and pixels on demand.
struct tagImageRes : tagStyleEntry {
  tagImageRes() = default;
  tagImageRes(const tagImageRes&) = delete;
  tagImageRes& operator=(const tagImageRes&) = delete;
  ~tagImageRes();

  CVString m_strName;  // path inside the resource pack
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nTexWidth = 0;
  uint32_t m_nTexHeight = 0;
  uint32_t m_nBitsPerPixel = 0;
  unsigned char* m_pPixels = nullptr;  // engine allocator, owned
  _kestu_vi::CVBitmap* m_pBitmap = nullptr;  // owned; made by GetIconRes
  uint32_t m_nValue = 0;
  uint8_t m_cFlag = 0;
  uint32_t m_nExtra = 0;
  float m_fScale = 0;
};

struct LineStyleEntry : tagStyleEntry {
  uint32_t m_nColor = 0;
  uint32_t m_nColor2 = 0;
  uint8_t m_b[5] = {};
  CVString m_strTexture;
  CVString m_strTexture2;
};

struct AreaStyleEntry : tagStyleEntry {
  uint32_t m_nFillColor = 0;
  uint8_t m_cByte = 0;
  uint32_t m_nWord = 0;
};

struct BuildingStyleEntry : tagStyleEntry {
  uint16_t m_nMinHeight = 0;
  uint8_t m_cBytes[2] = {};
  float m_fHeightScale = 0;
  uint32_t m_nOutlineColor = 0;
  uint32_t m_nRoofColor = 0;
  uint32_t m_nWallColor = 0;
};

struct TextStyleEntry : tagStyleEntry {
  uint32_t m_nTextColor = 0;
  uint32_t m_nHaloColor = 0;
  uint32_t m_nBackColor = 0;
  uint8_t m_cFontSize = 0;
  uint8_t m_cBytes[2] = {};
  uint8_t m_cHaloWidth = 0;
};

struct tagPointStyle {
  uint32_t id = 0;
  uint32_t srcID = 0;
  uint16_t width = 0;
  uint16_t height = 0;
};

struct tagLineStyle {
  uint32_t id = 0;
  uint32_t color = 0;
  uint32_t weight = 0;
  uint32_t endcap = 0;
  float opacity = 0;
  uint32_t startArrow = 0;
  int32_t endArrow = 0;
  uint32_t dashstyle = 0;
};

// Frees an image's pixels and bitmap; the sizes stay. Returns the record.
tagImageRes* ReleaseImageRes(tagImageRes* image);

class IVStyleInterface : public IVInterface {
 public:
  virtual void SetOption(uint32_t option) = 0;
  virtual int Init(const CVString& folder, const CVString& packName) = 0;
  virtual int LoadStyle(const CVString& folder, int dpi, int variant, float scale) = 0;
  virtual int ApplyPendingStyle() = 0;
  virtual void Unload() = 0;
  virtual tagStyleEntry* GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) = 0;
  virtual void GetStyleColor(int file, float rgba[4]) = 0;
  virtual int GetEmptyHeatMapImage(unsigned char** data, uint32_t* size) = 0;
  virtual int GetEmptySatelliteImage(unsigned char** data, uint32_t* size) = 0;
  virtual void GetTextureSize(uint32_t width, uint32_t height, uint32_t* texWidth, uint32_t* texHeight) = 0;
  virtual int GetImageRes(tagImageRes* image) = 0;
  virtual int GetIconRes(tagImageRes* image) = 0;
  virtual int LoadOverlayStyles() = 0;
  virtual void ClearStyleCache() = 0;
  virtual tagImageRes* GetOverlayStyle(int index) = 0;
  virtual tagLineStyle* GetStyleEntry32(int id) = 0;
  virtual void* GetStyleEntry48(int id) = 0;
  virtual void* GetStyleEntry28(int id) = 0;
};

}  // namespace _kestu_framework
