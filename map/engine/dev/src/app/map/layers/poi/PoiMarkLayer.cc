/*
 * Builds the point and line labels of a map view on the data thread, draws them on the render
 * thread and answers taps on point labels. PrepareData decides whether a rebuild is due, lets the
 * mark entries take grid cells first, fills the loading buffer through BuildLabels and hands it
 * over with SwapReady. Draw takes the ready buffer and draws point labels, then shields, then
 * texts along lines. Textures are made lazily while drawing, under a budget that PrepareData sets
 * and MayUpload enforces. The last status is shared between the update and hit tests under its own
 * lock.
 */
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VPointRect.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"
#include "map/engine/dev/src/vi/com/util/fcrypt.h"

namespace _kestu_framework {

// Each buffer needs its owner before it holds a label, because DeleteMark releases textures only
// through a set m_pLayer. The data control is given pointers into m_data, so the three buffers
// stay in place as long as the layer lives.
CPoiMarkLayer::CPoiMarkLayer() {
  for (auto& d : m_data) d.m_pLayer = this;
  m_dataControl.SetData(&m_data[0], &m_data[1], &m_data[2]);
}

// Clears while the layer is still whole: deleting a label calls back into the layer to release its
// textures.
CPoiMarkLayer::~CPoiMarkLayer() { ClearData(); }

// Empties all three buffers, the drawn one included, and raises the update state to 1. PrepareData
// puts it back to 0 when it starts a rebuild.
void CPoiMarkLayer::ClearData() {
  for (auto& d : m_data) d.Clear();
  SetUpdateState(1);
}

// Only mode 1 derives the style file from the mark flag (2 when set, else 0); other modes leave
// the style file as it was.
void CPoiMarkLayer::SetDrawMode(int mode) {
  CBaseLayer::SetDrawMode(mode);
  if (mode == 1) m_nStyleFile.store(m_nMarkFlag.load() ? 2 : 0);
}

// Any non-zero value is stored as 2. Running SetDrawMode again with the current mode makes the new
// flag reach the style file at once in mode 1; in another mode it waits until mode 1 is set.
void CPoiMarkLayer::SetMarkFlag(int on) {
  m_nMarkFlag.store(on ? 2 : 0);
  SetDrawMode(GetDrawMode());
}

// The loading buffer may get a different camera later, when PrepareData finds a data camera on the
// map control.
void CPoiMarkLayer::SetCamera(CMapCamera* camera) {
  CBaseLayer::SetCamera(camera);
  for (auto& d : m_data) d.SetCamera(camera);
}

// Entries are not checked for duplicates, and RemoveMarkEntry erases just the first one of an
// owner, so an owner that adds two entries must remove twice.
void CPoiMarkLayer::AddMarkEntry(const PoiMarkExtElement& entry) {
  std::lock_guard<std::mutex> g(m_entryLock);
  m_entries.push_back(entry);
}

void CPoiMarkLayer::RemoveMarkEntry(void* owner) {
  std::lock_guard<std::mutex> g(m_entryLock);
  auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const PoiMarkExtElement& e) { return e.m_pOwner == owner; });
  if (it != m_entries.end()) m_entries.erase(it);
}

int CPoiMarkLayer::MarkEntryCount() {
  std::lock_guard<std::mutex> g(m_entryLock);
  return static_cast<int>(m_entries.size());
}

// The base update rule works on the last status, which LastStatus copies from another caller's
// thread; holding the lock over the whole call keeps that copy from being half written.
int CPoiMarkLayer::Update(const CMapStatus& status) {
  std::lock_guard<std::mutex> g(m_statusLock);
  return CBaseLayer::Update(status);
}

CMapStatus CPoiMarkLayer::LastStatus() {
  std::lock_guard<std::mutex> g(m_statusLock);
  CMapStatus copy;
  copy = m_lastStatus;
  return copy;
}

