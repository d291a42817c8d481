/*
 * Turns the geometry of one layer into vertex and index arrays, and into draw keys that each give
 * a range of them with a colour or texture. Areas, thin lines, roofs and outlines share the flat
 * arrays, wide and textured lines share the strip arrays, and walls have their own. Every builder
 * notes the array size, appends its geometry and makes a key from the difference, so ranges stay
 * valid only while the arrays are appended to. The owner and style must be set before building.
 * Textures reserved while building belong to the keys or images until the destructor returns them.
 */
#include "map/engine/dev/src/app/map/layers/basemap/GridDrawObj.h"

#include <cmath>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"

namespace _kestu_framework {

using _kestu_vi::_VPointS3;

// Read anew for each image in BuildImages, so a changed limit affects only images built
// afterwards.
std::atomic<uint32_t> GridDrawObj::s_maxTextureSize{4096};

namespace {

// The kind asked of the style also fixes the type its entry is cast to: 1 a LineStyleEntry, 2 an
// AreaStyleEntry, 3 a BuildingStyleEntry, 5 a tagImageRes. Nothing checks the cast, so kind and
// type must change together.
constexpr int kStyleLine = 1;
constexpr int kStyleArea = 2;
constexpr int kStyleBuilding = 3;
constexpr int kStyleLineImage = 5;

// Views the points in place without a copy, so the result lives only as long as the source array.
// The assertion covers the size alone; the order of the fields must match too.
const _VPointS3* AsShort(const _VPoint3U16* p) {
  static_assert(sizeof(_VPoint3U16) == sizeof(_VPointS3));
  return reinterpret_cast<const _VPointS3*>(p);
}

// 300 gives 512, 256 stays 256 and 0 gives 1. The bound at 0x80000000 stops the shift before it
// turns p into 0, which would loop forever for larger values.
uint32_t PowerOfTwoAtLeast(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

bool IsPowerOfTwo(uint32_t v) { return v && !(v & (v - 1)); }

// Calls f(set, style entry) for each set of the layer with objects and an
// entry of `kind`.
template <class F>
void ForEachStyledSet(IVStyleInterface* style, CKVDBGeoLayer* layer, int level, int kind, int file, F f) {
  if (!style || !layer) return;
  CKVDBGeoObjSet** sets = nullptr;
  int n = layer->GetData(&sets);
  for (int i = 0; i < n && sets; ++i) {
    CKVDBGeoObjSet* set = sets[i];
    if (!set || set->GetData()->GetSize() == 0) continue;
    tagStyleEntry* entry = style->GetStyle(set->GetStyle(), static_cast<uint32_t>(level), kind,
                                           static_cast<uint32_t>(file));
    // A set without an entry of this kind is simply not drawn in that form. Callers may ask for
    // the same set again with another kind.
    if (!entry) continue;
    f(set, entry);
  }
}

// The cast to T is unchecked, so the caller has to pick the T that fits the layer's type, as the
// switch in AddEntity does by choosing the builder.
template <class T, class F>
void ForEachObject(CKVDBGeoObjSet* set, F f) {
  _kestu_vi::CVArray<CKVDBGeoObj*>* objects = set->GetData();
  for (int i = 0; i < objects->GetSize(); ++i) {
    if ((*objects)[i]) f(static_cast<T*>((*objects)[i]));
  }
}

// Makes a key with a colour and no texture name, so the destructor has nothing to release for it.
void AppendKey(_kestu_vi::CVArray<tagDrawKey>& keys, uint32_t color, uint32_t first, uint32_t count) {
  tagDrawKey key;
  ColorToFloats(color, key.m_fColor);
  key.m_nFirst = first;
  key.m_nCount = count;
  keys.Add(key);
}

// A scale of 1, 0 or less leaves the height as it is. Otherwise the product is cut toward zero:
// height 15 at scale 1.5 gives 22.
int16_t ScaledHeight(int16_t z, float scale) {
  if (scale > 0 && scale != 1.0f) return static_cast<int16_t>(static_cast<int>(z * scale));
  return z;
}

// True only if both ends lie on the same side of the 0 to 1024 unit square. An edge from (0, 10)
// to (0, 500) counts, one from (0, 10) to (300, 0) does not.
bool BorderEdge(const _VPointS3& a, const _VPointS3& b) {
  if (a.x == b.x && (a.x == 0 || a.x == 1024)) return true;
  return a.y == b.y && (a.y == 0 || a.y == 1024);
}

template <class T>
void Release(_kestu_vi::CVArray<tagDrawKey>& keys, CBaseLayer* owner) {
  for (int i = 0; i < keys.GetSize(); ++i) {
    // BuildWide keeps one reservation for each textured key, so a texture named by several keys is
    // released once for each.
    if (!keys[i].m_strTexture.IsEmpty()) owner->ReleaseTexture(keys[i].m_strTexture);
  }
}

}  // namespace

// The lowest byte becomes the first component: 0x80FF0000 gives 0, 0, 1 and about 0.5.
void ColorToFloats(uint32_t color, float out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((color >> (8 * i)) & 0xFF) / 255.0f;
}

// Uploads an image's pixels the first time its texture is wanted. A record that already has a GL
// name is returned at once, and a missing record ends the call without touching the pixels.
GLResourceRecord* GridImageTexture(CBaseLayer* layer, tagGridImage* image) {
  if (!layer || !image) return nullptr;
  GLResourceRecord* rec = layer->GetTexture(image->m_strKey);
  if (!rec || rec->m_nGLName) return rec;
  // There are no pixels if their allocation failed in BuildImages.
  if (!image->m_pPixels) return nullptr;
  tagImageRes res;
  res.m_nWidth = image->m_nWidth;
  res.m_nHeight = image->m_nHeight;
  res.m_nTexWidth = image->m_nTexWidth;
  res.m_nTexHeight = image->m_nTexHeight;
  res.m_nBitsPerPixel = image->m_nBitsPerPixel;
  res.m_pPixels = image->m_pPixels;
  rec = layer->CreateTextureFromImage(image->m_strKey, &res);
  res.m_pPixels = nullptr;  // the image's own buffer, freed below
  // On failure the pixels are kept, so a later call can try the upload again. They are freed only
  // once the texture exists.
  if (!rec || !rec->m_nGLName) return nullptr;
  image->FreePixels();
  return rec;
}

// Clearing the pointer keeps the destructor from freeing the same buffer again after an upload.
void tagGridImage::FreePixels() {
  _kestu_vi::CVMem::Deallocate(m_pPixels);
  m_pPixels = nullptr;
}

GridDrawObj::GridDrawObj() {
  for (auto* a : {&m_arrFlatIndices, &m_arrStripIndices}) a->SetSize(0, 1024);
  m_arrFlatVertices.SetSize(0, 1024);
  m_arrWallVertices.SetSize(0, 1024);
  m_arrWallColors.SetSize(0, 1024);
  m_arrStripVertices.SetSize(0, 1024);
  m_arrStripTexCoords.SetSize(0, 1024);
  for (auto* k : {&m_arrAreaKeys, &m_arrLineKeys, &m_arrWideLineKeys, &m_arrCasingKeys, &m_arrLineImageKeys}) {
    k->SetSize(0, 20);
  }
}

// Gives back what the builders took: one texture release for each image, one for each textured
// key, and the named buffers. m_arrLineKeys is left out because BuildThin never puts a texture in
// its keys. Without an owner only the images' memory is freed.
GridDrawObj::~GridDrawObj() {
  for (int i = 0; i < m_arrImages.GetSize(); ++i) {
    tagGridImage* image = m_arrImages[i];
    if (!image) continue;
    if (m_pOwner) m_pOwner->ReleaseTexture(image->m_strKey);
    image->FreePixels();
    delete image;
  }
  m_arrImages.RemoveAll();
  if (m_pOwner) {
    for (auto* k : {&m_arrBuildingKeys, &m_arrAreaKeys, &m_arrWideLineKeys, &m_arrCasingKeys, &m_arrLineImageKeys}) {
      Release<tagDrawKey>(*k, m_pOwner);
    }
    for (CVString* key : {&m_strStripKey, &m_strTexCoordKey, &m_strFlatKey}) {
      if (!key->IsEmpty()) m_pOwner->ReleaseGLBuffer(*key);
      key->Empty();
    }
  }
}

// Names the three buffers from the unit's identity and the layer index; they differ only in their
// suffix. With stamp 17, view level 17, data level 16, layer 2, kind 1 and bounds 0, 1024, 2048,
// 1024 (left, right, top, bottom) the strip name is 17_17_16_2_1_0_1024_2048_1024_F3.
void GridDrawObj::MakeKey(const CKVDBID& id, int layerIndex) {
  const char* formats[3] = {"%d_%d_%d_%d_%d_%d_%d_%d_%d_F3", "%d_%d_%d_%d_%d_%d_%d_%d_%d_Tex",
                            "%d_%d_%d_%d_%d_%d_%d_%d_%d_S3"};
  CVString* keys[3] = {&m_strStripKey, &m_strTexCoordKey, &m_strFlatKey};
  // The two strings are appended only as a pair; if one is empty, neither is used.
  const bool names = !id.m_strAux3.IsEmpty() && !id.m_strAux4.IsEmpty();
  for (int i = 0; i < 3; ++i) {
    keys[i]->Format(formats[i], static_cast<int>(static_cast<int8_t>(id.m_cAux)), static_cast<int>(id.m_cViewLevel),
                    static_cast<int>(id.m_cDataLevel), layerIndex, static_cast<int>(id.m_nDataKind),
                    id.m_rcBound.left, id.m_rcBound.right, id.m_rcBound.top, id.m_rcBound.bottom);
    if (names) {
      *keys[i] += id.m_strAux3;
      *keys[i] += id.m_strAux4;
    }
  }
}

void GridDrawObj::BuildImages(const CKVDBID& id, CKVDBGeoLayer* layer, int /*level*/) {
  if (!layer) return;
  CVString key;
  // Units of this kind are told apart by column, row and an extra string, the others by their
  // bounds.
  if (id.m_nDataKind == 0x10001) {
    key.Format("%d_%d_%d_%d_", static_cast<int>(id.m_cDataLevel), static_cast<int>(id.m_nDataKind), id.m_nCol,
               id.m_nRow);
    key += id.m_strAux1;
  } else {
    key.Format("%d_%d_%d_%d_%d_%d", static_cast<int>(id.m_cDataLevel), static_cast<int>(id.m_nDataKind),
               id.m_rcBound.left, id.m_rcBound.right, id.m_rcBound.top, id.m_rcBound.bottom);
  }
  CKVDBGeoObjSet** sets = nullptr;
  int n = layer->GetData(&sets);
  for (int i = 0; i < n && sets; ++i) {
    if (!sets[i]) continue;
    ForEachObject<CKVDBGeoImage>(sets[i], [&](CKVDBGeoImage* object) {
      uint32_t width = 0, height = 0, bpp = 0;
      const unsigned char* pixels = object->GetImageData(&width, &height, &bpp);
      // The return leaves only the lambda, so the layer's remaining images are still built.
      if (!pixels || width == 0 || height == 0) return;
      const uint32_t limit = s_maxTextureSize.load();
      const uint32_t texWidth = PowerOfTwoAtLeast(width);
      const uint32_t texHeight = PowerOfTwoAtLeast(height);
      // Sizes in 64 bits; an image no texture can hold is left out.
      if (texWidth > limit || texHeight > limit || bpp == 0 || bpp % 8 != 0 || bpp > 32) return;
      const uint64_t bytesPerPixel = bpp / 8;
      // A 300 x 200 image with 32 bits per pixel takes 512 x 256 x 4 = 524288 bytes. In 32 bits,
      // 65536 x 65536 x 4 would wrap to 0 and pass the check below.
      const uint64_t bytes = uint64_t{texWidth} * texHeight * bytesPerPixel;
      if (bytes > 0x7FFFFFFFu) return;
      auto* image = new tagGridImage;
      image->m_nWidth = width;
      image->m_nHeight = height;
      image->m_nTexWidth = texWidth;
      image->m_nTexHeight = texHeight;
      image->m_nBitsPerPixel = bpp;
      image->m_nX = static_cast<int16_t>(object->m_nValue1);
      image->m_nY = static_cast<int16_t>(object->m_nValue2);
      image->m_strKey = key;
      image->m_pPixels = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
      // If the allocation failed, the image is still filed without pixels, and GridImageTexture
      // answers null for it unless its texture already exists.
      if (image->m_pPixels) {
        // When both sides are powers of two the source and texture rows are equally long, so one
        // copy does. Otherwise each row goes to its own offset: 300 pixels of 4 bytes are 1200
        // bytes, placed 2048 bytes apart.
        if (IsPowerOfTwo(width) && IsPowerOfTwo(height)) {
          std::memcpy(image->m_pPixels, pixels, static_cast<size_t>(bytes));
        } else {
          // The padding is zeroed: it shows at the image's edges when the
          // texture is filtered.
          std::memset(image->m_pPixels, 0, static_cast<size_t>(bytes));
          const size_t row = static_cast<size_t>(width * bytesPerPixel);
          const size_t texRow = static_cast<size_t>(texWidth * bytesPerPixel);
          for (uint32_t r = 0; r < height; ++r) std::memcpy(image->m_pPixels + r * texRow, pixels + r * row, row);
        }
      }
      const uint32_t sizes[4] = {width, height, texWidth, texHeight};
      // Each record added here is matched by the ReleaseTexture call for the image in the
      // destructor.
      if (m_pOwner) m_pOwner->AddTextureRecord(key, sizes);
      m_arrImages.Add(image);
    });
  }
}

void GridDrawObj::BuildAreas(const CKVDBID& /*id*/, CKVDBGeoLayer* layer, int level, int file) {
  ForEachStyledSet(m_pStyle, layer, level, kStyleArea, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<AreaStyleEntry*>(entry);
    // All polygons of a set go into one run of indices, so the whole set needs a single key.
    const int first = m_arrFlatIndices.GetSize();
    ForEachObject<CKVDBGeoBRegion2D>(set, [&](CKVDBGeoBRegion2D* area) {
      TriangulatePolygon(m_arrFlatVertices, m_arrFlatIndices, AsShort(area->GetPoints()), area->GetPointCount(), 0,
                         1.0f);
    });
    const int count = m_arrFlatIndices.GetSize() - first;
    if (count > 0) AppendKey(m_arrAreaKeys, style->m_nFillColor, first, count);
  });
}

void GridDrawObj::BuildLines(const CKVDBID&, CKVDBGeoLayer* layer, int level, int file) {
  BuildThin(layer, level, file, false);
}

void GridDrawObj::Build3DLines(const CKVDBID&, CKVDBGeoLayer* layer, int level, int file) {
  BuildThin(layer, level, file, true);
}

// Builds line segments for sets whose m_b[1] is exactly 1. BuildWide takes the values above 1, so
// AddEntity can call both on a layer without drawing a set twice.
void GridDrawObj::BuildThin(CKVDBGeoLayer* layer, int level, int file, bool threeD) {
  ForEachStyledSet(m_pStyle, layer, level, kStyleLine, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<LineStyleEntry*>(entry);
    if (style->m_b[1] != 1) return;
    const int first = m_arrFlatIndices.GetSize();
    auto add = [&](const _VPointS3* points, int n) {
      if (!points) return;
      // The indices count from the start of the shared vertex array, so each line needs its base.
      // Four points at base 10 give 10, 11, 11, 12, 12, 13.
      const int v = m_arrFlatVertices.GetSize();
      m_arrFlatVertices.Append(points, n);
      for (int k = 0; k + 1 < n; ++k) {
        m_arrFlatIndices.Add(static_cast<unsigned short>(v + k));
        m_arrFlatIndices.Add(static_cast<unsigned short>(v + k + 1));
      }
    };
    if (threeD) {
      ForEachObject<CKVDBGeoBArc3D>(set, [&](CKVDBGeoBArc3D* a) { add(AsShort(a->GetPoints()), a->GetPointCount()); });
    } else {
      ForEachObject<CKVDBGeoBArc>(set, [&](CKVDBGeoBArc* a) { add(AsShort(a->GetPoints()), a->GetPointCount()); });
    }
    const int count = m_arrFlatIndices.GetSize() - first;
    if (count <= 0) return;
    tagDrawKey key;
    ColorToFloats(style->m_nColor, key.m_fColor);
    key.m_fWidth = static_cast<float>(style->m_b[1]);
    key.m_nFirst = static_cast<uint32_t>(first);
    key.m_nCount = static_cast<uint32_t>(count);
    m_arrLineKeys.Add(key);
  });
}

