/*
 * Checks the application shell at three levels: the option parser alone, run() inside the test
 * process, and the built program as a child process. In-process tests hand run() an argument list
 * and two string streams, then look at the exit code, the captured console and the process-wide
 * state that run() changed, which the fixture puts back afterwards. Child-process tests start the
 * binary with a pipe on its standard error, read the log until a marker or the end, and then
 * collect the exit status. Log lines also serve as the signal that a child is far enough along to
 * be signalled or queried.
 */
#include "app/shell/shell.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/gl/context.h"
#include "platform/ui/application.h"
#include "platform/ui/gl/gl_view.h"
#include "platform/ui/image.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/window.h"
#include "tests/support/http_get.h"
#include "tests/support/test_server.h"
#include "tests/support/x_server.h"

// POSIX leaves this declaration to the program. Handing it to posix_spawn gives a child the
// environment as it stands at that moment, including changes made with setenv and unsetenv.
extern char** environ;

using namespace app::shell;
namespace pf = platform::foundation;

namespace {

TEST(ShellOptionsTest, AcceptedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string home;
    std::vector<std::string> sets;
    std::optional<double> seconds;
    bool help;
    // The default lets rows that take no screenshots leave this field out.
    std::string screenshotDir = "";
  };
  // Only the first equals sign after an option name separates its value, so --set=B=x=y yields
  // B=x=y, and C= is a valid setting with an empty value. Repeated --set options keep their order.
  // The -h row shows that parsing goes on after a help request: home is still read.
  const std::vector<Case> cases = {
      {{}, "", {}, std::nullopt, false},
      {{"--home", "/tmp/h"}, "/tmp/h", {}, std::nullopt, false},
      {{"--home=/tmp/h2"}, "/tmp/h2", {}, std::nullopt, false},
      {{"--set", "A=1", "--set=B=x=y", "--set", "C="}, "", {"A=1", "B=x=y", "C="}, std::nullopt,
       false},
      {{"--seconds", "0"}, "", {}, 0.0, false},
      {{"--seconds=2.5"}, "", {}, 2.5, false},
      {{"--help"}, "", {}, std::nullopt, true},
      {{"-h", "--home", "x"}, "x", {}, std::nullopt, true},
      {{"--screenshot", "shots"}, "", {}, std::nullopt, false, "shots"},
      {{"--screenshot=/tmp/s"}, "", {}, std::nullopt, false, "/tmp/s"},
  };
  // The window's options.
  struct WindowCase {
    std::vector<std::string> args;
    bool headless;
    // Zero stands for no --scale on the command line; the option itself accepts 1 or 2.
    double scale;
    std::optional<std::pair<double, double>> location;
  };
  // The last row has a negative latitude and longitude after the equals sign, so a leading minus
  // must be read as part of the value and not as another option.
  const std::vector<WindowCase> windowCases = {
      {{}, false, 0, std::nullopt},
      {{"--headless"}, true, 0, std::nullopt},
      {{"--scale", "2"}, false, 2, std::nullopt},
      {{"--scale=1", "--location", "31.23,121.47"}, false, 1, std::make_pair(31.23, 121.47)},
      {{"--location=-33.9,-70.5", "--headless"}, true, 0, std::make_pair(-33.9, -70.5)},
  };
  for (const WindowCase& c : windowCases) {
    ParseResult r = parseOptions(c.args);
    // A fatal check, because the options of a failed parse are not worth comparing.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.headless, c.headless);
    EXPECT_EQ(r.options.windowScale, c.scale);
    // The doubles are compared exactly, so the text 31.23 must parse to the same value as the
    // literal.
    EXPECT_EQ(r.options.location, c.location);
  }
  for (const Case& c : cases) {
    ParseResult r = parseOptions(c.args);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.options.home, c.home);
    EXPECT_EQ(r.options.sets, c.sets);
    EXPECT_EQ(r.options.seconds, c.seconds);
    EXPECT_EQ(r.options.help, c.help);
    EXPECT_EQ(r.options.screenshotDir, c.screenshotDir);
  }
}