// Returns the callbacks' answers joined by OR, or 0 when the grid cannot be sized. Every entry
// with a callback is called even after one has answered non-zero, since each may also mark cells
// that the labels must then avoid.
uint32_t CPoiMarkLayer::PrepareLabelGrid(const CMapStatus& status, bool forced) {
  if (!_kestu_framework::PrepareLabelGrid(status.m_winRound)) return 0;
  std::vector<PoiMarkExtElement> entries;
  {
    // The entries are copied so that the callbacks run without the lock; a callback may then add
    // or remove entries without deadlocking.
    std::lock_guard<std::mutex> g(m_entryLock);
    entries = m_entries;
  }
  uint32_t answer = 0;
  for (auto& e : entries)
    if (e.m_fnCallback) answer |= e.m_fnCallback(status, LabelGrid(), forced ? 1 : 0);
  return answer;
}

// Runs one data cycle. A non-zero answer of the mark entries or an update result of 4 rebuilds
// with newLines set; a result of 1 alone rebuilds without it. Otherwise nothing is built, and 16
// is passed on as 1, the rest as 0.
int CPoiMarkLayer::PrepareData(CMapStatus& status) {
  if (!m_pDataEngine) return 0;
  int u = Update(status);
  // This runs on every cycle, before it is known whether a rebuild follows, because the entries'
  // answer is part of that decision. The grid they mark is the one BuildLabels then places into,
  // so it must not be prepared again in between.
  uint32_t g = PrepareLabelGrid(status, u == 1 || u == 4);
  bool newLines = false;
  if (g != 0 || u == 4) {
    newLines = true;
  } else if (u != 1) {
    return u == 16 ? 1 : 0;
  }
  SetUpdateState(0);
  auto* loading = static_cast<CPOIData*>(m_dataControl.GetData(2));
  auto* previous = static_cast<CPOIData*>(m_dataControl.GetData(0));
  // Without a grid nothing can be placed: the labels shown stay.
  if (loading && LabelGrid().m_pCells) {
    // Rounds to the nearest whole level, so 15.4 queries level 15 and 15.5 queries level 16. Draw
    // later compares this whole level with the exact one of the view.
    int level = static_cast<int>(std::lround(status.m_fLevel));
    _kestu_vi::_VPoint quad[4];
    for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
    CKVDBEntiySet* set = m_pDataEngine->QueryLabels(1, static_cast<int16_t>(level), quad, 0);
    // The loading buffer is cleared only once the query has given a set with bounds. With no such
    // set there is no swap and the labels on the screen stay.
    if (set && set->HasBound()) {
      loading->Clear();
      m_dataControl.ClearNew();
      loading->m_nLevel = level;
      loading->m_pStyle = m_pStyle;
      // Labels are placed with the camera of the status they are built for:
      // the render thread moves the live camera meanwhile.
      if (CMapCamera* camera = m_pMapControl ? m_pMapControl->GetDataCamera() : nullptr) loading->SetCamera(camera);
      // The previous labels are still owned by the drawn buffer; they are passed so that labels
      // already shown can keep their places.
      loading->BuildLabels(previous, set, status, m_nStyleFile.load(), newLines);
      m_dataControl.SwapReady(m_pMapControl);
    }
  }
  // A rebuild with newLines raises the upload budget from 5 to 50, so its labels appear in fewer
  // frames at the cost of longer ones. It is atomic because MayUpload reads it on the render
  // thread.
  m_nUploadBudget.store(newLines ? 50 : 5);
  return 1;
}

// The message posted on refusal asks for another frame; without it, labels put off for lack of
// budget would wait until something else caused a redraw.
bool CPoiMarkLayer::MayUpload() {
  if (m_nUploads <= m_nUploadBudget.load()) return true;
  if (m_pMapControl) m_pMapControl->PostMapMessage(39, 102, 0);
  return false;
}

// The kind is checked before the cast, since only an entry of kind 0 is an image. Callers take
// null as an icon that is not stretched.
tagImageRes* CPoiMarkLayer::IconEntry(uint32_t styleId, int level) {
  tagStyleEntry* entry =
      m_pStyle ? m_pStyle->GetStyle(styleId, static_cast<uint32_t>(level), 0, m_nStyleFile.load()) : nullptr;
  return entry && entry->m_nKind == 0 ? static_cast<tagImageRes*>(entry) : nullptr;
}

