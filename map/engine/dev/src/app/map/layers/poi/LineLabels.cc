// Line labels of a view: each line label of the entities (a text and its
// world polyline) is projected, clipped to the screen and either laid along
// the line glyph by glyph or, when its style gives an icon, set on it as a
// shield. Labels of the previous build stay while the level is the same and
// their boxes are still free.
#include <algorithm>
#include <cmath>
#include <vector>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/poi/POIData.h"
#include "map/engine/dev/src/vi/com/gdi/VClip.h"

namespace _kestu_framework {

using _kestu_vi::_VPoint;

namespace {

// Scratch buffers of the build, kept between calls; one set per building
// thread.
struct LineScratch {
  std::vector<int> world;        // (x, y, z) per point
  std::vector<int64_t> screen;   // packed screen points
  std::vector<_VPoint> points;   // unpacked
  std::vector<_VPoint> clipped;
  std::vector<double> run;       // (x, y, z) world points of a run
  std::vector<double> path;
  std::vector<float> glyphs;
  std::vector<int64_t> projected;
};

LineScratch& Scratch() {
  thread_local LineScratch s;
  return s;
}

bool IsSeparator(const _VPoint& p) { return p.x == -1 && p.y == -1; }

double Units(float level) { return std::pow(2.0, 18.0 - static_cast<double>(level)); }

// Angle of the direction (dx, dy) in degrees, counter-clockwise from x.
float Degrees(float dx, float dy) {
  float len = std::sqrt(dx * dx + dy * dy);
  float a = std::acos(dx / len);
  if (dy < 0) a = 6.2831854820251465f - a;
  return a * 180.0f / 3.1415927410125732f;
}

// Unit direction of w[s] -> w[e] (x, y triples), a near-vertical segment
// taken with dx 1e-5.
void Direction(const double* a, const double* b, double* dir) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  if (std::fabs(dx) < 1e-5) dx = 1e-5;
  double k = dy / dx;
  double q = dx / (std::fabs(dx) * std::sqrt(k * k + 1));
  dir[0] = q;
  dir[1] = k * q;
}

// Whether p, a point on the ray from a toward b, lies beyond b: farther from
// a. (Its x or its y alone would not do: the direction of an upright segment
// leans by its replaced dx, so any point on it would seem beyond.)
bool Beyond(const double* a, const double* b, const double* p) {
  return std::hypot(p[0] - a[0], p[1] - a[1]) > std::hypot(b[0] - a[0], b[1] - a[1]);
}

// The box a shield is drawn in (label units): a stretched icon around its
// text, the icon's cuts outside the text box; else the icon with its text
// centred on it, whichever is larger.
GLResourceRecord ShieldSize(const tagImageRes* image, const GLResourceRecord& icon, const GLResourceRecord& text) {
  if (image && (image->m_cFlag & 1)) return StretchedShieldSize(*image, icon, &text);
  GLResourceRecord box;
  box.m_nWidth = std::max(icon.m_nWidth, text.m_nWidth);
  box.m_nHeight = std::max(icon.m_nHeight, text.m_nHeight);
  return box;
}

// The first index after i whose point differs from point i; -1 when none.
int NextDistinct(const double* w, int n, int i) {
  for (int j = i + 1; j < n; ++j)
    if (w[3 * j] != w[3 * i] || w[3 * j + 1] != w[3 * i + 1]) return j;
  return -1;
}

}  // namespace

CVString CPOIData::LineLabelKey(uint32_t styleId, int level, int styleFile, const CVString& text) {
  CVString key;
  key.Format("%d_%d_%d", static_cast<int32_t>(styleId), level, styleFile);
  key += text;
  return key;
}

