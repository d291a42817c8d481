// The trace log: file names, line format, console-only lines and the
// keeping of the 4 newest trace files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

#include "app/core/util/log_helper.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"

using platform::foundation::FileManager;

namespace {

// Runs the static LogHelper against a real folder and a manual clock. Since the logger's state
// outlives each fixture object, SetUp stops it and removes the Log folder, and TearDown stops it
// again. A test then starts the logger, writes lines and reads the outcome back from the trace
// file, the folder listing or a console capture. Time moves when a test advances clock_, which is
// what makes exact file names and time stamps possible.
class LogHelperTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stopping comes before the removal, so the folder is not taken away under a trace that an
    // earlier test left running.
    LogHelper::stop();
    FileManager::removeItem(platform::foundation::Sandbox::documentsPath() + "/Log");
    // 2015-06-01 10:00:00 UTC (TZ=UTC)
    clock_ = std::make_shared<platform::foundation::ManualClock>(1433152800.0);
    platform::foundation::setCurrentClock(clock_);
  }
  void TearDown() override {
    LogHelper::stop();
    platform::foundation::setCurrentClock(nullptr);
  }
  std::string folder() { return LogHelper::logFolder(); }
  // The ASSERTs leave just this helper when they fail; the calling test still goes on with its
  // next line.
  void makeTrace(const std::string& name, double mtime) {
    std::string path = folder() + "/" + name;
    ASSERT_TRUE(FileManager::writeAtomically(path, "old"));
    ASSERT_TRUE(FileManager::setModificationDate(path, mtime));
  }
  // Shared with the installed clock, so advancing it here changes the time the logger reads.
  std::shared_ptr<platform::foundation::ManualClock> clock_;
};

TEST_F(LogHelperTest, FileNameAndLineFormat) {
  platform::foundation::ConsoleCapture console;
  LogHelper::start();
  std::string path = LogHelper::currentLogPath();
  EXPECT_EQ(path, folder() + "/trace-2015-06-01-10-00-00-000.log");
  LogHelper::log_as_fromTag("App starting", LogHelper::kInfo, "Env");
  // Moves 10:00:00.000 to 10:00:01.234, the stamp expected on the next two file lines.
  clock_->advanceMs(1234);
  LogHelper::log_as_fromTag("失败", LogHelper::kError, "FQHTTPApi");
  LogHelper::log("n=%d %s", 7, "x");
  LogHelper::log_as_fromTag("console only", LogHelper::kVerbose, "Env");
  // A null format adds neither a file line nor a console message: the counts below leave no room
  // for one.
  LogHelper::log(nullptr);
  // Three of the four messages are in the file; the verbose one is missing. Plain log() writes as
  // INFO with the tag NULL.
  EXPECT_EQ(FileManager::contentsAtPath(path).value_or(""),
            "[2015/06/01 10:00:00.000][INFO][Env]App starting\n"
            "[2015/06/01 10:00:01.234][ERROR][FQHTTPApi]失败\n"
            "[2015/06/01 10:00:01.234][INFO][NULL]n=7 x\n");
  // The console gets the message alone, level 0 included.
  auto messages = console.messages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0], "App starting");
  EXPECT_EQ(messages[3], "console only");
}