// A null result has two meanings, told apart by *skip. With *skip untouched the label has no such
// part or no record for it, and the other part can be drawn alone; with *skip set the texture
// could not be made now and the whole label is left out of this frame.
GLResourceRecord* CPoiMarkLayer::Texture(const CVString& key, uint32_t styleId, int level, const CVString& text,
                                         int kind, bool* skip) {
  if (key.IsEmpty()) return nullptr;
  GLResourceRecord* rec = GetTexture(key);
  // A record that already has its GL name costs no upload, so it is returned without asking the
  // budget.
  if (!rec || rec->m_nGLName != 0) return rec;
  if (!MayUpload()) {
    *skip = true;
    return nullptr;
  }
  tagStyleEntry* entry =
      m_pStyle ? m_pStyle->GetStyle(styleId, static_cast<uint32_t>(level), kind, m_nStyleFile.load()) : nullptr;
  if (!entry) return rec;
  GLResourceRecord* made = CreateTextureFromStyle(key, entry, kind == 4 ? &text : nullptr);
  if (!made) {
    *skip = true;
    return nullptr;
  }
  ++m_nUploads;
  return made;
}

// Replaces the current matrix, rotations made by Draw included, so callers push before and pop
// after. They also check m_pCamera first, as it is used here unchecked.
void CPoiMarkLayer::LoadBillboard(float dx, float dy) {
  float m[16];
  std::memcpy(m, m_pCamera->GetModelView(), sizeof(m));
  // Moves the translation column by dx and dy along the first two columns, as a multiplication by
  // a translation would. It has to come before the rotation part is overwritten: with a map turned
  // by 90 degrees the first column is (0, 1, 0), and dx = 10 moves the label by 10 along y.
  for (int r = 0; r < 4; ++r) m[12 + r] += dx * m[r] + dy * m[4 + r];
  float f = m_pCamera->GetFovScale();
  // The rotation part becomes a plain scale, which takes the map's turn and tilt out of the
  // label's shape but leaves its place alone.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) m[c * 4 + r] = c == r ? f : 0;
  glLoadMatrixf(m);
}

namespace {

// A textured rectangle from (x0, y0) to (x1, y1), y up; u and v in texels of
// the record's texture, v0 the top row.
void Cell(const GLResourceRecord* rec, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
          float alpha) {
  // Divides by the texture size, so callers make sure that neither side is zero.
  float tw = static_cast<float>(rec->m_nTexWidth), th = static_cast<float>(rec->m_nTexHeight);
  const float quad[] = {x0, y0, 0, x0, y1, 0, x1, y1, 0, x1, y0, 0};
  // Same corner order as the quad: bottom left, top left, top right, bottom right. The bottom
  // corners take v1 because image rows run down while y runs up.
  const float tex[] = {u0 / tw, v1 / th, u0 / tw, v0 / th, u1 / tw, v0 / th, u1 / tw, v1 / th};
  DrawTexturedQuad(alpha, rec->m_nGLName, quad, tex, 4);
}

// Draws only the image's own part of a texture that may be larger: an image 20 wide in a texture
// 32 wide ends at u = 0.625. A record that is null or has no texture size draws nothing.
void Quad(const GLResourceRecord* rec, float left, float bottom, float alpha) {
  if (!rec || !rec->m_nTexWidth || !rec->m_nTexHeight) return;
  float w = static_cast<float>(rec->m_nWidth), h = static_cast<float>(rec->m_nHeight);
  Cell(rec, left, bottom, left + w, bottom + h, 0, 0, w, h, alpha);
}

// The icon cut at (l, r) across and (t, b) down into nine cells laid around
// a text box of tw x th centred on the origin.
void StretchedIcon(const GLResourceRecord* icon, uint32_t cuts, float tw, float th) {
  if (!icon || !icon->m_nTexWidth || !icon->m_nTexHeight) return;
  float w = static_cast<float>(icon->m_nWidth), h = static_cast<float>(icon->m_nHeight);
  // Four signed bytes packed from the lowest up: left, right, top, bottom. The right and bottom
  // cuts are positions counted from the left and top edges, not the widths of the borders.
  float l = static_cast<int8_t>(cuts & 0xFF), r = static_cast<int8_t>((cuts >> 8) & 0xFF);
  float t = static_cast<int8_t>((cuts >> 16) & 0xFF), b = static_cast<int8_t>(cuts >> 24);
  const float ix[4] = {0, l, r, w}, iy[4] = {0, t, b, h};  // image cuts, rows from the top
  // The borders keep their size and only the middle stretches. For an icon 30 wide cut at 10 and
  // 20 around a text 50 wide, the edges are -35, -25, 25 and 35: the 10 middle texels cover 50
  // units, each border still 10.
  const float sx[4] = {-tw / 2 - l, -tw / 2, tw / 2, tw / 2 + (w - r)};
  const float sy[4] = {th / 2 + t, th / 2, -th / 2, -th / 2 - (h - b)};  // screen, y up
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Cell(icon, sx[col], sy[row + 1], sx[col + 1], sy[row], ix[col], iy[row], ix[col + 1], iy[row + 1], 1.0f);
}

// A shield: the icon stretched around its text (if any), the text on top.
void Shield(const GLResourceRecord* icon, uint32_t cuts, const GLResourceRecord* text) {
  // Without a text the box is 0 x 0, so the middle cells collapse and the four corners meet at the
  // origin.
  float tw = text ? static_cast<float>(text->m_nWidth) : 0, th = text ? static_cast<float>(text->m_nHeight) : 0;
  StretchedIcon(icon, cuts, tw, th);
  if (text) Quad(text, -tw / 2, -th / 2, 1.0f);
}

}  // namespace

