// The drawable form of one layer of one map unit: vertex, texture-coordinate,
// colour and index arrays in the unit's own coordinates (0 .. 1024 across the
// unit), keyed runs per kind of drawing, the unit's decoded images and the
// names of the owner layer's buffer objects for the arrays. Built once on the
// data thread; afterwards only the drawing layer reads it.
#pragma once

#include <atomic>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/inc/vi/vos/VTypes.h"
#include "map/engine/dev/src/app/map/data/VDBGeoSet.h"
#include "map/engine/dev/src/app/map/data/VDBID.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"
#include "map/engine/dev/src/app/map/layers/basemap/Extrude.h"

namespace _kestu_framework {

class CBaseLayer;
struct GLResourceRecord;
using _kestu_vi::CVString;

struct tagDrawKey {
  float m_fColor[4] = {0, 0, 0, 0};
  float m_fWidth = 0;
  uint32_t m_nStyleID = 0;
  uint32_t m_nLevel = 0;
  uint32_t m_nFileIndex = 0;
  CVString m_strTexture;
  uint32_t m_nFirst = 0;
  uint32_t m_nCount = 0;
};

struct tagGridImage {
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nTexWidth = 0;
  uint32_t m_nTexHeight = 0;
  uint32_t m_nBitsPerPixel = 0;
  unsigned char* m_pPixels = nullptr;  // engine allocator, owned
  CVString m_strKey;
  int16_t m_nX = 0;
  int16_t m_nY = 0;
  void FreePixels();
};

// Render thread: the layer's texture record of the image, its texture made
// from the pixels (which are freed then) when it has none yet; null when
// the record is missing or the texture cannot be made.
GLResourceRecord* GridImageTexture(CBaseLayer* layer, tagGridImage* image);

enum GridLayerType { kGridArc = 4, kGridArea = 7, kGridBuilding = 8, kGridImage = 9, kGridArc3D = 12 };

// Four floats of a colour word (red in the lowest byte).
void ColorToFloats(uint32_t color, float out[4]);

class GridDrawObj {
 public:
  GridDrawObj();
  virtual ~GridDrawObj();
  GridDrawObj(const GridDrawObj&) = delete;
  GridDrawObj& operator=(const GridDrawObj&) = delete;

  void MakeKey(const CKVDBID& id, int layerIndex);
  void BuildImages(const CKVDBID& id, CKVDBGeoLayer* layer, int level);
  void BuildAreas(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int file);
  void BuildLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int file);
  void Build3DLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int file);
  // stripForm: one triangle strip per run (buffer objects), else indexed.
  void BuildWideLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int layerIndex, int file, bool stripForm);
  void BuildWide3DLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int layerIndex, int file,
                        bool stripForm);
  void BuildBuildings(CKVDBGeoLayer* layer, int level, int file);

  // Ribbons around a polyline, appended to the strip arrays.
  void AddWideLineStrip(float halfWidth, const _kestu_vi::_VPointS3* points, int count, bool caps, bool stripForm);
  void AddTexturedLineStrip(float repeat, float halfWidth, const _kestu_vi::_VPointS3* points, int count,
                            bool stripForm);

  // Images wider or higher than this are left out (the render thread sets
  // it from GL_MAX_TEXTURE_SIZE).
  static std::atomic<uint32_t> s_maxTextureSize;

  int m_nLayerType = -1;
  CBaseLayer* m_pOwner = nullptr;       // not owned
  IVStyleInterface* m_pStyle = nullptr;  // the owner's style engine; not owned
  int m_nLinePass = 21;
  ShortVertices m_arrFlatVertices;
  ShortIndices m_arrFlatIndices;
  ShortVertices m_arrWallVertices;
  ColourWords m_arrWallColors;
  _kestu_vi::CVArray<_kestu_vi::_VPointF3> m_arrStripVertices;
  _kestu_vi::CVArray<float> m_arrStripTexCoords;
  ShortIndices m_arrStripIndices;
  _kestu_vi::CVArray<tagDrawKey> m_arrBuildingKeys;
  _kestu_vi::CVArray<tagDrawKey> m_arrAreaKeys;
  _kestu_vi::CVArray<tagDrawKey> m_arrLineKeys;
  _kestu_vi::CVArray<tagDrawKey> m_arrWideLineKeys;
  _kestu_vi::CVArray<tagDrawKey> m_arrCasingKeys;
  _kestu_vi::CVArray<tagDrawKey> m_arrLineImageKeys;
  _kestu_vi::CVArray<tagGridImage*> m_arrImages;
  CVString m_strStripKey;
  CVString m_strTexCoordKey;
  CVString m_strFlatKey;

 private:
  void BuildThin(CKVDBGeoLayer* layer, int level, int file, bool threeD);
  void BuildWide(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int file, bool stripForm, bool threeD);
  void PushStrip(float x, float y, float z, float s, float t);
  void JoinPair(bool stripForm);
  int StripCount(bool stripForm) const {
    return stripForm ? m_arrStripVertices.GetSize() : m_arrStripIndices.GetSize();
  }
};

}  // namespace _kestu_framework
