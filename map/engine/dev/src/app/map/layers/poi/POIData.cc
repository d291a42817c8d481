/*
 * Places point labels on the screen and keeps them from overlapping, using a byte grid with one
 * cell per pixel that line labels share. PrepareLabelGrid has to size and clear this grid before a
 * build, since BuildLabels does not do it. Each label is scaled, turned into a box and tested
 * against the grid; if its cells are free they are marked, so labels placed earlier win.
 * BuildLabels therefore runs the labels of the previous build first and the new ones after them.
 * The marks that found room are owned by the CPOIData until Clear.
 */
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

// ---- grid ----

tagLabelGrid& LabelGrid() {
  // One grid serves the whole program, so builds that use it must not run at the same time: each
  // would see and clear the other's marks.
  static tagLabelGrid grid;
  return grid;
}

// Returns 1 with all cells free. On 0 the cell pointer is null and OccupyScreenBox refuses every
// box, so no label is placed. A screen of 1080 x 1920 takes 1081 x 1921 = 2076601 bytes; a call
// with the same size only clears them.
int PrepareLabelGrid(const _kestu_vi::CVRect& screen) {
  tagLabelGrid& g = LabelGrid();
  uint32_t w = static_cast<uint32_t>(screen.Width()) + 1, h = static_cast<uint32_t>(screen.Height()) + 1;
  uint64_t bytes = static_cast<uint64_t>(w) * h;
  if (!g.m_pCells || g.m_nWidth != w || g.m_nHeight != h) {
    _kestu_vi::CVMem::Deallocate(g.m_pCells);
    g.m_pCells = nullptr;
    g.m_nWidth = g.m_nHeight = 0;
    // Allocate is given an unsigned int, so a larger product would be cut to a small block that
    // the loops over the cells overrun.
    if (bytes > 0xFFFFFFFFu) return 0;
    g.m_pCells = static_cast<unsigned char*>(
        _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
    if (!g.m_pCells) return 0;
    // The size is recorded only once the cells exist, so pointer and size agree after either early
    // return as well.
    g.m_nWidth = w;
    g.m_nHeight = h;
  }
  std::memset(g.m_pCells, 0, static_cast<size_t>(bytes));
  return 1;
}

namespace {

// Cells of the box, clipped to the grid.
template <class F>
bool ForCells(const _kestu_vi::CVRect& box, F&& f) {
  tagLabelGrid& g = LabelGrid();
  if (!g.m_pCells) return false;
  int l = std::max(box.left, 0), t = std::max(box.top, 0);
  // The comparison is made in 64 bits because the box edge is signed and the grid size is not; a
  // negative edge stays negative and gives an empty range. Right and bottom are exclusive, and an
  // empty range visits no cell and returns true.
  int r = std::min<int64_t>(box.right, g.m_nWidth), b = std::min<int64_t>(box.bottom, g.m_nHeight);
  for (int y = t; y < b; ++y) {
    unsigned char* row = g.m_pCells + static_cast<size_t>(y) * g.m_nWidth;
    for (int x = l; x < r; ++x)
      if (!f(row[x])) return false;
  }
  return true;
}

bool OccupyBox(_kestu_vi::CVRect box, const CMapStatus& status) {
  const _kestu_vi::CVRect& screen = status.m_winRound;
  // The product is taken in 64 bits so that it cannot overflow. A 1080 x 1920 view (2073600) is
  // over the threshold and needs 20 free pixels around each box, a 480 x 800 view (384000) needs
  // none. BuildLabels has raised the top by then, so a tilted view counts with its smaller height.
  int widen = static_cast<int64_t>(screen.Width()) * screen.Height() > 786432 ? 20 : 0;
  return OccupyScreenBox(box, status, widen, 4);
}

// The placement in one number form: Int truncates every coordinate as it is
// computed, the float form keeps them.
template <bool Int>
bool Place(const CMapCamera* camera, float x, float y, uint32_t* side, const GLResourceRecord* icon,
           const GLResourceRecord* text, const CMapStatus& status) {
  // A label that got neither texture ends here, which is how callers drop it.
  if (!icon && !text) return false;
  auto c = [](float v) { return Int ? std::trunc(v) : v; };
  int at[2] = {static_cast<int>(x), static_cast<int>(y)};
  // Sizes are scaled by the tilt at the label's own pixel and by the screen scale; without a
  // camera only the screen scale applies.
  float s = (camera ? camera->GetOverlookScaleFromStatus(at, status.m_fOverlook) : 1.0f) * CMapCamera::GetScreenScale();
  auto occupy = [&](const float* corners, int n) {
    return OccupyLabelBoxF(corners, n, status);
  };
  float iw = icon ? icon->m_nWidth * s : 0, ih = icon ? icon->m_nHeight * s : 0;
  float tw = text ? text->m_nWidth * s : 0, th = text ? text->m_nHeight * s : 0;
  float il = c(x - iw / 2), it = c(y - ih / 2), ir = c(il + iw), ib = c(it + ih);
  // The text stands off the icon by half the icon's scaled height on every
  // side.
  float half = ih * 0.5f;
  if (!icon) {
    float l = c(x - tw / 2), t = c(y - th / 2);
    const float box[4] = {l, t, c(l + tw), c(t + th)};
    return occupy(box, 2);
  }
  const float iconBox[4] = {il, it, ir, ib};
  if (!text) return occupy(iconBox, 2);
  auto trySide = [&](uint32_t k) {
    float l = 0, t = 0;
    switch (k) {
      case kTextBelow: l = c(x - tw / 2), t = c(y + half); break;
      case kTextRight: l = c(x + half), t = c(y - th / 2); break;
      case kTextAbove: l = c(x - tw / 2), t = c(y - th - half); break;
      default: l = c(x - tw - half), t = c(y - th / 2); break;
    }
    // Icon and text are tested as one box around both, gap included. At scale 1, a 20 x 20 icon at
    // (100, 100) with a 60 x 16 text on the right gives an icon of 90 to 110 and a text of 110 to
    // 170 across, so the box is 90 to 170 by 90 to 110.
    const float box[8] = {il, it, ir, ib, l, t, c(l + tw), c(t + th)};
    return occupy(box, 4);
  };
  uint32_t want = *side;
  // The wanted side is only tried first; if it is taken, the loop below goes through all four. A
  // failed try marks nothing in the grid, so the next one starts from the same state.
  if (want <= kTextLeft && trySide(want)) return true;
  if (want == kTextOnIcon) return occupy(iconBox, 2);
  if (want > kTextAnySide) return false;
  for (uint32_t k : {kTextBelow, kTextAbove, kTextRight, kTextLeft}) {
    // The caller's side is written only when the fallback finds room, which lets AddPointLabels
    // see that the text has moved.
    if (trySide(k)) {
      *side = k;
      return true;
    }
  }
  return false;
}

}  // namespace

// Tests the box grown by widen and, if it is free, marks it grown by margin as well. With widen 20
// and margin 4, a box of 90 to 170 tests 70 to 190 and marks 66 to 194; a neighbour on the right,
// widened too, fits from 214 on. A box partly off the screen is judged by its visible part, one
// wholly outside is refused.
bool OccupyScreenBox(_kestu_vi::CVRect box, const CMapStatus& status, int widen, int margin) {
  if (!LabelGrid().m_pCells) return false;
  const _kestu_vi::CVRect& screen = status.m_winRound;
  if (widen) box.InflateRect(widen, widen);
  _kestu_vi::CVRect hit;
  if (!hit.IntersectRect(&box, &screen)) return false;
  if (!ForCells(hit, [](unsigned char c) { return c == 0; })) return false;
  hit.InflateRect(margin, margin);
  _kestu_vi::CVRect mark;
  if (!mark.IntersectRect(&hit, &screen)) return true;
  // The callback returns true so that ForCells goes on to the last cell; false would end the
  // marking early.
  ForCells(mark, [](unsigned char& c) {
    c = 1;
    return true;
  });
  return true;
}

// Takes count (x, y) pairs in any order and occupies the upright box around them, so two opposite
// corners are enough for a rectangle.
bool OccupyLabelBox(const int* corners, int count, const CMapStatus& status) {
  if (!corners || count < 2) return false;
  _kestu_vi::CVRect box(corners[0], corners[1], corners[0], corners[1]);
  for (int i = 1; i < count; ++i) {
    box.left = std::min(box.left, corners[2 * i]);
    box.right = std::max(box.right, corners[2 * i]);
    box.top = std::min(box.top, corners[2 * i + 1]);
    box.bottom = std::max(box.bottom, corners[2 * i + 1]);
  }
  return OccupyBox(box, status);
}

bool OccupyLabelBoxF(const float* corners, int count, const CMapStatus& status) {
  if (!corners || count < 2) return false;
  float l = corners[0], r = corners[0], t = corners[1], b = corners[1];
  for (int i = 1; i < count; ++i) {
    l = std::min(l, corners[2 * i]);
    r = std::max(r, corners[2 * i]);
    t = std::min(t, corners[2 * i + 1]);
    b = std::max(b, corners[2 * i + 1]);
  }
  // Edges are cut to whole pixels only here, after the extremes are found: 90.6 to 170.9 becomes
  // 90 to 170.
  return OccupyBox(_kestu_vi::CVRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r),
                                     static_cast<int>(b)),
                   status);
}