// Draws the label only when each texture it needs is there: the text is not even asked for when
// the icon has to wait, so an icon and its text do not appear in different frames.
void CPoiMarkLayer::DrawPointMark(tagPointMark& mark, const CMapStatus& status) {
  bool skip = false;
  GLResourceRecord* icon = Texture(mark.m_strIconKey, mark.m_nStyleId, mark.m_nLevel, mark.m_strText, 0, &skip);
  GLResourceRecord* text =
      skip ? nullptr : Texture(mark.m_strTextKey, mark.m_nStyleId, mark.m_nLevel, mark.m_strText, 4, &skip);
  if (skip || (!icon && !text) || !m_pCamera) return;
  tagImageRes* image = IconEntry(mark.m_nStyleId, mark.m_nLevel);
  bool stretched = image && (image->m_cFlag & 1);
  float dx = 0, dy = 0;
  if (stretched) {
    dx = static_cast<float>(mark.m_nX) - static_cast<float>(status.m_dCenterX);
    dy = static_cast<float>(mark.m_nY) - static_cast<float>(status.m_dCenterY);
  } else {
    // The difference is formed before it is narrowed to float, so a large world coordinate does
    // not cost the small offset its precision.
    dx = static_cast<float>(mark.m_nX - status.m_dCenterX);
    dy = static_cast<float>(mark.m_nY - status.m_dCenterY);
  }
  glPushMatrix();
  LoadBillboard(dx, dy);
  if (stretched) {
    mark.SetOpacity(1.0f);
    Shield(icon, image->m_nExtra, text);
  } else if (icon) {
    mark.SetOpacity(1.0f);
    float w = static_cast<float>(icon->m_nWidth), h = static_cast<float>(icon->m_nHeight);
    Quad(icon, -w / 2, -h / 2, 1.0f);
    // A side above kTextOnIcon, such as kTextAnySide, is no definite place, and the text is then
    // left out.
    if (text && mark.m_nTextSide <= kTextOnIcon) {
      float tw = static_cast<float>(text->m_nWidth), th = static_cast<float>(text->m_nHeight);
      // Half the icon's longer side serves as the distance on all four sides. With an icon of 40 x
      // 20 and a text 12 high, half is 20 and a text below spans y from -32 to -20, though the
      // icon itself ends at -10. GetPointMarkRects uses the same distance, and the two must change
      // together or taps miss the text.
      float half = static_cast<float>(std::max(icon->m_nWidth, icon->m_nHeight) / 2);
      float l = -tw / 2, b = -th / 2;
      switch (mark.m_nTextSide) {
        case kTextBelow: b = -(th + half); break;
        case kTextRight: l = half; break;
        case kTextAbove: b = half; break;
        case kTextLeft: l = -(tw + half); break;
        default: break;
      }
      Quad(text, l, b, mark.Opacity());
    }
  } else {
    mark.SetOpacity(1.0f);
    Quad(text, -static_cast<float>(text->m_nWidth) / 2, -static_cast<float>(text->m_nHeight) / 2, 1.0f);
  }
  glPopMatrix();
}