void CPOIData::AddLineLabels(CPOIData* previous, CKVDBEntiy* entity, const CMapStatus& status, int styleFile,
                             int pass) {
  if (!entity || !m_pLayer || !m_pCamera || (pass == 0 && !previous)) return;
  CKVDBGeoObjSet** sets = nullptr;
  int count = entity->GetLabelLayer(kVGeoMergedArcLable, &sets);
  int level = static_cast<int>(std::lround(status.m_fLevel));
  const float exact = status.m_fLevel;
  const double centre[3] = {status.m_dCenterX, status.m_dCenterY, 0};
  const _VPoint leftTop{status.m_winRound.left, status.m_winRound.top};
  const _VPoint rightBottom{status.m_winRound.right, status.m_winRound.bottom};
  LineScratch& sc = Scratch();
  for (int si = 0; si < count; ++si) {
    if (!sets || !sets[si]) continue;
    uint32_t style = sets[si]->GetStyle();
    _kestu_vi::CVArray<CKVDBGeoObj*>* objects = sets[si]->GetData();
    for (int oi = 0; oi < objects->GetSize(); ++oi) {
      CKVDBGeoObj* o = (*objects)[oi];
      if (!o || o->m_nType != kVGeoMergedArcLable) continue;
      auto* line = static_cast<CKVDBGeoMArcLable*>(o);
      int chars = LabelTextLength(line->m_wszText);
      int n = line->m_nPointCount;
      if (chars == 0 || n == 0 || !line->m_pPoints) continue;
      // The key first: a label already built, or (when keeping) missing from
      // the previous build, needs no projection.
      CVString text(line->m_wszText, chars);
      CVString key = LineLabelKey(style, level, styleFile, text);
      std::u16string mapKey(reinterpret_cast<const char16_t*>(key.GetBuffer()), static_cast<size_t>(key.GetLength()));
      if (m_lines.count(mapKey)) continue;
      const tagLineMark* earlier = nullptr;
      if (pass == 0) {
        auto prev = previous->m_lines.find(mapKey);
        if (prev == previous->m_lines.end()) continue;
        earlier = prev->second;
      }
      sc.world.resize(static_cast<size_t>(n) * 3);
      for (int i = 0; i < n; ++i) {
        sc.world[3 * i] = static_cast<int32_t>(line->m_pPoints[i].x);
        sc.world[3 * i + 1] = static_cast<int32_t>(line->m_pPoints[i].y);
        sc.world[3 * i + 2] = static_cast<int32_t>(line->m_pPoints[i].z);
      }
      sc.screen.resize(n);
      if (!m_pCamera->WorldToScreenArrayI(sc.screen.data(), sc.world.data(), n, centre)) continue;
      sc.points.resize(n);
      for (int i = 0; i < n; ++i) sc.points[i] = _VPoint{_kestu_vi::VPackedX(sc.screen[i]), _kestu_vi::VPackedY(sc.screen[i])};
      sc.clipped.resize(std::max(2 * (n - 1), 1));
      int k = n < 2 ? 0 : ClipPolylineByRect(leftTop, rightBottom, sc.points.data(), sc.clipped.data(), n);
      if (k < 2) continue;
      auto* m = new tagLineMark();
      m->m_strText = text;
      if (pass == 0) {
        const tagLineMark& p = *earlier;
        GLResourceRecord* tex = m_pLayer->ReserveTexture(p.m_strTextKey, nullptr, nullptr);
        if (!tex) {
          delete m;
          continue;
        }
        *m = p;
        bool kept = false;
        if (p.m_strIconKey.IsEmpty()) {
          kept = p.m_fLevel == exact && OccupyGlyphBox(*m, status);
        } else {
          GLResourceRecord* icon = m_pLayer->ReserveTexture(p.m_strIconKey, nullptr, nullptr);
          if (!icon) m->m_strIconKey = CVString();
          const int anchor[3] = {p.m_nX, p.m_nY, p.m_nZ};
          int64_t at = 0;
          uint32_t side = kTextAnySide;
          tagStyleEntry* iconEntry = m_pStyle ? m_pStyle->GetStyle(style, level, 0, styleFile) : nullptr;
          tagImageRes* image = iconEntry && iconEntry->m_nKind == 0 ? static_cast<tagImageRes*>(iconEntry) : nullptr;
          GLResourceRecord shield;
          if (icon) shield = ShieldSize(image, *icon, *tex);
          kept = icon && p.m_fLevel == exact && m_pCamera->WorldToScreenArrayI(&at, anchor, 1, centre) &&
                 PlacePointLabel(m_pCamera, _kestu_vi::VPackedX(at), _kestu_vi::VPackedY(at), &side, &shield, nullptr,
                                 status);
        }
        if (!kept) {
          DeleteMark(m);
          continue;
        }
        m_lines[mapKey] = m;
        continue;
      }
      tagStyleEntry* textEntry = m_pStyle ? m_pStyle->GetStyle(style, level, 4, styleFile) : nullptr;
      if (textEntry && textEntry->m_nKind != 4) textEntry = nullptr;
      GLResourceRecord* tex = textEntry ? m_pLayer->ReserveTexture(key, textEntry, &m->m_strText) : nullptr;
      if (!tex) {
        delete m;
        continue;
      }
      m->m_strTextKey = key;
      m->m_nFontSize = static_cast<TextStyleEntry*>(textEntry)->m_cFontSize;
      m->m_nStyleId = style;
      m->m_fLevel = exact;
      tagStyleEntry* iconEntry = m_pStyle->GetStyle(style, level, 0, styleFile);
      GLResourceRecord* icon = nullptr;
      if (iconEntry && iconEntry->m_nKind == 0) {
        CVString name = static_cast<tagImageRes*>(iconEntry)->m_strName;
        icon = m_pLayer->ReserveTexture(name, iconEntry, nullptr);
        if (icon) m->m_strIconKey = name;
      }
      bool placed = false;
      if (icon) {
        GLResourceRecord shield = ShieldSize(static_cast<tagImageRes*>(iconEntry), *icon, *tex);
        placed = PlaceIconOnLine(*m, shield, sc.clipped.data(), k, status);
      } else {
        placed = PlaceTextOnLine(*m, sc.clipped.data(), k, status);
      }
      if (!placed) {
        DeleteMark(m);
        continue;
      }
      m->SetOpacity(0);
      m_lines[mapKey] = m;
    }
  }
}