bool PlacePointLabel(const CMapCamera* camera, int x, int y, uint32_t* side, const GLResourceRecord* icon,
                     const GLResourceRecord* text, const CMapStatus& status) {
  return side && Place<true>(camera, static_cast<float>(x), static_cast<float>(y), side, icon, text, status);
}

bool PlacePointLabelF(const CMapCamera* camera, float x, float y, uint32_t* side, const GLResourceRecord* icon,
                      const GLResourceRecord* text, const CMapStatus& status) {
  return side && Place<false>(camera, x, y, side, icon, text, status);
}

GLResourceRecord StretchedShieldSize(const tagImageRes& image, const GLResourceRecord& icon,
                                     const GLResourceRecord* text) {
  const uint32_t cuts = image.m_nExtra;
  // The cuts are four signed bytes, from the lowest: left, right, top, bottom. Right and bottom
  // are measured from the icon's left and top edges, so the parts kept outside the text are l and
  // width - r. An icon 40 wide with cuts 12 and 28 around a text of 60 gives 60 + 12 + 12 = 84.
  const int l = static_cast<int8_t>(cuts & 0xFF), r = static_cast<int8_t>((cuts >> 8) & 0xFF);
  const int t = static_cast<int8_t>((cuts >> 16) & 0xFF), b = static_cast<int8_t>(cuts >> 24);
  const int w = (text ? static_cast<int>(text->m_nWidth) : 0) + l + (static_cast<int>(icon.m_nWidth) - r);
  const int h = (text ? static_cast<int>(text->m_nHeight) : 0) + t + (static_cast<int>(icon.m_nHeight) - b);
  GLResourceRecord box;
  // A negative sum would turn into a huge unsigned size, so it stops at 0.
  box.m_nWidth = static_cast<uint32_t>(std::max(w, 0));
  box.m_nHeight = static_cast<uint32_t>(std::max(h, 0));
  return box;
}