int CPoiMarkLayer::Draw(const CMapStatus& status, int pass) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CPOIData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  // The count starts again with each call, so the budget holds per call of Draw.
  m_nUploads = 0;
  // These rotations matter for the texts along lines, which are drawn in the map plane; point
  // labels and shields load a matrix of their own.
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  // How far the view has zoomed out since the build. For labels built at level 15, a view at 14.4
  // gives 0.6 and loses the texts along lines; one at 14.1 gives 0.9 and loses everything. Zooming
  // in gives a negative value and hides nothing.
  float out = static_cast<float>(data->m_nLevel) - status.m_fLevel;
  if (out > 0.8f) return flag;
  if (pass == 0 || pass == 1)
    for (auto& e : data->m_points) DrawPointMark(*e.second, status);
  if (pass == 0 || pass == 2) {
    // Shields go before the line texts, so they are also the first to use up what remains of the
    // upload budget.
    for (auto& e : data->m_lines)
      if (!e.second->m_strIconKey.IsEmpty()) DrawLineIconMark(*e.second, status);
    if (out <= 0.5f)
      for (auto& e : data->m_lines)
        if (e.second->m_strIconKey.IsEmpty()) DrawLineGlyphs(*e.second, status);
  }
  return flag;
}

// Unlike a point label, a shield needs both parts: with its icon or its text missing nothing is
// drawn.
void CPoiMarkLayer::DrawLineIconMark(tagLineMark& mark, const CMapStatus& status) {
  int level = static_cast<int>(std::lround(mark.m_fLevel));
  tagImageRes* image = IconEntry(mark.m_nStyleId, level);
  bool skip = false;
  GLResourceRecord* icon = Texture(mark.m_strIconKey, mark.m_nStyleId, level, mark.m_strText, 0, &skip);
  GLResourceRecord* text = skip ? nullptr : Texture(mark.m_strTextKey, mark.m_nStyleId, level, mark.m_strText, 4, &skip);
  if (skip || !icon || !text || !m_pCamera) return;
  glPushMatrix();
  LoadBillboard(static_cast<float>(mark.m_nX - status.m_dCenterX), static_cast<float>(mark.m_nY - status.m_dCenterY));
  mark.SetOpacity(1.0f);
  if (image && (image->m_cFlag & 1)) {
    Shield(icon, image->m_nExtra, text);
  } else {
    float w = static_cast<float>(icon->m_nWidth), h = static_cast<float>(icon->m_nHeight);
    Quad(icon, -w / 2, -h / 2, 1.0f);
    if (text->m_nTexWidth && text->m_nTexHeight) {
      float tw = static_cast<float>(text->m_nWidth), th = static_cast<float>(text->m_nHeight);
      // The right edge reaches a hundredth of the texture further.
      Cell(text, -tw / 2, -th / 2, tw / 2, th / 2, 0, 0, tw + 0.01f * text->m_nTexWidth, th, mark.Opacity());
    }
  }
  glPopMatrix();
}

