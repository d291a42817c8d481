/*
 * Hands layer data from the data thread to the render thread, decides when a layer must be
 * rebuilt, and keeps counted GL records by key. A builder fills the loading data and publishes it
 * with SwapReady; the next GetDrawData exchanges ready and draw and lets the former draw data
 * purge idle GL objects. Textures take two steps: ReserveTexture settles the sizes and counts a
 * use, then CreateTextureFromImage or CreateTextureFromStyle gives the record its GL name.
 * Releasing a key only lowers its count, and ReleaseGLBuffers does the deleting. The purge takes
 * m_glMutex while the swap still holds m_mutex, so code holding m_glMutex must not wait for
 * m_mutex.
 */
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"

#include <algorithm>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

namespace {

constexpr uint32_t kForever = 0xFFFFFFFFu;

// Scoped lock that remembers whether it was taken: the destructor unlocks only then, and callers
// test ok() before they touch the maps.
class GLLock {
 public:
  explicit GLLock(_kestu_vi::CVMutex& m) : m_(m), ok_(m.Lock(kForever) != 0) {}
  ~GLLock() {
    if (ok_) m_.Unlock();
  }
  bool ok() const { return ok_; }

 private:
  _kestu_vi::CVMutex& m_;
  bool ok_;
};

}  // namespace

tagImageRes::~tagImageRes() { ReleaseImageRes(this); }

// Clears each pointer after freeing it, so a call by hand followed by the destructor frees nothing
// twice. The struct itself stays with the caller.
tagImageRes* ReleaseImageRes(tagImageRes* image) {
  if (!image) return image;
  if (image->m_pPixels) {
    _kestu_vi::CVMem::Deallocate(image->m_pPixels);
    image->m_pPixels = nullptr;
  }
  if (image->m_pBitmap) {
    image->m_pBitmap->Release();
    VDELETE(image->m_pBitmap);
    image->m_pBitmap = nullptr;
  }
  return image;
}

// ---- layer data ----

void CBaseLayerData::OnSwapIn(CBaseLayerData*, const CMapStatus&) {}

void CBaseLayerData::ReleaseGLBuffers() {
  if (m_pLayer) m_pLayer->ReleaseGLBuffers();
}

// ---- triple buffer ----

CDataControl::~CDataControl() {
  // The three data objects are only forgotten here, not deleted; they belong to whoever passed
  // them to SetData.
  m_pDraw = m_pReady = m_pLoading = nullptr;
  m_nNewData.store(0);
}

void CDataControl::SetData(CBaseLayerData* draw, CBaseLayerData* ready, CBaseLayerData* loading) {
  m_mutex.Lock();
  m_pDraw = draw;
  m_pReady = ready;
  m_pLoading = loading;
  m_mutex.Unlock();
}

CBaseLayerData* CDataControl::GetData(int index) {
  switch (index) {
    case 0: return m_pDraw;
    case 1: return m_pReady;
    case 2: return m_pLoading;
    default: return nullptr;
  }
}

// The flag is read before the lock, so a frame without new data costs no locking. Only the render
// thread may call this, since the swap can end in GL deletions.
CBaseLayerData* CDataControl::GetDrawData(const CMapStatus& status, int* flag) {
  if (!m_nNewData.load()) {
    if (flag) *flag = 0;
    return m_pDraw;
  }
  bool wait = flag && *flag == 1;
  // A try that fails keeps the old data on screen. The new-data flag stays set, so a later frame
  // tries again, and *flag = 1 tells the caller that data is still waiting.
  if (!m_mutex.Lock(wait ? kForever : 0)) {
    if (m_pMapControl) m_pMapControl->PostMapMessage(39, 102, 0);
    if (flag) *flag = 1;
    return m_pDraw;
  }
  CBaseLayerData* former = m_pDraw;
  // Runs before the pointers turn and under the lock, so the incoming data can take over state
  // from the data still being drawn while SwapReady cannot exchange it.
  if (m_pReady) m_pReady->OnSwapIn(former, status);
  m_pDraw = m_pReady;
  m_pReady = former;
  // The data that just left the screen triggers the purge of its layer, on the thread that may
  // make GL calls.
  if (former) former->ReleaseGLBuffers();
  m_nNewData.store(0);
  m_mutex.Unlock();
  if (flag) *flag = 0;
  return m_pDraw;
}

