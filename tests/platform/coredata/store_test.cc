/*
 * Exercises the object store against real SQLite files: saving and reopening, fetching with
 * unsaved work, rolling back, and opening files that do not fit the model. Each test gets a folder
 * of its own, opens a context on one path in it, and often drops that context and opens another,
 * so that values must come from disk. A context keeps inserts, changes and deletions pending until
 * save, and fetches take them into account. Some tests use the sqlite3 library directly, to
 * prepare a file or to watch for commits.
 */
#include "platform/coredata/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

namespace cd = platform::coredata;
using platform::foundation::FileManager;
using platform::foundation::Sandbox;
using platform::foundation::Value;

namespace {

// The model name is part of the contract: the prepared metadata further down uses the same one.
// With withExtra the model plays a later version, with one more attribute at the end of Item.
std::shared_ptr<const cd::ManagedObjectModel> makeModel(bool withExtra = false) {
  std::vector<cd::AttributeDescription> attrs = {{"id", cd::AttributeType::Integer32, true},
                                                 {"name", cd::AttributeType::String},
                                                 {"when", cd::AttributeType::Date}};
  if (withExtra) attrs.push_back({"extra", cd::AttributeType::String});
  return std::make_shared<const cd::ManagedObjectModel>(
      "testmodel", std::vector<cd::EntityDescription>{{"Item", attrs}, {"Other", {{"id", cd::AttributeType::Integer32}}}});
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the test's name, so tests do not find each other's stores. Files placed
    // next to the store, such as the -wal file, vanish with it.
    dir_ = Sandbox::tmpPath() + "/store-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    FileManager::createDirectory(dir_, true);
    path_ = dir_ + "/s.sqlite";
  }
  void TearDown() override { FileManager::removeItem(dir_); }

  std::shared_ptr<cd::ManagedObjectContext> open(bool withExtra = false) {
    auto r = cd::ManagedObjectContext::openStore(path_, makeModel(withExtra));
    // A failure is recorded but does not stop the test, and whatever context came back is still
    // returned.
    EXPECT_TRUE(r.error.empty()) << r.error;
    return r.context;
  }
  // The object is pending only; nothing is on disk until the context is saved.
  static cd::ManagedObjectPtr add(cd::ManagedObjectContext& c, int id, const std::string& name) {
    auto o = c.insertNewObjectForEntityForName("Item");
    o->setValue_forKey(id, "id");
    o->setValue_forKey(name, "name");
    return o;
  }
  // Keeps the order of the fetch, so a comparison checks the sorting as well as the content.
  static std::vector<int> ids(const std::vector<cd::ManagedObjectPtr>& objects) {
    std::vector<int> out;
    for (const auto& o : objects) out.push_back(o->intForKey("id"));
    return out;
  }

  std::string dir_, path_;
};

TEST_F(StoreTest, SavedObjectsSurviveReopenWithTheirKinds) {
  {
    auto c = open();
    // Holds both kinds of quote and a statement of its own. Pasted into SQL it would end the
    // literal early, so it comes back unchanged only if it is bound as a value.
    auto o = add(*c, 7, "名字 'quoted\" ; DROP TABLE Item; --");
    // The half second shows that dates are not cut to whole seconds.
    o->setValue_forKey(Value::date(1400000000.5), "when");
    ASSERT_TRUE(c->save());
  }
  auto c = open();
  auto found = c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->intForKey("id"), 7);
  EXPECT_EQ(found[0]->stringForKey("name"), "名字 'quoted\" ; DROP TABLE Item; --");
  ASSERT_TRUE(found[0]->dateForKey("when"));
  EXPECT_DOUBLE_EQ(found[0]->dateForKey("when")->epochSeconds, 1400000000.5);
  // Searching by that text is a bound value too.
  auto byName = c->executeFetchRequest(
      cd::FetchRequest::fetchRequestWithEntityName("Item").where("name", "名字 'quoted\" ; DROP TABLE Item; --"));
  EXPECT_EQ(byName.size(), 1u);
}

