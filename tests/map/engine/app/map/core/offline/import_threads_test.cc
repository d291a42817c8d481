// The import's worker against the main thread: the offline map destroyed
// while the worker unzips and while it waits for the final answer, and
// answers set while it waits. Also under the ThreadSanitizer.
#include "tests/map/engine/app/map/core/offline/offline_fixture.h"

namespace fqtest {
namespace {

class OfflineThreads : public OfflineTest {};

TEST_F(OfflineThreads, DestroyedDuringTheImport) {
  for (int round = 0; round < 4; ++round) {
    Zip("a.zip", {City("a", std::string(200000 * (round + 1), 'a'))});
    Zip("b.zip", {City("b", CityBytes(50000))});
    MakeOffline();
    Scan(false);
    // The worker lists, waits for the go or unzips meanwhile.
    RunLoop::main().runFor(round);
    offline_.reset();
    local_.reset();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !started_.back()->running(); }, 20000));
    RunLoop::main().runUntilIdle();
    std::filesystem::remove_all(Docs("KestuMap"));
    std::filesystem::remove(Docs("a.zip"));
    std::filesystem::remove(Docs("b.zip"));
  }
}

TEST_F(OfflineThreads, DestroyedInTheFinalWait) {
  Zip("a.zip", {City("a", "city")});
  Zip("c.zip", {{"c.txt", "no city"}});
  MakeOffline();
  Scan(true);
  auto import = Import();
  ASSERT_TRUE(RunUntil([&] { return !Exists("a.zip") && import->errUnzipfileCount() == 1; }));
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(import->running());
  offline_.reset();
  local_.reset();
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !import->running(); }, 20000));
  EXPECT_TRUE(Exists("c.zip"));  // ended as answer 6
}

TEST_F(OfflineThreads, AnswersWhileTheWorkerWaits) {
  Zip("a.zip", {City("a", "city")});
  Zip("c.zip", {{"c.txt", "no city"}});
  MakeOffline();
  auto local = std::make_shared<LocalRecorder>();
  local_->setDelegate(local);
  Scan(true);
  auto import = Import();
  ASSERT_TRUE(RunUntil([&] { return !local->log.empty(); }));
  // Answers that are not the go leave it waiting.
  for (int i = 0; i < 50; ++i) import->setThreadState(i % 2 ? LocalMapImport::kRunning : LocalMapImport::kIdle);
  EXPECT_TRUE(import->running());
  local_->startImportLocalMap();
  ASSERT_TRUE(RunUntil([&] { return !Exists("a.zip") && import->errUnzipfileCount() == 1; }));
  for (int i = 0; i < 50; ++i) local_->startImportLocalMap();  // not a final answer
  EXPECT_TRUE(import->running());
  local_->deleteImportFailLocalMap();
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(Exists("c.zip"));
}

}  // namespace
}  // namespace fqtest
