/*
 * Checks the text codec for points and multi-part shapes, and Base64 of plain bytes. A shape's
 * text is a type character followed by parts that each end in ";". Inside a part, a point is
 * either "=" with 12 digits, giving its absolute position, or 8 digits that move the running
 * point. Tables of fixed texts pin this in both directions, random shapes must survive a round
 * trip, and damaged texts must still end in one of the parser's known results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/vi/com/util/ComplexPt.h"

using _kestu_vi::CComplexPt;
using _kestu_vi::CVArray;
using _kestu_vi::CVString;
using _kestu_vi::_VPoint;

namespace {

// Narrowing each character loses nothing here, as the codec's texts are ASCII.
std::string Ascii(const CVString& s) {
  std::string out;
  for (int i = 0; i < s.GetLength(); ++i) out += static_cast<char>(s[i]);
  return out;
}

void AddPart(CComplexPt& g, std::vector<_VPoint> pts) {
  CVArray<_VPoint> a;
  for (auto p : pts) a.Add(p);
  g.AddPart(&a);
}

// A part the shape does not have comes back as an empty vector.
std::vector<_VPoint> Part(const CComplexPt& g, int i) {
  std::vector<_VPoint> out;
  auto* p = g.GetPart(i);
  for (int k = 0; p && k < p->GetSize(); ++k) out.push_back((*p)[k]);
  return out;
}

bool Same(const std::vector<_VPoint>& a, const std::vector<_VPoint>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

}  // namespace

TEST(GeoCodecTest, PointCodes) {
  // A coordinate takes six base64 digits of 6 bits, lowest first: 100 is 36 + 1 * 64, so "kB" and
  // four "A". Six digits hold 36 bits, so the last carries just the top two of the 32: "D" for -1,
  // "C" for INT_MIN.
  struct Case {
    int x, y;
    const char* code;
  } cases[] = {
      {0, 0, "=AAAAAAAAAAAA"},
      {1, 64, "=BAAAAAABAAAA"},
      {100, 200, "=kBAAAAIDAAAA"},
      {-1, -1, "=/////D/////D"},
      {INT_MIN, INT_MAX, "=AAAAAC/////B"},
  };
  for (const auto& c : cases) {
    // The "x" already in the string must survive: the encoder appends.
    CVString out("x");
    EncodePointCode(c.x, c.y, out);
    EXPECT_EQ(Ascii(out), std::string("x") + c.code);
    // Starting away from zero shows that an absolute code ignores the old position.
    _VPoint p = {5, 5};
    EXPECT_EQ(DecodePointCodeLong(c.code, &p), 0);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  _VPoint p = {7, 8};
  EXPECT_EQ(DecodePointCodeLong("=AAAAAAAAAAA", &p), -1);  // 12 characters
  // A text that is too short gives -1 and a foreign character something lower. Both leave p alone,
  // which the steps below build on.
  EXPECT_LT(DecodePointCodeLong("=AAAAA!AAAAAA", &p), -1);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(DecodePointCode("DAAAFAA", &p), -1);
  EXPECT_LT(DecodePointCode("DAAA-AAg", &p), -1);
  // A step has four digits per axis: 23 bits of size and a sign in the top bit, not two's
  // complement. "FAAg" is 5 with the sign set by "g" (32), so (7, 8) moves to (10, 3).
  EXPECT_EQ(DecodePointCode("DAAAFAAg", &p), 0);  // (+3, -5)
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 3);
  EXPECT_EQ(DecodePointCode("////////", &p), 0);  // the largest negative step
  EXPECT_EQ(p.x, 10 - 0x7FFFFF);

  EXPECT_EQ(GeoCodeKind("."), 1);
  EXPECT_EQ(GeoCodeKind("-x"), 2);
  EXPECT_EQ(GeoCodeKind("*"), 3);
  EXPECT_EQ(GeoCodeKind("=") + GeoCodeKind("") + GeoCodeKind(nullptr), 0);
  // The weights give each kind its own decimal digit: 1 + 20 + 300.
  EXPECT_EQ(GeoCodeKind('.') + 10 * GeoCodeKind('-') + 100 * GeoCodeKind('*'), 321);
  EXPECT_EQ(GeoCodeKind('=') + GeoCodeKind('\0'), 0);
}

TEST(GeoCodecTest, FormatGeoStringStepsAndJumps) {
  // A part always opens with an absolute point, even where a step would fit: in the fourth row the
  // second part returns to (0, 0) by 0x7FFFFF and is still written with "=". A part without points
  // leaves just its ";".
  struct Case {
    int type;
    std::vector<std::vector<_VPoint>> parts;
    const char* text;
  } cases[] = {
      {2, {{{100, 200}, {103, 195}}}, "-=kBAAAAIDAAAADAAAFAAg;"},
      {1, {{{0, 0}}}, ".=AAAAAAAAAAAA;"},
      // A step of 0x7FFFFF stays relative, 0x800000 is written absolute.
      {3, {{{0, 0}, {0x7FFFFF, 0}, {0x7FFFFF, 0x7FFFFF + 0x800000}}}, "*=AAAAAAAAAAAA///fAAAA=///fAA////AA;"},
      {2, {{{0, 0}, {-0x7FFFFF, 0}}, {{0, 0}}}, "-=AAAAAAAAAAAA////AAAA;=AAAAAAAAAAAA;"},
      // 32-bit wrap of the step would look small; it is a jump.
      {2, {{{INT_MAX, 0}, {INT_MIN, 0}}}, "-=/////BAAAAAA=AAAAACAAAAAA;"},
      {2, {{}}, "-;"},
  };
  for (const auto& c : cases) {
    CComplexPt g;
    g.m_nType = c.type;
    for (const auto& p : c.parts) AddPart(g, p);
    CVString out;
    int n = FormatGeoString(&g, &out);
    EXPECT_EQ(Ascii(out), c.text);
    // The result is the number of characters written.
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
    EXPECT_EQ(EncodeGeoString(&g, &out), n);

    CComplexPt back;
    back.m_nType = c.type;
    EXPECT_EQ(ParseComplexGeoString(c.text, &back), 1) << c.text;
    ASSERT_EQ(back.GetPartSize(), static_cast<int>(c.parts.size()));
    for (int i = 0; i < back.GetPartSize(); ++i) EXPECT_TRUE(Same(Part(back, i), c.parts[i])) << c.text;
  }
  CComplexPt g;
  CVString out;
  EXPECT_EQ(FormatGeoString(nullptr, &out), -1);
  EXPECT_EQ(FormatGeoString(&g, nullptr), -2);
  // A new shape, with no type set and no parts, is refused, and so is type 4 below.
  EXPECT_EQ(FormatGeoString(&g, &out), -3);
  g.m_nType = 4;
  EXPECT_EQ(FormatGeoString(&g, &out), -3);
}

TEST(GeoCodecTest, ParseRefusesBrokenTexts) {
  // Here -1 means there was nothing to parse, 0 that the text broke off and 1 that it was read to
  // its end. Parts closed before the break stay in the shape, so a 0 can come with one part.
  // Points with no closing ";" are lost although the result is 1.
  struct Case {
    const char* text;
    int type;
    int result;
    int parts;
  } cases[] = {
      {"", 2, -1, 0},
      {"-", 2, -1, 0},
      {".=AAAAAAAAAAAA;", 2, 0, 0},                     // type character differs
      {"-=AAAAAAAAAAAA;=AAAAAA", 2, 0, 1},              // "=" with fewer than 13 left
      {"-=AAAAAAAAAAAADAAA", 2, 0, 0},                  // step cut short
      {"-=AAAAAA!AAAAA;", 2, 0, 0},                     // outside the alphabet
      {"-=AAAAAAAAAAAA;DAAA|AAA;", 2, 0, 1},            // "|" is no digit
      {"-=AAAAAAAAAAAADAAAAAAA", 2, 1, 0},              // trailing points dropped
      {"-;;", 2, 1, 2},                                 // empty parts
      {"x=AAAAAAAAAAAA;", 0, 0, 0},
  };
  for (const auto& c : cases) {
    CComplexPt g;
    g.m_nType = c.type;
    EXPECT_EQ(ParseComplexGeoString(c.text, &g), c.result) << c.text;
    EXPECT_EQ(g.GetPartSize(), c.parts) << c.text;
  }
  EXPECT_EQ(ParseComplexGeoString("-;", nullptr), -1);
  CComplexPt g;
  g.m_nType = 2;
  EXPECT_EQ(ParseComplexGeoString(nullptr, &g), -1);

  // The running point carries across parts.
  ASSERT_EQ(ParseComplexGeoString("-=kBAAAAIDAAAA;DAAAFAAg;", &g), 1);
  // The second part opens with a step, which the parser accepts although the formatter does not
  // write it: (100 + 3, 200 - 5).
  EXPECT_TRUE(Same(Part(g, 1), {{103, 195}}));
}

TEST(GeoCodecTest, RandomGeometriesRoundTrip) {
  std::mt19937 rng(20261221);
  std::uniform_int_distribution<int> any(INT_MIN, INT_MAX);
  // The range reaches past the largest relative step, 0x7FFFFF, so both forms of point turn up.
  std::uniform_int_distribution<int> small(-0x900000, 0x900000);
  for (int round = 0; round < 200; ++round) {
    CComplexPt g;
    g.m_nType = 1 + round % 3;
    std::vector<std::vector<_VPoint>> parts(1 + rng() % 3);
    for (auto& part : parts) {
      _VPoint p = {any(rng), any(rng)};
      // Zero points are allowed, so empty parts take the round trip too.
      int n = static_cast<int>(rng() % 6);
      for (int i = 0; i < n; ++i) {
        part.push_back(p);
        // Unsigned addition wraps where signed overflow would be undefined, so a walk may cross
        // the ends of the int range.
        p.x = static_cast<int>(static_cast<uint32_t>(p.x) + static_cast<uint32_t>(small(rng)));
        p.y = rng() % 4 ? static_cast<int>(static_cast<uint32_t>(p.y) + static_cast<uint32_t>(small(rng))) : any(rng);
      }
      AddPart(g, part);
    }
    CVString text;
    ASSERT_GT(FormatGeoString(&g, &text), 0);
    std::string ascii = Ascii(text);
    CComplexPt back;
    back.m_nType = g.m_nType;
    ASSERT_EQ(ParseComplexGeoString(ascii.c_str(), &back), 1) << ascii;
    ASSERT_EQ(back.GetPartSize(), static_cast<int>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_TRUE(Same(Part(back, static_cast<int>(i)), parts[i])) << ascii;
  }
}

// Bounded seeded mutation of valid texts: the parser must stay inside its
// input whatever it is given (run under AddressSanitizer).
TEST(GeoCodecTest, MutatedTextsParseSafely) {
  const std::string seeds[] = {"-=kBAAAAIDAAAADAAAFAAg;", "*=AAAAAAAAAAAA///fAAAA=///fAA////AA;", ".=AAAAAAAAAAAA;"};
  // Digits, separators and type characters are mixed with bytes outside the alphabet; the "- 1"
  // where it is used leaves out the closing NUL.
  const char alphabet[] = "=;|.-*ABZaz09+/!\x01\xff";
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string s = seeds[i % 3];
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: s.erase(at, 1 + rng() % 3); break;
        default: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
      }
    }
    CComplexPt g;
    // Taking the type from the damaged text keeps the type comparison from refusing it early, so
    // the body gets parsed.
    g.m_nType = GeoCodeKind(s.c_str());
    int r = ParseComplexGeoString(s.c_str(), &g);
    EXPECT_GE(r, -1);
    EXPECT_LE(r, 1);
    CComplexPt framed;
    // FromChars, a second way into the parser, gets the same damage behind a front of up to 14 of
    // its characters and a "|".
    framed.FromChars(("." + s.substr(0, 14) + "|" + s).c_str());
  }
}

TEST(GeoCodecTest, Base64OfByteStrings) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    char out[16];
    // The filler proves that the encoder writes its own closing NUL, which the returned count
    // leaves out.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(Base64Encode(out, c.in), static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(out, c.out);
  }
  // Data with zero bytes inside needs the form with a length: 0, 0xFF, 0xFE become "AP/+" and the
  // last 0 "AA==".
  const unsigned char bytes[] = {0, 0xFF, 0xFE, 0};
  char out[16];
  EXPECT_EQ(Base64Encode(out, bytes, 4), 8);
  EXPECT_STREQ(out, "AP/+AA==");
  char untouched[4] = {'x', 'x', 'x', 'x'};
  // With no input nothing is written, not even a NUL.
  EXPECT_EQ(Base64Encode(untouched, nullptr), 0);
  EXPECT_EQ(untouched[0], 'x');
  EXPECT_EQ(Base64Encode(nullptr, "f"), 0);
}
