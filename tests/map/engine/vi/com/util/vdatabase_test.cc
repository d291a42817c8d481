#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "map/engine/dev/src/vi/com/util/VDatabase.h"
#include "platform/foundation/sandbox.h"
#include "tests/map/engine/vi/vtest_util.h"

using _kestu_vi::CVDatabase;
using _kestu_vi::CVResultSet;
using _kestu_vi::CVStatement;
using _kestu_vi::CVString;

namespace {

class CVDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string dir = platform::foundation::Sandbox::tmpPath();
    std::filesystem::create_directories(dir);
    std::u16string path(dir.begin(), dir.end());
    path += u"/地图缓存 ü.sdb";
    path_ = path;
    std::filesystem::remove(std::filesystem::path(path_));
    ASSERT_EQ(db_.Open(vtest::U(path_.c_str())), 0);
    Exec(u"create table store (id integer primary key autoincrement, key varchar(64), value blob)");
  }

  void Exec(const char16_t* sql) {
    CVStatement s;
    ASSERT_EQ(db_.CompileStatement(vtest::U(sql), s), 0);
    ASSERT_EQ(s.ExecUpdate(), 1);
  }

  std::u16string path_;
  CVDatabase db_;
};

}  // namespace

TEST_F(CVDatabaseTest, OpensUtf16PathsOnce) {
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(path_)));
  EXPECT_EQ(db_.Open(vtest::U(u"/nonexistent/elsewhere.sdb")), 0);  // keeps the first
  EXPECT_TRUE(db_.IsTableExist(vtest::U(u"store")));
  EXPECT_EQ(db_.Close(), 0);
  EXPECT_EQ(db_.Close(), 1001);
  EXPECT_FALSE(db_.IsTableExist(vtest::U(u"store")));
  EXPECT_NE(db_.Open(vtest::U(u"/nonexistent-dir/x/y.sdb")), 0);
  EXPECT_EQ(db_.m_pDB, nullptr);
  ASSERT_EQ(db_.Open(vtest::U(path_.c_str())), 0);  // the table is in the file
  EXPECT_TRUE(db_.IsTableExist(vtest::U(u"store")));
}

TEST_F(CVDatabaseTest, TextBlobAndNullColumns) {
  CVStatement insert;
  ASSERT_EQ(db_.CompileStatement(vtest::U(u"insert into store (key, value) values (?, ?)"), insert), 0);
  const unsigned char blob[] = {0, 1, 2, 0xFF, 0};
  ASSERT_EQ(insert.BindString(1, vtest::U(u"键 ' \"; drop table store;--")), 0);
  ASSERT_EQ(insert.BindBlob(2, blob, sizeof blob), 0);
  ASSERT_EQ(insert.ExecUpdate(), 1);
  ASSERT_EQ(insert.BindString(1, CVString()), 0);  // never given a text: NULL
  ASSERT_EQ(insert.BindBlob(2, nullptr, 3), 0);
  ASSERT_EQ(insert.ExecUpdate(), 1);  // reset by the first run, runs again
  ASSERT_EQ(insert.BindString(1, vtest::U(u"third")), 0);
  ASSERT_EQ(insert.ExecUpdate(), 1);

  CVStatement query;
  ASSERT_EQ(db_.CompileStatement(vtest::U(u"select key, value, key is null, length(value) from store order by id"), query), 0);
  CVResultSet rows;
  ASSERT_EQ(query.ExecQuery(rows), 0);
  EXPECT_EQ(rows.GetCount(), 3);
  ASSERT_EQ(rows.Next(), 1);  // the first row again
  CVString key;
  rows.GetStringValue(0, key);
  EXPECT_EQ(vtest::Str(key), u"键 ' \"; drop table store;--");
  int length = 0;
  rows.GetBytesValue(1, nullptr, &length);
  EXPECT_EQ(length, 5);
  unsigned char buf[5] = {9, 9, 9, 9, 9};
  length = 4;  // one byte short: nothing copied
  rows.GetBytesValue(1, buf, &length);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(buf[0], 9);
  rows.GetBytesValue(1, buf, &length);
  EXPECT_EQ(std::memcmp(buf, blob, 5), 0);
  ASSERT_EQ(rows.Next(), 1);
  EXPECT_EQ(rows.GetIntValue(2), 1);  // key is null
  key = vtest::U(u"old");
  rows.GetStringValue(0, key);
  EXPECT_TRUE(key.IsEmpty());
  length = 7;
  rows.GetBytesValue(1, buf, &length);
  EXPECT_EQ(length, 0);
  ASSERT_EQ(rows.Next(), 1);
  EXPECT_EQ(rows.GetIntValue(2), 0);
  length = 7;
  rows.GetBytesValue(1, buf, &length);
  EXPECT_EQ(length, 0);  // the NULL bound before stays bound
  EXPECT_EQ(rows.Next(), 0);
  EXPECT_EQ(rows.Next(), 1);  // the end reset the statement
}

