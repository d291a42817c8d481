/*
 * Resets, copies and compares the identity of a map data unit and formats parts of it as key
 * texts. Equality covers nearly the whole identity, while IsSameUnit and IsSameTile look only at
 * version, level and position. Clear, operator= and operator== name the fields by hand, so a new
 * field has to be added to each of them as needed. The formatters change nothing but their output
 * text.
 */
#include "map/engine/dev/src/app/map/data/VDBID.h"

using _kestu_vi::CVString;

namespace _kestu_framework {

// The default constructor relies on this, since the numeric fields have no initialisers of their
// own.
void CKVDBID::Clear() {
  m_nVersion = m_nAux1 = m_nAux2 = m_nAux3 = m_nDataKind = 0;
  m_cIndexDepth = 0;
  m_cTableRow = -1;
  m_cFirstLevel = m_cDataLevel = m_cLevel = 0;
  m_cViewLevel = -1;
  m_cAux = 0;
  for (auto& b : m_nBlock) b = 0;
  m_nCol = m_nRow = 0;
  m_nAux4 = 0;
  m_rcBound.SetRectEmpty();
  m_strAux3.Empty();
  m_strAux4.Empty();
}

// The copy constructor calls this without Clear, so a number left out here would stay
// indeterminate in the new object.
CKVDBID& CKVDBID::operator=(const CKVDBID& o) {
  if (this == &o) return *this;
  m_nVersion = o.m_nVersion;
  m_nAux1 = o.m_nAux1;
  m_nAux2 = o.m_nAux2;
  m_nAux3 = o.m_nAux3;
  m_nDataKind = o.m_nDataKind;
  m_cIndexDepth = o.m_cIndexDepth;
  m_cTableRow = o.m_cTableRow;
  m_cFirstLevel = o.m_cFirstLevel;
  m_cDataLevel = o.m_cDataLevel;
  m_cLevel = o.m_cLevel;
  m_cViewLevel = o.m_cViewLevel;
  m_cAux = o.m_cAux;
  for (int i = 0; i < 4; ++i) m_nBlock[i] = o.m_nBlock[i];
  m_nCol = o.m_nCol;
  m_nRow = o.m_nRow;
  m_strAux1 = o.m_strAux1;
  m_rcBound = o.m_rcBound;
  m_strAux2 = o.m_strAux2;
  m_nAux4 = o.m_nAux4;
  m_strAux3 = o.m_strAux3;
  m_strAux4 = o.m_strAux4;
  return *this;
}

// Numbers are compared before texts, so strings are looked at only when all the compared numbers
// agree.
bool CKVDBID::operator==(const CKVDBID& o) const {
  if (this == &o) return true;
  if (m_rcBound != o.m_rcBound) return false;
  if (m_cAux != o.m_cAux || m_cLevel != o.m_cLevel || m_cDataLevel != o.m_cDataLevel ||
      m_cFirstLevel != o.m_cFirstLevel || m_cTableRow != o.m_cTableRow)
    return false;
  if (m_nDataKind != o.m_nDataKind || m_cIndexDepth != o.m_cIndexDepth) return false;
  if (m_nVersion != o.m_nVersion || m_nAux1 != o.m_nAux1 || m_nAux2 != o.m_nAux2 || m_nAux3 != o.m_nAux3)
    return false;
  for (int i = 0; i < 4; ++i)
    if (m_nBlock[i] != o.m_nBlock[i]) return false;
  if (m_nCol != o.m_nCol || m_nRow != o.m_nRow) return false;
  return m_strAux1 == o.m_strAux1 && m_strAux2 == o.m_strAux2 && m_strAux4 == o.m_strAux4 &&
         m_strAux3 == o.m_strAux3;
}

// Column, row, data kind and bound play no part, so identities that differ only in those count as
// the same unit.
bool CKVDBID::IsSameUnit(const CKVDBID* o) const {
  if (!o) return false;
  if (o == this) return true;
  return m_nVersion == o->m_nVersion && m_cLevel == o->m_cLevel && m_nBlock[0] == o->m_nBlock[0] &&
         m_nBlock[1] == o->m_nBlock[1] && m_nBlock[2] == o->m_nBlock[2] && m_nBlock[3] == o->m_nBlock[3];
}

bool CKVDBID::IsSameTile(const CKVDBID* o) const {
  if (!o) return false;
  if (o == this) return true;
  return m_nVersion == o->m_nVersion && m_cLevel == o->m_cLevel && m_nCol == o->m_nCol && m_nRow == o->m_nRow;
}

int CKVDBID::FormatUnitName(CVString& out, int level) const {
  // Fields are padded with blanks, which then become zeros: level 5 with blocks 12, 3, 4, 10 gives
  // "1050012030410". The widths are minimums, so a longer number lengthens the text and shifts
  // what follows.
  out.Format("%1d%2d%4d%2d%2d%2d", 1, level, m_nBlock[0], m_nBlock[1], m_nBlock[2], m_nBlock[3]);
  out.Replace(' ', '0');
  return 1;
}

// Level 22 is written as 20, so levels from 20 up share a name when their blocks agree.
int CKVDBID::GetUnitName(CVString& out) const { return FormatUnitName(out, m_cLevel < 20 ? m_cLevel : 20); }

int CKVDBID::GetRowUnitName(CVString& out) const { return FormatUnitName(out, m_cTableRow); }

int CKVDBID::GetTrafficKey(CVString& out) const {
  // Column 3, row 4, first level 12, aux2 7 and aux1 9 give "3_4_12,7,9". GetTrafficName puts the
  // level first instead, so the two texts are not interchangeable.
  out.Format("%d_%d_%d,%d,%d", m_nCol, m_nRow, static_cast<int>(m_cFirstLevel), static_cast<int>(m_nAux2),
             static_cast<int>(m_nAux1));
  return 1;
}

int CKVDBID::GetTrafficName(CVString& out) const {
  out.Format("%d_%d_%d", static_cast<int>(m_cFirstLevel), m_nCol, m_nRow);
  return 1;
}

int CKVDBID::GetTileKey(CVString& out) const {
  out.Format("%d_%d", m_nCol, m_nRow);
  return 1;
}

int CKVDBID::GetImageKey(CVString& out) const {
  out.Format("%d_%d_%d", static_cast<int>(m_cLevel), m_nCol, m_nRow);
  return 1;
}

int CKVDBID::GetHeatMapKey(CVString& out, int32_t extra) const {
  // Level 19 is written as 17, so column 3, row 4 and extra 0 give "3_4_17_0".
  out.Format("%d_%d_%d_%d", m_nCol, m_nRow, m_cLevel < 17 ? static_cast<int>(m_cLevel) : 17, extra);
  return 1;
}

int CKVDBID::GetVersionText(CVString& out) const {
  out.Format("%d", static_cast<int>(m_nVersion));
  return 1;
}

}  // namespace _kestu_framework
