/*
 * Checks a key-value store that keeps its data in a plist file. Each test works on a file in a
 * folder of its own, writes through one UserDefaults object and then often opens a second one on
 * the same path, so that what it reads must have come from disk. The tests cover typed reads,
 * refused values, a corrupt file, a write that cannot succeed at first and writes from several
 * threads. The last test uses the shared standard object instead, whose file lies outside that
 * folder.
 */
#include "platform/foundation/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/foundation/console.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"
#include "tests/platform/foundation/nul_texts.h"

namespace platform::foundation {
namespace {

namespace fs = std::filesystem;

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not see each other's files.
    dir_ = Sandbox::tmpPath() + "/defaults-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
    path_ = dir_ + "/com.example.test.plist";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::vector<std::string> filesInDir() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to give a stable list.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_, path_;
};

TEST_F(UserDefaultsTest, ValuesSurviveAReload) {
  {
    // The inner block ends this object before the file is opened again below.
    UserDefaults d(path_);
    EXPECT_TRUE(d.setObject_forKey("张三", "wendrel_uid"));
    EXPECT_TRUE(d.setBool_forKey(true, "login_already"));
    EXPECT_TRUE(d.setInteger_forKey(-60, "SMS-INTERVAL"));
    EXPECT_TRUE(d.setDouble_forKey(1.5, "begin_time"));
    // The length is passed because the bytes are binary and not a text.
    EXPECT_TRUE(d.setObject_forKey(Value::data("\x01\x02", 2), "FQ_COOKIES"));
    EXPECT_TRUE(d.setObject_forKey(Value::array({1, "a"}), "list"));
    EXPECT_TRUE(d.setObject_forKey(Value::dict({{"x", Value::date(1e9)}}), "dict"));
    EXPECT_TRUE(d.setObject_forKey("gone", "removed"));
    d.removeObjectForKey("removed");
    // No synchronize: every change is already on disk.
  }
  // This object never saw the setters, so its values can only come from the file.
  UserDefaults d(path_);
  EXPECT_EQ(d.lastError(), "");
  EXPECT_EQ(d.stringForKey("wendrel_uid"), "张三");
  EXPECT_TRUE(d.boolForKey("login_already"));
  EXPECT_EQ(d.integerForKey("SMS-INTERVAL"), -60);
  EXPECT_DOUBLE_EQ(d.doubleForKey("begin_time"), 1.5);
  EXPECT_EQ(d.dataForKey("FQ_COOKIES").bytes(), (Bytes{1, 2}));
  EXPECT_EQ(d.arrayForKey("list"), Value::array({1, "a"}));
  EXPECT_EQ(d.dictionaryForKey("dict")["x"].dateValue().epochSeconds, 1e9);
  EXPECT_TRUE(d.objectForKey("removed").isNull());
  EXPECT_TRUE(d.synchronize());
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask 077 picks the group's and others' bits: 0600 gives 0, while 0644 would leave 044 and
  // fail.
  EXPECT_EQ(st.st_mode & 077, 0u);  // private to the user
}

TEST_F(UserDefaultsTest, TypedReadersAreLenientAndKindChecked) {
  UserDefaults d(path_);
  d.setObject_forKey("12", "text number");
  d.setObject_forKey("YES", "text bool");
  d.setObject_forKey(7, "number");
  EXPECT_EQ(d.integerForKey("text number"), 12);
  EXPECT_TRUE(d.boolForKey("text bool"));
  EXPECT_EQ(d.stringForKey("number"), "7");
  // Numbers and texts convert into each other, but a container or data reader given another kind
  // answers null.
  EXPECT_TRUE(d.arrayForKey("number").isNull());
  EXPECT_TRUE(d.dictionaryForKey("text number").isNull());
  EXPECT_TRUE(d.dataForKey("number").isNull());
  EXPECT_EQ(d.integerForKey("missing"), 0);
  EXPECT_EQ(d.stringForKey("missing"), "");

  // Registered defaults answer only for keys without a stored value: "revert" comes from here,
  // while "number" stays 7 and not 99.
  d.registerDefaults(Value::dict({{"revert", true}, {"number", 99}}));
  EXPECT_TRUE(d.boolForKey("revert"));
  EXPECT_EQ(d.integerForKey("number"), 7);  // stored value wins
  EXPECT_EQ(d.dictionaryRepresentation()["revert"], Value(true));
}

TEST_F(UserDefaultsTest, StoredValuesAreCopies) {
  UserDefaults d(path_);
  Value mine = Value::dict({{"a", 1}});
  d.setObject_forKey(mine, "k");
  // Copies of a Value share their container, so this change and the one to read below would reach
  // the store if it did not copy on the way in and out.
  mine.set("a", 2);
  Value read = d.dictionaryForKey("k");
  read.set("a", 3);
  EXPECT_EQ(d.dictionaryForKey("k")["a"].integerValue(), 1);
}

TEST_F(UserDefaultsTest, ValuesWithoutAPlistFormAreRefused) {
  UserDefaults d(path_);
  d.setObject_forKey("kept", "k");
  // A refused set must leave the earlier value alone, both in memory and in the file, which the
  // fresh object below confirms.
  EXPECT_FALSE(d.setObject_forKey(Value::nullObject(), "k"));
  EXPECT_FALSE(d.setObject_forKey(Value::array({Value::nullObject()}), "k"));
  // These two bytes are not valid UTF-8, so they cannot be written as plist text.
  EXPECT_FALSE(d.setObject_forKey("\xff\xfe", "other"));
  EXPECT_TRUE(d.synchronize());  // nothing refused is pending
  EXPECT_FALSE(d.lastError().empty());
  EXPECT_EQ(UserDefaults(path_).stringForKey("k"), "kept");
  EXPECT_TRUE(d.setObject_forKey(Value(), "k"));  // null removes
  EXPECT_TRUE(UserDefaults(path_).objectForKey("k").isNull());
}

TEST_F(UserDefaultsTest, CorruptFileIsSetAsideNotEmptied) {
  // The third text is a well-formed plist whose root is an array, which cannot serve as a table of
  // keys.
  std::vector<std::string> corrupt = {
      "garbage that is not a plist", "bplist00\x01\x02",
      "<?xml version=\"1.0\"?><plist><array><string>a</string></array></plist>"};
  for (const Bytes& b : nul_texts::plistsWithNulTexts()) corrupt.emplace_back(b.begin(), b.end());
  for (const std::string& content : corrupt) {
    SCOPED_TRACE(content);
    // Every round starts with an empty folder, because the file count below must be exactly one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(path_, std::ios::binary) << content;
    // Capturing starts before the constructor runs, since loading is what logs the message.
    ConsoleCapture console;
    UserDefaults d(path_);
    EXPECT_NE(d.lastError().find("moved to"), std::string::npos) << d.lastError();
    EXPECT_TRUE(console.contains("com.example.test.plist unreadable"));
    EXPECT_TRUE(d.dictionaryRepresentation().empty());
    auto files = filesInDir();
    // One file means the bad one was renamed and no empty plist was written in its place.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("com.example.test.plist.corrupt-", 0), 0u) << files[0];
    std::ifstream in(dir_ + "/" + files[0], std::ios::binary);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, content);
    // The defaults work again afterwards.
    EXPECT_TRUE(d.setObject_forKey("v", "k"));
    EXPECT_EQ(UserDefaults(path_).stringForKey("k"), "v");
  }
}

