/*
 * Tests reading and writing property lists in XML and binary form, in memory and through files.
 * One sample tree with the supported kinds goes through both formats, and hand-written or foreign
 * documents check that the reader does not merely agree with the writer. Further tests feed it
 * cut, mutated and unreadable input, and give the writer values that have no plist form. File
 * tests work in a folder made for each test, and cover atomic replacement, missing files and
 * setting corrupt files aside.
 */
#include "platform/foundation/plist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/foundation/sandbox.h"
#include "tests/platform/foundation/nul_texts.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

// Holds values that are easy to lose on the way: 9007199254740993 is 2^53 + 1, which a double
// would round, and the text has XML markup, a control character and line ends. The data is given
// its length of 10 because it begins with a NUL byte. The key order is deliberately not
// alphabetical, so sorting would be noticed.
Value sample() {
  return Value::dict({
      {"zeta", "中文 text & <tags> ]]> \x01\t\r\n"},
      {"alpha", int64_t{-42}},
      {"big", int64_t{9007199254740993}},
      {"min", int64_t{INT64_MIN}},
      {"real", 2.5},
      {"yes", true},
      {"no", false},
      {"data", Value::data("\x00\x01\xff binary", 10)},
      {"empty data", Value(Bytes{})},
      {"date", Value::date(1700000000.25)},
      {"old date", Value::date(-100000000.0)},
      {"list", Value::array({1, "two", Value::array(), Value::dict({})})},
      {"nested", Value::dict({{"b", 1}, {"a", Value::dict({{"deep", "x"}})}})},
      {"", "empty key"},
  });
}

// Reads the bytes unchanged; a file that cannot be opened gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets a folder named after itself, removed afterwards. The file count in
// FilesAreWrittenAtomically depends on nothing else being in there.
class PlistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Sandbox::tmpPath() + "/plist-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
};

TEST_F(PlistTest, RoundTripsInBothFormatsKeepKindsAndOrder) {
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    SCOPED_TRACE(format == PlistFormat::Xml ? "xml" : "binary");
    std::string error;
    Bytes bytes = writePlist(sample(), format, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    PlistResult r = parsePlist(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.format, format);
    // XML dates have no fraction, so 1700000000.25 comes back as 1700000000 there, while binary
    // keeps the quarter second.
    Value expected = sample();
    if (format == PlistFormat::Xml) expected.set("date", Value::date(1700000000));  // whole seconds
    EXPECT_EQ(r.value, expected);
    EXPECT_EQ(r.value.keys(), sample().keys());
    EXPECT_TRUE(r.value["alpha"].isInteger());
    EXPECT_EQ(r.value["min"].integerValue(), INT64_MIN);
    EXPECT_TRUE(r.value["yes"].isBool());
    EXPECT_TRUE(r.value["data"].isData());
    EXPECT_TRUE(r.value["date"].isDate());
    if (format == PlistFormat::Binary) {
      EXPECT_DOUBLE_EQ(r.value["date"].dateValue().epochSeconds, 1700000000.25);
    }
    EXPECT_DOUBLE_EQ(r.value["old date"].dateValue().epochSeconds, -100000000.0);
  }
}

TEST_F(PlistTest, ReadsAHandWrittenXmlPlist) {
  const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>Offline Debug</key><true/>
  <key>Auto Update Version Code</key><string>12</string>
  <key>count</key><integer>-7</integer>
  <key>when</key><date>2001-01-01T00:01:00Z</date>
  <key>bytes</key><data>AAEC</data>
  <key>pi</key><real>3.25</real>
</dict>
</plist>
)";
  PlistResult r = parsePlist(xml, std::strlen(xml));
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_TRUE(r.value["Offline Debug"].boolValue());
  // The plist holds this as the string "12"; integerValue converts it.
  EXPECT_EQ(r.value["Auto Update Version Code"].integerValue(), 12);
  EXPECT_EQ(r.value["count"].integerValue(), -7);
  // 2001-01-01T00:00:00Z is 978307200 seconds after 1970, and the document's time is one minute
  // later.
  EXPECT_DOUBLE_EQ(r.value["when"].dateValue().epochSeconds, 978307260.0);
  // The base64 text AAEC stands for the three bytes 0, 1, 2.
  EXPECT_EQ(r.value["bytes"].bytes(), (Bytes{0, 1, 2}));
  EXPECT_DOUBLE_EQ(r.value["pi"].doubleValue(), 3.25);
}

