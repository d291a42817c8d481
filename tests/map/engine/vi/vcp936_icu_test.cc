// The built-in code page 0 tables against ICU's windows-936 converter, cell
// by cell, under the rules of the engine's code page (user-defined areas
// left out, trail byte 0x7F as "?", the euro sign only as the byte 0x80).
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"

using _kestu_vi::CVCMMap;

namespace {

// True for the user-defined cells, which the engine leaves unmapped. Leads 0xA1 to 0xA7 are
// excluded with trails 0x40 to 0xA0, apart from 0xA767 to 0xA770, which are still compared: 0xA740
// gives true, 0xA768 false.
bool UserDefined(int lead, int trail) {
  if (lead >= 0xA1 && lead <= 0xA7 && trail >= 0x40 && trail <= 0xA0)
    return !(lead == 0xA7 && trail >= 0x67 && trail <= 0x70);
  return ((lead >= 0xAA && lead <= 0xAF) || (lead >= 0xF8 && lead <= 0xFE)) && trail >= 0xA1 && trail <= 0xFE;
}

class Icu936 : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode err = U_ZERO_ERROR;
    cnv_ = ucnv_open("windows-936", &err);
    ASSERT_TRUE(U_SUCCESS(err));
    // With the STOP callbacks ICU reports an error for an unmapped input. The default callbacks
    // would substitute a character, and that would look like a real mapping.
    ucnv_setToUCallBack(cnv_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    ucnv_setFromUCallBack(cnv_, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  }
  void TearDown() override { ucnv_close(cnv_); }
  UConverter* cnv_ = nullptr;
};

}  // namespace

TEST_F(Icu936, BytesToUnits) {
  int mismatches = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      unsigned short want = 0xFFFF;
      if (!UserDefined(lead, trail)) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        UChar out[4];
        UErrorCode err = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv_);
        // A cell counts as mapped when ICU yields exactly one unit; otherwise want stays 0xFFFF,
        // the engine's "no mapping" value.
        if (ucnv_toUChars(cnv_, out, 4, in, 2, &err) == 1 && U_SUCCESS(err)) want = out[0];
      }
      // The lead byte is the high byte here, so C4 E3 is looked up as 0xC4E3. The counter rises on
      // a mismatch alone, and the first four are printed.
      if (CVCMMap::CodePage0ToUnit(static_cast<unsigned short>(lead * 256 + trail)) != want && ++mismatches < 5)
        ADD_FAILURE() << std::hex << lead << trail;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(Icu936, UnitsToBytesWithBestFit) {
  // Lets ICU use its one-way best-fit mappings, which the engine's table also holds.
  ucnv_setFallback(cnv_, true);
  int mismatches = 0;
  for (int u = 0x80; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    unsigned short want = 0xFFFF;
    if (u != 0x20AC) {
      UChar in[1] = {static_cast<UChar>(u)};
      char out[8];
      UErrorCode err = U_ZERO_ERROR;
      ucnv_resetFromUnicode(cnv_);
      if (ucnv_fromUChars(cnv_, out, 8, in, 1, &err) == 2 && U_SUCCESS(err)) {
        int lead = static_cast<unsigned char>(out[0]), trail = static_cast<unsigned char>(out[1]);
        // This direction stores the lead byte low, in memory order: C4 E3 becomes 0xE3C4.
        if (!UserDefined(lead, trail)) want = static_cast<unsigned short>(lead | (trail << 8));
      }
    }
    if (CVCMMap::UnitToCodePage0(static_cast<unsigned short>(u)) != want && ++mismatches < 5)
      ADD_FAILURE() << std::hex << u;
  }
  EXPECT_EQ(mismatches, 0);
}
