#include <gtest/gtest.h>

#include <sqlite3.h>
#include <filesystem>
#include <set>
#include <thread>

#include "app/core/io_util.h"
#include "data_fixture.h"
#include "tests/support/seeded_mutation.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

using platform::foundation::FileManager;
using platform::foundation::Value;

namespace {

using DaoTest = DataTest;

std::shared_ptr<FQTaskInfo> taskInfo(int serverId, const std::string& name) {
  auto t = std::make_shared<FQTaskInfo>();
  t->serverId = serverId;
  t->name = name;
  t->category = "IOS_STEP";
  t->description = "desc";
  return t;
}

std::shared_ptr<FQTask> draft(const std::vector<std::string>& details) {
  std::vector<std::shared_ptr<FQUserInput>> inputs;
  for (const auto& d : details) inputs.push_back(FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, d));
  auto t = FQTask::buildTaskWithTaskId_andUserIputList(0, std::move(inputs));
  t->detail = "draft";
  return t;
}

TEST_F(DaoTest, FactoryGivesTheSharedDAOs) {
  EXPECT_EQ(KQWDAOFactory::createDAOWithType(typeid(KQWTaskDAO)), KQWTaskDAO::sharedDAO());
  EXPECT_EQ(KQWDAOFactory::createDAOWithType<KQWMessageDAO>(), KQWMessageDAO::sharedDAO());
  EXPECT_EQ(KQWDAOFactory::createDAOWithType<KQWUserDAO>(), KQWUserDAO::sharedDAO());
  EXPECT_EQ(KQWDAOFactory::createDAOWithType<KQWUserInputDAO>(), KQWUserInputDAO::sharedDAO());
  EXPECT_EQ(KQWDAOFactory::createDAOWithType<KQWTaskInfoDAO>(), KQWTaskInfoDAO::sharedDAO());
  EXPECT_EQ(KQWDAOFactory::createDAOWithType(typeid(KQWAbsDAO)), nullptr);
  EXPECT_EQ(KQWDAOFactory::createDAOWithType(typeid(FQTask)), nullptr);
  EXPECT_NE(static_cast<void*>(KQWTaskDAO::sharedDAO().get()), static_cast<void*>(KQWUserDAO::sharedDAO().get()));
}

TEST_F(DaoTest, OneCounterAcrossEntitiesStartingAtOne) {
  FQMessage m;
  m.noticeId = 5;
  KQWMessageDAO::sharedDAO()->insertNewMessage(m);
  EXPECT_EQ(KQWMessageDAO::sharedDAO()->finddMessageByNoticeId(5)->mid, 1);
  EXPECT_EQ(KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(1, "a")), 2);
  EXPECT_EQ(KQWTaskDAO::sharedDAO()->getNextSeq(), 3);
  // The counter survives a reopen.
  KQWCDataManager::sharedCDataManager()->resetForTesting();
  EXPECT_EQ(KQWUserDAO::sharedDAO()->getNextSeq(), 4);
}

TEST_F(DaoTest, TaskInfoCacheKeepsOneRecordPerServerIdAndCopiesAwards) {
  auto dao = KQWTaskInfoDAO::sharedDAO();
  auto info = taskInfo(30, "first");
  auto gift = FQAward::quickBuildWithName_andType_andValue_andStatue("", "gift", "5", 1);
  gift->extraDesc = "杯子";
  auto points = FQAward::quickBuildWithName_andType_andValue_andStatue("", "FQScore", "10", 0);
  points->extraDesc = "e";
  info->defaultAwards = {gift, points};
  int32_t id = dao->updateTaskInfo(*info);
  EXPECT_EQ(gift->value, "杯子");  // the caller's gift takes its text as its value
  EXPECT_EQ(points->value, "10");
  info->name = "second";
  EXPECT_EQ(dao->updateTaskInfo(*info), id);
  auto found = dao->findTaskInfoWithId(id);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "second");
  EXPECT_EQ(found->serverId, 30);
  EXPECT_EQ(found->category, "IOS_STEP");
  EXPECT_EQ(found->description, "desc");
  ASSERT_EQ(found->defaultAwards.size(), 2u);
  EXPECT_EQ(found->defaultAwards[0]->value, "杯子");
  EXPECT_EQ(found->defaultAwards[0]->status, 1);
  EXPECT_EQ(found->defaultAwards[1]->value, "10");
  EXPECT_EQ(found->defaultAwards[1]->extraDesc, "e");
  EXPECT_TRUE(found->viewArray.empty());
  EXPECT_FALSE(dao->findTaskInfoWithId(999));
  auto ctx = KQWCDataManager::sharedCDataManager()->managedObjectContext();
  EXPECT_EQ(ctx->executeFetchRequest(platform::coredata::FetchRequest::fetchRequestWithEntityName("TaskInfo")).size(), 1u);
}