// Plists of another writer (Python's plistlib): dates of 1900, 2100 and
// 1850 (with a fraction, binary only) and the integers 2^64 - 1, -1 and
// 2^63 - 1 read as what they are in both formats, and such dates are written
// and read back.
TEST_F(PlistTest, DatesOfEveryYearAndUnsignedIntegersOfOtherWriters) {
  const std::string hex =
      "62706c6973743030d60102030405060708090a0b0c536f6c64546c6174655466726163536d6178536e656753746f7033c1e7bf"
      "48e00000003341e75fca3e00000033c1f1bb42340c0000140000000000000000ffffffffffffffff13ffffffffffffffff137f"
      "ffffffffffffff0815191e23272b2f38414a5b640000000000000101000000000000000d00000000000000000000000000000"
      "06d";
  Bytes binary;
  // Turns two hex digits into one byte, for example ff into 255. The condition i + 1 < size keeps
  // substr from taking half a pair at the end.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) binary.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>old</key>
	<date>1900-01-01T00:00:00Z</date>
	<key>late</key>
	<date>2100-06-01T12:34:56Z</date>
	<key>max</key>
	<integer>18446744073709551615</integer>
	<key>neg</key>
	<integer>-1</integer>
	<key>top</key>
	<integer>9223372036854775807</integer>
</dict>
</plist>
)";
  for (const Bytes& bytes : {binary, Bytes(xml.begin(), xml.end())}) {
    PlistResult r = parsePlist(bytes);
    ASSERT_TRUE(r.ok()) << r.error;
    SCOPED_TRACE(r.format == PlistFormat::Binary ? "binary" : "xml");
    EXPECT_EQ(r.value["old"].dateValue().epochSeconds, -2208988800.0);
    EXPECT_EQ(r.value["late"].dateValue().epochSeconds, 4115536496.0);
    // Only the binary document has this key, because the XML date form cannot carry the fraction.
    if (r.format == PlistFormat::Binary) {
      EXPECT_DOUBLE_EQ(r.value["frac"].dateValue().epochSeconds, -3781450432.75);
    }
    // 2^64 - 1 does not fit int64, so it is read as a double. The nearest double is 2^64, and the
    // literal here rounds the same way, so exact equality holds. Taken as signed, the same bits
    // would be -1.
    EXPECT_EQ(r.value["max"].doubleValue(), 18446744073709551615.0);
    EXPECT_GT(r.value["max"].doubleValue(), 0);
    EXPECT_EQ(r.value["neg"].integerValue(), -1);
    EXPECT_TRUE(r.value["neg"].isInteger());
    EXPECT_EQ(r.value["top"].integerValue(), INT64_MAX);
  }
  // -62135596800 is the first second of year 1, well before both 1970 and 2001.
  const Value dates = Value::dict({{"old", Value::date(-2208988800.0)}, {"late", Value::date(4115536496.0)},
                                   {"first", Value::date(-62135596800.0)}});
  // Before 2001 with a fraction (binary keeps it): the fraction counts back.
  const Value fractions = Value::dict({{"1999", Value::date(920524567.25)}, {"1966", Value::date(-100000000.5)}});
  const Bytes frac = writePlist(fractions, PlistFormat::Binary);
  ASSERT_FALSE(frac.empty());
  EXPECT_EQ(parsePlist(frac).value, fractions);
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    std::string error;
    const Bytes written = writePlist(dates, format, &error);
    ASSERT_FALSE(written.empty()) << error;
    PlistResult back = parsePlist(written);
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_EQ(back.value, dates);
  }
}

TEST_F(PlistTest, CorruptInputIsAnError) {
  Bytes good = writePlist(sample(), PlistFormat::Binary);
  ASSERT_FALSE(good.empty());
  // The last entry keeps only the first half of a good binary plist, which loses the trailer at
  // the end that tells where its objects are.
  std::vector<std::string> bad = {
      "",
      "not a plist at all",
      "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
      "<plist><dict><key>a</key><integer>1</integer></plist>",
      "bplist00",
      std::string(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() / 2)),
  };
  for (const auto& b : bad) {
    PlistResult r = parsePlist(b.data(), b.size());
    EXPECT_FALSE(r.ok()) << b.substr(0, 40);
    EXPECT_TRUE(r.value.isNull());
  }
}

// libplist cannot hand out a text holding a NUL: such a plist is damaged.
TEST_F(PlistTest, TextsThatCannotBeReadMakeThePlistDamaged) {
  std::vector<Bytes> bad = nul_texts::plistsWithNulTexts();
  // Two markers, two document shapes and two formats make 8.
  ASSERT_EQ(bad.size(), 8u);
  std::string notUtf8 = "<plist version=\"1.0\"><dict><key>K</key><string>a\xff</string></dict></plist>";
  bad.emplace_back(notUtf8.begin(), notUtf8.end());
  for (const Bytes& b : bad) {
    PlistResult r = parsePlist(b);
    EXPECT_FALSE(r.ok()) << std::string(b.begin(), b.end());
    // The hand-made document is recognised by its length alone, so no NUL document in the list may
    // have the same size, or the wrong message would be expected for it.
    EXPECT_NE(r.error.find(b.size() == notUtf8.size() ? "not UTF-8" : "NUL"), std::string::npos) << r.error;
    EXPECT_TRUE(r.value.isNull());
  }
  // Through a file, the path is named.
  std::string path = dir_ + "/nul.plist";
  // Entry 1 is the binary form of the first document, with the NUL in a text value. The temporary
  // stream closes at the end of the statement, so the file is complete before it is read.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bad[1].data()),
                                              static_cast<std::streamsize>(bad[1].size()));
  EXPECT_NE(readPlistFile(path).error.find("nul.plist"), std::string::npos);
}

