/*
 * Overlay edits and drawing meet here in two stages. The edit calls change m_params and m_images
 * on the caller's thread; PrepareData copies the parameters into the ready data and swaps it in,
 * and Draw works from the published copy, building a texture from the stored image when one is
 * first needed. Dropping an image only moves its texture to m_retired, because GL names must be
 * deleted where the GL context is current, which is in Draw. Locks nest in the order data control,
 * image, GL.
 */
#include "map/engine/dev/src/app/map/layers/overlay/GroundLayer.h"

#include <cmath>

#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerImage.h"

namespace _kestu_framework {

void CGroundData::SetParams(const _kestu_vi::CVArray<tagGroundDrawParam, tagGroundDrawParam&>& params,
                            const CMapStatus&) {
  // The copy lets the caller go on editing the layer's list while this one is drawn.
  m_params.Copy(params);
  auto* layer = static_cast<CGroundLayer*>(m_pLayer);
  if (!layer) return;
  _kestu_vi::CVMutexLock g(layer->m_imageLock);
  for (int i = 0; i < m_params.GetSize(); ++i) {
    auto it = layer->m_images.find(m_params[i].m_nImageIndex);
    // An overlay whose image was not stored stays in the list but gets no texture record.
    if (it == layer->m_images.end() || !it->second->m_pPixels) continue;
    const tagImageRes* image = it->second;
    const uint32_t sizes[4] = {image->m_nWidth, image->m_nHeight, image->m_nTexWidth, image->m_nTexHeight};
    layer->AddTextureRecord(CGroundLayer::ImageKey(m_params[i].m_nImageIndex), sizes);
  }
}

CGroundLayer::CGroundLayer() {
  m_imageLock.Create();
  for (auto& d : m_data) d.m_pLayer = this;
  // Index 0 is the copy Draw reads and index 1 the one PrepareData fills; no loading copy is
  // given, since the parameters are already in memory.
  m_dataControl.SetData(&m_data[0], &m_data[1], nullptr);
}

CGroundLayer::~CGroundLayer() {
  for (auto& d : m_data) d.Clear();
  m_params.RemoveAll();
  for (auto& e : m_images) VDELETE(e.second);
  m_images.clear();
}

void CGroundLayer::SetContext(void* context) {
  // A null context is ignored, so the one set earlier stays.
  if (context) m_pContext = context;
}

// The decimal index names the image's texture. SetParams, DrawGroundImage and FreeGroundImage all
// have to build the key here, or a texture would be recorded under one name and retired under
// another.
CVString CGroundLayer::ImageKey(int64_t index) {
  CVString key;
  key.Format("%ld", static_cast<long>(index));
  return key;
}

int CGroundLayer::ParseGroundImage(tagGroundDrawParam& param, CVBundle& bundle) {
  int64_t index = bundle.GetInt(CVString("imgindex"));
  auto* buffer = reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(bundle.GetHandle(CVString("imgdata"))));
  // The buffer belongs to the layer once handed over, stored or not.
  if (index == 0) {
    _kestu_vi::CVMem::Deallocate(buffer);
    return 0;
  }
  {
    _kestu_vi::CVMutexLock g(m_imageLock);
    // An index that is already stored keeps its image. To replace it, the caller frees the old one
    // first, as UpdateGroundData does.
    if (m_images.count(index)) {
      _kestu_vi::CVMem::Deallocate(buffer);
      return 0;
    }
  }
  // No image is stored under the index at this point, so the call serves to retire a texture left
  // under the same key; otherwise the new picture could be drawn with the old texture.
  FreeGroundImage(index);
  int w = bundle.GetInt(CVString("w")), h = bundle.GetInt(CVString("h"));
  if (!buffer) return 0;
  uint32_t tw = 0, th = 0;
  if (!TextureSizeFor(m_pStyle, w, h, &tw, &th)) {
    _kestu_vi::CVMem::Deallocate(buffer);
    return 0;
  }
  auto* image = VNEW(tagImageRes);
  if (!image) {
    _kestu_vi::CVMem::Deallocate(buffer);
    return 0;
  }
  UnpremultiplyRGBA(buffer, w, h);
  // When the texture size equals the image size the buffer is kept as it is. Otherwise a padded
  // copy replaces it: with no style engine, 100 x 60 goes into 128 x 64.
  if (tw == static_cast<uint32_t>(w) && th == static_cast<uint32_t>(h)) {
    image->m_pPixels = buffer;
  } else {
    image->m_pPixels = PadRGBA(buffer, w, h, tw, th);
    _kestu_vi::CVMem::Deallocate(buffer);
  }
  image->m_nWidth = static_cast<uint32_t>(w);
  image->m_nHeight = static_cast<uint32_t>(h);
  image->m_nTexWidth = tw;
  image->m_nTexHeight = th;
  image->m_nBitsPerPixel = 32;
  // Set only on success. Index 0 is refused above, so a parameter left at 0 names no stored image.
  param.m_nImageIndex = index;
  _kestu_vi::CVMutexLock g(m_imageLock);
  m_images[index] = image;
  return 1;
}