TEST_F(DaoTest, DraftsAreListedNewestFirstForTheirUserAndSurviveReopen) {
  auto tasks = KQWTaskDAO::sharedDAO();
  int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(7, "info"));
  // Drafts saved with no known user (mid 0).
  tasks->insertNewTask_andTaskInfoId(*draft({"anon"}), infoId);
  FQUser alice;
  alice.serverId = 100;
  KQWUserDAO::sharedDAO()->updateUser(alice);
  int32_t aliceMid = FQUser::currentUser()->mid;
  ASSERT_GT(aliceMid, 0);
  auto first = draft({"a1", "a2"});
  first->userinputList[0]->extraDesc = R"({"page":0,"index":1,"name":"n"})";
  tasks->insertNewTask_andTaskInfoId(*first, infoId);
  EXPECT_EQ(first->mid, 0);  // the caller's task is not changed
  tasks->insertNewTask_andTaskInfoId(*draft({"b1"}), infoId);

  KQWCDataManager::sharedCDataManager()->resetForTesting();
  auto list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_GT(list[0]->mid, list[1]->mid);
  ASSERT_EQ(list[0]->userinputList.size(), 1u);
  EXPECT_EQ(list[0]->userinputList[0]->detail, "b1");
  ASSERT_EQ(list[1]->userinputList.size(), 2u);
  EXPECT_EQ(list[1]->userinputList[0]->detail, "a1");
  EXPECT_EQ(list[1]->userinputList[0]->name(), "Remark");
  EXPECT_EQ(list[1]->userinputList[0]->extraDesc, R"({"page":0,"index":1,"name":"n"})");
  EXPECT_TRUE(list[1]->userinputList[0]->completeDate);
  EXPECT_EQ(list[1]->userinputList[1]->detail, "a2");
  EXPECT_EQ(list[1]->detail, "draft");
  ASSERT_TRUE(list[1]->taskInfo);
  EXPECT_EQ(list[1]->taskInfo->serverId, 7);

  // Another user sees none of them; no user sees the anonymous one.
  FQUser bob;
  bob.serverId = 200;
  KQWUserDAO::sharedDAO()->updateUser(bob);
  EXPECT_TRUE(tasks->getAllTaskList().empty());
  FQUser::currentUser()->mid = 0;
  ASSERT_EQ(tasks->getAllTaskList().size(), 1u);
  EXPECT_EQ(tasks->getAllTaskList()[0]->userinputList[0]->detail, "anon");
  // Signing in again as Alice gives her local id back.
  KQWUserDAO::sharedDAO()->updateUser(alice);
  EXPECT_EQ(FQUser::currentUser()->mid, aliceMid);
  EXPECT_EQ(tasks->getAllTaskList().size(), 2u);
}

TEST_F(DaoTest, DraftWithUnknownTaskInfoIsKept) {
  platform::foundation::ConsoleCapture console;
  KQWTaskDAO::sharedDAO()->insertNewTask_andTaskInfoId(*draft({"x"}), 4242);
  auto list = KQWTaskDAO::sharedDAO()->getAllTaskList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_FALSE(list[0]->taskInfo);
  EXPECT_TRUE(console.contains("error can not find taskinfoId -- 4242"));
  EXPECT_EQ(list[0]->userinputList.size(), 1u);
}

