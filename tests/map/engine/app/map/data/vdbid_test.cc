/*
 * Pins down the key texts made from a CKVDBID and the rules by which ids compare, copy and reset.
 * Two small builders fill the fields that the block keys and the tile keys read and leave the rest
 * as constructed; the key test runs such ids through a table of expected strings. Equality, reset
 * and the two looser matches are checked by changing fields of otherwise equal ids. The tests
 * share no ids, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "map/engine/dev/src/app/map/data/VDBID.h"

using _kestu_framework::CKVDBID;
using _kestu_vi::CVString;

namespace {

// Narrows each unit to one char, which loses nothing for ASCII; the keys here hold digits, signs,
// commas and underscores.
std::string Ascii(const CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s[i]);
  return out;
}

CKVDBID Unit(int level, int row, int b0, int b1, int b2, int b3) {
  CKVDBID id;
  id.m_cLevel = static_cast<int8_t>(level);
  id.m_cTableRow = static_cast<int8_t>(row);
  id.m_nBlock[0] = b0;
  id.m_nBlock[1] = b1;
  id.m_nBlock[2] = b2;
  id.m_nBlock[3] = b3;
  return id;
}

// The first level is set apart from the level because the traffic keys print the former. The fixed
// 8 and 9 show up in the traffic key as "9,8", second field first.
CKVDBID Tile(int level, int first, int col, int row) {
  CKVDBID id;
  id.m_cLevel = static_cast<int8_t>(level);
  id.m_cFirstLevel = static_cast<int8_t>(first);
  id.m_nCol = col;
  id.m_nRow = row;
  id.m_nAux1 = 8;
  id.m_nAux2 = 9;
  return id;
}

}  // namespace

TEST(VDBIDTest, KeyTexts) {
  // Unit keys read as 1, two digits of level or row, four of the first block and two for each
  // other block: 1 08 0123 04 05 06. The widths are minimums, so block 16383 makes the text one
  // longer, and level -1 fills its two places with the sign.
  struct Case {
    const char* what;
    CKVDBID id;
    std::function<int(const CKVDBID&, CVString&)> key;
    const char* text;
  } cases[] = {
      {"zero padding", Unit(8, 0, 123, 4, 5, 6), &CKVDBID::GetUnitName, "1080123040506"},
      {"level capped at 20", Unit(22, 0, 7, 0, 12, 3), &CKVDBID::GetUnitName, "1200007001203"},
      {"row, no cap", Unit(22, 0, 7, 0, 12, 3), &CKVDBID::GetRowUnitName, "1000007001203"},
      {"row 11", Unit(3, 11, 0, 0, 0, 9), &CKVDBID::GetRowUnitName, "1110000000009"},
      {"negative level", Unit(-1, 0, 1, 2, 3, 4), &CKVDBID::GetUnitName, "1-10001020304"},
      {"wide block", Unit(16, 0, 16383, 63, 63, 63), &CKVDBID::GetUnitName, "11616383636363"},
      {"traffic key", Tile(18, 17, 3, -4), &CKVDBID::GetTrafficKey, "3_-4_17,9,8"},
      {"traffic name", Tile(18, 17, 3, -4), &CKVDBID::GetTrafficName, "17_3_-4"},
      {"tile key", Tile(18, 17, 3, -4), &CKVDBID::GetTileKey, "3_-4"},
      {"image key", Tile(19, 19, 3, -4), &CKVDBID::GetImageKey, "19_3_-4"},
      {"heat map capped at 17", Tile(19, 17, 5, -2), [](const CKVDBID& i, CVString& s) { return i.GetHeatMapKey(s, 3); },
       "5_-2_17_3"},
      {"heat map below the cap", Tile(12, 12, 5, -2),
       [](const CKVDBID& i, CVString& s) { return i.GetHeatMapKey(s, -1); }, "5_-2_12_-1"},
      {"heat map negative level", Tile(-3, 0, 0, 0),
       [](const CKVDBID& i, CVString& s) { return i.GetHeatMapKey(s, 0); }, "0_0_-3_0"},
  };
  for (auto& c : cases) {
    // Old text in the target shows up if a key is appended instead of replacing it.
    CVString out("old");
    EXPECT_EQ(c.key(c.id, out), 1) << c.what;
    EXPECT_EQ(Ascii(out), c.text) << c.what;
  }
  CKVDBID v;
  // The version is printed as a signed number, so all bits set reads -1.
  v.m_nVersion = 0xFFFFFFFFu;
  CVString out;
  v.GetVersionText(out);
  EXPECT_EQ(Ascii(out), "-1");
  v.m_nVersion = 20261226;
  v.GetVersionText(out);
  EXPECT_EQ(Ascii(out), "20261226");
}

TEST(VDBIDTest, EqualityTakesEveryFieldButViewLevelAndAux4) {
  const CKVDBID fresh;
  EXPECT_TRUE(fresh == CKVDBID());
  EXPECT_TRUE(fresh == fresh);
  // Each change has to differ from the constructed value or the row proves nothing: the table row
  // starts at -1, so 0 counts as a change.
  struct Change {
    const char* field;
    std::function<void(CKVDBID&)> apply;
    bool equal;
  } changes[] = {
      {"m_cViewLevel", [](CKVDBID& i) { i.m_cViewLevel = 5; }, true},
      {"m_nAux4", [](CKVDBID& i) { i.m_nAux4 = 5; }, true},
      {"m_nVersion", [](CKVDBID& i) { i.m_nVersion = 1; }, false},
      {"m_nAux1", [](CKVDBID& i) { i.m_nAux1 = 1; }, false},
      {"m_nAux2", [](CKVDBID& i) { i.m_nAux2 = 1; }, false},
      {"m_nAux3", [](CKVDBID& i) { i.m_nAux3 = 1; }, false},
      {"m_nDataKind", [](CKVDBID& i) { i.m_nDataKind = 1; }, false},
      {"m_cIndexDepth", [](CKVDBID& i) { i.m_cIndexDepth = 4; }, false},
      {"m_cTableRow", [](CKVDBID& i) { i.m_cTableRow = 0; }, false},
      {"m_cFirstLevel", [](CKVDBID& i) { i.m_cFirstLevel = 1; }, false},
      {"m_cDataLevel", [](CKVDBID& i) { i.m_cDataLevel = 1; }, false},
      {"m_cLevel", [](CKVDBID& i) { i.m_cLevel = 1; }, false},
      {"m_cAux", [](CKVDBID& i) { i.m_cAux = 1; }, false},
      {"m_nBlock[3]", [](CKVDBID& i) { i.m_nBlock[3] = 1; }, false},
      {"m_nCol", [](CKVDBID& i) { i.m_nCol = 1; }, false},
      {"m_nRow", [](CKVDBID& i) { i.m_nRow = -1; }, false},
      {"m_rcBound", [](CKVDBID& i) { i.m_rcBound.top = 1; }, false},
      {"m_strAux1", [](CKVDBID& i) { i.m_strAux1 = "a"; }, false},
      {"m_strAux2", [](CKVDBID& i) { i.m_strAux2 = "a"; }, false},
      {"m_strAux3", [](CKVDBID& i) { i.m_strAux3 = "a"; }, false},
      {"m_strAux4", [](CKVDBID& i) { i.m_strAux4 = "a"; }, false},
  };
  for (auto& c : changes) {
    CKVDBID changed;
    c.apply(changed);
    EXPECT_EQ(changed == fresh, c.equal) << c.field;
    EXPECT_EQ(fresh == changed, c.equal) << c.field;
    CKVDBID copy;
    copy = changed;
    EXPECT_TRUE(copy == changed) << c.field;
    // The view level and aux 4 take no part in ==, so the copy is checked for them by hand.
    EXPECT_EQ(copy.m_cViewLevel, changed.m_cViewLevel) << c.field;
    EXPECT_EQ(copy.m_nAux4, changed.m_nAux4) << c.field;
  }
}

TEST(VDBIDTest, ClearKeepsTheFirstTwoTexts) {
  CKVDBID id;
  EXPECT_EQ(id.m_cTableRow, -1);
  EXPECT_EQ(id.m_cViewLevel, -1);
  id.m_strAux1 = "one";
  id.m_strAux2 = "two";
  id.m_strAux3 = "three";
  id.m_strAux4 = "four";
  id.m_nVersion = 7;
  id.m_cTableRow = 2;
  id.m_cViewLevel = 3;
  id.m_nBlock[2] = 9;
  id.m_rcBound.Set(1, 2, 3, 4);
  EXPECT_EQ(id.Reset(), 1);
  EXPECT_EQ(Ascii(id.m_strAux1), "one");
  EXPECT_EQ(Ascii(id.m_strAux2), "two");
  EXPECT_TRUE(id.m_strAux3.IsEmpty());
  EXPECT_TRUE(id.m_strAux4.IsEmpty());
  // Comparing with a fresh id that got the same two texts covers the fields == looks at; the view
  // level has to be checked separately.
  CKVDBID expected;
  expected.m_strAux1 = "one";
  expected.m_strAux2 = "two";
  EXPECT_TRUE(id == expected);
  EXPECT_EQ(id.m_cTableRow, -1);
  EXPECT_EQ(id.m_cViewLevel, -1);
}

TEST(VDBIDTest, SameUnitAndSameTile) {
  CKVDBID empty;
  EXPECT_FALSE(empty.IsSameUnit(nullptr));
  EXPECT_FALSE(empty.IsSameTile(nullptr));
  EXPECT_TRUE(empty.IsSameUnit(&empty));

  CKVDBID a = Unit(14, 1, 1, 2, 3, 4), b = a;
  b.m_nCol = 99;  // not part of the unit test
  b.m_rcBound.Set(0, 1, 1, 0);
  EXPECT_TRUE(a.IsSameUnit(&b));
  EXPECT_FALSE(a.IsSameTile(&b));
  b = a;
  b.m_nBlock[1] = 0;
  // Blocks count for the unit match and not for the tile match, while the version below breaks
  // both.
  EXPECT_FALSE(a.IsSameUnit(&b));
  EXPECT_TRUE(a.IsSameTile(&b));
  b = a;
  b.m_nVersion = 3;
  EXPECT_FALSE(a.IsSameUnit(&b));
  EXPECT_FALSE(a.IsSameTile(&b));
  b = a;
  b.m_cTableRow = 5;  // neither test looks at the row
  EXPECT_TRUE(a.IsSameUnit(&b));
  EXPECT_TRUE(a.IsSameTile(&b));
}