// The image lock is released before RetireTexture takes the GL mutex. This makes no GL call, so it
// can run on the caller's thread.
void CGroundLayer::FreeGroundImage(int64_t index) {
  {
    _kestu_vi::CVMutexLock g(m_imageLock);
    auto it = m_images.find(index);
    if (it != m_images.end()) {
      VDELETE(it->second);
      m_images.erase(it);
    }
  }
  RetireTexture(ImageKey(index));
}

void CGroundLayer::RetireTexture(const CVString& key) {
  _kestu_vi::CVMutexLock g(m_glMutex);
  auto it = m_textures.find(Key(key));
  if (it == m_textures.end()) return;
  GLResourceRecord* rec = it->second;
  if (rec->m_nUseCount >= 1) --rec->m_nUseCount;
  m_textures.erase(it);
  // A key retired again before a frame: the older record waits under a key
  // of its own, so the frame deletes both textures.
  std::u16string k = Key(key);
  auto older = m_retired.find(k);
  if (older != m_retired.end()) {
    // Example: key "7" holds record A when record B is retired under "7". A moves to "7", the
    // separator, "1", and B takes "7". The separator does not occur in a decimal key, so the two
    // cannot collide.
    CVString serial;
    serial.Format("%u", ++m_nRetireSerial);
    m_retired[k + u'\x1f' + Key(serial)] = older->second;
  }
  m_retired[k] = rec;
}

// Has to run with the GL context current; Draw is the caller.
void CGroundLayer::DeletePendingTextures() {
  _kestu_vi::CVMutexLock g(m_glMutex);
  for (auto& e : m_retired) {
    GLuint name = e.second->m_nGLName;
    DeleteTexture(&name);
    VDELETE(e.second);
  }
  m_retired.clear();
}

void CGroundLayer::ReadParam(tagGroundDrawParam& param, CVBundle& bundle, bool truncate) {
  ParseGroundImage(param, bundle);
  param.m_fLevel = static_cast<float>(bundle.GetInt(CVString("level")));
  param.m_dX = bundle.GetDouble(CVString("x"));
  param.m_dY = bundle.GetDouble(CVString("y"));
  // The cast cuts towards zero, 12.7 to 12 and -12.7 to -12, and needs values within the int32
  // range.
  if (truncate) {
    param.m_dX = static_cast<int32_t>(param.m_dX);
    param.m_dY = static_cast<int32_t>(param.m_dY);
  }
  param.m_dDistanceX = bundle.GetDouble(CVString("distancex"));
  param.m_dDistanceY = bundle.GetDouble(CVString("distancey"));
  param.m_nCenter = bundle.GetBool(CVString("center")) ? 1 : 0;
  param.m_nId = bundle.GetInt(CVString("id"));
}

// PrepareData copies m_params under this same mutex, so an edit falls wholly before or after a
// copy. Ids are not checked for duplicates; update and remove act on the first match.
int CGroundLayer::AddGroundData(CVBundle& bundle) {
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  tagGroundDrawParam param;
  ReadParam(param, bundle, false);
  m_params.Add(param);
  return 1;
}

int CGroundLayer::RemoveGroundData(CVBundle& bundle) {
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  int id = bundle.GetInt(CVString("id"));
  for (int i = 0; i < m_params.GetSize(); ++i) {
    if (m_params[i].m_nId != id) continue;
    m_params.RemoveAt(i);
    FreeGroundImage(id);
    return 1;
  }
  return 0;
}

int CGroundLayer::UpdateGroundData(CVBundle& bundle) {
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  int id = bundle.GetInt(CVString("id"));
  for (int i = 0; i < m_params.GetSize(); ++i) {
    if (m_params[i].m_nId != id) continue;
    // Freed before the bundle is read: when the new image index equals the id, ParseGroundImage
    // would otherwise find the index taken and drop the new buffer.
    FreeGroundImage(id);
    tagGroundDrawParam param;
    ReadParam(param, bundle, true);
    m_params[i] = param;
    return 1;
  }
  // No overlay took the buffer, but it was handed over with the call, so it is freed here.
  _kestu_vi::CVMem::Deallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(bundle.GetHandle(CVString("imgdata")))));
  return 0;
}