TEST_F(DaoTest, DeletingADraftRemovesItsGPSPhotos) {
  std::string folder = AppFolderHelper::getPhotoCachePath();
  std::vector<std::string> gpsPhotos = {folder + "/g1.png", folder + "/g2.png"};
  std::string plainPhoto = folder + "/p1.png";
  for (const auto& p : gpsPhotos) FileManager::writeAtomically(p, "x");
  FileManager::writeAtomically(plainPhoto, "x");
  Value gpsList = Value::array();
  for (const auto& p : gpsPhotos) gpsList.append(Value::dict({{"gps", Value::dictionary()}, {"photo", Value(p)}}));
  auto t = FQTask::buildTaskWithTaskId_andUserIputList(
      0, {FQUserInput::buildUserInputWithType_andDetail(FQInputKindGPSPhotoUrlList,
                                                         platform::foundation::toPrettyJson(gpsList)),
          FQUserInput::buildUserInputWithType_andDetail(
              FQInputKindPhotoUrlList, platform::foundation::toPrettyJson(Value::array({Value::dict({{"photo", Value(plainPhoto)}})})))});
  auto tasks = KQWTaskDAO::sharedDAO();
  tasks->insertNewTask_andTaskInfoId(*t, 0);
  auto list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 1u);
  int32_t mid = list[0]->mid;

  // A missing id changes nothing and does not write.
  auto ctx = KQWCDataManager::sharedCDataManager()->managedObjectContext();
  tasks->deleteTaskById(mid + 1000);
  EXPECT_FALSE(ctx->hasChanges());
  EXPECT_EQ(tasks->getAllTaskList().size(), 1u);

  tasks->deleteTaskById(mid);
  EXPECT_TRUE(tasks->getAllTaskList().empty());
  EXPECT_TRUE(KQWUserInputDAO::sharedDAO()->getUserInputListByTaskId(mid).empty());
  for (const auto& p : gpsPhotos) EXPECT_FALSE(FileManager::fileExists(p)) << p;
  EXPECT_TRUE(FileManager::fileExists(plainPhoto));
}

// Two saves of one task are two drafts, newest first; deleting one leaves
// the other and its photos.
TEST_F(DaoTest, EachSaveOfATaskIsADraftOfItsOwn) {
  auto tasks = KQWTaskDAO::sharedDAO();
  const int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(7, "info"));
  const std::string folder = AppFolderHelper::getPhotoCachePath();
  const std::string one = folder + "/one.png", two = folder + "/two.png";
  for (const auto& p : {one, two}) FileManager::writeAtomically(p, "x");
  auto withPhoto = [](const std::string& remark, const std::string& photo) {
    auto t = draft({remark});
    t->userinputList.push_back(FQUserInput::buildUserInputWithType_andDetail(
        FQInputKindGPSPhotoUrlList,
        platform::foundation::toPrettyJson(Value::array({Value::dict({{"gps", Value::dictionary()}, {"photo", Value(photo)}})}))));
    return t;
  };
  tasks->insertNewTask_andTaskInfoId(*withPhoto("first", one), infoId);
  tasks->insertNewTask_andTaskInfoId(*withPhoto("second", two), infoId);
  KQWCDataManager::sharedCDataManager()->resetForTesting();  // read back from the file
  auto list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->userinputList[0]->detail, "second");
  EXPECT_EQ(list[1]->userinputList[0]->detail, "first");
  tasks->deleteTaskById(list[0]->mid);
  EXPECT_FALSE(FileManager::fileExists(two));
  EXPECT_TRUE(FileManager::fileExists(one));
  ASSERT_EQ(tasks->getAllTaskList().size(), 1u);
  EXPECT_EQ(tasks->getAllTaskList()[0]->userinputList[0]->detail, "first");
}

