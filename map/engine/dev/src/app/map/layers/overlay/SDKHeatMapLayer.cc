/*
 * Covers the view with square tiles whose pictures come from a callback of the application.
 * PrepareData lays out the tile grid in m_pTiles and publishes a copy; Draw looks up a texture for
 * each tile by its key and calls the callback on the spot when there is none. Textures outlive the
 * tile list, so a tile that returns to view needs no new request until ClearTiles runs. The tile
 * lock guards the list, the GL mutex the textures.
 */
#include "map/engine/dev/src/app/map/layers/overlay/SDKHeatMapLayer.h"

#include <cmath>

#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerImage.h"

namespace _kestu_framework {

namespace {
// Half the side of the square world, 2 to the power 25; the tile grid starts at its negative.
constexpr int kWorld = 33554432;
}

void CSDKHeatMapLayerDataModel::CopyFrom(const CSDKHeatMapLayerDataModel& o) {
  if (this == &o) return;
  m_strKey = o.m_strKey;
  // Only the pointer is copied, so both models refer to the same pixels.
  m_pPixels = o.m_pPixels;
  m_nImageWidth = o.m_nImageWidth;
  m_nImageHeight = o.m_nImageHeight;
  m_nLevel = o.m_nLevel;
  m_nTileWidth = o.m_nTileWidth;
  m_nTileHeight = o.m_nTileHeight;
  m_nLeft = o.m_nLeft;
  m_nBottom = o.m_nBottom;
  m_nRight = o.m_nRight;
  m_nTop = o.m_nTop;
  m_nColumn = o.m_nColumn;
  m_nRow = o.m_nRow;
}

void CSDKHeatMapLayerData::Clear() {
  if (m_pTiles) {
    for (int i = 0; i < m_nCount; ++i) VDELETE(m_pTiles[i]);
    _kestu_vi::CVMem::Deallocate(m_pTiles);
  }
  m_pTiles = nullptr;
  m_nCount = 0;
}

// Takes copies of the models, so the layer can delete its own list while a frame still reads this
// one. A null or empty list leaves the data empty.
void CSDKHeatMapLayerData::SetTiles(CSDKHeatMapLayerDataModel* const* tiles, int count, const CMapStatus&) {
  Clear();
  if (!tiles || count <= 0) return;
  m_pTiles = static_cast<CSDKHeatMapLayerDataModel**>(
      _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(sizeof(void*) * count), __FILE__, __LINE__));
  if (!m_pTiles) return;
  for (int i = 0; i < count; ++i) {
    auto* m = VNEW(CSDKHeatMapLayerDataModel);
    if (!m) break;
    m->CopyFrom(*tiles[i]);
    // The count rises only after a model is made, so if memory runs out the tiles counted so far
    // are all valid.
    m_pTiles[m_nCount++] = m;
  }
}

CSDKHeatMapLayer::CSDKHeatMapLayer() {
  m_tileLock.Create(CVString("data_model_array_lock"));
  for (auto& d : m_data) d.m_pLayer = this;
  m_dataControl.SetData(&m_data[0], &m_data[1], nullptr);
  // Allocated once at its full size and reused for each view. It can be null when memory runs out,
  // so the users of the list test it.
  m_pTiles = static_cast<CSDKHeatMapLayerDataModel**>(_kestu_vi::CVMem::Allocate(
      static_cast<unsigned int>(sizeof(void*) * kHeatMapMaxTiles), __FILE__, __LINE__));
}

CSDKHeatMapLayer::~CSDKHeatMapLayer() {
  // The models are deleted while the array that lists them still exists; the array itself goes
  // next.
  ClearData();
  m_tileLock.Lock();
  _kestu_vi::CVMem::Deallocate(m_pTiles);
  m_pTiles = nullptr;
  m_tileLock.Unlock();
  for (auto& d : m_data) d.Clear();
  ClearTiles();
}

void CSDKHeatMapLayer::SetContext(void* context) {
  // The context is the tile callback itself. It is stored atomically because drawing loads it
  // without a lock; null stops the requests.
  m_pCallback.store(reinterpret_cast<VHeatMapTileFn>(context));
}

// Side of a tile in map units: 256 at level 18 and 1024 at level 16, which is 256 pixels at either
// level. Levels outside 3 to 19 have no tiles and give 0.
int CSDKHeatMapLayer::TileSize(int level) { return level >= 3 && level <= 19 ? 1 << (26 - level) : 0; }

// The caller holds the tile lock. The array stays allocated for the next list.
void CSDKHeatMapLayer::DeleteTiles() {
  if (!m_pTiles) return;
  for (int i = 0; i < m_nTileCount; ++i) VDELETE(m_pTiles[i]);
  m_nTileCount = 0;
}