void GridDrawObj::BuildWideLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int, int file, bool stripForm) {
  BuildWide(id, layer, level, file, stripForm, false);
}

void GridDrawObj::BuildWide3DLines(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int, int file,
                                   bool stripForm) {
  BuildWide(id, layer, level, file, stripForm, true);
}

void GridDrawObj::BuildWide(const CKVDBID& id, CKVDBGeoLayer* layer, int level, int file, bool stripForm,
                            bool threeD) {
  // Converts style widths to unit coordinates, halving them for each level the display is above
  // the data. Data of level 16 shown at 17 gives s = 0.5, so a width of 8 becomes a half width of
  // 2.
  const float s = static_cast<float>(std::pow(2.0, static_cast<double>(id.m_cDataLevel) - level));
  ForEachStyledSet(m_pStyle, layer, level, kStyleLine, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<LineStyleEntry*>(entry);
    if (style->m_b[1] <= 1) return;
    auto each = [&](auto f) {
      if (threeD) {
        ForEachObject<CKVDBGeoBArc3D>(set, [&](CKVDBGeoBArc3D* a) { f(AsShort(a->GetPoints()), a->GetPointCount()); });
      } else {
        ForEachObject<CKVDBGeoBArc>(set, [&](CKVDBGeoBArc* a) { f(AsShort(a->GetPoints()), a->GetPointCount()); });
      }
    };
    // Images repeated along the line.
    auto* imageEntry = static_cast<tagImageRes*>(m_pStyle->GetStyle(set->GetStyle(), static_cast<uint32_t>(level),
                                                                    kStyleLineImage, static_cast<uint32_t>(file)));
    // The repeated images come in addition to the line itself, which is built below whether or not
    // there is an image entry.
    if (imageEntry && m_pOwner) {
      GLResourceRecord* rec = m_pOwner->ReserveTexture(imageEntry->m_strName, imageEntry, nullptr);
      if (rec) {
        const int first = StripCount(stripForm);
        const float w = static_cast<float>(rec->m_nWidth), h = static_cast<float>(rec->m_nHeight);
        // The strip is as wide as the texture and repeats once per texture height: a 16 x 32
        // texture at s = 0.5 gives a half width of 4 and a repeat of 16 units.
        each([&](const _VPointS3* p, int n) { AddTexturedLineStrip(s * h, s * w * 0.5f, p, n, stripForm); });
        const int count = StripCount(stripForm) - first;
        if (count <= 0) {
          // No key was made to hold the reservation, so it is given back here.
          m_pOwner->ReleaseTexture(imageEntry->m_strName);
        } else {
          tagDrawKey key;
          ColorToFloats(imageEntry->m_nValue, key.m_fColor);
          key.m_nStyleID = set->GetStyle();
          key.m_nLevel = static_cast<uint32_t>(level);
          key.m_nFileIndex = static_cast<uint32_t>(file);
          key.m_strTexture = imageEntry->m_strName;
          key.m_nFirst = static_cast<uint32_t>(first);
          key.m_nCount = static_cast<uint32_t>(count);
          m_arrLineImageKeys.Add(key);
        }
      }
    }
    // Taken afresh, because the image strip above may have added to the same arrays.
    const int first = StripCount(stripForm);
    // With bit 0 clear the line is a single strip, either textured or, with bit 0x10 set, in plain
    // colour. With bit 0 set the line has a casing and takes its width from m_b[2].
    if (!(style->m_b[0] & 1)) {
      const float h = s * style->m_b[1] * 0.5f;
      if (!(style->m_b[0] & 0x10)) {
        if (!m_pOwner) return;
        tagImageRes request;
        request.m_nKind = 0;
        request.m_strName = style->m_strTexture;
        GLResourceRecord* rec = m_pOwner->ReserveTexture(style->m_strTexture, &request, nullptr);
        ReleaseImageRes(&request);
        if (!rec) return;
        const float repeat = s * static_cast<float>(rec->m_nHeight);
        each([&](const _VPointS3* p, int n) { AddTexturedLineStrip(repeat, h, p, n, stripForm); });
        const int count = StripCount(stripForm) - first;
        if (count <= 0) {
          m_pOwner->ReleaseTexture(style->m_strTexture);
          return;
        }
        tagDrawKey key;
        key.m_strTexture = style->m_strTexture;
        key.m_nFirst = static_cast<uint32_t>(first);
        key.m_nCount = static_cast<uint32_t>(count);
        m_arrWideLineKeys.Add(key);
      } else {
        // 3D lines never get caps.
        const bool caps = !threeD && style->m_b[3] == 0;
        each([&](const _VPointS3* p, int n) { AddWideLineStrip(h, p, n, caps, stripForm); });
        const int count = StripCount(stripForm) - first;
        if (count > 0) AppendKey(m_arrWideLineKeys, style->m_nColor, first, count);
      }
      return;
    }
    const bool caps = !threeD && (style->m_b[3] == 0 || style->m_b[4] == 0);
    const float h = s * style->m_b[2] * 0.5f;
    each([&](const _VPointS3* p, int n) { AddWideLineStrip(h, p, n, caps, stripForm); });
    const int count = StripCount(stripForm) - first;
    if (count <= 0) return;
    // Both keys cover the same range, so line and casing are one piece of geometry with two
    // colours. Caps are therefore built if either of the two style bytes asks for them.
    AppendKey(m_arrWideLineKeys, style->m_nColor, first, count);
    AppendKey(m_arrCasingKeys, style->m_nColor2, first, count);
  });
}