TEST_F(CVDatabaseTest, EmptyResultsAndMissingHandles) {
  CVStatement query;
  ASSERT_EQ(db_.CompileStatement(vtest::U(u"select key from store"), query), 0);
  CVResultSet rows;
  EXPECT_EQ(query.ExecQuery(rows), 101);
  EXPECT_EQ(rows.m_pStatement, nullptr);
  EXPECT_EQ(rows.GetCount(), 0);
  EXPECT_EQ(rows.Next(), 0);
  EXPECT_EQ(rows.GetIntValue(0), 0);
  CVString untouched = vtest::U(u"keep");
  rows.GetStringValue(0, untouched);
  EXPECT_EQ(vtest::Str(untouched), u"keep");

  CVStatement none;
  EXPECT_EQ(none.Close(), 1002);
  EXPECT_EQ(none.ExecUpdate(), 0);
  CVResultSet unattached;
  EXPECT_EQ(none.ExecQuery(unattached), 21);  // SQLite's misuse code
  EXPECT_EQ(unattached.m_pStatement, nullptr);
  EXPECT_EQ(db_.CompileStatement(CVString(), none), 0);
  EXPECT_EQ(none.m_pStmt, nullptr);
  EXPECT_NE(db_.CompileStatement(vtest::U(u"select nonsense from"), none), 0);
  EXPECT_EQ(query.Close(), 0);
  EXPECT_EQ(query.Close(), 1002);
}

TEST_F(CVDatabaseTest, TableNameIsLookedUpAsItStands) {
  Exec(u"create table [sto re] (a)");
  Exec(u"create table [unit-1] (a)");
  struct Case {
    const char16_t* name;
    bool exists;
  } cases[] = {
      {u"store", true},          {u"STORE", false},        {u"nothere", false},
      {u"store' or '1'='1", false}, {u"x' or 1=1 --", false}, {u"", false},
      {u"1store", false},        {u"sto re", true},        {u"unit-1", true},
      {u"_tmp9", false},
  };
  for (const auto& c : cases) {
    std::u16string n(c.name);
    EXPECT_EQ(db_.IsTableExist(vtest::U(c.name)), c.exists) << std::string(n.begin(), n.end());
  }
  Exec(u"create table _tmp9 (a)");
  EXPECT_TRUE(db_.IsTableExist(vtest::U(u"_tmp9")));
}

TEST_F(CVDatabaseTest, Transactions) {
  EXPECT_EQ(db_.m_bInTransaction, 1);
  EXPECT_NE(db_.CommitTransaction(), 0);  // none open
  EXPECT_EQ(db_.m_bInTransaction, 0);
  ASSERT_EQ(db_.BeginTransaction(), 0);
  EXPECT_EQ(db_.m_bInTransaction, 1);
  Exec(u"insert into store (key) values ('k')");
  ASSERT_EQ(db_.CommitTransaction(), 0);
  EXPECT_EQ(db_.m_bInTransaction, 1);

  CVDatabase other;
  ASSERT_EQ(other.Open(vtest::U(path_.c_str())), 0);
  CVStatement q;
  ASSERT_EQ(other.CompileStatement(vtest::U(u"select count(*) from store"), q), 0);
  CVResultSet rows;
  ASSERT_EQ(q.ExecQuery(rows), 0);
  ASSERT_EQ(rows.Next(), 1);
  EXPECT_EQ(rows.GetIntValue(0), 1);
}
