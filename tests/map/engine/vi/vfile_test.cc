/*
 * Exercises the engine's file class on real files and checks the outcome with the standard
 * library, so an error in the class cannot hide itself. The fixture gives each test a folder named
 * after it in the sandbox's temporary directory, and turns names into engine strings through
 * UTF-8. It also installs an error sink before each test and removes it afterwards; the captured
 * reports show why a call was refused. The tests cover open modes, positions, path limits, moves,
 * folders and listing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VFile.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "platform/foundation/sandbox.h"
#include "tests/map/engine/vi/vtest_util.h"

using namespace _kestu_vi;
using platform::foundation::Sandbox;

namespace {

// Global because the sink is a plain function with no context argument; SetUp empties it so that
// each test sees its own reports.
std::vector<std::string> g_reports;

// Stores a report as "message|module". Each UTF-16 unit is cut to one char, which is exact for
// ASCII messages.
void Capture(const CVString& message, const char* module, const char*, int) {
  std::u16string m = vtest::Str(message);
  g_reports.push_back(std::string(m.begin(), m.end()) + "|" + module);
}

CVString FromUtf8(const std::string& s) { return CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())); }

// A file that cannot be opened reads as an empty string, so existence has to be checked
// separately.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates an existing file. The stream closes on return, so the data can be read through another
// handle straight away.
void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = Sandbox::tmpDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::create_directories(dir_);
    g_reports.clear();
    VErrorLog_SetSink(Capture);
  }
  void TearDown() override { VErrorLog_SetSink(nullptr); }
  CVString P(const std::string& name) { return FromUtf8(dir_ + name); }
  std::string dir_;
};

}  // namespace

TEST_F(FileTest, OpenModes) {
  CVFile f;
  // Read-write of a missing file does not create it.
  EXPECT_EQ(f.Open(P("a.bin"), 0x0004), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "a.bin"));
  // Create makes it, and empties an existing one.
  WriteAll(dir_ + "a.bin", "old contents");
  // 0x1004 is the read-write access 0x0004 joined with the create bit 0x1000.
  ASSERT_EQ(f.Open(P("a.bin"), 0x1004), 1);
  EXPECT_EQ(f.GetLength(), 0u);
  EXPECT_EQ(f.Write("hello world", 11), 11u);
  f.Close();
  EXPECT_EQ(ReadAll(dir_ + "a.bin"), "hello world");
  // Read with option bits.
  for (uint64_t flags : {0x0001ull, 0x0101ull, 0x8001ull}) {
    // The same object is opened again without a Close in between; each pass must start at byte 0
    // to read "hello".
    ASSERT_EQ(f.Open(P("a.bin"), flags), 1) << flags;
    // One byte longer than the read and zeroed, so the five bytes end in a terminator for the
    // string comparison.
    char buf[6] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_STREQ(buf, "hello");
  }
  // Write keeps the contents and starts at the beginning.
  ASSERT_EQ(f.Open(P("a.bin"), 0x0002), 1);
  f.Write("J", 1);
  f.Close();
  EXPECT_EQ(ReadAll(dir_ + "a.bin"), "Jello world");
}

// An unknown access is refused instead of truncating or creating the file.
TEST_F(FileTest, UnknownModeIsRefused) {
  WriteAll(dir_ + "keep.bin", "precious");
  CVFile f;
  for (uint64_t flags : {0x0ull, 0x3ull, 0x1000ull, 0x7ull}) {
    // The existing file would reveal a truncation, and the missing one on the next line would
    // reveal a creation. Note that 0x1000, the create bit without an access, is among the refused
    // values.
    EXPECT_EQ(f.Open(P("keep.bin"), flags), 0) << flags;
    EXPECT_EQ(f.Open(P("new.bin"), flags), 0) << flags;
  }
  EXPECT_EQ(ReadAll(dir_ + "keep.bin"), "precious");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "new.bin"));
  ASSERT_FALSE(g_reports.empty());
  EXPECT_EQ(g_reports[0], "invalid share mode|vi/vos/vsi/VFile");
}

TEST_F(FileTest, ReadSeekLength) {
  WriteAll(dir_ + "s.bin", "0123456789");
  CVFile f;
  EXPECT_EQ(f.Read(nullptr, 1), 0u);  // no stream
  // 0xFFFFFFFF is the failure value of Seek, since 0 is a valid position.
  EXPECT_EQ(f.Seek(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(f.GetLength(), 0u);
  ASSERT_EQ(f.Open(CVString((dir_ + "s.bin").c_str()), 1), 1);
  EXPECT_EQ(f.Seek(4, 0), 4u);
  EXPECT_EQ(f.GetLength(), 10u);  // keeps the position
  char c = 0;
  // Reading '4' proves that GetLength went back to offset 4 after measuring; the position is now
  // 5.
  EXPECT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, '4');
  // The second argument is the origin: 0 the start, 1 the current position, 2 the end. With 10
  // bytes, -2 from the end gives 8, and then 1 from the current position gives 9.
  EXPECT_EQ(f.Seek(-2, 2), 8u);
  EXPECT_EQ(f.Seek(1, 1), 9u);
  EXPECT_EQ(f.SeekToEnd(), 10u);
  // Reading at the end returns 0 bytes; the stream stays usable after SeekToBegin.
  EXPECT_EQ(f.Read(&c, 1), 0u);
  f.SeekToBegin();
  EXPECT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, '0');
  EXPECT_EQ(f.Read(nullptr, 1), 0u);
  EXPECT_EQ(g_reports.back(), "pBuffer is null|vi/vos/vsi/VFile");
  EXPECT_EQ(f.Read(&c, 0), 0u);
}

TEST_F(FileTest, BackslashesAndLongPaths) {
  WriteAll(dir_ + "b.bin", "x");
  CVString p = P("b.bin");
  p.Replace('/', '\\');
  CVFile f;
  EXPECT_EQ(f.Open(p, 1), 1);
  // A path longer than 255 bytes fails rather than opening a cut name.
  std::string longName(300, 'n');
  // The create flag matters here: with a shortened name this call would make a file and succeed.
  EXPECT_EQ(f.Open(P(longName), 0x1004), 0);
  EXPECT_FALSE(f.IsOpened());
}

TEST_F(FileTest, RenameCopiesThenRemoves) {
  WriteAll(dir_ + "src.dat", "data");
  WriteAll(dir_ + "dst.dat", "other");
  // An existing target is never overwritten: the call returns 0 and both files keep their
  // contents.
  EXPECT_EQ(CVFile::Rename(P("src.dat"), P("dst.dat")), 0);  // target exists
  EXPECT_EQ(ReadAll(dir_ + "src.dat"), "data");
  EXPECT_EQ(ReadAll(dir_ + "dst.dat"), "other");
  // Nothing in the test makes x/y, so Rename has to create the target's missing folders itself.
  EXPECT_EQ(CVFile::Rename(P("src.dat"), P("x/y/moved.dat")), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "src.dat"));
  EXPECT_EQ(ReadAll(dir_ + "x/y/moved.dat"), "data");
  EXPECT_EQ(CVFile::Rename(P("missing"), P("m2")), 0);
}

// A moved file appears whole: a reader never finds the target short.
TEST_F(FileTest, AMovedFileAppearsWhole) {
  // 4 MiB makes a copy take long enough for the watcher to catch a partly written target.
  const std::string whole(1 << 22, 'q');
  WriteAll(dir_ + "a.dat", whole);
  std::atomic<bool> done{false};
  std::atomic<int> shortSeen{0};
  std::thread watcher([&] {
    while (!done) {
      std::error_code ec;
      auto size = std::filesystem::file_size(dir_ + "b.dat", ec);
      // A missing target sets ec and is not counted, because b.dat is rightly absent half of the
      // time. What counts is a file that exists with another size.
      if (!ec && size != whole.size()) ++shortSeen;
    }
  });
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(CVFile::Rename(P("a.dat"), P("b.dat")), 1);
    // Moving back frees the name b.dat again; the next pass would otherwise be refused because its
    // target exists.
    ASSERT_EQ(CVFile::Rename(P("b.dat"), P("a.dat")), 1);
  }
  // Must come before the join, as the watcher loops until it sees this flag.
  done = true;
  watcher.join();
  EXPECT_EQ(shortSeen, 0);
  EXPECT_EQ(ReadAll(dir_ + "a.dat"), whole);
}

TEST_F(FileTest, FoldersAndRemove) {
  EXPECT_EQ(CVFile::CreateDirectory(P("l1/l2/l3")), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "l1/l2/l3"));
  EXPECT_EQ(CVFile::CreateDirectory(P("l1/l2/l3/")), 1);  // already there
  EXPECT_EQ(CVFile::IsDirExist(P("l1/l2")), 1);
  EXPECT_EQ(CVFile::IsDirExist(P("l1\\l2")), 1);
  // IsFileExist answers 1 for a folder as well, whereas IsDirExist below answers 0 for a plain
  // file.
  EXPECT_EQ(CVFile::IsFileExist(P("l1")), 1);
  EXPECT_EQ(CVFile::IsFileExist(CVString()), 0);
  EXPECT_EQ(CVFile::CreateDirectory(CVString()), 0);
  std::string deep(257, 'd');
  EXPECT_EQ(CVFile::CreateDirectory(CVString(deep.c_str())), 0);
  WriteAll(dir_ + "plain", "x");
  EXPECT_EQ(CVFile::IsDirExist(P("plain")), 0);
  // Remove takes the path as UTF-8 like every other operation.
  std::string chinese = "\xE5\x9C\xB0\xE5\x9B\xBE.dat";  // 地图.dat
  WriteAll(dir_ + chinese, "x");
  EXPECT_EQ(CVFile::IsFileExist(P(chinese)), 1);
  EXPECT_EQ(CVFile::Remove(P(chinese)), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ + chinese));
  EXPECT_EQ(CVFile::Remove(P(chinese)), 0);
}

TEST_F(FileTest, EnumFiles) {
  for (const char* n : {"a.dat", "b.dat", "c.DAT", "d.idx", "e.dat.bak"}) WriteAll(dir_ + n, "x");
  std::filesystem::create_directories(dir_ + "f.dat");
  CVArray<CVString, CVString&> names;
  // Matches are a.dat, b.dat and the folder f.dat. The extension is compared with case, which
  // leaves out c.DAT, and at the end of the name, which leaves out e.dat.bak.
  EXPECT_EQ(CVFile::EnumFiles(FromUtf8(dir_), CVString("dat"), names), 3);
  std::vector<std::u16string> got;
  for (int i = 0; i < names.GetSize(); ++i) got.push_back(vtest::Str(names[i]));
  // Directory order is not fixed, so the names are sorted before the comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::u16string>{u"a.dat", u"b.dat", u"f.dat"}));
  // Same folder and extension, but names still holds three entries: the output array must be empty
  // on entry.
  EXPECT_EQ(CVFile::EnumFiles(FromUtf8(dir_), CVString("dat"), names), 0);
  EXPECT_EQ(g_reports.back(), "params illegal|vi/vos/vsi/VFile");
  CVArray<CVString, CVString&> all;
  // The folder is passed without its final slash, and no extension means no filter: five files and
  // one folder make 6.
  EXPECT_EQ(CVFile::EnumFiles(FromUtf8(dir_.substr(0, dir_.size() - 1)), CVString(), all), 6);
  CVArray<CVString, CVString&> none;
  EXPECT_EQ(CVFile::EnumFiles(P("nowhere"), CVString(".dat"), none), 0);
}