// Keeps the two arrays in step: vertex i has its texture coordinates at 2i and 2i + 1.
void GridDrawObj::PushStrip(float x, float y, float z, float s, float t) {
  m_arrStripVertices.Add({x, y, z});
  m_arrStripTexCoords.Add(s);
  m_arrStripTexCoords.Add(t);
}

// Six indices joining the pair at the end of the strip vertices to the pair
// before it.
void GridDrawObj::JoinPair(bool stripForm) {
  // In strip form the order of the vertices alone defines the triangles.
  if (stripForm) return;
  // c is the first vertex of the newest pair; for c = 2 the indices are 1, 0, 2, 1, 2, 3. The call
  // must directly follow a pair, and is left out after a line's first pair, which would otherwise
  // be tied to the previous line.
  const int c = m_arrStripVertices.GetSize() - 2;
  if (c < 2) return;
  const int idx[6] = {c - 1, c - 2, c, c - 1, c, c + 1};
  for (int i : idx) m_arrStripIndices.Add(static_cast<unsigned short>(i));
}

// Lays a band of half width h along the line, one pair of vertices at a time, with s running from
// 0 to 1 across it. t is 0.5 along the body and 1 at the outer edge of a cap, which reaches h
// beyond the end.
void GridDrawObj::AddWideLineStrip(float h, const _VPointS3* p, int n, bool caps, bool stripForm) {
  if (!p || n < 2) return;
  // An end on the unit's border is where the unit cut the line: it goes on
  // in the neighbouring unit, so it ends butt there (two caps overlapping at
  // the border would show as a bump).
  auto onBorder = [](const _VPointS3& q) { return q.x == 0 || q.x == 1024 || q.y == 0 || q.y == 1024; };
  const bool startCap = caps && !onBorder(p[0]);
  const bool endCap = caps && !onBorder(p[n - 1]);
  const double kTwoPi = static_cast<double>(6.2831855f);
  auto length = [](float dx, float dy) { return std::sqrt(dx * dx + dy * dy); };
  auto pair = [&](float x, float y, float z, float ox, float oy, float t) {
    PushStrip(x - ox, y - oy, z, 0, t);
    PushStrip(x + ox, y + oy, z, 1, t);
  };
  float dx0 = static_cast<float>(p[1].x - p[0].x), dy0 = static_cast<float>(p[1].y - p[0].y);
  float l0 = length(dx0, dy0);
  // Two equal points would otherwise divide by zero.
  if (l0 < 1e-5f) l0 = 1e-5f;
  float d0x = dx0 / l0, d0y = dy0 / l0;
  // The normal is the direction turned by a quarter. From (100, 100) toward (200, 100) with h = 2
  // it is (0, 2), so the first pair is (100, 98) and (100, 102).
  float n0x = -d0y * h, n0y = d0x * h;
  const float x0 = p[0].x, y0 = p[0].y, z0 = p[0].z;
  if (!startCap) {
    // In strip form the first vertex is doubled here and the last one at the end. The triangles
    // between two lines in the same array then have no area and do not show.
    if (stripForm) PushStrip(x0 - n0x, y0 - n0y, z0, 0, 0.5f);
    pair(x0, y0, z0, n0x, n0y, 0.5f);
  } else {
    const float cx = x0 - d0x * h, cy = y0 - d0y * h;
    if (stripForm) PushStrip(cx - n0x, cy - n0y, z0, 0, 1.0f);
    const int b = m_arrStripVertices.GetSize();
    pair(cx, cy, z0, n0x, n0y, 1.0f);
    pair(x0, y0, z0, n0x, n0y, 0.5f);
    if (!stripForm) {
      // The same pattern as JoinPair, written from the cap's base b.
      const int idx[6] = {b + 1, b, b + 2, b + 1, b + 2, b + 3};
      for (int i : idx) m_arrStripIndices.Add(static_cast<unsigned short>(i));
    }
  }
  float lprev = l0;
  float nx = n0x, ny = n0y, dx = d0x, dy = d0y;
  for (int i = 1; i + 1 < n; ++i) {
    const float px = p[i].x, py = p[i].y, pz = p[i].z;
    const float qx = static_cast<float>(p[i - 1].x) - px, qy = static_cast<float>(p[i - 1].y) - py;
    const float rx = static_cast<float>(p[i + 1].x) - px, ry = static_cast<float>(p[i + 1].y) - py;
    const float lnext = length(rx, ry);
    // acos covers only half a circle, so a negative y is mirrored to reach 0 to 2 pi. Both angles
    // are of directions leading away from the point, to the previous and to the next one.
    double a0 = std::acos(static_cast<double>(qx / lprev));
    if (qy < 0) a0 = kTwoPi - a0;
    double a1 = std::acos(static_cast<double>(rx / lnext));
    if (ry < 0) a1 = kTwoPi - a1;
    const float diff = static_cast<float>(a1 - a0);
    // Bends up to a right angle get one shared pair, whose offset is then at most about 1.41 h;
    // sharper ones would grow long spikes. A repeated next point makes the angle NaN, which fails
    // every comparison and leads to the other branch, where lengths are clamped.
    const bool mitre = (diff >= 1.5707964f && diff <= 4.712389f) || (diff >= -4.712389f && diff <= -1.5707964f);
    if (mitre) {
      const double bis = (a0 + a1) * 0.5;
      // The sign of m keeps the sides in order. On a straight run toward +x, a0 is pi and a1 is 0,
      // so m is -h and the first vertex lies at y - h, as it does in pair.
      const float m = static_cast<float>(h / std::cos(M_PI / 2 - diff * 0.5));
      const float ox = static_cast<float>(m * std::cos(bis)), oy = static_cast<float>(m * std::sin(bis));
      PushStrip(px + ox, py + oy, pz, 0, 0.5f);
      PushStrip(px - ox, py - oy, pz, 1, 0.5f);
      JoinPair(stripForm);
      lprev = lnext;
    } else {
      // Incoming normal, then the outgoing one.
      float lin = lprev < 1e-5f ? 1e-5f : lprev;
      float inx = -qx / lin, iny = -qy / lin;  // direction q -> p
      // A sharp bend gets two pairs at the same point, one for each segment, and joining them
      // fills the gap on the outer side.
      pair(px, py, pz, -iny * h, inx * h, 0.5f);
      JoinPair(stripForm);
      lprev = lnext < 1e-5f ? 1e-5f : lnext;
      pair(px, py, pz, -(ry / lprev) * h, (rx / lprev) * h, 0.5f);
      JoinPair(stripForm);
    }
    const float ln = lnext < 1e-5f ? 1e-5f : lnext;
    dx = rx / ln;
    dy = ry / ln;
    nx = -dy * h;
    ny = dx * h;
  }
  const float ex = p[n - 1].x, ey = p[n - 1].y, ez = p[n - 1].z;
  // With two points the loop did not run, and the direction of the only segment still holds.
  if (n >= 3) {
    const float lx = static_cast<float>(p[n - 1].x - p[n - 2].x), ly = static_cast<float>(p[n - 1].y - p[n - 2].y);
    float l = lprev < 1e-5f ? 1e-5f : lprev;
    dx = lx / l;
    dy = ly / l;
    nx = -dy * h;
    ny = dx * h;
  }
  pair(ex, ey, ez, nx, ny, 0.5f);
  JoinPair(stripForm);
  if (!endCap) {
    // Doubles the last vertex, the counterpart of the doubled first one.
    if (stripForm) PushStrip(ex + nx, ey + ny, ez, 0, 0.5f);
    return;
  }
  const float cx = ex + dx * h, cy = ey + dy * h;
  pair(cx, cy, ez, nx, ny, 1.0f);
  JoinPair(stripForm);
  if (stripForm) PushStrip(cx + nx, cy + ny, ez, 0, 1.0f);
}