// A store in the older layout (AUTOINCREMENT keys, indexes on the draft and
// answer ids) still reads, and takes new drafts.
TEST_F(DaoTest, AStoreOfTheOlderLayoutStillReads) {
  auto tasks = KQWTaskDAO::sharedDAO();
  const int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(7, "info"));
  tasks->insertNewTask_andTaskInfoId(*draft({"kept", "too"}), infoId);
  KQWCDataManager::sharedCDataManager()->resetForTesting();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(KQWCDataManager::storePath().c_str(), &db), SQLITE_OK);
  for (std::string table : {"Task", "UserInput"}) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    std::string create = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    const std::string key = "Z_PK INTEGER PRIMARY KEY";
    ASSERT_NE(create.find(key), std::string::npos) << create;
    create.replace(create.find(key), key.size(), key + " AUTOINCREMENT");
    const std::string q = "\"" + table + "\"";
    const std::string sql = "ALTER TABLE " + q + " RENAME TO \"old\"; " + create + "; INSERT INTO " + q +
                            " SELECT * FROM \"old\"; DROP TABLE \"old\"; CREATE INDEX \"Z_" + table + "_id\" ON " + q +
                            " (\"id\");";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
  }
  sqlite3_close(db);
  auto list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_EQ(list[0]->userinputList.size(), 2u);
  EXPECT_EQ(list[0]->userinputList[0]->detail, "kept");
  ASSERT_TRUE(list[0]->taskInfo);
  EXPECT_EQ(list[0]->taskInfo->serverId, 7);
  tasks->insertNewTask_andTaskInfoId(*draft({"new"}), infoId);
  KQWCDataManager::sharedCDataManager()->resetForTesting();
  list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->userinputList.at(0)->detail, "new");
}

// A crafted store names files outside the media folders in its answers:
// absolute, through "..", through a link inside a media folder. Reading the
// drafts drops those elements with a log line, and deleting the draft removes
// only the media folders' own files.
TEST_F(DaoTest, ACraftedStoreReachesNoFileOutsideTheMediaFolders) {
  const std::string outside = platform::foundation::Sandbox::home() + "/../outside";
  FileManager::createDirectory(outside, true);
  const std::string secret = outside + "/secret.png", voice = outside + "/voice.wav";
  for (const auto& p : {secret, voice}) ASSERT_TRUE(FileManager::writeAtomically(p, "private"));
  const std::string photos = AppFolderHelper::getPhotoCachePath();
  AppFolderHelper::getAudioCachePath();
  const std::string own = photos + "/own.png";
  ASSERT_TRUE(FileManager::writeAtomically(own, "x"));
  const std::string link = photos + "/link.png";
  std::filesystem::create_symlink(secret, link);
  const std::string climbing = photos + "/../../../../outside/secret.png";
  const std::string caches = platform::foundation::Sandbox::cachesPath();
  const std::string nearMiss = caches + "/photos-not/secret.png";  // a folder named like one

  auto tasks = KQWTaskDAO::sharedDAO();
  auto t = draft({"r"});
  for (int kind : {FQInputKindGPSPhotoUrlList, FQInputKindAudioUrlList, FQInputKindAttachmentUrlList})
    t->userinputList.push_back(FQUserInput::buildUserInputWithType_andDetail(kind, "[]"));
  tasks->insertNewTask_andTaskInfoId(*t, 0);
  KQWCDataManager::sharedCDataManager()->resetForTesting();

  // The store's answers are rewritten behind the program's back.
  auto list = [](const std::vector<std::string>& paths, const char* extra) {
    Value v = Value::array();
    for (const auto& p : paths) {
      Value e = Value::dict({{"photo", Value(p)}});
      if (extra) e.set(extra, Value("1"));
      v.append(e);
    }
    return platform::foundation::toPrettyJson(v);
  };
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(KQWCDataManager::storePath().c_str(), &db), SQLITE_OK);
  auto set = [&](int kind, const std::string& detail) {
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE \"UserInput\" SET \"detail\" = ? WHERE \"type\" = ?", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(st, 1, detail.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, kind);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1);
    sqlite3_finalize(st);
  };
  set(FQInputKindGPSPhotoUrlList, list({secret, own, climbing, link, nearMiss, "relative/secret.png"}, nullptr));
  set(FQInputKindAudioUrlList, list({voice}, nullptr));
  set(FQInputKindAttachmentUrlList, list({secret}, "type"));
  sqlite3_close(db);

  platform::foundation::ConsoleCapture console;
  auto drafts = tasks->getAllTaskList();
  ASSERT_EQ(drafts.size(), 1u);
  ASSERT_EQ(drafts[0]->userinputList.size(), 4u);
  const Value photoList = platform::foundation::parseJson(drafts[0]->userinputList[1]->detail).value;
  ASSERT_EQ(photoList.count(), 1u);
  EXPECT_EQ(photoList[0]["photo"].stringValue(), own);
  EXPECT_EQ(platform::foundation::parseJson(drafts[0]->userinputList[2]->detail).value.count(), 0u);
  EXPECT_EQ(platform::foundation::parseJson(drafts[0]->userinputList[3]->detail).value.count(), 0u);
  EXPECT_TRUE(console.contains("stored file outside the media folders dropped"));
  EXPECT_FALSE(console.contains("secret"));  // the paths are masked

  tasks->deleteTaskById(drafts[0]->mid);
  EXPECT_TRUE(tasks->getAllTaskList().empty());
  EXPECT_FALSE(FileManager::fileExists(own));
  EXPECT_TRUE(FileManager::fileExists(secret));
  EXPECT_TRUE(FileManager::fileExists(voice));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  std::filesystem::remove_all(outside);
  std::filesystem::remove(link);
}

