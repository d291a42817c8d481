// Line labels of one entity as the data engine hands them out (joined line
// labels in world points), and a camera whose status is centred on (0, 0).
#pragma once

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "tests/map/engine/app/map/layers/overlay/overlay_fixture.h"
#include "tests/map/engine/app/map/layers/poi/label_fixture.h"

namespace fqtest {

struct LineSource {
  LineSource() { Reset(); }
  void Reset() {
    labels.Clear();
    labels.m_nType = kVGeoMergedArcLable;
  }
  // Points in world units.
  void Add(uint32_t style, const std::u16string& text, const std::vector<std::pair<double, double>>& points) {
    CKVDBGeoMArcLable l;
    for (size_t i = 0; i < text.size() && i < static_cast<size_t>(kVLableTextUnits); ++i) l.m_wszText[i] = text[i];
    std::vector<_VPoint3U32> p;
    for (auto& q : points)
      p.push_back({static_cast<uint32_t>(static_cast<int32_t>(std::lround(q.first))),
                   static_cast<uint32_t>(static_cast<int32_t>(std::lround(q.second))), 0});
    l.m_nPointCount = static_cast<uint16_t>(p.size());
    l.m_nByteSize = static_cast<uint32_t>(12 * p.size());
    l.m_pPoints = VDupBlock(p.data(), l.m_nByteSize);
    labels.AddObjectCopy(kVGeoMergedArcLable, style, &l);
  }
  CKVDBEntiySet* Set() { return OneEntitySet(labels, entity, set); }
  CKVDBGeoLayer labels;
  CKVDBEntiy entity;
  CKVDBEntiySet set;
};

// Screen pixels about the view centre (x right, y up) as world units at a
// level.
inline std::vector<std::pair<double, double>> Pixels(float level, const std::vector<std::pair<double, double>>& px) {
  double u = std::pow(2.0, 18.0 - level);
  std::vector<std::pair<double, double>> out;
  for (auto& p : px) out.emplace_back(p.first * u, p.second * u);
  return out;
}

// A status over a 400 x 300 view at the level, the camera set up for it.
inline CMapStatus ViewAt(CMapCamera& camera, float level, float overlook = 0) {
  CMapStatus s = StatusOver(level, 0, 0, 400, 300);
  s.m_fOverlook = overlook;
  float offset[2] = {0, 0};
  camera.SetupMatrices(offset, 400, 300, 0, overlook, 0, static_cast<float>(std::pow(2.0, level - 18)));
  return s;
}

// A frame as the map control starts it: white, the camera's projection and
// the model-view of the frame start (layers turn it by the status).
inline void BeginMapFrame(const CMapCamera& camera) {
  BeginPixelFrame(400, 300);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(camera.GetProjection());
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -camera.GetEyeDistance());
  glScalef(camera.GetFovScale(), camera.GetFovScale(), camera.GetFovScale());
}

inline std::u16string U16(const CVString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.GetBuffer()), static_cast<size_t>(s.GetLength()));
}

inline CVString Text(const std::u16string& s) {
  return CVString(reinterpret_cast<const unsigned short*>(s.c_str()), static_cast<int>(s.size()));
}

inline std::string Ascii(const CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s.GetBuffer()[i]);
  return out;
}

}  // namespace fqtest