void CSDKHeatMapLayer::BuildTiles(int level, const _kestu_vi::CVRect& r) {
  // Leaves before DeleteTiles, so an empty view or one outside the world keeps the previous tiles.
  // A level without tiles does empty the list.
  if (r.IsEmpty() || r.left > kWorld || r.right < -kWorld || r.bottom > kWorld || r.top < -kWorld) return;
  int64_t t = TileSize(level);
  DeleteTiles();
  if (t == 0 || !m_pTiles) return;
  int64_t left = std::max<int64_t>(r.left, -kWorld), right = std::min<int64_t>(r.right, kWorld);
  int64_t bottom = std::max<int64_t>(r.bottom, -kWorld), top = std::min<int64_t>(r.top, kWorld);
  // Moves the edge down to a grid line. Adding kWorld first makes the value non-negative, so the
  // division rounds down on both sides of zero: with t = 1024, 1500 gives 1024 and -100 gives
  // -1024.
  int64_t x0 = -kWorld + t * ((left + kWorld) / t);
  int64_t y0 = -kWorld + t * ((bottom + kWorld) / t);
  // The upper edges are exclusive, so a view ending exactly on a grid line gets no further tile.
  for (int64_t y = y0; y < top; y += t) {
    for (int64_t x = x0; x < right; x += t) {
      // The array has a fixed length; tiles beyond it are left out, starting with the top rows.
      if (m_nTileCount >= kHeatMapMaxTiles) return;
      auto* m = VNEW(CSDKHeatMapLayerDataModel);
      if (!m) return;
      m->m_nLeft = static_cast<int>(x);
      m->m_nBottom = static_cast<int>(y);
      m->m_nRight = static_cast<int>(x + t);
      m->m_nTop = static_cast<int>(y + t);
      m->m_nTileWidth = m->m_nTileHeight = static_cast<uint32_t>(t);
      m->m_nLevel = static_cast<uint32_t>(level);
      // The division is exact, since x is a multiple of t, so negative columns need no rounding:
      // -1024 / 1024 is -1.
      m->m_nColumn = static_cast<int>(x / t);
      m->m_nRow = static_cast<int>(y / t);
      m->m_strKey.Format("%d_%d_%d", m->m_nColumn, m->m_nRow, level);
      m_pTiles[m_nTileCount++] = m;
    }
  }
}

int CSDKHeatMapLayer::TileCount() {
  _kestu_vi::CVMutexLock g(m_tileLock);
  return m_nTileCount;
}

CVString CSDKHeatMapLayer::TileKey(int index) {
  _kestu_vi::CVMutexLock g(m_tileLock);
  return index >= 0 && index < m_nTileCount ? m_pTiles[index]->m_strKey : CVString();
}

// The data control's mutex is taken before the tile lock, and both are held until the tiles are
// copied.
int CSDKHeatMapLayer::PrepareData(CMapStatus& status) {
  if (Update(status) == 0) return 0;
  SetUpdateState(0);
  m_dataControl.Mutex().Lock();
  auto* ready = static_cast<CSDKHeatMapLayerData*>(m_dataControl.GetData(1));
  m_dataControl.ClearNew();
  m_tileLock.Lock();
  // Tiles exist for whole levels only, so 15.5 uses level 16; TileQuad makes up the difference in
  // scale.
  int level = static_cast<int>(std::lround(status.m_fLevel));
  BuildTiles(level, _kestu_vi::GeoQuadBound(status.m_mapRound));
  if (m_pTiles && ready) ready->SetTiles(m_pTiles, m_nTileCount, status);
  m_tileLock.Unlock();
  m_dataControl.SwapReady(m_pMapControl);
  m_dataControl.Mutex().Unlock();
  return 1;
}

// Drops the tile list and has the next cycle build it again. Textures are kept; ClearTiles removes
// those.
void CSDKHeatMapLayer::ClearData() {
  m_tileLock.Lock();
  DeleteTiles();
  m_tileLock.Unlock();
  SetUpdateState(1);
}

// Deletes GL textures, so it needs the GL context current.
void CSDKHeatMapLayer::ClearTiles() {
  m_glMutex.Lock();
  for (auto& e : m_textures) {
    GLuint name = e.second->m_nGLName;
    DeleteTexture(&name);
    VDELETE(e.second);
  }
  m_textures.clear();
  m_glMutex.Unlock();
}

