// The "mappoi" layer: point and line labels of the view rebuilt on the data
// thread when the view settles (or when forced or asked by a mark entry);
// point labels and shields drawn as upright billboards at their world
// points, texts along lines glyph by glyph turned with the line, with a
// bounded number of texture uploads per frame; taps on a point label answer
// its identity.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"

namespace _kestu_framework {

#define KESTU_MAP_VBASEPOILAYER_INSTANCE "kestu_map_vbasepoilayer_0"
#define KESTU_MAP_VBASEPOILAYER_CONTROL "kestu_map_vbasepoilayer_control"

// A registered collision source: called on the data thread with the cleared
// label grid (it may set cells to 1) and the forced flag; non-zero asks for
// a rebuild in this cycle.
struct PoiMarkExtElement {
  std::function<uint32_t(const CMapStatus&, tagLabelGrid&, int)> m_fnCallback;
  void* m_pOwner = nullptr;
};

class IVBasemappoilayerInterface : public CBaseLayer {};

class CPoiMarkLayer : public TLayerComponent<CPoiMarkLayer, IVBasemappoilayerInterface>, public IVMarkSwitch {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VBASEPOILAYER_CONTROL;
  CPoiMarkLayer();
  ~CPoiMarkLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int Update(const CMapStatus& status) override;
  int HitTest(CVBundle& out, int64_t mapPoint, int distance) override;
  void ClearData() override;
  void SetDrawMode(int mode) override;
  void SetCamera(CMapCamera* camera) override;
  void SetMarkFlag(int on) override;

  void AddMarkEntry(const PoiMarkExtElement& entry);
  void RemoveMarkEntry(void* owner);
  int MarkEntryCount();
  // Sizes and clears the label grid, then asks the mark entries.
  uint32_t PrepareLabelGrid(const CMapStatus& status, bool forced);

  int GetStyleFileIndex() const { return m_nStyleFile.load(); }
  uint32_t GetUploadBudget() const { return m_nUploadBudget.load(); }
  // The draw data, for checks.
  CPOIData* DrawnData() { return static_cast<CPOIData*>(m_dataControl.GetData(0)); }

 private:
  // Icon and text rectangles on the screen; false when not computed.
  bool GetPointMarkRects(const tagPointMark& mark, const CMapStatus& last, _kestu_vi::CVRect* icon,
                         _kestu_vi::CVRect* text);
  // The texture of a key, made now within the upload budget; *skip when
  // the label waits for a later frame.
  GLResourceRecord* Texture(const CVString& key, uint32_t styleId, int level, const CVString& text, int kind,
                            bool* skip);
  // False, with another frame asked for, once the frame's uploads are spent.
  bool MayUpload();
  tagImageRes* IconEntry(uint32_t styleId, int level);
  // Loads the camera's model-view moved to a map offset, upright and facing
  // the viewer.
  void LoadBillboard(float dx, float dy);
  void DrawPointMark(tagPointMark& mark, const CMapStatus& status);
  void DrawLineIconMark(tagLineMark& mark, const CMapStatus& status);
  void DrawLineGlyphs(tagLineMark& mark, const CMapStatus& status);
  CMapStatus LastStatus();

  std::atomic<int> m_nStyleFile{0};
  std::atomic<int> m_nMarkFlag{0};
  uint32_t m_nUploads = 0;
  std::atomic<uint32_t> m_nUploadBudget{5};
  std::vector<float> m_glyphEdges;  // render thread: a text's glyph edges, kept between draws
  CPOIData m_data[3];
  std::mutex m_entryLock;
  std::vector<PoiMarkExtElement> m_entries;
  // Guards the last status the update rule keeps (read by hit tests).
  std::mutex m_statusLock;
};

unsigned int CreateBasePoiLayerInstance(const CVString& name, void** out);
// Registers the factory under the layer's instance name.
void RegisterPoiMarkLayer();

}  // namespace _kestu_framework
