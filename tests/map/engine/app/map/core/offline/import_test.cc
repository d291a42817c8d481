// The zip import of Documents' archives on its worker: the order of the
// unzip, the free-space rule, the hand-shake with the offline map, and the
// archives that must write nothing (names leaving Documents, bad checksums,
// lying sizes, names the file system refuses).
#include <algorithm>
#include <fstream>

#include "tests/map/engine/app/map/core/offline/offline_fixture.h"

namespace fqtest {
namespace {

constexpr int kMiB = 1048576;

class OfflineImport : public OfflineTest {
 protected:
  // Posts the data engine's end event (6) with the files taken in once the
  // unzip phase is over (the archives it unzipped are gone).
  void EngineEnds(int taken) { _kestu_vi::CVMsg::PostMessage(65289, 6, static_cast<unsigned>(taken), nullptr); }
  std::vector<std::string> Log() const { return recorder_->log; }
};

TEST_F(OfflineImport, ThreeArchivesSmallestFirstAtScaleTwo) {
  Zip("a.zip", {City("a", std::string(30 * 1000 * 1000, 'a'))});
  Zip("b.zip", {City("b", std::string(10 * 1000 * 1000, 'b')), {"KestuMap/vmp/h/readme.txt", "b"}});
  Zip("c.zip", {{"notes/c.txt", "no city here"}, City("c", "low screen", "l")});
  MakeOffline();
  Scan(true);
  ASSERT_TRUE(RunUntil([&] { return !Exists("a.zip") && !Exists("b.zip"); }));
  EXPECT_EQ(30u * 1000 * 1000, std::filesystem::file_size(Docs("KestuMap/vmp/h/a.dat_svc")));
  EXPECT_EQ(10u * 1000 * 1000, std::filesystem::file_size(Docs("KestuMap/vmp/h/b.dat_svc")));
  EXPECT_TRUE(Exists("KestuMap/vmp/h/readme.txt"));
  EXPECT_EQ(1, Import()->errUnzipfileCount());
  // The worker waits for the answer on c.zip.
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(Import()->running());
  EXPECT_TRUE(Exists("c.zip"));
  EngineEnds(2);
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(Exists("c.zip"));  // scan: YES
  EXPECT_EQ((std::vector<std::string>{"1:3", "2:1", "2:2", "3:1", "5:2"}), Log());
  EXPECT_EQ(0, Import()->threadState());
}

TEST_F(OfflineImport, LowScreenFindsNoCityUnderTheHighFolder) {
  SetScale(1.0);
  Zip("a.zip", {City("a", "x")});
  Zip("b.zip", {City("b", "y")});
  Zip("c.zip", {{"c.txt", "z"}});
  MakeOffline();
  auto local = std::make_shared<LocalRecorder>();
  local->go = true;
  local->map = local_;
  local_->setDelegate(local);
  Scan(false);
  ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 3 && local->log.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"count 3", "compress 0"}), local->log);
  EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Exists("a.zip") && Exists("b.zip") && Exists("c.zip"));
}

TEST_F(OfflineImport, FreeSpaceMustHoldTheUnzippedSizeAndFiveMebibytes) {
  struct Case {
    int64_t free;
    bool unzipped;
  } cases[] = {{8000000, false}, {10000000, true}, {4000000 + 5242880, true}, {4000000 + 5242879, false},
               {4 * kMiB, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    std::filesystem::remove_all(Docs("KestuMap"));
    Zip("a.zip", {City("a", std::string(4000000, 'q'))});
    SetFree(c.free);
    MakeOffline();
    Scan(false);
    if (c.unzipped) {
      // Everything taken in: no wait for an answer.
      ASSERT_TRUE(Finish());
      EXPECT_EQ(0, Import()->errUnzipfileCount());
      EXPECT_FALSE(Exists("a.zip"));
      EXPECT_TRUE(Exists("KestuMap/vmp/h/a.dat_svc"));
      EXPECT_EQ((std::vector<std::string>{"1:1", "2:1"}), Log());
    } else {
      ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1 && !Log().empty(); }));
      RunLoop::main().runUntilIdle();
      EXPECT_EQ((std::vector<std::string>{"1:1"}), Log());  // neither unzip nor its end
      EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
      ASSERT_TRUE(Finish());
      EXPECT_TRUE(Exists("a.zip"));
      EXPECT_FALSE(Exists("KestuMap/vmp/h/a.dat_svc"));
    }
    offline_.reset();
    local_.reset();  // the next round on a new LocalMap
    std::filesystem::remove(Docs("a.zip"));
  }
}