// Gives 0 for a flat view and grows with the tilt: a height of 1920 at 45 degrees gives 1920 x
// 0.2929 x 0.5, cut to 281.
int RaisedTopEdge(const CMapStatus& status) {
  float h = static_cast<float>(status.m_winRound.Height());
  return static_cast<int>(h * (1.0f - std::cos(status.m_fOverlook * 3.1415927f / 180.0f)) * 0.5f);
}

// ---- label data ----

CPOIData::CPOIData() {
  m_lines.reserve(10);
  m_points.reserve(10);
}

void CPOIData::Clear() {
  // The maps hold plain pointers, so each mark has to be deleted before clear drops the last
  // reference to it.
  for (auto& e : m_points) DeleteMark(e.second);
  m_points.clear();
  for (auto& e : m_lines) DeleteMark(e.second);
  m_lines.clear();
}

// The level is not part of the key, so a label is found again after a zoom. Point (120, -45) with
// style file 2 and text A gives 120_-45_2A.
CVString CPOIData::PointLabelKey(int x, int y, int styleFile, const CVString& text) {
  CVString key, file;
  key.Format("%d_%d_", x, y);
  file.Format("%d", styleFile);
  key += file;
  key += text;
  return key;
}

// Names the text's texture by all that is listed here, so a new font size or colour gives a new
// key. Without a text style the key is empty, like that of a mark that has no text texture.
CVString CPOIData::TextKey(uint32_t styleId, int styleFile, const tagStyleEntry* entry, const CVString& text) {
  CVString key;
  if (!entry) return key;
  auto* t = static_cast<const TextStyleEntry*>(entry);
  key.Format("%d_%d_%d_%d_%d", static_cast<int32_t>(styleId), styleFile, static_cast<int32_t>(t->m_cFontSize),
             static_cast<int32_t>(t->m_nTextColor), static_cast<int32_t>(t->m_nHaloColor));
  key += text;
  return key;
}