// Lays a band whose t counts texture repeats along the line. Corners are not mitred: each inner
// point gets one pair for the segment before it and one for the segment after.
void GridDrawObj::AddTexturedLineStrip(float repeat, float h, const _VPointS3* p, int n, bool stripForm) {
  if (!p || n < 2) return;
  // Scratch of the calling thread (one per output form), reused by each call.
  thread_local _kestu_vi::CVMemBuffer scratch[2];
  auto* lengths = static_cast<int*>(scratch[stripForm ? 1 : 0].Allocate(static_cast<unsigned>(n) * sizeof(int)));
  // Nothing has been added yet, so the caller sees an empty range and releases its texture.
  if (!lengths) return;
  float total = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const float dx = static_cast<float>(p[i + 1].x - p[i].x), dy = static_cast<float>(p[i + 1].y - p[i].y);
    const float l = std::sqrt(dx * dx + dy * dy);
    lengths[i] = static_cast<int>(l);
    total += l;
  }
  const float reps = total / repeat;
  const float whole = std::trunc(reps);
  // A last piece shorter than half a repeat is dropped by capping t. With a repeat of 32, a length
  // of 74 gives 2.31 and is capped at 2, while 90 gives 2.81 and stays.
  const float tmax = reps - whole < 0.5f ? whole : reps;
  auto normal = [&](int seg, float* ox, float* oy) {
    const float dx = static_cast<float>(p[seg + 1].x - p[seg].x), dy = static_cast<float>(p[seg + 1].y - p[seg].y);
    float l = static_cast<float>(lengths[seg]);
    if (l < 1e-5f) l = 1e-5f;
    *ox = -dy / l * h;
    *oy = dx / l * h;
  };
  auto pair = [&](int i, float ox, float oy, float t) {
    PushStrip(p[i].x - ox, p[i].y - oy, p[i].z, 0, t);
    PushStrip(p[i].x + ox, p[i].y + oy, p[i].z, 1, t);
  };
  float ox, oy;
  normal(0, &ox, &oy);
  if (stripForm) PushStrip(p[0].x - ox, p[0].y - oy, p[0].z, 0, 0);
  pair(0, ox, oy, 0);
  float acc = 0;
  auto raised = [&](int seg) {
    float l = static_cast<float>(lengths[seg]);
    return l < 1e-5f ? 1e-5f : l;
  };
  for (int i = 1; i + 1 < n; ++i) {
    acc += raised(i - 1);
    const float t = std::fmin(acc / repeat, tmax);
    // Both pairs use the same t, so the texture does not advance across the corner.
    normal(i - 1, &ox, &oy);
    pair(i, ox, oy, t);
    JoinPair(stripForm);
    normal(i, &ox, &oy);
    pair(i, ox, oy, t);
    JoinPair(stripForm);
  }
  normal(n - 2, &ox, &oy);
  const float t = std::fmin((acc + raised(n - 2)) / repeat, tmax);
  pair(n - 1, ox, oy, t);
  JoinPair(stripForm);
  PushStrip(p[n - 1].x + ox, p[n - 1].y + oy, p[n - 1].z, 0, t);
}

