/*
 * Checks that value trees and typed records survive being archived to bytes and read back, and
 * that damaged or foreign archives are refused with an error. A record supplies its class name and
 * a dictionary of fields; the unarchiver uses that name to find the decode function registered by
 * the fixture, which rebuilds the object. Archives are themselves property lists, so several tests
 * open or forge them with the plist functions directly.
 */
#include "platform/foundation/keyed_archive.h"

#include <gtest/gtest.h>

#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"
#include "tests/platform/foundation/nul_texts.h"

namespace platform::foundation {
namespace {

// A cookie-like record, as the network layer archives its cookies.
struct TestCookie : Archivable {
  std::string name, value, domain;
  double expires = 0;  // 0: session cookie
  bool secure = false;

  std::string archiveClassName() const override { return "TestCookie"; }
  // A session cookie leaves the expires key out. decode then reads a date from a missing key, and
  // the round trip of such a cookie holds only because that gives 0 again.
  Value encodeWithCoder() const override {
    Value v = Value::dict({{"name", name}, {"value", value}, {"domain", domain}, {"secure", secure}});
    if (expires > 0) v.set("expires", Value::date(expires));
    return v;
  }
  // Only the name is checked: a missing or non-string name returns null, which the unarchiver must
  // report as a failure. The other fields take whatever their accessors give for the wrong kind.
  static std::shared_ptr<Archivable> decode(const Value& f) {
    if (!f["name"].isString()) return nullptr;
    auto c = std::make_shared<TestCookie>();
    c->name = f["name"].string();
    c->value = f["value"].string();
    c->domain = f["domain"].string();
    c->secure = f["secure"].boolValue();
    c->expires = f["expires"].dateValue().epochSeconds;
    return c;
  }
  // Lets the tests compare records by content, since the unarchiver creates new objects. The
  // expiry is compared exactly, so the archive may not round it.
  bool operator==(const TestCookie& o) const {
    return name == o.name && value == o.value && domain == o.domain && expires == o.expires &&
           secure == o.secure;
  }
};

class KeyedArchiveTest : public ::testing::Test {
 protected:
  // Runs before each test, so the same class name is registered repeatedly. Without it no
  // TestCookie could be decoded.
  void SetUp() override { KeyedArchiver::registerClass("TestCookie", &TestCookie::decode); }
};

TEST_F(KeyedArchiveTest, ValueTreesRoundTripEqual) {
  // Nulls are included, both nested and as the root, although a plain plist cannot hold them, so
  // the archiver needs its own form for them.
  const Value trees[] = {
      Value::dict({{"s", "中文"},
                   {"i", -5},
                   {"r", 0.25},
                   {"b", true},
                   {"d", Value::data("\0\1", 2)},
                   {"t", Value::date(1600000000.5)},
                   {"n", Value::nullObject()},
                   {"l", Value::array({Value::array(), Value::dict({}), "x"})},
                   // Looks like an encoded object but is a plain dictionary.
                   {"tricky", Value::dict({{"$class", "NSArray"}, {"$items", Value::array({1})}})}}),
      Value::array({1, 2, 3}),
      Value("just a text"),
      Value(),
  };
  for (const Value& tree : trees) {
    SCOPED_TRACE(tree.description());
    std::string error;
    Bytes bytes = KeyedArchiver::archivedDataWithRootObject(tree, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    Value back = KeyedUnarchiver::unarchiveObjectWithData(bytes, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(back, tree);
    EXPECT_EQ(back.type(), tree.type());
    EXPECT_EQ(back.keys(), tree.keys());
  }
}

// Containers are wrapped in a dictionary that names their class and keeps the contents under
// $entries or $items, while the integer is stored as it is. Because a user's keys sit below
// $entries, a user key called $class cannot be taken for the wrapper's own.
TEST_F(KeyedArchiveTest, DocumentedLayout) {
  Bytes bytes = KeyedArchiver::archivedDataWithRootObject(Value::dict({{"k", Value::array({1})}}));
  PlistResult r = parsePlist(bytes);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.format, PlistFormat::Binary);
  EXPECT_EQ(r.value["$archiver"].string(), "FQKeyedArchiver");
  EXPECT_EQ(r.value["$version"].integerValue(), 1);
  const Value& top = r.value["$top"];
  EXPECT_EQ(top["$class"].string(), "NSDictionary");
  EXPECT_EQ(top["$entries"]["k"]["$class"].string(), "NSArray");
  EXPECT_EQ(top["$entries"]["k"]["$items"][0].integerValue(), 1);
}

TEST_F(KeyedArchiveTest, RecordsRoundTrip) {
  auto a = std::make_shared<TestCookie>();
  a->name = "KSUSS";
  a->value = "secret";
  a->domain = ".127.0.0.1";
  a->expires = 1856000000;
  auto b = std::make_shared<TestCookie>();
  b->name = "session";
  b->secure = true;
  std::vector<std::shared_ptr<TestCookie>> cookies = {a, b};

  std::string error;
  Bytes bytes = KeyedArchiver::archivedDataWithRootRecords(cookies, &error);
  ASSERT_FALSE(bytes.empty()) << error;
  std::string path = Sandbox::tmpPath() + "/cookies.archive";
  ASSERT_TRUE(writeFileAtomically(path, bytes, &error)) << error;

  auto back = KeyedUnarchiver::unarchiveRecordsOfType<TestCookie>(bytes, &error);
  ASSERT_EQ(back.size(), 2u) << error;
  EXPECT_EQ(*back[0], *a);
  EXPECT_EQ(*back[1], *b);

  // The same archive read as plain values shows the class of each record.
  Value plain = KeyedUnarchiver::unarchiveObjectWithFile(path, &error);
  ASSERT_EQ(plain.count(), 2u) << error;
  EXPECT_EQ(plain[0]["$class"].string(), "TestCookie");
  EXPECT_EQ(plain[0]["name"].string(), "KSUSS");

  // A lone record comes back as a base pointer, hence the cast. The list reader accepts the same
  // bytes and gives a list of one.
  Bytes one = KeyedArchiver::archivedDataWithRootRecord(*a);
  auto single = std::dynamic_pointer_cast<TestCookie>(KeyedUnarchiver::unarchiveRecordWithData(one));
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, *a);
  EXPECT_EQ(KeyedUnarchiver::unarchiveRecordsWithData(one).size(), 1u);
}

TEST_F(KeyedArchiveTest, BadArchivesFail) {
  // Archiving needs no registration, so this record can be written; reading it fails, and the
  // error names the class.
  struct Unknown : Archivable {
    std::string archiveClassName() const override { return "NotRegistered"; }
    Value encodeWithCoder() const override { return Value::dict({{"a", 1}}); }
  };
  // Borrows a registered class name but stores a number as the name, so TestCookie::decode returns
  // null.
  struct Broken : Archivable {
    std::string archiveClassName() const override { return "TestCookie"; }
    Value encodeWithCoder() const override { return Value::dict({{"name", 5}}); }
  };
  std::string error;
  EXPECT_TRUE(KeyedUnarchiver::unarchiveRecordsWithData(KeyedArchiver::archivedDataWithRootRecord(Unknown()), &error).empty());
  EXPECT_NE(error.find("NotRegistered"), std::string::npos) << error;
  EXPECT_FALSE(KeyedUnarchiver::unarchiveRecordWithData(KeyedArchiver::archivedDataWithRootRecord(Broken()), &error));
  EXPECT_FALSE(error.empty());

  Bytes good = KeyedArchiver::archivedDataWithRootObject(Value::dict({{"a", 1}}));
  // In order: no bytes, an archive without its last 5 bytes, a plist without the archive header,
  // an unsupported version, and an array wrapper that lacks its $items.
  const Bytes bad[] = {
      Bytes{},
      Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(good.size() - 5)),
      writePlist(Value::dict({{"a", 1}}), PlistFormat::Binary),
      writePlist(Value::dict({{"$archiver", "FQKeyedArchiver"}, {"$version", 2}, {"$top", 1}}), PlistFormat::Binary),
      writePlist(Value::dict({{"$archiver", "FQKeyedArchiver"}, {"$version", 1},
                              {"$top", Value::dict({{"$class", "NSArray"}})}}),
                 PlistFormat::Binary),
  };
  std::vector<Bytes> damaged(std::begin(bad), std::end(bad));
  // Two markers, as a value or as a key, in two plist formats add 8 documents to the 5 above.
  for (const char* marker : {nul_texts::kNulMarker, nul_texts::kNulMarkerUtf16}) {
    for (const Value& root : {Value::dict({{"name", marker}}), Value::dict({{marker, 1}})}) {
      for (Bytes& b : nul_texts::withNulText(KeyedArchiver::archivedDataWithRootObject(root))) {
        damaged.push_back(std::move(b));
      }
    }
  }
  for (const Bytes& b : damaged) {
    // Cleared each time so that a message left from the previous document cannot satisfy the
    // check. The error matters because a null value alone is also a valid root.
    error.clear();
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(b, &error).isNull());
    EXPECT_FALSE(error.empty());
  }
  // A value that has no archive form (a date past the plist range) fails to archive.
  EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(Value::date(1e12), &error).empty());
}

}  // namespace
}  // namespace platform::foundation