// Answers of a crafted store mutated from seeds, read back under the
// sanitizers: every file path a draft keeps lies in the media folders, and
// deleting the drafts removes no file outside them.
TEST_F(DaoTest, MutatedStoredPathsStayInsideTheMediaFolders) {
  const std::string outside = platform::foundation::Sandbox::home() + "/../outside-fuzz";
  FileManager::createDirectory(outside, true);
  const std::string sentinel = outside + "/keep.png";
  ASSERT_TRUE(FileManager::writeAtomically(sentinel, "x"));
  const std::string photos = AppFolderHelper::getPhotoCachePath();
  const std::string seeds[] = {
      R"([{"gps":{"x":1,"y":2},"photo":")" + photos + R"(/a.png"},{"photo":")" + sentinel + R"("}])",
      R"([{"photo":")" + photos + R"(/../../../../outside-fuzz/keep.png","tag":"t","type":"1"}])",
      R"([{"photo":")" + photos + R"(/./b.png"},{"photo":["/"]},{"photo":null},{}])",
  };
  static constexpr fqtest::Mutation kEdits(
      fqtest::Mutation::kReplace | fqtest::Mutation::kInsert | fqtest::Mutation::kErase | fqtest::Mutation::kRepeat |
          fqtest::Mutation::kText | fqtest::Mutation::kCut,
      4, 12, "/.\\\"[]{},:a0", 24, "/../");
  std::mt19937 rng(7301);
  auto tasks = KQWTaskDAO::sharedDAO();
  platform::foundation::ConsoleCapture quiet;
  for (int round = 0; round < 50; ++round) {
    auto t = draft({"r"});
    for (int kind : {FQInputKindGPSPhotoUrlList, FQInputKindAttachmentUrlList, FQInputKindAudioUrlList})
      t->userinputList.push_back(FQUserInput::buildUserInputWithType_andDetail(kind, "[]"));
    tasks->insertNewTask_andTaskInfoId(*t, 0);
    KQWCDataManager::sharedCDataManager()->resetForTesting();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(KQWCDataManager::storePath().c_str(), &db), SQLITE_OK);
    for (int kind : {FQInputKindGPSPhotoUrlList, FQInputKindAttachmentUrlList, FQInputKindAudioUrlList}) {
      const std::string detail = fqtest::Mutate(seeds[rng() % 3], rng, kEdits);
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE \"UserInput\" SET \"detail\" = ? WHERE \"type\" = ?", -1, &st, nullptr),
                SQLITE_OK);
      sqlite3_bind_text(st, 1, detail.c_str(), int(detail.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int(st, 2, kind);
      sqlite3_step(st);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    for (const auto& d : tasks->getAllTaskList()) {
      for (const auto& u : d->userinputList) {
        auto parsed = platform::foundation::parseJson(u->detail);
        if (!parsed.ok() || !parsed.value.isArray()) continue;
        for (const Value& e : parsed.value) {
          const Value& photo = e["photo"];
          if (photo.isString() && !photo.string().empty()) {
            EXPECT_TRUE(IOUtil::isMediaPath(photo.string())) << photo.string();
          }
        }
      }
      tasks->deleteTaskById(d->mid);
    }
    ASSERT_TRUE(FileManager::fileExists(sentinel)) << "round " << round;
  }
  std::filesystem::remove_all(outside);
}

