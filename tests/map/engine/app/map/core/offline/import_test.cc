// The zip import of Documents' archives on its worker: the order of the
// unzip, the free-space rule, the hand-shake with the offline map, the
// archives that must write nothing (names leaving Documents, bad checksums,
// lying sizes, names the file system refuses, links in the way, encrypted
// entries, inflation beyond the ratio), entries outside the import folder,
// and archives of Info-ZIP (zip64 records) and of 70,001 entries.
#include <unistd.h>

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
  Zip("a.zip", {City("a", CityBytes(30 * 1000 * 1000, 1))});
  Zip("b.zip", {City("b", CityBytes(10 * 1000 * 1000, 2)), {"KestuMap/vmp/h/readme.txt", "b"}});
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
    Zip("a.zip", {City("a", CityBytes(4000000))});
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

// Each archive holds good city files and one bad entry: nothing of it is
// written (what came before the bad entry is removed again, with the
// folders made for it), it stays and counts as not taken in.
TEST_F(OfflineImport, ArchivesThatMustWriteNothing) {
  const std::string outside = Docs("../outside");
  struct Case {
    const char* what;
    ZipItem bad;
  } cases[] = {
      {"dot-dot", {"KestuMap/vmp/h/../../../../outside/x.dat_svc", "evil"}},
      {"absolute", {outside + "/h/x.dat_svc", "evil"}},
      {"backslash", {"KestuMap\\..\\..\\..\\outside\\h\\x.dat_svc", "evil"}},
      {"bad checksum", {"KestuMap/vmp/h/bad.dat_svc", "checked bytes", 0x12345678u}},
      {"size too small", {"KestuMap/vmp/h/bad.dat_svc", std::string(5000, 'z'), std::nullopt, 100}},
      {"size too large", {"KestuMap/vmp/h/bad.dat_svc", "short", std::nullopt, 90000}},
      {"name too long", {"KestuMap/vmp/h/" + std::string(285, 'n') + ".dat_svc", "long"}},
      // 20 MB of zeros deflate to about 20 KB: far beyond a hundredfold.
      {"inflates beyond the ratio", {"KestuMap/vmp/h/bad.dat_svc", std::string(20 * 1000 * 1000, '\0')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Docs("KestuMap"));
    Zip("a.zip", {City("good", "good"), {"KestuMap/vmp/h/new/", ""}, {"KestuMap/vmp/h/deep/er/g.dat_svc", "g"},
                  c.bad});
    MakeOffline();
    Scan(false);
    ASSERT_TRUE(RunUntil([&] { return Log().size() == 2; }));  // 1:1, 2:1
    ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1; }));
    EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Exists("a.zip"));
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(Exists("KestuMap")) << "written files and made folders are removed";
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

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// An archive's entries go only into the import folder of this screen: the
// store, other archives, the engine's own data folders and the other
// screen's folder are left as they were.
TEST_F(OfflineImport, EntriesOutsideTheImportFolderWriteNothing) {
  std::ofstream(Docs("quarnwork.sqlite")) << "the store";
  Zip("other.zip", {{"notes.txt", "no city"}});
  const std::string other = Slurp(Docs("other.zip"));
  Zip("a.zip", {City("a", "city"),
                {"quarnwork.sqlite", "replaced"},
                {"other.zip", "replaced"},
                {"vmp/h/a.dat_svc", "into the engine's data"},
                {"cfg/h/style.cfg", "replaced"},
                City("low", "other screen", "l"),
                {"KestuMap/readme.txt", "beside the folder"},
                {"./KestuMap//vmp/h/./dotted.dat_svc", "inside"}});
  // Its only city file lies in the engine's data folder: no candidate.
  Zip("b.zip", {{"vmp/h/b.dat_svc", "into the engine's data"}});
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(RunUntil([&] { return !Exists("a.zip"); }));
  ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 2; }));
  EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
  ASSERT_TRUE(Finish());
  EXPECT_EQ("city", Slurp(Docs("KestuMap/vmp/h/a.dat_svc")));
  EXPECT_EQ("inside", Slurp(Docs("KestuMap/vmp/h/dotted.dat_svc")));
  EXPECT_EQ("the store", Slurp(Docs("quarnwork.sqlite")));
  EXPECT_EQ(other, Slurp(Docs("other.zip")));
  EXPECT_TRUE(Exists("b.zip"));
  for (const char* absent : {"vmp", "cfg", "KestuMap/vmp/l", "KestuMap/readme.txt"}) EXPECT_FALSE(Exists(absent)) << absent;
}