bool CPOIData::PlaceIconOnLine(tagLineMark& mark, const GLResourceRecord& size, const _VPoint* p, int n,
                               const CMapStatus& status) {
  if (n < 2 || !m_pCamera) return false;
  const int m = n / 2;
  // Steps of u x font size pixels along the segments; below one pixel they
  // would try the same pixels again (and a truncated step would not move).
  const double step = std::max(1.0, Units(mark.m_fLevel) * mark.m_nFontSize);
  const double centre[3] = {status.m_dCenterX, status.m_dCenterY, 0};
  // Walks a -> b in steps; 1 placed, 0 not, -1 the segment is too short.
  auto walk = [&](const _VPoint& a, const _VPoint& b, bool whole) {
    if (IsSeparator(a) || IsSeparator(b)) return 0;
    int64_t dx = static_cast<int64_t>(b.x) - a.x, dy = static_cast<int64_t>(b.y) - a.y;
    double len = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    if (len < 0.01) return -1;
    for (double t = 0; t <= len;) {
      int x = static_cast<int>(a.x + dx / len * t), y = static_cast<int>(a.y + dy / len * t);
      uint32_t side = kTextAnySide;
      if (PlacePointLabel(m_pCamera, x, y, &side, &size, nullptr, status)) {
        int64_t at = _kestu_vi::VPackPoint(x, y);
        int world[3] = {};
        if (!m_pCamera->ScreenToWorldArray(world, &at, 1, centre)) return 0;
        mark.m_nX = world[0];
        mark.m_nY = world[1];
        mark.m_nZ = 0;
        return 1;
      }
      t = whole ? std::trunc(t + step) : t + step;
    }
    return 0;
  };
  for (int i = 0; i < m; ++i) {
    int r = walk(p[m - 1 - i], p[m - i], false);
    if (r == 1) return true;
    if (r == -1) continue;
    if (m + i + 1 < n && walk(p[m + i + 1], p[m + i], true) == 1) return true;
  }
  return false;
}