void GridDrawObj::BuildBuildings(CKVDBGeoLayer* layer, int level, int file) {
  // Buildings are built from level 18 on.
  if (level <= 17) return;
  // Walls, roofs and outlines: three runs of one key per used set.
  ForEachStyledSet(m_pStyle, layer, level, kStyleBuilding, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<BuildingStyleEntry*>(entry);
    // Wall ranges count vertices in the wall array, while the roof and outline ranges below count
    // flat indices.
    const int first = m_arrWallVertices.GetSize();
    ForEachObject<CKVDBGeoBRegion2D>(set, [&](CKVDBGeoBRegion2D* b) {
      BuildExtrudedWalls(m_arrWallVertices, m_arrWallColors, AsShort(b->GetPoints()), b->GetPointCount(),
                         style->m_nWallColor, style->m_nMinHeight, style->m_fHeightScale);
    });
    // A key is added even for an empty range, so the three runs stay equally long. With two styled
    // sets, keys 0 and 1 are walls, 2 and 3 roofs, 4 and 5 outlines.
    AppendKey(m_arrBuildingKeys, style->m_nWallColor, first, m_arrWallVertices.GetSize() - first);
  });
  ForEachStyledSet(m_pStyle, layer, level, kStyleBuilding, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<BuildingStyleEntry*>(entry);
    const int first = m_arrFlatIndices.GetSize();
    ForEachObject<CKVDBGeoBRegion2D>(set, [&](CKVDBGeoBRegion2D* b) {
      TriangulatePolygon(m_arrFlatVertices, m_arrFlatIndices, AsShort(b->GetPoints()), b->GetPointCount(),
                         style->m_nMinHeight, style->m_fHeightScale);
    });
    AppendKey(m_arrBuildingKeys, style->m_nRoofColor, first, m_arrFlatIndices.GetSize() - first);
  });
  ForEachStyledSet(m_pStyle, layer, level, kStyleBuilding, file, [&](CKVDBGeoObjSet* set, tagStyleEntry* entry) {
    auto* style = static_cast<BuildingStyleEntry*>(entry);
    const int first = m_arrFlatIndices.GetSize();
    ForEachObject<CKVDBGeoBRegion2D>(set, [&](CKVDBGeoBRegion2D* b) {
      const _VPointS3* pts = AsShort(b->GetPoints());
      const int n = b->GetPointCount();
      if (!pts || n < 1) return;
      // The first point's height decides for the whole outline and is compared as unsigned.
      if (static_cast<uint16_t>(pts[0].z) < style->m_nMinHeight) return;
      const int base = m_arrFlatVertices.GetSize();
      auto edge = [&](int from, int to) {
        // Edges along the unit's border come from cutting the building, so they get the pair 0, 0,
        // which draws no line but keeps two indices per edge. A triangle at base 20 without such
        // edges gives 20, 21, 21, 22, 22, 20.
        const bool border = BorderEdge(pts[from], pts[to]);
        m_arrFlatIndices.Add(static_cast<unsigned short>(border ? 0 : base + from));
        m_arrFlatIndices.Add(static_cast<unsigned short>(border ? 0 : base + to));
      };
      for (int k = 0; k < n; ++k) {
        if (k + 1 < n) edge(k, k + 1);
        m_arrFlatVertices.Add({pts[k].x, pts[k].y, ScaledHeight(pts[k].z, style->m_fHeightScale)});
      }
      edge(n - 1, 0);
    });
    AppendKey(m_arrBuildingKeys, style->m_nOutlineColor, first, m_arrFlatIndices.GetSize() - first);
  });
}

}  // namespace _kestu_framework
