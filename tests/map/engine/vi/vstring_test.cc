/*
 * Checks the engine's text layer: conversion between bytes and 16-bit units in CVCMMap, the
 * CVString class, and the vi_ functions on wide text. FromBytes and ToBytes drive the raw-buffer
 * conversions for code page 0, a double-byte table, and for 65001, which is UTF-8. A null output
 * buffer turns a conversion into a counting call, and the counting rules are tested separately
 * because they differ between the code pages. Most tests are tables of inputs and exact results,
 * including empty, null and out-of-range arguments; UTF-8 decoding is also compared with a simple
 * reference decoder on random text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VString.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using vtest::Str;
using vtest::U;
using vtest::W;

namespace {

std::u16string FromBytes(unsigned cp, const std::string& bytes) {
  // No input byte gives more than one unit, so one unit per byte is enough; the extra one keeps
  // the buffer non-empty for empty input.
  std::vector<unsigned short> out(bytes.size() + 1);
  int n = CVCMMap::MultiByteToWideChar(cp, bytes.data(), static_cast<int>(bytes.size()), out.data());
  return std::u16string(reinterpret_cast<const char16_t*>(out.data()), n);
}

std::string ToBytes(unsigned cp, const std::u16string& units) {
  // One 16-bit unit takes at most three bytes in UTF-8 and two in code page 0; the extra byte is
  // for the terminator.
  std::string out(units.size() * 3 + 1, '\0');
  int n = CVCMMap::WideCharToMultiByte(cp, W(units.c_str()), static_cast<int>(units.size()), out.data(),
                                       static_cast<int>(out.size()));
  // UTF-8 results count the terminating zero and code page 0 results do not: "ab" gives 3 and 2.
  // An empty UTF-8 result is 0, so there is nothing to take off.
  if (cp == 65001 && n > 0) --n;
  return out.substr(0, n);
}

}  // namespace

TEST(CodePage0, BytesToUnits) {
  // Some literals are split, as in "\xFF" "a", because a hex escape would otherwise swallow the
  // letter after it. Unmapped bytes and user-defined pairs vanish without a trace, while the pair
  // 81 7F turns into a question mark.
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"\x41\x80\xC4\xE3", u"\u0041\u20AC\u4F60"},
      {"\xFF" "a", u"a"},
      {"\xA2\xAB\xA2\xAC\xA2\xB0", u"\uE766\uE767\uE76B"},  // private-use cells
      {"\xA7\x67\xA7\x70", u"\uE72D\uE736"},                // the ten kept cells of lead 0xA7
      {"\xA1\x40\xA7\xA0" "x", u"x"},                       // user-defined area A1-A7 / 40-A0
      {"\xAA\xA1\xAF\xFE\xF8\xA1\xFE\xFE" "y", u"y"},       // user-defined areas AA-AF, F8-FE / A1-FE
      {"\x81\x7F", u"?"},                                   // trail 0x7F inside a range
      {"\x81\x40", u"\u4E02"},
      {"ab\xC4", u"ab"},                                    // lead byte at the end
      {std::string("a\0b", 3), u"a"},                       // stops at a zero byte
  };
  for (const Case& c : cases) EXPECT_EQ(FromBytes(0, c.bytes), c.units) << c.bytes;
  // Counting does not consult the table: one per byte below 0x81 and per lead.
  EXPECT_EQ(CVCMMap::MultiByteToWideChar(0, "\x41\x80\xA1\x40\xFF", 5, nullptr), 3);
  EXPECT_EQ(CVCMMap::MultiByteToWideChar(0, nullptr, 5, nullptr), 0);
  EXPECT_EQ(CVCMMap::MultiByteToWideChar(0, "a", 0, nullptr), 0);
}

TEST(CodePage0, UnitsToBytes) {
  struct Case {
    std::u16string units;
    std::string bytes;
  } cases[] = {
      {u"\u4F60", "\xC4\xE3"},
      {u"\u00C0", "\xA8\xA4"},  // best fit
      {u"\u00A2", "\xA1\xE9"},  // best fit
      {u"\u20AC", ""},          // no entry
      {u"ab", "ab"},
      {u"\uE766", "\xA2\xAB"},
      {u"\U0001F600", ""},  // surrogates have no mapping
  };
  for (const Case& c : cases) EXPECT_EQ(ToBytes(0, c.units), c.bytes);
  EXPECT_EQ(CVCMMap::WideCharToMultiByte(0, W(u"ab"), 2, nullptr), 2);
  // A length of -1 means up to the zero unit: two ASCII bytes and one pair, with no terminator
  // counted.
  EXPECT_EQ(CVCMMap::WideCharToMultiByte(0, W(u"ab\u4F60"), -1, nullptr), 4);
}

// Every cell of table 1 converts back to its own bytes, except the few codes
// that share a character with another code.
TEST(CodePage0, TableOneRoundTrips) {
  int cells = 0, mismatches = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      // The argument has the lead byte on top, so the bytes C4 E3 are passed as 0xC4E3. 0xFFFF in
      // return means that the cell is empty.
      unsigned short u = CVCMMap::CodePage0ToUnit(static_cast<unsigned short>(lead * 256 + trail));
      if (u == 0xFFFF) continue;
      ++cells;
      unsigned short back = CVCMMap::UnitToCodePage0(u);
      // The way back has the other byte order, with the lead in the low byte: 0xE3C4 for the same
      // character.
      if (back != (lead | (trail << 8))) ++mismatches;
    }
  }
  // 126 leads by 190 trails are tried. The lower bound keeps the test from passing on a mostly
  // empty table.
  EXPECT_GT(cells, 21000);
  EXPECT_LT(mismatches, 10);
}

TEST(Utf8, Conversions) {
  struct Case {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"abc", u"abc"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"\xF0\x9F\x98\x80", u"\uF600"},  // 4-byte sequence keeps its low 16 bits
      {"\x80" "a", u"\u0080a"},         // stray continuation byte
      {"a\xE4\xB8", u"a"},              // sequence cut by the end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromBytes(65001, c.bytes), c.units) << c.bytes;
  }
  EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, W(u"ab"), 2, nullptr), 3);
  // Empty text gives 0, not 1 for a lone terminator.
  EXPECT_EQ(CVCMMap::WideCharToMultiByte(65001, W(u""), -1, nullptr), 0);
  EXPECT_EQ(ToBytes(65001, u"a\u00E9\u4E2D"), "a\xC3\xA9\xE4\xB8\xAD");
  EXPECT_EQ(Str(CVCMMap::Utf8ToUnicode("\xE4\xB8\xAD", 3)), u"\u4E2D");
  EXPECT_TRUE(CVCMMap::Utf8ToUnicode("", 0).IsEmpty());
}

// The decoder's bulk loop (eight ASCII bytes at a time, no end checks while
// six bytes remain) against a plain decoder of one character at a time, on
// seeded random texts of ASCII, zero bytes, sequences of every length, stray
// continuation bytes and cut sequences, with outputs of every size.
TEST(Utf8, BulkDecodingMatchesCharacterByCharacter) {
  // The reference decoder. A null out only counts and ignores outSize; otherwise decoding stops
  // when the output is full.
  auto plain = [](const std::string& in, int outSize, std::vector<unsigned short>* out) {
    const auto* b = reinterpret_cast<const unsigned char*>(in.data());
    int length = static_cast<int>(in.size());
    int i = 0, n = 0;
    while (i < length && b[i] != 0) {
      unsigned c = b[i], value = c;
      // The lead byte alone decides the length. ASCII and stray continuation bytes stand for
      // themselves, so 0x80 becomes U+0080.
      int extra = c < 0xC0 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
      // Removes the length bits. For E4 B8 AD: 0xE4 & 0x0F = 4, then 4 << 6 | 0x38 = 0x138, then
      // 0x138 << 6 | 0x2D = 0x4E2D.
      if (extra) value = c & (0x3Fu >> extra);
      // A sequence that runs past the end is dropped whole, and this check also keeps the reads
      // below inside the input.
      if (i + extra >= length) break;
      bool cut = false;
      for (int k = 1; k <= extra && !cut; ++k) {
        // A zero byte ends the text even inside a sequence. Other bytes are not checked for being
        // continuations; just their low six bits are used.
        cut = b[i + k] == 0;
        value = (value << 6) | (b[i + k] & 0x3F);
      }
      if (cut) break;
      if (out) {
        if (n >= outSize) break;
        out->push_back(static_cast<unsigned short>(value));
      }
      ++n;
      i += extra + 1;
    }
    return n;
  };
  // The empty entry at index 3 stands for a zero byte, which a C string cannot carry; it is
  // replaced when the text is put together.
  const char* pieces[] = {"a", "0123456789", " ", "", "\xC3\xA9", "\xE4\xB8\xAD",
                          "\xF0\x9F\x98\x80", "\xF8\x88\x80\x80\x80", "\xFC\x84\x80\x80\x80\x80",
                          "\x80", "\xBF", "\xE4", "\xE4\xB8", "\xFE"};
  unsigned seed = 54;
  // A small generator of its own, in wrapping unsigned arithmetic, so the texts are the same on
  // every platform.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string in;
    int parts = static_cast<int>(next() % 24);
    for (int k = 0; k < parts; ++k) {
      // There are 14 pieces and 20 possible picks. The six extra picks become "a", which makes
      // runs long enough for the bulk loop.
      unsigned pick = next() % (std::size(pieces) + 6);
      if (pick >= std::size(pieces)) pick = 0;  // mostly ASCII runs
      in += pick == 3 ? std::string(1, '\0') : std::string(pieces[pick]);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(CVCMMap::MultiByteToWideChar(65001, in.data(), static_cast<int>(in.size()), nullptr),
              plain(in, 0, nullptr));
    // Runs from 0 to one more than the input length, so the output can be too small, exact or too
    // large.
    int outSize = static_cast<int>(next() % (in.size() + 2));
    // Filled with a marker value and one unit longer than any possible answer, so that reading
    // got[n] stays in range.
    std::vector<unsigned short> want, got(in.size() + 1, 0xEEEE);
    int n = plain(in, outSize, &want);
    ASSERT_EQ(CVCMMap::MultiByteToWideChar(65001, in.data(), static_cast<int>(in.size()), got.data(), outSize), n);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin()));
    EXPECT_EQ(got[static_cast<size_t>(n)], 0xEEEE);  // nothing written past the answer
  }
}

TEST(Utf8, BufferRules) {
  CVString s = U(u"a\u4E2D");
  // One byte for the letter, three for U+4E2D and one for the terminator.
  EXPECT_EQ(CVCMMap::UnicodeToUtf8Buffer(s, nullptr, 0), 5);
  char small[4] = {'x', 'x', 'x', 'x'};
  // With one byte too few the call returns 0 and leaves the buffer untouched, rather than writing
  // a cut text.
  EXPECT_EQ(CVCMMap::UnicodeToUtf8Buffer(s, small, 4), 0);
  EXPECT_EQ(small[0], 'x');
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(CVCMMap::UnicodeToUtf8Buffer(s, buf, 8), 5);
  EXPECT_STREQ(buf, "a\xE4\xB8\xAD");
  EXPECT_EQ(CVCMMap::UnicodeToUtf8Buffer(CVString(), buf, 8), 0);

  // Whole texts, up to the first zero unit.
  EXPECT_EQ(CVCMMap::UnicodeToUtf8String(s), "a\xE4\xB8\xAD");
  EXPECT_EQ(CVCMMap::UnicodeToUtf8String(CVString()), "");
  const char16_t withZero[] = {u'a', 0, u'b'};
  // The explicit length of 3 puts a zero unit inside the string; the conversion still stops there.
  EXPECT_EQ(CVCMMap::UnicodeToUtf8String(CVString(reinterpret_cast<const unsigned short*>(withZero), 3)), "a");

  int size = 0;
  char* cp0 = CVCMMap::Utf8ToCodePage0("a\xE4\xBD\xA0", 4, &size);
  ASSERT_NE(cp0, nullptr);
  EXPECT_STREQ(cp0, "a\xC4\xE3");
  // Counts the terminator: one byte, one pair and the zero. The same count can be read back from
  // the array with VArrayCount.
  EXPECT_EQ(size, 4);
  EXPECT_EQ(VArrayCount(cp0), 4);
  CVCMMap::FreeCodePage0(cp0);
  EXPECT_EQ(CVCMMap::Utf8ToCodePage0("", 0, &size), nullptr);

  char* v = VStringToCodePage0(U(u"\u4F60b"));
  EXPECT_STREQ(v, "\xC4\xE3" "b");
  // This result is released through CVMem, while the one from Utf8ToCodePage0 goes to
  // FreeCodePage0.
  CVMem::Deallocate(v);
}

// Escapes are made from the UTF-8 bytes with upper-case digits, so U+00E9 becomes %C3%A9. A space
// becomes %20 and not a plus sign.
TEST(Utf8, UrlEncode) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"a b/\u00E9", u"a%20b%2F%C3%A9"},
      {u"AZaz09-._~", u"AZaz09-._~"},
      {u"\u4E2D", u"%E4%B8%AD"},
      {u"", u""},
      {u"&=?+", u"%26%3D%3F%2B"},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(CVCMMap::UrlEncode(U(c.in.c_str()))), c.out);
}

TEST(CVString, ConstructionAndLayout) {
  CVString a("ab\xC4\xE3");
  EXPECT_EQ(Str(a), u"ab\u4F60");
  EXPECT_EQ(a.GetLength(), 3);
  // The length in units sits in the four bytes just before the text, and a zero unit follows the
  // text.
  EXPECT_EQ(*reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(a.GetBuffer()) - 4), 3u);
  EXPECT_EQ(a.GetBuffer()[3], 0);
  // An empty string has no buffer at all, so GetBuffer gives null and not a pointer to a zero
  // unit.
  EXPECT_EQ(CVString("").GetBuffer(), nullptr);
  EXPECT_EQ(CVString(static_cast<const char*>(nullptr)).GetBuffer(), nullptr);
  CVString b(a);
  EXPECT_NE(b.GetBuffer(), a.GetBuffer());
  // Assigning a string to itself must not lose the text.
  b = b;
  EXPECT_EQ(Str(b), u"ab\u4F60");
  b = CVString();
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(a.GetAt(5), 0);
  EXPECT_EQ(a.GetAt(-1), 0);
  // Out of range, so it changes nothing, just as GetAt gives 0 there.
  a.SetAt(7, 'z');
  a.SetAt(0, 'A');
  EXPECT_EQ(Str(a), u"Ab\u4F60");
}

TEST(CVString, Append) {
  CVString s;
  s += "ab";
  s += static_cast<unsigned short>('c');
  s += U(u"\u4E2D");
  s += "";
  s += static_cast<const char*>(nullptr);
  EXPECT_EQ(Str(s), u"abc\u4E2D");
  // The source is the string's own buffer, so its text must survive the growth of that buffer.
  s += s;
  EXPECT_EQ(Str(s), u"abc\u4E2Dabc\u4E2D");
  EXPECT_EQ(Str("x" + U(u"y") + "z"), u"xyz");
  CVString t = U(u"abc");
  // GetBuffer(1) points at the second unit, so "bc" is appended to "abc".
  t += t.GetBuffer(1);  // text inside the string itself
  EXPECT_EQ(Str(t), u"abcbc");
}

TEST(CVString, Compare) {
  // For an empty left side the narrow overload gives 1 and the CVString overload gives -1, so the
  // two are not interchangeable there.
  EXPECT_EQ(CVString().Compare("x"), 1);
  EXPECT_EQ(CVString().Compare(CVString("x")), -1);
  EXPECT_EQ(CVString("x").Compare(CVString()), 1);
  EXPECT_EQ(CVString().Compare(CVString()), 0);
  EXPECT_EQ(CVString("x").Compare(""), 1);
  EXPECT_EQ(CVString().Compare(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(CVString("abc").Compare("abd"), -1);
  EXPECT_EQ(CVString("abc").Compare("abc"), 0);
  EXPECT_EQ(CVString("b").Compare(CVString("a")), 1);
  // As a signed 16-bit value 0x8000 would be negative and sort before the letter.
  EXPECT_EQ(U(u"\u8000").Compare(CVString("a")), 1);  // unsigned units
  EXPECT_EQ(CVString("AbC").CompareNoCase(CVString("aBc")), 0);
  EXPECT_EQ(CVString().CompareNoCase(CVString("a")), -1);
  EXPECT_TRUE(CVString("a") == CVString("a"));
  EXPECT_TRUE(CVString("a") != CVString("A"));
}

TEST(CVString, Substrings) {
  // A negative start counts as 0 without shortening the count, so Mid(-3, 2) is "ab". Counts
  // beyond the end are clipped, and zero or negative counts give an empty string.
  CVString s("abcdef");
  struct Case {
    CVString got;
    std::u16string want;
  } cases[] = {
      {s.Mid(2, 100), u"cdef"}, {s.Mid(6, 1), u""},   {s.Mid(1, 0), u""},   {s.Mid(1, -2), u""},
      {s.Mid(-3, 2), u"ab"},    {s.Left(0), u""},     {s.Left(2), u"ab"},   {CVString("abc").Right(10), u"abc"},
      {s.Right(2), u"ef"},      {s.Right(-1), u""},   {CVString().Mid(0, 3), u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Str(c.got), c.want);
}

TEST(CVString, FindReplaceDelete) {
  CVString s("abcdef");
  EXPECT_EQ(s.Find('b', 6), -1);
  EXPECT_EQ(s.Find('b', -4), 1);
  // An empty pattern matches at the start position, but only while that lies inside the text;
  // position 6 is already the end.
  EXPECT_EQ(s.Find(W(u""), 2), 2);
  EXPECT_EQ(s.Find(W(u""), 6), -1);
  EXPECT_EQ(s.Find(W(u"cd"), 0), 2);
  EXPECT_EQ(s.Find(W(u"cd"), 3), -1);
  EXPECT_EQ(s.Find(W(u"x"), 7), -1);
  EXPECT_EQ(s.Find("ef"), 4);
  EXPECT_EQ(s.Find(static_cast<const unsigned short*>(nullptr), 0), -1);
  EXPECT_EQ(CVString().Find('a'), -1);
  EXPECT_EQ(CVString("abca").ReverseFind('a'), 3);
  EXPECT_EQ(CVString("abca").ReverseFind('z'), -1);

  CVString r("a/b/c");
  EXPECT_EQ(r.Replace('/', '\\'), 2);
  EXPECT_EQ(Str(r), u"a\\b\\c");
  // Replacing a character with itself reports no replacements.
  EXPECT_EQ(r.Replace('a', 'a'), 0);

  struct Case {
    // The result is the length left after the deletion. A negative index counts as 0, so {-3, 2}
    // removes "ab", and a count past the end is clipped.
    int index, count, result;
    std::u16string left;
  } cases[] = {
      {4, 10, 4, u"abcd"}, {-3, 2, 4, u"cdef"}, {0, 0, 6, u"abcdef"}, {6, 1, 6, u"abcdef"},
      {-1, 10, 0, u""},    {1, 2, 4, u"adef"},
  };
  for (const Case& c : cases) {
    CVString d("abcdef");
    EXPECT_EQ(d.Delete(c.index, c.count), c.result);
    EXPECT_EQ(Str(d), c.left);
  }
  EXPECT_EQ(CVString().Delete(0, 1), 0);
}

TEST(CVString, TrimAndCase) {
  CVString s("  a b  ");
  s.TrimLeft();
  EXPECT_EQ(Str(s), u"a b  ");
  s.TrimRight();
  EXPECT_EQ(Str(s), u"a b");
  CVString blank("   ");
  blank.TrimLeft();
  // Trimming everything away also gives up the buffer, as for any empty string.
  EXPECT_EQ(blank.GetBuffer(), nullptr);
  // Only ASCII letters change case; U+00E9 stays as it is in both directions.
  CVString t = U(u"aZ\u00E9");
  t.MakeUpper();
  EXPECT_EQ(Str(t), u"AZ\u00E9");
  t.MakeLower();
  EXPECT_EQ(Str(t), u"az\u00E9");
}

TEST(CVString, Format) {
  CVString s;
  // Even in a wide format, %s takes narrow code page 0 text, so C4 E3 becomes U+4F60. The %ld
  // value is 2^40, which shows that it is not cut to 32 bits.
  s.Format(W(u"%d-%s-%ld"), -12, "\xC4\xE3", static_cast<long>(1) << 40);
  EXPECT_EQ(Str(s), u"-12-\u4F60-1099511627776");
  std::string longText(2000, 'x');
  s.Format("%s", longText.c_str());
  // Longer results are cut to 511 units.
  EXPECT_EQ(s.GetLength(), 511);
}

TEST(WideFunctions, Table) {
  // Parsing stops at the first character that is not a digit, and text without leading digits
  // gives 0.
  EXPECT_EQ(vi_wcstoi(W(u"-12ab")), -12);
  EXPECT_EQ(vi_wcstoi(W(u"ab")), 0);
  EXPECT_EQ(vi_wcstoi(W(u"42")), 42);
  EXPECT_EQ(vi_wcslen(W(u"abc")), 3);
  EXPECT_EQ(vi_wcscmp(W(u"a"), W(u"b")), -1);
  EXPECT_EQ(vi_wcsncmp(W(u"abc"), W(u"abd"), 2), 0);
  EXPECT_EQ(vi_wcsncmp(W(u"abc"), W(u"abd"), 3), 'c' - 'd');
  EXPECT_EQ(vi_wcsicmp(W(u"ABC"), W(u"abc")), 0);
  EXPECT_LT(vi_wcsicmp(W(u"a"), W(u"B")), 0);
  const unsigned short* t = W(u"abca");
  EXPECT_EQ(vi_wcschr(t, 'c'), t + 2);
  // Searching for zero finds the terminator, four units in.
  EXPECT_EQ(vi_wcschr(t, 0), t + 4);
  EXPECT_EQ(vi_wcschr(t, 'z'), nullptr);
  EXPECT_EQ(vi_wcsrchr(t, 'a'), t + 3);
  EXPECT_EQ(vi_wcsstr(t, W(u"ca")), t + 2);
  EXPECT_EQ(vi_wcsstr(t, W(u"")), t);
  // An empty pattern matches at the start of a text, except when the text is empty too.
  EXPECT_EQ(vi_wcsstr(W(u""), W(u"")), nullptr);
  EXPECT_TRUE(vi_iswspace(' '));
  EXPECT_FALSE(vi_iswspace('\t'));
  // An array and not a literal, because the text is changed in place.
  char b[] = "AbC";
  EXPECT_STREQ(vi_strlwr(b), "abc");
}