TEST_F(UserDefaultsTest, FailedWritesAreReportedAndRetried) {
  std::string blocked = dir_ + "/blocked";
  fs::create_directories(blocked);
  // At this point "sub" does not exist; the next line puts a plain file there, so the folder for
  // d.plist cannot be made.
  UserDefaults d(blocked + "/sub/d.plist");
  std::ofstream(blocked + "/sub") << "a file where the folder should be";
  EXPECT_TRUE(d.setObject_forKey(1, "k"));  // kept in memory
  EXPECT_FALSE(d.lastError().empty());
  // The value is still pending, so synchronize tries again and fails until the blocking file is
  // removed.
  EXPECT_FALSE(d.synchronize());
  fs::remove(blocked + "/sub");
  EXPECT_TRUE(d.synchronize());
  EXPECT_EQ(UserDefaults(blocked + "/sub/d.plist").integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  UserDefaults d(path_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&d, t] {
      for (int i = 0; i < 25; ++i) {
        // Each key is unique, such as "t3-24" holding 24, so 4 threads with 25 writes leave 100
        // entries and a lost one lowers the count.
        d.setInteger_forKey(i, "t" + std::to_string(t) + "-" + std::to_string(i));
        (void)d.integerForKey("t0-0");
      }
    });
  }
  for (auto& th : threads) th.join();
  UserDefaults again(path_);
  EXPECT_EQ(again.dictionaryRepresentation().count(), 100u);
  EXPECT_EQ(again.integerForKey("t3-24"), 24);
}

TEST_F(UserDefaultsTest, StandardLivesInThePreferencesFolder) {
  // Drops a shared object that an earlier test may have left, so this test begins with a new one.
  UserDefaults::resetStandard();
  auto standard = UserDefaults::standard();
  EXPECT_EQ(standard->path(), Sandbox::preferencesPath() + "/com.fernquill.app.plist");
  EXPECT_EQ(UserDefaults::standard(), standard);
  standard->setObject_forKey("1", "revert");
  UserDefaults::resetStandard();
  EXPECT_NE(UserDefaults::standard(), standard);
  EXPECT_EQ(UserDefaults::standard()->stringForKey("revert"), "1");
  // The preferences file is not in dir_, so TearDown would leave this key behind.
  UserDefaults::standard()->removeObjectForKey("revert");
}

}  // namespace
}  // namespace platform::foundation
