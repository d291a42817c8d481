#include "map/engine/dev/src/app/map/control/VStyle.h"

#include <cstring>

#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"

namespace _kestu_framework {

using _kestu_vi::CVFile;
using _kestu_vi::CVMutexLock;

namespace {

constexpr unsigned int kMsgNewData = 65289;

uint32_t NextPow2(uint32_t v) {
  if (v == 0) return 0;
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

}  // namespace

CVStyle::CVStyle() { _kestu_vi::CVMsg::AttachMsgObserver(kMsgNewData, this); }

CVStyle::~CVStyle() {
  _kestu_vi::CVMsg::DetachMsgObserver(this);
  m_loader.Join();  // the loader writes the pending set and the flag
  {
    CVMutexLock g(m_lock);
    delete m_pCurrent;
    delete m_pPending;
    m_pCurrent = m_pPending = nullptr;
  }
  m_loader.Close();
}

unsigned int CVStyle::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_STYLE_ENGINE)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVStyleInterface*>(this);
  return 0;
}

int CVStyle::AddRef() { return m_ref.Increment(); }
int CVStyle::Release() { return VComRelease(this, m_ref); }

StyleSet* CVStyle::Current() {
  if (!m_pCurrent) m_pCurrent = new StyleSet();
  return m_pCurrent;
}

int CVStyle::Init(const CVString& folder, const CVString& packName) {
  CVMutexLock g(m_lock);
  m_strFolder = folder;
  return Current()->OpenPack(folder, packName);
}

int CVStyle::LoadStyle(const CVString& folder, int dpi, int variant, float scale) {
  CVMutexLock g(m_lock);
  m_nDpi = dpi;
  m_nVariant = variant;
  m_fScale = scale;
  return Current()->PrepareLoad(folder, dpi, variant, scale);
}

int CVStyle::ApplyPendingStyle() {
  CVMutexLock g(m_lock);
  if (m_pCurrent && m_pPending && !m_nLoading.load()) {
    delete m_pCurrent;
    m_pCurrent = m_pPending;
    m_pPending = nullptr;
    m_nLoading.store(0);
  }
  return 0;
}

bool CVStyle::HasPendingSet() {
  CVMutexLock g(m_lock);
  return m_pPending != nullptr;
}

void CVStyle::Unload() {
  CVMutexLock g(m_lock);
  if (m_pCurrent) m_pCurrent->ClearStyles();
}

tagStyleEntry* CVStyle::GetStyle(uint32_t id, uint32_t level, int kind, uint32_t file) {
  CVMutexLock g(m_lock);
  return m_pCurrent ? m_pCurrent->FindStyle(id, level, kind, file) : nullptr;
}

void CVStyle::GetStyleColor(int file, float rgba[4]) {
  if (!rgba) return;
  CVMutexLock g(m_lock);
  for (int i = 0; i < 4; ++i) rgba[i] = 0;
  if (!m_pCurrent || file < 0 || file > 3) return;
  StyleSet::File& f = m_pCurrent->m_files[file];
  if (!f.m_bParsed) m_pCurrent->ParseStyleFile(static_cast<uint32_t>(file));
  std::memcpy(rgba, f.m_fColor, sizeof f.m_fColor);
}

int CVStyle::ReadImage(const CVString& name, unsigned char** data, uint32_t* size) {
  if (m_nLoading.load() || !m_pCurrent) return 0;
  return m_pCurrent->ReadPackEntry(name, data, size);
}

int CVStyle::GetEmptyHeatMapImage(unsigned char** data, uint32_t* size) {
  CVMutexLock g(m_lock);
  return ReadImage(CVString("EmptyHeatMap.png"), data, size);
}

int CVStyle::GetEmptySatelliteImage(unsigned char** data, uint32_t* size) {
  CVMutexLock g(m_lock);
  return ReadImage(CVString("SatEmptyMap.jpeg"), data, size);
}