int CGroundLayer::GetImageSizes(int64_t index, uint32_t* sizes) {
  _kestu_vi::CVMutexLock g(m_imageLock);
  auto it = m_images.find(index);
  if (it == m_images.end() || !sizes) return 0;
  sizes[0] = it->second->m_nWidth;
  sizes[1] = it->second->m_nHeight;
  sizes[2] = it->second->m_nTexWidth;
  sizes[3] = it->second->m_nTexHeight;
  return 1;
}

int CGroundLayer::ParamCount() {
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  return m_params.GetSize();
}

int CGroundLayer::PrepareData(CMapStatus& status) {
  if (Update(status) == 0) return 0;
  SetUpdateState(0);
  // Held from the clearing to the swap, so no edit can change m_params halfway through the copy.
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  auto* ready = static_cast<CGroundData*>(m_dataControl.GetData(1));
  if (!ready) return 0;
  ready->Clear();
  m_dataControl.ClearNew();
  ready->SetParams(m_params, status);
  m_dataControl.SwapReady(m_pMapControl);
  return 1;
}

void CGroundLayer::DrawGroundImage(const tagGroundDrawParam& param, const CMapStatus& status) {
  CVString key = ImageKey(param.m_nImageIndex);
  GLResourceRecord* rec = GetTexture(key);
  if (!rec || rec->m_nGLName == 0) {
    // The lock keeps the caller's thread from deleting the image while its pixels are being
    // uploaded.
    _kestu_vi::CVMutexLock g(m_imageLock);
    auto it = m_images.find(param.m_nImageIndex);
    if (it != m_images.end()) {
      rec = CreateTextureFromImage(key, it->second);
      if (!rec) return;
    }
  }
  if (!rec || rec->m_nGLName == 0 || rec->m_nTexWidth == 0 || rec->m_nTexHeight == 0) return;
  float w = static_cast<float>(rec->m_nWidth), h = static_cast<float>(rec->m_nHeight);
  // Only the image part of a padded texture is shown: 100 x 60 in 128 x 64 gives u = 0.78125 and v
  // = 0.9375.
  float u = w / static_cast<float>(rec->m_nTexWidth), v = h / static_cast<float>(rec->m_nTexHeight);
  const float tex[] = {0, v, 0, 0, u, 0, u, v};
  // Map units per pixel: 1 at level 18, 4 at level 16.
  double unit = std::pow(2.0, 18.0 - status.m_fLevel);
  glPushMatrix();
  if (param.m_nCenter == 0) {
    // The centre is subtracted in double and only the small difference becomes a float; large map
    // coordinates would lose whole units in a float.
    float x = static_cast<float>(param.m_dX - status.m_dCenterX), y = static_cast<float>(param.m_dY - status.m_dCenterY);
    float dx = static_cast<float>(param.m_dDistanceX), dy = static_cast<float>(param.m_dDistanceY);
    const float quad[] = {x, y, 0, x, y + dy, 0, x + dx, y + dy, 0, x + dx, y, 0};
    float s = static_cast<float>(1.0 / unit);
    glScalef(s, s, s);
    DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
  } else {
    // An image 64 pixels wide with level 15 is drawn 256 wide at level 17, as k = 4. The quad
    // starts at 0,0, so the map point is its lower left corner.
    float k = static_cast<float>(std::pow(2.0, status.m_fLevel - param.m_fLevel));
    const float quad[] = {0, 0, 0, 0, k * h, 0, k * w, k * h, 0, k * w, 0, 0};
    glTranslatef(static_cast<float>((param.m_dX - status.m_dCenterX) / unit),
                 static_cast<float>((param.m_dY - status.m_dCenterY) / unit), 0);
    DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
  }
  glPopMatrix();
}

int CGroundLayer::Draw(const CMapStatus& status, int) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CGroundData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  for (int i = 0; i < data->m_params.GetSize(); ++i) DrawGroundImage(data->m_params[i], status);
  // After the overlays of the copy drawn (a refused try draws the older
  // one): retired textures go, also those that copy still names.
  m_glMutex.Lock();
  // Read under the mutex, which is released before DeletePendingTextures locks it for itself. A
  // hidden layer returns earlier, so its retired textures wait for the next frame that draws.
  bool pending = !m_retired.empty();
  m_glMutex.Unlock();
  if (pending) DeletePendingTextures();
  return flag;
}

// Only the published copies are emptied; m_params and the images stay and can be published again.
void CGroundLayer::ClearData() {
  for (auto& d : m_data) d.Clear();
}

unsigned int CreateGroundLayerInstance(const CVString& name, void** out) { return MakeLayerInstance<CGroundLayer>(name, out); }

}  // namespace _kestu_framework