TEST_F(OfflineImport, FolderEntriesMakeFoldersOnly) {
  Zip("a.zip", {{"KestuMap/vmp/h/", ""}, {"KestuMap/vmp/h/sub/", ""}, City("a", "city")});
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(std::filesystem::is_directory(Docs("KestuMap/vmp/h/sub")));
  EXPECT_TRUE(std::filesystem::is_regular_file(Docs("KestuMap/vmp/h/a.dat_svc")));
}

TEST_F(OfflineImport, CancelAndNoArchive) {
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(Finish());
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<std::string>{"1:0"}), Log());

  Zip("a.zip", {City("a", "city")});
  auto local = std::make_shared<LocalRecorder>();
  local_->setDelegate(local);
  Scan(false);
  ASSERT_TRUE(RunUntil([&] { return !local->log.empty(); }));
  EXPECT_EQ(LocalMapImport::kWaitingForGo, Import()->threadState());
  EXPECT_TRUE(local_->ingoreImportLocalMap());
  ASSERT_TRUE(Finish());
  EXPECT_EQ(0, Import()->threadState());
  EXPECT_TRUE(Exists("a.zip"));
  EXPECT_FALSE(Exists("KestuMap"));
}

// Each archive holds a good city file and one bad entry: nothing of it is
// written, it stays and counts as not taken in.
TEST_F(OfflineImport, ArchivesThatMustWriteNothing) {
  const std::string outside = Docs("../outside");
  struct Case {
    const char* what;
    ZipItem bad;
    bool goodWritten;  // the entries before the bad one stay
  } cases[] = {
      {"dot-dot", {"KestuMap/vmp/h/../../../../outside/x.dat_svc", "evil"}, false},
      {"absolute", {outside + "/h/x.dat_svc", "evil"}, false},
      {"backslash", {"KestuMap\\..\\..\\..\\outside\\h\\x.dat_svc", "evil"}, false},
      {"bad checksum", {"KestuMap/vmp/h/bad.dat_svc", "checked bytes", 0x12345678u}, true},
      {"size too small", {"KestuMap/vmp/h/bad.dat_svc", std::string(5000, 'z'), std::nullopt, 100}, true},
      {"size too large", {"KestuMap/vmp/h/bad.dat_svc", "short", std::nullopt, 90000}, true},
      {"name too long", {"KestuMap/vmp/h/" + std::string(285, 'n') + ".dat_svc", "long"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Docs("KestuMap"));
    Zip("a.zip", {City("good", "good"), c.bad});
    MakeOffline();
    Scan(false);
    ASSERT_TRUE(RunUntil([&] { return Log().size() == 2; }));  // 1:1, 2:1
    ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1; }));
    EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Exists("a.zip"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(Exists("KestuMap/vmp/h/bad.dat_svc"));
    EXPECT_EQ(c.goodWritten, Exists("KestuMap/vmp/h/good.dat_svc"));
    std::filesystem::remove(Docs("a.zip"));
    offline_.reset();
    local_.reset();
  }
}

TEST_F(OfflineImport, LongNamesAreWrittenWhole) {
  std::string name = "KestuMap/vmp/h/";
  while (name.size() < 290) name += std::string(40, 'd') + "/";
  name += "x.dat_svc";
  ASSERT_GT(name.size(), 300u);
  Zip("a.zip", {{name, "deep"}});
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(Finish());
  std::ifstream in(Docs(name));
  std::string text;
  in >> text;
  EXPECT_EQ("deep", text);
}

TEST_F(OfflineImport, DeletingKeepsArchivesItNeverSaw) {
  Zip("a.zip", {City("a", "city")});
  Zip("c.zip", {{"c.txt", "no city"}});
  MakeOffline();
  Scan(true);
  ASSERT_TRUE(RunUntil([&] { return !Log().empty(); }));
  Zip("later.zip", {{"later.txt", "added after the scan"}});
  ASSERT_TRUE(RunUntil([&] { return !Exists("a.zip"); }));
  EngineEnds(1);
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(Exists("c.zip"));
  EXPECT_TRUE(Exists("later.zip"));
}

TEST_F(OfflineImport, OneImportAtATime) {
  Zip("a.zip", {City("a", "city")});
  MakeOffline();
  auto local = std::make_shared<LocalRecorder>();
  local_->setDelegate(local);
  EXPECT_TRUE(Import()->start());
  started_.push_back(Import());
  EXPECT_FALSE(Import()->start());
  ASSERT_TRUE(RunUntil([&] { return !local->log.empty(); }));
  EXPECT_EQ((std::vector<std::string>{"count 1"}), local->log);
  local_->startImportLocalMap();
  ASSERT_TRUE(Finish());
  EXPECT_FALSE(Exists("a.zip"));
}

}  // namespace
}  // namespace fqtest