TEST_F(DaoTest, Notices) {
  auto dao = KQWMessageDAO::sharedDAO();
  FQMessage ghost;
  ghost.noticeId = 99;
  dao->updateMessage(ghost);
  EXPECT_FALSE(dao->finddMessageByNoticeId(99));
  EXPECT_TRUE(dao->getAllMessage().empty());

  for (int i = 1; i <= 3; ++i) {
    FQMessage m;
    m.noticeId = i;
    m.title = "t" + std::to_string(i);
    m.type = 1;
    m.publishDate = platform::foundation::Date{1400000000.0 + i};
    dao->insertNewMessage(m);
  }
  auto opened = dao->finddMessageByNoticeId(2);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->title, "t2");
  opened->type = 0;
  dao->updateMessage(*opened);
  EXPECT_EQ(dao->getNewMessage().size(), 2u);
  auto all = dao->getAllMessage();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->noticeId, 3);
  EXPECT_EQ(all[2]->noticeId, 1);

  // Two notices with one id: update changes one, delete removes both.
  FQMessage twin;
  twin.noticeId = 3;
  twin.title = "twin";
  dao->insertNewMessage(twin);
  twin.title = "changed";
  dao->updateMessage(twin);
  int changed = 0;
  for (const auto& m : dao->getAllMessage()) changed += m->title == "changed";
  EXPECT_EQ(changed, 1);
  dao->delMessage(twin);
  EXPECT_FALSE(dao->finddMessageByNoticeId(3));
  EXPECT_EQ(dao->getAllMessage().size(), 2u);
}

TEST_F(DaoTest, UseOffTheMainThreadIsCaught) {
#ifdef NDEBUG
  GTEST_SKIP() << "the checks are debug-build only";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(std::thread([] { KQWTaskDAO::sharedDAO()->getAllTaskList(); }).join(), "thread check failed");
  EXPECT_DEATH(std::thread([] { KQWCDataManager::sharedCDataManager()->saveContext(); }).join(),
               "thread check failed");
  // The store itself checks the thread that opened it.
  auto context = KQWCDataManager::sharedCDataManager()->managedObjectContext();
  ASSERT_TRUE(context);
  EXPECT_DEATH(std::thread([&] { context->hasChanges(); }).join(), "thread check failed");
}

TEST_F(DaoTest, DamagedStoreIsMovedAsideAndANewOneStarts) {
  std::string path = KQWCDataManager::storePath();
  FileManager::createDirectory(KQWCDataManager::applicationDocumentsDirectory(), true);
  FileManager::writeAtomically(path, std::string(8192, '\x7f'));
  platform::foundation::ConsoleCapture console;
  KQWTaskDAO::sharedDAO()->insertNewTask_andTaskInfoId(*draft({"x"}), 0);
  EXPECT_TRUE(console.contains("Unresolved error"));
  EXPECT_EQ(KQWTaskDAO::sharedDAO()->getAllTaskList().size(), 1u);
  std::string aside = path + ".broken-1";
  ASSERT_TRUE(FileManager::fileExists(aside));
  EXPECT_EQ(FileManager::contentsAtPath(aside)->size(), 8192u);
  FileManager::removeItem(aside);
}

}  // namespace
