// Test doubles of the base map tests: a style engine answering entries
// the test enters, and geo objects and units made in memory.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"
#include "map/engine/dev/src/app/map/layers/basemap/Extrude.h"
#include "tests/map/engine/app/map/layers/stub_style.h"

namespace _kestu_framework {

using _kestu_vi::_VPointS3;

// Style entries by (style id, kind); level rules by a minimum level.
class FakeStyle : public fqtest::StubStyle {
 public:
  unsigned int QueryInterface(const CVString&, void**) override { return 0x80004001; }
  int Release() override { return 0; }
  int AddRef() override { return 0; }
  tagStyleEntry* GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) override {
    auto it = entries.find({id, kind});
    if (it == entries.end()) return nullptr;  // one entry for every style file
    return it->second;
  }
  void GetStyleColor(int, float rgba[4]) override {
    for (int i = 0; i < 4; ++i) rgba[i] = background[i];
  }
  // Line textures and images: 16 x 8 pixels, or missing.
  int GetImageRes(tagImageRes* image) override {
    if (missingImages) return 0;
    for (const auto& [name, p] : pictures) {
      if (image->m_strName != CVString(name.c_str())) continue;
      image->m_nWidth = image->m_nTexWidth = p.width;
      image->m_nHeight = image->m_nTexHeight = p.height;
      image->m_nBitsPerPixel = 32;
      image->m_pPixels = static_cast<unsigned char*>(
          _kestu_vi::CVMem::Allocate(static_cast<unsigned>(p.pixels.size()), __FILE__, __LINE__));
      std::memcpy(image->m_pPixels, p.pixels.data(), p.pixels.size());
      return 1;
    }
    image->m_nWidth = 16;
    image->m_nHeight = 8;
    image->m_nTexWidth = 16;
    image->m_nTexHeight = 8;
    return 1;
  }

  std::map<std::pair<uint32_t, int>, tagStyleEntry*> entries;
  bool missingImages = false;
  struct Picture {
    uint32_t width, height;
    std::vector<unsigned char> pixels;  // RGBA
  };
  std::map<std::string, Picture> pictures;
  float background[4] = {1, 1, 1, 1};
};

inline _VPoint3U16* Points(const std::vector<_VPointS3>& pts) {
  auto* p = static_cast<_VPoint3U16*>(_kestu_vi::CVMem::Allocate(
      static_cast<unsigned>(pts.size() * sizeof(_VPoint3U16) + 1), __FILE__, __LINE__));
  std::memcpy(p, pts.data(), pts.size() * sizeof(_VPointS3));
  return p;
}

template <class T>
void AddPoly(CKVDBGeoLayer& layer, int type, uint32_t style, const std::vector<_VPointS3>& pts) {
  T obj;
  obj.m_pPoints = Points(pts);
  obj.m_nPointCount = static_cast<uint16_t>(pts.size());
  obj.m_nByteSize = static_cast<uint32_t>(pts.size() * 6);
  ASSERT_TRUE(layer.AddObjectCopy(type, style, &obj));
}

// A unit of the given layer types, each with one set of style 1.
inline CKVDBEntiy* Unit(const std::vector<int>& types, int level, uint32_t empty = 0) {
  auto* e = new CKVDBEntiy;
  e->m_id.m_nDataKind = 1;
  e->m_id.m_cLevel = static_cast<int8_t>(level);
  e->m_id.m_cDataLevel = static_cast<int8_t>(level);
  e->m_id.m_rcBound.Set(0, 1024, 1024, 0);
  e->m_nEmptyMark = empty;
  for (int t : types) {
    CKVDBGeoLayer layer;
    layer.m_nType = t;
    if (t == 7) AddPoly<CKVDBGeoBRegion2D>(layer, 7, 1, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    e->AddLayerCopy(&layer);
  }
  return e;
}

}  // namespace _kestu_framework