bool CPOIData::PlaceTextOnLine(tagLineMark& mark, const _VPoint* p, int n,
                               const CMapStatus& status) {
  const int chars = mark.m_strText.GetLength();
  // The text's length: one em (the font size) a character; each glyph an
  // em after the one before.
  const double em = static_cast<double>(mark.m_nFontSize);
  const float length = static_cast<float>(Units(mark.m_fLevel) * (em * chars));
  if (mark.m_fLevel > 15 && n > 1) {
    const int m = n / 2;
    // The text's length on the screen: world units times the pixels of one.
    const double pixels = length * CMapCamera::GetScreenScale() / Units(mark.m_fLevel);
    auto trySegment = [&](int a) {
      if (IsSeparator(p[a]) || IsSeparator(p[a + 1])) return false;
      double dx = static_cast<double>(p[a + 1].x) - p[a].x, dy = static_cast<double>(p[a + 1].y) - p[a].y;
      return pixels <= std::sqrt(dx * dx + dy * dy) && FitTextOnRun(mark, p + a, 2, status, length);
    };
    for (int i = 0; i < m; ++i) {
      if (trySegment(m - 1 - i)) return true;
      if (m + i + 1 < n && trySegment(m + i)) return true;
    }
  }
  for (int start = 0; start < n;) {
    int end = start;
    while (end < n && !IsSeparator(p[end])) ++end;
    if (end - start >= 3 && FitTextOnRun(mark, p + start, end - start, status, length)) return true;
    start = end + 1;
  }
  return false;
}

bool CPOIData::FitTextOnRun(tagLineMark& mark, const _VPoint* r, int n, const CMapStatus& status, float length) {
  if (n < 2 || !m_pCamera) return false;
  LineScratch& sc = Scratch();
  sc.projected.resize(n);
  for (int i = 0; i < n; ++i) sc.projected[i] = _kestu_vi::VPackPoint(r[i].x, r[i].y);
  sc.run.resize(static_cast<size_t>(n) * 3);
  const double centre[3] = {status.m_dCenterX, status.m_dCenterY, 0};
  if (!m_pCamera->ScreenToWorldArrayD(sc.run.data(), sc.projected.data(), n, centre)) return false;
  const double* w = sc.run.data();
  const int chars = mark.m_strText.GetLength();
  if (chars == 0) return false;
  const float advance = length / static_cast<float>(chars);
  const double exactStep = Units(mark.m_fLevel) * mark.m_nFontSize;
  // Start offsets move by whole world units; finer only when that is 0.
  double step = std::trunc(exactStep);
  if (step < 1) step = exactStep;
  int s = 0;
  double d = 0;
  for (;;) {
    int e = NextDistinct(w, n, s);
    if (e < 0) return false;
    double dir[2];
    Direction(w + 3 * s, w + 3 * e, dir);
    double start[3] = {w[3 * s] + d * dir[0], w[3 * s + 1] + d * dir[1], 0};
    if (Beyond(w + 3 * s, w + 3 * e, start)) {
      s = e;
      if (s == n - 1) return false;
      d = step;
      continue;
    }
    // The path of the text from the start point.
    sc.path.assign(start, start + 3);
    double remaining = length;
    int a = s, b = e;
    double pos[2] = {start[0], start[1]};
    bool complete = false;
    for (;;) {
      double cand[2] = {pos[0] + remaining * dir[0], pos[1] + remaining * dir[1]};
      if (!Beyond(w + 3 * a, w + 3 * b, cand)) {
        sc.path.insert(sc.path.end(), {cand[0], cand[1], 0});
        complete = true;
        break;
      }
      sc.path.insert(sc.path.end(), {w[3 * b], w[3 * b + 1], 0});
      remaining = std::hypot(cand[0] - w[3 * b], cand[1] - w[3 * b + 1]);
      if (b == n - 1) return false;
      int next = NextDistinct(w, n, b);
      if (next < 0) return false;
      a = b;
      b = next;
      Direction(w + 3 * a, w + 3 * b, dir);
      pos[0] = w[3 * a];
      pos[1] = w[3 * a + 1];
    }
    if (complete && LayOutGlyphsOnPolyline(mark, sc.path.data(), static_cast<int>(sc.path.size() / 3), chars, advance) &&
        OccupyGlyphBox(mark, status))
      return true;
    if (s == n - 1 || step <= 0) return false;
    d += step;
  }
}