void CDataControl::SwapReady(IVMapbaseInterface* control) {
  if (m_pLoading) {
    m_mutex.Lock(kForever);
    // Data published but not yet drawn goes back to loading: if A and then B are built between two
    // frames, B is shown and A's object is filled again.
    std::swap(m_pReady, m_pLoading);
    m_mutex.Unlock();
  }
  // Set after the exchange, so a render thread that sees the flag finds the new data in ready. The
  // frame is asked for last for the same reason.
  m_nNewData.store(1);
  IVMapbaseInterface* target = control ? control : m_pMapControl;
  if (target) target->PostMapMessage(39, 1000, 0);
}

// ---- layer ----

CBaseLayer::~CBaseLayer() {
  FreeRecords(m_textures);
  FreeRecords(m_retired);
  FreeRecords(m_buffers);
}

unsigned int CBaseLayer::QueryInterface(const CVString&, void**) { return VI_E_NOINTERFACE; }

void CBaseLayer::SetMapControl(IVMapbaseInterface* control) {
  m_pMapControl = control;
  m_dataControl.SetMapControl(control);
}

int CBaseLayer::Update(const CMapStatus& status) {
  // A hidden layer leaves m_lastStatus alone, so a move made meanwhile still counts as a change
  // once the layer is shown.
  if (!m_nShow.load()) return static_cast<int>(m_nUpdateState.load());
  // 16 means published data has not been drawn yet; no new rebuild is started before GetDrawData
  // has taken it.
  if (m_dataControl.IsNewData()) return 16;
  uint32_t now = VTime_GetTickCount();
  uint32_t flags = m_nUpdateFlags.load();
  uint32_t interval = m_nUpdateInterval.load();
  uint32_t state = m_nUpdateState.load();
  auto copy = [&] { m_lastStatus = status; };
  if (state == 1) {
    if (flags & (kLayerUpdateOnSettle | kLayerUpdatePeriodic)) m_nTimestamp = now;
    copy();
    return 1;
  }
  // An answered rebuild stays pending: the same state is returned on each call until
  // SetUpdateState or MarkForUpdate changes it.
  if (state == 2 || state == 4 || state == 8) {
    copy();
    return static_cast<int>(state);
  }
  // CompareMapStatus answers 0 for differing statuses. With the settle flag also set, the
  // timestamp starts here, so a second rebuild can follow when the view comes to rest.
  if ((flags & kLayerUpdateOnChange) && !CompareMapStatus(m_lastStatus, status)) {
    if (flags & kLayerUpdateOnSettle) m_nTimestamp = now;
    m_nUpdateState.store(2);
    copy();
    return 2;
  }
  if (flags & kLayerUpdateOnSettle) {
    if (!CompareMapStatus(m_lastStatus, status)) {
      m_nTimestamp = now;
      // Each movement restarts the wait; a timestamp of 0 means none is running. With an interval
      // of 300 and the last move at tick 1000, tick 1300 does nothing and tick 1301 answers 4
      // once. The unsigned difference stays right when the tick counter wraps.
      copy();
    } else if (m_nTimestamp != 0 && now - m_nTimestamp > interval) {
      m_nTimestamp = 0;
      m_nUpdateState.store(4);
      copy();
      return 4;
    }
  }
  state = m_nUpdateState.load();
  // Shares m_nTimestamp with the settle rule. From its initial 0 the first periodic rebuild comes
  // as soon as the tick count itself exceeds the interval.
  if (state == 0 && (flags & kLayerUpdatePeriodic) && now - m_nTimestamp > interval) {
    m_nTimestamp = now;
    m_nUpdateState.store(8);
    state = 8;
  }
  copy();
  return static_cast<int>(state);
}

std::u16string CBaseLayer::Key(const CVString& key) {
  const unsigned short* p = key.GetBuffer();
  return p ? std::u16string(reinterpret_cast<const char16_t*>(p), static_cast<size_t>(key.GetLength()))
           : std::u16string();
}

// Frees the records without any GL call, so it needs no current context; names still held in them
// are not deleted.
void CBaseLayer::FreeRecords(RecordMap& map) {
  for (auto& e : map) VDELETE(e.second);
  map.clear();
}