// A link lying where an entry or one of its folders goes is never written
// through: the archive is refused, the link and its target stay as they
// were.
// The user's own files beside the archives and the city files, whatever
// their names, are never the import's: an import that succeeds and one that
// fails leave them as they were.
TEST_F(OfflineImport, UserFilesBesideTheArchivesSurvive) {
  const std::vector<std::string> mine = {"tmp.dat", ".fqunzip-0", "KestuMap/vmp/h/tmp.dat",
                                         "KestuMap/vmp/h/.fqunzip-0", "KestuMap/vmp/h/.fqunzip-1"};
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a failing import" : "an import");
    std::filesystem::remove_all(Docs("KestuMap"));
    std::filesystem::create_directories(Docs("KestuMap/vmp/h"));
    for (const std::string& name : mine) std::ofstream(Docs(name)) << "mine " << name;
    std::vector<ZipItem> items = {City("a", "city"), City("b", "city b")};
    if (fails) items.push_back({"KestuMap/vmp/h/bad.dat_svc", "checked bytes", 0x12345678u});
    Zip("a.zip", items);
    MakeOffline();
    Scan(false);
    if (fails) {
      ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1 && Log().size() == 2; }));
      EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
    }
    ASSERT_TRUE(Finish());
    EXPECT_EQ(fails, Exists("a.zip"));
    EXPECT_EQ(!fails, Exists("KestuMap/vmp/h/a.dat_svc"));
    for (const std::string& name : mine) EXPECT_EQ("mine " + name, Slurp(Docs(name))) << name;
    // Nothing of the import's own is left behind.
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(Docs("KestuMap"))) files += e.is_regular_file();
    EXPECT_EQ(fails ? 3u : 5u, files);
    std::filesystem::remove(Docs("a.zip"));
    offline_.reset();
    local_.reset();
  }
}

TEST_F(OfflineImport, LinksInTheWayAreRefused) {
  const std::string outside = sandbox_.root() + "/outside/";
  struct Case {
    const char* what;
    const char* link;  // made in Documents, pointing at `outside`
    const char* target;
  } cases[] = {
      {"the file itself", "KestuMap/vmp/h/a.dat_svc", "victim"},
      {"its folder", "KestuMap/vmp/h", ""},
      {"a folder above", "KestuMap", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Docs("KestuMap"));
    std::filesystem::remove_all(outside);
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "victim") << "kept";
    const std::string link = Docs(c.link);
    std::filesystem::create_directories(std::filesystem::path(link).parent_path());
    ASSERT_EQ(0, ::symlink((outside + c.target).c_str(), link.c_str()));
    Zip("a.zip", {{"KestuMap/vmp/h/", ""}, City("a", "evil"), {"KestuMap/vmp/h/victim", "evil"}});
    MakeOffline();
    Scan(false);
    ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1 && Log().size() == 2; }));
    EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
    ASSERT_TRUE(Finish());
    EXPECT_TRUE(Exists("a.zip"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ("kept", Slurp(outside + "victim"));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(outside), {}));
    std::filesystem::remove(Docs("a.zip"));
    offline_.reset();
    local_.reset();
  }
}