void CVStyle::GetTextureSize(uint32_t width, uint32_t height, uint32_t* texWidth, uint32_t* texHeight) {
  if (texWidth) *texWidth = NextPow2(width);
  if (texHeight) *texHeight = NextPow2(height);
}

int CVStyle::GetImageRes(tagImageRes* image) {
  if (!image) return 0;
  CVMutexLock g(m_lock);
  if (image->m_pPixels) return 1;
  unsigned char* bytes = nullptr;
  uint32_t n = 0;
  if (!ReadImage(image->m_strName, &bytes, &n)) return 0;
  unsigned int pixelBytes = n;  // the data's length in, the pixels' out
  int w = 0, h = 0, bpp = 0;
  unsigned char* pixels = DecodePngFromMemory(bytes, &pixelBytes, &w, &h, &bpp);
  _kestu_vi::CVMem::Deallocate(bytes);
  if (!pixels) return 0;
  uint32_t tw = NextPow2(static_cast<uint32_t>(w)), th = NextPow2(static_cast<uint32_t>(h));
  uint64_t pb = static_cast<uint64_t>(bpp) / 8;
  uint64_t total = static_cast<uint64_t>(tw) * th * pb;
  if (w < 1 || h < 1 || tw > kMaxImageTextureSide || th > kMaxImageTextureSide || (bpp != 24 && bpp != 32) ||
      total > 0xFFFFFFFFu) {
    _kestu_vi::CVMem::Deallocate(pixels);
    return 0;
  }
  if (tw != static_cast<uint32_t>(w) || th != static_cast<uint32_t>(h)) {
    auto* padded = static_cast<unsigned char*>(
        _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(total), __FILE__, __LINE__));
    if (!padded) {
      _kestu_vi::CVMem::Deallocate(pixels);
      return 0;
    }
    std::memset(padded, 0, static_cast<size_t>(total));
    size_t row = static_cast<size_t>(w) * pb, pitch = static_cast<size_t>(tw) * pb;
    for (int y = 0; y < h; ++y) std::memcpy(padded + y * pitch, pixels + y * row, row);
    _kestu_vi::CVMem::Deallocate(pixels);
    pixels = padded;
  }
  image->m_nWidth = static_cast<uint32_t>(w);
  image->m_nHeight = static_cast<uint32_t>(h);
  image->m_nTexWidth = tw;
  image->m_nTexHeight = th;
  image->m_nBitsPerPixel = static_cast<uint32_t>(bpp);
  image->m_pPixels = pixels;
  return 1;
}

int CVStyle::GetIconRes(tagImageRes* image) {
  if (!image) return 0;
  CVMutexLock g(m_lock);
  if (image->m_pBitmap) return 1;
  unsigned char* bytes = nullptr;
  uint32_t n = 0;
  if (!ReadImage(image->m_strName, &bytes, &n)) return 0;
  auto* bitmap = VNEW(_kestu_vi::CVBitmap);
  int ok = bitmap ? bitmap->LoadPngFromMemory(bytes, n) : 0;
  _kestu_vi::CVMem::Deallocate(bytes);
  if (!ok) {
    VDELETE(bitmap);
    return 0;
  }
  int w = 0, h = 0;
  bitmap->GetSize(&w, &h);
  image->m_pBitmap = bitmap;
  image->m_nWidth = static_cast<uint32_t>(w);
  image->m_nHeight = static_cast<uint32_t>(h);
  image->m_nBitsPerPixel = 32;
  image->m_nTexWidth = image->m_nTexHeight = 0;
  if (image->m_pPixels) _kestu_vi::CVMem::Deallocate(image->m_pPixels);  // an icon holds a bitmap only
  image->m_pPixels = nullptr;
  return 1;
}

int CVStyle::LoadOverlayStyles() {
  CVMutexLock g(m_lock);
  return Current()->LoadOverlayStyles();
}

void CVStyle::ClearStyleCache() {
  CVMutexLock g(m_lock);
  if (m_pCurrent) m_pCurrent->ClearOverlayStyles();
}