bool CPOIData::LayOutGlyphsOnPolyline(tagLineMark& mark, const double* P, int m, int chars, float advance) {
  if (m < 2 || chars < 1) return false;
  mark.m_arrGlyphPos.assign(chars, _kestu_vi::_VPointF3{0, 0, 0});
  mark.m_arrGlyphAngle.assign(chars, 0.0f);
  mark.m_nX = static_cast<int32_t>(P[0]);
  mark.m_nY = static_cast<int32_t>(P[1]);
  mark.m_nZ = 0;
  float dx = static_cast<float>(P[3] - P[0]), dy = static_cast<float>(P[4] - P[1]);
  float len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-5f) return false;
  float angle = Degrees(dx, dy);
  float t = 0, covered = len, before = 0;
  int seg = 0;  // the current segment starts at P[seg]
  int i = 0;
  auto place = [&]() {
    while (i < chars) {
      float next = t + advance;
      if (std::round(next) > std::round(covered + advance / 2)) return;
      t = next;
      float along = t - before;
      const double* a = P + 3 * seg;
      const double* b = a + 3;
      double sl = std::hypot(b[0] - a[0], b[1] - a[1]);
      double ux = sl > 0 ? (b[0] - a[0]) / sl : 0, uy = sl > 0 ? (b[1] - a[1]) / sl : 0;
      mark.m_arrGlyphPos[i] = _kestu_vi::_VPointF3{static_cast<float>(a[0] + ux * along - P[0]),
                                                   static_cast<float>(a[1] + uy * along - P[1]), 0};
      mark.m_arrGlyphAngle[i] = angle;
      ++i;
    }
  };
  place();
  for (int k = 2; k < m && i < chars; ++k) {
    const double* p0 = P + 3 * (k - 2);
    const double* p1 = P + 3 * (k - 1);
    const double* p2 = P + 3 * k;
    float a1 = Degrees(static_cast<float>(p0[0] - p1[0]), static_cast<float>(p0[1] - p1[1]));
    float a2 = Degrees(static_cast<float>(p2[0] - p1[0]), static_cast<float>(p2[1] - p1[1]));
    float bend = (a2 - a1) * 3.1415927f / 180.0f;
    bool straight = (bend >= 2.8797932f && bend <= 3.403392f) || (bend >= -3.403392f && bend <= -2.8797932f);
    if (!straight) return false;
    float sdx = static_cast<float>(p2[0] - p1[0]), sdy = static_cast<float>(p2[1] - p1[1]);
    before = covered;
    covered += std::sqrt(sdx * sdx + sdy * sdy);
    angle = a2;
    seg = k - 1;
    place();
  }
  return i == chars;
}

bool CPOIData::OccupyGlyphBox(const tagLineMark& mark, const CMapStatus& status) {
  if (!m_pCamera || mark.m_arrGlyphPos.empty()) return false;
  LineScratch& sc = Scratch();
  const size_t n = mark.m_arrGlyphPos.size();
  sc.glyphs.resize(n * 3);
  for (size_t i = 0; i < n; ++i) {
    sc.glyphs[3 * i] = mark.m_arrGlyphPos[i].x;
    sc.glyphs[3 * i + 1] = mark.m_arrGlyphPos[i].y;
    sc.glyphs[3 * i + 2] = 0;
  }
  // The offsets against the centre seen from the anchor keep the
  // projection in small numbers.
  const double centre[3] = {status.m_dCenterX - mark.m_nX, status.m_dCenterY - mark.m_nY, 0};
  sc.projected.resize(n);
  if (!m_pCamera->WorldToScreenArrayF(sc.projected.data(), sc.glyphs.data(), static_cast<int>(n), centre)) return false;
  _kestu_vi::CVRect box(_kestu_vi::VPackedX(sc.projected[0]), _kestu_vi::VPackedY(sc.projected[0]),
                        _kestu_vi::VPackedX(sc.projected[0]), _kestu_vi::VPackedY(sc.projected[0]));
  for (size_t i = 1; i < n; ++i) {
    const int x = _kestu_vi::VPackedX(sc.projected[i]), y = _kestu_vi::VPackedY(sc.projected[i]);
    box.left = std::min(box.left, x);
    box.right = std::max(box.right, x);
    box.top = std::min(box.top, y);
    box.bottom = std::max(box.bottom, y);
  }
  // Free half a font size around the glyph points, marked half a font size
  // beyond that.
  const int half = static_cast<int>(mark.m_nFontSize / 2);
  return OccupyScreenBox(box, status, half, half);
}

}  // namespace _kestu_framework