// Draws a text in the map plane, one quad per glyph. Positions and angles are parallel arrays; a
// label where their lengths differ is not drawn.
void CPoiMarkLayer::DrawLineGlyphs(tagLineMark& mark, const CMapStatus& status) {
  const size_t n = mark.m_arrGlyphPos.size();
  if (n == 0 || n != mark.m_arrGlyphAngle.size() || !m_pCamera) return;
  const int cx = static_cast<int>(status.m_dCenterX), cy = static_cast<int>(status.m_dCenterY);
  const _kestu_vi::_VPointF3& last = mark.m_arrGlyphPos[n - 1];
  int p0[2], p1[2];
  if (!m_pCamera->WorldToScreenInt(mark.m_nX - cx, mark.m_nY - cy, 0, &p0[0], &p0[1]) ||
      !m_pCamera->WorldToScreenInt(static_cast<int>(mark.m_nX + last.x) - cx, static_cast<int>(mark.m_nY + last.y) - cy,
                                   0, &p1[0], &p1[1]))
    return;
  // One end on the screen is enough to draw the text. The test stands before the texture is made,
  // so a text with both ends outside uses no upload.
  if (!status.m_winRound.PtInRectXY(p0[0], p0[1]) && !status.m_winRound.PtInRectXY(p1[0], p1[1])) return;
  GLResourceRecord* rec = GetTexture(mark.m_strTextKey);
  if (!rec) return;
  if (rec->m_nGLName == 0) {
    if (!MayUpload()) return;
    int level = static_cast<int>(std::lround(mark.m_fLevel));
    tagStyleEntry* entry =
        m_pStyle ? m_pStyle->GetStyle(mark.m_nStyleId, static_cast<uint32_t>(level), 4, m_nStyleFile.load()) : nullptr;
    // The kind must be known to be 4 before the entry is cast to TextStyleEntry below.
    if (!entry || entry->m_nKind != 4 || !CreateTextureFromStyle(mark.m_strTextKey, entry, &mark.m_strText)) return;
    ++m_nUploads;
    // The right edge of every character in the text image.
    std::vector<uint16_t> widths(static_cast<size_t>(mark.m_strText.GetLength()) + 1, 0);
    // A laid-out text is never empty, so its buffer is there and terminated.
    bool measured = MeasureTextScaled(mark.m_strText.GetBuffer(), static_cast<TextStyleEntry*>(entry)->m_cFontSize,
                                      widths.data(), CMapCamera::GetScreenScale()) != 0;
    if (!m_glMutex.Lock(0xFFFFFFFFu)) return;
    // The edges are stored with the texture record and filled only when empty, so later draws of
    // the same text key need no new measuring. The lock guards this array.
    if (rec->m_arrValues.GetSize() == 0) {
      rec->m_arrValues.SetSize(measured ? mark.m_strText.GetLength() : 0, -1);
      for (int i = 0; measured && i < rec->m_arrValues.GetSize(); ++i) rec->m_arrValues[i] = widths[i];
    }
    m_glMutex.Unlock();
    if (!measured) return;
  }
  if (!m_glMutex.Lock(0xFFFFFFFFu)) return;
  // There must be one edge per glyph. The edges are copied under the lock so that the drawing
  // below can run without it. Stored edges 8, 19 and 27 give off = 0, 8, 19, 27, and the second
  // glyph is then the 11 texels from 8 to 19.
  bool sized = static_cast<size_t>(rec->m_arrValues.GetSize()) == n;
  std::vector<float>& off = m_glyphEdges;
  off.assign(n + 1, 0);
  for (size_t k = 0; sized && k < n; ++k) off[k + 1] = rec->m_arrValues[static_cast<int>(k)];
  if (!sized) rec->m_arrValues.SetSize(0, -1);
  m_glMutex.Unlock();
  if (!sized || !rec->m_nTexWidth || !rec->m_nTexHeight) return;
  mark.SetOpacity(1.0f);
  const float alpha = mark.Opacity();
  const float h = static_cast<float>(rec->m_nHeight);
  const float texW = static_cast<float>(rec->m_nTexWidth), texH = static_cast<float>(rec->m_nTexHeight);
  const int dx = p1[0] - p0[0], dy = p1[1] - p0[1];
  // Glyphs stand upright: a mostly vertical text reads downwards, the
  // others from left to right, lines running up the screen or to the left
  // read the other way.
  const bool vertical = std::abs(dy) > std::abs(dx);
  const bool reversed = vertical ? p1[1] < p0[1] : p1[0] < p0[0];
  // World units per drawing unit: 1 at level 18, 4 at level 16, where a glyph 40 world units from
  // the centre lies 10 units away.
  const double u = std::pow(2.0, 18.0 - static_cast<double>(status.m_fLevel));
  // Each glyph its own quad, turned about its place.
  if (!rec->m_nGLName) return;
  // Opens the state shared by all glyph quads; EndTexturedFans closes it, so the loop must not
  // return early.
  BeginTexturedFans(alpha, rec->m_nGLName);
  for (size_t k = 0; k < n; ++k) {
    // A reversed text puts its first character at the last place of the path, and swapping both
    // texture axes turns each glyph by 180 degrees. Either change alone would leave the text
    // unreadable.
    size_t at = reversed ? n - 1 - k : k;
    float g = off[k + 1] - off[k];
    float u0 = off[k] / texW, u1 = off[k + 1] / texW, v0 = 0, v1 = h / texH;
    if (reversed) {
      std::swap(u0, u1);
      std::swap(v0, v1);
    }
    const _kestu_vi::_VPointF3& pos = mark.m_arrGlyphPos[at];
    glPushMatrix();
    glTranslatef(static_cast<float>((mark.m_nX - status.m_dCenterX + pos.x) / u),
                 static_cast<float>((mark.m_nY - status.m_dCenterY + pos.y) / u), 0);
    // On an unturned map a line running straight down has the angle -90, and adding 90 makes its
    // glyphs upright. One running up gives 90 + 90 = 180, which the swapped texture axes turn
    // upright again.
    glRotatef(mark.m_arrGlyphAngle[at] + (vertical ? 90.0f : 0.0f), 0, 0, 1);
    const float quad[] = {-g / 2, -h / 2, 0, -g / 2, h / 2, 0, g / 2, h / 2, 0, g / 2, -h / 2, 0};
    const float tex[] = {u0, v1, u0, v0, u1, v0, u1, v1};
    DrawTexturedFan(quad, tex, 4);
    glPopMatrix();
  }
  EndTexturedFans(alpha);
}