tagImageRes* CVStyle::GetOverlayStyle(int index) {
  CVMutexLock g(m_lock);
  if (!m_pCurrent || index < 1 || index > static_cast<int>(m_pCurrent->m_points.size())) return nullptr;
  auto it = m_pCurrent->m_images.find(m_pCurrent->m_points[static_cast<size_t>(index - 1)].srcID);
  return it == m_pCurrent->m_images.end() ? nullptr : it->second;
}

tagLineStyle* CVStyle::GetStyleEntry32(int id) {
  CVMutexLock g(m_lock);
  if (!m_pCurrent || id < 60 || id - 60 >= static_cast<int>(m_pCurrent->m_lines.size())) return nullptr;
  return &m_pCurrent->m_lines[static_cast<size_t>(id - 60)];
}

void* CVStyle::GetStyleEntry48(int) { return nullptr; }  // no surface styles in this system
void* CVStyle::GetStyleEntry28(int) { return nullptr; }  // no text styles in this system

int CVStyle::StartLoader(void* pointer, unsigned int msgId, unsigned int wparam, unsigned int lparam) {
  (void)pointer;
  // The data engine's configuration notice (13, 0) is when a downloaded
  // pack may have arrived; the loader's own notice carries lparam 1.
  if (msgId != kMsgNewData || wparam != 13) return 0;
  CVString folder;
  {
    CVMutexLock g(m_lock);
    Current();
    folder = m_pCurrent->m_strPackFolder.IsEmpty() ? m_strFolder : m_pCurrent->m_strPackFolder;
  }
  if (lparam != 0 || folder.IsEmpty()) return 0;
  CVString c = folder, s = folder, n = folder;
  c += "ResPack.rs";
  s += "ResPack.rs_svc";
  n += "ResPack.rs_new";
  if (CVFile::IsFileExist(s)) ResPackMerge(c, s, n);
  if (!CVFile::IsFileExist(n)) return 0;  // nothing new to load
  if (m_loader.GetHandle()) return 1;
  m_nLoading.store(1);
  if (!m_loader.CreateThread(&CVStyle::LoaderProc, this)) m_nLoading.store(0);
  return 1;
}

void* CVStyle::LoaderProc(void* arg) {
  auto* self = static_cast<CVStyle*>(arg);
  self->m_nLoading.store(1);
  CVString folder;
  int dpi, variant;
  float scale;
  bool hasPending;
  {
    CVMutexLock g(self->m_lock);
    folder = self->m_pCurrent && !self->m_pCurrent->m_strPackFolder.IsEmpty() ? self->m_pCurrent->m_strPackFolder
                                                                               : self->m_strFolder;
    dpi = self->m_nDpi;
    variant = self->m_nVariant;
    scale = self->m_fScale;
    hasPending = self->m_pPending != nullptr;
  }
  if (!hasPending) {
    auto* set = new StyleSet();
    bool ok = set->OpenNewPack(folder) || set->OpenPack(folder, CVString("ResPack.rs"));
    ok = ok && set->LoadOverlayStyles();
    set->PrepareLoad(folder, dpi, variant, scale);
    if (!ok) {
      delete set;  // a set that failed to load is never swapped in
    } else {
      CVMutexLock g(self->m_lock);
      self->m_pPending = set;
    }
    uint32_t option = self->m_nOption.load();
    self->m_nLoading.store(0);
    if (ok && option == 1) _kestu_vi::CVMsg::PostMessage(kMsgNewData, 13, 1, nullptr);
    if (ok && option == 2) _kestu_vi::CVMsg::PostMessage(kMsgNewData, 14, 1, nullptr);
  }
  self->m_nLoading.store(0);
  return nullptr;
}

unsigned int CreateStyleEngineInstance(const CVString& name, void** out) {
  return VComCreate<CVStyle>(name, KESTU_MAP_STYLE_ENGINE, out);
}

}  // namespace _kestu_framework