// Runs inside the frame, so a slow callback delays drawing. A tile that gets no picture is asked
// for again in the next frame, because no texture is found for it then either.
GLResourceRecord* CSDKHeatMapLayer::RequestTile(const CSDKHeatMapLayerDataModel& tile) {
  VHeatMapTileFn callback = m_pCallback.load();
  if (!callback) return nullptr;
  CVBundle request, answer;
  request.SetInt(CVString("x"), tile.m_nColumn);
  request.SetInt(CVString("y"), tile.m_nRow);
  request.SetInt(CVString("zoom"), static_cast<int>(tile.m_nLevel));
  int code = kHeatMapTileRequest;
  if (!callback(&answer, this, &code, &request)) return nullptr;
  auto* pixels = reinterpret_cast<unsigned char*>(
      static_cast<uintptr_t>(answer.GetHandle(CVString("image_data"))));
  // From here on the buffer belongs to the layer, and each path reaches the Deallocate at the end.
  if (!pixels) return nullptr;
  int w = answer.GetInt(CVString("image_width")), h = answer.GetInt(CVString("image_height"));
  uint32_t tw = 0, th = 0;
  GLResourceRecord* rec = nullptr;
  if (TextureSizeFor(m_pStyle, w, h, &tw, &th)) {
    UnpremultiplyRGBA(pixels, w, h);
    tagImageRes image;
    image.m_nWidth = static_cast<uint32_t>(w);
    image.m_nHeight = static_cast<uint32_t>(h);
    image.m_nTexWidth = tw;
    image.m_nTexHeight = th;
    image.m_nBitsPerPixel = 32;
    // Copied even when no padding is needed, so the caller's buffer can be freed in the same way
    // in each case.
    image.m_pPixels = PadRGBA(pixels, w, h, tw, th);
    const uint32_t sizes[4] = {image.m_nWidth, image.m_nHeight, tw, th};
    // The record with its sizes has to exist before the texture is created under its key; if
    // creation fails, the record is released again.
    if (image.m_pPixels && AddTextureRecord(tile.m_strKey, sizes)) {
      rec = CreateTextureFromImage(tile.m_strKey, &image);
      if (!rec) ReleaseTexture(tile.m_strKey);
    }
  }
  _kestu_vi::CVMem::Deallocate(pixels);
  return rec;
}

void CSDKHeatMapLayer::TileQuad(const CSDKHeatMapLayerDataModel& tile, const CMapStatus& status, float* side,
                                float* dx, float* dy) {
  // Map units of a pixel as a float; the offsets from the centre divided in
  // double.
  const float unit = static_cast<float>(std::pow(2.0, 18.0 - status.m_fLevel));
  *side = static_cast<float>(tile.m_nTileWidth) / unit;
  *dx = static_cast<float>((tile.m_nLeft - status.m_dCenterX) / unit);
  *dy = static_cast<float>((tile.m_nBottom - status.m_dCenterY) / unit);
}

void CSDKHeatMapLayer::DrawTile(const CSDKHeatMapLayerDataModel& tile, const CMapStatus& status) {
  GLResourceRecord* rec = GetTexture(tile.m_strKey);
  if (!rec || rec->m_nGLName == 0) rec = RequestTile(tile);
  if (!rec || rec->m_nGLName == 0 || rec->m_nTexWidth == 0 || rec->m_nTexHeight == 0) return;
  float side = 0, dx = 0, dy = 0;
  // Example: at level 16.5 the tiles are of level 17 and 512 units wide; a pixel is about 2.83
  // units, so the side is about 181 pixels.
  TileQuad(tile, status, &side, &dx, &dy);
  float u = static_cast<float>(rec->m_nWidth) / static_cast<float>(rec->m_nTexWidth);
  float v = static_cast<float>(rec->m_nHeight) / static_cast<float>(rec->m_nTexHeight);
  glPushMatrix();
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  // Applied after the rotations, so the offset turns with the map around the view's centre.
  glTranslatef(dx, dy, 0);
  const float quad[] = {0, 0, 0, 0, side, 0, side, side, 0, side, 0, 0};
  const float tex[] = {0, v, 0, 0, u, 0, u, v};
  DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
  glPopMatrix();
}

int CSDKHeatMapLayer::Draw(const CMapStatus& status, int) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CSDKHeatMapLayerData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  for (int i = 0; i < data->Count(); ++i) DrawTile(*data->Tile(i), status);
  // More tile textures than a screen needs: the owner is asked to clear them.
  int sw = status.ViewWidth(), sh = status.ViewHeight();
  // Whole divisions: a view of 1080 x 1920 gives (4 x 4 + 8) x (7 + 2) = 216 textures.
  size_t budget = static_cast<size_t>((sw / 256 * 4 + 8) * (sh / 256 + 2));
  m_glMutex.Lock();
  size_t held = m_textures.size();
  m_glMutex.Unlock();
  // Sent once the GL mutex is released, and after the tiles of this frame have been drawn.
  if (held > budget && m_pMapControl) m_pMapControl->PostMapMessage(999, 0, 0);
  return flag;
}

unsigned int CreateSDKHeatMapLayerInstance(const CVString& name, void** out) { return MakeLayerInstance<CSDKHeatMapLayer>(name, out); }

}  // namespace _kestu_framework