// Mutated binary and XML plists are read or refused, never crash or abort.
TEST_F(PlistTest, MutatedInputParsesSafely) {
  // The third seed is already refused before any edit: it is a binary plist with a NUL inside a
  // nested key, so changes to it exercise the paths around unreadable texts.
  const Bytes seeds[] = {writePlist(sample(), PlistFormat::Binary),
                         writePlist(sample(), PlistFormat::Xml), nul_texts::plistsWithNulTexts()[3]};
  const uint8_t pieces[] = {0, 1, 0x0F, 0x10, 0x13, 0x5F, 0x6F, 0xD1, 0xFF, '<', '>', '&', '#'};
  // A fixed seed makes the same edits on each run, so a failure can be repeated.
  std::mt19937 rng(0x9115);
  for (int i = 0; i < 6000; ++i) {
    Bytes b = seeds[i % 3];
    // Makes 1 to 4 edits, fewer if deletions empty the buffer. The emptiness test also protects
    // the size() - 1 below from wrapping.
    for (int e = 0, edits = 1 + static_cast<int>(rng() % 4); e < edits && !b.empty(); ++e) {
      // Counts back from the end. About half the draws stay within the last 48 bytes, where a
      // binary plist has its trailer, and the rest may land anywhere. The min handles short
      // buffers: with 20 bytes and a draw of 30 it gives 19, so at is 0.
      size_t at = b.size() - 1 - std::min<size_t>(b.size() - 1, rng() % (rng() % 2 ? 48 : b.size()));
      switch (rng() % 3) {
        case 0: b[at] = pieces[rng() % sizeof pieces]; break;
        case 1: b[at] = static_cast<uint8_t>(rng()); break;
        default: b.erase(b.begin() + static_cast<ptrdiff_t>(at)); break;
      }
    }
    PlistResult r = parsePlist(b);
    // Whatever still parses is also written, to run the writer over odd trees. Its result is
    // ignored, since a refusal is as acceptable as success.
    if (r.ok()) writePlist(r.value, PlistFormat::Binary);
  }
}

TEST_F(PlistTest, ValuesWithoutAPlistFormAreRefused) {
  using namespace std::string_literals;
  // A plist has no null, and a single one deep inside makes the whole tree fail. Texts with a NUL
  // or broken UTF-8 are refused as keys and as values.
  const Value refused[] = {
      Value(),
      Value::nullObject(),
      Value::dict({{"a", Value::array({Value::nullObject()})}}),
      Value("cut\0here"s),
      Value("\xff not UTF-8"),
      Value::dict({{"\xc3", "bad key"}}),
  };
  for (const Value& v : refused) {
    for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
      std::string error;
      EXPECT_TRUE(writePlist(v, format, &error).empty()) << v;
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST_F(PlistTest, FilesAreWrittenAtomically) {
  std::string path = dir_ + "/a.plist";
  std::string error;
  ASSERT_TRUE(writePlistFile(path, sample(), PlistFormat::Binary, &error)) << error;
  PlistResult r = readPlistFile(path);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.value, sample());

  // A failed write leaves the old file whole and no temporary behind.
  EXPECT_FALSE(writePlistFile(path, Value::dict({{"x", Value::nullObject()}}), PlistFormat::Xml, &error));
  EXPECT_EQ(readPlistFile(path).value, sample());
  ASSERT_TRUE(writePlistFile(path, Value::dict({{"v", 2}}), PlistFormat::Binary, &error));
  EXPECT_EQ(readPlistFile(path).value["v"].integerValue(), 2);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);

  // A folder that cannot be written to reports an error.
  EXPECT_FALSE(writePlistFile(dir_ + "/missing/b.plist", sample(), PlistFormat::Xml, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PlistTest, MissingAndCorruptFiles) {
  PlistResult missing = readPlistFile(dir_ + "/none.plist");
  EXPECT_FALSE(missing.ok());
  // rfind with position 0 looks only at the start of the text, so 0 means "begins with missing".
  // Callers can thus tell an absent file from a corrupt one, whose error below must not begin that
  // way.
  EXPECT_EQ(missing.error.rfind("missing", 0), 0u) << missing.error;

  std::string path = dir_ + "/bad.plist";
  std::ofstream(path) << "<plist><dict><key>k</key>";
  PlistResult r = readPlistFile(path);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.rfind("missing", 0), std::string::npos);
  // The corrupt file is moved, not copied or deleted: path is free again and the returned name
  // holds the old bytes.
  std::string aside = setAsideCorruptFile(path);
  ASSERT_FALSE(aside.empty());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(readAll(aside), "<plist><dict><key>k</key>");
  EXPECT_NE(aside.find("bad.plist.corrupt-"), std::string::npos);
  // A second corrupt file in the same second gets its own name.
  std::ofstream(path) << "again";
  std::string second = setAsideCorruptFile(path);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, aside);
  EXPECT_EQ(readAll(second), "again");
}

}  // namespace
}  // namespace platform::foundation