TEST_F(StoreTest, FetchSeesUnsavedInsertsChangesAndDeletions) {
  auto c = open();
  add(*c, 1, "a");
  add(*c, 2, "b");
  ASSERT_TRUE(c->save());
  auto all = c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").sortedBy("id", true));
  ASSERT_EQ(ids(all), (std::vector<int>{1, 2}));
  // Same record, same object.
  EXPECT_EQ(all[0], c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").where("id", 1))[0]);

  add(*c, 3, "c");                      // unsaved insert
  all[0]->setValue_forKey("z", "name");  // unsaved change
  c->deleteObject(all[1]);              // unsaved delete
  EXPECT_TRUE(c->hasChanges());
  auto request = cd::FetchRequest::fetchRequestWithEntityName("Item").sortedBy("id", false);
  // Record 3 exists only in memory, 2 is still on disk but deleted here, and 1 is stored with a
  // changed name.
  EXPECT_EQ(ids(c->executeFetchRequest(request)), (std::vector<int>{3, 1}));
  // The stored row still says "a", but the condition is tested against the pending value "z", so
  // it must not match.
  EXPECT_EQ(c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").where("name", "a")).size(), 0u);
  EXPECT_EQ(ids(c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").where("name", "z"))),
            (std::vector<int>{1}));
  // The limit has to count after pending work is merged and sorted. The one object left is 3,
  // which is not on disk yet.
  request.limit = 1;
  EXPECT_EQ(ids(c->executeFetchRequest(request)), (std::vector<int>{3}));

  ASSERT_TRUE(c->save());
  EXPECT_FALSE(c->hasChanges());
  // Lets go of the first context, so the next one reads what save wrote and not objects in memory.
  c.reset();
  auto d = open();
  auto after = d->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").sortedBy("id", true));
  EXPECT_EQ(ids(after), (std::vector<int>{1, 3}));
  EXPECT_EQ(after[0]->stringForKey("name"), "z");
}

TEST_F(StoreTest, RollbackForgetsPendingWork) {
  auto c = open();
  add(*c, 1, "a");
  ASSERT_TRUE(c->save());
  auto one = c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item"))[0];
  one->setValue_forKey("changed", "name");
  add(*c, 2, "b");
  c->rollback();
  EXPECT_FALSE(c->hasChanges());
  // The object the caller already holds gets its saved value back; it does not have to be fetched
  // again.
  EXPECT_EQ(one->stringForKey("name"), "a");
  EXPECT_EQ(c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item")).size(), 1u);
}

TEST_F(StoreTest, UnknownNamesAreErrorsNotQueries) {
  auto c = open();
  std::string error;
  EXPECT_TRUE(c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Nope"), &error).empty());
  EXPECT_NE(error.find("unknown entity"), std::string::npos);
  // Cleared so that the next check cannot pass on the message of the first.
  error.clear();
  EXPECT_TRUE(
      c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item").where("x\"; --", 1), &error).empty());
  // Names cannot be bound like values in SQL, so an attribute has to be known to the model before
  // it may enter a statement.
  EXPECT_NE(error.find("unknown attribute"), std::string::npos);
  EXPECT_EQ(c->insertNewObjectForEntityForName("Nope"), nullptr);
}

TEST_F(StoreTest, SaveWithoutChangesDoesNotWrite) {
  auto c = open();
  add(*c, 1, "a");
  ASSERT_TRUE(c->save());
  // Taken before the second connection is opened, so it shows the state right after the save.
  auto before = FileManager::modificationDate(path_ + "-wal");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // SQLite changes this number on a connection when a different connection has committed. Read
  // twice on the same one, an equal value means the save wrote nothing.
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  int version = sqlite3_column_int(st, 0);
  sqlite3_reset(st);
  EXPECT_TRUE(c->save());
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), version);  // nobody committed
  // The statement has to be finalized first, as sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(st);
  sqlite3_close(db);
  EXPECT_EQ(FileManager::modificationDate(path_ + "-wal"), before);
}

TEST_F(StoreTest, DamagedOrForeignFilesAreMovedAsideNotDeleted) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  std::vector<Case> cases = {
      {"not a database", [](const std::string& p) { FileManager::writeAtomically(p, std::string(4096, 'x')); }},
      {"another program's database",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         // A valid SQLite file with a table called Item, but without the metadata table, so a
         // matching table name alone must not be enough.
         sqlite3_exec(db, "CREATE TABLE Item (id TEXT); INSERT INTO Item VALUES ('keep me')", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"wrong attribute kind",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         // Here the metadata names the right model, but id is TEXT where the model wants a 32-bit
         // integer, so the columns have to be checked too.
         sqlite3_exec(db,
                      "CREATE TABLE Z_METADATA (key TEXT PRIMARY KEY, value TEXT);"
                      "INSERT INTO Z_METADATA VALUES ('model','testmodel');"
                      "CREATE TABLE Item (Z_PK INTEGER PRIMARY KEY, id TEXT)",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Starts each case with an empty folder. Otherwise the file moved aside in the case before
    // would still hold the name ending in 1.
    FileManager::removeItem(dir_);
    FileManager::createDirectory(dir_, true);
    tc.make(path_);
    auto original = FileManager::contentsAtPath(path_);
    auto r = cd::ManagedObjectContext::openStore(path_, makeModel());
    // An error and a usable context come back together: the error tells of the file set aside, and
    // the context works on a new store at the old path.
    EXPECT_FALSE(r.error.empty());
    ASSERT_EQ(r.movedAsidePath, path_ + ".broken-1");
    EXPECT_TRUE(FileManager::contentsAtPath(r.movedAsidePath) == original) << "moved file differs";
    ASSERT_TRUE(r.context);
    add(*r.context, 1, "fresh");
    EXPECT_TRUE(r.context->save());
  }
}

TEST_F(StoreTest, OlderStoreGainsNewAttributes) {
  {
    auto c = open(false);
    add(*c, 1, "old");
    ASSERT_TRUE(c->save());
  }
  auto c = open(true);
  auto found = c->executeFetchRequest(cd::FetchRequest::fetchRequestWithEntityName("Item"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->stringForKey("name"), "old");
  // The row was written before the attribute existed, so it reads as null and not as an empty
  // text.
  EXPECT_TRUE(found[0]->valueForKey("extra").isNull());
  found[0]->setValue_forKey("new", "extra");
  // Saving proves that the store itself accepts the added attribute, not just the model in memory.
  EXPECT_TRUE(c->save());
}

}  // namespace