uint32_t CBaseLayer::CreateGLBuffer(const CVString& key, const void* data, int size) {
  if (key.IsEmpty() || size == 0) return 0;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return 0;
  // Operator[] inserts a null entry for a new key, which is why the failure path below has to
  // erase it again: the other methods dereference every record they find.
  GLResourceRecord*& rec = m_buffers[Key(key)];
  // A hit ignores data and size and only counts another user. It needs a GL name as well, since
  // ResetGLBuffers zeroes the names and the contents must then be uploaded anew.
  if (rec && rec->m_nUseCount >= 1 && rec->m_nGLName != 0) {
    ++rec->m_nUseCount;
    return rec->m_nGLName;
  }
  if (!rec) rec = VNEW(GLResourceRecord);
  if (!rec) {
    m_buffers.erase(Key(key));
    return 0;
  }
  // A record waiting for the purge keeps its buffer: it is filled again.
  GLuint name = rec->m_nGLName;
  if (!name) glGenBuffers(1, &name);
  glBindBuffer(GL_ARRAY_BUFFER, name);
  glBufferData(GL_ARRAY_BUFFER, size, data, GL_STATIC_DRAW);
  rec->m_nGLName = name;
  rec->m_nUseCount = 1;
  return name;
}

uint32_t CBaseLayer::GetGLBuffer(const CVString& key) {
  if (key.IsEmpty()) return 0;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return 0;
  auto it = m_buffers.find(Key(key));
  return it != m_buffers.end() && it->second->m_nUseCount >= 1 ? it->second->m_nGLName : 0;
}

void CBaseLayer::ReleaseGLBuffer(const CVString& key) {
  if (key.IsEmpty()) return;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return;
  auto it = m_buffers.find(Key(key));
  // Makes no GL call. An idle record keeps its name until the purge, so asking for the key again
  // before that can reuse it.
  if (it != m_buffers.end() && it->second->m_nUseCount >= 1) --it->second->m_nUseCount;
}

// Expects four sizes: picture width and height, then texture width and height. They are ignored
// when the key is already in use.
GLResourceRecord* CBaseLayer::AddTextureRecord(const CVString& key, const uint32_t* sizes) {
  if (key.IsEmpty() || !sizes) return nullptr;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return nullptr;
  GLResourceRecord*& rec = m_textures[Key(key)];
  if (rec && rec->m_nUseCount >= 1) {
    ++rec->m_nUseCount;
    return rec;
  }
  if (!rec) rec = VNEW(GLResourceRecord);
  if (!rec) {
    m_textures.erase(Key(key));
    return nullptr;
  }
  rec->m_nWidth = sizes[0];
  rec->m_nHeight = sizes[1];
  rec->m_nTexWidth = sizes[2];
  rec->m_nTexHeight = sizes[3];
  rec->m_nUseCount = 1;
  return rec;
}