// Repeats the layout of DrawPointMark in screen pixels, where y grows downwards, so below adds the
// distance and above subtracts it. A rectangle is written only for a part that exists, and both
// are meaningful only when the result is true.
bool CPoiMarkLayer::GetPointMarkRects(const tagPointMark& mark, const CMapStatus& last, _kestu_vi::CVRect* iconRect,
                                      _kestu_vi::CVRect* textRect) {
  GLResourceRecord* text = mark.m_strTextKey.IsEmpty() ? nullptr : GetTexture(mark.m_strTextKey);
  GLResourceRecord* icon = mark.m_strIconKey.IsEmpty() ? nullptr : GetTexture(mark.m_strIconKey);
  if ((!text && !icon) || !m_pCamera) return false;
  float q[2];
  if (!m_pCamera->WorldToScreenF(static_cast<float>(mark.m_nX - last.m_dCenterX),
                                 static_cast<float>(mark.m_nY - last.m_dCenterY), 0, &q[0], &q[1]))
    return false;
  // Labels shrink or grow with their place in a tilted view, so the record sizes take this factor
  // as well as the screen scale.
  float s = m_pCamera->GetOverlookScale(q, last.m_fOverlook) * CMapCamera::GetScreenScale();
  if (icon) {
    int iw = static_cast<int>(s * icon->m_nWidth), ih = static_cast<int>(s * icon->m_nHeight);
    iconRect->Set(static_cast<int>(q[0] - iw / 2), static_cast<int>(q[1] - ih / 2), static_cast<int>(q[0] + iw / 2),
                  static_cast<int>(q[1] + ih / 2));
  }
  if (text) {
    int tw = static_cast<int>(s * text->m_nWidth), th = static_cast<int>(s * text->m_nHeight);
    textRect->Set(static_cast<int>(q[0] - tw / 2), static_cast<int>(q[1] - th / 2), static_cast<int>(q[0] + tw / 2),
                  static_cast<int>(q[1] + th / 2));
    if (icon) {
      int off = static_cast<int>(s * static_cast<float>(std::max(icon->m_nWidth, icon->m_nHeight) / 2));
      switch (mark.m_nTextSide) {
        case kTextBelow:
          textRect->top = static_cast<int>(q[1] + off);
          textRect->bottom = textRect->top + th;
          break;
        case kTextRight:
          textRect->left = static_cast<int>(q[0] + off);
          textRect->right = textRect->left + tw;
          break;
        case kTextAbove:
          textRect->bottom = static_cast<int>(q[1] - off);
          textRect->top = textRect->bottom - th;
          break;
        case kTextLeft:
          textRect->right = static_cast<int>(q[0] - off);
          textRect->left = textRect->right - tw;
          break;
        case kTextOnIcon: break;
        default: return false;
      }
    }
  }
  return true;
}

