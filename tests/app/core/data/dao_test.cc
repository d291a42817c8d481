#include <gtest/gtest.h>

#include <sqlite3.h>
#include <set>
#include <thread>

#include "app/core/io_util.h"
#include "data_fixture.h"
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
  EXPECT_EQ(gift->value, "5");  // the caller's award is not changed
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

// A draft read back and saved again replaces its own record: one row per
// task, its answers the new ones, the photos only the old answers named gone.
TEST_F(DaoTest, ADraftSavedAgainReplacesItselfAndOnlyItsDroppedPhotos) {
  FQUser alice;
  alice.serverId = 100;
  KQWUserDAO::sharedDAO()->updateUser(alice);
  auto tasks = KQWTaskDAO::sharedDAO();
  const int32_t infoId = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(7, "info"));
  const int32_t otherInfo = KQWTaskInfoDAO::sharedDAO()->updateTaskInfo(*taskInfo(8, "other"));
  EXPECT_FALSE(tasks->getTaskByTaskInfoId(infoId));
  EXPECT_FALSE(tasks->getTaskByTaskInfoId(0));

  const std::string folder = AppFolderHelper::getPhotoCachePath();
  const std::string keep = folder + "/keep.png", drop = folder + "/drop.png";
  for (const auto& p : {keep, drop}) FileManager::writeAtomically(p, "x");
  auto photos = [](const std::vector<std::string>& paths) {
    Value list = Value::array();
    for (const auto& p : paths) list.append(Value::dict({{"gps", Value::dictionary()}, {"photo", Value(p)}}));
    return FQUserInput::buildUserInputWithType_andDetail(FQInputKindGPSPhotoUrlList,
                                                         platform::foundation::toPrettyJson(list));
  };
  auto first = draft({"old remark"});
  first->userinputList.push_back(photos({keep, drop}));
  tasks->insertNewTask_andTaskInfoId(*first, infoId);
  tasks->insertNewTask_andTaskInfoId(*draft({"another task"}), otherInfo);

  auto stored = tasks->getTaskByTaskInfoId(infoId);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->userinputList.size(), 2u);
  EXPECT_EQ(stored->userinputList[0]->detail, "old remark");
  ASSERT_TRUE(stored->taskInfo);
  EXPECT_EQ(stored->taskInfo->serverId, 7);

  auto again = draft({"new remark", "second"});
  again->mid = stored->mid;
  again->userinputList.push_back(photos({keep}));
  tasks->updateTask_andTaskInfoId(*again, infoId);
  EXPECT_TRUE(FileManager::fileExists(keep));
  EXPECT_FALSE(FileManager::fileExists(drop));

  KQWCDataManager::sharedCDataManager()->resetForTesting();  // read back from the file
  auto list = tasks->getAllTaskList();
  ASSERT_EQ(list.size(), 2u);
  auto reread = tasks->getTaskByTaskInfoId(infoId);
  ASSERT_TRUE(reread);
  EXPECT_EQ(reread->mid, stored->mid);
  ASSERT_EQ(reread->userinputList.size(), 3u);
  EXPECT_EQ(reread->userinputList[0]->detail, "new remark");
  EXPECT_EQ(reread->userinputList[1]->detail, "second");
  EXPECT_EQ(reread->userinputList[2]->uiType(), FQInputKindGPSPhotoUrlList);
  // No two records share a local id: the new answers took fresh ones.
  std::set<int32_t> ids;
  for (const auto& t : list) {
    EXPECT_TRUE(ids.insert(t->mid).second);
    for (const auto& u : t->userinputList) EXPECT_TRUE(ids.insert(u->mid).second) << u->mid;
  }
  EXPECT_EQ(tasks->getTaskByTaskInfoId(otherInfo)->userinputList[0]->detail, "another task");

  // Another user's draft, or one deleted meanwhile, is not written over:
  // the task is kept as a new draft of the signed-in user.
  FQUser bob;
  bob.serverId = 200;
  KQWUserDAO::sharedDAO()->updateUser(bob);
  EXPECT_FALSE(tasks->getTaskByTaskInfoId(infoId));
  tasks->updateTask_andTaskInfoId(*again, infoId);
  ASSERT_EQ(tasks->getAllTaskList().size(), 1u);
  EXPECT_NE(tasks->getAllTaskList()[0]->mid, stored->mid);
  EXPECT_TRUE(FileManager::fileExists(keep));
  KQWUserDAO::sharedDAO()->updateUser(alice);
  EXPECT_EQ(tasks->getTaskByTaskInfoId(infoId)->userinputList[0]->detail, "new remark");
  tasks->deleteTaskById(stored->mid);
  auto gone = draft({"after the delete"});
  gone->mid = stored->mid;
  tasks->updateTask_andTaskInfoId(*gone, infoId);
  auto fresh = tasks->getTaskByTaskInfoId(infoId);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->mid, stored->mid);
  EXPECT_EQ(fresh->userinputList[0]->detail, "after the delete");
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