TEST_F(LogHelperTest, TraceFileIsTheOwnersAlone) {
  LogHelper::start();
  struct stat st {};
  ASSERT_EQ(::stat(LogHelper::currentLogPath().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions, here read and write for the
  // owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogHelperTest, LogFolderThatIsAFileWarnsOnce) {
  std::string log = platform::foundation::Sandbox::documentsPath() + "/Log";
  ASSERT_TRUE(FileManager::writeAtomically(log, "not a folder"));
  platform::foundation::ConsoleCapture console;
  LogHelper::start();
  // The second start meets the same obstacle, yet the console must still hold a single warning.
  LogHelper::start();
  EXPECT_EQ(LogHelper::currentLogPath(), "");
  auto messages = console.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find(log + " is not a folder"), std::string::npos);
  // Lines still reach the console.
  LogHelper::log_as_fromTag("still shown", LogHelper::kInfo, "Env");
  EXPECT_TRUE(console.contains("still shown"));
  FileManager::removeItem(log);
}

TEST_F(LogHelperTest, BeforeStartOnlyConsoleAndStartTwiceKeepsOneFile) {
  LogHelper::log_as_fromTag("early", LogHelper::kInfo, "Env");
  LogHelper::start();
  std::string first = LogHelper::currentLogPath();
  clock_->advanceMs(5000);
  LogHelper::start();
  EXPECT_EQ(LogHelper::currentLogPath(), first);
  EXPECT_EQ(FileManager::contentsOfDirectory(folder()).size(), 1u);
  // The fallback "x" tells a missing file from an empty one. Empty also shows that the line logged
  // before start was not written later.
  EXPECT_EQ(FileManager::contentsAtPath(first).value_or("x"), "");
}

TEST_F(LogHelperTest, KeepsTheFourNewestTraceFilesOfEarlierLaunches) {
  // Names do not follow age; the modification dates decide.
  makeTrace("trace-a.log", 600);
  makeTrace("trace-b.log", 100);
  makeTrace("trace-c.log", 500);
  makeTrace("trace-d.log", 200);
  makeTrace("trace-e.log", 400);
  makeTrace("trace-f.log", 300);
  makeTrace("other.txt", 1);
  // By date the order is a, c, e, f, d, b, so d and b go. The new trace comes on top of the four
  // kept. other.txt is the oldest file of all but is no trace, so it stays.
  LogHelper::start();
  auto names = FileManager::contentsOfDirectory(folder());
  std::vector<std::string> expected = {"other.txt",   "trace-2015-06-01-10-00-00-000.log",
                                       "trace-a.log", "trace-c.log",
                                       "trace-e.log", "trace-f.log"};
  // Compares order as well as content, so the listing has to come back sorted by name.
  EXPECT_EQ(names, expected);
}

TEST_F(LogHelperTest, FewerThanFourAreAllKept) {
  makeTrace("trace-a.log", 1);
  makeTrace("trace-b.log", 2);
  makeTrace("trace-c.log", 3);
  // Called directly, without start, so no new trace joins the three.
  LogHelper::shrinkLogFolder(folder());
  EXPECT_EQ(FileManager::contentsOfDirectory(folder()).size(), 3u);
}

TEST_F(LogHelperTest, LinesFromSeveralThreadsStayWhole) {
  LogHelper::start();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 100; ++i)
        LogHelper::log_as_fromTag("thread " + std::to_string(t) + " line " + std::to_string(i),
                                  LogHelper::kInfo, "T");
    });
  for (auto& th : threads) th.join();
  std::string text = FileManager::contentsAtPath(LogHelper::currentLogPath()).value_or("");
  size_t lines = 0, start = 0;
  // Each round consumes one line with its newline. Afterwards start is just behind the last
  // newline, so start equal to the text size means no unfinished line is left over.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1, ++lines) {
    std::string line = text.substr(start, nl - start);
    // The clock stands still, so all lines share one prefix; a line broken into by another thread
    // would lose it.
    EXPECT_TRUE(line.starts_with("[2015/06/01 10:00:00.000][INFO][T]thread ")) << line;
  }
  EXPECT_EQ(lines, 400u);
  EXPECT_EQ(start, text.size());
}

struct TaskScreen {
  // The virtual destructor makes the type polymorphic; without that, the class of an object behind
  // a TaskScreen pointer could not be found at run time.
  virtual ~TaskScreen() = default;
};
struct SceneTaskScreen : TaskScreen {};

TEST_F(LogHelperTest, SenderTagIsItsClassName) {
  LogHelper::start();
  SceneTaskScreen screen;
  const TaskScreen* sender = &screen;
  LogHelper::log_from("a", sender);
  // A null sender has no class to name and gets the tag NULL.
  LogHelper::log_as_from("b", LogHelper::kError, static_cast<const TaskScreen*>(nullptr));
  std::string text = FileManager::contentsAtPath(LogHelper::currentLogPath()).value_or("");
  EXPECT_NE(text.find("[INFO][(anonymous namespace)::SceneTaskScreen]a\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[ERROR][NULL]b\n"), std::string::npos) << text;
}

TEST(LogLevelTest, Names) {
  auto names = LogHelper::logLevelDisplayNames();
  EXPECT_EQ(names[0], "VERBOSE");
  EXPECT_EQ(names[1], "INFO");
  EXPECT_EQ(names[2], "WARNING");
  EXPECT_EQ(names[3], "ERROR");
}

}  // namespace