// Makes no GL call, so layout can use the sizes before the texture exists. A use is counted only
// for a record already in use or an entry of kind 0, 4 or 5; otherwise an idle record comes back
// uncounted and the next purge may delete it.
GLResourceRecord* CBaseLayer::ReserveTexture(const CVString& key, tagStyleEntry* entry, const CVString* text) {
  if (key.IsEmpty()) return nullptr;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return nullptr;
  const std::u16string k = Key(key);
  auto it = m_textures.find(k);
  GLResourceRecord* rec = it != m_textures.end() ? it->second : nullptr;
  if (rec && rec->m_nUseCount >= 1) {
    ++rec->m_nUseCount;
    return rec;
  }
  if (!entry) return rec;
  // Adds the record to the map only when called. For images that is after GetImageRes succeeded,
  // so a failed load leaves no empty record behind.
  auto take = [&]() -> GLResourceRecord* {
    if (!rec) {
      rec = VNEW(GLResourceRecord);
      if (rec) m_textures[k] = rec;
    }
    return rec;
  };
  if (entry->m_nKind == 0 || entry->m_nKind == 5) {
    auto* image = static_cast<tagImageRes*>(entry);
    if (!m_pStyle || !m_pStyle->GetImageRes(image) || !take()) return nullptr;
    rec->m_nWidth = image->m_nWidth;
    rec->m_nHeight = image->m_nHeight;
    rec->m_nTexWidth = image->m_nTexWidth;
    rec->m_nTexHeight = image->m_nTexHeight;
    rec->m_nUseCount = 1;
    return rec;
  }
  if (entry->m_nKind != 4) return rec;
  if (!take()) return nullptr;
  // An idle text record that still has its texture also has its measured sizes, so it is revived
  // as it stands instead of being estimated.
  if (rec->m_nGLName != 0) {
    rec->m_nUseCount = 1;
    return rec;
  }
  // Until its texture exists a text is taken as one font size f a character
  // wide and f high; several lines (a backslash between them) as the text
  // drawing sets them: f/2 + f x the longest line wide, f/2 + f x the lines
  // high.
  const CVString& shown = text ? *text : key;
  const uint32_t f = static_cast<TextStyleEntry*>(entry)->m_cFontSize;
  const int n = shown.GetLength();
  const unsigned short* u = shown.GetBuffer();
  int lines = 1, longest = 0, run = 0, first = -1;
  for (int i = 0; i < n; ++i) {
    // The first line counts its characters only, a later one its leading backslash too. For
    // "ab\cde" the lines count 2 and 4, so with f = 20 the record gets 10 + 80 = 90 wide and 10 +
    // 40 = 50 high.
    if (u[i] == '\\') {
      if (first < 0) {
        first = i;
        longest = i;
      } else {
        longest = std::max(longest, run);
      }
      run = 0;
      ++lines;
    }
    ++run;
  }
  if (first < 0) {
    rec->m_nWidth = f * static_cast<uint32_t>(n);
    rec->m_nHeight = f;
  } else {
    // A later line counts from its backslash to the next one or the end, as
    // the text drawing counts it (so no line is wrapped out of its bitmap).
    longest = std::max(longest, run);
    rec->m_nWidth = f / 2 + f * static_cast<uint32_t>(longest);
    rec->m_nHeight = f / 2 + f * static_cast<uint32_t>(lines);
  }
  rec->m_nUseCount = 1;
  return rec;
}

// The record takes the image's sizes and a texture of its pixels; null
// when GL made none.
GLResourceRecord* CBaseLayer::TextureFromImage(GLResourceRecord* rec, const tagImageRes* image) {
  rec->m_nWidth = image->m_nWidth;
  rec->m_nHeight = image->m_nHeight;
  rec->m_nTexWidth = image->m_nTexWidth;
  rec->m_nTexHeight = image->m_nTexHeight;
  GLuint name = 0;
  CreateTextureFromBitmap(&name, static_cast<int>(image->m_nTexWidth), static_cast<int>(image->m_nTexHeight),
                          static_cast<int>(image->m_nBitsPerPixel), image->m_pPixels);
  rec->m_nGLName = name;
  return name ? rec : nullptr;
}

// Fills a record that must already exist under the key and leaves its use count alone; without a
// reservation nothing is created.
GLResourceRecord* CBaseLayer::CreateTextureFromImage(const CVString& key, const tagImageRes* image) {
  if (key.IsEmpty() || !image || !image->m_pPixels) return nullptr;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return nullptr;
  auto it = m_textures.find(Key(key));
  if (it == m_textures.end()) return nullptr;
  return TextureFromImage(it->second, image);
}

