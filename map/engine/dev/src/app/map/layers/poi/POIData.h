// The labels of one view, built on the data thread: point labels (an icon,
// a text, or an icon with its text on one of four sides) placed so that no
// two overlap, labels of the previous build keeping their places first. A
// process-wide grid of one byte per screen pixel records what is taken; only
// the data thread uses it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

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

struct tagPointMark {
  tagPointMark() = default;
  tagPointMark(const tagPointMark& o) { *this = o; }
  tagPointMark& operator=(const tagPointMark& o);
  float Opacity() const { return m_fOpacity.load(std::memory_order_relaxed); }
  // The render thread's write while the data thread may copy the record.
  void SetOpacity(float v) { m_fOpacity.store(v, std::memory_order_relaxed); }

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
  std::atomic<float> m_fOpacity{0};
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

// Places a point label at a screen point: side in and out (the search stores
// the side it found). camera may be null (no overlook scaling).
bool PlacePointLabel(const CMapCamera* camera, int x, int y, uint32_t* side, const GLResourceRecord* icon,
                     const GLResourceRecord* text, const CMapStatus& status);
bool PlacePointLabelF(const CMapCamera* camera, float x, float y, uint32_t* side, const GLResourceRecord* icon,
                      const GLResourceRecord* text, const CMapStatus& status);

// The top edge of a tilted view's screen rectangle: labels stay out of the
// far band.
int RaisedTopEdge(const CMapStatus& status);

class CPOIData : public CBaseLayerData {
 public:
  using PointMap = std::unordered_map<std::u16string, tagPointMark*>;

  CPOIData();
  ~CPOIData() override { Clear(); }
  void Clear() override;

  // Data thread. The status's screen rectangle gets its raised top edge.
  void BuildLabels(CPOIData* previous, CKVDBEntiySet* set, CMapStatus& status, int styleFile, bool newLines);
  void AddPointLabels(CPOIData* previous, CKVDBEntiy* entity, const CMapStatus& status, int styleFile, int pass);

  static CVString PointLabelKey(int x, int y, int styleFile, const CVString& text);
  static CVString TextKey(uint32_t styleId, int styleFile, const tagStyleEntry* entry, const CVString& text);

  int m_nLevel = 0;
  PointMap m_points;
  IVStyleInterface* m_pStyle = nullptr;  // the owning layer's style engine
};

}  // namespace _kestu_framework
