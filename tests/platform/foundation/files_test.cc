/*
 * Checks file, folder, handle and sandbox-home functions against the real file system, comparing
 * return values, error texts and what is left on disk. Tests of the fixture work in a folder of
 * their own under the sandbox's temporary path, made before and removed after each one. Failure
 * cases matter as much as successes: they check that a refused call changed nothing. The home and
 * environment variables are process-wide, so the test that alters them saves them first and puts
 * them back at the end. Path joining is tested on strings alone.
 */
#include "platform/foundation/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/sandbox.h"
#include "tests/platform/foundation/untrusted_items.h"

using namespace platform::foundation;

namespace {

// Names the folder after the running test, so that tests do not see each other's files.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Sandbox::tmpPath() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an interrupted earlier run may have left. The result is ignored because removing
    // something that does not exist reports failure.
    FileManager::removeItem(dir_);
    ASSERT_TRUE(FileManager::createDirectory(dir_));
  }
  void TearDown() override { FileManager::removeItem(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string dir_;
};

TEST_F(FilesTest, AtomicWriteReplacesContentsAndLeavesNoTemporaryFile) {
  std::string file = path("data.bin");
  // The length is given because the text holds a zero byte; built from the bare literal, the
  // string would stop after "a" instead of having 4 bytes.
  std::string bytes("a\0b\xff", 4);
  ASSERT_TRUE(FileManager::writeAtomically(file, bytes));
  ASSERT_TRUE(FileManager::writeAtomically(file, "second"));
  EXPECT_EQ(FileManager::contentsAtPath(file), "second");
  // Listing the whole folder is what reveals a leftover: a temporary file beside the target would
  // appear as a second name.
  EXPECT_EQ(FileManager::contentsOfDirectory(dir_), std::vector<std::string>{"data.bin"});
  EXPECT_EQ(FileManager::fileSize(file), 6u);

  // The mode of an existing file is kept; a new file gets the asked mode.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  ASSERT_TRUE(FileManager::writeAtomically(file, "third"));
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(FileManager::writeAtomically(path("private"), "x", nullptr, 0600));
  ASSERT_EQ(::stat(path("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, FailedAtomicWriteReportsAndKeepsTheOldFile) {
  std::string error;
  // Parent folders are not created on the way, so this write has nowhere to go, and the error has
  // to name the path.
  EXPECT_FALSE(FileManager::writeAtomically(path("missing/folder/x"), "x", &error));
  EXPECT_NE(error.find("missing/folder/x"), std::string::npos) << error;

  // A folder in the way: the rename fails, the folder stays, no temp file.
  ASSERT_TRUE(FileManager::createDirectory(path("busy")));
  ASSERT_TRUE(FileManager::writeAtomically(path("busy/keep"), "old"));
  EXPECT_FALSE(FileManager::writeAtomically(path("busy"), "new", &error));
  EXPECT_TRUE(FileManager::isDirectory(path("busy")));
  EXPECT_EQ(FileManager::contentsAtPath(path("busy/keep")), "old");
  EXPECT_EQ(FileManager::contentsOfDirectory(dir_), std::vector<std::string>{"busy"});
}

// Reading a whole file reports, never throws or waits, for what is not one.
TEST_F(FilesTest, ContentsAtPathRefusesWhatIsNotAReadableFileWithinTheCap) {
  ASSERT_TRUE(FileManager::writeAtomically(path("ten"), "0123456789"));
  ASSERT_TRUE(FileManager::createDirectory(path("folder")));
  // Opening a pipe for reading normally blocks until a writer appears, and this one has none, so a
  // careless read would hang the test.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // The target is relative and resolves against the folder that holds the link, so it reaches the
  // "ten" written above.
  ASSERT_EQ(::symlink("ten", path("link").c_str()), 0);
  // The cap is inclusive: 10 bytes pass with a cap of 10, while the table below has the same file
  // refused at 9.
  EXPECT_EQ(FileManager::contentsAtPath(path("ten"), nullptr, 10), "0123456789");
  EXPECT_EQ(FileManager::contentsAtPath(path("link")), "0123456789");
  // A device is refused rather than read as an empty file, so callers can tell "no contents" from
  // "empty contents".
  EXPECT_EQ(FileManager::contentsAtPath("/dev/null"), std::nullopt);
  struct Case {
    std::string path;
    uint64_t cap;
    const char* why;
    int err;
    // Links are followed by default, which is why "link" was readable above; the last row turns
    // this off and expects ELOOP for the same path.
    bool followLinks = true;
  };
  const Case cases[] = {
      {path("folder"), UINT64_MAX, "is a folder", EISDIR},
      {path("pipe"), UINT64_MAX, "not a regular file", EINVAL},
      {path("missing"), UINT64_MAX, "No such file", ENOENT},
      {"", UINT64_MAX, "No such file", ENOENT},
      {path("ten"), 9, "larger than 9 bytes", EFBIG},
      {path("link"), UINT64_MAX, "is a symbolic link", ELOOP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(FileManager::contentsAtPath(c.path, &error, c.cap, c.followLinks), std::nullopt);
    // Checked straight after the call, as later library calls may overwrite errno.
    EXPECT_EQ(errno, c.err);
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

// A home folder another user or group could change is refused and left as
// it is; without HOME there is no default home at all.
TEST_F(FilesTest, SandboxHomeMustBeTheUsersAlone) {
  // The home is shared by the whole process, so it is kept here for the last line of the test.
  const std::string saved = Sandbox::home();
  for (const untrusted::Item& c : untrusted::folders()) {
    SCOPED_TRACE(c.name);
    // Some of these folders can be set up only by root; for other users they are skipped rather
    // than failed.
    if (c.needsRoot && ::geteuid() != 0) continue;
    std::string home = path(c.name);
    c.make(home);
    struct stat before, after;
    // lstat looks at the item itself, so a symbolic link is compared as a link and not as its
    // target.
    ASSERT_EQ(::lstat(home.c_str(), &before), 0);
    EXPECT_FALSE(Sandbox::setHome(home));
    EXPECT_NE(Sandbox::lastError().find(c.why), std::string::npos) << Sandbox::lastError();
    ASSERT_EQ(::lstat(home.c_str(), &after), 0);
    // An unchanged mode shows that the folder was refused as found, not quietly repaired; the next
    // check shows that nothing was created inside it.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_FALSE(FileManager::fileExists(home + "/Documents"));
  }
  // A home that does not exist yet is created, open to its owner only, and the success also clears
  // the last error.
  ASSERT_TRUE(Sandbox::setHome(path("fresh")));
  struct stat st;
  ASSERT_EQ(::stat(path("fresh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(Sandbox::lastError().empty());

  std::vector<std::pair<std::string, std::string>> env;
  for (const char* name : {"FERNQUILL_HOME", "XDG_DATA_HOME", "HOME"}) {
    // The value is copied into a string before the variable is unset, because the pointer from
    // getenv may not survive that. Variables that were not set are not recorded, and so stay unset
    // afterwards.
    if (const char* v = std::getenv(name)) env.emplace_back(name, v);
    ::unsetenv(name);
  }
  EXPECT_EQ(Sandbox::defaultHome(), "");
  ::setenv("HOME", "relative", 1);
  // A relative HOME is treated like none, since its meaning would depend on the current folder.
  EXPECT_EQ(Sandbox::defaultHome(), "");
  EXPECT_FALSE(Sandbox::setHome(Sandbox::defaultHome()));
  EXPECT_NE(Sandbox::lastError().find("HOME is not set"), std::string::npos) << Sandbox::lastError();
  ::unsetenv("HOME");
  for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  // Has to happen before TearDown removes dir_, which contains the "fresh" home set above.
  ASSERT_TRUE(Sandbox::setHome(saved));
}

TEST_F(FilesTest, FolderOperations) {
  ASSERT_TRUE(FileManager::createDirectory(path("a/b/c")));
  EXPECT_TRUE(FileManager::createDirectory(path("a/b/c")));  // existing is fine
  // With false as the second argument, a folder that already exists counts as a failure.
  EXPECT_FALSE(FileManager::createDirectory(path("a"), false));
  ASSERT_TRUE(FileManager::writeAtomically(path("a/b/c/f.txt"), "f"));
  ASSERT_TRUE(FileManager::writeAtomically(path("a/z.txt"), "z"));
  // A plain file with that name is a failure even in the lenient form, because no folder would be
  // there afterwards.
  EXPECT_FALSE(FileManager::createDirectory(path("a/z.txt")));

  bool isDir = false;
  EXPECT_TRUE(FileManager::fileExists_isDirectory(path("a/b"), &isDir));
  EXPECT_TRUE(isDir);
  EXPECT_TRUE(FileManager::fileExists_isDirectory(path("a/z.txt"), &isDir));
  EXPECT_FALSE(isDir);
  EXPECT_FALSE(FileManager::fileExists(path("nothing")));
  EXPECT_FALSE(FileManager::fileSize(path("a")).has_value());

  // Direct children only, in name order. The recursive listing below gives paths relative to the
  // folder, each parent ahead of its contents.
  EXPECT_EQ(FileManager::contentsOfDirectory(path("a")), (std::vector<std::string>{"b", "z.txt"}));
  EXPECT_EQ(FileManager::subpathsOfDirectory(path("a")),
            (std::vector<std::string>{"b", "b/c", "b/c/f.txt", "z.txt"}));

  ASSERT_TRUE(FileManager::copyItem(path("a"), path("copy")));
  EXPECT_EQ(FileManager::contentsAtPath(path("copy/b/c/f.txt")), "f");
  // Copying does not merge into or replace an existing target, and moving follows the same rule
  // below.
  EXPECT_FALSE(FileManager::copyItem(path("a"), path("copy")));  // exists

  ASSERT_TRUE(FileManager::moveItem(path("copy"), path("moved")));
  EXPECT_FALSE(FileManager::fileExists(path("copy")));
  EXPECT_EQ(FileManager::contentsAtPath(path("moved/z.txt")), "z");
  EXPECT_FALSE(FileManager::moveItem(path("a"), path("moved")));  // exists
  EXPECT_FALSE(FileManager::moveItem(path("gone"), path("other")));

  ASSERT_TRUE(FileManager::removeItem(path("a")));
  EXPECT_FALSE(FileManager::fileExists(path("a")));
  std::string error;
  EXPECT_FALSE(FileManager::removeItem(path("a"), &error));
  EXPECT_FALSE(error.empty());
  // A folder that cannot be read yields an empty list, so only the error text can tell it from an
  // empty folder.
  std::vector<std::string> none = FileManager::contentsOfDirectory(path("a"), &error);
  EXPECT_TRUE(none.empty());
}

TEST_F(FilesTest, ModificationDateRoundTrips) {
  ASSERT_TRUE(FileManager::writeAtomically(path("m"), "m"));
  ASSERT_TRUE(FileManager::setModificationDate(path("m"), 1400000000.25));
  auto date = FileManager::modificationDate(path("m"));
  ASSERT_TRUE(date.has_value());
  // The quarter second is the point: a date stored in whole seconds would be off by 0.25, far
  // beyond the tolerance of 0.001.
  EXPECT_NEAR(*date, 1400000000.25, 1e-3);
  EXPECT_FALSE(FileManager::modificationDate(path("none")).has_value());
}

TEST_F(FilesTest, FileHandlesAppendSeekAndRead) {
  EXPECT_EQ(FileHandle::openForWriting(path("log")), nullptr);  // must exist
  {
    auto created = FileHandle::createForWriting(path("log"));
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->writeData("one\n"));
  }
  {
    auto writer = FileHandle::openForWriting(path("log"));
    ASSERT_NE(writer, nullptr);
    // The new offset equals the size, 4 bytes for "one" and its newline.
    EXPECT_EQ(writer->seekToEndOfFile(), 4u);
    EXPECT_TRUE(writer->writeData("two\n"));
    EXPECT_TRUE(writer->appendData("three\n"));
    EXPECT_TRUE(writer->synchronizeFile());
    writer->closeFile();
    // A closed handle reports failure instead of writing.
    EXPECT_FALSE(writer->writeData("closed"));
  }
  auto reader = FileHandle::openForReading(path("log"));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->readDataOfLength(3), "one");
  // The read above stopped at offset 3, on the newline; seeking to 4 skips it and lands on "two".
  EXPECT_TRUE(reader->seekToFileOffset(4));
  EXPECT_EQ(reader->readDataToEndOfFile(), "two\nthree\n");
  EXPECT_EQ(reader->readDataOfLength(10), "");

  auto updater = FileHandle::openForUpdating(path("log"));
  ASSERT_NE(updater, nullptr);
  // Cuts the file back to "one", so the append gives "one!". The seek to 0 is then needed to read
  // from the start.
  EXPECT_TRUE(updater->truncateFileAtOffset(3));
  EXPECT_TRUE(updater->appendData("!"));
  EXPECT_TRUE(updater->seekToFileOffset(0));
  EXPECT_EQ(updater->readDataToEndOfFile(), "one!");
  EXPECT_EQ(FileHandle::openForReading(dir_), nullptr);  // a folder is no file
}

TEST_F(FilesTest, DiskSpaceAndAttributes) {
  auto free = FileManager::freeDiskSpace();
  auto total = FileManager::totalDiskSpace();
  ASSERT_TRUE(free.has_value());
  ASSERT_TRUE(total.has_value());
  EXPECT_LE(*free, *total);
  EXPECT_GT(*total, 0u);
  EXPECT_FALSE(FileManager::freeDiskSpace(path("no/such")).has_value());
  EXPECT_FALSE(FileManager::extendedAttribute(dir_, FileManager::kSkipBackupAttribute).has_value());
  EXPECT_TRUE(FileManager::addSkipBackupAttribute(dir_));
  // The value is a single byte of value 1, not the digit "1".
  EXPECT_EQ(std::string("\x01", 1), FileManager::extendedAttribute(dir_, FileManager::kSkipBackupAttribute));
  EXPECT_FALSE(FileManager::addSkipBackupAttribute(path("no/such")));
}

TEST(SafeJoinTest, RefusesNamesThatLeaveTheFolder) {
  struct Case {
    // A std::string rather than a C string, so that a name can hold a zero byte; the last case
    // does, which is why it gives its length of 7.
    std::string name;
    const char* joined;  // nullptr = refused
  };
  // Empty and "." parts are dropped, so "./x//y/" becomes "x/y". Only a part that is exactly ".."
  // is refused, so "..a" passes, while "sub/.." fails although it would not climb above the base.
  const std::vector<Case> cases = {
      {"a.txt", "/base/a.txt"},
      {"sub/dir/b.png", "/base/sub/dir/b.png"},
      {"./x//y/", "/base/x/y"},
      {"..a/b..", "/base/..a/b.."},
      {"..", nullptr},
      {"../etc/passwd", nullptr},
      {"sub/../../x", nullptr},
      {"sub/..", nullptr},
      {"/etc/passwd", nullptr},
      {"", nullptr},
      {".", nullptr},
      {std::string("a\0/../b", 7), nullptr},
  };
  for (const Case& c : cases) {
    auto joined = FileManager::safeJoin("/base/", c.name);
    if (c.joined) {
      // An empty optional never equals a string, so a name refused by mistake fails here too.
      EXPECT_EQ(joined, c.joined) << c.name;
    } else {
      EXPECT_FALSE(joined.has_value()) << c.name;
    }
  }
}

}  // namespace
