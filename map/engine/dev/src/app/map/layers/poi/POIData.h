// The labels of one view, built on the data thread: point labels (an icon,
// a text, or an icon with its text on one of four sides) and line labels (a
// text laid glyph by glyph along its line, or a shield: an icon with the
// text on it set at one point of the line), placed so that no two overlap,
// labels of the previous build keeping their places first. A process-wide
// grid of one byte per screen pixel records what is taken; only the data
// thread uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"

namespace _kestu_framework {

class CKVDBEntiy;
class CKVDBEntiySet;

enum : uint32_t {
  kTextBelow = 0,
  kTextRight = 1,
  kTextAbove = 2,
  kTextLeft = 3,
  kTextOnIcon = 4,
  kTextAnySide = 5,
};

// A label's opacity: the render thread writes it while the data thread may
// copy the label, so it is atomic (relaxed) and copied by value.
class MarkOpacity {
 public:
  MarkOpacity() = default;
  MarkOpacity(const MarkOpacity& o) : m_f(o.Get()) {}
  MarkOpacity& operator=(const MarkOpacity& o) {
    Set(o.Get());
    return *this;
  }
  float Get() const { return m_f.load(std::memory_order_relaxed); }
  void Set(float v) { m_f.store(v, std::memory_order_relaxed); }

 private:
  std::atomic<float> m_f{0};
};

struct tagPointMark {
  float Opacity() const { return m_fOpacity.Get(); }
  void SetOpacity(float v) { m_fOpacity.Set(v); }

  CVString m_strIconKey;
  CVString m_strTextKey;
  CVString m_strText;
  uint32_t m_nStyleId = 0;
  int32_t m_nLevel = 0;
  uint32_t m_nIdLow = 0;
  uint32_t m_nIdHigh = 0;
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  uint32_t m_nTextSide = 0;
  MarkOpacity m_fOpacity;
};

// A line label: a text along its line (glyph positions and angles, offsets in
// world units from the anchor, the start of the glyph path) or a shield (icon
// key set, anchor its centre, no glyphs).
struct tagLineMark {
  float Opacity() const { return m_fOpacity.Get(); }
  void SetOpacity(float v) { m_fOpacity.Set(v); }

  CVString m_strIconKey;
  CVString m_strTextKey;  // the label key
  CVString m_strText;
  uint32_t m_nStyleId = 0;
  uint32_t m_nFontSize = 0;
  float m_fLevel = 0;  // the exact level of the build
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  int32_t m_nZ = 0;
  MarkOpacity m_fOpacity;
  std::vector<_kestu_vi::_VPointF3> m_arrGlyphPos;
  std::vector<float> m_arrGlyphAngle;  // degrees, counter-clockwise from x
};

// One byte per pixel of the view (1 taken), (width + 1) x (height + 1).
struct tagLabelGrid {
  unsigned char* m_pCells = nullptr;
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
};

// The process's grid, data thread only.
tagLabelGrid& LabelGrid();
// Sizes the grid for a screen rectangle and frees every cell; 0 when it
// cannot be allocated (the grid is then empty and nothing is placed).
int PrepareLabelGrid(const _kestu_vi::CVRect& screen);

// Occupies the box of the corners (2 or 4 points as x, y pairs) when it is
// free; 1 when occupied.
bool OccupyLabelBox(const int* corners, int count, const CMapStatus& status);
bool OccupyLabelBoxF(const float* corners, int count, const CMapStatus& status);

// Occupies a screen box when its cells are free: the box widened by
// `widen` is tested, widened by `margin` more it is marked; 1 when occupied.
bool OccupyScreenBox(_kestu_vi::CVRect box, const CMapStatus& status, int widen, int margin);

// Places a point label at a screen point: side in and out (the search stores
// the side it found). camera may be null (no overlook scaling).
bool PlacePointLabel(const CMapCamera* camera, int x, int y, uint32_t* side, const GLResourceRecord* icon,
                     const GLResourceRecord* text, const CMapStatus& status);
bool PlacePointLabelF(const CMapCamera* camera, float x, float y, uint32_t* side, const GLResourceRecord* icon,
                      const GLResourceRecord* text, const CMapStatus& status);

// The box of a shield drawn with a stretched icon: the text (or nothing)
// with the icon's cuts around it, in label units.
GLResourceRecord StretchedShieldSize(const tagImageRes& image, const GLResourceRecord& icon,
                                     const GLResourceRecord* text);

// The top edge of a tilted view's screen rectangle: labels stay out of the
// far band.
int RaisedTopEdge(const CMapStatus& status);

class CPOIData : public CBaseLayerData {
 public:
  using PointMap = std::unordered_map<std::u16string, tagPointMark*>;
  using LineMap = std::unordered_map<std::u16string, tagLineMark*>;

  CPOIData();
  ~CPOIData() override { Clear(); }
  void Clear() override;

  // Data thread. The status's screen rectangle gets its raised top edge.
  void BuildLabels(CPOIData* previous, CKVDBEntiySet* set, CMapStatus& status, int styleFile, bool newLines);
  void AddPointLabels(CPOIData* previous, CKVDBEntiy* entity, const CMapStatus& status, int styleFile, int pass);
  void AddLineLabels(CPOIData* previous, CKVDBEntiy* entity, const CMapStatus& status, int styleFile, int pass);

  // Line placement on clipped screen points (stretches apart by (-1, -1)).
  bool PlaceTextOnLine(tagLineMark& mark, const _kestu_vi::_VPoint* points, int count, const CMapStatus& status);
  bool FitTextOnRun(tagLineMark& mark, const _kestu_vi::_VPoint* run, int count, const CMapStatus& status,
                    float length);
  // Occupies the screen box of the projected glyph points, half a font size
  // around them, when it is free.
  bool OccupyGlyphBox(const tagLineMark& mark, const CMapStatus& status);
  bool PlaceIconOnLine(tagLineMark& mark, const GLResourceRecord& size, const _kestu_vi::_VPoint* points, int count,
                       const CMapStatus& status);
  // Glyph i at (i + 1) x advance along the path (x, y, z triples); fails
  // when the path turns by more than 15 degrees or ends too soon.
  static bool LayOutGlyphsOnPolyline(tagLineMark& mark, const double* path, int count, int chars, float advance);

  static CVString PointLabelKey(int x, int y, int styleFile, const CVString& text);
  static CVString LineLabelKey(uint32_t styleId, int level, int styleFile, const CVString& text);
  static CVString TextKey(uint32_t styleId, int styleFile, const tagStyleEntry* entry, const CVString& text);

  int m_nLevel = 0;
  LineMap m_lines;
  PointMap m_points;
  IVStyleInterface* m_pStyle = nullptr;  // the owning layer's style engine

 private:
  // Releases the textures a point or line label holds and deletes it.
  template <class Mark>
  void DeleteMark(Mark* mark) {
    if (m_pLayer) {
      if (!mark->m_strIconKey.IsEmpty()) m_pLayer->ReleaseTexture(mark->m_strIconKey);
      if (!mark->m_strTextKey.IsEmpty()) m_pLayer->ReleaseTexture(mark->m_strTextKey);
    }
    delete mark;
  }
};

}  // namespace _kestu_framework