// The tapped map point is projected with the same camera and status as the labels, then compared
// in screen pixels. Returns 1 with one item in "dataset", or 0 with out left untouched.
int CPoiMarkLayer::HitTest(CVBundle& out, int64_t mapPoint, int distance) {
  if (!IsHitTestable() || !IsShown() || !m_pCamera) return 0;
  auto* data = static_cast<CPOIData*>(m_dataControl.GetData(0));
  if (!data) return 0;
  CMapStatus last = LastStatus();
  float sx = 0, sy = 0;
  if (!m_pCamera->WorldToScreenF(static_cast<float>(_kestu_vi::VPackedX(mapPoint) - last.m_dCenterX),
                                 static_cast<float>(_kestu_vi::VPackedY(mapPoint) - last.m_dCenterY), 0, &sx, &sy))
    return 0;
  int x = static_cast<int>(sx), y = static_cast<int>(sy);
  const tagPointMark* hit = nullptr;
  for (auto& e : data->m_points) {
    _kestu_vi::CVRect icon, text;
    if (GetPointMarkRects(*e.second, last, &icon, &text) && (text.PtInRectXY(x, y) || icon.PtInRectXY(x, y))) {
      // The search ends at the first label hit, in the map's unspecified order. If that label has
      // no text the tap is not answered, and no further label is tried.
      hit = e.second;
      break;
    }
  }
  if (!hit || hit->m_strText.IsEmpty()) return 0;
  CVString token;
  // A label whose two id halves are both zero is still answered, with an empty "ud".
  if (hit->m_nIdLow != 0 || hit->m_nIdHigh != 0) {
    char buffer[32] = {};
    // The limit of 31 leaves the last byte of the zeroed buffer as terminator. A negative result
    // ends the hit test before out is cleared.
    if (fcrypt_make_token(buffer, 31, hit->m_nIdLow, hit->m_nIdHigh) < 0) return 0;
    token = CVString(buffer);
  }
  out.Clear();
  CVBundle item;
  item.SetInt(CVString("ty"), 17);
  item.SetInt(CVString("dis"), distance);
  item.SetString(CVString("ud"), token);
  item.SetString(CVString("tx"), hit->m_strText);
  _kestu_vi::CComplexPt geo(_kestu_vi::_VPoint{hit->m_nX, hit->m_nY});
  CVString geoText;
  if (geo.ToString(&geoText) > 0 && !geoText.IsEmpty()) item.SetString(CVString("geo"), geoText);
  _kestu_vi::CVArray<CVBundle, CVBundle&> set;
  set.SetAtGrow(0, item);
  out.SetBundleArray(CVString("dataset"), set);
  return 1;
}

unsigned int CreateBasePoiLayerInstance(const CVString& name, void** out) { return MakeLayerInstance<CPoiMarkLayer>(name, out); }

void RegisterPoiMarkLayer() {
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VBASEPOILAYER_INSTANCE), CreateBasePoiLayerInstance);
}

}  // namespace _kestu_framework