// Archives of Info-ZIP, with zip64 records ("-fz": every 32-bit size reads
// 0xFFFFFFFF), stored or deflated, import whole.
TEST_F(OfflineImport, InfoZipArchivesImportWhole) {
  const std::string big = CityBytes(300000, 7);
  for (const char* options : {"", "-fz", "-fz -0", "-0"}) {
    SCOPED_TRACE(options);
    std::filesystem::remove_all(Docs("KestuMap"));
    ASSERT_TRUE(InfoZip(Docs("a.zip"), sandbox_.root() + "/tree",
                        {City("big", big), City("small", "small"), {"KestuMap/vmp/h/sub/c.txt", "text"},
                         {"KestuMap/vmp/h/empty/", ""}},
                        options));
    MakeOffline();
    Scan(false);
    ASSERT_TRUE(Finish());
    EXPECT_EQ(0, Import()->errUnzipfileCount());
    EXPECT_FALSE(Exists("a.zip"));
    EXPECT_EQ(big, Slurp(Docs("KestuMap/vmp/h/big.dat_svc")));
    EXPECT_EQ("small", Slurp(Docs("KestuMap/vmp/h/small.dat_svc")));
    EXPECT_EQ("text", Slurp(Docs("KestuMap/vmp/h/sub/c.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(Docs("KestuMap/vmp/h/empty")));
    offline_.reset();
    local_.reset();
  }
}

// Info-ZIP's encrypted entries are refused before anything is made.
TEST_F(OfflineImport, EncryptedEntriesMakeNothing) {
  ASSERT_TRUE(InfoZip(Docs("a.zip"), sandbox_.root() + "/tree",
                      {{"KestuMap/vmp/h/enc/deeper/a.dat_svc", "secret city"}}, "-P secret"));
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1 && Log().size() == 2; }));
  EXPECT_TRUE(local_->noDeleteImportFailLocalMap());
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Exists("a.zip"));
  EXPECT_FALSE(Exists("KestuMap"));
}

// 70,001 entries (more than a 16-bit count holds; minizip writes 65,535 as
// the count and no zip64 end record) import whole: the folder entries
// between the first and the last city file stand for a large package. An
// archive whose count was cut short is not taken in and reported, and
// nothing of it is written.
TEST_F(OfflineImport, ArchivesOfMoreEntriesThanASixteenBitCount) {
  constexpr int kEntries = 70001;
  std::vector<ZipItem> items{City("first", "1")};
  while (items.size() < kEntries - 1) items.push_back({"KestuMap/vmp/h/sub/", ""});
  items.push_back(City("last", "70001"));
  Zip("a.zip", items);
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(Finish());
  EXPECT_EQ(0, Import()->errUnzipfileCount());
  EXPECT_FALSE(Exists("a.zip"));
  EXPECT_EQ("1", Slurp(Docs("KestuMap/vmp/h/first.dat_svc")));
  EXPECT_EQ("70001", Slurp(Docs("KestuMap/vmp/h/last.dat_svc")));
  offline_.reset();
  local_.reset();

  // Three entries, the end record's counts say two.
  std::filesystem::remove_all(Docs("KestuMap"));
  Zip("a.zip", {City("a", "1"), City("b", "2"), City("c", "3")});
  std::string bytes = Slurp(Docs("a.zip"));
  const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
  ASSERT_NE(std::string::npos, end);
  bytes[end + 8] = bytes[end + 10] = 2;
  std::ofstream(Docs("a.zip"), std::ios::binary | std::ios::trunc) << bytes;
  MakeOffline();
  Scan(false);
  ASSERT_TRUE(RunUntil([&] { return Import()->errUnzipfileCount() == 1 && Log().size() == 1; }));
  RunLoop::main().runUntilIdle();
  EngineEnds(0);
  ASSERT_TRUE(RunUntil([&] { return Log().size() == 3; }));
  EXPECT_EQ((std::vector<std::string>{"1:1", "3:1", "5:0"}), Log());
  ASSERT_TRUE(Finish());
  EXPECT_TRUE(Exists("a.zip"));
  EXPECT_FALSE(Exists("KestuMap"));
}

}  // namespace
}  // namespace fqtest
