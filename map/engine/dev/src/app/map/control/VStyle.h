// The style engine component ("kestu_map_style_engine", one instance
// "kestu_map_style_0"): style entries by id, level, kind and file, images of
// the resource pack, overlay styles; and the style update: a downloaded pack
// is merged into "ResPack.rs_new", a second set is built from it on the
// loader thread "Razuv-MapStyle" and swapped in when the map control asks.
// Every query takes the engine's lock; the loader builds without it.
#pragma once

#include <atomic>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/src/app/map/control/StyleSet.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"

namespace _kestu_framework {

class CVStyle : public IVStyleInterface, public _kestu_vi::CVMsgObserver {
 public:
  CVStyle();
  ~CVStyle() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  void SetOption(uint32_t option) override { m_nOption.store(option); }
  int Init(const CVString& folder, const CVString& packName) override;
  int LoadStyle(const CVString& folder, int dpi, int variant, float scale) override;
  int ApplyPendingStyle() override;
  void Unload() override;
  tagStyleEntry* GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) override;
  void GetStyleColor(int file, float rgba[4]) override;
  int GetEmptyHeatMapImage(unsigned char** data, uint32_t* size) override;
  int GetEmptySatelliteImage(unsigned char** data, uint32_t* size) override;
  void GetTextureSize(uint32_t width, uint32_t height, uint32_t* texWidth, uint32_t* texHeight) override;
  int GetImageRes(tagImageRes* image) override;
  int GetIconRes(tagImageRes* image) override;
  int LoadOverlayStyles() override;
  void ClearStyleCache() override;
  tagImageRes* GetOverlayStyle(int index) override;
  tagLineStyle* GetStyleEntry32(int id) override;
  void* GetStyleEntry48(int id) override;
  void* GetStyleEntry28(int id) override;
  // Merges a downloaded pack and starts the loader (at most once in the
  // engine's life); 1 when it acted.
  virtual int StartLoader(void* pointer, unsigned int msgId, unsigned int wparam, unsigned int lparam);

  int Update(void* data, unsigned int msgId, unsigned int wParam, unsigned int lParam) override {
    return StartLoader(data, msgId, wParam, lParam);
  }

  // For checks: whether the loader thread was ever made, and a pending set.
  bool LoaderStarted() const { return m_loader.GetHandle() != nullptr; }
  bool HasPendingSet();
  // Waits for the loader thread to end.
  void JoinLoader() { m_loader.Join(); }

 private:
  static void* LoaderProc(void* arg);
  StyleSet* Current();  // makes it when missing; under the lock
  int ReadImage(const CVString& name, unsigned char** data, uint32_t* size);

  StyleSet* m_pCurrent = nullptr;
  StyleSet* m_pPending = nullptr;
  int m_nDpi = 0;
  int m_nVariant = 0;
  float m_fScale = 1.0f;
  CVString m_strFolder;
  _kestu_vi::CVThread m_loader;
  std::atomic<uint32_t> m_nLoading{0};
  _kestu_vi::CVMutex m_lock;
  CVComRefCount m_ref;
  std::atomic<uint32_t> m_nOption{0};
};

unsigned int CreateStyleEngineInstance(const CVString& name, void** out);

// Largest texture side accepted for pack images.
constexpr uint32_t kMaxImageTextureSide = 4096;

}  // namespace _kestu_framework