void CPOIData::BuildLabels(CPOIData* previous, CKVDBEntiySet* set, CMapStatus& status, int styleFile,
                           bool newLines) {
  // Written into the caller's status, so every pass tests against the raised top. The height must
  // still be the full one here: a second call with the same status would start from the shortened
  // one.
  status.m_winRound.top = RaisedTopEdge(status);
  if (!set || !set->GetData()) return;
  _kestu_vi::CVArray<CKVDBEntiy*>* entities = set->GetData();
  int n = entities->GetSize();
  if (previous) {
    for (int i = 0; i < n; ++i) AddPointLabels(previous, (*entities)[i], status, styleFile, 0);
    for (int i = 0; i < n; ++i) AddLineLabels(previous, (*entities)[i], status, styleFile, 0);
  }
  // Runs after both kept passes, because the grid serves whoever comes first; new labels get only
  // the room that is left. With newLines false, lines of the previous build may stay but none are
  // added.
  for (int i = 0; i < n; ++i) AddPointLabels(nullptr, (*entities)[i], status, styleFile, 1);
  if (newLines)
    for (int i = 0; i < n; ++i) AddLineLabels(nullptr, (*entities)[i], status, styleFile, 1);
}

void CPOIData::AddPointLabels(CPOIData* previous, CKVDBEntiy* entity, const CMapStatus& status, int styleFile,
                              int pass) {
  if (!entity || !m_pLayer || (pass == 0 && !previous)) return;
  CKVDBGeoObjSet** sets = nullptr;
  int count = entity->GetLabelLayer(3, &sets);
  int level = static_cast<int>(std::lround(status.m_fLevel));
  int cx = static_cast<int>(status.m_dCenterX), cy = static_cast<int>(status.m_dCenterY);
  for (int si = 0; si < count; ++si) {
    if (!sets || !sets[si]) continue;
    _kestu_vi::CVArray<CKVDBGeoObj*>* objects = sets[si]->GetData();
    for (int oi = 0; oi < objects->GetSize(); ++oi) {
      CKVDBGeoObj* o = (*objects)[oi];
      if (!o || o->m_nType != kVGeoPointLable) continue;
      auto* p = static_cast<CKVDBGeoMPointLable*>(o);
      float sx = 0, sy = 0;
      if (!m_pCamera || !m_pCamera->WorldToScreen(p->m_nX - cx, p->m_nY - cy, 0, &sx, &sy)) continue;
      int rx = static_cast<int>(std::lround(sx)), ry = static_cast<int>(std::lround(sy));
      // The label's point itself must be on the screen, below the raised top; a box that would
      // merely reach into view is not enough.
      if (!status.m_winRound.PtInRectXY(rx, ry)) continue;
      CVString text(p->m_wszText, LabelTextLength(p->m_wszText));
      CVString key = PointLabelKey(p->m_nX, p->m_nY, styleFile, text);
      std::u16string k(reinterpret_cast<const char16_t*>(key.GetBuffer()), static_cast<size_t>(key.GetLength()));
      tagStyleEntry* iconEntry = m_pStyle ? m_pStyle->GetStyle(p->m_nStyle, level, 0, styleFile) : nullptr;
      tagStyleEntry* textEntry = m_pStyle ? m_pStyle->GetStyle(p->m_nStyle, level, 4, styleFile) : nullptr;
      // Kept labels keep their whole-pixel place, new ones take the exact
      // one; a stretched icon is placed as the shield it is drawn as.
      auto place = [&](bool kept, GLResourceRecord* icon, GLResourceRecord* tex, uint32_t* side) {
        GLResourceRecord shield;
        // A stretched icon encloses its text, so the two go in as a single box without a separate
        // text, and the side is left unchanged.
        const bool stretched = icon && iconEntry && iconEntry->m_nKind == 0 &&
                               (static_cast<tagImageRes*>(iconEntry)->m_cFlag & 1);
        if (stretched) shield = StretchedShieldSize(*static_cast<tagImageRes*>(iconEntry), *icon, tex);
        GLResourceRecord* shown = stretched ? &shield : icon;
        GLResourceRecord* beside = stretched ? nullptr : tex;
        return kept ? PlacePointLabel(m_pCamera, rx, ry, side, shown, beside, status)
                    : PlacePointLabelF(m_pCamera, sx, sy, side, shown, beside, status);
      };
      if (pass == 0) {
        auto prev = previous->m_points.find(k);
        if (prev == previous->m_points.end() || m_points.count(k)) continue;
        const tagPointMark& old = *prev->second;
        CVString iconKey = iconEntry ? static_cast<tagImageRes*>(iconEntry)->m_strName : CVString();
        CVString textKey = TextKey(p->m_nStyle, styleFile, textEntry, text);
        // A mark from another level stays only if the current style would use the same textures.
        // If zooming changes the font size, the text keys differ and the label is left to pass 1.
        if (old.m_nStyleId != p->m_nStyle ||
            (old.m_nLevel != level && !(old.m_strTextKey == textKey && old.m_strIconKey == iconKey)))
          continue;
        // A copy, because the previous build still owns and deletes its own mark.
        auto* m = new tagPointMark(old);
        GLResourceRecord* icon = m->m_strIconKey.IsEmpty() ? nullptr : m_pLayer->ReserveTexture(m->m_strIconKey, nullptr, nullptr);
        GLResourceRecord* tex = m->m_strTextKey.IsEmpty() ? nullptr : m_pLayer->ReserveTexture(m->m_strTextKey, nullptr, nullptr);
        // The copied key is cleared when the texture is not to be had, so the mark names only
        // textures it obtained.
        if (!icon) m->m_strIconKey = CVString();
        if (!tex) m->m_strTextKey = CVString();
        uint32_t side = m->m_nTextSide;
        if (!place(true, icon, tex, &side)) {
          // The label is not lost yet: its key stays out of m_points, so pass 1 tries it again at
          // its exact position.
          DeleteMark(m);
          continue;
        }
        if (side != m->m_nTextSide) {
          m->m_nTextSide = side;
          // Text that jumps to another side starts again from opacity 0; a label that stays put
          // keeps its copied state.
          m->SetOpacity(0);
        }
        m_points[k] = m;
      } else {
        // Skips labels kept by pass 0 and repeats of the same label in another set or entity.
        if (m_points.count(k)) continue;
        auto* m = new tagPointMark();
        m->m_nStyleId = p->m_nStyle;
        m->m_nLevel = level;
        m->m_nIdLow = p->m_nKeyA;
        m->m_nIdHigh = p->m_nKeyB;
        m->m_nX = p->m_nX;
        m->m_nY = p->m_nY;
        m->m_strText = text;
        // Despite its name, the field serves as the wanted text side, which Place tries first.
        m->m_nTextSide = p->m_cPriority;
        GLResourceRecord* icon = nullptr;
        GLResourceRecord* tex = nullptr;
        if (iconEntry) {
          CVString name = static_cast<tagImageRes*>(iconEntry)->m_strName;
          icon = m_pLayer->ReserveTexture(name, iconEntry, nullptr);
          if (icon) m->m_strIconKey = name;
        }
        if (!text.IsEmpty() && textEntry) {
          CVString textKey = TextKey(p->m_nStyle, styleFile, textEntry, text);
          tex = m_pLayer->ReserveTexture(textKey, textEntry, &m->m_strText);
          if (tex) m->m_strTextKey = textKey;
        }
        uint32_t side = m->m_nTextSide;
        if (!place(false, icon, tex, &side)) {
          DeleteMark(m);
          continue;
        }
        // Stores the side actually used, so the next build asks for it first and the text does not
        // switch sides without need.
        m->m_nTextSide = side;
        m_points[k] = m;
      }
    }
  }
}

}  // namespace _kestu_framework