GLResourceRecord* CBaseLayer::CreateTextureFromStyle(const CVString& key, tagStyleEntry* entry, const CVString* text) {
  if (key.IsEmpty() || !entry) return nullptr;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return nullptr;
  auto it = m_textures.find(Key(key));
  GLResourceRecord* rec = it != m_textures.end() ? it->second : nullptr;
  if (entry->m_nKind == 4) {
    if (!rec) return nullptr;
    auto* t = static_cast<TextStyleEntry*>(entry);
    float scale = CMapCamera::GetScreenScale();
    // The style's font size times the screen scale; the halo as the style
    // gives it.
    uint32_t size = LabelPixelSize(t->m_cFontSize);
    uint32_t halo = t->m_cHaloWidth;
    uint32_t name = 0, w = 0, h = 0, tw = 0, th = 0;
    // The record's key names the texture; the text, when given, is drawn.
    const CVString& shown = text ? *text : key;
    uint32_t id = CreateTextTexture(&name, shown.GetBuffer(), size, size, &w, &h, &tw, &th, t->m_nTextColor,
                                    t->m_nHaloColor, t->m_nBackColor, halo);
    // Both 0 and all ones count as failure, and the record then keeps its estimated sizes. The
    // scale must be positive because the sizes are divided by it.
    if (id == 0 || id == 0xFFFFFFFFu || scale <= 0) return nullptr;
    rec->m_nGLName = id;
    // The bitmap was drawn in screen pixels; dividing brings it back to the unscaled units of the
    // estimate. At scale 2 a bitmap 120 wide is recorded as 60.
    rec->m_nWidth = static_cast<uint32_t>(w / scale);
    rec->m_nHeight = static_cast<uint32_t>(h / scale);
    rec->m_nTexWidth = static_cast<uint32_t>(tw / scale);
    rec->m_nTexHeight = static_cast<uint32_t>(th / scale);
    return rec;
  }
  if (entry->m_nKind == 0 || entry->m_nKind == 5) {
    auto* image = static_cast<tagImageRes*>(entry);
    if (!m_pStyle || !m_pStyle->GetImageRes(image) || !rec) return nullptr;
    return TextureFromImage(rec, image);
  }
  return rec;
}

uint32_t CBaseLayer::RoadTexture(int which) const {
  return m_pMapControl ? m_pMapControl->GetRoadTexture(which) : 0;
}

// The lock ends with the return, so the pointer stays valid only while the caller's own use keeps
// the count above 0 and the purge away.
GLResourceRecord* CBaseLayer::GetTexture(const CVString& key) {
  if (key.IsEmpty()) return nullptr;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return nullptr;
  auto it = m_textures.find(Key(key));
  return it != m_textures.end() && it->second->m_nUseCount >= 1 ? it->second : nullptr;
}

void CBaseLayer::ReleaseTexture(const CVString& key) {
  if (key.IsEmpty()) return;
  GLLock lock(m_glMutex);
  if (!lock.ok()) return;
  auto it = m_textures.find(Key(key));
  if (it != m_textures.end() && it->second->m_nUseCount >= 1) --it->second->m_nUseCount;
}

// Needs the GL context current. Records still in use are kept, whatever their age.
void CBaseLayer::ReleaseGLBuffers() {
  if (!m_glMutex.Lock(kForever)) return;
  auto purge = [](RecordMap& map, bool texture, bool below1) {
    for (auto it = map.begin(); it != map.end();) {
      GLResourceRecord* rec = it->second;
      bool garbage = below1 ? rec->m_nUseCount < 1 : rec->m_nUseCount == 0;
      if (!garbage) {
        ++it;
        continue;
      }
      GLuint name = rec->m_nGLName;
      if (texture) {
        DeleteTexture(&name);
      } else if (name) {
        glDeleteBuffers(1, &name);
      }
      VDELETE(rec);
      // The map holds plain pointers, so the record is deleted first; erase then gives the next
      // valid position.
      it = map.erase(it);
    }
  };
  purge(m_textures, true, false);
  purge(m_retired, true, true);
  purge(m_buffers, false, false);
  m_glMutex.Unlock();
}

// For a lost context: names are zeroed, not deleted. Sizes and use counts stay, so users keep
// their records and only the GL objects have to be made again.
void CBaseLayer::ResetGLBuffers() {
  GLLock lock(m_glMutex);
  if (!lock.ok()) return;
  for (auto& e : m_textures) {
    e.second->m_nGLName = 0;
    e.second->m_arrValues.SetSize(0, -1);
  }
  for (auto& e : m_buffers) e.second->m_nGLName = 0;
  // Retired names belong to the context that is gone: a purge in a new
  // context must not delete whatever now carries them.
  for (auto& e : m_retired) e.second->m_nGLName = 0;
}

void CBaseLayer::GetRecordCounts(int* textures, int* retired, int* buffers) {
  GLLock lock(m_glMutex);
  if (textures) *textures = static_cast<int>(m_textures.size());
  if (retired) *retired = static_cast<int>(m_retired.size());
  if (buffers) *buffers = static_cast<int>(m_buffers.size());
}

}  // namespace _kestu_framework