TEST(ShellOptionsTest, BadOptionsAreUsageErrors) {
  // Each message is searched for as a substring, so the shorter ones match whatever follows them.
  // The rows cover near misses: --homes must not pass as --home, 1x has trailing text, inf parses
  // as a number but is no usable limit, and 91 and 181 lie just past the ends of latitude (90) and
  // longitude (180).
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frobnicate"}, "unknown option \"--frobnicate\""},
      {{"extra"}, "unexpected argument \"extra\""},
      {{"--home"}, "--home needs a value"},
      {{"--home="}, "--home needs a value"},
      {{"--set", "NOEQUALS"}, "--set needs KEY=VALUE"},
      {{"--set", "=v"}, "--set needs KEY=VALUE"},
      {{"--seconds", "-1"}, "--seconds needs a number"},
      {{"--seconds", "soon"}, "--seconds needs a number"},
      {{"--seconds", "1x"}, "--seconds needs a number"},
      {{"--seconds", "inf"}, "--seconds needs a number"},
      {{"--homes", "x"}, "unknown option"},
      {{"--screenshot"}, "--screenshot needs a value"},
      {{"--screenshot="}, "--screenshot needs a value"},
      {{"--scale", "3"}, "--scale needs 1 or 2"},
      {{"--scale", "1.5"}, "--scale needs 1 or 2"},
      {{"--location", "31.2"}, "--location needs LAT,LON"},
      {{"--location", "91,10"}, "--location needs LAT,LON"},
      {{"--location", "10,181"}, "--location needs LAT,LON"},
      {{"--location", "north,east"}, "--location needs LAT,LON"},
      {{"--headless=yes"}, "unknown option"},
  };
  for (const auto& [args, message] : cases) {
    ParseResult r = parseOptions(args);
    EXPECT_FALSE(r.ok) << args[0];
    EXPECT_NE(r.error.find(message), std::string::npos) << r.error;

    // run() expects the program's name as the first element, while parseOptions takes the
    // arguments without it.
    std::vector<std::string> argv{"fernquill"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out, err;
    // No row holds a valid time limit, so run() has to return because of the parse error and not
    // because a loop ran out.
    EXPECT_EQ(run(argv, out, err), kExitUsage);
    EXPECT_NE(err.str().find("usage: fernquill"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(message), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
  }
}

// Guards the state that run() shares with the whole test process: the sandbox home, the setting
// overrides and the main run loop. Tests that start the application in-process use this fixture so
// that one run does not leak into the next.
class ShellRunTest : public ::testing::Test {
 protected:
  void SetUp() override { savedHome_ = pf::Sandbox::home(); }
  void TearDown() override {
    // Values given with --set stay in force after run() returns; the tests read them back then, so
    // they are dropped only here.
    pf::Settings::clearOverrides();
    pf::Sandbox::setHome(savedHome_);
    // Tests queue delayed blocks on this shared loop, and the next test should begin with a fresh
    // one.
    pf::RunLoop::main().reset();
  }
  std::string savedHome_;
};

TEST_F(ShellRunTest, HelpPrintsUsage) {
  std::ostringstream out, err;
  EXPECT_EQ(run({"/usr/bin/fernquill", "--help"}, out, err), kExitOk);
  // rfind with position 0 can match only at the very start, so this is a prefix test: 0 when the
  // usage text comes first, npos otherwise.
  EXPECT_EQ(out.str().rfind("usage: fernquill [--home DIR]", 0), 0u) << out.str();
  EXPECT_TRUE(err.str().empty());
}

TEST_F(ShellRunTest, SecondsZeroMakesTheSandboxAndExits) {
  std::string home = savedHome_ + "/../shell-home";
  // Created before run() so that the start-up lines are captured too.
  pf::ConsoleCapture console;
  std::ostringstream out, err;
  int rc = run({"fernquill", "--home", home, "--seconds", "0", "--set", "Offline Debug=1",
                "--set", "SHELL_TEST_KEY=v"},
               out, err);
  EXPECT_EQ(rc, kExitOk) << err.str();
  for (const char* sub : {"/Documents", "/Library", "/Library/Preferences", "/Library/Caches",
                          "/tmp"}) {
    EXPECT_TRUE(pf::FileManager::isDirectory(home + sub)) << sub;
  }
  // The comparison is textual: the home still holds its "/../" part, so run() must keep the path
  // as given and not a normalized form.
  EXPECT_EQ(pf::Sandbox::home(), home);
  EXPECT_EQ(pf::Settings::stringForKey("SHELL_TEST_KEY"), "v");
  EXPECT_TRUE(console.contains("fernquill started"));
  EXPECT_TRUE(console.contains("sandbox: " + home));
  EXPECT_TRUE(console.contains("settings variant: "));
  EXPECT_TRUE(console.contains("setting overridden: SHELL_TEST_KEY = v"));
  EXPECT_TRUE(console.contains("fernquill stopping (time limit)"));
}

TEST_F(ShellRunTest, StopsCleanlyOnSignals) {
  for (int sig : {SIGTERM, SIGINT}) {
    // A new capture for each signal, so the stop line of the first pass cannot satisfy the check
    // of the second.
    pf::ConsoleCapture console;
    // Raised from within the running loop, as a signal from outside would
    // arrive; the program must still exit 0 with the reason logged.
    pf::RunLoop::main().performAfterDelay(0.01, [sig] { std::raise(sig); });
    std::ostringstream out, err;
    // There is no --seconds here, so the signal is what ends the loop. The block that raises it
    // had to be queued first, since run() does not return before the loop stops.
    int rc = run({"fernquill", "--home", savedHome_ + "/../signal-home"}, out, err);
    EXPECT_EQ(rc, kExitOk);
    EXPECT_TRUE(console.contains(sig == SIGINT ? "stopping (SIGINT)" : "stopping (SIGTERM)"));
  }
  // The default handlers are back afterwards.
  struct sigaction now {};
  // A null new action makes sigaction a pure query that leaves the handler alone.
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// A start screen: a blue band over white and a GL view cleared to green.
class ShotScreen : public platform::ui::ViewController {
 public:
  // Paints areas of known colour and position for the pixel checks. Plain view drawing and GL
  // output are both present, so a screenshot must combine the two to pass.
  void viewDidLoad() override {
    namespace ui = platform::ui;
    view()->setBackgroundColor(ui::Color::whiteColor());
    auto band = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 40));
    band->setBackgroundColor(ui::Color::rgba(0, 0, 1));
    view()->addSubview(band);
    context_ = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
    auto gl = std::make_shared<ui::EAGLView>(ui::Rect(20, 100, 100, 50));
    view()->addSubview(gl);
    gl->setContext(context_);
    // The clear must land in the view's own framebuffer, so drawing happens only when that could
    // be bound.
    if (gl->setFramebuffer()) {
      glClearColor(0, 1, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      gl->presentFramebuffer();
    }
    // Leaves no context current on this thread, so later GL code has to choose its own instead of
    // drawing into this one by accident.
    platform::gl::GLContext::clearCurrent();
  }

 private:
  std::shared_ptr<platform::gl::GLContext> context_;
};

// Solid red appears nowhere on the start screen, so one pixel is enough to tell the two pictures
// apart.
class ModalScreen : public platform::ui::ViewController {
 public:
  void viewDidLoad() override { view()->setBackgroundColor(platform::ui::Color::rgba(1, 0, 0)); }
};

TEST_F(ShellRunTest, ScreenshotsOfTheStartScreenAndEachChange) {
  namespace ui = platform::ui;
  // Fixes the screen at 320 x 480 points and scale 2, so the expected pixel positions do not
  // depend on the device profile.
  ui::Screen::setBounds(ui::Rect(0, 0, 320, 480));
  ui::Screen::setScale(2);
  std::shared_ptr<ui::ViewController> root;
  // The program's delegate shows its own start screen.
  class Delegate : public ui::ApplicationDelegate {
   public:
    // Keeps a pointer to the test's own variable, which has to outlive the delegate's launch
    // callback; it does, as run() returns before the test ends.
    explicit Delegate(std::shared_ptr<ui::ViewController>* root) : root_(root) {}
    bool application_didFinishLaunchingWithOptions(ui::Application&, const pf::Value&) override {
      *root_ = std::make_shared<ShotScreen>();
      window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
      window_->setRootViewController(*root_);
      window_->makeKeyAndVisible();
      return true;
    }
    // Releases the delegate's hold on the window; the key window check after run() depends on it.
    void applicationWillTerminate(ui::Application&) override { window_.reset(); }

   private:
    std::shared_ptr<ui::ViewController>* root_;
    std::shared_ptr<ui::Window> window_;
  };
  // The factory captures a local by reference, so it must be removed before this test returns.
  setApplicationDelegateFactory([&root] { return std::make_shared<Delegate>(&root); });
  // Fires at 0.02 s, well inside the 0.3 s limit, to leave time for a second picture. The pointer
  // is still null if the launch never reached the delegate, hence the check.
  pf::RunLoop::main().performAfterDelay(0.02, [&root] {
    if (root)
      root->presentViewController_animated_completion(std::make_shared<ModalScreen>(), false,
                                                      nullptr);
  });
  std::string dir = savedHome_ + "/../shots";
  pf::ConsoleCapture console;
  std::ostringstream out, err;
  int rc = run({"fernquill", "--home", savedHome_, "--screenshot", dir, "--seconds", "0.3"}, out,
               err);
  // The factory and the screen are put back before the first fatal check, so a failed assertion
  // cannot leave them changed for other tests.
  setApplicationDelegateFactory(nullptr);
  ui::Screen::useDeviceProfile();
  EXPECT_EQ(rc, kExitOk) << err.str();
  // One picture for the start screen and one for the modal screen. File names carry the running
  // number and the controller's class name.
  EXPECT_TRUE(console.contains("screenshots written: 2"));
  // The application let its window go at the end.
  EXPECT_EQ(ui::Window::keyWindow(), nullptr);
  root.reset();

  auto start = ui::Image::fromFile(dir + "/0001-ShotScreen.png");
  ASSERT_TRUE(start);
  // Pixels are points times the scale: 320 x 2 = 640 wide and 480 x 2 = 960 high.
  EXPECT_EQ(start->pixelWidth(), 640);
  EXPECT_EQ(start->pixelHeight(), 960);
  // Positions are in pixels. The band is 40 points high and so covers rows 0 to 79. The GL view at
  // (20, 100) with size 100 x 50 covers columns 40 to 239 and rows 200 to 299: (50, 210) and (230,
  // 290) lie near its opposite corners, and (250, 210) is just outside.
  EXPECT_EQ(start->pixelAt(300, 40), 0x0000FFFFu);   // the band
  EXPECT_EQ(start->pixelAt(300, 300), 0xFFFFFFFFu);  // the screen
  EXPECT_EQ(start->pixelAt(50, 210), 0x00FF00FFu);   // the GL view's picture
  EXPECT_EQ(start->pixelAt(230, 290), 0x00FF00FFu);
  EXPECT_EQ(start->pixelAt(250, 210), 0xFFFFFFFFu);  // right of it

  auto modal = ui::Image::fromFile(dir + "/0002-ModalScreen.png");
  ASSERT_TRUE(modal);
  EXPECT_EQ(modal->pixelAt(300, 300), 0xFF0000FFu);
}

TEST_F(ShellRunTest, ScreenshotFolderThatCannotBeMade) {
  // A regular file in the middle of the path makes creating the folder fail for every user,
  // whatever their permissions.
  std::string file = savedHome_ + "/../not-a-folder";
  ASSERT_TRUE(pf::FileManager::writeAtomically(file, "x"));
  std::ostringstream out, err;
  EXPECT_EQ(run({"fernquill", "--home", savedHome_, "--screenshot", file + "/shots", "--seconds",
                 "0"},
                out, err),
            kExitFailure);
  EXPECT_NE(err.str().find("cannot create the screenshot folder"), std::string::npos) << err.str();
}

TEST_F(ShellRunTest, ScreenshotFolderThatCannotBeWritten) {
  // Not even the super-user makes files in /proc.
  std::ostringstream out, err;
  EXPECT_EQ(run({"fernquill", "--home", savedHome_, "--screenshot", "/proc", "--seconds", "0"}, out, err),
            kExitFailure);
  EXPECT_NE(err.str().find("cannot write into the screenshot folder /proc"), std::string::npos) << err.str();
  // Screenshots are process-wide state, so a refused start must not leave them switched on.
  EXPECT_FALSE(platform::ui::screenshotsEnabled());
}

TEST_F(ShellRunTest, ASetOfAnUnknownKeyWarnsAndStarts) {
  pf::ConsoleCapture console;
  std::ostringstream out, err;
  // Only the first key is unknown. The host, its .test form and the bundle version must pass
  // without a warning, which the two searches for an absent name confirm.
  int rc = run({"fernquill", "--home", savedHome_, "--seconds", "0", "--set", "NO_SUCH_SETTING_KEY=1", "--set",
                "FERNQUILL_HOST=http://127.0.0.1:1", "--set", "FERNQUILL_HOST.test=http://127.0.0.1:1", "--set",
                "CFBundleShortVersionString=9.9"},
               out, err);
  EXPECT_EQ(rc, kExitOk) << err.str();
  EXPECT_NE(err.str().find("warning: --set NO_SUCH_SETTING_KEY: no setting has this key"), std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("FERNQUILL_HOST"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("CFBundle"), std::string::npos) << err.str();
  // The warning does not discard the value: the override is in force all the same.
  EXPECT_EQ(pf::Settings::stringForKey("NO_SUCH_SETTING_KEY"), "1");
  EXPECT_TRUE(console.contains("fernquill stopping (time limit)"));
  // The lookup wants the whole key: a truncated name fails, and so does a suffix such as .staging.
  EXPECT_TRUE(isKnownSetting("RW_HOST"));
  EXPECT_FALSE(isKnownSetting("RW_HOS"));
  EXPECT_FALSE(isKnownSetting("RW_HOST.staging"));
}

// The built program, run as a child process.
struct Child {
  // Stays -1 when the program could not be started, so callers check for a pid above 0 before
  // using it.
  pid_t pid = -1;
  // The read end of the child's standard error; the caller has to close it.
  int errFd = -1;
};

// Starts the built program with its standard error on a pipe and returns without waiting. The
// caller then owns both the descriptor and the duty to reap the process through waitExit.
Child spawnProgram(const std::vector<std::string>& args) {
  std::vector<std::string> all{FERNQUILL_BIN};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers refer into the strings of `all`, so that vector must not change between here
  // and the spawn.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end. While it stays open the pipe never reports
  // its end, and reading until the child closes it would block forever.
  close(fds[1]);
  child.errFd = fds[0];
  return child;
}

// Reads the child's standard error until `until` appears or it closes.
std::string readUntil(int fd, const std::string& until) {
  std::string text;
  char buf[512];
  // An empty marker means read to the end; without that test find would match the empty string at
  // once. The whole text is searched each time, so a marker split across two reads is still found.
  // The result may run past the marker, so callers join later reads to it.
  while (until.empty() || text.find(until) == std::string::npos) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  return text;
}

// Reaps the child and folds both endings into one number, as shells do: an exit gives its status,
// a death by signal gives 128 plus the signal. An unhandled SIGINT would show as 130, not 0.
int waitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ProgramTest, RunsAndStopsAsAProcess) {
  std::string home = pf::Sandbox::home() + "/../program-home";
  Child quick = spawnProgram({"--home", home, "--seconds", "0"});
  ASSERT_GT(quick.pid, 0);
  // The log is drained before waiting. A child blocked on a full pipe would never exit, and
  // waiting first could hang.
  std::string log = readUntil(quick.errFd, "");
  close(quick.errFd);
  EXPECT_EQ(waitExit(quick.pid), 0) << log;
  EXPECT_NE(log.find("fernquill started"), std::string::npos) << log;
  EXPECT_TRUE(pf::FileManager::isDirectory(home + "/Library/Caches"));

  Child bad = spawnProgram({"--bogus"});
  ASSERT_GT(bad.pid, 0);
  std::string badLog = readUntil(bad.errFd, "");
  close(bad.errFd);
  // Written as a number, so a change to the value of the usage exit code shows up here.
  EXPECT_EQ(waitExit(bad.pid), 2);
  EXPECT_NE(badLog.find("unknown option \"--bogus\""), std::string::npos) << badLog;

  Child running = spawnProgram({"--home", home});
  ASSERT_GT(running.pid, 0);
  // Waits for a start-up line before signalling. A SIGINT sent too early could meet the default
  // action and kill the process instead of stopping it in order.
  std::string started = readUntil(running.errFd, "settings variant");
  ASSERT_NE(started.find("settings variant"), std::string::npos) << started;
  kill(running.pid, SIGINT);
  std::string rest = readUntil(running.errFd, "");
  close(running.errFd);
  EXPECT_EQ(waitExit(running.pid), 0);
  EXPECT_NE(rest.find("stopping (SIGINT)"), std::string::npos) << rest;
}

TEST(ProgramTest, ReachesTheFirstScreenOnItsEmbeddedPeer) {
  std::string home = pf::Sandbox::home() + "/../shot-home";
  std::string dir = pf::Sandbox::home() + "/../program-shots";
  Child child = spawnProgram({"--home", home, "--screenshot", dir, "--seconds", "1.5"});
  ASSERT_GT(child.pid, 0);
  std::string log = readUntil(child.errFd, "");
  close(child.errFd);
  ASSERT_EQ(waitExit(child.pid), 0) << log;
  // The first lines name the peer and each host it serves.
  size_t started = log.find("fernquill started");
  size_t peerLine = log.find("no service host set: every service is the local service peer on 127.0.0.1");
  size_t sandbox = log.find("sandbox: ");
  // npos is the largest size_t, so without this check a missing peer line would pass the first
  // order comparison below.
  ASSERT_NE(peerLine, std::string::npos) << log;
  EXPECT_LT(started, peerLine);
  EXPECT_LT(peerLine, sandbox);
  for (const char* key : {"FERNQUILL_HOST", "RW_HOST", "FERNQUILL_MARK_HOST", "FQ_APP_STORE_LOOKUP_URL"})
    EXPECT_NE(log.find(std::string("local service peer: ") + key + " = http://127.0.0.1:"), std::string::npos) << key;
  // The launch action log was answered by the peer.
  EXPECT_NE(log.find("{\"result\":{\"result\":\"Success\"}}"), std::string::npos) << log;
  // A first run opens the guide: its first page's picture under the skip
  // button (the way on needs the user's taps).
  auto first = platform::ui::Image::fromFile(dir + "/0001-KQWStartImagePageViewController.png");
  ASSERT_TRUE(first) << log;
  // The guide page's dark green headline lies a little below the middle.
  int ink = 0;
  // Samples every second pixel in the rows from 55 to 70 percent of the height. For a picture 1136
  // pixels high that is rows 624 to 794.
  for (int y = first->pixelHeight() * 55 / 100; y < first->pixelHeight() * 70 / 100; y += 2)
    for (int x = 0; x < first->pixelWidth(); x += 2) {
      const uint32_t p = first->pixelAt(x, y);  // 0xRRGGBBAA
      const int r = int(p >> 24), g = int((p >> 16) & 0xFF);
      // Counts dark pixels that are clearly greener than red. 0x206040FF has r = 32 and g = 96 and
      // counts, since 96 is below 170 and above 62; white and greys fail because g is not above r
      // + 30.
      if (g < 170 && g > r + 30) ++ink;
    }
  // One pixel in four is sampled, so 50 hits stand for roughly 200 green pixels, more than a few
  // stray ones.
  EXPECT_GT(ink, 50);
  // Keeping a copy of the picture is optional: an unset or empty variable skips it.
  if (const char* art = std::getenv("FQ_ARTIFACTS_DIR"); art && *art) {
    std::filesystem::create_directories(art);
    std::filesystem::copy_file(dir + "/0001-KQWStartImagePageViewController.png", std::string(art) + "/fernquill-first-screen.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST(ProgramTest, TalksToTheServiceHostItIsPointedAt) {
  fqtest::TestServer service;
  // The reply must be in place before the child starts, since the child posts its action log
  // during launch.
  service.on("/app/actionLog/add", fqtest::Reply::json(R"({"result":{"result":"Success"}})"));
  std::string home = pf::Sandbox::home() + "/../pointed-home";
  Child child = spawnProgram({"--home", home, "--set", "FERNQUILL_HOST.test=" + service.baseURL(), "--seconds", "1"});
  ASSERT_GT(child.pid, 0);
  std::string log = readUntil(child.errFd, "");
  close(child.errFd);
  ASSERT_EQ(waitExit(child.pid), 0) << log;
  EXPECT_NE(log.find("service host FERNQUILL_HOST.test set: no local service peer"), std::string::npos) << log;
  EXPECT_EQ(log.find("local service peer: "), std::string::npos) << log;
  ASSERT_TRUE(service.waitForRequests(1));
  EXPECT_EQ(service.lastRequest("/app/actionLog/add").method, "POST");
}

// The embedded peer keeps what the person changed on the service in the
// home: a later start on the same home answers the points earned before,
// and a change made now is there for the next start.
TEST(ProgramTest, ItsEmbeddedPeerKeepsTheServiceStateOfItsHome) {
  const std::string home = pf::Sandbox::home() + "/../state-home";
  // The peer's state outlives a run, so leftovers from an earlier one would blur what this run
  // loaded and saved.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home + "/peer");
  // A user of account 20001 who earned 20 points on an earlier visit.
  std::ofstream(home + "/peer/service.json")
      << R"({"user": {"users": [{"id": 1001, "account_uid": "20001", "user_name": "小王", "records": [)"
         R"({"task_info_id": 101, "title": "门店调研", "score": 20, "time": "2026-01-02 10:00:00"}]}]}})";
  // The state file is complete by now: the temporary stream above closed at the end of its
  // statement, before the peer could read it.
  Child child = spawnProgram({"--home", home});
  ASSERT_GT(child.pid, 0);
  // The sandbox line follows the peer lines, so once it appears the address needed below has been
  // logged.
  std::string log = readUntil(child.errFd, "sandbox: ");
  const std::string mark = "local service peer: FERNQUILL_HOST = ";
  const size_t at = log.find(mark);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string base = log.substr(at + mark.size(), log.find('\n', at) - at - mark.size());
  // The score can come only from the seeded record, so this shows that the file was loaded; the
  // vote that follows makes a change to be saved.
  const std::string user = fqtest::HttpGet(base + "/app/appService/getCurrentScore?wendrel_uid=20001");
  const std::string vote = fqtest::HttpGet(base + "/app/appVoteUserChoice?choice_id=2&user_id=1001&wendrel_uid=20001");
  kill(child.pid, SIGINT);
  log += readUntil(child.errFd, "");
  close(child.errFd);
  ASSERT_EQ(waitExit(child.pid), 0) << log;
  EXPECT_NE(user.find("\"gift_score\":20"), std::string::npos) << user;
  EXPECT_NE(vote.find("Success"), std::string::npos) << vote;
  // Read only after the child has exited, so a save made while stopping is included. The new vote
  // and the old score must both be there.
  std::ifstream in(home + "/peer/service.json");
  const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("\"votes\":[2]"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\"score\":20"), std::string::npos) << kept;
}

// On a display the program opens its window; closing it ends the program
// as the terminate path does: status 0 with the store saved. --headless or
// no display at all keep it headless, each said in one log line.
TEST(ProgramTest, OpensItsWindowOnADisplayAndClosingItEndsTheProgramWithTheStoreSaved) {
  std::string error;
  // The display is large enough for the 640 x 1136 window opened further down at scale 2.
  auto x = fqtest::XServer::start(1024, 1400, &error);
  ASSERT_TRUE(x) << error;
  std::string home = pf::Sandbox::home() + "/../window-home";
  Child child = spawnProgram({"--home", home, "--scale", "1", "--location", "31.23,121.47"});
  ASSERT_GT(child.pid, 0);
  std::string log = readUntil(child.errFd, " pixels at scale ");
  EXPECT_NE(log.find("position: 31.230000,121.470000"), std::string::npos) << log;
  ASSERT_NE(log.find("window: 320x568 pixels at scale 1 (the screen of 320 x 568 points of the device profile's "
                     "iPhone6,1)"),
            std::string::npos)
      << log;
  unsigned long window = 0;
  // Polls for at most 200 x 20 ms, about 4 seconds, and stops as soon as the window is found.
  for (int i = 0; i < 200 && !window; ++i) {
    window = x->findWindow("fernquill");
    if (!window) usleep(20000);  // another process: its window is made on its own time
  }
  ASSERT_NE(0u, window);
  // Taken from the file clock so that it compares directly with last_write_time, and before the
  // close so that anything saved because of it is no older.
  const auto closedAt = std::filesystem::file_time_type::clock::now();
  x->closeWindow(window);
  log += readUntil(child.errFd, "");
  close(child.errFd);
  EXPECT_EQ(waitExit(child.pid), 0) << log;
  EXPECT_NE(log.find("fernquill stopping (window closed)"), std::string::npos) << log;
  // The terminate path kept the cookie store in the keychain.
  bool saved = false;
  const std::string items = std::string(std::getenv("FQ_KEYCHAIN_HOME")) + "/Q4TR7ZL2XW.com.fernquill.app";
  std::error_code ec;
  // With the error code a missing folder gives an empty loop instead of an exception, and the
  // check below then reports the failure.
  for (const auto& item : std::filesystem::directory_iterator(items, ec))
    saved = saved || item.last_write_time() >= closedAt;
  EXPECT_TRUE(saved) << log;

  // Without --scale, on a display that holds it, the phone's screen at
  // scale 2: 640 x 1136 pixels.
  Child doubled = spawnProgram({"--home", home, "--seconds", "1"});
  std::string doubledLog = readUntil(doubled.errFd, "");
  close(doubled.errFd);
  EXPECT_EQ(waitExit(doubled.pid), 0) << doubledLog;
  EXPECT_NE(doubledLog.find("window: 640x1136 pixels at scale 2 (the screen of 320 x 568 points"), std::string::npos)
      << doubledLog;

  // The display is still set here, so this shows that the option wins over an available display.
  Child headless = spawnProgram({"--home", home, "--headless", "--seconds", "0"});
  std::string headlessLog = readUntil(headless.errFd, "");
  close(headless.errFd);
  EXPECT_EQ(waitExit(headless.pid), 0);
  EXPECT_NE(headlessLog.find("headless (--headless): no window"), std::string::npos) << headlessLog;
  EXPECT_EQ(headlessLog.find("window: "), std::string::npos) << headlessLog;

  // Copied into a string, because the pointer from getenv may not stay valid once the variable is
  // removed.
  std::string display = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  Child noDisplay = spawnProgram({"--home", home, "--seconds", "0"});
  // The child received its environment when it was spawned, so the variable can be put back at
  // once for whatever runs next in this process.
  setenv("DISPLAY", display.c_str(), 1);
  std::string noDisplayLog = readUntil(noDisplay.errFd, "");
  close(noDisplay.errFd);
  EXPECT_EQ(waitExit(noDisplay.pid), 0);
  EXPECT_NE(noDisplayLog.find("no display (DISPLAY and WAYLAND_DISPLAY unset): running headless"),
            std::string::npos)
      << noDisplayLog;
}

}  // namespace
